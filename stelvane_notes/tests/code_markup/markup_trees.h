#pragma once

#include "stelvane_notes/src/editor/code/lezer/highlight.h"
#include "stelvane_notes/src/editor/code/lezer/parse.h"
#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <QString>
#include <QStringList>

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

} // namespace stelvane::notes::code::markuptest
