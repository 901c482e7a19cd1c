#pragma once

#include "stelvane_notes/src/editor/code/lezer/highlight.h"
#include "stelvane_notes/src/editor/code/lezer/parse.h"

#include <QString>
#include <QStringList>

#include <vector>

// Parses a whole text and writes its tree as node names, children in
// brackets: "Script(AssignStatement(VariableName,AssignOp,Number))". Repeat
// nodes are left out (their children stand in their place).
namespace stelvane::notes::code::markuptest {

struct TreeNode {
    int term = 0;
    int from = 0;
    int to = 0;
    std::vector<TreeNode> children;
};

inline lr::ParsedCodeRef parseAll(const lr::LRParser &parser, const QString &text, int maxSteps = 1000000) {
    lr::Parse parse(parser, text);
    for (int step = 0; step < maxSteps; ++step)
        if (lr::ParsedCodeRef done = parse.advance()) return done;
    return nullptr;
}

// The records from the cursor back to `stop` (an offset), children in text order.
inline std::vector<TreeNode> readRecords(lr::RecordCursor &cursor, int stop) {
    std::vector<TreeNode> nodes;
    while (!cursor.atStart() && cursor.offset() > stop) {
        const int size = cursor.size();
        TreeNode node{cursor.term(), cursor.start(), cursor.end(), {}};
        const int offset = cursor.offset();
        cursor.next();
        if (size < 0) continue; // context and look-ahead marks
        node.children = readRecords(cursor, offset - size);
        nodes.insert(nodes.begin(), std::move(node));
    }
    return nodes;
}

inline void writeTree(const lr::LRParser &parser, const TreeNode &node, QStringList &out) {
    const bool repeat = node.term >= parser.minRepeatTerm();
    QStringList children;
    for (const TreeNode &child : node.children)
        writeTree(parser, child, repeat ? out : children);
    if (repeat) return;
    QString text = parser.nameOf(node.term);
    if (!children.isEmpty()) text += "(" + children.join(",") + ")";
    out.append(text);
}

inline QString treeOf(const lr::LRParser &parser, const QString &text) {
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return "(no tree)";
    lr::RecordCursor cursor = parsed->cursor();
    TreeNode top{parser.topTerm(), 0, int(text.size()), readRecords(cursor, -1)};
    if (top.children.size() == 1 && top.children.front().term == parser.topTerm()) top = top.children.front();
    QStringList out;
    writeTree(parser, top, out);
    return out.join(",");
}

inline void collectTerms(const lr::LRParser &parser, const TreeNode &node, const QString &name, std::vector<int> &out) {
    if (parser.nameOf(node.term) == name) out.push_back(node.term);
    for (const TreeNode &child : node.children)
        collectTerms(parser, child, name, out);
}

// The node ids of the nodes named `name`, in text order.
inline std::vector<int> termsNamed(const lr::LRParser &parser, const QString &text, const QString &name) {
    std::vector<int> out;
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return out;
    lr::RecordCursor cursor = parsed->cursor();
    for (const TreeNode &node : readRecords(cursor, -1))
        collectTerms(parser, node, name, out);
    return out;
}

// The highlighted runs of a whole text as "text=classes", blank-separated.
inline QString spansOf(const lr::LRParser &parser, const QString &text) {
    lr::ParsedCodeRef parsed = parseAll(parser, text);
    if (!parsed) return "(no tree)";
    QStringList out;
    lr::highlightCode(*parsed, 0, int(text.size()), [&](int from, int to, const QString &classes) {
        out.append(text.mid(from, to - from) + "=" + classes);
    });
    return out.join(" ");
}

} // namespace stelvane::notes::code::markuptest
