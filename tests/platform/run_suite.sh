#!/usr/bin/env bash
# Runs a GoogleTest program that needs a display on a private X display of its own:
#
#   run_suite.sh PROGRAM SCALE [MONITORS [ARGUMENTS...]]
#
# Xvfb with a screen of 1280 × 800 logical pixels at SCALE (1 or 2; GDK_SCALE tells GTK) and
# openbox; with MONITORS 2, two such monitors side by side. The program learns the display's
# shape from VELTRUM_TEST_SCALE and VELTRUM_TEST_MONITORS. (The Windows build runs the same
# programs under Wine through tests/win32/client_test.sh.)
set -uo pipefail
program=$1
scale=${2:-1}
monitors=${3:-1}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d)
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
source "$(dirname "$0")/displays.sh"

if [ "$monitors" = 2 ]; then
    start_two_monitors "$scale"
else
    start_display "$scale"
fi
# In a folder of its own: a web view made without a profile folder keeps its data in the
# current one.
program=$(realpath "$program")
cd "$work" || fail "no work folder"
env -u WAYLAND_DISPLAY GDK_BACKEND=x11 GDK_SCALE="$scale" VELTRUM_TEST_SCALE="$scale" \
    VELTRUM_TEST_MONITORS="$monitors" "$program" "$@"
