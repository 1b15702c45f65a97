// ConfigureISP and PhoneBookExists as an installation script calls them:
// through the finished netprep.dll, whose own resources hold the dialog.
#include "resources/resource.h"
#include "tests/isp/isp_fixture.h"
#include "tests/support/last_error.h"
#include "tests/support/message_boxes.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/support_log.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace netprep {
namespace {

using test::DialogDriver;
using test::DialUpStandIn;

// Each test gets its own NetprepDll and reaches the DLL only through the three exports resolved by
// name, so its real code and resources run.
class IspExports : public test::IspTest {
protected:
    void SetUp() override
    {
        IspTest::SetUp();
        // An assertion in SetUp stops the test before its body runs. error() carries the reason
        // the load failed.
        ASSERT_TRUE(netprep_.loaded()) << netprep_.error();
        // The template argument is the pointer type the export's address is given. Its __cdecl
        // convention and parameters must match the DLL's own.
        configureIsp_ = netprep_.Export<int(__cdecl*)(HWND)>("ConfigureISP");
        phoneBookExists_ = netprep_.Export<int(__cdecl*)()>("PhoneBookExists");
        setUnattended_ = netprep_.Export<int(__cdecl*)(int)>("SetUnattendedMode");
        ASSERT_NE(setUnattended_, nullptr);
        ASSERT_NE(configureIsp_, nullptr);
        ASSERT_NE(phoneBookExists_, nullptr);
    }

    test::NetprepDll netprep_;
    // netprep_ is declared before dll_, so it is constructed first. Swapping the two fields would
    // call get() on an object not yet built.
    const HMODULE dll_ = netprep_.get();
    // These stay null until SetUp, which asserts all three before any test body runs.
    int(__cdecl* configureIsp_)(HWND) = nullptr;
    int(__cdecl* phoneBookExists_)() = nullptr;
    int(__cdecl* setUnattended_)(int) = nullptr;
};

TEST_F(IspExports, ScriptSequence)
{
    DialUpStandIn standIn({"Office"});
    EXPECT_EQ(phoneBookExists_(), 0);

    {
        // The driver is given the entry list's control ID and a single Cancel click. A cancelled
        // dialog makes ConfigureISP answer 0.
        DialogDriver driver(IDC_ENTRY_LIST, {test::Click(IDCANCEL)});
        EXPECT_EQ(configureIsp_(ScriptWindow()), 0);
        EXPECT_TRUE(driver.sawDialog()) << "the dialog comes from the DLL's resources";
    }
    {
        // The file names an entry and the account, so the record is stored with no dialog and the
        // driver is given no steps.
        test::UnattendedFile file(
            "[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=alice\r\nPassword=s3cret\r\n");
        DialogDriver driver(IDC_ENTRY_LIST, {});
        EXPECT_EQ(configureIsp_(ScriptWindow()), 1);
        EXPECT_FALSE(driver.sawDialog());
    }
    // The record is read after UnattendedFile has removed the file, since the record lives in the
    // registry. RestoredPassword checks that the stored form gives back the file's password.
    const auto record = test::ReadRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->name, "Office");
    EXPECT_EQ(test::RestoredPassword(*record), "s3cret");
}

// Stands between the DLL and the registry for the record store: the DLL's
// imports of RegCreateKeyA, RegSetValueExA and RegCloseKey go through it to
// the registry, except the call number `failingCall` (0 the key's creation,
// 1 to 4 the value writes), which fails with `code` and does nothing. Every
// call is written down as it comes.
class StoreRegistry {
public:
    // current_ is set before any import is patched, because the static replacements reach the
    // instance only through it. Only one StoreRegistry can be live at a time.
    StoreRegistry(HMODULE dll, int failingCall, LONG code)
        : dll_(dll), failingCall_(failingCall), code_(code)
    {
        current_ = this;
        // Each former import is kept so that the replacement can forward to it and the destructor
        // can put it back.
        createKey_ = Patch("RegCreateKeyA", &CreateKey);
        setValue_ = Patch("RegSetValueExA", &SetValue);
        closeKey_ = Patch("RegCloseKey", &CloseKey);
    }
    // The test copies calls() inside the scope because this destructor ends the recording.
    ~StoreRegistry()
    {
        Patch("RegCreateKeyA", createKey_);
        Patch("RegSetValueExA", setValue_);
        Patch("RegCloseKey", closeKey_);
        current_ = nullptr;
    }
    StoreRegistry(const StoreRegistry&) = delete;
    StoreRegistry& operator=(const StoreRegistry&) = delete;

    const std::vector<std::string>& calls() const { return calls_; }

private:
    using CreateKeyFunction = LONG(WINAPI*)(HKEY, LPCSTR, PHKEY);
    using SetValueFunction = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
    using CloseKeyFunction = LONG(WINAPI*)(HKEY);

    // PatchImport swaps the entry the DLL imports from ADVAPI32.dll for `replacement` and returns
    // the entry it replaced. A null return fails the test without stopping it.
    template <typename F>
    F Patch(const char* name, F replacement)
    {
        void* former = test::PatchImport(dll_, "ADVAPI32.dll", name, reinterpret_cast<void*>(replacement));
        EXPECT_NE(former, nullptr) << "the DLL does not import " << name;
        return reinterpret_cast<F>(former);
    }

    // True when this call is the one to fail.
    bool Fails() { return callCount_++ == failingCall_; }

    // "create" is recorded before Fails is asked, so a refused call still shows in calls().
    static LONG WINAPI CreateKey(HKEY parent, LPCSTR path, PHKEY key)
    {
        StoreRegistry& self = *current_;
        self.calls_.push_back("create");
        // A failed creation leaves the output alone, as the registry's does.
        if (self.Fails())
            return self.code_;
        const LONG result = self.createKey_(parent, path, key);
        // created_ holds the real handle so that SetValue and CloseKey can tell whether the DLL
        // uses that key. After a failure it is null.
        self.created_ = result == ERROR_SUCCESS ? *key : nullptr;
        return result;
    }

    static LONG WINAPI SetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                                const BYTE* data, DWORD cbData)
    {
        StoreRegistry& self = *current_;
        self.calls_.push_back(std::string("set ") + name + (key == self.created_ ? "" : " elsewhere"));
        if (self.Fails())
            return self.code_;
        return self.setValue_(key, name, reserved, type, data, cbData);
    }

    // Closes are neither counted nor refused. One is recorded as "close" only for the created,
    // non-null key, so a close after a refused creation would show as "close another key".
    static LONG WINAPI CloseKey(HKEY key)
    {
        StoreRegistry& self = *current_;
        self.calls_.push_back(key == self.created_ && key != nullptr ? "close" : "close another key");
        return self.closeKey_(key);
    }

    // This is the single live instance that the static WINAPI replacements use, because they carry
    // no object pointer.
    static StoreRegistry* current_;
    HMODULE dll_;
    // This is compared with callCount_ before the increment, and only creation and value writes
    // are counted. With 2, the create call is 0, set Name is 1 and set DomainName is refused. With
    // -1 nothing is refused.
    int failingCall_;
    LONG code_;
    int callCount_ = 0;
    std::vector<std::string> calls_;
    HKEY created_ = nullptr;
    // These are the real functions that the replacements forward to and that the destructor
    // restores.
    CreateKeyFunction createKey_ = nullptr;
    SetValueFunction setValue_ = nullptr;
    CloseKeyFunction closeKey_ = nullptr;
};
StoreRegistry* StoreRegistry::current_ = nullptr;

// The first registry call of the store that fails ends it: the calls after
// it are never made, the values written before it stay, the key is closed
// once when it was created, the user is told once, and the account still
// counts as confirmed. Whatever the code: it is not looked at, only left
// for the caller.
TEST_F(IspExports, StoreEndsAtTheFirstRefusedRegistryCall)
{
    DialUpStandIn standIn({"Home"});
    test::UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Home\r\nUsername=bob\r\nPassword=pw\r\n");
    // This is the full order when nothing is refused: the key's creation, the four values, then
    // one close.
    const std::vector<std::string> allCalls = {"create", "set Name", "set DomainName",
                                               "set NetUserName", "set NetPassword", "close"};
    const char* const valueNames[] = {"Name", "DomainName", "NetUserName", "NetPassword"};
    // valuesWritten counts the values in valueNames written before the refused call. DomainName
    // refused (call 2) leaves only Name, so it is 1.
    const struct {
        const char* name;
        int failingCall;
        LONG code;
        std::vector<std::string> calls;
        size_t valuesWritten;
    } cases[] = {
        {"the key cannot be created", 0, ERROR_ACCESS_DENIED, {"create"}, 0},
        {"Name refused", 1, ERROR_CHILD_MUST_BE_VOLATILE, {"create", "set Name", "close"}, 0},
        {"DomainName refused", 2, ERROR_OUTOFMEMORY,
         {"create", "set Name", "set DomainName", "close"}, 1},
        {"NetUserName refused", 3, ERROR_ACCESS_DENIED,
         {"create", "set Name", "set DomainName", "set NetUserName", "close"}, 2},
        {"NetPassword refused, a code the registry never gives", 4, 0x7FFFFFFF, allCalls, 3},
        {"nothing refused", -1, ERROR_SUCCESS, allCalls, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no record, so a value left by the previous case cannot pass for
        // one this case wrote.
        test::RemovePhoneBookEntries();
        test::MessageBoxRecorder boxes(dll_);
        // CallPlanted overwrites this initial value.
        test::Outcome outcome{-2, 0};
        std::vector<std::string> calls;
        {
            StoreRegistry registry(dll_, c.failingCall, c.code);
            outcome = test::CallPlanted(configureIsp_, ScriptWindow());
            calls = registry.calls();
        }
        // The registry's code is left for the caller, past the key's close.
        EXPECT_EQ(outcome, (test::Outcome{1, static_cast<DWORD>(c.code)}));
        EXPECT_EQ(calls, c.calls);
        // Every refused case shows one box. The case with failingCall -1 shows none.
        const std::vector<std::string> told =
            c.failingCall >= 0 ? std::vector<std::string>{"Setup could not access the registry."}
                               : std::vector<std::string>{};
        EXPECT_EQ(boxes.texts(), told);
        // Value i exists exactly when i < valuesWritten. With NetUserName refused, Name and
        // DomainName exist, while NetUserName and NetPassword do not.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(test::ValueExists(test::kRecordPath, valueNames[i]), i < c.valuesWritten)
                << valueNames[i];
    }
    test::RemovePhoneBookEntries();
}

// Unattended, no one is told of a refused store, so the call answers 0.
TEST_F(IspExports, UnattendedStoreFailureAnswersZeroWithTheRegistrysCode)
{
    DialUpStandIn standIn({"Home"});
    test::UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Home\r\nUsername=bob\r\nPassword=pw\r\n");
    // SetUnattendedMode answers 0 here, as the support log test also records.
    ASSERT_EQ(setUnattended_(1), 0);
    test::MessageBoxRecorder boxes(dll_);
    {
        // Call 2 refuses DomainName. The answer is 0 here rather than the 1 a shown box would
        // give, while the code still reaches the caller.
        StoreRegistry registry(dll_, 2, ERROR_ACCESS_DENIED);
        EXPECT_EQ(test::CallPlanted(configureIsp_, ScriptWindow()),
                  (test::Outcome{0, ERROR_ACCESS_DENIED}));
    }
    EXPECT_TRUE(boxes.texts().empty());
    test::RemovePhoneBookEntries();
}

TEST_F(IspExports, CodesTellWhyNothingWasStored)
{
    // The dial-up library's own code for a list too small for the phone book.
    constexpr DWORD kBufferTooSmall = 603;
    // The window is created and destroyed at once, so its handle no longer names a window. The
    // last case passes it as the dialog's owner.
    HWND stale = CreateWindowA("STATIC", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    DestroyWindow(stale);
    const char* const named = "[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=al\r\nPassword=pw\r\n";
    const struct {
        const char* name;
        std::vector<std::string> entries;
        DWORD enumerationError;
        const char* file;  // null: none, so the dialog is asked
        HWND window;       // null: the script's
        std::vector<test::DialogStep> steps;
        test::Outcome phoneBookExists;
        test::Outcome configureIsp;
    } cases[] = {
        {"stored from the file", {"Office"}, ERROR_SUCCESS, named, nullptr, {},
         {0, ERROR_SUCCESS}, {1, ERROR_SUCCESS}},
        {"an empty phone book, the dialog cancelled", {}, ERROR_SUCCESS, nullptr, nullptr,
         {test::Click(IDCANCEL)}, {3, ERROR_SUCCESS}, {0, ERROR_CANCELLED}},
        {"sixteen entries", test::NumberedEntries(16), ERROR_SUCCESS, named, nullptr, {},
         {3, kBufferTooSmall}, {0, kBufferTooSmall}},
        {"the phone book cannot be opened", {"Office"}, 621, named, nullptr, {}, {3, 621},
         {0, 621}},
        {"a password the stored form cannot hold", {"Office"}, ERROR_SUCCESS,
         "[Netmeld]\r\nPhoneBookEntry=Office\r\nPassword=pass word\r\n", nullptr, {},
         {0, ERROR_SUCCESS}, {0, ERROR_INVALID_PASSWORD}},
        {"the dialog's owner is gone", {"Office"}, ERROR_SUCCESS, nullptr, stale,
         {test::Click(IDCANCEL)}, {0, ERROR_SUCCESS}, {0, ERROR_INVALID_WINDOW_HANDLE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RemovePhoneBookEntries();
        DialUpStandIn standIn(c.entries, c.enumerationError);
        // A case without a file leaves NmSetup.ini absent, because SetUp removed it and each
        // pass's file is removed as the pass ends.
        std::optional<test::UnattendedFile> file;
        if (c.file != nullptr)
            file.emplace(c.file);
        EXPECT_EQ(test::CallPlanted(phoneBookExists_), c.phoneBookExists);
        DialogDriver driver(IDC_ENTRY_LIST, c.steps);
        EXPECT_EQ(test::CallPlanted(configureIsp_, c.window != nullptr ? c.window : ScriptWindow()),
                  c.configureIsp);
    }
    test::RemovePhoneBookEntries();
}

// Unattended mode: where a box or the dialog would wait for a person, the
// call answers 0 at once with its code, and no window opens.
TEST_F(IspExports, UnattendedModeShowsNoWindow)
{
    // These are the three paths that would otherwise wait for a person: no entry named, no file,
    // and a password the stored form cannot hold.
    const struct {
        const char* name;
        const char* file;
        DWORD code;
    } cases[] = {
        {"NmSetup.ini names no entry", "[Netmeld]\r\nUsername=al\r\n", ERROR_NOT_FOUND},
        {"no NmSetup.ini", nullptr, ERROR_NOT_FOUND},
        {"a password the stored form cannot hold",
         "[Netmeld]\r\nPhoneBookEntry=Office\r\nPassword=pass word\r\n", ERROR_INVALID_PASSWORD},
    };
    DialUpStandIn standIn({"Office"});
    ASSERT_EQ(setUnattended_(1), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::UnattendedFile> file;
        if (c.file != nullptr)
            file.emplace(c.file);
        DialogDriver driver(IDC_ENTRY_LIST, {});
        EXPECT_EQ(test::CallPlanted(configureIsp_, ScriptWindow()), (test::Outcome{0, c.code}));
        EXPECT_FALSE(driver.sawDialog());
        EXPECT_TRUE(driver.boxes().empty());
        // No case stores a record, so the loop needs no cleanup between passes.
        EXPECT_FALSE(test::ReadRecord().has_value());
    }
    {
        // The same mode still stores when an entry is named, even with no Username line, and
        // answers 1.
        SCOPED_TRACE("an entry named: stored as ever");
        test::UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Office\r\nPassword=pw\r\n");
        EXPECT_EQ(test::CallPlanted(configureIsp_, ScriptWindow()),
                  (test::Outcome{1, ERROR_SUCCESS}));
        EXPECT_TRUE(test::ReadRecord().has_value());
    }
    test::RemovePhoneBookEntries();
}

// Whatever path the password takes, the log holds neither it nor its
// stored form, while it still tells what each call did.
TEST_F(IspExports, SupportLogNeverHoldsAPassword)
{
    DialUpStandIn standIn({"Office"});
    // The log is kept in a scratch directory of its own so that only this test's calls appear in
    // it.
    test::SupportLogFile log(test::ScratchDirectory("SupportLogNeverHoldsAPassword") +
                             "\\netprep.log");
    const std::string filePassword = "Zq7-fromTheFile";
    const std::string typedPassword = "Xw3-typedByHand";
    // The space is a character the stored form cannot hold, so the last call answers 0.
    const std::string refusedPassword = "refused password";
    std::vector<std::string> storedForms;

    {
        test::UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=al\r\nPassword=" +
                                  filePassword + "\r\n");
        ASSERT_EQ(configureIsp_(ScriptWindow()), 1);
        // The stored forms are collected too, because the log must hold neither the password nor
        // its scrambled bytes.
        storedForms.push_back(test::ReadRecord()->netPassword);
    }
    {
        // This is the dialog path: the account fields are filled with a matching confirmation,
        // then OK is clicked.
        DialogDriver driver(IDC_ENTRY_LIST,
                            test::Then(test::FillAccount("al", typedPassword, typedPassword),
                                       {test::Click(IDOK)}));
        ASSERT_EQ(configureIsp_(ScriptWindow()), 1);
        storedForms.push_back(test::ReadRecord()->netPassword);
    }
    ASSERT_EQ(setUnattended_(1), 0);
    {
        test::UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=al\r\nPassword=" +
                                  filePassword + "\r\n");
        ASSERT_EQ(configureIsp_(ScriptWindow()), 1);
    }
    {
        test::UnattendedFile file("[Netmeld]\r\nPhoneBookEntry=Office\r\nPassword=" +
                                  refusedPassword + "\r\n");
        ASSERT_EQ(configureIsp_(ScriptWindow()), 0);
    }

    const std::string text = log.Text();
    for (const std::string& secret :
         {filePassword, typedPassword, refusedPassword, storedForms[0], storedForms[1]}) {
        // find of an empty string returns 0, so an empty entry would fail the check below for a
        // reason other than a leak. This assertion names that case first.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(text.find(secret), std::string::npos) << "\"" << secret << "\" in\n" << text;
    }
    const std::vector<std::string> lines = log.Lines();
    // There is one line per call, in call order: three ConfigureISP calls, SetUnattendedMode, then
    // the refused ConfigureISP.
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_NE(lines[0].find(") = 1, error 0: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(") = 1, error 0: "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("SetUnattendedMode(1) = 0, error 0: "), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(") = 1, error 0: "), std::string::npos) << lines[3];
    // 86 is ERROR_INVALID_PASSWORD, the code the unattended test expects for the same refused
    // password.
    EXPECT_NE(lines[4].find(") = 0, error 86: "), std::string::npos) << lines[4];
    // The box text that unattended mode does not show is written to the log in brackets instead.
    EXPECT_NE(lines[4].find(std::string("[unattended, not shown: \"") + test::kRefusedPasswordText +
                            "\"]"),
              std::string::npos)
        << lines[4];
    test::RemovePhoneBookEntries();
}

}  // namespace
}  // namespace netprep
