/*
 * Checks the LR parser on a small statement grammar: tree shapes, error recovery, step bounds,
 * checkpoints, resumed parses, snapshots and time budgets. Most tests drive a Parse to its end and
 * compare the printed tree with a string or with a fresh parse of the same text. Others go through
 * LrLanguage, where start gives a work object, work advances it and resume carries it over to
 * changed text. TrackedGrammar adds a second grammar with a tokenizer and a context tracker
 * written by hand. Random input comes from fixed seeds, so failures can be repeated.
 */
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::code::lr {
namespace {

using testing::miniParser;
using testing::miniTree;
using testing::parseAll;
using testing::treeText;

TEST(LrParse, ParsesStatements)
{
    struct Case {
        const char *text;
        const char *tree;
    };
    // Products bind tighter than sums, so in 1 + 2 * 3 the right operand is itself a
    // BinaryExpression. Equal operators group to the left, so in 1 - 2 - 3 the nested node comes
    // first.
    const Case cases[] = {
        {"", ""},
        {"let x = 1 + 2 * 3;",
         "LetStatement(let,VariableName,=,BinaryExpression(Number,ArithOp,BinaryExpression(Number,ArithOp,Number)),;)"},
        {"1 - 2 - 3;",
         "ExpressionStatement(BinaryExpression(BinaryExpression(Number,ArithOp,Number),ArithOp,Number),;)"},
        {"f(1, \"a\\\"b\"); // done",
         "ExpressionStatement(CallExpression(VariableName,ArgList((,Number,,,String(\",Escape,\"),))),;),LineComment"},
        {"{ /* inner */ { x; } }", "Block({,BlockComment,Block({,ExpressionStatement(VariableName,;),}),})"},
        {"(true);", "ExpressionStatement(ParenExpression((,Boolean(Boolean),)),;)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(miniTree(QString::fromUtf8(c.text)), c.tree) << c.text;
}

TEST(LrParse, PositionsAndSkippedTokensSitOutsideTheirNeighbours)
{
    // The comment after the statement's last token stays out of the statement.
    EXPECT_EQ(miniTree("x /* c */;", true), "ExpressionStatement[0,10](VariableName[0,1],BlockComment[2,9],;[9,10])");
    // A comment is no operator: the two numbers around it must not be joined into one expression.
    EXPECT_EQ(miniTree("1 /* c */ 2;", true).find("BinaryExpression"), std::string::npos);
    EXPECT_EQ(miniTree("{ x; } // end", true),
              "Block[0,6]({[0,1],ExpressionStatement[2,4](VariableName[2,3],;[3,4]),}[5,6]),LineComment[7,13]");
}

TEST(LrParse, OtherTopRule)
{
    // With SingleExpression on top a bare expression is a complete text, so the tree has no
    // ExpressionStatement and needs no closing semicolon. The nullopt leaves the dialect as it is.
    Parse parse(miniParser().configure(std::nullopt, QStringLiteral("SingleExpression")), QStringLiteral("a * (b)"));
    EXPECT_EQ(treeText(*parseAll(parse)), "BinaryExpression(VariableName,ArithOp,ParenExpression((,VariableName,)))");
}

TEST(LrParse, BrokenInputBecomesErrorNodes)
{
    struct Case {
        const char *text;
        const char *tree; // empty: only checked to finish with errors
    };
    // In the first case the missing name becomes an error inside a VariableName and the missing
    // value a bare error, so the statement keeps its shape.
    const Case cases[] = {
        {"let = ;", "LetStatement(let,VariableName(⚠),=,⚠,;)"},
        {"1 @ 2;", ""},
        {"(((", ""},
        {"}", ""},
        {"let x = ", ""},
        {"\"open", ""},
        {"1 +", ""},
        {")(", ""},
        {"{{{{", ""},
        {"let let let", ""},
        {"@", ""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        Parse parse(miniParser(), text);
        // These texts have at most 11 characters, so 10000 steps is a generous limit that only a
        // parse going round in circles would reach.
        ParsedCodeRef code = parseAll(parse, 10000);
        ASSERT_TRUE(code) << c.text;
        EXPECT_EQ(code->length, text.size()) << c.text;
        const std::string tree = treeText(*code);
        EXPECT_NE(tree.find("⚠"), std::string::npos) << c.text << " -> " << tree;
        if (*c.tree) {
            EXPECT_EQ(tree, c.tree);
        }
    }
}

TEST(LrParse, UnreadableCharacterIsDeletedAsOneErrorNode)
{
    // '@' is no token: recovery turns exactly that character into an error.
    EXPECT_EQ(
        miniTree("x;@y;", true),
        "ExpressionStatement[0,2](VariableName[0,1],;[1,2]),⚠[2,3],ExpressionStatement[3,5](VariableName[3,4],;[4,5])");
}

// Random and cut texts never crash, always finish, within a step bound
// proportional to their length, and cover the whole text.
TEST(LrParse, GarbledInputAlwaysFinishes)
{
    std::mt19937 random(4831);
    // Letters, digits and punctuation of the grammar are mixed with two characters it cannot read
    // here: @ is no token, and # belongs to a dialect that is off by default.
    const QString alphabet = QStringLiteral("ab1 ;=(){}\"\\+*/,\n#@");
    const QString program = QStringLiteral("let a = f(1, \"x\\\"y\") * (2 + b); { maybe c; /* d */ e; }\n");
    std::vector<QString> texts;
    for (int i = 0; i < 300; ++i) {
        QString t;
        const int length = int(random() % 200);
        for (int j = 0; j < length; ++j)
            t += alphabet[qsizetype(random() % alphabet.size())];
        texts.push_back(t);
    }
    // Every prefix, from the empty text to the whole program, so the end of the text falls once
    // inside each token and each open construct.
    for (int cut = 0; cut <= program.size(); ++cut)
        texts.push_back(program.left(cut));
    // Nearly valid programs: five characters are missing from three copies, so recovery has to
    // find its way back into sound text after each gap.
    for (int i = 0; i < 100; ++i) {
        QString t = program.repeated(3);
        for (int d = 0; d < 5; ++d)
            t.remove(qsizetype(random() % t.size()), 1);
        texts.push_back(t);
    }
    for (const QString &text : texts) {
        Parse parse(miniParser(), text);
        // Even the empty text gets 1000 steps, since the end of the text takes work too; 199
        // characters get 20900.
        ParsedCodeRef code = parseAll(parse, 100 * (int(text.size()) + 10));
        ASSERT_TRUE(code) << text.toStdString();
        EXPECT_EQ(code->length, text.size()) << text.toStdString();
    }
}

TEST(LrParse, DeepNestingFinishes)
{
    // Three kinds of depth: 3000 parentheses that all close, 5000 blocks left open until the text
    // ends, and a chain of 5000 additions whose tree nests to the left.
    const QString deep = QStringLiteral("(").repeated(3000) + QStringLiteral("1") + QStringLiteral(")").repeated(3000) +
                         QStringLiteral(";");
    const QString unclosed = QStringLiteral("{").repeated(5000);
    const QString chain = QStringLiteral("1") + QStringLiteral(" + 1").repeated(5000) + QStringLiteral(";");
    for (const QString &text : {deep, unclosed, chain}) {
        Parse parse(miniParser(), text);
        // The chain is the longest text with 20002 characters, which leaves it about ten steps for
        // each.
        ParsedCodeRef code = parseAll(parse, 200000);
        ASSERT_TRUE(code) << text.left(20).toStdString();
        EXPECT_EQ(code->length, text.size());
    }
}

// The test grammar whose statements may end at a line break, with a
// tracker that counts open blocks.
struct TrackedGrammar {
    static LRParser parser(ContextHashFn hash, bool strict = true)
    {
        // The tokenizer must be contextual because its answer depends on the stack, through
        // canShift, and not on the text alone.
        auto insertSemi = std::make_shared<ExternalTokenizer>(
            [](InputStream &input, Stack &stack) {
                const int next = input.next();
                // A statement may end at the end of the text (-1), before a closing brace, before
                // a line break or just after one. canShift keeps the token out where the grammar
                // has no use for it, as after an unfinished "a =". The input is not advanced, so
                // the token covers no characters.
                if ((next == -1 || next == '}' || next == '\n' || input.peek(-1) == '\n') &&
                    stack.canShift(fixtures::tracked_terms::insertSemi))
                    input.acceptToken(fixtures::tracked_terms::insertSemi);
            },
            TokenizerFlags{.contextual = true, .fallback = true});
        auto tracker = std::make_shared<ContextTracker>(ContextTracker{
            .start = ContextValue::integer(0),
            .shift =
                [](const ContextValue &depth, int term, Stack &, InputStream &) {
                    // Only shifts of terms 8 and 9 change the depth, by one up or down; any other
                    // shift returns the value it was given, so the hash stays the same.
                    if (term == 8)
                        return ContextValue::integer(depth.toInt() + 1);
                    if (term == 9)
                        return ContextValue::integer(depth.toInt() - 1);
                    return depth;
                },
            .hash = std::move(hash),
            .strict = strict,
        });
        // The grammar asks for its tokenizer by the name autoSemicolon and also names a tracker;
        // deserialize throws if either is not supplied.
        return LRParser::deserialize(fixtures::trackedSpec(), {{"autoSemicolon", insertSemi}}, {}, tracker);
    }

    // The hashes of the context records in the result, in text order.
    static std::vector<int> contextRecords(const ParsedCode &code)
    {
        std::vector<int> hashes;
        // The cursor starts behind the last record and walks backwards, so each hash is inserted
        // at the front to restore text order.
        RecordCursor c = code.cursor();
        while (!c.atStart()) {
            // A context record is told apart by its size field alone; its term field then holds a
            // hash and not a term.
            if (c.size() == record::kContextSize)
                hashes.insert(hashes.begin(), c.term());
            c.next();
        }
        return hashes;
    }
};

TEST(LrParse, HandWrittenTokenizerAndContextTracker)
{
    const LRParser byDepth = TrackedGrammar::parser([](const ContextValue &c) { return int(c.toInt()); });
    Parse parse(byDepth, QStringLiteral("a = 1\nb = c\n{ d = 2 }"));
    ParsedCodeRef code = parseAll(parse);
    EXPECT_EQ(treeText(*code), "Assign(Name,=,Number),Assign(Name,=,Name),Block({,Assign(Name,=,Number),})");
    // A record for the old hash at each change of depth, and one at the close.
    EXPECT_EQ(TrackedGrammar::contextRecords(*code), (std::vector<int>{0, 1, 0}));

    // Changes that keep the hash write no record; without strict, none at all.
    const LRParser flat = TrackedGrammar::parser([](const ContextValue &) { return 7; });
    Parse flatParse(flat, QStringLiteral("{ d = 2 }"));
    // The constant hash hides both changes of depth, so the single 7 is the record written at the
    // close.
    EXPECT_EQ(TrackedGrammar::contextRecords(*parseAll(flatParse)), (std::vector<int>{7}));
    const LRParser loose = TrackedGrammar::parser([](const ContextValue &c) { return int(c.toInt()); }, false);
    Parse looseParse(loose, QStringLiteral("{ d = 2 }"));
    EXPECT_TRUE(TrackedGrammar::contextRecords(*parseAll(looseParse)).empty());
}

// Each line combines a call, a string with an escape, a product, a block and a comment, so edits
// at random places hit many kinds of token. arg puts i in place of every %1 on the line, which
// gives each line its own names.
QString parseTestProgram(int statements)
{
    QString text;
    for (int i = 0; i < statements; ++i)
        text += QStringLiteral("let v%1 = f(%1, \"s\\\"%1\") * (a + %1); { maybe b%1; } // c\n").arg(i);
    return text;
}

TEST(LrParse, CheckpointsAndTheirReach)
{
    const QString text = parseTestProgram(120);
    Parse parse(miniParser(), text);
    ASSERT_TRUE(parseAll(parse));
    const auto &cps = parse.checkpoints();
    // The program has about 6900 characters, room for at most six checkpoints 1024 apart. The
    // check is fatal because cps[1] is read further down.
    ASSERT_GE(cps.size(), 3u);
    for (size_t i = 0; i < cps.size(); ++i) {
        // The first checkpoint is measured from the start of the text, so it too lies at 1024 or
        // later.
        EXPECT_GE(cps[i]->pos - (i ? cps[i - 1]->pos : 0), 1024);
        // checkpointBefore selects by reach and not by position: a checkpoint is found for a place
        // at its reach or later, but not one character earlier. An edit between pos and reach
        // therefore cannot use it.
        EXPECT_GE(cps[i]->reach, cps[i]->pos + 25);
        auto at = parse.checkpointBefore(cps[i]->reach);
        ASSERT_TRUE(at);
        if (i + 1 == cps.size() || cps[i + 1]->reach > cps[i]->reach) {
            EXPECT_EQ(at->first, cps[i]);
        }
        // The second part of the result lists the checkpoints up to and including the one found,
        // the same kind of list that Parse::resume takes below.
        EXPECT_EQ(at->second.size(), i + 1);
        auto before = parse.checkpointBefore(cps[i]->reach - 1);
        EXPECT_TRUE(!before || before->first != cps[i]);
    }
    // Before the first reach there is nothing to resume from.
    EXPECT_FALSE(parse.checkpointBefore(cps[0]->reach - 1));

    // A resumed parse stands at its checkpoint before its first step.
    auto resumed = Parse::resume(miniParser(), text, cps[1], {cps[0], cps[1]});
    EXPECT_EQ(resumed->minPos(), cps[1]->pos);
    ParsedCodeRef again = parseAll(*resumed);
    Parse fresh(miniParser(), text);
    EXPECT_EQ(treeText(*again, true), treeText(*parseAll(fresh), true));
}

// After each of many one-character edits the resumed parse gives the same
// tree, node for node and position for position, as a fresh parse.
TEST(LrParse, IncrementalReparseEqualsFreshParse)
{
    auto language = std::make_shared<LrLanguage>([] { return miniParser(); });
    std::mt19937 random(1931);
    const QString alphabet = QStringLiteral("ab1 ;=(){}\"\\+*/\n");
    QString text = parseTestProgram(60);
    CodeWorkRef work = language->start(text);
    work->work(text.size(), Budget::unlimited());
    int resumed = 0;
    for (int edit = 0; edit < 150; ++edit) {
        // The position may equal the size, so that an insert can also append. Deleting and
        // replacing need an existing character and do nothing in that case.
        const int at = int(random() % (text.size() + 1));
        switch (random() % 3) {
        case 0:
            text.insert(at, alphabet[qsizetype(random() % alphabet.size())]);
            break;
        case 1:
            if (at < text.size())
                text.remove(at, 1);
            break;
        default:
            if (at < text.size())
                text[at] = alphabet[qsizetype(random() % alphabet.size())];
        }
        auto *old = static_cast<LrWork *>(work.get());
        // Asked of the old parse before it is resumed: a checkpoint counts only if its reach ends
        // at or before the edit, where the text is still unchanged.
        if (old->parse().checkpointBefore(at))
            ++resumed;
        work = language->resume(work, text);
        work->work(text.size(), Budget::unlimited());
        // The work must be done before its parsed result is compared with a whole tree.
        ASSERT_TRUE(work->done());
        Parse fresh(miniParser(), text);
        ASSERT_EQ(treeText(*static_cast<LrWork *>(work.get())->parsed(), true), treeText(*parseAll(fresh), true))
            << "after edit " << edit << " at " << at;
    }
    // The text has about 3370 characters. If the first checkpoint reaches to about 1100, two
    // thirds of the random places lie behind it, so half of the 150 edits is a modest demand.
    EXPECT_GT(resumed, 75); // most edits reused a checkpoint
}

TEST(LrParse, SnapshotLeavesTheParseAlone)
{
    const QString text = parseTestProgram(40);
    Parse parse(miniParser(), text);
    for (int i = 0; i < 200; ++i)
        parse.advance();
    // These fields belong to the running parse, which goes on after the snapshot, so they must
    // come back with the values they had. The last check finishes the same parse to show that its
    // tree was not disturbed.
    const int big[] = {parse.bigStart, parse.bigSize, parse.bigCount};
    ParsedCodeRef shot = parse.snapshot();
    // The snapshot covers the text only as far as the parse has come.
    EXPECT_EQ(shot->length, parse.minPos());
    EXPECT_NE(treeText(*shot).find("LetStatement"), std::string::npos);
    EXPECT_EQ(parse.bigStart, big[0]);
    EXPECT_EQ(parse.bigSize, big[1]);
    EXPECT_EQ(parse.bigCount, big[2]);
    Parse fresh(miniParser(), text);
    EXPECT_EQ(treeText(*parseAll(parse), true), treeText(*parseAll(fresh), true));
}

TEST(LrParse, WorkStopsWhenTheBudgetIsSpent)
{
    auto language = std::make_shared<LrLanguage>([] { return miniParser(); });
    QString garbled = parseTestProgram(200);
    std::mt19937 random(77);
    // The literal has six characters, so the modulo keeps the index off its terminating zero.
    // Replacing keeps the length, so both texts have the same size.
    for (int i = 0; i < 400; ++i)
        garbled[qsizetype(random() % garbled.size())] = QLatin1Char("@)(\"{;"[random() % 6]);
    for (const QString &text : {parseTestProgram(200), garbled}) {
        CodeWorkRef work = language->start(text);
        EXPECT_EQ(work->parsedTo(), 0);
        EXPECT_FALSE(work->done());
        // A spent budget still lets the work make progress: 64 steps a call.
        work->work(text.size(), Budget(0));
        const int first = work->parsedTo();
        EXPECT_GT(first, 0);
        EXPECT_LT(first, text.size());
        work->work(text.size(), Budget(0));
        EXPECT_GT(work->parsedTo(), first);
        // Reading up to a position stops soon after it.
        work->work(first + 200, Budget::unlimited());
        EXPECT_GE(work->parsedTo(), first + 200);
        EXPECT_LT(work->parsedTo(), text.size());
        int calls = 0;
        // The cap of one call for each character turns a work that no longer advances into a
        // failed check instead of an endless loop.
        while (!work->done() && calls < text.size()) {
            work->work(text.size(), Budget(0));
            ++calls;
        }
        EXPECT_TRUE(work->done());
        EXPECT_EQ(work->parsedTo(), text.size());
    }
}

TEST(LrParse, BudgetLimits)
{
    // A budget made without a limit is not spent, a limit of zero is spent at once, and a large
    // limit is not yet spent just after it is made.
    EXPECT_FALSE(Budget().spent());
    EXPECT_FALSE(Budget::unlimited().limited());
    EXPECT_TRUE(Budget(0).spent());
    EXPECT_FALSE(Budget(60'000'000).spent());
    EXPECT_EQ(CodeWorkBudget::pauseMs, 32);
    EXPECT_EQ(CodeWorkBudget::buildLimitUs, 3000);
    EXPECT_EQ(CodeWorkBudget::sliceLimitUs, 4000);
}

} // namespace
} // namespace stelvane::notes::code::lr
