// The version file's first line and its comparison with the installed
// version recorded under the set-up key.
#include "frame/bytes.h"
#include "frame/export_call.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "frame/registry.h"
#include "frame/wide_text.h"
#include "include/netprep.h"
#include "version/version_compare.h"

namespace netprep {

namespace {

constexpr const char* kSetupKeyPath = "SOFTWARE\\Quillmere\\Setup";
// The installed-version value's data.
constexpr DWORD kInstalledVersionSize = 512;

// Left for a version file that gives no version: one that holds not a
// single character, or a device or a pipe.
constexpr DWORD kUnusableVersionFile = ERROR_BAD_FORMAT;

// Shared reading and writing, so a version file that another program
// holds open, even for writing, still reads. (Not shared deleting:
// Windows 95 refuses the flag.)
constexpr DWORD kVersionFileSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The longest path the system opens: MAX_PATH characters with the
// terminator, and for a Unicode path in the "\\?\" form the 32,767 a
// system path can hold. A longer one is refused here: some systems pass a
// path on cut (Wine opened an 11-character name from one of 65,547), and
// the version read would be another file's.
constexpr size_t kMostPathChars = MAX_PATH - 1;
constexpr size_t kMostExtendedPathChars = 32767;

bool IsExtendedPath(const wchar_t* path)
{
    return path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\';
}

// Opens the version file for reading into `file`. Returns ERROR_SUCCESS or
// the system's code; ERROR_FILENAME_EXCED_RANGE for a path longer than
// the system takes; for a Unicode path on Windows 95 also kNoAnsiSpelling.
DWORD OpenVersionFile(const char* path, UniqueFile& file)
{
    if (StringLengthBounded(path, kMostPathChars + 1) > kMostPathChars)
        return ERROR_FILENAME_EXCED_RANGE;
    *file.put() = CreateFileA(path, GENERIC_READ, kVersionFileSharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file ? ERROR_SUCCESS : GetLastError();
}

DWORD OpenVersionFile(const wchar_t* path, UniqueFile& file)
{
    const size_t cchMost = !IsWindows95Family() && IsExtendedPath(path) ? kMostExtendedPathChars : kMostPathChars;
    if (WideStringLengthBounded(path, cchMost + 1) > cchMost)
        return ERROR_FILENAME_EXCED_RANGE;
    if (IsWindows95Family()) {
        AnsiText ansiPath;
        const DWORD code = ansiPath.Convert(path);
        return code == ERROR_SUCCESS ? OpenVersionFile(ansiPath.get(), file) : code;
    }
    *file.put() = WideCreateFile(path, GENERIC_READ, kVersionFileSharing, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL);
    return file ? ERROR_SUCCESS : GetLastError();
}

// Reads the first line of the version file, LF included when it fits, into
// `line` (kVersionLineSize bytes). Returns ERROR_SUCCESS, or why not: the
// system's code when the file cannot be opened or read, and
// kUnusableVersionFile when it is not a disk file or holds not a single
// character; `line` is then not to be used.
template <typename Char>
DWORD ReadVersionFile(const Char* path, char* line)
{
    UniqueFile file;
    const DWORD openCode = OpenVersionFile(path, file);
    if (openCode != ERROR_SUCCESS)
        return openCode;
    // A device or a pipe is never read: "CON" would wait for the user to
    // type a line, and a pipe for its writer, with the installer blocked.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return kUnusableVersionFile;
    char raw[kVersionLineReadSize];
    DWORD cbRaw = 0;
    while (cbRaw < sizeof raw) {
        DWORD cbRead = 0;
        if (!ReadFile(file.get(), raw + cbRaw, sizeof raw - cbRaw, &cbRead, nullptr))
            return GetLastError();
        if (cbRead == 0)
            break;
        cbRaw += cbRead;
    }
    return TakeFirstTextLine(raw, cbRaw, line) ? ERROR_SUCCESS : kUnusableVersionFile;
}

// Stores the version string, `cchVersion` bytes of `line`, and its
// terminator: as they are, or in Unicode as the ANSI code page reads them
// (never more characters than bytes, so it fits as the bytes do).
void StoreVersion(char* destination, const char* line, size_t cchVersion)
{
    CopyBytes(destination, line, cchVersion);
    destination[cchVersion] = '\0';
}

void StoreVersion(wchar_t* destination, const char* line, size_t cchVersion)
{
    const int cchWide = cchVersion > 0
                            ? MultiByteToWideChar(CP_ACP, 0, line, static_cast<int>(cchVersion),
                                                  destination, static_cast<int>(kVersionLineSize - 1))
                            : 0;
    destination[cchWide] = L'\0';
}

// Both forms of GetVersionFromVersionFile.
template <typename Char>
int GetVersion(ExportCall& call, Char* destination, const Char* versionFilePath)
{
    if (destination == nullptr || versionFilePath == nullptr)
        return call.Return(0, ERROR_INVALID_PARAMETER);
    char line[kVersionLineSize];
    const DWORD code = ReadVersionFile(versionFilePath, line);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    StoreVersion(destination, line, VersionStringLength(line));
    return call.Succeed(1);
}

// Both forms of NewerVersionInstalled. The value is read as the ANSI form
// reads it, so both compare the same bytes.
template <typename Char>
int CompareWithInstalled(ExportCall& call, const Char* valueName, const Char* versionFilePath)
{
    if (versionFilePath == nullptr)
        return call.Return(0, ERROR_INVALID_PARAMETER);

    char installed[kInstalledVersionSize];
    DWORD cbInstalled = sizeof installed;
    {
        UniqueKey key;
        const LONG openCode = OpenSetupKey(key.put(), kSetupKeyPath, nullptr);
        if (openCode != ERROR_SUCCESS)
            return call.Return(0, static_cast<DWORD>(openCode));
        const LONG queryCode = QueryKeyValue(key.get(), valueName, installed, &cbInstalled);
        if (queryCode != ERROR_SUCCESS)
            return call.Return(0, static_cast<DWORD>(queryCode));
    }
    const size_t cchInstalled = InstalledVersionLength(installed, cbInstalled);
    if (cchInstalled == 0)
        return call.Succeed(0);

    char line[kVersionLineSize];
    const DWORD code = ReadVersionFile(versionFilePath, line);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    return call.Succeed(
        InstalledVersionIsNewer(installed, cchInstalled, line, VersionStringLength(line)) ? 1 : 0);
}

}  // namespace

}  // namespace netprep

// 1: the version string (the first line without its line end) has been
// copied into `destination`, at most 512 bytes with its zero byte. 0: the
// file cannot be opened (the system's code; a path of more than 259
// characters, ERROR_FILENAME_EXCED_RANGE), is a device or a pipe, or holds
// no character (ERROR_BAD_FORMAT), or an argument is null
// (ERROR_INVALID_PARAMETER); `destination` is then left as it was.
int NETPREP_API GetVersionFromVersionFile(char* destination, const char* versionFilePath)
{
    netprep::ExportCall call("GetVersionFromVersionFile");
    call.Buffer(destination).Text(versionFilePath);
    return netprep::GetVersion(call, destination, versionFilePath);
}

// As GetVersionFromVersionFile, with a Unicode path (up to 32,767
// characters in the "\\?\" form on the NT family); `destination` holds
// 512 wide characters and receives the version string as the ANSI code page
// reads the file's bytes. On Windows 95 a path that the code page cannot
// spell gives 0 and ERROR_NO_UNICODE_TRANSLATION.
int NETPREP_API GetVersionFromVersionFileW(wchar_t* destination, const wchar_t* versionFilePath)
{
    netprep::ExportCall call("GetVersionFromVersionFileW");
    call.Buffer(destination).Text(versionFilePath);
    return netprep::GetVersion(call, destination, versionFilePath);
}

// 1: the installed version (value `valueName` of the set-up key; null or ""
// for the unnamed value) sorts after the version file's. 0: it does not
// (ERROR_SUCCESS, also for an empty installed version), or the key, the
// value or the version file cannot be read (the registry's or the system's
// code; a value name over 16,383 characters or a path longer than
// GetVersionFromVersionFile takes, ERROR_FILENAME_EXCED_RANGE; a
// device or a pipe, ERROR_BAD_FORMAT), or the path is null
// (ERROR_INVALID_PARAMETER). The version file is only opened once an
// installed version is found.
int NETPREP_API NewerVersionInstalled(const char* valueName, const char* versionFilePath)
{
    netprep::ExportCall call("NewerVersionInstalled", valueName, versionFilePath);
    return netprep::CompareWithInstalled(call, valueName, versionFilePath);
}

// As NewerVersionInstalled, with a Unicode value name and path. The
// installed value and the version file compare as the ANSI form compares
// them. On Windows 95 a name or path that the ANSI code page cannot spell
// gives 0 and ERROR_NO_UNICODE_TRANSLATION, when it comes to be used.
int NETPREP_API NewerVersionInstalledW(const wchar_t* valueName, const wchar_t* versionFilePath)
{
    netprep::ExportCall call("NewerVersionInstalledW", valueName, versionFilePath);
    return netprep::CompareWithInstalled(call, valueName, versionFilePath);
}
