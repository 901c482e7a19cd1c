#!/usr/bin/env python3
"""Keeps the client's folders in their floors and counts process-wide accessors.

Four lists, each compared with a committed baseline under tools/house/:

  loops.txt      folder pairs inside quorvel_messaging that include each other
                 ("(top)" is the library's own top-level files);
  net_up.txt     includes from net/ into any other folder of the library: the
                 network is the client's ground floor and includes none;
  floors_up.txt  includes from a folder into one on a higher floor (FLOORS
                 below, as quorvel_messaging/README.md gives them);
  accessors.txt  static member functions that hand out a process-wide object
                 (`static X &instance()`, `static X *shared()`, ...), as
                 "Class::name", over every library's sources (tests aside).

A line found but not in its baseline fails the check: a new loop, a new
include up from net/, a new accessor. A baseline line no longer found fails
too, so the baselines shrink as the work lands: remove the line.

Usage: tools/house_check.py [--list] [--write]
  --list   prints what it finds, with the files behind each line;
  --write  rewrites the baselines from what is found (after a move that
           removed some; never to let a new one in).
"""

import argparse
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LIB = "quorvel_messaging"
SOURCE_ENDINGS = (".h", ".cpp")
SKIPPED_DIRS = {"tests", "build", "node_modules", ".git"}
TOP = "(top)"
NET = "net"

# The client's floors, lowest first: a folder includes its own floor and the
# ones below, never one above (quorvel_messaging/README.md).
FLOORS = [
    ["net"],
    ["standalone", TOP],
    ["analytics", "automod", "files", "kit", "message_text", "plugins"],
    ["account", "app_lock", "me", "souls"],
    ["friends", "inbox", "invites"],
    ["quintar", "vpn", "wallet"],
    ["circles"],
    ["voice"],
    ["relay_host", "call_addons"],
    ["chat_helpers", "pairing", "effects", "chat_chrome", "friends_screens", "wallet_screens"],
    ["ui", "conversation"],
]
FLOOR_OF = {folder: i for i, floor in enumerate(FLOORS) for folder in floor}

INCLUDE = re.compile(r'^\s*#\s*include\s*"quorvel_messaging/([^"]+)"', re.M)
# A static member function without parameters that hands out a mutable
# reference or pointer: `static Net &instance();`, `static CircleKeys *shared()`.
ACCESSOR = re.compile(
    r"\bstatic\s+(?:inline\s+)?(?!const\b)([A-Za-z_][\w:<>, ]*?)\s*([&*])\s*([A-Za-z_]\w*)\s*\(\s*\)\s*(?:noexcept\s*)?[;{]"
)
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(?:[A-Z_][A-Z0-9_]*\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{}()]*)?\{")


def source_files(top):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
        for name in sorted(filenames):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(dirpath, name)


def strip_comments(text):
    # Comments and string literals out, line breaks kept so positions stay on their lines.
    def blank(match):
        s = match.group(0)
        if s.startswith("/") or s.startswith("R"):
            return re.sub(r"[^\n]", " ", s)
        return '""'

    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(blank, text)


def folder_of(rel):
    # rel: a path inside quorvel_messaging
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else TOP


def find_includes(root):
    """(from folder, to folder) -> list of "file -> included" lines."""
    edges = defaultdict(list)
    base = os.path.join(root, LIB)
    for path in source_files(base):
        rel = os.path.relpath(path, base).replace(os.sep, "/")
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = folder_of(rel)
        for included in INCLUDE.findall(text):
            there = folder_of(included)
            if there != here:
                edges[(here, there)].append(f"{LIB}/{rel} -> {included}")
    return edges


def find_loops(edges):
    loops = {}
    for (a, b), lines in edges.items():
        if a < b and (b, a) in edges:
            loops[f"{a} <-> {b}"] = lines + edges[(b, a)]
    return loops


def includes_where(edges, keep):
    """Each include of the edges (a, b) that keep(a, b) takes, as "file -> included"."""
    found = {}
    for (a, b), lines in edges.items():
        if keep(a, b):
            for line in lines:
                source, included = line.split(" -> ")
                found[f"{source[len(LIB) + 1:]} -> {included}"] = [line]
    return found


def find_net_up(edges):
    return includes_where(edges, lambda a, b: a == NET)


def find_floors_up(edges):
    # net_up.txt lists net's own; a folder not in FLOORS stands on the top
    # floor until it is given one.
    def up(a, b):
        return a != NET and FLOOR_OF.get(a, len(FLOORS)) < FLOOR_OF.get(b, len(FLOORS))

    return includes_where(edges, up)


def enclosing_classes(text):
    """For each offset of an opening brace that starts a class body, the class's name."""
    heads = {}
    for m in CLASS_HEAD.finditer(text):
        heads[m.end() - 1] = m.group(1)
    return heads


def class_at(text, heads, offset):
    # Walk the braces before the offset; the innermost open class body names it.
    stack = []
    for i, ch in enumerate(text[:offset]):
        if ch == "{":
            stack.append(heads.get(i))
        elif ch == "}" and stack:
            stack.pop()
    for name in reversed(stack):
        if name:
            return name
    return None


def find_accessors(root):
    found = {}
    for lib in sorted(os.listdir(root)):
        top = os.path.join(root, lib)
        if lib in SKIPPED_DIRS or lib.startswith(".") or lib in ("tools", "bench", "scripts", "cmake"):
            continue
        if not os.path.isfile(os.path.join(top, "CMakeLists.txt")):
            continue
        for path in source_files(top):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            matches = list(ACCESSOR.finditer(text))
            if not matches:
                continue
            heads = enclosing_classes(text)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            for m in matches:
                owner = class_at(text, heads, m.start())
                if owner is None:
                    continue  # a file-local function, not a member
                line = text.count("\n", 0, m.start()) + 1
                found[f"{owner}::{m.group(3)}"] = [f"{rel}:{line}: static {m.group(1).strip()} {m.group(2)}{m.group(3)}()"]
    return found


def read_baseline(baselines, name):
    path = os.path.join(baselines, name)
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


HEADERS = {
    "loops.txt": "# Folder pairs inside quorvel_messaging that include each other (to be opened).",
    "net_up.txt": "# Includes from quorvel_messaging/net/ into other folders of the library (to be removed).",
    "floors_up.txt": "# Includes from a folder of quorvel_messaging into one on a higher floor (to be removed).",
    "accessors.txt": "# Static accessors to a process-wide object, Class::name (to be replaced by passed-in services).",
}


def write_baseline(baselines, name, lines):
    os.makedirs(baselines, exist_ok=True)
    with open(os.path.join(baselines, name), "w", encoding="utf-8") as f:
        f.write(HEADERS[name] + "\n")
        f.write("# Written by tools/house_check.py --write; lines only ever leave.\n")
        for line in sorted(lines):
            f.write(line + "\n")


def find_all(root):
    edges = find_includes(root)
    return {
        "loops.txt": ("folder loops", find_loops(edges)),
        "net_up.txt": ("includes up from net/", find_net_up(edges)),
        "floors_up.txt": ("includes up a floor", find_floors_up(edges)),
        "accessors.txt": ("static accessors", find_accessors(root)),
    }


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--write", action="store_true")
    parser.add_argument("--root", default=ROOT, help=argparse.SUPPRESS)  # another tree, for the check's own test
    args = parser.parse_args(argv)
    baselines = os.path.join(args.root, "tools", "house")
    checks = find_all(args.root)

    if args.write:
        for name, (_, found) in checks.items():
            write_baseline(baselines, name, found.keys())
        print("baselines written under tools/house/")
        return 0

    failed = False
    for name, (what, found) in checks.items():
        baseline = read_baseline(baselines, name)
        if args.list:
            print(f"== {name}: {len(found)}")
            for key in sorted(found):
                print(f"  {key}")
                for line in found[key]:
                    print(f"      {line}")
        for key in sorted(set(found) - baseline):
            failed = True
            print(f"new in {name}: {key}")
            for line in found[key]:
                print(f"    {line}")
        for key in sorted(baseline - set(found)):
            failed = True
            print(f"gone, remove from tools/house/{name}: {key}")
    if failed:
        print("house check failed: open the loop, pass the service in, or take the line out of the baseline")
        return 1
    counts = ", ".join(f"{len(found)} {what}" for what, found in checks.values())
    print(f"house check passed ({counts})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
