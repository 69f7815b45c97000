#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the client need. Only the
# missing ones are installed, so a second run costs one dpkg-query and nothing else. Uses sudo
# when not run as root.
set -euo pipefail

packages=(
    # Building the client and its tests.
    g++ cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev zlib1g-dev libicu-dev ccache python3
    # The style checks: clang-format and clang-tidy (with run-clang-tidy).
    clang-format clang-tidy
    # The sanitizer build and the fuzz targets: clang with its sanitizer and libFuzzer runtimes.
    clang libclang-rt-dev
    # TLS for the local service: the development CA, the trust store and the checks of it.
    ca-certificates openssl curl gnutls-bin glib-networking
    # A display for headless runs and the end-to-end tests, and the tools that drive it.
    xvfb openbox xdotool x11-utils wmctrl xclip imagemagick fonts-dejavu-core xsettingsd
    # Wayland sessions for the platform conformance suite: headless Weston, with XWayland.
    weston xwayland
    # WebDriver automation of the client: the engine's own WebDriver server.
    webkit2gtk-driver
    # The Debian package and its checks: dependencies from the binary, desktop entry, AppStream
    # metadata, Debian policy.
    dpkg-dev file desktop-file-utils appstream lintian
    # The Windows client (preset windows): the mingw-w64 cross compiler with POSIX threads,
    # zlib for its unit tests, gendef for ICU's import library, and Wine to run its tests.
    # ICU's Windows DLLs come from NuGet through dotnet at configure time (cmake/windows.cmake).
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-tools wine wine64
    # The Windows installer: makensis, which CPack runs on the Windows build.
    nsis
    # Xephyr: the Windows window suite's display of two monitors side by side.
    xserver-xephyr
)

# Node (20 or newer) runs the local service and the page and end-to-end tests. A machine that
# already has a suitable node (for example from another source) keeps it.
node_major=0
if command -v node >/dev/null 2>&1; then
    node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
fi
if [ "$node_major" -lt 18 ]; then
    packages+=(nodejs npm)
elif ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
fi

# One dpkg-query for all packages; a package it does not know at all is missing too.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
    if ! grep -qx -- "$package" <<<"$installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "setup: these packages are missing and sudo is not available: ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
