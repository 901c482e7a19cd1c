#!/usr/bin/env python3
"""Checks of the mode parser: trees of small programs, and its refusals."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jsparse import ParseError, parse_module  # noqa: E402


def expr(text):
    return parse_module(text)["body"][0]["expression"]


def shape(node):
    """A compact picture of an expression: operators with their operands."""
    t = node["type"]
    if t == "Identifier":
        return node["name"]
    if t == "Literal":
        if "regex" in node:
            return "/" + node["regex"]["pattern"] + "/" + node["regex"]["flags"]
        return repr(node["value"])
    if t in ("BinaryExpression", "LogicalExpression", "AssignmentExpression"):
        return f"({shape(node['left'])} {node['operator']} {shape(node['right'])})"
    if t == "UnaryExpression":
        return f"({node['operator']} {shape(node['argument'])})"
    if t == "UpdateExpression":
        a = shape(node["argument"])
        return f"({node['operator']}{a})" if node["prefix"] else f"({a}{node['operator']})"
    if t == "ConditionalExpression":
        return f"({shape(node['test'])} ? {shape(node['consequent'])} : {shape(node['alternate'])})"
    if t == "MemberExpression":
        p = shape(node["property"])
        return f"{shape(node['object'])}[{p}]" if node["computed"] else f"{shape(node['object'])}.{p}"
    if t in ("CallExpression", "NewExpression"):
        args = ", ".join(shape(a) for a in node["arguments"])
        return ("new " if t == "NewExpression" else "") + f"{shape(node['callee'])}({args})"
    if t == "SequenceExpression":
        return "(" + ", ".join(shape(e) for e in node["expressions"]) + ")"
    return t


class Expressions(unittest.TestCase):
    def test_precedence_and_grouping(self):
        cases = [
            ("a + b * c", "(a + (b * c))"),
            ("a - b - c", "((a - b) - c)"),
            ("a ** b ** c", "(a ** (b ** c))"),
            ("a || b && c", "(a || (b && c))"),
            ("a ?? b", "(a ?? b)"),
            ("a = b = c", "(a = (b = c))"),
            ("x += a ? b : c", "(x += (a ? b : c))"),
            ("!a instanceof B", "((! a) instanceof B)"),
            ("a < b == c > d", "((a < b) == (c > d))"),
            ("a & b | c ^ d", "((a & b) | (c ^ d))"),
            ("-a.b++", "(- (a.b++))"),
            ("typeof a[b] === 'x'", "((typeof a[b]) === 'x')"),
            ("new A(1).b(2)", "new A(1).b(2)"),
            ("new a.B", "new a.B()"),
            ("(a, b)", "(a, b)"),
            ("a >>> 2 << 1", "((a >>> 2) << 1)"),
            ("a.if.class", "a.if.class"),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(shape(expr(text)), want)

    def test_a_slash_divides_after_an_operand_and_opens_a_pattern_elsewhere(self):
        cases = [
            ("a / b / c", "((a / b) / c)"),
            ("(a) / 2", "(a / 2)"),
            ("x[1] /= 2", "(x[1] /= 2)"),
            ("/[/]\\//g.test(s)", "/[/]\\//g.test(s)"),
            ("a = /=+/", "(a = /=+/)"),
            ("f(/a/i, b / c)", "f(/a/i, (b / c))"),
            ("x ? /a/ : /b/", "(x ? /a/ : /b/)"),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(shape(expr(text)), want)

    def test_literals_read_as_their_values(self):
        cases = [
            ("0x1F", 31), ("0b101", 5), ("0o17", 15), (".5", 0.5), ("1e3", 1000), ("1_000", 1000),
            ("2.5", 2.5), ("'a\\nb'", "a\nb"), ('"\\x41\\u0042\\u{1F600}"', "AB\U0001F600"),
            ("'\\uD83D\\uDE00'", "\U0001F600"), ("'it\\'s'", "it's"), ("'\\0'", "\0"), ("'a\\\nb'", "ab"),
            ("true", True), ("null", None),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                node = expr(text)
                self.assertEqual(node["type"], "Literal")
                self.assertEqual(node["value"], want)
                self.assertIs(type(node["value"]), type(want))


class Statements(unittest.TestCase):
    def test_semicolons_may_be_left_to_line_ends(self):
        body = parse_module("var a = 1\nvar b = a\n++b\nfunction f() { return\n1 }\n")["body"]
        self.assertEqual([s["type"] for s in body], ["VariableDeclaration"] * 2 + ["ExpressionStatement", "FunctionDeclaration"])
        self.assertEqual(shape(body[2]["expression"]), "(++b)")
        ret = body[3]["body"]["body"]
        self.assertIsNone(ret[0]["argument"])  # return ends at the line
        with self.assertRaises(ParseError):
            parse_module("var a = 1 var b = 2")

    def test_module_declarations(self):
        body = parse_module('import { a, b as c } from "./x.js";\nexport var d = 1, e;\n'
                            'export function f() {}\nexport { c as g, d };\nclass K { constructor(x) {} static m() {} }\n')["body"]
        imp = body[0]
        self.assertEqual(imp["source"]["value"], "./x.js")
        self.assertEqual([(s["imported"]["name"], s["local"]["name"]) for s in imp["specifiers"]], [("a", "a"), ("b", "c")])
        self.assertEqual([d["id"]["name"] for d in body[1]["declaration"]["declarations"]], ["d", "e"])
        self.assertEqual(body[2]["declaration"]["id"]["name"], "f")
        self.assertEqual([(s["local"]["name"], s["exported"]["name"]) for s in body[3]["specifiers"]], [("c", "g"), ("d", "d")])
        methods = body[4]["body"]["body"]
        self.assertEqual([(m["key"]["name"], m["kind"], m["static"]) for m in methods],
                         [("constructor", "constructor", False), ("m", "method", True)])

    def test_loops_labels_and_objects(self):
        body = parse_module("for (var k in o) {}\nfor (i = 0; i < n; i++) ;\nout: while (1) break out\n"
                            "x = { a: 1, 'b': 2, 3: 4, [k]: 5, m(y) {}, a, ...r, if: 6 }\n")["body"]
        self.assertEqual(body[0]["type"], "ForInStatement")
        self.assertEqual(body[0]["left"]["declarations"][0]["id"]["name"], "k")
        self.assertEqual(body[1]["type"], "ForStatement")
        self.assertEqual(body[2]["type"], "LabeledStatement")
        self.assertEqual(body[2]["body"]["body"]["label"]["name"], "out")
        props = body[3]["expression"]["right"]["properties"]
        self.assertEqual([p["type"] for p in props], ["Property"] * 6 + ["SpreadElement", "Property"])
        self.assertTrue(props[3]["computed"])
        self.assertEqual(props[4]["value"]["type"], "FunctionExpression")
        self.assertEqual(props[5]["value"]["name"], "a")

    def test_what_the_interpreter_does_not_run_is_refused_with_its_line(self):
        cases = [
            ("var f = a => a;", "arrow function"),
            ("var f = (a, b) => a;", "arrow function"),
            ("var s = `a${b}`;", "template literal"),
            ("var { a } = b;", "destructuring"),
            ("f(...a);", "spread argument"),
            ("var a = [...b];", "spread in an array"),
            ("function f(...a) {}", "rest parameter"),
            ("for (var x of y) {}", "for-of"),
            ("class B extends A {}", "extends"),
            ("var o = { get x() { return 1 } };", "getter"),
            ("class C { get x() {} }", "getter"),
            ("class C { x = 1 }", "class field"),
            ("export default 1;", "default export"),
            ("import x from './y.js';", "no default"),
            ("a?.b;", "optional chaining"),
            ("function* g() {}", "generator"),
            ("async function g() {}", "async"),
            ("var n = 10n;", "BigInt"),
            ("var r = /(?<=a)b/;", "lookbehind"),
            ("var s = '\\uD800';", "lone surrogate"),
            ("var s = 'open;", "never ends"),
            ("if (a) { import { b } from './c.js'; }", "below the top level"),
        ]
        for text, words in cases:
            with self.subTest(text=text):
                with self.assertRaises(ParseError) as caught:
                    parse_module("\n\n" + text)
                self.assertIn(words, str(caught.exception))
                self.assertEqual(caught.exception.line, 3)


if __name__ == "__main__":
    unittest.main()
