#!/usr/bin/env bash
# Builds and runs the client under sanitizers, with clang.
#
#   scripts/sanitize.sh build DIR             configure DIR (ASan + UBSan + libFuzzer coverage)
#                                             and build the unit tests and the fuzz targets
#   scripts/sanitize.sh unit DIR              run the unit tests of DIR
#   scripts/sanitize.sh fuzz DIR NAME SECONDS run fuzz/NAME.cpp for SECONDS from its corpus
#   scripts/sanitize.sh e2e DIR PORT          build the client in DIR for localhost:PORT and run
#                                             the end-to-end tests against it; any report of a
#                                             client run (kept in DIR/e2e-reports) fails the run
#   scripts/sanitize.sh tsan DIR              build the unit tests with ThreadSanitizer in DIR
#                                             and run them all
#
# ctest runs build, unit and a short fuzz of every target (labels sanitize and fuzz); the rest
# is run by hand. A fuzz run keeps what it finds in DIR/fuzz-artifacts and new inputs in a
# temporary folder, so the corpora in fuzz/corpus stay as committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command=${1:?command}
dir=${2:?build folder}
jobs=$(nproc 2>/dev/null || echo 2)

# Reports end the program with an error; stacks are symbolised.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}

configure() {
    local folder=$1 sanitizers=$2
    shift 2
    cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRUM_SANITIZE="$sanitizers" "$@" >/dev/null
}

case $command in
build)
    configure "$dir" address,undefined -DVELTRUM_FUZZ=ON -DVELTRUM_TEST_COMMANDS=ON
    cmake --build "$dir" -j"$jobs" --target veltrum_unit_tests veltrum_backend_tests veltrum_fuzzers
    ;;
unit)
    "$dir/tests/veltrum_unit_tests" --gtest_brief=1
    "$dir/tests/veltrum_backend_tests" --gtest_brief=1
    ;;
fuzz)
    name=${3:?fuzz target}
    seconds=${4:-10}
    corpus=$root/fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$dir/fuzz-artifacts" "$corpus"
    # An input that runs the regular expression engine into its step limit legitimately takes
    # seconds in this instrumented build (5,000,000 steps per match); only a longer one hangs.
    "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/$name-" "$work" "$corpus"
    ;;
e2e)
    port=${3:?port}
    # The same flags as `build` (so one folder serves both) plus the test-only command group
    # and the drag source that the end-to-end suites use.
    configure "$dir" address,undefined -DVELTRUM_FUZZ=ON -DVELTRUM_TEST_COMMANDS=ON \
        -DVELTRUM_FRONTEND_HOST="localhost:$port"
    cmake --build "$dir" -j"$jobs" --target veltrum veltrum_drag_source
    ca_dir=${VELTRUM_DEV_CA_DIR:-$("$root/scripts/dev-ca.sh")}
    # Every report of every client run is also written to a file, so that one in a client that
    # a test kills, or whose exit code a test does not look at, still fails the run.
    reports=$dir/e2e-reports
    rm -rf "$reports"
    mkdir -p "$reports"
    # Leaks are checked too, with the suppressions of scripts/lsan.supp for the libraries that
    # keep allocations until the process ends; those entries need the fast unwinder.
    status=0
    ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=1:fast_unwind_on_malloc=1:log_path=$reports/client \
        UBSAN_OPTIONS=$UBSAN_OPTIONS:log_path=$reports/client \
        VELTRUM_BINARY=$dir/veltrum VELTRUM_DRAG_SOURCE=$dir/tests/veltrum_drag_source \
        VELTRUM_TEST_COMMANDS=1 VELTRUM_SANITIZED=1 VELTRUM_TEST_PORT=$port \
        VELTRUM_DEV_CA_DIR=$ca_dir \
        node --test --test-concurrency=1 "$root/tests/e2e/" || status=$?
    if compgen -G "$reports/*" >/dev/null; then
        echo "sanitize.sh: sanitizer reports of the client:" >&2
        for report in "$reports"/*; do
            echo "== $report" >&2
            cat "$report" >&2
        done
        [ "$status" -ne 0 ] || status=1
    fi
    exit "$status"
    ;;
tsan)
    configure "$dir" thread
    cmake --build "$dir" -j"$jobs" --target veltrum_unit_tests
    TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
        "$dir/tests/veltrum_unit_tests" --gtest_brief=1
    ;;
*)
    echo "sanitize.sh: unknown command $command" >&2
    exit 2
    ;;
esac
