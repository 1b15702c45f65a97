// The hosts exports under the rules an installer may ask for with
// SetHostNameRules (whole names, IPv6 loopback lines, both), through the
// finished DLL as an installation script calls it. Each row gives the
// whole file after the call. Built into both test programs, so every table
// runs on the Windows NT and the Windows 95 hosts file, and, with the
// 32-bit tests, through the shipped DLL.
#include "include/netprep.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/support_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);
using SetRules = int(__cdecl*)(int);

// The rules are bit flags that SetHostNameRules takes and answers with; kNone is what the first
// switch from the default answers, and kBoth is the two known flags or'ed together.
constexpr int kNone = 0;
constexpr int kWhole = NETPREP_HOST_WHOLE_NAMES;
constexpr int kIpv6 = NETPREP_HOST_IPV6_LOOPBACK;
constexpr int kBoth = kWhole | kIpv6;

// Entry points looked up by name in the loaded DLL; Find checks none of them, so each test asserts
// the members it needs are non-null before calling through them.
struct Exports {
    SetRules setRules;
    Export insert;
    Export remove;
    Export removeOld;
    Export check;
};

// Looks each export up by its exported name; the table rows later reach them through pointers to
// these members rather than by name.
Exports Find(const test::NetprepDll& dll)
{
    return {dll.Export<SetRules>("SetHostNameRules"), dll.Export<Export>("InsertHostName"),
            dll.Export<Export>("RemoveHostName"), dll.Export<Export>("RemoveOldHostName"),
            dll.Export<Export>("CheckValidHostname")};
}

// One line for each place "server" can stand, or seem to.
const std::string kLocalhost = "127.0.0.1 localhost\r\n";
const std::string kExact = "127.0.0.1 server\r\n";
const std::string kLonger = "127.0.0.1 server2\r\n";
// The name stands after '#', so whole-name matching treats it as comment, while the default
// substring test still takes the line.
const std::string kInComment = "127.0.0.1 other # server\r\n";
// No blank before '#', yet whole-name matching still finds no field "server" here, so the line
// stays under kWhole.
const std::string kAfterHash = "127.0.0.1 other#server\r\n";
// A tab separates the fields and the case differs; whole-name matching still takes this line, so
// fields split on tabs too and compare without regard to case.
const std::string kFirstField = "127.0.0.1\tSERVER other\r\n";
const std::string kMiddleField = "127.0.0.1 a server b\r\n";
const std::string kLastField = "127.0.0.1 a Server\r\n";
// The name glued to the address is no separate field, so only the default substring test takes
// this line.
const std::string kGluedToAddress = "127.0.0.1server\r\n";
// Another 127 address: every rule set removes it, unlike the "::10" line below, which every rule
// set keeps.
const std::string kOtherLoopback = "127.0.0.10 server\r\n";
const std::string kIpv6Name = "::1 server\r\n";
const std::string kIpv6Other = "::1 localhost\r\n";
// A commented IPv6 line, which stays under every rule set.
const std::string kIpv6Commented = "# ::1 server\r\n";
const std::string kIpv6LaterField = "::1\tgw\tSERVER\r\n";
// Kept under kBoth as a lookalike, but removed under kIpv6 alone, where the substring test applies
// to "::1" lines too.
const std::string kIpv6Longer = "::1 server2\r\n";
const std::string kIpv6OtherAddress = "::10 server\r\n";

// Every line above in one file, so each rule set meets all of them at once; the kKept strings keep
// this order because a removal leaves the other lines where they stood.
const std::string kFile = kLocalhost + kExact + kLonger + kInComment + kAfterHash + kFirstField +
                          kMiddleField + kLastField + kGluedToAddress + kOtherLoopback + kIpv6Name +
                          kIpv6Other + kIpv6Commented + kIpv6LaterField + kIpv6Longer + kIpv6OtherAddress;

// What stays of kFile when the loopback lines that mention "server" go.
const std::string kKeptByDefault =
    kLocalhost + kIpv6Name + kIpv6Other + kIpv6Commented + kIpv6LaterField + kIpv6Longer + kIpv6OtherAddress;
const std::string kKeptForWholeNames = kLocalhost + kLonger + kInComment + kAfterHash + kGluedToAddress +
                                       kIpv6Name + kIpv6Other + kIpv6Commented + kIpv6LaterField +
                                       kIpv6Longer + kIpv6OtherAddress;
// With the IPv6 flag alone, "::1" lines go by the same substring test, so the server2 and
// later-field lines go as well; among IPv6 lines only the commented and "::10" lines survive.
const std::string kKeptForIpv6 = kLocalhost + kIpv6Other + kIpv6Commented + kIpv6OtherAddress;
// Both flags apply whole names to lines of either address, so the IPv4 and the IPv6 lookalikes
// both stay.
const std::string kKeptForBoth = kLocalhost + kLonger + kInComment + kAfterHash + kGluedToAddress +
                                 kIpv6Other + kIpv6Commented + kIpv6Longer + kIpv6OtherAddress;

// Lines for the name "gw gw.lan": as fields in a row, whatever the white
// space between them, and as lines it only seems to be in.
const std::string kSeveral = "127.0.0.1\tgw \t gw.lan\r\n"
                             "127.0.0.1 gw gw.lan2\r\n"
                             "127.0.0.1 x GW gw.lan # c\r\n"
                             "127.0.0.1 gw x gw.lan\r\n"
                             "127.0.0.1 gw # gw.lan\r\n"
                             "127.0.0.1 gw\r\n";
// Of kSeveral, "gw gw.lan" removes the first line, split by a tab and a blank-tab-blank run, and
// the third, where the words stand in a row after another field, in another case, before a
// comment; a longer word, a word between, a '#' between, or one word alone keeps a line.
const std::string kSeveralKept = "127.0.0.1 gw gw.lan2\r\n"
                                 "127.0.0.1 gw x gw.lan\r\n"
                                 "127.0.0.1 gw # gw.lan\r\n"
                                 "127.0.0.1 gw\r\n";

// The line an insertion writes: address, one tab, the name as given, CRLF; kLines adds the IPv6
// line after it, as written when the IPv6 flag is set.
const std::string kLine = "127.0.0.1\tserver\r\n";
const std::string kLines = "127.0.0.1\tserver\r\n::1\tserver\r\n";

// One table row: the rules to set, the hosts text before (nullopt for no file), the export to call
// through a pointer to member with its argument, and the expected file, result and last-error
// code.
struct RuleCase {
    const char* name;
    int rules;
    std::optional<std::string> before;
    Export Exports::*call;
    const char* argument;
    std::optional<std::string> after;
    int result;
    DWORD code;
};

TEST(HostsRulesThroughTheDll, EachRuleLeavesTheExpectedFile)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.setRules && exports.insert && exports.remove && exports.removeOld);
    // The rules live in the DLL between calls, as setRules answering the rules it replaced shows,
    // so this object sets the default back when the test ends.
    const test::DefaultHostNameRulesAfter restore(exports.setRules);

    // "SERVER" under kBoth shows the argument compares without regard to case; a removal that
    // finds nothing answers 0 yet sets ERROR_SUCCESS; "::1#server" stays under kBoth, where '#'
    // starts a comment, but goes under kIpv6 alone; a two-word argument with two blanks and mixed
    // case still matches fields in a row; under whole names any '#' in the argument is refused
    // with ERROR_INVALID_NAME and the file stays as it was.
    const RuleCase kCases[] = {
        {"RemoveByDefaultTakesEveryMentionOnIpv4LinesAlone", kNone, kFile, &Exports::remove, "server",
         kKeptByDefault, 1, ERROR_SUCCESS},
        {"RemoveWholeNamesTakesTheNameAsAFieldAnywhereInAnyCase", kWhole, kFile, &Exports::remove, "server",
         kKeptForWholeNames, 1, ERROR_SUCCESS},
        {"RemoveIpv6TakesIpv6LoopbackLinesToo", kIpv6, kFile, &Exports::remove, "server", kKeptForIpv6, 1,
         ERROR_SUCCESS},
        {"RemoveBothTakesWholeNamesOnLinesOfEitherAddress", kBoth, kFile, &Exports::remove, "SERVER",
         kKeptForBoth, 1, ERROR_SUCCESS},
        {"RemoveOldFollowsTheSameRules", kBoth, kFile, &Exports::removeOld, "server", kKeptForBoth, 1,
         ERROR_SUCCESS},
        {"InsertByDefaultWritesOneLine", kNone, kFile, &Exports::insert, "server", kLine + kKeptByDefault, 1,
         ERROR_SUCCESS},
        {"InsertWholeNamesDropsOnlyLinesWithTheField", kWhole, kFile, &Exports::insert, "server",
         kLine + kKeptForWholeNames, 1, ERROR_SUCCESS},
        {"InsertIpv6WritesBothLinesFirst", kIpv6, kFile, &Exports::insert, "server", kLines + kKeptForIpv6, 1,
         ERROR_SUCCESS},
        {"InsertBoth", kBoth, kFile, &Exports::insert, "server", kLines + kKeptForBoth, 1, ERROR_SUCCESS},
        {"InsertIpv6CreatesAMissingFileWithBothLines", kIpv6, std::nullopt, &Exports::insert, "server",
         kLines, 1, ERROR_SUCCESS},
        // A line the name only seems to be in is no mention.
        {"RemoveWholeNamesFindsNothingAndWritesNothing", kWhole,
         kLonger + kInComment + kAfterHash + kGluedToAddress + kIpv6Name, &Exports::remove, "server",
         kLonger + kInComment + kAfterHash + kGluedToAddress + kIpv6Name, 0, ERROR_SUCCESS},
        {"RemoveIpv6KeepsACommentedIpv6LineAndAnotherAddress", kBoth,
         kIpv6Commented + kIpv6OtherAddress + "::1#server\r\n", &Exports::remove, "server",
         kIpv6Commented + kIpv6OtherAddress + "::1#server\r\n", 0, ERROR_SUCCESS},
        {"RemoveIpv6FindsALineThatIsTheAddressAloneButForItsComment", kIpv6, "::1#server\r\n# end\r\n",
         &Exports::remove, "server", "# end\r\n", 1, ERROR_SUCCESS},
        // A name of several words stands as that many fields in a row.
        {"RemoveWholeNamesTakesSeveralWordsAsFieldsInARow", kWhole, kSeveral, &Exports::remove,
         "gw  GW.lan", kSeveralKept, 1, ERROR_SUCCESS},
        {"InsertWholeNamesOfSeveralWords", kBoth, kSeveral, &Exports::insert, "gw gw.lan",
         "127.0.0.1\tgw gw.lan\r\n::1\tgw gw.lan\r\n" + kSeveralKept, 1, ERROR_SUCCESS},
        // With whole names a '#' can stand in no field.
        {"InsertWholeNamesRefusesANameWithAHash", kWhole, kFile, &Exports::insert, "gw#x", kFile, 0,
         ERROR_INVALID_NAME},
        {"RemoveWholeNamesRefusesANameWithAHash", kBoth, kFile, &Exports::remove, "gw #x", kFile, 0,
         ERROR_INVALID_NAME},
        {"CheckValidHostnameWholeNamesRefusesWhatInsertRefuses", kWhole, kFile, &Exports::check, "gw#x",
         kFile, 0, ERROR_INVALID_NAME},
        {"CheckValidHostnameByDefaultTakesAHash", kNone, kFile, &Exports::check, "gw#x", kFile, 1,
         ERROR_SUCCESS},
    };
    test::SavedHostsFile saved;
    for (const RuleCase& entry : kCases) {
        SCOPED_TRACE(entry.name);
        // A nullopt before leaves no hosts file, which the row that inserts into a missing file
        // relies on.
        test::SetHostsText(entry.before);
        // Whatever the previous row set is simply overwritten; the answer setRules gives is
        // checked in the switch test.
        exports.setRules(entry.rules);

        // Seeding a marker value proves that an expected ERROR_SUCCESS was set by the export
        // itself and was not left over from earlier calls.
        SetLastError(0xdeadbeef);
        // Calls whichever export the row's pointer to member names, with the row's argument.
        const int result = (exports.*entry.call)(entry.argument);
        const DWORD code = GetLastError();
        EXPECT_EQ(result, entry.result);
        EXPECT_EQ(code, entry.code);

        EXPECT_EQ(test::HostsText(), entry.after);
        // Each edit must take away its temporary file and leave no other file in the hosts folder,
        // whether or not it wrote.
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        // Clears anything a failing row left behind, so that it cannot fail the next row.
        test::RemoveLeftovers();
    }
}

// The switch itself: it answers with the rules it replaced, refuses a bit
// it does not know without changing anything, and each hosts export names
// the rules it used in the support log.
TEST(HostsRulesThroughTheDll, SwitchAnswersWithTheRulesItReplacedAndTheLogNamesThem)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.setRules && exports.insert && exports.remove && exports.check);
    const test::DefaultHostNameRulesAfter restore(exports.setRules);
    test::SavedHostsFile saved;
    const test::SupportLogFile log(test::ScratchDirectory("HostsRules") + "\\support.log");

    SetLastError(0xdeadbeef);
    // From the default rules the first switch answers kNone and, on success, sets error 0.
    EXPECT_EQ(exports.setRules(kWhole), kNone);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(exports.setRules(kBoth), kWhole);
    // Unknown values: a bit beyond the two flags, the known pair with an extra bit, all bits set,
    // and a high bit; each must be answered with -1 and ERROR_INVALID_PARAMETER.
    for (const int unknown : {4, kBoth | 8, -1, 0x40000000}) {
        SCOPED_TRACE(unknown);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(exports.setRules(unknown), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // Answering kBoth proves the refused calls left the rules as they were.
    EXPECT_EQ(exports.setRules(kIpv6), kBoth);

    test::SetHostsText(kLocalhost);
    EXPECT_EQ(exports.insert("server"), 1);
    EXPECT_EQ(exports.setRules(kNone), kIpv6);
    // Under kNone only the IPv4 line is taken, so "::1\tserver" stays as an ordinary line above
    // localhost; substr(0, 3) of kIpv6Name is "::1".
    EXPECT_EQ(exports.remove("server"), 1);
    EXPECT_EQ(test::HostsText(), kIpv6Name.substr(0, 3) + "\tserver\r\n" + kLocalhost)
        << "without the IPv6 rule, its line is like any other";
    EXPECT_EQ(exports.setRules(kBoth), kNone);
    EXPECT_EQ(exports.check("server"), 1);

    // Each export logs its name, quoted argument, the rules spelled none, whole, ipv6 or a
    // comma-joined pair, its result and the last error; 87 is ERROR_INVALID_PARAMETER.
    const std::string text = log.Text();
    EXPECT_NE(text.find("InsertHostName(\"server\", rules=ipv6) = 1, error 0"), std::string::npos) << text;
    EXPECT_NE(text.find("RemoveHostName(\"server\", rules=none) = 1, error 0"), std::string::npos) << text;
    EXPECT_NE(text.find("CheckValidHostname(\"server\", rules=whole,ipv6) = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("SetHostNameRules(4) = -1, error 87"), std::string::npos) << text;
}

// An edit that would change nothing writes nothing under the rules too:
// the file keeps its index and times.
TEST(HostsRulesThroughTheDll, InsertThatFindsItsLinesFirstWritesNothing)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const Exports exports = Find(dll);
    ASSERT_TRUE(exports.setRules && exports.insert && exports.remove);
    const test::DefaultHostNameRulesAfter restore(exports.setRules);
    test::SavedHostsFile saved;

    // Each case's text must come back byte for byte: insertions find their lines already first and
    // only lookalikes after them, and the whole-names removal finds nothing.
    const struct {
        const char* name;
        int rules;
        std::string text;
        Export Exports::*call;
        int result;
    } kCases[] = {
        {"Ipv6LinesFirstAndAnotherNamesIpv6Line", kIpv6, kLines + kLocalhost + kIpv6Other, &Exports::insert, 1},
        {"BothLinesFirstAndLookalikesAfter", kBoth, kLines + kLonger + kInComment + kIpv6Longer,
         &Exports::insert, 1},
        {"WholeNamesRemovalOfLookalikes", kWhole, kLonger + kInComment + kAfterHash + kGluedToAddress,
         &Exports::remove, 0},
    };
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        // The file gets times that a rewrite would change, so ExpectSameFile can tell an untouched
        // file from one rewritten with equal bytes.
        test::SetDatedHostsText(entry.text);
        exports.setRules(entry.rules);
        const test::FileIdentity before = test::IdentityOf(test::HostsPath());
        SetLastError(0xdeadbeef);
        // Insertions answer 1 and the removal 0 here, although neither writes, since there is
        // nothing to change.
        EXPECT_EQ((exports.*entry.call)("server"), entry.result);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(test::HostsText(), entry.text);
        // Same index and times, not merely the same text.
        test::ExpectSameFile(before, test::IdentityOf(test::HostsPath()));
    }
}

}  // namespace
}  // namespace netprep
