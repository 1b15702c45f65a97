// The editing exports on the prefix's real hosts file: the text before, the
// call, the text after and the result. Built into both test programs, so
// every case runs on the Windows NT and on the Windows 95 hosts file.
#include "frame/handles.h"
#include "hosts/hosts_lines.h"
#include "include/netprep.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);
const std::optional<std::string> kNoHostsFile = std::nullopt;

struct EditCase {
    const char* name;
    std::optional<std::string> before;
    Export call;
    std::string argument;
    std::optional<std::string> after;
    int result;
};

std::string PaddedTo(std::string text, size_t length, char fill)
{
    text.resize(length, fill);
    return text;
}

std::vector<EditCase> EditCases()
{
    // Loopback lines read ahead for a mention and then read again: within
    // one read block, and across one.
    const std::string longLocalhost = "127.0.0.1 localhost " + std::string(600, 'x') + "\r\n";
    const std::string blockLongLocalhost =
        "127.0.0.1 localhost " + std::string(kHostsReadBlockSize + 1000, 'x') + "\r\n";
    // The CR of its line end is the last byte of the first read block.
    const std::string blockLongComment = PaddedTo("# ", kHostsReadBlockSize - 1, 'p') + "\r\n";
    // Read as text, 511 characters and a line feed: one more than a piece.
    const std::string serverLineOf511 = PaddedTo("127.0.0.1 server ", 511, 'x') + "\r\n";
    // A comment whose 512th character starts what looks like a loopback line.
    const std::string longComment = PaddedTo("# ", 511, '-') + "127.0.0.1 server\r\n";
    const std::string name500(500, 'n');
    // Where a line's text starts counts however far in it is: past the
    // first 511 characters, and past a whole read block.
    const std::string indented503 = std::string(503, ' ') + "127.0.0.1 server\n";
    const std::string indentedBlock =
        std::string(kHostsReadBlockSize + 100, '\t') + "127.0.0.1 server\r\n";
    const std::string indentedComment = std::string(kHostsReadBlockSize + 100, ' ') + "# server\r\n";
    // Many lines that go over as they are, broken by the lines the pass
    // must read: one naming the server, one with a bare line feed, one
    // with a lone CR, one that only looks like the name from afar.
    std::string manyBefore;
    std::string manyAfter;
    for (int i = 0; i < 300; ++i) {
        const std::string line = "127.0.0.1 host" + std::to_string(i) + ".lan";
        const std::string special = i == 100 ? "127.0.0.1 my.SERVER.lan\r\n"
                                    : i == 150 ? "# bare line feed\n"
                                    : i == 200 ? "# lone\rCR\r\n"
                                    : i == 250 ? "127.0.0.1 sxxxxr\r\n"
                                               : "";
        manyBefore += line + "\r\n" + special;
        manyAfter += line + "\r\n" +
                     (i == 100 ? "" : i == 150 ? "# bare line feed\r\n" : special);
    }
    return {
        {"InsertPutsTheLineFirstAndDropsTheOldOne",
         "127.0.0.1 localhost\r\n127.0.0.1 server\r\n", InsertHostName, "server",
         "127.0.0.1\tserver\r\n127.0.0.1 localhost\r\n", 1},
        {"InsertCreatesAMissingHostsFile", kNoHostsFile, InsertHostName, "server",
         "127.0.0.1\tserver\r\n", 1},
        {"InsertKeepsALastLineWithoutLineEnd", "10.0.0.5 gateway", InsertHostName, "server",
         "127.0.0.1\tserver\r\n10.0.0.5 gateway", 1},
        {"InsertTakesANameOf500Characters", "# x\r\n", InsertHostName, name500,
         "127.0.0.1\t" + name500 + "\r\n# x\r\n", 1},
        {"InsertRefusesANameOf501CharactersAndCreatesNothing", kNoHostsFile, InsertHostName,
         name500 + "n", kNoHostsFile, 0},
        {"RemoveCreatesNoHostsFile", kNoHostsFile, RemoveHostName, "server", kNoHostsFile, 0},
        {"RemoveMatchesPartsOfNamesInAnyCase",
         "127.0.0.1 localhost\r\n127.0.0.1 Server2\r\n127.0.0.1 other # SERVER\r\n"
         "10.0.0.5 server\r\n",
         RemoveHostName, "server", "127.0.0.1 localhost\r\n10.0.0.5 server\r\n", 1},
        {"RemoveSeesLoopbackLinesBehindWhiteSpaceButNotBehindHash",
         "   127.0.0.1 server\r\n\t127.0.0.1 server\r\n#127.0.0.1 server\r\n", RemoveHostName,
         "server", "#127.0.0.1 server\r\n", 1},
        {"RemoveTakes127_0_0_10ForALoopbackLine", "127.0.0.10 server\r\n10.0.0.5 server\r\n",
         RemoveHostName, "server", "10.0.0.5 server\r\n", 1},
        {"RemoveKeepsBlankLines", "\r\n   \r\n\t\r\n127.0.0.1 server\r\n", RemoveHostName,
         "server", "\r\n   \r\n\t\r\n", 1},
        {"RemoveWithoutMatchLeavesBareLineFeedsAsTheyAre", "127.0.0.1 localhost\n# note\n",
         RemoveHostName, "server", "127.0.0.1 localhost\n# note\n", 0},
        {"RemoveWithAMatchWritesLineFeedsAsCrLf", "127.0.0.1 localhost\n127.0.0.1 server\n# note\n",
         RemoveHostName, "server", "127.0.0.1 localhost\r\n# note\r\n", 1},
        {"RemoveOldMatchesLikeRemove", "127.0.0.1 localhost\r\n127.0.0.1 oldbox.corp\r\n",
         RemoveOldHostName, "OLDBOX", "127.0.0.1 localhost\r\n", 1},
        {"LongLineIsKeptWhole", longLocalhost + "127.0.0.1 server\r\n", RemoveHostName, "server",
         longLocalhost, 1},
        {"LineLongerThanAReadBlockIsKeptWhole", blockLongLocalhost + "127.0.0.1 server\r\n",
         RemoveHostName, "server", blockLongLocalhost, 1},
        {"LongLoopbackLineIsDroppedWhole",
         "127.0.0.1 server " + std::string(600, 'x') + "\r\n# after\r\n", RemoveHostName,
         "server", "# after\r\n", 1},
        {"LoopbackLineOf511CharactersGoesWithItsLineEnd", serverLineOf511 + "# after\r\n",
         RemoveHostName, "server", "# after\r\n", 1},
        {"LongCommentIsNotCutWhereItsTailLooksLikeALoopbackLine",
         longComment + "127.0.0.1 server\r\n", RemoveHostName, "server", longComment, 1},
        {"LoopbackLineMentioningTheNameFarInIsDroppedWhole",
         "127.0.0.1 " + std::string(600, 'x') + " server\r\n# after\r\n", RemoveHostName,
         "server", "# after\r\n", 1},
        {"NameAcrossThe511thCharacterIsFound",
         PaddedTo("127.0.0.1 ", 508, 'x') + " server\r\n# after\r\n", RemoveHostName, "server",
         "# after\r\n", 1},
        {"RemoveRefusesANameOf512CharactersAndRewritesNothing", "127.0.0.1 localhost\n",
         RemoveHostName, std::string(512, 'n'), "127.0.0.1 localhost\n", 0},
        {"CrLfAcrossAReadBlockStaysOneLineEnd", blockLongComment + "127.0.0.1 server\r\n",
         RemoveHostName, "server", blockLongComment, 1},
        {"LoneCarriageReturnsStay", "a\rb\r\n127.0.0.1 server\r\n", RemoveHostName, "server",
         "a\rb\r\n", 1},
        // The text rules end a file at 0x1A; what follows it is not text,
        // but it is kept as it is.
        {"EndOfFileMarkEndsTheTextAndTheRestIsKept",
         "127.0.0.1 server\n# a\n\x1A# b\n127.0.0.1 server\r\n", RemoveHostName, "server",
         "# a\r\n\x1A# b\n127.0.0.1 server\r\n", 1},
        {"RemoveDropsALoopbackLineIndentedBy503Blanks", indented503 + "# after\n",
         RemoveHostName, "server", "# after\r\n", 1},
        {"InsertDropsALoopbackLineIndentedBy503Blanks", indented503, InsertHostName, "server",
         "127.0.0.1\tserver\r\n", 1},
        {"RemoveDropsALoopbackLineIndentedPastAReadBlock", indentedBlock + "# after\r\n",
         RemoveHostName, "server", "# after\r\n", 1},
        {"RemoveKeepsACommentIndentedPastAReadBlock", indentedComment + "127.0.0.1 server\r\n",
         RemoveHostName, "server", indentedComment, 1},
        {"ManyLinesAroundTheOnesThatMatter", manyBefore, RemoveHostName, "server", manyAfter, 1},
        {"ZeroBytesComeThroughUnchanged", "127.0.0.1 localhost\r\nab\0cd\r\n127.0.0.1 server\r\n"s,
         RemoveHostName, "server", "127.0.0.1 localhost\r\nab\0cd\r\n"s, 1},
    };
}

TEST(HostsEdit, EachCallLeavesTheExpectedTextAndNoTemporaryFile)
{
    test::SavedHostsFile saved;
    for (const EditCase& edit : EditCases()) {
        SCOPED_TRACE(edit.name);
        test::SetHostsText(edit.before);

        EXPECT_EQ(edit.call(edit.argument.c_str()), edit.result);

        EXPECT_EQ(test::HostsText(), edit.after);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        test::RemoveLeftovers();
    }
}

// What InsertHostName used to make in two rewrites: a removal pass over
// the hosts file, then the line put on top of what that left. `before` is
// null for a missing hosts file.
std::string RemoveThenInsert(const std::optional<std::string>& before, const std::string& name)
{
    const std::string folder = test::ScratchDirectory("RemoveThenInsert");
    const std::string original = folder + "\\original";
    const std::string removed = folder + "\\removed";
    const std::string inserted = folder + "\\inserted";
    const std::string line = "127.0.0.1\t" + name + "\n";
    if (before) {
        test::WriteFileBytes(original, *before);
        UniqueFile from(test::OpenFileToReadFrom(original));
        UniqueFile to(test::CreateFileToWriteTo(removed));
        bool dropped = false;
        EXPECT_EQ(CopyHostsLines(from.get(), to.get(), nullptr, name.c_str(), &dropped, nullptr),
                  LineCopyResult::kCopied);
    }
    UniqueFile from;
    if (before)
        from.reset(test::OpenFileToReadFrom(removed));
    {
        UniqueFile to(test::CreateFileToWriteTo(inserted));
        EXPECT_EQ(CopyHostsLines(from ? from.get() : nullptr, to.get(), line.c_str(), nullptr, nullptr,
                                 nullptr),
                  LineCopyResult::kCopied);
    }
    return test::ReadFileBytes(inserted);
}

TEST(HostsEdit, InsertRewritesOnceIntoWhatARemovalThenAnInsertionMade)
{
    std::vector<std::pair<std::string, std::optional<std::string>>> cases;
    for (const EditCase& edit : EditCases())
        cases.emplace_back(std::string("table: ") + edit.name, edit.before);
    const std::string longLine = "127.0.0.1 other " + std::string(700, 'o') + "\r\n";
    const std::string blockLine = "# " + std::string(kHostsReadBlockSize + 10, 'b') + "\n";
    const std::vector<std::pair<std::string, std::optional<std::string>>> kMore = {
        {"MissingHostsFile", kNoHostsFile},
        {"EmptyHostsFile", ""},
        {"CrLfAndLfMixed", "127.0.0.1 server\n# a\r\n10.0.0.5 x\n\r\n127.0.0.1 SERVER.lan\r\n# z"},
        {"EndOfFileMarkInTheMiddle", "# a\r\n127.0.0.1 server\r\n# b\x1A" "127.0.0.1 server\r\n"},
        {"EndOfFileMarkRightAfterACarriageReturn", "# a\r\x1A\n# b\r\n"},
        {"LoneCarriageReturns", "\r\r\n# a\rb\n127.0.0.1\rserver\r"},
        {"LongLinesOnBothSides", longLine + "127.0.0.1 server " + std::string(700, 's') + "\n" +
                                     longLine},
        {"LinesLongerThanAReadBlock",
         blockLine + "127.0.0.1 x" + std::string(kHostsReadBlockSize + 10, 'b') + " server\n" +
             blockLine},
        {"ZeroBytes", "\0\0\r\n127.0.0.1 \0server\r\n# \0\n"s},
        {"EveryLineMentionsTheName", "127.0.0.1 server\r\n  127.0.0.1 server2\n127.0.0.10 myserver"},
    };
    cases.insert(cases.end(), kMore.begin(), kMore.end());

    test::SavedHostsFile saved;
    for (const auto& [caseName, before] : cases) {
        SCOPED_TRACE(caseName);
        const std::string expected = RemoveThenInsert(before, "server");
        test::SetHostsText(before);

        EXPECT_EQ(InsertHostName("server"), 1);

        EXPECT_EQ(test::HostsText(), expected);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        test::RemoveLeftovers();
    }
}

TEST(HostsEdit, CheckValidHostnameTellsNamesFromNumericAddresses)
{
    struct {
        const char* text;
        int result;
    } const kCases[] = {
        {"10.1.2.3", 0},
        {"server", 1},
        // The broadcast address converts to the failure value itself.
        {"255.255.255.255", 1},
        {nullptr, 1},
        // The default host name, on every system.
        {"", 1},
        // A name InsertHostName refuses.
        {"gw\n6.6.6.6 bank.example", 0},
    };
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.text != nullptr ? entry.text : "(null)");
        EXPECT_EQ(CheckValidHostname(entry.text), entry.result);
    }
}

}  // namespace
}  // namespace netprep
