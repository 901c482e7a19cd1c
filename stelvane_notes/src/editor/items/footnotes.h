#pragma once

#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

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

// The footnote plug-in's value: the looks of the latest document and its list.
class FootnoteLooks : public view::PluginValue {
public:
    explicit FootnoteLooks(view::EditorView &view);
    void update(const ViewUpdate &update) override;
    RangeSetRef decorations() const override { return _set; }
    const std::vector<ItemDecoration> &items() const { return _decorations; }
    const Footnotes &footnotes() const { return _footnotes; }
    // Never consumes the press.
    bool pointerDown(const view::PointerPress &press, view::EditorView &view);
    const std::optional<Footnote> &shown() const { return _shown; }
    // The panel's title and, for an empty footnote, its empty note.
    QString title(const EditorState &state) const;
    QString emptyNote(const EditorState &state) const;

private:
    void compute(const EditorState &state);
    std::vector<ItemDecoration> _decorations;
    RangeSetRef _set;
    Footnotes _footnotes;
    std::optional<Footnote> _shown;
};

// The footnote view plug-in with its decorations and pointer-down handler.
const view::ViewPluginRef &footnotePlugin();
// The marker and definition looks, at the lowest precedence.
const looks::LookSheetRef &_footnoteTheme();
// The plug-in followed by its look sheet.
Extension footnotes();

} // namespace stelvane::notes::items
