/*
 * Draws the reactions of a message in two forms, a wrapping row of chips and stickers laid over a
 * bubble, and shows a card of names when the pointer rests on one. Both containers build their
 * buttons in the constructor and place them by hand. Their size hints and their placing use the
 * same helpers, so the height asked of a layout is the height later filled. Measures come from the
 * theme's tokens, with plain fallbacks where no theme is found, and a change of tokens measures
 * and places everything again.
 */
#include "quorvel_screens/chat_chrome/reaction_widgets.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/quietly.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <vector>

#include <algorithm>
#include <cmath>

namespace quorvel::chat_chrome {

namespace {

// The result is null when no theme stands above the widget; the helpers below then give their
// fallbacks, so a widget can be measured and painted without one.
brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor colorAt(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->color(QString::fromUtf8(name)) : fallback;
}

double remOf(const QWidget *w) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->lenOf(QStringLiteral("1rem")) : 16;
}

// Without a theme a step counts as 4 px, so step 3 is 12 px.
double spaceOf(const QWidget *w, int step) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->space(step) : 4.0 * step;
}

QFont sized(const QWidget *w, const char *size, bool semibold, bool emoji) {
    const brisomar::TokensPtr t = tokensAt(w);
    QFont f = w->font();
    if (emoji) {
        QStringList families = f.families();
        // Put first, the emoji family is tried before the text font, which might hold plain
        // outlines for some of the same characters.
        families.prepend(QStringLiteral("Noto Color Emoji"));
        f.setFamilies(families);
    }
    const double px = (t ? t->fontSize(QString::fromLatin1(size)) : 14) * stelvane::view::textScaleAt(w);
    // setPixelSize takes positive sizes only, so a tiny text scale still ends at 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    if (semibold)
        f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

QString chipLabel(const ChipReaction &r) {
    return r.emoji + u' ' + QString::number(r.count) + (r.mine ? QStringLiteral(", yours") : QString());
}

// ---- who hover --------------------------------------------------------------

ReactionWhoHover *ReactionWhoHover::attach(QWidget *child, std::vector<WhoEntry> who) {
    // Returns null when there is nothing to tell. Otherwise the hover becomes a child of the
    // widget, so the caller need not keep or delete the result.
    if (!child || !WhoCard::hasNames(who))
        return nullptr;
    return new ReactionWhoHover(child, std::move(who));
}

ReactionWhoHover::ReactionWhoHover(QWidget *child, std::vector<WhoEntry> who)
    : QObject(child), _child(child), _who(std::move(who)) {
    setObjectName(QStringLiteral("reaction-who-hover"));
    // One shot per entry: Enter starts the wait afresh and Leave or Hide stops it, so a pointer
    // merely passing over opens no card.
    _timer.setSingleShot(true);
    _timer.setInterval(kRestMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // A timer that fires once the element has left the screen does nothing.
        if (_child && _child->isVisible())
            show();
    });
    child->installEventFilter(this);
}

// The card stands on the window, not on the element: it goes with it.
ReactionWhoHover::~ReactionWhoHover() { delete _card.data(); }

// The same filter sits on three kinds of object: the element, its card while open, and the
// ancestors between the element and the card's parent. It watches events without taking them, so
// the base result is returned for each.
bool ReactionWhoHover::eventFilter(QObject *watched, QEvent *event) {
    // The card may grow after it was first measured. Placing it again keeps its size and just
    // moves it, so this does not set off another resize.
    if (watched == _card && event->type() == QEvent::Resize)
        place();
    if (_card && watched != _child && watched != _card &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place(); // an ancestor moved the element
    if (watched == _child) {
        switch (event->type()) {
        case QEvent::Enter:
            _timer.start();
            break;
        case QEvent::Leave:
        // Hide counts as Leave: an element hidden under a resting pointer must not leave its card
        // standing on the window.
        case QEvent::Hide:
            _timer.stop();
            hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Builds a new card on each opening and does nothing while one is up.
void ReactionWhoHover::show() {
    if (_card || !_child)
        return;
    // The highest ancestor still under the theme, so the card wears it.
    QWidget *top = _child;
    while (top->parentWidget() && brisomar::BrisomarTheme::maybeOf(top->parentWidget()))
        top = top->parentWidget();
    // No parent wears a theme, so the card goes on the window instead.
    if (top == _child)
        top = _child->window();
    _card = new WhoCard(_who, top);
    _card->installEventFilter(this);
    // The element gets no Move event when one of its ancestors is moved, so those in between are
    // watched too. The top one is left out: the card is its child and travels with it.
    for (QWidget *w = _child->parentWidget(); w && w != top; w = w->parentWidget()) {
        w->installEventFilter(this);
        _above.emplace_back(w);
    }
    // Sized and placed before it is shown, so it does not appear first in the parent's corner. A
    // child made after its parent became visible also stays hidden until show is called.
    _card->resize(_card->sizeHint());
    place();
    _card->show();
    _card->raise();
}

// Takes the filters off first, before the early return, so that none is left on an ancestor even
// when the card has already gone. The guarded pointers skip ancestors destroyed meanwhile.
void ReactionWhoHover::hide() {
    for (const QPointer<QWidget> &w : _above)
        if (w)
            w->removeEventFilter(this);
    _above.clear();
    if (!_card)
        return;
    _card->hide();
    // Deletion waits for the event loop, as this runs inside event handling; clearing _card at
    // once lets the next show build a fresh card.
    _card->deleteLater();
    _card = nullptr;
}

// Centres the card over the element's top edge, one spacing step above it. All positions are in
// the coordinates of the card's parent.
void ReactionWhoHover::place() {
    if (!_card || !_child)
        return;
    QWidget *top = _card->parentWidget();
    const QPoint at = _child->mapTo(top, QPoint(_child->width() / 2, 0));
    const int raise = int(std::lround(spaceOf(_child, 1)));
    QRect r(QPoint(0, 0), _card->size());
    r.moveBottom(at.y() - raise);
    // An element centred at x 20 with a card 100 wide gives a left of -30, which the clamp below
    // turns into 0.
    r.moveLeft(at.x() - r.width() / 2);
    // Kept inside the window.
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, top->width() - r.width())));
    // Without enough room above, the card slides down to the top edge and may then cover the
    // element.
    r.moveTop(std::max(0, r.top()));
    _card->setGeometry(r);
}

// ---- chips ------------------------------------------------------------------

ReactionChip::ReactionChip(const QString &emoji, const QString &count, bool mine, QWidget *parent)
    : QAbstractButton(parent), _emoji(emoji), _count(count), _mine(mine) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A touch on a chip, "+" too, gives the light tap.
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
}

// An empty emoji marks the "+" chip, here and in paintEvent. It holds just the larger sign between
// its paddings, while other chips add the emoji and a gap of one and a half steps. The fonts must
// be the ones paintEvent uses, or the text would not fit its box.
QSize ReactionChip::sizeHint() const {
    const double rem = remOf(this);
    const double side = spaceOf(this, 3);
    const bool add = _emoji.isEmpty();
    double w = 2 * side + QFontMetricsF(sized(this, "sm", true, false)).horizontalAdvance(_count);
    if (add)
        w = 2 * side + QFontMetricsF(sized(this, "md", true, false)).horizontalAdvance(_count);
    else
        w += QFontMetricsF(sized(this, "md", false, true)).horizontalAdvance(_emoji) + 1.5 * spaceOf(this, 1);
    // With a rem of 16 the height is at least 30.4, rounded up to 31; larger text raises it
    // through the font's own height.
    const double h = std::max(1.9 * rem, QFontMetricsF(sized(this, "md", false, true)).height() * 1.1 + 4);
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void ReactionChip::enterEvent(QEnterEvent *e) {
    // The border depends on underMouse, so entering and leaving each need a repaint.
    update();
    QAbstractButton::enterEvent(e);
}

void ReactionChip::leaveEvent(QEvent *e) {
    update();
    QAbstractButton::leaveEvent(e);
}

void ReactionChip::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = tokensAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.2 px pen, which keeps the whole stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    const double radius = box.height() / 2;
    // The chosen colours need tokens, so without a theme one's own chip is painted like the
    // others.
    if (_mine && t) {
        p.setBrush(kit::app_colors::chosenWash(*t));
        p.setPen(QPen(kit::app_colors::chosen(*t), 1.2));
    } else {
        p.setBrush(colorAt(this, "app-paper-3", QColor(0xE4E4EA)));
        p.setPen(underMouse() ? QPen(colorAt(this, "app-ink-4", Qt::gray), 1.2) : QPen(Qt::transparent, 1.2));
    }
    p.drawRoundedRect(box, radius, radius);
    if (hasFocus())
        brisomar::paintFocusRing(p, box, radius, 1, 2, brisomar::focusRingColorAt(this));

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_emoji.isEmpty()) {
        p.setFont(sized(this, "md", true, false));
        p.setPen(colorAt(this, "app-ink-3", Qt::gray));
        p.drawText(box, Qt::AlignCenter, _count);
        return;
    }
    const QFont ef = sized(this, "md", false, true), cf = sized(this, "sm", true, false);
    const double ew = QFontMetricsF(ef).horizontalAdvance(_emoji), cw = QFontMetricsF(cf).horizontalAdvance(_count);
    const double gap = 1.5 * spaceOf(this, 1);
    // Emoji, gap and count are centred as one group. Widths of 18, 6 and 8 make 32, so the group
    // starts 16 left of the centre. Right to left, the count takes the start and the emoji follows
    // after the gap.
    const double start = box.center().x() - (ew + gap + cw) / 2;
    const QRectF emojiBox(rtl ? start + gap + cw : start, box.top(), ew, box.height());
    const QRectF countBox(rtl ? start : start + ew + gap, box.top(), cw, box.height());
    p.setFont(ef);
    p.setPen(colorAt(this, "app-ink", Qt::black));
    p.drawText(emojiBox, Qt::AlignCenter, _emoji);
    p.setFont(cf);
    p.setPen(_mine && t ? kit::app_colors::chosen(*t) : colorAt(this, "app-ink-2", Qt::darkGray));
    p.drawText(countBox, Qt::AlignCenter, _count);
}

ReactionChips::ReactionChips(QList<ChipReaction> reactions, Toggle onToggle, WhoMap who, std::function<void()> onAdd,
                             QWidget *parent)
    : kit::Restyled<QWidget>(parent) {
    setObjectName(QStringLiteral("reaction-chips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a layout to ask heightForWidth, since the row grows taller as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (reactions.isEmpty()) {
        // Nothing at all, "+" or not.
        setVisible(false);
        // No chip exists after this return, so the size hints are zero as well and the row takes
        // no space.
        return;
    }
    QPointer<ReactionChips> self(this);
    for (const ChipReaction &r : reactions) {
        auto *chip = new ReactionChip(r.emoji, QString::number(r.count), r.mine, this);
        chip->setObjectName(QStringLiteral("reaction-chip-") + r.emoji);
        chip->setAccessibleName(chipLabel(r));
        // Without a toggle the chips only show the counts: a disabled button sends no clicks.
        chip->setEnabled(bool(onToggle));
        // The haptic callback is looked up at the moment of the press, so it may be set after the
        // chips were made.
        connect(chip, &QAbstractButton::pressed, this, [self] {
            if (self && self->_haptic)
                self->_haptic();
        });
        if (onToggle)
            connect(chip, &QAbstractButton::clicked, this, [onToggle, emoji = r.emoji] {
                auto t = stelvane::quietly(QStringLiteral("reactions"), QStringLiteral("a reaction was not changed"),
                                           onToggle(emoji));
                Q_UNUSED(t);
            });
        // An emoji that who does not list gives an empty entry; attach decides whether there are
        // names to show.
        ReactionWhoHover::attach(chip, {WhoEntry{r.emoji, who.value(r.emoji)}});
        _chips << chip;
    }
    if (onAdd) {
        auto *add = new ReactionChip(QString(), QStringLiteral("+"), false, this);
        add->setObjectName(QStringLiteral("reaction-chip-add"));
        add->setAccessibleName(tr("Add a reaction"));
        connect(add, &QAbstractButton::clicked, this, [onAdd] { onAdd(); });
        // Appended last, so boxes sets it after the reactions.
        _chips << add;
    }
}

double ReactionChips::gap() const { return spaceOf(this, 1); }

// Flows the chips into lines from left to right; resizeEvent mirrors the result where needed. With
// a width of 100, a gap of 4 and three chips 40 wide, the first two start at 0 and 44, and the
// third would end at 128, so it opens a new line. The boxes keep the order of _chips, and y starts
// at one gap, leaving space above the first line.
std::vector<QRect> ReactionChips::boxes(int width, int *height) const {
    std::vector<QRect> out;
    const int g = int(std::lround(gap()));
    int x = 0, y = g, line = 0;
    for (QAbstractButton *chip : _chips) {
        const QSize s = chip->sizeHint();
        // The test of x keeps a chip wider than the row on the line it starts, instead of opening
        // an empty line before it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + g;
            line = 0;
        }
        // Such a chip is cut to the row's width, and never to less than 1.
        out.emplace_back(x, y, std::min(s.width(), std::max(1, width)), s.height());
        x += s.width() + g;
        line = std::max(line, s.height());
    }
    if (height)
        *height = _chips.isEmpty() ? 0 : y + line;
    return out;
}

int ReactionChips::heightForWidth(int w) const {
    int h = 0;
    boxes(w, &h);
    return h;
}

// Asks for a single line: three chips of 40 with gaps of 4 add up to 132, and dropping the last
// gap leaves 128, at which boxes does not wrap.
QSize ReactionChips::sizeHint() const {
    if (_chips.isEmpty())
        return {0, 0};
    int w = 0;
    const int g = int(std::lround(gap()));
    for (QAbstractButton *chip : _chips)
        w += chip->sizeHint().width() + g;
    return {std::max(0, w - g), heightForWidth(std::max(0, w - g))};
}

// The narrowest useful width is that of the widest chip; the height is what wrapping at that width
// takes.
QSize ReactionChips::minimumSizeHint() const {
    int w = 0;
    for (QAbstractButton *chip : _chips)
        w = std::max(w, chip->sizeHint().width());
    return {w, _chips.isEmpty() ? 0 : heightForWidth(w)};
}

void ReactionChips::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    // The widget's own size may stay the same, in which case Qt sends no resize event, so the
    // handler is called directly to place the chips by their new measures.
    QResizeEvent re(size(), size());
    resizeEvent(&re);
}

bool ReactionChips::event(QEvent *e) {
    // A chip measures from its font: one that changed (the app's font
    // reaching chips made before it) asks for its box again.
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::FontChange) {
        updateGeometry();
        QResizeEvent re(size(), size());
        resizeEvent(&re);
    }
    return kit::Restyled<QWidget>::event(e);
}

void ReactionChips::resizeEvent(QResizeEvent *) {
    const std::vector<QRect> rs = boxes(width(), nullptr);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < int(_chips.size()); ++i) {
        QRect r = rs[size_t(i)];
        // QRect::right is left + width - 1, hence the extra 1: in a row of 100, a chip at 0 that
        // is 40 wide has right 39 and moves to 60.
        if (rtl)
            r.moveLeft(width() - r.right() - 1);
        _chips[i]->setGeometry(r);
    }
}

namespace {

// Wraps a plain callback as the task that Toggle returns. Both parameters are taken by value, so
// the coroutine's frame owns them.
QCoro::Task<void> tapOnce(std::function<void(const QString &)> tap, QString emoji) {
    tap(emoji);
    co_return;
}

} // namespace

QWidget *flatLineChips(const kit::ReactionChipsParts &parts) {
    QList<ChipReaction> reactions;
    for (const kit::Reaction &r : parts.reactions)
        reactions << ChipReaction{r.count, r.emoji, r.mine};
    // Left empty when there is no onTap, which makes the constructor disable the chips.
    ReactionChips::Toggle toggle;
    if (parts.onTap)
        toggle = [tap = parts.onTap](QString emoji) { return tapOnce(tap, std::move(emoji)); };
    auto *chips = new ReactionChips(reactions, std::move(toggle), parts.reactedBy, parts.onAdd);
    // Replaces the object name given by the constructor.
    if (!parts.key.isEmpty())
        chips->setObjectName(parts.key);
    return chips;
}

// ---- stickers ---------------------------------------------------------------

namespace {

// A separable Gaussian blur of a black image's alpha.
void blurAlpha(QImage &image, double sigma) {
    // The kernel reaches three sigmas to each side, beyond which a Gaussian adds next to nothing.
    // A sigma of 2.23 gives r = 7, so two passes read 30 values per pixel where a square kernel
    // would read 225.
    const int w = image.width(), h = image.height(), r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> kernel(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += kernel[size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Scaled to a sum of 1, so the inside of a large solid shape keeps its alpha.
    for (double &k : kernel)
        k /= sum;
    // The first pass writes to t because it still needs the unblurred neighbours in a; doubles put
    // off rounding until the end. Pixels outside the image count as transparent.
    std::vector<double> a(size_t(w) * size_t(h)), t(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y * w + x)] = qAlpha(image.pixel(x, y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                if (x + i >= 0 && x + i < w)
                    v += kernel[size_t(i + r)] * a[size_t(y * w + x + i)];
            t[size_t(y * w + x)] = v;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                if (y + i >= 0 && y + i < h)
                    v += kernel[size_t(i + r)] * t[size_t((y + i) * w + x)];
            // Black has the same value premultiplied or not, so setting the alpha with zero colour
            // suits the image's format.
            image.setPixel(x, y, qRgba(0, 0, 0, std::clamp(int(std::lround(v)), 0, 255)));
        }
}

} // namespace

// Blurring is costly, so the shadow is kept until the font, the face size or the pixel ratio
// changes. The press animation scales the painter and not the font, so its frames reuse the same
// image. The reference returned is to the member and shows the new image after a rebuild.
const QImage &ReactionSticker::shadowOf(const QFont &font, QSizeF face) const {
    const qreal dpr = std::max<qreal>(1, devicePixelRatioF());
    if (!_shadow.isNull() && _shadowFont == font && _shadowFace == face && _shadow.devicePixelRatio() == dpr)
        return _shadow;
    // The margin gives the blur space to fade out around the emoji.
    const QSizeF room = face + QSizeF(2 * kShadowRoom, 2 * kShadowRoom);
    QImage image((room * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before blurAlpha works on the pixels.
        QPainter q(&image);
        q.setRenderHint(QPainter::TextAntialiasing);
        q.scale(dpr, dpr);
        q.setFont(font);
        q.drawText(QRectF(QPointF(kShadowRoom, kShadowRoom), face), Qt::AlignCenter, _sticker.emoji);
        // SourceIn keeps the shape's alpha and swaps its colours for the fill: black at 0x40, 64
        // of 255, about a quarter.
        q.setCompositionMode(QPainter::CompositionMode_SourceIn);
        q.fillRect(QRectF(QPointF(0, 0), room), QColor(0, 0, 0, 0x40));
    }
    // A blur of 3 px is a Gaussian of sigma 3 × 0.57735 + 0.5.
    blurAlpha(image, (3 * 0.57735 + 0.5) * dpr);
    // Set after drawing and blurring, which both work in device pixels; set earlier, it would add
    // to the painter's own scale.
    image.setDevicePixelRatio(dpr);
    _shadow = image;
    _shadowFont = font;
    _shadowFace = face;
    return _shadow;
}

ReactionSticker::ReactionSticker(ChosenSticker sticker, StickerPlace place, QWidget *parent)
    : QAbstractButton(parent), _sticker(std::move(sticker)), _place(place) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    connect(this, &QAbstractButton::pressed, this, [this] { growTo(1.15); });
    connect(this, &QAbstractButton::released, this, [this] { growTo(1); });
}

QSize ReactionSticker::sizeHint() const {
    const int side = int(std::ceil(1.5 * remOf(this)));
    return {side, side};
}

// Starts from the present _grow, so a release in the middle of a press turns back without a jump.
// Stopping the running animation first keeps two from driving _grow at once, and DeleteWhenStopped
// frees it.
void ReactionSticker::growTo(double to) {
    if (_press)
        _press->stop();
    auto *a = new QVariantAnimation(this);
    _press = a;
    a->setDuration(120);
    a->setStartValue(_grow);
    a->setEndValue(to);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _grow = v.toDouble();
        update();
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void ReactionSticker::paintEvent(QPaintEvent *) {
    const double rem = remOf(this);
    // The emoji's side must agree with the one lay passes to stickerBox, or the sticker would not
    // fit its widget.
    const double side = 1.5 * rem;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The sticker's box sits in the middle of this widget, which leaves room
    // for the turn, the scale and the badge.
    p.translate(QRectF(rect()).center());
    // The place holds radians and QPainter takes degrees: a turn of 0.3 is about 17 degrees.
    p.rotate(_place.turn * 180 / M_PI);
    p.scale(_place.scale * _grow, _place.scale * _grow);
    QFont f = font();
    QStringList families = f.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    f.setFamilies(families);
    f.setPixelSize(std::max(1, int(std::lround(side)))); // the emoji at 1.5 rem
    // The emoji's line: 1.1 times its size.
    const QRectF box(-side / 2, -1.1 * side / 2, side, 1.1 * side);
    // The emoji's own shadow: its shape in black at 25 %, 1 px down, blurred by 3 px.
    const QImage &shadow = shadowOf(f, box.size());
    // The image is larger than the box by kShadowRoom on each side, so it is drawn that much
    // further up and left, plus the 1 px drop.
    p.drawImage(QRectF(box.topLeft() + QPointF(-kShadowRoom, 1 - kShadowRoom), shadow.deviceIndependentSize()), shadow);
    p.setFont(f);
    p.setPen(colorAt(this, "app-ink", Qt::black));
    p.drawText(box, Qt::AlignCenter, _sticker.emoji);
    // Drawn under the same transform, so the badge turns and grows with its sticker. The count
    // includes the drawn one: 5 shows "+4".
    if (_sticker.count > 1) {
        QFont bf = font();
        bf.setPixelSize(std::max(8, int(std::lround(0.65 * rem))));
        bf.setBold(true);
        const QString badge = QStringLiteral("+%1").arg(_sticker.count - 1);
        const QFontMetricsF bm(bf);
        const double bw = bm.horizontalAdvance(badge) + 0.5 * rem, bh = bm.height();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Over the bottom end corner: 0.35 rem out past the end, 0.1 rem below.
        const double end = side / 2 + 0.35 * rem;
        // With a rem of 16 the end edge lies 12 + 5.6 = 17.6 from the centre and the bottom at
        // 13.2 + 1.6 = 14.8, before turn and scale.
        const QRectF b(rtl ? -end : end - bw, box.bottom() + 0.1 * rem - bh, bw, bh);
        p.setBrush(colorAt(this, "app-paper-3", QColor(0xE2E4EA)));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(b, std::min(0.5 * rem, bh / 2), std::min(0.5 * rem, bh / 2));
        p.setFont(bf);
        p.setPen(colorAt(this, "app-ink", Qt::black));
        p.drawText(b, Qt::AlignCenter, badge);
    }
    if (hasFocus()) {
        // The ring frames the upright widget, so the sticker's turn and scale are dropped first.
        p.resetTransform();
        brisomar::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), std::nullopt, 0, 2,
                                 brisomar::focusRingColorAt(this));
    }
}

ReactionStickers::ReactionStickers(QWidget *child, std::vector<StickerReaction> reactions, QString seed,
                                   std::function<void()> onTap, WhoMap who, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _child(child) {
    setObjectName(QStringLiteral("reaction-stickers"));
    // The bubble becomes a child of this area, which from then on sets its geometry in lay.
    child->setParent(this);
    // With no stickers, side, below and overhang are all 0, so the area measures just like the
    // bubble alone.
    if (reactions.empty())
        return;
    const std::vector<ChosenSticker> chosen = chooseStickers(reactions);
    std::vector<WhoEntry> all;
    // Every sticker gets the full list, so resting on one shows the names for all the emoji,
    // unlike a chip, which shows its own.
    for (const StickerReaction &r : reactions)
        all.push_back({r.emoji, who.value(r.emoji)});
    QPointer<ReactionStickers> self(this);
    for (int k = 0; k < int(chosen.size()); ++k) {
        // The number drawn goes into the place, so a message that gains a sticker may spread its
        // earlier ones anew.
        const StickerPlace place =
            stickerPlace(seed, chosen[size_t(k)].emoji + u'#' + QString::number(k), k, int(chosen.size()));
        auto *s = new ReactionSticker(chosen[size_t(k)], place, this);
        s->setObjectName(QStringLiteral("reaction-sticker-%1").arg(k));
        connect(s, &QAbstractButton::pressed, this, [self] {
            if (self && self->_haptic)
                self->_haptic();
        });
        if (onTap)
            connect(s, &QAbstractButton::clicked, this, [onTap] { onTap(); });
        ReactionWhoHover::attach(s, all);
        _stickers << s;
    }
    setAccessibleName(stickersLabel(reactions));
}

// The space under the bubble that stickers may sit in. Only a full set of 8 has six along the
// edge, where stickerPlace lowers every second one, so it gets more: 24 px against 15 with a rem
// of 16.
int ReactionStickers::below() const {
    if (_stickers.isEmpty())
        return 0;
    return int(std::lround((_stickers.size() >= kMaxStickers ? 1.5 : 0.95) * remOf(this)));
}

bool ReactionStickers::hasHeightForWidth() const { return _child->hasHeightForWidth(); }

int ReactionStickers::heightForWidth(int w) const {
    // A layout asks an area it aligns at the whole row's width, wider than a
    // most the area may take.
    w = std::clamp(w, minimumWidth(), maximumWidth());
    // The bubble is asked for its height at the width lay will give it, without the side margins.
    const int inner = std::max(0, w - 2 * side());
    const int h = _child->hasHeightForWidth() ? _child->heightForWidth(inner) : _child->sizeHint().height();
    // lay takes these same two amounts off again to find the bubble's height, so the sums must
    // stay alike.
    return h + below() + overhang();
}

QSize ReactionStickers::sizeHint() const {
    const QSize s = _child->sizeHint();
    return {s.width() + 2 * side(), s.height() + below() + overhang()};
}

QSize ReactionStickers::minimumSizeHint() const {
    const QSize s = _child->minimumSizeHint();
    // A plain widget without a layout reports -1 by -1 as its minimum; the max keeps that out of
    // the sum.
    return {std::max(0, s.width()) + 2 * side(), std::max(0, s.height()) + below() + overhang()};
}

void ReactionStickers::applyTokens(const brisomar::Tokens &) {
    // The margins follow the rem, so new tokens change both the size asked for and the places.
    updateGeometry();
    lay();
}

// The bubble's size asked anew (its words regrown) reaches the layout above,
// which has no other way to hear it: this area lays its children out itself.
bool ReactionStickers::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        lay();
    }
    return kit::Restyled<QWidget>::event(e);
}

void ReactionStickers::resizeEvent(QResizeEvent *) { lay(); }

// A corner sticker stands half its side out, and stickerBox adds 0.45 of a side around it,
// together 0.95. With a side of 24 that is 22.8, rounded up to 23.
int ReactionStickers::side() const {
    // A widget cannot draw outside its parent: the corner stickers' half that
    // stands out of the bubble gets room at both sides.
    return _stickers.isEmpty() ? 0 : int(std::ceil(0.95 * 1.5 * remOf(this)));
}

// The lowest place is 0.51 of a side below the area, and the box's room adds 0.45: 0.96 in all,
// which one full side covers.
int ReactionStickers::overhang() const {
    // Lowered stickers hang under the area by up to half their height, and
    // each keeps room for its turn and badge.
    return _stickers.isEmpty() ? 0 : int(std::ceil(1.5 * remOf(this)));
}

// Splits the height into bubble, below and overhang, then sets the bubble and the stickers over
// it. It can run at any time, since it works from the present size and the fixed places.
void ReactionStickers::lay() {
    const int bubble = std::max(0, height() - below() - overhang());
    const int m = side();
    _child->setGeometry(m, 0, std::max(0, width() - 2 * m), bubble);
    // The stickers lie over the whole area, room below included, and may
    // stand out of it; each widget leaves room for its turn and badge.
    const double side = 1.5 * remOf(this);
    // The area takes in the space below but not the overhang: a y of 1 lines a sticker up with
    // this bottom edge, and its dy then moves it from there.
    const QSizeF area(std::max(0, width() - 2 * m), bubble + below());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (ReactionSticker *s : _stickers) {
        s->setGeometry(stickerBox(s->place(), QRectF(QPointF(m, 0), area), side, rtl).toRect());
        // Raised in list order, so stickers lie above the bubble and later ones above earlier
        // ones.
        s->raise();
    }
}

} // namespace quorvel::chat_chrome
