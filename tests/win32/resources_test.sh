#!/usr/bin/env bash
# The resources inside veltrum.exe, read back with windres: the icon group 32512 of six images
# (32, 16, 24, 48, 64 and 256 pixels, in that order), the version block, and a manifest that
# asks for Common Controls 6 and declares nothing else.
#
#   resources_test.sh WINDRES CLIENT
set -uo pipefail
windres=$1
client=$2
dump=$("$windres" -J coff -i "$client" -O rc 2>&1) || { echo "FAIL: windres: $dump" >&2; exit 1; }
status=0
expect() {
    if ! grep -qF -- "$1" <<<"$dump"; then
        echo "FAIL: missing: $1" >&2
        status=1
    fi
}
refuse() {
    if grep -qiF -- "$1" <<<"$dump"; then
        echo "FAIL: present: $1" >&2
        status=1
    fi
}
expect '32512 14 /* RT_GROUP_ICON */'
expect 'Has 6 elements'
for side in '\040\040' '\020\020' '\030\030' '\060\060' '\100\100' '\000\000'; do
    expect "\"$side\\000\\000\", 1, 32, "
done
expect 'FILEVERSION 4, 0, 0, 0'
expect 'PRODUCTVERSION 4, 0, 0, 0'
expect 'FILETYPE 0x1'
expect 'VALUE "CompanyName", "Kestrelwerk"'
expect 'VALUE "ProductName", "ZVK Veltrum"'
expect 'VALUE "FileDescription", "ZVK Veltrum"'
expect 'VALUE "FileVersion", "0.1.0"'
expect 'VALUE "ProductVersion", "0.1.0"'
expect 'VALUE "LegalCopyright", "Kestrelwerk"'
expect '1 24 /* RT_MANIFEST */'
expect 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""'
expect 'publicKeyToken=""6595b64144ccf1df""'
for declared in dpiAware dpiAwareness supportedOS requestedExecutionLevel; do
    refuse "$declared"
done
[ "$status" -eq 0 ] && echo "veltrum.exe: icon group of six images, version block, Common Controls 6 manifest"
exit $status
