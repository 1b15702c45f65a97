// A custom action that always fails: scheduled as a deferred action after
// netprep's own, it makes the installer roll the installation back.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

extern "C" UINT __stdcall FailInstall(MSIHANDLE install)
{
    const MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, "msifail: failing the installation on purpose");
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
    return ERROR_INSTALL_FAILURE;
}
