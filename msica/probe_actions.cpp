// Immediate actions that run in the installing user's session: the probes,
// whose answers become properties for conditions, and the stop of the
// companion programs before files are replaced. Neither changes anything a
// rollback could undo.
#include "include/netprep.h"
#include "msica/msi_log.h"

namespace netprep {

namespace {

constexpr DWORD kValueSize = 600;

// Sets `property` to the result in decimal and logs the call.
void SetResult(MSIHANDLE install, const char* action, const char* call, const char* property,
               int result)
{
    const DWORD code = GetLastError();
    char text[16];
    FormatText(text, sizeof text, "%d", result);
    MsiSetPropertyA(install, property, text);
    LogCall(install, action, call, result, code);
}

}  // namespace

}  // namespace netprep

using namespace netprep;

// NETPREP_IPLOADED, NETPREP_WINSOCK, NETPREP_PHONEBOOK: the results of
// IpLoaded, VerifyMicrosoftWinsock and PhoneBookExists. NETPREP_NEWER:
// NewerVersionInstalledW(NETPREP_VERSION_VALUE, NETPREP_VERSION_FILE), set
// only when NETPREP_VERSION_FILE is. The file's property is formatted
// first, so "[SourceDir]version.txt" or "[INSTALLDIR]version.txt" names
// the file; the fragment runs this after CostFinalize, where directory
// properties are resolved. Both are read in Unicode, so a version file
// under a user's profile is found whatever characters its path holds.
extern "C" UINT __stdcall NetprepProbes(MSIHANDLE install)
{
    SetUnattendedMode(1);
    static const char kAction[] = "NetprepProbes";
    SetResult(install, kAction, "IpLoaded()", "NETPREP_IPLOADED", IpLoaded());
    SetResult(install, kAction, "VerifyMicrosoftWinsock()", "NETPREP_WINSOCK",
              VerifyMicrosoftWinsock());
    SetResult(install, kAction, "PhoneBookExists()", "NETPREP_PHONEBOOK", PhoneBookExists());

    wchar_t valueName[kValueSize];
    wchar_t versionFile[kValueSize];
    if (!ReadPropertyW(install, L"NETPREP_VERSION_VALUE", valueName, kValueSize) ||
        !ReadPropertyW(install, L"NETPREP_VERSION_FILE", versionFile, kValueSize)) {
        LogLine(install, "%s: NETPREP_VERSION_VALUE or NETPREP_VERSION_FILE is over %lu characters;"
                " NETPREP_NEWER not set", kAction, static_cast<unsigned long>(kValueSize - 1));
        return ERROR_SUCCESS;
    }
    if (versionFile[0] == L'\0')
        return ERROR_SUCCESS;
    // The record keeps its own copy of the text: the result may go where
    // the text was.
    UniqueMsiHandle record(MsiCreateRecord(0));
    DWORD cchFile = kValueSize;
    const UINT formatted = record && MsiRecordSetStringW(record.get(), 0, versionFile) == ERROR_SUCCESS
                               ? MsiFormatRecordW(install, record.get(), versionFile, &cchFile)
                               : static_cast<UINT>(ERROR_OUTOFMEMORY);
    if (formatted != ERROR_SUCCESS) {
        LogLine(install, "%s: NETPREP_VERSION_FILE cannot be formatted (code %u, %lu characters at most);"
                " NETPREP_NEWER not set", kAction, formatted, static_cast<unsigned long>(kValueSize - 1));
        return ERROR_SUCCESS;
    }
    // A path left relative ([SourceDir] not resolved: the source was not
    // looked for, as in maintenance mode) would be read from wherever the
    // installer runs.
    const bool fullPath = (versionFile[0] != L'\0' && versionFile[1] == L':' && versionFile[2] == L'\\') ||
                          (versionFile[0] == L'\\' && versionFile[1] == L'\\');
    if (!fullPath) {
        LogLine(install, "%s: NETPREP_VERSION_FILE is not a full path once formatted; NETPREP_NEWER not set",
                kAction);
        return ERROR_SUCCESS;
    }
    const int result = NewerVersionInstalledW(valueName, versionFile);
    const DWORD code = GetLastError();
    char text[16];
    FormatText(text, sizeof text, "%d", result);
    MsiSetPropertyA(install, "NETPREP_NEWER", text);
    LogCallW(install, kAction, "NewerVersionInstalledW", valueName, versionFile, result, code);
    return ERROR_SUCCESS;
}

// Scheduled by the fragment when NETPREP_NEWER is 1 on a first install:
// ends the installation before it changes anything, with the reason in the
// log (and on the screen when the installation has one).
extern "C" UINT __stdcall NetprepRefuseNewer(MSIHANDLE install)
{
    LogLine(install, "NetprepRefuseNewer: a newer version is installed (NETPREP_NEWER = 1); the"
            " installation stops");
    UniqueMsiHandle record(MsiCreateRecord(0));
    if (record) {
        MsiRecordSetStringA(record.get(), 0, "A newer version of [ProductName] is installed.");
        MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR),
                          record.get());
    }
    return ERROR_INSTALL_FAILURE;
}

// Asks each companion program to close, so that none holds a file the
// installation replaces. What was not running is no failure.
extern "C" UINT __stdcall NetprepStopCompanions(MSIHANDLE install)
{
    SetUnattendedMode(1);
    static const char kAction[] = "NetprepStopCompanions";
    struct Stop {
        const char* call;
        int (NETPREP_API* function)();
    };
    static const Stop kStops[] = {
        {"StopIPM95()", StopIPM95},
        {"StopINM95()", StopINM95},
        {"StopINMSwitch()", StopINMSwitch},
        {"StopINMClient95()", StopINMClient95},
        {"CloseToolTrayIcon()", CloseToolTrayIcon},
    };
    for (const Stop& stop : kStops) {
        const int result = stop.function();
        LogCall(install, kAction, stop.call, result, GetLastError());
    }
    return ERROR_SUCCESS;
}
