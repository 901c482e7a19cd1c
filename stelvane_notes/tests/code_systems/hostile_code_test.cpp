// Every registered grammar over texts that took the runtime apart: skipped
// nodes inside real ones, garbage, deep nesting. A finished tree nests (each
// node's records inside its parent's), highlights to ordered runs, and is
// freed without running out of stack.
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/registry.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <climits>
#include <vector>

namespace stelvane::notes::code {
namespace {

QStringList lrLanguageNames() {
    QStringList out;
    for (const QString &name : registeredLanguages())
        if (dynamic_cast<lr::LrWork *>(languageNamed(name)->start(QString()).get())) out.push_back(name);
    return out;
}

std::shared_ptr<lr::LrWork> readWhole(const QString &language, const QString &text) {
    const CodeLanguageRef lang = languageNamed(language);
    EXPECT_TRUE(lang) << language.toStdString();
    if (!lang) return nullptr;
    auto work = std::dynamic_pointer_cast<lr::LrWork>(lang->start(text));
    work->work(INT_MAX, Budget());
    EXPECT_TRUE(work->done()) << language.toStdString();
    return work;
}

// Records that do not nest inside their parent's, or are malformed.
int misplacedRecords(lr::LrWork &work) {
    int bad = 0;
    std::vector<int> bounds;
    for (lr::RecordCursor c = work.cursor(); !c.atStart(); c.next()) {
        if (c.size() < 0) continue;
        while (!bounds.empty() && bounds.back() >= c.offset()) bounds.pop_back();
        const int bound = c.offset() - c.size();
        if (c.size() < 4 || c.size() % 4 || bound < 0 || c.start() > c.end() ||
            (!bounds.empty() && bound < bounds.back()))
            ++bad;
        if (c.size() > 4) bounds.push_back(bound);
    }
    return bad;
}

// The runs cover the text at most once, in order; false past a bound, so a
// walk that reads records again fails instead of filling memory.
bool runsInOrder(lr::LrWork &work, int length) {
    int end = 0, runs = 0;
    bool ordered = true;
    work.spans(0, length, [&](int from, int to, const QString &classes) {
        ordered = ordered && from >= end && from < to && to <= length && !classes.isEmpty() && ++runs <= length;
        end = to;
    });
    return ordered;
}

int recordEnd(lr::LrWork &work, const QString &name) {
    for (lr::RecordCursor c = work.cursor(); !c.atStart(); c.next())
        if (c.size() >= 0 && work.parser().nameOf(c.term()) == name) return c.end();
    return -1;
}

TEST(HostileCode, SkippedNodesStayOutsideTheNodesAroundThem) {
    struct Case {
        const char *language;
        const char *text;
    };
    const Case cases[] = {
        // A directive between a constructor's parameters and its initializers.
        {"C++", "class A {\n  A()\n#ifndef X\n    : c()\n#endif\n  {}\n};\n"},
        {"C++", "int f(int a)\n#if defined(X) && Y\n  const\n#endif\n;\n"},
        // Recovery inside a directive.
        {"C++", "int a = (1\n#if (x{ ]] +\n, 2);\n"},
        {"C", "struct s { int a;\n#pragma pack(\n int b; };\n"},
        {"YAML", "a: |\n  text\n"},
        {"YAML", "a: |2\n   text\nb: >-\n  folded\n"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        auto work = readWhole(QString::fromUtf8(c.language), text);
        ASSERT_TRUE(work);
        EXPECT_EQ(misplacedRecords(*work), 0) << c.text;
        EXPECT_TRUE(runsInOrder(*work, int(text.size()))) << c.text;
    }
    // The declarator ends at its parameters, before the directive.
    auto ctor = readWhole(QStringLiteral("C++"), QString::fromUtf8(cases[0].text));
    EXPECT_EQ(recordEnd(*ctor, QStringLiteral("FunctionDeclarator")), 15);
}

// A member the grammar cannot read costs errors on its own line only: the
// members after it are read as members again, though each begins with a name
// the tables read two ways (a type, a value) while recovery settles.
TEST(HostileCode, OneBadMemberSpoilsNoOther) {
    const QString text = QStringLiteral(
        "template <typename E> class F {\n"
        "  int i;\n"
        "public:\n"
        "  constexpr inline F(QFlags<E> f) : i(f.operator typename QFlags<E>::Int()) {}\n"
        "  inline F &operator&=(int mask) { i &= mask; return *this; }\n"
        "  inline F &operator&=(uint mask) { i &= mask; return *this; }\n"
        "  inline F &operator|=(F f) { i |= f.i; return *this; }\n"
        "};\n");
    const int badStart = int(text.indexOf(u"constexpr"));
    const int badEnd = int(text.indexOf(u'\n', badStart));
    auto work = readWhole(QStringLiteral("C++"), text);
    ASSERT_TRUE(work);
    int errors = 0;
    std::vector<int> definitions; // where each member function begins
    for (lr::RecordCursor c = work->cursor(); !c.atStart(); c.next()) {
        if (c.size() < 0) continue;
        if (c.term() == 0) {
            ++errors;
            EXPECT_TRUE(c.start() >= badStart && c.end() <= badEnd) << c.start() << "-" << c.end();
        }
        if (work->parser().nameOf(c.term()) == u"FunctionDefinition") definitions.insert(definitions.begin(), c.start());
    }
    EXPECT_GT(errors, 0);
    std::vector<int> members;
    for (qsizetype at = text.indexOf(u"inline F &"); at >= 0; at = text.indexOf(u"inline F &", at + 1))
        members.push_back(int(at));
    ASSERT_EQ(members.size(), 3u);
    for (int member : members)
        EXPECT_NE(std::find(definitions.begin(), definitions.end(), member), definitions.end()) << member;
    EXPECT_EQ(recordEnd(*work, QStringLiteral("ClassSpecifier")), int(text.lastIndexOf(u'}')) + 1);
}

// A header's leading directives come before any real content, so a stack
// split at a bare macro line (`__BEGIN_DECLS`, read as a macro and as a type)
// copies their records; the two readings are told apart by what each makes
// after the split, so the macro reading is not dropped for the copied ones
// before the struct shows the other wrong.
TEST(HostileCode, LeadingDirectivesDoNotDecideBetweenReadings) {
    QString text;
    for (int i = 0; i < 16; ++i) text += QStringLiteral("#define A%1 B%1\n").arg(i);
    text += QStringLiteral("__BEGIN_DECLS\n");
    for (int i = 0; i < 12; ++i) text += QStringLiteral("#define C%1 D%1\n").arg(i);
    text += QStringLiteral("struct s { int a; };\n");
    for (const char *language : {"C", "C++"}) {
        auto work = readWhole(QString::fromUtf8(language), text);
        ASSERT_TRUE(work);
        int errors = 0;
        for (lr::RecordCursor c = work->cursor(); !c.atStart(); c.next())
            if (c.size() >= 0 && c.term() == 0) ++errors;
        EXPECT_EQ(errors, 0) << language;
        // The macro line takes its line end.
        EXPECT_EQ(recordEnd(*work, QStringLiteral("Macro")), int(text.indexOf(u"#define C0"))) << language;
        EXPECT_EQ(recordEnd(*work, QStringLiteral("StructSpecifier")), int(text.indexOf(u'}')) + 1) << language;
    }
}

std::vector<int> nodeRecords(lr::LrWork &work) {
    std::vector<int> out;
    for (lr::RecordCursor c = work.cursor(); !c.atStart(); c.next())
        if (c.size() >= 0) out.insert(out.end(), {c.term(), c.start(), c.end(), c.size()});
    return out;
}

// Garbage of two kinds (any ASCII; brackets and operators between words) in
// every grammar: each finishes, nests and highlights in order, and a parse
// resumed after an edit near the end (past where recovery's allowance ran
// out) gives the tree of a fresh one.
TEST(HostileCode, GarbageInEveryGrammar) {
    QRandomGenerator random(41);
    QString ascii, soup;
    for (int i = 0; i < 64 * 1024; ++i) ascii += QChar(char16_t(random.bounded(1, 128)));
    const QStringList pieces = {QStringLiteral("x"), QStringLiteral("foo"), QStringLiteral("1"), QStringLiteral(" "),
                                QStringLiteral("\n"), QStringLiteral("#")};
    const QString punctuation = QStringLiteral("{}()[];,.<>=+-*&|!?:");
    while (soup.size() < 64 * 1024) {
        const int pick = int(random.bounded(int(pieces.size() + punctuation.size())));
        soup += pick < pieces.size() ? pieces[pick] : QString(punctuation[pick - pieces.size()]);
    }
    for (const QString &name : lrLanguageNames()) {
        for (const QString *text : {&ascii, &soup}) {
            auto work = readWhole(name, *text);
            ASSERT_TRUE(work);
            EXPECT_EQ(misplacedRecords(*work), 0) << name.toStdString();
            EXPECT_TRUE(runsInOrder(*work, int(text->size()))) << name.toStdString();
        }
        QString edited = soup;
        edited.insert(soup.size() - 100, QStringLiteral("(x"));
        auto resumed = std::dynamic_pointer_cast<lr::LrWork>(
            languageNamed(name)->resume(readWhole(name, soup), edited));
        resumed->work(INT_MAX, Budget());
        auto fresh = readWhole(name, edited);
        EXPECT_TRUE(nodeRecords(*resumed) == nodeRecords(*fresh)) << name.toStdString();
    }
}

// Deep nesting makes long chains of records and of contexts (open elements,
// flow levels); freeing them must not recurse once per level (a quarter of a
// million levels overflowed the stack).
TEST(HostileCode, DeepNestingIsFreedWithoutRecursion) {
    struct Case {
        const char *language;
        QString text;
    };
    const Case cases[] = {
        {"CSS", QString(1 << 18, u'[')},
        {"JSON", QString(1 << 18, u'[')},
        {"JavaScript", QString(1 << 18, u'(')},
        {"YAML", QString(1 << 17, u'[')},
        {"Python", QString(1 << 18, u'(')},
        {"HTML", QStringLiteral("<div>").repeated(1 << 18)},
        {"XML", QStringLiteral("<a>").repeated(1 << 18)},
    };
    for (const Case &c : cases) {
        auto work = readWhole(QString::fromUtf8(c.language), c.text);
        ASSERT_TRUE(work) << c.language;
        EXPECT_TRUE(runsInOrder(*work, int(c.text.size()))) << c.language;
        work.reset(); // the tree and its chains go here
    }
}

// Stream modes keep their open brackets as chains too: a quarter of a
// million unclosed lines is read, bounded and freed.
TEST(HostileCode, DeepStreamStatesAreBoundedAndFreed) {
    for (const char *language : {"Kotlin", "Ruby", "Crystal"}) {
        const QString text = QStringLiteral("{ (\n").repeated(1 << 18);
        CodeWorkRef work = languageNamed(QString::fromUtf8(language))->start(text);
        work->work(INT_MAX, Budget());
        EXPECT_TRUE(work->done()) << language;
        work.reset();
    }
}

} // namespace
} // namespace stelvane::notes::code
