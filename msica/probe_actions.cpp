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
// only when NETPREP_VERSION_FILE is. Both are read in Unicode, so a version
// file under a user's profile is found whatever characters its path holds.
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
    } else if (versionFile[0] != L'\0') {
        const int result = NewerVersionInstalledW(valueName, versionFile);
        const DWORD code = GetLastError();
        char text[16];
        FormatText(text, sizeof text, "%d", result);
        MsiSetPropertyA(install, "NETPREP_NEWER", text);
        LogCallW(install, kAction, "NewerVersionInstalledW", valueName, versionFile, result, code);
    }
    return ERROR_SUCCESS;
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
