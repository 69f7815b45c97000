# X displays for the programs that test a backend's windows, sourced by the scripts that run
# them. The caller defines fail MESSAGE and sets $work to a folder of its own; every server
# and window manager started here is listed in pids, for the caller's cleanup to end.
pids=()

require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
    done
}

# Starts the X server "$@" (which writes its display number to descriptor 3 once it accepts
# connections, as -displayfd 3 asks), waits for that number and makes it the DISPLAY.
start_server() {
    local name=$1
    shift
    rm -f "$work/display"
    "$@" 3>"$work/display" 2>/dev/null &
    local pid=$!
    pids+=("$pid")
    while [ ! -s "$work/display" ]; do
        kill -0 "$pid" 2>/dev/null || fail "$name did not start"
        read -r -t 1 <>"$work/display" 2>/dev/null || true
    done
    export DISPLAY=":$(head -n1 "$work/display")"
}

# openbox with the system's configuration, but without the animation of minimising and
# restoring, during which a window is neither where it was nor where it will be.
start_window_manager() {
    local config=/etc/xdg/openbox/rc.xml
    if [ -r "$config" ]; then
        sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' \
            "$config" >"$work/rc.xml"
        openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
    else
        openbox >/dev/null 2>&1 &
    fi
    pids+=($!)
}

# Xvfb with one screen of 1280 × 800 logical pixels at scale ${1:-1}, and openbox.
start_display() {
    local scale=${1:-1}
    require_tools Xvfb openbox
    start_server Xvfb Xvfb -displayfd 3 -screen 0 $((1280 * scale))x$((800 * scale))x24 -nolisten tcp
    start_window_manager
}

# Two monitors of 1280 × 800 logical pixels side by side at scale ${1:-1}, and openbox. Xvfb
# lays its screens on top of each other; Xephyr (shown on an Xvfb of its own) lays its Xinerama
# screens side by side. Without RandR, which would announce one output, programs read the
# Xinerama heads.
start_two_monitors() {
    local scale=${1:-1}
    local screen="$((1280 * scale))x$((800 * scale))"
    require_tools Xvfb Xephyr openbox
    start_server Xvfb Xvfb -displayfd 3 -screen 0 "$((2 * 1280 * scale))x$((800 * scale))x24" -nolisten tcp
    start_server Xephyr Xephyr -displayfd 3 +xinerama -extension RANDR -screen "$screen" \
        -screen "$screen" -nolisten tcp
    start_window_manager
}
