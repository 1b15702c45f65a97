#!/usr/bin/env bash
# Installs what is missing, builds both DLLs and the tests, and runs every
# test under Wine in a Wine prefix made for this run:
#   32-bit: the shipped build/i686/bin/netprep.dll, under Windows 95, NT 4.0
#           and Wine's default (modern NT) version
#   64-bit: its 64-bit twin, as the 64-bit tests have always run
#
#   native: the Windows-free units under clang's sanitizers, and their fuzz
#           targets for a bounded time (scripts/test-native.sh)
#   installers: real NSIS and Inno Setup installers built from the examples,
#           run silently against the shipped DLL (scripts/test-installers.sh)
#   msi:    Windows Installer packages built with wixl from kit/msi, run by
#           the 64-bit msiexec with netprepca.dll (scripts/test-msi.sh)
#
#   scripts/test.sh [--arch 32|64] [ctest arguments, e.g. -R Hosts]
#
# Without --arch both run, and so do the native and installer runs; with
# --arch or ctest arguments only the Wine suites named run. Where the machine cannot run 32-bit programs a
# line "32-bit suite NOT RUN: <reason>" says so, and the 64-bit suite alone
# decides the result. The last line is "N passed, N failed".
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() { echo "usage: scripts/test.sh [--arch 32|64] [ctest arguments]" >&2; exit 2; }

# A run of one of the project's other test scripts as a row of the summary,
# from the "N passed, N failed" line it ends with:
#   run_script "title" script [arguments]
run_script() {
    local title=$1 script=$2 status=0 counts
    shift 2
    local output="$NETPREP_BUILD/$(basename "$script" .sh).log"
    log "running: $title"
    "$NETPREP_ROOT/scripts/$script" "$@" 2>&1 | tee "$output" || status=$?
    counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$output" | tail -n1 || true)
    if [ -z "$counts" ]; then
        record "$title" 0 1 "no summary; exit status $status; see $output"
        return
    fi
    local passed=${counts%% *} failed
    failed=${counts#*, }
    failed=${failed%% *}
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        record "$title" "$passed" 1 "exit status $status; see $output"
    else
        record "$title" $((passed + failed)) "$failed"
    fi
}

arch=both
ctest_args=()
while [ $# -gt 0 ]; do
    case $1 in
    --arch) [ $# -ge 2 ] || usage; arch=$2; shift 2 ;;
    --arch=*) arch=${1#--arch=}; shift ;;
    *) ctest_args+=("$1"); shift ;;
    esac
done
case $arch in 32 | 64 | both) ;; *) usage ;; esac

want32=no want64=no
[ "$arch" != 64 ] && want32=yes
[ "$arch" != 32 ] && want64=yes

# Whether the 32-bit suite can run at all is settled before anything else.
# Once the kernel runs 32-bit programs, anything that keeps the suite from
# running is a failure of the run (setup32_error), never a silent pass.
not_run32=
setup32_error=
if [ $want32 = yes ] && ! kernel_runs_32bit; then
    not_run32=$NETPREP_NO32_REASON
    want32=no
    echo "32-bit suite NOT RUN: $not_run32"
    if [ "$arch" = 32 ]; then
        echo "0 passed, 1 failed"
        exit 1
    fi
fi

if [ $want32 = yes ]; then
    if ! ensure_packages 32; then
        setup32_error="32-bit Wine (wine32:i386) could not be installed"
        ensure_packages
    fi
else
    ensure_packages
fi

build_dll32
[ $want64 = yes ] && build_dll64 tests
if [ $want32 = yes ] && [ -z "$setup32_error" ]; then
    build_tests32 || setup32_error="the 32-bit tests did not build"
fi

if ! wine_session_start; then
    echo "0 passed, 1 failed"
    exit 1
fi
log "Wine prefix $WINEPREFIX, display $DISPLAY"
if [ $want32 = yes ] && [ -z "$setup32_error" ] && ! wine_runs_32bit; then
    setup32_error=$NETPREP_NO32_REASON
fi

# Gives each test program of a build tree the Windows version of `system`
# (win95, nt40 or default), by its exe name; Windows 95 programs always get
# Windows 95.
set_system() {
    local tree=$1 system=$2 family exe value
    local regfile="$NETPREP_BUILD/$tree/system-$system.reg"
    {
        echo REGEDIT4
        while read -r family exe; do
            [ -n "$exe" ] || continue
            case $family/$system in
            win95/* | */win95) value='"win95"' ;;
            */nt40) value='"nt40"' ;;
            *) value=- ;;
            esac
            printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s]\n"Version"=%s\n' "$exe" "$value"
        done <"$NETPREP_BUILD/$tree/test-programs.txt"
    } >"$regfile"
    wine_import_reg "$regfile"
}

# A row of the summary. A failure to set up or to run counts as one failed
# test, which did not run.
rows=()
total_passed=0
total_failed=0
record() {  # title ran failed [note]
    rows+=("$(printf '%-36s %5d ran %5d failed%s' "$1" "$2" "$3" "${4:+  ($4)}")")
    [ "$2" -gt "$3" ] && total_passed=$((total_passed + $2 - $3))
    total_failed=$((total_failed + $3))
}

# Runs the tests of one tree that carry `labels` under `system`:
#   run_suite "title" tree system labels
run_suite() {
    local title=$1 tree=$2 system=$3 labels=$4
    if ! set_system "$tree" "$system"; then
        record "$title" 0 1 "the Windows version could not be set"
        return
    fi
    log "running: $title"
    local output="$NETPREP_BUILD/$tree/ctest-$system.log" status=0 ran=0 failed=0 counts
    # One test at a time: the tests share the prefix's hosts file and windows.
    ctest --test-dir "$NETPREP_BUILD/$tree" --output-on-failure -j1 -L "$labels" \
        ${ctest_args[@]+"${ctest_args[@]}"} 2>&1 | tee "$output" || status=$?
    counts=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$output" | tail -n1 || true)
    if [ -n "$counts" ]; then
        failed=${counts%% *}
        ran=${counts##* }
    fi
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        record "$title" "$ran" 1 "ctest failed with status $status; see $output"
    else
        record "$title" "$ran" "$failed"
    fi
}

started=$SECONDS
if [ $want32 = yes ]; then
    if [ -n "$setup32_error" ]; then
        record "32-bit  set-up" 0 1 "$setup32_error"
    else
        run_suite "32-bit  Windows 95" i686-tests win95 'family-(win95|any)'
        run_suite "32-bit  Windows NT 4.0" i686-tests nt40 'family-(nt|any)'
        run_suite "32-bit  Wine default (modern NT)" i686-tests default 'family-(nt|any)'
    fi
fi
if [ $want64 = yes ]; then
    run_suite "64-bit  Windows 95" x64 default 'family-win95'
    run_suite "64-bit  Wine default (modern NT)" x64 default 'family-(nt|any)'
    run_suite "32-bit DLL's tables (read, no Wine)" x64 default '^static$'
fi
wine_session_stop

# The other two runs belong to a whole run: not to --arch, nor to a chosen
# set of tests.
if [ "$arch" = both ] && [ ${#ctest_args[@]} -eq 0 ]; then
    run_script "native  sanitizers and fuzzing" test-native.sh
    run_script "64-bit  Windows Installer (msiexec)" test-msi.sh
    # Without 32-bit programs it still builds the package and the NSIS
    # installers, and names what it could not run.
    if [ -n "$not_run32" ]; then
        run_script "32-bit  installers (builds only)" test-installers.sh
    else
        run_script "32-bit  installers (NSIS, Inno Setup)" test-installers.sh
    fi
fi

echo
log "summary ($((SECONDS - started)) s of tests)"
[ -n "$not_run32" ] && echo "32-bit suite NOT RUN: $not_run32"
printf '%s\n' "${rows[@]}"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
