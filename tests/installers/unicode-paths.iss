; A set-up that reads a version file under a folder whose name the ANSI code
; page 1252 cannot spell, and deletes a value of such a name, through the
; Unicode declarations of netprep.iss; it installs nothing. Each result goes
; to C:\netprep-inno-unicode-paths.log as NAME=VALUE. Built and run by
; scripts/test-installers.sh, which makes the folder, the version file
; (1.1.0) and the values first. The file is UTF-8 with a BOM, so ISCC reads
; the names as they are.
[Setup]
AppName=netprep Unicode paths
AppVersion=1.0
DefaultDirName={autopf}\netprep-unicode-paths
PrivilegesRequired=admin
OutputBaseFilename=unicode-paths
Uninstallable=no

#include "netprep.iss"

[Code]
const
  Folder = 'C:\netprep-ユーザー Ελληνικά 😀';
  CallLog = 'C:\netprep-inno-unicode-paths.log';

procedure Logged(const Name: String; Value: String);
begin
  SaveStringToFile(CallLog, Name + '=' + Value + #13#10, True);
end;

function InitializeSetup(): Boolean;
var
  Version: String;
begin
  Logged('GetVersionFromVersionFile', IntToStr(NetprepReadVersionFile(Folder + '\version.txt', Version)));
  Logged('Version', Version);
  Logged('NewerVersionInstalled',
         IntToStr(NetprepNewerVersionInstalledW('Version', Folder + '\version.txt')));
  Logged('NewerVersionInstalled.UnicodeName',
         IntToStr(NetprepNewerVersionInstalledW('Versión ユーザー', Folder + '\version.txt')));
  Logged('RegDBDeleteValue',
         IntToStr(NetprepRegDBDeleteValueW('SOFTWARE\Quillmere\Setup', 'Versión ユーザー')));
  // Nothing to install: the calls were the test.
  Result := False;
end;
