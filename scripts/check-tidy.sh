#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the C++ sources of the tree, one process per
# core, using the compile commands of a configured build folder. Every warning is an error.
#
#   scripts/check-tidy.sh BUILD_DIR [SOURCE_DIR]
#
# A file whose source, headers and flags are unchanged since its last clean run is not checked
# again: the fingerprint (the preprocessed file plus .clang-tidy) is kept in BUILD_DIR/tidy-cache.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "${2:-$(dirname "$0")/..}" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cache="$build/tidy-cache"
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
    sum.update(json.dumps(entry.get("arguments") or entry["command"]).encode())
    sum.update(pathlib.Path(path).read_bytes())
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
status=0
if [ ${#todo[@]} -gt 0 ]; then
    run-clang-tidy -quiet -j "$jobs" -p "$build" "${todo[@]}" >"$build/tidy.log" 2>&1 || status=$?
    # run-clang-tidy takes file regexes; the paths are plain, so each matches itself.
    if [ "$status" -ne 0 ] || grep -qE ': (warning|error):' "$build/tidy.log"; then
        grep -E ': (warning|error):' -A3 "$build/tidy.log" || cat "$build/tidy.log"
        echo "tidy: warnings found (full log: $build/tidy.log)"
        exit 1
    fi
fi
for file in "${todo[@]}"; do
    touch "$cache/${sums[$file]}"
done
echo "tidy: clean"
