#pragma once

#include "stelvane_notes/src/editor/code/lezer/highlight.h"
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/lezer/parse.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

// Parses of whole texts with the markup grammars, read back as tree texts
// ("Script(AssignStatement(VariableName,AssignOp,Number))"), node ids and
// highlighted runs.
namespace stelvane::notes::code::markuptest {

inline lr::ParsedCodeRef parseAll(const lr::LRParser &parser, const QString &text, int maxSteps = 1000000) {
    lr::Parse parse(parser, text);
    return lr::testing::parseAll(parse, maxSteps);
}

// The tree under its top node.
inline std::string treeOf(const lr::LRParser &parser, const QString &text) {
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return "<no result>";
    const std::string inner = lr::testing::treeText(*parsed);
    const std::string top = parser.nameOf(parser.topTerm()).toStdString();
    return inner.empty() ? top : top + "(" + inner + ")";
}

// The ids of the nodes named `name`, last first.
inline std::vector<int> termsNamed(const lr::LRParser &parser, const QString &text, const QString &name) {
    std::vector<int> out;
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return out;
    for (lr::RecordCursor c = parsed->cursor(); !c.atStart(); c.next())
        if (c.size() >= 0 && parser.nameOf(c.term()) == name) out.push_back(c.term());
    return out;
}

// Where a whole parse has its first error node, -1 when it has none and
// covers the text (-2 without a result, -3 when it stops short).
inline int firstErrorAt(const lr::LRParser &parser, const QString &text) {
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return -2;
    int first = -1;
    for (lr::RecordCursor c = parsed->cursor(); !c.atStart(); c.next())
        if (c.size() >= 0 && c.term() == 0 && (first < 0 || c.start() < first)) first = c.start();
    if (first >= 0) return first;
    return parsed->length == text.size() ? -1 : -3;
}

// The highlighted runs of a whole text as "text=classes", blank-separated.
inline std::string spansOf(const lr::LRParser &parser, const QString &text) {
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return "<no result>";
    QStringList out;
    lr::highlightCode(*parsed, 0, int(text.size()), [&](int from, int to, const QString &classes) {
        out.append(text.mid(from, to - from) + "=" + classes);
    });
    return out.join(" ").toStdString();
}

// Cut and damaged texts must still give a whole tree, in a number of steps
// bounded by the text's length.
inline void expectRobust(const lr::LRParser &parser, const QString &sample) {
    std::mt19937 random(31);
    std::vector<QString> texts;
    for (int cut = 0; cut <= sample.size(); cut += 3)
        texts.push_back(sample.left(cut));
    for (int round = 0; round < 60; ++round) {
        QString text = sample;
        for (int deletions = 1 + round % 4; deletions > 0 && !text.isEmpty(); --deletions) {
            const int at = int(random() % text.size());
            text.remove(at, 1 + int(random() % 3));
        }
        texts.push_back(text);
    }
    for (const QString &text : texts) {
        lr::ParsedCodeRef parsed = parseAll(parser, text, 200 * (int(text.size()) + 10));
        ASSERT_TRUE(parsed) << "no tree within the step bound for: " << text.toStdString();
        EXPECT_EQ(parsed->length, text.size());
    }
}

// After each one-character edit, the re-parse that reuses the old tree must
// give the tree a fresh parse gives: the trackers' contexts and hashes decide
// which old nodes fit.
inline void expectIncrementalLikeFresh(const lr::LRParser &parser, QString text, const QString &alphabet) {
    auto language = std::make_shared<lr::LrLanguage>([&parser] { return parser; });
    std::mt19937 random(49);
    CodeWorkRef work = language->start(text);
    work->work(int(text.size()), Budget::unlimited());
    for (int edit = 0; edit < 80; ++edit) {
        const int at = int(random() % text.size());
        if (random() % 2)
            text.insert(at, alphabet[qsizetype(random() % alphabet.size())]);
        else
            text.remove(at, 1);
        work = language->resume(work, text);
        work->work(int(text.size()), Budget::unlimited());
        lr::ParsedCodeRef fresh = parseAll(parser, text);
        ASSERT_TRUE(fresh);
        ASSERT_EQ(lr::testing::treeText(*static_cast<lr::LrWork *>(work.get())->parsed(), true),
                  lr::testing::treeText(*fresh, true))
            << "after edit " << edit << " at " << at << " of: " << text.toStdString();
    }
}

inline QString repeated(const char *block, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += QString::fromUtf8(block).arg(i);
    return text;
}

} // namespace stelvane::notes::code::markuptest
