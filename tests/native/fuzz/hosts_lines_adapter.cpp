#include "tests/native/fuzz/hosts_lines_adapter.h"

#include "hosts/hosts_lines.h"
#include "tests/native/fuzz/oracle.h"
#include "tests/native/memory_file.h"

namespace netprep::fuzz {

LineCopy CopyHostsText(const std::string& text, const char* firstLine, const char* name)
{
    LineCopy copy;
    native::MemoryFile from{text};
    native::MemoryFile to;
    unsigned long long cbCounted = 0;
    copy.copied = CopyHostsLines(&from, &to, firstLine, name, &copy.dropped, &cbCounted) ==
                  LineCopyResult::kCopied;
    copy.written = to.bytes;
    FUZZ_REQUIRE(cbCounted == to.bytes.size(), "the copy counts the bytes it wrote");
    return copy;
}

int IsRewriteOf(const std::string& older, const std::string& newer)
{
    native::MemoryFile olderFile{older};
    native::MemoryFile newerFile{newer};
    const RewriteCheck check = CheckRewriteOf(&olderFile, &newerFile);
    return check == RewriteCheck::kRewrite ? 1 : check == RewriteCheck::kNotARewrite ? 0 : -1;
}

size_t HostsReadBlockSize() { return kHostsReadBlockSize; }

}  // namespace netprep::fuzz
