#include "tests/native/fuzz/hosts_lines_adapter.h"

#include "hosts/hosts_lines.h"
#include "tests/native/fuzz/oracle.h"

#include <cstdio>
#include <cstdlib>

namespace netprep::fuzz {

LineCopy CopyHostsText(const std::string& text, const char* firstLine, const char* name)
{
    LineCopy copy;
    // fmemopen wants at least one byte; an empty hosts file reads as
    // /dev/null does.
    FILE* from = text.empty() ? fopen("/dev/null", "rb")
                              : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    char* written = nullptr;
    size_t cbWritten = 0;
    FILE* to = open_memstream(&written, &cbWritten);
    FUZZ_REQUIRE(from != nullptr && to != nullptr, "the fuzz target's streams open");

    unsigned long long cbCounted = 0;
    copy.copied = CopyHostsLines(from, to, firstLine, name, &copy.dropped, &cbCounted) ==
                  LineCopyResult::kCopied;
    fclose(from);
    fclose(to);
    copy.written.assign(written, cbWritten);
    free(written);
    FUZZ_REQUIRE(cbCounted == cbWritten, "the copy counts the bytes it wrote");
    return copy;
}

size_t HostsReadBlockSize() { return kHostsReadBlockSize; }

}  // namespace netprep::fuzz
