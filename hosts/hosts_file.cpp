// The hosts file exports. Every edit reads the hosts file line by line into
// the temporary hosts file beside it and puts that in place with
// CopyFileBack; the hosts file itself is never opened for writing. Each
// edit holds the machine-wide hosts file lock from the first read to the
// replacement, and first settles what an edit that was ended half way
// through its replacement left (RepairInterruptedReplace).
//
// Each step that fails hands its system error code back as a value, read
// at once where the failing call made it; the exports hand it to their
// ExportCall, which sets it as the last error after every handle is
// closed, so no clean-up can overwrite it.
#include <winsock.h>

#include "frame/bytes.h"
#include "frame/export_call.h"
#include "frame/failure_code.h"
#include "frame/format_text.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "frame/registry.h"
#include "frame/system_function.h"
#include "hosts/copy_back.h"
#include "hosts/hosts_edit.h"
#include "hosts/hosts_lines.h"
#include "hosts/hosts_lock.h"
#include "hosts/hosts_repair.h"
#include "include/netprep.h"

static_assert(netprep::kWholeNames == NETPREP_HOST_WHOLE_NAMES &&
                  netprep::kIpv6Loopback == NETPREP_HOST_IPV6_LOOPBACK,
              "the public rule bits are the line rules' own");

namespace netprep {

namespace {

// The names in the hosts file's folder: the hosts file, the temporary
// hosts file, and the name the hosts file goes aside under while its
// rewrite takes its place on Windows 95 (CopyFileBack), fixed so that the
// next edit finds it, and not a name a user would give a copy of their own.
constexpr const char* kHostsName = "HOSTS";
constexpr const char* kTempName = "HOSTSTMP.TMP";
constexpr const char* kAsideName = "HOSTSOLD.TMP";
// The folder under the Windows directory where the NT family keeps them
// unless its TCP/IP settings name another.
constexpr const char* kHostsFolderNt = "\\SYSTEM32\\DRIVERS\\ETC";
// Where the NT family's TCP/IP settings name the folder of its hosts file.
constexpr const char* kTcpipParametersKeyPath = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr const char* kDataBasePathValueName = "DataBasePath";

// The default host name of InsertHostName and RemoveHostName; 511
// characters at most.
constexpr DWORD kHostNameBufferSize = 512;
// RemoveOldHostName's default is the bare computer name, 15 characters at
// most, as older releases formed it.
constexpr DWORD kOldHostNameBufferSize = 16;
// "127.0.0.1", a tab, the name and a line feed fill at most the line buffer.
constexpr size_t kMaxInsertedNameLength = kLineBufferSize - 12;
constexpr const char* kInsertedLineFormat = "127.0.0.1\t%s\n";
// With IPv6 loopback lines, the same name after "::1" on a second line.
constexpr const char* kInsertedLinesFormat = "127.0.0.1\t%s\n::1\t%s\n";
constexpr size_t kInsertedLinesSize = 2 * kLineBufferSize;

// Windows 95 keeps the TCP/IP domain here; the NT family never reads it.
constexpr const char* kTcpipKeyPath = "SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP";
constexpr const char* kDomainValueName = "Domain";

// A name (given or formed) too long for a hosts line.
constexpr DWORD kNameTooLongError = ERROR_BUFFER_OVERFLOW;
// A name that cannot be a host name (IsAcceptableHostName).
constexpr DWORD kRefusedNameError = ERROR_INVALID_NAME;
// A hosts file saved as UTF-16, which an edit of bytes would tear apart.
constexpr DWORD kUtf16HostsFileError = ERROR_INVALID_DATA;

bool IsNullOrEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

bool JoinPath(char* joined, const char* folder, const char* name)
{
    return FormatText(joined, kHostsPathSize, "%s\\%s", folder, name) < kHostsPathSize;
}

using GetSystemWindowsDirectoryAFunction = UINT(WINAPI*)(LPSTR, UINT);
using ExpandEnvironmentStringsAFunction = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
using FindFirstFileAFunction = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
using FindCloseFunction = BOOL(WINAPI*)(HANDLE);

// The machine's Windows directory in `folder` (kHostsPathSize bytes). On a
// Remote Desktop server GetWindowsDirectoryA gives a program not marked as
// aware of it a folder of the user's own; GetSystemWindowsDirectoryA
// (Windows 2000 and later) always gives the machine's.
DWORD ReadWindowsDirectory(char* folder)
{
    const auto systemWindowsDirectory =
        FindKernelFunction<GetSystemWindowsDirectoryAFunction>("GetSystemWindowsDirectoryA");
    const UINT cch = systemWindowsDirectory != nullptr ? systemWindowsDirectory(folder, kHostsPathSize)
                                                       : GetWindowsDirectoryA(folder, kHostsPathSize);
    if (cch == 0)
        return FailureCode(ERROR_PATH_NOT_FOUND);
    return cch < kHostsPathSize ? ERROR_SUCCESS : ERROR_FILENAME_EXCED_RANGE;
}

// The folder the NT family's resolver reads its hosts file from when the
// TCP/IP settings name one (DataBasePath, usually
// "%SystemRoot%\System32\drivers\etc"), expanded, in `folder`
// (kHostsPathSize bytes), without a trailing backslash. False when the value
// is missing, not a string, too long, or does not name an existing folder:
// the fixed folder is used then.
bool ReadDataBaseFolder(char* folder)
{
    const auto expand = FindKernelFunction<ExpandEnvironmentStringsAFunction>("ExpandEnvironmentStringsA");
    UniqueKey key;
    if (expand == nullptr || OpenSetupKey(key.put(), kTcpipParametersKeyPath, nullptr) != ERROR_SUCCESS)
        return false;
    char stored[kHostsPathSize];
    DWORD type = 0;
    DWORD cbStored = sizeof stored - 1;
    if (RegQueryValueExA(key.get(), kDataBasePathValueName, nullptr, &type, reinterpret_cast<BYTE*>(stored),
                         &cbStored) != ERROR_SUCCESS ||
        (type != REG_EXPAND_SZ && type != REG_SZ))
        return false;
    // Stored without its terminator, the text ends with the data.
    stored[cbStored < sizeof stored ? cbStored : sizeof stored - 1] = '\0';
    const DWORD cchExpanded = expand(stored, folder, kHostsPathSize);
    if (cchExpanded == 0 || cchExpanded > kHostsPathSize || folder[0] == '\0')
        return false;
    size_t cchFolder = StringLength(folder);
    while (cchFolder > 0 && folder[cchFolder - 1] == '\\')
        folder[--cchFolder] = '\0';
    const DWORD attributes = GetFileAttributesA(folder);
    return cchFolder > 0 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Gives `path`, the hosts file's path, which ends in kHostsName in any
// case, the hosts file's own name as the folder spells it ("hosts",
// "Hosts"), kept when it is replaced: a case-keeping file system would
// otherwise carry the name the library spells from then on. Unchanged when
// there is none yet.
void SpellHostsPath(char* path)
{
    const auto findFirst = FindKernelFunction<FindFirstFileAFunction>("FindFirstFileA");
    const auto findClose = FindKernelFunction<FindCloseFunction>("FindClose");
    if (findFirst == nullptr || findClose == nullptr)
        return;
    WIN32_FIND_DATAA found;
    const HANDLE search = findFirst(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    found.cFileName[MAX_PATH - 1] = '\0';
    const size_t cchPath = StringLength(path);
    const size_t cchName = StringLength(kHostsName);
    if (lstrcmpiA(found.cFileName, kHostsName) == 0 && cchPath >= cchName)
        CopyBytes(path + cchPath - cchName, found.cFileName, cchName);
    findClose(search);
}

}  // namespace

DWORD FormHostsPaths(HostsPaths* paths, bool spelled)
{
    char folder[kHostsPathSize];
    const bool windows95 = IsWindows95Family();
    if (windows95 || !ReadDataBaseFolder(folder)) {
        char windowsDirectory[kHostsPathSize];
        const DWORD error = ReadWindowsDirectory(windowsDirectory);
        if (error != ERROR_SUCCESS)
            return error;
        if (FormatText(folder, kHostsPathSize, "%s%s", windowsDirectory, windows95 ? "" : kHostsFolderNt) >=
            kHostsPathSize)
            return ERROR_FILENAME_EXCED_RANGE;
    }
    if (!JoinPath(paths->hosts, folder, kHostsName) || !JoinPath(paths->temp, folder, kTempName) ||
        !JoinPath(paths->aside, folder, kAsideName))
        return ERROR_FILENAME_EXCED_RANGE;
    if (spelled)
        SpellHostsPath(paths->hosts);
    return ERROR_SUCCESS;
}

namespace {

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
        return FailureCode(kNameTooLongError);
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
// itself, and notes which file it is. On failure the code tells a hosts
// file that does not exist (ERROR_FILE_NOT_FOUND, `identity` then says
// so) from one that exists but cannot be read (a sharing violation, no
// access), which must never be taken for an empty one.
//
// The file stays open without write sharing while the edit reads it and
// writes its rewrite: another program's write then fails, as it would on
// any file in use, where it would otherwise land in a file about to be
// replaced and vanish with it. One that has the file open for writing
// already makes this open fail as a hold, waited out like any other.
// Delete sharing lets the NT family's rename replace it; Windows 95 knows
// none, and its edits close the file before their renames.
DWORD OpenHostsFile(const char* path, UniqueFile* hosts, FileIdentity* identity)
{
    *identity = FileIdentity();
    const DWORD share = IsWindows95Family() ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE;
    hosts->reset(CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                             nullptr));
    if (!*hosts)
        return FailureCode(ERROR_OPEN_FAILED);
    const DWORD error = NoteFileIdentity(hosts->get(), identity);
    if (error != ERROR_SUCCESS)
        hosts->reset();
    return error;
}

// Creates the temporary hosts file anew. Whatever has its name is deleted
// first and never opened: where an administrator loosened the folder, a
// hard link planted under the name would make an elevated edit write into
// the link's target, and clearing its attributes would change the target's.
// Deleting a link takes away the name alone. A leftover that refuses to go
// (read-only) is cleared and deleted only when it has no other name; else
// the creation fails (ERROR_FILE_EXISTS) and nothing is written.
HANDLE CreateTemporaryHostsFile(const char* tempPath)
{
    if (!DeleteFileA(tempPath) && GetLastError() == ERROR_ACCESS_DENIED) {
        FileIdentity leftover;
        if (NoteFileIdentityAt(tempPath, &leftover) == ERROR_SUCCESS && leftover.exists &&
            leftover.links == 1) {
            SetFileAttributesA(tempPath, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(tempPath);
        }
    }
    return CreateFileA(tempPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The code for a line copy that did not finish: the byte layer's code of
// the read, write or seek that failed.
DWORD LineCopyError(LineCopyResult result, ByteFileError error)
{
    switch (result) {
    case LineCopyResult::kCopied:
        return ERROR_SUCCESS;
    case LineCopyResult::kOutOfMemory:
        return ERROR_NOT_ENOUGH_MEMORY;
    case LineCopyResult::kSourceCannotSeek:
        return error != kByteFileOk ? error : ERROR_SEEK_ON_DEVICE;
    case LineCopyResult::kReadFailed:
        return error != kByteFileOk ? error : ERROR_READ_FAULT;
    case LineCopyResult::kWriteFailed:
        return error != kByteFileOk ? error : ERROR_WRITE_FAULT;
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
DWORD ScanHostsFile(HANDLE hosts, const char* firstLine, const char* name, unsigned rules, bool* changes)
{
    ByteFileError error = kByteFileOk;
    const LineScanResult scan = ScanHostsLines(hosts, firstLine, name, rules, &error);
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
        return error != kByteFileOk ? error : ERROR_SEEK_ON_DEVICE;
    case LineScanResult::kReadFailed:
        return error != kByteFileOk ? error : ERROR_READ_FAULT;
    }
    return ERROR_INVALID_FUNCTION;
}

// Writes the temporary hosts file: `firstLine` when not null, then the
// lines of `hosts` (none when it is null) without the loopback lines that
// mention `dropName`. A temporary hosts file that did not receive every
// byte is deleted, since it is of no use to anyone, and its code returned.
// On the NT family the file is written through to the disk on the handle
// that wrote it, and *written is its identity; on Windows 95 the
// replacement does both once the file is closed.
DWORD WriteTemporaryHostsFile(const char* tempPath, HANDLE hosts, const char* firstLine,
                              const char* dropName, unsigned rules, bool* dropped, FileIdentity* written)
{
    UniqueFile temp(CreateTemporaryHostsFile(tempPath));
    if (!temp)
        return FailureCode(ERROR_OPEN_FAILED);
    unsigned long long cbWritten = 0;
    ByteFileError copyError = kByteFileOk;
    const LineCopyResult copied =
        CopyHostsLines(hosts, temp.get(), firstLine, dropName, dropped, &cbWritten, rules, &copyError);
    DWORD error = LineCopyError(copied, copyError);
    if (error == ERROR_SUCCESS)
        error = WrittenFileHolds(temp.get(), cbWritten);
    if (error == ERROR_SUCCESS && !IsWindows95Family())
        error = FlushWrittenFile(temp.get(), written);
    if (!CloseHandle(temp.release()) && error == ERROR_SUCCESS)
        error = FailureCode(ERROR_WRITE_FAULT);
    if (error != ERROR_SUCCESS)
        DeleteFileA(tempPath);
    return error;
}

// Whether a refused replacement is another program's hold, waited out as
// one: a sharing or lock violation; ERROR_UNABLE_TO_REMOVE_REPLACED, which
// Windows gives when a program holds the hosts file open without delete
// sharing (a virus scanner, a C runtime reader); and, on the NT family, an
// access refusal on a hosts file that is not read-only, which is how its
// rename answers while another program has the file open.
bool IsHoldAtReplace(DWORD error, const char* hostsPath)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        error == ERROR_UNABLE_TO_REMOVE_REPLACED)
        return true;
    if (error != ERROR_ACCESS_DENIED || IsWindows95Family())
        return false;
    const DWORD attributes = GetFileAttributesA(hostsPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// Puts the temporary hosts file in place, provided the hosts file is still
// the one read into it (`read`; CopyFileBack checks). On success it has
// become the hosts file, so none is left. When the copy-back fails the
// temporary hosts file stays: it is the only copy of the edit. Whatever a
// replacement that failed half way left under the aside name is settled
// at once, as the next edit would. *held: the failure is a hold, or
// another program changed the hosts file, and the edit may be made again.
DWORD ReplaceHostsFile(const HostsPaths& paths, UniqueFile* hosts, const FileIdentity& read,
                       const FileIdentity& written, bool* held)
{
    char hostsPath[kHostsPathSize];
    lstrcpynA(hostsPath, paths.hosts, kHostsPathSize);
    SpellHostsPath(hostsPath);
    const CopyBack copied = CopyFileBack(paths.temp, hostsPath, paths.aside, &read, hosts, &written);
    if (copied.outcome == kCopiedBack)
        return ERROR_SUCCESS;
    hosts->reset();
    *held = IsHoldAtReplace(copied.code, hostsPath);
    RepairInterruptedReplace(hostsPath, paths.aside);
    return copied.code;
}

// Checks the lock and, unless *settled says it was done under this hold
// already, settles an interrupted replacement: the lock's code when it
// could not be had, or that of the call that could not settle the hosts
// file (a hold on the aside file is tried again with the rest). A try
// that fails later leaves nothing to settle: the replacement settles its
// own failure.
DWORD BeginEdit(const HostsPaths& paths, const HostsFileLock& lock, bool* settled)
{
    if (!lock.held())
        return lock.error();
    if (*settled)
        return ERROR_SUCCESS;
    const DWORD error = RepairInterruptedReplace(paths.hosts, paths.aside);
    *settled = error == ERROR_SUCCESS;
    return error;
}

// Another program (a virus scanner, a hosts-file monitor) may hold the
// hosts file, or the temporary or aside file, for a moment, or write the
// hosts file while an edit reads it. An edit that meets such a hold (a
// sharing or lock violation, or one its replacement tells of) is made
// again from the start, its lock kept, after a pause that grows from 20 ms
// to 500 ms, until the bound has passed since the first try; then it gives
// the hold's code. A failed try leaves the hosts file as it was, so another
// is safe. Any other failure (access denied to a read-only file, a full
// disk) is final at once.
template <typename Edit>
DWORD RetryWhileHeld(Edit edit)
{
    const DWORD boundMs = HostsHoldBoundMs();
    const DWORD started = GetTickCount();
    DWORD pauseMs = 20;
    for (;;) {
        bool held = false;
        const DWORD error = edit(&held);
        if (!held && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return error;
        const DWORD waitedMs = GetTickCount() - started;
        if (waitedMs >= boundMs)
            return error;
        const DWORD leftMs = boundMs - waitedMs;
        Sleep(pauseMs < leftMs ? pauseMs : leftMs);
        pauseMs = pauseMs < 250 ? pauseMs * 2 : 500;
    }
}

DWORD RemoveUnderLock(const HostsPaths& paths, const HostsFileLock& lock, bool* settled,
                      const char* name, unsigned rules, bool* dropped, bool* held)
{
    *dropped = false;
    DWORD error = BeginEdit(paths, lock, settled);
    if (error != ERROR_SUCCESS)
        return error;
    UniqueFile hosts;
    FileIdentity read;
    error = OpenHostsFile(paths.hosts, &hosts, &read);
    if (error != ERROR_SUCCESS)
        return error;
    bool changes = false;
    error = ScanHostsFile(hosts.get(), nullptr, name, rules, &changes);
    if (error != ERROR_SUCCESS || !changes)
        return error;
    FileIdentity written;
    error = WriteTemporaryHostsFile(paths.temp, hosts.get(), nullptr, name, rules, dropped, &written);
    if (error != ERROR_SUCCESS)
        return error;
    return ReplaceHostsFile(paths, &hosts, read, written, held);
}

// A hosts file that is missing when the edit reads it stays so until the
// edit's own takes the name: one that another program creates meanwhile
// is never replaced, but read by the next try.
DWORD InsertUnderLock(const HostsPaths& paths, const HostsFileLock& lock, bool* settled,
                      const char* name, unsigned rules, const char* lines, bool* held)
{
    DWORD error = BeginEdit(paths, lock, settled);
    if (error != ERROR_SUCCESS)
        return error;
    UniqueFile hosts;
    FileIdentity read;
    error = OpenHostsFile(paths.hosts, &hosts, &read);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return error;
    if (hosts) {
        bool changes = false;
        error = ScanHostsFile(hosts.get(), lines, name, rules, &changes);
        if (error != ERROR_SUCCESS || !changes)
            return error;
    }
    bool dropped = false;
    FileIdentity written;
    error = WriteTemporaryHostsFile(paths.temp, hosts ? hosts.get() : nullptr, lines, name, rules, &dropped,
                                    &written);
    if (error != ERROR_SUCCESS)
        return error;
    return ReplaceHostsFile(paths, &hosts, read, written, held);
}

DWORD RemoveHeld(const HostsPaths& paths, const HostsFileLock& lock, bool settled, const char* name,
                 unsigned rules, bool* dropped)
{
    return RetryWhileHeld(
        [&](bool* held) { return RemoveUnderLock(paths, lock, &settled, name, rules, dropped, held); });
}

// One rewrite, so that a failure anywhere leaves the hosts file as it was:
// the old lines for the name are never gone without the new one in place.
// A missing hosts file is not created beforehand: the copy-back creates it
// with its one line, so a failure leaves no empty file behind.
// With IPv6 loopback lines, the two lines go first together.
DWORD InsertHeld(const HostsPaths& paths, const HostsFileLock& lock, bool settled, const char* name,
                 unsigned rules)
{
    char lines[kInsertedLinesSize];
    const size_t cchLines = (rules & kIpv6Loopback) != 0
                                ? FormatText(lines, sizeof lines, kInsertedLinesFormat, name, name)
                                : FormatText(lines, kLineBufferSize, kInsertedLineFormat, name);
    if (cchLines >= kLineBufferSize * ((rules & kIpv6Loopback) != 0 ? 2 : 1))
        return kNameTooLongError;
    return RetryWhileHeld(
        [&](bool* held) { return InsertUnderLock(paths, lock, &settled, name, rules, lines, held); });
}

}  // namespace

DWORD RemoveLoopbackLines(const char* name, unsigned rules, DWORD lockTimeoutMs, bool* dropped)
{
    *dropped = false;
    // Spelled as the folder spells the hosts file only when it is replaced.
    HostsPaths paths;
    const DWORD error = FormHostsPaths(&paths, false);
    if (error != ERROR_SUCCESS)
        return error;
    HostsFileLock lock(lockTimeoutMs);
    return RemoveHeld(paths, lock, false, name, rules, dropped);
}

DWORD InsertLoopbackLine(const char* name, unsigned rules, DWORD lockTimeoutMs)
{
    HostsPaths paths;
    const DWORD error = FormHostsPaths(&paths, false);
    if (error != ERROR_SUCCESS)
        return error;
    HostsFileLock lock(lockTimeoutMs);
    return InsertHeld(paths, lock, false, name, rules);
}

namespace {

// The rules the hosts exports of this process use (kWholeNames,
// kIpv6Loopback); none until SetHostNameRules sets them. Each export reads
// them once, so a change from another thread never mixes two sets in one
// edit.
LONG volatile g_hostNameRules = 0;

unsigned CurrentHostNameRules() { return static_cast<unsigned>(g_hostNameRules); }

// Whether a name can stand as host-name fields: a '#' would begin the
// comment, where no name counts.
bool HasNoHash(const char* name) { return FindByte(name, '#', StringLength(name)) == nullptr; }

// Why a name is refused before any file is touched: longer than
// `cchMost`, or not a host name at all; with whole names, also a name
// with a '#', which no line could mention. ERROR_SUCCESS when it is taken.
DWORD CheckName(const char* name, size_t cchMost, unsigned rules)
{
    if (StringLengthBounded(name, cchMost + 1) > cchMost)
        return kNameTooLongError;
    if (!IsAcceptableHostName(name))
        return kRefusedNameError;
    return (rules & kWholeNames) == 0 || HasNoHash(name) ? ERROR_SUCCESS : kRefusedNameError;
}

// Where an edit of the exports works: null, or a lock its caller holds
// over the hosts file the paths name, with the hosts file settled under it.
struct HeldHosts {
    const HostsPaths& paths;
    const HostsFileLock& lock;
};

// 1 when a line was removed; 0 otherwise, with *error ERROR_SUCCESS when
// the hosts file was read to its end without finding one.
int ReportRemoval(const char* name, unsigned rules, const HeldHosts* held, DWORD* error)
{
    *error = CheckName(name, kMaxHostNameLength, rules);
    if (*error != ERROR_SUCCESS)
        return 0;
    bool dropped = false;
    *error = held != nullptr ? RemoveHeld(held->paths, held->lock, true, name, rules, &dropped)
                             : RemoveLoopbackLines(name, rules, kHostsLockTimeoutMs, &dropped);
    return *error == ERROR_SUCCESS && dropped ? 1 : 0;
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
static int InsertHostNameFor(netprep::ExportCall& call, const char* hostName, unsigned rules,
                             const netprep::HeldHosts* held = nullptr)
{
    char defaultName[netprep::kHostNameBufferSize];
    DWORD error = ERROR_SUCCESS;
    if (netprep::IsNullOrEmpty(hostName)) {
        error = netprep::FormDefaultHostName(defaultName);
        hostName = defaultName;
    }
    if (error == ERROR_SUCCESS)
        error = netprep::CheckName(hostName, netprep::kMaxInsertedNameLength, rules);
    if (error == ERROR_SUCCESS && held != nullptr)
        error = netprep::InsertHeld(held->paths, held->lock, true, hostName, rules);
    else if (error == ERROR_SUCCESS)
        error = netprep::InsertLoopbackLine(hostName, rules, netprep::kHostsLockTimeoutMs);
    return call.Return(error == ERROR_SUCCESS ? 1 : 0, error);
}

// 1: loopback lines that mention the name were removed and the hosts file
// replaced. 0: no line mentioned it (the file is left as it is), or the
// hosts file is as it was: a name longer than 511 characters or one that
// cannot be a host name, a default name that cannot be formed, a hosts file
// that is missing or cannot be read or replaced, or another edit held the
// lock for too long.
static int RemoveHostNameFor(netprep::ExportCall& call, const char* hostName, unsigned rules,
                             const netprep::HeldHosts* held = nullptr)
{
    char defaultName[netprep::kHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        const DWORD error = netprep::FormDefaultHostName(defaultName);
        if (error != ERROR_SUCCESS)
            return call.Return(0, error);
        hostName = defaultName;
    }
    DWORD error = ERROR_SUCCESS;
    const int result = netprep::ReportRemoval(hostName, rules, held, &error);
    return call.Return(result, error);
}

// As RemoveHostName; the default is the bare computer name, without a
// domain, and a computer name longer than 15 characters gives 0.
static int RemoveOldHostNameFor(netprep::ExportCall& call, const char* hostName, unsigned rules)
{
    char computerName[netprep::kOldHostNameBufferSize];
    if (netprep::IsNullOrEmpty(hostName)) {
        const DWORD error = netprep::ReadComputerName(computerName, sizeof computerName);
        if (error != ERROR_SUCCESS)
            return call.Return(0, error);
        hostName = computerName;
    }
    DWORD error = ERROR_SUCCESS;
    const int result = netprep::ReportRemoval(hostName, rules, nullptr, &error);
    return call.Return(result, error);
}

// 1: the text is a name InsertHostName takes and not a numeric Internet
// address; so is "255.255.255.255", whose value is the one inet_addr gives
// for failure. Null and "" stand for the default host name, which the
// editing exports take too: 1 on every system, whatever inet_addr("")
// gives there (0 up to Windows XP, INADDR_NONE later).
// 0: inet_addr converts it, or InsertHostName would refuse it (over 500
// characters, a control byte or DEL, blanks alone; with whole names, a
// '#'), so that this check is all an installer needs before it inserts.
static int CheckValidHostnameFor(netprep::ExportCall& call, const char* text, unsigned rules)
{
    if (netprep::IsNullOrEmpty(text))
        return call.Return(1, ERROR_SUCCESS);
    const DWORD error = netprep::CheckName(text, netprep::kMaxInsertedNameLength, rules);
    if (error != ERROR_SUCCESS)
        return call.Return(0, error);
    const int result = inet_addr(text) == INADDR_NONE ? 1 : 0;
    return call.Return(result, ERROR_SUCCESS);
}

// The exports: each call is logged with the code it leaves and the rules
// it used.
int NETPREP_API InsertHostName(const char* hostName)
{
    const unsigned rules = netprep::CurrentHostNameRules();
    netprep::ExportCall call("InsertHostName", hostName);
    call.Setting("rules", netprep::HostNameRulesText(rules));
    return InsertHostNameFor(call, hostName, rules);
}

int NETPREP_API RemoveHostName(const char* hostName)
{
    const unsigned rules = netprep::CurrentHostNameRules();
    netprep::ExportCall call("RemoveHostName", hostName);
    call.Setting("rules", netprep::HostNameRulesText(rules));
    return RemoveHostNameFor(call, hostName, rules);
}

int NETPREP_API RemoveOldHostName(const char* hostName)
{
    const unsigned rules = netprep::CurrentHostNameRules();
    netprep::ExportCall call("RemoveOldHostName", hostName);
    call.Setting("rules", netprep::HostNameRulesText(rules));
    return RemoveOldHostNameFor(call, hostName, rules);
}

int NETPREP_API CheckValidHostname(const char* text)
{
    const unsigned rules = netprep::CurrentHostNameRules();
    netprep::ExportCall call("CheckValidHostname", text);
    call.Setting("rules", netprep::HostNameRulesText(rules));
    return CheckValidHostnameFor(call, text, rules);
}

// Sets the rules of the hosts exports for the whole process and returns
// those it replaced; -1 and ERROR_INVALID_PARAMETER for a bit it does not
// know, with the rules left as they were.
int NETPREP_API SetHostNameRules(int flags)
{
    netprep::ExportCall call("SetHostNameRules");
    call.Number(flags);
    if ((static_cast<unsigned>(flags) & ~netprep::kAllHostNameRules) != 0)
        return call.Return(-1, ERROR_INVALID_PARAMETER);
    const LONG was = InterlockedExchange(&netprep::g_hostNameRules, flags);
    return call.Succeed(static_cast<int>(was));
}

int netprep::InsertHostNameUnderLock(const HostsPaths& paths, const HostsFileLock& lock, const char* hostName,
                                     unsigned rules)
{
    ExportCall call("InsertHostName", hostName);
    call.Setting("rules", HostNameRulesText(rules));
    const HeldHosts held{paths, lock};
    return InsertHostNameFor(call, hostName, rules, &held);
}

int netprep::RemoveHostNameUnderLock(const HostsPaths& paths, const HostsFileLock& lock, const char* hostName,
                                     unsigned rules)
{
    ExportCall call("RemoveHostName", hostName);
    call.Setting("rules", HostNameRulesText(rules));
    const HeldHosts held{paths, lock};
    return RemoveHostNameFor(call, hostName, rules, &held);
}
