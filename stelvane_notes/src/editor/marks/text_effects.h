#pragma once

#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QMap>

namespace stelvane::notes::marks {

struct EffectLook {
    QString effect;
    int length = 0; // the marker's length
};
// Format name -> its effect, for every built-in format with an effect look.
const QMap<QString, EffectLook> &effectLooksOf();

struct EffectRange {
    QString effect;
    int from = 0, to = 0;
    bool operator==(const EffectRange &) const = default;
};
std::vector<EffectRange> effectRanges(const EditorState &state, const QMap<QString, EffectLook> &looks, int from, int to,
                                      bool liftAtCaret);

struct LetterTiming {
    int delayMs = 0;
    int from = 0, to = 0;
};
// The letters of a letter effect with their delays (white space skipped).
std::vector<LetterTiming> effectLetters(const EditorState &state, int from, int to, const QString &effect);

// The marks of the effect ranges and of their letters (the letters innermost).
const view::ViewPluginRef &_textEffectsPlugin();
// Repaints the view's moving letters frame by frame, publishing the motion clock.
const view::ViewPluginRef &markMotion();
Extension textEffects();

} // namespace stelvane::notes::marks
