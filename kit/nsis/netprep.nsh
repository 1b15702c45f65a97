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
;   ...
;   ${NetprepFree}             ; before the installer ends, so $PLUGINSDIR can be removed
;
; Every macro ends with the export's integer result in its last argument.
; A call that leaves a last-error code other than 0 (see the guide's "When a
; call fails") prints "netprep: Export = result, error code: text" in the
; details. In a silent installation ${NetprepExtract} switches the DLL to
; unattended mode, so no call waits for a person.
; Strings go to the DLL as ANSI (System plug-in type m) in Unicode and ANSI
; installers alike, and every call is cdecl (?c): the DLL's exports leave
; their arguments for the caller to remove. (Leaving ?c out went unnoticed
; with the System plug-in of NSIS 3.08, which is no promise for another.)
;
; The arguments travel on the stack, never inside the System::Call text, so
; a value holding quotes, commas or parentheses reaches the DLL unchanged.
; No register or variable of the script is changed except the result.

!ifndef NETPREP_NSH
!define NETPREP_NSH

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

; Result of ${NetprepStopIPM95AndWait} when the mail gateway is still
; running after the time limit, and of ${NetprepConfigureISPUnattended}
; when NmSetup.ini names no entry (so the call would have shown a dialog).
!define NETPREP_STILL_RUNNING -1
!define NETPREP_NO_UNATTENDED_ENTRY -2

; ---- Loading and freeing ---------------------------------------------------

; Puts netprep.dll into $PLUGINSDIR. Call it once in .onInit and, when the
; uninstaller calls netprep too, once in un.onInit. In a silent installation
; it also switches the DLL to unattended mode: no export then shows a box
; or a dialog, and one that would have answers 0 with its code instead.
!macro _NetprepExtract
  InitPluginsDir
  File "/oname=${NETPREP_PATH}" "${NETPREP_DLL}"
  ${__NetprepUniqueLabel} _netprep_extract
  IfSilent 0 _netprep_extracted_${__NetprepLabel}
    System::Call '${NETPREP_PATH}::SetUnattendedMode(i 1) i ?c'
  _netprep_extracted_${__NetprepLabel}:
  !undef __NetprepLabel
!macroend
!define NetprepExtract "!insertmacro _NetprepExtract"

; Unloads netprep.dll. The System plug-in loads it at the first call and
; keeps it loaded, and Windows does not delete a loaded DLL, so the installer
; could not remove $PLUGINSDIR. A later call loads it again.
!macro _NetprepFree
  Push $0
  Push $1
  StrCpy $1 0
  ${__NetprepUniqueLabel} _netprep_free
  _netprep_free_${__NetprepLabel}:
    System::Call 'kernel32::GetModuleHandle(t "${NETPREP_PATH}") p .r0'
    StrCmp $0 0 _netprep_freed_${__NetprepLabel}
    System::Call 'kernel32::FreeLibrary(p r0)'
    IntOp $1 $1 + 1
    ; Bounded: a DLL that some other code also loaded stays loaded.
    IntCmp $1 16 _netprep_freed_${__NetprepLabel} _netprep_free_${__NetprepLabel} _netprep_freed_${__NetprepLabel}
  _netprep_freed_${__NetprepLabel}:
  !undef __NetprepLabel
  Pop $1
  Pop $0
!macroend
!define NetprepFree "!insertmacro _NetprepFree"

; A label suffix unique to each expansion of a macro that loops.
!macro __NetprepUniqueLabelMacro _PREFIX
  !define __NetprepLabel ${_PREFIX}_${__LINE__}_${__COUNTER__}
!macroend
!define __NetprepUniqueLabel "!insertmacro __NetprepUniqueLabelMacro"

; ---- Reporting a failure -----------------------------------------------------

; After a call made with ?ce: the stack holds the last-error code the export
; left, above its result. Takes the code off and, when it is not 0, prints
; the export, its result, the code and the system's text for it in the
; details (and the install log, where logging is on). The result stays on
; the stack, and no register of the script changes.
!macro _NetprepReport _FUNC
  Exch $0   ; the code
  Exch
  Exch $1   ; the result
  ; A label of its own: the looping macros call this inside theirs.
  !define __NetprepReportLabel _netprep_reported_${__LINE__}_${__COUNTER__}
  StrCmp $0 0 ${__NetprepReportLabel}
    Push $2
    StrCpy $2 ""
    System::Call 'kernel32::FormatMessage(i 0x1200, p 0, i r0, i 0, t .r2, i ${NSIS_MAX_STRLEN}, p 0)'
    DetailPrint "netprep: ${_FUNC} = $1, error $0: $2"
    Pop $2
  ${__NetprepReportLabel}:
  !undef __NetprepReportLabel
  Exch $1
  Exch
  Pop $0
!macroend

; ---- Call shapes -------------------------------------------------------------

; int f(void)
!macro _NetprepCall0 _FUNC _RESULT
  System::Call '${NETPREP_PATH}::${_FUNC}() i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
!macroend

; int f(const char*): the text as an ANSI string ("" stays an empty string)
!macro _NetprepCallText _FUNC _TEXT _RESULT
  Push `${_TEXT}`
  System::Call '${NETPREP_PATH}::${_FUNC}(m s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
!macroend

; int f(const char*) with a null pointer: not the same as an empty string
; where the export tells them apart.
!macro _NetprepCallNull _FUNC _RESULT
  System::Call '${NETPREP_PATH}::${_FUNC}(p 0) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
!macroend

; int f(const char*, const char*)
!macro _NetprepCallTextText _FUNC _FIRST _SECOND _RESULT
  Push `${_SECOND}`
  Push `${_FIRST}`
  System::Call '${NETPREP_PATH}::${_FUNC}(m s, m s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
!macroend

; int f(HWND)
!macro _NetprepCallWindow _FUNC _WINDOW _RESULT
  Push `${_WINDOW}`
  System::Call '${NETPREP_PATH}::${_FUNC}(p s) i .s ?ce'
  !insertmacro _NetprepReport ${_FUNC}
  Pop ${_RESULT}
!macroend

; ---- ISP account -------------------------------------------------------------

; ${NetprepConfigureISP} WINDOW RESULT
; Takes the account from $WINDIR\NmSetup.ini or, when that names no entry,
; asks in a dialog owned by WINDOW, even in a silent installer: use
; ${NetprepConfigureISPUnattended} there.
!define NetprepConfigureISP "!insertmacro _NetprepCallWindow ConfigureISP"

; ${NetprepConfigureISPUnattended} WINDOW RESULT
; As ${NetprepConfigureISP} when NmSetup.ini names a phone book entry;
; otherwise does not call and gives ${NETPREP_NO_UNATTENDED_ENTRY}, so a
; silent installation never waits for a person.
!macro _NetprepConfigureISPUnattended _WINDOW _RESULT
  Push `${_WINDOW}`
  Exch $0   ; the window
  Push $1
  ${__NetprepUniqueLabel} _netprep_isp
  ReadINIStr $1 "$WINDIR\NmSetup.ini" "Netmeld" "PhoneBookEntry"
  StrCmp $1 "" 0 _netprep_isp_call_${__NetprepLabel}
    StrCpy $1 ${NETPREP_NO_UNATTENDED_ENTRY}
    Goto _netprep_isp_done_${__NetprepLabel}
  _netprep_isp_call_${__NetprepLabel}:
    !insertmacro _NetprepCallWindow ConfigureISP $0 $1
  _netprep_isp_done_${__NetprepLabel}:
  !undef __NetprepLabel
  StrCpy $0 $1
  Pop $1
  Exch $0
  Pop ${_RESULT}
!macroend
!define NetprepConfigureISPUnattended "!insertmacro _NetprepConfigureISPUnattended"

; ${NetprepPhoneBookExists} RESULT   (0: an entry exists; 1, 2, 3: see the guide)
!define NetprepPhoneBookExists "!insertmacro _NetprepCall0 PhoneBookExists"

; ---- Hosts file --------------------------------------------------------------

; ${NetprepInsertHostName} NAME RESULT   ("": the default host name)
!define NetprepInsertHostName "!insertmacro _NetprepCallText InsertHostName"
; ${NetprepRemoveHostName} NAME RESULT
!define NetprepRemoveHostName "!insertmacro _NetprepCallText RemoveHostName"
; ${NetprepRemoveOldHostName} NAME RESULT   ("": the bare computer name)
!define NetprepRemoveOldHostName "!insertmacro _NetprepCallText RemoveOldHostName"
; ${NetprepCheckValidHostname} TEXT RESULT   (1: a name InsertHostName takes, "" too;
;                                             0: a numeric address or a refused name)
!define NetprepCheckValidHostname "!insertmacro _NetprepCallText CheckValidHostname"

; ---- Network probes ----------------------------------------------------------

; ${NetprepIpLoaded} RESULT
!define NetprepIpLoaded "!insertmacro _NetprepCall0 IpLoaded"
; ${NetprepVerifyMicrosoftWinsock} RESULT   (2: the system's own; 0: another; 1: none)
!define NetprepVerifyMicrosoftWinsock "!insertmacro _NetprepCall0 VerifyMicrosoftWinsock"

; ---- Companion programs ------------------------------------------------------

!define NetprepIsRunningINM95 "!insertmacro _NetprepCall0 IsRunningINM95"
!define NetprepIsRunningIPM95 "!insertmacro _NetprepCall0 IsRunningIPM95"
!define NetprepIsINMClientRunningApps "!insertmacro _NetprepCall0 IsINMClientRunningApps"
!define NetprepStopINM95 "!insertmacro _NetprepCall0 StopINM95"
!define NetprepStopINMClient95 "!insertmacro _NetprepCall0 StopINMClient95"
!define NetprepStopINMSwitch "!insertmacro _NetprepCall0 StopINMSwitch"
!define NetprepCloseToolTrayIcon "!insertmacro _NetprepCall0 CloseToolTrayIcon"

; ${NetprepStopIPM95} RESULT
; Posts the close request and returns at once: the mail gateway may still
; be running. ${NetprepStopIPM95AndWait} waits for it.
!define NetprepStopIPM95 "!insertmacro _NetprepCall0 StopIPM95"

; ${NetprepStopIPM95AndWait} MILLISECONDS RESULT
; Asks the mail gateway to close and waits until it is gone, checking every
; 100 ms. RESULT: 1 when it was running and is gone; 0 when it was not
; running; ${NETPREP_STILL_RUNNING} when it still runs after MILLISECONDS.
!macro _NetprepStopIPM95AndWait _MILLISECONDS _RESULT
  Push `${_MILLISECONDS}`
  Exch $0   ; time left
  Push $1
  !insertmacro _NetprepCall0 StopIPM95 $1
  ${__NetprepUniqueLabel} _netprep_wait
  StrCmp $1 1 0 _netprep_waited_${__NetprepLabel}
  _netprep_wait_${__NetprepLabel}:
    !insertmacro _NetprepCall0 IsRunningIPM95 $1
    StrCmp $1 0 _netprep_gone_${__NetprepLabel}
    IntCmp $0 0 _netprep_late_${__NetprepLabel} _netprep_late_${__NetprepLabel}
    Sleep 100
    IntOp $0 $0 - 100
    Goto _netprep_wait_${__NetprepLabel}
  _netprep_late_${__NetprepLabel}:
    StrCpy $1 ${NETPREP_STILL_RUNNING}
    Goto _netprep_waited_${__NetprepLabel}
  _netprep_gone_${__NetprepLabel}:
    StrCpy $1 1
  _netprep_waited_${__NetprepLabel}:
  !undef __NetprepLabel
  StrCpy $0 $1
  Pop $1
  Exch $0
  Pop ${_RESULT}
!macroend
!define NetprepStopIPM95AndWait "!insertmacro _NetprepStopIPM95AndWait"

; ${NetprepIsControlPanelOpen} TITLE RESULT: a folder window of that title
; ("" is a window with an empty title). ${NetprepIsAnyControlPanelOpen}
; RESULT: any folder window (the DLL gets a null pointer).
!define NetprepIsControlPanelOpen "!insertmacro _NetprepCallText IsControlPanelOpen"
!define NetprepIsAnyControlPanelOpen "!insertmacro _NetprepCallNull IsControlPanelOpen"
!define NetprepCloseControlPanel "!insertmacro _NetprepCallText CloseControlPanel"
!define NetprepCloseAnyControlPanel "!insertmacro _NetprepCallNull CloseControlPanel"

; ---- Versions and registry ---------------------------------------------------

; ${NetprepGetVersionFromVersionFile} PATH VERSION RESULT
; VERSION: the file's first line (at most 511 characters), or "" when RESULT
; is 0. The plug-in's output buffer is larger than the DLL's 512 bytes.
!macro _NetprepGetVersionFromVersionFile _PATH _VERSION _RESULT
  Push `${_PATH}`
  System::Call '${NETPREP_PATH}::GetVersionFromVersionFile(m .s, m s) i .s ?ce'
  !insertmacro _NetprepReport GetVersionFromVersionFile
  Exch
  Pop ${_VERSION}
  Pop ${_RESULT}
  StrCmp ${_RESULT} 1 +2
    StrCpy ${_VERSION} ""
!macroend
!define NetprepGetVersionFromVersionFile "!insertmacro _NetprepGetVersionFromVersionFile"

; ${NetprepNewerVersionInstalled} VALUE_NAME PATH RESULT
; VALUE_NAME under HKLM\SOFTWARE\Quillmere\Setup ("": the unnamed value).
!define NetprepNewerVersionInstalled "!insertmacro _NetprepCallTextText NewerVersionInstalled"

; ${NetprepRegDBDeleteValue} KEY_PATH VALUE_NAME RESULT   (always 1)
!define NetprepRegDBDeleteValue "!insertmacro _NetprepCallTextText RegDBDeleteValue"

!endif ; NETPREP_NSH
