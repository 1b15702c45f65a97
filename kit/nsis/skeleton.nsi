; The least an NSIS installer needs to call netprep.dll: makensis skeleton.nsi
Unicode true
Name "Netmeld"
OutFile "skeleton-setup.exe"
InstallDir "$PROGRAMFILES\Netmeld"
RequestExecutionLevel admin
!include "LogicLib.nsh"
!include "netprep.nsh"

Function .onInit
  ${NetprepExtract}
  File "/oname=$PLUGINSDIR\version.txt" "version.txt"
  ${If} "Version" ${NetprepNewerInstalledThan} "$PLUGINSDIR\version.txt"
    MessageBox MB_OK|MB_ICONSTOP "A newer Netmeld is installed." /SD IDOK
    ${NetprepFree}
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  ${NetprepGetVersionFromVersionFile} "$PLUGINSDIR\version.txt" $1 $0
  WriteRegStr HKLM "SOFTWARE\Quillmere\Setup" "Version" $1
  ${NetprepSetHostNameRules} 3 $0   ; whole names (1) and an IPv6 line (2)
  ${NetprepInsertHostName} "netmeld-gw" $0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${NetprepFree}
SectionEnd
Function un.onInit
  ${NetprepExtract}
FunctionEnd
Section "Uninstall"
  ${NetprepSetHostNameRules} 3 $0
  ${NetprepRemoveHostName} "netmeld-gw" $0
  ${NetprepRegDBDeleteValue} "SOFTWARE\Quillmere\Setup" "Version" $0
  ${NetprepFree}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
