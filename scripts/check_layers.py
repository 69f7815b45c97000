#!/usr/bin/env python3
"""Checks every #include of the client's C++ sources against the folder table of
docs/architecture.md: a layer may include its own headers and those of the layers it depends
on, nothing else. Also checks the namespaces a file opens: a layer defines things only in its
own namespace (the backend also in the platform's, whose factories it implements); another
layer's namespace may be opened only to forward-declare types of a layer it may include.
The backend folders (platform/gtk, platform/win32) may include their system's headers, and a
header of the other backend's system (a GTK header in win32, windows.h in gtk) fails there.
Exits 1 and names each wrong include or namespace; 0 when the tree follows the table.

    scripts/check_layers.py [SOURCE_DIR]

tests/ and bench/ may include anything and are not checked.
"""

import pathlib
import re
import sys

# Layer -> the layers its files may include (its own included). Keep in step with the folder
# table of docs/architecture.md and the link dependencies in CMakeLists.txt.
ALLOWED = {
    "base": {"base"},
    "resources": {"resources"},
    "platform": {"platform", "base"},
    "platform_gtk": {"platform_gtk", "platform", "resources", "base"},
    "platform_win32": {"platform_win32", "platform", "resources", "base"},
    "bridge": {"bridge", "platform", "resources", "base"},
    "commands": {"commands", "bridge", "platform", "resources", "base"},
    "app": {"app", "commands", "bridge", "platform", "resources", "base"},
}

# Libraries reached by <...> includes, and the layers that may use them directly. Standard
# headers (<string>, <cstdint>) are allowed everywhere; any other <...> include is an OS or
# library header and belongs to the layer listed here only.
LIBRARY_PREFIXES = {
    "nlohmann/": {"base"},
    "unicode/": {"base"},
}
# The backend folders are the only layers that may include OS headers; each includes its own
# system's and never the other backend's.
BACKEND_FOLDERS = {"gtk": "platform_gtk", "win32": "platform_win32"}
GTK_HEADERS = re.compile(
    r"^(gtk|gdk|gdk-pixbuf|gio|glib|gobject|gmodule|webkit2?|jsc|libsoup|cairo|pango|atk|"
    r"X11|xcb)(/|\.h$|-)|^(glib|glib-object|gio|cairo|pango|gtk|gdk)[\w-]*\.h$")
WIN32_HEADERS = re.compile(
    r"^(windows|windowsx|win\w*|shlobj\w*|shobjidl\w*|shellapi|shellscalingapi|shlwapi|"
    r"shtypes|objbase|objidl\w*|ole\w*|combaseapi|bcrypt|knownfolders|ntsecapi|ntstatus|"
    r"dwmapi|uxtheme|commctrl|commdlg|psapi|\w+api|winerror|unknwn\w*|wtypes\w*|guiddef|"
    r"initguid|mmsystem|dbt|richedit|versionhelpers|webview2\w*|wil/.*|wrl(/.*)?|comdef|"
    r"comip|atl\w*|io|direct|process|conio|tchar|wchar_ext)\.h$|^(wrl|wil|winrt)/",
    re.IGNORECASE)
FOREIGN_HEADERS = {"platform_gtk": WIN32_HEADERS, "platform_win32": GTK_HEADERS}

# The namespace of each layer; every other veltrum:: namespace is base's.
LAYER_NAMESPACES = {
    "veltrum::platform::gtk": "platform_gtk",
    "veltrum::platform::win32": "platform_win32",
    "veltrum::platform": "platform",
    "veltrum::bridge": "bridge",
    "veltrum::commands": "commands",
    "veltrum::app": "app",
}
# Namespaces a layer may define things in besides its own.
ALSO_DEFINES = {"platform_gtk": {"platform"}, "platform_win32": {"platform"}}

NAMESPACE = re.compile(r"^\s*namespace\s+(veltrum(?:::\w+)*)\s*\{")
FORWARD_DECLARATION = re.compile(r"^(?:class|struct)\s+\w+\s*;$|^enum\s+class\s+\w+(?:\s*:\s*[\w:]+)?\s*;$")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
STANDARD_HEADER = re.compile(r"^[a-z_0-9]+$")


def layer_of_file(relative: pathlib.PurePosixPath):
    parts = relative.parts
    if parts[0] == "platform" and len(parts) > 2 and parts[1] in BACKEND_FOLDERS:
        return BACKEND_FOLDERS[parts[1]]
    return parts[0] if parts[0] in ALLOWED else None


def layer_of_include(name: str):
    if name == "veltrum_resources.h":  # generated from resources/ by cmake/embed.cmake
        return "resources"
    path = pathlib.PurePosixPath(name)
    if len(path.parts) < 2:
        return None
    return layer_of_file(path)


def layer_of_namespace(name: str):
    for prefix, layer in LAYER_NAMESPACES.items():
        if name == prefix or name.startswith(prefix + "::"):
            return layer
    return "base"


def block_body(text: str, start: int):
    """The text between the brace at `start` and its match, or None when it never closes."""
    depth = 0
    for index in range(start, len(text)):
        if text[index] == "{":
            depth += 1
        elif text[index] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:index]
    return None


def only_forward_declarations(body: str) -> bool:
    statements = [line.strip() for line in COMMENT.sub("", body).splitlines() if line.strip()]
    return all(FORWARD_DECLARATION.match(statement) for statement in statements)


def check_namespaces(root: pathlib.Path, file: pathlib.Path, layer: str, text: str):
    problems = []
    lines = text.splitlines(keepends=True)
    offset = 0
    for number, line in enumerate(lines, start=1):
        match = NAMESPACE.match(line)
        if match:
            name = match.group(1)
            owner = layer_of_namespace(name)
            defines = {layer} | ALSO_DEFINES.get(layer, set())
            if name != "veltrum" and owner not in defines:
                body = block_body(text, offset + line.index("{"))
                declares_only = body is not None and only_forward_declarations(body)
                if not (declares_only and owner in ALLOWED[layer]):
                    problems.append(f"{file.relative_to(root)}:{number}: {layer} may not open "
                                    f"namespace {name} (it belongs to {owner})")
        offset += len(line)
    return problems


def check_file(root: pathlib.Path, file: pathlib.Path, layer: str):
    text = file.read_text(encoding="utf-8")
    problems = check_namespaces(root, file, layer, text)
    for number, line in enumerate(text.splitlines(), start=1):
        match = INCLUDE.match(line)
        if not match:
            continue
        kind, name = match.groups()
        spelled = f'"{name}"' if kind == '"' else f"<{name}>"
        where = f"{file.relative_to(root)}:{number}: {layer} may not include {spelled}"
        if kind == '"':
            target = layer_of_include(name)
            if target is None:
                problems.append(where + ' (spell project headers from the root: "layer/file.h")')
            elif target not in ALLOWED[layer]:
                problems.append(where)
        elif STANDARD_HEADER.match(name):
            continue
        elif layer in FOREIGN_HEADERS:
            if FOREIGN_HEADERS[layer].match(name):
                problems.append(where + " (a header of the other backend's system)")
        else:
            users = next((layers for prefix, layers in LIBRARY_PREFIXES.items()
                          if name.startswith(prefix)), set())
            if layer not in users:
                problems.append(where)
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = []
    checked = 0
    for file in sorted(root.rglob("*")):
        if file.suffix not in {".h", ".cpp", ".in"} or not file.is_file():
            continue
        relative = pathlib.PurePosixPath(file.relative_to(root).as_posix())
        if relative.parts[0] == "build":
            continue
        layer = layer_of_file(relative)
        if layer is None:
            continue
        checked += 1
        problems += check_file(root, file, layer)
    for problem in problems:
        print(problem)
    print(f"layers: {checked} files checked, {len(problems)} wrong includes or namespaces")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
