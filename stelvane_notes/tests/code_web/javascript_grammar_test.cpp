/*
 * Checks the JavaScript grammar in its four dialects: plain, JSX, TypeScript and both together.
 * The texts are parsed with parseWith, and the tests then look for a node over an exact range,
 * compare a whole tree, count error nodes or read the highlight classes of a range. The choice of
 * parser matters in each row, as the same characters can be a type argument, a tag or a comparison
 * depending on the dialect. Later tests pass sample texts to the shared helpers for edits and
 * damaged input, and the last one parses script files from disk.
 */
#include "stelvane_notes/src/editor/code/grammars/javascript.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.g.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;
namespace terms = grammars::javascript_terms;

// Whether the parse holds a node of that name over [from, to).
bool hasNode(const WebParse &parsed, const lr::LRParser &parser, const char *name, int from, int to) {
    // Several nodes can cover the same range, as a statement and the variable name that is all of
    // it, so the search goes over all nodes and does not stop at the first one with the right
    // range. The name is looked up in the given parser, and works for operators and keywords such
    // as ?. or interface too.
    return std::any_of(parsed.nodes.begin(), parsed.nodes.end(), [&](const ParsedNode &n) {
        return n.from == from && n.to == to && parser.nameOf(n.term) == QLatin1String(name);
    });
}

// The four are one grammar with two switches. The flags stand in a fixed order, JSX first and
// TypeScript second, so TSX is both on and plain JavaScript both off.
TEST(JavaScriptGrammar, FourParsersShareOneSetOfTables) {
    const lr::LRParser &js = g::javascriptParser();
    EXPECT_TRUE(js.sharesTables(g::jsxParser()));
    EXPECT_TRUE(js.sharesTables(g::typescriptParser()));
    EXPECT_TRUE(js.sharesTables(g::tsxParser()));
    EXPECT_EQ(js.dialect().flags, (std::vector<bool>{false, false}));
    EXPECT_EQ(g::jsxParser().dialect().flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(g::typescriptParser().dialect().flags, (std::vector<bool>{false, true}));
    EXPECT_EQ(g::tsxParser().dialect().flags, (std::vector<bool>{true, true}));
    EXPECT_EQ(js.topTerm(), terms::Script);
    // configure() gets no dialect here, only another top rule. A fragment such as a lone
    // expression or class member can then be parsed without a statement or class around it.
    EXPECT_EQ(js.configure(std::nullopt, QStringLiteral("SingleExpression")).topTerm(), terms::SingleExpression);
    EXPECT_EQ(js.configure(std::nullopt, QStringLiteral("SingleClassItem")).topTerm(), terms::SingleClassItem);
}

TEST(JavaScriptGrammar, OperatorsSemicolonsAndJsxInRealParses) {
    struct Case {
        const char *what;
        const lr::LRParser &parser;
        const char *text;
        const char *node;
        int from;
        int to;
        // A false value turns the row round: the node must not be there. It serves texts where a
        // neighbouring reading would be wrong.
        bool present;
    };
    // A digit after ?. makes it a conditional, so x ?.5 : y must have no ?. node at 2 to 4. In TSX
    // the comma in <T,> marks type parameters, so the sign at 8 starts no tag. Words such as as
    // and interface are keywords only by place or dialect: as is one inside import braces and a
    // plain name after let.
    const Case cases[] = {
        {"++ on its line is postfix", g::javascriptParser(), "a++;", "ArithOp", 1, 3, true},
        {"optional chaining", g::javascriptParser(), "x?.y", "?.", 1, 3, true},
        {"a conditional before .5", g::javascriptParser(), "x ?.5 : y", "?.", 2, 4, false},
        {"a JSX element", g::jsxParser(), "<div>hi</div>", "JSXStartTag", 0, 1, true},
        {"a JSX fragment", g::jsxParser(), "<>hi</>", "JSXStartTag", 0, 1, true},
        {"no JSX in plain JavaScript", g::javascriptParser(), "a <div> b", "JSXStartTag", 2, 3, false},
        {"a type parameter list in TSX", g::tsxParser(), "let f = <T,>(x: T) => x", "JSXStartTag", 8, 9, false},
        {"interface is a keyword in TypeScript", g::typescriptParser(), "interface A {}", "interface", 0, 9, true},
        {"interface is no keyword in JavaScript", g::javascriptParser(), "interface A {}", "interface", 0, 9, false},
        {"nor in JSX", g::jsxParser(), "interface A {}", "interface", 0, 9, false},
        {"as read as a keyword", g::javascriptParser(), "import {a as b} from \"m\"", "as", 10, 12, true},
        {"as read as a name", g::javascriptParser(), "let as = 1", "VariableDefinition", 4, 6, true},
        {"true", g::javascriptParser(), "true; false", "BooleanLiteral", 0, 4, true},
        {"false", g::javascriptParser(), "true; false", "BooleanLiteral", 6, 11, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(c.parser, QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        // The error count is not checked, because some texts are no valid program for their
        // parser, such as an interface declaration in plain JavaScript. Only the presence of the
        // node is compared.
        EXPECT_EQ(hasNode(parsed, c.parser, c.node, c.from, c.to), c.present) << parsed.tree(true);
    }
}

TEST(JavaScriptGrammar, SemicolonsAreInsertedAtLineBreaks) {
    // a line break before ++ ends the statement: the operator is prefix to b
    const WebParse incremented = parseWith(g::javascriptParser(), QStringLiteral("a\n++b"));
    // The whole tree is compared because the error count would not tell the readings apart. The ++
    // at 2 to 4 must belong to b in a second statement, and not to the a before the line break.
    EXPECT_EQ(incremented.tree(true),
              "ExpressionStatement[0,1](VariableName[0,1]),ExpressionStatement[2,5](UnaryExpression[2,5](ArithOp[2,4],"
              "VariableName[4,5]))");

    // JavaScript allows no line break between return and its value. The statement is therefore
    // return alone, at 17 to 23, and the x at 26 is a statement that returns nothing to the
    // caller.
    const QString text = QStringLiteral("function f() {\n  return\n  x\n}\nlet a = 1\nlet b = 2");
    const WebParse parsed = parseWith(g::javascriptParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
    const lr::LRParser &p = g::javascriptParser();
    // the return ends at its line; x is a statement of its own
    EXPECT_TRUE(parsed.has(p.term(QStringLiteral("ReturnStatement")), 17, 23)) << parsed.tree(true);
    EXPECT_TRUE(parsed.has(p.term(QStringLiteral("ExpressionStatement")), 26, 27));
    // The counterpart to the texts that pass: with no line break between them, two statements need
    // a semicolon. Without this line a grammar that ended statements anywhere would pass too. In
    // the list below, a line break inside a block comment counts as one, and the last text needs
    // none because a closing brace also ends the statement before it.
    EXPECT_GT(parseWith(p, QStringLiteral("let a = 1 let b = 2")).errors(), 0);
    // comments and spaces after the line break keep it seen
    for (const char *seen :
         {"let a = 1\n/* c */ let b = 2", "let a = 1 // c\nlet b = 2", "let a = 1 /* c */\n  let b = 2",
          "let a = 1 /* c\n */ let b = 2", "f(function () { return 1 })"})
        EXPECT_EQ(parseWith(p, QString::fromUtf8(seen)).errors(), 0) << seen;
}

TEST(JavaScriptGrammar, HighlightRulesFollowTheParents) {
    // The text sets equal kinds of node under different parents. A plain name has one class when
    // it is called, as foo, another when constructed, as Bar, and baz stands alone for comparison.
    // The members b and d differ in the same way, as only b is called.
    const QString text = QStringLiteral("foo(); new Bar(); baz; a.b(); c.d; class C {} function f() {} true; // e");
    const WebParse parsed = parseWith(g::javascriptParser(), text);
    ASSERT_TRUE(parsed.code);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
    const Expect expects[] = {
        {0, 3, "codeName"}, // foo, called
        {3, 4, "codePunctuation"},
        {7, 10, "codeKeyword"},   // new
        {11, 14, "codeType"},     // Bar, constructed
        {18, 21, ""},             // baz
        {25, 26, "codeName"},     // b, a called member
        {32, 33, "codeProperty"}, // d, a member
        {41, 42, "codeType"},     // C, a class
        {55, 56, "codeName"},     // f, a function
        {62, 66, "codeLiteral"},  // true
        {68, 72, "codeComment"},
    };
    // The slice in the message shows at once whether an offset was counted wrongly after the text
    // was changed.
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes)
            << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(JavaScriptGrammar, JsxAndTypeHighlights) {
    // Only the TSX parser reads both halves of this line, the element and the type alias.
    const QString text = QStringLiteral("let x = <div a=\"b\"><Foo/>t</div>; type T = U");
    const WebParse parsed = parseWith(g::tsxParser(), text);
    // An error node would shift or rename what follows, so the class checks are worth running only
    // on a whole parse, and the test ends here otherwise.
    ASSERT_EQ(parsed.errors(), 0) << parsed.tree(true);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
    // Tag names, the declared type T and the type U it refers to all share the class for types. An
    // attribute's string is styled as a property, like the attribute name, and not as a string
    // literal.
    const Expect expects[] = {
        {8, 9, "codePunctuation"}, // <
        {9, 12, "codeType"},       // div
        {13, 14, "codeProperty"},  // a, an attribute
        {15, 18, "codeProperty"},  // "b"
        {20, 23, "codeType"},      // Foo
        {25, 26, ""},              // t
        {34, 38, "codeKeyword"},   // type
        {39, 40, "codeType"},      // T
        {43, 44, "codeType"},      // U
    };
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes)
            << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(JavaScriptGrammar, EditsReparseAsAFreshParse) {
    QString text;
    // arg() replaces every %1 in the pattern, so the pass with i = 7 writes a7, b7 and the number
    // 7 inside the template string. The blocks differ from one another, so a node reused from the
    // wrong block would show.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("let a%1 = b%1++\n++c // d\nif (x?.y) { return\n  z } else f(`t${%1}`)\n").arg(i);
    // The text leans on line breaks: b0++ is followed by a line that starts with ++c, and return
    // by a value on the next line. Adding or removing one line feed there changes how statements
    // end, which a reparse must pick up as a fresh parse does. The characters listed can also open
    // a comment, a template or a block.
    expectEditsReparseAsFresh(g::javascriptParser(), text, QStringLiteral("\n +;{}()`/*?."));
    // JSX gets its own text, as tags, braces and text between tags are read by different rules
    // than the code around them.
    expectEditsReparseAsFresh(g::tsxParser(), QStringLiteral("let x = <A b={1}>c</A>;\n").repeated(120),
                              QStringLiteral("<>/{} \n"));
}

TEST(JavaScriptGrammar, BrokenTextsParseToTheEnd) {
    const QString text =
        QStringLiteral("import {a as b} from \"m\";\n"
                       "export default class A extends B {\n"
                       "  #x = 1;\n"
                       "  async *gen(y = `t${a}`) { yield await y?.z ?? /re/g; }\n"
                       "}\n"
                       "const f = (a, ...b) => { for (let i of b) if (i++ > 2) break; else continue };\n");
    // The list holds pointers because an initializer list cannot hold references. Both dialects
    // get the same text, since a broken piece may be read as type syntax in one and not in the
    // other.
    for (const lr::LRParser *parser : {&g::javascriptParser(), &g::typescriptParser()})
        expectBrokenTextsParse(*parser, text);
    // The first line puts elements, attributes and an expression in braces next to each other, and
    // the second puts type parameters after a function name, where the same sign must not start a
    // tag.
    expectBrokenTextsParse(
        g::tsxParser(),
        QStringLiteral("let x = <A b={1} c=\"d\">e {f} <g/></A>;\nfunction h<T>(t: T): T[] { return [t] }"));
}

// Short texts of the language's forms, each read whole without an error
// node, by the parser of the dialect that has them.
TEST(JavaScriptGrammar, LanguageFormsReadWithoutErrors) {
    struct Case {
        const lr::LRParser &parser;
        const char *text;
    };
    const Case cases[] = {
        {g::javascriptParser(), "const {a, b: [c, ...d], ...rest} = obj; let [x = 1, , y] = arr;"},
        {g::javascriptParser(), "for (const [k, v] of Object.entries(o)) console.log(`${k}=${v}`);"},
        {g::javascriptParser(), "for (let i = 0, n = a.length; i < n; i++) sum += a[i];"},
        {g::javascriptParser(), "for (const key in obj) if (obj.hasOwnProperty(key)) delete obj[key];"},
        {g::javascriptParser(), "async function main() { try { return await (await fetch(u)).json(); } "
                                "catch (e) { throw new Error(e.message); } finally { done(); } }"},
        {g::javascriptParser(), "function* gen() { yield 1; yield* other(); }"},
        {g::javascriptParser(), "class P extends B { static #n = 0; #x; constructor(x) { super(); this.#x = x; } "
                                "get x() { return this.#x; } set x(v) {} static { P.#n++; } async *[Symbol.iterator]() {} }"},
        {g::javascriptParser(), "const f = async (a, b = 2, ...c) => ({ a, b, c }); const g = x => y => x + y;"},
        {g::javascriptParser(), "label: while (true) { if (x) break label; else continue label; }"},
        {g::javascriptParser(), "switch (x) { case 1: case 2: f(); break; default: g(); }"},
        {g::javascriptParser(), "const re = /ab+c/gi.test(s) ? s.replace(/\\//g, '-') : a / b / c;"},
        {g::javascriptParser(), "x ?\?= y; x ||= z; x **= 2; x >>>= 1; y = a >> b >>> c;"},
        {g::javascriptParser(), "const o = { if: 1, class: 2, new: 3, 'q': 4, [k]: 5, 42: 6, m() {}, get g() { return 1 }, async *h() {} };"},
        {g::javascriptParser(), "export default function () {} export { a as b, c as default } from './m.js'; export * as ns from 'm';"},
        {g::javascriptParser(), "import def, { n1, n2 as alias } from 'module'; import * as all from 'x'; import 'side';"},
        {g::javascriptParser(), "const v = a?.b?.[c]?.(d); new Foo; new Foo.Bar(1).baz(); import.meta.url;"},
        {g::javascriptParser(), "let big = 123n + 0xFFn + 1_000_000 + .5e-3 + 0o17 + 0b1010; const t = tag`a ${b} c`;"},
        {g::javascriptParser(), "(function () {})(); (() => {})(); a = (1, 2, 3); q = a < b > c;"},
        {g::typescriptParser(), "interface U { id: number; name?: string; readonly tags: string[]; [key: string]: unknown; "
                                "greet(msg: string): void; new (x: number): U; (y: string): boolean }"},
        {g::typescriptParser(), "type Pair<T, U = T> = [T, U]; type Fn = (a: number, b?: string) => void;"},
        {g::typescriptParser(), "type U = | 'a' | 'b' | { kind: \"c\" }; type K = keyof typeof obj;"},
        {g::typescriptParser(), "type M = { readonly [P in keyof T]?: T[P] }; type I<T> = T extends Array<infer E> ? E : never;"},
        {g::typescriptParser(), "enum Color { Red, Green = 'g' } const enum E { A } declare module 'foo' { export function bar(): void; }"},
        {g::typescriptParser(), "declare global { interface Window { x: number } } namespace NS.Inner { export const x = 1; }"},
        {g::typescriptParser(), "abstract class S { abstract area(): number; protected constructor(private readonly n: string) { super(); } }"},
        {g::typescriptParser(), "class C implements I, J { private x: number = 1; static readonly y?: string; declare z: number; override m(): void {} }"},
        {g::typescriptParser(), "function f<T extends object>(x: T, ...rest: any[]): x is T { return true; } "
                                "function a(v: unknown): asserts v is string {}"},
        {g::typescriptParser(), "const x = y as unknown as string; let v = obj!.prop!; const s = value satisfies Record<string, number>;"},
        {g::typescriptParser(), "let arr: Array<Map<string, number[]>> = []; let fnv: <T>(x: T) => T = id; let call = f<string>(x);"},
        {g::typescriptParser(), "let tuple: [a: string, b?: number, ...rest: boolean[]]; let t2: typeof import('./mod');"},
        {g::typescriptParser(), "export type { A, B } from './types'; import type { C } from './c'; class G<in out T> {}"},
        {g::jsxParser(), "const el = <div className=\"a\" id='b'>Hello, {name}!</div>; const c = <Foo.Bar x={1} {...props} />;"},
        {g::jsxParser(), "const f = <><A /><B>text</B></>; const n = <svg:rect width=\"1\" />;"},
        {g::jsxParser(), "function App() { return (<ul>{items.map(i => <li key={i.id}>{i.label}</li>)}</ul>); }"},
        {g::tsxParser(), "const d = <input value={x ? 'a' : \"b\"} onChange={(e: Ev) => set(e.target.value)} />;"},
        {g::tsxParser(), "const g = async <T,>(x: T): Promise<T> => x; if (a < b) { c = <span>{a}</span> }"},
    };
    for (const Case &c : cases) {
        const WebParse parsed = parseWith(c.parser, QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code) << c.text;
        // There is no check of nodes here, only that nothing was left unread or misread into an
        // error. Which reading was chosen for an ambiguous text is checked in the test after this
        // one.
        EXPECT_EQ(parsed.errors(), 0) << c.text << "\n" << parsed.tree(true);
    }
}

// The readings a fixed grammar cannot choose alone: an arrow function's
// parameters against a parenthesized expression, type arguments against a
// comparison, a regular expression against a division.
TEST(JavaScriptGrammar, AmbiguousTextsTakeTheRightReading) {
    // A row states one reading that must or must not appear. Pairs of rows on the same text check
    // both sides, the node that belongs there and the one a wrong reading would give.
    struct Case {
        const lr::LRParser &parser;
        const char *text;
        const char *node;
        int from;
        int to;
        bool present;
    };
    // the entry rules other languages read with: an attribute's expression, a class member
    static const lr::LRParser expression =
        g::javascriptParser().configure(std::nullopt, QStringLiteral("SingleExpression"));
    // Case holds its parser by reference, so both configured parsers are named objects that
    // outlive the table. Being static, each is configured only once.
    static const lr::LRParser classItem = g::javascriptParser().configure(std::nullopt, QStringLiteral("SingleClassItem"));
    // What follows decides what came before: in (a, b) the name at 1 to 2 becomes a definition
    // only when an arrow comes after the parenthesis, and f<T>(x) has type arguments because a
    // parenthesis follows, while a < b > c has none. What stands before decides too: after a value
    // a slash divides, so 6 to 11 in x = a / b / c is no RegExp, but after the equals sign it
    // starts one. A brace opens a block at the start of a statement and an object after an equals
    // sign. The else belongs to the inner if, at 7 to 24.
    const Case cases[] = {
        {expression, "{ a: 1, b }", "ObjectExpression", 0, 11, true},
        {expression, "go(1) && x.y", "CallExpression", 0, 5, true},
        {classItem, "static async *run(a) { yield a; }", "MethodDeclaration", 0, 33, true},
        {classItem, "#count = 0;", "PropertyDeclaration", 0, 11, true},
        {g::javascriptParser(), "(a, b) => a", "ArrowFunction", 0, 11, true},
        {g::javascriptParser(), "(a, b) => a", "VariableDefinition", 1, 2, true},
        {g::javascriptParser(), "(a, b)", "ParenthesizedExpression", 0, 6, true},
        {g::javascriptParser(), "(a, b)", "VariableDefinition", 1, 2, false},
        {g::javascriptParser(), "({a, b}) => a", "ObjectPattern", 1, 7, true},
        {g::javascriptParser(), "({a, b})", "ObjectExpression", 1, 7, true},
        {g::typescriptParser(), "f<T>(x)", "TypeArgList", 1, 4, true},
        {g::typescriptParser(), "a < b > c", "TypeArgList", 2, 7, false},
        {g::typescriptParser(), "a < b > c", "CompareOp", 2, 3, true},
        {g::typescriptParser(), "y = <any>x + 1", "PrefixCast", 4, 10, true},
        {g::typescriptParser(), "let f = <T>(x: T) => x", "ArrowFunction", 8, 22, true},
        {g::javascriptParser(), "x = a / b / c", "RegExp", 6, 11, false},
        {g::javascriptParser(), "x = /b/g", "RegExp", 4, 8, true},
        {g::javascriptParser(), "{ a: 1 }", "LabeledStatement", 2, 6, true},
        {g::javascriptParser(), "x = { a: 1 }", "ObjectExpression", 4, 12, true},
        {g::javascriptParser(), "if (a) if (b) c; else d;", "IfStatement", 7, 24, true},
        // a template string's text holds no comment; its interpolations may
        {g::javascriptParser(), "x = `/* a */ // b`", "BlockComment", 5, 12, false},
        {g::javascriptParser(), "x = `/* a */ // b`", "TemplateString", 4, 18, true},
        {g::javascriptParser(), "x = `a${b /* c */}`", "BlockComment", 10, 17, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const WebParse parsed = parseWith(c.parser, QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        // Unlike the operator test, a row that rules a node out must still parse without errors,
        // so the other reading has to be complete and not merely a failure of the first.
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_EQ(hasNode(parsed, c.parser, c.node, c.from, c.to), c.present) << parsed.tree(true);
    }
}

// Script files of this repository read whole without an error node.
TEST(JavaScriptGrammar, RepositoryScriptFiles) {
    // The path starts from this source file as the compiler was given it and goes up three
    // directories, to the one that holds stelvane_notes. Moving this file to another depth, or
    // running the test where the sources cannot be reached, breaks it.
    const QDir root = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../../.."));
    for (const char *name : {"bench/relay/node_forwarder/forwarder.js", "tools/wallet_own_send_check.mjs"}) {
        QFile f(root.filePath(QString::fromUtf8(name)));
        // A missing script fails the test and is not skipped, so renaming or removing one of the
        // listed files means changing the list as well.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(f.readAll());
        const WebParse parsed = parseWith(g::javascriptParser(), text);
        ASSERT_TRUE(parsed.code) << name;
        // The length is compared with the size of the decoded QString, not with the number of
        // bytes in the file, because parse positions count its characters. It shows that the tree
        // reaches the end of the file, which the error count alone does not say.
        EXPECT_EQ(parsed.code->length, text.size()) << name;
        EXPECT_EQ(parsed.errors(), 0) << name;
    }
}

} // namespace
} // namespace stelvane::notes::code::webtest
