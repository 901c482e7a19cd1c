#include "stelvane_notes/src/editor/code/grammars/javascript.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.g.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;
namespace terms = grammars::javascript_terms;

// Whether the parse holds a node of that name over [from, to).
bool hasNode(const WebParse &parsed, const lr::LRParser &parser, const char *name, int from, int to) {
    return std::any_of(parsed.nodes.begin(), parsed.nodes.end(), [&](const ParsedNode &n) {
        return n.from == from && n.to == to && parser.nameOf(n.term) == QLatin1String(name);
    });
}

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
        bool present;
    };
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
        EXPECT_EQ(hasNode(parsed, c.parser, c.node, c.from, c.to), c.present) << parsed.tree(true);
    }
}

TEST(JavaScriptGrammar, SemicolonsAreInsertedAtLineBreaks) {
    // a line break before ++ ends the statement: the operator is prefix to b
    const WebParse incremented = parseWith(g::javascriptParser(), QStringLiteral("a\n++b"));
    EXPECT_EQ(incremented.tree(true),
              "ExpressionStatement[0,1](VariableName[0,1]),ExpressionStatement[2,5](UnaryExpression[2,5](ArithOp[2,4],"
              "VariableName[4,5]))");

    const QString text = QStringLiteral("function f() {\n  return\n  x\n}\nlet a = 1\nlet b = 2");
    const WebParse parsed = parseWith(g::javascriptParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
    const lr::LRParser &p = g::javascriptParser();
    // the return ends at its line; x is a statement of its own
    EXPECT_TRUE(parsed.has(p.term(QStringLiteral("ReturnStatement")), 17, 23)) << parsed.tree(true);
    EXPECT_TRUE(parsed.has(p.term(QStringLiteral("ExpressionStatement")), 26, 27));
    EXPECT_GT(parseWith(p, QStringLiteral("let a = 1 let b = 2")).errors(), 0);
    // comments and spaces after the line break keep it seen
    for (const char *seen :
         {"let a = 1\n/* c */ let b = 2", "let a = 1 // c\nlet b = 2", "let a = 1 /* c */\n  let b = 2",
          "let a = 1 /* c\n */ let b = 2", "f(function () { return 1 })"})
        EXPECT_EQ(parseWith(p, QString::fromUtf8(seen)).errors(), 0) << seen;
}

TEST(JavaScriptGrammar, HighlightRulesFollowTheParents) {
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
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes)
            << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(JavaScriptGrammar, JsxAndTypeHighlights) {
    const QString text = QStringLiteral("let x = <div a=\"b\"><Foo/>t</div>; type T = U");
    const WebParse parsed = parseWith(g::tsxParser(), text);
    ASSERT_EQ(parsed.errors(), 0) << parsed.tree(true);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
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
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("let a%1 = b%1++\n++c // d\nif (x?.y) { return\n  z } else f(`t${%1}`)\n").arg(i);
    expectEditsReparseAsFresh(g::javascriptParser(), text, QStringLiteral("\n +;{}()`/*?."));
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
    for (const lr::LRParser *parser : {&g::javascriptParser(), &g::typescriptParser()})
        expectBrokenTextsParse(*parser, text);
    expectBrokenTextsParse(
        g::tsxParser(),
        QStringLiteral("let x = <A b={1} c=\"d\">e {f} <g/></A>;\nfunction h<T>(t: T): T[] { return [t] }"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
