// The hosts file edit as an installer transaction. The immediate action
// reads the properties and hands the deferred, rollback and commit actions
// their data. The deferred action, under the hosts file lock, first keeps a
// copy of the hosts file as it is (or notes that there is none), then makes
// the edit through the library's own export. Should the installation fail
// later, the rollback action puts that copy back byte for byte with the
// same all-or-nothing replace the edits use, or removes a hosts file the
// edit created. The commit action, and the next run, delete the copy.
#include "include/netprep.h"
#include "hosts/copy_back.h"
#include "hosts/hosts_lock.h"
#include "hosts/hosts_repair.h"
#include "frame/bytes.h"
#include "frame/platform_family.h"
#include "msica/msi_log.h"

namespace netprep {

namespace {

// The properties an author sets.
constexpr const char* kHostNameProperty = "NETPREP_HOSTNAME";
constexpr const char* kHostsFailureProperty = "NETPREP_HOSTS_FAILURE";
// The deferred, rollback and commit actions read their data from the
// property named after them.
constexpr const char* kEditAction = "NetprepHostsEdit";
constexpr const char* kRollbackAction = "NetprepHostsRollback";
constexpr const char* kCommitAction = "NetprepHostsCommit";

// Room for a name the library takes (500 characters) and a little more, so
// that a longer one reaches the export and is refused there, in the log.
constexpr DWORD kNameSize = 600;
constexpr DWORD kModeSize = 16;
// A product code is a GUID in braces, 38 characters.
constexpr DWORD kProductCodeSize = 40;
constexpr DWORD kDataSize = 2 + kModeSize + kProductCodeSize + kNameSize + 4;
// The Windows directory within MAX_PATH, the longest suffix below and a
// product code fit.
constexpr UINT kPathSize = MAX_PATH + 96;

constexpr char kInsert = 'I';
constexpr char kRemove = 'R';

struct HostsPaths {
    char hosts[kPathSize];
    // The name an interrupted replace leaves the former hosts file under;
    // the library's edits settle it before anything else, and so do these.
    char aside[kPathSize];
    // This product's copy of the hosts file as it was before the edit.
    char snapshot[kPathSize];
    // Present instead of the copy when there was no hosts file.
    char absent[kPathSize];
};

// The hosts file's folder as the library's edits use it, and this
// product's two names beside it: on the hosts file's volume, so that the
// copy can take the hosts file's name in one step.
bool FormPaths(const char* productCode, HostsPaths* paths)
{
    char windows[kPathSize];
    const UINT cch = GetWindowsDirectoryA(windows, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return false;
    const char* folder = IsWindows95Family() ? "" : "\\SYSTEM32\\DRIVERS\\ETC";
    const size_t size = kPathSize;
    return FormatText(paths->hosts, size, "%s%s\\HOSTS", windows, folder) < size &&
           FormatText(paths->aside, size, "%s%s\\HOSTSOLD.TMP", windows, folder) < size &&
           FormatText(paths->snapshot, size, "%s%s\\netprep-%s.hosts", windows, folder, productCode) < size &&
           FormatText(paths->absent, size, "%s%s\\netprep-%s.nohosts", windows, folder, productCode) < size;
}

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Deleted, or not there to begin with.
bool Gone(const char* path)
{
    if (DeleteFileA(path))
        return true;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

struct HostsData {
    char operation[2];
    char failureMode[kModeSize];
    char productCode[kProductCodeSize];
    char name[kNameSize];
};

// 1: the data was read; 0: none was scheduled; -1: it is malformed.
int ReadData(MSIHANDLE install, const char* action, HostsData* data)
{
    char text[kDataSize];
    const char* cursor = text;
    if (!ReadActionData(install, action, text, sizeof text))
        return 0;
    if (NextField(&cursor, data->operation, sizeof data->operation) &&
        NextField(&cursor, data->failureMode, sizeof data->failureMode) &&
        NextField(&cursor, data->productCode, sizeof data->productCode) &&
        NextField(&cursor, data->name, sizeof data->name) && data->productCode[0] != '\0' &&
        (data->operation[0] == kInsert || data->operation[0] == kRemove))
        return 1;
    LogLine(install, "%s: its data is malformed; nothing done", action);
    return -1;
}

// Keeps the hosts file as it is now under this product's names; a copy
// left by an earlier run that neither committed nor rolled back goes first,
// so that a rollback never puts back an older file. Run under the lock.
bool TakeSnapshot(MSIHANDLE install, const HostsPaths& paths)
{
    if (!Gone(paths.snapshot) || !Gone(paths.absent)) {
        LogCall(install, kEditAction, "DeleteFileA(earlier copy)", 0, GetLastError());
        return false;
    }
    if (!FileExists(paths.hosts) && GetLastError() == ERROR_FILE_NOT_FOUND) {
        const HANDLE marker = CreateFileA(paths.absent, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker == INVALID_HANDLE_VALUE) {
            LogCall(install, kEditAction, "CreateFileA(no hosts file mark)", 0, GetLastError());
            return false;
        }
        CloseHandle(marker);
        LogLine(install, "%s: no hosts file before the edit; a rollback removes it", kEditAction);
        return true;
    }
    if (!CopyFileA(paths.hosts, paths.snapshot, TRUE)) {
        LogCall(install, kEditAction, "CopyFileA(hosts file, copy for rollback)", 0, GetLastError());
        Gone(paths.snapshot);
        return false;
    }
    LogLine(install, "%s: hosts file kept as %s for a rollback", kEditAction, paths.snapshot);
    return true;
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

}  // namespace

}  // namespace netprep

using namespace netprep;

// Immediate: NETPREP_HOSTNAME (empty: the default host name) is inserted,
// or removed when the product is being removed (REMOVE="ALL").
extern "C" UINT __stdcall NetprepHostsSchedule(MSIHANDLE install)
{
    SetUnattendedMode(1);
    static const char kAction[] = "NetprepHostsSchedule";
    char name[kNameSize];
    char mode[kModeSize];
    char productCode[kProductCodeSize];
    char remove[16];
    if (!ReadProperty(install, kHostsFailureProperty, mode, sizeof mode))
        mode[0] = '\0';  // fails the installation, as "fail" does
    if (!ReadProperty(install, kHostNameProperty, name, sizeof name) || !IsFieldText(name)) {
        LogLine(install, "%s: %s is over %lu characters or holds a control character; no hosts edit",
                kAction, kHostNameProperty, static_cast<unsigned long>(kNameSize - 1));
        return StepResult(false, mode);
    }
    if (!ReadProperty(install, "ProductCode", productCode, sizeof productCode) ||
        productCode[0] == '\0' || !IsFieldText(productCode)) {
        LogLine(install, "%s: no product code; no hosts edit", kAction);
        return StepResult(false, mode);
    }
    // A REMOVE that does not fit names features, so it is not "ALL".
    ReadProperty(install, "REMOVE", remove, sizeof remove);
    const char operation = CompareStrings(remove, "ALL") == 0 ? kRemove : kInsert;

    char data[kDataSize];
    FormatText(data, sizeof data, "%c\t%s\t%s\t%s", operation, mode, productCode, name);
    if (MsiSetPropertyA(install, kEditAction, data) != ERROR_SUCCESS ||
        MsiSetPropertyA(install, kRollbackAction, data) != ERROR_SUCCESS ||
        MsiSetPropertyA(install, kCommitAction, data) != ERROR_SUCCESS) {
        LogLine(install, "%s: the data of the hosts actions could not be set", kAction);
        return StepResult(false, mode);
    }
    LogLine(install, "%s: %s \"%s\" scheduled (failure: %s)", kAction,
            operation == kInsert ? "InsertHostName" : "RemoveHostName",
            name[0] != '\0' ? name : "(default host name)", mode);
    return ERROR_SUCCESS;
}

// Deferred, without impersonation: the copy for a rollback, then the edit.
extern "C" UINT __stdcall NetprepHostsEdit(MSIHANDLE install)
{
    SetUnattendedMode(1);
    HostsData data;
    const int read = ReadData(install, kEditAction, &data);
    if (read <= 0)
        return read == 0 ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    HostsPaths paths;
    if (!FormPaths(data.productCode, &paths)) {
        LogLine(install, "%s: the hosts file's path cannot be formed; nothing done", kEditAction);
        return StepResult(false, data.failureMode);
    }
    const char operation = data.operation[0];
    const char* exportName = operation == kInsert ? "InsertHostName" : "RemoveHostName";

    // The lock is held from the copy to the end of the edit, so no other
    // edit comes between them; the export takes it again in this thread.
    HostsFileLock lock(kHostsLockTimeoutMs);
    if (!lock.held()) {
        LogCall(install, kEditAction, "the hosts file lock", 0, WAIT_TIMEOUT);
        return StepResult(false, data.failureMode);
    }
    if (!RepairInterruptedReplace(paths.hosts, paths.aside)) {
        LogCall(install, kEditAction, "settling an interrupted hosts edit", 0, GetLastError());
        return StepResult(false, data.failureMode);
    }
    if (!TakeSnapshot(install, paths))
        return StepResult(false, data.failureMode);

    const int result = operation == kInsert ? InsertHostName(data.name) : RemoveHostName(data.name);
    const DWORD code = GetLastError();
    char call[kNameSize + 32];
    FormatText(call, sizeof call, "%s(\"%s\")", exportName, data.name);
    LogCall(install, kEditAction, call, result, code);
    const bool succeeded = EditSucceeded(operation, result, code);
    if (!succeeded && FailureIgnored(data.failureMode))
        LogLine(install, "%s: the failure is ignored (%s=ignore)", kEditAction, kHostsFailureProperty);
    return StepResult(succeeded, data.failureMode);
}

// Rollback: the hosts file as the edit found it, byte for byte.
extern "C" UINT __stdcall NetprepHostsRollback(MSIHANDLE install)
{
    SetUnattendedMode(1);
    HostsData data;
    HostsPaths paths;
    if (ReadData(install, kRollbackAction, &data) <= 0)
        return ERROR_SUCCESS;
    if (!FormPaths(data.productCode, &paths)) {
        LogLine(install, "%s: the hosts file's path cannot be formed; nothing restored", kRollbackAction);
        return ERROR_SUCCESS;
    }
    HostsFileLock lock(kHostsLockTimeoutMs);
    if (!lock.held()) {
        LogCall(install, kRollbackAction, "the hosts file lock", 0, WAIT_TIMEOUT);
        return ERROR_SUCCESS;
    }
    if (!RepairInterruptedReplace(paths.hosts, paths.aside)) {
        LogCall(install, kRollbackAction, "settling an interrupted hosts edit", 0, GetLastError());
        return ERROR_SUCCESS;
    }
    if (FileExists(paths.snapshot)) {
        const int copied = CopyFileBack(paths.snapshot, paths.hosts, paths.aside);
        const DWORD code = copied == kCopiedBack ? ERROR_SUCCESS : GetLastError();
        if (copied != kCopiedBack)
            RepairInterruptedReplace(paths.hosts, paths.aside);
        LogCall(install, kRollbackAction, "hosts file restored from the copy", copied == kCopiedBack,
                code);
    } else if (FileExists(paths.absent)) {
        const bool removed = Gone(paths.hosts);
        const DWORD code = removed ? ERROR_SUCCESS : GetLastError();
        if (removed)
            Gone(paths.absent);
        LogCall(install, kRollbackAction, "hosts file the edit created removed", removed, code);
    } else {
        LogLine(install, "%s: the edit kept no copy, so it changed nothing; nothing to restore",
                kRollbackAction);
    }
    return ERROR_SUCCESS;
}

// Commit: the copy is no longer needed.
extern "C" UINT __stdcall NetprepHostsCommit(MSIHANDLE install)
{
    SetUnattendedMode(1);
    HostsData data;
    HostsPaths paths;
    if (ReadData(install, kCommitAction, &data) <= 0 || !FormPaths(data.productCode, &paths))
        return ERROR_SUCCESS;
    if (Gone(paths.snapshot) && Gone(paths.absent))
        LogLine(install, "%s: the copy for a rollback is deleted", kCommitAction);
    else
        LogCall(install, kCommitAction, "DeleteFileA(copy for a rollback)", 0, GetLastError());
    return ERROR_SUCCESS;
}
