/*
 * Defines how a change reaches an editor state, and the settings extensions can attach to a view.
 * dispatch hands a transaction to the virtual update, or first builds one from a request;
 * StateHolder then moves to the new state if the transaction starts from the one it holds. The
 * facets, the scroll effect type and the compartment are function-local statics built on first
 * call, so later callers get the same object.
 */
#include "stelvane_notes/src/editor/state/view_like.h"

#include "stelvane_base/dev_log.h"

#include <QHash>

namespace stelvane::notes {

// Only the range follows the edit; alignment, margins and the snapshot flag are carried over
// unchanged.
ScrollTarget ScrollTarget::map(const ChangeDesc &changes) const {
    if (changes.empty()) return *this;
    ScrollTarget out = *this;
    out.range = range.map(changes);
    return out;
}

size_t qHash(const EditorInputAttributes &a, size_t seed) {
    // Unset hashes as 0 and a set value as itself plus one, so autocorrect unset (0) differs from
    // autocorrect false (1).
    auto part = [](const auto &o) { return o ? int(*o) + 1 : 0; };
    return ::qHashMulti(seed, part(a.autocorrect), part(a.textCapitalization), part(a.enableSuggestions),
                        part(a.inputType), part(a.inputAction));
}

void EditorViewLike::dispatch(const Dispatchable &d) {
    if (auto *tr = std::get_if<TransactionRef>(&d)) {
        update({*tr});
        return;
    }
    // Resolved against the state held at this moment, so a request cannot go stale the way a
    // prepared transaction can.
    update({state()->updateAll({d})});
}

const Facet<bool, bool> &EditorViewLike::editable() {
    // With no provider the view is editable; otherwise the first value decides and the rest are
    // ignored, so {false, true} gives false.
    static const auto f =
        Facet<bool, bool>::define({[](const std::vector<bool> &v) { return v.empty() ? true : v[0]; }, {}, false});
    return f;
}

const Facet<EditorInputAttributes, EditorInputAttributes> &EditorViewLike::contentAttributes() {
    static const auto f = Facet<EditorInputAttributes, EditorInputAttributes>::define(
        {[](const std::vector<EditorInputAttributes> &v) {
             EditorInputAttributes out;
             // Lowest precedence first, so the highest that sets a field wins.
             for (auto it = v.rbegin(); it != v.rend(); ++it) {
                 // Tests whether the field is set, not its value: an explicit false still
                 // overrides a lower true.
                 if (it->autocorrect) out.autocorrect = it->autocorrect;
                 if (it->textCapitalization) out.textCapitalization = it->textCapitalization;
                 if (it->enableSuggestions) out.enableSuggestions = it->enableSuggestions;
                 if (it->inputType) out.inputType = it->inputType;
                 if (it->inputAction) out.inputAction = it->inputAction;
             }
             return out;
         },
         [](const EditorInputAttributes &a, const EditorInputAttributes &b) { return a == b; }, false});
    return f;
}

const Facet<AttributeMap, AttributeMap> &EditorViewLike::editorAttributes() {
    static const auto f = Facet<AttributeMap, AttributeMap>::define(
        {[](const std::vector<AttributeMap> &v) {
             AttributeMap out;
             for (auto it = v.rbegin(); it != v.rend(); ++it) {
                 for (auto kv = it->cbegin(); kv != it->cend(); ++kv) {
                     const QString old = out.value(kv.key());
                     // Classes and styles add up where other keys are overwritten. The lowest
                     // comes first, so class "a" above class "b" gives "b a".
                     if (kv.key() == u"class" && !old.isEmpty())
                         out[kv.key()] = old + u' ' + kv.value();
                     else if (kv.key() == u"style" && !old.isEmpty())
                         out[kv.key()] = old + u';' + kv.value();
                     else
                         out[kv.key()] = kv.value();
                 }
             }
             return out;
         },
         [](const AttributeMap &a, const AttributeMap &b) { return a == b; }, false});
    return f;
}

const Facet<DecorationSource> &EditorViewLike::decorations() {
    static const auto f = Facet<DecorationSource>::define();
    return f;
}
const Facet<FocusChangeFn> &EditorViewLike::focusChangeEffect() {
    static const auto f = Facet<FocusChangeFn>::define();
    return f;
}
const Facet<AtomicRangesFn> &EditorViewLike::atomicRanges() {
    static const auto f = Facet<AtomicRangesFn>::define();
    return f;
}
const Facet<ScrollMarginsFn> &EditorViewLike::scrollMargins() {
    static const auto f = Facet<ScrollMarginsFn>::define();
    return f;
}
const Facet<UpdateListener> &EditorViewLike::updateListener() {
    static const auto f = Facet<UpdateListener>::define();
    return f;
}

const StateEffectType<ScrollTarget> &EditorViewLike::scrollIntoViewEffect() {
    static const auto t = StateEffectType<ScrollTarget>::define(
        [](const ScrollTarget &t, const ChangeDesc &changes) -> std::optional<ScrollTarget> { return t.map(changes); });
    return t;
}

StateEffect EditorViewLike::scrollIntoView(int pos) {
    // A position asked for on its own keeps well clear of the edges.
    ScrollTarget target{EditorSelection::cursor(pos)};
    target.yMargin = 56;
    return scrollIntoViewEffect().of(target);
}

const CompartmentRef &assistSlot() {
    static const CompartmentRef slot = Compartment::make();
    return slot;
}

void StateHolder::update(const std::vector<TransactionRef> &transactions) {
    for (const TransactionRef &tr : transactions) {
        // _state advances inside the loop, so a batch must form a chain: S0 to S1, then S1 to S2.
        // Of two transactions that both start at S0, the second is skipped and not recorded in
        // _applied, and the loop goes on.
        if (tr->startState() != _state) {
            devLog(u"notes", QStringLiteral("view: a transaction from another state was refused"));
            continue;
        }
        _state = tr->state();
        _applied.push_back(tr);
    }
}

} // namespace stelvane::notes
