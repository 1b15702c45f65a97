// The hosts file exports. Every edit reads the hosts file line by line into
// the temporary hosts file beside it and puts that in place with
// CopyFileBack; the hosts file itself is never opened for writing. Each
// edit holds the machine-wide hosts file lock from the first read to the
// replacement, and first settles what an edit that was ended half way
// through its replacement left (RepairInterruptedReplace).
#include <winsock.h>

#include "frame/export_call.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "frame/registry.h"
#include "hosts/copy_back.h"
#include "hosts/hosts_edit.h"
#include "hosts/hosts_lines.h"
#include "hosts/hosts_lock.h"
#include "hosts/hosts_repair.h"
#include "hosts/text_stream.h"
#include "include/netprep.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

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

bool IsNullOrEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

bool JoinPath(char* joined, const char* folder, const char* suffix)
{
    const int cch = snprintf(joined, kPathBufferSize, "%s%s", folder, suffix);
    return cch > 0 && static_cast<UINT>(cch) < kPathBufferSize;
}

bool FormHostsPaths(HostsPaths* paths)
{
    char windowsDirectory[kPathBufferSize];
    const UINT cch = GetWindowsDirectoryA(windowsDirectory, kPathBufferSize);
    if (cch == 0 || cch >= kPathBufferSize)
        return false;
    const bool windows95 = IsWindows95Family();
    return JoinPath(paths->hosts, windowsDirectory, windows95 ? kHostsSuffix95 : kHostsSuffixNt) &&
           JoinPath(paths->temp, windowsDirectory, windows95 ? kTempSuffix95 : kTempSuffixNt) &&
           JoinPath(paths->aside, windowsDirectory, windows95 ? kAsideSuffix95 : kAsideSuffixNt);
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

// Reads the computer name into `name` (`cbName` bytes). False when it
// cannot be read or does not fit.
bool ReadComputerName(char* name, DWORD cbName)
{
    DWORD cchName = cbName;
    if (!GetComputerNameA(name, &cchName) || cchName >= cbName)
        return false;
    name[cchName] = '\0';
    return true;
}

// The computer name, and on Windows 95 "." and the TCP/IP domain after it
// when one is set. False when the computer name cannot be read, and when
// the name would be longer than 511 characters: it is refused rather than
// cut, since a cut name could match other machines' lines.
bool FormDefaultHostName(char* name)
{
    if (!ReadComputerName(name, kHostNameBufferSize))
        return false;
    if (!IsWindows95Family())
        return true;

    UniqueKey key;
    if (OpenSetupKey(key.put(), kTcpipKeyPath, nullptr) != ERROR_SUCCESS)
        return true;
    char domain[kLineBufferSize];
    DWORD cbDomain = sizeof domain;
    const LONG result = QueryKeyValue(key.get(), kDomainValueName, domain, &cbDomain);
    if (result == ERROR_MORE_DATA)
        return false;
    if (result != ERROR_SUCCESS)
        return true;
    // The text ends at its terminator, or at the data's end when it was
    // stored without one.
    const void* terminator = memchr(domain, '\0', cbDomain);
    const size_t cchDomain =
        terminator != nullptr ? static_cast<const char*>(terminator) - domain : cbDomain;
    if (cchDomain == 0)
        return true;
    const size_t cchName = strlen(name);
    if (cchName + 1 + cchDomain >= kHostNameBufferSize)
        return false;
    name[cchName] = '.';
    memcpy(name + cchName + 1, domain, cchDomain);
    name[cchName + 1 + cchDomain] = '\0';
    return true;
}

// Opens the hosts file for CopyHostsLines, which applies the text rules
// itself. *missing tells a hosts file that does not exist from one that
// exists but cannot be read (locked, no access), which must never be taken
// for an empty one.
FILE* OpenHostsFile(const char* path, bool* missing)
{
    FILE* hosts = fopen(path, "rb");
    *missing = hosts == nullptr && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES &&
               GetLastError() == ERROR_FILE_NOT_FOUND;
    return hosts;
}

// Creates the temporary hosts file, or empties the one an earlier edit
// left, as a binary stream: CopyHostsLines writes each line feed as CR LF
// itself. An edit ended just before its replacement leaves the file with
// the hosts file's attributes, and CREATE_ALWAYS refuses an existing
// hidden or system file unless asked for the same attributes: they are
// cleared first, or one such leftover would block every later edit.
FILE* CreateTemporaryHostsFile(const char* tempPath)
{
    SetFileAttributesA(tempPath, FILE_ATTRIBUTE_NORMAL);
    UniqueFile file(CreateFileA(tempPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_WRONLY | _O_BINARY);
    if (descriptor == -1)
        return nullptr;
    // The descriptor owns the handle now.
    file.release();
    FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

// Writes the temporary hosts file: `firstLine` when not null, then the
// lines of `hosts` (none when it is null) without the loopback lines that
// mention `dropName`. A temporary hosts file that did not receive every
// byte is deleted, since it is of no use to anyone, and false returned.
bool WriteTemporaryHostsFile(const char* tempPath, FILE* hosts, const char* firstLine,
                             const char* dropName, bool* dropped)
{
    // The 32-bit DLL scans 16 bytes at a time only where that is safe.
    AllowSse2Scans(SystemAllowsSse2());
    UniqueStream temp(CreateTemporaryHostsFile(tempPath));
    if (!temp)
        return false;
    unsigned long long cbWritten = 0;
    bool complete = CopyHostsLines(hosts, temp.get(), firstLine, dropName, dropped,
                                   &cbWritten) == LineCopyResult::kCopied &&
                    FlushedFileHolds(temp.get(), cbWritten);
    complete = fclose(temp.release()) == 0 && complete;
    if (!complete)
        DeleteFileA(tempPath);
    return complete;
}

// Puts the temporary hosts file in place: on success it has become the
// hosts file, so none is left. When the copy-back fails the temporary hosts
// file stays: it is the only copy of the edit. Whatever a replacement that
// failed half way left under the aside name is settled at once, as the next
// edit would.
bool ReplaceHostsFile(const HostsPaths& paths)
{
    if (CopyFileBack(paths.temp, paths.hosts, paths.aside) == kCopiedBack)
        return true;
    RepairInterruptedReplace(paths.hosts, paths.aside);
    return false;
}

// Takes the lock and settles an interrupted replacement. False when the
// lock could not be had or the hosts file could not be settled.
bool BeginEdit(const HostsPaths& paths, HostsFileLock& lock)
{
    return lock.held() && RepairInterruptedReplace(paths.hosts, paths.aside);
}

}  // namespace

Rewrite RemoveLoopbackLines(const char* name, DWORD lockTimeoutMs, bool* dropped)
{
    HostsPaths paths;
    if (!FormHostsPaths(&paths))
        return Rewrite::kFailed;
    HostsFileLock lock(lockTimeoutMs);
    if (!BeginEdit(paths, lock))
        return Rewrite::kFailed;
    bool missing = false;
    UniqueStream hosts(OpenHostsFile(paths.hosts, &missing));
    if (!hosts)
        return missing ? Rewrite::kHostsMissing : Rewrite::kFailed;
    if (!WriteTemporaryHostsFile(paths.temp, hosts.get(), nullptr, name, dropped))
        return Rewrite::kFailed;
    hosts.reset();
    return ReplaceHostsFile(paths) ? Rewrite::kReplaced : Rewrite::kFailed;
}

// One rewrite, so that a failure anywhere leaves the hosts file as it was:
// the old lines for the name are never gone without the new one in place.
// A missing hosts file is not created beforehand: the copy-back creates it
// with its one line, so a failure leaves no empty file behind.
bool InsertLoopbackLine(const char* name, DWORD lockTimeoutMs)
{
    char line[kLineBufferSize];
    const int cchLine = snprintf(line, sizeof line, kInsertedLineFormat, name);
    if (cchLine <= 0 || static_cast<size_t>(cchLine) >= sizeof line)
        return false;

    HostsPaths paths;
    if (!FormHostsPaths(&paths))
        return false;
    HostsFileLock lock(lockTimeoutMs);
    if (!BeginEdit(paths, lock))
        return false;
    bool missing = false;
    UniqueStream hosts(OpenHostsFile(paths.hosts, &missing));
    if (!hosts && !missing)
        return false;
    bool dropped = false;
    if (!WriteTemporaryHostsFile(paths.temp, hosts.get(), line, name, &dropped))
        return false;
    hosts.reset();
    return ReplaceHostsFile(paths);
}

namespace {

// A name longer than a line buffer, or one that cannot be a host name, is
// refused before any file is touched.
int ReportRemoval(const char* name)
{
    if (strlen(name) > kMaxHostNameLength || !IsAcceptableHostName(name))
        return 0;
    bool dropped = false;
    return RemoveLoopbackLines(name, kHostsLockTimeoutMs, &dropped) == Rewrite::kReplaced && dropped
               ? 1
               : 0;
}

}  // namespace

}  // namespace netprep

// 1: the hosts file now holds "127.0.0.1<TAB>name" as its first line, and
// the loopback lines that mentioned the name are gone, in one rewrite.
// 0: the hosts file is as it was; the name is longer than 500 characters
// or cannot be a host name (IsAcceptableHostName), the default name cannot
// be formed, the hosts file exists but cannot be read or replaced, or
// another edit held the lock for too long.
static int InsertHostNameUnlogged(const char* hostName)
{
    char defaultName[netprep::kHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        if (!netprep::FormDefaultHostName(defaultName))
            return 0;
        hostName = defaultName;
    }
    if (strlen(hostName) > netprep::kMaxInsertedNameLength || !netprep::IsAcceptableHostName(hostName))
        return 0;
    return netprep::InsertLoopbackLine(hostName, netprep::kHostsLockTimeoutMs) ? 1 : 0;
}

// 1: loopback lines that mention the name were removed and the hosts file
// replaced. 0: no line mentioned it (the file is still rewritten), or the
// hosts file is as it was: a name longer than 511 characters or one that
// cannot be a host name, a default name that cannot be formed, a hosts file
// that is missing or cannot be read or replaced, or another edit held the
// lock for too long.
static int RemoveHostNameUnlogged(const char* hostName)
{
    char defaultName[netprep::kHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        if (!netprep::FormDefaultHostName(defaultName))
            return 0;
        hostName = defaultName;
    }
    return netprep::ReportRemoval(hostName);
}

// As RemoveHostName; the default is the bare computer name, without a
// domain, and a computer name longer than 15 characters gives 0.
static int RemoveOldHostNameUnlogged(const char* hostName)
{
    char computerName[netprep::kOldHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        if (!netprep::ReadComputerName(computerName, sizeof computerName))
            return 0;
        hostName = computerName;
    }
    return netprep::ReportRemoval(hostName);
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
        return 1;
    if (strlen(text) > netprep::kMaxInsertedNameLength || !netprep::IsAcceptableHostName(text))
        return 0;
    return inet_addr(text) == INADDR_NONE ? 1 : 0;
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
