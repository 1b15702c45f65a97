// The ISP account record as an installer transaction, never with a dialog.
// The immediate action reads the account from properties, turns the
// password into its stored form at once (so no later data holds it in
// plain) and reads the record as it is now; the deferred action stores the
// account; the rollback action puts the former record back, value by value,
// or removes the keys the store created.
#include "include/netprep.h"
#include "frame/bytes.h"
#include "isp/isp_account.h"
#include "isp/password_scrambler.h"
#include "msica/msi_log.h"

namespace netprep {

namespace {

constexpr const char* kStoreAction = "NetprepIspStore";
constexpr const char* kRollbackAction = "NetprepIspRollback";
constexpr const char* kFailureProperty = "NETPREP_ISP_FAILURE";

// The record's key and the keys above it that a store creates, outermost
// first.
constexpr const char* kRecordKeys[] = {
    "SOFTWARE\\Quillmere",
    "SOFTWARE\\Quillmere\\Internet Netmeld",
    "SOFTWARE\\Quillmere\\Internet Netmeld\\PhoneBookEntries",
    kPhoneBookRecordPath,
};
constexpr DWORD kKeyCount = sizeof kRecordKeys / sizeof kRecordKeys[0];
constexpr const char* kRecordValues[] = {"Name", "DomainName", "NetUserName", "NetPassword"};
constexpr DWORD kValueCount = sizeof kRecordValues / sizeof kRecordValues[0];

constexpr DWORD kModeSize = 16;
// A value of the former record kept for the rollback: "-" when absent,
// "=" and its text when present.
constexpr DWORD kKeptValueSize = kEntryNameSize + 2;
constexpr DWORD kStoreDataSize = kModeSize + kEntryNameSize + 3 * kAccountFieldSize + 8;
constexpr DWORD kRollbackDataSize = kModeSize + 4 + kValueCount * (kKeptValueSize + 1);

struct Account {
    char mode[kModeSize];
    IspAccount fields;
    char scrambled[kScrambledPasswordSize];
};

// How many of kRecordKeys exist, outermost first.
DWORD ExistingKeyDepth()
{
    DWORD depth = 0;
    for (; depth < kKeyCount; ++depth) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKeys[depth], 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            break;
        RegCloseKey(key);
    }
    return depth;
}

// Appends the former record to `data`: the key depth, then each value.
// False when a value cannot be kept as a field (not a string, too long, a
// control character): a rollback could not put it back as it was.
bool KeepFormerRecord(MSIHANDLE install, char* data, size_t cbData)
{
    const DWORD depth = ExistingKeyDepth();
    char field[kKeptValueSize + 8];
    FormatText(field, sizeof field, "\t%lu", static_cast<unsigned long>(depth));
    if (!AppendString(data, cbData, field))
        return false;
    HKEY key = nullptr;
    if (depth == kKeyCount &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPhoneBookRecordPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool kept = true;
    for (DWORD i = 0; i < kValueCount && kept; ++i) {
        char value[kKeptValueSize];
        DWORD type = 0;
        DWORD cb = sizeof value - 1;
        const LONG read = key == nullptr ? ERROR_FILE_NOT_FOUND
                                         : RegQueryValueExA(key, kRecordValues[i], nullptr, &type,
                                                            reinterpret_cast<BYTE*>(value), &cb);
        if (read == ERROR_FILE_NOT_FOUND) {
            kept = AppendString(data, cbData, "\t-");
            continue;
        }
        if (read != ERROR_SUCCESS || type != REG_SZ || cb == 0 || value[cb - 1] != '\0') {
            LogLine(install, "NetprepIspSchedule: the former value %s cannot be kept for a rollback"
                    " (code %ld, type %lu)", kRecordValues[i], static_cast<long>(read),
                    static_cast<unsigned long>(type));
            kept = false;
            break;
        }
        value[cb] = '\0';
        kept = IsFieldText(value) && AppendString(data, cbData, "\t=") &&
               AppendString(data, cbData, value);
    }
    if (key != nullptr)
        RegCloseKey(key);
    return kept;
}

bool ReadAccount(MSIHANDLE install, Account* account)
{
    char password[kAccountFieldSize];
    IspAccount& fields = account->fields;
    const bool read =
        ReadProperty(install, "NETPREP_ISP_ENTRY", fields.entryName, sizeof fields.entryName) &&
        ReadProperty(install, "NETPREP_ISP_USER", fields.userName, kAccountFieldReadLimit) &&
        ReadProperty(install, "NETPREP_ISP_DOMAIN", fields.domain, kAccountFieldReadLimit) &&
        ReadProperty(install, "NETPREP_ISP_PASSWORD", password, kAccountFieldReadLimit);
    if (!read || !IsFieldText(fields.entryName) || !IsFieldText(fields.userName) ||
        !IsFieldText(fields.domain)) {
        LogLine(install, "NetprepIspSchedule: an account property is too long (entry %lu, user,"
                " domain and password %d characters at most) or holds a control character",
                static_cast<unsigned long>(kEntryNameSize - 1), kAccountFieldReadLimit - 1);
        return false;
    }
    const bool scrambled = ScramblePassword(password, account->scrambled) == 0;
    SecureZeroMemory(password, sizeof password);
    // Needed no more: an installer that writes every property to its log
    // at the end, hidden or not, then finds it empty.
    MsiSetPropertyA(install, "NETPREP_ISP_PASSWORD", "");
    if (!scrambled) {
        LogCall(install, "NetprepIspSchedule", "NETPREP_ISP_PASSWORD", 0, ERROR_INVALID_PASSWORD);
        return false;
    }
    return true;
}

}  // namespace

}  // namespace netprep

using namespace netprep;

// Immediate: NETPREP_ISP_ENTRY (none: no account is recorded),
// NETPREP_ISP_USER, NETPREP_ISP_DOMAIN, NETPREP_ISP_PASSWORD (hidden).
extern "C" UINT __stdcall NetprepIspSchedule(MSIHANDLE install)
{
    SetUnattendedMode(1);
    static const char kAction[] = "NetprepIspSchedule";
    Account account;
    FillBytes(&account, 0, sizeof account);
    if (!ReadProperty(install, kFailureProperty, account.mode, sizeof account.mode))
        account.mode[0] = '\0';
    if (!ReadAccount(install, &account)) {
        // The failure mode outlives the account: NETPREP_ISP_FAILURE=ignore
        // must still hold for a refused account.
        char mode[sizeof account.mode];
        if (!CopyString(mode, sizeof mode, account.mode))
            mode[0] = '\0';
        SecureZeroMemory(&account, sizeof account);
        return StepResult(false, mode);
    }
    if (account.fields.entryName[0] == '\0') {
        LogLine(install, "%s: NETPREP_ISP_ENTRY is empty; no account is recorded", kAction);
        return ERROR_SUCCESS;
    }
    char data[kStoreDataSize];
    FormatText(data, sizeof data, "%s\t%s\t%s\t%s\t%s", account.mode, account.fields.entryName,
               account.fields.domain, account.fields.userName, account.scrambled);
    char former[kRollbackDataSize];
    FormatText(former, sizeof former, "%s", account.mode);
    bool scheduled = KeepFormerRecord(install, former, sizeof former);
    if (!scheduled)
        LogLine(install, "%s: the former record cannot be kept for a rollback; no account recorded", kAction);
    else
        scheduled = MsiSetPropertyA(install, kRollbackAction, former) == ERROR_SUCCESS &&
                    MsiSetPropertyA(install, kStoreAction, data) == ERROR_SUCCESS;
    SecureZeroMemory(data, sizeof data);
    SecureZeroMemory(former, sizeof former);
    if (scheduled)
        LogLine(install, "%s: the account of entry \"%s\", user \"%s\" scheduled (failure: %s)",
                kAction, account.fields.entryName, account.fields.userName, account.mode);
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
    return ERROR_SUCCESS;
}

// Deferred, without impersonation: the record is written.
extern "C" UINT __stdcall NetprepIspStore(MSIHANDLE install)
{
    SetUnattendedMode(1);
    char data[kStoreDataSize];
    Account account;
    FillBytes(&account, 0, sizeof account);
    const char* cursor = data;
    if (!ReadActionData(install, kStoreAction, data, sizeof data))
        return ERROR_SUCCESS;
    const bool parsed = NextField(&cursor, account.mode, sizeof account.mode) &&
                        NextField(&cursor, account.fields.entryName, sizeof account.fields.entryName) &&
                        NextField(&cursor, account.fields.domain, sizeof account.fields.domain) &&
                        NextField(&cursor, account.fields.userName, sizeof account.fields.userName) &&
                        NextField(&cursor, account.scrambled, sizeof account.scrambled) &&
                        account.fields.entryName[0] != '\0';
    SecureZeroMemory(data, sizeof data);
    if (!parsed) {
        LogLine(install, "%s: its data is malformed; nothing done", kStoreAction);
        SecureZeroMemory(&account, sizeof account);
        return ERROR_INSTALL_FAILURE;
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
    char data[kRollbackDataSize];
    char mode[kModeSize];
    char depthText[4];
    const char* cursor = data;
    if (!ReadActionData(install, kRollbackAction, data, sizeof data))
        return ERROR_SUCCESS;
    if (!NextField(&cursor, mode, sizeof mode) || !NextField(&cursor, depthText, sizeof depthText) ||
        depthText[0] < '0' || depthText[0] > static_cast<char>('0' + kKeyCount)) {
        LogLine(install, "%s: its data is malformed; nothing restored", kRollbackAction);
        return ERROR_SUCCESS;
    }
    const DWORD depth = static_cast<DWORD>(depthText[0] - '0');
    LONG code = ERROR_SUCCESS;
    if (depth < kKeyCount) {
        // The store created these keys: remove them, innermost first.
        for (DWORD i = kKeyCount; i > depth && code == ERROR_SUCCESS; --i) {
            code = RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRecordKeys[i - 1]);
            if (code == ERROR_FILE_NOT_FOUND)
                code = ERROR_SUCCESS;
        }
        LogCall(install, kRollbackAction, "the keys the store created removed", code == ERROR_SUCCESS,
                static_cast<DWORD>(code));
    } else {
        HKEY key = nullptr;
        code = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPhoneBookRecordPath, 0, KEY_SET_VALUE, &key);
        for (DWORD i = 0; i < kValueCount && code == ERROR_SUCCESS; ++i) {
            char value[kKeptValueSize];
            if (!NextField(&cursor, value, sizeof value)) {
                code = ERROR_INVALID_DATA;
            } else if (value[0] == '=') {
                code = RegSetValueExA(key, kRecordValues[i], 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value + 1),
                                      static_cast<DWORD>(StringLength(value + 1) + 1));
            } else {
                code = RegDeleteValueA(key, kRecordValues[i]);
                if (code == ERROR_FILE_NOT_FOUND)
                    code = ERROR_SUCCESS;
            }
            SecureZeroMemory(value, sizeof value);
        }
        if (key != nullptr)
            RegCloseKey(key);
        LogCall(install, kRollbackAction, "the former record restored", code == ERROR_SUCCESS,
                static_cast<DWORD>(code));
    }
    SecureZeroMemory(data, sizeof data);
    return ERROR_SUCCESS;
}
