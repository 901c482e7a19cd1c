#pragma once

#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/syntax/language.h"

#include <QHash>
#include <QString>

namespace stelvane::notes::view {

// The look class of a markdown syntax node; an inherited class is also given
// to every node inside it (nested classes joined with a space, outer first).
struct MarkdownRule {
    QString cls;
    bool inherited = false;
    bool operator==(const MarkdownRule &) const = default;
};

// Markdown node name -> its rule. Nodes without a rule get no class.
const QHash<QString, MarkdownRule> &markdownRules();

// Which lines can hold a marker of the formats: true on a line holding any
// of them. None when a format has no marker or the markdown parser already
// reads one of them inline. Formats with the same markers share one fact.
std::shared_ptr<const LineFact<bool>> delimitedLines(const std::vector<syntax::BrenikFormat> &formats);

} // namespace stelvane::notes::view
