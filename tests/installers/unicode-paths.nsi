; A Unicode installer that reads a version file under a folder whose name
; the ANSI code page 1252 cannot spell, and deletes a value of such a name,
; through netprep.nsh: in a Unicode build the macros call the Unicode twins.
; Each result goes to C:\netprep-nsis-unicode-paths.log as NAME=VALUE.
; Built and run by scripts/test-installers.sh, which makes the folder, the
; version file (1.1.0) and the values first. The file is UTF-8 with a BOM,
; so makensis reads the names as they are.
Unicode true
Name "netprep Unicode paths"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent
!include "netprep.nsh"

!define FOLDER "C:\netprep-ユーザー Ελληνικά 😀"
!define CALL_LOG "C:\netprep-nsis-unicode-paths.log"

Var Log
Var Version

!macro Logged NAME VALUE
  FileWrite $Log "${NAME}=${VALUE}$\r$\n"
!macroend

Section
  ${NetprepExtract}
  FileOpen $Log "${CALL_LOG}" w
  ${NetprepGetVersionFromVersionFile} "${FOLDER}\version.txt" $Version $0
  !insertmacro Logged GetVersionFromVersionFile $0
  !insertmacro Logged Version $Version
  ${NetprepNewerVersionInstalled} "Version" "${FOLDER}\version.txt" $0
  !insertmacro Logged NewerVersionInstalled $0
  ${NetprepNewerVersionInstalled} "Versión ユーザー" "${FOLDER}\version.txt" $0
  !insertmacro Logged NewerVersionInstalled.UnicodeName $0
  ${NetprepRegDBDeleteValue} "SOFTWARE\Quillmere\Setup" "Versión ユーザー" $0
  !insertmacro Logged RegDBDeleteValue $0
  FileClose $Log
  ${NetprepFree}
SectionEnd
