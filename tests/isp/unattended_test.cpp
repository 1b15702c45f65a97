// ConfigureISP on the unattended path: NmSetup.ini in the Windows directory
// names the entry, so no dialog opens.
#include "frame/frame.h"
#include "include/netprep.h"
#include "resources/resource.h"
#include "tests/isp/isp_fixture.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

namespace netprep {
namespace {

using test::DialogDriver;
using test::DialUpStandIn;
using test::ReadRecord;
using test::UnattendedFile;

// Adds nothing to test::IspTest; the tests below use the ScriptWindow, OwnerWindow and test
// helpers that it and its namespace provide.
class UnattendedSetup : public test::IspTest {};

TEST_F(UnattendedSetup, StoresTheFilesAccountWithoutADialog)
{
    // "!" to "n": punctuation, digits and letters.
    std::string password78;
    // Worked: the loop starts at '!' (0x21) and stops at 78 characters, so the last one is 0x21 +
    // 77 = 0x6E, 'n'. Every character is printable and none is a space, which puts the password at
    // the 78-character cut tested below but still inside what the stored form holds.
    for (char c = '!'; password78.size() < 78; ++c)
        password78 += c;
    // Each case pairs the text of NmSetup.ini with the entry name, user name and password the
    // stored record should then hold.
    const struct {
        const char* name;
        std::string file;
        const char* entry;
        const char* userName;
        std::string password;
    } cases[] = {
        {"an entry of the phone book",
         "[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=alice\r\nPassword=s3cret\r\n", "Office",
         "alice", "s3cret"},
        {"an entry the phone book does not have",
         "[Netmeld]\r\nPhoneBookEntry=Elsewhere\r\nUsername=bob\r\nPassword=pw\r\n", "Elsewhere",
         "bob", "pw"},
        {"no user name or password",
         "[Netmeld]\r\nPhoneBookEntry=Office\r\n", "Office", "", ""},
        {"a password of 78 characters",
         "[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=carol\r\nPassword=" + password78 + "\r\n",
         "Office", "carol", password78},
    };
    // The phone book holds only Office and Home. The second case names Elsewhere and still expects
    // that name stored, so this path takes the file's entry name without matching it against the
    // list.
    DialUpStandIn standIn({"Office", "Home"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears stored entries so that ReadRecord sees only what this case's ConfigureISP call
        // wrote, not a record left by the previous case.
        test::RemovePhoneBookEntries();
        UnattendedFile file(c.file);
        // The driver is given no actions. sawDialog and boxes then report whether the entry dialog
        // or any message box opened.
        DialogDriver driver(IDC_ENTRY_LIST, {});

        // 1 means the account was stored.
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
        EXPECT_FALSE(driver.sawDialog());
        EXPECT_TRUE(driver.boxes().empty());
        // The window passed in is recorded as the owner even though no dialog used it.
        EXPECT_EQ(OwnerWindow(), ScriptWindow());
        const auto record = ReadRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->name, c.entry);
        // No case's file has a domain key, and the stored domain is expected empty in each.
        EXPECT_EQ(record->domainName, "");
        EXPECT_EQ(record->netUserName, c.userName);
        // The size is checked apart from the restored text: for the long case the stored password
        // must be 78 long, just as the plain one is.
        EXPECT_EQ(record->netPassword.size(), c.password.size());
        EXPECT_EQ(test::RestoredPassword(*record), c.password);
    }
}

// The window is only the dialog's owner: without a dialog, one that no
// longer exists changes nothing.
TEST_F(UnattendedSetup, StoresTheAccountWhateverTheWindow)
{
    // Creates and destroys a window, so that the handle passed below refers to no live window.
    HWND stale = CreateWindowA("STATIC", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    DestroyWindow(stale);
    DialUpStandIn standIn({"Office"});
    UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=alice\r\nPassword=pw\r\n");

    // Still 1: with no dialog to own, the dead handle does not stop the account from being stored.
    EXPECT_EQ(ConfigureISP(stale), 1);
    const auto record = ReadRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->name, "Office");
    EXPECT_EQ(record->netUserName, "alice");
    EXPECT_EQ(test::RestoredPassword(*record), "pw");
}

TEST_F(UnattendedSetup, LongValuesAreCutAt78Characters)
{
    // Each value is 100 characters long, and each must come back as its first 78 with the call
    // still returning 1.
    DialUpStandIn standIn({"Office"});
    UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=" + std::string(100, 'e') +
                        "\r\nUsername=" + std::string(100, 'u') + "\r\nPassword=" +
                        std::string(100, 'p') + "\r\n");
    // A null owner is accepted on this path too.
    EXPECT_EQ(ConfigureISP(nullptr), 1);
    const auto record = ReadRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->name, std::string(78, 'e'));
    EXPECT_EQ(record->netUserName, std::string(78, 'u'));
    EXPECT_EQ(test::RestoredPassword(*record), std::string(78, 'p'));
}

TEST_F(UnattendedSetup, FileWithoutAnEntryNameLeadsToTheDialog)
{
    const struct {
        const char* name;
        const char* file;  // null: no file at all
    } cases[] = {
        {"no file", nullptr},
        {"an empty entry name", "[Netmeld]\r\nPhoneBookEntry=\r\nUsername=alice\r\n"},
        {"no entry name key", "[Netmeld]\r\nUsername=alice\r\nPassword=pw\r\n"},
        {"the entry name in another section", "[Other]\r\nPhoneBookEntry=Office\r\n"},
    };
    // Office is in the phone book, so only the missing entry name, and not an unknown entry, sends
    // each case to the dialog.
    DialUpStandIn standIn({"Office"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty for the "no file" case, so no NmSetup.ini exists during that call.
        std::optional<UnattendedFile> file;
        if (c.file != nullptr)
            file.emplace(c.file);
        // The driver clicks Cancel in the entry dialog, which makes ConfigureISP return 0 with
        // nothing stored.
        DialogDriver driver(IDC_ENTRY_LIST, {test::Click(IDCANCEL)});
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 0);
        EXPECT_TRUE(driver.sawDialog());
        EXPECT_FALSE(ReadRecord().has_value());
    }
}

// The stored form holds printable characters other than the space only; a
// password with another character is refused before anything is written.
TEST_F(UnattendedSetup, PasswordTheStoredFormCannotHoldIsRefused)
{
    DialUpStandIn standIn({"Office"});
    {
        // Stores an Office account first, so that each refusal below can be checked against a
        // record that already exists.
        UnattendedFile earlier("[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=alice\r\n"
                               "Password=before\r\n");
        ASSERT_EQ(ConfigureISP(nullptr), 1);
    }
    const auto before = ReadRecord();
    ASSERT_TRUE(before.has_value());

    for (const auto& c : test::kRefusedPasswords) {
        SCOPED_TRACE(c.name);
        // Each refused password comes with the entry Home and the user bob, so any write would
        // show as a changed name or user name.
        UnattendedFile file(std::string("[Netmeld]\r\nPhoneBookEntry=Home\r\nUsername=bob\r\n"
                                        "Password=") +
                            c.password + "\r\n");
        DialogDriver driver(IDC_ENTRY_LIST, {});
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 0);
        // Exactly one message box is expected, with the refusal text and caption, owned by the
        // window passed in.
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].text, test::kRefusedPasswordText);
        EXPECT_EQ(driver.boxes()[0].caption, test::kCaption);
        EXPECT_EQ(driver.boxes()[0].owner, ScriptWindow());
        const auto after = ReadRecord();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->name, before->name) << "nothing written";
        EXPECT_EQ(after->netUserName, before->netUserName);
        EXPECT_EQ(after->netPassword, before->netPassword);
    }
}

TEST_F(UnattendedSetup, FailedEnumerationStoresNothingAndShowsNothing)
{
    const struct {
        const char* name;
        std::vector<std::string> entries;
        DWORD error;
    } cases[] = {
        {"sixteen entries", test::NumberedEntries(16), ERROR_SUCCESS},
        {"the phone book cannot be opened", {"Office"}, 621},
    };
    UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=alice\r\nPassword=pw\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case lists 16 numbered entries with ERROR_SUCCESS, the second one entry with
        // error 621. Both count as a failed enumeration.
        DialUpStandIn standIn(c.entries, c.error);
        DialogDriver driver(IDC_ENTRY_LIST, {});
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 0);
        EXPECT_FALSE(driver.sawDialog());
        EXPECT_TRUE(driver.boxes().empty());
        EXPECT_FALSE(ReadRecord().has_value());
        EXPECT_EQ(OwnerWindow(), nullptr) << "the window is stored only after the enumeration";
    }
}

}  // namespace
}  // namespace netprep
