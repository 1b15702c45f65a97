#include "tests/native/fuzz/hosts_lines_adapter.h"

#include "hosts/hosts_lines.h"
#include "tests/native/fuzz/oracle.h"

#include <cstdio>
#include <cstdlib>

namespace netprep::fuzz {

namespace {

// fmemopen wants at least one byte; an empty file reads as /dev/null does.
FILE* OpenText(const std::string& text)
{
    return text.empty() ? fopen("/dev/null", "rb")
                        : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
}

}  // namespace

LineCopy CopyHostsText(const std::string& text, const char* firstLine, const char* name)
{
    LineCopy copy;
    FILE* from = OpenText(text);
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

int IsRewriteOf(const std::string& older, const std::string& newer)
{
    FILE* olderStream = OpenText(older);
    FILE* newerStream = OpenText(newer);
    FUZZ_REQUIRE(olderStream != nullptr && newerStream != nullptr, "the fuzz target's streams open");
    const RewriteCheck check = CheckRewriteOf(olderStream, newerStream);
    fclose(olderStream);
    fclose(newerStream);
    return check == RewriteCheck::kRewrite ? 1 : check == RewriteCheck::kNotARewrite ? 0 : -1;
}

size_t HostsReadBlockSize() { return kHostsReadBlockSize; }

}  // namespace netprep::fuzz
