#!/usr/bin/env python3
"""Tests of the LR table generator (run by CTest as lr_gen_self)."""

import json
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import lr_gen  # noqa: E402


def read_numbers(text):
    """Packed numbers read as the parser runtime reads them, written out here
    on their own: '~' is 65535; else drop one for codes at or above 92, one
    more at or above 34, take 32 off; a digit of 46 or more ends a number."""
    numbers = []
    value = 0
    for ch in text:
        c = ord(ch)
        if c == 126:
            numbers.append(65535)
            value = 0
            continue
        if c >= 92:
            c -= 1
        if c >= 34:
            c -= 1
        digit = c - 32
        if digit >= 46:
            numbers.append(value + digit - 46)
            value = 0
        else:
            value = (value + digit) * 46
    return numbers


class Packing(unittest.TestCase):
    def test_numbers_round_trip_through_the_runtime_reading(self):
        values = [0, 1, 45, 46, 47, 2115, 2116, 65534, 65535, 65536, 97335, 1 << 20, (1 << 32) - 1]
        text = lr_gen.encode_array(values)
        self.assertEqual(read_numbers(text), [len(values)] + values)
        for ch in text:
            self.assertTrue(32 <= ord(ch) <= 126 and ch not in "\"\\", repr(ch))

    def test_known_texts(self):
        self.assertEqual(read_numbers("RORO"), [3, 0, 3, 0])
        self.assertEqual(lr_gen.encode_array([0, 3, 0]), "RORO")
        self.assertEqual(lr_gen.encode_number(65535), "~")
        self.assertEqual(lr_gen.encode_array([]), "O")

    def test_generated_tables_read_back(self):
        with open(os.path.join(HERE, "grammars", "json.grammar"), encoding="utf-8") as f:
            tables = lr_gen.generate(f.read())
        for field in ("states", "stateData", "gotoTable", "tokenData"):
            numbers = read_numbers(tables[field])
            self.assertEqual(numbers[0], len(numbers) - 1, field)
            self.assertEqual(lr_gen.decode_array(tables[field]), numbers[1:], field)


class JsonGrammar(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(HERE, "grammars", "json.grammar"), encoding="utf-8") as f:
            self.tables = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))

    def test_node_names_at_their_ids(self):
        self.assertEqual(" ".join(self.tables["names"]),
                         "⚠ JsonText True False Null Number String } { Object Property PropertyName : , ] [ Array")
        self.assertEqual(self.tables["tops"], [("JsonText", 0, 1)])
        self.assertEqual(self.tables["repeat_count"], 2)

    def test_the_json_module_agrees_with_the_sample_table(self):
        def no_constants(name):
            raise ValueError(name)

        with open(os.path.join(ROOT, "stelvane_notes", "tests", "code_lr", "json_samples.inc"),
                  encoding="utf-8") as f:
            lines = f.read().split("\n")
        self.assertTrue(lines[0].startswith('R"samples('))
        for line in lines[1:]:
            if line.startswith(")samples"):
                break
            label, text = line[0], line[2:]
            try:
                json.loads(text, parse_constant=no_constants)
                valid = True
            except ValueError:
                valid = False
            self.assertEqual(valid, label == "+", text)


def run_automaton(table, text):
    """The term a token automaton (as laid out) accepts for the whole text,
    read the way the runtime walks it: accept lists, then edges by bisection."""
    state, accepted = 0, None
    units = [ord(c) for c in text]
    for i in range(len(units) + 1):
        accept_end, edges = table[state + 1], table[state + 2]
        accepted = table[state + 3] if accept_end > state + 3 else None
        if i == len(units):
            return accepted
        lo, hi, moved = 0, edges, False
        while lo < hi:
            mid = (lo + hi) // 2
            at = accept_end + mid * 3
            start, end = table[at], table[at + 1] or 0x10000
            if units[i] < start:
                hi = mid
            elif units[i] >= end:
                lo = mid + 1
            else:
                state, moved = table[at + 2], True
                break
        if not moved:
            return None
    return accepted


class TokenAutomaton(unittest.TestCase):
    def test_json_tokens_match_the_standard_patterns(self):
        import random
        import re
        with open(os.path.join(HERE, "grammars", "json.grammar"), encoding="utf-8") as f:
            grammar = lr_gen.parse_grammar(f.read())
        tables = lr_gen.build_tables(grammar)
        table = lr_gen.decode_array(lr_gen.serialize(tables)["tokenData"])
        term = tables["term_of"]
        patterns = {
            term["Number"]: re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?"),
            term["string"]: re.compile(r'"([^"\\\x00-\x1f]|\\(["\\/bfnrt]|u[0-9a-fA-F]{4}))*"'),
            term["whitespace"]: re.compile(r"[ \t\n\r]+"),
            term["True"]: re.compile("true"),
        }
        pieces = ["0", "1", "9", "-", "+", ".", "e", "E", '"', "\\", "u", "a", "F", "n", "/", " ", "\t",
                  "\x01", "\u00e9", "true", "t"]
        rng = random.Random(2027)
        for _ in range(4000):
            text = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 8)))
            got = run_automaton(table, text)
            for t, pattern in patterns.items():
                self.assertEqual(got == t, pattern.fullmatch(text) is not None, repr(text))


class OneSymbolForcedReductions(unittest.TestCase):
    def test_no_forced_reduction_of_one_symbol_leads_back_to_its_state(self):
        # After "e", reducing "e" alone to B makes an e again: recovery at the
        # end of the input would repeat that for ever.
        s = lr_gen.generate('@top T { e }\ne { N | B }\nB { e "+" N }\n@tokens { N { $[0-9]+ } "+" }\n')
        b = s["nodeNames"].split(" ").index("B")
        numbers = read_numbers(s["states"])[1:]
        self.assertTrue(numbers)
        for i in range(0, len(numbers), 6):
            forced = numbers[i + 5]
            self.assertFalse(forced >> 19 == 1 and forced & 0xFFFF == b, "state %d" % (i // 6))


class DefaultReductionReads(unittest.TestCase):
    def test_a_default_reduction_does_not_read_its_lookaheads(self):
        # Two tokens of the same text follow W, each in its own context: the
        # state that reduces W reads neither, so they may stay apart.
        s = lr_gen.generate('@top T { a | b }\na { W xx }\nb { "!" W yy }\nW { "(" ")" }\n'
                            '@tokens { xx { "q" } yy { "q" } "(" ")" "!" }\n')
        self.assertTrue(s["tokenData"])


class CommittedOutput(unittest.TestCase):
    def test_committed_tables_are_what_the_generator_writes(self):
        cases = [("tools/lr_gen/grammars/json.grammar", "json", "stelvane_notes/src/editor/code/grammars")]
        # every language grammar, written to the grammars folder under its own name
        for f in sorted(os.listdir(os.path.join(HERE, "grammars"))):
            case = ("tools/lr_gen/grammars/" + f, f[:-len(".grammar")], "stelvane_notes/src/editor/code/grammars")
            if f.endswith(".grammar") and case not in cases:
                cases.append(case)
        for f in sorted(os.listdir(os.path.join(HERE, "tests"))):
            if f.endswith(".grammar"):
                cases.append(("tools/lr_gen/tests/" + f, f[:-len(".grammar")], "stelvane_notes/tests/code_lr/fixtures"))
        for grammar, name, folder in cases:
            with tempfile.TemporaryDirectory() as out:
                code = lr_gen.main([os.path.join(ROOT, grammar), "--name", name, "--out", out,
                                    "--include-dir", folder, "--source", grammar])
                self.assertEqual(code, 0)
                for suffix in (".g.h", ".g.cpp"):
                    with open(os.path.join(out, name + suffix), encoding="utf-8") as f:
                        made = f.read()
                    with open(os.path.join(ROOT, folder, name + suffix), encoding="utf-8") as f:
                        committed = f.read()
                    self.assertEqual(made, committed, name + suffix)


class TermConstants(unittest.TestCase):
    def test_header_names_every_identifier_node_with_its_id(self):
        import re
        with open(os.path.join(HERE, "tests", "arith.grammar"), encoding="utf-8") as f:
            s = lr_gen.generate(f.read())
        header, _ = lr_gen.write_cpp(s, "arith", "x.grammar", "", "ns")
        block = re.search(r"namespace arith_terms \{\n(.*?)\} // namespace arith_terms", header, re.S)
        self.assertIsNotNone(block, header)
        got = dict((m[0], int(m[1])) for m in re.findall(r"constexpr int (\w+) = (\d+);", block.group(1)))
        names = s["nodeNames"].split(" ")
        # every node with an identifier for a name, and no literal such as
        # "("; hidden tokens too (the skipped space)
        expected = {n for n in names[1:] if n.isidentifier()}
        self.assertEqual(set(got), expected | {"space"})
        for name, term in got.items():
            if name != "space":
                self.assertEqual(names[term], name)
        self.assertGreater(got["space"], len(names) - 1)  # past the nodes

    def test_cpp_keywords_get_a_trailing_underscore(self):
        s = lr_gen.generate('@top T { (If | Name)+ } @tokens { If { "if" } Name { $[a-z]+ } '
                            '@precedence { If, Name } }')
        self.assertIn("If", [c for c, _ in s["constants"]])
        self.assertEqual(lr_gen.constant_name("this"), "this_")
        self.assertEqual(lr_gen.constant_name('"("'), None)


def takeover_term(term_of, kind, word):
    """The term of the word specialized (kind "specialize" or "extend")."""
    found = [t for n, t in term_of.items() if n.startswith("%" + kind) and n.split(":", 1)[1] == word]
    assert len(found) == 1, (kind, word, found)
    return found[0]


def tables_of(text):
    return lr_gen.generate(text)


class HandWrittenPieces(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(HERE, "tests", "words.grammar"), encoding="utf-8") as f:
            text = f.read()
        self.built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        self.s = lr_gen.serialize(self.built)
        self.term = self.built["term_of"]

    def test_tokenizers_stand_in_declaration_order(self):
        self.assertEqual(self.s["tokenizers"], [{"external": "quoted"}, {"group": 0}])
        text = ('@tokens { A { "a" } } @external tokens first from "x" { B } '
                '@external tokens second from "x" { C } @top T { (A | B | C)+ }')
        self.assertEqual(tables_of(text)["tokenizers"], [{"group": 0}, {"external": "first"}, {"external": "second"}])

    def test_context_tracker_is_named(self):
        self.assertEqual(self.s["contextTracker"], "counter")
        self.assertEqual(tables_of('@top T { "x" }')["contextTracker"], "")

    def test_word_tables_and_the_external_specializer(self):
        term = self.term
        self.assertEqual(self.s["specializers"], [
            {"term": term["Name"], "words": [], "external": "shout"},
            {"term": term["Name"], "words": [("let", takeover_term(term, "specialize", "let") * 2),
                                             ("run", takeover_term(term, "extend", "run") * 2 + 1)], "external": ""},
        ])
        names = self.s["nodeNames"].split(" ")
        # the word is the default node name; @name gives another
        self.assertEqual(names[takeover_term(term, "specialize", "let")], "let")
        self.assertEqual(names[takeover_term(term, "extend", "run")], "Run")
        constants = dict(self.built["constants"])
        self.assertEqual(constants["kw_let"], takeover_term(term, "specialize", "let"))
        self.assertEqual(constants["Run"], takeover_term(term, "extend", "run"))
        self.assertEqual(constants["Quoted"], term["Quoted"])

    def test_one_word_table_per_general_token_in_first_use_order(self):
        text = ('@top T { (@specialize<B, "y"> | @specialize<A, "x"> | @specialize<B, "z"> | A | B)+ } '
                '@tokens { A { $[a-m]+ } B { $[n-z]+ } }')
        s = tables_of(text)
        self.assertEqual([[w for w, _ in sp["words"]] for sp in s["specializers"]], [["y", "z"], ["x"]])

    def test_externals_are_in_the_masks_of_the_states_that_need_them(self):
        text = ('@external tokens inner from "x" { Inner } @top T { "(" Inner ")" } '
                '@tokens { "(" ")" }')
        built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        masks = [rec["mask"] for rec in built["records"]]
        # bit 0 is the external tokenizer: only the state after "(" asks it
        self.assertEqual(sum(1 for m in masks if m & 1), 1)
        self.assertTrue(all(m & 2 for m in masks if not m & 1))

    def test_hidden_external_tokens_get_constants(self):
        text = '@external tokens t from "x" { insertSemi } @top T { ("x" insertSemi)+ }'
        self.assertIn("insertSemi", dict(lr_gen.build_tables(lr_gen.parse_grammar(text))["constants"]))


class RenamedTerms(unittest.TestCase):
    def test_rules_and_tokens_named_by_at_name_keep_their_own_constants(self):
        text = ('@external tokens t from "x" { Open, OpenRaw[@name=Open] } '
                '@top T { (Plain | Raw)+ } Plain { Open Word } RawTag[@name=Tag] { OpenRaw Word } Raw { RawTag } '
                '@tokens { Word { $[a-z]+ } Other[@name=Word] { $[0-9]+ } }')
        built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        names = lr_gen.serialize(built)["nodeNames"].split(" ")
        term, constants = built["term_of"], dict(built["constants"])
        self.assertEqual(names[term["OpenRaw"]], "Open")
        self.assertEqual(names[term["RawTag"]], "Tag")
        for n in ("Open", "OpenRaw", "RawTag", "Word"):
            self.assertEqual(constants[n], term[n], n)

    def test_a_forced_reduction_never_cuts_a_repeat_short(self):
        # Cut short after "a x", R -> R . x would reduce to R in the same
        # state again, and recovery would loop there for ever.
        built = lr_gen.build_tables(lr_gen.parse_grammar('@top T { "a" X+ ";" } @tokens { X { "x" } }'))
        for state, rec in enumerate(built["records"]):
            term, depth = rec["forced"] & 0xFFFF, rec["forced"] >> 19
            if rec["forced"] and depth == 1:
                # a state that its own term's goto leads to must not reduce one symbol to that term
                self.assertNotIn(state, built["gotos"].get(term, {}), state)


class TokenGroups(unittest.TestCase):
    def test_tokens_that_never_meet_go_to_separate_groups(self):
        with open(os.path.join(HERE, "tests", "groups.grammar"), encoding="utf-8") as f:
            built = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        self.assertEqual(built["tokenizers"], [{"group": 0}, {"group": 1}])
        masks = built["group_mask"]
        self.assertEqual((masks["Number"], masks["Word"], masks["Tag"]), (1, 1, 2))
        # tokens without overlap are read by both groups
        self.assertEqual((masks['"#"'], masks["space"]), (3, 3))
        state_masks = {rec["mask"] for rec in built["records"]}
        self.assertEqual(state_masks, {1, 2})

    def test_the_runtime_precedence_list_leaves_the_longest_match(self):
        # an order between tokens settles equal texts only: the list the
        # runtime reads to keep a shorter match stays empty
        with open(os.path.join(HERE, "tests", "arith.grammar"), encoding="utf-8") as f:
            s = lr_gen.generate(f.read())
        data = lr_gen.decode_array(s["stateData"])
        self.assertEqual(data[s["tokenPrec"]], 0xFFFF)


class Dialects(unittest.TestCase):
    def test_each_dialect_lists_the_terms_only_it_allows(self):
        with open(os.path.join(HERE, "tests", "dialects.grammar"), encoding="utf-8") as f:
            built = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        s = lr_gen.serialize(built)
        term = built["term_of"]
        data = lr_gen.decode_array(s["stateData"])

        def listed(offset):
            return data[offset:data.index(0xFFFF, offset)]

        got = {name: listed(offset) for name, offset in s["dialects"]}
        self.assertEqual([name for name, _ in s["dialects"]], ["loud", "typed"])
        self.assertEqual(sorted(got["loud"]), sorted([term["Bang"], takeover_term(term, "specialize", "unless")]))
        # the typed rule's literal is read as a typed-only extension of ":"
        colon = takeover_term(term, "extend", ":")
        self.assertEqual(got["typed"], [colon])
        words = {w: v for sp in s["specializers"] for w, v in sp["words"]}
        self.assertEqual(words[":"], colon * 2 + 1)

    def test_a_dialect_rule_reads_a_token_of_few_texts_as_its_own(self):
        s = lr_gen.generate('@dialects { a } @top T { (X | Op)* } X[@dialect=a] { Op Op } '
                            '@tokens { Op { "!" | "&" ("&" | "=")? } }')
        words = [sorted(w for w, _ in sp["words"]) for sp in s["specializers"]]
        self.assertEqual(words, [["!", "&", "&&", "&="]])
        values = {v for sp in s["specializers"] for _, v in sp["words"]}
        self.assertEqual(len(values), 1)  # one reading, odd: an extension
        self.assertEqual(next(iter(values)) % 2, 1)

    def test_dialect_faults(self):
        cases = [
            ("unknown dialect", '@dialects { a } @top T { X } X[@dialect=b] { "x" }', "not in @dialects"),
            ("rule without a literal", '@dialects { a } @top T { X } X[@dialect=a] { N } @tokens { N { "n"+ } }',
             "literal token"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(lr_gen.GrammarError) as caught:
                    lr_gen.generate(text)
                self.assertIn(message, str(caught.exception))


class LocalGroups(unittest.TestCase):
    def test_a_local_group_has_its_own_automaton_and_else_token(self):
        with open(os.path.join(HERE, "tests", "strings.grammar"), encoding="utf-8") as f:
            built = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        s = lr_gen.serialize(built)
        term = built["term_of"]
        shared, local = s["tokenizers"]
        self.assertEqual(shared, {"group": 0})
        self.assertEqual(local["elseToken"], term["Content"])
        data = lr_gen.decode_array(local["localData"])
        self.assertEqual(data[local["precTable"]], 0xFFFF)
        automaton = data[:local["precTable"]]
        self.assertEqual(run_automaton(automaton, '"'), term["stringEnd"])
        self.assertEqual(run_automaton(automaton, "\\x"), term["Escape"])
        self.assertIsNone(run_automaton(automaton, "a"))
        # the shared automaton reads no closing quote
        self.assertIsNone(run_automaton(lr_gen.decode_array(s["tokenData"]), "a\""))

    def test_rules_in_a_skip_block_skip_nothing_else(self):
        with open(os.path.join(HERE, "tests", "strings.grammar"), encoding="utf-8") as f:
            built = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        term = built["term_of"]
        inside = [rec for rec in built["records"] if term["Content"] in dict(rec["actions"])]
        self.assertTrue(inside)
        for rec in inside:
            self.assertEqual(rec["skip"], [])
            self.assertEqual(rec["mask"], 2)  # the local group alone
        outside = [rec for rec in built["records"] if term["Name"] in dict(rec["actions"])]
        self.assertTrue(all(rec["skip"] == [term["space"]] for rec in outside))

    def test_a_skipped_rule_has_states_of_its_own(self):
        with open(os.path.join(HERE, "tests", "nested.grammar"), encoding="utf-8") as f:
            built = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        term = built["term_of"]
        records = built["records"]
        # outside comments: "/*" enters the comment's start state (not a token shift)
        top = records[0]
        self.assertEqual(len(top["skip_rules"]), 1)
        opener, start = top["skip_rules"][0]
        self.assertEqual(opener, term['"/*"'])
        self.assertTrue(records[start].get("skipped"))
        self.assertFalse(top.get("skipped"))
        inside = [r for r in records if r.get("skipped")]
        # inside, nothing is skipped and a nested "/*" is an ordinary token
        self.assertTrue(all(r["skip"] == [] and not r["skip_rules"] for r in inside))
        # the last step goes back to the state the comment was entered from
        finish = [r for r in inside if r["default"] & 0x40000]
        self.assertEqual(len(finish), 1)

    def test_a_skipped_rule_is_not_used_in_rules(self):
        with self.assertRaises(lr_gen.GrammarError) as caught:
            lr_gen.generate('@top T { C* } @skip { C } C { "(" ")" }')
        self.assertIn("also used in rule", str(caught.exception))

    def test_local_faults(self):
        cases = [
            ("else is a token", '@top T { A } @local tokens { A { "a" } @else A }', "name of its own"),
            ("overlap", '@top T { (A | B)+ } @local tokens { A { "a" } B { $[a-z] } }', "same text"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(lr_gen.GrammarError) as caught:
                    lr_gen.generate(text)
                self.assertIn(message, str(caught.exception))


class Ambiguity(unittest.TestCase):
    def test_positions_with_one_marker_keep_both_actions(self):
        with open(os.path.join(HERE, "tests", "glr.grammar"), encoding="utf-8") as f:
            built = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        term = built["term_of"]
        split = set()
        for rec in built["records"]:
            terms = [t for t, _ in rec["actions"]]
            split |= {t for t in terms if terms.count(t) == 2}
        # ")" after "( a" (group or parameters), a name after a name
        self.assertEqual(split, {term['")"'], term["Name"]})
        self.assertEqual(built["dynamic_precedences"], [(term["Pair"], 1)])

    def test_markers_of_other_names_still_conflict(self):
        text = ('@top T { item* } item { P | N ~a } P { N ~b N } @tokens { N { "n" } }')
        with self.assertRaises(lr_gen.GrammarError) as caught:
            lr_gen.generate(text)
        self.assertIn("shift/reduce", str(caught.exception))

    def test_dynamic_precedence_range(self):
        for value, ok in ((-10, True), (10, True), (11, False), (-11, False)):
            text = '@top T { X } X[@dynamicPrecedence=%d] { "x" }' % value
            with self.subTest(value):
                if ok:
                    lr_gen.generate(text)
                else:
                    with self.assertRaises(lr_gen.GrammarError):
                        lr_gen.generate(text)


class PositionPrecedence(unittest.TestCase):
    def test_markers_settle_what_token_ranks_would(self):
        # the same operators as infix.grammar, ranked at positions instead
        text = ('@precedence { pow @right, mul @left, add @left, cmp }'
                '@top P { e } e { N | B } '
                'B { e !pow "^" e | e !mul "*" e | e !add "+" e | e !cmp "<" e } '
                '@tokens { N { $[0-9] } }')
        built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        term = built["term_of"]
        reduce_b = (3 << 19) | 0x10000 | term["B"]
        ops = ['"^"', '"*"', '"+"', '"<"']
        shifted = []
        for rec in built["records"]:
            actions = dict(rec["actions"])
            if actions.get(term["@eof"]) == reduce_b:
                shifted.append(sorted(o for o in ops if term[o] in actions and actions[term[o]] != reduce_b))
        self.assertEqual(sorted(shifted), sorted([['"^"'], ['"^"'], ['"*"', '"^"'], ['"*"', '"+"', '"^"']]))

    def test_eof_is_a_token_of_rules(self):
        built = lr_gen.build_tables(lr_gen.parse_grammar('@top T { X* } X { "x" (";" | @eof) }'))
        eof = built["term_of"]["@eof"]
        shifts_eof = [rec for rec in built["records"]
                      if any(t == eof and not w & 0x10000 for t, w in rec["actions"])]
        self.assertEqual(len(shifts_eof), 1)

    def test_marker_faults(self):
        cases = [
            ("marker without level", '@top T { A !p "x" } @tokens { A { "a" } }', "no level"),
            ("level of nothing", '@precedence { q } @top T { "x" }', "no token of a rule nor a marker"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(lr_gen.GrammarError) as caught:
                    lr_gen.generate(text)
                self.assertIn(message, str(caught.exception))


class OnePartWrittenTwice(unittest.TestCase):
    def test_a_repeat_or_use_on_two_lines_is_made_once(self):
        text = ('@top T { (A | B)* }\nA { "a" Mod* }\nB { "b" Mod* w<Mod> }\nC { w<Mod> }\n'
                'w<x> { "(" x ")" }\n@tokens { Mod { "m" } }')
        rules = lr_gen.Rules(lr_gen.parse_grammar(text))
        self.assertEqual(len(rules.repeats), 2)  # (A | B)* and Mod*
        self.assertEqual(len({lhs for lhs, _ in rules.prods if lhs.startswith("%w")}), 1)

    def test_a_state_that_reduces_without_reading_may_have_clashing_lookaheads(self):
        # after "x" the one reduction is taken unread; its lookaheads Word and
        # Tag overlap, and no state reads both
        text = ('@top T { (P | Q)* } P { "x" v Word } Q { "y" v Tag } v { "=" } '
                '@skip { space } @tokens { Word { $[a-z]+ } Tag { $[a-z0-9]+ } space { " "+ } "=" "x" "y" '
                '@precedence { "x", "y" } }')
        built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        self.assertEqual(built["group_mask"]["Word"] & built["group_mask"]["Tag"], 0)


class RulesWithArguments(unittest.TestCase):
    def test_one_rule_per_distinct_use(self):
        text = ('@top T { (w<A> | w<B> | w<A>)+ } w<x> { "(" x ")" } '
                '@tokens { A { "a" } B { "b" } }')
        built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        made = sorted({lhs for lhs, _ in lr_gen.Rules(lr_gen.parse_grammar(text)).prods if lhs.startswith("%w")})
        self.assertEqual(len(made), 2)
        self.assertNotIn("w", built["term_of"])

    def test_named_instances_and_inline_rules_are_nodes(self):
        with open(os.path.join(HERE, "tests", "params.grammar"), encoding="utf-8") as f:
            s = lr_gen.generate(f.read())
        names = s["nodeNames"].split(" ")
        self.assertEqual(names.count("Tuple"), 2)
        self.assertIn("Key", names)
        self.assertNotIn("list", names)

    def test_argument_faults(self):
        cases = [
            ("wrong count", '@top T { w<"a", "b"> } w<x> { x }', "takes 1 arguments"),
            ("no arguments", '@top T { w } w<x> { x }', "takes arguments"),
            ("arguments to a plain rule", '@top T { w<"a"> } w { "b" }', "takes no arguments"),
            ("inline rule without a name", '@top T { ([@dialect=a] "x") } @dialects { a }', "needs a @name"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(lr_gen.GrammarError) as caught:
                    lr_gen.generate(text)
                self.assertIn(message, str(caught.exception))


def lalr_by_merging(prods, tops, nonterms):
    """Reduce lookaheads the slow way: canonical LR(1) item sets, merged by
    their cores. {(kernel core, production): lookaheads}."""
    nullable, first = set(), {n: set() for n in nonterms}
    changed = True
    while changed:
        changed = False
        for lhs, rhs in prods:
            if lhs not in nullable and all(x in nullable for x in rhs):
                nullable.add(lhs)
                changed = True
            for x in rhs:
                add = first[x] if x in nonterms else {x}
                if not add <= first[lhs]:
                    first[lhs] |= add
                    changed = True
                if x not in nullable:
                    break

    def first_of(seq, la):
        out = set()
        for x in seq:
            if x in nonterms:
                out |= first[x]
                if x in nullable:
                    continue
            else:
                out.add(x)
            return out
        return out | {la}

    def closure(items):
        items = set(items)
        todo = list(items)
        while todo:
            p, dot, la = todo.pop()
            rhs = prods[p][1]
            if dot < len(rhs) and rhs[dot] in nonterms:
                for b in first_of(rhs[dot + 1:], la):
                    for q, (lhs, _) in enumerate(prods):
                        if lhs == rhs[dot] and (q, 0, b) not in items:
                            items.add((q, 0, b))
                            todo.append((q, 0, b))
        return frozenset(items)

    out = {}
    seen = set()
    todo = []
    for top in tops:
        start = closure({(p, 0, "@eof") for p, (lhs, _) in enumerate(prods) if lhs == top})
        todo.append(start)
    while todo:
        state = todo.pop()
        if state in seen:
            continue
        seen.add(state)
        core = frozenset((p, dot) for p, dot, _ in state if dot > 0)
        for p, dot, la in state:
            if dot == len(prods[p][1]) and prods[p][0] not in tops:
                out.setdefault((core, p), set()).add(la)
        moves = {}
        for p, dot, la in state:
            if dot < len(prods[p][1]):
                moves.setdefault(prods[p][1][dot], set()).add((p, dot + 1, la))
        for items in moves.values():
            todo.append(closure(items))
    return out


class Lookaheads(unittest.TestCase):
    def test_relations_agree_with_merged_canonical_states(self):
        import random
        rng = random.Random(115)
        symbols = ["a", "b", "c", "x", "y", "z"]
        compared = 0
        for _ in range(400):
            lines = ["@top S { x (b x)* }"]
            for n in ("x", "y", "z"):
                alts = []
                for _ in range(rng.randint(1, 3)):
                    alts.append(" ".join(rng.choice(symbols) for _ in range(rng.randint(0, 3))))
                lines.append("%s { %s }" % (n, " | ".join('"%s"' % "" if not a else a for a in alts)
                                                 .replace('""', "()")))
            lines.append('@tokens { a { "a" } b { "b" } c { "c" } }')
            text = "\n".join(lines)
            try:
                built = lr_gen.build_tables(lr_gen.parse_grammar(text))
            except lr_gen.GrammarError:
                continue
            prods = built["prods"]
            real = [(lhs, rhs) for lhs, rhs in prods if not lhs.startswith("%start")]
            nonterms = {lhs for lhs, _ in real}
            expected = lalr_by_merging(real, ["S"], nonterms)
            for s, rec in enumerate(built["records"]):
                core = frozenset((p, dot) for p, dot in rec["kernel"] if dot > 0)
                items = [(p, dot) for p, dot in rec["kernel"]] + [(p, 0) for p, (_, rhs) in enumerate(real) if not rhs]
                for p, dot in items:
                    if p < len(real) and dot == len(real[p][1]) and real[p][0] != "S":
                        want = expected.get((core, p))
                        if want is None:
                            continue  # an empty rule not in this state's closure
                        self.assertEqual(built["lookahead"](s, p), want, (text, s, p))
                        compared += 1
        self.assertGreater(compared, 100)


class ForcedReductions(unittest.TestCase):
    def test_no_forced_reduction_leads_back_to_its_state(self):
        # closing "e -> e . + N" over its one symbol would goto the same state
        # again and again
        text = '@top T { x } x { e ";" } e { e "+" N | e "*" N | N } @tokens { N { $[0-9] } }'
        built = lr_gen.build_tables(lr_gen.parse_grammar(text))
        e = built["term_of"]["e"]
        for rec in built["records"]:
            forced = rec["forced"]
            if forced and not rec["default"]:  # (a finished "e -> N ." reduces by default)
                self.assertFalse(forced >> 19 == 1 and forced & 0xFFFF == e, rec)
        # the state after a whole expression still closes the statement
        self.assertIn((1 << 19) | 0x10000 | built["term_of"]["x"], [r["forced"] for r in built["records"]])


class NodeNames(unittest.TestCase):
    def test_definitions_renamed_to_one_node_name(self):
        # two rules, a hidden token and an external token named as one node
        # type each, every one with a term and a constant of its own
        s = lr_gen.generate('@external tokens ext from "x" { Bare, bare[@name=Bare] } '
                            '@top T { (Pair | pair)* star? (Bare | bare)? } Pair { "(" N ")" } '
                            'pair[@name=Pair] { "[" N "]" } @tokens { N { $[0-9]+ } star[@name=Star] { "*" } }')
        names = s["nodeNames"].split(" ")
        self.assertEqual(names.count("Pair"), 2)
        self.assertEqual(names.count("Bare"), 2)
        self.assertIn("Star", names)
        constants = dict(s["constants"])
        for constant, name in (("pair", "Pair"), ("Pair", "Pair"), ("star", "Star"), ("bare", "Bare"),
                               ("Bare", "Bare")):
            self.assertEqual(names[constants[constant]], name, constant)
        self.assertNotEqual(constants["pair"], constants["Pair"])
        self.assertNotEqual(constants["bare"], constants["Bare"])


class SharedWords(unittest.TestCase):
    def test_words_of_one_name_share_a_term_and_lower_case_names_make_no_node(self):
        s = lr_gen.generate('@top T { (Flag | Name | Nothing)* } Flag { @specialize[@name=Bool]<Name, "yes"> | '
                            '@specialize[@name=Bool]<Name, "no"> } Nothing { @specialize[@name=none]<Name, "nil"> } '
                            '@tokens { Name { $[a-z]+ } sp { $[ ]+ } } @skip { sp }')
        names = s["nodeNames"].split(" ")
        self.assertEqual(names.count("Bool"), 1)
        self.assertNotIn("none", names)
        self.assertNotIn("nil", names)
        constants = dict(s["constants"])
        words = dict((w, v) for w, v in s["specializers"][0]["words"])
        self.assertEqual(words["yes"], constants["Bool"] * 2)
        self.assertEqual(words["no"], constants["Bool"] * 2)
        self.assertEqual(words["nil"], constants["none"] * 2)
        self.assertGreater(constants["none"], len(names))


class WordsInTwoRules(unittest.TestCase):
    def test_words_of_one_name_in_two_rules_keep_their_own_terms(self):
        # one term for both would leave the parser unable to tell the rules apart
        s = lr_gen.generate('@top T { (yes | no)* } yes { @specialize[@name=Bool]<Name, "yes"> } '
                            'no { @specialize[@name=Bool]<Name, "no"> } @tokens { Name { $[a-z]+ } }')
        words = dict(s["specializers"][0]["words"])
        self.assertNotEqual(words["yes"], words["no"])
        self.assertEqual(s["nodeNames"].split(" ").count("Bool"), 2)


class NodeOrder(unittest.TestCase):
    def test_nodes_places_a_specialized_word_node(self):
        s = lr_gen.generate('@nodes { Word Flag } @top T { (Word | flag)* } '
                            'flag { @specialize[@name=Flag]<Word, "on"> } @tokens { Word { $[a-z]+ } }')
        self.assertEqual(s["nodeNames"], "⚠ Word Flag T")


class GrammarFaults(unittest.TestCase):
    def test_faults_are_reported(self):
        cases = [
            ("ambiguous sum", '@top T { e } e { e "+" e | N } @tokens { N { $[0-9] } }', "conflict"),
            ("tokens that overlap", '@top T { (A | B)+ } @tokens { A { "x" } B { $[a-z] } }', "same text"),
            ("undefined name", '@top T { Missing }', "not defined"),
            ("no top rule", 'T { "x" }', "@top"),
            ("repeat of nothing", '@top T { ("x"?)* }', "match nothing"),
            ("top used inside", '@top T { "(" T ")" | "x" }', "used inside"),
            ("operators without rank", '@top T { e } e { e Op e | N } @tokens { N { "1" } Op { "+" } }',
             "shift/reduce"),
            ("specialized non-token", '@top T { @specialize<T2, "x"> } T2 { "y" }', "no token"),
            ("word read two ways", '@top T { (@specialize<N, "x"> | @extend<N, "x"> N)+ } @tokens { N { $[a-z]+ } }',
             "specialized twice"),
            ("unknown external kind", '@external words w from "x" { A } @top T { A }', "not known"),
            ("a second tracker", '@context a from "x" @context b from "x" @top T { "x" }', "second @context"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(lr_gen.GrammarError) as caught:
                    lr_gen.generate(text)
                self.assertIn(message, str(caught.exception))

    def test_a_conflict_says_where_it_is(self):
        with self.assertRaises(lr_gen.GrammarError) as caught:
            lr_gen.generate('@top T { e } e { e "+" e | N } @tokens { N { $[0-9] } }')
        message = str(caught.exception)
        self.assertIn('after: e "+" e', message)
        self.assertIn('shift e -> e . "+" e', message)
        self.assertIn('reduce e -> e "+" e .', message)

    def test_operator_ranks(self):
        with open(os.path.join(HERE, "tests", "infix.grammar"), encoding="utf-8") as f:
            tables = lr_gen.build_tables(lr_gen.parse_grammar(f.read()))
        term = tables["term_of"]
        binary = (3 << 19) | 0x10000 | term["Binary"]
        after = []  # the states after "a OP b", one per operator
        for rec in tables["records"]:
            actions = dict(rec["actions"])
            if actions.get(term["@eof"]) == binary:
                after.append(actions)
        ops = ["Power", "MulOp", "AddOp", "CompareOp"]
        shifted = sorted(sorted(o for o in ops if term[o] in a and a[term[o]] != binary) for a in after)
        # after a ^ b: ^ shifts (right); after a * b: ^ shifts; after a + b: ^ and *
        # shift; after a < b: all but < shift, and < has no action at all (no chain).
        self.assertEqual(shifted, [["AddOp", "MulOp", "Power"], ["MulOp", "Power"], ["Power"], ["Power"]])
        no_compare = [a for a in after if term["CompareOp"] not in a]
        self.assertEqual(len(no_compare), 1)

    def test_precedence_orders_overlapping_tokens(self):
        text = '@top T { (A | B)+ } @tokens { A { "x" } B { $[a-z] } @precedence { A, B } }'
        tables = lr_gen.build_tables(lr_gen.parse_grammar(text))
        term = tables["term_of"]
        # the state after "x" accepts A before B
        accepts = [a for a, _ in tables["dfa"] if len(a) == 2]
        self.assertEqual(accepts, [["A", "B"]])


class RepeatForcedReductions(unittest.TestCase):
    def test_a_repeat_that_has_read_only_itself_is_not_forced_back_into_itself(self):
        # After the repeat of "x", reducing the repeat again would lead back to
        # the same state for ever; the forced reduction closes `elements`.
        t = lr_gen.build_tables(lr_gen.parse_grammar(
            '@top Top { Part* }\nPart { elements ";" }\nelements { "x"+ }\n'))
        elements = t["term_of"]["elements"]
        after_repeat = [r for r in t["records"]
                        if any(w & 0x10000 and w & 0xFFFF == elements for _, w in r["actions"])
                        and any(not w & 0x10000 for _, w in r["actions"])]
        self.assertTrue(after_repeat)
        for r in after_repeat:
            self.assertEqual(r["forced"] & 0xFFFF, elements)
            self.assertEqual(r["forced"] >> 19, 1)


class InlineRules(unittest.TestCase):
    def test_an_inline_rule_after_an_optional_part_is_one_node_type(self):
        t = lr_gen.build_tables(lr_gen.parse_grammar('@top T { "a"? ([@name=X] "b") }\n'))
        self.assertEqual(t["names"].count("X"), 1, t["names"])


class SkipScopes(unittest.TestCase):
    def test_a_top_rule_may_stand_in_a_skip_block(self):
        g = lr_gen.parse_grammar('@skip {} { @top T { "a" body } }\nbody { "b" "c" }\n'
                                 '@skip { space }\n@tokens { space { " "+ } }\n')
        self.assertEqual(g.tops, ["T"])
        self.assertIn("T", g.rule_scope)
        lr_gen.build_tables(g)


if __name__ == "__main__":
    unittest.main()
