// A custom action that always fails: scheduled as a deferred action after
// netprep's own, it makes the installer roll the installation back. Given
// a line in its data, it first appends it to the hosts file, as another
// program (or the user) writing to the hosts file between netprep's edit
// and a later failure would.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

namespace {

void Log(MSIHANDLE install, const char* text)
{
    const MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, text);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

void AppendToHostsFile(MSIHANDLE install, const char* line)
{
    char path[MAX_PATH + 32];
    const UINT cch = GetWindowsDirectoryA(path, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    lstrcatA(path, "\\system32\\drivers\\etc\\hosts");
    const HANDLE hosts = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hosts == INVALID_HANDLE_VALUE) {
        Log(install, "msifail: the hosts file cannot be opened to append a line");
        return;
    }
    DWORD written = 0;
    WriteFile(hosts, line, lstrlenA(line), &written, nullptr);
    WriteFile(hosts, "\r\n", 2, &written, nullptr);
    CloseHandle(hosts);
    Log(install, "msifail: a line appended to the hosts file");
}

}  // namespace

extern "C" UINT __stdcall FailInstall(MSIHANDLE install)
{
    char line[512];
    DWORD cch = sizeof line;
    if (MsiGetPropertyA(install, "CustomActionData", line, &cch) == ERROR_SUCCESS && line[0] != '\0')
        AppendToHostsFile(install, line);
    Log(install, "msifail: failing the installation on purpose");
    return ERROR_INSTALL_FAILURE;
}
