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

PUNCT = "{}()|?*+,"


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
            if tok is None or (tok[0] == "p" and tok[1] in "|)}"):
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
            e = self.expr()
            self.take("p", ")")
            return e
        if kind == "id":
            return ("ref", value, line)
        if kind == "str":
            if not value:
                raise GrammarError("line %d: empty literal" % line)
            return ("lit", value)
        if kind == "set":
            return ("set", value[0], value[1])
        raise GrammarError("line %d: unexpected %r" % (line, value))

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

    def name_list(self):
        """{ a, b c } -> names (identifiers or literals)."""
        self.take("p", "{")
        names = []
        while not self.peek("p", "}"):
            kind, value, line = self.t[self.i]
            self.i += 1
            if kind == "p" and value in ",|":
                continue
            if kind == "id":
                names.append(value)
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


def parse_grammar(text):
    p = Parser(lex(text))
    g = Grammar()
    for kind, value, _ in p.t:
        if kind == "id":
            g.mentions.append(value)
        elif kind == "str":
            g.mentions.append('"' + value + '"')
    while p.peek() is not None:
        kind, value, line = p.t[p.i]
        if kind == "at" and value == "@top":
            p.i += 1
            name = p.take("id")[1]
            _define(g.rules, g.rule_order, name, p.body(), line)
            g.tops.append(name)
        elif kind == "at" and value == "@skip":
            p.i += 1
            g.skip.extend(p.name_list())
        elif kind == "at" and value == "@precedence":
            p.i += 1
            g.op_prec.extend(p.levels())
        elif kind == "at" and value == "@nodes":
            p.i += 1
            g.node_order.extend(p.name_list())
        elif kind == "at" and value == "@tokens":
            p.i += 1
            p.take("p", "{")
            while not p.peek("p", "}"):
                k, v, ln = p.t[p.i]
                if k == "at" and v == "@precedence":
                    p.i += 1
                    g.token_prec.extend(p.name_list())
                elif k == "str":
                    p.i += 1
                    lit = '"' + v + '"'
                    if lit in g.node_literals:
                        raise GrammarError("line %d: %s declared twice" % (ln, lit))
                    g.node_literals.append(lit)
                    g.tokens[lit] = ("lit", v)
                    g.token_order.append(lit)
                elif k == "id":
                    p.i += 1
                    _define(g.tokens, g.token_order, v, p.body(), ln)
                else:
                    raise GrammarError("line %d: unexpected %r in @tokens" % (ln, v))
            p.i += 1
        elif kind == "id":
            p.i += 1
            _define(g.rules, g.rule_order, value, p.body(), line)
        else:
            raise GrammarError("line %d: unexpected %r" % (line, value))
    if not g.tops:
        raise GrammarError("the grammar has no @top rule")
    for name in g.rules:
        if name in g.tokens:
            raise GrammarError("%s is both a rule and a token" % name)
    return g


def _define(table, order, name, body, line):
    if name in table:
        raise GrammarError("line %d: %s defined twice" % (line, name))
    table[name] = body
    order.append(name)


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


def build_token_dfa(g, terminals, term_of, prec_rank):
    """The shared token automaton as a list of states:
    (accepting terms in order, [(lo, hi, target)])."""
    nfa = Nfa()
    start = nfa.state()
    order = {name: i for i, name in enumerate(g.token_order)}
    for name in sorted(terminals, key=lambda n: order[n]):
        s = nfa.state()
        nfa.eps[start].append(s)
        end = build_token_fragment(nfa, g, g.tokens[name], s, [name])
        nfa.accept[end] = name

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
    todo = [first]
    while todo:
        subset = todo.pop(0)
        accepts = sorted({nfa.accept[s] for s in subset if s in nfa.accept},
                         key=lambda n: (prec_rank.get(n, len(prec_rank)), order[n]))
        for a, b in zip(accepts, accepts[1:]):
            if a not in prec_rank:
                raise GrammarError("tokens %s and %s match the same text; give them a @precedence" % (a, b))
        # Split the outgoing ranges into pieces with one target set each.
        cuts = set()
        for s in subset:
            for lo, hi, _ in nfa.edges[s]:
                cuts.add(lo)
                cuts.add(hi)
        cuts = sorted(cuts)
        pieces = []
        for lo, hi in zip(cuts, cuts[1:]):
            targets = [t for s in subset for (a, b, t) in nfa.edges[s] if a <= lo and hi <= b]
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
        dfa[index[subset]] = ([term_of[a] for a in accepts], pieces)
    return dfa


def lay_out_automaton(dfa):
    """The numbers of the token table: per state its group mask, accept-list
    end, edge count, (term, mask) pairs and (from, to, target) edges."""
    offsets, at = [], 0
    for accepts, edges in dfa:
        offsets.append(at)
        at += 3 + 2 * len(accepts) + 3 * len(edges)
    out = []
    for (accepts, edges), offset in zip(dfa, offsets):
        out += [1, offset + 3 + 2 * len(accepts), len(edges)]
        for term in accepts:
            out += [term, 1]
        for lo, hi, target in edges:
            out += [lo, 0 if hi >= MAX_CODE else hi, offsets[target]]
    return out


# ---------------------------------------------------------------- rules

class Rules:
    """Parse rules as plain sequences of symbols, with the repeat terms that
    `*` and `+` make."""

    def __init__(self, g):
        self.g = g
        self.prods = []      # (lhs, rhs tuple)
        self.repeats = []    # names of repeat nonterminals, in order made
        self._repeat_of = {}
        self.literal_tokens = []  # literals used in rules but not declared
        for name in g.rule_order:
            for rhs in self.expand(g.rules[name]):
                self.add(name, tuple(rhs))

    def add(self, lhs, rhs):
        if (lhs, rhs) not in self.prods:
            self.prods.append((lhs, rhs))

    def expand(self, e):
        kind = e[0]
        if kind == "seq":
            out = [[]]
            for item in e[1]:
                out = [a + b for a in out for b in self.expand(item)]
            return out
        if kind == "alt":
            out = []
            for item in e[1]:
                for s in self.expand(item):
                    if s not in out:
                        out.append(s)
            return out
        if kind == "opt":
            return [[]] + [s for s in self.expand(e[1]) if s]
        if kind in ("star", "plus"):
            r = self.repeat(e[1])
            return ([[]] if kind == "star" else []) + [[r]]
        if kind == "ref":
            name = e[1]
            if name not in self.g.rules and name not in self.g.tokens:
                raise GrammarError("line %d: %s is not defined" % (e[2], name))
            return [[name]]
        if kind == "lit":
            name = '"' + e[1] + '"'
            if name not in self.g.tokens:
                self.g.tokens[name] = e
                self.g.token_order.append(name)
                self.literal_tokens.append(name)
            return [[name]]
        raise GrammarError("a character set belongs in @tokens, not in a rule")

    def repeat(self, e):
        key = repr(e)
        if key in self._repeat_of:
            return self._repeat_of[key]
        name = "%repeat" + str(len(self.repeats))
        self.repeats.append(name)
        self._repeat_of[key] = name
        bodies = self.expand(e)
        if any(not b for b in bodies):
            raise GrammarError("a repeated part may match nothing")
        for b in bodies:
            self.add(name, tuple(b))
        for b in bodies:
            self.add(name, (name,) + tuple(b))
        return name


# ---------------------------------------------------------------- LALR(1)

def build_tables(g):
    rules = Rules(g)
    prods = rules.prods
    for _, rhs in prods:
        for sym in rhs:
            if sym in g.tops:
                raise GrammarError("the @top rule %s is used inside another rule" % sym)
    nonterms = set(g.rules) | set(rules.repeats) | {lhs for lhs, _ in prods}
    used_tokens = set()
    for _, rhs in prods:
        for s in rhs:
            if s not in nonterms:
                used_tokens.add(s)
    for s in g.skip:
        if s not in g.tokens:
            raise GrammarError("skipped %s is no token" % s)
        if s in used_tokens:
            raise GrammarError("skipped token %s is also used in a rule" % s)
    terminals = used_tokens | set(g.skip)

    # Term ids: the error node, named nodes, repeat terms, end of input, then
    # anonymous tokens and hidden rules.
    named = []
    for n in g.node_order + g.tops + g.mentions:
        if n in named or not is_node_name(n):
            continue
        if n in g.rules or (n in terminals and (n[0] != '"' or n in g.node_literals)):
            named.append(n)
    for n in g.node_order:
        if n not in named:
            raise GrammarError("@nodes names %s, which is no rule or used token" % n)
    order = {n: i for i, n in enumerate(g.mentions)}
    term_of = {"%error": 0}
    for n in named:
        term_of[n] = len(term_of)
    for r in rules.repeats:
        term_of[r] = len(term_of)
    term_of[EOF_NAME] = len(term_of)
    rest = [n for n in terminals if n not in term_of] + [n for n in g.rule_order if n not in term_of]
    rest.sort(key=lambda n: (n in nonterms, order.get(n, 1 << 30)))
    for n in rest:
        term_of[n] = len(term_of)
    if max(term_of.values()) >= 0xFFFF:
        raise GrammarError("too many terms")

    # FIRST sets and nullable.
    nullable = set()
    first = {n: set() for n in nonterms}
    changed = True
    while changed:
        changed = False
        for lhs, rhs in prods:
            if lhs not in nullable and all(s in nullable for s in rhs):
                nullable.add(lhs)
                changed = True
            for s in rhs:
                add = first[s] if s in nonterms else {s}
                if not add <= first[lhs]:
                    first[lhs] |= add
                    changed = True
                if s not in nullable:
                    break

    def first_of(seq, la):
        out = set()
        for s in seq:
            if s in nonterms:
                out |= first[s]
                if s in nullable:
                    continue
            else:
                out.add(s)
            return out
        return out | la

    by_lhs = {}
    for i, (lhs, _) in enumerate(prods):
        by_lhs.setdefault(lhs, []).append(i)

    def closure(kernel):
        items = {k: set(v) for k, v in kernel.items()}
        todo = list(items)
        while todo:
            item = todo.pop()
            p, dot = item
            rhs = prods[p][1]
            if dot >= len(rhs) or rhs[dot] not in nonterms:
                continue
            la = first_of(rhs[dot + 1:], items[item])
            for q in by_lhs[rhs[dot]]:
                key = (q, 0)
                if key not in items:
                    items[key] = set(la)
                    todo.append(key)
                elif not la <= items[key]:
                    items[key] |= la
                    todo.append(key)
        return items

    states = []   # kernels: dict item -> lookaheads
    index = {}    # core -> state number
    for top in g.tops:
        kernel = {(p, 0): {EOF_NAME} for p in by_lhs[top]}
        index[frozenset(kernel)] = len(states)
        states.append(kernel)
    todo = list(range(len(states)))
    transitions = {}
    while todo:
        s = todo.pop(0)
        items = closure(states[s])
        moves = {}
        for (p, dot), la in items.items():
            rhs = prods[p][1]
            if dot < len(rhs):
                moves.setdefault(rhs[dot], {}).setdefault((p, dot + 1), set()).update(la)
        for sym in sorted(moves, key=lambda x: term_of.get(x, 0)):
            kernel = moves[sym]
            core = frozenset(kernel)
            if core not in index:
                index[core] = len(states)
                states.append({k: set(v) for k, v in kernel.items()})
                todo.append(index[core])
            else:
                t = index[core]
                grew = False
                for k, v in kernel.items():
                    if not v <= states[t][k]:
                        states[t][k] |= v
                        grew = True
                if grew and t not in todo:
                    todo.append(t)
            transitions[(s, sym)] = index[core]

    # Operator precedence: a rule takes the rank of its last ranked token; a
    # shift/reduce conflict goes to the higher rank, at equal rank by the
    # level's associativity.
    op_rank = {}
    for level, (names, assoc) in enumerate(g.op_prec):
        for n in names:
            if n not in terminals:
                raise GrammarError("@precedence names %s, which is no token of a rule" % n)
            op_rank[n] = (level, assoc)

    def resolve(p, t):
        rule = next((op_rank[x] for x in reversed(prods[p][1]) if x in op_rank), None)
        if rule is None or t not in op_rank:
            return None
        token = op_rank[t]
        if rule[0] != token[0]:
            return "reduce" if rule[0] < token[0] else "shift"
        return {"left": "reduce", "right": "shift", "none": "neither"}[rule[1]]

    # Actions.
    # A state that holds a finished top rule accepts: the top node is not
    # reduced but made around the whole parse.
    top_prods = {p for p, (lhs, _) in enumerate(prods) if lhs in g.tops}
    records = []
    for s, kernel in enumerate(states):
        items = closure(kernel)
        actions = {}
        reduced_by = {}  # terminal -> production of its reduction
        accepting = False
        for (p, dot), la in sorted(items.items()):
            lhs, rhs = prods[p]
            if dot == len(rhs):
                if p in top_prods:
                    accepting = True
                    continue
                word = (len(rhs) << 19) | 0x10000 | term_of[lhs]
                for t in la:
                    if t in actions and actions[t] != word:
                        raise GrammarError("reduce/reduce conflict in state %d on %s between %s and reducing %s" % (
                            s, t, _describe(actions[t], term_of), lhs))
                    actions[t] = word
                    reduced_by[t] = p
        shifts = {}
        for (p, dot) in sorted(items):
            rhs = prods[p][1]
            if dot < len(rhs) and rhs[dot] not in nonterms:
                shifts[rhs[dot]] = transitions[(s, rhs[dot])]
        for t, word in sorted(shifts.items(), key=lambda kv: term_of[kv[0]]):
            if t in reduced_by:
                choice = resolve(reduced_by[t], t)
                if choice is None:
                    raise GrammarError("shift/reduce conflict in state %d on %s (%s); give them a @precedence" % (
                        s, t, _describe(actions[t], term_of)))
                del reduced_by[t]
                if choice == "reduce":
                    continue
                if choice == "neither":
                    del actions[t]
                    continue
            actions[t] = word
        reduces = {w for w in actions.values() if w & 0x10000}
        shifts = any(not (w & 0x10000) for w in actions.values())
        default = 0
        if not shifts and len(reduces) == 1:
            default = next(iter(reduces))
            actions = {}
        forced = 0
        best = None
        for (p, dot) in sorted(kernel):
            if dot == 0 or p in top_prods:
                continue
            if best is None or dot > best[1]:
                best = (p, dot)
        if best:
            forced = (best[1] << 19) | 0x10000 | term_of[prods[best[0]][0]]
        records.append({
            "accepting": accepting,
            "actions": sorted((term_of[t], w) for t, w in actions.items()),
            "default": default,
            "forced": forced,
        })

    gotos = {}
    for (s, sym), target in transitions.items():
        if sym in nonterms:
            gotos.setdefault(term_of[sym], {}).setdefault(target, []).append(s)

    skip_terms = sorted(term_of[s] for s in g.skip)
    prec = [term_of[n] for n in g.token_prec if n in term_of]
    prec_rank = {n: i for i, n in enumerate(n for n in g.token_prec if n in terminals)}
    for n in g.token_prec:
        if n not in g.tokens:
            raise GrammarError("@precedence names %s, which is no token" % n)
    dfa = build_token_dfa(g, terminals, term_of, prec_rank)
    max_node = len(named) + len(rules.repeats)
    names = ["⚠"] + [n[1:-1] if n[0] == '"' else n for n in named]
    for n in names:
        if " " in n or not n:
            raise GrammarError("node name %r cannot be stored" % n)
    return {
        "records": records,
        "gotos": gotos,
        "skip": skip_terms,
        "prec": prec,
        "dfa": dfa,
        "names": names,
        "repeat_count": len(rules.repeats),
        "max_term": max(term_of.values()),
        "max_node": max_node,
        "tops": [(t, i, term_of[t]) for i, t in enumerate(g.tops)],
        "term_of": {k: v for k, v in term_of.items() if v >= 0},
        "constants": term_constants(named, term_of, []),
    }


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


def term_constants(named, term_of, extra):
    """(name, term) of every named node term with an identifier for a name,
    then the extra (name, term) pairs; a name is given once."""
    out, seen = [], set()
    for n in named:
        c = constant_name(n)
        if c and c not in seen:
            seen.add(c)
            out.append((c, term_of[n]))
    for c, term in extra:
        if c in seen:
            raise GrammarError("two terms would share the constant name %s" % c)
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
    skip_at = empty_list
    if t["skip"]:
        skip_at = len(data)
        for term in t["skip"]:
            data += [term, 0, 0x4]  # consumed where it stands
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
        states += [2 if rec["accepting"] else 0, at, skip_at, 1, rec["default"], rec["forced"]]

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
        "tokenData": encode_array(lay_out_automaton(t["dfa"])),
        "maxTerm": t["max_term"],
        "repeatNodeCount": t["repeat_count"],
        "tokenPrec": 0,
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
    parts.append("constexpr GrammarTokenizer %s_tokenizers[] = {{.group = 0}};\n\n" % name)
    tops = ", ".join("{\"%s\", %d, %d}" % top for top in s["tops"])
    parts.append("constexpr GrammarTopRule %s_topRules[] = {%s};\n\n" % (name, tops))
    parts.append("} // namespace\n\n")
    parts.append(
        "const GrammarTables& %s() {\n"
        "    static const GrammarTables tables{\n"
        "        .states = %s_states,\n"
        "        .stateData = %s_stateData,\n"
        "        .gotoTable = %s_gotoTable,\n"
        "        .nodeNames = %s_nodeNames,\n"
        "        .tokenData = %s_tokenData,\n"
        "        .maxTerm = %d,\n"
        "        .repeatNodeCount = %d,\n"
        "        .tokenizers = %s_tokenizers,\n"
        "        .topRules = %s_topRules,\n"
        "        .tokenPrec = %d,\n"
        "    };\n"
        "    return tables;\n"
        "}\n\n"
        "} // namespace %s\n" % (fn, name, name, name, name, name, s["maxTerm"], s["repeatNodeCount"],
                                 name, name, s["tokenPrec"], namespace))
    return header, "".join(parts)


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
