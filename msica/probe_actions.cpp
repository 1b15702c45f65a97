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
// NewerVersionInstalled(NETPREP_VERSION_VALUE, NETPREP_VERSION_FILE), set
// only when NETPREP_VERSION_FILE is.
extern "C" UINT __stdcall NetprepProbes(MSIHANDLE install)
{
    SetUnattendedMode(1);
    static const char kAction[] = "NetprepProbes";
    SetResult(install, kAction, "IpLoaded()", "NETPREP_IPLOADED", IpLoaded());
    SetResult(install, kAction, "VerifyMicrosoftWinsock()", "NETPREP_WINSOCK",
              VerifyMicrosoftWinsock());
    SetResult(install, kAction, "PhoneBookExists()", "NETPREP_PHONEBOOK", PhoneBookExists());

    char valueName[kValueSize];
    char versionFile[kValueSize];
    if (!ReadProperty(install, "NETPREP_VERSION_VALUE", valueName, sizeof valueName) ||
        !ReadProperty(install, "NETPREP_VERSION_FILE", versionFile, sizeof versionFile)) {
        LogLine(install, "%s: NETPREP_VERSION_VALUE or NETPREP_VERSION_FILE is over %lu characters;"
                " NETPREP_NEWER not set", kAction, static_cast<unsigned long>(kValueSize - 1));
    } else if (versionFile[0] != '\0') {
        char call[2 * kValueSize + 48];
        FormatText(call, sizeof call, "NewerVersionInstalled(\"%s\", \"%s\")", valueName, versionFile);
        SetResult(install, kAction, call, "NETPREP_NEWER",
                  NewerVersionInstalled(valueName, versionFile));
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
