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
#           the 64-bit msiexec with netprepca.dll, and the 32-bit package by
#           the 32-bit msiexec where 32-bit programs run (scripts/test-msi.sh)
#
#   scripts/test.sh [--arch 32|64] [ctest arguments, e.g. -R Hosts]
#
# Without --arch both run, and so do the native and installer runs; with
# --arch or ctest arguments only the Wine suites named run. Where the machine
# cannot run 32-bit programs a line "32-bit suite NOT RUN: <reason>" says so,
# and the 64-bit suite alone decides the result. The last line is
# "N passed, N failed". The README gives this as the command that runs every
# test, and .ci/run calls it. The functions it calls are in common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
script_args=("$@")
# The teardown first: whatever ends this script removes what it started,
# and a signal ends it through the EXIT trap.
trap wine_session_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

usage() { echo "usage: scripts/test.sh [--arch 32|64] [ctest arguments]" >&2; exit 2; }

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
# Where the kernel runs no 32-bit programs, the whole run goes on under
# their emulation (common.sh says how), unless only 64-bit was asked for.
[ "$arch" = 64 ] || enter_32bit_emulation "$0" ${script_args[@]+"${script_args[@]}"}

# -- Set-up ------------------------------------------------------------------
# Whether the 32-bit suite can run is settled before anything else; once the
# machine runs 32-bit programs, whatever keeps the suite from running is a
# failure of the run, never a silent pass.
if [ "$arch" = 64 ]; then
    decide_32bit --not-asked "only the 64-bit suite was asked for"
else
    decide_32bit
    if [ "$NETPREP_32BIT" = no ]; then
        echo "32-bit suite NOT RUN: $NETPREP_NO32_REASON"
        [ "$arch" = 32 ] && { fail "32-bit suite asked for: $NETPREP_NO32_REASON"; tally_summary; exit 1; }
    fi
fi
build_dll32
[ "$arch" != 32 ] && build_dll64 tests
if [ "$NETPREP_32BIT" = yes ] && ! build_tests32; then
    demote_32bit "the 32-bit tests did not build"
elif [ "$NETPREP_32BIT" = no ] && [ "$arch" = both ] && [ ${#ctest_args[@]} -eq 0 ] &&
    ! build_tests32; then
    # Where they cannot run they are still built, so that they keep building
    # without a warning; a failed build is a failed row.
    record "32-bit  tests (built, not run)" 0 1 "the 32-bit tests did not build"
fi
if ! wine_session_start; then
    fail "the Wine session could not be set up"
    tally_summary
    exit 1
fi
log "Wine prefix $WINEPREFIX, display $DISPLAY"

# -- Suites ------------------------------------------------------------------
started=$SECONDS
case $NETPREP_32BIT in
yes)
    run_suite "32-bit  Windows 95" i686-tests win95 'family-(win95|any)' ${ctest_args[@]+"${ctest_args[@]}"}
    run_suite "32-bit  Windows NT 4.0" i686-tests nt40 'family-(nt|any)' ${ctest_args[@]+"${ctest_args[@]}"}
    run_suite "32-bit  Wine default (modern NT)" i686-tests default 'family-(nt|any)' ${ctest_args[@]+"${ctest_args[@]}"}
    ;;
failed) record "32-bit  set-up" 0 1 "$NETPREP_NO32_REASON" ;;
esac
if [ "$arch" != 32 ]; then
    run_suite "64-bit  Windows 95" x64 default 'family-win95' ${ctest_args[@]+"${ctest_args[@]}"}
    run_suite "64-bit  Wine default (modern NT)" x64 default 'family-(nt|any)' ${ctest_args[@]+"${ctest_args[@]}"}
    run_suite "32-bit DLL's tables (read, no Wine)" x64 default '^static$' ${ctest_args[@]+"${ctest_args[@]}"}
fi
wine_session_stop

# The other test scripts belong to a whole run: not to --arch, nor to a
# chosen set of tests. Without 32-bit programs the installers' script still
# builds the package and the NSIS installers, and names what it could not run.
if [ "$arch" = both ] && [ ${#ctest_args[@]} -eq 0 ]; then
    run_script "native  sanitizers and fuzzing" test-native.sh
    if [ "$NETPREP_32BIT" = yes ]; then
        run_script "both    Windows Installer (msiexec)" test-msi.sh
    else
        run_script "64-bit  Windows Installer (msiexec)" test-msi.sh
    fi
    if [ "$NETPREP_32BIT" = no ]; then
        run_script "32-bit  installers (builds only)" test-installers.sh
    else
        run_script "32-bit  installers (NSIS, Inno Setup)" test-installers.sh
    fi
fi

# -- Summary -----------------------------------------------------------------
echo
log "summary ($((SECONDS - started)) s of tests)"
[ "$NETPREP_32BIT" = no ] && [ "$arch" != 64 ] && echo "32-bit suite NOT RUN: $NETPREP_NO32_REASON"
[ -n "${NETPREP_EMULATED_32BIT:-}" ] &&
    echo "32-bit programs ran under $NETPREP_EMULATED_32BIT: this kernel runs no 32-bit code"
rows_summary
