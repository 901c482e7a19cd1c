/*
 * Keeps the platform's text input and the document in step. The platform holds a window of whole
 * lines around the main selection: sync chooses and pushes it, and edits come back as deltas in
 * window offsets, which apply turns into transactions. `_lastValue` is the value the platform is
 * taken to hold, `_windowFrom` and `_windowTo` say where it lies in the document, and `_stale`
 * keeps the text before it for deltas that crossed a push. viewUpdated moves these offsets along
 * with document changes and ends a composition disturbed from elsewhere.
 */
#include "stelvane_notes/src/editor/view/input/editor_ime.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_notes/src/editor/state/char.h"

#include <utility>

namespace stelvane::notes::view {

namespace {

// A selection beyond this many characters, or spanning more lines than the next constant, counts
// as wide: the platform then gets the lines around its head, not the whole of it.
constexpr int kWideChars = 8000;
constexpr int kWideLines = 48;
constexpr int kWindowSlack = 2; // lines a kept window may exceed the selection's by
constexpr int kKeptLines = 12;  // lines apart a kept window's ends may lie at least

bool highSurrogate(QChar c) {
    return c.isHighSurrogate();
}
bool lowSurrogate(QChar c) {
    return c.isLowSurrogate();
}

TransactionSpec withEvent(TransactionSpec desc, const QString &event, bool scroll = true) {
    if (!event.isEmpty())
        desc.annotations.push_back(Transaction::userEvent().of(event));
    desc.scrollIntoView = scroll;
    return desc;
}

QString kindName(EditingDelta::Kind kind) {
    switch (kind) {
    case EditingDelta::Kind::insertion: return QStringLiteral("insertion");
    case EditingDelta::Kind::deletion: return QStringLiteral("deletion");
    case EditingDelta::Kind::replacement: return QStringLiteral("replacement");
    case EditingDelta::Kind::nonText: return QStringLiteral("selection update");
    }
    return {};
}

// A delta's offsets must lie in the text it was computed against.
bool deltaInRange(const EditingDelta &d) {
    const int n = int(d.oldText.size());
    switch (d.kind) {
    // An insertion is placed by `from` alone; `to` is read neither here nor where the insertion is
    // applied.
    case EditingDelta::Kind::insertion:
        return d.from >= 0 && d.from <= n;
    case EditingDelta::Kind::deletion:
    case EditingDelta::Kind::replacement:
        return d.from >= 0 && d.from <= d.to && d.to <= n;
    case EditingDelta::Kind::nonText:
        return true;
    }
    return false;
}

} // namespace

EditorIme::EditorIme(EditorView &view, TextInputPlatform &platform, KeyRunner runKey, PasteHook paste)
    : _view(view), _platform(platform), _runKey(std::move(runKey)), _paste(std::move(paste)) {
    _listener = _view.addUpdateObserver([this](const ViewUpdate &u) { viewUpdated(u); });
}

// The observer holds a bare `this`, so it has to be removed before the object goes, unless the
// view is already destroyed.
EditorIme::~EditorIme() {
    *_alive = false;
    if (!_view.destroyed())
        _view.removeListener(_listener);
}

void EditorIme::note(QString line) {
    _trace.append(line);
    if (_trace.size() > 200)
        _trace.removeFirst();
}

std::optional<std::pair<int, int>> EditorIme::composition() const {
    if (!_composingFrom || !_composingTo)
        return std::nullopt;
    return std::make_pair(*_composingFrom, *_composingTo);
}

// What is remembered from an earlier connection is cleared before the push, so that no old window
// is kept and no old text passes for stale. `_connected` is set first because sync does nothing
// without it. When already connected, this can at most show the keyboard.
void EditorIme::attach(bool showKeyboard) {
    if (!_connected) {
        _platform.open();
        _connected = true;
        clearComposing();
        _lastValue = EditingValue{};
        _stale.reset();
        _windowFrom = _windowTo = -1;
        note(QStringLiteral("attached"));
        sync(true);
    }
    if (showKeyboard)
        _platform.show();
}

void EditorIme::detach() {
    if (_connected)
        _platform.close();
    connectionClosed();
}

// Ends the composition but leaves window and last value as they are; attach resets them.
void EditorIme::connectionClosed() {
    _connected = false;
    clearComposing();
}

// Also sets `_wideSelection`, which the handling of later deltas reads, so it is more than a
// query.
std::pair<int, int> EditorIme::window() {
    const Doc &doc = *_view.state()->doc();
    const SelectionRange &main = _view.state()->selection().main();
    _wideSelection = main.to() - main.from() > kWideChars;
    int first = doc.lineAt(_wideSelection ? main.head() : main.from()).number;
    int last = doc.lineAt(_wideSelection ? main.head() : main.to()).number;
    if (!_wideSelection && last - first > kWideLines) {
        _wideSelection = true;
        first = last = doc.lineAt(main.head()).number;
    }
    // The window in use stays while the selection keeps a line of margin
    // inside it (or it reaches the note's edge), or a composition lies in it.
    if (_windowFrom >= 0 && _windowFrom <= _windowTo && _windowTo <= doc.length()) {
        const Line top = doc.lineAt(_windowFrom), bottom = doc.lineAt(_windowTo);
        // The kept window must still start and end at line edges and must not have grown too far.
        // For a selection within one line the limit is max(0 + 2, 12), so its ends may lie 12
        // lines apart.
        if (top.from == _windowFrom && bottom.to == _windowTo &&
            bottom.number - top.number <= std::max(last - first + kWindowSlack, kKeptLines)) {
            const bool above = top.number < first || (first == top.number && first == 1);
            const bool below = last < bottom.number || (last == bottom.number && last == doc.lines());
            // A composition needs no margin: moving the window in the middle of it would push a
            // new value to the platform while it is composing.
            const bool holds = composition() && top.number <= first && last <= bottom.number;
            if ((above && below) || holds)
                return {_windowFrom, _windowTo};
        }
    }
    return {doc.line(std::max(first - 1, 1)).from, doc.line(std::min(last + 1, doc.lines())).to};
}

EditingValue EditorIme::valueFor(int from, int to) const {
    const EditorState &state = *_view.state();
    const SelectionRange &main = state.selection().main();
    EditingValue value;
    value.text = state.doc()->sliceString(from, to);
    const int length = int(value.text.size());
    // A wide selection's anchor lies outside the window: it stands at the window's edge.
    value.base = std::clamp(main.anchor() - from, 0, length);
    value.extent = std::clamp(main.head() - from, 0, length);
    // A composition that reaches out of the window is left out as a whole, not cut to fit.
    if (_composingFrom && _composingTo && *_composingFrom >= from && *_composingTo <= to &&
        *_composingFrom < *_composingTo) {
        value.composeStart = *_composingFrom - from;
        value.composeEnd = *_composingTo - from;
    }
    return value;
}

// `force` pushes even an unchanged value; `restart` also closes and reopens the connection first.
// With neither, an equal value is not sent.
void EditorIme::sync(bool force, bool restart) {
    if (!_connected)
        return;
    const auto [from, to] = window();
    const EditingValue value = valueFor(from, to);
    // The same text can lie elsewhere in the document, so the window is stored even when nothing
    // is pushed.
    if (!force && !restart && value == _lastValue) {
        _windowFrom = from;
        _windowTo = to;
        return;
    }
    // New text under an unchanged selection would read to the platform as
    // its own edit: it gets the value on a new connection instead.
    const bool sameOffsetsNewText = value.text != _lastValue.text && value.base == _lastValue.base &&
                                    value.extent == _lastValue.extent &&
                                    value.composeStart == _lastValue.composeStart &&
                                    value.composeEnd == _lastValue.composeEnd;
    // Must be taken before the window and last value are overwritten below. Before the first push
    // there is no old window, and the new one stands in.
    _stale = Stale{_windowFrom >= 0 ? _windowFrom : from, _lastValue.text, _windowTo >= 0 ? _windowTo : to};
    _windowFrom = from;
    _windowTo = to;
    _lastValue = value;
    if (restart || (sameOffsetsNewText && !force)) {
        _platform.close();
        _platform.open();
        note(QStringLiteral("reattached"));
    }
    _platform.setEditingValue(value);
    note(QStringLiteral("push window %1..%2, selection %3..%4").arg(from).arg(to).arg(value.base).arg(value.extent));
}

// Turns a whole value into one delta by cutting off the common start and end. Held "abc" and new
// "abxc" share "ab" and "c", which gives a replacement of 2..2 by "x".
void EditorIme::updateEditingValue(const EditingValue &value) {
    const QString &held = _lastValue.text, &now = value.text;
    EditingDelta d;
    d.oldText = held;
    d.base = value.base;
    d.extent = value.extent;
    d.composeStart = value.composeStart;
    d.composeEnd = value.composeEnd;
    if (held == now) {
        d.kind = EditingDelta::Kind::nonText;
    } else {
        int i = 0;
        const int limit = int(std::min(held.size(), now.size()));
        while (i < limit && held[i] == now[i])
            ++i;
        int j = 0;
        // The bound keeps the common end from overlapping the common start: from "aa" to "aaa" the
        // start takes both letters, the end none, and one "a" goes in at 2.
        while (j < limit - i && held[held.size() - 1 - j] == now[now.size() - 1 - j])
            ++j;
        d.kind = EditingDelta::Kind::replacement;
        d.from = i;
        d.to = int(held.size()) - j;
        d.text = now.mid(i, now.size() - j - i);
    }
    updateEditingValueWithDeltas({d});
}

// Applies a batch in order, each delta against the text the one before it left, then syncs once.
// Pushing in between would replace the text the later deltas refer to.
void EditorIme::updateEditingValueWithDeltas(const std::vector<EditingDelta> &deltas) {
    // The platform has already made the edit on its side, so the push is forced to put the
    // document's text back.
    if (!_view.state()->facet(EditorViewLike::editable())) {
        sync(true);
        return;
    }
    const bool wasComposing = _composingFrom.has_value();
    // Tells viewUpdated that the coming changes are the platform's own, so they do not count as a
    // disturbance of the composition.
    _applying = true;
    _restartAfterBatch = false;
    _viewSettled = false;
    bool failed = false;
    for (const EditingDelta &delta : deltas) {
        try {
            apply(delta);
        } catch (const std::exception &e) {
            // A failure inside the platform's callback must not end the
            // process: the batch stops and the platform gets the document back.
            devLog(u"editor", QStringLiteral("text input delta failed (%1 %2..%3 of %4)")
                                  .arg(kindName(delta.kind))
                                  .arg(delta.from)
                                  .arg(delta.to)
                                  .arg(delta.oldText.size()));
            failed = true;
            break;
        }
    }
    _applying = false;
    if (wasComposing && !_composingFrom) {
        _view.setComposing(false);
        // `_viewSettled` is true when the last update of the batch ran with the view no longer
        // composing. If not, an empty transaction gives the view one such update.
        if (!_viewSettled && !failed)
            _view.dispatch(TransactionSpec{});
    }
    if (failed) {
        clearComposing();
        sync(true, true);
        return;
    }
    // Cleared before the push, so that the value on the new connection carries no composition.
    if (_restartAfterBatch)
        clearComposing();
    sync(false, _restartAfterBatch);
}

void EditorIme::apply(const EditingDelta &delta) {
    // The delta was made against another text than the one last pushed. If that is the text before
    // the push, its offsets can still be mapped; otherwise it is dropped. Either way the
    // connection restarts after the batch.
    if (delta.oldText != _lastValue.text) {
        _restartAfterBatch = true;
        if (_stale && delta.oldText == _stale->text && deltaInRange(delta)) {
            applyStale(delta);
            return;
        }
        note(QStringLiteral("delta against text the keyboard should not hold (%1 for %2): dropped")
                 .arg(delta.oldText.size())
                 .arg(_lastValue.text.size()));
        return;
    }
    if (!deltaInRange(delta)) {
        _restartAfterBatch = true;
        note(QStringLiteral("%1 %2..%3 outside the held text of %4: dropped")
                 .arg(kindName(delta.kind))
                 .arg(delta.from)
                 .arg(delta.to)
                 .arg(delta.oldText.size()));
        return;
    }
    EditingValue newValue;
    newValue.base = delta.base;
    newValue.extent = delta.extent;
    newValue.composeStart = delta.composeStart;
    newValue.composeEnd = delta.composeEnd;
    const QString &old = delta.oldText;
    // Window offsets become document offsets by adding this; it is read before a dispatch can move
    // the window.
    const int wf = _windowFrom;
    switch (delta.kind) {
    case EditingDelta::Kind::nonText:
        newValue.text = old;
        note(QStringLiteral("selection update %1..%2").arg(delta.base).arg(delta.extent));
        select(newValue);
        return;
    case EditingDelta::Kind::insertion:
        newValue.text = old.left(delta.from) + delta.text + old.mid(delta.from);
        note(QStringLiteral("insertion at %1 of %2").arg(delta.from).arg(delta.text.size()));
        replace(wf + delta.from, wf + delta.from, delta.text, _lastValue, newValue);
        return;
    case EditingDelta::Kind::deletion:
        newValue.text = old.left(delta.from) + old.mid(delta.to);
        note(QStringLiteral("deletion %1..%2").arg(delta.from).arg(delta.to));
        remove(wf + delta.from, wf + delta.to, _lastValue, newValue);
        return;
    case EditingDelta::Kind::replacement: {
        newValue.text = old.left(delta.from) + delta.text + old.mid(delta.to);
        note(QStringLiteral("replacement %1..%2 by %3").arg(delta.from).arg(delta.to).arg(delta.text.size()));
        const QString replaced = old.mid(delta.from, delta.to - delta.from);
        const QString &t = delta.text;
        // The delta covers just what the platform sees of a wide selection. It goes on untrimmed,
        // because standsForSelection compares the exact ends.
        const bool whole = _wideSelection && delta.from == std::min(_lastValue.base, _lastValue.extent) &&
                           delta.to == std::max(_lastValue.base, _lastValue.extent);
        if (whole) {
            replace(wf + delta.from, wf + delta.to, t, _lastValue, newValue);
            return;
        }
        // Narrows the replacement to what differs: "hello" to "hallo" shares 1 letter at the start
        // and 3 at the end, so "e" alone is replaced.
        const int limit = int(std::min(replaced.size(), t.size()));
        int i = 0;
        while (i < limit && replaced[i] == t[i])
            ++i;
        int j = 0;
        while (j < limit - i && replaced[replaced.size() - 1 - j] == t[t.size() - 1 - j])
            ++j;
        // A cut must not split a surrogate pair. Two emoji that share their first half have a
        // common start of 1; it goes back to 0 and the pair is replaced whole.
        if (i > 0 && i < replaced.size() && highSurrogate(replaced[i - 1]))
            --i;
        // The same at the other end: a low half whose high half differs is given back.
        if (j > 0 && lowSurrogate(replaced[replaced.size() - j]))
            --j;
        const int a = wf + delta.from + i, b = wf + delta.to - j;
        // Nothing left to insert makes it a deletion: "abc" to "ab" arrives in remove and can run
        // as a Backspace.
        if (t.size() == i + j)
            remove(a, b, _lastValue, newValue);
        else
            replace(a, b, t.mid(i, t.size() - j - i), _lastValue, newValue);
        return;
    }
    }
}

// Compares the old text with what now stands in its place and carries the offsets over.
// `_lastValue` stays untouched, since the restart that apply has already asked for pushes the
// document anew.
void EditorIme::applyStale(const EditingDelta &delta) {
    const EditorState &state = *_view.state();
    const int length = state.doc()->length();
    const int F = std::clamp(_stale->from, 0, length);
    const int T = std::clamp(_stale->to, F, length);
    const QString current = state.doc()->sliceString(F, T);
    const QString &old = _stale->text;
    const int limit = int(std::min(old.size(), current.size()));
    int i = 0;
    while (i < limit && old[i] == current[i])
        ++i;
    int j = 0;
    while (j < limit - i && old[old.size() - 1 - j] == current[current.size() - 1 - j])
        ++j;
    const int oldLength = int(old.size());
    // Offsets in the common start count from F, those in the common end from T, and those in the
    // changed middle go to its end. With old "abc", now "abXc" at 0..4, i is 2 and j is 1: offset
    // 1 stays 1, 2 becomes 3, 3 becomes 4.
    auto map = [&](int p) { return p < i ? F + p : p < oldLength - j ? T - j : T - (oldLength - p); };
    note(QStringLiteral("stale %1 %2..%3").arg(kindName(delta.kind)).arg(delta.from).arg(delta.to));
    if (delta.kind == EditingDelta::Kind::nonText) {
        if (delta.base >= 0 && delta.extent >= 0) {
            TransactionSpec desc;
            desc.selection = EditorSelection::single(map(delta.base), map(delta.extent));
            _view.dispatch(withEvent(desc, QStringLiteral("select"), false));
        }
        return;
    }
    const int from = map(delta.from);
    const int to = delta.kind == EditingDelta::Kind::insertion ? from : map(delta.to);
    const QString text = delta.kind == EditingDelta::Kind::deletion ? QString() : delta.text;
    if (from == to && text.isEmpty())
        return;
    TransactionSpec desc;
    desc.changes = Change{from, std::max(from, to), text};
    desc.selection = EditorSelection::single(from + int(text.size()));
    _view.dispatch(withEvent(desc, text.isEmpty() ? QStringLiteral("delete.backward") : QStringLiteral("input.type")));
}

// Tells whether a range is the visible piece of a wide selection. With the window at 1000 and a
// selection from 0 to 1050, the platform sees 0..50 selected; an edit of 1000..1050 then means the
// whole 0..1050.
bool EditorIme::standsForSelection(int from, int to, const EditingValue &oldValue) const {
    if (!_wideSelection || oldValue.base == oldValue.extent)
        return false;
    return from == _windowFrom + std::min(oldValue.base, oldValue.extent) &&
           to == _windowFrom + std::max(oldValue.base, oldValue.extent);
}

void EditorIme::select(const EditingValue &newValue) {
    _view.setComposing(newValue.composing());
    _lastValue = newValue;
    setComposing(newValue.composeStart, newValue.composeEnd);
    // The platform's offsets for a wide selection were cut to the window, so taking them back
    // would shrink the selection in the document.
    if (!newValue.selectionValid() || _wideSelection)
        return;
    const SelectionRange &main = _view.state()->selection().main();
    const int anchor = _windowFrom + newValue.base, head = _windowFrom + newValue.extent;
    if (anchor == main.anchor() && head == main.head())
        return;
    TransactionSpec desc;
    desc.selection = EditorSelection::single(anchor, head);
    _view.dispatch(withEvent(desc, QStringLiteral("select")));
}

void EditorIme::remove(int from, int to, const EditingValue &oldValue, const EditingValue &newValue) {
    const EditorState &state = *_view.state();
    const SelectionRange &main = state.selection().main();
    if (standsForSelection(from, to, oldValue)) {
        from = main.from();
        to = main.to();
    }
    // Outside a composition, a deletion of just the one character before or after the caret is run
    // as the key, so that the editor's key bindings apply to it.
    if (!oldValue.composing() && !newValue.composing() && main.empty() && from < to) {
        const int c = main.head();
        const Line line = state.doc()->lineAt(c);
        // At a line's start the step back is the line break; elsewhere it is a whole cluster, so
        // an emoji of several units counts as one character. At offset 0 this gives -1, which
        // matches no deletion.
        const int back = c == line.from ? c - 1 : line.from + chars::findClusterBreak(line.text, c - line.from, false);
        const int forward = c == line.to ? c + 1 : line.from + chars::findClusterBreak(line.text, c - line.from, true);
        const bool backspace = to == c && from == back;
        const bool del = from == c && to == forward;
        if (backspace || del) {
            // Records the platform's result before the key runs. If the key does something else,
            // the sync after the batch finds the difference and pushes the document.
            _lastValue = newValue;
            setComposing(-1, -1);
            if (_runKey && _runKey(backspace ? QStringLiteral("Backspace") : QStringLiteral("Delete")))
                return;
        }
    }
    const SelectionRange &now = _view.state()->selection().main();
    QString event;
    if (!now.empty() && from == now.from() && to == now.to())
        event = QStringLiteral("delete.selection");
    else
        event = now.head() < to ? QStringLiteral("delete.forward") : QStringLiteral("delete.backward");
    _view.setComposing(newValue.composing());
    TransactionSpec desc;
    desc.changes = Change{from, to, QString()};
    desc.selection = EditorSelection::single(from);
    _view.dispatch(withEvent(desc, event));
    // Set after the dispatch, because composition offsets are counted from `_windowFrom`, which
    // viewUpdated may have moved meanwhile.
    _lastValue = newValue;
    setComposing(newValue.composeStart, newValue.composeEnd);
}

void EditorIme::replace(int from, int to, const QString &text, const EditingValue &oldValue,
                        const EditingValue &newValue) {
    const EditorState &state = *_view.state();
    bool usePlatform = true;
    if (standsForSelection(from, to, oldValue)) {
        from = state.selection().main().from();
        to = state.selection().main().to();
        // The platform worked out its new selection on the cut-down text, so the caret goes behind
        // the inserted text instead.
        usePlatform = false;
    }
    // A lone line break outside a composition is run as the Enter key. The key acts on the
    // selection, so the selection is first set to the range being replaced; a plain break goes in
    // if the key is not taken.
    if (text == u"\n" && !newValue.composing()) {
        const SelectionRange &main = state.selection().main();
        if (main.from() != from || main.to() != to) {
            TransactionSpec desc;
            desc.selection = EditorSelection::single(from, to);
            _view.dispatch(desc);
        }
        _lastValue = newValue;
        setComposing(-1, -1);
        if (_runKey && _runKey(QStringLiteral("Enter")))
            return;
        TransactionSpec desc;
        desc.changes = Change{from, to, QStringLiteral("\n")};
        desc.selection = EditorSelection::single(from + 1);
        _view.dispatch(withEvent(desc, QStringLiteral("input")));
        return;
    }
    // Several characters with a line break among them count as a paste, which the hook may take
    // over; if it does not, the text goes in below under the paste event.
    const bool paste = !newValue.composing() && text.size() >= 2 && text.contains(u'\n');
    if (paste && _paste && _paste(text)) {
        _lastValue = newValue;
        return;
    }
    _view.setComposing(newValue.composing());
    // The document's length after the change, as a limit for the selection: 100 characters with 10
    // replaced by 3 leave 93.
    const int maxPos = state.doc()->length() - (to - from) + int(text.size());
    TransactionSpec desc;
    desc.changes = Change{from, to, text};
    if (!usePlatform) {
        desc.selection = EditorSelection::single(std::clamp(from + int(text.size()), 0, maxPos));
    } else if (newValue.selectionValid()) {
        desc.selection = EditorSelection::single(std::clamp(_windowFrom + newValue.base, 0, maxPos),
                                                 std::clamp(_windowFrom + newValue.extent, 0, maxPos));
    }
    const QString event = newValue.composing() ? QStringLiteral("input.type.compose")
                          : paste             ? QStringLiteral("input.paste")
                                              : QStringLiteral("input.type");
    _view.dispatch(withEvent(desc, event));
    _lastValue = newValue;
    setComposing(newValue.composeStart, newValue.composeEnd);
}

// Takes window offsets and stores document offsets; a negative or empty range means no
// composition. The view's own flag is not touched here, so callers set it themselves.
void EditorIme::setComposing(int start, int end) {
    if (start >= 0 && end >= 0 && start != end) {
        _composingFrom = _windowFrom + std::min(start, end);
        _composingTo = _windowFrom + std::max(start, end);
    } else {
        _composingFrom.reset();
        _composingTo.reset();
    }
}

void EditorIme::clearComposing() {
    _composingFrom.reset();
    _composingTo.reset();
    if (!_view.destroyed())
        _view.setComposing(false);
}

void EditorIme::viewUpdated(const ViewUpdate &u) {
    if (u.docChanged()) {
        // Text typed at either edge of the window joins it.
        if (_windowFrom >= 0 && _windowTo >= _windowFrom && _windowTo <= u.changes.length()) {
            // The start maps to the left and the end to the right of text inserted there.
            _windowFrom = u.changes.mapPos(_windowFrom, -1);
            _windowTo = u.changes.mapPos(_windowTo, 1);
        }
        // The stale range moves along as well, so that applyStale still finds the text's place
        // after further edits.
        if (_stale && _stale->from >= 0 && _stale->from <= _stale->to && _stale->to <= u.changes.length()) {
            _stale->from = u.changes.mapPos(_stale->from, -1);
            _stale->to = u.changes.mapPos(_stale->to, 1);
        }
    }
    if (_applying) {
        // Records whether the view was out of composition at this update; the batch reads it at
        // its end.
        _viewSettled = !_view.isComposing();
        return;
    }
    if (!_composingFrom)
        return;
    if (u.docChanged()) {
        bool touched = false;
        u.changes.iterChangedRanges([&](int fromA, int toA, int, int) {
            // An insertion right at an edge of the composition leaves it in place.
            if ((fromA < *_composingTo && toA > *_composingFrom) ||
                (fromA == toA && fromA > *_composingFrom && fromA < *_composingTo))
                touched = true;
        });
        if (touched) {
            endOutside();
            return;
        }
        *_composingFrom = u.changes.mapPos(*_composingFrom, 1);
        *_composingTo = u.changes.mapPos(*_composingTo, -1);
        // Start and end were mapped inwards, so text inserted at an edge stays outside. If nothing
        // is left between them, the composition is over.
        if (*_composingFrom >= *_composingTo) {
            endOutside();
            return;
        }
    }
    // The caret moved away by something else (a tap, a key, a reader).
    if (!u.transactions.empty()) {
        // The old selection is carried through the changes first, so a caret that was merely
        // pushed along by an edit elsewhere does not count as moved.
        const SelectionRange mapped = u.startState->selection().main().map(u.changes);
        const SelectionRange &now = u.state->selection().main();
        if (mapped.from() != now.from() || mapped.to() != now.to())
            endOutside();
    }
}

void EditorIme::endOutside() {
    clearComposing();
    _endedOutside = true;
}

// Reading clears the flag, so one ending is reported once.
bool EditorIme::takeEndedOutside() {
    return std::exchange(_endedOutside, false);
}

} // namespace stelvane::notes::view
