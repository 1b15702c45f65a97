// The two line tests, on the rules the editing table does not reach: the
// byte count rather than a terminator bounds the line, and only A to Z are
// folded. Then the line copy on streams the exports never hand it: one that
// does not start at the file's beginning, and one that cannot seek.
#include "hosts/hosts_lines.h"

#include "tests/support/files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace netprep {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    int length;  // -1: the whole line
    const char* text;
    int result;
};

int LengthOf(const LineCase& entry)
{
    return entry.length >= 0 ? entry.length : static_cast<int>(entry.line.size());
}

TEST(HostsLines, LineBeginsWith)
{
    const LineCase kCases[] = {
        {"BehindSpacesAndTabs", " \t 127.0.0.1 server\n", -1, "127.0.0.1", 1},
        {"OnlyThePrefixsCharactersCount", "127.0.0.10 server\n", -1, "127.0.0.1", 1},
        {"LetterCaseIgnored", "LocalHost\n", -1, "localhost", 1},
        {"OnlyAsciiLettersFolded", "\xC4x\n", -1, "\xE4x", 0},
        {"LineShorterThanThePrefix", "127.0.0", -1, "127.0.0.1", 0},
        {"EndsAtItsLengthNotAtItsTerminator", "127.0.0.1 server", 8, "127.0.0.1", 0},
        {"WhiteSpaceOnly", " \t\r\n", -1, "127.0.0.1", 0},
    };
    for (const LineCase& entry : kCases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(LineBeginsWith(entry.line.data(), LengthOf(entry), entry.text), entry.result);
    }
}

TEST(HostsLines, LineContains)
{
    const LineCase kCases[] = {
        {"InTheHostNamesInAnyCase", "127.0.0.1 a Server b\n", -1, "SERVER", 1},
        {"InTheAddress", "127.0.0.1 x\n", -1, "0.0", 1},
        {"InATrailingComment", "127.0.0.1 x # server\n", -1, "server", 1},
        {"NotInTheLeadingWhiteSpace", "  \tx\n", -1, " \tx", 0},
        {"LineShorterThanTheText", "server", -1, "server2", 0},
        {"PastAZeroByte", "ab\0server\n"s, -1, "server", 1},
        {"NotPastTheLength", "127.0.0.1 server", 12, "server", 0},
        {"WhiteSpaceOnly", " \t ", -1, "", 0},
    };
    for (const LineCase& entry : kCases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(LineContains(entry.line.data(), LengthOf(entry), entry.text), entry.result);
    }
}

TEST(HostsLines, CopyStartsWhereTheStreamStands)
{
    // Loopback lines longer than a read block are read ahead and read again:
    // the copy must come back to where the line began, not to where it
    // would be had the stream started at 0.
    const std::string header = "# skipped by the caller\r\n";
    const std::string longLine = "127.0.0.1 " + std::string(kHostsReadBlockSize + 300, 'x');
    const struct {
        const char* name;
        std::string after;  // what follows the header in the file
        std::string copied;
        bool dropped;
    } kCases[] = {
        {"KeptLongLineComesThroughOnce", longLine + " other\r\n# after\r\n",
         longLine + " other\r\n# after\r\n", false},
        {"DroppedLongLineGoesWhole", longLine + " server\r\n# after\r\n", "# after\r\n", true},
    };
    const std::string folder = test::ScratchDirectory("CopyStartsWhereTheStreamStands");
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::WriteFileBytes(folder + "\\in", header + entry.after);
        FILE* from = fopen((folder + "\\in").c_str(), "rb");
        FILE* to = fopen((folder + "\\out").c_str(), "wb");
        ASSERT_TRUE(from != nullptr && to != nullptr);
        ASSERT_EQ(fseek(from, static_cast<long>(header.size()), SEEK_SET), 0);
        bool dropped = false;

        EXPECT_EQ(CopyHostsLines(from, to, nullptr, "server", &dropped, nullptr),
                  LineCopyResult::kCopied);

        fclose(from);
        fclose(to);
        EXPECT_EQ(test::ReadFileBytes(folder + "\\out"), entry.copied);
        EXPECT_EQ(dropped, entry.dropped);
    }
}

TEST(HostsLines, StreamThatCannotSeekIsRefusedBeforeAnythingIsWritten)
{
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    const std::string text = "127.0.0.1 server\r\n# kept\r\n";
    DWORD cbWritten = 0;
    WriteFile(writeEnd, text.data(), static_cast<DWORD>(text.size()), &cbWritten, nullptr);
    CloseHandle(writeEnd);
    FILE* from = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_BINARY), "rb");
    ASSERT_NE(from, nullptr);
    const std::string out = test::ScratchDirectory("StreamThatCannotSeek") + "\\out";
    FILE* to = fopen(out.c_str(), "wb");
    ASSERT_NE(to, nullptr);
    unsigned long long cbCopied = 1;

    EXPECT_EQ(CopyHostsLines(from, to, "127.0.0.1\tserver\n", "server", nullptr, &cbCopied),
              LineCopyResult::kSourceCannotSeek);

    fclose(from);
    fclose(to);
    EXPECT_EQ(cbCopied, 0u);
    EXPECT_EQ(test::ReadFileBytes(out), "");
}

}  // namespace
}  // namespace netprep
