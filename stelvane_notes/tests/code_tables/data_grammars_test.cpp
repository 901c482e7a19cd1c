// The JSON, WebAssembly text and Java grammars: their parser values, keyword
// tables and highlight rules on real parses.

#include "stelvane_notes/src/editor/code/grammars/java.g.h"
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
    // The fallback of -1 cannot be mistaken for a stored value, since those are term * 2 or term *
    // 2 + 1 and so not negative.
    return record.specializers.at(0).table->value(QString::fromUtf8(word), -1);
}

// The classes of the first occurrence of piece in text.
QString dataGrammarsClassesOf(const WebParse &parsed, const QString &text, const char *piece, int occurrence = 0) {
    // Starting at -1 makes the first search begin at index 0. A later pass begins one past the
    // previous match, so occurrence 1 means the second match, and matches inside longer words
    // count too.
    int at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = text.indexOf(QString::fromUtf8(piece), at + 1);
    // A non-fatal check, because the ASSERT macros return without a value and cannot stand in a
    // function that returns a QString. The piece is printed so that a failing loop shows which
    // word was missing.
    EXPECT_GE(at, 0) << piece;
    // qstrlen counts UTF-8 bytes while the position is in UTF-16 units, so the two agree just for
    // ASCII pieces. For "key" with its quotes in the JSON text below, at is 1 and the range runs
    // from 1 to 6.
    return classesAt(parsed, at, at + int(qstrlen(piece)));
}

TEST(DataGrammars, ParserValuesAndRecords) {
    // Compares addresses, not contents: repeated calls must hand back the same parser object.
    EXPECT_EQ(&g::jsonParser(), &g::jsonParser());
    // Term 1 is JsonText, the name right after the error node. The other two grammars are compared
    // with their generated constants.
    EXPECT_EQ(g::jsonParser().topTerm(), 1);
    EXPECT_EQ(g::wastParser().topTerm(), g::wast_terms::Module);
    EXPECT_EQ(g::javaParser().topTerm(), g::java_terms::Program);
    // the second top rule is in the record; no parser value picks it
    EXPECT_EQ(g::javaParser().configure(std::nullopt, QStringLiteral("ClassContent")).topTerm(),
              g::java_terms::ClassContent);
    EXPECT_FALSE(g::jsonParser().hasContext());
    EXPECT_FALSE(g::javaParser().hasContext());
    // Fixed counts catch a style entry that is added or dropped even when no parse below reaches
    // it, so a deliberate change to the rules has to update them.
    EXPECT_EQ(g::jsonSpec().styles.size(), 12u);
    EXPECT_EQ(g::wastSpec().styles.size(), 9u);
    // (Java's count of styled node types belongs to other tables; GrammarStyles checks ours by name)
}

// A stored value packs a term and a flag: term * 2 when the word replaces the general term, plus 1
// when it merely extends it and the general reading stays possible. In the WebAssembly table Type
// is term 8, so "i32" is stored as 16, and 16 >> 1 gives 8 back.
TEST(DataGrammars, KeywordTables) {
    const lr::LRParserSpec &wast = g::wastSpec();
    // Fatal because the next lines index entry 0. It also means that the helper, which reads just
    // the first table, sees every word of the grammar.
    ASSERT_EQ(wast.specializers.size(), 1u);
    // The tokenizer first reads such a word as Keyword, and the table then turns the value types
    // into Type.
    EXPECT_EQ(wast.specializers[0].term, g::wast_terms::Keyword);
    // The loop below looks up twelve different words, so together with this size it proves that
    // the table holds nothing else.
    EXPECT_EQ(wast.specializers[0].table->size(), 12);
    for (const char *type :
         {"anyref", "dataref", "eqref", "externref", "i31ref", "funcref", "i8", "i16", "i32", "i64", "f32", "f64"})
        EXPECT_EQ(dataGrammarsWord(wast, type), g::wast_terms::Type * 2) << type;
    // An instruction or section word has no entry and therefore stays a plain Keyword, which the
    // highlighting checks further down rely on.
    EXPECT_EQ(dataGrammarsWord(wast, "module"), -1);

    const lr::LRParserSpec &java = g::javaSpec();
    ASSERT_EQ(java.specializers.size(), 1u);
    EXPECT_EQ(java.specializers[0].term, g::java_terms::identifier);
    // The list below samples twelve of these 62 words, so this size is what notices a change among
    // the rest.
    EXPECT_EQ(java.specializers[0].table->size(), 62);
    namespace jt = g::java_terms;
    // The even values replace the identifier outright. "open", "module" and "var" carry the extra
    // 1, so they can still serve as ordinary names where the grammar allows one.
    const std::pair<const char *, int> words[] = {
        {"true", jt::BooleanLiteral * 2},      {"false", jt::BooleanLiteral * 2},  {"null", jt::kw_null * 2},
        {"int", jt::PrimitiveType * 2},        {"boolean", jt::PrimitiveType * 2}, {"class", jt::kw_class * 2},
        {"instanceof", jt::kw_instanceof * 2}, {"package", jt::kw_package * 2},    {"finally", jt::kw_finally * 2},
        {"open", jt::kw_open * 2 + 1},         {"module", jt::kw_module * 2 + 1},  {"var", jt::kw_var * 2 + 1},
    };
    for (const auto &[word, value] : words)
        EXPECT_EQ(dataGrammarsWord(java, word), value) << word;
    // Java reserves "goto", but the table has no entry for it, so it is read as a plain
    // identifier.
    EXPECT_EQ(dataGrammarsWord(java, "goto"), -1);
}

TEST(DataGrammars, JsonKeysAndValuesFromOneStringToken) {
    // Keys and values are spelled alike, so their different classes must come from where the
    // string stands in the tree, not from its text.
    const QString text = QStringLiteral("{\"key\": \"value\", \"n\": [1.5e3, true, false, null]}");
    const WebParse parsed = parseWith(g::jsonParser(), text);
    // Fatal, because the checks after it read from this parse.
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    // The quotes belong to the piece, so they are checked as part of the property name too.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"key\""), QStringLiteral("codeProperty"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"value\""), QStringLiteral("codeString"));
    for (const char *literal : {"1.5e3", "true", "false", "null"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, literal), QStringLiteral("codeLiteral")) << literal;
    // No string in the text contains one of these marks, so the first match is real punctuation:
    // the colon is found at index 6 and the comma at 15.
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
    // Identifiers have no style of their own. A null QString compares equal to an empty one, so
    // either result passes.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "$add"), QString());
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, ";; add"), QStringLiteral("codeComment"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "(; note ;)"), QStringLiteral("codeComment"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"s\""), QStringLiteral("codeString"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "42"), QStringLiteral("codeLiteral"));
    // The first parenthesis is the one before "module", at index 7, just after the line comment
    // and its newline. The one that opens the block comment comes later and belongs to the
    // comment.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "("), QStringLiteral("codePunctuation"));
}

// A module as the text format's reference writes them: folded and flat
// instructions, hexadecimal and float literals, escapes in data strings.
TEST(DataGrammars, WastModuleParsesWithoutErrors) {
    const QString text = QStringLiteral("(module $m\n"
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
    // The piece starts at the minus sign, so the sign is checked as part of the literal. The value
    // is a hexadecimal float: 1.5 times 2 to the power 3, negated, is -12.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "-0x1.8p+3"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "+inf"), QStringLiteral("codeLiteral"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "1_000"), QStringLiteral("codeLiteral"));
    // The doubled backslashes are C++ escapes; the parser sees single ones. The escapes inside the
    // string are expected to add no class of their own.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "\"hi\\n\\00\\u{1F600}\""), QStringLiteral("codeString"));
    // The first match is the bare type in "(mut f32)". The next one is the start of "f32.const",
    // which is an instruction.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "f32", 0), QStringLiteral("codeType"));
    // The word table matches whole words, so a dotted instruction stays a keyword although it
    // begins with the name of a type.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "i32.add"), QStringLiteral("codeKeyword"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "$log"), QString());
}

// A class the standard compiler accepts (checked with javac): generics with
// bounds and wildcards, lambdas, casts, method references, arrays,
// try-with-resources, enums with bodies, labels, switch, a text block.
TEST(DataGrammars, JavaCompilableClassParsesWithoutErrors) {
    // A raw string passes backslashes through untouched, so the Java character literals reach the
    // parser as written, with '\n' still a backslash and a letter.
    const QString text = QStringLiteral(R"java(package demo.app;

import java.util.*;
import java.util.function.Function;
import static java.lang.Math.max;

@SuppressWarnings({"unchecked", "rawtypes"})
public final class Sample<T extends Comparable<T>> implements Iterable<T>, Cloneable {
    private static final long LIMIT = 0x7fff_ffffL;
    protected int[] counts = new int[10], more = {1, 2, 3};
    private final Map<String, List<Integer>> index = new HashMap<>();
    volatile double ratio = .5e-3d;
    char c = '\n', q = '\'';
    String block = """
        Hello "there"
        """;

    enum Mode { FAST, SLOW("s") { @Override public String toString() { return "slow"; } }; Mode() {} Mode(String s) {} }

    interface Visitor<R> { R visit(Object o); default int weight() { return 1; } }

    public Sample() { this(0); }

    Sample(int n) { super(); counts[0] = n; }

    @Override
    public Iterator<T> iterator() { return Collections.<T>emptyList().iterator(); }

    static <K, V extends List<? super K>> int size(Map<K, V> m) throws IllegalStateException {
        int total = 0;
        outer:
        for (Map.Entry<K, V> e : m.entrySet()) {
            for (int i = 0, j = 10; i < j; i++, j--) {
                if (i % 2 == 0 && !(j < 3 || j >= 8)) continue outer; else total += i << 2 >> 1 >>> 1;
            }
        }
        return total > 0 ? total : -1;
    }

    Object run(Object o) throws Exception {
        var list = new ArrayList<String>();
        List<String> names = list;
        Function<String, Integer> len = String::length;
        Runnable r = () -> System.out.println("x");
        Comparator<String> cmp = (a, b) -> a.compareTo(b);
        String s = (String) o;
        int k = (int) ratio + (s.length()) * 2;
        if (o instanceof String str && !str.isEmpty()) { k++; }
        try (var in = new java.io.StringReader(s); java.io.Reader other = in) {
            k += in.read();
        } catch (java.io.IOException | RuntimeException ex) {
            throw new IllegalStateException(ex);
        } finally {
            k--;
        }
        switch (k) {
            case 1: case 2: k = 0; break;
            case -1: { return null; }
            default: k <<= 1;
        }
        synchronized (this) { k ^= 3; }
        do { k /= 2; } while (k > 1);
        assert k >= 0 : "negative";
        int[][] grid = new int[3][];
        Object anon = new Object() { @Override public int hashCode() { return 7; } };
        Class<?> type = int[].class;
        return names.isEmpty() ? len.apply(s) : grid.length + max(k, 1) + counts.length;
    }
}
)java");
    const WebParse parsed = parseWith(g::javaParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "0x7fff_ffffL"), QStringLiteral("codeLiteral"));
    // The piece is four characters once C++ has read it: quote, backslash, quote, quote. Character
    // literals share the class of strings.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "'\\''"), QStringLiteral("codeString"));
    // Occurrence 0 is the declared type of the index field. Occurrence 1 is the tail of "HashMap",
    // so this range begins inside a longer type name.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "Map", 1), QStringLiteral("codeType"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "size"), QStringLiteral("codeName"));
    // The first match is the label before the loop, not its use after "continue".
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "outer"), QStringLiteral("codeInfo"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "instanceof"), QStringLiteral("codeKeyword"));
}

// Block comments nest: the outer one ends at its own ";)".
TEST(DataGrammars, WastBlockCommentsNest) {
    const QString text = QStringLiteral("(module (; a (; b ;) c; (x) ;) (func))");
    const WebParse parsed = parseWith(g::wastParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    // The depth goes to 1, then 2 at "(; b", and back to 1 at the first ";)". The lone ";" and the
    // "(x)" leave it unchanged, and the last ";)" closes the comment. If the first ";)" ended it,
    // the rest would be read as code.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "(; a (; b ;) c; (x) ;)"), QStringLiteral("codeComment"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "func"), QStringLiteral("codeKeyword"));
}

TEST(DataGrammars, JavaNamesKeywordsAndWordsThatStayIdentifiers) {
    const QString text = QStringLiteral("package p;\n"
                                        "public class A extends B {\n"
                                        "  // note\n"
                                        "  int run(String s) { var module = s.length(); return module > 0 ? 1 : 0; }\n"
                                        "}\n");
    const WebParse parsed = parseWith(g::javaParser(), text);
    ASSERT_TRUE(parsed.code);
    EXPECT_EQ(parsed.errors(), 0) << parsed.tree();
    // "var" is here although its table entry merely extends the identifier: before a declared name
    // the keyword reading is the one that fits.
    for (const char *keyword : {"package", "public", "class", "extends", "var", "return"})
        EXPECT_EQ(dataGrammarsClassesOf(parsed, text, keyword), QStringLiteral("codeKeyword")) << keyword;
    // The search is case-sensitive, so it passes over the small letters in "package" and "class"
    // and lands on the class name.
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "A"), QStringLiteral("codeName")); // Definition
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "run"), QStringLiteral("codeName"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "int"), QStringLiteral("codeType"));
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "// note"), QStringLiteral("codeComment"));
    // "module" extends the identifier: here it is a variable, not the keyword
    EXPECT_NE(dataGrammarsClassesOf(parsed, text, "module"), QStringLiteral("codeKeyword"));
    // The first match is the declaration after "var", this one the use after "return", so both
    // positions of the variable are covered.
    EXPECT_NE(dataGrammarsClassesOf(parsed, text, "module", 1), QStringLiteral("codeKeyword"));
    // an identifier outside a method name gets no tag of its own
    const int object = int(text.indexOf(QStringLiteral("s.length")));
    // The helper cannot find this variable by its one letter, as the first "s" is in "class". The
    // position is taken from the longer text and just its first character is checked.
    EXPECT_EQ(classesAt(parsed, object, object + 1), QString());
    EXPECT_EQ(dataGrammarsClassesOf(parsed, text, "length"), QStringLiteral("codeName"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
