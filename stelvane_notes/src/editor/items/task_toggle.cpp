/*
 * Flips a task box when a plain press lands on it. The pointer-down handler filters the press,
 * turns its point into a text position, looks for a box on that line and dispatches a
 * one-character change. Ticked or not is read from the text at each press, so no state is kept
 * between presses.
 */
#include "stelvane_notes/src/editor/items/task_toggle.h"

#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/items/box_taps.h"

namespace stelvane::notes::items {

std::optional<Box> boxAt(const EditorState &state, int pos) {
    const Line line = state.doc()->lineAt(pos);
    const auto box = item_syntax::taskBox(line.text);
    if (!box) return std::nullopt;
    // The syntax offset counts from the line's start: with line.from 40 and an offset of 2, the
    // box spans 42 to 45.
    return Box{box->ticked, line.from + box->at, line.from + box->at + 3};
}

TransactionRef toggleBox(const EditorState &state, const Box &box) {
    TransactionSpec request;
    // Only the character between the brackets is replaced, so later positions don't shift; the box
    // must come from this same state.
    request.changes = ChangeSpec(Change{box.from + 1, box.from + 2, box.checked ? QStringLiteral(" ") : QStringLiteral("x")});
    request.userEvent = QStringLiteral("input.toggle");
    return state.update(request);
}

bool plainPress(const view::PointerPress &press, const view::EditorView &view) {
    const StateRef state = view.state();
    if (state->readOnly() && !state->facet(boxTapsWhileReadOnly())) return false;
    if (press.mouse && press.buttons != Qt::NoButton && press.buttons != Qt::LeftButton) return false;
    // Only the first click of a series; later ones select by word and line.
    if (press.count != 1)
        return false;
    return !(press.modifiers & (Qt::ShiftModifier | Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier));
}

bool taskTogglePointerDown(const view::PointerPress &press, view::EditorView &view) {
    if (!plainPress(press, view)) return false;
    // The position only picks the line; the tapsRange test below decides whether the press hit the
    // box itself.
    const std::optional<int> pos = view.posAtCoords(press.position, false);
    if (!pos) return false;
    const StateRef state = view.state();
    const std::optional<Box> box = boxAt(*state, *pos);
    if (!box || !view.tapsRange(box->from, box->to).contains(press.position)) return false;
    view.dispatch(toggleBox(*state, *box));
    view.haptic(QStringLiteral("selection"));
    return true;
}

const view::ViewPluginRef &_taskToggle() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("taskToggle"), [](view::EditorView &) { return std::make_unique<view::PluginValue>(); },
        false, {}, [](view::PluginValue &, const view::PointerPress &press, view::EditorView &v) {
            return taskTogglePointerDown(press, v);
        });
    return plugin;
}

} // namespace stelvane::notes::items
