#!/usr/bin/env bash
# The Windows installer under Wine (run by ctest in the Windows build), in a fresh Wine prefix
# of its own in WORK, made anew by each run:
#
#   installer_test.sh WINE WINESERVER INSTALLER WORK
#
# 1. A silent install (/S): the files in the user's programs folder, the Start menu shortcut,
#    the entry under the installed apps. The installed client started on Xvfb ends with the
#    one line of a missing WebView2 runtime and exit code 101; it has made its profile folder,
#    where a stand-in cookie file goes. An uninstaller copied into a folder that is not ours
#    removes nothing there. The registered silent uninstall then leaves the profile alone.
# 2. Installed again, with a file of the user's own in the programs folder: the silent
#    uninstall with /REMOVEPROFILE removes the profile too, and keeps the user's file.
#
# Wine cannot show the shortcut's application id: its shell links keep no property store (the
# id is neither saved nor read back), so the id is not checked here.
#
# The uninstaller copies itself to the temporary folder and starts that copy, which does the
# work; the test waits for the prefix's Wine server to end, which it does when the last program
# of the prefix has.
set -uo pipefail
wine=$1
server=$2
installer=$3
work=$4
# The folder is made anew: never anything but a folder of its own.
case $work in
*/installer-test) ;;
*) echo "FAIL: WORK must be a folder named installer-test, not '$work'" >&2; exit 1 ;;
esac

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko dialogs, and no menu entries on the Linux desktop for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$work"
mkdir -p "$work"
# The prefix (about 700 MB) stays after a failure, to be looked into, and goes after a pass.
passed=0
cleanup() {
    "$server" -k >/dev/null 2>&1
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    [ "$passed" = 1 ] && rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
source "$(dirname "$0")/../platform/displays.sh"

# Runs a Windows program of the prefix and gives its output without the CR of CR LF.
run() {
    "$wine" "$@" 2>/dev/null | tr -d '\r'
}
# Waits until every program of the prefix has ended.
settle() {
    "$server" -w
}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\no.kestrelwerk.veltrum'
# The value NAME in the entry under the installed apps as read by read_entry ("" when missing).
read_entry() {
    entry=$(run reg query "$key")
}
entry_value() {
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$entry"
}

start_display
"$wine" wineboot --init >/dev/null 2>&1 && settle || fail "cannot make the Wine prefix"
local_data=$(run cmd /c 'echo %LOCALAPPDATA%')
roaming=$(run cmd /c 'echo %APPDATA%')
[ -n "$local_data" ] && [ -n "$roaming" ] || fail "no application data folders in the prefix"
install_dir="$local_data\\Programs\\ZVK Veltrum"
unix_install=$(run winepath -u "$install_dir")
unix_profile=$(run winepath -u "$local_data\\no.kestrelwerk.veltrum")
unix_shortcut=$(run winepath -u "$roaming\\Microsoft\\Windows\\Start Menu\\Programs\\ZVK Veltrum.lnk")
windows_installer=$(run winepath -w "$installer")

install() {
    run "$windows_installer" /S
    settle
    local files
    files=$(cd "$unix_install" 2>/dev/null && ls | tr '\n' ' ')
    [ "$files" = "$1" ] || fail "installed files: '$files', expected '$1'"
    [ -f "$unix_shortcut" ] || fail "no Start menu shortcut"
    grep -aq 'veltrum\.exe' "$unix_shortcut" || fail "the shortcut does not start veltrum.exe"
}
uninstall() {
    local command
    read_entry
    command=$(entry_value QuietUninstallString)
    [ "$command" = "\"$install_dir\\uninstall.exe\" /S" ] || fail "QuietUninstallString: $command"
    # The registered command as the system would run it: the quoted program, then the switch.
    run "$install_dir\\uninstall.exe" /S "$@"
    settle
    [ ! -e "$unix_shortcut" ] || fail "the shortcut is left"
    ! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the entry under the installed apps is left"
}

# --- 1 --------------------------------------------------------------------------------------
install "WebView2Loader.dll icudt72.dll icuuc72.dll uninstall.exe veltrum.exe "
read_entry
while read -r name expected; do
    value=$(entry_value "$name")
    [ "$value" = "$expected" ] || fail "$name: '$value', expected '$expected'"
done <<TABLE
DisplayName ZVK Veltrum
DisplayVersion 4.0.0
Publisher Kestrelwerk
DisplayIcon $install_dir\\veltrum.exe,0
InstallLocation $install_dir
UninstallString "$install_dir\\uninstall.exe"
NoModify 0x1
NoRepair 0x1
TABLE
size=$(entry_value EstimatedSize)
installed_kib=$(du -sk "$unix_install" | cut -f1)
# The size NSIS counted in KiB against what du counts (which rounds each file up to a block).
[ -n "$size" ] && [ $((size)) -gt $((installed_kib * 9 / 10)) ] &&
    [ $((size)) -le "$installed_kib" ] || fail "EstimatedSize $size for $installed_kib KiB"

"$wine" "$install_dir\\veltrum.exe" >"$work/stdout" 2>"$work/stderr"
status=$?
tr -d '\r' <"$work/stderr" >"$work/line"
[ "$status" -eq 101 ] || fail "the installed client: exit code $status, expected 101"
lines=$(wc -l <"$work/line")
[ "$lines" -eq 1 ] || fail "the installed client: $lines lines on the error stream, expected 1"
grep -q '^Failed to setup app: cannot create the WebView2 environment: ' "$work/line" ||
    fail "the installed client: $(cat "$work/line")"
[ -d "$unix_profile" ] || fail "the client made no profile folder"
echo "cookie" >"$unix_profile/Cookies"

# Not our folder: a file of the same name as one of ours stays.
mkdir -p "$WINEPREFIX/drive_c/elsewhere"
cp "$unix_install/uninstall.exe" "$WINEPREFIX/drive_c/elsewhere/"
echo "someone else's" >"$WINEPREFIX/drive_c/elsewhere/icuuc72.dll"
run 'C:\elsewhere\uninstall.exe' /S
settle
[ -f "$WINEPREFIX/drive_c/elsewhere/icuuc72.dll" ] || fail "an uninstaller elsewhere removed a file"
[ -f "$unix_install/veltrum.exe" ] || fail "an uninstaller elsewhere removed the installation"

uninstall
[ ! -e "$unix_install" ] || fail "the programs folder is left: $(ls "$unix_install")"
[ "$(cat "$unix_profile/Cookies" 2>/dev/null)" = cookie ] || fail "the profile is gone"
echo "installed, started (exit 101, one line), uninstalled; the profile kept"

# --- 2 --------------------------------------------------------------------------------------
install "WebView2Loader.dll icudt72.dll icuuc72.dll uninstall.exe veltrum.exe "
echo "mine" >"$unix_install/notes.txt"
uninstall /REMOVEPROFILE
[ ! -e "$unix_profile" ] || fail "the profile is left after /REMOVEPROFILE"
[ "$(ls "$unix_install" 2>/dev/null)" = notes.txt ] || fail "the user's own file is not kept alone"
echo "installed again, uninstalled with /REMOVEPROFILE: the profile removed, the user's file kept"
passed=1
