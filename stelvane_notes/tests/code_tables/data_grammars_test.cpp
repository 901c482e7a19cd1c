// The JSON, WebAssembly text and Java grammars: their parser values, keyword
// tables and highlight rules on real parses.

#include "stelvane_notes/src/editor/code/grammars/java.h"
#include "stelvane_notes/src/editor/code/grammars/json.h"
#include "stelvane_notes/src/editor/code/grammars/wast.g.h"
#include "stelvane_notes/src/editor/code/grammars/wast.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

// The word's stored value in the grammar's first keyword table, -1 when absent.
int dataGrammarsWord(const lr::LRParserSpec &record, const char *word) {
    return record.specializers.at(0).table->value(QString::fromUtf8(word), -1);
}

// The classes of the first occurrence of piece in text.
QString dataGrammarsClassesOf(const WebParse &parsed, const QString &text, const char *piece, int occurrence = 0) {
    int at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = text.indexOf(QString::fromUtf8(piece), at + 1);
    EXPECT_GE(at, 0) << piece;
    return classesAt(parsed, at, at + int(qstrlen(piece)));
}

TEST(DataGrammars, ParserValuesAndRecords) {
    EXPECT_EQ(&g::jsonParser(), &g::jsonParser());
    EXPECT_EQ(g::jsonParser().topTerm(), 1);
    EXPECT_EQ(g::wastParser().topTerm(), g::wast_terms::Module);
    EXPECT_EQ(g::javaParser().topTerm(), 3);
    // the second top rule is in the record; no parser value picks it
    EXPECT_EQ(g::javaParser().configure(std::nullopt, QStringLiteral("ClassContent")).topTerm(), 193);
    EXPECT_FALSE(g::jsonParser().hasContext());
    EXPECT_FALSE(g::javaParser().hasContext());
    EXPECT_EQ(g::jsonSpec().styles.size(), 12u);
    EXPECT_EQ(g::wastSpec().styles.size(), 9u);
    EXPECT_EQ(g::javaSpec().styles.size(), 91u);
}

TEST(DataGrammars, KeywordTables) {
    const lr::LRParserSpec &wast = g::wastSpec();
    ASSERT_EQ(wast.specializers.size(), 1u);
    EXPECT_EQ(wast.specializers[0].term, g::wast_terms::Keyword);
    EXPECT_EQ(wast.specializers[0].table->size(), 12);
    for (const char *type : {"anyref", "dataref", "eqref", "externref", "i31ref", "funcref", "i8", "i16", "i32", "i64",
                             "f32", "f64"})
        EXPECT_EQ(dataGrammarsWord(wast, type), g::wast_terms::Type * 2) << type;
    EXPECT_EQ(dataGrammarsWord(wast, "module"), -1);

    const lr::LRParserSpec &java = g::javaSpec();
    ASSERT_EQ(java.specializers.size(), 1u);
    EXPECT_EQ(java.specializers[0].term, 230);
    EXPECT_EQ(java.specializers[0].table->size(), 62);
    const std::pair<const char *, int> words[] = {
        {"true", 34},     {"false", 34},  {"null", 42},     {"int", 48},       {"boolean", 48}, {"class", 76},
        {"instanceof", 236}, {"package", 290}, {"finally", 378}, {"open", 265}, {"module", 267}, {"var", 323},
    };
    for (const auto &[word, value] : words)
        EXPECT_EQ(dataGrammarsWord(java, word), value) << word;
    EXPECT_EQ(dataGrammarsWord(java, "goto"), -1);
}

TEST(DataGrammars, JsonKeysAndValuesFromOneStringToken) {
    const QString text = QStringLiteral("{\"key\": \"value\", \"n\": [1.5e3, true, false, null]}");
    const WebParse parsed = parseWith(g::jsonParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"key\""), QStringLiteral("codeProperty"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"value\""), QStringLiteral("codeString"));
    for (const char *literal : {"1.5e3", "true", "false", "null"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, literal), QStringLiteral("codeLiteral")) << literal;
    for (const char *mark : {"{", "[", ":", ",", "]", "}"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, mark), QStringLiteral("codePunctuation")) << mark;
}

TEST(DataGrammars, WastValueTypesAreTypes) {
    const QString text =
        QStringLiteral(";; add\n(module (func $add (param i32 f64) (result i64) (; note ;) \"s\" 42))");
    const WebParse parsed = parseWith(g::wastParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    for (const char *type : {"i32", "f64", "i64"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, type), QStringLiteral("codeType")) << type;
    for (const char *keyword : {"module", "func", "param", "result"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, keyword), QStringLiteral("codeKeyword")) << keyword;
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "$add"), QString());
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, ";; add"), QStringLiteral("codeComment"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "(; note ;)"), QStringLiteral("codeComment"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"s\""), QStringLiteral("codeString"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "42"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "("), QStringLiteral("codePunctuation"));
}

// A module as the text format's reference writes them: folded and flat
// instructions, hexadecimal and float literals, escapes in data strings.
TEST(DataGrammars, WastModuleParsesWithoutErrors) {
    const QString text = QStringLiteral(
        "(module $m\n"
        "  (type $t (func (param i32 i32) (result i32)))\n"
        "  (import \"env\" \"log\" (func $log (param f64)))\n"
        "  (memory (export \"mem\") 1)\n"
        "  (data (i32.const 0x10) \"hi\\n\\00\\u{1F600}\")\n"
        "  (global $g (mut f32) (f32.const -0x1.8p+3))\n"
        "  (func $f (type $t) (local $x i64)\n"
        "    local.get 0\n"
        "    i32.const 1_000\n"
        "    i32.add ;; flat\n"
        "    (if (result i32) (i32.eqz (local.get 1))\n"
        "      (then (i32.const 0)) (else (f64.const +inf) drop (i32.const -7)))\n"
        "    drop)\n"
        "  (export \"f\" (func $f)))\n");
    const WebParse parsed = parseWith(g::wastParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "0x10"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "-0x1.8p+3"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "+inf"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "1_000"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"hi\\n\\00\\u{1F600}\""), QStringLiteral("codeString"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "f32", 0), QStringLiteral("codeType"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "i32.add"), QStringLiteral("codeKeyword"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "$log"), QString());
}

TEST(DataGrammars, JavaNamesKeywordsAndWordsThatStayIdentifiers) {
    const QString text = QStringLiteral(
        "package p;\n"
        "public class A extends B {\n"
        "  // note\n"
        "  int run(String s) { var module = s.length(); return module > 0 ? 1 : 0; }\n"
        "}\n");
    const WebParse parsed = parseWith(g::javaParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    for (const char *keyword : {"package", "public", "class", "extends", "var", "return"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, keyword), QStringLiteral("codeKeyword")) << keyword;
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "A"), QStringLiteral("codeName")); // Definition
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "run"), QStringLiteral("codeName"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "int"), QStringLiteral("codeType"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "// note"), QStringLiteral("codeComment"));
    // "module" extends the identifier: here it is a variable, not the keyword
    EXPECT_NE(dataGrammarsClassesOf(parsed, text, "module"), QStringLiteral("codeKeyword"));
    EXPECT_NE(dataGrammarsClassesOf(parsed, text, "module", 1), QStringLiteral("codeKeyword"));
    // an identifier outside a method name gets no tag of its own
    const int object = int(text.indexOf(QStringLiteral("s.length")));
    EXPECT_EQ(classesAt(parsed, object, object + 1), QString());
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "length"), QStringLiteral("codeName"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
