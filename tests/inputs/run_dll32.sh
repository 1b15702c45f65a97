#!/usr/bin/env bash
# Runs a 32-bit test program of the i686 build under the 32-bit Wine loader,
# in the Wine prefix of the test run:
#   run_dll32.sh program.exe
# Exits 77 (the test is reported as skipped) on a machine that cannot run
# 32-bit Windows programs: no 32-bit Wine (Debian's wine32:i386).
loader=/usr/lib/wine/wine
if [ ! -x "$loader" ] || ! "$loader" --version >/dev/null 2>&1 ||
   ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIPPED: this machine has no 32-bit Wine (install wine32:i386 after dpkg --add-architecture i386)"
    exit 77
fi
exec "$loader" "$@"
