#pragma once

#include <QHash>
#include <QString>

namespace stelvane::notes::view {

// The look class of a markdown syntax node; an inherited class is also given
// to every node inside it (nested classes joined with a space, outer first).
struct MarkdownRule {
    QString cls;
    bool inherited = false;
};

// Markdown node name -> its rule. Nodes without a rule get no class.
const QHash<QString, MarkdownRule> &markdownRules();

} // namespace stelvane::notes::view
