; What netprep.nsh's macros answer in a real installer: value macros and
; their ${If} forms, the failure path, the wait loop, and the registers of
; the script around all of it. Built (Unicode and ANSI) and run silently by
; scripts/test-installers.sh, which records version 1.2.0 first, leaves no
; NmSetup.ini and no companion program running, and checks the log,
; one NAME=VALUE line each.
!ifdef ANSI
  Unicode false
!else
  Unicode true
!endif
Name "netprep macro answers"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent
!include "LogicLib.nsh"
!include "netprep.nsh"

Var Log
!macro Answer _NAME _VALUE
  FileWrite $Log "${_NAME}=${_VALUE}$\r$\n"
!macroend

Section
  ${NetprepExtract}
  FileOpen $Log "${CALL_LOG}" w
  File "/oname=$PLUGINSDIR\version.txt" "version.txt"
  StrCpy $0 r0
  StrCpy $1 r1
  StrCpy $2 r2
  StrCpy $3 r3
  ${NetprepCheckValidHostname} "10.0.0.1" $5
  !insertmacro Answer CheckValidHostname.address $5
  ${NetprepCheckValidHostname} "netmeld-gw" $5
  !insertmacro Answer CheckValidHostname.name $5
  ${NetprepStopIPM95AndWait} 300 $5
  !insertmacro Answer StopIPM95AndWait $5
  ${NetprepGetVersionFromVersionFile} "$PLUGINSDIR\version.txt" $6 $5
  !insertmacro Answer GetVersionFromVersionFile "$5 [$6]"
  ${NetprepGetVersionFromVersionFile} "$PLUGINSDIR\missing.txt" $6 $5
  !insertmacro Answer GetVersionFromVersionFile.missing "$5 [$6]"
  ${NetprepConfigureISPUnattended} 0 $5
  !insertmacro Answer ConfigureISPUnattended $5
  ${If} ${NetprepValidHostname} "netmeld-gw"
    !insertmacro Answer If.ValidHostname.name yes
  ${Else}
    !insertmacro Answer If.ValidHostname.name no
  ${EndIf}
  ${If} ${NetprepValidHostname} "10.0.0.1"
    !insertmacro Answer If.ValidHostname.address yes
  ${Else}
    !insertmacro Answer If.ValidHostname.address no
  ${EndIf}
  ${IfNot} ${NetprepIPM95Running}
    !insertmacro Answer IfNot.IPM95Running yes
  ${EndIf}
  ${If} "Version" ${NetprepNewerInstalledThan} "$PLUGINSDIR\version.txt"
    !insertmacro Answer If.NewerInstalledThan yes
  ${Else}
    !insertmacro Answer If.NewerInstalledThan no
  ${EndIf}
  ${NetprepSetHostNameRules} 3 $5
  !insertmacro Answer SetHostNameRules $5
  ${NetprepSetHostNameRules} 4 $5
  !insertmacro Answer SetHostNameRules.unknown $5
  ${NetprepCheckValidHostname} "gw#x" $5
  !insertmacro Answer CheckValidHostname.wholeNames $5
  ${NetprepSetHostNameRules} ${NETPREP_HOST_IPV6_LOOPBACK} $5
  !insertmacro Answer SetHostNameRules.replaced $5
  !insertmacro Answer Registers "$0 $1 $2 $3"
  ${NetprepFree}
  System::Call 'kernel32::GetModuleHandle(t "$PLUGINSDIR\netprep.dll") p .r4'
  !insertmacro Answer LoadedAfterFree $4
  FileClose $Log
SectionEnd
