/*
 * Shows text in the theme's sizes and inks through three widgets: a plain label that can be cut to
 * one line, message words with pressable mentions, and marked-up words with a selection of their
 * own. Their event handlers let the base class act first, then restyle on style, polish and parent
 * changes, because the theme is looked up from the widget's place in the tree. Without a theme,
 * restyling leaves font and palette as they were. The mouse handlers tell a click from a drag, so
 * that selecting text does not press a mention or open a link.
 */
#include "quorvel_screens/spaces/space_text.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QClipboard>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <utility>

namespace quorvel::hangout_screen {

namespace {

// A mention's ink and ground: the accent on its wash, semibold; where the
// look's accent cannot be told from the words' ink (a white accent on a
// dark page), the words' ink on the accent's stronger wash.
struct MentionLook {
    QColor ink, ground;
};
// An ink handed in wins before the accent is compared with the words, so such mentions keep the
// ink of the words around them and stand out by ground and weight.
MentionLook mentionLook(const brisomar::Tokens &t, const QColor &words, std::optional<QColor> on) {
    const QColor accent = t.color(QStringLiteral("app-accent"));
    QColor ground = accent;
    if (on) {
        ground.setAlphaF(0.16f);
        return {*on, ground};
    }
    if (backgrounds::bubbleNeedsRim(accent, words)) {
        ground.setAlphaF(0.32f);
        return {words, ground};
    }
    ground.setAlphaF(0.16f);
    return {accent, ground};
}

} // namespace

SpaceText::SpaceText(const QString &text, QString size, QString ink, int weight, QWidget *parent)
    : QLabel(parent), _size(std::move(size)), _ink(std::move(ink)), _weight(weight) {
    // Set before the text: QLabel's default format guesses, and would render a peer's name that
    // looks like HTML as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
}

// Eliding and wrapping exclude each other here. Both size hints depend on the flag, so the layout
// has to be told.
void SpaceText::setElided(bool on) {
    _elided = on;
    setWordWrap(!on);
    updateGeometry();
    update();
}

QSize SpaceText::minimumSizeHint() const {
    if (!_elided)
        return QLabel::minimumSizeHint();
    // A minimum width of 0 lets a layout squeeze the label below its text, which is what brings
    // the ellipsis about.
    return {0, fontMetrics().height()};
}

QSize SpaceText::sizeHint() const {
    if (!_elided)
        return QLabel::sizeHint();
    // One pixel more than the text's advance, so at its hinted width the text is not cut.
    return {fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().height()};
}

QColor SpaceText::inkNow() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SpaceText *>(this));
    if (!t)
        return palette().color(QPalette::WindowText);
    // The name "danger" is answered by app_colors and not looked up among the tokens.
    return _ink == u"danger" ? kit::app_colors::danger(*t) : t->color(_ink);
}

bool SpaceText::event(QEvent *e) {
    const bool handled = QLabel::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        restyle();
    return handled;
}

void SpaceText::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const QColor ink = inkNow();
    // The token's size is multiplied by the text scale in force at this widget: a size of 14 at a
    // scale of 1.5 asks for 21.
    QFont f = kit::pageText(*t, t->fontSize(_size) * stelvane::view::textScaleAt(this), ink).font();
    // Applied to the finished font, so the weight given at construction replaces the one pageText
    // chose.
    f.setWeight(QFont::Weight(_weight));
    setFont(f);
    QPalette p = palette();
    // The elided paint path takes its pen from WindowText, so the ink has to be in the palette and
    // not just in the font's style.
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    setPalette(p);
    updateGeometry();
}

void SpaceText::paintEvent(QPaintEvent *e) {
    if (!_elided) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    // visualAlignment mirrors left and right for a right-to-left layout, which drawText would not
    // do with the label's plain flags.
    p.drawText(rect(), int(QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::AlignVCenter) |
                           Qt::TextSingleLine,
               shown);
}

SpaceWords::SpaceWords(const QString &text, std::shared_ptr<PixelEmojiCache> pictures, QString size, QString ink,
                       QWidget *parent)
    : EmojiWords(text, std::move(pictures), parent), _size(std::move(size)), _ink(std::move(ink)) {}

bool SpaceWords::wordsEvent(QEvent *e) {
    const bool handled = EmojiWords::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        restyle();
    // The side is worked out from the widget's layout direction, not the text's. AlignAbsolute
    // stops Qt from mirroring it a second time, which would put right-to-left rows on the left.
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::Polish)
        setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    return handled;
}

void SpaceWords::setMentions(std::vector<Mention> mentions, std::function<void(const Mention &)> pressed) {
    _mentions = std::move(mentions);
    _pressed = std::move(pressed);
    // Tracking delivers mouse moves with no button held, which the hand cursor in event() needs;
    // it is off when there is nothing to press.
    setMouseTracking(_pressed && !_mentions.empty());
    // Runs for an empty list too, which clears the marks of the mentions before it.
    markMentions();
}

void SpaceWords::markMentions() {
    // Semibold, in the look of mentionLook.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // With no theme yet the mentions stay stored, and restyle marks them once a theme is found.
    if (!t)
        return;
    const QColor words = _inkOf ? _inkOf(*t) : _ink == u"danger" ? kit::app_colors::danger(*t) : t->color(_ink);
    const MentionLook look = mentionLook(*t, words, _inkOf ? std::optional<QColor>(words) : std::nullopt);
    std::vector<Marked> marked;
    marked.reserve(_mentions.size());
    for (const Mention &m : _mentions)
        marked.push_back({m.start, m.length, look.ink, look.ground, 600});
    setMarked(std::move(marked));
}

void SpaceWords::setInkOf(std::function<QColor(const brisomar::Tokens &)> ink) {
    _inkOf = std::move(ink);
    // Restyling also builds the marks again, so the mentions follow the new ink.
    restyle();
}

std::optional<Mention> SpaceWords::mentionAt(const QPoint &at) const {
    if (_mentions.empty())
        return std::nullopt;
    const std::optional<int> i = textAt(at);
    if (!i)
        return std::nullopt;
    // Spans are half-open: a start of 3 and a length of 4 cover positions 3 to 6, and 7 is
    // outside. If spans overlap, the first in the list wins.
    for (const Mention &m : _mentions)
        if (*i >= m.start && *i < m.start + m.length)
            return m;
    return std::nullopt;
}

void SpaceWords::mousePressEvent(QMouseEvent *e) {
    // A press of another button clears the point, so its release cannot count as a click.
    _downAt = e->button() == Qt::LeftButton ? std::optional<QPoint>(e->position().toPoint()) : std::nullopt;
    EmojiWords::mousePressEvent(e);
}

void SpaceWords::mouseReleaseEvent(QMouseEvent *e) {
    EmojiWords::mouseReleaseEvent(e);
    // Taken and cleared before any test, so an abandoned click leaves nothing behind for the next
    // release.
    const std::optional<QPoint> down = std::exchange(_downAt, std::nullopt);
    // A click, not a selecting drag.
    if (e->button() != Qt::LeftButton || !down || !_pressed ||
        (e->position().toPoint() - *down).manhattanLength() > QApplication::startDragDistance())
        return;
    // Looked up where the button went down, so a small slip off the mention before release still
    // presses it. A slip of 3 across and 4 down counts as 7 against the drag distance.
    if (const std::optional<Mention> m = mentionAt(*down))
        _pressed(*m);
}

bool SpaceWords::event(QEvent *e) {
    if (e->type() == QEvent::MouseMove && _pressed && !_mentions.empty()) {
        // The pointing hand over a mention.
        const auto *move = static_cast<QMouseEvent *>(e);
        if (mentionAt(move->position().toPoint()))
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    // The event goes on whether or not the cursor changed, so selecting and restyling work as
    // before.
    return wordsEvent(e);
}

void SpaceWords::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    // Marks hold finished colours, not token names, so a theme change has to build them again.
    if (!_mentions.empty())
        markMentions();
    const QColor ink = _inkOf ? _inkOf(*t) : _ink == u"danger" ? kit::app_colors::danger(*t) : t->color(_ink);
    const QFont f = kit::pageText(*t, t->fontSize(_size) * stelvane::view::textScaleAt(this), ink).font();
    // Setting a font or a palette sends change events back to this widget, so both are written
    // just when they differ.
    if (f != font())
        setFont(f);
    QPalette p = palette();
    if (p.color(QPalette::WindowText) != ink) {
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
}

// ---- words with markup ----

SpaceMarkedWords::SpaceMarkedWords(const QString &text, std::vector<Mention> mentions,
                                   std::function<void(const Mention &)> pressed, conversation::LinkOpenDeps deps,
                                   QString ink, QWidget *parent)
    : conversation::LinkedText(std::move(deps), parent), _ink(std::move(ink)) {
    setAtWidgetStart(true);
    // Copy and select-all arrive as key events, which need focus; a click gives it, while Tab
    // passes the words by.
    setFocusPolicy(Qt::ClickFocus);
    setText(text, std::move(mentions), std::move(pressed));
}

// Offsets count the shown text. The anchor may lie after the cursor when dragging backwards:
// anchor 9 and cursor 4 take 5 characters from 4.
QString SpaceMarkedWords::selectedText() const {
    if (_anchor < 0 || _cursor < 0 || _anchor == _cursor)
        return {};
    const int a = std::min(_anchor, _cursor), b = std::max(_anchor, _cursor);
    return selectableText().mid(a, b - a);
}

void SpaceMarkedWords::selectAll() {
    _anchor = 0;
    _cursor = int(selectableText().size());
    showChosen();
}

void SpaceMarkedWords::showChosen() {
    // With no choice both ends are -1, which comes out as the empty range 0 to 0 and so clears the
    // highlight.
    const int a = std::max(0, std::min(_anchor, _cursor)), b = std::max(_anchor, _cursor);
    showSelection(a, std::max(a, b), palette().color(QPalette::Highlight));
}

void SpaceMarkedWords::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return LinkedText::mousePressEvent(e);
    // A press drops the earlier choice and starts an empty one here; the base class does not get
    // to see left presses.
    _anchor = _cursor = selectableOffsetAt(e->position());
    _dragged = false;
    showChosen();
}

void SpaceMarkedWords::mouseMoveEvent(QMouseEvent *e) {
    LinkedText::mouseMoveEvent(e);
    // The anchor is -1 if focus was lost in mid-drag, and then there is no choice to extend.
    if (!(e->buttons() & Qt::LeftButton) || _anchor < 0)
        return;
    const int at = selectableOffsetAt(e->position());
    // Judged by characters and not pixels: a tremble within one position is still a click, while
    // moving away and back remains a drag.
    if (at != _cursor)
        _dragged = true;
    _cursor = at;
    showChosen();
}

void SpaceMarkedWords::mouseReleaseEvent(QMouseEvent *e) {
    // A drag chooses words; only a click opens a link or a spoiler.
    if (e->button() == Qt::LeftButton && _dragged) {
        _dragged = false;
        return;
    }
    LinkedText::mouseReleaseEvent(e);
}

void SpaceMarkedWords::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return LinkedText::mouseDoubleClickEvent(e);
    // A double click takes the whole message, not the word under it.
    selectAll();
}

void SpaceMarkedWords::keyPressEvent(QKeyEvent *e) {
    // With nothing chosen, Copy falls through to the base class and the clipboard keeps its
    // content.
    if (e->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        e->accept();
        return;
    }
    LinkedText::keyPressEvent(e);
}

void SpaceMarkedWords::focusOutEvent(QFocusEvent *e) {
    // A popup, such as a context menu, takes focus for a moment; the choice survives that so it
    // can still be acted on. Other losses of focus drop it.
    if (e->reason() != Qt::PopupFocusReason && _anchor >= 0) {
        _anchor = _cursor = -1;
        showChosen();
    }
    LinkedText::focusOutEvent(e);
}

// Reads the words in full and says yes on either formatting or a link.
bool SpaceMarkedWords::wanted(const QString &text, const std::vector<Mention> &mentions) {
    const conversation::LinkedReading reading = conversation::LinkedReading::of(text, mentions);
    return !reading.format.isPlain() || !reading.links.isEmpty();
}

void SpaceMarkedWords::setInkOf(std::function<QColor(const brisomar::Tokens &)> ink) {
    _inkOf = std::move(ink);
    restyle();
}

void SpaceMarkedWords::setHugging(int widest) {
    if (widest == _hug)
        return;
    _hug = widest;
    updateGeometry();
}

QSize SpaceMarkedWords::sizeHint() const {
    if (_hug <= 0)
        return LinkedText::sizeHint();
    // The height is asked for the very width being hinted, so the two belong together; the width
    // is kept at 1 or more.
    const int w = std::max(1, idealWidth(_hug));
    return {w, heightForWidth(w)};
}

bool SpaceMarkedWords::event(QEvent *e) {
    const bool handled = LinkedText::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        restyle();
    return handled;
}

void SpaceMarkedWords::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const QColor ink = _inkOf ? _inkOf(*t) : _ink == u"danger" ? kit::app_colors::danger(*t) : t->color(_ink);
    QPalette p = palette();
    // Skipping an equal ink avoids needless palette change events. The font is not touched here,
    // unlike in the other two widgets.
    if (p.color(QPalette::WindowText) != ink) {
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
}

} // namespace quorvel::hangout_screen
