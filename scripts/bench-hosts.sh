#!/usr/bin/env bash
# Times InsertHostName and RemoveHostName under Wine on generated hosts files
# of 170,000 lines (about 5.3 MB, a common blocklist) and 700,000 lines,
# against the floor of one durable rewrite of the same file (CopyFileA and
# FlushFileBuffers), against the least a replacement of it does (read,
# write, flush, and a rename over a copy on the disk, whose blocks the
# system then frees), a removal that finds no line (it writes nothing)
# against the same floor, and the line pass against a plain read and write.
# Each is the median of the rounds, each call timed on a disk at rest.
#
# Then a phase table for each of the three calls: setup, lock, repair check,
# open, read, line pass, write, flush, replace and clean-up, each phase's
# median and its share of the durable copy, taken from the DLL's own calls
# to the system (caught in its import table, tests/hosts/bench). Prints
# each process's peak working set and how much it grows from the smaller
# file to the larger one. Figures only: nothing here fails on a slow
# machine.
#
# It times the shipped 32-bit netprep.dll where the kernel itself runs
# 32-bit programs (under emulation they run, but their times say nothing
# of the DLL's), then the 64-bit twin.
#   scripts/bench-hosts.sh [rounds] [trace]
# "trace" lists every system call of the last round's timed calls, with its
# phase and time.
#   NETPREP_PREFIX_PARENT=/some/folder scripts/bench-hosts.sh
# makes the throwaway Wine prefix, and so the hosts file and the floors'
# copies, in that folder: the figures are then that disk's. The disk matters:
# one mounted with "discard" and no journal trims a file's blocks when it is
# deleted, which makes every replacement pay for freeing the former file.
set -euo pipefail
source "$(dirname "$0")/common.sh"

rounds=${1:-5}
trace=${2:-}
decide_32bit
build_all tests
timed32=no
if [ "$NETPREP_32BIT" = yes ] && [ "$NETPREP_32BIT_NATIVE" = yes ]; then
    build_tests32 && timed32=yes
fi
wine_session_start
if [ "$NETPREP_32BIT" = yes ] && [ "$NETPREP_32BIT_NATIVE" = yes ]; then
    [ $timed32 = yes ] || echo "32-bit DLL NOT TIMED: the 32-bit bench did not build"
elif [ "$NETPREP_32BIT" = yes ]; then
    echo "32-bit DLL NOT TIMED: this kernel runs 32-bit programs only under emulation"
else
    echo "32-bit DLL NOT TIMED: $NETPREP_NO32_REASON"
fi

disk=${NETPREP_PREFIX_PARENT:-$NETPREP_BUILD}
mkdir -p "$disk"
echo "hosts file on: $(findmnt -n -o FSTYPE,OPTIONS --target "$disk" 2>/dev/null || echo unknown) ($disk)"

status=0
bench() {  # title tree
    local title=$1 program="$NETPREP_BUILD/$2/bin/netprep_bench_hosts.exe" output lines peaks=()
    log "$title: hosts file benchmark (generated files in $NETPREP_BUILD/$2/bin/bench)"
    for lines in 170000 700000; do
        output=$(wine_exec "$program" "$lines" "$rounds" ${trace:+"$trace"} 2>&1 | tr -d '\r') || status=$?
        printf '%s\n' "$output"
        peaks+=("$(printf '%s\n' "$output" | awk '/peak working set/ { print $4 }')")
    done
    if [ -n "${peaks[0]}" ] && [ -n "${peaks[1]}" ]; then
        awk -v a="${peaks[0]}" -v b="${peaks[1]}" \
            'BEGIN { printf "peak working set grows %.2f MiB from 170,000 to 700,000 lines (target < 1)\n", b - a }'
    fi
}
[ $timed32 = yes ] && bench "32-bit netprep.dll (the shipped file)" i686-tests
bench "64-bit netprep.dll" x64
wine_session_stop
exit $status
