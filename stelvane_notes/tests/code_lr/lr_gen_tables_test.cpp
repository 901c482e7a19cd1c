// Tables made by tools/lr_gen, run through the real parser: a small
// calculator grammar, infix operators settled by rank, and the JSON grammar against a table of valid and
// invalid texts (tools/lr_gen/lr_gen_test.py checks the same table against
// Python's own json module).

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/json.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/code_lr/fixtures/arith.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/dialects.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/glr.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/groups.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/infix.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/nested.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/params.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/prec.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/slashes.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/strings.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/words.g.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace stelvane::notes::code::lr {
namespace {

// The included file supplies the string literal for this constant. A directive needs a line of its
// own, which is why the semicolon stands alone after it. JsonValidityAgreesWithTheSampleTable
// splits the text into lines.
constexpr std::string_view kJsonSamples =
#include "stelvane_notes/tests/code_lr/json_samples.inc"
    ;

// The tables are turned into a parser on the first call and shared after that. Being a plain
// function, it can also stand in the term table below, where the parser is built only when its row
// is reached.
const LRParser &arithParser()
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::arithTables()));
    return parser;
}

// Built once on first use, like arithParser(), and likewise used through its address in the term
// table.
const LRParser &infixParser()
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::infixTables()));
    return parser;
}

// The hand-written pieces the words grammar names: text in angle brackets,
// all-caps words, and a tracker that counts shifted tokens.
TokenizerMap wordsTokenizers()
{
    return {{QStringLiteral("quoted"), std::make_shared<ExternalTokenizer>([](InputStream &input, Stack &) {
                 // Returning without accepting a token leaves the position to the other
                 // tokenizers, so text that does not start with "<" is read by the grammar's own
                 // tokens.
                 if (input.next() != '<')
                     return;
                 input.advance();
                 // next() is negative at the end of the text. Without that test an unclosed "<"
                 // would keep this loop running for good.
                 while (input.next() >= 0 && input.next() != '>')
                     input.advance();
                 // The loop stops at a ">" or at the end of the text, and only the first makes a
                 // token; an unclosed "<ab" yields none.
                 if (input.next() == '>') {
                     // Stepping over the ">" before accepting puts it inside the token, so "<a b>"
                     // is one Quoted from 0 to 5.
                     input.advance();
                     input.acceptToken(grammars::words_terms::Quoted);
                 }
             })}};
}

SpecializerMap wordsSpecializers()
{
    return {{QStringLiteral("shout"), [](const QString &word, Stack &) {
                 // A result of -1 means the word is not specialized. The length test keeps a
                 // single capital such as "A" a name, while "LOUD" equals its own upper case and
                 // becomes Shout.
                 return word.size() > 1 && word == word.toUpper() ? grammars::words_terms::Shout : -1;
             }}};
}

std::shared_ptr<const ContextTracker> wordsTracker()
{
    // The value starts at 0 and grows by one with each shift, whatever the term, stack or input.
    // It is not part of the printed trees, so the word tests show only that parsing works with a
    // tracker attached.
    return std::make_shared<ContextTracker>(ContextTracker{
        .start = ContextValue::integer(0),
        .shift = [](const ContextValue &c, int, Stack &, InputStream &) { return ContextValue::integer(c.toInt() + 1); },
    });
}

const LRParser &wordsParser()
{
    // The grammar names a tokenizer, a specializer and a tracker, and all three have to be passed;
    // TheRecordNamesTheHandWrittenPieces shows the error for each one left out.
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::wordsTables()), wordsTokenizers(),
                                                         wordsSpecializers(), wordsTracker());
    return parser;
}

// Parses the text and writes its tree as one line, with the range of each node when positions is
// set. A parse that gives no result within its steps becomes "<no result>", which differs from the
// expected trees and so fails the comparison instead of crashing.
std::string treeOf(const LRParser &parser, const QString &text, bool positions = false)
{
    Parse parse(parser, text);
    // The step limit grows with the text: 9 characters allow 1900 steps. The added 10 leaves 1000
    // steps for an empty text, which still has to be parsed to its end.
    ParsedCodeRef code = testing::parseAll(parse, 100 * (int(text.size()) + 10));
    return code ? testing::treeText(*code, positions) : std::string("<no result>");
}

TEST(LrGenTables, CalculatorTreesFollowTheGrammar)
{
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        // products bind tighter than sums, both lean left
        {"1 + 2 * 3", "Sum(Number,AddOp,Product(Number,MulOp,Number))"},
        {"1 - 2 - 3", "Sum(Sum(Number,AddOp,Number),AddOp,Number)"},
        {"(1 + 2) / x", "Product(Group((,Sum(Number,AddOp,Number),)),MulOp,Name)"},
        // optional and repeated arguments
        {"f()", "Call(Name,(,))"},
        {"max(1, e, 2.5)", "Call(Name,(,Number,Constant,Number,))"},
        // "pi" is the constant, though it also reads as a name; a longer
        // name that starts with it stays one name
        {"pi * r", "Product(Constant,MulOp,Name)"},
        {"pin * e", "Product(Name,MulOp,Constant)"},
        {"epi", "Name"},
        // skipped comments stay in the tree, spaces do not
        {"  7 # seven\n", "Number,Comment"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(arithParser(), QString::fromUtf8(c.text)), c.tree) << c.text;
    // The blanks at 0 and 5 lie outside the sum, so it runs from 1 to 5; the blank at 3 is inside
    // its range but has no node.
    EXPECT_EQ(treeOf(arithParser(), QStringLiteral(" 1+ 2 "), true),
              "Sum[1,5](Number[1,2],AddOp[2,3],Number[4,5])");
}

TEST(LrGenTables, CalculatorErrorsAreMarkedAndTheTextStaysCovered)
{
    // Missing operands, unclosed parentheses, a missing operator, an unknown character and an
    // empty text. None fits the grammar, yet each must still give a tree, with an error node in it
    // and a length equal to that of the text.
    for (const char *broken : {"1 +", "* 2", "f(1,", "(1 + 2", "1 2", "1 $ 2", ""}) {
        const QString text = QString::fromUtf8(broken);
        Parse parse(arithParser(), text);
        ParsedCodeRef code = testing::parseAll(parse, 100 * (int(text.size()) + 10));
        ASSERT_TRUE(code) << broken;
        EXPECT_NE(testing::treeText(*code).find("⚠"), std::string::npos) << broken;
        EXPECT_EQ(code->length, text.size()) << broken;
    }
}

TEST(LrGenTables, TermConstantsNameTheNodesTheParserKnows)
{
    // The generated constants and the node names come from the same tables but are used
    // separately, so this ties them together: the constant of a term must be the index of its
    // name.
    const struct {
        const LRParser &(*parser)();
        int term;
        const char *name;
    } cases[] = {
        {arithParser, grammars::arith_terms::Program, "Program"},
        {arithParser, grammars::arith_terms::Sum, "Sum"},
        {arithParser, grammars::arith_terms::Constant, "Constant"},
        {arithParser, grammars::arith_terms::Comment, "Comment"},
        {infixParser, grammars::infix_terms::Binary, "Binary"},
        {infixParser, grammars::infix_terms::Power, "Power"},
    };
    for (const auto &c : cases) {
        const QStringList &names = c.parser().nodeNames();
        // Stops before names.at() is reached with an index past the end of the list.
        ASSERT_LT(c.term, names.size()) << c.name;
        EXPECT_EQ(names.at(c.term).toStdString(), c.name);
    }
}

TEST(LrGenTables, WordsAreSpecializedExtendedAndReadByHand)
{
    // "let" is a keyword wherever it stands alone, while "run" is one only before its parentheses,
    // so the same word gives Run in "run()" and Name in "run x". "lettuce" and "runner" begin with
    // these words but are matched whole and stay names.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        // a replaced word is only the keyword, named after its word
        {"let a = b", "Let(let,Name,=,Name)"},
        // an extending word reads as the keyword where it fits, else as a name
        {"run()", "Call(Run,(,))"},
        {"run", "Name"},
        {"run x", "Name,Name"},
        // a word outside the tables stays a name
        {"lettuce runner", "Name,Name"},
        // the hand-written specializer and tokenizer
        {"LOUD quiet", "Shout,Name"},
        {"<two words> x", "Quoted,Name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(wordsParser(), QString::fromUtf8(c.text)), c.tree) << c.text;
    EXPECT_EQ(treeOf(wordsParser(), QStringLiteral("<a b>"), true), "Quoted[0,5]");
}

TEST(LrGenTables, TheRecordNamesTheHandWrittenPieces)
{
    // The record is read once and reused, as the three cases differ only in the pieces handed over
    // with it.
    const LRParserSpec record = grammars::recordOf(grammars::wordsTables());
    // Each row leaves out one piece and supplies the other two, so the message can only be about
    // the missing one.
    const struct {
        TokenizerMap tokenizers;
        SpecializerMap specializers;
        std::shared_ptr<const ContextTracker> tracker;
        const char *message;
    } cases[] = {
        {{}, wordsSpecializers(), wordsTracker(), "No tokenizer given for quoted"},
        {wordsTokenizers(), {}, wordsTracker(), "No specializer given for shout"},
        {wordsTokenizers(), wordsSpecializers(), nullptr, "The grammar names the context tracker counter"},
    };
    for (const auto &c : cases) {
        try {
            LRParser::deserialize(record, c.tokenizers, c.specializers, c.tracker);
            // Reached only when deserialize() returns normally, which would mean that a missing
            // piece went unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const notes::StateError &e) {
            EXPECT_EQ(e.sentence().toStdString(), c.message);
        }
    }
}

TEST(LrGenTables, OverlappingTokensReadByTheGroupOfTheirState)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::groupsTables()));
    // "12" is a Number and "ab" a Word on their own, but both are a Tag after "#". The state of
    // the parser decides which token is tried, so "7 #7" reads the same digit in two ways.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"12 ab", "Number,Word"},
        // after "#" the same texts are tags
        {"#12 #ab # a1", "Tagged(#,Tag),Tagged(#,Tag),Tagged(#,Tag)"},
        {"7 #7 x #x", "Number,Tagged(#,Tag),Word,Tagged(#,Tag)"},
        // outside a tag no tag is read: the mix splits
        {"a1", "Word,Number"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
}

TEST(LrGenTables, ALongerTokenDoesNotTakeTheTextOfOneItRunsOnFrom)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::slashesTables()));
    // In "/x/ / 2" the first slash stands where a value is due and opens a pattern. The pattern is
    // itself a value, so the slash after it divides.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        // after a value "/" divides, though "/ b /" reads as a pattern
        {"a / b / c;", "Division(Division(Name,/,Name),/,Name),;"},
        {"6 / 3;", "Division(Number,/,Number),;"},
        // where a value is due, "/" starts a pattern
        {"/a b/; /x/ / 2;", "Pattern,;,Division(Pattern,/,Number),;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
}

TEST(LrGenTables, ASkippedRuleNests)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::nestedTables()));
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"a /* x */ b", "Name,Comment,Name"},
        {"a /* b /* c */ d */ e", "Name,Comment(Comment),Name"},
        {"/**/ a /* * / */", "Comment,Name,Comment"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
    EXPECT_EQ(treeOf(parser, QStringLiteral("a /* b /* c */ d */ e"), true),
              "Name[0,1],Comment[2,19](Comment[7,14]),Name[20,21]");
    // unclosed or garbled comments still end the parse, the text covered
    std::mt19937 random(2027);
    // Whole comment marks lie beside single stars and slashes, so that joined pieces can also form
    // marks across their borders: "/" followed by "*" opens a comment.
    const char *pieces[] = {"a", " ", "/*", "*/", "*", "/", "b c"};
    std::vector<QString> texts{QStringLiteral("a /* b /* c */"), QStringLiteral("*/ a"), QStringLiteral("/*")};
    // Adds 200 texts of 0 to 11 pieces to the three fixed ones. The seed is fixed, so a failing
    // text comes back on the next run.
    for (int i = 0; i < 200; ++i) {
        QString text;
        for (int n = int(random() % 12); n > 0; --n)
            text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        texts.push_back(text);
    }
    // No tree is expected for these texts; what counts is that the parse ends within its steps and
    // covers the whole length.
    for (const QString &text : texts) {
        Parse parse(parser, text);
        ParsedCodeRef code = testing::parseAll(parse, 100 * (int(text.size()) + 10));
        ASSERT_TRUE(code) << text.toStdString();
        EXPECT_EQ(code->length, text.size()) << text.toStdString();
    }
}

TEST(LrGenTables, DialectsAllowTheirTokensWordsAndRules)
{
    // Stays as it is while each case derives its own parser from it, so no dialect carries over
    // from one row to the next.
    static const LRParser base = LRParser::deserialize(grammars::recordOf(grammars::dialectsTables()));
    // The same text changes meaning with the dialect: "unless x" is two names by default, but with
    // "loud" the word opens an Unless. Several dialects are given in one string with a blank
    // between them, and "loud typed" accepts what either of them allows.
    const struct {
        const char *dialect;
        const char *text;
        const char *tree; // nullptr: the text has an error in that dialect
    } cases[] = {
        {"", "let a = 1", "Let(let,Name,=,Number)"},
        {"", "let a: b = 1", nullptr},
        {"", "!a", nullptr},
        {"", "unless x", "Name,Name"},
        {"typed", "let a: b = 1", "Let(let,Name,TypeNote(Name),=,Number)"},
        {"typed", "!a", nullptr},
        {"loud", "!a unless x", "Yell(Bang,Name),Unless(unless,Name)"},
        {"loud", "let a: b = 1", nullptr},
        {"loud typed", "let a: b = 1 !c", "Let(let,Name,TypeNote(Name),=,Number),Yell(Bang,Name)"},
    };
    for (const auto &c : cases) {
        const LRParser parser = base.configure(QString::fromUtf8(c.dialect), std::nullopt);
        const std::string tree = treeOf(parser, QString::fromUtf8(c.text));
        // A text the dialect does not allow has no fixed tree, since its shape depends on error
        // recovery, so only the presence of an error node is checked.
        if (c.tree)
            EXPECT_EQ(tree, c.tree) << c.dialect << ": " << c.text;
        else
            EXPECT_NE(tree.find("⚠"), std::string::npos) << c.dialect << ": " << c.text << " -> " << tree;
    }
}

TEST(LrGenTables, ALocalGroupReadsInsideStrings)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::stringsTables()));
    // The quotes get no nodes of their own, so an empty string is a String without children. An
    // escaped quote is an Escape and does not end the string.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        // inside the quotes the local group reads; spaces are content there
        {"a \"b c\" d", "Name,String(Content),Name"},
        {"\"x\\\"y\"", "String(Content,Escape,Content)"},
        {"\"\"", "String"},
        {"\"\\n\\t\"", "String(Escape,Escape)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
    // The text has 8 characters: the opening quote at 0, "a b" from 1 to 4 with its blank, the
    // escape from 4 to 6, "c" at 6 and the closing quote at 7.
    EXPECT_EQ(treeOf(parser, QStringLiteral("\"a b\\\"c\""), true),
              "String[0,8](Content[1,4],Escape[4,6],Content[6,7])");
}

TEST(LrGenTables, MarkedAmbiguitiesSplitTheParse)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::glrTables()));
    // After "(a" both readings are still possible, so the parser has to follow both until the text
    // after the ")" rules one out. In "(a) (b) => c" the first parenthesis turns out to be a group
    // and the second the parameters of an arrow.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        // what follows the ")" tells a group from an arrow's parameters
        {"(a)", "Group((,Name,))"},
        {"(a) => b", "Arrow((,Params(Name),),=>,Name)"},
        {"(a) (b) => c", "Group((,Name,)),Arrow((,Params(Name),),=>,Name)"},
        // two names read both ways; the pair's dynamic precedence wins
        {"a b", "Pair(Name,Name)"},
        {"a", "Name"},
        {"(a) b c", "Group((,Name,)),Pair(Name,Name)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
    // The "a b" row above relies on this value: both readings of it are valid, and the 1 is what
    // puts Pair ahead of two single names.
    EXPECT_EQ(parser.dynamicPrecedence(grammars::glr_terms::Pair), 1);
}

TEST(LrGenTables, MarkedPositionsTakeNamedPrecedences)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::precTables()));
    // Operators and parentheses leave no nodes in this grammar, so the nesting alone shows the
    // precedence. "-1 * 2" has the Unary inside the Binary: the sign takes the 1 before the
    // product does.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"1 + 2 * 3;", "Statement(Binary(Number,Binary(Number,Number)))"},
        {"1 - 2 - 3;", "Statement(Binary(Binary(Number,Number),Number))"},
        {"-1 * 2;", "Statement(Binary(Unary(Number),Number))"},
        {"(1 + 2) / 3;", "Statement(Binary(Binary(Number,Number),Number))"},
        // the end of the text ends the last statement
        {"1; 2 * 3", "Statement(Number),Statement(Binary(Number,Number))"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
    // only the last statement may go without its ";"
    EXPECT_NE(treeOf(parser, QStringLiteral("1 2;")).find("⚠"), std::string::npos);
}

TEST(LrGenTables, RulesWithArgumentsAndInlineRules)
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::paramsTables()));
    // One rule for lists serves both Numbers and Names, with the kind of element as its argument.
    // A list may be empty, which gives "#[]" as a Numbers without children.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"#[1, 2] @[a] #[]", "Numbers(Number,Number),Names(Name),Numbers"},
        // each use is its own rule: numbers do not go in a list of names
        {"<1 2> <a b>", "Tuple(Number,Number),Tuple(Name,Name)"},
        {"(k: 3)", "Pair(Key(Name),Number)"},
        // a word given as an argument
        {"let x lettuce", "Let(let,Name),Name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
    // Each text puts an element of the wrong kind into a list or tuple, which must show as an
    // error rather than pass as the other kind.
    for (const char *broken : {"@[1]", "#[a]", "<1 a>"})
        EXPECT_NE(treeOf(parser, QString::fromUtf8(broken)).find("⚠"), std::string::npos) << broken;
}

TEST(LrGenTables, OperatorRanksSettleInfixExpressions)
{
    // This grammar has a single Binary rule for its operators, so the ranks alone decide the
    // nesting. "1 - 2 - 3" groups to the left and "2 ^ 3 ^ 2" to the right. Parentheses appear as
    // direct children of the Binary, with no group node around them.
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"1 + 2 * 3", "Binary(Number,AddOp,Binary(Number,MulOp,Number))"},
        {"1 * 2 + 3", "Binary(Binary(Number,MulOp,Number),AddOp,Number)"},
        // left and right associativity
        {"1 - 2 - 3", "Binary(Binary(Number,AddOp,Number),AddOp,Number)"},
        {"2 ^ 3 ^ 2", "Binary(Number,Power,Binary(Number,Power,Number))"},
        {"(1 + 2) * 3", "Binary((,Binary(Number,AddOp,Number),),MulOp,Number)"},
        {"1 < 2 + 3", "Binary(Number,CompareOp,Binary(Number,AddOp,Number))"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(infixParser(), QString::fromUtf8(c.text)), c.tree) << c.text;
}

// Garbled and long texts finish within a step bound proportional to their
// length and stay covered, whatever the grammar (a recovery that loops shows
// here).
TEST(LrGenTables, GarbledTextAlwaysFinishes)
{
    // The table below holds pointers to these parsers, so they need to be objects that outlive the
    // loop over it.
    static const LRParser groups = LRParser::deserialize(grammars::recordOf(grammars::groupsTables()));
    static const LRParser glr = LRParser::deserialize(grammars::recordOf(grammars::glrTables()));
    static const LRParser prec = LRParser::deserialize(grammars::recordOf(grammars::precTables()));
    static const LRParser params = LRParser::deserialize(grammars::recordOf(grammars::paramsTables()));
    static const LRParser slashes = LRParser::deserialize(grammars::recordOf(grammars::slashesTables()));
    static const LRParser strings = LRParser::deserialize(grammars::recordOf(grammars::stringsTables()));
    static const LRParser dialects =
        LRParser::deserialize(grammars::recordOf(grammars::dialectsTables())).configure(QStringLiteral("loud typed"));
    // The pieces are fragments of each grammar's own tokens, which reach deeper states than random
    // characters would. The calculator's list has "#" and a line break, so a comment can start and
    // also end within a text.
    const struct {
        const LRParser *parser;
        const char *pieces; // blank-separated
    } cases[] = {
        {&arithParser(), "1 + * ( ) , pi x # \n"},
        {&infixParser(), "1 ^ * + < ( )"},
        {&wordsParser(), "let run ( ) = < > LOUD a"},
        {&groups, "# 12 ab a1"},
        {&glr, "( ) => a b"},
        {&prec, "1 + - * / ( ) ;"},
        {&params, "# @ [ ] , < > ( ) : let 1 a"},
        {&slashes, "/ a 1 ; /x/"},
        {&strings, "\" \\ a"},
        {&dialects, "let a : = 1 ! unless"},
        {&grammars::jsonParser(), "{ } [ ] : , 1 \" true -"},
    };
    // One generator runs through all the cases, so adding or moving a case changes the texts of
    // those after it.
    std::mt19937 random(4099);
    for (const auto &c : cases) {
        const QStringList pieces = QString::fromUtf8(c.pieces).split(QLatin1Char(' '));
        for (int i = 0; i < 60; ++i) {
            QString text;
            // The first 50 texts of each grammar have 0 to 15 pieces, empty ones included; the
            // last 10 have 1500, long enough for a recovery whose cost grows faster than the text
            // to hit the step limit.
            const int count = i < 50 ? int(random() % 16) : 1500;
            for (int n = 0; n < count; ++n) {
                text += pieces[qsizetype(random() % pieces.size())];
                // About half the pieces are followed by a blank. The others run into the next one,
                // so that "pi" and "x" may become the single name "pix".
                if (random() % 2)
                    text += QLatin1Char(' ');
            }
            Parse parse(*c.parser, text);
            ParsedCodeRef code = testing::parseAll(parse, 100 * (int(text.size()) + 10));
            ASSERT_TRUE(code) << text.left(60).toStdString();
            EXPECT_EQ(code->length, text.size()) << text.left(60).toStdString();
        }
    }
}

TEST(LrGenTables, JsonValidityAgreesWithTheSampleTable)
{
    int checked = 0;
    for (size_t at = 0; at < kJsonSamples.size();) {
        size_t end = kJsonSamples.find('\n', at);
        // A last line without a line break ends with the text. at then moves one past the size,
        // which ends the loop.
        if (end == std::string_view::npos)
            end = kJsonSamples.size();
        const std::string_view line = kJsonSamples.substr(at, end - at);
        at = end + 1;
        // Skips blank lines. An entry needs its sign and the character after it, so a line of
        // exactly two characters passes and tests an empty text.
        if (line.size() < 2)
            continue;
        // A line with any other first character would be counted as invalid JSON below, so a slip
        // in the table stops the test here.
        ASSERT_TRUE(line[0] == '+' || line[0] == '-') << line;
        const bool valid = line[0] == '+';
        // The JSON text starts after the sign and one separating character: "+ [1]" gives "[1]".
        const QString text = QString::fromUtf8(line.data() + 2, qsizetype(line.size() - 2));
        const std::string tree = treeOf(grammars::jsonParser(), text);
        // The parser gives a tree for broken texts too, so a text counts as valid when its tree
        // has no error node.
        EXPECT_EQ(tree.find("⚠") == std::string::npos, valid) << text.toStdString() << " -> " << tree;
        ++checked;
    }
    // Without this an empty table would pass, since the loop would have checked nothing.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace stelvane::notes::code::lr
