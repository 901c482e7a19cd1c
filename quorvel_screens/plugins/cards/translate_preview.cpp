/*
 * Draws the other wording of a translated message, either as a rounded card or as an italic
 * bracketed line, and a still sample of both looks. ShownView::card() picks the wording, and
 * PreviewWords lays it out afresh for measuring and again for painting, so the two agree only
 * while they get the same text, font and width. A short press or an activating key runs the flip
 * callback, while a hold or a secondary click copies; the handlers leave the view itself as it is.
 * The sample picks its child widget in build(), positions it in place() and paints the bubble
 * itself, so place() has to follow build().
 */
#include "quorvel_screens/plugins/cards/translate_preview.h"

#include "quorvel_screens/kit/rounded_fill.h"

#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/spinner.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace quorvel::plugin_cards {

namespace {

// The lookup takes a non-const widget, hence the cast. The result can be null, so callers here
// test it and carry plain fallback values.
brisomar::TokensPtr previewTokens(const QWidget *w)
{
    return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
}

// Without a theme a step counts as 4 pixels, so previewSpace(w, 3) gives 12.
double previewSpace(const QWidget *w, int n)
{
    const auto t = previewTokens(w);
    return t ? t->space(n) : 4.0 * n;
}

// A font set in points has no positive pixel size, so its points are converted at 96 dots per
// inch: 12 pt becomes 16 px.
double pixelsOf(const QFont &f)
{
    return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
}

// Wrapped words at a line height (a share of the font's size), in their
// own direction, from the start side of the width they are given.
struct PreviewWords {
    QString text;
    QFont font;
    QColor ink;
    double height = 1.3;
    QList<QTextLayout::FormatRange> formats;
    Qt::LayoutDirection direction = Qt::LeftToRight; // the side its lines start from

    // Lays the words out at `width`: the widest line and the whole height.
    QSizeF lay(QTextLayout &layout, double width) const
    {
        // The reading direction comes from the text and the starting side from `direction`, so
        // right-to-left words in a left-to-right window keep their own order but still begin at
        // the left. visualAlignment turns "leading" into a definite left or right before the
        // layout can mirror it by the text's direction.
        layout.setFont(font);
        layout.setText(text);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(QStyle::visualAlignment(direction, Qt::AlignLeading));
        layout.setTextOption(option);
        // Lines advance by whole pixels: a 14 px font at 1.35 gives 18.9, rounded up to 19, so
        // three lines take 57.
        const double line = std::ceil(pixelsOf(font) * height);
        double y = 0, widest = 0;
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(std::max(1.0, width));
            // Centres the font's natural line height within the fixed step; when the font is
            // taller than the step the offset turns negative and the line spills equally above and
            // below.
            l.setPosition(QPointF(0, y + (line - l.height()) / 2));
            widest = std::max(widest, l.naturalTextWidth());
            y += line;
        }
        layout.endLayout();
        // The width is rounded up so that drawing again at the measured width does not force an
        // extra line break.
        return {std::ceil(widest), y};
    }
    QSizeF size(double width) const
    {
        QTextLayout layout;
        return lay(layout, width);
    }
    // Lays out again instead of reusing size()'s result, so `width` must allow the same breaks as
    // the one measured with, or the painted lines will not fill the height that was reserved.
    void draw(QPainter &p, const QPointF &at, double width) const
    {
        QTextLayout layout;
        lay(layout, width);
        p.setPen(ink); // words no format covers take the pen
        layout.draw(&p, at);
    }
};

// A box with rounded top and bottom corners of their own.
QPainterPath cardPath(const QRectF &r, double top, double bottom)
{
    return kit::corneredPath(r, top, top, bottom, bottom);
}

// The long press that stands for a secondary click.
constexpr int kShownHoldMs = 500;

// Returned stopped: the press handlers start it, and a release or a secondary click stops it. The
// owner is both the timer's parent and the connection's context, so the callback cannot fire once
// the owner is gone.
QTimer *shownHoldTimer(QWidget *owner, std::function<void()> fired)
{
    auto *t = new QTimer(owner);
    t->setSingleShot(true);
    t->setInterval(kShownHoldMs);
    QObject::connect(t, &QTimer::timeout, owner, std::move(fired));
    return t;
}

// Key_Enter is the keypad's key and Key_Return the main one, so both have to be listed.
bool isActivateKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

// x of a box of width w placed at `from` from the start side of a row.
double fromStart(const QWidget *w, double rowWidth, double from, double width)
{
    return w->layoutDirection() == Qt::RightToLeft ? rowWidth - from - width : from;
}

} // namespace

// Shared end of the hold and the secondary click in both widgets. It copies whatever it is given,
// so the check on whether copying applies belongs to the caller.
void copyShownWords(const QWidget *context, const QString &words)
{
    brisomar::haptic(brisomar::HapticKind::selection);
    QGuiApplication::clipboard()->setText(words);
    kit::common::toast(context, QStringLiteral("Copied"));
}

// Gives the original, or the translated text once flipped. An empty original yields nothing in
// either state, which keeps a message with no second wording from getting a card text.
std::optional<QString> ShownView::card() const
{
    if (shown.original.isEmpty())
        return std::nullopt;
    return flipped ? shown.text : shown.original;
}

// ---- the card

struct OriginalCard::Geometry {
    double indent = 0, padX = 0, padY = 0, below = 0;
    double icon = 12, iconGap = 4, spinnerGap = 8;
    PreviewWords heading, word, card;
    QSizeF headingSize, wordSize, cardSize;
    // False when the swap word does not fit next to the heading and takes a line of its own below
    // it.
    bool wordBeside = true;
    double headLine = 0; // the heading line's height
    double inner = 0;    // the content's width
    // Size only: it leaves out the side indent and the space below, which sizeHint() adds.
    QSizeF box;          // the card itself
    std::optional<backgrounds::Rim> rim;
};

// The size policy is fixed, so a layout gives the card exactly its sizeHint(); `room` is the
// widest space it may plan for, not the width it takes.
OriginalCard::OriginalCard(ShownView view, double room, bool mine, double scale, QColor accent, QWidget *parent)
    : QWidget(parent), _view(std::move(view)), _room(room), _mine(mine), _scale(scale), _accent(std::move(accent))
{
    setObjectName(QStringLiteral("original-card"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QStringList spoken;
    if (!_view.heading().isEmpty())
        spoken << _view.heading();
    if (const auto words = _view.card())
        spoken << *words;
    // Heading and words are joined only when both are present, so a lone part is read without a
    // stray colon.
    setAccessibleName(spoken.join(QStringLiteral(": ")));
    // Clearing _pressed here is what stops the flip: the release that follows a hold then fails
    // the check in mouseReleaseEvent() and goes to the base class.
    _hold = shownHoldTimer(this, [this] {
        // Held: the press copies instead of flipping.
        _pressed = false;
        press(false);
        if (reacts())
            copyShownWords(this, _view.card().value_or(QString()));
    });
}

// Focus, cursor and description follow reacts(), which is asked after the callback is stored. The
// press and key handlers call _onFlip behind that check alone, so it may be true only while a
// callback is set.
void OriginalCard::setOnFlip(std::function<void()> flip)
{
    _onFlip = std::move(flip);
    const bool on = reacts();
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Marked as a button only when it can flip.
    setAccessibleDescription(on ? _view.word() : QString());
}

// Fades the contents to 70% while held down and back to full on release, over 90 ms. Each fade
// starts from the present opacity, so a release halfway, at 0.85 say, climbs from there without a
// jump.
void OriginalCard::press(bool down)
{
    const double to = down ? 0.7 : 1.0;
    if (!_fading) {
        _fading = new QVariantAnimation(this);
        _fading->setDuration(90);
        connect(_fading, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _fade = v.toDouble();
            update();
        });
    }
    // Stopping comes before the comparison: a quick release may arrive while _fade is still 1.0
    // with a fade to 0.7 running, and returning without the stop would let the card go dim and
    // stay so.
    _fading->stop();
    if (_fade == to)
        return;
    _fading->setStartValue(_fade);
    _fading->setEndValue(to);
    _fading->start();
}

// Only an accepted left press sets _pressed, and the release handler relies on that to tell its
// own press from one that began elsewhere or was passed on.
void OriginalCard::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !reacts()) {
        QWidget::mousePressEvent(e);
        return;
    }
    _pressed = true;
    press(true);
    _hold->start();
    e->accept();
}

void OriginalCard::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    _pressed = false;
    _hold->stop();
    press(false);
    e->accept();
    // A press dragged off the card and let go outside is cancelled. The callback runs last, once
    // the timer and the fade have been dealt with.
    if (reacts() && rect().contains(e->position().toPoint())) {
        brisomar::haptic(brisomar::HapticKind::light);
        _onFlip();
    }
}

void OriginalCard::contextMenuEvent(QContextMenuEvent *e)
{
    if (!reacts()) {
        QWidget::contextMenuEvent(e);
        return;
    }
    // Ends any press in progress, so the hold timer cannot copy a second time and a later release
    // cannot flip.
    _pressed = false;
    _hold->stop();
    press(false);
    e->accept();
    copyShownWords(this, _view.card().value_or(QString()));
}

void OriginalCard::keyPressEvent(QKeyEvent *e)
{
    if (reacts() && isActivateKey(e)) {
        e->accept();
        brisomar::haptic(brisomar::HapticKind::light);
        _onFlip();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The early return matters because TranslatePreview::place() calls this on every measuring pass;
// announcing a geometry change each time would ask the layout to measure again with nothing
// changed.
void OriginalCard::setRoom(double room)
{
    if (room == _room)
        return;
    _room = room;
    updateGeometry();
    update();
}

// Works out every size from the room, the theme and the text, for sizeHint() and paintEvent()
// alike. Sizes run from the inside out: heading line, swap word, words of the card, then padding.
OriginalCard::Geometry OriginalCard::measure() const
{
    Geometry g;
    const auto t = previewTokens(this);
    g.indent = previewSpace(this, 2);
    g.padX = previewSpace(this, 3);
    g.padY = previewSpace(this, 2) - 1;
    g.rim = t ? backgrounds::theirRim(*t) : std::nullopt;
    // Without a theme rim half a step is kept free under the card, 2 px at 4 px steps; with a rim
    // there is none.
    g.below = g.rim ? 0 : previewSpace(this, 1) / 2;
    g.icon = 12 * _scale;
    g.iconGap = previewSpace(this, 1) + 1;
    g.spinnerGap = previewSpace(this, 2);
    const QColor ink3 = inkAt(this, QStringLiteral("app-ink-3"), QColor(0x888888));
    QFont head = fontAt(this, QStringLiteral("xs"), QFont::DemiBold);
    // Scaled sizes are rounded and kept at 1 or more, since Qt rejects a pixel size of zero or
    // below. 12 px at a scale of 0.8 gives 9.6, so 10.
    head.setPixelSize(std::max(1, int(std::lround(pixelsOf(head) * _scale))));
    QFont small = fontAt(this, QStringLiteral("sm"));
    small.setPixelSize(std::max(1, int(std::lround(pixelsOf(small) * _scale))));
    const Qt::LayoutDirection dir = layoutDirection();
    g.heading = {_view.heading(), head, ink3, 1.3, {}, dir};
    g.word = {_view.word(), head, _accent, 1.3, {}, dir};
    g.card = {_view.card().value_or(QString()), small, ink3, 1.35, {}, dir};

    // The widest the contents may get: a room of 309.6 at 4 px steps leaves 309.6 - 8 - 24 =
    // 277.6. The floor of 1 keeps layout going when the room is smaller than the padding.
    const double most = std::max(1.0, _room - previewSpace(this, 2) - 2 * g.padX);
    const double lead = g.icon + g.iconGap;
    const double busy = _view.shown.busy ? g.spinnerGap + g.icon : 0;
    // The heading wraps in what the icon and, when busy, the spinner leave over, so neither is
    // pushed out of the card.
    g.headingSize = g.heading.size(std::max(1.0, most - lead - busy));
    const bool swap = _view.canSwap() && !_view.word().isEmpty();
    // With no swap the size stays the default QSizeF, which counts as empty; paintEvent() tests
    // that to skip the word and its underline.
    g.wordSize = swap ? g.word.size(most) : QSizeF();
    const double headWidth = lead + g.headingSize.width() + busy;
    // With 277.6 available and a heading part of 147, an 80 wide word needs 147 + 12 + 80 = 239
    // and stays beside it; a 130 wide one needs 289 and moves below.
    g.wordBeside = !swap || headWidth + previewSpace(this, 3) + g.wordSize.width() <= most;
    g.headLine = std::max({g.icon, g.headingSize.height(), g.wordBeside ? g.wordSize.height() : 0.0});
    double width = g.wordBeside ? headWidth + (swap ? previewSpace(this, 3) + g.wordSize.width() : 0)
                                : std::max(headWidth, g.wordSize.width());
    double height = g.headLine + (g.wordBeside || !swap ? 0 : 2 + g.wordSize.height());
    if (!g.card.text.isEmpty()) {
        g.cardSize = g.card.size(most);
        width = std::max(width, g.cardSize.width());
        height += previewSpace(this, 1) + g.cardSize.height();
    }
    // The card shrinks to its widest part but never beyond the limit, which an unbreakable or
    // rounded-up line could otherwise pass.
    g.inner = std::min(most, width);
    g.box = QSizeF(std::ceil(g.inner + 2 * g.padX), std::ceil(height + 2 * g.padY));
    return g;
}

// The indent and the space below are part of the widget though nothing is painted there; box()
// places the card inside what this returns.
QSize OriginalCard::sizeHint() const
{
    const Geometry g = measure();
    return {int(std::ceil(g.indent + g.box.width())), int(std::ceil(g.box.height() + g.below))};
}

// Theme and direction changes alter what measure() returns, so they ask for a new layout. Focus
// only switches the ring, so a repaint is enough.
bool OriginalCard::event(QEvent *e)
{
    if (kit::isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        update();
    }
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        update();
    return QWidget::event(e);
}

QRectF OriginalCard::box(const Geometry &g) const
{
    // Indented from the start side, or from the end side for one's own message.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The two flags agree when the card belongs on the left: another's message left to right, or
    // one's own right to left. With a width of 300, a box of 200 and an indent of 8, x is 8 on the
    // left and 300 - 8 - 200 = 92 on the right.
    const double x = rtl == _mine ? g.indent : width() - g.indent - g.box.width();
    return {x, 0, g.box.width(), g.box.height()};
}

void OriginalCard::paintEvent(QPaintEvent *)
{
    const Geometry g = measure();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto t = previewTokens(this);
    const QRectF box = this->box(g);
    const double top = t ? backgrounds::lookCorner(*t, QStringLiteral("0.9rem"), 1.0) : 12;
    const double bottom = t ? backgrounds::lookCorner(*t, QStringLiteral("0.35rem"), 1.0) : 5;
    const QColor ground = inkAt(this, QStringLiteral("brisomar-bg"), Qt::white);
    const QColor rimColour = g.rim ? g.rim->color : inkAt(this, QStringLiteral("app-rule"), QColor(0xdddddd));
    const double rimWidth = g.rim ? g.rim->width : 1;
    // A stroke straddles its path, so the path moves in by half the rim's width and the corner
    // radii shrink with it; otherwise the outer half would be clipped at the widget's edge.
    const double half = rimWidth / 2;
    p.setPen(QPen(rimColour, rimWidth));
    p.setBrush(ground);
    p.drawPath(cardPath(box.adjusted(half, half, -half, -half), std::max(0.0, top - half), std::max(0.0, bottom - half)));
    if (hasFocus() && reacts()) {
        // On the card's own edge: there is no room around it.
        brisomar::paintFocusRing(p, box.adjusted(4, 4, -4, -4), std::max(0.0, top - 4), 2, 2,
                                 brisomar::focusRingColorAt(this));
    }
    // Set after the ground, rim and focus ring, so a press dims only the contents and the card
    // itself stays solid.
    p.setOpacity(_fade);

    const QRectF inner = box.adjusted(g.padX, g.padY, -g.padX, -g.padY);
    const double lead = g.icon + g.iconGap;
    // Turns a distance from the start side into an x within the card. The item's own width is
    // needed because right to left it is the far edge that is measured.
    const auto at = [&](double from, double w) { return inner.left() + fromStart(this, inner.width(), from, w); };
    paintNamedIcon(p, this, QStringLiteral("languages"),
                   QRectF(at(0, g.icon), inner.top() + (g.headLine - g.icon) / 2, g.icon, g.icon), _accent, 2.2);
    const double headingWidth = std::max(1.0, g.headingSize.width());
    g.heading.draw(p, QPointF(at(lead, headingWidth), inner.top() + (g.headLine - g.headingSize.height()) / 2),
                   headingWidth);
    if (_view.shown.busy) {
        p.save();
        const double side = g.icon;
        // Moves the origin to the spinner's corner, since paintArc() takes a side length and no
        // position; the save and restore around it keep the shift from the drawing that follows.
        p.translate(at(lead + g.headingSize.width() + g.spinnerGap, side), inner.top() + (g.headLine - side) / 2);
        QColor track = g.heading.ink;
        track.setAlphaF(0.25f);
        kit::QuorvelSpinner::paintArc(p, side, g.heading.ink, track);
        p.restore();
    }
    double y = inner.top() + g.headLine;
    if (!g.wordSize.isEmpty()) {
        const double w = g.wordSize.width();
        QPointF wordAt;
        if (g.wordBeside) {
            // Passing inner.width() - w puts the word against the end side: the right edge left to
            // right, and x 0 of the contents right to left.
            wordAt = QPointF(at(inner.width() - w, w), inner.top() + (g.headLine - g.wordSize.height()) / 2);
        } else {
            wordAt = QPointF(at(0, w), y + 2);
            // These 2 px and the word's height repeat what measure() added for a word on its own
            // line; the two places have to change together.
            y += 2 + g.wordSize.height();
        }
        g.word.draw(p, wordAt, w);
        QColor under = _accent;
        under.setAlphaF(under.alphaF() * 0.5f);
        const double base = wordAt.y() + g.wordSize.height() - 1.5;
        p.setPen(QPen(under, 1));
        p.drawLine(QPointF(wordAt.x(), base), QPointF(wordAt.x() + w, base));
    }
    if (!g.card.text.isEmpty()) {
        y += previewSpace(this, 1);
        // Drawn at the full inner width, which is at least the widest measured line or the limit
        // it was measured at, so the words wrap no earlier than measure() counted.
        g.card.draw(p, QPointF(inner.left(), y), inner.width());
    }
}

// ---- the dial-up line

OriginalLine::OriginalLine(ShownView view, QWidget *parent) : kit::Restyled<QWidget>(parent), _view(std::move(view))
{
    setObjectName(QStringLiteral("original-line"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(words(_view));
    // On a line that can flip but not copy, a hold still clears _pressed, so the long press ends
    // with neither. The card is dereferenced behind copies() alone, so that may be true only when
    // there is one.
    _hold = shownHoldTimer(this, [this] {
        _pressed = false;
        if (copies())
            copyShownWords(this, *_view.card());
    });
}

void OriginalLine::setOnFlip(std::function<void()> flip)
{
    _onFlip = std::move(flip);
    setFocusPolicy(flips() ? Qt::TabFocus : Qt::NoFocus);
    setCursor(flips() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Announced as a button with the swap word only when it can flip.
    setAccessibleDescription(flips() ? _view.word() : QString());
}

void OriginalLine::mousePressEvent(QMouseEvent *e)
{
    // Flipping and copying are separate abilities here, and either is enough to take the press;
    // the release and the hold then each check their own.
    if (e->button() != Qt::LeftButton || !(flips() || copies())) {
        QWidget::mousePressEvent(e);
        return;
    }
    _pressed = true;
    _hold->start();
    e->accept();
}

void OriginalLine::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    _pressed = false;
    _hold->stop();
    e->accept();
    if (flips() && rect().contains(e->position().toPoint())) {
        brisomar::haptic(brisomar::HapticKind::light);
        _onFlip();
    }
}

void OriginalLine::contextMenuEvent(QContextMenuEvent *e)
{
    // Depends on copying alone, so a line with nothing to copy leaves the menu event to the base
    // class even when it can flip.
    if (!copies()) {
        QWidget::contextMenuEvent(e);
        return;
    }
    _pressed = false;
    _hold->stop();
    e->accept();
    copyShownWords(this, *_view.card());
}

void OriginalLine::keyPressEvent(QKeyEvent *e)
{
    if (flips() && isActivateKey(e)) {
        e->accept();
        brisomar::haptic(brisomar::HapticKind::light);
        _onFlip();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Lowers the first character only, so "Translated from Spanish" becomes "translated from Spanish"
// and the language keeps its capital.
QString OriginalLine::lower(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

// Builds the wording, two spaces and a note in brackets. The sample, once flipped, reads "Are you
// still coming to dinner on Saturday?  (translation)"; with no card only the brackets remain.
QString OriginalLine::words(const ShownView &view)
{
    const QString word = view.flipped ? view.shown.kind : lower(view.heading());
    const auto card = view.card();
    return (card ? *card + QStringLiteral("  ") : QString()) + QStringLiteral("(") + word + QStringLiteral(")");
}

namespace {

// Height, size hint and painting all take their font and line height from here, which keeps them
// in step. At a text scale of 1.25 the 14 px font becomes 17.5, rounded to 18, with lines of 25.
PreviewWords lineWords(const QWidget *w, const QString &text)
{
    QFont f = w->font();
    f.setPixelSize(std::max(1, int(std::lround(14 * textScale(w)))));
    f.setItalic(true);
    const auto t = previewTokens(w);
    const QColor ink = t ? brisomar::DialupColors::of(*t).ink3 : QColor(0x808080);
    return {text, f, ink, 1.35, {}, w->layoutDirection()};
}

} // namespace

int OriginalLine::heightForWidth(int width) const
{
    // The extra pixel matches the y of 1 at which paintEvent() starts the words. Two lines at 14
    // px make 1 + 2 * 19 = 39.
    return 1 + int(std::ceil(lineWords(this, words(_view)).size(width).height()));
}

QSize OriginalLine::sizeHint() const
{
    // A width this large keeps the words from wrapping, so the hint is their natural width on one
    // line.
    const QSizeF s = lineWords(this, words(_view)).size(1e6);
    return {int(s.width()), 1 + int(std::ceil(s.height()))};
}

void OriginalLine::applyTokens(const brisomar::Tokens &)
{
    updateGeometry();
    update();
}

bool OriginalLine::event(QEvent *e)
{
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        update();
    // Goes through Restyled so that its own handling of events still runs.
    return Restyled::event(e);
}

void OriginalLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const PreviewWords line = lineWords(this, words(_view));
    line.draw(p, QPointF(0, 1), width());
    if (hasFocus() && flips()) {
        // Under the words: a dotted rule, as the old desktop marked focus.
        const QSizeF s = line.size(width());
        // A word too long to break can measure wider than the widget, so the frame is capped at
        // the widget's width and, right to left, held to the right edge.
        const double w = std::min<double>(width(), s.width());
        const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
        QPen pen(brisomar::focusRingColorAt(this), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The half-pixel offset centres a 1 px pen on whole pixels, and taking 1 off each side
        // length keeps the far edges inside the widget.
        p.drawRect(QRectF(x + 0.5, 0.5, std::max(1.0, w - 1), std::max(1.0, height() - 1.0)));
    }
}

// ---- the sample

ShownView TranslatePreview::sample()
{
    ShownView v;
    v.key = QStringLiteral("preview");
    v.shown.text = QStringLiteral("Are you still coming to dinner on Saturday?");
    v.shown.original = QStringLiteral("¿Sigues viniendo a la cena del sábado?");
    v.shown.note = QStringLiteral("Translated from Spanish");
    v.shown.heading = QStringLiteral("English translation");
    v.shown.showOriginal = QStringLiteral("Show original");
    v.shown.swapBack = QStringLiteral("Swap back");
    v.shown.kind = QStringLiteral("translation");
    return v;
}

TranslatePreview::TranslatePreview(QColor accent, QWidget *parent) : kit::Restyled<QWidget>(parent), _accent(std::move(accent))
{
    setObjectName(QStringLiteral("translate-preview"));
    // The sample is for looking at: clicks pass to whatever lies beneath, it takes no focus, and
    // its child never gets a flip callback.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Lucía: ") + sample().bubble());
    build();
}

// Keeps exactly one child, the line for a bevelled look or the card otherwise, and replaces it
// only when the look changes. A new child has no geometry yet, so applyTokens() calls place()
// right after.
void TranslatePreview::build()
{
    const auto t = previewTokens(this);
    const bool bevel = t && kit::settings_kit::bevel(*t);
    // The second half lets the first call through: with no child yet, one must be made even if the
    // look already matches _bevel.
    if (bevel == _bevel && (_card || _line))
        return;
    _bevel = bevel;
    delete _card;
    delete _line;
    _card = nullptr;
    _line = nullptr;
    if (_bevel) {
        _line = new OriginalLine(sample(), this);
        // A child added to a parent that is already visible stays hidden until shown.
        _line->show();
    } else {
        _card = new OriginalCard(sample(), std::max(1.0, 0.86 * width()), false, 1, _accent, this);
        _card->show();
    }
    updateGeometry();
}

namespace {

// Gives the words of the sample message in either look. The bevelled one puts a bold sender name
// in front, and its second format range begins where the name ends, so the two cover the whole
// text.
PreviewWords bubbleWords(const QWidget *w, bool bevel, const QString &text)
{
    const Qt::LayoutDirection dir = w->layoutDirection();
    if (!bevel)
        return {text, fontAt(w, QStringLiteral("md")), inkAt(w, QStringLiteral("app-ink"), Qt::black), 1.3, {}, dir};
    const auto t = previewTokens(w);
    const brisomar::DialupColors d = t ? brisomar::DialupColors::of(*t) : brisomar::DialupColors();
    QFont f = w->font();
    f.setPixelSize(std::max(1, int(std::lround(15 * textScale(w)))));
    const QString sender = QStringLiteral("Lucía: ");
    QTextCharFormat name;
    name.setFontWeight(QFont::Bold);
    name.setForeground(d.nameTheirs);
    QTextCharFormat words;
    words.setForeground(d.ink);
    return {sender + text, f, d.ink, 1.35,
            {QTextLayout::FormatRange{0, int(sender.size()), name},
             QTextLayout::FormatRange{int(sender.size()), int(text.size()), words}},
            dir};
}

} // namespace

// Returns the total height at `width` and moves the child only when `apply` is set. The bevelled
// look stacks the message first and the line under it; the other puts the card on top and the
// bubble below. The bubble's sums are repeated in paintEvent() and must match.
int TranslatePreview::place(int width, bool apply)
{
    const QString text = sample().bubble();
    if (_bevel) {
        const double h = bubbleWords(this, true, text).size(width).height();
        const int lineH = _line ? _line->heightForWidth(width) : 0;
        if (apply && _line)
            _line->setGeometry(0, int(std::ceil(h)), width, lineH);
        return int(std::ceil(h)) + lineH;
    }
    const double most = 0.86 * width;
    int y = 0;
    if (_card) {
        // Set on measuring passes too, because the card's size hint depends on its room. At a
        // width of 360 that is 0.86 * 360 = 309.6.
        _card->setRoom(most);
        const QSize s = _card->sizeHint();
        if (apply)
            _card->setGeometry(int(fromStart(this, width, 0, s.width())), 0, s.width(), s.height());
        y += s.height();
    }
    const double padX = previewSpace(this, 3), padY = previewSpace(this, 2);
    const QSizeF words = bubbleWords(this, false, text).size(std::max(1.0, most - 2 * padX));
    return y + int(std::ceil(words.height() + 2 * padY));
}

int TranslatePreview::heightForWidth(int width) const
{
    // place() is not const because it may move the child and sets the card's room; here it is
    // called without moving anything.
    return const_cast<TranslatePreview *>(this)->place(width, false);
}

QSize TranslatePreview::sizeHint() const
{
    // Height is measured at the same width the hint names, so the pair fits together; the minimum
    // does likewise at 120.
    return {360, heightForWidth(360)};
}

QSize TranslatePreview::minimumSizeHint() const
{
    return {120, heightForWidth(120)};
}

void TranslatePreview::applyTokens(const brisomar::Tokens &)
{
    // The order counts: build() may swap the child, place() then gives the new one its geometry,
    // and the paint reads the card's height from that.
    build();
    place(width(), true);
    update();
}

void TranslatePreview::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    place(width(), true);
}

void TranslatePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = sample().bubble();
    if (_bevel) {
        bubbleWords(this, true, text).draw(p, QPointF(0, 0), width());
        return;
    }
    const auto t = previewTokens(this);
    const double most = 0.86 * width();
    const double padX = previewSpace(this, 3), padY = previewSpace(this, 2);
    const PreviewWords words = bubbleWords(this, false, text);
    const QSizeF size = words.size(std::max(1.0, most - 2 * padX));
    // The bubble starts where the card ends, using the height place() last gave it.
    const double top = _card ? _card->height() : 0;
    // The bubble hugs short words and stops at 86% of the width for long ones; in both cases the
    // words are drawn in the width left inside the padding.
    const double w = std::min(most, size.width() + 2 * padX);
    const QRectF bubble(fromStart(this, width(), 0, w), top, w, size.height() + 2 * padY);
    const double radius = t ? backgrounds::lookCorner(*t, QStringLiteral("1.125rem"), 1.0) : 18;
    const QColor fill = t ? backgrounds::theirBubble(*t, false) : QColor(0xeeeeee);
    const auto rim = t ? backgrounds::theirRim(*t) : std::nullopt;
    if (rim) {
        // As on the card, the rim is drawn half its width inside so it stays within the bubble;
        // without a rim the fill takes the whole shape.
        const double half = rim->width / 2;
        p.setPen(QPen(rim->color, rim->width));
        p.setBrush(fill);
        p.drawRoundedRect(bubble.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                          std::max(0.0, radius - half));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(bubble, radius, radius);
    }
    words.draw(p, QPointF(bubble.left() + padX, bubble.top() + padY), bubble.width() - 2 * padX);
}

} // namespace quorvel::plugin_cards
