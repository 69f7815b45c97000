#!/usr/bin/env bash
# The Windows client itself under Wine (run by ctest in the Windows build):
#
#   client_test.sh RUNNER CLIENT fatal    without a display the window cannot be made: one line
#                                         on the error stream and exit code 101
#   client_test.sh RUNNER CLIENT no_runtime
#                                         on Xvfb with a window manager, where Wine has no
#                                         WebView2 runtime: the web engine's environment cannot
#                                         be made, so one line "Failed to setup app: " with the
#                                         engine's error, exit code 101 and no dialog
#   client_test.sh RUNNER CLIENT window   on Xvfb with a window manager: the main window opens
#                                         with an 800 × 600 client area (scale 1) and its icon,
#                                         and closing it ends the client with 0 (with a WebView2
#                                         runtime only, which Wine has not)
#   client_test.sh RUNNER CLIENT suite PROGRAM SCALE [MONITORS]
#                                         runs the GoogleTest program PROGRAM on that display,
#                                         with the system's DPI at 96 × SCALE (1 or 2); with
#                                         MONITORS 2, on two such monitors side by side
#
# RUNNER is the build's wine-run.sh, CLIENT its veltrum.exe. Wine's server keeps the display of
# the program that started it, so each run here has a server of its own (and runs alone).
set -uo pipefail
export VELTRUM_WINE_FRESH_SERVER=1
runner=$1
client=$2
mode=$3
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
    [ -s "$work/stderr" ] && sed 's/^/client: /' "$work/stderr" >&2
    exit 1
}

source "$(dirname "$0")/../platform/displays.sh"

# The DPI that Wine gives every program of the prefix (read when a program starts): 96 × $1.
# Each run sets it, so a run cut short leaves nothing for the next.
set_scale() {
    "$runner" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $((96 * $1)) /f \
        >/dev/null 2>&1 || fail "cannot set the DPI of Wine's prefix"
}

case $mode in
fatal)
    env -u DISPLAY -u WAYLAND_DISPLAY "$runner" "$client" >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 101 ] || fail "exit code $status, expected 101"
    lines=$(wc -l <"$work/stderr")
    [ "$lines" -eq 1 ] || fail "$lines lines on the error stream, expected 1"
    grep -q '^Failed to setup app: ' "$work/stderr" || fail "unexpected line: $(cat "$work/stderr")"
    echo "the client without a display: exit 101, one line: $(cat "$work/stderr")"
    ;;
no_runtime)
    set_scale 1
    start_display
    # A dialog would wait for the user and keep the client from ending: ctest's time limit
    # then fails the test.
    "$runner" "$client" >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 101 ] || fail "exit code $status, expected 101"
    lines=$(wc -l <"$work/stderr")
    [ "$lines" -eq 1 ] || fail "$lines lines on the error stream, expected 1"
    grep -q '^Failed to setup app: cannot create the WebView2 environment: .* (0x[0-9A-F]\{8\})$' \
        "$work/stderr" || fail "unexpected line: $(cat "$work/stderr")"
    echo "the client without a WebView2 runtime: exit 101, one line: $(cat "$work/stderr")"
    ;;
suite)
    scale=${5:-1}
    monitors=${6:-1}
    set_scale "$scale"
    if [ "$monitors" = 2 ]; then
        start_two_monitors "$scale"
    else
        start_display "$scale"
    fi
    VELTRUM_TEST_SCALE=$scale VELTRUM_TEST_MONITORS=$monitors "$runner" "$4"
    status=$?
    set_scale 1
    exit $status
    ;;
window)
    require_tools xdotool wmctrl xwininfo xprop
    set_scale 1
    start_display

    "$runner" "$client" >"$work/stdout" 2>"$work/stderr" &
    client_pid=$!
    pids+=("$client_pid")
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^ZVK Veltrum$' | head -n1)
    [ -n "$window" ] || fail "the main window never appeared"

    geometry=$(xwininfo -id "$window")
    width=$(awk '/Width:/ { print $2 }' <<<"$geometry")
    height=$(awk '/Height:/ { print $2 }' <<<"$geometry")
    [ "$width" = 800 ] && [ "$height" = 600 ] || fail "client area ${width}x${height}, expected 800x600"
    xprop -id "$window" _NET_WM_ICON | grep -q '=' || fail "the window has no icon"

    wmctrl -i -c "$window"
    wait "$client_pid"
    status=$?
    [ "$status" -eq 0 ] || fail "exit code $status after the window closed, expected 0"
    echo "the main window: 800x600 client area with its icon; closed, exit 0"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
