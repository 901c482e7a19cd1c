#pragma once

#include "stelvane_notes/src/editor/looks/smoke.h"
#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QMap>

namespace stelvane::notes::marks {

struct SmokeRange {
    int from = 0, to = 0;
    bool operator==(const SmokeRange &) const = default;
};
// Format name -> marker length, for the formats drawn in smoke.
const QMap<QString, int> &wispLooksOf();
// With a delimited-lines fact, subtrees on lines without a marker are skipped.
std::vector<SmokeRange> smokeLetters(const EditorState &state, const QMap<QString, int> &looks, int from, int to,
                                     bool liftAtCaret, const LineFact<bool> *fact = nullptr);
// Letters of ">|" spoiler lines, whole blocks lifted when a selection touches them.
std::vector<SmokeRange> spoilerLineLetters(const EditorState &state, int from, int to, bool liftAtCaret);

const view::ViewPluginRef &_wispFormatPlugin();
// Whether the view shows any smoke letters now.
bool showsSmoke(const view::EditorView &view);
// Where the smoke letters in sight are, from..to, neighbours together.
std::vector<std::pair<int, int>> smokeSpans(const view::EditorView &view);
Extension wispFormat();

} // namespace stelvane::notes::marks
