#!/usr/bin/env bash
# Reads the tables of the 32-bit netprepca.dll from the file, without Wine:
#   check_netprepca32.sh netprepca.dll netprepca.def allowed-imports.txt...
# It must be a PE32 i386 DLL that exports exactly the .def's entries under
# their plain names (Windows Installer looks them up so), and import only
# what the lists name.
set -u
dll=$1 def=$2
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$(dirname "$0")/../frame/pe_checks.sh"

$objdump -f "$dll" | grep -q 'file format pei-i386' || fail "not a PE32 i386 file"
exports=$(winedump -j export "$dll" | awk '/^ +[0-9A-F]+ +[0-9]+ +[A-Za-z_@]/ {print $3}' | sort)
def_names=$(awk 'exports && $1 ~ /^[A-Za-z]/ {print $1} /^EXPORTS/ {exports = 1}' "$def" | sort)
[ -n "$def_names" ] || fail "no entries read from $def"
[ "$exports" = "$def_names" ] || fail "exports differ from the .def: $(diff <(echo "$def_names") <(echo "$exports") | tr '\n' ' ')"
check_imports "$dll" "$@"

if [ $failures -eq 0 ]; then
    echo "32-bit netprepca.dll: $(wc -w <<<"$def_names") plain entries, $import_count imports, all allowed"
    exit 0
fi
exit 1
