#pragma once

#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

namespace stelvane::notes::marks {

using looks::StyleLook;
using StyleLooks = std::vector<std::pair<QString, StyleLook>>;

// One styled span: the text between a format's markers and its style text.
struct Styled {
    int from = 0, to = 0;
    QString css;
    bool operator==(const Styled &) const = default;
    QString toString() const;
};
size_t qHash(const Styled &s, size_t seed = 0);

// The lines from the line of `from` to that of `to` that can hold a format's
// marker (none given: every line can).
class MarkerLines {
public:
    MarkerLines(const EditorState &state, const LineFact<bool> *fact, int from, int to);
    // Whether a node that starts at or after `from` may hold a format: its
    // range meets a marker line (ends included).
    bool mayHold(int nodeFrom, int nodeTo) const;

private:
    bool _given = false;
    std::vector<std::pair<int, int>> _lines; // from, to
};

// The styled spans of the syntax nodes over from..to, outer spans first;
// a covering format touched by a selection is lifted when lift is set.
// With marker lines, subtrees on lines without a marker are skipped.
std::vector<Styled> styledRanges(const EditorState &state, const StyleLooks &looks, int from, int to, bool lift,
                                 const LineFact<bool> *delimited = nullptr);
// The marks of one span, in document order.
std::vector<Range> _pieces(const EditorState &state, const Styled &span);
// The kept mark of a style, edge and letter.
std::shared_ptr<const view::MarkDecoration> _markFor(const QString &style, const std::optional<QString> &edge,
                                                     const std::optional<QString> &letter);

// Names of the formats that hide their words.
const Facet<QString> &coveringLooks();

// The style formats' marks (a view plug-in at the highest precedence) and their sheet.
Extension formatLooks();
const view::ViewPluginRef &_formatLooksPlugin();

} // namespace stelvane::notes::marks
