#!/usr/bin/env bash
# Runs the client. The online service cannot be reached from a development machine, so the
# client is built for a local demo service (HTTPS on loopback, port $VELTRUM_DEMO_PORT, default
# 47831) that serves a small page at /app?desktopVersion=4 in its place.
#
# With a display the client runs until its window is closed. Without one ($DISPLAY unset) it
# runs on a private Xvfb: once the page has loaded, a screenshot is saved and its path printed,
# and the client is ended.
#
# Installs what is missing first (scripts/setup.sh, with sudo when not root) and creates the
# local development CA that the system trusts for loopback names only (scripts/dev-ca.sh).
set -euo pipefail
cd "$(dirname "$0")"

port=${VELTRUM_DEMO_PORT:-47831}
build=build/demo
jobs=$(nproc 2>/dev/null || echo 2)

scripts/setup.sh
VELTRUM_DEV_CA_DIR=$(scripts/dev-ca.sh)
export VELTRUM_DEV_CA_DIR

if ! log=$(cmake -S . -B "$build" -G Ninja -DVELTRUM_FRONTEND_HOST="localhost:$port" \
    -DVELTRUM_BUILD_TESTS=OFF 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
cmake --build "$build" -j"$jobs" --target veltrum

exec node scripts/demo.mjs --binary "$build/veltrum" --port "$port" \
    --screenshot "$build/screenshot.png"
