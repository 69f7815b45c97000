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
# with its fingerprint: its text, its compile command, .clang-tidy and every project header it
# reaches through quoted includes, so an edit re-checks only the files it can affect.
mapfile -t entries < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import hashlib, json, os, pathlib, re, sys
root = pathlib.Path(sys.argv[2])
folders = r"(app|base|bridge|commands|platform|tests|bench)"
pattern = re.compile(re.escape(str(root)) + "/" + folders + r"/.*\.cpp$")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
tidy_config = (root / ".clang-tidy").read_bytes()
texts = {}

def text(relative):
    if relative not in texts:
        file = root / relative
        texts[relative] = file.read_bytes() if file.is_file() else None
    return texts[relative]

def reached(relative):
    seen, todo = set(), [relative]
    while todo:
        body = text(todo.pop())
        for name in include.findall(body.decode("utf-8", "replace")) if body else []:
            if name not in seen and text(name) is not None:
                seen.add(name)
                todo.append(name)
    return sorted(seen)

seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if not pattern.match(path) or path in seen:
        continue
    seen.add(path)
    relative = os.path.relpath(path, root)
    sum = hashlib.sha256(tidy_config)
    command = json.dumps(entry.get("arguments") or entry["command"])
    sum.update(command.replace(str(root), "").encode())
    for name in [relative] + reached(relative):
        sum.update(name.encode() + b"\0" + text(name) + b"\0")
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
done | xargs -0 -r -n 2 -P "$jobs" bash -c 'check_one "$0" "$1"'

failed=("$logs"/*.log)
if [ -e "${failed[0]}" ]; then
    for log in "${failed[@]}"; do
        grep -E ': (warning|error):' -A3 "$log" || cat "$log"
    done
    echo "tidy: warnings in ${#failed[@]} files (logs: $logs)"
    exit 1
fi
echo "tidy: clean"
