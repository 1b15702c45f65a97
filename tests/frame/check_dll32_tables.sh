#!/usr/bin/env bash
# Reads the tables of the 32-bit deliverable from the file, without Wine:
#   check_dll32_tables.sh netprep.dll netprep.def allowed-imports.txt...
# The DLL may import only the functions the lists name, and only from the
# DLLs they name.
set -u
dll=$1 def=$2
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$(dirname "$0")/pe_checks.sh"

info=$($objdump -p "$dll") || { echo "cannot read $dll"; exit 1; }

$objdump -f "$dll" | grep -q 'file format pei-i386' || fail "not a PE32 i386 file"
grep -q '^Name .*netprep\.dll$' <<<"$info" || fail "export table does not name netprep.dll"

# Ordinals: the rank of each name among the first 21 exports in byte order.
all_exports="CheckValidHostname CloseControlPanel CloseToolTrayIcon ConfigureISP
GetVersionFromVersionFile InsertHostName IpLoaded IsControlPanelOpen IsINMClientRunningApps
IsRunningINM95 IsRunningIPM95 NewerVersionInstalled PhoneBookExists RegDBDeleteValue
RemoveHostName RemoveOldHostName StopINM95 StopINMClient95 StopINMSwitch StopIPM95
VerifyMicrosoftWinsock"
declare -A rank
i=1
for name in $(tr ' ' '\n' <<<"$all_exports" | LC_ALL=C sort); do rank[$name]=$i; i=$((i + 1)); done
# Exports added later take the next free ordinal, in the order they came.
later_exports="SetUnattendedMode CloseControlPanelW GetVersionFromVersionFileW IsControlPanelOpenW
NewerVersionInstalledW RegDBDeleteValueW SetHostNameRules"
for name in $later_exports; do rank[$name]=$i; i=$((i + 1)); done
all_exports="$all_exports $later_exports"

# What the DLL exports: "ordinal name" from winedump.
exports=$(winedump -j export "$dll" | awk '/^ +[0-9A-F]+ +[0-9]+ +[A-Za-z_@]/ {print $2, $3}')
def_names=$(awk '$1 ~ /^[A-Za-z]/ && $2 ~ /^@/ {print $1}' "$def")
for name in $def_names; do
    [ -n "${rank[$name]:-}" ] || { fail "$name is not a known export"; continue; }
    def_ordinal=$(awk -v n="$name" '$1 == n {sub("@", "", $2); print $2}' "$def")
    [ "$def_ordinal" = "${rank[$name]}" ] || fail "$name is @$def_ordinal in the .def, expected @${rank[$name]}"
    grep -qx "${rank[$name]} $name" <<<"$exports" || fail "$name is not exported at ordinal ${rank[$name]}"
done
for name in $all_exports; do
    grep -qx "$name" <<<"$def_names" || fail "$name is missing from the .def"
done
while read -r ordinal name; do
    [ -z "$ordinal" ] && continue
    grep -qx "$name" <<<"$def_names" || fail "unexpected export $ordinal $name (decorated or stray)"
done <<<"$exports"

# Imports: system DLLs only, never the dial-up library, and only functions
# that both Windows 95 and Windows NT 4.0 provide.
check_imports "$dll" "$@"

count=$(wc -w <<<"$def_names")
if [ $failures -eq 0 ]; then
    echo "32-bit netprep.dll: $count exports at their ordinals, $import_count imports, all allowed"
    exit 0
fi
exit 1
