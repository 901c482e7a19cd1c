#pragma once

// Whole parses of small texts: their trees and highlighting.

#include "stelvane_notes/src/editor/code/lezer/highlight.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

#include <QString>

namespace stelvane::notes::code::codetest {

// A bound on parse steps that grows with the text, so a parse that loops fails.
inline int stepBound(const QString &text) { return 1000 + 200 * int(text.size()); }

inline lr::ParsedCodeRef parseText(const lr::LRParser &parser, const QString &text) {
    lr::Parse parse(parser, text);
    return lr::testing::parseAll(parse, stepBound(text));
}

// The top node's name and the tree below it, "Top(Child,Child(...))".
inline std::string tree(const lr::LRParser &parser, const char *text, bool positions = false) {
    const lr::ParsedCodeRef code = parseText(parser, QString::fromUtf8(text));
    if (!code) return "(did not finish)";
    const std::string top = parser.nameOf(code->parser.topTerm()).toStdString();
    const std::string inner = lr::testing::treeText(*code, positions);
    return inner.empty() ? top : top + "(" + inner + ")";
}

// The classes the highlighter gives the first character of the first
// occurrence of needle in text ("" for none).
inline std::string classesAt(const lr::LRParser &parser, const char *text, const char *needle) {
    const QString source = QString::fromUtf8(text);
    const int at = int(source.indexOf(QString::fromUtf8(needle)));
    EXPECT_GE(at, 0) << needle;
    const lr::ParsedCodeRef code = parseText(parser, source);
    if (!code) return "(did not finish)";
    QString found;
    lr::highlightCode(*code, 0, int(source.size()), [&](int from, int to, const QString &classes) {
        if (from <= at && at < to) found = classes;
    });
    return found.toStdString();
}

struct HighlightCase {
    const char *text;
    const char *needle;
    const char *classes;
};

inline void expectHighlights(const lr::LRParser &parser, const std::vector<HighlightCase> &cases) {
    for (const HighlightCase &c : cases)
        EXPECT_EQ(classesAt(parser, c.text, c.needle), c.classes) << c.text << " at " << c.needle;
}

struct TreeCase {
    const char *text;
    const char *tree;
};

inline void expectTrees(const lr::LRParser &parser, const std::vector<TreeCase> &cases) {
    for (const TreeCase &c : cases) EXPECT_EQ(tree(parser, c.text), c.tree) << c.text;
}

} // namespace stelvane::notes::code::codetest
