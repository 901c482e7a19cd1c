#!/usr/bin/env python3
"""Lists the hooks of the client libraries that no product code fills.

A hook is a public `std::function` member of a class or struct declared in a
header of quorvel_messaging, quorvel_screens or stelvane_admin (tests aside;
members whose name starts with `_` are private by the house's naming). A hook
counts as filled where product code of any product library assigns it:
`x.name = ...`, `x->name = ...`, a designated initialiser `.name = ...`, or,
in its own class's files (its header, the sources of the same name and the
class's member functions anywhere), `name = ...`, `name(...)` or `name{...}`
in a constructor's initialiser list. A hook is matched by its name, so two
classes with a hook of one name are filled together.

The hooks found empty are compared with tools/hooks/allowed.txt, one
"path/of/header.h Class::member  reason" per line. An empty hook missing from
that file fails the check, and so does a line naming a hook that is filled
(or gone), so the file shrinks as the work lands.

Usage: tools/hook_check.py [--list]
  --list   prints every empty hook as a line for the allowed file.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reach_check import PRODUCT_DIRS, product_files, stripped  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ALLOWED = os.path.join(ROOT, "tools", "hooks", "allowed.txt")
HOOK_DIRS = ("quorvel_messaging", "quorvel_screens", "stelvane_admin")

CLASS_HEAD = re.compile(
    r"(?:^|[\s;}:])(?:template\s*<[^{;]*>\s*)?(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?"
    r"(\w+)(?:\s+final)?\s*(?::\s*([^{;]*))?$", re.S)
ANON_STRUCT = re.compile(r"(?:^|[\s;}:])(struct|class)\s*$")
OWNER_FN = re.compile(r"(\w+)(?:<[^<>]*>)?::~?\w+\s*\(")
LABEL = re.compile(r"\b(public|protected|private)\s*(?:Q_SLOTS|slots)?\s*:(?!:)")
FUNCTION_MEMBER = re.compile(r"^\s*(?:(?:mutable|inline|static)\s+)*(?:const\s+)?std::function\s*<")


def template_end(text, at):
    """The index just past the `>` closing the `<` at `at`."""
    depth = 0
    for i in range(at, len(text)):
        c = text[i]
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def hook_names(piece):
    """The members a class-level piece declares, if it declares std::functions."""
    m = FUNCTION_MEMBER.match(piece)
    if not m or re.match(r"^\s*(?:\w+\s+)*static\b", piece):
        return []
    rest = piece[template_end(piece, m.end() - 1):]
    declarators = rest.split("=", 1)[0]
    if "(" in declarators:  # a function returning a std::function
        return []
    return re.findall(r"\b(\w+)\s*(?=,|$|\[)", declarators.strip())


NOT_DATA = re.compile(r"^\s*(?:using|friend|static|typedef|enum|template|struct|class|union|Q_[A-Z_]+|"
                      r"constexpr|virtual|explicit|operator)\b|~")


def without_templates(text):
    out, depth = [], 0
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return "".join(out)


def data_member_names(piece):
    """The data members a class-level piece declares, in order."""
    if not piece.strip() or NOT_DATA.search(piece):
        return []
    declarators = without_templates(piece).split("=", 1)[0]
    if "(" in declarators or "operator" in declarators:
        return []
    names = []
    for part in declarators.split(","):
        d = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)?(?::\s*\d+\s*)?$", part.strip())
        if d:
            names.append(d.group(1))
    return names


class Piece:
    __slots__ = ("text", "owner", "path")

    def __init__(self, text, owner, path):
        self.text, self.owner, self.path = text, owner, path


def scan(path, text):
    """Splits a file into pieces, each with the class whose code it is, and
    returns them with the hooks the file declares as (class, member, piece)
    and every class's data members in order."""
    pieces, hooks, members = [], [], {}
    stack = []  # [kind, owner, public]
    start = 0
    for m in re.finditer(r"[{};]", text):
        piece = text[start:m.start()]
        start = m.end()
        owner = next((e[1] for e in reversed(stack) if e[0] in ("class", "fn")), None)
        in_class = bool(stack) and stack[-1][0] == "class"
        if in_class:
            # Labels may follow a macro such as Q_OBJECT in the same piece.
            labels = list(LABEL.finditer(piece))
            if labels:
                stack[-1][2] = labels[-1].group(1) == "public"
                piece = piece[labels[-1].end():]
        if m.group(0) == "{":
            head = piece.strip()
            at_top = all(e[0] == "ns" for e in stack)
            if re.search(r"\bnamespace\b[\w:\s]*$", head) or re.search(r'extern\s*""\s*$', head):
                stack.append(["ns", None, True])
                continue
            c = CLASS_HEAD.search(head)
            if c and not re.search(r"\benum\s+(class|struct)\s+\w+[^{]*$", head) and (at_top or in_class):
                stack.append(["class", c.group(2), c.group(1) == "struct"])
                pieces.append(Piece(piece, owner, path))
                continue
            if in_class and ANON_STRUCT.search(head):
                stack.append(["class", owner, True])
                continue
            if at_top:
                f = OWNER_FN.search(head)
                stack.append(["fn", f.group(1) if f else None, True])
                pieces.append(Piece(piece, stack[-1][1], path))
                continue
            if in_class:
                members.setdefault(owner, []).extend(data_member_names(piece))
                if stack[-1][2]:
                    hooks.extend((owner, name, piece) for name in hook_names(piece))
            stack.append(["block", None, True])
            pieces.append(Piece(piece, owner, path))
        elif m.group(0) == "}":
            pieces.append(Piece(piece, owner, path))
            if stack:
                stack.pop()
        else:
            if in_class:
                members.setdefault(owner, []).extend(data_member_names(piece))
                if stack[-1][2]:
                    hooks.extend((owner, name, piece) for name in hook_names(piece))
            pieces.append(Piece(piece, owner, path))
    pieces.append(Piece(text[start:], None, path))
    return pieces, hooks, members


def brace_items(text, at):
    """The top-level items of the brace list opening at `at`."""
    items, depth, start = [], 0, at + 1
    for i in range(at, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                items.append(text[start:i])
                return items
        elif c == "," and depth == 1:
            items.append(text[start:i])
            start = i + 1
    return items


RETURNING = re.compile(r"(?:\bstatic\s+|^\s*|[;}]\s*)(?:const\s+)?(?:\w+::)*(\w+)\s+(?:\w+::)*\w+\s*\(", re.M)


def positional_fills(text, classes):
    """(class, position) of every item given in a positional brace
    initialiser of one of `classes`: `C name{a, b}`, `C{a, b}`, and
    `return {a, b}` in a function returning a C."""
    if not classes:
        return set()
    names = "|".join(sorted(classes))
    out = set()
    starts = []
    for m in re.finditer(r"(?<![\w])(?:\w+::)*(%s)\s*(?:(?!final\b)[A-Za-z_]\w*\s*)?\{" % names, text):
        if re.search(r"\b(?:struct|class|union|enum)\s+$", text[:m.start()][-20:]):
            continue
        starts.append((m.group(1), m.end() - 1))
    for m in re.finditer(r"\breturn\s*\{", text):
        heads = list(RETURNING.finditer(text, max(0, m.start() - 600), m.start()))
        if heads and heads[-1].group(1) in classes:
            starts.append((heads[-1].group(1), m.end() - 1))
    for cls, at in starts:
        for i, item in enumerate(brace_items(text, at)):
            item = item.strip()
            if item.startswith("."):
                break
            if item and item not in ("{}", "nullptr"):
                out.add((cls, i))
    return out


def stem(path):
    return os.path.splitext(path)[0]


def analyse(root=ROOT):
    """Returns the empty hooks as sorted (header, Class::member) pairs, and
    every hook found."""
    pieces, declared, texts = [], [], []
    members = {}  # class -> its data members in order, one list per definition
    for path in product_files(root):
        if path.startswith("runner"):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = stripped(f.read())
        texts.append(text)
        segs, hooks, defined = scan(path, text)
        pieces.extend(segs)
        for cls, names in defined.items():
            members.setdefault(cls, []).append(names)
        if path.endswith(".h") and path.split(os.sep)[0] in HOOK_DIRS:
            declared.extend((path, cls, name, decl) for cls, name, decl in hooks
                            if cls and not name.startswith("_"))
    # Hooks given by position in a brace initialiser.
    hook_classes = {cls for _, cls, _, _ in declared}
    by_position = set()
    for text in texts:
        for cls, i in positional_fills(text, hook_classes):
            for names in members.get(cls, ()):
                if i < len(names):
                    by_position.add((cls, names[i]))
    by_word = {}
    for p in pieces:
        for w in set(re.findall(r"\w+", p.text)):
            by_word.setdefault(w, []).append(p)

    empty, found = [], []
    for path, cls, name, decl in declared:
        found.append((path, "%s::%s" % (cls, name)))
        member = re.compile(r"(?:\.|->)\s*" + name + r"\s*=(?!=)")
        own = re.compile(r"(?<![\w.>:])" + name + r"\s*(?:=(?!=)|\(|\{)")
        maker = re.compile(r"\b" + cls + r"\s*\(")
        filled = (cls, name) in by_position
        for p in ([] if filled else by_word.get(name, ())):
            if p.text is decl:
                continue
            if member.search(p.text):
                filled = True
                break
            if p.owner != cls and stem(p.path) != stem(path):
                continue
            for o in own.finditer(p.text):
                before = p.text[:o.start()]
                if p.text[o.end() - 1] == "=":
                    # A statement of its own: `name = ...`.
                    filled = not before.strip()
                else:
                    # An initialiser list: `Class(...) : name(...)`, `, name{...}`.
                    filled = bool(re.search(r"(?:(?<!:):|[)}]\s*,)\s*$", before)) and bool(maker.search(before))
                if filled:
                    break
            if filled:
                break
        if not filled:
            empty.append((path, "%s::%s" % (cls, name)))
    return sorted(set(empty)), sorted(set(found))


def read_allowed(path=ALLOWED):
    """(header, Class::member) -> reason; a line without a reason maps to ""."""
    allowed = {}
    if not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            key = tuple(parts[:2]) if len(parts) >= 2 else (parts[0], "")
            allowed[key] = parts[2] if len(parts) > 2 else ""
    return allowed


def check(empty, found, allowed):
    """The problems, one line each: an empty hook not listed, a listed hook
    filled or gone, a line with no reason."""
    problems = []
    empty_set = set(empty)
    for path, hook in empty:
        if (path, hook) not in allowed:
            problems.append("hooks: %s %s is filled by no product code" % (path, hook))
    for (path, hook), reason in sorted(allowed.items()):
        if not reason:
            problems.append("hooks: %s %s has no reason" % (path, hook))
        if (path, hook) not in empty_set:
            problems.append("hooks: %s %s is allowed but %s: remove its line" % (
                path, hook, "filled" if (path, hook) in set(found) else "gone"))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    empty, found = analyse()
    if args.list:
        for path, hook in empty:
            print("%s %s" % (path, hook))
        return 0
    allowed = read_allowed()
    problems = check(empty, found, allowed)
    for p in problems:
        print(p)
    if problems:
        print("hooks: %d empty, %d allowed" % (len(empty), len(allowed)))
        return 1
    print("hooks: %d of %d hooks empty, each with its reason" % (len(empty), len(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
