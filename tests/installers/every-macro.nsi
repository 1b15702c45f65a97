; Every macro of netprep.nsh, in an installer and its uninstaller, each
; question also in its ${If} form. Built by scripts/test-installers.sh:
; it must compile without a warning and quietly (no line of the macros'
; expansions in makensis -V4's output).
!ifdef ANSI
  Unicode false
!else
  Unicode true
!endif
Name "netprep macros"
OutFile "${OUTFILE}"
RequestExecutionLevel user
!include "LogicLib.nsh"
!include "netprep.nsh"

!macro EveryMacro
  ${NetprepConfigureISP} $HWNDPARENT $0
  ${NetprepConfigureISPUnattended} $HWNDPARENT $0
  ${NetprepPhoneBookExists} $0
  ${NetprepInsertHostName} "netmeld-gw" $0
  ${NetprepRemoveHostName} "netmeld-gw" $0
  ${NetprepRemoveOldHostName} "" $0
  ${NetprepCheckValidHostname} "netmeld-gw" $0
  ${NetprepSetHostNameRules} ${NETPREP_HOST_WHOLE_NAMES} $0
  ${NetprepIpLoaded} $0
  ${NetprepVerifyMicrosoftWinsock} $0
  ${NetprepIsRunningINM95} $0
  ${NetprepIsRunningIPM95} $0
  ${NetprepIsINMClientRunningApps} $0
  ${NetprepStopINM95} $0
  ${NetprepStopINMClient95} $0
  ${NetprepStopINMSwitch} $0
  ${NetprepCloseToolTrayIcon} $0
  ${NetprepStopIPM95} $0
  ${NetprepStopIPM95AndWait} 1000 $0
  ${NetprepStopIPM95AndWait} 1000 $1
  ${NetprepIsControlPanelOpen} "Control Panel" $0
  ${NetprepIsAnyControlPanelOpen} $0
  ${NetprepCloseControlPanel} "Control Panel" $0
  ${NetprepCloseAnyControlPanel} $0
  ${NetprepGetVersionFromVersionFile} "$PLUGINSDIR\version.txt" $1 $0
  ${NetprepNewerVersionInstalled} "Version" "$PLUGINSDIR\version.txt" $0
  ${NetprepRegDBDeleteValue} "SOFTWARE\Quillmere\Setup" "LegacyPath" $0
  ${If} ${NetprepPhoneBookEntryExists}
  ${OrIf} ${NetprepValidHostname} "netmeld gw"
  ${OrIf} ${NetprepIpOnNetworkCard}
  ${OrIf} ${NetprepSystemWinsock}
    DetailPrint "yes"
  ${EndIf}
  ${If} ${NetprepINM95Running}
  ${ElseIf} ${NetprepIPM95Running}
  ${ElseIf} ${NetprepINMClientRunningApps}
  ${ElseIf} ${NetprepControlPanelOpen} "Control Panel"
  ${ElseIf} ${NetprepAnyControlPanelOpen}
  ${ElseIf} "Version" ${NetprepNewerInstalledThan} "$PLUGINSDIR\version.txt"
  ${EndIf}
  ${IfNot} ${NetprepIPM95Running}
    DetailPrint "no"
  ${EndIf}
  ${NetprepFree}
!macroend

Function .onInit
  ${NetprepExtract}
FunctionEnd

Section
  !insertmacro EveryMacro
  WriteUninstaller "$EXEDIR\every-macro-uninstall.exe"
SectionEnd

Function un.onInit
  ${NetprepExtract}
FunctionEnd

Section Uninstall
  !insertmacro EveryMacro
SectionEnd
