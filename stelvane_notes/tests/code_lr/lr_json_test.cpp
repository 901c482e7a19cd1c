/*
 * Parses JSON with the generated tables and compares the resulting trees, printed as text, with
 * expected strings. One shared parser serves all the tests, directly or through an LrLanguage. In
 * the printed form children follow their node in brackets, and with positions on every node also
 * shows its start and end. The last test edits one long text step by step and requires each
 * resumed parse to equal a fresh one.
 */
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/json.g.h"
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::code::lr {
namespace {

// The JSON grammar's generated tables as a record (JSON has no hand-written parts).
const LRParser &jsonTestParser()
{
    // Built on the first call and kept for the whole run, so the tables are decoded once.
    static const LRParser parser = LRParser::deserialize(grammars::recordOf(grammars::jsonTables()));
    return parser;
}

std::string jsonTestTree(const QString &text, bool positions = false)
{
    Parse parse(jsonTestParser(), text);
    // The step limit grows with the text, so a parse that stops making progress ends in "<no
    // result>" instead of hanging. The 2 characters of "[]" get 100 * (2 + 10) = 1200 steps.
    ParsedCodeRef code = testing::parseAll(parse, 100 * (int(text.size()) + 10));
    return code ? testing::treeText(*code, positions) : std::string("<no result>");
}

TEST(LrJson, ParsesRealJson)
{
    EXPECT_EQ(jsonTestTree(QStringLiteral("{\"a\": [1, true, null], \"b\": \"x\\\"y\"}")),
              "Object({,Property(PropertyName,:,Array([,Number,,,True,,,Null,])),,,Property(PropertyName,:,String),})");
    // The blanks on both sides belong to no node: the six characters of the number start at 1 and
    // end at 7.
    EXPECT_EQ(jsonTestTree(QStringLiteral(" -1.5e3 "), true), "Number[1,7]");
    EXPECT_EQ(jsonTestTree(QStringLiteral("[]"), true), "Array[0,2]([[0,1],][1,2])");
    // Broken input still covers the text, with error nodes.
    for (const char *broken : {"{\"a\": }", "[1, 2", "{,}", "\"open", "tru", "]]]"}) {
        const std::string tree = jsonTestTree(QString::fromUtf8(broken));
        EXPECT_NE(tree.find("⚠"), std::string::npos) << broken << " -> " << tree;
    }
}

// Around a fault the rest keeps its nodes: keys stay keys, values stay values.
TEST(LrJson, BrokenJsonKeepsItsPieces)
{
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"{\"a\": 1, \"b\": }", "Object({,Property(PropertyName,:,Number),,,Property(PropertyName,:,⚠),})"},
        {"{\"a\" 1, \"c\": true}", "Object({,Property(PropertyName,⚠,Number),,,Property(PropertyName,:,True),})"},
        {"{\"a\": tru}", "Object({,Property(PropertyName,:,⚠),})"},
        {"[1 2, 3]", "Array([,Number,⚠(Number),,,Number,])"},
        {"[1, 2", "Array([,Number,,,Number,⚠)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonTestTree(QString::fromUtf8(c.text)), c.tree) << c.text;
}

TEST(LrJson, IncrementalReparseEqualsFreshParse)
{
    auto language = std::make_shared<LrLanguage>([] { return jsonTestParser(); });
    QString text = QStringLiteral("[");
    for (int i = 0; i < 150; ++i)
        text +=
            QStringLiteral("{\"id\": %1, \"name\": \"n\\u00e9 %1\", \"tags\": [true, false, null, %1.5]},\n").arg(i);
    text += QStringLiteral("0]");
    // The fixed seed repeats the same edits on every run, so the edit number in a failure message
    // can be reproduced.
    std::mt19937 random(2026);
    const QString alphabet = QStringLiteral("{}[],:\"\\ 1e-tn\n");
    CodeWorkRef work = language->start(text);
    work->work(text.size(), Budget::unlimited());
    for (int edit = 0; edit < 100; ++edit) {
        // The text holds thousands of characters and 100 edits remove at most 100, so the modulo
        // is never by zero and the index is valid for remove.
        const int at = int(random() % text.size());
        if (random() % 2)
            text.insert(at, alphabet[qsizetype(random() % alphabet.size())]);
        else
            text.remove(at, 1);
        // Each resume builds on the work of the edit before, so an error in reused state can also
        // surface in a later round.
        work = language->resume(work, text);
        work->work(text.size(), Budget::unlimited());
        Parse fresh(jsonTestParser(), text);
        ASSERT_EQ(testing::treeText(*static_cast<LrWork *>(work.get())->parsed(), true),
                  testing::treeText(*testing::parseAll(fresh), true))
            << "after edit " << edit << " at " << at;
    }
}

} // namespace
} // namespace stelvane::notes::code::lr
