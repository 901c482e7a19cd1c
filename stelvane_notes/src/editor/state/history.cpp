/*
 * Records edits and selections on two branches, done and undone, and replays them for undo and
 * redo. updateField sees the transactions: it turns an edit into an event holding the inverted
 * change and joins or appends it, or merely maps both branches when the edit is kept out of
 * history. A command runs the other way: pop builds a transaction annotated with the remaining
 * branch, and updateField, on finding that annotation, installs the branch and pushes the new
 * inverse onto the opposite one. States are shared as const, so a step builds a new one or returns
 * the old pointer.
 */
#include "stelvane_notes/src/editor/state/history.h"

#include "stelvane_base/json.h"

#include <QRegularExpression>

namespace stelvane::notes {

namespace {

// Keeps a's elements in front of b's; callers rely on that order for selections and effects.
template <class T>
std::vector<T> conc(const std::vector<T> &a, const std::vector<T> &b) {
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    std::vector<T> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

bool matches(const QRegularExpression &re, const std::optional<QString> &s) { return s && re.match(*s).hasMatch(); }

// Matches "select" and "select.pointer" but not "selection", since the word must be followed by a
// dot or the end.
const QRegularExpression &selectEvent() {
    static const QRegularExpression re(QStringLiteral("^select($|\\.)"));
    return re;
}
// Accepts "input.type", "input.type.compose" and "delete.backward", for example, but not
// "input.paste", which therefore starts its own undo step.
const QRegularExpression &joinableUserEvent() {
    static const QRegularExpression re(QStringLiteral("^(input\\.type|delete)($|\\.)"));
    return re;
}

// Compares only the number of ranges and whether each one is empty; positions play no part. Two
// single cursors at 3 and 9 have the same shape, a cursor and a selected word do not.
bool eqSelectionShape(const EditorSelection &a, const EditorSelection &b) {
    if (a.ranges().size() != b.ranges().size())
        return false;
    for (size_t i = 0; i < a.ranges().size(); ++i)
        if (a.ranges()[i].empty() != b.ranges()[i].empty())
            return false;
    return true;
}

// Rebases an event over a change that history did not record. The event's own selections come
// first, then extra, which holds those of newer events that were dropped.
HistEvent mapEvent(const HistEvent &event, const ChangeDesc &mapping, const std::vector<EditorSelection> &extra) {
    std::vector<EditorSelection> selections;
    for (const EditorSelection &s : event.selectionsAfter)
        selections.push_back(s.map(mapping));
    selections = conc(selections, extra);
    if (!event.changes)
        return HistEvent::selection(selections);
    // The event's change leads from the current document back to an older one. before is the same
    // mapping expressed for that older document, which is where startSelection and the older
    // events of the branch live.
    const ChangeDesc before = mapping.mapDesc(event.changes->desc(), true);
    HistEvent out;
    out.changes = event.changes->map(mapping);
    out.effects = StateEffect::mapEffects(event.effects, mapping);
    // Older events are not rewritten now. The mapping they still need collects here, earlier part
    // first, until pop or addMappingToBranch passes it down.
    out.mapped = event.mapped ? event.mapped->composeDesc(before) : before;
    if (event.startSelection)
        out.startSelection = event.startSelection->map(before);
    out.selectionsAfter = selections;
    return out;
}

// Needs a branch whose last event has at least one selection; pop checks both before calling.
Branch popSelection(const Branch &branch) {
    Branch out = branch;
    out.back().selectionsAfter.pop_back();
    return out;
}

HistoryRef make(HistoryState h) { return std::make_shared<const HistoryState>(std::move(h)); }

} // namespace

HistEvent HistEvent::selection(std::vector<EditorSelection> selections) {
    HistEvent e;
    e.selectionsAfter = std::move(selections);
    return e;
}

// Builds the event that would undo tr, or nothing when there is neither a change nor an inverted
// effect. A given selection replaces the start state's as the one to restore.
std::optional<HistEvent> HistEvent::fromTransaction(const Transaction &tr, std::optional<EditorSelection> selection) {
    std::vector<StateEffect> effects;
    const auto &inverters = tr.startState()->facet(history::invertedEffects());
    for (size_t i = 0; i < inverters.size(); ++i) {
        std::vector<StateEffect> answer = inverters[i](tr);
        if (!answer.empty())
            effects = conc(effects, answer);
    }
    if (effects.empty() && tr.changes().empty())
        return std::nullopt;
    HistEvent e;
    // Inverting needs the document before the edit, to recover deleted text. Inserting two
    // characters at 3 is stored as deleting 3 to 5. With effects alone this is a present but empty
    // change set, which is why other code tests both presence and empty().
    e.changes = tr.changes().invert(tr.startState()->doc());
    e.effects = effects;
    e.startSelection = selection ? *selection : tr.startState()->selection();
    return e;
}

Json HistEvent::toJson() const {
    Json selections = Json::array();
    for (const EditorSelection &s : selectionsAfter)
        selections.push_back(s.toJson());
    Json mappedJson = nullptr;
    if (mapped)
        mappedJson = Json(mapped->sections());
    // Absent parts are written as null. Effects are left out, so this form does not describe the
    // whole event.
    return Json{{"changes", changes ? changes->toJson() : Json(nullptr)},
                {"mapped", mappedJson},
                {"startSelection", startSelection ? startSelection->toJson() : Json(nullptr)},
                {"selectionsAfter", selections}};
}

HistoryRef HistoryState::empty() {
    static const HistoryRef shared = std::make_shared<const HistoryState>();
    return shared;
}

namespace history {

// Keeps the events before index to and puts event after them; passing size() appends, size() - 1
// replaces the last one.
Branch updateBranch(const Branch &branch, size_t to, size_t maxLength, const HistEvent &event) {
    // Trimming waits for 20 events beyond the limit, so most appends drop nothing. With maxLength
    // 100, to = 119 keeps everything, while to = 120 gives start 19: 101 old events plus the new
    // one. The test also keeps the unsigned subtraction from wrapping.
    const size_t start = to + 1 > maxLength + 20 ? to - maxLength - 1 : 0;
    Branch out(branch.begin() + long(start), branch.begin() + long(to));
    out.push_back(event);
    return out;
}

Branch addSelectionToBranch(const Branch &branch, const EditorSelection &selection) {
    if (branch.empty())
        return {HistEvent::selection({selection})};
    const HistEvent &last = branch.back();
    const auto &after = last.selectionsAfter;
    // At most 200 older selections survive, so an event holds up to 201 once the new one is added.
    std::vector<EditorSelection> kept(after.size() > 200 ? after.end() - 200 : after.begin(), after.end());
    if (!kept.empty() && kept.back().eq(selection))
        return branch;
    kept.push_back(selection);
    HistEvent updated = last;
    updated.selectionsAfter = std::move(kept);
    // The huge limit switches trimming off, since this replaces the last event and the branch does
    // not grow.
    return updateBranch(branch, branch.size() - 1, 1000000000, updated);
}

// Walks from the newest event down and stops at the first one that still has a change or effects
// after mapping. Events below it stay untouched, because its mapped field carries what they need.
Branch addMappingToBranch(const Branch &branch, const ChangeDesc &mapping) {
    if (branch.empty())
        return branch;
    ChangeDesc map = mapping;
    std::vector<EditorSelection> selections;
    for (size_t i = branch.size(); i-- > 0;) {
        HistEvent mapped = mapEvent(branch[i], map, selections);
        if ((mapped.changes && !mapped.changes->empty()) || !mapped.effects.empty()) {
            Branch out(branch.begin(), branch.begin() + long(i));
            out.push_back(std::move(mapped));
            return out;
        }
        // This event came to nothing and is dropped, so the next older one must be mapped by the
        // form valid in its own document. Its selections move down too, and end up in a selection
        // event if no other event is left.
        if (mapped.mapped)
            map = *mapped.mapped;
        selections = mapped.selectionsAfter;
    }
    if (!selections.empty())
        return {HistEvent::selection(selections)};
    return {};
}

// Both sides are read in one document, the one between the two edits: the old side of a and the
// new side of b, as both are inverted changes. Touching counts. After typing at 5, a covers 5 to
// 6; typing next at 6 gives b the range 6 to 6, which is adjacent.
bool isAdjacent(const ChangeDesc &a, const ChangeDesc &b) {
    std::vector<std::pair<int, int>> ranges;
    a.iterChangedRanges([&](int fromA, int toA, int, int) { ranges.emplace_back(fromA, toA); });
    bool adjacent = false;
    b.iterChangedRanges([&](int, int, int fromB, int toB) {
        for (const auto &[from, to] : ranges)
            if (toB >= from && to >= fromB)
                adjacent = true;
    });
    return adjacent;
}

HistoryRef isolate(const HistoryRef &h) {
    if (h->lastTime == 0)
        return h;
    HistoryState out = *h;
    out.lastTime = 0;
    out.lastUserEvent.reset();
    return make(std::move(out));
}

} // namespace history

// Adds an edit to done, either joined to the last event or as a new one. undone is not copied, so
// a new edit discards what could be redone.
HistoryRef HistoryState::addChanges(const HistEvent &event, qint64 time, const std::optional<QString> &userEvent,
                                    const HistoryResolvedConfig &config, const Transaction &tr) const {
    const HistEvent *last = done.empty() ? nullptr : &done.back();
    // An absent or empty user event does not prevent joining; a named one must be typing or
    // deletion.
    const bool joinableEvent = !userEvent || userEvent->isEmpty() || matches(joinableUserEvent(), userEvent);
    // lastTime 0 marks an isolation; steady time may itself be small, so it is tested as such.
    const bool join = last && last->changes && !last->changes->empty() && event.changes && joinableEvent
                   && ((last->selectionsAfter.empty() && lastTime != 0 && time - lastTime < config.groupDelay
                        && config.joinTest(tr, history::isAdjacent(last->changes->desc(), event.changes->desc())))
                       || userEvent == QStringLiteral("input.type.compose"));
    HistoryState out;
    if (join) {
        HistEvent joined;
        // Undo has to take back the newer edit first, so its inverse leads and the older inverse
        // follows. The newer effects are mapped over the older change for the same reason, and
        // startSelection stays that of the first edit in the group.
        joined.changes = event.changes->compose(*last->changes);
        joined.effects = conc(StateEffect::mapEffects(event.effects, *last->changes), last->effects);
        joined.mapped = last->mapped;
        joined.startSelection = last->startSelection;
        out.done = history::updateBranch(done, done.size() - 1, size_t(config.branchDepth), joined);
    } else {
        out.done = history::updateBranch(done, done.size(), size_t(config.branchDepth), event);
    }
    out.lastTime = time;
    out.lastUserEvent = userEvent;
    return make(std::move(out));
}

// Returns null when the selection continues a run of similar select events. The time is not
// refreshed then, so the delay counts from the last recorded one: with a delay of 500, events at
// 1000, 1300 and 1600 record the first and third.
HistoryRef HistoryState::addSelection(const EditorSelection &selection, qint64 time,
                                      const std::optional<QString> &userEvent, int groupDelay) const {
    const auto &after = done.empty() ? std::vector<EditorSelection>{} : done.back().selectionsAfter;
    if (!after.empty() && lastTime != 0 && time - lastTime < groupDelay && userEvent && userEvent == lastUserEvent
        && matches(selectEvent(), userEvent) && eqSelectionShape(after.back(), selection))
        return nullptr;  // unchanged: the caller keeps this state
    HistoryState out;
    out.done = history::addSelectionToBranch(done, selection);
    // Unlike an edit, a moved selection leaves redo available.
    out.undone = undone;
    out.lastTime = time;
    out.lastUserEvent = userEvent;
    return make(std::move(out));
}

HistoryRef HistoryState::addMapping(const ChangeDesc &mapping) const {
    HistoryState out;
    out.done = history::addMappingToBranch(done, mapping);
    out.undone = history::addMappingToBranch(undone, mapping);
    out.lastTime = lastTime;
    out.lastUserEvent = lastUserEvent;
    return make(std::move(out));
}

// Builds the undo (side 0) or redo transaction without changing this state; the branches move only
// when updateField handles the result. Null means there is nothing to do.
TransactionRef HistoryState::pop(int side, const EditorState &state, bool selectionOnly) const {
    const Branch &branch = side == 0 ? done : undone;
    if (branch.empty())
        return nullptr;
    const HistEvent &event = branch.back();
    // The selection that held right after the recorded edit, for the opposite branch to restore
    // later. startSelection belongs to the older document, so it is mapped forward over the
    // inverse of the stored change. An event with a startSelection must therefore have changes
    // too.
    const EditorSelection selection = !event.selectionsAfter.empty() ? event.selectionsAfter.front()
                                    : !event.startSelection ? state.selection()
                                                            : event.startSelection->map(event.changes->invertedDesc(), 1);
    // With no selection left on the event, a selection command falls through and takes back the
    // change itself.
    if (selectionOnly && !event.selectionsAfter.empty()) {
        TransactionSpec request;
        request.selection = event.selectionsAfter.back();
        request.annotations = {history::fromHistory().of(std::make_shared<const history::FromHistory>(
            history::FromHistory{popSelection(branch), selection, side}))};
        request.userEvent = side == 0 ? QStringLiteral("select.undo") : QStringLiteral("select.redo");
        request.scrollIntoView = true;
        return state.update(request);
    }
    if (!event.changes)
        return nullptr;
    Branch rest = branch.size() == 1 ? Branch{} : Branch(branch.begin(), branch.end() - 1);
    // The event leaves the branch, so its deferred mapping has to reach the next older event now,
    // or that one would apply at stale positions.
    if (event.mapped)
        rest = history::addMappingToBranch(rest, *event.mapped);
    TransactionSpec request;
    request.changes = ChangeSpec(*event.changes);
    request.selection = event.startSelection;
    request.effects = event.effects;
    request.annotations = {history::fromHistory().of(
        std::make_shared<const history::FromHistory>(history::FromHistory{rest, selection, side}))};
    request.userEvent = side == 0 ? QStringLiteral("undo") : QStringLiteral("redo");
    request.scrollIntoView = true;
    request.filter = false;
    return state.update(request);
}

Json HistoryState::toJson() const {
    Json d = Json::array(), u = Json::array();
    for (const HistEvent &e : done)
        d.push_back(e.toJson());
    for (const HistEvent &e : undone)
        u.push_back(e.toJson());
    return Json{{"done", d}, {"undone", u}};
}

namespace history {

namespace {

// Returns the same pointer when nothing is recorded, which lets the field keep its old box.
HistoryRef updateField(const HistoryRef &value, const Transaction &tr) {
    const HistoryResolvedConfig &config = tr.state()->facet(historyConfig());
    if (auto from = tr.annotation(fromHistory())) {
        const FromHistory &fh = **from;
        const std::optional<HistEvent> event = HistEvent::fromTransaction(tr, fh.selection);
        // An undo is recorded as an event on undone and a redo on done, so each can be taken back
        // by the other. When the transaction yields no event, the selection being left is stored
        // instead.
        const Branch &otherIn = fh.side == 0 ? value->undone : value->done;
        const Branch other = event ? updateBranch(otherIn, otherIn.size(), size_t(config.branchDepth), *event)
                                   : addSelectionToBranch(otherIn, tr.startState()->selection());
        HistoryState out;
        out.done = fh.side == 0 ? fh.rest : other;
        out.undone = fh.side == 0 ? other : fh.rest;
        return make(std::move(out));
    }
    HistoryRef h = value;
    // "before" cuts the link to earlier events ahead of recording, "after" closes the group once
    // this one is in, and "full" does both.
    const std::optional<QString> iso = tr.annotation(isolateHistory());
    if (iso == QStringLiteral("full") || iso == QStringLiteral("before"))
        h = isolate(h);
    // Only an explicit false matches; a transaction without the annotation is recorded. The
    // branches must still be mapped, or their positions would no longer fit the document.
    if (tr.annotation(Transaction::addToHistory()) == false)
        return tr.changes().empty() ? h : h->addMapping(tr.changes().desc());
    const std::optional<HistEvent> event = HistEvent::fromTransaction(tr);
    // A missing time becomes 0, the isolation mark, so the next edit cannot join this one by time.
    const qint64 time = tr.annotation(Transaction::time()).value_or(0);
    const std::optional<QString> userEvent = tr.annotation(Transaction::userEvent());
    if (event) {
        h = h->addChanges(*event, time, userEvent, config, tr);
    } else if (tr.selection()) {
        // Records the selection being left, not the new one, because that is what undoing should
        // bring back.
        if (HistoryRef next = h->addSelection(tr.startState()->selection(), time, userEvent, config.groupDelay))
            h = next;
    }
    if (iso == QStringLiteral("full") || iso == QStringLiteral("after"))
        h = isolate(h);
    return h;
}

// The returned command answers false when it dispatched nothing: read-only state for undo and
// redo, no history field, or an empty result from pop.
Command cmd(int side, bool selectionOnly) {
    return [side, selectionOnly](EditorViewLike &view) {
        const StateRef state = view.state();
        if (!selectionOnly && state->readOnly())
            return false;
        const HistoryRef *h = state->fieldOrNull(historyField());
        if (!h)
            return false;
        TransactionRef tr = (*h)->pop(side, *state, selectionOnly);
        if (!tr)
            return false;
        view.dispatch(tr);
        return true;
    };
}

} // namespace

const StateField<HistoryRef> &historyField() {
    // Its JSON form is written only when asked for; nothing reads it back.
    static const auto f = StateField<HistoryRef>::define(StateField<HistoryRef>::Config{
        .create = [](const EditorState &) { return HistoryState::empty(); },
        .update = updateField,
        .provide = {},
        .same = {},
        .toJson = [](const HistoryRef &h) { return h ? h->toJson() : nlohmann::ordered_json(); }});
    return f;
}

// The combined value does not depend on the inputs, so any two results are equal and compare may
// answer true. It is given explicitly because the std::function in the result has no equality of
// its own.
const Facet<HistoryConfig, HistoryResolvedConfig> &historyConfig() {
    static const auto f = Facet<HistoryConfig, HistoryResolvedConfig>::define(
        {[](const std::vector<HistoryConfig> &) {
             HistoryResolvedConfig c;
             c.joinTest = [](const Transaction &, bool adjacent) { return adjacent; };
             return c;
         },
         [](const HistoryResolvedConfig &, const HistoryResolvedConfig &) { return true; }, false});
    return f;
}

// Each input is called once per transaction examined, and returns the effects that would undo
// those of the transaction.
const Facet<std::function<std::vector<StateEffect>(const Transaction &)>> &invertedEffects() {
    static const auto f = Facet<std::function<std::vector<StateEffect>(const Transaction &)>>::define();
    return f;
}

// updateField reacts to "full", "before" and "after"; other texts have no effect.
const AnnotationType<QString> &isolateHistory() {
    static const auto t = AnnotationType<QString>::define();
    return t;
}

// Set by pop and read by updateField; it keeps an undo from being recorded as a fresh edit.
const AnnotationType<std::shared_ptr<const FromHistory>> &fromHistory() {
    static const auto t = AnnotationType<std::shared_ptr<const FromHistory>>::define();
    return t;
}

// The field must be present for the commands to work; cmd answers false in a state without it.
Extension history() { return extensionList({historyField(), historyConfig().of(HistoryConfig{})}); }

bool undo(EditorViewLike &view) { return cmd(0, false)(view); }
bool redo(EditorViewLike &view) { return cmd(1, false)(view); }
bool undoSelection(EditorViewLike &view) { return cmd(0, true)(view); }
bool redoSelection(EditorViewLike &view) { return cmd(1, true)(view); }

} // namespace history

} // namespace stelvane::notes
