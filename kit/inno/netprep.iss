; netprep.iss: calls netprep.dll from an Inno Setup script.
;
;   #define NetprepDll "path\to\netprep.dll"   ; optional (see below)
;   #include "netprep.iss"
;
; The include adds two [Files] entries: netprep.dll for the set-up's
; "files:" calls (extracted to {tmp}, never installed by that entry) and
; netprep.dll installed into {app}, which the uninstaller calls.
;
; Two declarations per export, generated from the one list in [Code]:
;   NetprepInsertHostName(...)        during set-up (files:netprep.dll,
;                                     setuponly)
;   NetprepUninstInsertHostName(...)  during uninstallation
;                                     ({app}\netprep.dll, uninstallonly
;                                     delayload); call NetprepUninstFree
;                                     before the uninstaller deletes
;                                     {app}\netprep.dll.
; Every name the include declares starts with Netprep, so none can clash
; with the script's own.
; Every call is cdecl: the exports leave their arguments for the caller to
; remove. Every result is an Integer. The five exports that take paths,
; registry names and folder window titles are declared twice more, for
; their Unicode twins, with String parameters (NetprepNewerVersionInstalledW,
; NetprepGetVersionFromVersionFileW, NetprepRegDBDeleteValueW,
; NetprepIsControlPanelOpenW, NetprepCloseControlPanelW, and their
; NetprepUninst forms): call those, so that a path under a user's profile
; reaches the DLL whole whatever characters it holds. An AnsiString
; parameter goes through the system's ANSI code page, where a character
; outside it becomes '?'. Host names and the other exports' strings are
; AnsiString.
;
; What Inno Setup does to the arguments:
;   - An empty string ('', AnsiString or String) reaches the DLL as a null
;     pointer. There is
;     no way to pass an empty string: NetprepIsControlPanelOpen('') and
;     NetprepCloseControlPanel('') mean "any folder window", never "a folder
;     window with an empty title"; NetprepInsertHostName('') and
;     NetprepRemoveHostName('') mean the default host name (as "" would);
;     NetprepNewerVersionInstalled('', ...) reads the unnamed value (as ""
;     would); NetprepRegDBDeleteValue(Key, '') deletes nothing, where ""
;     would delete the key's unnamed value.
;   - NetprepGetVersionFromVersionFile(W) writes up to 512 characters into
;     its first argument. Call NetprepReadVersionFile instead: it allocates
;     the buffer, calls the Unicode twin and cuts the text at the first #0.
;   - NetprepStopIPM95 posts its request and returns at once: the mail
;     gateway may still be running. NetprepStopIPM95AndWait waits for it.
;   - NetprepConfigureISP shows a dialog when NmSetup.ini names no entry,
;     unless the DLL is in unattended mode, which this include switches on
;     when the set-up or the uninstaller runs silently (/SILENT,
;     /VERYSILENT): no export then shows a box or a dialog.
;     NetprepConfigureISPUnattended never shows it either.
;   - NetprepReport(Name, Result), called right after an export, writes a
;     failing call's code and the system's text for it into the setup log;
;     the wrappers below call it themselves.

; The DLL the set-up carries, read when the script is compiled. Unless the
; script or the command line (/DNetprepDll=...) names one, it is the
; package's own bin\netprep.dll, two folders above this file, and failing
; that netprep.dll beside the script being compiled.
#ifndef NetprepDll
  #define NetprepIncludeDir AddBackslash(ExtractFileDir(__PATHFILENAME__))
  #if FileExists(NetprepIncludeDir + "..\..\bin\netprep.dll")
    #define NetprepDll NetprepIncludeDir + "..\..\bin\netprep.dll"
  #else
    #define NetprepDll "netprep.dll"
  #endif
#endif

[Files]
; Not encrypted: InitializeSetup calls the DLL before a password is known.
Source: "{#NetprepDll}"; Flags: dontcopy noencryption
Source: "{#NetprepDll}"; DestDir: "{app}"; Flags: ignoreversion

[Code]
const
  // NetprepStopIPM95AndWait: the mail gateway still runs after the limit.
  NETPREP_STILL_RUNNING = -1;
  // NetprepConfigureISPUnattended: NmSetup.ini names no entry; not called.
  NETPREP_NO_UNATTENDED_ENTRY = -2;
  // NetprepSetHostNameRules: a loopback line mentions the name only where
  // it stands as whole host-name fields, never in a longer name or a comment.
  NETPREP_HOST_WHOLE_NAMES = 1;
  // NetprepSetHostNameRules: the insertion also writes "::1<TAB>name", and
  // "::1" lines count as loopback lines.
  NETPREP_HOST_IPV6_LOOPBACK = 2;

// ---- The exports ---------------------------------------------------------------

// NetprepImport(Name, Parameters) declares Netprep<Name> for set-up and
// NetprepUninst<Name> for the uninstaller, both returning Integer.
#define NetprepImport(str Name, str Parameters) \
  "function Netprep" + Name + Parameters + ": Integer; external '" + Name + \
  "@files:netprep.dll cdecl setuponly'; function NetprepUninst" + Name + Parameters + \
  ": Integer; external '" + Name + "@{app}\netprep.dll cdecl uninstallonly delayload';"

// 1: a name InsertHostName takes ('' too: the default host name); 0: a
// numeric address or a refused name.
{#NetprepImport("CheckValidHostname", "(Text: AnsiString)")}
// 1: a folder window of that title was asked to close ('': any) and handled
// it; 0: none open, or no reply (as the stop exports below).
{#NetprepImport("CloseControlPanel", "(WindowTitle: AnsiString)")}
{#NetprepImport("CloseControlPanelW", "(WindowTitle: String)")}
// Always 1. DLLGetLastError: 0 the tray icon's program was asked to close,
// 1400 it was not running, 1460 no reply (as the stop exports below).
{#NetprepImport("CloseToolTrayIcon", "")}
// 1: the account is recorded; 0: nothing stored; -1: the dialog could not
// be shown. Shows a dialog when NmSetup.ini names no entry (see
// NetprepConfigureISPUnattended).
{#NetprepImport("ConfigureISP", "(Window: HWND)")}
// 1: Destination holds the file's first line; 0: no file or an empty one.
// Call NetprepReadVersionFile instead (the buffer is 512 characters).
{#NetprepImport("GetVersionFromVersionFile", "(Destination: AnsiString; VersionFilePath: AnsiString)")}
{#NetprepImport("GetVersionFromVersionFileW", "(Destination: String; VersionFilePath: String)")}
// 1: the hosts file starts with the name's loopback line; 0: the file is as
// it was.
{#NetprepImport("InsertHostName", "(HostName: AnsiString)")}
// 1: TCP/IP is bound to a network card; 0: dial-up only, or no TCP/IP.
{#NetprepImport("IpLoaded", "")}
// 1: a folder window of that title is open ('': any); 0: none is.
{#NetprepImport("IsControlPanelOpen", "(WindowTitle: AnsiString)")}
{#NetprepImport("IsControlPanelOpenW", "(WindowTitle: String)")}
// 1: the network client has programs running; 0: none, not running or no
// reply (DLLGetLastError 0 its answer, 1400 not running, 1460 no reply).
{#NetprepImport("IsINMClientRunningApps", "")}
// 1: the network manager runs; 0: it does not.
{#NetprepImport("IsRunningINM95", "")}
// 1: the mail gateway runs; 0: it does not.
{#NetprepImport("IsRunningIPM95", "")}
// 1: the installed version is newer than the file's; 0: it is not, or
// either one is missing.
{#NetprepImport("NewerVersionInstalled", "(ValueName: AnsiString; VersionFilePath: AnsiString)")}
{#NetprepImport("NewerVersionInstalledW", "(ValueName: String; VersionFilePath: String)")}
// 0: a dial-up entry exists; 1: no Dial-Up Networking; 2: no entry
// enumeration; 3: no entry.
{#NetprepImport("PhoneBookExists", "")}
// Always 1; the last-error code says why a value that was there still is.
{#NetprepImport("RegDBDeleteValue", "(KeyPath: AnsiString; ValueName: AnsiString)")}
{#NetprepImport("RegDBDeleteValueW", "(KeyPath: String; ValueName: String)")}
// 1: lines removed; 0: nothing to remove, or the file is as it was.
{#NetprepImport("RemoveHostName", "(HostName: AnsiString)")}
// As RemoveHostName ('': the bare computer name).
{#NetprepImport("RemoveOldHostName", "(HostName: AnsiString)")}
// The rules of the hosts exports for every later call of this process while
// the DLL stays loaded: NETPREP_HOST_WHOLE_NAMES, NETPREP_HOST_IPV6_LOOPBACK,
// both (or), or 0 for the default rules. Set up and uninstaller each load
// their own DLL: set the rules in each, and remove with the rules you
// inserted with. The rules it replaced (0 to 3); -1: an unknown bit,
// nothing changed.
{#NetprepImport("SetHostNameRules", "(Flags: Integer)")}
// The stop exports send their close requests and wait until the program has
// handled them: 1 asked to close, 0 not running (DLLGetLastError 1400) or
// no reply (1460: hung, not waited on; or, in unattended mode, 30 s passed).
// StopIPM95 posts and returns at once; NetprepStopIPM95AndWait waits.
{#NetprepImport("StopINM95", "")}
{#NetprepImport("StopINMClient95", "")}
{#NetprepImport("StopINMSwitch", "")}
{#NetprepImport("StopIPM95", "")}
// 2: the system's own sockets library; 0: another one; 1: none loads.
{#NetprepImport("VerifyMicrosoftWinsock", "")}
// 1: switched. The include calls it itself in a silent set-up or uninstall.
{#NetprepImport("SetUnattendedMode", "(On: Integer)")}

// ---- Wrappers ------------------------------------------------------------------

// Call right after an export, before anything else: when the export left a
// last-error code other than 0 (see the guide's "When a call fails"), writes
// the export, its result, the code and the system's text for it into the
// setup log. Returns the code.
function NetprepReport(const ExportName: String; ExportResult: Integer): Integer;
begin
  Result := DLLGetLastError();
  if Result <> 0 then
    // A line of the script that starts with "[" opens a section, even here.
    Log(Format('netprep: %s = %d, error %d: %s', [ExportName, ExportResult,
                                                  Result, SysErrorMessage(Result)]));
end;

// In a silent installation no export may show a box or a dialog: each one
// that would have answers 0 with its code instead. Event attributes let the
// script keep its own InitializeSetup and InitializeUninstall.
<event('InitializeSetup')>
function NetprepInitializeSetup: Boolean;
begin
  if WizardSilent then
    NetprepReport('SetUnattendedMode', NetprepSetUnattendedMode(1));
  Result := True;
end;

<event('InitializeUninstall')>
function NetprepInitializeUninstall: Boolean;
begin
  if UninstallSilent then
    NetprepReport('SetUnattendedMode', NetprepUninstSetUnattendedMode(1));
  Result := True;
end;

// The destination of GetVersionFromVersionFileW is a buffer of 512
// characters that the script must own: Buffer holds 512 characters plus
// Pascal's own terminator.
function NetprepCutAtNul(const Buffer: String): String;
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
// cannot be read or is empty. The path goes to the DLL as Unicode.
function NetprepReadVersionFile(const VersionFilePath: String; var Version: String): Integer;
var
  Buffer: String;
begin
  Buffer := StringOfChar(#0, 512);
  Result := NetprepGetVersionFromVersionFileW(Buffer, VersionFilePath);
  NetprepReport('GetVersionFromVersionFileW', Result);
  if Result = 1 then
    Version := NetprepCutAtNul(Buffer)
  else
    Version := '';
end;

function NetprepUninstReadVersionFile(const VersionFilePath: String; var Version: String): Integer;
var
  Buffer: String;
begin
  Buffer := StringOfChar(#0, 512);
  Result := NetprepUninstGetVersionFromVersionFileW(Buffer, VersionFilePath);
  NetprepReport('GetVersionFromVersionFileW', Result);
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
  Result := NetprepStopIPM95();
  NetprepReport('StopIPM95', Result);
  if Result <> 1 then
    Exit;
  while NetprepIsRunningIPM95() <> 0 do begin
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
  Result := NetprepUninstStopIPM95();
  NetprepReport('StopIPM95', Result);
  if Result <> 1 then
    Exit;
  while NetprepUninstIsRunningIPM95() <> 0 do begin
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
// The entry is looked up here rather than by calling in unattended mode:
// that mode would also hide the boxes (no Dial-Up Networking, a refused
// password) that an installation run by hand shows.
function NetprepConfigureISPUnattended(Window: HWND): Integer;
begin
  if GetIniString('Netmeld', 'PhoneBookEntry', '', ExpandConstant('{win}\NmSetup.ini')) = '' then
    Result := NETPREP_NO_UNATTENDED_ENTRY
  else begin
    Result := NetprepConfigureISP(Window);
    NetprepReport('ConfigureISP', Result);
  end;
end;

// Unloads {app}\netprep.dll so that the uninstaller can delete it. Call it
// after the last Uninst... call, in CurUninstallStepChanged(usUninstall).
procedure NetprepUninstFree;
begin
  UnloadDLL(ExpandConstant('{app}\netprep.dll'));
end;
