#!/usr/bin/env bash
# Runs every test of the client: unit (GoogleTest), page scripts (Node), type declarations
# (TypeScript, when tests/types has its lock file) and end to end (the real client under Xvfb
# against the local HTTPS service), then the Windows build's tests under Wine. Installs what is
# missing first (scripts/setup.sh, with sudo when not root), builds in build/test and
# build/windows and ends with one summary line.
#
#   ./test.sh                       everything
#   VELTRUM_TEST_PORT=47841         the local service's port, compiled into the test client
#   VELTRUM_WINDOWS=0               leave the Windows build out
#   extra arguments                 passed to ctest (both builds), e.g. ./test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")"

port=${VELTRUM_TEST_PORT:-47841}
build=build/test
jobs=$(nproc 2>/dev/null || echo 2)

scripts/setup.sh
VELTRUM_DEV_CA_DIR=$(scripts/dev-ca.sh)
export VELTRUM_DEV_CA_DIR

# Configure quietly; show the whole log only when it fails.
if ! log=$(cmake -S . -B "$build" -G Ninja -DVELTRUM_FRONTEND_HOST="localhost:$port" \
    -DVELTRUM_WERROR=ON -DVELTRUM_TEST_COMMANDS=ON 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
cmake --build "$build" -j"$jobs"

# The TypeScript compiler that checks the type declarations is pinned by the lock file. npm ci
# runs again only when the lock file changed since the last install.
if [ -f tests/types/package-lock.json ]; then
    stamp=tests/types/node_modules/.installed-lock
    if ! cmp -s tests/types/package-lock.json "$stamp"; then
        (cd tests/types && npm ci --no-audit --no-fund --loglevel=error)
        cp tests/types/package-lock.json "$stamp"
    fi
fi

status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" || status=$?
logs=("$build/Testing/Temporary/LastTest.log")

# The Windows client, cross-built with mingw-w64; its ctest runs every program under Wine.
if [ "${VELTRUM_WINDOWS:-1}" != 0 ]; then
    windows=build/windows
    if ! log=$(cmake --preset windows 2>&1); then
        printf '%s\n' "$log" >&2
        exit 1
    fi
    cmake --build "$windows" -j"$jobs"
    rm -f "$windows/Testing/Temporary/LastTest.log"
    ctest --test-dir "$windows" --output-on-failure -j"$jobs" "$@" || status=$((status ? status : $?))
    logs+=("windows=$windows/Testing/Temporary/LastTest.log")
fi

node scripts/test-summary.mjs "${logs[@]}" || status=$((status ? status : 1))
exit "$status"
