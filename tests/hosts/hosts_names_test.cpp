// Which names the editing exports take, through the finished DLL as an
// installation script calls them: a name is written as the rest of a hosts
// file line, so one that could end the line, end the file or name nothing
// is refused, and CheckValidHostname, the check an installer makes first,
// refuses it too. Built into both test programs.
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

// Lines a wrongly taken name would touch: every loopback line holds a
// blank, "localhost" and "gw" are there to be dropped.
const std::string kBefore =
    "127.0.0.1 localhost\r\n"
    "127.0.0.1 gw\r\n"
    "10.0.0.5 nas # office\r\n";

struct Exports {
    Export insert;
    Export remove;
    Export removeOld;
    Export check;
};

Exports Find(const test::NetprepDll& dll)
{
    return {dll.Export<Export>("InsertHostName"), dll.Export<Export>("RemoveHostName"),
            dll.Export<Export>("RemoveOldHostName"), dll.Export<Export>("CheckValidHostname")};
}

struct NameCase {
    const char* name;
    std::string hostName;
};

// Each would have changed the file: a second mapping, the end of the file
// for every later reader, or a match with every loopback line.
const NameCase kRefused[] = {
    {"LineFeedInjectsASecondMapping", "gw\n6.6.6.6 bank.example"},
    {"LineFeedAlone", "\n"},
    {"CarriageReturnLineFeed", "gw\r\n127.0.0.1 other"},
    {"CarriageReturn", "gw\r"},
    {"EndOfFileMark", "gw\x1A"},
    {"TabInside", "gw\tother"},
    {"TabAlone", "\t"},
    {"FirstControlByte", "\x01gw"},
    {"LastControlByte", "gw\x1F"},
    {"Escape", "\x1B[0mgw"},
    {"Delete", "gw\x7F"},
    {"OneBlank", " "},
    {"Blanks", "   "},
    {"BlanksAndTabs", " \t "},
};

TEST(HostsNames, RefusedNamesChangeNothingInAnyEditingExport)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.insert && exports.remove && exports.removeOld && exports.check);
    const struct {
        const char* name;
        Export call;
    } kEdits[] = {
        {"InsertHostName", exports.insert},
        {"RemoveHostName", exports.remove},
        {"RemoveOldHostName", exports.removeOld},
    };
    test::SavedHostsFile saved;
    for (const NameCase& entry : kRefused) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(exports.check(entry.hostName.c_str()), 0) << "the check lets through what the edits refuse";
        for (const auto& edit : kEdits) {
            SCOPED_TRACE(edit.name);
            test::SetHostsText(kBefore);

            EXPECT_EQ(edit.call(entry.hostName.c_str()), 0);

            EXPECT_EQ(test::HostsText(), kBefore);
            EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
            EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        }
    }
}

TEST(HostsNames, BlankHashAndHighBytesInsideANameAreTakenAsTheyAre)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.insert && exports.remove && exports.check);
    const struct {
        const char* name;
        std::string hostName;
        std::string inserted;  // the line InsertHostName puts first
    } kCases[] = {
        // The line then maps two names.
        {"InnerBlank", "gw other", "127.0.0.1\tgw other\r\n"},
        // The rest of the line is a comment.
        {"Hash", "gw#note", "127.0.0.1\tgw#note\r\n"},
        {"LeadingBlank", " gw", "127.0.0.1\t gw\r\n"},
        {"CodePageLetters", "caf\xE9", "127.0.0.1\tcaf\xE9\r\n"},
    };
    // No line here holds any of the names.
    const std::string before = "127.0.0.1 localhost\r\n10.0.0.5 nas\r\n";
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::SetHostsText(before);
        EXPECT_EQ(exports.check(entry.hostName.c_str()), 1);

        EXPECT_EQ(exports.insert(entry.hostName.c_str()), 1);
        EXPECT_EQ(test::HostsText(), entry.inserted + before);
        EXPECT_EQ(exports.remove(entry.hostName.c_str()), 1);
        EXPECT_EQ(test::HostsText(), before);
    }
}

TEST(HostsNames, CheckValidHostnameAnswersAsTheEditsDo)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto check = dll.Export<Export>("CheckValidHostname");
    ASSERT_NE(check, nullptr);
    const std::string longest(500, 'n');
    const std::string tooLong(501, 'n');
    const struct {
        const char* name;
        const char* text;
        int result;
    } kCases[] = {
        {"HostName", "server", 1},
        {"NumericAddress", "10.1.2.3", 0},
        // The broadcast address converts to the failure value itself.
        {"BroadcastAddress", "255.255.255.255", 1},
        // Both stand for the default host name, which the edits take; the
        // answer does not follow what inet_addr("") gives on the system.
        {"Null", nullptr, 1},
        {"Empty", "", 1},
        {"LongestNameInsertTakes", longest.c_str(), 1},
        {"OneCharacterLonger", tooLong.c_str(), 0},
    };
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(check(entry.text), entry.result);
    }
}

}  // namespace
}  // namespace netprep
