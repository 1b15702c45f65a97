#include "frame/export_call.h"
#include "frame/frame.h"
#include "frame/handles.h"
#include "include/netprep.h"
#include "isp/isp_account.h"
#include "isp/password_scrambler.h"
#include "isp/phone_book.h"
#include "resources/resource.h"

#include "frame/bytes.h"

namespace netprep {

namespace {

IspAccount g_account;

LONG WriteStringValue(HKEY key, const char* name, const char* data)
{
    // The stored length counts the terminator, as REG_SZ data does.
    const DWORD cbData = static_cast<DWORD>(StringLength(data) + 1);
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), cbData);
}

}  // namespace

// The store's steps, one key creation and four value writes in this order.
// The first call that fails ends the store, and its code is the result; the
// key, when it was created, is closed on either way out.
DWORD StorePhoneBookRecord(const IspAccount& account, const char* scrambledPassword)
{
    // RegCreateKeyA leaves its output alone when it fails.
    HKEY created = nullptr;
    const LONG createResult = RegCreateKeyA(HKEY_LOCAL_MACHINE, kPhoneBookRecordPath, &created);
    if (createResult != ERROR_SUCCESS)
        return static_cast<DWORD>(createResult);
    UniqueKey key(created);
    const struct {
        const char* name;
        const char* data;
    } values[] = {
        {kPhoneBookRecordValues[0], account.entryName},
        {kPhoneBookRecordValues[1], account.domain},
        {kPhoneBookRecordValues[2], account.userName},
        {kPhoneBookRecordValues[kPasswordValueIndex], scrambledPassword},
    };
    for (const auto& value : values) {
        const LONG result = WriteStringValue(key.get(), value.name, value.data);
        if (result != ERROR_SUCCESS)
            return static_cast<DWORD>(result);
    }
    return ERROR_SUCCESS;
}

namespace {

void ReadUnattendedValue(const char* name, char* field)
{
    GetPrivateProfileStringA(kUnattendedSection, name, "", field, kAccountFieldReadLimit,
                             kUnattendedFileName);
}

// NmSetup.ini names no entry and unattended mode forbids the dialog that
// would ask for one.
constexpr DWORD kNoEntryForUnattendedSetup = ERROR_NOT_FOUND;

// Shows `messageId`, or in unattended mode only notes it for the log, and
// ends the call with 0 and `code`.
int Refuse(ExportCall& call, UINT messageId, DWORD code)
{
    if (IsUnattended())
        call.NoteWithheldMessage(messageId);
    else
        ShowSetupError(messageId);
    return call.Return(0, code);
}

// Why the dialog ended without an account: the system's code when it could
// not be shown (-1), a stale owner window, or the user's cancel.
DWORD DialogEndCode(INT_PTR result, DWORD dialogError, HWND window)
{
    if (result == -1)
        return dialogError != ERROR_SUCCESS ? dialogError : ERROR_CAN_NOT_COMPLETE;
    if (window != nullptr && !IsWindow(window))
        return ERROR_INVALID_WINDOW_HANDLE;
    return ERROR_CANCELLED;
}

int ConfigureAccount(HWND window, ExportCall& call)
{
    DWORD code = ERROR_SUCCESS;
    switch (EnumeratePhoneBookEntries(&code)) {
    case EnumerationResult::LibraryMissing:
        return Refuse(call, IDS_NO_DIAL_UP, code);
    case EnumerationResult::FunctionMissing:
        return Refuse(call, IDS_NO_ENTRY_ENUMERATION, code);
    case EnumerationResult::Failed:
        return call.Return(0, code);
    case EnumerationResult::Enumerated:
        break;
    }
    // Only now: the two boxes above belong to whichever window an earlier
    // call stored.
    StoreOwnerWindow(window);

    IspAccount& account = g_account;
    // An entry the file names is taken as written, whether or not it exists.
    ReadUnattendedAccount(&account);
    if (account.entryName[0] == '\0' && IsUnattended())
        return call.Return(0, kNoEntryForUnattendedSetup);
    if (account.entryName[0] == '\0') {
        const INT_PTR result = DialogBoxParamA(ModuleHandle(), MAKEINTRESOURCEA(IDD_ISP_PROPERTIES),
                                               window, ISPDialogProc, 0);
        const DWORD dialogError = GetLastError();
        if (result != 1)
            return call.Return(static_cast<int>(result), DialogEndCode(result, dialogError, window));
    }

    // The dialog refuses such a password itself; the unattended file is
    // checked here. A refused password is never written, not even in part.
    char scrambled[kScrambledPasswordSize];
    if (ScramblePassword(account.password, scrambled) != 0)
        return Refuse(call, IDS_PASSWORD_NOT_PRINTABLE, ERROR_INVALID_PASSWORD);
    const DWORD storeCode = StorePhoneBookRecord(account, scrambled);
    if (storeCode == ERROR_SUCCESS)
        return call.Succeed(1);
    // The account was confirmed: a failed store that the user was told of
    // answers 1. Unattended, no one was told, and the caller must know.
    if (IsUnattended()) {
        call.NoteWithheldMessage(IDS_REGISTRY_FAILED);
        return call.Return(0, storeCode);
    }
    ShowSetupError(IDS_REGISTRY_FAILED);
    return call.Return(1, storeCode);
}

}  // namespace

IspAccount& CurrentAccount() { return g_account; }

void ReadUnattendedAccount(IspAccount* account)
{
    // The file's entry name keeps the read limit of the other fields.
    ReadUnattendedValue("PhoneBookEntry", account->entryName);
    if (account->entryName[0] == '\0')
        return;
    ReadUnattendedValue("Username", account->userName);
    ReadUnattendedValue("Password", account->password);
    account->domain[0] = '\0';
}

}  // namespace netprep

// 1 when the account was confirmed (by the unattended file or the dialog)
// and its record stored, or the registry refused it and the user was told;
// 0 when nothing was stored (no Dial-Up Networking or no entry enumeration,
// both with a message; a failed enumeration; a password with a character
// the stored form cannot hold, with a message; the user cancelled; on the
// dialog path, an owner window that no longer exists); -1 when the dialog
// could not be shown. The unattended path does not use the window beyond
// storing it as the owner of error boxes. In unattended mode no box and no
// dialog is shown: each refusal, the registry's included, answers 0.
int NETPREP_API ConfigureISP(HWND window)
{
    netprep::ExportCall call("ConfigureISP", window);
    return netprep::ConfigureAccount(window, call);
}
