; The least an Inno Setup script needs to call netprep.dll: ISCC.exe skeleton.iss
[Setup]
AppName=Netmeld
AppVersion=1.1.0
DefaultDirName={autopf}\Netmeld
PrivilegesRequired=admin
OutputBaseFilename=skeleton-setup
DisableProgramGroupPage=yes

[Files]
Source: "version.txt"; DestDir: "{app}"
#include "netprep.iss"

function InitializeSetup(): Boolean;
begin
  ExtractTemporaryFile('version.txt');
  Result := NetprepNewerVersionInstalledW('Version', ExpandConstant('{tmp}\version.txt')) = 0;
  if not Result then
    SuppressibleMsgBox('A newer Netmeld is installed.', mbCriticalError, MB_OK, IDOK);
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    RegWriteStringValue(HKLM32, 'SOFTWARE\Quillmere\Setup', 'Version', '{#SetupSetting("AppVersion")}');
    NetprepSetHostNameRules(NETPREP_HOST_WHOLE_NAMES or NETPREP_HOST_IPV6_LOOPBACK);
    NetprepReport('InsertHostName', NetprepInsertHostName('netmeld-gw'));
  end;
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then begin
    NetprepUninstSetHostNameRules(NETPREP_HOST_WHOLE_NAMES or NETPREP_HOST_IPV6_LOOPBACK);
    NetprepReport('RemoveHostName', NetprepUninstRemoveHostName('netmeld-gw'));
    NetprepUninstRegDBDeleteValueW('SOFTWARE\Quillmere\Setup', 'Version');
    NetprepUninstFree;
  end;
end;
