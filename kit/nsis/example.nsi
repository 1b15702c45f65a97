; Example installer: an upgrade of the Netmeld product that calls netprep.dll
; in the order a real set-up does, and an uninstaller that undoes its hosts
; file line. Every result goes to a log, one "Export=result" line a call.
;
;   makensis example.nsi           (in installers\nsis of the unpacked package)
;   makensis -DANSI example.nsi    (an ANSI installer; the default is Unicode)
;
; It takes the package's bin\netprep.dll and the version.txt beside it;
; -DNETPREP_DLL=path\to\netprep.dll names another DLL. -DCALL_LOG=path moves
; the log (default $TEMP\netprep-example.log). -DOUTFILE names the installer
; (default netmeld-example-setup.exe).

!ifdef ANSI
  Unicode false
!else
  Unicode true
!endif
!ifndef OUTFILE
  !define OUTFILE "netmeld-example-setup.exe"
!endif
!ifndef CALL_LOG
  !define CALL_LOG "$TEMP\netprep-example.log"
!endif

Name "Netmeld example"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Netmeld example"
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "netprep.nsh"

Var Log
Var Version

!macro Logged _EXPORT _RESULT
  DetailPrint "${_EXPORT}: ${_RESULT}"
  FileWrite $Log "${_EXPORT}=${_RESULT}$\r$\n"
!macroend
!define Logged "!insertmacro Logged"

!macro OpenLog
  FileOpen $Log "${CALL_LOG}" a
  FileSeek $Log 0 END
!macroend

; README: nsis-oninit
Function .onInit
  ${NetprepExtract}
  !insertmacro OpenLog
  ; Refuses to run over a newer release, before anything is changed.
  File "/oname=$PLUGINSDIR\version.txt" "version.txt"
  ${NetprepGetVersionFromVersionFile} "$PLUGINSDIR\version.txt" $Version $0
  ${Logged} GetVersionFromVersionFile $0
  ${Logged} Version $Version
  ${NetprepNewerVersionInstalled} "Version" "$PLUGINSDIR\version.txt" $0
  ${Logged} NewerVersionInstalled $0
  ${If} $0 = 1
    MessageBox MB_OK|MB_ICONSTOP "A newer Netmeld is installed." /SD IDOK
    FileClose $Log
    ${NetprepFree}
    Abort
  ${EndIf}
  FileClose $Log
FunctionEnd
; README: end

; README: nsis-unload
Function un.onInit
  ${NetprepExtract}
FunctionEnd
; README: end

Section "Install"
  !insertmacro OpenLog
  SetOutPath "$INSTDIR"
  File "version.txt"

  ; README: nsis-companions
  ; The companion programs hold files that this set-up replaces.
  ${NetprepIsINMClientRunningApps} $0
  ${Logged} IsINMClientRunningApps $0
  ${NetprepStopINMClient95} $0
  ${Logged} StopINMClient95 $0
  ${NetprepIsRunningINM95} $0
  ${Logged} IsRunningINM95 $0
  ${NetprepStopINM95} $0
  ${Logged} StopINM95 $0
  ${NetprepStopINMSwitch} $0
  ${Logged} StopINMSwitch $0
  ${NetprepCloseToolTrayIcon} $0
  ${Logged} CloseToolTrayIcon $0
  ; StopIPM95 only posts the request; wait up to 10 s for the gateway to go.
  ${NetprepStopIPM95AndWait} 10000 $0
  ${Logged} StopIPM95AndWait $0
  ; Each yes/no question also reads as a LogicLib test.
  ${If} ${NetprepIPM95Running}
    ${Logged} IsRunningIPM95 1
  ${Else}
    ${Logged} IsRunningIPM95 0
  ${EndIf}
  ; A null title means any folder window; "" only one with an empty title.
  ${NetprepIsAnyControlPanelOpen} $0
  ${Logged} IsControlPanelOpen.null $0
  ${NetprepIsControlPanelOpen} "" $0
  ${Logged} IsControlPanelOpen.empty $0
  ${NetprepCloseControlPanel} "Control Panel" $0
  ${Logged} CloseControlPanel $0
  ; README: end

  ${NetprepRegDBDeleteValue} "SOFTWARE\Quillmere\Setup" "LegacyPath" $0
  ${Logged} RegDBDeleteValue $0
  WriteRegStr HKLM "SOFTWARE\Quillmere\Setup" "Version" $Version

  ; README: nsis-isp
  ; $HWNDPARENT is 0 in a silent installer; the dialog would have no owner,
  ; and the Unattended macro never shows it.
  ${NetprepPhoneBookExists} $0
  ${Logged} PhoneBookExists $0
  ${NetprepConfigureISPUnattended} $HWNDPARENT $0
  ${Logged} ConfigureISP $0
  ; README: end

  ${NetprepIpLoaded} $0
  ${Logged} IpLoaded $0
  ${NetprepVerifyMicrosoftWinsock} $0
  ${Logged} VerifyMicrosoftWinsock $0

  ; README: nsis-hosts
  ${NetprepRemoveOldHostName} "netmeld-old" $0
  ${Logged} RemoveOldHostName $0
  ${NetprepCheckValidHostname} "netmeld-gw" $0
  ${Logged} CheckValidHostname $0
  ${If} $0 = 1
    ${NetprepInsertHostName} "netmeld-gw" $0
    ${Logged} InsertHostName $0
  ${EndIf}
  ; README: end

  WriteUninstaller "$INSTDIR\uninstall.exe"
  FileClose $Log
  ; README: nsis-free
  ${NetprepFree}
  ; README: end
  ; 0 when the DLL is no longer loaded.
  System::Call 'kernel32::GetModuleHandle(t "$PLUGINSDIR\netprep.dll") p .r0'
  !insertmacro OpenLog
  ${Logged} LoadedAfterFree $0
  FileClose $Log
SectionEnd

Section "Uninstall"
  !insertmacro OpenLog
  ; README: nsis-uninstall
  ${NetprepStopIPM95AndWait} 10000 $0
  ${Logged} un.StopIPM95AndWait $0
  ${NetprepRemoveHostName} "netmeld-gw" $0
  ${Logged} un.RemoveHostName $0
  ${NetprepRegDBDeleteValue} "SOFTWARE\Quillmere\Setup" "Version" $0
  ${Logged} un.RegDBDeleteValue $0
  ${NetprepFree}
  ; README: end
  FileClose $Log
  Delete "$INSTDIR\version.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
