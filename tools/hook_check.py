#!/usr/bin/env python3
"""Lists the hooks of the client libraries that no product code fills.

A hook is a public `std::function` member of a class or struct declared in a
header of quorvel_messaging, quorvel_screens or stelvane_admin (tests aside;
members whose name starts with `_` are private by the house's naming). A hook
counts as filled where product code of any product library assigns it:
`x.name = ...`, `x->name = ...`, a designated initialiser `.name = ...`, or,
in its own class's files (its header, the sources of the same name and the
class's member functions anywhere), `name = ...`, `name(...)` or `name{...}`
in a constructor's initialiser list; a subclass's code counts as its base's.
A brace list counts by position where it initialises the class, is returned
as one, or is given for a parameter of that type. A hook name that several
classes declare counts as filled for one of them only from a file that
includes that class's header, directly or through others.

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


BASES = {}  # class -> the classes it derives from, as written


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
                # A class nested in a private part is private, whatever it says.
                public = c.group(1) == "struct" and (not in_class or stack[-1][2])
                stack.append(["class", c.group(2), public])
                if c.group(3):
                    BASES.setdefault(c.group(2), set()).update(re.findall(r"(\w+)\s*(?:<[^<>]*>)?\s*(?:,|$)", c.group(3).strip()))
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


def _call_args(text, at):
    """The top-level argument texts of the call whose `(` is at `at`, with
    each one's start offset."""
    args, depth, start = [], 0, at + 1
    for i in range(at, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((text[start:i], start))
                return args
        elif c == "," and depth == 1:
            args.append((text[start:i], start))
            start = i + 1
    return args


PARAMS = re.compile(r"\b(\w+)\s*\(([^()]*)\)")


def argument_classes(paths, texts, classes):
    """(function or class name, argument index) -> (hook class, the header
    declaring it), for every declared parameter whose type is one of
    `classes`. A name declared in more than one header is left out."""
    out, where = {}, {}
    names = set(classes)
    for path, text in zip(paths, texts):
        for m in PARAMS.finditer(text):
            if path.endswith(".h"):
                where.setdefault(m.group(1), set()).add(path)
            for i, param in enumerate(m.group(2).split(",")):
                words = re.findall(r"\w+", param.split("=")[0])
                hit = [w for w in words[:-1] if w in names] if len(words) > 1 else []
                if hit and path.endswith(".h"):
                    out[(m.group(1), i)] = (hit[-1], path)
    return {k: v for k, v in out.items() if len(where.get(k[0], ())) == 1}


def argument_fills(text, by_argument, knows):
    """(class, position) of every item of a brace list given as an argument
    whose parameter is a hook class: `Screen({a, b}, ...)`, `f(x, {a, b})`,
    in a file that sees the header declaring the call."""
    out = set()
    callees = {name for name, _ in by_argument}
    if not callees:
        return out
    for m in re.finditer(r"(?<!\w)(%s)\s*\(" % "|".join(sorted(callees)), text):
        for i, (arg, at) in enumerate(_call_args(text, m.end() - 1)):
            hit = by_argument.get((m.group(1), i))
            if not hit or not arg.strip().startswith("{") or not knows(hit[1]):
                continue
            cls = hit[0]
            brace = at + arg.index("{")
            for k, item in enumerate(brace_items(text, brace)):
                item = item.strip()
                if item.startswith("."):
                    break
                if item and item not in ("{}", "nullptr"):
                    out.add((cls, k))
    return out


def stem(path):
    return os.path.splitext(path)[0]


def analyse(root=ROOT):
    """Returns the empty hooks as sorted (header, Class::member) pairs, and
    every hook found."""
    pieces, declared, texts, paths = [], [], [], []
    includes = {}  # file -> the project headers it includes
    members = {}  # class -> its data members in order, one list per definition
    for path in product_files(root):
        if path.startswith("runner"):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            raw = f.read()
        text = stripped(raw)
        texts.append(text)
        paths.append(path)
        includes[path] = set(re.findall(r'#include\s*"([^"]+)"', raw))
        segs, hooks, defined = scan(path, text)
        pieces.extend(segs)
        for cls, names in defined.items():
            members.setdefault(cls, []).append(names)
        if path.endswith(".h") and path.split(os.sep)[0] in HOOK_DIRS:
            declared.extend((path, cls, name, decl) for cls, name, decl in hooks
                            if cls and not name.startswith("_"))
    included = includes
    for path in paths:  # a source sees what its own header includes
        if not path.endswith(".h") and stem(path) + ".h" in included:
            included[path] |= {stem(path) + ".h"}
    reach = {}

    def reached(path):
        """Every header the file includes, directly or through others."""
        if path in reach:
            return reach[path]
        reach[path] = seen = set()
        todo = list(included.get(path, ()))
        while todo:
            h = todo.pop()
            if h in seen:
                continue
            seen.add(h)
            todo.extend(included.get(h, ()))
        return seen

    def knows(piece_path, header):
        return stem(piece_path) == stem(header) or header in reached(piece_path)

    # Hooks given by position in a brace initialiser, or in a brace list
    # given as an argument.
    hook_classes = {cls for _, cls, _, _ in declared}
    by_position = set()
    by_argument = argument_classes(paths, texts, hook_classes)
    for path, text in zip(paths, texts):
        for cls, i in positional_fills(text, hook_classes) | argument_fills(
                text, by_argument, lambda header, at=path: knows(at, header)):
            for names in members.get(cls, ()):
                if i < len(names):
                    by_position.add((cls, names[i]))
    by_word = {}
    for p in pieces:
        for w in set(re.findall(r"\w+", p.text)):
            by_word.setdefault(w, []).append(p)
    # A hook name that several classes declare is filled for one of them
    # only from a file that knows that class: names it, or includes its
    # header.
    classes_of = {}
    for path, cls, name, _ in declared:
        classes_of.setdefault(name, set()).add(cls)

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
            if member.search(p.text) and (len(classes_of[name]) == 1 or knows(p.path, path)):
                filled = True
                break
            if p.owner != cls and cls not in BASES.get(p.owner, ()) and stem(p.path) != stem(path):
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
