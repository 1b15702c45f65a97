// The version file's first line and its comparison with the installed
// version recorded under the set-up key.
#include "frame/bytes.h"
#include "frame/export_call.h"
#include "frame/handles.h"
#include "frame/registry.h"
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

// Reads the first line of the version file, LF included when it fits, into
// `line` (kVersionLineSize bytes). Returns ERROR_SUCCESS, or why not: the
// system's code when the file cannot be opened or read, and
// kUnusableVersionFile when it is not a disk file or holds not a single
// character; `line` is then not to be used.
DWORD ReadVersionFile(const char* path, char* line)
{
    // Shared reading and writing, so a version file that another program
    // holds open, even for writing, still reads. (Not shared deleting:
    // Windows 95 refuses the flag.)
    UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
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

}  // namespace

}  // namespace netprep

// 1: the version string (the first line without its line end) has been
// copied into `destination`, at most 512 bytes with its zero byte. 0: the
// file cannot be opened (the system's code), is a device or a pipe, or holds
// no character (ERROR_BAD_FORMAT), or an argument is null
// (ERROR_INVALID_PARAMETER); `destination` is then left as it was.
int NETPREP_API GetVersionFromVersionFile(char* destination, const char* versionFilePath)
{
    netprep::ExportCall call("GetVersionFromVersionFile");
    call.Buffer(destination).Text(versionFilePath);
    if (destination == nullptr || versionFilePath == nullptr)
        return call.Return(0, ERROR_INVALID_PARAMETER);
    char line[netprep::kVersionLineSize];
    const DWORD code = netprep::ReadVersionFile(versionFilePath, line);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    const size_t cchVersion = netprep::VersionStringLength(line);
    netprep::CopyBytes(destination, line, cchVersion);
    destination[cchVersion] = '\0';
    return call.Succeed(1);
}

// 1: the installed version (value `valueName` of the set-up key; null or ""
// for the unnamed value) sorts after the version file's. 0: it does not
// (ERROR_SUCCESS, also for an empty installed version), or the key, the
// value or the version file cannot be read (the registry's or the system's
// code; a value name over 16,383 characters, ERROR_FILENAME_EXCED_RANGE; a
// device or a pipe, ERROR_BAD_FORMAT), or the path is null
// (ERROR_INVALID_PARAMETER). The version file is only opened once an
// installed version is found.
int NETPREP_API NewerVersionInstalled(const char* valueName, const char* versionFilePath)
{
    netprep::ExportCall call("NewerVersionInstalled", valueName, versionFilePath);
    if (versionFilePath == nullptr)
        return call.Return(0, ERROR_INVALID_PARAMETER);

    char installed[netprep::kInstalledVersionSize];
    DWORD cbInstalled = sizeof installed;
    {
        netprep::UniqueKey key;
        const LONG openCode = netprep::OpenSetupKey(key.put(), netprep::kSetupKeyPath, nullptr);
        if (openCode != ERROR_SUCCESS)
            return call.Return(0, static_cast<DWORD>(openCode));
        const LONG queryCode = netprep::QueryKeyValue(key.get(), valueName, installed, &cbInstalled);
        if (queryCode != ERROR_SUCCESS)
            return call.Return(0, static_cast<DWORD>(queryCode));
    }
    const size_t cchInstalled = netprep::InstalledVersionLength(installed, cbInstalled);
    if (cchInstalled == 0)
        return call.Succeed(0);

    char line[netprep::kVersionLineSize];
    const DWORD code = netprep::ReadVersionFile(versionFilePath, line);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    return call.Succeed(netprep::InstalledVersionIsNewer(installed, cchInstalled, line,
                                                         netprep::VersionStringLength(line))
                            ? 1
                            : 0);
}
