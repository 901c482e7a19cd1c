/*
 * Checks how grammar tables are unpacked, validated and queried. Packed text is decoded into
 * number arrays, and deserialize turns a spec into a parser, refusing missing helpers and indexes
 * that lead outside the tables. configure derives parsers with another top rule or dialect from
 * the same tables. Besides the fixture grammars there is a two-state table written by hand, small
 * enough to follow each lookup number by number. The corruption test changes one value of good
 * tables at a time and expects a RangeError.
 */
#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::notes::code::lr {
namespace {

using fixtures::miniSpec;
using fixtures::trackedSpec;

// Gives the sentence of a thrown EditorError so that a test can compare its wording. Other
// exceptions pass through, and a call that throws nothing yields "<no error>", which matches none
// of the expected sentences.
QString tablesTestErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EditorError &e) {
        return e.sentence();
    }
    return QStringLiteral("<no error>");
}

TEST(LrTables, DecodesPackedNumbers)
{
    // The first packed number is the count of those that follow: R is 3 and O is 0, so RORO
    // announces three numbers and gives 0, 3, 0. In the same way P announces one, and ~ is 65535
    // in a single character.
    EXPECT_EQ(decodeArray16("RORO"), (std::vector<quint16>{0, 3, 0}));
    EXPECT_TRUE(decodeArray16("").empty());
    EXPECT_EQ(decodeArray16("P~"), (std::vector<quint16>{65535}));
    // The last value does not fit a signed 32-bit int, so the round trip also shows that wide
    // numbers stay unsigned.
    const std::vector<quint32> wide{0, 45, 46, 2115, 65535, 70000, 4000000000u};
    EXPECT_EQ(decodeArray32(testing::packNumbers(wide)), wide);
    // 16-bit arrays keep the low half, as the tables expect.
    EXPECT_EQ(decodeArray16(testing::packNumbers({70000})), (std::vector<quint16>{quint16(70000 - 65536)}));
}

TEST(LrTables, MalformedPackedTextIsARangeError)
{
    for (const char *text : {"PORO" /* one announced, two given */, "R!" /* ends inside a number */, "P\x01"})
        EXPECT_THROW(decodeArray16(text), RangeError) << text;
}

TEST(LrTables, DeserializeRefusesWiringThatDoesNotFit)
{
    auto tracker = std::make_shared<ContextTracker>();
    tracker->shift = [](const ContextValue &c, int, Stack &, InputStream &) { return c; };
    // Does nothing when run; deserialize only looks for it by name.
    auto semi = std::make_shared<ExternalTokenizer>([](InputStream &, Stack &) {});
    EXPECT_EQ(tablesTestErrorOf([&] { LRParser::deserialize(trackedSpec(), {}, {}, tracker); }),
              "No tokenizer given for autoSemicolon");
    EXPECT_EQ(tablesTestErrorOf([&] {
                  LRParser::deserialize(trackedSpec(), {{"autoSemicolon", semi}});
              }),
              "The grammar names the context tracker trackDepth");
    // The check works both ways: a tracker is also refused when the grammar names none, and the
    // sentence then ends in null.
    EXPECT_EQ(tablesTestErrorOf([&] { LRParser::deserialize(miniSpec(), {}, {}, tracker); }),
              "The grammar names the context tracker null");
    LRParserSpec external = miniSpec();
    // Turns the first specializer into one that must be supplied under the name keywords, which
    // the calls below leave out.
    external.specializers[0] = SpecializerSpec{.external = QStringLiteral("keywords"), .term = 40};
    EXPECT_EQ(tablesTestErrorOf([&] { LRParser::deserialize(external); }), "No specializer given for keywords");
    EXPECT_THROW(LRParser::deserialize(external), StateError);
    EXPECT_NO_THROW(LRParser::deserialize(trackedSpec(), {{"autoSemicolon", semi}}, {}, tracker));
}

TEST(LrTables, ConfigureSharesTablesAndChecksTopRule)
{
    const LRParser &base = testing::miniParser();
    EXPECT_EQ(base.topTerm(), fixtures::mini_terms::Program);
    // configure returns a new parser and leaves its receiver alone. Both use the same decoded
    // tables, so a variant does not need them decoded again.
    const LRParser single = base.configure(std::nullopt, QStringLiteral("SingleExpression"));
    EXPECT_EQ(single.topTerm(), fixtures::mini_terms::SingleExpression);
    EXPECT_TRUE(single.sharesTables(base));
    EXPECT_EQ(base.topTerm(), fixtures::mini_terms::Program); // the receiver is unchanged
    EXPECT_EQ(tablesTestErrorOf([&] { base.configure(std::nullopt, QStringLiteral("Nope")); }),
              "Invalid top rule name Nope");
    EXPECT_THROW(base.configure(std::nullopt, QStringLiteral("Nope")), RangeError);
}

TEST(LrTables, DialectsSwitchTermsOff)
{
    const LRParser &base = testing::miniParser();
    // The dialect's offset points to a list of terms in the data, and the first entry is a term
    // that needs this dialect. An end mark here would mean an empty list and nothing to test.
    const int hash = base.tables().data[size_t(miniSpec().dialects[0].offset)];
    ASSERT_NE(hash, seq::kEnd);
    EXPECT_FALSE(base.dialect().allows(hash));
    EXPECT_TRUE(base.dialect().allows(fixtures::mini_terms::Number));

    // Names are separated by blanks, and those the grammar does not know are passed over without
    // an error. With ext on, disabled is null and no term is refused.
    const LRParser ext = base.configure(QStringLiteral("nothing ext other"));
    EXPECT_TRUE(ext.dialect().flags[0]);
    EXPECT_EQ(ext.dialect().disabled, nullptr);
    // Naming no dialect switches ext off again, whereas nullopt keeps the present choice while the
    // top rule changes.
    EXPECT_FALSE(ext.configure(QString()).dialect().flags[0]);
    EXPECT_TRUE(ext.configure(std::nullopt, QStringLiteral("SingleExpression")).dialect().flags[0]);

    // The dialect's token is refused while it is off.
    EXPECT_EQ(testing::miniTree("#1;"), "⚠,ExpressionStatement(Number,;)");
    Parse on(ext, QStringLiteral("#1;"));
    EXPECT_EQ(testing::treeText(*testing::parseAll(on)), "HashStatement(Number,;)");
}

TEST(LrTables, NamesAndTermNumbers)
{
    LRParserSpec record = miniSpec();
    QStringList names;
    names << QStringLiteral("⚠");
    for (int i = 1; i < 40; ++i)
        names << QStringLiteral("N%1").arg(i);
    const QByteArray utf8 = names.join(QLatin1Char(' ')).toUtf8();
    // nodeNames is a view into utf8, so the byte array must live until the record has been
    // decoded.
    record.nodeNames = std::string_view(utf8.constData(), size_t(utf8.size()));
    record.repeatNodeCount = 3;
    const LRParser p = LRParser::deserialize(record);
    // The 40 names take terms 0 to 39 and the three repeat terms follow as 40 to 42, which makes
    // 42 the last node and 43 the end of the text. Repeat terms have no name, so 41 gives an empty
    // string.
    EXPECT_EQ(p.maxNode(), 42);
    EXPECT_EQ(p.minRepeatTerm(), 40);
    EXPECT_EQ(p.eofTerm(), 43);
    EXPECT_EQ(p.nameOf(41), QString());

    const LRParser &mini = testing::miniParser();
    EXPECT_EQ(mini.nameOf(-1), QString());
    EXPECT_EQ(mini.nameOf(5000), QString());
    EXPECT_EQ(mini.nameOf(0), QStringLiteral("⚠"));
    EXPECT_EQ(mini.term(QStringLiteral("LetStatement")), fixtures::mini_terms::LetStatement);
    EXPECT_EQ(mini.term(QStringLiteral("NoSuchNode")), -1);
}

// Two states by hand: state 0 shifts term 5 to state 1 and takes a
// reduction of term 7 for every other terminal; its skip list shifts 9.
LRParserSpec tablesTestHandSpec(std::string &states, std::string &data, std::string &gotos)
{
    const quint32 reduce7 = 0x10007;
    // Each state takes six numbers; the second and third say where its action list and its skip
    // list start in the data. State 0 has them at 0 and 7, while both lists of state 1 start at
    // 12, directly on an end mark, and so are empty.
    states = testing::packNumbers({0, 0, 7, 0, 0, 0, /* state 1 */ 0, 12, 12, 0, 0, 0});
    // An entry is a term followed by the low and the high half of its action, and 0xFFFF ends a
    // list. A 2 after the end mark means that the action behind it serves every other terminal; a
    // 0 means there is none. The reduction 0x10007 is thus written as 7, 1.
    data = testing::packNumbers({5, 1, 0, 0xFFFF, 2, reduce7 & 0xFFFF, reduce7 >> 16, 9, 1, 0, 0xFFFF, 0, 0xFFFF, 0});
    // goto: 8 terms; term 7: a group from state 0 to state 1, then a last
    // group with no sources leading to state 0.
    std::vector<quint32> g{8};
    // One offset for each of the 8 terms. With the count in front they fill indexes 0 to 8, so all
    // of them point to the groups starting at 9.
    for (int t = 0; t < 8; ++t)
        g.push_back(9);
    // A group opens with twice the number of its source states, plus 1 if it is the last, followed
    // by the target and the sources. So 2, 1, 0 leads from state 0 to state 1, and 1, 0 is the
    // last group, with target 0 and no sources.
    for (quint32 n : {2u, 1u, 0u, 1u, 0u})
        g.push_back(n);
    gotos = testing::packNumbers(g);
    LRParserSpec record;
    // The record refers to the caller's strings, which is why they are passed in: they must live
    // until it is decoded.
    record.states = states;
    record.stateData = data;
    record.gotoTable = gotos;
    record.nodeNames = "⚠ A B";
    record.maxTerm = 9;
    record.topRules = {{QStringLiteral("A"), 0, 1}};
    record.tokenPrec = 12;
    return record;
}

TEST(LrTables, ActionQueries)
{
    std::string states, data, gotos;
    const LRParser p = LRParser::deserialize(tablesTestHandSpec(states, data, gotos));
    // The plain number 1 is a shift to state 1, read from the first entry of state 0.
    EXPECT_EQ(p.hasAction(0, 5), 1);
    // Every other terminal gets the reduction, before the skip list is read.
    EXPECT_EQ(p.hasAction(0, 6), 0x10007);
    EXPECT_EQ(p.hasAction(0, 9), 0x10007);
    EXPECT_EQ(p.hasAction(1, 5), 0);
    EXPECT_EQ(p.nextStates(0), (std::vector<int>{5, 1}));
    EXPECT_TRUE(p.validAction(0, 1));
    EXPECT_FALSE(p.validAction(0, 0x10007)); // an action for every other terminal is not listed

    EXPECT_EQ(p.getGoto(0, 7), 1);
    // State 1 is not a source in the first group, so the strict lookup finds nothing. The loose
    // one accepts the target of the last group whatever the state.
    EXPECT_EQ(p.getGoto(1, 7, false), -1);
    EXPECT_EQ(p.getGoto(1, 7, true), 0);
    EXPECT_EQ(p.getGoto(0, 8), -1); // past the terms with gotos
}

// Each corruption of real tables must be refused when they are decoded.
TEST(LrTables, CorruptTablesAreARangeError)
{
    const LRParserSpec good = miniSpec();
    std::vector<quint32> states = decodeArray32(good.states);
    std::vector<quint16> data = decodeArray16(good.stateData);
    std::vector<quint16> gotos = decodeArray16(good.gotoTable);
    std::vector<quint16> tokens = decodeArray16(good.tokenData);
    auto widen = [](const std::vector<quint16> &v) { return std::vector<quint32>(v.begin(), v.end()); };

    struct Corruption {
        const char *what;
        std::function<void(LRParserSpec &, std::vector<std::string> &)> apply;
    };
    const std::vector<Corruption> cases{
        {"action list index past the data",
         [&](LRParserSpec &s, std::vector<std::string> &keep) {
             auto st = states;
             // The second number of state 0 is the start of its action list, here moved behind the
             // end of the data.
             st[1] = quint32(data.size() + 10);
             keep.push_back(testing::packNumbers(st));
             s.states = keep.back();
         }},
        {"shift to a state that does not exist",
         [&](LRParserSpec &s, std::vector<std::string> &keep) {
             auto d = widen(data);
             const size_t first = states[1];
             // The first action is overwritten below, so the list must have one; otherwise the
             // write would hit its end mark instead.
             ASSERT_NE(d[first], 0xFFFFu);
             d[first + 1] = 60000; // low half of the first action of state 0
             d[first + 2] = 0;
             keep.push_back(testing::packNumbers(d));
             s.stateData = keep.back();
         }},
        {"goto target past the states",
         [&](LRParserSpec &s, std::vector<std::string> &keep) {
             auto g = widen(gotos);
             // g[1] is where the groups of term 0 start, and the number after a group's opening
             // one is its target state.
             g[g[1] + 1] = 60000;
             keep.push_back(testing::packNumbers(g));
             s.gotoTable = keep.back();
         }},
        {"goto table cut short",
         [&](LRParserSpec &s, std::vector<std::string> &keep) {
             auto g = widen(gotos);
             g.resize(g.size() / 2);
             keep.push_back(testing::packNumbers(g));
             s.gotoTable = keep.back();
         }},
        {"token edge to a state past the automaton",
         [&](LRParserSpec &s, std::vector<std::string> &keep) {
             auto t = widen(tokens);
             t[t[1] + 2] = quint32(tokens.size() + 5); // target of state 0's first edge
             keep.push_back(testing::packNumbers(t));
             s.tokenData = keep.back();
         }},
        {"cut state record",
         [&](LRParserSpec &s, std::vector<std::string> &keep) {
             auto st = states;
             // States come in records of six numbers, so dropping one leaves the last record
             // incomplete.
             st.pop_back();
             keep.push_back(testing::packNumbers(st));
             s.states = keep.back();
         }},
        {"dialect list past the data",
         [&](LRParserSpec &s, std::vector<std::string> &) { s.dialects[0].offset = int(data.size()) + 3; }},
        {"precedence list past the data",
         [&](LRParserSpec &s, std::vector<std::string> &) { s.tokenPrec = int(data.size()); }},
        {"top rule in no state", [&](LRParserSpec &s, std::vector<std::string> &) { s.topRules[0].state = 100000; }},
        {"no top rule", [&](LRParserSpec &s, std::vector<std::string> &) { s.topRules.clear(); }},
    };
    for (const Corruption &c : cases) {
        LRParserSpec record = good;
        std::vector<std::string> keep;
        // keep holds the packed text that the record refers to, so it has to outlive the
        // deserialize call. With room for four strings reserved, adding one does not move those
        // already there.
        keep.reserve(4);
        c.apply(record, keep);
        EXPECT_THROW(LRParser::deserialize(record), RangeError) << c.what;
    }
    // The unchanged tables must still decode, or the refusals above would say nothing about the
    // single changed value.
    EXPECT_NO_THROW(LRParser::deserialize(good));
}

} // namespace
} // namespace stelvane::notes::code::lr
