/*
 * Shows one chat thread as a list of rows with a jump arrow, a rail of marks, a hover bar and
 * clouds for messages that are going. refresh() turns the thread state into row records, gives the
 * list callbacks that build widgets from them, and ends in frameCheck(), which updates the jump
 * logic, badge, hover bar and clouds once the next frame is done. Scrolling and resizing feed the
 * same helpers. Row widgets publish their geometry as the dynamic properties "bubble" and "quote",
 * in their own coordinates, and the timeline reads these back for menus, hovering and taps on a
 * quote.
 */
#include "quorvel_screens/conversation/thread_timeline.h"

#include "brisomar/src/tokens/css_effects.h"
#include "stelvane_base/words.h"

#include "brisomar/src/haptics/haptics.h"

#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/unread_badge.h"
#include "quorvel_messaging/message_text/chat_bits.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_run.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/row_heights.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <cmath>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quorvel::conversation {
namespace {

constexpr int kSide = 12;     // room at the list's start and end (besides the rail)
constexpr int kPadX = 12;     // inside a bubble
constexpr int kPadY = 7;
constexpr int kHeading = 30;  // a day heading's band
constexpr int kDivider = 24;  // "New messages"
constexpr int kRailRoom = 38; // the rail's column at the end side

// The fallback is used when the widget has no theme around it, so a row can still paint outside a
// themed window. The const_cast is there because maybeOf() takes a plain pointer.
QColor tokenOr(const QWidget *w, const char *name, QColor fallback) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
        return t->color(QString::fromLatin1(name));
    return fallback;
}

// Sizes are rounded to whole pixels and kept at 8 or more; without a theme the widget's own size
// stays. Measuring and painting must ask for the same size name and weight, or the text will not
// fit the room reserved for it.
QFont sizedFont(const QWidget *w, const char *size, bool bold = false) {
    QFont f = w->font();
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
        f.setPixelSize(std::max(8, int(std::lround(t->fontSize(QString::fromLatin1(size))))));
    f.setBold(bold);
    return f;
}

// One row of the least look, painted from its record.
class LeastRow : public QWidget {
public:
    // The row leaves everything around its bubble unpainted, so Qt must go on drawing what lies
    // behind it.
    LeastRow() { setAttribute(Qt::WA_OpaquePaintEvent, false); }
    void setRow(const TimelineRow &row) {
        // The record is stored first because the height, the bubble's box and the painting below
        // are all worked out from _row.
        _row = row;
        setAccessibleName(row.kind == TimelineRow::Kind::message ? row.words + (row.status ? QStringLiteral(", ") + *row.status : QString())
                                                                 : row.words);
        // New words, a heading or a status can change the height, so the layout has to ask
        // heightForWidth() again.
        updateGeometry();
        keepBubble();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Goes through the same layoutFor() as painting, so the height given to the list matches what
    // paintEvent() fills.
    int heightForWidth(int w) const override { return layoutFor(w).height; }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Layout l = layoutFor(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor ink = tokenOr(this, "app-ink", QColor(0x1B1D22));
        const QColor faint = tokenOr(this, "app-ink-3", QColor(0x8A8F98));
        // y runs down the row in the order heading, divider, name, bubble, status. layoutFor()
        // adds up the same bands and bubbleIn() repeats the offsets, so a new band has to go into
        // all three.
        int y = 0;
        if (_row.dayHeading) {
            p.setFont(sizedFont(this, "xs", true));
            p.setPen(faint);
            p.drawText(QRect(0, y, width(), kHeading), Qt::AlignCenter, kit::common::dayHeading(*_row.dayHeading));
            y += kHeading;
        }
        if (_row.newMessagesAbove) {
            p.setFont(sizedFont(this, "xs", true));
            const QColor accent = tokenOr(this, "app-danger", QColor(0xD64545));
            p.setPen(accent);
            const QRect band(0, y, width(), kDivider);
            const QString words = QStringLiteral("New messages");
            // The extra 16 leaves 8 px between the words and the line on each side. In a row 320
            // wide with words 84 wide, tw is 100 and the lines run from 12 to 110 and from 210 to
            // 308.
            const int tw = QFontMetrics(p.font()).horizontalAdvance(words) + 16;
            p.drawText(band, Qt::AlignCenter, words);
            p.drawLine(kSide, band.center().y(), (width() - tw) / 2, band.center().y());
            p.drawLine((width() + tw) / 2, band.center().y(), width() - kSide, band.center().y());
            y += kDivider;
        }
        switch (_row.kind) {
        case TimelineRow::Kind::notice:
        case TimelineRow::Kind::sayHello:
        case TimelineRow::Kind::loadingEarlier:
            p.setFont(sizedFont(this, "sm"));
            p.setPen(faint);
            // These kinds have no bubble, so the words fill the body height from layoutFor() and
            // painting ends here.
            p.drawText(QRect(kSide, y, width() - 2 * kSide, l.body), Qt::AlignCenter | Qt::TextWordWrap, _row.words);
            return;
        case TimelineRow::Kind::message:
            break;
        }
        const bool mine = _row.message.outgoing;
        const bool atEnd = mine != rtl;
        if (l.name) {
            p.setFont(sizedFont(this, "xs", true));
            p.setPen(faint);
            // Placed by hand: the painter mirrors alignments in right to left.
            const QFontMetrics fm(p.font());
            // The name lines up with the text inside a bubble, 12 + 12 px in from each side, and
            // is cut with an ellipsis when longer: a row 320 wide leaves it 272.
            const int room = width() - 2 * (kSide + kPadX);
            const QString name = fm.elidedText(*_row.senderName, Qt::ElideRight, room);
            const int w = fm.horizontalAdvance(name);
            const int nx = rtl ? width() - kSide - kPadX - w : kSide + kPadX;
            p.drawText(QRect(nx, y, w + 1, l.name), Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft, name);
            y += l.name;
        }
        const QRect bubble = bubbleIn(l);
        const QColor fill = mine ? tokenOr(this, "app-bubble-mine", QColor(0x4F5BD5))
                                 : tokenOr(this, "app-bubble-theirs", QColor(0xE8E8EE));
        const QColor onFill = mine ? tokenOr(this, "app-on-bubble-mine", QColor(Qt::white)) : ink;
        p.setPen(Qt::NoPen);
        // A message that is going is drawn 30% lighter, and poofRows() takes its picture of the
        // row from this painting.
        p.setBrush(_row.puffing ? fill.lighter(130) : fill);
        const double r = 16;
        QPainterPath path;
        path.addRoundedRect(QRectF(bubble), r, r);
        p.drawPath(path);
        if (_row.highlighted) {
            p.setPen(QPen(tokenOr(this, "app-accent", QColor(0x4F5BD5)), 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        p.setFont(sizedFont(this, "md"));
        p.setPen(onFill);
        // The font, the wrapping and the padding must stay the same as in layoutFor(), which sized
        // the bubble from this text.
        p.drawText(bubble.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::TextWordWrap | Qt::AlignLeading, _row.words);
        // QRect::bottom() is the last row of pixels inside the bubble, so adding 3 leaves a gap of
        // 2 px under it. layoutFor() counts on that gap.
        y = bubble.bottom() + 3;
        QStringList under;
        if (_row.edited)
            under << *_row.edited;
        if (_row.status)
            under << *_row.status;
        if (!under.isEmpty()) {
            p.setFont(sizedFont(this, "xs"));
            const bool failed = _row.message.state == QLatin1String("failed");
            p.setPen(failed ? tokenOr(this, "app-danger", QColor(0xD64545)) : faint);
            const QRect line(kSide + 4, y, width() - 2 * kSide - 8, l.status);
            p.drawText(line, (atEnd ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter | Qt::TextWordWrap,
                       under.join(QStringLiteral(" · ")));
        }
    }

    // The bubble's greatest width and its side offset both depend on the row's width, so the
    // published boxes go stale on each resize.
    void resizeEvent(QResizeEvent *) override { keepBubble(); }

private:
    struct Layout {
        int height = 0;
        int body = 0;
        int name = 0;
        int status = 0;
        QSize bubble;
    };
    QRect bubbleIn(const Layout &l) const {
        // These are the offsets paintEvent() adds up before it reaches the bubble; if they
        // differed, the menu and the quote would answer in the wrong place.
        const int y = (_row.dayHeading ? kHeading : 0) + (_row.newMessagesAbove ? kDivider : 0) + l.name;
        // True means the physical right: an outgoing message in left to right, an incoming one in
        // right to left.
        const bool atEnd = _row.message.outgoing != (layoutDirection() == Qt::RightToLeft);
        const int x = atEnd ? width() - kSide - l.bubble.width() : kSide;
        return QRect(QPoint(x, y + 2), l.bubble);
    }
    // The message's box, for the menu's hole and the hover bar; a reply's
    // quote line, for the jump to the message it quotes.
    void keepBubble() {
        const bool message = _row.kind == TimelineRow::Kind::message;
        const QRect bubble = message ? bubbleIn(layoutFor(width())) : QRect();
        // For the other kinds this is an empty rectangle, which makes boxOf() fall back to the
        // whole row.
        setProperty("bubble", bubble);
        QRect quote;
        if (message && dmReplyOf(_row.words)) {
            const QFontMetrics fm(sizedFont(this, "md"));
            const QRect inner = bubble.adjusted(kPadX, kPadY, -kPadX, -kPadY);
            // A reply carries its quote as the first line of the words. It is measured wrapped to
            // the bubble's inner width, so a long quote that takes two lines can be tapped on
            // both.
            const QString line = _row.words.section(QLatin1Char('\n'), 0, 0);
            quote = QRect(inner.topLeft(),
                          QSize(inner.width(), fm.boundingRect(QRect(0, 0, inner.width(), 10000), Qt::TextWordWrap, line).height()));
        }
        setProperty("quote", quote);
    }
    // The one place where heights are decided. It reads nothing but _row, the fonts and the given
    // width, so it can be asked about a width the widget does not have yet.
    Layout layoutFor(int w) const {
        Layout l;
        int h = 0;
        if (_row.dayHeading)
            h += kHeading;
        if (_row.newMessagesAbove)
            h += kDivider;
        // The floor of 40 keeps the wrapping width positive when the row is asked about a very
        // narrow or zero width.
        const int inner = std::max(40, w - 2 * kSide);
        if (_row.kind != TimelineRow::Kind::message) {
            const QFontMetrics fm(sizedFont(this, "sm"));
            const int text = fm.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, _row.words).height();
            // The extra height is shared above and below the words, since they are painted
            // centred: 6 px each side for a notice, 20 for the other two kinds.
            l.body = text + (_row.kind == TimelineRow::Kind::notice ? 12 : 40);
            l.height = h + l.body;
            return l;
        }
        if (_row.senderName)
            l.name = QFontMetrics(sizedFont(this, "xs", true)).height() + 4;
        // A bubble with its padding takes at most about 72% of the row. For a row 320 wide that is
        // 230, less 24 of padding, so the text wraps at 206.
        const int most = std::max(60, int(w * 0.72) - 2 * kPadX);
        const QFontMetrics fm(sizedFont(this, "md"));
        const QRect text = fm.boundingRect(QRect(0, 0, most, 100000), Qt::TextWordWrap, _row.words);
        // The extra pixel gives the painted text slightly more room than was measured, so rounding
        // does not wrap its last word again. Text measuring 100 by 18 gives a bubble of 125 by 32.
        // Very short or empty words still get 8 px between the paddings.
        l.bubble = QSize(std::min(most, std::max(text.width(), 8)) + 2 * kPadX + 1, text.height() + 2 * kPadY);
        if (_row.status || _row.edited)
            l.status = QFontMetrics(sizedFont(this, "xs")).height() + 4;
        // The 4 is 2 px above the bubble and 2 below it, and the last 2 closes the row. A bubble
        // 32 high with a status band of 18 and nothing above gives 56: bubble from 2 to 33, status
        // from 36 to 53.
        l.height = h + l.name + l.bubble.height() + 4 + l.status + 2;
        return l;
    }
    TimelineRow _row;
};

} // namespace

stelvane::view::Element LeastRowPainter::row(const TimelineRow &row, const ThreadState &) {
    // The lambda keeps its own copy of the row, so it does not depend on the timeline's list,
    // which refresh() overwrites. The row's key is what names the widget to the list.
    return stelvane::view::widget<LeastRow>(row.key, [row](LeastRow &w) { w.setRow(row); });
}

// ---- the arrow ----

JumpArrow::JumpArrow(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("jump-to-latest"));
    setAccessibleName(stelvane::words::t(QStringLiteral("Jump to the newest message")));
    setToolTip(accessibleName());
    // Tab reaches the arrow but a click does not give it focus, so the focus ring is not left
    // behind after a mouse press.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true); // the pointing hand only over the box
    brisomar::setHapticMark(this, brisomar::HapticKind::light); // a touch on it taps
    // Growing and fading are separate because OutBack runs past 1 before it settles. That gives
    // the scale a small bounce, while an opacity must stay between 0 and 1.
    _grow = new stelvane::view::AnimationController(180, this);
    _grow->setCurve(QEasingCurve::OutBack);
    _fade = new stelvane::view::AnimationController(160, this);
    _fade->setCurve(brisomar::evalCurve(QStringLiteral("ease-out")));
    connect(_grow, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    connect(_fade, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    // The widget is hidden only after it has faded out. If the arrow was asked back during the
    // fade, _shown is true again and it stays.
    connect(_fade, &stelvane::view::AnimationController::finished, this, [this](double v) {
        if (!_shown && v <= 0)
            hide();
    });
    _press = new stelvane::view::AnimationController(120, this);
    _press->setCurve(QEasingCurve::OutCubic);
    connect(_press, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { _press->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { _press->animateTo(0); });
}

// Shrinks the arrow to 0.92 of its size when fully pressed; paintEvent() multiplies this with
// grown().
double JumpArrow::pressScale() const { return 1 - 0.08 * _press->curvedValue(); }

QColor JumpArrow::badgeInk(const QColor &danger, bool dark, const QColor &paper, const QColor &ink) {
    // Turns an sRGB channel into linear light, so that l below is the relative luminance used for
    // contrast, from 0 for black to 1 for white.
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * lin(danger.redF()) + 0.7152 * lin(danger.greenF()) + 0.0722 * lin(danger.blueF());
    // White is kept on darker badges. The fallback red D64545 has a luminance of about 0.19 and
    // gets white; a pale FF8080 has about 0.38 and gets the theme's paper in a dark theme or its
    // ink in a light one.
    if (l > 0.25)
        return dark ? paper : ink;
    return QColor(Qt::white);
}

void JumpArrow::setShown(bool shown) {
    // A repeated hide does nothing. A repeated show is dropped only if the arrow can really be
    // seen, so one asked for while a parent was hidden can run again.
    if (shown == _shown && (shown ? isVisible() : true))
        return;
    _shown = shown;
    // Set at once and not after the fade, so clicks on an arrow that is fading out already reach
    // the list behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown) {
        show();
        _grow->animateTo(1);
        _fade->animateTo(1);
    } else if (isVisible()) {
        _grow->animateTo(0);
        _fade->animateTo(0);
    }
}

// Runs from 0.8 to 1, going slightly above 1 on the way in because of the curve's overshoot.
double JumpArrow::grown() const { return 0.8 + 0.2 * _grow->curvedValue(); }

double JumpArrow::opacity() const { return std::clamp(_fade->curvedValue(), 0.0, 1.0); }

QString JumpArrow::badgeText(int count) { return kit::unreadBadgeText(count, false); }

void JumpArrow::setCount(int count) {
    if (count == _count)
        return;
    _count = count;
    // A screen reader hears the full number here, whatever short form badgeText() paints. Below 1
    // the description is cleared, just as no badge is drawn.
    setAccessibleDescription(count >= 1 ? QString::number(count) + QStringLiteral(" new") : QString());
    update();
}

// The margin the widget needs around its box so that neither the badge above it nor the shadow is
// clipped: the larger of the two, rounded up. The dial-up look paints no shadow, so there the
// badge alone decides.
int JumpArrow::roomNow() {
    double room = kBadgeUp;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (t && !kit::dialup::isDialup(this))
        room = std::max(room, brisomar::OuterPainter(t->shadow(QStringLiteral("brisomar-shadow-2")), kBox / 2.0).margin());
    return int(std::ceil(room));
}

void JumpArrow::placeBox(const QRect &rect) {
    // The wanted box is remembered without its margin, so event() can rebuild the geometry around
    // the same spot when the margin changes. A box at x 100 and 40 wide with a room of 10 becomes
    // a widget at 90, 60 wide.
    _placed = rect;
    _room = roomNow();
    setGeometry(rect.adjusted(-_room, -_room, _room, _room));
}

void JumpArrow::pointAt(const QPoint &pos) {
    if (box().contains(pos))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor(); // the shadow's room shows what stands behind it
}

bool JumpArrow::event(QEvent *e) {
    if (e->type() == QEvent::Enter)
        pointAt(static_cast<QEnterEvent *>(e)->position().toPoint());
    else if (e->type() == QEvent::MouseMove)
        pointAt(static_cast<QMouseEvent *>(e)->position().toPoint());
    // A first polish, a new parent or a changed scope can bring another theme with a wider or
    // narrower shadow. The widget then grows or shrinks around the placed box, which itself stays
    // where it was.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        if (const int room = roomNow(); room != _room) {
            _room = room;
            updateGeometry();
            if (!_placed.isNull())
                setGeometry(_placed.adjusted(-_room, -_room, _room, _room));
        }
    }
    return QAbstractButton::event(e);
}

// Only the box presses; its shadow and the badge's room do not.
bool JumpArrow::hitButton(const QPoint &pos) const { return box().contains(pos); }

void JumpArrow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The box in the middle of its room; the badge sits over its top end corner.
    const QRectF box = this->box();
    const QPointF mid = box.center();
    // Moving the middle to the origin and back makes the scale work from the box's centre, so the
    // arrow grows and presses in place.
    p.translate(mid);
    p.scale(grown() * pressScale(), grown() * pressScale());
    p.translate(-mid);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool retro = t && kit::dialup::isDialup(this);
    // The radius is held to half the box, at which the face is a full circle.
    const double corner = t ? std::min(backgrounds::lookCorner(*t, QStringLiteral("22px"), 1.0), kBox / 2.0) : kBox / 2.0;
    // Half a pixel in on each side, so the 1 px outline falls on whole pixels and stays inside the
    // box.
    QRectF face = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor arrowInk = tokenOr(this, "app-ink", QColor(0x1B1D22));
    if (retro) {
        // The chrome's own 40 by 40 bevelled button.
        const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
        face = QRectF(box.left() + 2, box.top() + 2, 40, 40);
        brisomar::bevel::paint(p, face, palette, isDown() ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised,
                               palette.chrome, brisomar::bevel::ringOf(devicePixelRatioF()), 2);
        arrowInk = palette.onChrome;
    } else {
        if (t) {
            p.save();
            p.translate(face.topLeft());
            brisomar::OuterPainter(t->shadow(QStringLiteral("brisomar-shadow-2")), corner).paint(p, face.size());
            p.restore();
        }
        p.setPen(QPen(tokenOr(this, "app-rule", QColor(0xD0D3DA)), 1));
        p.setBrush(isDown() ? tokenOr(this, "app-paper-3", QColor(0xE4E7EC))
                            : tokenOr(this, "app-paper-2", QColor(0xF1F2F5)));
        p.drawRoundedRect(face, corner, corner);
    }
    if (hasFocus()) {
        p.setPen(QPen(tokenOr(this, "app-accent", QColor(0x4F5BD5)), 2));
        p.setBrush(Qt::NoBrush);
        // The ring lies 3 px outside the face, so its radius grows by the same 3 to keep the
        // curves parallel; the bevelled face is square and gets a square ring.
        const double r = retro ? 0 : corner + 3;
        p.drawRoundedRect(face.adjusted(-3, -3, 3, 3), r, r);
    }
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(stelvane::icons::lucide::arrowDown, arrowInk, 2.2, false, false, false);
    p.save();
    p.translate(mid.x() - 10, mid.y() - 10);
    plan.painter.paint(p, QSizeF(20, 20));
    p.restore();
    // The badge takes its colours straight from the theme, so without one it is left out.
    if (_count >= 1 && t) {
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(true);
        const QString words = badgeText(_count);
        const QFontMetricsF fm(f);
        // At least as wide as it is high, so one digit sits in a 22 by 22 badge. Words 20 wide
        // make it 32.
        const double w = std::max(22.0, fm.horizontalAdvance(words) + 12);
        // Under the chrome: square, 6 beyond the end, a 1 px ring of the chrome.
        const double out = retro ? 6 : kBadgeOut;
        const QRectF badge(rtl ? face.left() - out : face.right() + out - w, face.top() - kBadgeUp, w, 22);
        const QColor danger = kit::app_colors::danger(*t);
        const double round = retro ? 0 : std::min(backgrounds::lookCorner(*t, QStringLiteral("11px"), 1.0), 11.0);
        const double ring = retro ? 1 : 2;
        p.setPen(QPen(retro ? brisomar::DialupColors::of(*t).chrome : t->color(QStringLiteral("brisomar-bg")), ring));
        p.setBrush(danger);
        // A pen is centred on the edge it draws, so pulling in by half the ring keeps the whole
        // ring within the badge's rectangle.
        p.drawRoundedRect(badge.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2), round, round);
        p.setFont(f);
        p.setPen(badgeInk(danger, backgrounds::darkOf(*t), t->color(QStringLiteral("app-paper")),
                          t->color(QStringLiteral("app-ink"))));
        p.drawText(badge, Qt::AlignCenter, words);
    }
}

// ---- the timeline ----

void glideToNewest(QObject *context, stelvane::view::ChatListView *list, std::optional<double> first) {
    // An optional first position is taken without animation, and the glide then starts from there.
    if (first)
        list->jumpTo(*first);
    // The animation belongs to the context and deletes itself when it stops. The context is also
    // the receiver of the connection, so destroying it ends the steps.
    auto *anim = new QVariantAnimation(context);
    anim->setDuration(260);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Shared because the run has to live as long as the lambda that steps it, beyond the end of
    // this function. Offset 0 is the newest end: the distance to the oldest is taken elsewhere as
    // maxPixels() less pixels().
    auto run = std::make_shared<stelvane::view::ChatRun>(*list, 0.0);
    QObject::connect(anim, &QVariantAnimation::valueChanged, context,
                     [run](const QVariant &v) { run->step(v.toDouble()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

JumpLogic::Position listJumpPosition(stelvane::view::ChatListView *chatList) {
    JumpLogic::Position pos;
    // Each callback holds a guarded pointer, so a call after the list is destroyed gives a neutral
    // answer and does not touch freed memory.
    QPointer<stelvane::view::ChatListView> list(chatList);
    pos.pixels = [list] { return list ? list->pixels() : 0.0; };
    // No value means the extent is not known yet, which differs from a real 0, where all the rows
    // fit in the view.
    pos.maxExtent = [list]() -> std::optional<double> {
        if (!list || !list->range())
            return std::nullopt;
        return list->maxPixels();
    };
    pos.viewport = [list]() -> std::optional<double> {
        if (!list || list->viewport()->height() <= 0)
            return std::nullopt;
        return double(list->viewport()->height());
    };
    pos.jumpTo = [list](double to) {
        if (list)
            list->jumpTo(to);
    };
    return pos;
}

namespace {

// The rail's marks: one per message or line row, newest first, in the
// rows' own order (the extra rows at the oldest end have none).
std::vector<chat_chrome::RailMark> railMarksOf(const QList<TimelineRow> &rows) {
    std::vector<chat_chrome::RailMark> marks;
    for (const TimelineRow &r : rows) {
        if (r.kind != TimelineRow::Kind::message && r.kind != TimelineRow::Kind::notice)
            break;
        // railMarks() takes a list, so each message is passed alone and its first mark used. That
        // keeps the marks in step with the rows: mark 3 belongs to row 3.
        QList<Message> one{r.message};
        const timeline::RailMark m = timeline::railMarks(one).first();
        marks.push_back({m.atMs, m.sender, m.outgoing, m.text, m.line});
    }
    return marks;
}

} // namespace

// Without a given memory the timeline uses its own, so scroll positions are lost with the widget;
// passing one in lets them outlast it. Without a painter the rows take the plain look of
// LeastRowPainter.
ThreadTimeline::ThreadTimeline(ThreadState &state, ScrollMemory *memory, std::unique_ptr<RowPainter> painter,
                               QWidget *parent)
    : QWidget(parent), _state(&state), _memory(memory ? memory : &_ownMemory),
      _painter(painter ? std::move(painter) : std::make_unique<LeastRowPainter>()),
      _list(new stelvane::view::ChatListView(this)), _arrow(new JumpArrow(this)) {
    setObjectName(QStringLiteral("thread-timeline"));
    _list->setObjectName(QStringLiteral("thread-list"));
    _list->viewport()->setAutoFillBackground(false);
    // The mouse, wheel, touch and context menu events go to the viewport and not to this widget,
    // so eventFilter() has to watch it.
    _list->viewport()->installEventFilter(this);
    _arrow->hide();
    _jump = std::make_unique<JumpLogic>(*_memory, listJumpPosition(_list));
    // One hover bar over the viewport, for the message row under the mouse.
    HoverLayer::Deps hover;
    // The hover layer speaks in viewport coordinates while rowAt() and boxOf() use the timeline's,
    // so the point is mapped in and the box mapped back. With the viewport 10 px down, a box at y
    // 110 is returned at 100.
    hover.spotAt = [this](QPoint inView) -> std::optional<HoverSpot> {
        const auto i = rowAt(_list->viewport()->mapTo(this, inView));
        if (!i || !hoverOf || _rows->at(*i).kind != TimelineRow::Kind::message)
            return std::nullopt;
        auto settings = hoverOf(_rows->at(*i));
        const auto box = boxOf(*i);
        if (!settings || !box)
            return std::nullopt;
        return HoverSpot{_rows->at(*i).key, box->translated(-_list->viewport()->mapTo(this, QPoint(0, 0))),
                         std::move(*settings)};
    };
    // Finds the row by key each time, because its index changes when messages arrive. No value
    // means the row is gone or not laid out.
    hover.bubbleOf = [this](const QString &key) -> std::optional<QRect> {
        const auto i = indexOf(key);
        const auto box = i ? boxOf(*i) : std::nullopt;
        if (!box)
            return std::nullopt;
        return box->translated(-_list->viewport()->mapTo(this, QPoint(0, 0)));
    };
    // The chat's map over the list's end edge, under the arrow and the bar.
    chat_chrome::ChatRailDeps rail;
    // A finger taking hold of the rail, and each message passed under it,
    // ticks as a selection does.
    rail.haptic = [] { brisomar::haptic(brisomar::HapticKind::selection); };
    QPointer<ThreadTimeline> self(this);
    rail.reducedMotion = [self] {
        const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self.data()) : nullptr;
        return t && t->reducedMotion();
    };
    rail.bevelled = [self] { return self && kit::dialup::isDialup(self); };
    _rail = new chat_chrome::ChatRail(_list, std::move(rail), this);
    // Later children lie on top, and the rail was made after the arrow, so the arrow is raised
    // over it. The hover layer is made after that.
    _arrow->raise();
    _hover = new HoverLayer(_list, this, std::move(hover));
    _jump->shownChanged = [this](bool shown) { showArrow(shown); };
    // The hover bar and running clouds are children placed in the timeline's coordinates, so they
    // must be moved along with each scroll step. The state hears how far the oldest end is: at
    // 4700 of 5000 it gets 300.
    connect(_list, &stelvane::view::ChatListView::pixelsChanged, this, [this](double) {
        _jump->scrolled();
        _hover->follow();
        poofRows();
        if (_state)
            _state->nearOldest(_list->maxPixels() - _list->pixels());
    });
    connect(_arrow, &QAbstractButton::clicked, this, [this] {
        glideToNewest(this, _list, _jump->jumpPressed());
    });
    // Comes last because it uses the jump logic, the rail and the list made above.
    refresh();
}

ThreadTimeline::~ThreadTimeline() {
    // The list is a child widget and is destroyed later, in the QWidget destructor, so the
    // position callbacks still give real values while the jump logic closes.
    if (_jump)
        _jump->close();
}

// Combines what changes the row heights: the width, the theme preset and the text scale in
// percent, so 1.25 goes in as 125. frameCheck() passes the result to laidOut().
QString ThreadTimeline::fitNow() const {
    QString preset;
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ThreadTimeline *>(this)))
        preset = t->raw(QStringLiteral("theme-preset")).value_or(QString());
    return fitOf(width(), preset, 100 * stelvane::view::textScaleAt(this));
}

void ThreadTimeline::refresh() {
    if (!_state)
        return;
    *_rows = timelineRows(*_state, QDateTime::currentDateTime(), _lineLook);
    _jump->setIncoming(_state->incomingKeys());
    stelvane::view::ChatListOptions o;
    o.chatKey = _state->spot();
    o.heights = _memory->heights;
    // The callbacks share this one list and refresh() replaces its contents in place. Callbacks
    // from an earlier call therefore see the new rows, which is why they check the index against
    // the current size.
    auto rows = _rows;
    // Only messages have a key here; an invalid QVariant is returned for notices, for the extra
    // rows and for an index out of range.
    o.rowKey = [rows](int i) -> QVariant {
        if (i < 0 || i >= rows->size() || rows->at(i).kind != TimelineRow::Kind::message)
            return QVariant();
        return rows->at(i).message.key();
    };
    // The callbacks may be called after the state is destroyed, so they hold it guarded and answer
    // with an empty placeholder widget then.
    QPointer<ThreadState> state = _state;
    RowPainter *painter = _lineLook ? _linePainter.get() : _painter.get();
    o.item = [rows, state, painter](int i) {
        if (!state || i < 0 || i >= rows->size())
            return stelvane::view::widget<QWidget>(QStringLiteral("gone"));
        return painter->row(rows->at(i), *state);
    };
    o.count = int(_rows->size());
    // The rows already keep 12 px clear at their own sides, so the padding adds 38 - 12 = 26 to
    // make up the rail's column.
    o.padding = stelvane::view::Insets{0, 8, kRailRoom - kSide, 8};
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        o.selectionColour = kit::app_colors::textSelection(*t);
    _list->setOptions(std::move(o));
    _rail->setMarks(railMarksOf(*_rows), 0, _state->spot());
    if (!_begun) {
        // The jump logic begins once, after the list has its first rows; later refreshes must not
        // start it over and lose the reader's place.
        _begun = true;
        _jump->begin(_state->spot());
    }
    frameCheck();
}

void ThreadTimeline::setLineLook(bool on) {
    if (on == _lineLook)
        return;
    // The line painter is made the first time it is needed and then kept, so the raw painter
    // pointer held by the list's callbacks stays valid when the look is switched back.
    _lineLook = on;
    if (on && !_linePainter)
        _linePainter = std::make_unique<LineRowPainter>(lineNameTag, lineCard, linePress, lineActs);
    refresh();
}

void ThreadTimeline::frameCheck() {
    // Several requests before the same frame become one check, so refresh() and resizing can both
    // ask freely.
    if (_checkPending)
        return;
    _checkPending = true;
    QPointer<ThreadTimeline> self(this);
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (!self)
            return;
        // Cleared before the work, since the restore below may ask for another frame, and that
        // request would be dropped if the flag were still set.
        self->_checkPending = false;
        // The jump logic hears of the new layout first, and the badge, hover bar and clouds
        // follow, so that they use the position it settled on.
        self->_jump->laidOut(self->fitNow());
        self->_jump->afterFrame(stelvane::view::FrameScheduler::instance().frameMs());
        // The restore follows the list while its rows are measured.
        if (self->_jump->restoreTarget())
            self->frameCheck();
        self->_arrow->setCount(self->_jump->badge());
        self->_hover->follow();
        self->poofRows();
    });
}

void ThreadTimeline::showArrow(bool shown) {
    // The count is set before the arrow appears, so its first frame already carries the right
    // badge.
    _arrow->setCount(_jump->badge());
    _arrow->setShown(shown);
    if (shown)
        _arrow->raise();
}

void ThreadTimeline::placeArrow() {
    const int right = kRailRoom, bottom = 12, box = JumpArrow::kBox;
    // Keeps clear of the rail's column, which is at the left in right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? right : width() - right - box;
    _arrow->placeBox(QRect(x, height() - bottom - box, box, box));
}

void ThreadTimeline::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _rail->setGeometry(rect());
    placeArrow();
    // A new width wraps the rows differently, so the jump logic has to see the fit again once they
    // are laid out.
    frameCheck();
}

std::optional<int> ThreadTimeline::rowAt(QPoint at) const {
    const QPoint inView = _list->viewport()->mapFrom(this, at);
    // Rows that are not laid out have no rectangle and are passed over. A point in the padding or
    // below the rows gives no value.
    for (int i = 0; i < _rows->size(); ++i)
        if (const auto r = _list->rowRect(i); r && r->contains(QPointF(inView)))
            return i;
    return std::nullopt;
}

QList<QWidget *> ThreadTimeline::poofs() const {
    QList<QWidget *> out;
    for (const auto &p : _poofs)
        if (p)
            out << p.data();
    return out;
}

// Starts a cloud for each message newly marked as puffing and moves the running ones with their
// rows. It runs on each scroll step and frame check, so it must be cheap and harmless to repeat.
void ThreadTimeline::poofRows() {
    for (int i = 0; i < _rows->size(); ++i) {
        const TimelineRow &row = _rows->at(i);
        if (!row.puffing || row.kind != TimelineRow::Kind::message)
            continue;
        const auto r = _list->rowRect(i);
        QWidget *shown = _list->rowWidget(i);
        // In the timeline's coordinates, because the cloud is a child of the timeline and not of
        // the viewport.
        const QRect at = r ? r->toAlignedRect().translated(_list->viewport()->mapTo(this, QPoint(0, 0))) : QRect();
        if (_poofed.contains(row.key)) {
            if (QWidget *cloud = _poofs.value(row.key); cloud && r)
                cloud->move(at.topLeft()); // follows its row while the list moves
            continue;
        }
        // Marked before anything is called, so a pass started from within puffed() cannot send the
        // same message off twice. Keys are not taken out again here.
        _poofed.insert(row.key);
        // Copied because the done callback runs later, when refresh() may have replaced the list
        // that row points into.
        const Message message = row.message;
        QPointer<ThreadTimeline> self(this);
        if (!r || !shown || !isVisible()) {
            // Not on screen: nothing to watch go.
            if (puffed)
                puffed(message);
            continue;
        }
        // The row as it is, going up in its cloud over the row, which is
        // kept in its place but no longer painted.
        auto *shot = new QLabel;
        // The picture has to be taken before the opacity effect is put on below, or it would show
        // an empty row.
        shot->setPixmap(shown->grab());
        shot->setFixedSize(at.size());
        PoofSettings settings;
        // The same rule as for the bubble's side: outgoing is right in left to right and left in
        // right to left.
        settings.side = message.outgoing != (layoutDirection() == Qt::RightToLeft) ? PoofSide::right : PoofSide::left;
        // The cloud is light grey on every look, as in the other chats.
        settings.colour = QColor(228, 231, 236);
        // The bevelled retro chrome has no cloud: the row goes after a frame.
        settings.retro = [self] { return self && kit::dialup::isDialup(self); };
        const QString key = row.key;
        // The cloud is taken out of the map before puffed() is told, so a handler that changes the
        // thread no longer finds it. deleteLater() is used because this call comes from the cloud
        // itself.
        settings.done = [self, key, message] {
            if (!self)
                return;
            if (QWidget *cloud = self->_poofs.take(key))
                cloud->deleteLater();
            if (self->puffed)
                self->puffed(message);
        };
        auto *cloud = new Poof(shot, std::move(settings), this);
        cloud->setObjectName(QStringLiteral("poof-") + key);
        cloud->setAttribute(Qt::WA_TransparentForMouseEvents);
        cloud->setGeometry(at);
        // Opacity 0 and not hide(), so the widget keeps its geometry and the rows around it do not
        // close up. The row widget owns the effect.
        auto *unseen = new QGraphicsOpacityEffect(shown);
        unseen->setOpacity(0);
        shown->setGraphicsEffect(unseen);
        _poofs.insert(key, cloud);
        cloud->show();
        cloud->raise();
        // Started last, when the cloud is placed, visible and in the map, so that done can find it
        // by key even if it is called at once.
        cloud->setGone(true);
    }
}

std::optional<int> ThreadTimeline::indexOf(const QString &rowKey) const {
    for (int i = 0; i < _rows->size(); ++i)
        if (_rows->at(i).key == rowKey)
            return _list->rowRect(i) ? std::optional<int>(i) : std::nullopt;
    return std::nullopt;
}

// The bubble's box in the timeline's coordinates, or the whole row when the widget publishes no
// bubble or an empty one. The property is in the row widget's coordinates, so it goes through the
// viewport first.
std::optional<QRect> ThreadTimeline::boxOf(int index) const {
    const auto r = _list->rowRect(index);
    if (!r)
        return std::nullopt;
    QRect box = r->toAlignedRect();
    if (const QWidget *w = _list->rowWidget(index)) {
        const QVariant b = w->property("bubble");
        if (b.canConvert<QRect>() && !b.toRect().isEmpty())
            box = b.toRect().translated(w->mapTo(_list->viewport(), QPoint(0, 0)));
    }
    return box.translated(_list->viewport()->mapTo(this, QPoint(0, 0)));
}

bool ThreadTimeline::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _list->viewport() && e->type() == QEvent::ContextMenu) {
        const QPoint at = _list->viewport()->mapTo(this, static_cast<QContextMenuEvent *>(e)->pos());
        // A message's row, or a notice line's (a secondary click on it, as a
        // long press, opens the same menu).
        const auto menuRow = [](const TimelineRow &row) {
            return row.kind == TimelineRow::Kind::message ||
                   (row.kind == TimelineRow::Kind::notice && timeline::opensMenu(row.message));
        };
        // The event is taken only when a menu is announced; over empty space or a row without a
        // menu it goes on to the list.
        if (const auto i = rowAt(at); i && menuRow(_rows->at(*i))) {
            if (const auto box = boxOf(*i)) {
                Q_EMIT messageMenu(_rows->at(*i).key, *box);
                return true;
            }
        }
    }
    if (watched == _list->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(e);
        const QPoint at = _list->viewport()->mapTo(this, me->position().toPoint());
        // Only a left release on a message counts. The quote's box is in the row widget's
        // coordinates, so the point is mapped into it. The event is not taken, so the list still
        // gets the release.
        if (const auto i = me->button() == Qt::LeftButton ? rowAt(at) : std::nullopt;
            i && _rows->at(*i).kind == TimelineRow::Kind::message) {
            if (const QWidget *w = _list->rowWidget(*i)) {
                const QRect quote = w->property("quote").toRect();
                if (!quote.isEmpty() && quote.contains(w->mapFrom(this, at)))
                    Q_EMIT quoteTapped(_rows->at(*i).key);
            }
        }
    }
    if (watched == _list->viewport() &&
        (e->type() == QEvent::Wheel || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::TouchBegin))
        _jump->userMoved();
    // The viewport inherits its direction from the timeline, so a change seen there means the
    // arrow has to move to the other side.
    if (e->type() == QEvent::LayoutDirectionChange)
        placeArrow();
    return QWidget::eventFilter(watched, e);
}

} // namespace quorvel::conversation
