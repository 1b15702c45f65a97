; netprep.iss: calls netprep.dll from an Inno Setup script.
;
;   #define NetprepDll "path\to\netprep.dll"   ; optional (see below)
;   #include "netprep.iss"
;
; The include adds two [Files] entries: netprep.dll for the set-up's
; "files:" calls (extracted to {tmp}, never installed by that entry) and
; netprep.dll installed into {app}, which the uninstaller calls.
;
; Two sets of declarations, one per export:
;   InsertHostName(...)        during set-up (files:netprep.dll, setuponly)
;   UninstRemoveHostName(...)  during uninstallation ({app}\netprep.dll,
;                              uninstallonly delayload); call
;                              NetprepUninstFree before the uninstaller
;                              deletes {app}\netprep.dll.
; Every call is cdecl: the exports leave their arguments for the caller to
; remove. Strings are AnsiString (8-bit ANSI, what the DLL reads); every
; result is an Integer.
;
; What Inno Setup does to the arguments:
;   - An empty AnsiString ('') reaches the DLL as a null pointer. There is
;     no way to pass an empty string: IsControlPanelOpen('') and
;     CloseControlPanel('') mean "any folder window", never "a folder window
;     with an empty title"; InsertHostName('') and RemoveHostName('') mean
;     the default host name (as "" would); NewerVersionInstalled('', ...)
;     reads the unnamed value (as "" would); RegDBDeleteValue(Key, '')
;     deletes nothing, where "" would delete the key's unnamed value.
;   - GetVersionFromVersionFile writes up to 512 bytes into its first
;     argument. Call NetprepReadVersionFile instead: it allocates the buffer
;     and cuts the text at the first #0.
;   - StopIPM95 posts its request and returns at once: the mail gateway may
;     still be running. NetprepStopIPM95AndWait waits for it.
;   - ConfigureISP shows a dialog when NmSetup.ini names no entry, unless
;     the DLL is in unattended mode, which this include switches on when
;     the set-up or the uninstaller runs silently (/SILENT, /VERYSILENT):
;     no export then shows a box or a dialog. NetprepConfigureISPUnattended
;     never shows it either.
;   - NetprepReport(Name, Result), called right after an export, writes a
;     failing call's code and the system's text for it into the setup log;
;     the wrappers below call it themselves.

; The DLL the set-up carries, read when the script is compiled. Unless the
; script or the command line (/DNetprepDll=...) names one, it is the
; package's own bin\netprep.dll, two folders above this file, and failing
; that netprep.dll beside the script being compiled.
#ifndef NetprepDll
  #if FileExists(AddBackslash(__DIR__) + "..\..\bin\netprep.dll")
    #define NetprepDll AddBackslash(__DIR__) + "..\..\bin\netprep.dll"
  #else
    #define NetprepDll "netprep.dll"
  #endif
#endif

[Files]
Source: "{#NetprepDll}"; Flags: dontcopy
Source: "{#NetprepDll}"; DestDir: "{app}"; Flags: ignoreversion

[Code]
const
  // NetprepStopIPM95AndWait: the mail gateway still runs after the limit.
  NETPREP_STILL_RUNNING = -1;
  // NetprepConfigureISPUnattended: NmSetup.ini names no entry; not called.
  NETPREP_NO_UNATTENDED_ENTRY = -2;

// ---- During set-up -----------------------------------------------------------

function CheckValidHostname(Text: AnsiString): Integer;
  external 'CheckValidHostname@files:netprep.dll cdecl setuponly';
function CloseControlPanel(WindowTitle: AnsiString): Integer;
  external 'CloseControlPanel@files:netprep.dll cdecl setuponly';
function CloseToolTrayIcon: Integer;
  external 'CloseToolTrayIcon@files:netprep.dll cdecl setuponly';
function ConfigureISP(Window: HWND): Integer;
  external 'ConfigureISP@files:netprep.dll cdecl setuponly';
function GetVersionFromVersionFile(Destination: AnsiString; VersionFilePath: AnsiString): Integer;
  external 'GetVersionFromVersionFile@files:netprep.dll cdecl setuponly';
function InsertHostName(HostName: AnsiString): Integer;
  external 'InsertHostName@files:netprep.dll cdecl setuponly';
function IpLoaded: Integer;
  external 'IpLoaded@files:netprep.dll cdecl setuponly';
function IsControlPanelOpen(WindowTitle: AnsiString): Integer;
  external 'IsControlPanelOpen@files:netprep.dll cdecl setuponly';
function IsINMClientRunningApps: Integer;
  external 'IsINMClientRunningApps@files:netprep.dll cdecl setuponly';
function IsRunningINM95: Integer;
  external 'IsRunningINM95@files:netprep.dll cdecl setuponly';
function IsRunningIPM95: Integer;
  external 'IsRunningIPM95@files:netprep.dll cdecl setuponly';
function NewerVersionInstalled(ValueName: AnsiString; VersionFilePath: AnsiString): Integer;
  external 'NewerVersionInstalled@files:netprep.dll cdecl setuponly';
function PhoneBookExists: Integer;
  external 'PhoneBookExists@files:netprep.dll cdecl setuponly';
function RegDBDeleteValue(KeyPath: AnsiString; ValueName: AnsiString): Integer;
  external 'RegDBDeleteValue@files:netprep.dll cdecl setuponly';
function RemoveHostName(HostName: AnsiString): Integer;
  external 'RemoveHostName@files:netprep.dll cdecl setuponly';
function RemoveOldHostName(HostName: AnsiString): Integer;
  external 'RemoveOldHostName@files:netprep.dll cdecl setuponly';
function StopINM95: Integer;
  external 'StopINM95@files:netprep.dll cdecl setuponly';
function StopINMClient95: Integer;
  external 'StopINMClient95@files:netprep.dll cdecl setuponly';
function StopINMSwitch: Integer;
  external 'StopINMSwitch@files:netprep.dll cdecl setuponly';
function StopIPM95: Integer;
  external 'StopIPM95@files:netprep.dll cdecl setuponly';
function VerifyMicrosoftWinsock: Integer;
  external 'VerifyMicrosoftWinsock@files:netprep.dll cdecl setuponly';
function SetUnattendedMode(On: Integer): Integer;
  external 'SetUnattendedMode@files:netprep.dll cdecl setuponly';

// ---- During uninstallation ----------------------------------------------------

function UninstCheckValidHostname(Text: AnsiString): Integer;
  external 'CheckValidHostname@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstCloseControlPanel(WindowTitle: AnsiString): Integer;
  external 'CloseControlPanel@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstCloseToolTrayIcon: Integer;
  external 'CloseToolTrayIcon@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstConfigureISP(Window: HWND): Integer;
  external 'ConfigureISP@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstGetVersionFromVersionFile(Destination: AnsiString; VersionFilePath: AnsiString): Integer;
  external 'GetVersionFromVersionFile@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstInsertHostName(HostName: AnsiString): Integer;
  external 'InsertHostName@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstIpLoaded: Integer;
  external 'IpLoaded@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstIsControlPanelOpen(WindowTitle: AnsiString): Integer;
  external 'IsControlPanelOpen@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstIsINMClientRunningApps: Integer;
  external 'IsINMClientRunningApps@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstIsRunningINM95: Integer;
  external 'IsRunningINM95@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstIsRunningIPM95: Integer;
  external 'IsRunningIPM95@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstNewerVersionInstalled(ValueName: AnsiString; VersionFilePath: AnsiString): Integer;
  external 'NewerVersionInstalled@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstPhoneBookExists: Integer;
  external 'PhoneBookExists@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstRegDBDeleteValue(KeyPath: AnsiString; ValueName: AnsiString): Integer;
  external 'RegDBDeleteValue@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstRemoveHostName(HostName: AnsiString): Integer;
  external 'RemoveHostName@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstRemoveOldHostName(HostName: AnsiString): Integer;
  external 'RemoveOldHostName@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstStopINM95: Integer;
  external 'StopINM95@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstStopINMClient95: Integer;
  external 'StopINMClient95@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstStopINMSwitch: Integer;
  external 'StopINMSwitch@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstStopIPM95: Integer;
  external 'StopIPM95@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstVerifyMicrosoftWinsock: Integer;
  external 'VerifyMicrosoftWinsock@{app}\netprep.dll cdecl uninstallonly delayload';
function UninstSetUnattendedMode(On: Integer): Integer;
  external 'SetUnattendedMode@{app}\netprep.dll cdecl uninstallonly delayload';


// ---- Wrappers ------------------------------------------------------------------

// Call right after an export, before anything else: when the export left a
// last-error code other than 0 (see the guide's "When a call fails"), writes
// the export, its result, the code and the system's text for it into the
// setup log. Returns the code.
function NetprepReport(const ExportName: String; ExportResult: Integer): Integer;
begin
  Result := DLLGetLastError();
  if Result <> 0 then
    Log(Format('netprep: %s = %d, error %d: %s',
               [ExportName, ExportResult, Result, SysErrorMessage(Result)]));
end;

// In a silent installation no export may show a box or a dialog: each one
// that would have answers 0 with its code instead. Event attributes let the
// script keep its own InitializeSetup and InitializeUninstall.
<event('InitializeSetup')>
function NetprepInitializeSetup: Boolean;
begin
  if WizardSilent then
    NetprepReport('SetUnattendedMode', SetUnattendedMode(1));
  Result := True;
end;

<event('InitializeUninstall')>
function NetprepInitializeUninstall: Boolean;
begin
  if UninstallSilent then
    NetprepReport('SetUnattendedMode', UninstSetUnattendedMode(1));
  Result := True;
end;

// The destination of GetVersionFromVersionFile is a 512-byte buffer that the
// script must own: Buffer holds 512 characters plus Pascal's own terminator.
function NetprepCutAtNul(const Buffer: AnsiString): String;
var
  Nul: Integer;
begin
  Nul := Pos(#0, Buffer);
  if Nul > 0 then
    Result := Copy(Buffer, 1, Nul - 1)
  else
    Result := Buffer;
end;

// 1 and the version file's first line in Version; 0 and '' when the file
// cannot be read or is empty.
function NetprepReadVersionFile(const VersionFilePath: String; var Version: String): Integer;
var
  Buffer: AnsiString;
begin
  Buffer := StringOfChar(#0, 512);
  Result := GetVersionFromVersionFile(Buffer, VersionFilePath);
  NetprepReport('GetVersionFromVersionFile', Result);
  if Result = 1 then
    Version := NetprepCutAtNul(Buffer)
  else
    Version := '';
end;

function NetprepUninstReadVersionFile(const VersionFilePath: String; var Version: String): Integer;
var
  Buffer: AnsiString;
begin
  Buffer := StringOfChar(#0, 512);
  Result := UninstGetVersionFromVersionFile(Buffer, VersionFilePath);
  NetprepReport('GetVersionFromVersionFile', Result);
  if Result = 1 then
    Version := NetprepCutAtNul(Buffer)
  else
    Version := '';
end;

// Asks the mail gateway to close and waits until it is gone, checking every
// 100 ms. 1: it was running and is gone; 0: it was not running;
// NETPREP_STILL_RUNNING: it still runs after Milliseconds.
function NetprepStopIPM95AndWait(Milliseconds: Integer): Integer;
begin
  Result := StopIPM95();
  NetprepReport('StopIPM95', Result);
  if Result <> 1 then
    Exit;
  while IsRunningIPM95() <> 0 do begin
    if Milliseconds <= 0 then begin
      Result := NETPREP_STILL_RUNNING;
      Exit;
    end;
    Sleep(100);
    Milliseconds := Milliseconds - 100;
  end;
end;

function NetprepUninstStopIPM95AndWait(Milliseconds: Integer): Integer;
begin
  Result := UninstStopIPM95();
  NetprepReport('StopIPM95', Result);
  if Result <> 1 then
    Exit;
  while UninstIsRunningIPM95() <> 0 do begin
    if Milliseconds <= 0 then begin
      Result := NETPREP_STILL_RUNNING;
      Exit;
    end;
    Sleep(100);
    Milliseconds := Milliseconds - 100;
  end;
end;

// ConfigureISP when {win}\NmSetup.ini names a phone book entry (no dialog);
// otherwise NETPREP_NO_UNATTENDED_ENTRY without calling, so a silent
// installation never waits for a person.
function NetprepConfigureISPUnattended(Window: HWND): Integer;
begin
  if GetIniString('Netmeld', 'PhoneBookEntry', '', ExpandConstant('{win}\NmSetup.ini')) = '' then
    Result := NETPREP_NO_UNATTENDED_ENTRY
  else begin
    Result := ConfigureISP(Window);
    NetprepReport('ConfigureISP', Result);
  end;
end;

// Unloads {app}\netprep.dll so that the uninstaller can delete it. Call it
// after the last Uninst... call, in CurUninstallStepChanged(usUninstall).
procedure NetprepUninstFree;
begin
  UnloadDLL(ExpandConstant('{app}\netprep.dll'));
end;
