#!/usr/bin/env python3
"""Lists the screen and service classes of the product libraries that the
running program never makes.

A screen or service class is one that derives, directly or through other
classes of the libraries, from a Qt object class (QObject, QWidget, ...), or
whose body carries Q_OBJECT. Such a class is reached when product code (the
libraries and the program, tests, benchmarks and tools aside) makes it:
`new C`, `make_unique<C>(...)`, `widget<C>(...)`, a variable or member of
type C, `C(...)` or `C{...}`, or a call of a static or free factory that C's
header declares as returning a C (or the factory's address, handed on). A construction counts only where its
enclosing class is itself reached (or is no screen or service class: free
functions and plain records count as product); a class making itself does
not count. A base class is reached when a class derived from it is.

The classes found unreached are compared with tools/reach/allowed.txt, one
"Name  reason" per line. An unreached class missing from that file fails the
check, and so does a line naming a class that is reached (or gone), so the
file shrinks as the work lands.

Usage: tools/reach_check.py [--list]
  --list   prints every unreached class with the header that defines it.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ALLOWED = os.path.join(ROOT, "tools", "reach", "allowed.txt")
PRODUCT_DIRS = [
    "stelvane_base", "stelvane_view", "stelvane_crypto", "stelvane_routes", "stelvane_voice",
    "stelvane_plugin_kit", "stelvane_icons", "brisomar", "stelvane_notes", "quorvel_relay",
    "quorvel_messaging", "quorvel_screens", "stelvane_admin", "runner",
]
SKIPPED_DIRS = {"tests", "build", "node_modules", ".git"}
SOURCE_ENDINGS = (".h", ".cpp")

# Qt classes that are bases of no QObject.
NOT_QOBJECT = {
    "QSharedData", "QRunnable", "QEnableSharedFromThis", "QTextObjectInterface", "QGraphicsItem",
    "QAccessibleInterface", "QAccessibleWidget", "QAccessibleObject", "QAccessibleActionInterface",
    "QAccessibleTextInterface", "QAccessibleValueInterface", "QAccessibleTableInterface",
    "QAccessibleEditableTextInterface", "QAccessibleSelectionInterface", "QPaintDevice",
    "QAbstractNativeEventFilter", "QString", "QList", "QVector", "QHash", "QMap", "QByteArray",
}
NOT_CONSTRUCTING_TEMPLATES = {
    "qobject_cast", "dynamic_cast", "static_cast", "reinterpret_cast", "const_cast", "findChild",
    "findChildren", "QPointer", "unique_ptr", "shared_ptr", "weak_ptr", "optional", "is_same_v",
    "is_base_of_v", "typeid", "sizeof", "qMetaTypeId", "fromValue", "value", "canConvert",
    "QList", "QVector", "vector", "span",
}


def product_files(root):
    for top in PRODUCT_DIRS:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            for name in sorted(filenames):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root)


STRIP = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"(?P<d>[^(\s]{0,16})\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.S)


def stripped(text):
    def keep_lines(m):
        return "\n" * m.group(0).count("\n") + ('""' if m.group(0)[:1] in "R\"" else " ")
    text = STRIP.sub(keep_lines, text)
    return re.sub(r"^\s*#[^\n]*(?:\\\n[^\n]*)*", "", text, flags=re.M)


CLASS_HEAD = re.compile(
    r"(?:^|[\s;}])(?:template\s*<[^{;]*>\s*)?(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?"
    r"(\w+)(?:\s+final)?\s*(?::\s*([^{;]*))?$", re.S)
OWNER_FN = re.compile(r"(\w+)(?:<[^<>]*>)?::~?\w+\s*\(")


class Segment:
    __slots__ = ("text", "owner", "path")

    def __init__(self, text, owner, path):
        self.text, self.owner, self.path = text, owner, path


def scan(path, text):
    """Splits a file into pieces of code, each with the class whose code it
    is (None for free code), and returns them with the classes defined."""
    segments, classes = [], []
    stack = []  # ("ns" | "class" | "fn" | "block", owner)
    start = 0
    for m in re.finditer(r"[{};]", text):
        piece = text[start:m.start()]
        start = m.end()
        owner = next((o for kind, o in reversed(stack) if kind in ("class", "fn")), None)
        if m.group(0) == "{":
            head = piece.strip()
            at_top = all(kind == "ns" for kind, _ in stack)
            in_class = bool(stack) and stack[-1][0] == "class"
            if re.search(r"\bnamespace\b[\w:\s]*$", head) or re.search(r'extern\s*""\s*$', head):
                stack.append(("ns", None))
                continue
            c = CLASS_HEAD.search(head)
            if c and not re.search(r"\benum\s+(class|struct)\s+\w+[^{]*$", head) and (at_top or in_class):
                name, bases = c.group(2), c.group(3) or ""
                is_template = head.lstrip().startswith("template")
                classes.append((name, bases, path, is_template))
                stack.append(("class", name))
                segments.append(Segment(piece, owner, path))
                continue
            if at_top:
                f = OWNER_FN.search(head)
                fn_owner = f.group(1) if f else None
                stack.append(("fn", fn_owner))
                segments.append(Segment(piece, fn_owner, path))
                continue
            stack.append(("block", None))
            segments.append(Segment(piece, owner, path))
        elif m.group(0) == "}":
            segments.append(Segment(piece, owner, path))
            if stack:
                stack.pop()
        else:
            segments.append(Segment(piece, owner, path))
    segments.append(Segment(text[start:], None, path))
    return segments, classes


def base_names(bases):
    names = set()
    for part in re.split(r",(?![^<]*>)", bases):
        part = re.sub(r"\b(public|protected|private|virtual)\b", "", part)
        names.update(re.findall(r"[A-Za-z_]\w*", part))
    return names


def construction_patterns(name, factories):
    q = r"(?:\w+::)*" + name
    forms = [
        r"\bnew\s+" + q + r"\b",
        r"\b(\w+)\s*<\s*" + q + r"\s*>\s*[({]",
        r"(?<![\w:.>~&*])" + q + r"\s+[A-Za-z_]\w*\s*(?:[;({=,\[]|$)",
        r"(?<![\w:.>~&*])" + q + r"\s*[({]",
    ]
    for f in sorted(factories):
        forms.append(r"\b" + name + r"::" + f + r"\s*\(")
        forms.append(r"&\s*" + q + r"::" + f + r"\b")  # handed on as a maker
    return re.compile("|".join("(?:%s)" % f for f in forms))


KEYWORD_BEFORE = re.compile(r"\b(class|struct|friend|enum|union|typename|using|namespace|operator)\s*$")


def constructs(segment, pattern):
    for m in pattern.finditer(segment.text):
        g = m.group(1)
        if g and g in NOT_CONSTRUCTING_TEMPLATES:
            continue
        if KEYWORD_BEFORE.search(segment.text[:m.start()][-40:]):
            continue
        return True
    return False


def analyse(root=ROOT):
    all_segments, defined = [], {}
    bases_of = defaultdict(set)
    body_text = defaultdict(str)
    for path in product_files(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            raw = f.read()
        segs, classes = scan(path, stripped(raw))
        all_segments.extend(segs)
        for name, bases, p, is_template in classes:
            bases_of[name].update(base_names(bases))
            if not is_template:
                defined.setdefault(name, p)
        for s in segs:
            if s.owner:
                body_text[s.owner] += s.text + ";\n"

    # Which classes are Qt objects, through their bases.
    qobject = {}

    def is_qobject(name, seen=()):
        if name in qobject:
            return qobject[name]
        if name in seen:
            return False
        result = False
        if re.fullmatch(r"Q[A-Z]\w*", name) and name not in NOT_QOBJECT and name not in bases_of:
            result = True
        elif "Q_OBJECT" in body_text.get(name, ""):
            result = True
        else:
            result = any(is_qobject(b, seen + (name,)) for b in bases_of.get(name, ()) if b != name)
        qobject[name] = result
        return result

    tracked = {n for n in defined if is_qobject(n)}

    # Static and free factories declared as returning the class.
    factories = defaultdict(set)
    free_factories = defaultdict(set)
    for s in all_segments:
        for m in re.finditer(r"\bstatic\s+([^;(){}]*?)\b(\w+)\s*\(", s.text):
            ret, fn = m.group(1), m.group(2)
            if s.owner in tracked and re.search(r"\b" + s.owner + r"\b", ret):
                factories[s.owner].add(fn)
    for s in all_segments:
        if s.owner is None and s.path.endswith(".h"):
            for m in re.finditer(r"(?:unique_ptr|shared_ptr|QPointer)\s*<\s*(?:\w+::)*(\w+)\s*>\s*(\w+)\s*\(|"
                                 r"\b(?:\w+::)*(\w+)\s*\*\s*(\w+)\s*\(", s.text):
                cls, fn = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
                if cls in tracked and fn not in ("operator",):
                    free_factories[cls].add(fn)

    # A class that makes itself in its own code (an instance kept by a
    # static function) is made wherever one of its static functions is called.
    self_made = {s.owner for s in all_segments
                 if s.owner in tracked and s.owner in s.text and re.search(
                     r"\bnew\s+%s\b|<\s*%s\s*>\s*\(|\bstatic\s+%s\s+\w+" % ((s.owner,) * 3), s.text)}
    for s in all_segments:
        if s.owner in self_made:
            for m in re.finditer(r"\bstatic\s+[^;(){}=]*?\b(\w+)\s*\(", s.text):
                factories[s.owner].add(m.group(1))

    # Who makes whom.
    made_by = defaultdict(set)  # class -> owners (None: free product code)
    by_word = defaultdict(list)
    for s in all_segments:
        for w in set(re.findall(r"\w+", s.text)):
            by_word[w].append(s)
    for name in tracked:
        pattern = construction_patterns(name, factories[name])
        free = (re.compile("|".join(r"(?<![\w:.>])" + f + r"\s*\(" for f in sorted(free_factories[name])))
                if free_factories[name] else None)
        candidates = {id(s): s for w in [name] + sorted(free_factories[name]) for s in by_word.get(w, ())}
        for s in candidates.values():
            if s.owner == name:
                continue
            if constructs(s, pattern) or (free and s.path != defined[name] and free.search(s.text)):
                made_by[name].add(s.owner if s.owner in tracked else None)

    reached = set()
    changed = True
    while changed:
        changed = False
        for name in tracked:
            if name in reached:
                continue
            if any(o is None or o in reached for o in made_by[name]):
                reached.add(name)
                stack = [name]
                while stack:
                    for b in bases_of.get(stack.pop(), ()):
                        if b in tracked and b not in reached:
                            reached.add(b)
                            stack.append(b)
                changed = True
    unreached = sorted(tracked - reached)
    return unreached, defined, tracked


def read_allowed():
    allowed = {}
    if not os.path.exists(ALLOWED):
        return allowed
    with open(ALLOWED, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 1)
            if len(parts) < 2:
                print("%s:%d: %s has no reason" % (os.path.relpath(ALLOWED, ROOT), number, parts[0]))
                allowed[parts[0]] = ""
            else:
                allowed[parts[0]] = parts[1]
    return allowed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    unreached, defined, _ = analyse()
    if args.list:
        for name in unreached:
            print("%-36s %s" % (name, defined[name]))
        return 0
    allowed = read_allowed()
    failed = False
    for name in unreached:
        if name not in allowed:
            print("reach: %s (%s) is made by no product path" % (name, defined[name]))
            failed = True
    for name, reason in allowed.items():
        if not reason:
            failed = True
        if name not in unreached:
            print("reach: %s is allowed but %s: remove its line" % (
                name, "reached" if name in defined else "gone"))
            failed = True
    if failed:
        print("reach: %d unreached, %d allowed" % (len(unreached), len(allowed)))
        return 1
    print("reach: %d screen and service classes unreached, each with its reason" % len(unreached))
    return 0


if __name__ == "__main__":
    sys.exit(main())
