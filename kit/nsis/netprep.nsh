; netprep.nsh: calls netprep.dll from an NSIS script.
;
;   !define NETPREP_DLL "path\to\netprep.dll"   ; optional, at compile time (see below)
;   !include "netprep.nsh"
;
;   Function .onInit
;     ${NetprepExtract}          ; also in un.onInit when the uninstaller calls netprep
;   FunctionEnd
;
;   ${NetprepInsertHostName} "netmeld-gw" $0   ; $0 = 1 or 0
;   ${If} ${NetprepIPM95Running}               ; the yes/no questions, in LogicLib's ${If}
;   ...
;   ${NetprepFree}             ; before the installer ends, so $PLUGINSDIR can be removed
;
; Every macro ends with the export's integer result in its last argument;
; each one's results are stated beside it. The yes/no questions also have a
; LogicLib test form (the "${If}" lines below each group).
; A call that leaves a last-error code other than 0 (see the guide's "When a
; call fails") prints "netprep: Export = result, error code: text" in the
; details. In a silent installation ${NetprepExtract} switches the DLL to
; unattended mode, so no call waits for a person.
; Paths, registry names and folder window titles go to the DLL as the
; installer holds them: in a Unicode installer (NSIS 3's default) as
; Unicode (System plug-in type w) to the exports' Unicode twins
; (GetVersionFromVersionFileW, NewerVersionInstalledW, RegDBDeleteValueW,
; IsControlPanelOpenW, CloseControlPanelW), so a folder under a user's
; profile is found whatever characters its name holds; in an ANSI installer
; as ANSI (m) to the ANSI exports. Host names always go as ANSI (m). The
; details name the export that was called. Every call is cdecl (?c): the
; DLL's exports leave their arguments for the caller to remove. (Leaving ?c out went unnoticed
; with the System plug-in of NSIS 3.08, which is no promise for another.)
;
; The arguments travel on the stack, never inside the System::Call text, so
; a value holding quotes, commas or parentheses reaches the DLL unchanged.
; No register or variable of the script is changed except the result.
; The macros compile quietly (!verbose 3); !define NETPREP_VERBOSE 4 before
; the include shows every line they expand to.

!ifndef NETPREP_NSH
!define NETPREP_NSH

!verbose push
!verbose 3
!ifndef NETPREP_VERBOSE
  !define NETPREP_VERBOSE 3
!endif

!include "LogicLib.nsh"
!include "Util.nsh"

; The DLL the installer carries, read when the script is compiled. Unless
; the script or the command line (-DNETPREP_DLL=...) names one, it is the
; package's own bin\netprep.dll, two folders above this file, and failing
; that netprep.dll beside the script being compiled.
!ifndef NETPREP_DLL
  !if /FileExists "${__FILEDIR__}\..\..\bin\netprep.dll"
    !define NETPREP_DLL "${__FILEDIR__}\..\..\bin\netprep.dll"
  !else
    !define NETPREP_DLL "netprep.dll"
  !endif
!endif

; Where the installer keeps the DLL while it runs.
!define NETPREP_PATH "$PLUGINSDIR\netprep.dll"

; The System plug-in's type for a path, registry name or window title, and
; the suffix of the export that takes it: the Unicode twin in a Unicode
; installer, the ANSI export in an ANSI one.
!ifdef NSIS_UNICODE
  !define _NETPREP_TEXT w
  !define _NETPREP_TWIN W
!else
  !define _NETPREP_TEXT m
  !define _NETPREP_TWIN ""
!endif

; Result of ${NetprepStopIPM95AndWait} when the mail gateway is still
; running after the time limit, and of ${NetprepConfigureISPUnattended}
; when NmSetup.ini names no entry (so the call would have shown a dialog).
!define NETPREP_STILL_RUNNING -1
!define NETPREP_NO_UNATTENDED_ENTRY -2

; The bodies that hold labels or loops are emitted once per installer and
; once per uninstaller (Util.nsh's ${CallArtificialFunction}) and called from
; each place that needs them; their arguments and results go on the stack.

; ---- Loading and freeing ---------------------------------------------------

; ${NetprepExtract}
; Puts netprep.dll into $PLUGINSDIR. Call it once in .onInit and, when the
; uninstaller calls netprep too, once in un.onInit. In a silent installation
; it also switches the DLL to unattended mode: no export then shows a box
; or a dialog, and one that would have answers 0 with its code instead.
!macro _NetprepExtractBody
  InitPluginsDir
  File "/oname=${NETPREP_PATH}" "${NETPREP_DLL}"
  IfSilent 0 _netprep_extracted
    System::Call '${NETPREP_PATH}::SetUnattendedMode(i 1) i ?c'
  _netprep_extracted:
!macroend
!macro _NetprepExtract
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  ${CallArtificialFunction} _NetprepExtractBody
  !verbose pop
!macroend
!define NetprepExtract "!insertmacro _NetprepExtract"

; ${NetprepFree}
; Unloads netprep.dll. The System plug-in loads it at the first call and
; keeps it loaded, and Windows does not delete a loaded DLL, so the installer
; could not remove $PLUGINSDIR. A later call loads it again.
!macro _NetprepFreeBody
  Push $0
  Push $1
  StrCpy $1 0
  _netprep_free_next:
    System::Call 'kernel32::GetModuleHandle(t "${NETPREP_PATH}") p .r0'
    StrCmp $0 0 _netprep_freed
    System::Call 'kernel32::FreeLibrary(p r0)'
    IntOp $1 $1 + 1
    ; Bounded: a DLL that some other code also loaded stays loaded.
    IntCmp $1 16 _netprep_freed _netprep_free_next _netprep_freed
  _netprep_freed:
  Pop $1
  Pop $0
!macroend
!macro _NetprepFree
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  ${CallArtificialFunction} _NetprepFreeBody
  !verbose pop
!macroend
!define NetprepFree "!insertmacro _NetprepFree"

; ---- Reporting a failure -----------------------------------------------------

; After a call made with ?ce and a Push of the export's name: the stack
; holds the name, the last-error code the export left, and its result. Takes
; the name and the code off and, when the code is not 0, prints the export,
; its result, the code and the system's text for it in the details (and the
; install log, where logging is on). The result stays on the stack, and no
; register of the script changes.
!macro _NetprepReportBody
  Exch $0   ; the export's name
  Exch
  Exch $1   ; the code
  Exch 2
  Exch $2   ; the result
  StrCmp $1 0 _netprep_reported
    Push $3
    StrCpy $3 ""
    System::Call 'kernel32::FormatMessage(i 0x1200, p 0, i r1, i 0, t .r3, i ${NSIS_MAX_STRLEN}, p 0)'
    DetailPrint "netprep: $0 = $2, error $1: $3"
    Pop $3
  _netprep_reported:
  Exch $2
  Exch 2
  Pop $1
  Pop $0
!macroend
!macro _NetprepReport _FUNC
  Push ${_FUNC}
  ${CallArtificialFunction} _NetprepReportBody
!macroend

; ---- Call shapes -------------------------------------------------------------

; int f(void)
!macro _NetprepCall0 _FUNC _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  System::Call '${NETPREP_PATH}::${_FUNC}() i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
  !verbose pop
!macroend

; int f(const char*): the text as an ANSI string ("" stays an empty string)
!macro _NetprepCallText _FUNC _TEXT _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_TEXT}`
  System::Call '${NETPREP_PATH}::${_FUNC}(m s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
  !verbose pop
!macroend

; int f(int)
!macro _NetprepCallNumber _FUNC _NUMBER _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_NUMBER}`
  System::Call '${NETPREP_PATH}::${_FUNC}(i s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
  !verbose pop
!macroend

; The exports with a Unicode twin, which take paths, registry names and
; window titles: the twin with Unicode text in a Unicode installer, the ANSI
; export with ANSI text in an ANSI one.
; int f(text)
!macro _NetprepCallPath _FUNC _TEXT _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_TEXT}`
  System::Call '${NETPREP_PATH}::${_FUNC}${_NETPREP_TWIN}(${_NETPREP_TEXT} s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}${_NETPREP_TWIN}
  Pop ${_RESULT}
  !verbose pop
!macroend
; int f(text) with a null pointer: not the same as an empty string where
; the export tells them apart.
!macro _NetprepCallPathNull _FUNC _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  System::Call '${NETPREP_PATH}::${_FUNC}${_NETPREP_TWIN}(p 0) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}${_NETPREP_TWIN}
  Pop ${_RESULT}
  !verbose pop
!macroend
; int f(text, text)
!macro _NetprepCallPathPath _FUNC _FIRST _SECOND _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_SECOND}`
  Push `${_FIRST}`
  System::Call '${NETPREP_PATH}::${_FUNC}${_NETPREP_TWIN}(${_NETPREP_TEXT} s, ${_NETPREP_TEXT} s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}${_NETPREP_TWIN}
  Pop ${_RESULT}
  !verbose pop
!macroend

; int f(HWND)
!macro _NetprepCallWindow _FUNC _WINDOW _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_WINDOW}`
  System::Call '${NETPREP_PATH}::${_FUNC}(p s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
  !verbose pop
!macroend

; The end of a LogicLib test: the export's result is in $_LOGICLIB_TEMP;
; jumps to _TRUE when it is _YES, to _FALSE otherwise.
!macro _NetprepAnswer _YES _TRUE _FALSE
  StrCmp $_LOGICLIB_TEMP ${_YES} `${_TRUE}` `${_FALSE}`
!macroend

; ---- ISP account -------------------------------------------------------------

; ${NetprepConfigureISP} WINDOW RESULT
; Takes the account from $WINDIR\NmSetup.ini or, when that names no entry,
; asks in a dialog owned by WINDOW. In a silent installation
; ${NetprepExtract} has switched the DLL to unattended mode: no dialog or
; box is shown, and a call that would have shown one answers 0 (1168 when
; the file names no entry).
; RESULT: 1 the account is recorded; 0 nothing stored (the reason in the
; details); -1 the dialog could not be shown.
!define NetprepConfigureISP "!insertmacro _NetprepCallWindow ConfigureISP"

; ${NetprepConfigureISPUnattended} WINDOW RESULT
; As ${NetprepConfigureISP} when NmSetup.ini names a phone book entry;
; otherwise does not call and gives ${NETPREP_NO_UNATTENDED_ENTRY}, so that
; also an installation run by hand never opens the dialog.
; The entry is looked up here rather than by calling in unattended mode:
; that mode would also hide the boxes (no Dial-Up Networking, a refused
; password) that an installation run by hand shows.
!macro _NetprepConfigureISPUnattendedBody
  Exch $0   ; the window
  Push $1
  ReadINIStr $1 "$WINDIR\NmSetup.ini" "Netmeld" "PhoneBookEntry"
  StrCmp $1 "" 0 _netprep_isp_call
    StrCpy $1 ${NETPREP_NO_UNATTENDED_ENTRY}
    Goto _netprep_isp_done
  _netprep_isp_call:
    !insertmacro _NetprepCallWindow ConfigureISP $0 $1
  _netprep_isp_done:
  StrCpy $0 $1
  Pop $1
  Exch $0
!macroend
!macro _NetprepConfigureISPUnattended _WINDOW _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_WINDOW}`
  ${CallArtificialFunction} _NetprepConfigureISPUnattendedBody
  Pop ${_RESULT}
  !verbose pop
!macroend
!define NetprepConfigureISPUnattended "!insertmacro _NetprepConfigureISPUnattended"

; ${NetprepPhoneBookExists} RESULT
; RESULT: 0 a dial-up entry exists; 1 no Dial-Up Networking; 2 no entry
; enumeration; 3 no entry.
!define NetprepPhoneBookExists "!insertmacro _NetprepCall0 PhoneBookExists"
; ${If} ${NetprepPhoneBookEntryExists}: PhoneBookExists answers 0.
!macro _NetprepPhoneBookEntryExists _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCall0 PhoneBookExists $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 0 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepPhoneBookEntryExists `"" NetprepPhoneBookEntryExists ""`

; ---- Hosts file --------------------------------------------------------------

; ${NetprepInsertHostName} NAME RESULT   ("": the default host name)
; RESULT: 1 the hosts file starts with the name's loopback line; 0 the file
; is as it was (the reason in the details).
!define NetprepInsertHostName "!insertmacro _NetprepCallText InsertHostName"
; ${NetprepRemoveHostName} NAME RESULT
; RESULT: 1 lines removed; 0 nothing to remove, or the file is as it was
; (then the reason is in the details).
!define NetprepRemoveHostName "!insertmacro _NetprepCallText RemoveHostName"
; ${NetprepRemoveOldHostName} NAME RESULT   ("": the bare computer name)
; RESULT: as ${NetprepRemoveHostName}.
!define NetprepRemoveOldHostName "!insertmacro _NetprepCallText RemoveOldHostName"
; ${NetprepCheckValidHostname} TEXT RESULT
; RESULT: 1 a name InsertHostName takes, "" too; 0 a numeric address or a
; refused name.
!define NetprepCheckValidHostname "!insertmacro _NetprepCallText CheckValidHostname"
; ${NetprepSetHostNameRules} FLAGS RESULT
; The rules of the hosts macros above, for every later call while the DLL
; stays loaded: FLAGS is ${NETPREP_HOST_WHOLE_NAMES} (1: a line mentions
; the name only where it stands as whole host-name fields, never in a
; longer name or a comment), ${NETPREP_HOST_IPV6_LOOPBACK} (2: the
; insertion also writes "::1<TAB>name", and "::1" lines count as loopback
; lines), 3 for both, or 0 for the default rules. Set them after
; ${NetprepExtract} in the section that edits, and again in the uninstaller
; and after ${NetprepFree}: a DLL loaded again starts with the default.
; Remove with the rules you inserted with.
; RESULT: the rules it replaced (0 to 3); -1 FLAGS holds an unknown bit
; (nothing changed; the reason in the details).
!define NETPREP_HOST_WHOLE_NAMES 1
!define NETPREP_HOST_IPV6_LOOPBACK 2
!define NetprepSetHostNameRules "!insertmacro _NetprepCallNumber SetHostNameRules"
; ${If} ${NetprepValidHostname} TEXT: CheckValidHostname answers 1.
!macro _NetprepValidHostname _A _TEXT _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCallText CheckValidHostname `${_TEXT}` $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepValidHostname `"" NetprepValidHostname`

; ---- Network probes ----------------------------------------------------------

; ${NetprepIpLoaded} RESULT
; RESULT: 1 TCP/IP is bound to a network card; 0 dial-up only, or no TCP/IP.
!define NetprepIpLoaded "!insertmacro _NetprepCall0 IpLoaded"
; ${If} ${NetprepIpOnNetworkCard}: IpLoaded answers 1.
!macro _NetprepIpOnNetworkCard _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCall0 IpLoaded $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepIpOnNetworkCard `"" NetprepIpOnNetworkCard ""`

; ${NetprepVerifyMicrosoftWinsock} RESULT
; RESULT: 2 the system's own sockets library; 0 another one; 1 none loads.
!define NetprepVerifyMicrosoftWinsock "!insertmacro _NetprepCall0 VerifyMicrosoftWinsock"
; ${If} ${NetprepSystemWinsock}: VerifyMicrosoftWinsock answers 2.
!macro _NetprepSystemWinsock _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCall0 VerifyMicrosoftWinsock $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 2 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepSystemWinsock `"" NetprepSystemWinsock ""`

; ---- Companion programs ------------------------------------------------------

; ${NetprepIsRunningINM95} RESULT: 1 the network manager runs; 0 it does not.
!define NetprepIsRunningINM95 "!insertmacro _NetprepCall0 IsRunningINM95"
; ${NetprepIsRunningIPM95} RESULT: 1 the mail gateway runs; 0 it does not.
!define NetprepIsRunningIPM95 "!insertmacro _NetprepCall0 IsRunningIPM95"
; ${NetprepIsINMClientRunningApps} RESULT: 1 the network client has
; programs running; 0 it has none, does not run, or gave no reply (the
; last-error code tells: 0 its answer, 1400 not running, 1460 no reply).
!define NetprepIsINMClientRunningApps "!insertmacro _NetprepCall0 IsINMClientRunningApps"
; ${If} ${NetprepINM95Running}, ${If} ${NetprepIPM95Running},
; ${If} ${NetprepINMClientRunningApps}: the matching export answers 1.
!macro _NetprepINM95Running _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCall0 IsRunningINM95 $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepINM95Running `"" NetprepINM95Running ""`
!macro _NetprepIPM95Running _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCall0 IsRunningIPM95 $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepIPM95Running `"" NetprepIPM95Running ""`
!macro _NetprepINMClientRunningApps _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCall0 IsINMClientRunningApps $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepINMClientRunningApps `"" NetprepINMClientRunningApps ""`

; The stop macros send their close requests and wait until the program has
; handled them (it may ask its user first); the program may still be running
; after a 1. RESULT: 1 asked to close; 0 not running (code 1400) or no reply
; (code 1460): a program Windows counts as hung is not waited on, and in
; unattended mode the wait ends after 30 s. ${NetprepCloseToolTrayIcon}
; answers 1 in every case; only the code tells.
!define NetprepStopINM95 "!insertmacro _NetprepCall0 StopINM95"
!define NetprepStopINMClient95 "!insertmacro _NetprepCall0 StopINMClient95"
!define NetprepStopINMSwitch "!insertmacro _NetprepCall0 StopINMSwitch"
!define NetprepCloseToolTrayIcon "!insertmacro _NetprepCall0 CloseToolTrayIcon"

; ${NetprepStopIPM95} RESULT
; Posts the close request and returns at once: the mail gateway may still
; be running. ${NetprepStopIPM95AndWait} waits for it.
; RESULT: 1 asked to close; 0 not running.
!define NetprepStopIPM95 "!insertmacro _NetprepCall0 StopIPM95"

; ${NetprepStopIPM95AndWait} MILLISECONDS RESULT
; Asks the mail gateway to close and waits until it is gone, checking every
; 100 ms. RESULT: 1 when it was running and is gone; 0 when it was not
; running; ${NETPREP_STILL_RUNNING} when it still runs after MILLISECONDS.
!macro _NetprepStopIPM95AndWaitBody
  Exch $0   ; time left
  Push $1
  !insertmacro _NetprepCall0 StopIPM95 $1
  StrCmp $1 1 0 _netprep_waited
  _netprep_wait:
    !insertmacro _NetprepCall0 IsRunningIPM95 $1
    StrCmp $1 0 _netprep_gone
    IntCmp $0 0 _netprep_late _netprep_late
    Sleep 100
    IntOp $0 $0 - 100
    Goto _netprep_wait
  _netprep_late:
    StrCpy $1 ${NETPREP_STILL_RUNNING}
    Goto _netprep_waited
  _netprep_gone:
    StrCpy $1 1
  _netprep_waited:
  StrCpy $0 $1
  Pop $1
  Exch $0
!macroend
!macro _NetprepStopIPM95AndWait _MILLISECONDS _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_MILLISECONDS}`
  ${CallArtificialFunction} _NetprepStopIPM95AndWaitBody
  Pop ${_RESULT}
  !verbose pop
!macroend
!define NetprepStopIPM95AndWait "!insertmacro _NetprepStopIPM95AndWait"

; ${NetprepIsControlPanelOpen} TITLE RESULT: a folder window of that title
; ("" is a window with an empty title). ${NetprepIsAnyControlPanelOpen}
; RESULT: any folder window (the DLL gets a null pointer).
; RESULT: 1 such a window is open; 0 none is.
!define NetprepIsControlPanelOpen "!insertmacro _NetprepCallPath IsControlPanelOpen"
!define NetprepIsAnyControlPanelOpen "!insertmacro _NetprepCallPathNull IsControlPanelOpen"
; ${NetprepCloseControlPanel} TITLE RESULT, ${NetprepCloseAnyControlPanel}
; RESULT: asks the first such window to close, as the stop macros do.
; RESULT: 1 it was asked and handled it; 0 none was open, or no reply.
!define NetprepCloseControlPanel "!insertmacro _NetprepCallPath CloseControlPanel"
!define NetprepCloseAnyControlPanel "!insertmacro _NetprepCallPathNull CloseControlPanel"
; ${If} ${NetprepControlPanelOpen} TITLE, ${If} ${NetprepAnyControlPanelOpen}:
; IsControlPanelOpen answers 1.
!macro _NetprepControlPanelOpen _A _TITLE _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCallPath IsControlPanelOpen `${_TITLE}` $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepControlPanelOpen `"" NetprepControlPanelOpen`
!macro _NetprepAnyControlPanelOpen _A _B _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCallPathNull IsControlPanelOpen $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepAnyControlPanelOpen `"" NetprepAnyControlPanelOpen ""`

; ---- Versions and registry ---------------------------------------------------

; ${NetprepGetVersionFromVersionFile} PATH VERSION RESULT
; VERSION: the file's first line (at most 511 characters), or "" when RESULT
; is 0. The plug-in's output buffer (NSIS_MAX_STRLEN characters) is larger
; than the DLL's 512 characters.
; RESULT: 1 read; 0 no file, or an empty one (the reason in the details).
!macro _NetprepGetVersionFromVersionFile _PATH _VERSION _RESULT
  !verbose push
  !verbose ${NETPREP_VERBOSE}
  Push `${_PATH}`
  System::Call '${NETPREP_PATH}::GetVersionFromVersionFile${_NETPREP_TWIN}(${_NETPREP_TEXT} .s, ${_NETPREP_TEXT} s) i .s ?ce'
  !insertmacro _NetprepReport GetVersionFromVersionFile${_NETPREP_TWIN}
  Exch
  Pop ${_VERSION}
  Pop ${_RESULT}
  StrCmp ${_RESULT} 1 +2
    StrCpy ${_VERSION} ""
  !verbose pop
!macroend
!define NetprepGetVersionFromVersionFile "!insertmacro _NetprepGetVersionFromVersionFile"

; ${NetprepNewerVersionInstalled} VALUE_NAME PATH RESULT
; VALUE_NAME under HKLM\SOFTWARE\Quillmere\Setup ("": the unnamed value).
; RESULT: 1 the installed version is newer than the file's; 0 it is not, or
; either one is missing (the reason in the details).
!define NetprepNewerVersionInstalled "!insertmacro _NetprepCallPathPath NewerVersionInstalled"
; ${If} VALUE_NAME ${NetprepNewerInstalledThan} PATH: NewerVersionInstalled
; answers 1.
!macro _NetprepNewerInstalledThan _VALUE_NAME _PATH _TRUE _FALSE
  !insertmacro _LOGICLIB_TEMP
  !insertmacro _NetprepCallPathPath NewerVersionInstalled `${_VALUE_NAME}` `${_PATH}` $_LOGICLIB_TEMP
  !insertmacro _NetprepAnswer 1 `${_TRUE}` `${_FALSE}`
!macroend
!define NetprepNewerInstalledThan NetprepNewerInstalledThan

; ${NetprepRegDBDeleteValue} KEY_PATH VALUE_NAME RESULT
; RESULT: always 1; the details say why a value that was there is still
; there.
!define NetprepRegDBDeleteValue "!insertmacro _NetprepCallPathPath RegDBDeleteValue"

!verbose pop
!endif ; NETPREP_NSH
