// The hosts file exports. Every edit reads the hosts file line by line into
// the temporary hosts file beside it and puts that in place with
// CopyFileBack; the hosts file itself is never opened for writing. Each
// edit holds the machine-wide hosts file lock from the first read to the
// replacement, and first settles what an edit that was ended half way
// through its replacement left (RepairInterruptedReplace).
//
// Each step that fails hands its system error code back as the result, read
// at once where the failing call made it; the exports set it as the last
// error after every handle is closed, so no clean-up can overwrite it.
#include <winsock.h>

#include "frame/bytes.h"
#include "frame/export_call.h"
#include "frame/format_text.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "frame/registry.h"
#include "hosts/copy_back.h"
#include "hosts/hosts_edit.h"
#include "hosts/hosts_lines.h"
#include "hosts/hosts_lock.h"
#include "hosts/hosts_repair.h"
#include "include/netprep.h"

namespace netprep {

namespace {

// GetWindowsDirectoryA fills this; a Windows directory within the system's
// path limit plus the longest suffix (34 characters) fits.
constexpr UINT kPathBufferSize = 300;
constexpr const char* kHostsSuffix95 = "\\HOSTS";
constexpr const char* kTempSuffix95 = "\\HOSTSTMP.TMP";
constexpr const char* kHostsSuffixNt = "\\SYSTEM32\\DRIVERS\\ETC\\HOSTS";
constexpr const char* kTempSuffixNt = "\\SYSTEM32\\DRIVERS\\ETC\\HOSTSTMP.TMP";
// The name the hosts file goes aside under while its rewrite takes its
// place (CopyFileBack): fixed, so that the next edit finds it, and not a
// name a user would give a copy of their own.
constexpr const char* kAsideSuffix95 = "\\HOSTSOLD.TMP";
constexpr const char* kAsideSuffixNt = "\\SYSTEM32\\DRIVERS\\ETC\\HOSTSOLD.TMP";

// The default host name of InsertHostName and RemoveHostName; 511
// characters at most.
constexpr DWORD kHostNameBufferSize = 512;
// RemoveOldHostName's default is the bare computer name, 15 characters at
// most, as older releases formed it.
constexpr DWORD kOldHostNameBufferSize = 16;
// "127.0.0.1", a tab, the name and a line feed fill at most the line buffer.
constexpr size_t kMaxInsertedNameLength = kLineBufferSize - 12;
constexpr const char* kInsertedLineFormat = "127.0.0.1\t%s\n";

// Windows 95 keeps the TCP/IP domain here; the NT family never reads it.
constexpr const char* kTcpipKeyPath = "SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP";
constexpr const char* kDomainValueName = "Domain";

struct HostsPaths {
    char hosts[kPathBufferSize];
    char temp[kPathBufferSize];
    char aside[kPathBufferSize];
};

// A name (given or formed) too long for a hosts line.
constexpr DWORD kNameTooLongError = ERROR_BUFFER_OVERFLOW;
// A name that cannot be a host name (IsAcceptableHostName).
constexpr DWORD kRefusedNameError = ERROR_INVALID_NAME;
// A hosts file saved as UTF-16, which an edit of bytes would tear apart.
constexpr DWORD kUtf16HostsFileError = ERROR_INVALID_DATA;

bool IsNullOrEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The code the call that just failed left, or `fallback` when it left none.
DWORD LastErrorOr(DWORD fallback)
{
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

bool JoinPath(char* joined, const char* folder, const char* suffix)
{
    return FormatText(joined, kPathBufferSize, "%s%s", folder, suffix) < kPathBufferSize;
}

DWORD FormHostsPaths(HostsPaths* paths)
{
    char windowsDirectory[kPathBufferSize];
    const UINT cch = GetWindowsDirectoryA(windowsDirectory, kPathBufferSize);
    if (cch == 0)
        return LastErrorOr(ERROR_PATH_NOT_FOUND);
    if (cch >= kPathBufferSize)
        return ERROR_FILENAME_EXCED_RANGE;
    const bool windows95 = IsWindows95Family();
    return JoinPath(paths->hosts, windowsDirectory, windows95 ? kHostsSuffix95 : kHostsSuffixNt) &&
                   JoinPath(paths->temp, windowsDirectory, windows95 ? kTempSuffix95 : kTempSuffixNt) &&
                   JoinPath(paths->aside, windowsDirectory, windows95 ? kAsideSuffix95 : kAsideSuffixNt)
               ? ERROR_SUCCESS
               : ERROR_FILENAME_EXCED_RANGE;
}

// A name is written into the hosts file as the rest of a line, so it must
// be text that stays on that line and names something. Refused: a control
// byte (below 0x20: a line feed would start a second mapping, a 0x1A would
// end the file for every later reader, a NUL or CR could hide the rest)
// and DEL (0x7F), and a name of blanks alone, which every loopback line
// holds and whose line would map nothing. A blank or a "#" inside a name is
// taken as it is: the line then maps several names, or ends in a comment.
// Bytes 0x80 and above are the code page's letters.
bool IsAcceptableHostName(const char* name)
{
    bool blanksOnly = true;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
        if (*c < 0x20 || *c == 0x7F)
            return false;
        if (*c != ' ')
            blanksOnly = false;
    }
    return !blanksOnly;
}

// Reads the computer name into `name` (`cbName` bytes). On failure, the
// code GetComputerNameA gave, or kNameTooLongError when the name does not
// fit.
DWORD ReadComputerName(char* name, DWORD cbName)
{
    DWORD cchName = cbName;
    if (!GetComputerNameA(name, &cchName))
        return LastErrorOr(kNameTooLongError);
    if (cchName >= cbName)
        return kNameTooLongError;
    name[cchName] = '\0';
    return ERROR_SUCCESS;
}

// The computer name, and on Windows 95 "." and the TCP/IP domain after it
// when one is set. Fails when the computer name cannot be read, and when
// the name would be longer than 511 characters (kNameTooLongError): it is
// refused rather than cut, since a cut name could match other machines'
// lines.
DWORD FormDefaultHostName(char* name)
{
    const DWORD read = ReadComputerName(name, kHostNameBufferSize);
    if (read != ERROR_SUCCESS)
        return read;
    if (!IsWindows95Family())
        return ERROR_SUCCESS;

    UniqueKey key;
    if (OpenSetupKey(key.put(), kTcpipKeyPath, nullptr) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    char domain[kLineBufferSize];
    DWORD cbDomain = sizeof domain;
    const LONG result = QueryKeyValue(key.get(), kDomainValueName, domain, &cbDomain);
    if (result == ERROR_MORE_DATA)
        return kNameTooLongError;
    if (result != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    // The text ends at its terminator, or at the data's end when it was
    // stored without one.
    const char* terminator = FindByte(domain, '\0', cbDomain);
    const size_t cchDomain = terminator != nullptr ? static_cast<size_t>(terminator - domain) : cbDomain;
    if (cchDomain == 0)
        return ERROR_SUCCESS;
    const size_t cchName = StringLength(name);
    if (cchName + 1 + cchDomain >= kHostNameBufferSize)
        return kNameTooLongError;
    name[cchName] = '.';
    CopyBytes(name + cchName + 1, domain, cchDomain);
    name[cchName + 1 + cchDomain] = '\0';
    return ERROR_SUCCESS;
}

// Opens the hosts file for CopyHostsLines, which applies the text rules
// itself. On failure the code tells a hosts file that does not exist
// (ERROR_FILE_NOT_FOUND) from one that exists but cannot be read (a sharing
// violation, no access), which must never be taken for an empty one.
DWORD OpenHostsFile(const char* path, UniqueFile* hosts)
{
    hosts->reset(OpenFileToRead(path));
    return *hosts ? ERROR_SUCCESS : LastErrorOr(ERROR_OPEN_FAILED);
}

// Creates the temporary hosts file, or empties the one an earlier edit
// left. An edit ended just before its replacement leaves the file with the
// hosts file's attributes, and CREATE_ALWAYS refuses an existing hidden or
// system file unless asked for the same attributes: they are cleared
// first, or one such leftover would block every later edit.
HANDLE CreateTemporaryHostsFile(const char* tempPath)
{
    SetFileAttributesA(tempPath, FILE_ATTRIBUTE_NORMAL);
    return CreateFileA(tempPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The code for a line copy that did not finish, read where it stopped.
DWORD LineCopyError(LineCopyResult result)
{
    switch (result) {
    case LineCopyResult::kCopied:
        return ERROR_SUCCESS;
    case LineCopyResult::kOutOfMemory:
        return ERROR_NOT_ENOUGH_MEMORY;
    case LineCopyResult::kSourceCannotSeek:
        return LastErrorOr(ERROR_SEEK_ON_DEVICE);
    case LineCopyResult::kReadFailed:
        return LastErrorOr(ERROR_READ_FAULT);
    case LineCopyResult::kWriteFailed:
        return LastErrorOr(ERROR_WRITE_FAULT);
    case LineCopyResult::kUtf16Text:
        return kUtf16HostsFileError;
    }
    return ERROR_INVALID_FUNCTION;
}

// Whether the edit changes the hosts file at all (*changes), read before
// anything is written: a removal that finds no line, or an insertion whose
// line already stands first with nothing else to change, leaves the file
// as it is, its identity, times and line ends with it. Otherwise the code
// of the read that failed, or kUtf16HostsFileError.
DWORD ScanHostsFile(HANDLE hosts, const char* firstLine, const char* name, bool* changes)
{
    SetLastError(ERROR_SUCCESS);
    const LineScanResult scan = ScanHostsLines(hosts, firstLine, name);
    *changes = scan == LineScanResult::kChanges;
    switch (scan) {
    case LineScanResult::kChanges:
    case LineScanResult::kUnchanged:
        return ERROR_SUCCESS;
    case LineScanResult::kUtf16Text:
        return kUtf16HostsFileError;
    case LineScanResult::kOutOfMemory:
        return ERROR_NOT_ENOUGH_MEMORY;
    case LineScanResult::kSourceCannotSeek:
        return LastErrorOr(ERROR_SEEK_ON_DEVICE);
    case LineScanResult::kReadFailed:
        return LastErrorOr(ERROR_READ_FAULT);
    }
    return ERROR_INVALID_FUNCTION;
}

// Writes the temporary hosts file: `firstLine` when not null, then the
// lines of `hosts` (none when it is null) without the loopback lines that
// mention `dropName`. A temporary hosts file that did not receive every
// byte is deleted, since it is of no use to anyone, and its code returned.
DWORD WriteTemporaryHostsFile(const char* tempPath, HANDLE hosts, const char* firstLine,
                              const char* dropName, bool* dropped)
{
    UniqueFile temp(CreateTemporaryHostsFile(tempPath));
    if (!temp)
        return LastErrorOr(ERROR_OPEN_FAILED);
    unsigned long long cbWritten = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD error =
        LineCopyError(CopyHostsLines(hosts, temp.get(), firstLine, dropName, dropped, &cbWritten));
    if (error == ERROR_SUCCESS && !WrittenFileHolds(temp.get(), cbWritten))
        error = LastErrorOr(ERROR_DISK_FULL);
    if (!CloseHandle(temp.release()) && error == ERROR_SUCCESS)
        error = LastErrorOr(ERROR_WRITE_FAULT);
    if (error != ERROR_SUCCESS)
        DeleteFileA(tempPath);
    return error;
}

// Puts the temporary hosts file in place: on success it has become the
// hosts file, so none is left. When the copy-back fails the temporary hosts
// file stays: it is the only copy of the edit. Whatever a replacement that
// failed half way left under the aside name is settled at once, as the next
// edit would.
DWORD ReplaceHostsFile(const HostsPaths& paths)
{
    SetLastError(ERROR_SUCCESS);
    if (CopyFileBack(paths.temp, paths.hosts, paths.aside) == kCopiedBack)
        return ERROR_SUCCESS;
    const DWORD error = LastErrorOr(ERROR_WRITE_FAULT);
    RepairInterruptedReplace(paths.hosts, paths.aside);
    return error;
}

// Takes the lock and settles an interrupted replacement: the lock's code
// when it could not be had, or that of the call that could not settle the
// hosts file.
DWORD BeginEdit(const HostsPaths& paths, const HostsFileLock& lock)
{
    if (!lock.held())
        return lock.error();
    SetLastError(ERROR_SUCCESS);
    return RepairInterruptedReplace(paths.hosts, paths.aside) ? ERROR_SUCCESS
                                                              : LastErrorOr(ERROR_ACCESS_DENIED);
}

// Another program (a virus scanner, a hosts-file monitor) may hold the
// hosts file, or the temporary or aside file, for a moment. An edit that
// meets such a hold is made again from the start, its lock kept, after a
// pause that grows from 20 ms to 500 ms, until the bound has passed
// since the first try; then it gives the hold's code. A failed try leaves
// the hosts file as it was, so another is safe. Any other failure (access
// denied, a full disk) is final at once.
template <typename Edit>
DWORD RetryWhileHeld(Edit edit)
{
    const DWORD boundMs = HostsHoldBoundMs();
    const DWORD started = GetTickCount();
    DWORD pauseMs = 20;
    for (;;) {
        const DWORD error = edit();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return error;
        const DWORD waitedMs = GetTickCount() - started;
        if (waitedMs >= boundMs)
            return error;
        const DWORD leftMs = boundMs - waitedMs;
        Sleep(pauseMs < leftMs ? pauseMs : leftMs);
        pauseMs = pauseMs < 250 ? pauseMs * 2 : 500;
    }
}

DWORD RemoveUnderLock(const HostsPaths& paths, const HostsFileLock& lock, const char* name,
                      bool* dropped)
{
    *dropped = false;
    DWORD error = BeginEdit(paths, lock);
    if (error != ERROR_SUCCESS)
        return error;
    UniqueFile hosts;
    error = OpenHostsFile(paths.hosts, &hosts);
    if (error != ERROR_SUCCESS)
        return error;
    bool changes = false;
    error = ScanHostsFile(hosts.get(), nullptr, name, &changes);
    if (error != ERROR_SUCCESS || !changes)
        return error;
    error = WriteTemporaryHostsFile(paths.temp, hosts.get(), nullptr, name, dropped);
    if (error != ERROR_SUCCESS)
        return error;
    hosts.reset();
    return ReplaceHostsFile(paths);
}

DWORD InsertUnderLock(const HostsPaths& paths, const HostsFileLock& lock, const char* name,
                      const char* line)
{
    DWORD error = BeginEdit(paths, lock);
    if (error != ERROR_SUCCESS)
        return error;
    UniqueFile hosts;
    error = OpenHostsFile(paths.hosts, &hosts);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return error;
    if (hosts) {
        bool changes = false;
        error = ScanHostsFile(hosts.get(), line, name, &changes);
        if (error != ERROR_SUCCESS || !changes)
            return error;
    }
    bool dropped = false;
    error = WriteTemporaryHostsFile(paths.temp, hosts ? hosts.get() : nullptr, line, name, &dropped);
    if (error != ERROR_SUCCESS)
        return error;
    hosts.reset();
    return ReplaceHostsFile(paths);
}

}  // namespace

DWORD RemoveLoopbackLines(const char* name, DWORD lockTimeoutMs, bool* dropped)
{
    HostsPaths paths;
    const DWORD error = FormHostsPaths(&paths);
    if (error != ERROR_SUCCESS)
        return error;
    HostsFileLock lock(lockTimeoutMs);
    return RetryWhileHeld([&] { return RemoveUnderLock(paths, lock, name, dropped); });
}

// One rewrite, so that a failure anywhere leaves the hosts file as it was:
// the old lines for the name are never gone without the new one in place.
// A missing hosts file is not created beforehand: the copy-back creates it
// with its one line, so a failure leaves no empty file behind.
DWORD InsertLoopbackLine(const char* name, DWORD lockTimeoutMs)
{
    char line[kLineBufferSize];
    if (FormatText(line, sizeof line, kInsertedLineFormat, name) >= sizeof line)
        return kNameTooLongError;

    HostsPaths paths;
    const DWORD error = FormHostsPaths(&paths);
    if (error != ERROR_SUCCESS)
        return error;
    HostsFileLock lock(lockTimeoutMs);
    return RetryWhileHeld([&] { return InsertUnderLock(paths, lock, name, line); });
}

namespace {

// Why a name is refused before any file is touched: longer than
// `cchMost`, or not a host name at all. ERROR_SUCCESS when it is taken.
DWORD CheckName(const char* name, size_t cchMost)
{
    if (StringLengthBounded(name, cchMost + 1) > cchMost)
        return kNameTooLongError;
    return IsAcceptableHostName(name) ? ERROR_SUCCESS : kRefusedNameError;
}

// 1 when a line was removed; 0 otherwise, with *error ERROR_SUCCESS when
// the hosts file was read to its end without finding one.
int ReportRemoval(const char* name, DWORD* error)
{
    *error = CheckName(name, kMaxHostNameLength);
    if (*error != ERROR_SUCCESS)
        return 0;
    bool dropped = false;
    *error = RemoveLoopbackLines(name, kHostsLockTimeoutMs, &dropped);
    return *error == ERROR_SUCCESS && dropped ? 1 : 0;
}

// Each export leaves its code last, once everything it opened is closed.
int Answer(int result, DWORD error)
{
    SetLastError(error);
    return result;
}

}  // namespace

}  // namespace netprep

// 1: the hosts file now holds "127.0.0.1<TAB>name" as its first line, and
// the loopback lines that mentioned the name are gone, in one rewrite, or
// none when it held exactly that already. 0: the hosts file is as it was;
// the name is longer than 500 characters or cannot be a host name
// (IsAcceptableHostName), the default name cannot be formed, the hosts
// file exists but cannot be read or replaced or is UTF-16 text, or
// another edit held the lock for too long.
static int InsertHostNameUnlogged(const char* hostName)
{
    char defaultName[netprep::kHostNameBufferSize];
    DWORD error = ERROR_SUCCESS;
    if (netprep::IsNullOrEmpty(hostName)) {
        error = netprep::FormDefaultHostName(defaultName);
        hostName = defaultName;
    }
    if (error == ERROR_SUCCESS)
        error = netprep::CheckName(hostName, netprep::kMaxInsertedNameLength);
    if (error == ERROR_SUCCESS)
        error = netprep::InsertLoopbackLine(hostName, netprep::kHostsLockTimeoutMs);
    return netprep::Answer(error == ERROR_SUCCESS ? 1 : 0, error);
}

// 1: loopback lines that mention the name were removed and the hosts file
// replaced. 0: no line mentioned it (the file is left as it is), or the
// hosts file is as it was: a name longer than 511 characters or one that
// cannot be a host name, a default name that cannot be formed, a hosts file
// that is missing or cannot be read or replaced, or another edit held the
// lock for too long.
static int RemoveHostNameUnlogged(const char* hostName)
{
    char defaultName[netprep::kHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        const DWORD error = netprep::FormDefaultHostName(defaultName);
        if (error != ERROR_SUCCESS)
            return netprep::Answer(0, error);
        hostName = defaultName;
    }
    DWORD error = ERROR_SUCCESS;
    const int result = netprep::ReportRemoval(hostName, &error);
    return netprep::Answer(result, error);
}

// As RemoveHostName; the default is the bare computer name, without a
// domain, and a computer name longer than 15 characters gives 0.
static int RemoveOldHostNameUnlogged(const char* hostName)
{
    char computerName[netprep::kOldHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        const DWORD error = netprep::ReadComputerName(computerName, sizeof computerName);
        if (error != ERROR_SUCCESS)
            return netprep::Answer(0, error);
        hostName = computerName;
    }
    DWORD error = ERROR_SUCCESS;
    const int result = netprep::ReportRemoval(hostName, &error);
    return netprep::Answer(result, error);
}

// 1: the text is a name InsertHostName takes and not a numeric Internet
// address; so is "255.255.255.255", whose value is the one inet_addr gives
// for failure. Null and "" stand for the default host name, which the
// editing exports take too: 1 on every system, whatever inet_addr("")
// gives there (0 up to Windows XP, INADDR_NONE later).
// 0: inet_addr converts it, or InsertHostName would refuse it (over 500
// characters, a control byte or DEL, blanks alone), so that this check is
// all an installer needs before it inserts.
static int CheckValidHostnameUnlogged(const char* text)
{
    if (netprep::IsNullOrEmpty(text))
        return netprep::Answer(1, ERROR_SUCCESS);
    const DWORD error = netprep::CheckName(text, netprep::kMaxInsertedNameLength);
    if (error != ERROR_SUCCESS)
        return netprep::Answer(0, error);
    const int result = inet_addr(text) == INADDR_NONE ? 1 : 0;
    return netprep::Answer(result, ERROR_SUCCESS);
}

// The exports: each call is logged with the code it leaves.
int NETPREP_API InsertHostName(const char* hostName)
{
    netprep::ExportCall call("InsertHostName", hostName);
    return call.ReturnLeavingCode(InsertHostNameUnlogged(hostName));
}

int NETPREP_API RemoveHostName(const char* hostName)
{
    netprep::ExportCall call("RemoveHostName", hostName);
    return call.ReturnLeavingCode(RemoveHostNameUnlogged(hostName));
}

int NETPREP_API RemoveOldHostName(const char* hostName)
{
    netprep::ExportCall call("RemoveOldHostName", hostName);
    return call.ReturnLeavingCode(RemoveOldHostNameUnlogged(hostName));
}

int NETPREP_API CheckValidHostname(const char* text)
{
    netprep::ExportCall call("CheckValidHostname", text);
    return call.ReturnLeavingCode(CheckValidHostnameUnlogged(text));
}
