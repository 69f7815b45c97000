#!/usr/bin/env bash
# Checks that every tracked C++ file follows .clang-format (clang-format --dry-run -Werror).
# Run `clang-format -i FILE` on a file it names. Outside a git checkout it checks the folders'
# C++ files instead.
#
#   scripts/check-format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find app base bench bridge commands platform tests \
        \( -name '*.cpp' -o -name '*.h' \) -not -path '*/node_modules/*' | sort)
fi
existing=()
for file in "${files[@]}"; do
    [ -f "$file" ] && existing+=("$file")
done

# One clang-format run for all files; it names each file that differs in its error lines.
output=$(clang-format --dry-run -Werror "${existing[@]}" 2>&1) && status=0 || status=$?
mapfile -t failed < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$output" | cut -d: -f1 | sort -u)
if [ "$status" -ne 0 ] && [ ${#failed[@]} -eq 0 ]; then
    printf '%s\n' "$output" >&2
    echo "format: clang-format failed" >&2
    exit 1
fi
for file in "${failed[@]}"; do
    echo "format: $file does not follow .clang-format (run: clang-format -i $file)"
done
echo "format: ${#existing[@]} files checked, ${#failed[@]} not formatted"
[ ${#failed[@]} -eq 0 ]
