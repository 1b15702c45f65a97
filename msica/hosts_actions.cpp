// The hosts file edit as an installer transaction. The immediate action
// reads the properties and hands the deferred, rollback and commit actions
// their data, with a name for this run's files. The deferred action, under
// the hosts file lock, keeps a flushed copy of the hosts file as it is (or
// a mark that there is none), makes the edit through the library's export
// and writes an undo record (hosts_undo.h). Should the installation fail
// later, the rollback action undoes this run's edit and nothing else: the
// copy goes back whole while the hosts file is still as the edit left it;
// otherwise only the edit's own lines are undone. The commit and rollback
// actions delete this run's files; no run ever uses another run's.
#include "include/netprep.h"
#include "hosts/copy_back.h"
#include "hosts/hosts_edit.h"
#include "hosts/hosts_lock.h"
#include "hosts/hosts_repair.h"
#include "frame/ascii_case.h"
#include "frame/bytes.h"
#include "hosts/hosts_lines.h"
#include "msica/hosts_undo.h"
#include "msica/msi_log.h"
#include "msica/package_check.h"

namespace netprep {

namespace {

// The properties an author sets.
constexpr const char* kHostNameProperty = "NETPREP_HOSTNAME";
constexpr const char* kHostsFailureProperty = "NETPREP_HOSTS_FAILURE";
constexpr const char* kHostRulesProperty = "NETPREP_HOST_RULES";
// The deferred, rollback and commit actions read their data from the
// property named after them.
constexpr const char* kEditAction = "NetprepHostsEdit";
constexpr const char* kRollbackAction = "NetprepHostsRollback";
constexpr const char* kCommitAction = "NetprepHostsCommit";

// The longest name InsertHostName takes; a longer one is refused when the
// edit is scheduled, with the code the export gives for it.
constexpr size_t kMaxNameLength = 500;
constexpr DWORD kNameSize = kMaxNameLength + 1;
// A longer property is read whole into this, to say how long it is.
constexpr DWORD kNameReadSize = 1024;
constexpr DWORD kModeSize = 16;
// A product code (a GUID in braces, 38 characters), "-" and 16 hex digits.
constexpr DWORD kRunSize = 64;
constexpr DWORD kProductCodeSize = 40;
constexpr UINT kRunPathSize = kHostsPathSize + kRunSize + 16;
constexpr DWORD kRulesSize = 32;
// The operation, the failure mode, the run, the rules (one digit) and the
// name, with separators.
constexpr DWORD kHostsDataSize = 2 + kModeSize + kRunSize + 2 + kNameSize + 5;

constexpr char kInsert = 'I';
constexpr char kRemove = 'R';

// This run's files beside the hosts file, on its volume, so that the copy
// can take the hosts file's name in one step.
struct RunPaths {
    char snapshot[kRunPathSize];  // the hosts file as it was before the edit
    char absent[kRunPathSize];    // there in place of the copy: there was none
    char record[kRunPathSize];    // the undo record, written after the edit
    char undone[kRunPathSize];    // a rollback's rewrite, before it takes the name
};

bool FormRunPaths(const HostsPaths& hosts, const char* run, RunPaths* paths)
{
    char folder[kHostsPathSize];
    if (!CopyString(folder, sizeof folder, hosts.hosts))
        return false;
    char* slash = folder;
    for (char* c = folder; *c != '\0'; ++c) {
        if (*c == '\\')
            slash = c;
    }
    *slash = '\0';
    const size_t size = kRunPathSize;
    return FormatText(paths->snapshot, size, "%s\\netprep-%s.hosts", folder, run) < size &&
           FormatText(paths->absent, size, "%s\\netprep-%s.nohosts", folder, run) < size &&
           FormatText(paths->record, size, "%s\\netprep-%s.undo", folder, run) < size &&
           FormatText(paths->undone, size, "%s\\netprep-%s.tmp", folder, run) < size;
}

// The run's name goes into file names: only the characters of a product
// code and the hex digits after it.
bool IsRunName(const char* run)
{
    if (run[0] != '{')
        return false;
    for (const char* c = run; *c != '\0'; ++c) {
        const bool allowed = (*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'F') ||
                             (*c >= 'a' && *c <= 'f') || *c == '{' || *c == '}' || *c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Deleted, or not there to begin with.
DWORD RemoveFile(const char* path)
{
    if (DeleteFileA(path))
        return ERROR_SUCCESS;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : code;
}

bool Gone(const char* path) { return RemoveFile(path) == ERROR_SUCCESS; }

// A whole file in memory, from the process heap.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes() { Free(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool Allocate(size_t cb)
    {
        Free();
        bytes_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, cb + 1));
        cb_ = 0;
        return bytes_ != nullptr;
    }
    char* data() const { return bytes_; }
    size_t size() const { return cb_; }
    void set_size(size_t cb) { cb_ = cb; }

private:
    void Free()
    {
        if (bytes_ != nullptr)
            HeapFree(GetProcessHeap(), 0, bytes_);
        bytes_ = nullptr;
    }
    char* bytes_ = nullptr;
    size_t cb_ = 0;
};

// ERROR_SUCCESS with the file's bytes, or the code that says why not
// (ERROR_FILE_NOT_FOUND: there is no such file).
DWORD ReadWholeFile(const char* path, FileBytes* bytes)
{
    UniqueFile file(OpenFileToRead(path));
    if (!file)
        return GetLastError();
    DWORD cbHigh = 0;
    const DWORD cbLow = GetFileSize(file.get(), &cbHigh);
    if (cbLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return GetLastError();
    if (cbHigh != 0 || cbLow > 0x7FFFFFF0UL)
        return ERROR_FILE_TOO_LARGE;
    if (!bytes->Allocate(cbLow))
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD cbDone = 0;
    while (cbDone < cbLow) {
        DWORD cbRead = 0;
        if (!ReadFile(file.get(), bytes->data() + cbDone, cbLow - cbDone, &cbRead, nullptr))
            return GetLastError();
        if (cbRead == 0)
            return ERROR_HANDLE_EOF;
        cbDone += cbRead;
    }
    bytes->set_size(cbDone);
    return ERROR_SUCCESS;
}

// Writes a new file of this run with normal attributes and flushes it to
// the disk before the caller goes on, so that a crash right after leaves
// it whole. A file that did not receive every byte is deleted.
DWORD WriteRunFile(const char* path, const char* bytes, size_t cb)
{
    UniqueFile file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file)
        return GetLastError();
    DWORD code = ERROR_SUCCESS;
    DWORD cbWritten = 0;
    if (cb > 0 && !WriteFile(file.get(), bytes, static_cast<DWORD>(cb), &cbWritten, nullptr))
        code = GetLastError();
    else if (!FlushFileBuffers(file.get()))
        code = GetLastError();
    else
        code = WrittenFileHolds(file.get(), cb);
    if (!CloseHandle(file.release()) && code == ERROR_SUCCESS)
        code = GetLastError();
    if (code != ERROR_SUCCESS)
        DeleteFileA(path);
    return code;
}

void DeleteRunFiles(const RunPaths& run, bool keepSnapshot)
{
    if (!keepSnapshot)
        Gone(run.snapshot);
    Gone(run.absent);
    Gone(run.record);
    Gone(run.undone);
}

struct HostsData {
    char operation[2];
    char failureMode[kModeSize];
    char run[kRunSize];
    char rules[2];
    char name[kNameSize];
};

// The rules a run's data carries, as one digit.
bool ReadRulesDigit(const char* digit, unsigned* rules)
{
    if (digit[0] < '0' || digit[0] > '9' || digit[1] != '\0')
        return false;
    *rules = static_cast<unsigned>(digit[0] - '0');
    return (*rules & ~kAllHostNameRules) == 0;
}

// The package's NETPREP_HOST_RULES: words separated by commas (blanks
// around them are allowed), each "whole" or "ipv6", or "none" alone; empty
// or unset: whole names, the default of these actions. False for any other
// text.
bool ParseHostRules(const char* text, unsigned* rules)
{
    *rules = 0;
    bool none = false;
    size_t words = 0;
    const char* at = text;
    for (;;) {
        while (*at == ' ')
            ++at;
        const char* start = at;
        while (*at != '\0' && *at != ',' && *at != ' ')
            ++at;
        const size_t cch = static_cast<size_t>(at - start);
        while (*at == ' ')
            ++at;
        if (cch == 0 && (*at == ',' || words > 0))
            return false;
        if (cch > 0) {
            ++words;
            if (cch == 5 && EqualIgnoringAsciiCase(start, "whole", 5))
                *rules |= kWholeNames;
            else if (cch == 4 && EqualIgnoringAsciiCase(start, "ipv6", 4))
                *rules |= kIpv6Loopback;
            else if (cch == 4 && EqualIgnoringAsciiCase(start, "none", 4))
                none = true;
            else
                return false;
        }
        if (*at == '\0')
            break;
        if (*at != ',')
            return false;
        ++at;
    }
    if (words == 0)
        *rules = kWholeNames;
    return !none || words == 1;
}

// 1: the data was read; 0: none was scheduled; -1: it is malformed.
int ReadData(MSIHANDLE install, const char* action, HostsData* data)
{
    const FieldSlot slots[] = {
        {data->operation, sizeof data->operation},
        {data->failureMode, sizeof data->failureMode},
        {data->run, sizeof data->run},
        {data->rules, sizeof data->rules},
        {data->name, sizeof data->name},
    };
    const ActionData read = ReadActionFields(install, action, slots, sizeof slots / sizeof slots[0]);
    if (read == ActionData::kNone)
        return 0;
    unsigned rules = 0;
    if (read == ActionData::kRead && IsRunName(data->run) && ReadRulesDigit(data->rules, &rules) &&
        (data->operation[0] == kInsert || data->operation[0] == kRemove))
        return 1;
    if (read == ActionData::kRead)
        LogLine(install, "%s: its data names no edit or no run; nothing done", action);
    return -1;
}

// The paths of the hosts file and of this run's files; logged when they
// cannot be formed.
bool FormPaths(MSIHANDLE install, const char* action, const char* run, HostsPaths* hosts,
               RunPaths* paths)
{
    const DWORD code = FormHostsPaths(hosts);
    if (code == ERROR_SUCCESS && FormRunPaths(*hosts, run, paths))
        return true;
    LogCall(install, action, "the hosts file's path", 0,
            code != ERROR_SUCCESS ? code : static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    return false;
}

// Takes the lock and settles an edit that was ended half way, as every
// edit does first. Logged when either fails, with its code.
bool BeginUnderLock(MSIHANDLE install, const char* action, const HostsFileLock& lock,
                    const HostsPaths& hosts)
{
    if (!lock.held()) {
        LogCall(install, action, "the hosts file lock", 0, lock.error());
        return false;
    }
    const DWORD settled = RepairInterruptedReplace(hosts.hosts, hosts.aside);
    if (settled != ERROR_SUCCESS) {
        LogCall(install, action, "settling an interrupted hosts edit", 0, settled);
        return false;
    }
    return true;
}

// Keeps the hosts file as it is now under this run's name, flushed, or
// marks that there is none. `before` receives its bytes.
bool TakeSnapshot(MSIHANDLE install, const HostsPaths& hosts, const RunPaths& run, FileBytes* before)
{
    DWORD code = ReadWholeFile(hosts.hosts, before);
    if (code == ERROR_FILE_NOT_FOUND) {
        before->Allocate(0);
        code = WriteRunFile(run.absent, "", 0);
        if (code != ERROR_SUCCESS) {
            LogCall(install, kEditAction, "CreateFileA(no hosts file mark)", 0, code);
            return false;
        }
        LogLine(install, "%s: no hosts file before the edit; a rollback removes it", kEditAction);
        return true;
    }
    if (code == ERROR_SUCCESS)
        code = WriteRunFile(run.snapshot, before->data(), before->size());
    if (code != ERROR_SUCCESS) {
        LogCall(install, kEditAction, "copying the hosts file for a rollback", 0, code);
        return false;
    }
    LogLine(install, "%s: hosts file kept as %s for a rollback", kEditAction, run.snapshot);
    return true;
}

// Records what the edit did, for a rollback. When that fails the edit is
// undone at once, while the hosts file is still as it left it: a rollback
// without a record could not undo it.
bool RecordEdit(MSIHANDLE install, const HostsPaths& hosts, const RunPaths& run, const FileBytes& before,
                int insertedLines)
{
    FileBytes after;
    FileBytes record;
    DWORD code = ReadWholeFile(hosts.hosts, &after);
    if (code == ERROR_SUCCESS && !record.Allocate(UndoRecordSize(before.size(), after.size())))
        code = ERROR_NOT_ENOUGH_MEMORY;
    if (code == ERROR_SUCCESS) {
        record.set_size(WriteUndoRecord(before.data(), before.size(), after.data(), after.size(), insertedLines,
                                        record.data(), UndoRecordSize(before.size(), after.size())));
        code = WriteRunFile(run.record, record.data(), record.size());
    }
    if (code == ERROR_SUCCESS)
        return true;
    LogCall(install, kEditAction, "writing the record for a rollback", 0, code);
    const DWORD undoCode = FileExists(run.snapshot) ? CopyFileBack(run.snapshot, hosts.hosts, hosts.aside).code
                                                    : RemoveFile(hosts.hosts);
    const bool undone = undoCode == ERROR_SUCCESS;
    LogCall(install, kEditAction, "the edit undone at once", undone, undoCode);
    if (!undone)
        RepairInterruptedReplace(hosts.hosts, hosts.aside);
    return false;
}

// Whether this product's removal leaves the name to another version of it.
// A major upgrade's removal of the old version says so with
// UPGRADINGPRODUCTCODE, where the installer sets it (Windows does; Wine's
// RemoveExistingProducts does not). Otherwise another installed product
// of this package's UpgradeCode holds it: late in an upgrade (after
// InstallExecute or InstallFinalize) the new version is registered when
// the old one goes, and it inserted the name already. Early in an
// upgrade, the new version is not registered yet: the old version's
// removal takes the name out, and the new version puts it back.
// MsiEnumRelatedProducts came after the first release of msi.dll, so it is
// looked up where it is there.
bool NameStaysWithAnotherVersion(MSIHANDLE install, const char* productCode, char* owner)
{
    if (ReadProperty(install, "UPGRADINGPRODUCTCODE", owner, kProductCodeSize) && owner[0] != '\0')
        return true;
    char upgradeCode[kProductCodeSize];
    using EnumRelated = UINT(WINAPI*)(LPCSTR, DWORD, DWORD, LPSTR);
    const HMODULE msi = GetModuleHandleA("msi.dll");
    const auto enumRelated =
        msi != nullptr ? reinterpret_cast<EnumRelated>(GetProcAddress(msi, "MsiEnumRelatedProductsA")) : nullptr;
    if (enumRelated == nullptr || !ReadProperty(install, "UpgradeCode", upgradeCode, sizeof upgradeCode) ||
        upgradeCode[0] == '\0')
        return false;
    for (DWORD i = 0; enumRelated(upgradeCode, 0, i, owner) == ERROR_SUCCESS; ++i) {
        if (CompareStrings(owner, productCode) != 0)
            return true;
    }
    owner[0] = '\0';
    return false;
}

// Whether an edit did its part. Removing a name the hosts file does not
// hold, or from a hosts file that is not there, leaves nothing to do.
bool EditSucceeded(char operation, int result, DWORD code)
{
    if (operation == kInsert)
        return result == 1;
    return result == 1 || code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND ||
           code == ERROR_PATH_NOT_FOUND;
}

// A rollback that found the hosts file changed since the edit: this edit's
// lines alone are undone, and the rewrite takes the hosts file's name with
// the edits' all-or-nothing replace. False when it could not tell which
// lines were the edit's: the hosts file is then left as it is.
bool UndoLines(MSIHANDLE install, const HostsPaths& hosts, const RunPaths& run, const FileBytes& current,
               const FileBytes& record)
{
    FileBytes undone;
    if (!undone.Allocate(UndoOutputSize(current.size(), record.size()))) {
        LogCall(install, kRollbackAction, "undoing the edit's lines", 0, ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    size_t cb = 0;
    switch (UndoEditLines(current.data(), current.size(), record.data(), record.size(), undone.data(), &cb)) {
    case UndoResult::kNothingToDo:
        LogLine(install, "%s: the hosts file changed since the edit, and the edit's line is gone already;"
                " left as it is", kRollbackAction);
        return true;
    case UndoResult::kCannotTell:
        LogLine(install, "%s: the hosts file changed since the edit, and the record cannot say which lines"
                " were the edit's", kRollbackAction);
        return false;
    case UndoResult::kUndone:
        break;
    }
    DWORD code = WriteRunFile(run.undone, undone.data(), cb);
    if (code == ERROR_SUCCESS) {
        code = CopyFileBack(run.undone, hosts.hosts, hosts.aside).code;
        if (code != ERROR_SUCCESS)
            RepairInterruptedReplace(hosts.hosts, hosts.aside);
    }
    LogCall(install, kRollbackAction,
            "hosts file changed since the edit: the edit's lines undone, every other line kept",
            code == ERROR_SUCCESS, code);
    return code == ERROR_SUCCESS;
}

}  // namespace

}  // namespace netprep

using namespace netprep;

// Immediate: NETPREP_HOSTNAME (empty: the default host name) is inserted,
// or removed when the product is being removed (REMOVE="ALL"). A removal
// that a major upgrade runs (UPGRADINGPRODUCTCODE set) leaves the name to
// the upgrading product, whenever RemoveExistingProducts runs.
extern "C" UINT __stdcall NetprepHostsSchedule(MSIHANDLE install)
{
    SetUnattendedMode(1);
    static const char kAction[] = "NetprepHostsSchedule";
    if (!PackageActionsAsDeclared(install, kAction))
        return ERROR_INSTALL_FAILURE;
    char mode[kModeSize];
    if (!ReadProperty(install, kHostsFailureProperty, mode, sizeof mode) || !IsFieldText(mode)) {
        LogLine(install, "%s: %s is over %lu characters or holds a tab or a control character; no hosts"
                " edit", kAction, kHostsFailureProperty, static_cast<unsigned long>(kModeSize - 1));
        return ERROR_INSTALL_FAILURE;
    }
    char rulesText[kRulesSize];
    unsigned rules = 0;
    if (!ReadProperty(install, kHostRulesProperty, rulesText, sizeof rulesText) ||
        !ParseHostRules(rulesText, &rules)) {
        LogCall(install, kAction, "NETPREP_HOST_RULES other than words among whole, ipv6 or none, joined by commas",
                0, ERROR_INVALID_PARAMETER);
        return StepResult(false, mode);
    }
    char name[kNameReadSize];
    const bool nameRead = ReadProperty(install, kHostNameProperty, name, sizeof name);
    const size_t cchName = nameRead ? StringLength(name) : kNameReadSize;
    if (cchName > kMaxNameLength) {
        char call[96];
        FormatText(call, sizeof call, "%s of %s%lu characters (%lu at most)", kHostNameProperty,
                   nameRead ? "" : "over ", static_cast<unsigned long>(cchName),
                   static_cast<unsigned long>(kMaxNameLength));
        LogCall(install, kAction, call, 0, ERROR_BUFFER_OVERFLOW);
        return StepResult(false, mode);
    }
    if (!IsFieldText(name)) {
        LogCall(install, kAction, "NETPREP_HOSTNAME holding a tab or a control character", 0,
                ERROR_INVALID_NAME);
        return StepResult(false, mode);
    }
    char productCode[kProductCodeSize];
    if (!ReadProperty(install, "ProductCode", productCode, sizeof productCode) || !IsRunName(productCode)) {
        LogLine(install, "%s: no product code; no hosts edit", kAction);
        return StepResult(false, mode);
    }
    // A REMOVE that does not fit names features, so it is not "ALL".
    char remove[16];
    ReadProperty(install, "REMOVE", remove, sizeof remove);
    const char operation = CompareStrings(remove, "ALL") == 0 ? kRemove : kInsert;
    char owner[kProductCodeSize];
    if (operation == kRemove && NameStaysWithAnotherVersion(install, productCode, owner)) {
        LogLine(install, "%s: removed by the upgrade to %s, which keeps \"%s\"; no hosts edit", kAction, owner,
                name[0] != '\0' ? name : "(default host name)");
        return ERROR_SUCCESS;
    }
    // This run's files get a name no other run had.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    char run[kRunSize];
    FormatText(run, sizeof run, "%s-%08lx%08lx", productCode, static_cast<unsigned long>(now.dwHighDateTime),
               static_cast<unsigned long>(now.dwLowDateTime ^ GetCurrentProcessId()));

    char data[kHostsDataSize];
    FormatText(data, sizeof data, "%c\t%s\t%s\t%u\t%s", operation, mode, run, rules, name);
    if (MsiSetPropertyA(install, kEditAction, data) != ERROR_SUCCESS ||
        MsiSetPropertyA(install, kRollbackAction, data) != ERROR_SUCCESS ||
        MsiSetPropertyA(install, kCommitAction, data) != ERROR_SUCCESS) {
        LogLine(install, "%s: the data of the hosts actions could not be set", kAction);
        return StepResult(false, mode);
    }
    LogLine(install, "%s: %s \"%s\" scheduled (rules: %s; failure: %s)", kAction,
            operation == kInsert ? "InsertHostName" : "RemoveHostName",
            name[0] != '\0' ? name : "(default host name)", HostNameRulesText(rules), mode);
    return ERROR_SUCCESS;
}

// Deferred, without impersonation: the copy for a rollback, the edit, and
// the record of what it did.
extern "C" UINT __stdcall NetprepHostsEdit(MSIHANDLE install)
{
    SetUnattendedMode(1);
    HostsData data;
    const int read = ReadData(install, kEditAction, &data);
    if (read <= 0)
        return read == 0 ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    HostsPaths hosts;
    RunPaths run;
    if (!FormPaths(install, kEditAction, data.run, &hosts, &run))
        return StepResult(false, data.failureMode);
    const char operation = data.operation[0];
    unsigned rules = 0;
    ReadRulesDigit(data.rules, &rules);

    // The lock is held from the copy to the record, so no other edit comes
    // between them; the edit is the export's own, made under this hold.
    HostsFileLock lock(kHostsLockTimeoutMs);
    if (!BeginUnderLock(install, kEditAction, lock, hosts))
        return StepResult(false, data.failureMode);
    FileBytes before;
    if (!TakeSnapshot(install, hosts, run, &before)) {
        DeleteRunFiles(run, false);
        return StepResult(false, data.failureMode);
    }

    const int result = operation == kInsert ? InsertHostNameUnderLock(hosts, lock, data.name, rules)
                                                : RemoveHostNameUnderLock(hosts, lock, data.name, rules);
    const DWORD code = GetLastError();
    LogCallWith(install, kEditAction, operation == kInsert ? "InsertHostName" : "RemoveHostName", data.name,
                result, code);
    bool succeeded = EditSucceeded(operation, result, code);
    const bool changed = succeeded && code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
    if (!changed) {
        // The hosts file is as it was: nothing for a rollback to do. The
        // export keeps its rewrite when it could not put it in place, for
        // a caller who tries again; an installation that failed does not,
        // and leaves nothing beside the hosts file.
        DeleteRunFiles(run, false);
        if (!succeeded)
            Gone(hosts.temp);
        if (!succeeded)
            LogLine(install, "%s: the hosts file is as it was; nothing is kept for a rollback", kEditAction);
    } else if (!RecordEdit(install, hosts, run, before,
                           operation != kInsert ? 0 : (rules & kIpv6Loopback) != 0 ? 2 : 1)) {
        DeleteRunFiles(run, false);
        succeeded = false;
    }
    if (!succeeded && FailureIgnored(data.failureMode))
        LogLine(install, "%s: the failure is ignored (%s=ignore)", kEditAction, kHostsFailureProperty);
    return StepResult(succeeded, data.failureMode);
}

// Rollback: this run's edit undone, and nothing else.
extern "C" UINT __stdcall NetprepHostsRollback(MSIHANDLE install)
{
    SetUnattendedMode(1);
    HostsData data;
    if (ReadData(install, kRollbackAction, &data) <= 0)
        return ERROR_SUCCESS;
    HostsPaths hosts;
    RunPaths run;
    if (!FormPaths(install, kRollbackAction, data.run, &hosts, &run))
        return ERROR_SUCCESS;
    HostsFileLock lock(kHostsLockTimeoutMs);
    if (!BeginUnderLock(install, kRollbackAction, lock, hosts))
        return ERROR_SUCCESS;

    FileBytes record;
    HostsFingerprint recorded;
    const bool editRecorded = ReadWholeFile(run.record, &record) == ERROR_SUCCESS &&
                              ReadUndoFingerprint(record.data(), record.size(), &recorded);
    const SnapshotKind snapshot = FileExists(run.snapshot) ? SnapshotKind::kCopy
                                  : FileExists(run.absent) ? SnapshotKind::kNoHostsFile
                                                           : SnapshotKind::kNone;
    FileBytes current;
    const DWORD readCode = editRecorded ? ReadWholeFile(hosts.hosts, &current) : ERROR_SUCCESS;
    if (readCode != ERROR_SUCCESS && readCode != ERROR_FILE_NOT_FOUND) {
        LogCall(install, kRollbackAction, "reading the hosts file", 0, readCode);
        LogLine(install, "%s: hosts file left as it is; the copy from before the edit is kept as %s",
                kRollbackAction, run.snapshot);
        DeleteRunFiles(run, true);
        return ERROR_SUCCESS;
    }
    HostsFingerprint now;
    StartFingerprint(&now);
    AddToFingerprint(&now, current.data(), current.size());
    const bool unchanged = editRecorded && SameFingerprint(now, recorded);

    bool keepSnapshot = false;
    switch (DecideRollback(editRecorded, snapshot, readCode == ERROR_SUCCESS, unchanged)) {
    case RollbackStep::kNothing:
        LogLine(install, "%s: the edit did not change the hosts file; nothing to restore", kRollbackAction);
        break;
    case RollbackStep::kRestoreCopy: {
        const DWORD code = CopyFileBack(run.snapshot, hosts.hosts, hosts.aside).code;
        if (code != ERROR_SUCCESS) {
            RepairInterruptedReplace(hosts.hosts, hosts.aside);
            keepSnapshot = true;
        }
        LogCall(install, kRollbackAction, "hosts file restored from the copy", code == ERROR_SUCCESS, code);
        break;
    }
    case RollbackStep::kRemoveHostsFile: {
        const DWORD code = RemoveFile(hosts.hosts);
        LogCall(install, kRollbackAction, "hosts file the edit created removed", code == ERROR_SUCCESS, code);
        break;
    }
    case RollbackStep::kUndoLines:
        keepSnapshot = !UndoLines(install, hosts, run, current, record) && snapshot == SnapshotKind::kCopy;
        break;
    case RollbackStep::kHostsFileGone:
        LogLine(install, "%s: the hosts file was removed since the edit; left so", kRollbackAction);
        break;
    }
    if (keepSnapshot)
        LogLine(install, "%s: hosts file left as it is; the copy from before the edit is kept as %s",
                kRollbackAction, run.snapshot);
    DeleteRunFiles(run, keepSnapshot);
    return ERROR_SUCCESS;
}

// Commit: this run's files are no longer needed.
extern "C" UINT __stdcall NetprepHostsCommit(MSIHANDLE install)
{
    SetUnattendedMode(1);
    HostsData data;
    HostsPaths hosts;
    RunPaths run;
    if (ReadData(install, kCommitAction, &data) <= 0 || !FormPaths(install, kCommitAction, data.run, &hosts, &run))
        return ERROR_SUCCESS;
    DeleteRunFiles(run, false);
    if (!FileExists(run.snapshot) && !FileExists(run.record))
        LogLine(install, "%s: the copy for a rollback is deleted", kCommitAction);
    else
        LogCall(install, kCommitAction, "DeleteFileA(copy for a rollback)", 0, GetLastError());
    return ERROR_SUCCESS;
}
