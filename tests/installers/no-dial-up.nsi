; Recording the ISP account that NmSetup.ini names, on a machine without
; Dial-Up Networking, through the kit's ${NetprepConfigureISPUnattended}.
; Silent (/S), ${NetprepExtract} has switched unattended mode on: the call
; answers 0 with the loader's code at once and no box opens. Run by hand, the
; box "Dial-Up Networking is not installed." shows over the installer's
; window and waits for an answer. Installs nothing; the result goes to
; ${CALL_LOG} as ConfigureISP=VALUE. Built and run by
; scripts/test-installers.sh, which writes NmSetup.ini and keeps every
; RASAPI32.DLL from loading.
Unicode true
Name "netprep without Dial-Up Networking"
OutFile "no-dial-up.exe"
RequestExecutionLevel admin
AutoCloseWindow true
!include "netprep.nsh"
Page instfiles

Section
  ${NetprepExtract}
  ${NetprepConfigureISPUnattended} $HWNDPARENT $0
  FileOpen $1 "${CALL_LOG}" w
  FileWrite $1 "ConfigureISP=$0$\r$\n"
  FileClose $1
  ${NetprepFree}
SectionEnd
