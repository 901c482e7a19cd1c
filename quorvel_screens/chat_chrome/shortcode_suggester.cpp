/*
 * Keeps the shortcode suggestions of one field and draws them. The field's edits reach changed(),
 * which first rewrites finished emoticons and closed codes and otherwise looks for a query at the
 * caret; show() stores the outcome and emits notify, on which EmojiSuggestions rebuilds its rows.
 * A key or a click on the panel leads to pick(), which puts the emoji in place of the query. The
 * suggester's own edits go through write(), whose _editing flag keeps changed() from answering
 * them, and _last is read back afterwards so that the next change is compared with the field's
 * real text.
 */
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"

#include "quorvel_screens/chat_chrome/mention_field.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/emoji_choices.h"
#include "stelvane_base/dev_log.h"

#include <QTextCursor>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace quorvel::chat_chrome {

SuggesterField lineEditField(QLineEdit *edit) {
    // The closures hold a guarded pointer, so one that outlives the edit reads an empty value and
    // writes nothing.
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
        // setText() moves the cursor to the end, so the cursor or selection is set after it.
        e->setText(v.text);
        if (v.start == v.end)
            e->setCursorPosition(v.start);
        else
            e->setSelection(v.start, v.end - v.start);
    };
    return f;
}

SuggesterField plainEditField(QPlainTextEdit *edit) {
    QPointer<QPlainTextEdit> f(edit);
    SuggesterField sf;
    sf.read = [f] {
        TextValue v;
        if (!f)
            return v;
        // A paragraph break is one character in the plain text and one position in the document,
        // so cursor positions serve directly as indexes into the text.
        v.text = f->toPlainText();
        const QTextCursor c = f->textCursor();
        v.start = c.selectionStart();
        v.end = c.selectionEnd();
        return v;
    };
    sf.write = [f](const TextValue &v) {
        if (!f)
            return;
        // The text is replaced through a cursor because setPlainText() would throw away the undo
        // history.
        QTextCursor c(f->document());
        c.select(QTextCursor::Document);
        c.insertText(v.text);
        c.setPosition(v.start);
        c.setPosition(v.end, QTextCursor::KeepAnchor);
        f->setTextCursor(c);
    };
    return sf;
}

EmojiShortcodeSuggester::EmojiShortcodeSuggester(SuggesterField field, StateOf stateOf, EmojiTableLoader loader,
                                                 QObject *parent)
    : QObject(parent), _field(std::move(field)), _stateOf(std::move(stateOf)), _loader(std::move(loader)) {
    // The first changed() needs a value to compare with, so the text already in the field counts
    // as the state before it.
    _last = _field.read();
}

EmojiShortcodeSuggester *EmojiShortcodeSuggester::forLineEdit(QLineEdit *edit, StateOf stateOf, EmojiTableLoader loader) {
    auto *s = new EmojiShortcodeSuggester(lineEditField(edit), std::move(stateOf), std::move(loader), edit);
    // One keystroke can fire several of these signals. The repeated calls find the same text and
    // caret, and show() then stays silent.
    connect(edit, &QLineEdit::textChanged, s, &EmojiShortcodeSuggester::changed);
    connect(edit, &QLineEdit::cursorPositionChanged, s, &EmojiShortcodeSuggester::changed);
    connect(edit, &QLineEdit::selectionChanged, s, &EmojiShortcodeSuggester::changed);
    return s;
}

// Emoticons are on unless the state has the flag turned off; with no state at all they are on too.
bool EmojiShortcodeSuggester::emoticonsOn() const {
    AppState *state = _stateOf ? _stateOf() : nullptr;
    return !state || state->flag(QStringLiteral("emoticons"), true);
}

void EmojiShortcodeSuggester::write(const TextValue &value) {
    _editing = true;
    // The flag is cleared on the way out by a destructor, so it also falls when the field's write
    // throws; left set, it would make changed() ignore every later edit.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{_editing};
    _field.write(value);
}

void EmojiShortcodeSuggester::changed() {
    if (_editing)
        return;
    // _last is moved forward before anything else, so each call compares just one step of editing.
    // Emoticons come first because they need no emoji table and must work before it has loaded or
    // when it cannot be.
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
        // A query closed with Escape stays closed only while it is exactly the same. After closing
        // at ":sm", typing "i" gives ":smi", which differs, so the dismissal is dropped and
        // matches are offered again.
        if (query != _dismissed)
            _dismissed.reset();
        QList<ShortcodeMatch> list;
        if (query && query != _dismissed) {
            AppState *state = _stateOf ? _stateOf() : nullptr;
            list = codes.match(query->text, state ? EmojiChoices(*state).recent() : QStringList{});
        }
        // A query without matches is stored as none, so that _query and _found are filled or empty
        // together.
        if (list.isEmpty())
            query.reset();
        show(query, list);
        return;
    }
    // The table is loaded at the first colon before the caret, so a field that never sees one
    // never loads it. _loading is not reset, which limits the field to a single attempt.
    if (!_loading && caret && *caret > 0 && now.text.left(*caret).contains(u':')) {
        _loading = true;
        QPointer<EmojiShortcodeSuggester> self(this);
        // The pointer and the loader are passed as parameters because those are copied into the
        // coroutine's frame, while captures would go with the temporary lambda at the first
        // suspension.
        [](QPointer<EmojiShortcodeSuggester> self, EmojiTableLoader loader) -> QCoro::Task<void> {
            try {
                co_await loader.load();
            } catch (const std::exception &e) {
                // No suggestions for this field from now on; emoticons go on.
                stelvane::devLog(u"emoji", QStringLiteral("shortcodes: no table: %1").arg(QString::fromUtf8(e.what())));
                co_return;
            }
            // The text has not changed by this call, but the table is there now, so a code typed
            // during the load gets its matches.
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
    // Without this check, moving through unchanged state would notify the panel and make it build
    // all its rows again.
    if (query == _query && sameEntries())
        return;
    const auto startOf = [](const std::optional<ShortcodeQuery> &q) { return q ? std::optional<int>(q->start) : std::nullopt; };
    // The highlight survives while the same colon is being completed: with row 2 highlighted at
    // ":sm", typing on to ":smi" keeps row 2 if at least three matches remain. Another colon or a
    // shorter list starts again at row 0.
    if (!(_highlighted < list.size() && startOf(query) == startOf(_query)))
        _highlighted = 0;
    _query = std::move(query);
    _found = std::move(list);
    // Emitted last, since listeners read the query, the matches and the highlight back from here.
    emit notify();
}

// With the list closed no key is claimed, so arrows and Enter keep their usual meaning in the
// field.
std::optional<bool> EmojiShortcodeSuggester::key(const QKeyEvent *e) {
    if (!open())
        return std::nullopt;
    const bool handled = mention_field::mentionKey(
        e,
        [this](int i) {
            _highlighted = i;
            emit notify();
        },
        _highlighted, [this] { close(); }, int(_found.size()), [this] { pick(_found[_highlighted]); });
    return handled ? std::optional<bool>(true) : std::nullopt;
}

void EmojiShortcodeSuggester::close() {
    // The query must be remembered before show() empties it; otherwise the next changed() would
    // open the same list again.
    _dismissed = _query;
    show(std::nullopt, {});
}

void EmojiShortcodeSuggester::pick(const ShortcodeMatch &match) {
    if (!_query)
        return;
    // The field is read again and the colon checked at its old place, because the text may have
    // moved since the query was stored. A mismatch leaves the text alone.
    const TextValue now = _field.read();
    const int start = _query->start, end = start + 1 + int(_query->text.size());
    if (start < 0 || now.text.size() < end || now.text[start] != u':')
        return;
    const QString emoji = match.entry.emoji;
    // In "hi :smi" the query starts at 3 and ends at 3 + 1 + 3 = 7. An emoji of two code units
    // takes the place of 3 to 7 and the caret lands at 5, right after it.
    TextValue next{now.text.left(start) + emoji + now.text.mid(end), start + int(emoji.size()), start + int(emoji.size())};
    write(next);
    _last = _field.read();
    if (AppState *state = _stateOf ? _stateOf() : nullptr)
        EmojiChoices(*state).used(emoji);
    show(std::nullopt, {});
}

void EmojiShortcodeSuggester::finishFaces() {
    if (!emoticonsOn())
        return;
    const TextValue now = _field.read();
    const QString done = Emoticons::finished(now.text);
    if (done == now.text)
        return;
    // The caret goes to the end of the new text, wherever it stood before.
    write({done, int(done.size()), int(done.size())});
    _last = _field.read();
}

} // namespace quorvel::chat_chrome

#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/text_scale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorvel::chat_chrome {

EmojiSuggestions::EmojiSuggestions(EmojiShortcodeSuggester *suggester, QWidget *parent)
    : QWidget(parent), _suggester(suggester) {
    setObjectName(QStringLiteral("emoji-suggestions"));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A touch on a row gives the light tap.
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    if (suggester)
        connect(suggester, &EmojiShortcodeSuggester::notify, this, &EmojiSuggestions::refresh);
    refresh();
}

// Runs on each notify, including a mere move of the highlight, and makes the row widgets anew from
// the current matches. They carry names and roles for accessibility only; paintEvent() does the
// drawing.
void EmojiSuggestions::refresh() {
    const QList<ShortcodeMatch> found = _suggester ? _suggester->found() : QList<ShortcodeMatch>{};
    const int n = int(found.size());
    setAccessibleName(tr("%1 emoji").arg(n));
    // The guarded pointers make deleting harmless for a row that is already gone.
    for (const QPointer<QWidget> &row : std::as_const(_rows))
        delete row.data();
    _rows.clear();
    for (const ShortcodeMatch &m : found) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("emoji-suggestion-") + m.shortcode);
        row->setAccessibleName(m.entry.name + QStringLiteral(", :") + m.shortcode + u':');
        brisomar::setAccessibleRole(row, QAccessible::ListItem);
        row->setFocusPolicy(Qt::NoFocus);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        brisomar::setHapticMark(row, brisomar::HapticKind::light);
        row->show();
        _rows << row;
    }
    placeRows();
    setVisible(n > 0);
    // sizeHint() depends on the number of matches, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void EmojiSuggestions::resizeEvent(QResizeEvent *) { placeRows(); }

void EmojiSuggestions::placeRows() {
    for (int i = 0; i < int(_rows.size()); ++i)
        if (_rows[i])
            _rows[i]->setGeometry(rowRect(i).toRect());
}

QRectF EmojiSuggestions::rowRect(int i) const {
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<EmojiSuggestions *>(this));
    const double s1 = t ? t->space(1) : 4;
    const QRectF b = box();
    const double h = rowHeight();
    // The added 1 is the panel's outline. Without a theme the box begins at 8, so with rows 34
    // high row 0 starts at 8 + 4 + 1 = 13 and row 1 at 47.
    return QRectF(b.left() + s1, b.top() + s1 + 1 + i * h, b.width() - 2 * s1, h);
}

double EmojiSuggestions::rowHeight() const {
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<EmojiSuggestions *>(this));
    const double scale = stelvane::view::textScaleAt(const_cast<EmojiSuggestions *>(this));
    // The taller of the emoji's line and the scaled text line, plus 12 of padding: without a theme
    // at text scale 1 that is max(22, 19.6) + 12 = 34.
    return std::max(20 * 1.1, (t ? t->fontSize(QStringLiteral("sm")) : 14) * scale * 1.4) + 12;
}

QRectF EmojiSuggestions::box() const {
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<EmojiSuggestions *>(this));
    const double s1 = t ? t->space(1) : 4, s2 = t ? t->space(2) : 8, s4 = t ? t->space(4) : 16;
    // Set in from the field's sides, above it, with room for the shadow.
    return QRectF(rect()).adjusted(s2, s4 / 2, -s2, -s1 - s4 / 2);
}

QSize EmojiSuggestions::sizeHint() const {
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<EmojiSuggestions *>(this));
    const int n = _suggester ? int(_suggester->found().size()) : 0;
    if (!n)
        return QSize(0, 0);
    const double s1 = t ? t->space(1) : 4, s4 = t ? t->space(4) : 16;
    // This must add up to what box() and rowRect() take away. Three rows of 34 without a theme
    // need 102 + 8 of padding + 2 of outline + 4 + 16 around the box, 132 in all.
    return QSize(200, int(std::ceil(n * rowHeight() + 2 * s1 + 2 + s1 + s4)));
}

int EmojiSuggestions::rowAt(QPoint pos) const {
    const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<EmojiSuggestions *>(this));
    const double s1 = t ? t->space(1) : 4;
    const QRectF b = box();
    const int n = _suggester ? int(_suggester->found().size()) : 0;
    if (!b.contains(pos))
        return -1;
    // The inverse of rowRect(); its offsets have to change together with the ones there.
    const int i = int((pos.y() - b.top() - s1 - 1) / rowHeight());
    return i >= 0 && i < n ? i : -1;
}

void EmojiSuggestions::paintEvent(QPaintEvent *) {
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t || !_suggester)
        return;
    const QList<ShortcodeMatch> found = _suggester->found();
    const bool bevel = kit::settings_kit::bevel(*t);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    const double s1 = t->space(1), s2 = t->space(2), s4 = t->space(4);
    const QRectF b = box();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = bevel ? 0 : rem;
    if (!bevel) // a soft shadow, a step down
        for (int i = 1; i <= 6; ++i) {
            // The layers grow to half of s4 and sit s1 lower, which is exactly the room box()
            // leaves at the bottom.
            const double grow = s4 * i / 12.0;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 34 / 6));
            p.drawRoundedRect(b.translated(0, s1).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
    p.setPen(QPen(t->color(QStringLiteral("app-ink-4")), 1));
    p.setBrush(t->color(QStringLiteral("app-paper")));
    // The half pixel inset puts the one pixel outline on whole pixels, so it stays sharp.
    p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double h = rowHeight();
    const double scale = stelvane::view::textScaleAt(this);
    QFont emoji = font();
    QStringList families = emoji.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    emoji.setFamilies(families);
    emoji.setPixelSize(20);
    QFont code = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * scale, std::nullopt, std::nullopt, false, 0,
                               QStringLiteral("medium"))
                     .font();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < found.size(); ++i) {
        const QRectF row = rowRect(i);
        if (i == _suggester->highlighted() || i == _hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("app-paper-2")));
            p.drawRoundedRect(row, bevel ? 0 : 0.75 * rem, bevel ? 0 : 0.75 * rem);
        }
        // The emoji sits at the leading edge, so both it and the text's rectangle swap sides in a
        // right-to-left layout.
        const QRectF slot = rtl ? QRectF(row.right() - s2 - 26, row.top(), 26, h) : QRectF(row.left() + s2, row.top(), 26, h);
        p.setFont(emoji);
        p.setPen(t->color(QStringLiteral("app-ink")));
        p.drawText(slot, Qt::AlignCenter, found[i].entry.emoji);
        const QRectF text = rtl ? QRectF(row.left() + s2, row.top(), slot.left() - s2 - row.left() - s2, h)
                                : QRectF(slot.right() + s2, row.top(), row.right() - s2 - slot.right() - s2, h);
        p.setFont(code);
        const QString shown = QFontMetricsF(code).elidedText(QStringLiteral(":%1:").arg(found[i].shortcode),
                                                             Qt::ElideRight, text.width());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }
}

void EmojiSuggestions::mouseMoveEvent(QMouseEvent *e) {
    const int i = rowAt(e->position().toPoint());
    if (i != _hover) {
        _hover = i;
        update();
    }
}

void EmojiSuggestions::leaveEvent(QEvent *) {
    _hover = -1;
    update();
}

void EmojiSuggestions::mouseReleaseEvent(QMouseEvent *e) {
    const int i = rowAt(e->position().toPoint());
    if (_suggester && i >= 0) {
        // The list is held in a local copy because pick() empties the suggester's own while the
        // chosen match is still passed by reference.
        const QList<ShortcodeMatch> found = _suggester->found();
        _suggester->pick(found[i]);
    }
}

} // namespace quorvel::chat_chrome
