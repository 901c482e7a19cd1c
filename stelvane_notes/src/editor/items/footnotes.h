#pragma once

#include "stelvane_notes/src/editor/items/item_view.h"

#include <QHash>

namespace stelvane::notes::items {

struct Footnote {
    QString name;
    QString text;
    int line = 0;
    bool operator==(const Footnote &o) const { return name == o.name && text == o.text && line == o.line; }
    QString toString() const;
};
size_t qHash(const Footnote &f, size_t seed = 0);
using Footnotes = std::vector<Footnote>;

// The document's definitions in order, the first of each name only; kept on the document.
const Footnotes &footnotesOf(const DocRef &doc);
// The footnote whose marker is at pos, or none.
std::optional<Footnote> noteAtPos(const EditorState &state, const Footnotes &notes, int pos);

// A line or mark look given to a stretch of the text.
struct ItemDecoration {
    enum Kind { line, mark } kind;
    int from;
    int to;
    QString className;
    QString title;
    bool operator==(const ItemDecoration &o) const = default;
};
std::vector<ItemDecoration> footnoteDecorations(const EditorState &state);

constexpr const char *kFootPanel = "cm-footPanel";

// Footnote looks and the panel a press on a marker opens; one per view.
class FootnotePlugin {
public:
    explicit FootnotePlugin(const EditorState &state);
    void update(const EditorState &state, bool docChanged, ItemViewLike &view);
    const std::vector<ItemDecoration> &decorations() const { return _decorations; }
    const Footnotes &footnotes() const { return _footnotes; }
    // Never consumes the press. Gives the footnote opened, if any.
    bool pointerDown(const PointerPress &press, ItemViewLike &view);
    const std::optional<Footnote> &shown() const { return _shown; }
    // The panel's title and, for an empty footnote, its empty note.
    QString title(const EditorState &state) const;
    QString emptyNote(const EditorState &state) const;

private:
    std::vector<ItemDecoration> _decorations;
    Footnotes _footnotes;
    std::optional<Footnote> _shown;
};

} // namespace stelvane::notes::items
