#!/usr/bin/env python3
"""Keeps the client's folders in their floors, counts process-wide accessors
and long functions.

Five lists, each compared with a committed baseline under tools/house/:

  loops.txt      knots of folders inside quorvel_messaging and quorvel_screens:
                 folders that reach each other through their includes, over
                 any number of steps ("(top)" is the library's own top-level
                 files). Each knot is one line, "a <-> b" for two folders,
                 else a closed walk through all of them, "a -> b -> c -> a";
                 a listed knot stays the same line while its folders do;
  net_up.txt     includes from net/ into any other folder of the library: the
                 network is the client's ground floor and includes none;
  floors_up.txt  includes from a folder into one on a higher floor (FLOORS
                 below, as quorvel_messaging/README.md gives them);
  accessors.txt  static member functions that hand out a process-wide object
                 (`static X &instance()`, `static X *shared()`, ...), as
                 "Class::name", over every library's sources (tests aside);
  long_functions.txt  function bodies (free, member, or a lambda held at
                 namespace or class level) over MAX_FUNCTION_LINES lines, as
                 "path:name lines", over every library's sources (tests and
                 benchmarks aside; the data tables in LONG_EXEMPT aside). Only
                 "path:name" is compared: the count is there to read.

Two rules have no baseline, as nothing breaks them: the files of the libraries
below the screens (CORE_LIBS, their tests aside) include no screens' library
(SCREENS_LIBS), no Qt Widgets header and name no Qt Widgets class in code; the
same holds for quorvel_messaging, the client's model, once quorvel_screens/
stands beside it. The Qt Widgets names are read from the installed headers.
And no library's code (tests and benchmarks aside, and the notes editor's
language modes, which follow their languages' own rules) writes a regular
expression literal that begins with "^" and ends with "$": "$" also matches
just before a final line break, so "alice\n" would pass a whole-text check.
It ends with "\\z", or the pattern goes through anchoredPattern. A pattern
whose "^" and "$" belong to alternatives ("^a|b$") or that is multi-line is no
whole-text check and passes.

A line found but not in its baseline fails the check: a new knot, a new
include up from net/, a new accessor. A baseline line no longer found fails
too, so the baselines shrink as the work lands: remove the line.

Usage: tools/house_check.py [--list] [--write] [--qt-widgets DIR]
  --list   prints what it finds, with the files behind each line;
  --write  rewrites the baselines from what is found (after a move that
           removed some; never to let a new one in);
  --qt-widgets  the QtWidgets include folder (found by itself otherwise).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LIB = "quorvel_messaging"
SOURCE_ENDINGS = (".h", ".cpp")
SKIPPED_DIRS = {"tests", "build", "node_modules", ".git"}
TOP = "(top)"
NET = "net"

# The client's floors, lowest first: a folder includes its own floor and the
# ones below, never one above (each library's README.md). A folder not listed
# stands on the top floor. The screens' lines in the lists carry their
# library's name first; the model's none.
FLOORS = [
    ["net"],
    ["standalone", TOP, "kinds"],
    ["analytics", "automod", "files", "message_text", "plugins"],
    ["account", "app_lock", "me", "souls"],
    ["friends", "inbox", "invites"],
    ["quintar", "vpn", "wallet"],
    ["circles"],
    ["calls"],
    ["spaces"],
    ["relay_host", "call_addons"],
    ["chat_helpers", "effects"],
    ["conversation"],
]
SCREENS = "quorvel_screens"
SCREENS_FLOORS = [[TOP, "kit"]]
FOLDER_LIBS = [(LIB, FLOORS, ""), (SCREENS, SCREENS_FLOORS, SCREENS + ": ")]

def include_pattern(lib):
    return re.compile(r'^\s*#\s*include\s*"' + lib + r'/([^"]+)"', re.M)
# A static member function without parameters that hands out a mutable
# reference or pointer: `static Net &instance();`, `static CircleKeys *shared()`.
ACCESSOR = re.compile(
    r"\bstatic\s+(?:inline\s+)?(?!const\b)([A-Za-z_][\w:<>, ]*?)\s*([&*])\s*([A-Za-z_]\w*)\s*\(\s*\)\s*(?:noexcept\s*)?[;{]"
)
MAX_FUNCTION_LINES = 100
# Bodies that are a table of data, not steps: splitting them would only scatter the rows.
LONG_EXEMPT = {
    "stelvane_crypto/bip39_english.cpp:bip39English": "the word list, 2048 words",
    "stelvane_icons/src/icon_data.cpp:allIcons": "the icon table, one row an icon",
    "quorvel_screens/me/plates/plate_emblems.cpp:makeTable": "the emblem path tables",
    "quorvel_screens/me/plates/plate_style.cpp:builtInRows": "the built-in plates, one row a plate",
    "quorvel_messaging/standalone/standalone_calls.cpp:StandaloneCalls::answersNow": "the calls answered at once, one row a method",
    "stelvane_notes/src/core/emoji.cpp:table": "the shortcode table",
    "quorvel_screens/updates/whats_new.cpp:noteIconRows": "the icon of each note title, one row a note",
    "quorvel_messaging/me/cosmetics.cpp:build": "the cosmetics catalogue, lists of ids and names",
    "stelvane_admin/admin_look.cpp:adminLookCss": "the console's style sheet, one string",
}
LIBRARY_SKIPS = ("tools", "bench", "scripts", "cmake")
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


def find_includes(root, lib=LIB):
    """(from folder, to folder) -> list of "file -> included" lines, inside one library."""
    edges = defaultdict(list)
    base = os.path.join(root, lib)
    pattern = include_pattern(lib)
    for path in source_files(base):
        rel = os.path.relpath(path, base).replace(os.sep, "/")
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = folder_of(rel)
        for included in pattern.findall(text):
            there = folder_of(included)
            if there != here:
                edges[(here, there)].append(f"{lib}/{rel} -> {included}")
    return edges


def knots(edges):
    """The folders that reach each other through includes (the graph's strongly
    connected components of two folders or more), each a sorted list."""
    succ = defaultdict(set)
    for a, b in edges:
        succ[a].add(b)
    nodes = sorted(set(succ) | {b for _, b in edges})
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(succ[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in nodes:
        if v not in index:
            visit(v)
    return sorted(found)


def shortest_path(succ, start, goals):
    """The folders after `start` up to the nearest of `goals`, by name on a tie."""
    came = {start: None}
    queue = [start]
    for v in queue:
        if v in goals and v != start:
            path = []
            while v != start:
                path.append(v)
                v = came[v]
            return path[::-1]
        for w in succ[v]:
            if w not in came:
                came[w] = v
                queue.append(w)
    return []


def knot_walk(members, edges):
    """A closed walk along the includes through every folder of a knot, from the first by name."""
    inside = set(members)
    succ = defaultdict(list)
    for a, b in sorted(edges):
        if a in inside and b in inside:
            succ[a].append(b)
    walk = [members[0]]
    left = inside - {members[0]}
    while left:
        path = shortest_path(succ, walk[-1], left)
        walk += path
        left -= set(path)
    return walk + shortest_path(succ, walk[-1], {members[0]})


def knot_line(members, edges, prefix=""):
    if len(members) == 2:
        return f"{prefix}{members[0]} <-> {members[1]}"
    return prefix + " -> ".join(knot_walk(members, edges))


def knot_key(line):
    """What a loops.txt line is compared by: its library and its folders, not the walk
    (a new include inside a listed knot changes the walk, not the knot)."""
    prefix, _, walk = line.rpartition(": ")
    return (prefix, frozenset(re.split(r" <-> | -> ", walk)))


def knot_within(inner, outer):
    (lib, folders), (outer_lib, outer_folders) = knot_key(inner), knot_key(outer)
    return lib == outer_lib and folders <= outer_folders


def find_loops(edges, prefix=""):
    """Each knot of folders as one line, with the includes of each edge inside it."""
    loops = {}
    for members in knots(edges):
        inside = set(members)
        lines = [
            f"{a} -> {b}: {line}" for (a, b), held in sorted(edges.items()) if a in inside and b in inside for line in held
        ]
        loops[knot_line(members, edges, prefix)] = lines
    return loops


def includes_where(edges, keep, prefix=""):
    """Each include of the edges (a, b) that keep(a, b) takes, as "file -> included"."""
    found = {}
    for (a, b), lines in edges.items():
        if keep(a, b):
            for line in lines:
                source, included = line.split(" -> ")
                found[f"{prefix}{source.split('/', 1)[1]} -> {included}"] = [line]
    return found


def find_net_up(edges):
    return includes_where(edges, lambda a, b: a == NET)


def find_floors_up(edges, floors=FLOORS, prefix=""):
    # net_up.txt lists net's own; a folder not in the floors stands on the top
    # floor until it is given one.
    floor_of = {folder: i for i, floor in enumerate(floors) for folder in floor}

    def up(a, b):
        return not (a == NET and not prefix) and floor_of.get(a, len(floors)) < floor_of.get(b, len(floors))

    return includes_where(edges, up, prefix)


def folder_checks(root):
    """Loops and includes up a floor in each of the client's libraries, and net's includes up."""
    loops, floors_up, net_up = {}, {}, {}
    for lib, floors, prefix in FOLDER_LIBS:
        edges = find_includes(root, lib)
        loops.update(find_loops(edges, prefix))
        floors_up.update(find_floors_up(edges, floors, prefix))
        if lib == LIB:
            net_up = find_net_up(edges)
    return loops, floors_up, net_up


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


def library_sources(root, skipped=()):
    """Every source of every library (a top folder with a CMakeLists.txt), tests aside."""
    for lib in sorted(os.listdir(root)):
        top = os.path.join(root, lib)
        if lib in SKIPPED_DIRS or lib.startswith(".") or lib in LIBRARY_SKIPS:
            continue
        if not os.path.isfile(os.path.join(top, "CMakeLists.txt")):
            continue
        for path in source_files(top):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if not any(part in skipped for part in rel.split("/")[1:-1]):
                yield path, rel


def find_accessors(root):
    found = {}
    for path, rel in library_sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        matches = list(ACCESSOR.finditer(text))
        if not matches:
            continue
        heads = enclosing_classes(text)
        for m in matches:
            owner = class_at(text, heads, m.start())
            if owner is None:
                continue  # a file-local function, not a member
            line = text.count("\n", 0, m.start()) + 1
            found[f"{owner}::{m.group(3)}"] = [f"{rel}:{line}: static {m.group(1).strip()} {m.group(2)}{m.group(3)}()"]
    return found


# --- long functions -----------------------------------------------------------

PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
TRAILING_QUALIFIER = re.compile(
    r"(?:\b(?:const|override|final|mutable|volatile|constexpr|Q_DECL_OVERRIDE)|\bnoexcept\s*(?:\([^()]*\))?|&&|&|->\s*[\w:<>,\s*&]+)\s*$"
)
NAME_BEFORE = re.compile(r"((?:[\w~]+(?:<[^<>;{}]*>)?\s*::\s*)*(?:operator\s*(?:\(\s*\)|\[\s*\]|[^\s\w(]+|\w+)|~?\w+))\s*$")
ACCESS_LABEL = re.compile(r"\b(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:(?!:)")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof", "requires"}


def match_back(text, close):
    """The offset of the bracket that opens the one closing at `close`."""
    pair = {")": "(", "]": "[", "}": "{"}[text[close]]
    depth = 0
    for i in range(close, -1, -1):
        if text[i] == text[close]:
            depth += 1
        elif text[i] == pair:
            depth -= 1
            if depth == 0:
                return i
    return -1


def lambda_name(before):
    m = re.search(r"(\w+)\s*=\s*$", before)
    return m.group(1) if m else "(lambda)"


def body_name(head):
    """The function's name when `head`, the text before a brace, opens a body; else None.

    Walks back over qualifiers, the parameter list and a constructor's
    initializers: `Foo::Foo(int a) : a_(a), b_{} {` names `Foo::Foo`.
    """
    h = head.rstrip()
    while True:
        stripped = TRAILING_QUALIFIER.sub("", h).rstrip()
        if stripped == h:
            break
        h = stripped
    in_initializers = False
    while h:
        if h.endswith("]"):
            opened = match_back(h, len(h) - 1)
            return lambda_name(h[:opened]) if opened >= 0 and not in_initializers else None
        if not (h.endswith(")") or (in_initializers and h.endswith("}"))):
            return None
        opened = match_back(h, len(h) - 1)
        if opened < 0:
            return None
        before = h[:opened].rstrip()
        if before.endswith("]") and not in_initializers:
            start = match_back(before, len(before) - 1)
            return lambda_name(before[:start]) if start >= 0 else None
        for word in ("mutable", "constexpr"):
            if before.endswith(word):
                before = before[: -len(word)].rstrip()
        if before.endswith("]"):
            start = match_back(before, len(before) - 1)
            return lambda_name(before[:start]) if start >= 0 else None
        m = NAME_BEFORE.search(before)
        if not m or m.group(1) in KEYWORDS:
            return None
        prefix = before[: m.start()].rstrip()
        if prefix.endswith(",") or (prefix.endswith(":") and not prefix.endswith("::")):
            # One of a constructor's initializers: the parameters stand before the colon.
            in_initializers = not prefix.endswith(":")
            h = TRAILING_QUALIFIER.sub("", prefix[:-1]).rstrip()
            if not in_initializers:
                continue
            continue
        if in_initializers:
            return None
        return re.sub(r"\s+", "", m.group(1))
    return None


def classify(head):
    """What a brace at namespace or class level opens: ("scope", class or None), ("body", name) or ("other", None)."""
    h = ACCESS_LABEL.sub(" ", head)
    if re.search(r"\b(?:namespace|extern)\b[^()]*$", h):
        return "scope", None
    if re.search(r"\benum\b[^()]*$", h) or re.search(r"=\s*$", h):
        return "other", None
    # The last class key with no parenthesis after it: `template <class T> class Shelf : Base<T>` names Shelf.
    classes = re.findall(r"\b(?:class|struct|union)\s+(?:[A-Z_][A-Z0-9_]*\s+)?(\w+)(?=[^()]*$)", h)
    if classes:
        return "scope", classes[-1]
    name = body_name(h)
    if name:
        return "body", name
    return "other", None


def long_functions_in(text, limit=MAX_FUNCTION_LINES):
    """(name, first line, lines) of each body at namespace or class level over `limit` lines."""
    text = PREPROCESSOR.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), strip_comments(text))
    found = []
    stack = []  # (kind, class name or function name, line it opened on, head to resume)
    head = []
    parens = 0
    line = 1
    for ch in text:
        if ch == "\n":
            line += 1
        at_scope = all(kind == "scope" for kind, *_ in stack)
        if ch == "{":
            if not at_scope:
                stack.append(("inner", None, line, None))
                continue
            kind, name = ("other", None) if parens else classify("".join(head))
            if kind == "other" or kind == "inner":
                # A brace inside a declaration (an initializer, a default argument): the declaration goes on.
                stack.append(("other", None, line, head + ["{}"]))
            else:
                stack.append((kind, name, line, None))
            head = []
            parens = 0
        elif ch == "}":
            if not stack:
                continue
            kind, name, opened, resume = stack.pop()
            if kind == "inner":
                continue
            if kind == "body":
                lines = line - opened + 1
                if lines > limit:
                    owners = [n for k, n, *_ in stack if k == "scope" and n]
                    qualified = name if "::" in name or not owners else f"{owners[-1]}::{name}"
                    found.append((qualified, opened, lines))
            head = resume if resume is not None else []
            parens = 0
        elif at_scope:
            if ch == ";" and parens == 0:
                head = []
                continue
            if ch == "(":
                parens += 1
            elif ch == ")":
                parens = max(0, parens - 1)
            head.append(ch)
    return found


def find_long_functions(root):
    found = {}
    for path, rel in library_sources(root, skipped=("bench",)):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        seen = defaultdict(int)
        for name, first, lines in long_functions_in(text):
            key = f"{rel}:{name}"
            seen[key] += 1
            if seen[key] > 1:
                key += f"#{seen[key]}"  # an overload, by its order in the file
            if key.split("#")[0] in LONG_EXEMPT:
                continue
            found[key] = [f"{rel}:{first}: {lines} lines"]
    return found


# --- no Qt Widgets below the screens ------------------------------------------

CORE_LIBS = ("stelvane_base", "stelvane_crypto", "stelvane_routes", "stelvane_plugin_kit", "quorvel_relay", "stelvane_voice")
SCREENS_LIBS = ("brisomar", "stelvane_view", "stelvane_icons", "stelvane_notes", "quorvel_screens")
# quorvel_messaging keeps to the rule once its screens have a library of their own.
MODEL_LIB, SCREENS_LIB = "quorvel_messaging", "quorvel_screens"
# Not the library's own code: its tests and helper programs, and the test support.
CORE_SKIPS = ("tests", "tools")
TEST_SUPPORT = "stelvane_base/testing/"
ANY_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]([^>"]+)[>"]', re.M)
QT_INCLUDE_GUESSES = ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/aarch64-linux-gnu/qt6", "/usr/include/qt6")


def qt_widgets_dir():
    for d in QT_INCLUDE_GUESSES:
        if os.path.isdir(os.path.join(d, "QtWidgets")):
            return os.path.join(d, "QtWidgets")
    qtpaths = shutil.which("qtpaths6") or shutil.which("qtpaths")
    if qtpaths:
        out = subprocess.run([qtpaths, "--query", "QT_INSTALL_HEADERS"], capture_output=True, text=True).stdout.strip()
        if os.path.isdir(os.path.join(out, "QtWidgets")):
            return os.path.join(out, "QtWidgets")
    return None


def qt_widget_names(folder):
    """(headers, classes) of Qt Widgets: the folder's files, less the ones that forward to Qt Gui or Core."""
    names = set(os.listdir(folder))
    for other in ("QtGui", "QtCore"):
        sibling = os.path.join(os.path.dirname(folder), other)
        if os.path.isdir(sibling):
            names -= set(os.listdir(sibling))
    classes = {n for n in names if re.fullmatch(r"Q[A-Z]\w*", n) and not n.startswith("Qt")}
    return names, classes


def screens_bound(text, headers, class_word):
    """(line, what) of each screens' include, Qt Widgets include and Qt Widgets class named in code."""
    hits = []
    for m in ANY_INCLUDE.finditer(text):
        name = m.group(1)
        top = name.split("/")[0]
        if top in SCREENS_LIBS or top == "QtWidgets" or name in headers:
            hits.append((text.count("\n", 0, m.start()) + 1, f"includes {name}"))
    code = PREPROCESSOR.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), strip_comments(text))
    if class_word:
        for m in class_word.finditer(code):
            hits.append((code.count("\n", 0, m.start()) + 1, f"names {m.group(0)}"))
    return hits


def find_screens_bound(root, folder):
    """"path:line: what" of each file below the screens that reaches for them."""
    headers, classes = qt_widget_names(folder)
    class_word = re.compile(r"\b(?:" + "|".join(sorted(classes)) + r")\b") if classes else None
    libs = list(CORE_LIBS)
    if os.path.isdir(os.path.join(root, SCREENS_LIB)):
        libs.append(MODEL_LIB)
    found = []
    for lib in libs:
        top = os.path.join(root, lib)
        for path in source_files(top) if os.path.isdir(top) else ():
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if rel.startswith(TEST_SUPPORT) or any(part in CORE_SKIPS for part in rel.split("/")[1:-1]):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            found += [f"{rel}:{line}: {what}" for line, what in screens_bound(text, headers, class_word)]
    return found


def check_screens_bound(root, folder):
    """True when no file below the screens reaches for them; says what does."""
    if folder is None or not os.path.isdir(folder):
        print("house check: no QtWidgets include folder found (give --qt-widgets)")
        return False
    found = find_screens_bound(root, folder)
    for line in found:
        print(f"screens' code below the screens: {line}")
    if found:
        print("  (draw it in the screens' libraries: the engine hands out data, the screen draws it)")
    return not found


# --- whole-text patterns end with \z ------------------------------------------

# Code whose patterns follow another language's rules for "$".
LOOSE_END_SKIPS = ("stelvane_notes/src/editor/code/",)
# A comment, a raw literal (delimiter, body), an escaped literal (body) or a character literal.
TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?R"([^(\s]*)\((.*?)\)\1"|(?:u8|u|U|L)?"((?:\\.|[^"\\\n])*)"|\'(?:\\.|[^\'\\\n])*\'',
    re.S,
)


def c_text(body):
    # What an escaped literal holds, as far as a pattern's ends go: "\\" is one backslash, "\n" a line break.
    held = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}
    return re.sub(r"\\(.)", lambda m: held.get(m.group(1), "\\" + m.group(1)), body)


def ends_at_dollar(pattern):
    # A final "$" that no backslash escapes.
    if not pattern.endswith("$"):
        return False
    before = pattern[:-1]
    return (len(before) - len(before.rstrip("\\"))) % 2 == 0


def has_top_level_bar(pattern):
    depth, in_class, i = 0, False, 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\":
            i += 2
            continue
        if in_class:
            in_class = c != "]"
        elif c == "[":
            in_class = True
            i += 2 if pattern[i + 1 : i + 2] == "]" else 3 if pattern[i + 1 : i + 3] == "^]" else 1
            continue
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "|" and depth == 0:
            return True
        i += 1
    return False


def loose_ends_in(text):
    """(line, pattern) of each literal, adjacent pieces joined, that is "^...$" with no top-level "|"."""
    literals = [(m.start(), m.end(), m.group(2) if m.group(2) is not None else c_text(m.group(3)))
                for m in TOKEN.finditer(text) if m.group(2) is not None or m.group(3) is not None]
    hits, i = [], 0
    while i < len(literals):
        start, end, pattern = literals[i]
        while i + 1 < len(literals) and not text[end : literals[i + 1][0]].strip():
            i += 1
            end, pattern = literals[i][1], pattern + literals[i][2]
        i += 1
        if not (pattern.startswith("^") and ends_at_dollar(pattern)) or has_top_level_bar(pattern):
            continue
        statement_end = text.find(";", end)
        if "MultilineOption" in text[end : statement_end if statement_end >= 0 else len(text)]:
            continue
        hits.append((text.count("\n", 0, start) + 1, pattern))
    return hits


def find_loose_ends(root):
    """"path:line: pattern" of each whole-text pattern that a final line break passes."""
    found = []
    for path, rel in library_sources(root, skipped=("tests", "bench")):
        if rel.startswith(LOOSE_END_SKIPS):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "QRegularExpression" not in text:
            continue
        found += [f"{rel}:{line}: {pattern}" for line, pattern in loose_ends_in(text)]
    return found


def check_loose_ends(root):
    """True when every whole-text pattern ends exactly; says which do not."""
    found = find_loose_ends(root)
    for line in found:
        print(f"pattern ends in \"$\": {line}")
    if found:
        print('  ("$" also matches before a final line break: end the pattern with "\\\\z", or use QRegularExpression::anchoredPattern)')
    return not found


def read_baseline(baselines, name):
    # A line's first word is its key; what follows (a function's lines) is there to read.
    path = os.path.join(baselines, name)
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    return {line.split(" ")[0] if name in COUNTED else line for line in lines}


# Lists whose lines carry a figure after the key: how to read it from what was found.
COUNTED = {"long_functions.txt": lambda lines: lines[0].rsplit(": ", 1)[1].split(" ")[0]}
# Lists whose lines are compared by less than the whole line.
COMPARED_BY = {"loops.txt": knot_key}

HEADERS = {
    "loops.txt": "# Knots of folders inside quorvel_messaging, or quorvel_screens when named, that reach each other through includes (to be opened).",
    "net_up.txt": "# Includes from quorvel_messaging/net/ into other folders of the library (to be removed).",
    "floors_up.txt": "# Includes from a folder of quorvel_messaging, or quorvel_screens when named, into one on a higher floor (to be removed).",
    "accessors.txt": "# Static accessors to a process-wide object, Class::name (to be replaced by passed-in services).",
    "long_functions.txt": "# Functions over 100 lines, path:name and their lines (to be split into named steps).",
}


def write_baseline(baselines, name, found):
    os.makedirs(baselines, exist_ok=True)
    with open(os.path.join(baselines, name), "w", encoding="utf-8") as f:
        f.write(HEADERS[name] + "\n")
        f.write("# Written by tools/house_check.py --write; lines only ever leave.\n")
        for key in sorted(found):
            f.write((f"{key} {COUNTED[name](found[key])}" if name in COUNTED else key) + "\n")


def find_all(root):
    loops, floors_up, net_up = folder_checks(root)
    return {
        "loops.txt": ("folder loops", loops),
        "net_up.txt": ("includes up from net/", net_up),
        "floors_up.txt": ("includes up a floor", floors_up),
        "accessors.txt": ("static accessors", find_accessors(root)),
        "long_functions.txt": ("long functions", find_long_functions(root)),
    }


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--write", action="store_true")
    parser.add_argument("--qt-widgets", default=None)
    parser.add_argument("--root", default=ROOT, help=argparse.SUPPRESS)  # another tree, for the check's own test
    args = parser.parse_args(argv)
    baselines = os.path.join(args.root, "tools", "house")
    checks = find_all(args.root)

    if args.write:
        for name, (_, found) in checks.items():
            write_baseline(baselines, name, found)
        print("baselines written under tools/house/")
        return 0

    failed = not check_screens_bound(args.root, args.qt_widgets or qt_widgets_dir())
    failed = not check_loose_ends(args.root) or failed
    for name, (what, found) in checks.items():
        baseline = read_baseline(baselines, name)
        if args.list:
            print(f"== {name}: {len(found)}")
            for key in sorted(found):
                print(f"  {key}")
                for line in found[key]:
                    print(f"      {line}")
        same = COMPARED_BY.get(name, lambda key: key)
        listed = {same(key) for key in baseline}
        now = {same(key) for key in found}
        gone = sorted(key for key in baseline if same(key) not in now)
        for key in sorted(key for key in found if same(key) not in listed):
            failed = True
            print(f"new in {name}: {key}")
            for line in found[key]:
                print(f"    {line}")
            # A listed knot that grew is not gone: it is in the new one.
            for old in [old for old in gone if name == "loops.txt" and knot_within(old, key)]:
                print(f"    (takes in the listed {old})")
                gone.remove(old)
        for key in gone:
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
