// A 0x1A inside the hosts file, through the finished DLL. The text rules end
// the text there, so the lines before it are judged and edited as ever;
// the mark and every byte after it are carried over unchanged after the
// rewritten lines, since an edit must not drop what it cannot read. Built
// into both test programs.
#include "tests/hosts/hosts_fixture.h"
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

TEST(HostsEndOfFileMark, MarkAndAllAfterItComeThroughEveryEdit)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);

    // Past a read block, with line feeds, CRs, zero bytes and a second mark.
    std::string longTail = "\x1A";
    for (int i = 0; i < 3000; ++i)
        longTail += "127.0.0.1 server " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
    longTail += "\0\x1A\r"s;
    const struct {
        const char* name;
        std::string before;
        Export call;
        std::string after;
        int result;
    } kCases[] = {
        {"RemoveEditsTheLinesBeforeTheMarkOnly",
         "127.0.0.1 localhost\r\n127.0.0.1 server\r\n\x1A" "127.0.0.1 server\r\n# after\r\n", remove,
         "127.0.0.1 localhost\r\n\x1A" "127.0.0.1 server\r\n# after\r\n", 1},
        {"InsertPutsTheLineFirstAndTheMarkLast", "127.0.0.1 server\r\n# a\n\x1A# b\n", insert,
         "127.0.0.1\tserver\r\n# a\r\n\x1A# b\n", 1},
        // An old DOS end-of-file: the file is edited as if it were not there.
        {"BareMarkAtTheEndStillLetsTheEditThrough", "127.0.0.1 server\r\n# a\r\n\x1A", remove,
         "# a\r\n\x1A", 1},
        {"MarkRightAfterACarriageReturn", "# a\r\x1A\n# b\r\n", insert,
         "127.0.0.1\tserver\r\n# a\r\x1A\n# b\r\n", 1},
        {"MarkFirstLeavesNoTextToEdit", "\x1A" "127.0.0.1 server\r\n", remove,
         "\x1A" "127.0.0.1 server\r\n", 0},
        {"LineCutByTheMarkIsJudgedOnItsTextBefore", "127.0.0.1 server\x1A tail\r\n", remove,
         "\x1A tail\r\n", 1},
        {"LongLineBeforeTheMark", "# " + std::string(70000, 'x') + "\x1A" "127.0.0.1 server\r\n", remove,
         "# " + std::string(70000, 'x') + "\x1A" "127.0.0.1 server\r\n", 0},
        {"TailLongerThanAReadBlock", "127.0.0.1 server\r\n# a\r\n" + longTail, remove,
         "# a\r\n" + longTail, 1},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::SetHostsText(entry.before);

        EXPECT_EQ(entry.call("server"), entry.result);

        EXPECT_EQ(test::HostsText(), entry.after);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
    }
}

TEST(HostsEndOfFileMark, NoEditOfTheOtherKindLosesWhatANameOnceEndedTheFileWith)
{
    // A hosts file as an older release left it after InsertHostName("gw\x1A"):
    // every later edit, by any installer, must keep the lines after it.
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);
    const std::string rest = "\x1A\r\n127.0.0.1 localhost\r\n10.0.0.5 nas\r\n";
    test::SavedHostsFile saved;
    test::SetHostsText("127.0.0.1\tgw" + rest);

    EXPECT_EQ(insert("other"), 1);
    EXPECT_EQ(test::HostsText(), "127.0.0.1\tother\r\n127.0.0.1\tgw" + rest);
    EXPECT_EQ(remove("gw"), 1);
    EXPECT_EQ(test::HostsText(), "127.0.0.1\tother\r\n" + rest);
}

}  // namespace
}  // namespace netprep
