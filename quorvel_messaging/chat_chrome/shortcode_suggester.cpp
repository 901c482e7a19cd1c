/*
 * Turns typed emoticons and shortcodes into emoji in a text field, and keeps a list of suggestions
 * for the shortcode at the caret. The field is reached only through a read and a write function;
 * each change compares the text last seen with the text now, and either rewrites the field or
 * hands a query and its matches to show(), which notifies. Keys move through that list, pick from
 * it or close it. After each write of its own the suggester reads the field again, so that its
 * emoji is not taken for typing at the next change.
 */
#include "quorvel_messaging/chat_chrome/shortcode_suggester.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/chat_chrome/emoji_choices.h"
#include "stelvane_base/dev_log.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace quorvel::chat_chrome {

// Both functions hold the edit weakly, so they may outlive it: reading then gives a default value
// and writing does nothing.
SuggesterField lineEditField(QLineEdit *edit) {
    QPointer<QLineEdit> e(edit);
    SuggesterField f;
    f.read = [e]() -> TextValue {
        if (!e)
            return {};
        if (e->hasSelectedText()) {
            const int a = e->selectionStart();
            return {e->text(), a, a + int(e->selectedText().size())};
        }
        return {e->text(), e->cursorPosition(), e->cursorPosition()};
    };
    f.write = [e](const TextValue &v) {
        if (!e)
            return;
        e->setText(v.text);
        if (v.start == v.end)
            e->setCursorPosition(v.start);
        else
            e->setSelection(v.start, v.end - v.start);
    };
    return f;
}

EmojiShortcodeSuggester::EmojiShortcodeSuggester(SuggesterField field, StateOf stateOf, EmojiTableLoader loader,
                                                 QObject *parent)
    : QObject(parent), _field(std::move(field)), _stateOf(std::move(stateOf)), _loader(std::move(loader)) {
    _last = _field.read();
}

// The edit is the parent, so the suggester goes when it does. One keystroke can raise several of
// these signals; the later calls then find the same text before and now.
EmojiShortcodeSuggester *EmojiShortcodeSuggester::forLineEdit(QLineEdit *edit, StateOf stateOf, EmojiTableLoader loader) {
    auto *s = new EmojiShortcodeSuggester(lineEditField(edit), std::move(stateOf), std::move(loader), edit);
    connect(edit, &QLineEdit::textChanged, s, &EmojiShortcodeSuggester::changed);
    connect(edit, &QLineEdit::cursorPositionChanged, s, &EmojiShortcodeSuggester::changed);
    connect(edit, &QLineEdit::selectionChanged, s, &EmojiShortcodeSuggester::changed);
    return s;
}

bool EmojiShortcodeSuggester::emoticonsOn() const {
    AppState *state = _stateOf ? _stateOf() : nullptr;
    return !state || state->flag(QStringLiteral("emoticons"), true);
}

// Setting the text and then the caret raises the field's signals while this still runs; _editing
// makes changed() ignore them. The guard lowers the flag even if the write throws.
void EmojiShortcodeSuggester::write(const TextValue &value) {
    _editing = true;
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{_editing};
    _field.write(value);
}

void EmojiShortcodeSuggester::changed() {
    if (_editing)
        return;
    const TextValue before = _last;
    const TextValue now = _field.read();
    _last = now;
    if (emoticonsOn())
        if (std::optional<TextValue> faced = Emoticons::expand(before, now)) {
            write(*faced);
            _last = _field.read();
            show(std::nullopt, {});
            return;
        }
    const std::optional<int> caret = now.start >= 0 && now.caret() ? std::optional<int>(now.start) : std::nullopt;
    if (EmojiTable table = _loader.loaded()) {
        const EmojiShortcodes &codes = EmojiShortcodes::of(*table);
        if (std::optional<TextValue> done = codes.expand(before, now)) {
            write(*done);
            _last = _field.read();
            show(std::nullopt, {});
            return;
        }
        std::optional<ShortcodeQuery> query = caret ? ShortcodeQuery::at(now.text, *caret) : std::nullopt;
        // A query closed by the user stays closed only while it is the one at the caret; any other
        // query, or none, forgets it.
        if (query != _dismissed)
            _dismissed.reset();
        QList<ShortcodeMatch> list;
        if (query && query != _dismissed) {
            AppState *state = _stateOf ? _stateOf() : nullptr;
            list = codes.match(query->text, state ? EmojiChoices(*state).recent() : QStringList{});
        }
        // A query without matches is dropped, so _query is set only together with a list that has
        // entries; key() divides by its size.
        if (list.isEmpty())
            query.reset();
        show(query, list);
        return;
    }
    // The table is loaded only once a colon stands before the caret. _loading is never lowered, so
    // a failed load is not tried again by this suggester.
    if (!_loading && caret && *caret > 0 && now.text.left(*caret).contains(u':')) {
        _loading = true;
        QPointer<EmojiShortcodeSuggester> self(this);
        // The lambda captures nothing and takes its values as parameters, which live in the
        // coroutine's frame; captures would go with the lambda itself while the load still waits.
        [](QPointer<EmojiShortcodeSuggester> self, EmojiTableLoader loader) -> QCoro::Task<void> {
            try {
                co_await loader.load();
            } catch (const std::exception &e) {
                // No suggestions for this field from now on; emoticons go on.
                stelvane::devLog(u"emoji", QStringLiteral("shortcodes: no table: %1").arg(QString::fromUtf8(e.what())));
                co_return;
            }
            if (self)
                self->changed();
        }(self, _loader);
    }
    show(std::nullopt, {});
}

void EmojiShortcodeSuggester::show(std::optional<ShortcodeQuery> query, QList<ShortcodeMatch> list) {
    const auto sameEntries = [&] {
        if (list.size() != _found.size())
            return false;
        for (int i = 0; i < list.size(); ++i)
            if (list[i].entry.emoji != _found[i].entry.emoji)
                return false;
        return true;
    };
    if (query == _query && sameEntries())
        return;
    const auto startOf = [](const std::optional<ShortcodeQuery> &q) { return q ? std::optional<int>(q->start) : std::nullopt; };
    // The highlight stays while the same shortcode is typed on and its row still exists: row 3
    // falls back to 0 when only 2 matches are left. This must run before _query is replaced.
    if (!(_highlighted < list.size() && startOf(query) == startOf(_query)))
        _highlighted = 0;
    _query = std::move(query);
    _found = std::move(list);
    emit notify();
}

// True means the key was used up, nullopt that the field should have it, as with Shift+Enter. A
// repeat from a held key is used up without picking or closing.
std::optional<bool> EmojiShortcodeSuggester::key(const QKeyEvent *e) {
    if (!open() || e->type() != QEvent::KeyPress)
        return std::nullopt;
    const int n = int(_found.size());
    switch (e->key()) {
    case Qt::Key_Down:
        _highlighted = (_highlighted + 1) % n;
        emit notify();
        return true;
    case Qt::Key_Up:
        // Adding n keeps the remainder from going negative: from row 0 of 5, (0 + 5 - 1) % 5 gives
        // 4, the last.
        _highlighted = (_highlighted + n - 1) % n;
        emit notify();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (e->modifiers() & Qt::ShiftModifier)
            return std::nullopt;
        if (!e->isAutoRepeat())
            pick(_found[_highlighted]);
        return true;
    case Qt::Key_Tab:
        if (!e->isAutoRepeat())
            pick(_found[_highlighted]);
        return true;
    case Qt::Key_Escape:
        if (!e->isAutoRepeat())
            close();
        return true;
    default: return std::nullopt;
    }
}

void EmojiShortcodeSuggester::close() {
    // Must come before show(), which clears _query.
    _dismissed = _query;
    show(std::nullopt, {});
}

void EmojiShortcodeSuggester::pick(const ShortcodeMatch &match) {
    if (!_query)
        return;
    const TextValue now = _field.read();
    // The range covers the colon and the query: in "hi :smi" start is 3 and end is 3 + 1 + 3 = 7.
    // If the text has become too short or has no colon there, nothing is replaced.
    const int start = _query->start, end = start + 1 + int(_query->text.size());
    if (start < 0 || now.text.size() < end || now.text[start] != u':')
        return;
    // Copied because key() passes an element of _found, which show() replaces below.
    const QString emoji = match.entry.emoji;
    TextValue next{now.text.left(start) + emoji + now.text.mid(end), start + int(emoji.size()), start + int(emoji.size())};
    write(next);
    _last = _field.read();
    if (AppState *state = _stateOf ? _stateOf() : nullptr)
        EmojiChoices(*state).used(emoji);
    show(std::nullopt, {});
}

// Converts what Emoticons::finished finds in the whole text, without waiting for another change,
// and puts the caret at the end. Unchanged text is not written, so the caret then stays where it
// was.
void EmojiShortcodeSuggester::finishFaces() {
    if (!emoticonsOn())
        return;
    const TextValue now = _field.read();
    const QString done = Emoticons::finished(now.text);
    if (done == now.text)
        return;
    write({done, int(done.size()), int(done.size())});
    _last = _field.read();
}

} // namespace quorvel::chat_chrome
