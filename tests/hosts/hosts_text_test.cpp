// Hosts files as other programs leave them, through the finished DLL as an
// installation script calls it: saved with a UTF-8 mark, saved as UTF-16,
// or already holding what the edit asks for. Built into both test
// programs, so every table runs on the Windows NT and the Windows 95 hosts
// file, and, with the 32-bit tests, through the shipped DLL.
#include "hosts/hosts_lines.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

// The UTF-8 byte order mark, EF BB BF; the rows below show that only the file's first three bytes
// count as a mark, and anywhere else these bytes are text.
const std::string kMark = "\xEF\xBB\xBF";

// The three editing exports, each taking a name and answering 1 or 0 in these tests.
struct Exports {
    Export insert;
    Export remove;
    Export removeOld;
};

// Looks the exports up by name; each test asserts them non-null before calling.
Exports Find(const test::NetprepDll& dll)
{
    return {dll.Export<Export>("InsertHostName"), dll.Export<Export>("RemoveHostName"),
            dll.Export<Export>("RemoveOldHostName")};
}

// Whether the call made or replaced any file by the hosts file: the
// temporary file, a move or a replace.
std::vector<std::string> Writes(const test::KernelCalls& calls)
{
    // Keeps the recorded calls that create the temporary file HOSTSTMP.TMP, any call starting with
    // MoveFile, and ReplaceFileA; rfind(prefix, 0) == 0 is a starts-with test. An empty result
    // means the edit tried no write, and reads never count.
    std::vector<std::string> found;
    for (const std::string& call : calls.calls)
        if (call == "CreateFileA HOSTSTMP.TMP" || call.rfind("MoveFile", 0) == 0 ||
            call.rfind("ReplaceFileA ", 0) == 0)
            found.push_back(call);
    return found;
}

// A line that reaches past the first read block, so that it is judged in
// parts.
std::string LineLongerThanABlock(const std::string& start, const char* end)
{
    // The run of 'x' is 100 bytes longer than a read block, so the line crosses a block boundary
    // whatever start it is given.
    return start + std::string(kHostsReadBlockSize + 100, 'x') + end;
}

TEST(HostsTextThroughTheDll, Utf8MarkStaysTheFirstThreeBytes)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.insert && exports.remove && exports.removeOld);
    // Every row edits "gw". An inserted line goes right after the mark; a loopback line right
    // after it is seen even when indented or longer than a block; text after an end-of-file byte
    // 1A is carried over, so the gw line there survives; the indented row's kept "# x\n" comes
    // back as CRLF.
    const struct {
        const char* name;
        Export Exports::*call;
        std::string before;
        std::string after;
        int result;
    } kCases[] = {
        {"InsertGoesRightAfterTheMark", &Exports::insert, kMark + "127.0.0.1 localhost\r\n",
         kMark + "127.0.0.1\tgw\r\n127.0.0.1 localhost\r\n", 1},
        {"InsertIntoAFileOfTheMarkAlone", &Exports::insert, kMark, kMark + "127.0.0.1\tgw\r\n", 1},
        {"InsertDropsTheOldLineRightAfterTheMark", &Exports::insert,
         kMark + "127.0.0.1 gw\r\n# x\r\n", kMark + "127.0.0.1\tgw\r\n# x\r\n", 1},
        {"InsertBeforeAnEndOfFileMarkRightAfterIt", &Exports::insert,
         kMark + "\x1A" "127.0.0.1 gw\r\n", kMark + "127.0.0.1\tgw\r\n\x1A" "127.0.0.1 gw\r\n", 1},
        {"RemoveSeesALoopbackLineRightAfterTheMark", &Exports::remove,
         kMark + "127.0.0.1 gw\r\n# x\r\n", kMark + "# x\r\n", 1},
        {"RemoveOldSeesItToo", &Exports::removeOld, kMark + "127.0.0.1 GW.corp\r\n",
         kMark, 1},
        {"RemoveSeesAnIndentedLineAfterTheMark", &Exports::remove,
         kMark + " \t127.0.0.1 gw\n# x\n", kMark + "# x\r\n", 1},
        {"RemoveReadsALongFirstLineAfterTheMark", &Exports::remove,
         kMark + LineLongerThanABlock("127.0.0.1 ", " gw\r\n") + "# x\r\n", kMark + "# x\r\n", 1},
        // Only the file's first three bytes are a mark: the second is text,
        // which no loopback line starts with.
        {"SecondMarkIsText", &Exports::remove, kMark + kMark + "127.0.0.1 gw\r\n",
         kMark + kMark + "127.0.0.1 gw\r\n", 0},
        // Two of its bytes are no mark either.
        {"HalfAMarkIsText", &Exports::remove, "\xEF\xBB" "127.0.0.1 gw\r\n",
         "\xEF\xBB" "127.0.0.1 gw\r\n", 0},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::SetHostsText(entry.before);

        // Every row must answer with error 0, including the two that find nothing.
        SetLastError(0xdeadbeef);
        EXPECT_EQ((exports.*entry.call)("gw"), entry.result);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

        EXPECT_EQ(test::HostsText(), entry.after);
        // Whether or not a row writes, no temporary file may remain.
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        test::RemoveLeftovers();
    }
}

TEST(HostsTextThroughTheDll, InsertThenRemoveGivesAMarkedFileBack)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.insert && exports.remove);
    // Each original must round-trip through insert then remove byte for byte: a mark alone, a last
    // line with no line end, a bare LF after the end-of-file byte, and a NUL with UTF-8 high
    // bytes; that literal needs the s suffix or it would end at the NUL.
    const struct {
        const char* name;
        std::string original;
    } kCases[] = {
        {"MarkAlone", kMark},
        {"Lines", kMark + "# edited with a signature\r\n127.0.0.1 localhost\r\n::1 localhost\r\n"},
        {"LastLineWithoutLineEnd", kMark + "127.0.0.1 localhost\r\n10.0.0.5 nas"},
        {"EndOfFileMarkAndWhatFollows", kMark + "127.0.0.1 localhost\r\n\x1A" "127.0.0.1 gw\n"},
        {"ZeroBytesAndHighBytes", kMark + "# caf\xC3\xA9\r\n10.0.0.5 \0nas\r\n"s},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::SetHostsText(entry.original);

        EXPECT_EQ(exports.insert("gw"), 1);
        const std::optional<std::string> inserted = test::HostsText();
        ASSERT_TRUE(inserted.has_value());
        EXPECT_EQ(inserted->substr(0, kMark.size() + 14), kMark + "127.0.0.1\tgw\r\n");
        EXPECT_EQ(exports.remove("gw"), 1);

        // The removal must take exactly what the insertion added: no mark lost, no line end added
        // or changed.
        EXPECT_EQ(test::HostsText(), entry.original);
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        test::RemoveLeftovers();
    }
}

// Text saved as "Unicode": two bytes a character, a line feed 0A 00 (or
// 00 0A), which an edit of bytes would tear into 0D 0A 00.
std::string Utf16(const std::string& ascii, bool bigEndian)
{
    // Little-endian text opens with FF FE and puts a zero byte after each ASCII byte; big-endian
    // opens with FE FF and puts it before. For "a\n", little-endian gives FF FE 61 00 0A 00.
    std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (bigEndian)
            text.push_back('\0');
        text.push_back(c);
        if (!bigEndian)
            text.push_back('\0');
    }
    return text;
}

TEST(HostsTextThroughTheDll, Utf16FilesAreRefusedAndLeftAsTheyAre)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.insert && exports.remove && exports.removeOld);
    const struct {
        const char* name;
        Export Exports::*call;
    } kEdits[] = {
        {"InsertHostName", &Exports::insert},
        {"RemoveHostName", &Exports::remove},
        {"RemoveOldHostName", &Exports::removeOld},
    };
    // Files with and without a loopback line for gw, and marks with no text after them, which are
    // refused just the same.
    const struct {
        const char* name;
        std::string text;
    } kFiles[] = {
        {"LittleEndianWithTheName", Utf16("127.0.0.1 localhost\r\n127.0.0.1 gw\r\n", false)},
        {"BigEndianWithTheName", Utf16("127.0.0.1 localhost\r\n127.0.0.1 gw\r\n", true)},
        {"LittleEndianWithoutIt", Utf16("127.0.0.1 localhost\n", false)},
        {"BigEndianWithoutIt", Utf16("127.0.0.1 localhost\n", true)},
        {"LittleEndianMarkAlone", Utf16("", false)},
        {"BigEndianMarkAlone", Utf16("", true)},
    };
    test::SavedHostsFile saved;
    for (const auto& file : kFiles) {
        for (const auto& edit : kEdits) {
            SCOPED_TRACE(std::string(file.name) + " " + edit.name);
            test::SetDatedHostsText(file.text);
            const test::FileIdentity before = test::IdentityOf(test::HostsPath());
            // Records the DLL's kernel calls during the edit, so Writes can show that no temporary
            // file, move or replace was even tried.
            test::KernelCalls calls(dll.get());
            ASSERT_TRUE(calls.ok());

            SetLastError(0xdeadbeef);
            // Every edit of every UTF-16 file must answer 0 with ERROR_INVALID_DATA, and the file
            // must keep its bytes, index and times.
            EXPECT_EQ((exports.*edit.call)("gw"), 0);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

            EXPECT_EQ(test::HostsText(), file.text);
            test::ExpectSameFile(before, test::IdentityOf(test::HostsPath()));
            EXPECT_EQ(Writes(calls), std::vector<std::string>{});
            EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
            EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        }
    }
}

TEST(HostsTextThroughTheDll, EditThatChangesNothingWritesNothing)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.insert && exports.remove && exports.removeOld);
    // The line InsertHostName writes for gw, 14 bytes.
    const std::string kLine = "127.0.0.1\tgw\r\n";
    // Both long lines end in a bare LF, which a rewrite turns into CRLF; the comment one also
    // mentions gw outside any loopback line.
    const std::string longComment = LineLongerThanABlock("# ", " gw\n");
    const std::string longLoopback = LineLongerThanABlock("127.0.0.1 ", " gw\r\n");
    const struct {
        const char* name;
        Export Exports::*call;
        std::string before;
        int result;
        // Where the edit has something to do: the bytes it leaves. The file
        // is then rewritten, which its times show.
        std::optional<std::string> rewritten;
    } kCases[] = {
        // A removal that finds no loopback line for the name leaves the
        // file as it stands, bare line feeds and all.
        {"RemoveFindsOnlyOtherLinesNamingIt", &Exports::remove,
         "127.0.0.1 localhost\r\n# gw lives here\r\n10.0.0.5 gw\r\n", 0, std::nullopt},
        {"RemoveFindsNothingAmongBareLineFeeds", &Exports::remove, "127.0.0.1 localhost\n# x\n", 0,
         std::nullopt},
        {"RemoveOldFindsNothing", &Exports::removeOld, "127.0.0.1 localhost\r\n", 0, std::nullopt},
        {"RemoveFindsNothingInAnEmptyFile", &Exports::remove, "", 0, std::nullopt},
        {"RemoveFindsNothingBeforeAnEndOfFileMark", &Exports::remove,
         "# a\n\x1A" "127.0.0.1 gw\r\n", 0, std::nullopt},
        {"RemoveFindsNothingInAMarkedFile", &Exports::remove, kMark + "127.0.0.1 localhost\n", 0,
         std::nullopt},
        {"RemoveFindsNothingInALongLine", &Exports::remove, longComment + "127.0.0.1 x\n", 0,
         std::nullopt},
        // An insertion whose line already stands first, with nothing else
        // to take out or to write anew.
        {"InsertFindsItsLineFirst", &Exports::insert, kLine + "127.0.0.1 localhost\r\n", 1,
         std::nullopt},
        {"InsertFindsItsLineAlone", &Exports::insert, kLine, 1, std::nullopt},
        {"InsertFindsItsLineAfterTheMark", &Exports::insert, kMark + kLine + "# x\r\n", 1,
         std::nullopt},
        {"InsertFindsItsLineBeforeAnEndOfFileMark", &Exports::insert,
         kLine + "# a\r\n\x1A" "junk\n", 1, std::nullopt},
        {"InsertFindsItsLineBeforeALongLine", &Exports::insert,
         kLine + LineLongerThanABlock("# ", "\r\n") + "10.0.0.5 gw\r\n", 1, std::nullopt},
        // The same first line, but the rewrite differs: each is made.
        {"InsertRewritesABareLineFeedFurtherDown", &Exports::insert, kLine + "# x\n", 1,
         kLine + "# x\r\n"},
        {"InsertRewritesALongLinesBareLineFeed", &Exports::insert, kLine + longComment, 1,
         kLine + longComment.substr(0, longComment.size() - 1) + "\r\n"},
        {"InsertDropsASecondLineForTheName", &Exports::insert,
         kLine + "# x\r\n127.0.0.1 gw.lan\r\n", 1, kLine + "# x\r\n"},
        {"InsertDropsALongLoopbackLineForTheName", &Exports::insert, kLine + longLoopback, 1, kLine},
        {"InsertRewritesItsLineWithABareLineFeed", &Exports::insert, "127.0.0.1\tgw\n# x\r\n", 1,
         kLine + "# x\r\n"},
        {"InsertRewritesItsLineWithABlank", &Exports::insert, "127.0.0.1 gw\r\n", 1, kLine},
        {"InsertPutsItsLineBeforeTheFirst", &Exports::insert, "# x\r\n" + kLine, 1,
         kLine + "# x\r\n"},
        {"RemoveDropsALineFarDown", &Exports::remove,
         "127.0.0.1 localhost\r\n# a\n" + longComment + "127.0.0.1 gw\n", 1,
         "127.0.0.1 localhost\r\n# a\r\n" + longComment.substr(0, longComment.size() - 1) + "\r\n"},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        // Dated text lets a rewrite show in its written time even when the bytes come out equal.
        test::SetDatedHostsText(entry.before);
        const test::FileIdentity before = test::IdentityOf(test::HostsPath());
        std::vector<std::string> writes;
        {
            // Recording is confined to the call, and its write calls are copied into writes before
            // the recorder goes.
            test::KernelCalls calls(dll.get());
            ASSERT_TRUE(calls.ok());
            SetLastError(0xdeadbeef);
            EXPECT_EQ((exports.*entry.call)("gw"), entry.result);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
            writes = Writes(calls);
        }

        const test::FileIdentity after = test::IdentityOf(test::HostsPath());
        if (entry.rewritten) {
            EXPECT_EQ(test::HostsText(), *entry.rewritten);
            // Only the written time is compared here; the bytes were checked on the line above.
            EXPECT_FALSE(after.written == before.written) << "not rewritten";
        } else {
            EXPECT_EQ(test::HostsText(), entry.before);
            // Untouched means the same index and times as well as the same bytes, and no create,
            // move or replace call.
            test::ExpectSameFile(before, after);
            EXPECT_EQ(writes, std::vector<std::string>{});
        }
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        test::RemoveLeftovers();
    }
}

}  // namespace
}  // namespace netprep
