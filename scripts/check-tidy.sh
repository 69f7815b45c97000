#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the C++ sources of the tree, one process per
# core, using the compile commands of a configured build folder. Every warning is an error.
#
#   scripts/check-tidy.sh BUILD_DIR [SOURCE_DIR]
#
# A file whose source, project headers, flags and .clang-tidy are unchanged since its last clean
# run is not checked again. The fingerprints are kept in the user's cache folder and spelled
# relative to the checkout, so every clone and build folder on this machine shares them.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "${2:-$(dirname "$0")/..}" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/veltrum/tidy"
mkdir -p "$cache"

if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: $build/compile_commands.json is missing (configure the build first)" >&2
    exit 1
fi

# The tree's own sources as the compile commands name them (generated files are left out), each
# with its fingerprint: its text, its compile command, every project header and .clang-tidy. A
# change to any project header checks every file again, which is rare and keeps this cheap.
mapfile -t entries < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import hashlib, json, os, pathlib, re, sys
root = pathlib.Path(sys.argv[2])
folders = r"(app|base|bridge|commands|platform|tests|bench)"
pattern = re.compile(re.escape(str(root)) + "/" + folders + r"/.*\.cpp$")
shared = hashlib.sha256((root / ".clang-tidy").read_bytes())
for header in sorted(root.glob("**/*.h")):
    relative = header.relative_to(root).as_posix()
    if re.match(folders + "/", relative) and "node_modules" not in relative:
        shared.update(relative.encode() + b"\0" + header.read_bytes())
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if not pattern.match(path) or path in seen:
        continue
    seen.add(path)
    sum = shared.copy()
    command = json.dumps(entry.get("arguments") or entry["command"])
    sum.update(command.replace(str(root), "").replace(entry["directory"], "").encode())
    sum.update(pathlib.Path(path).read_bytes())
    sum.update(os.path.relpath(path, root).encode() + b"\0")
    print(sum.hexdigest() + " " + path)
PY
)

files=()
todo=()
declare -A sums
for entry in "${entries[@]}"; do
    file=${entry#* }
    files+=("$file")
    sums[$file]=${entry%% *}
    if [ ! -f "$cache/${sums[$file]}" ]; then
        todo+=("$file")
    fi
done

echo "tidy: ${#files[@]} files, ${#todo[@]} to check (${jobs} at a time)"
# One clang-tidy per file, so that each clean file is remembered even when another one fails.
logs="$build/tidy-logs"
rm -rf "$logs" && mkdir -p "$logs"
check_one() {
    local file=$1 sum=$2 log
    log="$logs/$(basename "$file").$sum.log"
    if clang-tidy --quiet -p "$build" "$file" >"$log" 2>&1 && ! grep -qE ': (warning|error):' "$log"; then
        touch "$cache/$sum"
        rm -f "$log"
    fi
}
export -f check_one
export build cache logs
for file in "${todo[@]}"; do
    printf '%s\0%s\0' "$file" "${sums[$file]}"
done | xargs -0 -n 2 -P "$jobs" bash -c 'check_one "$0" "$1"'

failed=("$logs"/*.log)
if [ -e "${failed[0]}" ]; then
    for log in "${failed[@]}"; do
        grep -E ': (warning|error):' -A3 "$log" || cat "$log"
    done
    echo "tidy: warnings in ${#failed[@]} files (logs: $logs)"
    exit 1
fi
echo "tidy: clean"
