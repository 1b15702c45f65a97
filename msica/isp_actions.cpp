// The ISP account record as an installer transaction, never with a dialog.
// The immediate action reads the account from properties (or, with none
// set, from the entry NmSetup.ini names, as ConfigureISP's unattended path
// does), turns the password into its stored form at once (so no later data
// holds it in plain) and reads the record as it is now; the deferred action
// stores the account; the rollback action puts the former record back,
// value by value, or removes the keys the store created.
#include "include/netprep.h"
#include "frame/bytes.h"
#include "frame/handles.h"
#include "isp/isp_account.h"
#include "isp/password_scrambler.h"
#include "msica/msi_log.h"
#include "msica/package_check.h"

namespace netprep {

namespace {

constexpr const char* kScheduleAction = "NetprepIspSchedule";
constexpr const char* kStoreAction = "NetprepIspStore";
constexpr const char* kRollbackAction = "NetprepIspRollback";
constexpr const char* kFailureProperty = "NETPREP_ISP_FAILURE";
constexpr const char* kPasswordProperty = "NETPREP_ISP_PASSWORD";

constexpr DWORD kKeyCount = sizeof kPhoneBookRecordKeys / sizeof kPhoneBookRecordKeys[0];
constexpr DWORD kValueCount = sizeof kPhoneBookRecordValues / sizeof kPhoneBookRecordValues[0];

constexpr DWORD kModeSize = 16;
// A value of the former record kept for the rollback: "-" when absent,
// "=" and its text when present.
constexpr DWORD kKeptValueSize = kEntryNameSize + 2;
constexpr DWORD kStoreDataSize = kModeSize + kEntryNameSize + 3 * kAccountFieldSize + 8;
constexpr DWORD kRollbackDataSize = kModeSize + 4 + kValueCount * (kKeptValueSize + 1);
static_assert(kStoreDataSize <= kActionDataSize && kRollbackDataSize <= kActionDataSize,
              "the data must fit what the actions read");

struct Account {
    char mode[kModeSize];
    IspAccount fields;
    char scrambled[kScrambledPasswordSize];
};

// How many of the record's keys exist, outermost first.
DWORD ExistingKeyDepth()
{
    DWORD depth = 0;
    for (; depth < kKeyCount; ++depth) {
        UniqueKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPhoneBookRecordKeys[depth], 0, KEY_QUERY_VALUE, key.put()) !=
            ERROR_SUCCESS)
            break;
    }
    return depth;
}

// Reads one string value of the record. ERROR_SUCCESS with its text, or
// the registry's code; ERROR_INVALID_DATA for a value that is not a whole
// string of a field's size.
LONG ReadRecordValue(HKEY key, const char* name, char* value, DWORD cbValue)
{
    DWORD type = 0;
    DWORD cb = cbValue - 1;
    const LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &cb);
    if (read != ERROR_SUCCESS)
        return read;
    if (type != REG_SZ || cb == 0 || value[cb - 1] != '\0')
        return ERROR_INVALID_DATA;
    value[cb] = '\0';
    return ERROR_SUCCESS;
}

// Appends the former record to `data`: the key depth, then each value.
// False when a value cannot be kept as a field (not a string, too long, a
// control character): a rollback could not put it back as it was.
bool KeepFormerRecord(MSIHANDLE install, char* data, size_t cbData)
{
    const DWORD depth = ExistingKeyDepth();
    char field[16];
    FormatText(field, sizeof field, "\t%lu", static_cast<unsigned long>(depth));
    if (!AppendString(data, cbData, field))
        return false;
    UniqueKey key;
    if (depth == kKeyCount &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPhoneBookRecordPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0; i < kValueCount; ++i) {
        char value[kKeptValueSize];
        const LONG read = key ? ReadRecordValue(key.get(), kPhoneBookRecordValues[i], value, sizeof value)
                              : ERROR_FILE_NOT_FOUND;
        if (read == ERROR_FILE_NOT_FOUND) {
            if (!AppendString(data, cbData, "\t-"))
                return false;
            continue;
        }
        if (read != ERROR_SUCCESS || !IsFieldText(value)) {
            LogLine(install, "%s: the former value %s cannot be kept for a rollback (code %ld)", kScheduleAction,
                    kPhoneBookRecordValues[i], static_cast<long>(read != ERROR_SUCCESS ? read : ERROR_INVALID_DATA));
            return false;
        }
        const bool kept = AppendString(data, cbData, "\t=") && AppendString(data, cbData, value);
        SecureZeroMemory(value, sizeof value);
        if (!kept)
            return false;
    }
    return true;
}

// The stored form of the password the record holds now: what a repair
// without a password keeps.
bool ReadStoredPassword(char* scrambled, DWORD cbScrambled)
{
    UniqueKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPhoneBookRecordPath, 0, KEY_QUERY_VALUE, key.put()) ==
               ERROR_SUCCESS &&
           ReadRecordValue(key.get(), kPhoneBookRecordValues[kPasswordValueIndex], scrambled, cbScrambled) ==
               ERROR_SUCCESS;
}

// 1: an account to store; 0: none is asked for; -1: refused (logged).
int ReadAccount(MSIHANDLE install, Account* account)
{
    char password[kAccountFieldSize];
    IspAccount& fields = account->fields;
    const bool read =
        ReadProperty(install, "NETPREP_ISP_ENTRY", fields.entryName, sizeof fields.entryName) &&
        ReadProperty(install, "NETPREP_ISP_USER", fields.userName, kAccountFieldReadLimit) &&
        ReadProperty(install, "NETPREP_ISP_DOMAIN", fields.domain, kAccountFieldReadLimit) &&
        ReadProperty(install, kPasswordProperty, password, kAccountFieldReadLimit);
    // Needed no more, whatever follows: an installer that writes every
    // property to its log at the end, hidden or not, then finds it empty.
    MsiSetPropertyA(install, kPasswordProperty, "");
    if (!read || !IsFieldText(fields.entryName) || !IsFieldText(fields.userName) ||
        !IsFieldText(fields.domain)) {
        SecureZeroMemory(password, sizeof password);
        LogLine(install, "%s: an account property is too long (entry %lu, user, domain and password %d"
                " characters at most) or holds a tab or a control character", kScheduleAction,
                static_cast<unsigned long>(kEntryNameSize - 1), kAccountFieldReadLimit - 1);
        return -1;
    }
    const bool noProperties = fields.entryName[0] == '\0' && fields.userName[0] == '\0' &&
                              fields.domain[0] == '\0' && password[0] == '\0';
    if (noProperties) {
        ReadUnattendedAccount(&fields);
        if (!CopyString(password, sizeof password, fields.password))
            password[0] = '\0';
        SecureZeroMemory(fields.password, sizeof fields.password);
        if (fields.entryName[0] == '\0') {
            LogLine(install, "%s: NETPREP_ISP_ENTRY is empty and NmSetup.ini names no entry; no account is"
                    " recorded", kScheduleAction);
            return 0;
        }
        LogLine(install, "%s: no account properties; the entry NmSetup.ini names is taken", kScheduleAction);
        if (!IsFieldText(fields.entryName) || !IsFieldText(fields.userName)) {
            SecureZeroMemory(password, sizeof password);
            LogLine(install, "%s: NmSetup.ini's entry or user holds a control character", kScheduleAction);
            return -1;
        }
    } else if (fields.entryName[0] == '\0') {
        SecureZeroMemory(password, sizeof password);
        LogLine(install, "%s: NETPREP_ISP_ENTRY is empty; no account is recorded", kScheduleAction);
        return 0;
    }
    char installed[8];
    if (password[0] == '\0' && ReadProperty(install, "Installed", installed, sizeof installed) &&
        installed[0] != '\0' && ReadStoredPassword(account->scrambled, sizeof account->scrambled)) {
        LogLine(install, "%s: no password given to an installed product; the stored one is kept",
                kScheduleAction);
        return 1;
    }
    const bool scrambled = ScramblePassword(password, account->scrambled) == 0;
    SecureZeroMemory(password, sizeof password);
    if (!scrambled) {
        LogCall(install, kScheduleAction, kPasswordProperty, 0, ERROR_INVALID_PASSWORD);
        return -1;
    }
    return 1;
}

}  // namespace

}  // namespace netprep

using namespace netprep;

// Immediate: NETPREP_ISP_ENTRY (none, and no other account property: the
// entry NmSetup.ini names, if any), NETPREP_ISP_USER, NETPREP_ISP_DOMAIN,
// NETPREP_ISP_PASSWORD (hidden; emptied whatever happens).
extern "C" UINT __stdcall NetprepIspSchedule(MSIHANDLE install)
{
    SetUnattendedMode(1);
    Account account;
    FillBytes(&account, 0, sizeof account);
    if (!PackageActionsAsDeclared(install, kScheduleAction)) {
        MsiSetPropertyA(install, kPasswordProperty, "");
        return ERROR_INSTALL_FAILURE;
    }
    if (!ReadProperty(install, kFailureProperty, account.mode, sizeof account.mode) ||
        !IsFieldText(account.mode)) {
        MsiSetPropertyA(install, kPasswordProperty, "");
        LogLine(install, "%s: %s is over %lu characters or holds a tab or a control character; no account"
                " recorded", kScheduleAction, kFailureProperty, static_cast<unsigned long>(kModeSize - 1));
        return ERROR_INSTALL_FAILURE;
    }
    const int read = ReadAccount(install, &account);
    if (read <= 0) {
        SecureZeroMemory(&account.fields, sizeof account.fields);
        SecureZeroMemory(account.scrambled, sizeof account.scrambled);
        return StepResult(read == 0, account.mode);
    }
    char data[kStoreDataSize];
    FormatText(data, sizeof data, "%s\t%s\t%s\t%s\t%s", account.mode, account.fields.entryName,
               account.fields.domain, account.fields.userName, account.scrambled);
    char former[kRollbackDataSize];
    FormatText(former, sizeof former, "%s", account.mode);
    bool scheduled = KeepFormerRecord(install, former, sizeof former);
    if (!scheduled)
        LogLine(install, "%s: the former record cannot be kept for a rollback; no account recorded",
                kScheduleAction);
    else
        scheduled = MsiSetPropertyA(install, kRollbackAction, former) == ERROR_SUCCESS &&
                    MsiSetPropertyA(install, kStoreAction, data) == ERROR_SUCCESS;
    SecureZeroMemory(data, sizeof data);
    SecureZeroMemory(former, sizeof former);
    if (scheduled)
        LogLine(install, "%s: the account of entry \"%s\", user \"%s\" scheduled (failure: %s)",
                kScheduleAction, account.fields.entryName, account.fields.userName, account.mode);
    const UINT result = StepResult(scheduled, account.mode);
    SecureZeroMemory(&account, sizeof account);
    return result;
}

// Immediate, after the two actions above are scheduled (their data is
// then in the installation script): the properties that carried the data
// are emptied, for the same reason as the password.
extern "C" UINT __stdcall NetprepIspForget(MSIHANDLE install)
{
    MsiSetPropertyA(install, kStoreAction, "");
    MsiSetPropertyA(install, kRollbackAction, "");
    MsiSetPropertyA(install, kPasswordProperty, "");
    return ERROR_SUCCESS;
}

// Deferred, without impersonation: the record is written.
extern "C" UINT __stdcall NetprepIspStore(MSIHANDLE install)
{
    SetUnattendedMode(1);
    Account account;
    FillBytes(&account, 0, sizeof account);
    const FieldSlot slots[] = {
        {account.mode, sizeof account.mode},
        {account.fields.entryName, sizeof account.fields.entryName},
        {account.fields.domain, sizeof account.fields.domain},
        {account.fields.userName, sizeof account.fields.userName},
        {account.scrambled, sizeof account.scrambled},
    };
    const ActionData read = ReadActionFields(install, kStoreAction, slots, sizeof slots / sizeof slots[0]);
    if (read != ActionData::kRead || account.fields.entryName[0] == '\0') {
        if (read == ActionData::kRead)
            LogLine(install, "%s: its data names no entry; nothing done", kStoreAction);
        SecureZeroMemory(&account, sizeof account);
        return read == ActionData::kNone ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    }
    const DWORD code = StorePhoneBookRecord(account.fields, account.scrambled);
    char call[kEntryNameSize + kAccountFieldSize + 64];
    FormatText(call, sizeof call, "StorePhoneBookRecord(entry \"%s\", user \"%s\")",
               account.fields.entryName, account.fields.userName);
    LogCall(install, kStoreAction, call, code == ERROR_SUCCESS, code);
    const UINT result = StepResult(code == ERROR_SUCCESS, account.mode);
    SecureZeroMemory(&account, sizeof account);
    return result;
}

// Rollback: the record as it was, value by value, or no record.
extern "C" UINT __stdcall NetprepIspRollback(MSIHANDLE install)
{
    SetUnattendedMode(1);
    char mode[kModeSize];
    char depthText[4];
    char values[kValueCount][kKeptValueSize];
    const FieldSlot slots[] = {
        {mode, sizeof mode},           {depthText, sizeof depthText},
        {values[0], sizeof values[0]}, {values[1], sizeof values[1]},
        {values[2], sizeof values[2]}, {values[3], sizeof values[3]},
    };
    static_assert(sizeof slots / sizeof slots[0] == 2 + kValueCount, "a slot for each value");
    const ActionData read = ReadActionFields(install, kRollbackAction, slots, sizeof slots / sizeof slots[0]);
    if (read != ActionData::kRead)
        return ERROR_SUCCESS;
    if (depthText[0] < '0' || depthText[0] > static_cast<char>('0' + kKeyCount) || depthText[1] != '\0') {
        LogLine(install, "%s: its data is malformed; nothing restored", kRollbackAction);
        SecureZeroMemory(values, sizeof values);
        return ERROR_SUCCESS;
    }
    const DWORD depth = static_cast<DWORD>(depthText[0] - '0');
    LONG code = ERROR_SUCCESS;
    if (depth < kKeyCount) {
        // The store created these keys: remove them, innermost first.
        for (DWORD i = kKeyCount; i > depth && code == ERROR_SUCCESS; --i) {
            code = RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPhoneBookRecordKeys[i - 1]);
            if (code == ERROR_FILE_NOT_FOUND)
                code = ERROR_SUCCESS;
        }
        LogCall(install, kRollbackAction, "the keys the store created removed", code == ERROR_SUCCESS,
                static_cast<DWORD>(code));
    } else {
        UniqueKey key;
        code = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPhoneBookRecordPath, 0, KEY_SET_VALUE, key.put());
        for (DWORD i = 0; i < kValueCount && code == ERROR_SUCCESS; ++i) {
            const char* value = values[i];
            if (value[0] == '=') {
                code = RegSetValueExA(key.get(), kPhoneBookRecordValues[i], 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value + 1),
                                      static_cast<DWORD>(StringLength(value + 1) + 1));
            } else if (value[0] == '-' && value[1] == '\0') {
                code = RegDeleteValueA(key.get(), kPhoneBookRecordValues[i]);
                if (code == ERROR_FILE_NOT_FOUND)
                    code = ERROR_SUCCESS;
            } else {
                code = ERROR_INVALID_DATA;
            }
        }
        LogCall(install, kRollbackAction, "the former record restored", code == ERROR_SUCCESS,
                static_cast<DWORD>(code));
    }
    SecureZeroMemory(values, sizeof values);
    return ERROR_SUCCESS;
}
