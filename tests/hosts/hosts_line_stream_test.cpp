// The line copy on files the exports never hand it: one that does not
// start at the file's beginning, and one that cannot seek; and the pass
// over unchanged lines with the line it must stop at in every place.
#include "hosts/hosts_lines.h"

#include "frame/handles.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace netprep {
namespace {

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
        {
            UniqueFile from(test::OpenFileToReadFrom(folder + "\\in"));
            UniqueFile to(test::CreateFileToWriteTo(folder + "\\out"));
            ASSERT_TRUE(from && to);
            ASSERT_NE(SetFilePointer(from.get(), static_cast<LONG>(header.size()), nullptr, FILE_BEGIN),
                      INVALID_SET_FILE_POINTER);
            bool dropped = false;

            EXPECT_EQ(CopyHostsLines(from.get(), to.get(), nullptr, "server", &dropped, nullptr),
                      LineCopyResult::kCopied);
            EXPECT_EQ(dropped, entry.dropped);
        }
        EXPECT_EQ(test::ReadFileBytes(folder + "\\out"), entry.copied);
    }
}

TEST(HostsLines, LineReadAloneAmongUnchangedLinesAtEveryPlaceInAWord)
{
    // Unchanged lines go over in runs found a word at a time;
    // the line that must be read alone may stand anywhere in such a word,
    // with its line end, the name's ends or a CR before the LF on either
    // side of a word's edge.
    const std::string before = "127.0.0.1 a1.example.com\r\n127.0.0.1 b22.example.com\r\n";
    const std::string after = "127.0.0.1 c333.example.com\r\n# end\r\n";
    const struct {
        const char* name;
        std::string line;
        std::string copied;  // what the line becomes
        bool dropped;
    } kCases[] = {
        {"BareLineFeedGetsItsCr", "# bare\n", "# bare\r\n", false},
        {"LoneCrBeforeCrLfIsText", "# cr\r\r\n", "# cr\r\r\n", false},
        // The text ends there; the rest of the file follows as it is, and
        // nothing in it is judged.
        {"EndOfFileMarkEndsTheText", "# cut\x1A" "127.0.0.1 server\n", "# cut\x1A" "127.0.0.1 server\n",
         false},
        {"NameIsDropped", "127.0.0.1 server\r\n", "", true},
        {"NameInOtherCaseIsDropped", "127.0.0.1\tSERVER\r\n", "", true},
        {"NameOnABareLineFeedLineIsDropped", "127.0.0.1 server\n", "", true},
        {"NameOutsideALoopbackLineIsKept", "# server\r\n", "# server\r\n", false},
        {"NameEndsWithoutTheNameAreKept", "127.0.0.1 s-ever Serve\r\n", "127.0.0.1 s-ever Serve\r\n", false},
    };
    const std::string folder = test::ScratchDirectory("LineReadAloneAmongUnchangedLines");
    for (const auto& entry : kCases) {
        for (size_t shift = 0; shift < 16; ++shift) {
            SCOPED_TRACE(std::string(entry.name) + ", shifted by " + std::to_string(shift));
            const std::string pad = "#" + std::string(shift, 'p') + "\r\n";
            test::WriteFileBytes(folder + "\\in", before + pad + entry.line + after);
            bool dropped = false;
            {
                UniqueFile from(test::OpenFileToReadFrom(folder + "\\in"));
                UniqueFile to(test::CreateFileToWriteTo(folder + "\\out"));
                ASSERT_TRUE(from && to);

                EXPECT_EQ(CopyHostsLines(from.get(), to.get(), nullptr, "server", &dropped, nullptr),
                          LineCopyResult::kCopied);
            }
            EXPECT_EQ(test::ReadFileBytes(folder + "\\out"), before + pad + entry.copied + after);
            EXPECT_EQ(dropped, entry.dropped);
        }
    }
}

TEST(HostsLines, NameIsFoundWhereverTheReadBlockEnds)
{
    // The pass looks for the name a read block at a time and carries what
    // it has seen past the block's end. The name must be found when it
    // begins in the last bytes of a block, ends in the first ones of the
    // next, or straddles the two: in a line read whole after a refill,
    // behind a bare line feed that cuts the unchanged lines short, and in
    // a line longer than a block, which is judged in parts.
    const std::string name = "server";
    const std::string after = "# after\r\n";
    struct Placement {
        std::string file;
        std::string copied;
    };
    std::vector<std::pair<std::string, Placement>> cases;
    for (size_t inFirstBlock = 0; inFirstBlock <= 24; ++inFirstBlock) {
        // The name line's "server" begins `inFirstBlock` bytes before the
        // block ends (0: right at the start of the next block).
        const std::string line = "127.0.0.1 " + name + "\r\n";
        const size_t lineStart = kHostsReadBlockSize - inFirstBlock - (line.size() - name.size() - 2);
        const std::string bare = "# bare\n";
        std::string filler = "#" + std::string(lineStart - bare.size() - 3, 'p') + "\r\n";
        cases.push_back({"line read whole, name " + std::to_string(inFirstBlock) + " bytes before the edge",
                         {bare + filler + line + after, "# bare\r\n" + filler + after}});
    }
    for (size_t inFirstBlock = 1; inFirstBlock < name.size(); ++inFirstBlock) {
        const std::string prefix = "127.0.0.1 ";
        const std::string longLine = prefix + std::string(kHostsReadBlockSize - inFirstBlock - prefix.size(), 'x') +
                                     name + std::string(100, 'x') + "\r\n";
        cases.push_back({"longer than a block, " + std::to_string(inFirstBlock) + " letters before the edge",
                         {longLine + after, after}});
    }
    const std::string folder = test::ScratchDirectory("NameIsFoundWhereverTheReadBlockEnds");
    for (const auto& [caseName, placement] : cases) {
        SCOPED_TRACE(caseName);
        test::WriteFileBytes(folder + "\\in", placement.file);
        bool dropped = false;
        {
            UniqueFile from(test::OpenFileToReadFrom(folder + "\\in"));
            UniqueFile to(test::CreateFileToWriteTo(folder + "\\out"));
            ASSERT_TRUE(from && to);

            EXPECT_EQ(CopyHostsLines(from.get(), to.get(), nullptr, name.c_str(), &dropped, nullptr),
                      LineCopyResult::kCopied);
        }
        EXPECT_TRUE(dropped);
        EXPECT_EQ(test::ReadFileBytes(folder + "\\out"), placement.copied);
    }
}

TEST(HostsLines, RewriteIsToldFromAFileThatLostLines)
{
    // What the repair of an interrupted replacement asks before it deletes
    // the former hosts file: is the file in place what one edit made of it?
    const std::string longLine = "# " + std::string(kHostsReadBlockSize + 10, 'l') + "\r\n";
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string older;
        std::string newer;
        RewriteCheck result;
    } kCases[] = {
        {"SameBytes", "a\r\nb\r\n", "a\r\nb\r\n", RewriteCheck::kRewrite},
        {"EmptyFiles", "", "", RewriteCheck::kRewrite},
        {"BareLineFeedsWrittenAsCrLf", "a\nb\n", "a\r\nb\r\n", RewriteCheck::kRewrite},
        {"LoopbackLinePutFirst", "a\r\n", "127.0.0.1\tgw\r\na\r\n", RewriteCheck::kRewrite},
        {"LoopbackLinesLeftOut", "127.0.0.1 gw\r\na\r\n  127.0.0.1 x\r\n", "a\r\n", RewriteCheck::kRewrite},
        {"OneOfTwoEqualLoopbackLinesLeftOut", "127.0.0.1 x\r\n127.0.0.1 x\r\n#a\r\n",
         "127.0.0.1 x\r\n#a\r\n", RewriteCheck::kRewrite},
        {"InsertedOverAnOldLineForTheName", "127.0.0.1 gw\r\n#a\r\n", "127.0.0.1\tgw\r\n#a\r\n",
         RewriteCheck::kRewrite},
        {"LastLineWithoutLineEnd", "a\r\nb", "a\r\nb", RewriteCheck::kRewrite},
        {"MarkAndWhatFollowsItKept", "a\n\x1Az\n", "a\r\n\x1Az\n", RewriteCheck::kRewrite},
        {"OrdinaryLineLeftOut", "a\r\nb\r\n", "a\r\n", RewriteCheck::kNotARewrite},
        {"LinesInAnotherOrder", "a\r\nb\r\n", "b\r\na\r\n", RewriteCheck::kNotARewrite},
        {"LoopbackLineAddedNotFirst", "a\r\n", "a\r\n127.0.0.1\tgw\r\n", RewriteCheck::kNotARewrite},
        {"OrdinaryLineAddedFirst", "a\r\n", "# b\r\na\r\n", RewriteCheck::kNotARewrite},
        {"TwoLinesAddedFirst", "a\r\n", "127.0.0.1\tx\r\n127.0.0.1\ty\r\na\r\n",
         RewriteCheck::kNotARewrite},
        // An insertion with IPv6 loopback lines puts a pair first, and
        // drops IPv6 loopback lines too.
        {"Ipv6PairPutFirst", "a\r\n::1 gw\r\n", "127.0.0.1\tgw\r\n::1\tgw\r\na\r\n", RewriteCheck::kRewrite},
        {"Ipv6PairForTwoNames", "a\r\n", "127.0.0.1\tgw\r\n::1\tx\r\na\r\n", RewriteCheck::kNotARewrite},
        {"Ipv6PairTheOtherWayRound", "a\r\n", "::1\tgw\r\n127.0.0.1\tgw\r\na\r\n",
         RewriteCheck::kNotARewrite},
        {"Ipv6LineLeftOutByARemoval", "::1\tgw\r\na\r\n", "a\r\n", RewriteCheck::kRewrite},
        {"LineEndAddedToTheLastLine", "a\r\nb", "a\r\nb\r\n", RewriteCheck::kNotARewrite},
        {"WhatFollowsTheMarkChanged", "a\r\n\x1Az", "a\r\n\x1Ay", RewriteCheck::kNotARewrite},
        {"WhatFollowsTheMarkLost", "a\r\n\x1Az", "a\r\n", RewriteCheck::kNotARewrite},
        // A UTF-8 mark stays first, before a line put first, and the line
        // after it is judged like any other.
        {"LineInsertedAfterAUtf8Mark", mark + "a\r\n", mark + "127.0.0.1\tgw\r\na\r\n",
         RewriteCheck::kRewrite},
        {"LoopbackLineAfterAUtf8MarkLeftOut", mark + "127.0.0.1 gw\r\na\n", mark + "a\r\n",
         RewriteCheck::kRewrite},
        {"Utf8MarkLost", mark + "a\r\n", "a\r\n", RewriteCheck::kNotARewrite},
        {"Utf8MarkAdded", "a\r\n", mark + "a\r\n", RewriteCheck::kNotARewrite},
        {"LineInsertedBeforeAUtf8Mark", mark + "a\r\n", "127.0.0.1\tgw\r\n" + mark + "a\r\n",
         RewriteCheck::kNotARewrite},
        // A line that begins with the mark's bytes, first once the line
        // before it was left out: a line still, not a mark.
        {"LineThatBeginsLikeAMarkComesFirst", "127.0.0.1 gw\r\n" + mark + "a\r\n", mark + "a\r\n",
         RewriteCheck::kRewrite},
        {"LineThatBeginsLikeAUtf16MarkComesFirst", "127.0.0.1 gw\r\n\xFE\xFF" "a\r\n",
         "\xFE\xFF" "a\r\n", RewriteCheck::kRewrite},
        // No edit writes UTF-16 text.
        {"SameUtf16Bytes", "\xFF\xFE" "a\0\r\0\n\0"s, "\xFF\xFE" "a\0\r\0\n\0"s,
         RewriteCheck::kNotARewrite},
        // Not compared, so never taken for a rewrite.
        {"LineLongerThanAReadBlock", longLine, longLine, RewriteCheck::kNotARewrite},
    };
    const std::string folder = test::ScratchDirectory("RewriteIsToldFromAFileThatLostLines");
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::WriteFileBytes(folder + "\\older", entry.older);
        test::WriteFileBytes(folder + "\\newer", entry.newer);
        UniqueFile older(test::OpenFileToReadFrom(folder + "\\older"));
        UniqueFile newer(test::OpenFileToReadFrom(folder + "\\newer"));
        ASSERT_TRUE(older && newer);

        EXPECT_EQ(CheckRewriteOf(older.get(), newer.get()), entry.result);
    }
}

TEST(HostsLines, FileThatCannotSeekIsRefusedBeforeAnythingIsWritten)
{
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    const std::string text = "127.0.0.1 server\r\n# kept\r\n";
    DWORD cbWritten = 0;
    WriteFile(writeEnd, text.data(), static_cast<DWORD>(text.size()), &cbWritten, nullptr);
    CloseHandle(writeEnd);
    UniqueHandle from(readEnd);
    EXPECT_EQ(ScanHostsLines(from.get(), nullptr, "server"), LineScanResult::kSourceCannotSeek);
    const std::string out = test::ScratchDirectory("FileThatCannotSeek") + "\\out";
    unsigned long long cbCopied = 1;
    {
        UniqueFile to(test::CreateFileToWriteTo(out));
        ASSERT_TRUE(to);

        EXPECT_EQ(CopyHostsLines(from.get(), to.get(), "127.0.0.1\tserver\n", "server", nullptr, &cbCopied),
                  LineCopyResult::kSourceCannotSeek);
    }
    EXPECT_EQ(cbCopied, 0u);
    EXPECT_EQ(test::ReadFileBytes(out), "");
}

}  // namespace
}  // namespace netprep
