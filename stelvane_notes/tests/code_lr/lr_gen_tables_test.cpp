// Tables made by tools/lr_gen, run through the real parser: a small
// calculator grammar, infix operators settled by rank, and the JSON grammar against a table of valid and
// invalid texts (tools/lr_gen/lr_gen_test.py checks the same table against
// Python's own json module).

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/json.h"
#include "stelvane_notes/tests/code_lr/fixtures/arith.g.h"
#include "stelvane_notes/tests/code_lr/fixtures/infix.g.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

#include <string_view>

namespace stelvane::notes::code::lr {
namespace {

constexpr std::string_view kJsonSamples =
#include "stelvane_notes/tests/code_lr/json_samples.inc"
    ;

const LRParser &arithParser()
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::arithTables()));
    return parser;
}

const LRParser &infixParser()
{
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::infixTables()));
    return parser;
}

std::string treeOf(const LRParser &parser, const QString &text, bool positions = false)
{
    Parse parse(parser, text);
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
        // "pi" is the constant, though it also reads as a name
        {"pi * r", "Product(Constant,MulOp,Name)"},
        // skipped comments stay in the tree, spaces do not
        {"  7 # seven\n", "Number,Comment"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(arithParser(), QString::fromUtf8(c.text)), c.tree) << c.text;
    EXPECT_EQ(treeOf(arithParser(), QStringLiteral(" 1+ 2 "), true),
              "Sum[1,5](Number[1,2],AddOp[2,3],Number[4,5])");
}

TEST(LrGenTables, CalculatorErrorsAreMarkedAndTheTextStaysCovered)
{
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
        ASSERT_LT(c.term, names.size()) << c.name;
        EXPECT_EQ(names.at(c.term).toStdString(), c.name);
    }
}

TEST(LrGenTables, OperatorRanksSettleInfixExpressions)
{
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

TEST(LrGenTables, JsonValidityAgreesWithTheSampleTable)
{
    int checked = 0;
    for (size_t at = 0; at < kJsonSamples.size();) {
        size_t end = kJsonSamples.find('\n', at);
        if (end == std::string_view::npos)
            end = kJsonSamples.size();
        const std::string_view line = kJsonSamples.substr(at, end - at);
        at = end + 1;
        if (line.size() < 2)
            continue;
        ASSERT_TRUE(line[0] == '+' || line[0] == '-') << line;
        const bool valid = line[0] == '+';
        const QString text = QString::fromUtf8(line.data() + 2, qsizetype(line.size() - 2));
        const std::string tree = treeOf(grammars::jsonParser(), text);
        EXPECT_EQ(tree.find("⚠") == std::string::npos, valid) << text.toStdString() << " -> " << tree;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace stelvane::notes::code::lr
