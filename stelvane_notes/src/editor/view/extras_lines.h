#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

namespace stelvane::notes::view {

// Finds the inline formulas of a line's text (offsets in the text); handed
// in by whoever knows the formula syntax.
using MathsSpansFn = std::function<std::vector<std::pair<int, int>>(const QString &text)>;
const Facet<MathsSpansFn> &inlineMathsSpans();

// Line classes of the markdown extras in sight: front matter lines
// ("cm-front"), callouts ("cm-callout" with "data-callout", the first line
// "cm-calloutTop", the label "cm-calloutName"), definitions and their terms;
// super- and subscripts ("cm-sup", "cm-sub"); inline formulas ("cm-maths"). Off the caret lines a
// definition's marker is hidden and an emoji shortcode shows its emoji.

RangeSetRef extrasDecorations(const EditorState &state, const std::vector<DocRange> &visible,
                              const std::vector<int> &caretLines = {});
// The lines holding a selection head; none when the view is unfocused or read only.
std::vector<int> caretLinesOf(const EditorView &view);

// An emoji shown in place of its shortcode, in the line's size times 1.05.
class EmojiShown : public EditorWidget {
public:
    explicit EmojiShown(QString emoji) : emoji(std::move(emoji)) {}
    QString emoji;
    bool eq(const EditorWidget &other) const override { return emoji == static_cast<const EmojiShown &>(other).emoji; }
    QWidget *build(QWidget *parent) const override;
};
const ViewPluginRef &extrasPlugin();

} // namespace stelvane::notes::view
