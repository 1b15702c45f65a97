#!/usr/bin/env bash
# Times InsertHostName and RemoveHostName of the 64-bit netprep.dll under
# Wine on generated hosts files of 170,000 lines (about 5.3 MB, a common
# blocklist) and 700,000 lines, against the floor of one durable rewrite of
# the same file (CopyFileA and FlushFileBuffers), and the line pass against a
# plain read and write. Prints each process's peak working set and how much
# it grows from the smaller file to the larger one. Figures only: nothing
# here fails on a slow machine.
#   scripts/bench-hosts.sh [rounds]
set -euo pipefail
source "$(dirname "$0")/common.sh"

rounds=${1:-5}
ensure_packages
build_all tests
wine_session_start
log "hosts file benchmark (generated files in $NETPREP_BUILD/x64/bin/bench)"
status=0
peaks=()
for lines in 170000 700000; do
    output=$(wine_run "$NETPREP_BUILD/x64/bin/netprep_bench_hosts.exe" "$lines" "$rounds" |
             tr -d '\r') || status=$?
    printf '%s\n' "$output"
    peaks+=("$(printf '%s\n' "$output" | awk '/peak working set/ { print $4 }')")
done
if [ -n "${peaks[0]}" ] && [ -n "${peaks[1]}" ]; then
    awk -v a="${peaks[0]}" -v b="${peaks[1]}" \
        'BEGIN { printf "peak working set grows %.2f MiB from 170,000 to 700,000 lines (target < 1)\n", b - a }'
fi
wine_session_stop
exit $status
