; Example installer: an upgrade of the Netmeld product that calls netprep.dll
; in the order a real set-up does, and an uninstaller that undoes its hosts
; file line. Every result goes to a log, one "Export=result" line a call.
;
;   ISCC.exe example.iss           (in installers\inno of the unpacked package)
;
; It takes the package's bin\netprep.dll and the version.txt beside it;
; /DNetprepDll=path\to\netprep.dll names another DLL. /DExampleLog=path moves
; the log (default {%TEMP}\netprep-example.log). The set-up is written to
; Output\netmeld-example-setup.exe.

#ifndef ExampleLog
  #define ExampleLog "{%TEMP}\netprep-example.log"
#endif

[Setup]
AppName=Netmeld example
AppVersion=1.1.0
DefaultDirName={autopf}\Netmeld example
PrivilegesRequired=admin
OutputBaseFilename=netmeld-example-setup
DisableProgramGroupPage=yes
Uninstallable=yes

[Files]
Source: "version.txt"; DestDir: "{app}"

; README: inno-include
#include "netprep.iss"
// README: end
// The include leaves the script in its [Code] section.

var
  Version: String;

function GetModuleHandle(ModuleName: String): THandle;
  external 'GetModuleHandleW@kernel32.dll stdcall';

procedure Logged(const Name: String; Value: String);
begin
  Log(Name + ': ' + Value);
  SaveStringToFile(ExpandConstant('{#ExampleLog}'), Name + '=' + Value + #13#10, True);
end;

procedure LoggedResult(const Name: String; Value: Integer);
begin
  Logged(Name, IntToStr(Value));
end;

// README: inno-version
// Refuses to run over a newer release, before anything is changed.
function InitializeSetup(): Boolean;
var
  VersionFile: String;
begin
  ExtractTemporaryFile('version.txt');
  VersionFile := ExpandConstant('{tmp}\version.txt');
  LoggedResult('GetVersionFromVersionFile', NetprepReadVersionFile(VersionFile, Version));
  Logged('Version', Version);
  Result := NetprepNewerVersionInstalledW('Version', VersionFile) = 0;
  LoggedResult('NewerVersionInstalled', Ord(not Result));
  if not Result then
    SuppressibleMsgBox('A newer Netmeld is installed.', mbCriticalError, MB_OK, IDOK);
end;
// README: end

// README: inno-companions
// The companion programs hold files that this set-up replaces.
procedure StopCompanionPrograms;
begin
  LoggedResult('IsINMClientRunningApps', NetprepIsINMClientRunningApps());
  LoggedResult('StopINMClient95', NetprepStopINMClient95());
  LoggedResult('IsRunningINM95', NetprepIsRunningINM95());
  LoggedResult('StopINM95', NetprepStopINM95());
  LoggedResult('StopINMSwitch', NetprepStopINMSwitch());
  LoggedResult('CloseToolTrayIcon', NetprepCloseToolTrayIcon());
  // StopIPM95 only posts the request; wait up to 10 s for the gateway to go.
  LoggedResult('StopIPM95AndWait', NetprepStopIPM95AndWait(10000));
  LoggedResult('IsRunningIPM95', NetprepIsRunningIPM95());
  // '' arrives as a null pointer: any folder window.
  LoggedResult('IsControlPanelOpen.empty', NetprepIsControlPanelOpenW(''));
  LoggedResult('CloseControlPanel', NetprepCloseControlPanelW('Control Panel'));
end;
// README: end

procedure CurStepChanged(CurStep: TSetupStep);
var
  Valid: Integer;
begin
  if CurStep = ssInstall then begin
    StopCompanionPrograms;
    LoggedResult('RegDBDeleteValue', NetprepRegDBDeleteValueW('SOFTWARE\Quillmere\Setup', 'LegacyPath'));
  end;
  if CurStep = ssPostInstall then begin
    RegWriteStringValue(HKLM, 'SOFTWARE\Quillmere\Setup', 'Version', Version);
    // README: inno-isp
    LoggedResult('PhoneBookExists', NetprepPhoneBookExists());
    LoggedResult('ConfigureISP', NetprepConfigureISPUnattended(WizardForm.Handle));
    // README: end
    LoggedResult('IpLoaded', NetprepIpLoaded());
    LoggedResult('VerifyMicrosoftWinsock', NetprepVerifyMicrosoftWinsock());
    // README: inno-hosts
    LoggedResult('RemoveOldHostName', NetprepRemoveOldHostName('netmeld-old'));
    Valid := NetprepCheckValidHostname('netmeld-gw');
    LoggedResult('CheckValidHostname', Valid);
    if Valid = 1 then
      LoggedResult('InsertHostName', NetprepInsertHostName('netmeld-gw'));
    // README: end
  end;
end;

// README: inno-uninstall
procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then begin
    LoggedResult('un.StopIPM95AndWait', NetprepUninstStopIPM95AndWait(10000));
    LoggedResult('un.RemoveHostName', NetprepUninstRemoveHostName('netmeld-gw'));
    LoggedResult('un.RegDBDeleteValue', NetprepUninstRegDBDeleteValueW('SOFTWARE\Quillmere\Setup', 'Version'));
    NetprepUninstFree;
    // 0 when the DLL is no longer loaded.
    Logged('un.LoadedAfterFree', IntToStr(GetModuleHandle(ExpandConstant('{app}\netprep.dll'))));
  end;
end;
// README: end
