/*
 * Parses short texts with the test grammar and compares the class runs that come out with lists of
 * offsets counted by hand. The plain tests put a style table into a parser, build a finished tree
 * and hand it to highlightCode. The nesting tests go through LrLanguage instead: start a work, let
 * it parse under a budget, then ask it for spans, some of them with a recording language mounted
 * inside. Where runs are compared, both ways use the same collecting sink, which checks the shape
 * of a run as it arrives. The last test checks the language choice for script and style attributes
 * without parsing.
 */
#include "stelvane_notes/src/editor/code/lezer/highlight.h"
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/lezer/nesting.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::lr {
namespace {

namespace t = fixtures::mini_terms;

// A half-open range of text offsets with its classes separated by spaces. Equality compares the
// class string as it stands, so the same classes in another order count as a difference.
struct HlRun {
    int from, to;
    QString classes;
    bool operator==(const HlRun &o) const { return from == o.from && to == o.to && classes == o.classes; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of HlRun.
// Without it a failed comparison would print raw bytes instead of offsets and classes.
void PrintTo(const HlRun &r, std::ostream *os)
{
    *os << "(" << r.from << "," << r.to << "," << r.classes.toStdString() << ")";
}

using Runs = std::vector<HlRun>;
using Styles = std::map<int, std::vector<StyleRule>>;

// The styles go into a local copy of the spec, so one test's table does not reach another. A null
// top keeps the grammar's default top rule; the nested-run test passes SingleExpression to parse
// an expression with no statement around it.
LRParser highlightTestParser(Styles styles, std::optional<QString> top = std::nullopt)
{
    LRParserSpec record = fixtures::miniSpec();
    record.styles = std::move(styles);
    return LRParser::deserialize(record).configure(std::nullopt, top);
}

// The returned sink holds runs by reference, so the vector has to outlive it. Its checks also
// guard tests that do not compare the full list, such as the one on unfinished works, where an
// empty or unclassed run would otherwise pass unnoticed.
SpanEmit highlightTestCollect(Runs &runs)
{
    return [&runs](int from, int to, const QString &classes) {
        EXPECT_FALSE(classes.isEmpty());
        EXPECT_FALSE(classes.contains(QChar(1)));
        EXPECT_LT(from, to);
        runs.push_back({from, to, classes});
    };
}

// Parses to the end and highlights the tree directly, with no language or mount involved. The
// default end lies far past the test texts and relies on such ranges being accepted, which the
// clipping test checks with 400.
Runs highlightTestRuns(const LRParser &parser, const QString &text, int from = 0, int to = 1 << 30,
                       const QString &inherited = {})
{
    Parse parse(parser, text);
    ParsedCodeRef code = testing::parseAll(parse);
    Runs runs;
    highlightCode(*code, from, to, highlightTestCollect(runs), inherited);
    return runs;
}

TEST(LrHighlight, RuleModes)
{
    // Offsets once C++ has unescaped the literal: quote 0, a 1, backslash and n 2 to 4, b 4, quote
    // 5, semicolon 6. The String node is thus 0 to 6 and its Escape child 2 to 4.
    const QString text = QStringLiteral("\"a\\nb\";");
    const StyleRule escape{QStringLiteral("codeLiteral")};
    // The second member of a rule is its mode. With 0 the string covers its children: the Escape
    // rule is in the table but yields no run of its own.
    EXPECT_EQ(highlightTestRuns(
                  highlightTestParser({{t::String, {{QStringLiteral("codeString"), 0}}}, {t::Escape, {escape}}}), text),
              (Runs{{0, 6, "codeString"}}));
    // Normal: the string's own text between its children; the quotes have no rule.
    EXPECT_EQ(highlightTestRuns(
                  highlightTestParser({{t::String, {{QStringLiteral("codeString"), 2}}}, {t::Escape, {escape}}}), text),
              (Runs{{1, 2, "codeString"}, {2, 4, "codeLiteral"}, {4, 5, "codeString"}}));
    // Inherit: the children start from the string's classes.
    EXPECT_EQ(highlightTestRuns(
                  highlightTestParser({{t::String, {{QStringLiteral("codeString"), 1}}}, {t::Escape, {escape}}}), text),
              (Runs{{0, 2, "codeString"}, {2, 4, "codeString codeLiteral"}, {4, 6, "codeString"}}));
}

TEST(LrHighlight, RuleWithAPathMatchesOnlyInsideIt)
{
    // Both names are inside the call, but f is a direct child of CallExpression while x sits in
    // its ArgList. A path has to match the parents without a gap, so x is left to the second rule,
    // which has no path.
    const LRParser parser =
        highlightTestParser({{t::VariableName,
                              {{QStringLiteral("codeName"), 2, QStringList{QStringLiteral("CallExpression")}},
                               {QStringLiteral("codeProperty"), 2}}}});
    EXPECT_EQ(highlightTestRuns(parser, QStringLiteral("f(x);")), (Runs{{0, 1, "codeName"}, {2, 3, "codeProperty"}}));
    // A path is written from the outside in, and a null name matches one node of whatever kind.
    // This one asks for a LetStatement, then one node, then the name.
    const LRParser anyParent = highlightTestParser(
        {{t::VariableName, {{QStringLiteral("codeName"), 2, QStringList{QStringLiteral("LetStatement"), QString()}}}}});
    // Both names are direct children of the LetStatement, one level too shallow for the path.
    EXPECT_EQ(highlightTestRuns(anyParent, QStringLiteral("let a = b;")), Runs{});
    // The parentheses add the missing level, so b at 9 matches while a at 4 still does not.
    EXPECT_EQ(highlightTestRuns(anyParent, QStringLiteral("let a = (b);")), (Runs{{9, 10, "codeName"}}));
}

TEST(LrHighlight, InheritedClassesComeFirst)
{
    const LRParser parser = highlightTestParser(
        {{t::ArgList, {{QStringLiteral("codeType"), 1}}}, {t::Number, {{QStringLiteral("codeName")}}}});
    // The caller's class stands first, followed by those of the nodes from the outside in. ArgList
    // covers 1 to 4 with its parentheses, and mode 1 passes its class down to the number at 2. The
    // name f and the semicolon lie outside it and keep codeMeta alone.
    EXPECT_EQ(highlightTestRuns(parser, QStringLiteral("f(1);"), 0, 99, QStringLiteral("codeMeta")),
              (Runs{{0, 1, "codeMeta"},
                    {1, 2, "codeMeta codeType"},
                    {2, 3, "codeMeta codeType codeName"},
                    {3, 4, "codeMeta codeType"},
                    {4, 5, "codeMeta"}}));
}

TEST(LrHighlight, RangesClipAndEqualNeighboursMerge)
{
    const LRParser parser = highlightTestParser(
        {{t::kw_let, {{QStringLiteral("codeKeyword")}}}, {t::VariableName, {{QStringLiteral("codeName")}}}});
    // The word let is 0 to 3, abc is 4 to 7 and the number is at 10.
    const QString text = QStringLiteral("let abc = 1;");
    EXPECT_EQ(highlightTestRuns(parser, text, 5, 6), (Runs{{5, 6, "codeName"}}));
    // The start cuts let and the end cuts abc. The space at 3 has no class, so it belongs to
    // neither run.
    EXPECT_EQ(highlightTestRuns(parser, text, 1, 5), (Runs{{1, 3, "codeKeyword"}, {4, 5, "codeName"}}));
    // An empty range yields nothing, even though 6 lies inside abc.
    EXPECT_EQ(highlightTestRuns(parser, text, 6, 6), Runs{});
    // The number at 10 has no rule in this table, so nothing is left to emit after 8.
    EXPECT_EQ(highlightTestRuns(parser, text, 8, 400), Runs{});

    const LRParser literal = highlightTestParser({{t::Number, {{QStringLiteral("codeLiteral")}}},
                                                  {23, {{QStringLiteral("codeLiteral")}}},
                                                  {24, {{QStringLiteral("codeLiteral")}}} /* ArithOp */});
    // The two numbers and the operator are separate nodes, but equal classes on touching ranges
    // come out as one run.
    EXPECT_EQ(highlightTestRuns(literal, QStringLiteral("1+2;")), (Runs{{0, 3, "codeLiteral"}}));
}

// A code language that reads nothing and answers one run, recording what it
// was asked for.
class HighlightTestLanguage final : public CodeLanguage {
public:
    // Reports its text as parsed from the start, which is why work can be empty. The owner is a
    // plain pointer, so the language has to outlive its works; the tests see to that by holding it
    // in a shared pointer.
    struct Work final : CodeWork {
        const HighlightTestLanguage *owner;
        QString text;
        const CodeLanguage *language() const override { return owner; }
        int parsedTo() const override { return int(text.size()); }
        bool done() const override { return true; }
        void work(int, const Budget &) override {}
        void spans(int from, int to, const SpanEmit &sink, const Budget *) override
        {
            // Noted before clipping, so a test sees the very range it was asked for, in offsets of
            // the nested text.
            owner->asked.emplace_back(from, to);
            // Asked for 5 to 15 with a run of 0 to 100, this emits 5 to 15. A run that misses the
            // request gives a >= b and is dropped, since the collecting sink rejects empty runs.
            const int a = std::max(from, owner->run.from), b = std::min(to, owner->run.to);
            if (a < b)
                sink(a, b, owner->run.classes);
        }
    };
    CodeWorkRef start(const QString &text) const override
    {
        ++starts;
        auto w = std::make_shared<Work>();
        w->owner = this;
        w->text = text;
        return w;
    }
    CodeWorkRef resume(const CodeWorkRef &, const QString &text) const override
    {
        ++resumes;
        // Takes back in advance the start that the call below counts, so that starts stands for
        // works begun from nothing and a resume shows up in resumes alone.
        --starts;
        return start(text);
    }
    // In offsets of the nested text, not of the outer document. The default is empty and emits
    // nothing.
    HlRun run{0, 0, QString()};
    // These are mutable because start and resume are const and a work sees its owner through a
    // pointer to const.
    mutable std::vector<std::pair<int, int>> asked;
    mutable int starts = 0, resumes = 0;
};

TEST(LrHighlight, NestedRunsStaySeparateFromEqualOuterRuns)
{
    // Starting at SingleExpression lets the inner parser take the mounted "(b)" by itself, without
    // a statement around it.
    auto inner = std::make_shared<LrLanguage>([] {
        return highlightTestParser({{t::ParenExpression, {{QStringLiteral("codeName"), 0}}}},
                                   QStringLiteral("SingleExpression"));
    });
    auto outer = std::make_shared<LrLanguage>(
        [] {
            // The outer language gives x and the operator the same class as the inner one gives
            // the parentheses, so the runs that meet at 2 differ in nothing but their origin.
            return highlightTestParser({{t::VariableName, {{QStringLiteral("codeName")}}},
                                        {23, {{QStringLiteral("codeName")}}},
                                        {24, {{QStringLiteral("codeName")}}}});
        },
        [inner](LrWork &, int term, int, int, const RecordCursor *cursor) -> std::optional<Mount> {
            // A rule can also be called with a null cursor, so that is checked first. Leaving out
            // the ranges mounts the whole node, parentheses included.
            if (cursor && term == t::ParenExpression)
                return Mount{inner, std::nullopt};
            return std::nullopt;
        });
    const QString text = QStringLiteral("x*(b);");
    CodeWorkRef work = outer->start(text);
    work->work(text.size(), Budget::unlimited());
    Runs runs;
    work->spans(0, text.size(), highlightTestCollect(runs));
    // Touching runs with equal classes merge within one language, but not across the edge of a
    // mount: the node starts at 2, and the run breaks there.
    EXPECT_EQ(runs, (Runs{{0, 2, "codeName"}, {2, 5, "codeName"}}));
    EXPECT_TRUE(work->done());
}

TEST(LrHighlight, OverlayRangesMapIntoTheJoinedText)
{
    auto inner = std::make_shared<HighlightTestLanguage>();
    // Offsets in the joined text. The document ranges 10 to 20 and 30 to 40 become 0 to 10 and 10
    // to 20 there, so this run crosses the seam at 10.
    inner->run = {5, 15, QStringLiteral("codeString")};
    auto language = std::make_shared<LrLanguage>(
        [] {
            return highlightTestParser({{t::VariableName, {{QStringLiteral("codeName")}}}});
        },
        [inner](LrWork &, int, int, int, const RecordCursor *cursor) -> std::optional<Mount> {
            // The top node is asked about with a null cursor, as in the mountOn call below.
            // Declining the rest leaves one mount over the whole document.
            if (cursor)
                return std::nullopt;
            return Mount{inner, std::vector<std::pair<int, int>>{{10, 20}, {30, 40}}};
        });
    const QString text = QStringLiteral("aaaaaaaa; bbbbbbbbb; ccccccccc; ddddddddd; eeee;");
    CodeWorkRef work = language->start(text);
    work->work(text.size(), Budget::unlimited());
    auto *lr = static_cast<LrWork *>(work.get());
    Runs pieces;
    // Position 15 is 5 into the first range, and 35 is 5 into the second, which follows the 10
    // characters of the first: the request becomes 5 to 15. The answer is split at the seam and
    // mapped back to 15 to 20 and 30 to 35.
    lr->nested(*lr->mountOn(lr->parser().topTerm(), 0, int(text.size()), nullptr), 0, int(text.size()), 15, 35,
               QString(), highlightTestCollect(pieces));
    // Checked before the spans call below, which adds a request of its own.
    EXPECT_EQ(inner->asked, (std::vector<std::pair<int, int>>{{5, 15}}));
    EXPECT_EQ(pieces, (Runs{{15, 20, "codeString"}, {30, 35, "codeString"}}));
    Runs runs;
    work->spans(15, 35, highlightTestCollect(runs));
    // The outer text between the ranges keeps the outer language.
    EXPECT_EQ(runs, (Runs{{15, 20, "codeString"}, {21, 30, "codeName"}, {30, 35, "codeString"}}));
}

TEST(LrHighlight, WorksResumeAndReuseNestedWorks)
{
    auto inner = std::make_shared<HighlightTestLanguage>();
    // Makes languages with the same grammar and mount rule that are still separate objects. They
    // share inner, so its counters add up over both.
    auto makeLanguage = [&] {
        return std::make_shared<LrLanguage>([] { return highlightTestParser({}); },
                                            nodeMounter(QStringLiteral("String"), inner));
    };
    auto language = makeLanguage();
    auto other = makeLanguage();
    const QString text = QStringLiteral("x; \"abc\";");
    CodeWorkRef work = language->start(text);
    // With unchanged text the very same work comes back.
    EXPECT_EQ(language->resume(work, text), work);
    // A work belongs to the language that made it, so other begins afresh with nothing parsed.
    // This one is not run any further, and the count of nested starts below stays at 1.
    CodeWorkRef foreign = other->resume(work, text);
    EXPECT_NE(foreign, work);
    EXPECT_EQ(foreign->parsedTo(), 0);

    work->work(text.size(), Budget::unlimited());
    work->spans(0, text.size(), [](int, int, const QString &) {});
    EXPECT_EQ(inner->starts, 1);
    // An edit before the string: the nested work is found under its old key.
    CodeWorkRef edited = language->resume(work, QStringLiteral("xy; \"abc\";"));
    edited->work(99, Budget::unlimited());
    edited->spans(0, 99, [](int, int, const QString &) {});
    // The string has moved from 3 to 4 but its text is the same, so the nested work is taken over
    // as it is and neither counter moves.
    EXPECT_EQ(inner->starts, 1);
    EXPECT_EQ(inner->resumes, 0);
    // An edit inside it resumes the nested work.
    CodeWorkRef inside = language->resume(edited, QStringLiteral("xy; \"abXc\";"));
    inside->work(99, Budget::unlimited());
    inside->spans(0, 99, [](int, int, const QString &) {});
    EXPECT_EQ(inner->resumes, 1);
}

TEST(LrHighlight, SpansOfAnUnfinishedWorkUseTheSnapshot)
{
    auto language = std::make_shared<LrLanguage>([] {
        return highlightTestParser({{t::kw_let, {{QStringLiteral("codeKeyword")}}}});
    });
    QString text;
    // Long enough that the single work call below cannot reach the end.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("let a%1 = %1;\n").arg(i);
    CodeWorkRef work = language->start(text);
    // Even a budget of zero lets the parse get some way. The test needs just that: a position past
    // 0 and short of the end.
    work->work(0, Budget(0));
    const int parsed = work->parsedTo();
    ASSERT_GT(parsed, 0);
    ASSERT_LT(parsed, text.size());
    Runs runs;
    work->spans(0, text.size(), highlightTestCollect(runs));
    // Asking for spans must not push the parse on, even when the request runs past the parsed
    // part.
    EXPECT_EQ(work->parsedTo(), parsed);
    // An assertion that stops the test, because front and back are undefined on an empty vector.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front(), (HlRun{0, 3, "codeKeyword"}));
    EXPECT_LE(runs.back().to, parsed);
    Runs none;
    work->spans(5, 5, highlightTestCollect(none));
    EXPECT_TRUE(none.empty());
}

TEST(LrHighlight, OverlayRuleCollectsNodesInOrder)
{
    auto inner = std::make_shared<HighlightTestLanguage>();
    // Longer than the joined text of 4 + 5 characters, so whatever gets mounted carries the class
    // from end to end.
    inner->run = {0, 100, QStringLiteral("codeString")};
    auto language = std::make_shared<LrLanguage>([] { return highlightTestParser({}); },
                                                 overlayMounter(inner, {QStringLiteral("String")}));
    const QString text = QStringLiteral("f(\"ab\", x, \"cde\");");
    CodeWorkRef work = language->start(text);
    work->work(text.size(), Budget::unlimited());
    Runs runs;
    work->spans(0, text.size(), highlightTestCollect(runs));
    // The strings are 2 to 6 and 11 to 16 with their quotes. The commas and x between them stay
    // outside the overlay.
    EXPECT_EQ(runs, (Runs{{2, 6, "codeString"}, {11, 16, "codeString"}}));
    auto plain = std::make_shared<LrLanguage>([] { return highlightTestParser({}); },
                                              overlayMounter(inner, {QStringLiteral("String")}));
    // Without a String node nothing may be mounted; a mount over some text would show here as a
    // codeString run.
    CodeWorkRef without = plain->start(QStringLiteral("f(x);"));
    without->work(99, Budget::unlimited());
    Runs none;
    without->spans(0, 99, highlightTestCollect(none));
    EXPECT_TRUE(none.empty());
}

TEST(LrNesting, ScriptAndStyleLanguagesByAttributes)
{
    auto make = [] { return std::make_shared<HighlightTestLanguage>(); };
    // Seven separate objects, so comparing pointers tells which language was picked.
    const HtmlNesting::Languages langs{make(), make(), make(), make(), make(), make(), make()};
    const HtmlNesting nesting(langs);
    struct Case {
        HtmlNesting::Attributes attributes;
        // The expected language, null where nothing should be nested. The style cases below use
        // the same field.
        CodeLanguageRef script;
    };
    // A missing or empty type counts as JavaScript, and letter case does not matter. A type such
    // as text/template yields null instead of falling back to JavaScript, and JSON content goes to
    // the expression language.
    const Case scripts[] = {
        {{}, langs.javascript},
        {{{"type", "module"}}, langs.javascript},
        {{{"type", "Text/JavaScript"}}, langs.javascript},
        {{{"type", ""}}, langs.javascript},
        {{{"type", "text/template"}}, nullptr},
        {{{"type", "application/ld+json"}}, langs.expression},
        {{{"type", "importmap"}}, langs.expression},
        {{{"lang", "ts"}}, langs.typescript},
        {{{"type", "text/typescript"}}, langs.typescript},
        {{{"type", "text/babel"}}, langs.jsx},
        {{{"type", "text/jsx"}}, langs.jsx},
        {{{"type", "text/typescript-jsx"}}, langs.tsx},
    };
    // The message shows the first attribute's value. The empty case is tested first because
    // begin() must not be dereferenced there.
    for (const Case &c : scripts)
        EXPECT_EQ(nesting.script(c.attributes), c.script)
            << (c.attributes.empty() ? "" : c.attributes.begin()->second.toStdString());
    const Case styles[] = {
        {{}, langs.css},
        {{{"lang", "css"}}, langs.css},
        {{{"type", "text/css"}}, langs.css},
        {{{"type", "text/less"}}, nullptr},
        {{{"lang", "scss"}}, nullptr},
    };
    for (const Case &c : styles)
        EXPECT_EQ(nesting.style(c.attributes), c.script);
    EXPECT_TRUE(HtmlNesting::isEventAttribute(QStringLiteral("onclick")));
    EXPECT_TRUE(HtmlNesting::isEventAttribute(QStringLiteral("onbeforeunload")));
    // The prefix "on" is not enough; the rest has to make up a known event name.
    EXPECT_FALSE(HtmlNesting::isEventAttribute(QStringLiteral("onx")));
    EXPECT_FALSE(HtmlNesting::isEventAttribute(QStringLiteral("data-x")));
}

} // namespace
} // namespace stelvane::notes::code::lr
