// The ISP properties dialog, driven as a user would drive it: the stand-in
// phone book fills its list, each test types, ticks, clicks and presses
// keys, and reads and dismisses every error box.
#include "frame/frame.h"
#include "include/netprep.h"
#include "resources/resource.h"
#include "tests/isp/isp_fixture.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

namespace netprep {
namespace {

using test::Click;
using test::DialogDriver;
using test::DialogStep;
using test::DialUpStandIn;
using test::FillAccount;
using test::ReadRecord;
using test::Then;
using test::TypeText;

class IspDialog : public test::IspTest {};

// Reads the combo box items in display order, which CBS_SORT makes sorted order. The 300-byte
// buffer fits a 256-character name and its terminator, and the length check runs before
// CB_GETLBTEXT copies into it.
std::vector<std::string> ListItems(HWND dialog)
{
    std::vector<std::string> items;
    const LRESULT count = SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[300] = {};
        EXPECT_LT(SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, CB_GETLBTEXTLEN, i, 0), 300);
        SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// Returns a step so that a case can check the domain edit's enabled state at any point between its
// clicks.
DialogStep ExpectDomainFieldEnabled(bool enabled)
{
    return [enabled](HWND dialog) {
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDC_DOMAIN_NAME)) != FALSE, enabled);
    };
}

DialogStep SelectItem(int index)
{
    // As a pick from the list: the selection changes and the dialog is told.
    return [index](HWND dialog) {
        // CB_SETCURSEL sends no notification of its own, so CBN_SELCHANGE is sent by hand for the
        // dialog to see the new pick.
        SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, CB_SETCURSEL, index, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_LIST, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ENTRY_LIST)));
    };
}

TEST_F(IspDialog, OpensWithTheSortedListAndTheDomainOff)
{
    // The entries are given unsorted so the test shows that the list sorts them.
    DialUpStandIn standIn({"Work", "Home", "Backup line"});
    std::vector<std::string> items;
    // These start at -2, so neither CB_ERR (-1) nor a real index or button state can pass without
    // the step having run.
    LRESULT selected = -2;
    bool domainEnabled = true;
    LRESULT checked = -2;
    // The first step captures state while the dialog is open. Click(IDCANCEL) then ends it, which
    // is why ConfigureISP returns 0.
    DialogDriver driver(IDC_ENTRY_LIST, {[&](HWND dialog) {
                                             items = ListItems(dialog);
                                             selected = SendDlgItemMessageA(
                                                 dialog, IDC_ENTRY_LIST, CB_GETCURSEL, 0, 0);
                                             domainEnabled = IsWindowEnabled(
                                                 GetDlgItem(dialog, IDC_DOMAIN_NAME));
                                             checked = IsDlgButtonChecked(dialog,
                                                                          IDC_REQUIRES_DOMAIN);
                                         },
                                         Click(IDCANCEL)});
    EXPECT_EQ(ConfigureISP(ScriptWindow()), 0);
    EXPECT_EQ(items, (std::vector<std::string>{"Backup line", "Home", "Work"}));
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(domainEnabled);
    EXPECT_EQ(checked, BST_UNCHECKED);
}

TEST_F(IspDialog, StoresTheSelectedEntryAndTheTypedAccount)
{
    // With no choice step, the preselected first sorted entry is stored. SelectItem(2) picks index
    // 2 of the sorted list, which is "Work".
    const struct {
        const char* name;
        std::vector<DialogStep> choice;
        const char* entry;
    } cases[] = {
        {"the first in sorted order", {}, "Backup line"},
        {"the entry the user picks", {SelectItem(2)}, "Work"},
    };
    DialUpStandIn standIn({"Work", "Home", "Backup line"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case stored, so ReadRecord sees only this case's record.
        test::RemovePhoneBookEntries();
        DialogDriver driver(IDC_ENTRY_LIST,
                            Then(Then(c.choice, FillAccount("alice", "Secret-1", "Secret-1")),
                                 {Click(IDOK)}));
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
        EXPECT_TRUE(driver.boxes().empty());
        const auto record = ReadRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->name, c.entry);
        EXPECT_EQ(record->domainName, "");
        EXPECT_EQ(record->netUserName, "alice");
        // The record keeps the password in its stored form; RestoredPassword turns it back for the
        // comparison.
        EXPECT_EQ(test::RestoredPassword(*record), "Secret-1");
    }
}

// Each OK checks the fields in order and stops at the first fault; the
// box belongs to the script's window, and the dialog stays open behind it.
TEST_F(IspDialog, OkNamesTheFirstMissingOrMismatchedField)
{
    DialUpStandIn standIn({"Office"});
    // Each TypeText and each Click counts as one step. So the OK clicks are steps 1, 3, 5, 7, 9
    // and 11, and boxes are expected at the first five.
    DialogDriver driver(IDC_ENTRY_LIST,
                        {
                            Click(IDOK),                                   // 1: all empty
                            TypeText(IDC_LOGIN_NAME, "alice"), Click(IDOK),  // 3
                            TypeText(IDC_PASSWORD, "Secret"), Click(IDOK),   // 5
                            TypeText(IDC_CONFIRM_PASSWORD, "secret"), Click(IDOK),  // 7: case
                            TypeText(IDC_CONFIRM_PASSWORD, "Other"), Click(IDOK),   // 9
                            TypeText(IDC_CONFIRM_PASSWORD, "Secret"), Click(IDOK),  // 11: accepted
                        });
    EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
    // All 11 steps ran, which shows the dialog stayed open behind every refused OK.
    EXPECT_EQ(driver.stepsTaken(), 11u);

    const struct {
        size_t step;
        const char* text;
    } expected[] = {
        {1, "The Internet Service Provider login name is required."},
        {3, "The Internet Service Provider password is required."},
        {5, "The Internet Service Provider password confirmation is required."},
        {7, "The supplied passwords do not match."},
        {9, "The supplied passwords do not match."},
    };
    // Six OKs give five boxes, because the last OK is accepted.
    ASSERT_EQ(driver.boxes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(driver.boxes()[i].step, expected[i].step);
        EXPECT_EQ(driver.boxes()[i].text, expected[i].text);
        EXPECT_EQ(driver.boxes()[i].caption, test::kCaption);
        EXPECT_EQ(driver.boxes()[i].owner, ScriptWindow()) << "owned by the script's window";
    }
    const auto record = ReadRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(test::RestoredPassword(*record), "Secret");
}

// A password the stored form cannot hold is refused after the other checks,
// and the user may correct it.
TEST_F(IspDialog, OkRefusesAPasswordTheStoredFormCannotHold)
{
    DialUpStandIn standIn({"Office"});
    // FillAccount takes three steps, so step 4 is an OK with a mismatched confirmation. Step 6 has
    // a matching confirmation and reaches the stored-form check. The fix and the final OK bring
    // the total to 9.
    for (const auto& c : test::kRefusedPasswords) {
        SCOPED_TRACE(c.name);
        test::RemovePhoneBookEntries();
        DialogDriver driver(IDC_ENTRY_LIST,
                            Then(FillAccount("alice", c.password, "different"),
                                 {Click(IDOK),                                    // 4
                                  TypeText(IDC_CONFIRM_PASSWORD, c.password), Click(IDOK),  // 6
                                  TypeText(IDC_PASSWORD, "fixed"),
                                  TypeText(IDC_CONFIRM_PASSWORD, "fixed"), Click(IDOK)}));
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
        EXPECT_EQ(driver.stepsTaken(), 9u);
        ASSERT_EQ(driver.boxes().size(), 2u);
        EXPECT_EQ(driver.boxes()[0].text, "The supplied passwords do not match.");
        EXPECT_EQ(driver.boxes()[1].step, 6u);
        EXPECT_EQ(driver.boxes()[1].text, test::kRefusedPasswordText);
        const auto record = ReadRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(test::RestoredPassword(*record), "fixed");
    }
}

// The box starts unticked and each click toggles it. So the third case ends unticked and its typed
// "CORP" is not stored, while the fourth case ticks it again and the text that stayed in the field
// is stored.
TEST_F(IspDialog, DomainIsEnabledWhileTickedAndStoredOnlyWhenTicked)
{
    const struct {
        const char* name;
        std::vector<DialogStep> steps;
        const char* domain;
    } cases[] = {
        {"ticked with a domain",
         {Click(IDC_REQUIRES_DOMAIN), ExpectDomainFieldEnabled(true),
          TypeText(IDC_DOMAIN_NAME, "CORP")},
         "CORP"},
        {"ticked with the field empty",
         {Click(IDC_REQUIRES_DOMAIN), ExpectDomainFieldEnabled(true)}, ""},
        {"typed, then the box cleared",
         {Click(IDC_REQUIRES_DOMAIN), TypeText(IDC_DOMAIN_NAME, "CORP"),
          Click(IDC_REQUIRES_DOMAIN), ExpectDomainFieldEnabled(false)},
         ""},
        {"cleared, then ticked again",
         {Click(IDC_REQUIRES_DOMAIN), TypeText(IDC_DOMAIN_NAME, "CORP"),
          Click(IDC_REQUIRES_DOMAIN), Click(IDC_REQUIRES_DOMAIN), ExpectDomainFieldEnabled(true)},
         "CORP"},
    };
    DialUpStandIn standIn({"Office"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RemovePhoneBookEntries();
        DialogDriver driver(IDC_ENTRY_LIST,
                            Then(Then({ExpectDomainFieldEnabled(false)}, c.steps),
                                 Then(FillAccount("alice", "pw", "pw"), {Click(IDOK)})));
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
        EXPECT_TRUE(driver.boxes().empty()) << "an empty domain needs no message";
        const auto record = ReadRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->domainName, c.domain);
    }
}

// Cancel, Escape and the close box return 0. OK and Enter return 1, Enter because OK is the
// default button.
TEST_F(IspDialog, EndsAsTheUserEndsIt)
{
    const struct {
        const char* name;
        DialogStep end;
        int result;
    } cases[] = {
        {"Cancel", Click(IDCANCEL), 0},
        {"Escape", test::PressKey(VK_ESCAPE), 0},
        {"the close box", test::ClickCloseBox(), 0},
        {"OK", Click(IDOK), 1},
        {"Enter", test::PressKey(VK_RETURN), 1},
    };
    DialUpStandIn standIn({"Office"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RemovePhoneBookEntries();
        // An earlier Name value shows whether a dialog that ends without OK leaves the record as
        // it was.
        test::SetStringValue(test::kRecordPath, "Name", "Earlier");
        DialogDriver driver(IDC_ENTRY_LIST, Then(FillAccount("alice", "pw", "pw"), {c.end}));
        EXPECT_EQ(ConfigureISP(ScriptWindow()), c.result);
        // FillAccount's three steps plus the ending one, with nothing left over once the dialog
        // closes.
        EXPECT_EQ(driver.stepsTaken(), 4u);
        EXPECT_TRUE(driver.boxes().empty());
        const auto record = ReadRecord();
        ASSERT_TRUE(record.has_value());
        if (c.result == 0) {
            EXPECT_EQ(record->name, "Earlier");
            EXPECT_FALSE(test::ValueExists(test::kRecordPath, "NetUserName")) << "untouched";
        } else {
            EXPECT_EQ(record->name, "Office");
            EXPECT_EQ(record->netUserName, "alice");
        }
    }
}

// The platform allows entry names of 256 characters, and the list shows
// them whole; "Name" records the whole name too.
TEST_F(IspDialog, LongEntryNamesAreStoredWhole)
{
    for (size_t length : {79u, 80u, 256u}) {
        SCOPED_TRACE(length);
        test::RemovePhoneBookEntries();
        // The last character is made 'z', so a name cut short at any length no longer matches.
        std::string longName(length, 'L');
        longName.back() = 'z';
        // The long name sorts before "Short" ('L' comes before 'S'), so it is the preselected
        // first item and is stored without a selection step.
        DialUpStandIn standIn({"Short", longName});
        DialogDriver driver(IDC_ENTRY_LIST,
                            Then(FillAccount("alice", "pw", "pw"), {Click(IDOK)}));
        EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
        const auto record = ReadRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->name, longName);
        // The fields beside it are intact.
        EXPECT_EQ(record->netUserName, "alice");
        EXPECT_EQ(test::RestoredPassword(*record), "pw");
    }
}

TEST_F(IspDialog, PasswordOf78CharactersIsStoredWhole)
{
    DialUpStandIn standIn({"Office"});
    std::string password;
    // The characters run from '!' (33) to 'n' (110): 78 distinct printable characters, so any
    // dropped or reordered character shows.
    for (int i = 0; i < 78; ++i)
        password += static_cast<char>('!' + i);
    DialogDriver driver(IDC_ENTRY_LIST,
                        Then(FillAccount("alice", password, password), {Click(IDOK)}));
    EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
    const auto record = ReadRecord();
    ASSERT_TRUE(record.has_value());
    // The stored form is the same 78 units long as the password typed.
    EXPECT_EQ(record->netPassword.size(), 78u);
    EXPECT_EQ(test::RestoredPassword(*record), password);
}

// Typed one key at a time, as a user types: each field stops at the 78
// characters the account stores, so nothing typed is cut later unseen.
TEST_F(IspDialog, FieldsTakeNoMoreCharactersThanTheAccountStores)
{
    DialUpStandIn standIn({"Office"});
    // 'Z' is the 78th character, so kept ends with it. A limit of 77 would lose the 'Z', and a
    // limit of 79 would add a 'b'.
    const std::string typed = std::string(77, 'a') + 'Z' + std::string(22, 'b');
    const std::string kept = typed.substr(0, 78);
    const int fields[] = {IDC_LOGIN_NAME, IDC_PASSWORD, IDC_CONFIRM_PASSWORD, IDC_DOMAIN_NAME};
    // The box is ticked first so the domain field is enabled and accepts typing.
    std::vector<DialogStep> steps = {Click(IDC_REQUIRES_DOMAIN)};
    for (int field : fields) {
        steps.push_back([field, typed](HWND dialog) {
            HWND edit = GetDlgItem(dialog, field);
            for (char c : typed)
                SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
            EXPECT_EQ(GetWindowTextLengthA(edit), 78) << "control " << field;
        });
    }
    steps.push_back(Click(IDOK));
    DialogDriver driver(IDC_ENTRY_LIST, steps);
    EXPECT_EQ(ConfigureISP(ScriptWindow()), 1);
    EXPECT_TRUE(driver.boxes().empty());
    const auto record = ReadRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->netUserName, kept);
    EXPECT_EQ(test::RestoredPassword(*record), kept);
    EXPECT_EQ(record->domainName, kept);
}

// The dialog call's failure value is passed on: -1 in general, but 0 for an
// owner window that no longer exists (the platform's rule), which the
// script cannot tell from a cancel. Nothing is stored either way.
TEST_F(IspDialog, DialogThatCannotOpenAnswersThePlatformsFailure)
{
    // Creating a window and then destroying it gives a handle that no longer names any window.
    HWND stale = CreateWindowA("STATIC", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    DestroyWindow(stale);
    // Kept so each case can restore the module handle, since StoreModuleHandle changes state that
    // later calls read.
    const HINSTANCE resources = ModuleHandle();
    const struct {
        const char* name;
        HINSTANCE module;
        HWND owner;
        int result;
    } cases[] = {
        {"a module without the template", GetModuleHandleA("kernel32.dll"), ScriptWindow(), -1},
        {"an owner window that no longer exists", resources, stale, 0},
    };
    DialUpStandIn standIn({"Office"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver driver(IDC_ENTRY_LIST, {Click(IDCANCEL)});
        StoreModuleHandle(c.module);
        const int result = ConfigureISP(c.owner);
        // Restored before the checks, so a failed check cannot leave the wrong module for the
        // tests that follow.
        StoreModuleHandle(resources);
        EXPECT_EQ(result, c.result);
        // The dialog never opens in either case, so its Cancel step never runs.
        EXPECT_FALSE(driver.sawDialog());
        EXPECT_TRUE(driver.boxes().empty());
        EXPECT_FALSE(ReadRecord().has_value());
    }
}

}  // namespace
}  // namespace netprep
