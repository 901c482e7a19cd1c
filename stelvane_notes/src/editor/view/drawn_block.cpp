#include "stelvane_notes/src/editor/view/drawn_block.h"

namespace stelvane::notes::view {

const StateEffectType<bool> &setDrawnFocus() {
    static const auto type = StateEffectType<bool>::define();
    return type;
}

const StateField<bool> &drawnFocusField() {
    static const auto field = StateField<bool>::define(StateField<bool>::Config{
        [](const EditorState &) { return false; },
        [](const bool &old, const Transaction &tr) {
            for (const StateEffect &e : tr.effects())
                if (e.is(setDrawnFocus()))
                    return unbox<bool>(e.value());
            return old;
        },
    });
    return field;
}

Extension trackFocus() {
    return extensionList({
        drawnFocusField(),
        EditorViewLike::focusChangeEffect().of(FocusChangeFn([](const EditorState &, bool focused) {
            return std::optional<StateEffect>(setDrawnFocus().of(focused));
        })),
    });
}

bool focused(const EditorState &state) {
    const bool *value = state.fieldOrNull(drawnFocusField());
    return value && *value;
}

bool caretIn(const EditorState &state, int from, int to) {
    if (!focused(state))
        return false;
    for (const SelectionRange &r : state.selection().ranges())
        if (r.to() >= from && r.from() <= to)
            return true;
    return false;
}

bool focusMoved(const Transaction &tr) {
    for (const StateEffect &e : tr.effects())
        if (e.is(setDrawnFocus()))
            return true;
    return false;
}

bool openOnPress(EditorViewLike &view, int pos, const std::function<void()> &focus) {
    if (!view.state()->facet(EditorViewLike::editable()))
        return false;
    TransactionSpec desc;
    desc.selection = EditorSelection::single(pos);
    view.dispatch(desc);
    if (focus)
        focus();
    return true;
}

} // namespace stelvane::notes::view
