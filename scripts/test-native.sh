#!/usr/bin/env bash
# Builds the windows.h-free units natively with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, runs their logic tests, then runs each fuzz
# target for a bounded time and fails on any finding. Needs no Wine.
#
#   scripts/test-native.sh                     tests, then each fuzz target 30 s
#   scripts/test-native.sh --fuzz-seconds 1800 fuzz longer on demand
#   scripts/test-native.sh --only hosts_lines  one unit's fuzz targets (after the tests)
#   NETPREP_FUZZ_SECONDS=60 scripts/test-native.sh
#
# Seeds come from tests/native/fuzz/corpus/<target>; what the fuzzers find
# on the way is kept in build/native/corpus/<target>, and an input that
# breaks a rule is written to build/native/findings/<target>-crash-*.
# The last line is "N passed, N failed": each logic test, and each fuzz
# target as one. Run by test.sh; runs alone as well.
set -euo pipefail

source "$(dirname "$0")/common.sh"
build=$NETPREP_BUILD/native
seconds=${NETPREP_FUZZ_SECONDS:-30}
only=
while [ $# -gt 0 ]; do
    case $1 in
    --fuzz-seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--fuzz-seconds N] [--only TARGET]" >&2; exit 2 ;;
    esac
done
# hosts_lines_words is the line copy built with four-byte scan words, as the
# 32-bit DLL scans, fuzzed from hosts_lines' seeds (hosts_lines has the
# 64-bit DLL's eight-byte words). --only hosts_lines runs both.
targets=(hosts_lines hosts_lines_words password_scrambler version_compare binding_counts)
if [ -n "$only" ]; then
    selected=()
    for target in "${targets[@]}"; do
        [ "$target" = "$only" ] || [ "$target" = "${only}_words" ] && selected+=("$target")
    done
    [ ${#selected[@]} -gt 0 ] || selected=("$only")
    targets=("${selected[@]}")
fi

# clang 14 with its sanitizer and libFuzzer runtimes, GoogleTest, the build tools.
install_packages clang-14 libclang-rt-14-dev libgtest-dev googletest cmake ninja-build ||
    { echo "cannot install the native build's packages" >&2; exit 1; }

log "building the native units with sanitizers in $build"
configure_and_build native --source "$NETPREP_ROOT/tests/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Twice: with the 64-bit DLL's eight-byte scan words, and with the 32-bit
# DLL's four-byte ones.
for tests in netprep_native_tests netprep_native_tests_words; do
    log "running the logic tests ($tests)"
    tests_log=$build/$tests.log
    tests_status=0
    "$build/$tests" >"$tests_log" 2>&1 || tests_status=$?
    cat "$tests_log"
    tests_passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$tests_log")
    tests_failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$tests_log")
    pass "${tests_passed:-0}"
    failed_checks "${tests_failed:-0}"
    # A crash or a sanitizer report ends the program before GoogleTest counts.
    if [ "$tests_status" -ne 0 ] && [ "${tests_failed:-0}" -eq 0 ]; then
        fail "$tests stopped (exit $tests_status)"
    fi
done

mkdir -p "$build/findings"
for target in "${targets[@]}"; do
    unit=${target%_words}
    seeds=$NETPREP_ROOT/tests/native/fuzz/corpus/$unit
    corpus=$build/corpus/$target
    [ -d "$seeds" ] || { fail "no fuzz target $target"; continue; }
    mkdir -p "$corpus"
    dict=()
    [ -f "$NETPREP_ROOT/tests/native/fuzz/$unit.dict" ] && dict=(-dict="$NETPREP_ROOT/tests/native/fuzz/$unit.dict")
    log "fuzzing $target for ${seconds} s"
    output=$build/findings/$target.log
    status=0
    "$build/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -artifact_prefix="$build/findings/$target-" ${dict[@]+"${dict[@]}"} "$corpus" "$seeds" \
        >"$output" 2>&1 || status=$?
    runs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$output")
    # After a finding there are no final figures: the last progress line.
    [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$output" | tail -n1 | tr -d '#' || true)
    if [ $status -eq 0 ]; then
        pass
        echo "$target: ${runs:-?} executions, no finding"
    else
        fail "$target (exit $status, ${runs:-?} executions); log $output"
        grep -E 'broken rule|ERROR:|SUMMARY:|Test unit written' "$output" | head -8 || true
    fi
done

tally_summary
