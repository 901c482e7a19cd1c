#!/usr/bin/env python3
"""Builds the editor's LR parse tables from a grammar file (see README.md).

    python3 tools/lr_gen/lr_gen.py GRAMMAR --name NAME --out DIR [--include-dir PATH]

writes DIR/NAME.g.h and DIR/NAME.g.cpp: the packed tables as one
GrammarTables record. Standard library only.
"""

import argparse
import os
import sys

EOF_NAME = "@eof"
MAX_CODE = 0x10000  # code units are UTF-16; ranges are [lo, hi)


class GrammarError(Exception):
    pass


# ---------------------------------------------------------------- packing

def _digit_char(d):
    c = d + 32
    if c >= 34:
        c += 1
    if c >= 92:
        c += 1
    return chr(c)


def encode_number(n):
    """One number of a packed text: base 46, most significant digit first,
    the last digit offset by 46; 65535 alone is '~'."""
    if n < 0 or n > 0xFFFFFFFF:
        raise ValueError("number out of range: %d" % n)
    if n == 0xFFFF:
        return "~"
    out = [_digit_char(n % 46 + 46)]
    n //= 46
    while n:
        out.append(_digit_char(n % 46))
        n //= 46
    return "".join(reversed(out))


def encode_array(values):
    """A packed text: the count, then the numbers."""
    return encode_number(len(values)) + "".join(encode_number(v) for v in values)


def decode_array(text):
    """The numbers of a packed text (the count is checked, not returned)."""
    out = []
    length = None
    i = 0
    while i < len(text):
        value = 0
        while True:
            c = ord(text[i])
            i += 1
            if c == 126:
                value = 0xFFFF
                break
            if c >= 92:
                c -= 1
            if c >= 34:
                c -= 1
            digit = c - 32
            last = digit >= 46
            if last:
                digit -= 46
            value += digit
            if last:
                break
            value *= 46
        if length is None:
            length = value
        else:
            out.append(value)
    if length is not None and length != len(out):
        raise ValueError("count %d, numbers %d" % (length, len(out)))
    return out


# ---------------------------------------------------------------- grammar text

PUNCT = "{}()|?*+,<>[]="


def lex(text):
    """Tokens of a grammar file as (kind, value, line)."""
    out = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif c in PUNCT:
            out.append(("p", c, line))
            i += 1
        elif c in "\"'":
            j = i + 1
            buf = []
            while True:
                if j >= n or text[j] == "\n":
                    raise GrammarError("line %d: unterminated string" % line)
                if text[j] == c:
                    break
                if text[j] == "\\":
                    ch, j = _escape(text, j, line)
                    buf.append(ch)
                else:
                    buf.append(text[j])
                    j += 1
            out.append(("str", "".join(buf), line))
            i = j + 1
        elif c in "!~" and i + 1 < n and (text[i + 1].isalpha() or text[i + 1] == "_"):
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append(("mark", text[i:j], line))
            i = j
        elif c == "-" or c.isdigit():
            j = i + 1
            while j < n and text[j].isdigit():
                j += 1
            if text[i:j] == "-":
                raise GrammarError("line %d: unexpected character '-'" % line)
            out.append(("num", int(text[i:j]), line))
            i = j
        elif c in "$!" and text.startswith("[", i + 1):
            j = i + 2
            ranges = []
            while True:
                if j >= n or text[j] == "\n":
                    raise GrammarError("line %d: unterminated character set" % line)
                if text[j] == "]":
                    break
                lo, j = _set_char(text, j, line)
                hi = lo
                if j + 1 < n and text[j] == "-" and text[j + 1] != "]":
                    hi, j = _set_char(text, j + 1, line)
                if hi < lo:
                    raise GrammarError("line %d: backward range in character set" % line)
                ranges.append((lo, hi + 1))
            out.append(("set", (c == "!", ranges), line))
            i = j + 1
        elif c == "@" or c.isalpha() or c == "_":
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append(("at" if c == "@" else "id", text[i:j], line))
            i = j
        else:
            raise GrammarError("line %d: unexpected character %r" % (line, c))
    return out


_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", "\"": "\"", "'": "'", "]": "]", "-": "-", "[": "["}


def _escape(text, j, line):
    if j + 1 >= len(text):
        raise GrammarError("line %d: escape at end" % line)
    e = text[j + 1]
    if e == "u":
        digits = text[j + 2:j + 6]
        if len(digits) != 4 or any(d not in "0123456789abcdefABCDEF" for d in digits):
            raise GrammarError("line %d: \\u needs four hex digits" % line)
        return chr(int(digits, 16)), j + 6
    if e not in _ESCAPES:
        raise GrammarError("line %d: unknown escape \\%s" % (line, e))
    return _ESCAPES[e], j + 2


def _set_char(text, j, line):
    if text[j] == "\\":
        ch, j = _escape(text, j, line)
        return ord(ch), j
    return ord(text[j]), j + 1


class Parser:
    """Reads the declarations of a grammar file."""

    def __init__(self, tokens):
        self.t = tokens
        self.i = 0

    def peek(self, kind=None, value=None):
        if self.i >= len(self.t):
            return None
        k, v, _ = self.t[self.i]
        if kind is not None and k != kind:
            return None
        if value is not None and v != value:
            return None
        return self.t[self.i]

    def take(self, kind, value=None):
        tok = self.peek(kind, value)
        if tok is None:
            where = self.t[self.i] if self.i < len(self.t) else ("", "end of file", "?")
            raise GrammarError("line %s: expected %s, found %r" % (where[2], value or kind, where[1]))
        self.i += 1
        return tok

    def expr(self):
        alts = [self.seq()]
        while self.peek("p", "|"):
            self.i += 1
            alts.append(self.seq())
        return alts[0] if len(alts) == 1 else ("alt", alts)

    def seq(self):
        items = []
        while True:
            tok = self.peek()
            if tok is None or (tok[0] == "p" and tok[1] in "|)},>"):
                break
            items.append(self.postfix())
        return items[0] if len(items) == 1 else ("seq", items)

    def postfix(self):
        e = self.atom()
        while True:
            tok = self.peek("p")
            if tok and tok[1] in "?*+":
                self.i += 1
                e = ({"?": "opt", "*": "star", "+": "plus"}[tok[1]], e)
            else:
                return e

    def atom(self):
        kind, value, line = self.t[self.i]
        self.i += 1
        if kind == "p" and value == "(":
            props = self.props() if self.peek("p", "[") else {}
            e = self.expr() if not self.peek("p", ")") else ("seq", [])
            self.take("p", ")")
            if props:
                if "name" not in props:
                    raise GrammarError("line %d: an inline rule needs a @name" % line)
                return ("inline", props, e, line)
            return e
        if kind == "id":
            if self.peek("p", "<"):
                return ("call", value, self.args(), line)
            return ("ref", value, line)
        if kind == "str":
            if not value:
                raise GrammarError("line %d: empty literal" % line)
            return ("lit", value)
        if kind == "set":
            return ("set", value[0], value[1])
        if kind == "mark":
            return ("marker", value[0], value[1:], line)
        if kind == "at" and value == "@eof":
            return ("ref", EOF_NAME, line)
        if kind == "at" and value in ("@specialize", "@extend"):
            props = self.props() if self.peek("p", "[") else {}
            args = self.args()
            if len(args) != 2:
                raise GrammarError("line %d: %s takes a token and a literal word" % (line, value))
            return ("takeover", value[1:], args[0], args[1], props, line)
        raise GrammarError("line %d: unexpected %r" % (line, value))

    def args(self):
        """< expr, expr > -> [expr]"""
        self.take("p", "<")
        out = []
        while True:
            out.append(self.expr())
            if self.peek("p", ","):
                self.i += 1
                continue
            self.take("p", ">")
            return out

    def props(self):
        """[@name=X, @dialect=d, @dynamicPrecedence=-1] -> {name: value}"""
        self.take("p", "[")
        out = {}
        while not self.peek("p", "]"):
            if self.peek("p", ","):
                self.i += 1
                continue
            _, key, line = self.take("at")
            self.take("p", "=")
            kind, value, _ = self.t[self.i]
            if kind not in ("id", "num", "str"):
                raise GrammarError("line %d: %s needs a value" % (line, key))
            if kind == "str":
                value = '"' + value + '"'  # a literal name, as node literals are kept
            self.i += 1
            if key[1:] in out:
                raise GrammarError("line %d: %s given twice" % (line, key))
            out[key[1:]] = value
        self.i += 1
        for key in out:
            if key not in ("name", "dialect", "dynamicPrecedence"):
                raise GrammarError("unknown property @%s" % key)
        return out

    def params(self):
        """<a, b> after a rule's name -> [names]"""
        self.take("p", "<")
        out = []
        while True:
            out.append(self.take("id")[1])
            if self.peek("p", ","):
                self.i += 1
                continue
            self.take("p", ">")
            return out

    def body(self):
        self.take("p", "{")
        if self.peek("p", "}"):
            self.i += 1
            return ("seq", [])
        e = self.expr()
        self.take("p", "}")
        return e

    def levels(self):
        """{ a b @left, c @right } -> [(names, assoc)], highest first."""
        self.take("p", "{")
        out = [([], "none")]
        while not self.peek("p", "}"):
            kind, value, line = self.t[self.i]
            self.i += 1
            if kind == "p" and value == ",":
                out.append(([], "none"))
            elif kind == "at" and value in ("@left", "@right", "@none"):
                out[-1] = (out[-1][0], value[1:])
            elif kind == "id":
                out[-1][0].append(value)
            elif kind == "str":
                out[-1][0].append('"' + value + '"')
            else:
                raise GrammarError("line %d: unexpected %r in @precedence" % (line, value))
        self.i += 1
        return [level for level in out if level[0]]

    def name_list(self, props_into=None):
        """{ a, b c } -> names (identifiers or literals); with props_into,
        a name may carry [@name=Node], kept there."""
        self.take("p", "{")
        names = []
        while not self.peek("p", "}"):
            kind, value, line = self.t[self.i]
            self.i += 1
            if kind == "p" and value in ",|":
                continue
            if kind == "id":
                names.append(value)
                if props_into is not None and self.peek("p", "["):
                    props_into[value] = self.props()
            elif kind == "str":
                names.append('"' + value + '"')
            else:
                raise GrammarError("line %d: expected a name, found %r" % (line, value))
        self.i += 1
        return names


class Grammar:
    def __init__(self):
        self.rules = {}        # name -> expr (parse rules)
        self.rule_order = []
        self.tops = []         # names
        self.tokens = {}       # name -> expr
        self.token_order = []
        self.node_literals = []  # literals declared bare in @tokens: named nodes
        self.skip = []         # token names
        self.token_prec = []   # names, highest first
        self.op_prec = []      # (names, "left" | "right" | "none"), highest first
        self.node_order = []   # explicit id order of named terms
        self.mentions = []     # names in order of appearance
        self.rule_props = {}   # rule name -> {"dialect": d, "dynamicPrecedence": n, ...}
        self.params = {}       # parameterized rule name -> [parameter names]
        self.token_props = {}  # token name -> props ({"dialect": d})
        # The tokenizer list in declaration order: ("external", name, [tokens]),
        # ("tokens",) where @tokens stands, ("local", LocalGroup).
        self.tokenizers = []
        self.external_tokens = {}  # token name -> external tokenizer name
        self.ext_specializers = []  # (general term, name, [tokens])
        self.context = None
        self.dialects = []
        self.skip_scopes = [self.skip]  # scope 0 is the top-level @skip
        self.rule_scope = {}  # rule name -> index in skip_scopes (0 when absent)


class LocalGroup:
    """A @local tokens block: its own tokens, precedence and else token."""

    def __init__(self):
        self.tokens = {}
        self.token_order = []
        self.node_literals = []
        self.token_prec = []
        self.else_token = None


def _token_block(p, g, into, line):
    """The body of @tokens or @local tokens, read into `into` (the grammar or
    a LocalGroup)."""
    p.take("p", "{")
    while not p.peek("p", "}"):
        k, v, ln = p.t[p.i]
        if k == "at" and v == "@precedence":
            p.i += 1
            into.token_prec.extend(p.name_list())
        elif k == "at" and v == "@else" and isinstance(into, LocalGroup):
            p.i += 1
            into.else_token = p.take("id")[1]
            if p.peek("p", "["):
                g.token_props[into.else_token] = p.props()
        elif k == "str":
            p.i += 1
            lit = '"' + v + '"'
            if lit in into.node_literals:
                raise GrammarError("line %d: %s declared twice" % (ln, lit))
            into.node_literals.append(lit)
            into.tokens[lit] = ("lit", v)
            into.token_order.append(lit)
        elif k == "id":
            p.i += 1
            props = p.props() if p.peek("p", "[") else {}
            if props:
                g.token_props[v] = props
            _define(into.tokens, into.token_order, v, p.body(), ln)
        else:
            raise GrammarError("line %d: unexpected %r in @tokens" % (ln, v))
    p.i += 1


def parse_grammar(text):
    p = Parser(lex(text))
    g = Grammar()
    for kind, value, _ in p.t:
        if kind == "id":
            g.mentions.append(value)
        elif kind == "str":
            g.mentions.append('"' + value + '"')
    locals_ = []
    while p.peek() is not None:
        kind, value, line = p.t[p.i]
        if kind == "at" and value == "@top":
            p.i += 1
            name = p.take("id")[1]
            if p.peek("p", "["):
                g.rule_props[name] = p.props()
            _define(g.rules, g.rule_order, name, p.body(), line)
            g.tops.append(name)
        elif kind == "at" and value == "@skip":
            p.i += 1
            names = p.name_list()
            if p.peek("p", "{"):
                # @skip { ... } { rules }: the rules inside skip these instead
                g.skip_scopes.append(names)
                scope = len(g.skip_scopes) - 1
                p.take("p", "{")
                while not p.peek("p", "}"):
                    top = p.peek("at", "@top") is not None
                    if top:
                        p.i += 1
                    k, v, ln = p.take("id")
                    if top:
                        g.tops.append(v)
                    params = None
                    while p.peek("p", "<") or p.peek("p", "["):
                        if p.peek("p", "<"):
                            params = p.params()
                        else:
                            g.rule_props[v] = p.props()
                    if params is not None:
                        g.params[v] = params
                    _define(g.rules, g.rule_order, v, p.body(), ln)
                    g.rule_scope[v] = scope
                p.i += 1
            else:
                g.skip.extend(names)
        elif kind == "at" and value == "@precedence":
            p.i += 1
            g.op_prec.extend(p.levels())
        elif kind == "at" and value == "@nodes":
            p.i += 1
            g.node_order.extend(p.name_list())
        elif kind == "at" and value == "@dialects":
            p.i += 1
            g.dialects.extend(p.name_list())
        elif kind == "at" and value == "@context":
            p.i += 1
            if g.context is not None:
                raise GrammarError("line %d: a second @context" % line)
            g.context = p.take("id")[1]
            p.take("id", "from")
            p.take("str")
        elif kind == "at" and value == "@external":
            p.i += 1
            what = p.take("id")[1]
            if what == "tokens":
                name = p.take("id")[1]
                p.take("id", "from")
                p.take("str")
                tokens = p.name_list(g.token_props)
                for t in tokens:
                    if t in g.external_tokens:
                        raise GrammarError("line %d: external token %s declared twice" % (line, t))
                    g.external_tokens[t] = name
                g.tokenizers.append(("external", name, tokens))
            elif what == "specialize":
                g.ext_line = getattr(g, "ext_line", {})
                general = p.name_list()
                if len(general) != 1:
                    raise GrammarError("line %d: @external specialize takes one general token" % line)
                name = p.take("id")[1]
                p.take("id", "from")
                p.take("str")
                tokens = p.name_list()
                for t in tokens:
                    if t in g.external_tokens:
                        raise GrammarError("line %d: external token %s declared twice" % (line, t))
                    g.external_tokens[t] = None
                g.ext_specializers.append((general[0], name, tokens))
                g.ext_line[name] = line
            else:
                raise GrammarError("line %d: @external %s is not known" % (line, what))
        elif kind == "at" and value == "@tokens":
            p.i += 1
            if ("tokens",) in g.tokenizers:
                raise GrammarError("line %d: a second @tokens block" % line)
            g.tokenizers.append(("tokens",))
            _token_block(p, g, g, line)
        elif kind == "at" and value == "@local":
            p.i += 1
            p.take("id", "tokens")
            local = LocalGroup()
            _token_block(p, g, local, line)
            if local.token_prec and any(n not in local.tokens for n in local.token_prec):
                raise GrammarError("line %d: @precedence names a token outside its local group" % line)
            locals_.append(local)
            g.tokenizers.append(("local", local))
        elif kind == "id":
            p.i += 1
            params = None
            while p.peek("p", "<") or p.peek("p", "["):
                if p.peek("p", "<"):
                    params = p.params()
                else:
                    g.rule_props[value] = p.props()
            if params is not None:
                g.params[value] = params
            _define(g.rules, g.rule_order, value, p.body(), line)
        else:
            raise GrammarError("line %d: unexpected %r" % (line, value))
    if not g.tops:
        raise GrammarError("the grammar has no @top rule")
    if ("tokens",) not in g.tokenizers:
        g.tokenizers.append(("tokens",))
    g.locals = locals_
    for local in locals_:
        for name in local.token_order:
            if name in g.tokens and not name.startswith('"'):
                raise GrammarError("%s is both a local and a shared token" % name)
        if local.else_token is not None:
            if local.else_token in local.tokens or local.else_token in g.tokens:
                raise GrammarError("the @else token %s must be a name of its own" % local.else_token)
    for name in g.rules:
        if name in g.tokens or name in g.external_tokens:
            raise GrammarError("%s is both a rule and a token" % name)
    for name in g.external_tokens:
        if name in g.tokens:
            raise GrammarError("%s is both an external and a shared token" % name)
    for props in list(g.rule_props.values()) + list(g.token_props.values()):
        d = props.get("dialect")
        if d is not None and d not in g.dialects:
            raise GrammarError("dialect %s is not in @dialects" % d)
        dp = props.get("dynamicPrecedence")
        if dp is not None and (not isinstance(dp, int) or dp < -10 or dp > 10):
            raise GrammarError("@dynamicPrecedence must lie in -10..10")
    return g


def _define(table, order, name, body, line):
    if name in table:
        raise GrammarError("line %d: %s defined twice" % (line, name))
    table[name] = body
    order.append(name)


def node_name_of(g, name):
    """The node name of a definition: its [@name=Node], else its own name."""
    props = g.rule_props.get(name) or g.token_props.get(name) or {}
    return str(props.get("name", name))


def is_node_name(name):
    return name[0].isupper() or name[0] == '"'


# ---------------------------------------------------------------- token automaton

class Nfa:
    def __init__(self):
        self.edges = []  # per state: list of (lo, hi, target)
        self.eps = []    # per state: list of targets
        self.accept = {}  # state -> token name

    def state(self):
        self.edges.append([])
        self.eps.append([])
        return len(self.edges) - 1


def _units(text):
    out = []
    for ch in text:
        cp = ord(ch)
        if cp >= 0x10000:
            cp -= 0x10000
            out += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            out.append(cp)
    return out


def _complement(ranges):
    out, at = [], 0
    for lo, hi in sorted(ranges):
        if lo > at:
            out.append((at, lo))
        at = max(at, hi)
    if at < MAX_CODE:
        out.append((at, MAX_CODE))
    return out


def build_token_fragment(nfa, g, expr, start, stack):
    """Adds expr from start; returns its end state."""
    kind = expr[0]
    if kind == "lit":
        at = start
        for u in _units(expr[1]):
            nxt = nfa.state()
            nfa.edges[at].append((u, u + 1, nxt))
            at = nxt
        return at
    if kind == "set":
        negated, ranges = expr[1], expr[2]
        if negated:
            ranges = _complement(ranges)
        end = nfa.state()
        for lo, hi in ranges:
            nfa.edges[start].append((lo, min(hi, MAX_CODE), end))
        return end
    if kind == "seq":
        at = start
        for item in expr[1]:
            at = build_token_fragment(nfa, g, item, at, stack)
        return at
    if kind == "alt":
        end = nfa.state()
        for item in expr[1]:
            s = nfa.state()
            nfa.eps[start].append(s)
            nfa.eps[build_token_fragment(nfa, g, item, s, stack)].append(end)
        return end
    if kind in ("opt", "star", "plus"):
        s = nfa.state()
        nfa.eps[start].append(s)
        e = build_token_fragment(nfa, g, expr[1], s, stack)
        end = nfa.state()
        nfa.eps[e].append(end)
        if kind != "plus":
            nfa.eps[start].append(end)
        if kind != "opt":
            nfa.eps[e].append(s)
        return end
    if kind == "ref":
        name = expr[1]
        if name not in g.tokens:
            raise GrammarError("line %d: %s is no token" % (expr[2], name))
        if name in stack:
            raise GrammarError("token %s refers to itself" % name)
        return build_token_fragment(nfa, g, g.tokens[name], start, stack + [name])
    raise GrammarError("bad token expression %r" % (expr,))


def build_token_dfa(scope, names, order, prec_rank):
    """A token automaton over the tokens `names` (their expressions looked up
    in scope.tokens) as a list of states (accepting names in order,
    [(lo, hi, target)]), and the pairs of tokens that match one same text
    with no precedence between them."""
    nfa = Nfa()
    start = nfa.state()
    for name in sorted(names, key=lambda n: order[n]):
        s = nfa.state()
        nfa.eps[start].append(s)
        end = build_token_fragment(nfa, scope, scope.tokens[name], s, [name])
        nfa.accept.setdefault(end, []).append(name)

    def closure(states):
        seen = set(states)
        todo = list(states)
        while todo:
            for t in nfa.eps[todo.pop()]:
                if t not in seen:
                    seen.add(t)
                    todo.append(t)
        return frozenset(seen)

    first = closure([start])
    index = {first: 0}
    dfa = []
    overlaps = set()
    todo = [first]
    while todo:
        subset = todo.pop(0)
        accepts = sorted({n for s in subset for n in nfa.accept.get(s, ())},
                         key=lambda n: (prec_rank.get(n, len(prec_rank)), order[n]))
        for i, a in enumerate(accepts):
            if a in prec_rank:
                continue
            for b in accepts[i + 1:]:
                overlaps.add((a, b))
        # Split the outgoing ranges into pieces with one target set each.
        cuts = set()
        out = []
        for s in subset:
            for lo, hi, t in nfa.edges[s]:
                cuts.add(lo)
                cuts.add(hi)
                out.append((lo, hi, t))
        cuts = sorted(cuts)
        out.sort()
        pieces = []
        live = []  # edges covering the current piece
        k = 0
        for lo, hi in zip(cuts, cuts[1:]):
            while k < len(out) and out[k][0] <= lo:
                live.append(out[k])
                k += 1
            live = [e for e in live if e[1] > lo]
            targets = [t for (a, b, t) in live if a <= lo and hi <= b]
            if not targets:
                continue
            target = closure(targets)
            if target not in index:
                index[target] = len(index)
                todo.append(target)
            if pieces and pieces[-1][1] == lo and pieces[-1][2] == index[target]:
                pieces[-1] = (pieces[-1][0], hi, index[target])
            else:
                pieces.append((lo, hi, index[target]))
        while len(dfa) <= index[subset]:
            dfa.append(None)
        dfa[index[subset]] = (accepts, pieces)
    return dfa, overlaps


def lay_out_automaton(dfa, term_of, group_of=None):
    """The numbers of a token table: per state its group mask, accept-list
    end, edge count, (term, mask) pairs and (from, to, target) edges.
    group_of gives each token's group mask (all in group 0 without it); a
    state's mask holds the groups of every token it can still reach."""
    def mask_of(name):
        return group_of[name] if group_of is not None else 1

    masks = [0] * len(dfa)
    for i, (accepts, _) in enumerate(dfa):
        for a in accepts:
            masks[i] |= mask_of(a)
    changed = True
    while changed:
        changed = False
        for i in range(len(dfa) - 1, -1, -1):
            m = masks[i]
            for _, _, target in dfa[i][1]:
                m |= masks[target]
            if m != masks[i]:
                masks[i] = m
                changed = True
    offsets, at = [], 0
    for accepts, edges in dfa:
        offsets.append(at)
        at += 3 + 2 * len(accepts) + 3 * len(edges)
    out = []
    for i, ((accepts, edges), offset) in enumerate(zip(dfa, offsets)):
        out += [masks[i], offset + 3 + 2 * len(accepts), len(edges)]
        for name in accepts:
            out += [term_of[name], mask_of(name)]
        for lo, hi, target in edges:
            out += [lo, 0 if hi >= MAX_CODE else hi, offsets[target]]
    return out


# ---------------------------------------------------------------- rules

def _unlined(e):
    """e without the line numbers of its names, so that one part written on
    two lines is one repeat or one instance."""
    if isinstance(e, list):
        return [_unlined(x) for x in e]
    if not isinstance(e, tuple):
        return e
    if e[0] in ("ref", "call", "takeover", "inline", "marker"):
        e = e[:-1]
    return tuple([_unlined(x) for x in x_] if isinstance(x_, list) else _unlined(x_) for x_ in e)


def _finite_texts(e, tokens, limit=64, depth=0):
    """The texts a token expression matches when they are few (at most
    limit, none empty), else None."""
    def texts(e, depth):
        if depth > 20:
            return None
        kind = e[0]
        if kind == "lit":
            return [e[1]]
        if kind == "set":
            if e[1]:
                return None
            out = []
            for lo, hi in e[2]:
                if hi - lo > limit:
                    return None
                out += [chr(c) for c in range(lo, hi)]
            return out if len(out) <= limit else None
        if kind == "ref":
            return texts(tokens[e[1]], depth + 1) if e[1] in tokens else None
        if kind == "alt":
            out = []
            for x in e[1]:
                t = texts(x, depth + 1)
                if t is None:
                    return None
                out += [w for w in t if w not in out]
            return out if len(out) <= limit else None
        if kind == "seq":
            out = [""]
            for x in e[1]:
                t = texts(x, depth + 1)
                if t is None or len(out) * len(t) > limit:
                    return None
                out = [a + b for a in out for b in t]
            return out
        if kind == "opt":
            t = texts(e[1], depth + 1)
            return None if t is None else [""] + [w for w in t if w]
        return None

    found = texts(e, depth)
    if not found or "" in found:
        return None
    return found


def _first_line(e):
    """The first line number named in an expression (0 when it names none)."""
    if isinstance(e, tuple):
        if e[0] in ("ref", "call", "takeover", "inline", "marker") and isinstance(e[-1], int):
            return e[-1]
        for x in e:
            line = _first_line(x)
            if line:
                return line
    elif isinstance(e, list):
        for x in e:
            line = _first_line(x)
            if line:
                return line
    return 0


def _substitute(e, env):
    """e with the parameters in env replaced by their argument expressions."""
    kind = e[0]
    if kind == "ref":
        return env.get(e[1], e)
    if kind in ("seq", "alt"):
        return (kind, [_substitute(x, env) for x in e[1]])
    if kind in ("opt", "star", "plus"):
        return (kind, _substitute(e[1], env))
    if kind == "inline":
        return ("inline", e[1], _substitute(e[2], env), e[3])
    if kind == "call":
        return ("call", e[1], [_substitute(x, env) for x in e[2]], e[3])
    if kind == "takeover":
        return ("takeover", e[1], _substitute(e[2], env), _substitute(e[3], env), e[4], e[5])
    return e


class Rules:
    """Parse rules as plain sequences of symbols, with the repeat terms that
    `*` and `+` make, the instances of parameterized and inline rules, the
    specialized words, and the position markers of each production."""

    def __init__(self, g):
        self.g = g
        self.prods = []       # (lhs, rhs tuple)
        self.prec_marks = []  # per production: {position: precedence name}
        self.amb_marks = []   # per production: {position: set of ambiguity names}
        self._index = {}
        self.repeats = []     # names of repeat nonterminals, in order made
        self._repeat_of = {}
        self.literal_tokens = []  # literals used in rules but not declared
        self.extra_named = []  # generated named terms, in order made
        self.display = {}      # generated term -> node name
        self.props = {}        # nonterminal -> rule properties
        self.nonterms = set(n for n in g.rules if n not in g.params)
        self._instances = {}
        self.takeovers = {}        # specialized term -> (kind, general, first word, dialect, constant name)
        self.takeover_words = {}   # specialized term -> its words
        self._takeover_named = {}
        self._takeover_key = {}
        self.takeover_first_line = {}  # general term -> line of its first specialization
        self.scope_of = {}     # nonterminal -> skip scope
        self.owner = {}        # generated nonterminal -> the rule it was written in
        self._whole_words = (None, set())
        self._defining = []
        self._scope = [0]
        self.local_names = {}  # token name -> local group index
        for i, local in enumerate(g.locals):
            for n in local.token_order:
                self.local_names.setdefault(n, i)
            if local.else_token is not None:
                self.local_names[local.else_token] = i
        for name in g.rule_order:
            if name not in g.params:
                self._defining.append(name)
                self.define(name, g.rules[name], g.rule_props.get(name, {}))
                self._defining.pop()

    def define(self, lhs, body, props, scope=None):
        if scope is None:
            scope = self.g.rule_scope.get(lhs, self._scope[-1])
        self.scope_of[lhs] = scope
        self._scope.append(scope)
        try:
            self._define(lhs, body, props)
        finally:
            self._scope.pop()

    def _define(self, lhs, body, props):
        self.props[lhs] = props
        dialect = props.get("dialect")
        # words that are whole alternatives of one rule may share a term
        alternatives = body[1] if body[0] == "alt" else [body]
        outer = self._whole_words
        self._whole_words = (lhs, {id(x) for x in alternatives if x[0] == "takeover"})
        try:
            made = self.expand(body)
        finally:
            self._whole_words = outer
        for seq in made:
            if dialect is not None:
                seq = self._dialect_variants(lhs, seq, dialect, _first_line(body))
            self.add(lhs, seq)

    def _dialect_variants(self, lhs, seq, dialect, line):
        """The literals of a dialect's rule become readings only that dialect
        allows (an extending word on the literal); so do tokens that match a
        few texts only (LogicOp { "!" | "&&" })."""
        out, changed = [], False
        for item in seq:
            if isinstance(item, str) and item.startswith('"'):
                out.append(self.specialize("extend", item, item[1:-1], {"dialect": dialect}, line, variant=True))
                changed = True
            elif isinstance(item, str) and item in self.g.tokens and _finite_texts(self.g.tokens[item], self.g.tokens):
                out.append(self._token_variant(item, dialect, line))
                changed = True
            else:
                out.append(item)
        if not changed and any(isinstance(x, str) for x in seq):
            raise GrammarError("the dialect rule %s needs a literal token of its own in each alternative" % lhs)
        return out

    def add(self, lhs, seq):
        rhs, prec, amb = [], {}, {}
        for item in seq:
            if isinstance(item, tuple):
                if item[0] == "!":
                    prec[len(rhs)] = item[1]
                else:
                    amb.setdefault(len(rhs), set()).add(item[1])
            else:
                rhs.append(item)
        key = (lhs, tuple(rhs))
        if key in self._index:
            i = self._index[key]
            self.prec_marks[i].update(prec)
            for pos, names in amb.items():
                self.amb_marks[i].setdefault(pos, set()).update(names)
            return
        self._index[key] = len(self.prods)
        self.prods.append(key)
        self.prec_marks.append(prec)
        self.amb_marks.append(amb)

    @staticmethod
    def _symbols(seq):
        return [x for x in seq if isinstance(x, str)]

    def expand(self, e):
        kind = e[0]
        if kind == "seq":
            out = [[]]
            for item in e[1]:
                made = self.expand(item)  # once: an inline rule is made once per use
                out = [a + b for a in out for b in made]
            return out
        if kind == "alt":
            out = []
            for item in e[1]:
                for s in self.expand(item):
                    if s not in out:
                        out.append(s)
            return out
        if kind == "opt":
            return [[]] + [s for s in self.expand(e[1]) if self._symbols(s)]
        if kind in ("star", "plus"):
            r = self.repeat(e[1])
            return ([[]] if kind == "star" else []) + [[r]]
        if kind == "marker":
            return [[(e[1], e[2])]]
        if kind == "ref":
            name = e[1]
            if name in self.g.params:
                raise GrammarError("line %d: %s takes arguments" % (e[2], name))
            if name == EOF_NAME:
                return [[name]]
            if (name not in self.g.rules and name not in self.g.tokens and name not in self.g.external_tokens
                    and name not in self.local_names):
                raise GrammarError("line %d: %s is not defined" % (e[2], name))
            return [[name]]
        if kind == "lit":
            return [[self.literal(e[1])]]
        if kind == "call":
            return [[self.instance(e)]]
        if kind == "inline":
            props, body, line = e[1], e[2], e[3]
            name = str(props["name"])
            term = "%inline" + str(len(self._instances)) + ":" + name
            self._instances[term] = term
            self.nonterms.add(term)
            self.extra_named.append(term)
            self.display[term] = name
            self.define(term, body, props)
            return [[term]]
        if kind == "takeover":
            _, what, general, word, props, line = e
            if general[0] == "lit":
                general = self.literal(general[1])
            elif general[0] == "ref":
                general = general[1]
                if general not in self.g.tokens and general not in self.g.external_tokens \
                        and general not in self.local_names:
                    raise GrammarError("line %d: @%s names %s, which is no token" % (line, what, general))
            else:
                raise GrammarError("line %d: @%s takes a token" % (line, what))
            if word[0] != "lit":
                raise GrammarError("line %d: @%s takes a literal word" % (line, what))
            owner, whole = self._whole_words
            return [[self.specialize(what, general, word[1], props, line,
                                     share_in=owner if id(e) in whole else None)]]
        raise GrammarError("a character set belongs in @tokens, not in a rule")

    def literal(self, text):
        name = '"' + text + '"'
        if name not in self.g.tokens and name not in self.local_names:
            self.g.tokens[name] = ("lit", text)
            self.g.token_order.append(name)
            self.literal_tokens.append(name)
        return name

    def _token_variant(self, token, dialect, line):
        """A reading of every text of a token that only the dialect allows."""
        key = ("variant", token, dialect)
        if key in self._takeover_key:
            return self._takeover_key[key]
        words = _finite_texts(self.g.tokens[token], self.g.tokens)
        for term, info in self.takeovers.items():
            if info[1] == token and set(words) & set(self.takeover_words[term]):
                raise GrammarError("line %d: a word of %s is specialized twice in different ways" % (line, token))
        term = "%%extend%d:%s" % (len(self.takeovers), token)
        self._takeover_key[key] = term
        self.takeover_words[term] = words
        shown = node_name_of(self.g, token)
        if is_node_name(shown):
            self.extra_named.append(term)
            self.display[term] = shown
        self.takeovers[term] = ("extend", token, words[0], dialect, None)
        self.takeover_first_line.setdefault(token, line)
        return term

    def specialize(self, what, general, word, props, line, variant=False, share_in=None):
        dialect = props.get("dialect")
        node = props.get("name")
        key = (what, general, word, node, dialect, variant)
        if key in self._takeover_key:
            return self._takeover_key[key]
        for term, info in self.takeovers.items():
            if info[1] == general and word in self.takeover_words[term]:
                raise GrammarError("line %d: the word %r of %s is specialized twice in different ways" % (
                    line, word, general))
        # words given one @name as the alternatives of one rule share one term
        # (true and false as one Boolean); elsewhere each word keeps its own,
        # as the parser may have to tell them apart
        shared = (what, general, node, dialect, share_in) if node is not None and share_in is not None else None
        if shared in self._takeover_named:
            term = self._takeover_named[shared]
            self.takeover_words[term].append(word)
            self._takeover_key[key] = term
            return term
        term = "%%%s%d:%s" % (what, len(self.takeovers), word)
        self._takeover_key[key] = term
        self.takeover_words[term] = [word]
        if shared is not None:
            self._takeover_named[shared] = term
        if variant:
            # a dialect's reading of a literal: a node where the literal is one
            if general in self.g.node_literals:
                self.extra_named.append(term)
                self.display[term] = general
            constant = None
        elif node is not None and not is_node_name(str(node)):
            # a lower-case @name: a hidden term, known by its constant only
            constant = str(node)
        else:
            self.extra_named.append(term)
            self.display[term] = '"' + word + '"' if node is None else str(node)
            constant = str(node) if node is not None else "kw_" + word
        self.takeovers[term] = (what, general, word, dialect, constant)
        self.takeover_first_line.setdefault(general, line)
        return term

    def instance(self, e):
        _, name, args, line = e
        if name not in self.g.params:
            raise GrammarError("line %d: %s takes no arguments" % (line, name))
        params = self.g.params[name]
        if len(params) != len(args):
            raise GrammarError("line %d: %s takes %d arguments" % (line, name, len(params)))
        key = (name, repr(_unlined(args)))
        if key in self._instances:
            return self._instances[key]
        term = "%" + name + "<" + str(len(self._instances)) + ">"
        self._instances[key] = term
        self.nonterms.add(term)
        if is_node_name(name):
            self.extra_named.append(term)
            self.display[term] = name
        self.define(term, _substitute(self.g.rules[name], dict(zip(params, args))), self.g.rule_props.get(name, {}),
                    self.g.rule_scope.get(name))
        return term

    def repeat(self, e):
        key = repr(_unlined(e)) + "@" + str(self._scope[-1])
        if key in self._repeat_of:
            return self._repeat_of[key]
        name = "%repeat" + str(len(self.repeats))
        self.owner[name] = self._defining[-1] if self._defining else None
        self.repeats.append(name)
        self._repeat_of[key] = name
        self.nonterms.add(name)
        bodies = self.expand(e)
        if any(not self._symbols(b) for b in bodies):
            raise GrammarError("a repeated part may match nothing")
        self.props[name] = {}
        self.scope_of[name] = self._scope[-1]
        for b in bodies:
            self.add(name, b)
        for b in bodies:
            self.add(name, [name] + b)
        return name


def _digraph(edges, init):
    """The sets F(x) = init(x) | F(y) for every edge x -> y (bit sets as
    ints), over strongly connected parts at once."""
    n = len(init)
    f = list(init)
    depth = [0] * n
    stack = []
    infinity = n + 2
    for start in range(n):
        if depth[start]:
            continue
        stack.append(start)
        depth[start] = len(stack)
        mark = {start: len(stack)}
        work = [[start, 0]]
        while work:
            top = work[-1]
            x, i = top
            if i < len(edges[x]):
                y = edges[x][i]
                if depth[y] == 0:
                    stack.append(y)
                    depth[y] = len(stack)
                    mark[y] = len(stack)
                    work.append([y, 0])
                    continue
                if depth[y] < depth[x]:
                    depth[x] = depth[y]
                f[x] |= f[y]
                top[1] = i + 1
            else:
                work.pop()
                if depth[x] == mark[x]:
                    while True:
                        y = stack.pop()
                        depth[y] = infinity
                        f[y] = f[x]
                        if y == x:
                            break
    return f


# ---------------------------------------------------------------- LALR(1)

def build_tables(g):
    rules = Rules(g)
    prods = rules.prods
    nonterms = rules.nonterms | {lhs for lhs, _ in prods}
    for _, rhs in prods:
        for sym in rhs:
            if sym in g.tops:
                raise GrammarError("the @top rule %s is used inside another rule" % sym)
    used_tokens = set()
    for _, rhs in prods:
        for s in rhs:
            if s not in nonterms:
                used_tokens.add(s)
    takeovers = rules.takeovers
    for general, name, tokens in g.ext_specializers:
        if general not in g.tokens and general not in g.external_tokens and general not in rules.local_names:
            raise GrammarError("@external specialize names %s, which is no token" % general)
    all_skip = [t for scope in g.skip_scopes for t in scope]
    # a skipped rule (a comment that nests) is parsed on its own, from its
    # own start state, wherever it is skipped
    skip_rules = list(dict.fromkeys(t for t in all_skip if t in g.rules))
    all_skip = [t for t in all_skip if t not in g.rules]
    for s in all_skip:
        if s not in g.tokens and s not in g.external_tokens:
            raise GrammarError("skipped %s is no token" % s)
        if s in used_tokens:
            raise GrammarError("skipped token %s is also used in a rule" % s)
    for r in skip_rules:
        if r in g.params or r in g.tops:
            raise GrammarError("skipped rule %s cannot be a top rule or take arguments" % r)
        for lhs, rhs in prods:
            if r in rhs and lhs != r and rules.owner.get(lhs) != r:
                raise GrammarError("skipped rule %s is also used in rule %s" % (r, lhs))
    ext_takeover_general = {}
    for general, name, tokens in g.ext_specializers:
        for t in tokens:
            ext_takeover_general[t] = general

    def read_via(t):
        """The token a tokenizer reads for term t (a specialized word is read
        as its general token)."""
        seen = 0
        while t in takeovers or t in ext_takeover_general:
            t = takeovers[t][1] if t in takeovers else ext_takeover_general[t]
            seen += 1
            if seen > 100:
                raise GrammarError("specializations loop")
        return t

    terminals = used_tokens | set(all_skip)
    # the general tokens of every specialization are read, so they are tokens too
    for t in list(terminals):
        terminals.add(read_via(t))
    for general, _, _ in g.ext_specializers:
        terminals.add(general)
    for local in g.locals:
        if local.else_token is not None:
            terminals.add(local.else_token)
    terminals.discard(EOF_NAME)

    # Term ids: the error node, named nodes, repeat terms, end of input, then
    # anonymous tokens and hidden rules.
    local_literals = {n for local in g.locals for n in local.node_literals}
    named = []
    seen = set()
    token_names = {n: str(props["name"]) for n, props in g.token_props.items() if "name" in props}
    for n, shown in token_names.items():
        rules.display[n] = shown
    # @nodes may also name a term the rules made (a specialized word's node)
    made_by_name = {}
    for n in rules.extra_named:
        made_by_name.setdefault(rules.display[n].strip('"') if rules.display[n][0] == '"' else rules.display[n], n)
    for n in g.node_order + g.tops + g.mentions:
        m = made_by_name.get(n) if n in g.node_order and n not in g.rules and n not in terminals else None
        if m is not None and m not in seen:
            named.append(m)
            seen.update((m, n))
            continue
        if n in seen or not is_node_name(node_name_of(g, n)):
            continue
        if (n in g.rules and n not in g.params) or (
                n in terminals and (n[0] != '"' or n in g.node_literals or n in local_literals)) or (
                n in token_names and n in terminals):
            named.append(n)
            seen.add(n)
    for n in g.node_order:
        if n not in seen:
            raise GrammarError("@nodes names %s, which is no rule or used token" % n)
    for n in rules.extra_named:
        if (n in nonterms or n in terminals) and n not in seen:
            named.append(n)
    order = {n: i for i, n in enumerate(g.mentions)}
    term_of = {"%error": 0}
    for n in named:
        term_of[n] = len(term_of)
    for r in rules.repeats:
        term_of[r] = len(term_of)
    term_of[EOF_NAME] = len(term_of)
    rest = [n for n in terminals if n not in term_of] + [n for n in g.rule_order if n not in term_of] + \
        [n for n in nonterms if n not in term_of and n not in g.rules]
    rest = list(dict.fromkeys(rest))
    rest.sort(key=lambda n: (n in nonterms, order.get(n, 1 << 30), n))
    for n in rest:
        if n in g.params:
            continue
        term_of[n] = len(term_of)
    if max(term_of.values()) >= 0xFFFF:
        raise GrammarError("too many terms")
    terminals.add(EOF_NAME)

    # Augmented entries: one start production per top rule, after the others.
    n_real = len(prods)
    for i, top in enumerate(g.tops):
        prods.append(("%start" + str(i), (top,)))
        rules.prec_marks.append({})
        rules.amb_marks.append({})
    n_tops_end = len(prods)
    for i, r in enumerate(skip_rules):
        prods.append(("%skip" + str(i), (r,)))
        rules.prec_marks.append({})
        rules.amb_marks.append({})
        rules.scope_of["%skip" + str(i)] = rules.scope_of.get(r, 0)
        term_of["%skip" + str(i)] = len(term_of)
        nonterms.add("%skip" + str(i))
    by_lhs = {}
    for i, (lhs, _) in enumerate(prods):
        by_lhs.setdefault(lhs, []).append(i)
    for n in nonterms:
        if n not in by_lhs and n not in g.params:
            by_lhs[n] = []

    # Nullable nonterminals and FIRST sets as bit sets over the terminals.
    bit_of = {t: 1 << i for i, t in enumerate(sorted(terminals, key=lambda x: term_of[x]))}
    term_by_bit = sorted(terminals, key=lambda x: term_of[x])
    nullable = set()
    first = {n: 0 for n in by_lhs}
    changed = True
    while changed:
        changed = False
        for lhs, rhs in prods:
            if lhs not in nullable and all(s in nullable for s in rhs):
                nullable.add(lhs)
                changed = True
            f = first[lhs]
            for s in rhs:
                f |= first[s] if s in first else bit_of[s]
                if s not in nullable:
                    break
            if f != first[lhs]:
                first[lhs] = f
                changed = True

    # LR(0) states. The closure of a state adds, for each nonterminal after a
    # dot, the productions of every nonterminal that can start it.
    starts_with = {n: set() for n in by_lhs}
    for lhs, rhs in prods:
        if rhs and rhs[0] in by_lhs:
            starts_with[lhs].add(rhs[0])
    closure_of = {}
    starts = {}  # nonterminal -> the nonterminals that can start it, itself too
    for n in by_lhs:
        reach, todo = {n}, [n]
        while todo:
            for m in starts_with[todo.pop()]:
                if m not in reach:
                    reach.add(m)
                    todo.append(m)
        starts[n] = reach
        closure_of[n] = sorted(q for m in reach for q in by_lhs[m])

    def closure(kernel):
        items = set(kernel)
        after = set()
        for p, dot in kernel:
            rhs = prods[p][1]
            if dot < len(rhs) and rhs[dot] in by_lhs:
                after.add(rhs[dot])
        for n in after:
            for q in closure_of[n]:
                items.add((q, 0))
        return sorted(items)

    start_prods = {p for p in range(n_real, n_tops_end)}
    skip_prods = {p for p in range(n_tops_end, len(prods))}
    states = []     # kernels (sorted item tuples)
    index = {}
    for i in range(len(prods) - n_real):
        kernel = ((n_real + i, 0),)
        index[kernel] = len(states)
        states.append(kernel)
    skip_starts = {prods[n_tops_end + i][1][0]: len(g.tops) + i for i in range(len(skip_rules))}
    closures = []
    transitions = {}
    s = 0
    while s < len(states):
        items = closure(states[s])
        closures.append(items)
        moves = {}
        for p, dot in items:
            rhs = prods[p][1]
            if dot < len(rhs) and p not in start_prods:
                moves.setdefault(rhs[dot], []).append((p, dot + 1))
        for sym in sorted(moves, key=lambda x: term_of.get(x, 0)):
            kernel = tuple(sorted(moves[sym]))
            if kernel not in index:
                index[kernel] = len(states)
                states.append(kernel)
            transitions[(s, sym)] = index[kernel]
        s += 1

    # LALR(1) lookaheads by the relations of nonterminal transitions: direct
    # reads, reads through nullable nonterminals, includes and lookback.
    shifts_of = [0] * len(states)
    nt_moves = []
    for (s, sym), t in transitions.items():
        if sym in by_lhs:
            nt_moves.append((s, sym))
        else:
            shifts_of[s] |= bit_of[sym]
    every_token = (1 << len(bit_of)) - 1
    for i, top in enumerate(g.tops):
        nt_moves.append((i, top))
    move_index = {m: i for i, m in enumerate(nt_moves)}
    direct = []
    reads = []
    for s, sym in nt_moves:
        t = transitions.get((s, sym))
        if t is None:  # a top rule: the end of input follows it
            direct.append(bit_of[EOF_NAME])
            reads.append([])
            continue
        if s in skip_starts.values() and sym == prods[n_real + s][1][0]:
            direct.append(every_token)  # a skipped rule may be followed by anything
        else:
            direct.append(shifts_of[t])
        reads.append([move_index[(t, c)] for c in nullable if (t, c) in transitions])
    read_sets = _digraph(reads, direct)
    includes = [[] for _ in nt_moves]
    lookback = {}
    nullable_from = {}
    for j, (s0, b) in enumerate(nt_moves):
        for q in by_lhs[b]:
            rhs = prods[q][1]
            tail = nullable_from.get(q)
            if tail is None:
                tail = [True] * (len(rhs) + 1)
                for k in range(len(rhs) - 1, -1, -1):
                    tail[k] = tail[k + 1] and rhs[k] in nullable
                nullable_from[q] = tail
            state = s0
            for k, sym in enumerate(rhs):
                if sym in by_lhs and tail[k + 1]:
                    includes[move_index[(state, sym)]].append(j)
                state = transitions[(state, sym)]
            lookback.setdefault((state, q), []).append(j)
    follow = _digraph(includes, read_sets)

    def lookahead(s, q):
        out = 0
        for j in lookback.get((s, q), ()):
            out |= follow[j]
        return out

    def names_of(bits):
        out, i = [], 0
        while bits:
            if bits & 1:
                out.append(term_by_bit[i])
            bits >>= 1
            i += 1
        return out

    # Precedence: levels name tokens or position markers, highest first.
    marker_names = set()
    for marks in rules.prec_marks:
        marker_names.update(marks.values())
    op_rank = {}
    for level, (names, assoc) in enumerate(g.op_prec):
        for n in names:
            if n not in terminals and n not in marker_names:
                raise GrammarError("@precedence names %s, which is no token of a rule nor a marker" % n)
            op_rank[n] = (level, assoc)
    for n in marker_names:
        if n not in op_rank:
            raise GrammarError("the marker !%s has no level in @precedence" % n)

    def rule_rank(p):
        marks = rules.prec_marks[p]
        if marks:
            return op_rank[marks[max(marks)]]
        return next((op_rank[x] for x in reversed(prods[p][1]) if x in op_rank), None)

    def shift_rank(items, t):
        best = None
        for p, dot in items:
            name = rules.prec_marks[p].get(dot)
            if name is not None and (best is None or op_rank[name][0] < best[0]):
                best = op_rank[name]
        if best is None and t in op_rank:
            best = op_rank[t]
        return best

    def amb_of(p, dot):
        return rules.amb_marks[p].get(dot, set())

    # Actions.
    # A state that holds a finished top rule accepts: the top node is not
    # reduced but made around the whole parse.
    top_prods = {p for p, (lhs, _) in enumerate(prods) if lhs in g.tops}
    dyn_prec = []
    for n, props in rules.props.items():
        if "dynamicPrecedence" in props and props["dynamicPrecedence"]:
            dyn_prec.append((term_of[n], props["dynamicPrecedence"]))
    dyn_prec.sort()

    def reduce_word(p):
        lhs, rhs = prods[p]
        word = (len(rhs) << 19) | 0x10000 | term_of[lhs]
        if p in skip_prods:
            word |= 0x40000  # resume the saved state
        return word

    def show(sym):
        return rules.display.get(sym, sym) if not sym.startswith("%repeat") else "(...)*"

    def item_text(p, dot):
        lhs, rhs = prods[p]
        syms = [show(x) for x in rhs]
        return "%s -> %s" % (show(lhs), " ".join(syms[:dot] + ["."] + syms[dot:]))

    def path_to(target):
        """The symbols read on a shortest way from a start state."""
        back = {i: None for i in range(len(g.tops))}
        todo = list(range(len(g.tops)))
        by_state = {}
        for (a, sym), b in transitions.items():
            by_state.setdefault(a, []).append((sym, b))
        while todo and target not in back:
            a = todo.pop(0)
            for sym, b in by_state.get(a, ()):
                if b not in back:
                    back[b] = (a, sym)
                    todo.append(b)
        out = []
        at = target
        while back.get(at):
            at, sym = back[at]
            out.append(show(sym))
        return " ".join(reversed(out))

    def explain(state, t, a, b):
        lines = []
        for c in (a, b):
            if c[0] == "r":
                lines.append("reduce " + item_text(c[1], len(prods[c[1]][1])))
            else:
                lines.append("shift " + "; ".join(item_text(p, dot) for p, dot in c[4]))
        return "\n  after: %s\n  %s\n  %s" % (path_to(state) or "(start)", lines[0], lines[1])

    records = []
    for s, kernel in enumerate(states):
        items = closures[s]
        accepting = False
        reduces = {}   # terminal -> [production]
        shifters = {}  # terminal -> [items]
        for p, dot in items:
            if p in start_prods:
                continue
            lhs, rhs = prods[p]
            if p in skip_prods and dot == 1:
                # the skipped rule is done: back to the state it was entered from
                reduces.setdefault(EOF_NAME, []).append(p)
                continue
            if dot == len(rhs):
                if p in top_prods:
                    accepting = True
                    continue
                for t in names_of(lookahead(s, p)):
                    reduces.setdefault(t, []).append(p)
            elif rhs[dot] not in by_lhs:
                shifters.setdefault(rhs[dot], []).append((p, dot))
        actions = []
        valid = set()
        before_rule = [(p, dot) for p, dot in items
                       if p not in start_prods and dot < len(prods[p][1]) and prods[p][1][dot] in by_lhs
                       and (dot in rules.prec_marks[p] or dot in rules.amb_marks[p])]
        for t in sorted(set(reduces) | set(shifters), key=lambda x: term_of[x]):
            cands = [("r", p, rule_rank(p), amb_of(p, len(prods[p][1])), None) for p in reduces.get(t, [])]
            if t in shifters:
                amb = set()
                # a marker before a rule also marks the tokens that start it
                marked = shifters[t] + [(p, dot) for p, dot in before_rule if first[prods[p][1][dot]] & bit_of[t]]
                for p, dot in marked:
                    amb |= amb_of(p, dot)
                cands.insert(0, ("s", transitions[(s, t)], shift_rank(marked, t), amb, shifters[t]))
            kept = _settle(cands, s, t, prods, lambda a, b: explain(s, t, a, b))
            for kind, what, _, _, _ in kept:
                actions.append((term_of[t], transitions[(s, t)] if kind == "s" else reduce_word(what)))
            if kept:
                valid.add(t)
        words = {w for _, w in actions}
        reduce_words = {w for w in words if w & 0x10000}
        default = 0
        if len(words) == 1 and reduce_words:
            default = next(iter(reduce_words))
            actions = []
        forced = 0
        best = None
        for p, dot in kernel:
            if dot == 0 or p in top_prods or p in start_prods or p in skip_prods:
                continue
            lhs, rhs = prods[p]
            # closing A -> X . over one symbol where X can start A would lead
            # back here (a left-recursive loop): never forced
            if dot == 1 and rhs[0] in starts and lhs in starts[rhs[0]]:
                continue
            if best is None or dot > best[1]:
                best = (p, dot)
        if best:
            forced = (best[1] << 19) | 0x10000 | term_of[prods[best[0]][0]]
        records.append({
            "accepting": accepting,
            "actions": sorted(actions),
            "default": default,
            "forced": forced,
            "valid": valid,
            "kernel": kernel,
        })

    gotos = {}
    for (s, sym), target in transitions.items():
        if sym in by_lhs:
            gotos.setdefault(term_of[sym], {}).setdefault(target, []).append(s)

    # Each state skips what the rules of its kernel items skip.
    for s, kernel in enumerate(states):
        scopes = set()
        for p, _ in kernel:
            lhs = prods[p][0]
            if p in start_prods:
                lhs = prods[p][1][0]
            scopes.add(rules.scope_of.get(lhs, 0))
        skipped = {t for k in scopes for t in g.skip_scopes[k]}
        records[s]["skip"] = sorted(term_of[t] for t in skipped if t not in g.rules)
        # a skipped rule: each token that starts it enters the rule's own states
        entries = set()
        for r in skipped:
            if r in g.rules:
                for t in names_of(first[r]):
                    entries.add((term_of[t], skip_starts[r]))
        records[s]["skip_rules"] = sorted(entries)
    # the states of skipped rules are flagged: what they read is skipped content
    inside = set(skip_starts.values())
    todo = list(inside)
    while todo:
        a = todo.pop()
        for (x, _), b in transitions.items():
            if x == a and b not in inside:
                inside.add(b)
                todo.append(b)
    for s in inside:
        records[s]["skipped"] = True
    for n in g.token_prec:
        if n not in g.tokens:
            raise GrammarError("@precedence names %s, which is no token" % n)

    # Tokenizers: the shared tokens split into groups where tokens that
    # match one same text never meet in a state; externals and local groups.
    shared = sorted((n for n in terminals if n in g.tokens), key=lambda n: g.token_order.index(n))
    token_order = {n: i for i, n in enumerate(g.token_order)}
    prec_rank = {n: i for i, n in enumerate(n for n in g.token_prec if n in terminals)}
    dfa, overlaps = build_token_dfa(g, shared, token_order, prec_rank)
    clash = {}
    for a, b in overlaps:
        clash.setdefault(a, set()).add(b)
        clash.setdefault(b, set()).add(a)
    name_of_term = {v: k for k, v in term_of.items()}
    state_reads = []
    for rec in records:
        # (a state with a default reduction keeps its lookaheads here)
        skipped = {name_of_term[t] for t in rec["skip"]}
        reads_ = {read_via(t) for t in rec["valid"]} | skipped
        if rec["default"]:
            # it reduces without reading a token: its lookaheads (the merged
            # follow of the rule) never meet there
            reads_ = set(skipped)
        reads_ |= {name_of_term[t] for t, _ in rec["skip_rules"]}
        state_reads.append(reads_)
    # A longer token that can run on from a shorter one (a regular
    # expression from "/", ">>" from ">") steals its text where both are
    # read: where no state needs both, they go to separate groups too.
    runs_on = _runs_on(dfa)
    soft = {}
    for d, (accepts, _) in enumerate(dfa):
        for a in accepts:
            if a in all_skip:
                continue
            for b in runs_on[d]:
                if b != a and b not in all_skip:
                    soft.setdefault(a, set()).add(b)
    for s, reads_ in enumerate(state_reads):
        need = sorted((t for t in reads_ if t in g.tokens), key=lambda n: token_order[n])
        for i, a in enumerate(need):
            for b in need[i + 1:]:
                if b in clash.get(a, ()):
                    raise GrammarError("tokens %s and %s match the same text; give them a @precedence "
                                       "(both are valid in state %d, after: %s)" % (a, b, s, path_to(s) or "(start)"))
    groups, state_group = _assign_groups(state_reads, g.tokens, token_order, shared, clash, soft)
    if len(groups) + len(g.tokenizers) > 33:
        # too many: let longer matches run on, as within one group
        groups, state_group = _assign_groups(state_reads, g.tokens, token_order, shared, clash, {})
    group_mask = {t: sum(1 << gi for gi, members in enumerate(groups) if t in members) for t in shared}

    tokenizers = []  # (kind, value, tokens)
    group_base = None
    for entry in g.tokenizers:
        if entry[0] == "tokens":
            group_base = len(tokenizers)
            for gi in range(len(groups)):
                tokenizers.append(("group", gi, None))
        elif entry[0] == "external":
            tokenizers.append(("external", entry[1], set(entry[2])))
        else:
            local = entry[1]
            names = set(local.token_order)
            if local.else_token is not None:
                names.add(local.else_token)
            tokenizers.append(("local", local, names))
    if len(tokenizers) > 32:
        raise GrammarError("more than 32 tokenizers")
    for rec, reads_, gi in zip(records, state_reads, state_group):
        mask = 0
        for i, (kind, value, names) in enumerate(tokenizers):
            if kind == "group":
                if value == gi:
                    mask |= 1 << i
            elif (names - set(g.tokens) if kind == "local" else names) & reads_:
                mask |= 1 << i
        if mask == 0 and group_base is not None:
            mask = 1 << group_base  # read something, if only to recover
        rec["mask"] = mask

    locals_out = []
    for kind, local, names in tokenizers:
        if kind != "local":
            continue
        scope = _Scope(dict(g.tokens, **local.tokens))
        lorder = {n: i for i, n in enumerate(local.token_order)}
        lrank = {n: i for i, n in enumerate(local.token_prec)}
        ltokens = [n for n in local.token_order if n in terminals]
        ldfa, lover = build_token_dfa(scope, ltokens, lorder, lrank)
        if lover:
            a, b = sorted(lover)[0]
            raise GrammarError("local tokens %s and %s match the same text; give them a @precedence" % (a, b))
        data = lay_out_automaton(ldfa, term_of)
        prec_at = len(data)
        data.append(0xFFFF)
        locals_out.append({
            "data": data,
            "precTable": prec_at,
            "elseToken": term_of[local.else_token] if local.else_token is not None else -1,
        })

    # Specializers: one word table per general token, in order of first use,
    # and the external ones where they are declared.
    takeover_entries = []
    tables = {}
    for term, (what, general, _, dialect, _) in takeovers.items():
        if general not in tables:
            tables[general] = []
            takeover_entries.append((rules.takeover_first_line.get(general, 0), len(takeover_entries), "table", general))
        for word in rules.takeover_words[term]:
            tables[general].append((word, term_of[term] * 2 + (1 if what == "extend" else 0)))
    for general, name, _ in g.ext_specializers:
        takeover_entries.append((getattr(g, "ext_line", {}).get(name, 0), len(takeover_entries), "external", (general, name)))
    takeover_entries.sort(key=lambda e: (e[0], e[1]))
    specializers = []
    for _, _, kind, value in takeover_entries:
        if kind == "table":
            specializers.append({"term": term_of[value], "words": tables[value], "external": ""})
        else:
            specializers.append({"term": term_of[value[0]], "words": [], "external": value[1]})

    dialect_terms = {d: [] for d in g.dialects}
    for n, props in g.token_props.items():
        if "dialect" in props and n in term_of:
            dialect_terms[props["dialect"]].append(term_of[n])
    for term, (_, _, _, dialect, _) in takeovers.items():
        if dialect is not None:
            dialect_terms[dialect].append(term_of[term])

    tokenizer_out = []
    li = 0
    for kind, value, _ in tokenizers:
        if kind == "group":
            tokenizer_out.append({"group": value})
        elif kind == "external":
            tokenizer_out.append({"external": value})
        else:
            tokenizer_out.append(dict(locals_out[li], local=li))
            li += 1

    max_node = len(named) + len(rules.repeats)

    def display(n):
        d = rules.display.get(n, node_name_of(g, n))
        return d[1:-1] if d[0] == '"' else d

    def constant_of(n):
        # a renamed definition keeps its own name for its constant
        return n if node_name_of(g, n) != n else display(n)

    names = ["⚠"] + [display(n) for n in named]
    for n in names:
        if " " in n or not n:
            raise GrammarError("node name %r cannot be stored" % n)
    extra = []
    for n, tok in g.external_tokens.items():
        if n in term_of and not is_node_name(node_name_of(g, n)):
            c = constant_name(n)
            if c:
                extra.append((c, term_of[n]))
    for term, (_, _, _, _, constant) in takeovers.items():
        if constant and constant_name(constant) and term in term_of:
            extra.append((constant_name(constant), term_of[term]))
    for n in token_names:
        if n in term_of and constant_name(n):
            extra.append((constant_name(n), term_of[n]))
    for local in g.locals:
        if local.else_token is not None and not is_node_name(local.else_token):
            extra.append((local.else_token, term_of[local.else_token]))
    # hidden tokens too: hand-written tokenizers may ask whether one fits
    for n in sorted((n for n in terminals if n in term_of and not is_node_name(n) and n != EOF_NAME),
                    key=lambda n: term_of[n]):
        if constant_name(n):
            extra.append((constant_name(n), term_of[n]))
    plain_named = [n for n in named if n not in takeovers]
    return {
        "records": records,
        "prods": prods,
        "lookahead": lambda s, p: set(names_of(lookahead(s, p))),
        "gotos": gotos,
        "prec": [],
        "dfa": dfa,
        "group_mask": group_mask,
        "names": names,
        "repeat_count": len(rules.repeats),
        "max_term": max(term_of.values()),
        "max_node": max_node,
        "tops": [(t, i, term_of[t]) for i, t in enumerate(g.tops)],
        "term_of": {k: v for k, v in term_of.items() if v >= 0},
        "constants": term_constants([(constant_of(n), term_of[n]) for n in plain_named], extra),
        "tokenizers": tokenizer_out,
        "specializers": specializers,
        "dialects": [(d, sorted(set(dialect_terms[d]))) for d in g.dialects],
        "dynamic_precedences": dyn_prec,
        "context": g.context or "",
    }


def _runs_on(dfa):
    """Per automaton state, the tokens accepted at states after it."""
    after = [set() for _ in dfa]
    changed = True
    while changed:
        changed = False
        for d in range(len(dfa) - 1, -1, -1):
            acc = after[d]
            size = len(acc)
            for _, _, t in dfa[d][1]:
                acc.update(dfa[t][0])
                acc.update(after[t])
            if len(acc) != size:
                changed = True
    return after


def _assign_groups(state_reads, tokens, token_order, shared, clash, soft):
    """Token groups: each state gets the first group whose tokens clash with
    none of its own and that holds no token that runs on from one of its
    own unless the state needs that one too; then every token joins each
    group it clashes with nothing in and may run on in."""
    groups = []  # [members, tokens kept out]
    state_group = []
    for reads_ in state_reads:
        need = sorted((t for t in reads_ if t in tokens), key=lambda n: token_order[n])
        chosen = None
        if need:
            inside = set(need)
            out = set()
            for t in need:
                out |= soft.get(t, set())
            out -= inside
            for gi, (members, kept_out) in enumerate(groups):
                if inside & kept_out or out & members:
                    continue
                if any(clash.get(t, set()) & members for t in need):
                    continue
                chosen = gi
                break
            if chosen is None:
                groups.append([set(), set()])
                chosen = len(groups) - 1
            groups[chosen][0].update(inside)
            groups[chosen][1].update(out)
        state_group.append(chosen)
    if not groups:
        groups.append([set(), set()])
    for t in shared:
        for members, kept_out in groups:
            if t not in members and t not in kept_out and not (clash.get(t, set()) & members):
                members.add(t)
    return [members for members, _ in groups], state_group


class _Scope:
    def __init__(self, tokens):
        self.tokens = tokens


def _settle(cands, state, term, prods, explain):
    """The actions kept of those that compete for one token in one state:
    ambiguity markers shared by two positions keep both, else precedence
    decides, else it is a conflict (explain(a, b) says where)."""
    kept = list(cands)
    changed = True
    while changed and len(kept) > 1:
        changed = False
        for i in range(len(kept)):
            for j in range(i + 1, len(kept)):
                a, b = kept[i], kept[j]
                if a[3] & b[3]:
                    continue
                ra, rb = a[2], b[2]
                if ra is not None and rb is not None:
                    if ra[0] != rb[0]:
                        loser = j if ra[0] < rb[0] else i
                        del kept[loser]
                    elif a[0] == "s" or b[0] == "s":
                        assoc = ra[1]
                        shift_i = i if a[0] == "s" else j
                        reduce_i = j if shift_i == i else i
                        if assoc == "left":
                            del kept[shift_i]
                        elif assoc == "right":
                            del kept[reduce_i]
                        else:
                            return []
                    else:
                        raise GrammarError("reduce/reduce conflict in state %d on %s between %s and %s%s" % (
                            state, term, prods[a[1]][0], prods[b[1]][0], explain(a, b)))
                    changed = True
                    break
                if a[0] == "s" or b[0] == "s":
                    r = b if a[0] == "s" else a
                    raise GrammarError("shift/reduce conflict in state %d on %s (reducing %s); give them a @precedence%s"
                                       % (state, term, prods[r[1]][0], explain(a, b)))
                raise GrammarError("reduce/reduce conflict in state %d on %s between %s and reducing %s%s" % (
                    state, term, prods[a[1]][0], prods[b[1]][0], explain(a, b)))
            if changed:
                break
    return kept


_CPP_WORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue
co_await co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires return short signed sizeof
static static_assert static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq""".split())


def constant_name(name):
    """The C++ name of a term constant, or None where the term's name is no
    identifier (a literal such as "{")."""
    if name.startswith('"'):
        return None
    if not all(c.isalnum() or c == "_" for c in name) or name[0].isdigit():
        return None
    return name + "_" if name in _CPP_WORDS else name


def term_constants(named, extra):
    """(name, term) of every named node term with an identifier for a name,
    then the extra (name, term) pairs; the first of one name is kept."""
    out, seen = [], set()
    for n, term in named:
        c = constant_name(n)
        if c and c not in seen:
            seen.add(c)
            out.append((c, term))
    for c, term in extra:
        if c not in seen:
            seen.add(c)
            out.append((c, term))
    return out


def _describe(word, term_of):
    if word & 0x10000:
        names = [n for n, t in term_of.items() if t == (word & 0xFFFF)]
        return "reducing " + (names[0] if names else str(word & 0xFFFF))
    return "shifting"


def serialize(t):
    """The packed texts and plain values of the table record."""
    data = list(t["prec"]) + [0xFFFF, 0]
    empty_list = len(t["prec"])  # the end of the precedence list doubles as an empty list
    skip_lists = {}
    for rec in t["records"]:
        key = (tuple(rec["skip"]), tuple(rec["skip_rules"]))
        if (key[0] or key[1]) and key not in skip_lists:
            skip_lists[key] = len(data)
            for term in key[0]:
                data += [term, 0, 0x4]  # consumed where it stands
            for term, state in key[1]:
                data += [term, state, 0x2]  # enter the skipped rule's states
            data += [0xFFFF, 0]
    lists = {}
    states = []
    for rec in t["records"]:
        key = tuple(rec["actions"])
        if not key:
            at = empty_list
        elif key in lists:
            at = lists[key]
        else:
            at = lists[key] = len(data)
            for term, word in key:
                data += [term, word & 0xFFFF, word >> 16]
            data += [0xFFFF, 0]
        skip_at = skip_lists.get((tuple(rec["skip"]), tuple(rec["skip_rules"])), empty_list)
        flags = (2 if rec["accepting"] else 0) | (1 if rec.get("skipped") else 0)
        states += [flags, at, skip_at, rec["mask"], rec["default"], rec["forced"]]
    dialects = []
    for name, terms in t["dialects"]:
        if terms:
            dialects.append((name, len(data)))
            data += terms + [0xFFFF]
        else:
            dialects.append((name, empty_list))

    gotos = t["gotos"]
    count = max(gotos) + 1 if gotos else 0
    table = [count] + [0] * count
    none_at = len(table)
    table += [1, 0]  # the terms without gotos share one empty last group
    for term in range(count):
        if term not in gotos:
            table[term + 1] = none_at
            continue
        table[term + 1] = len(table)
        groups = sorted(gotos[term].items(), key=lambda kv: (len(kv[1]), kv[0]))
        for i, (target, sources) in enumerate(groups):
            table += [(len(sources) << 1) | (1 if i == len(groups) - 1 else 0), target] + sorted(sources)

    for v in data + table:
        if v > 0xFFFF:
            raise GrammarError("the tables outgrow 16-bit indexes")
    return {
        "states": encode_array(states),
        "stateData": encode_array(data),
        "gotoTable": encode_array(table),
        "nodeNames": " ".join(t["names"]),
        "tokenData": encode_array(lay_out_automaton(t["dfa"], t["term_of"], t["group_mask"])),
        "maxTerm": t["max_term"],
        "repeatNodeCount": t["repeat_count"],
        "tokenPrec": 0,
        "contextTracker": t["context"],
        "tokenizers": [dict(x, localData=encode_array(x["data"])) if "data" in x else x for x in t["tokenizers"]],
        "specializers": t["specializers"],
        "dialects": dialects,
        "dynamicPrecedences": t["dynamic_precedences"],
        "tops": t["tops"],
        "constants": t["constants"],
    }


# ---------------------------------------------------------------- C++ output

def _cpp_string(text, indent="    "):
    out = []
    chunk = ""
    for ch in text:
        if ch in "\"\\":
            chunk += "\\" + ch
        elif ch == "\n":
            chunk += "\\n"
        else:
            chunk += ch
        if len(chunk) >= 100:
            out.append(chunk)
            chunk = ""
    if chunk or not out:
        out.append(chunk)
    return "\n".join(indent + '"' + c + '"' for c in out)


def write_cpp(s, name, source, include_dir, namespace):
    guard_include = include_dir.rstrip("/") + "/" if include_dir else ""
    fn = name + "Tables"
    header = (
        "// Generated by tools/lr_gen/lr_gen.py from %s; do not edit.\n"
        "#pragma once\n\n"
        "#include \"stelvane_notes/src/editor/code/grammars/grammar_tables.h\"\n\n"
        "namespace %s {\n\n"
        "// The generated table fields of the %s grammar.\n"
        "const GrammarTables& %s();\n\n"
        "// The ids of the grammar's named terms, for hand-written tokenizers.\n"
        "namespace %s_terms {\n%s"
        "} // namespace %s_terms\n\n"
        "} // namespace %s\n" % (source, namespace, name, fn, name,
                                  "".join("constexpr int %s = %d;\n" % c for c in s["constants"]),
                                  name, namespace))
    parts = [
        "// Generated by tools/lr_gen/lr_gen.py from %s; do not edit.\n" % source,
        "#include \"%s%s.g.h\"\n\n" % (guard_include, name),
        "namespace %s {\nnamespace {\n\n" % namespace,
    ]
    for field in ("states", "stateData", "gotoTable", "nodeNames", "tokenData"):
        parts.append("constexpr std::string_view %s_%s =\n%s;\n\n" % (name, field, _cpp_string(s[field])))
    entries = []
    for i, tk in enumerate(s["tokenizers"]):
        if "group" in tk:
            entries.append("{.group = %d, .localData = {}, .external = {}, .precTable = 0, .elseToken = -1}"
                           % tk["group"])
        elif "external" in tk:
            entries.append("{.group = -1, .localData = {}, .external = \"%s\", .precTable = 0, .elseToken = -1}"
                           % tk["external"])
        else:
            parts.append("constexpr std::string_view %s_local%d =\n%s;\n\n" % (
                name, tk["local"], _cpp_string(tk["localData"])))
            entries.append("{.group = -1, .localData = %s_local%d, .external = {}, .precTable = %d, .elseToken = %d}"
                           % (name, tk["local"], tk["precTable"], tk["elseToken"]))
    parts.append("constexpr GrammarTokenizer %s_tokenizers[] = {\n%s};\n\n" % (
        name, "".join("    %s,\n" % e for e in entries)))
    tops = ", ".join("{\"%s\", %d, %d}" % top for top in s["tops"])
    parts.append("constexpr GrammarTopRule %s_topRules[] = {%s};\n\n" % (name, tops))
    spans = {}
    if s["dialects"]:
        parts.append("constexpr GrammarDialect %s_dialects[] = {%s};\n\n" % (
            name, ", ".join("{\"%s\", %d}" % d for d in s["dialects"])))
        spans["dialects"] = name + "_dialects"
    if s["dynamicPrecedences"]:
        parts.append("constexpr GrammarPrecedence %s_dynamicPrecedences[] = {%s};\n\n" % (
            name, ", ".join("{%d, %d}" % d for d in s["dynamicPrecedences"])))
        spans["dynamicPrecedences"] = name + "_dynamicPrecedences"
    if s["specializers"]:
        items = []
        for i, sp in enumerate(s["specializers"]):
            if sp["words"]:
                words = "".join("    {\"%s\", %d},\n" % (_cpp_escape(w), v) for w, v in sp["words"])
                parts.append("constexpr GrammarWord %s_words%d[] = {\n%s};\n\n" % (name, i, words))
                items.append("{.table = %s_words%d, .external = {}, .term = %d, .extend = false}" % (
                    name, i, sp["term"]))
            else:
                items.append("{.table = {}, .external = \"%s\", .term = %d, .extend = false}" % (
                    sp["external"], sp["term"]))
        parts.append("constexpr GrammarSpecializer %s_specializers[] = {\n%s};\n\n" % (
            name, "".join("    %s,\n" % x for x in items)))
        spans["specializers"] = name + "_specializers"
    parts.append("} // namespace\n\n")
    context = '"%s"' % s["contextTracker"] if s["contextTracker"] else "{}"
    parts.append(
        "const GrammarTables& %s() {\n"
        "    static const GrammarTables tables{\n"
        "        .states = %s_states,\n"
        "        .stateData = %s_stateData,\n"
        "        .gotoTable = %s_gotoTable,\n"
        "        .nodeNames = %s_nodeNames,\n"
        "        .tokenData = %s_tokenData,\n"
        "        .maxTerm = %d,\n"
        "        .contextTracker = %s,\n"
        "        .repeatNodeCount = %d,\n"
        "        .tokenizers = %s_tokenizers,\n"
        "        .topRules = %s_topRules,\n"
        "        .dialects = %s,\n"
        "        .dynamicPrecedences = %s,\n"
        "        .specializers = %s,\n"
        "        .tokenPrec = %d,\n"
        "    };\n"
        "    return tables;\n"
        "}\n\n"
        "} // namespace %s\n" % (fn, name, name, name, name, name, s["maxTerm"], context, s["repeatNodeCount"],
                                 name, name, spans.get("dialects", "{}"), spans.get("dynamicPrecedences", "{}"),
                                 spans.get("specializers", "{}"), s["tokenPrec"], namespace))
    return header, "".join(parts)


def _cpp_escape(text):
    out = []
    for ch in text:
        if ch in "\"\\":
            out.append("\\" + ch)
        elif ord(ch) < 32 or ord(ch) > 126:
            out.append("".join("\\x%02x\"\"" % b for b in ch.encode("utf-8")))
        else:
            out.append(ch)
    return "".join(out)


def generate(grammar_text):
    return serialize(build_tables(parse_grammar(grammar_text)))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("grammar")
    ap.add_argument("--name", required=True, help="prefix of the files and of NAMETables()")
    ap.add_argument("--out", required=True, help="folder for NAME.g.h and NAME.g.cpp")
    ap.add_argument("--include-dir", default="stelvane_notes/src/editor/code/grammars",
                    help="folder the .g.cpp names when it includes its header")
    ap.add_argument("--namespace", default="stelvane::notes::code::grammars")
    ap.add_argument("--source", help="grammar path written in the header comment")
    args = ap.parse_args(argv)
    with open(args.grammar, encoding="utf-8") as f:
        text = f.read()
    try:
        s = generate(text)
    except GrammarError as e:
        print("%s: %s" % (args.grammar, e), file=sys.stderr)
        return 1
    header, body = write_cpp(s, args.name, args.source or args.grammar, args.include_dir, args.namespace)
    os.makedirs(args.out, exist_ok=True)
    for suffix, content in ((".g.h", header), (".g.cpp", body)):
        with open(os.path.join(args.out, args.name + suffix), "w", encoding="utf-8") as f:
            f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
