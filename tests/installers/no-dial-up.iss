; Recording the ISP account that NmSetup.ini names, on a machine without
; Dial-Up Networking, through netprep.iss's NetprepConfigureISPUnattended.
; Silent (/SILENT or /VERYSILENT), the include has switched unattended mode
; on: the call answers 0 with the loader's code at once, no box opens, and
; the reason goes to the setup log (/LOG). Run by hand, the box
; "Dial-Up Networking is not installed." shows and waits for an answer.
; Installs nothing; the result goes to C:\netprep-inno-no-dial-up.log as
; ConfigureISP=VALUE. Built and run by scripts/test-installers.sh, which
; writes NmSetup.ini and keeps every RASAPI32.DLL from loading.
[Setup]
AppName=netprep without Dial-Up Networking
AppVersion=1.0
DefaultDirName={autopf}\netprep-no-dial-up
PrivilegesRequired=admin
OutputBaseFilename=no-dial-up
Uninstallable=no

#include "netprep.iss"

[Code]
function InitializeSetup(): Boolean;
begin
  SaveStringToFile('C:\netprep-inno-no-dial-up.log',
                   'ConfigureISP=' + IntToStr(NetprepConfigureISPUnattended(0)) + #13#10, False);
  // Nothing to install: the call was the test.
  Result := False;
end;
