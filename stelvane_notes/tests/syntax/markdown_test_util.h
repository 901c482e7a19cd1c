/*
 * Turns syntax trees into text so that tests can compare them as strings: one helper writes
 * offsets beside the names, the other parses with the base parser and leaves offsets out.
 */
#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"
#include "stelvane_notes/src/editor/syntax/markdown_inline.h"

#include <QString>

namespace stelvane::notes::syntax::mdtest {

// A tree with each node's span: Name[from,to](children...).
inline QString spans(const TreeRef &tree) {
    QString out;
    tree->iterate(
        [&](const NodeRef &n) {
            // A comma goes between siblings, so none is written at the start or right after an
            // opening parenthesis.
            if (!out.isEmpty() && !out.endsWith(u'(')) out += u',';
            out += n->name() + QStringLiteral("[%1,%2]").arg(n->from()).arg(n->to());
            if (!n->tree()->children().empty()) out += u'(';
            return true;
        },
        0, 1 << 30,
        [&](const NodeRef &n) {
            if (!n->tree()->children().empty()) out += u')';
        });
    return out;
}

inline QString shape(const QString &text) { return MarkdownParser::base()->parse(text)->toString(); }

} // namespace stelvane::notes::syntax::mdtest
