#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"
#include "stelvane_notes/src/editor/view/decoration.h"

#include <QStringList>

#include <optional>

namespace stelvane::notes::view {

// The lines of a note's leading front matter: a "---" fence on line 1
// closed by "---" or "..." within the first 40 lines.
struct FrontMatter {
    int first = 1;
    int last = 1; // the closing fence
};
std::optional<FrontMatter> frontMatterOf(const DocRef &doc);

// The summary shown in place of folded front matter: its shown keys and
// where a press puts the caret.
class FrontWidget : public EditorWidget {
public:
    FrontWidget(QStringList keys, int caret, QString empty = QStringLiteral("front matter"))
        : keys(std::move(keys)), caret(caret), empty(std::move(empty)) {}
    QStringList keys;
    int caret = 0;
    QString empty; // the words shown without keys, translated
    bool eq(const EditorWidget &other) const override;
    QWidget *build(QWidget *parent) const override;
    std::optional<QString> className() const override { return QStringLiteral("cm-frontFold"); }
    bool pressed(EditorViewLike &view) const override;
    // The chip's text: the keys joined by " · ", or the phrase for "front matter".
    QString label(const EditorState &state) const;
};

// Hides the front matter without a summary.
class NoFrontWidget : public EditorWidget {
public:
    bool eq(const EditorWidget &) const override { return true; }
    QWidget *build(QWidget *parent) const override;
    std::optional<QString> className() const override { return QStringLiteral("cm-frontNone"); }
};

// Whether the editor has focus, as the view reports it.
const StateEffectType<bool> &frontFocusEffect();
// Extension points: any true hides the front matter without a summary /
// leaves it unfolded.
using FrontMatterTest = std::function<bool(const EditorState &)>;
const Facet<FrontMatterTest> &frontMatterHidden();
const Facet<FrontMatterTest> &frontMatterDrawn();

struct FrontFold {
    bool focused = false;
    RangeSetRef decorations;
};
// The fold of a state: empty, or one block replacement of the front matter.
RangeSetRef frontFoldOf(const EditorState &state, bool focused);
const StateField<FrontFold> &frontFoldField();

// A press on the summary: the caret to its target, focus reported, and focus asked of `focus`.
void pressFrontSummary(EditorViewLike &view, const FrontWidget &widget, const std::function<void()> &focus = {});

// The fold and the focus report it follows.
Extension frontMatterFold();
// The markdown extras of a note: the fold, its focus report, the extras' line classes and looks.
Extension extendedMarkdown();

} // namespace stelvane::notes::view
