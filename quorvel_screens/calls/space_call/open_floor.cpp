/*
 * Draws a shared floor on which people walk about, and turns keys and presses into movement.
 * OpenSpace holds the true positions; frame() eases the drawn copies in _points and _radii towards
 * them on a ticker that stops when nothing moves and is woken by the floor's or call's change
 * signal. Painting derives scale, anchor and camera afresh, draws from cached layers and pieces,
 * and records where labels, faces and tags landed. The mouse handlers test against those records,
 * so hits match the last paint. FloorBubbles separately turns new room messages into short-lived
 * bubbles, which the view stacks over groups or at the side.
 */
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "stelvane_base/words.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/calls/space_call/floor_group_name.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/composer/composer_field.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include <algorithm>
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace quorvel::open_floor {

namespace lucide = stelvane::icons::lucide;

namespace {

// Edges of the room in floor units, walls included. cameraFor keeps the view within them and
// paintWalls draws out to them, so both follow a change here.
constexpr double kRoomLeft = -30, kRoomRight = 2430, kRoomTop = -134, kRoomBottom = 1734;
constexpr qint64 kBubbleLifeMs = 10000;
constexpr qint64 kBubbleFadeMs = 1800;

// t = 0 gives a and t = 1 gives b; a channel of 0.4 mixed 0.22 towards white becomes 0.532. The
// result is opaque whatever alpha the inputs had.
QColor mix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, 1);
}

// Replaces the colour's own alpha rather than multiplying it, so a half-transparent input does not
// come out fainter.
QColor alpha(QColor c, double a) {
    c.setAlphaF(std::clamp(a, 0.0, 1.0));
    return c;
}

// Full up to 170 floor units, silent from 760, and a squared fall between: at 465 the linear part
// is 295 / 590 = 0.5, so the result is 0.25.
double hearing(double e) {
    if (e <= 170)
        return 1;
    if (e >= 760)
        return 0;
    const double t = (760 - e) / 590;
    return t * t;
}

// The floor's "New group" pill: the target mark and the words.
class FloorPill : public QAbstractButton {
public:
    FloorPill(const QString &words, QWidget *parent) : QAbstractButton(parent) {
        setText(words);
        setAccessibleName(words);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Margin 12, mark 16, gap 8, words, margin 12: words 70 wide make a pill 118 wide. paintEvent
    // places the mark and the words by the same numbers, so both must change together.
    QSize sizeHint() const override {
        const QFontMetrics fm(wordsFont());
        return {12 + 16 + 8 + fm.horizontalAdvance(text()) + 12, fm.height() + 16};
    }

protected:
    // Bold, at the app's text size.
    QFont wordsFont() const {
        QFont f = font();
        f.setBold(true);
        return stelvane::view::scaledFont(f, this);
    }
    // updateGeometry makes Qt post a LayoutRequest to a visible parent that has no layout, and
    // OpenSpaceView::event answers that by placing its children again.
    bool event(QEvent *e) override {
        // Its words may change size once styled: the floor places it again.
        if (e->type() == QEvent::Polish || e->type() == QEvent::FontChange || e->type() == QEvent::ParentChange)
            updateGeometry();
        return QAbstractButton::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        auto tok = [&](const char *name, QColor fallback) { return t ? t->color(QString::fromLatin1(name)) : fallback; };
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(tok("app-paper-3", QColor(0xe8, 0xe8, 0xe8)));
        p.setPen(QPen(hasFocus() ? tok("app-accent", Qt::blue) : tok("app-rule", Qt::lightGray), hasFocus() ? 2 : 1));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor ink = tok("app-ink", Qt::black);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double iconX = rtl ? width() - 12 - 16 : 12;
        p.save();
        p.translate(iconX, (height() - 16) / 2.0);
        brisomar::planAppIcon(lucide::target, ink, 2, false, false, rtl).painter.paint(p, {16, 16});
        p.restore();
        p.setFont(wordsFont());
        p.setPen(ink);
        p.drawText(rtl ? QRectF(12, 0, width() - 12 - 16 - 8 - 12, height())
                       : QRectF(12 + 16 + 8, 0, width() - 12 - 16 - 8 - 12, height()),
                   Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    }
};

} // namespace

// The shorter side decides: 760 gives 1, while 380 would give 0.5 and is held at 0.6. A very large
// view stops at 1.1.
double scaleFor(QSizeF size) { return std::clamp(std::min(size.width(), size.height()) / 760, 0.6, 1.1); }

// The camera is the floor point that lands on the anchor. It follows the target, but is held back
// near the walls so the view does not run past the room.
QPointF cameraFor(QPointF target, QSizeF size, QPointF anchor, double scale) {
    auto axis = [scale](double t, double length, double a, double lowEdge, double highEdge, double centre) {
        const double low = a / scale + lowEdge;
        // With scale 1, a view 1000 wide and the anchor at 500, the camera's x stays within 470
        // and 1930, so a target at 100 is shown from 470. When the view is wider than the room,
        // low passes high, which std::clamp does not allow; the room's centre is then put in the
        // middle of the view.
        const double high = highEdge - (length - a) / scale;
        if (low > high)
            return centre + (a - (length - a)) / (2 * scale);
        return std::clamp(t, low, high);
    };
    return {axis(target.x(), size.width(), anchor.x(), kRoomLeft, kRoomRight, OpenWorld::centreX),
            axis(target.y(), size.height(), anchor.y(), kRoomTop, kRoomBottom, OpenWorld::centreY)};
}

// True for colours close to grey: the strongest and weakest channel differ by less than 0.08.
// Alpha plays no part.
bool plain(const QColor &c) {
    const double hi = std::max({c.redF(), c.greenF(), c.blueF()});
    const double lo = std::min({c.redF(), c.greenF(), c.blueF()});
    return hi - lo < 0.08;
}

// Finds a place in the tag's own row between the nearest faces left and right of its centre. Top
// and height stay as they were. A face lying over the centre, or a gap narrower than least, gives
// no answer, and the caller decides what to do.
std::optional<QRectF> tagClearOf(QRectF want, double least, double lo, double hi, const std::vector<QRectF> &faces) {
    constexpr double gap = 2;
    const double centre = want.center().x();
    double from = lo, to = hi;
    for (const QRectF &f : faces) {
        if (f.bottom() + gap <= want.top() || f.top() - gap >= want.bottom())
            continue; // not in the tag's row
        const double a = f.left() - gap, b = f.right() + gap;
        if (b <= centre)
            from = std::max(from, b);
        else if (a >= centre)
            to = std::min(to, a);
        else
            return std::nullopt;
    }
    // Say the tag wants 80 to 120 within 30 to 170 and a face starts at 115. With the gap of 2 the
    // limit becomes 113, the width stays 40, and the tag slides to 73 to 113. It is cut only when
    // the free stretch is shorter than the tag.
    const double w = std::min(want.width(), to - from);
    if (w <= 0 || w < least)
        return std::nullopt;
    return QRectF(std::clamp(centre - w / 2, from, to - w), want.top(), w, want.height());
}

// Takes the part of the floor that is in view and lists the multiples of 80 in it. If the view
// shows only wall in one direction, the start lies past the end and the list is empty.
std::vector<QPointF> gridDots(QSizeF size, QPointF camera, QPointF anchor, double scale) {
    std::vector<QPointF> out;
    const double x0 = std::max(0.0, camera.x() - anchor.x() / scale);
    const double x1 = std::min(OpenWorld::width, camera.x() + (size.width() - anchor.x()) / scale);
    const double y0 = std::max(0.0, camera.y() - anchor.y() / scale);
    const double y1 = std::min(OpenWorld::height, camera.y() + (size.height() - anchor.y()) / scale);
    // Rounding up finds the first grid line in view, so x0 = 100 starts at 160. The grid is fixed
    // to the floor and does not slide with the camera.
    for (double x = std::ceil(x0 / 80) * 80; x <= x1; x += 80)
        for (double y = std::ceil(y0 / 80) * 80; y <= y1; y += 80)
            out.emplace_back(x, y);
    return out;
}

// Paper covers the whole view first, which also covers whatever was there before, and the floor's
// own colour goes over it. Dot spacing follows the scale, but the dots keep a radius of 1.4 px.
void paintGround(QPainter &p, QSizeF size, QPointF camera, QPointF anchor, double scale, const QColor &paper,
                 const QColor &paper2, const QColor &ink3) {
    auto at = [&](QPointF f) { return anchor + (f - camera) * scale; };
    p.fillRect(QRectF(QPointF(0, 0), size), paper);
    p.fillRect(QRectF(at({0, 0}), at({OpenWorld::width, OpenWorld::height})).normalized(), paper2);
    // The dot grid, only where it shows.
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(ink3, 0.22));
    for (const QPointF &d : gridDots(size, camera, anchor, scale))
        p.drawEllipse(at(d), 1.4, 1.4);
}

// Fill and outline are drawn separately so that they can have different strengths. The user's own
// group is stronger in both. Radii scale with the floor; the outline widths stay in screen pixels.
void paintGroups(QPainter &p, QPointF camera, QPointF anchor, double scale, const std::vector<FloorGroup> &groups) {
    auto at = [&](QPointF f) { return anchor + (f - camera) * scale; };
    for (const FloorGroup &g : groups) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(g.color, g.mine ? 0.20 : 0.11));
        p.drawEllipse(at(g.at), g.radius * scale, g.radius * scale);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(alpha(g.color, g.mine ? 0.95 : 0.70), g.mine ? 2.5 : 1.8));
        p.drawEllipse(at(g.at), g.radius * scale, g.radius * scale);
    }
}

// The radius equals the distance at which hearing() reaches 0. The centre is the user's drawn spot
// and not the camera, because near a wall the camera stops while the user walks on.
void paintRing(QPainter &p, QPointF camera, QPointF me, QPointF anchor, double scale, const QColor &ink3) {
    // How far anyone can be heard.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(ink3, 0.18), 1));
    p.drawEllipse(anchor + (me - camera) * scale, 760 * scale, 760 * scale);
}

// The order matters, since groups and walls are translucent and lie over the ground. _paintGround
// draws the first three layers in the same order into its cached picture.
void paintFloor(QPainter &p, QSizeF size, QPointF camera, QPointF me, QPointF anchor, double scale,
                const QColor &paper, const QColor &paper2, const QColor &ink3, const QColor &accentIn,
                const std::vector<FloorGroup> &groups) {
    paintGround(p, size, camera, anchor, scale, paper, paper2, ink3);
    paintGroups(p, camera, anchor, scale, groups);
    paintWalls(p, camera, anchor, scale, accentIn);
    paintRing(p, camera, me, anchor, scale, ink3);
}

// Wall positions are given in floor units and mapped like the ground, so the walls move and scale
// with it.
void paintWalls(QPainter &p, QPointF camera, QPointF anchor, double scale, const QColor &accentIn) {
    auto at = [&](QPointF f) { return anchor + (f - camera) * scale; };
    auto rect = [&](double x0, double y0, double x1, double y1) { return QRectF(at({x0, y0}), at({x1, y1})).normalized(); };
    // The walls in the accent, light to dark across the room.
    const QColor light = mix(accentIn, Qt::white, 0.22), dark = mix(accentIn, Qt::black, 0.28);
    auto across = [&](double a) {
        // The gradient runs between the room's outer edges on screen, not between those of the
        // piece being painted, so neighbouring pieces meet in the same shade.
        QLinearGradient g(at({kRoomLeft, 0}).x(), 0, at({kRoomRight, 0}).x(), 0);
        g.setColorAt(0, alpha(light, a));
        g.setColorAt(1, alpha(dark, a));
        return QBrush(g);
    };
    auto shade = [&](const QRectF &r, double a, double b, const QColor &c) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, alpha(c, a));
        g.setColorAt(1, alpha(c, b));
        p.fillRect(r, g);
    };
    {
        const QRectF glow = rect(0, 0, OpenWorld::width, 44);
        shade(glow, 0.07, 0, mix(light, dark, 0.5));
    }
    const QRectF back = rect(0, -104, OpenWorld::width, 0), front = rect(kRoomLeft, 1630, kRoomRight, kRoomBottom);
    p.fillRect(back, across(0.26));
    p.fillRect(front, across(0.16));
    shade(back, 0.3, 0, Qt::black);
    shade(back, 0, 0.1, Qt::white);
    shade(front, 0, 0.34, Qt::black);
    for (double x = 300; x < OpenWorld::width; x += 300) {
        p.setPen(QPen(across(0.55), 1));
        p.drawLine(at({x, -104}), at({x, 0}));
        p.setPen(QPen(across(0.4), 1));
        p.drawLine(at({x, 1630}), at({x, kRoomBottom}));
    }
    p.setPen(QPen(across(0.55), 1));
    p.drawLine(at({0, -14}), at({OpenWorld::width, -14}));
    // The four strips of the frame touch but do not overlap. They are translucent, so an overlap
    // would show as a darker patch.
    for (const QRectF &r : {rect(kRoomLeft, kRoomTop, kRoomRight, -104), rect(kRoomLeft, -104, 0, 1630),
                            rect(OpenWorld::width, -104, kRoomRight, 1630), rect(0, OpenWorld::height, OpenWorld::width, 1630)})
        p.fillRect(r, across(0.42));
    p.setPen(QPen(alpha(Qt::white, 0.28), 1));
    p.drawLine(at({0, -104}), at({OpenWorld::width, -104}));
    p.drawLine(at({0, OpenWorld::height}), at({OpenWorld::width, OpenWorld::height}));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(across(1.0), 2));
    p.drawRect(rect(kRoomLeft, kRoomTop, kRoomRight, 1630));
    p.drawRect(rect(0, -104, OpenWorld::width, OpenWorld::height));
    p.drawLine(at({0, 0}), at({OpenWorld::width, 0}));
    p.setPen(QPen(across(0.7), 1.5));
    p.drawRect(front);
}

// FloorBubbles

FloorBubbles::FloorBubbles(OpenSpace *floor, QObject *parent) : QObject(parent), _floor(floor) {}

FloorBubbles::~FloorBubbles() { dispose(); }

// Stops listening and ageing but leaves the bubbles in place. Calling it more than once is
// harmless, which matters because the destructor calls it again.
void FloorBubbles::dispose() {
    QObject::disconnect(_watch);
    if (_timer)
        _timer->stop();
}

// Runs on every change of the voice object, so the same room has to return early; otherwise
// bubbles in view would be wiped each time. A new room drops the old bubbles and connection.
void FloorBubbles::follow(HangoutRoom *room) {
    if (room == _room.data() && (room || !_room))
        return;
    QObject::disconnect(_watch);
    _room = room;
    _bubbles.clear();
    _seen.clear();
    if (!room)
        return;
    // Messages already in the room count as seen, so joining does not raise bubbles for old talk.
    for (const HangoutMessage &m : room->messages())
        _seen.insert(m.id);
    _watch = connect(room, &HangoutRoom::changed, this, &FloorBubbles::_heard);
}

// The first kind that applies wins: a sticker with a caption shows the caption. Three files give
// "Sent 3 files". An empty result means the message gets no bubble.
QString FloorBubbles::wordsOf(const HangoutMessage &m) {
    const QString text = m.text.trimmed();
    if (!text.isEmpty())
        return text;
    if (m.sticker)
        return QStringLiteral("Sticker");
    if (m.voice)
        return QStringLiteral("Voice message");
    if (m.files.size() == 1)
        return QStringLiteral("Sent a file");
    if (m.files.size() > 1)
        return QStringLiteral("Sent %1 files").arg(m.files.size());
    return {};
}

// The room's signal does not say what changed, so the whole message list is walked and _seen picks
// out the new ones. The timer is created with the first bubble and restarted if it had stopped.
void FloorBubbles::_heard() {
    if (!_room)
        return;
    bool added = false;
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    const QString me = _room->me();
    for (const HangoutMessage &m : _room->messages()) {
        if (_seen.contains(m.id))
            continue;
        // Marked before the words are checked, so a message with nothing to show is not looked at
        // again.
        _seen.insert(m.id);
        const QString words = wordsOf(m);
        if (words.isEmpty())
            continue;
        FloorBubble b;
        b.id = m.id;
        // The floor knows the user as "me", while messages carry the room's id for them.
        // Translating here lets the group and loudness lookups use one key.
        b.author = m.from == me ? QStringLiteral("me") : m.from;
        b.name = m.name;
        b.words = words;
        b.atMs = now;
        // The group is the one the author stood in when the message arrived. The bubble stays with
        // that group even if the author walks off.
        if (_floor)
            b.group = _floor->groupOf(b.author);
        _bubbles.push_back(std::move(b));
        added = true;
    }
    if (!added)
        return;
    _trim();
    if (!_timer) {
        _timer = stelvane::Clock::instance().createTimer(this);
        connect(_timer, &stelvane::Timer::timeout, this, &FloorBubbles::age);
    }
    if (!_timer->isActive())
        _timer->start(200);
    Q_EMIT changed();
}

// A bubble keeps its group id after the group is removed. This check is what moves such a bubble
// to the side.
bool FloorBubbles::_liveGroup(const QString &id) const {
    if (!_floor)
        return false;
    for (const OpenSpaceGroup &g : _floor->groups())
        if (g.id == id)
            return true;
    return false;
}

// Walks from newest to oldest and keeps four per place, so six bubbles in one group lose the two
// oldest. Bubbles without a living group share the empty key and so one limit. Inserting at the
// front restores the oldest-first order.
void FloorBubbles::_trim() {
    QHash<QString, int> counts;
    std::vector<FloorBubble> kept;
    for (auto it = _bubbles.rbegin(); it != _bubbles.rend(); ++it) {
        const QString place = it->group && _liveGroup(*it->group) ? *it->group : QString();
        if (++counts[place] <= 4)
            kept.insert(kept.begin(), *it);
    }
    _bubbles = std::move(kept);
}

// Reports a change on every tick, even when nothing expired, because the opacity depends on the
// clock and the fade needs repaints. The timer stops once the list is empty.
void FloorBubbles::age() {
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    std::erase_if(_bubbles, [&](const FloorBubble &b) { return now - b.atMs >= kBubbleLifeMs; });
    if (_bubbles.empty() && _timer)
        _timer->stop();
    Q_EMIT changed();
}

std::vector<FloorBubble> FloorBubbles::side() const {
    std::vector<FloorBubble> out;
    for (const FloorBubble &b : _bubbles)
        if (!b.group || !_liveGroup(*b.group))
            out.push_back(b);
    return out;
}

// With side() this splits the list: a bubble whose group still exists is found here, the others
// there, so none is drawn twice.
std::vector<FloorBubble> FloorBubbles::over(const QString &groupId) const {
    std::vector<FloorBubble> out;
    if (!_liveGroup(groupId))
        return out;
    for (const FloorBubble &b : _bubbles)
        if (b.group == groupId)
            out.push_back(b);
    return out;
}

// Full until 8200 ms, then a straight fade: at 9100 ms there are 900 of 1800 left, so 0.5. From
// 10000 ms it is 0.
double FloorBubbles::lifeAt(qint64 ageMs) {
    const qint64 left = kBubbleLifeMs - ageMs;
    if (left <= 0)
        return 0;
    if (left < kBubbleFadeMs)
        return double(left) / kBubbleFadeMs;
    return 1;
}

// How well the user hears the bubble's place, from 0 to 1. In the same group it is 1. For another
// group the distance counts from the circle's edge: 635 from the centre with radius 170 leaves
// 465, so 0.25. Outside groups the author's gain decides, or 0.4 if the author is not on the
// floor.
double FloorBubbles::_heardOf(const FloorBubble &b) const {
    if (b.author == u"me" || !_floor)
        return 1;
    if (b.group && _liveGroup(*b.group)) {
        if (_floor->groupOf(QStringLiteral("me")) == b.group)
            return 1;
        for (const OpenSpaceGroup &g : _floor->groups())
            if (g.id == *b.group) {
                const double e = std::max(0.0, _floor->placeOf(QStringLiteral("me")).at.distanceTo(g.at) -
                                                   _floor->radiusOf(g.id));
                return hearing(e);
            }
    }
    return _floor->people().contains(b.author) ? _floor->gainOf(b.author) : 0.4;
}

// Even an unheard bubble keeps 0.08, so it stays faintly visible until its time is up. A loudness
// of 0.25 gives 0.08 + 0.23 = 0.31 before the fade.
double FloorBubbles::opacityOf(const FloorBubble &b) const {
    const qint64 age = stelvane::Clock::instance().monotonicMs() - b.atMs;
    return lifeAt(age) * (0.08 + 0.92 * _heardOf(b));
}

// OpenSpaceView

OpenSpaceView::OpenSpaceView(Voice *voice, VoiceSession *call, OpenSpace *floor, double bottomInset,
                             std::optional<double> secondInset, FloorServices services, QWidget *parent)
    : Restyled(parent), _voice(voice), _call(call), _floor(floor), _bottom(bottomInset), _second(secondInset),
      _services(std::move(services)) {
    setObjectName(QStringLiteral("open-floor"));
    // The ground layer covers the whole floor: nothing under it is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("open space floor"));
    setMouseTracking(false);
    _ticker.setTimerType(Qt::PreciseTimer);
    _ticker.setInterval(16);
    // frame() returns false when the drawn floor has caught up, and the ticker stops, so an idle
    // floor costs no frames. _wake starts it again.
    connect(&_ticker, &QTimer::timeout, this, [this] {
        if (!frame(stelvane::Clock::instance().monotonicMs()))
            _ticker.stop();
    });
    _bubbles = new FloorBubbles(floor, this);
    connect(_bubbles, &FloorBubbles::changed, this, [this] { update(); });
    if (_floor)
        connect(_floor, &OpenSpace::changed, this, &OpenSpaceView::_changed);
    if (_call)
        connect(_call, &VoiceSession::changed, this, &OpenSpaceView::_changed);
    // The link badges follow the media's link states, the faces' rings its levels.
    if (_call && _call->media) {
        connect(_call->media, &stelvane::voice::RtcMedia::linksChanged, this, [this] { update(); });
        connect(&_call->media->levels(), &stelvane::voice::LevelsValue::changed, this, [this] { update(); });
    }
    // The held room can appear, change or go at any time while the voice object lives, so it is
    // looked up anew on each change.
    if (_voice)
        connect(_voice, &Voice::changed, this, [this] { _bubbles->follow(_room()); });
    _bubbles->follow(_room());
    // Faces follow the pictures the space knows.
    if (_services.pictures.pictures)
        connect(_services.pictures.pictures, &ProfilePictures::changed, this, [this] { update(); });
    if (_services.pictures.me)
        connect(_services.pictures.me, &Me::changed, this, [this] { update(); });
    if (_services.pictures.buddies)
        connect(_services.pictures.buddies, &Buddies::changed, this, [this] { update(); });
    // mousePressEvent starts this only over a person. Moving more than 6 px or letting go stops
    // it, so it fires only for a press held still for half a second.
    _longPress.setSingleShot(true);
    _longPress.setInterval(500);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        if (const auto id = personAt(_pressAt)) {
            _dragging = true; // the release walks nowhere
            openPerson(*id);
        }
    });

    // The shared composer's frame and field; its send button stands while
    // there are words to say.
    conversation::ComposerFieldSettings said;
    said.hint = stelvane::words::t(QStringLiteral("Say something"));
    said.submit = [this] { say(); };
    _say = new conversation::ComposerField(std::move(said));
    _say->setObjectName(QStringLiteral("open-say-field"));
    _say->setAccessibleName(QStringLiteral("open space chat box"));
    _sayBox = new conversation::ComposerBox(_say, conversation::ComposerButtons{}, false, false, this);
    _sayBox->setObjectName(QStringLiteral("open-say"));
    connect(_say, &QPlainTextEdit::textChanged, this, &OpenSpaceView::_sayButtons);
    auto *group = new FloorPill(QStringLiteral("New group"), this);
    group->setObjectName(QStringLiteral("open-new-group"));
    connect(group, &QAbstractButton::clicked, this, &OpenSpaceView::newGroup);
    _newGroup = group;
    // Has to come after the composer box and the pill exist, since it uses both without a check.
    _placeChildren();
    _wake();
}

// Walking keys still held would leave the user walking, because their release can no longer arrive
// here. The floor can outlive the view, so it is told to stop.
OpenSpaceView::~OpenSpaceView() {
    _ticker.stop();
    if (!_held.isEmpty() && _floor && !_floor->disposed())
        _floor->head(0, 0);
}

// Null without a voice, without a call, or when no room is held for the channel. Callers look it
// up each time and check it instead of keeping it.
HangoutRoom *OpenSpaceView::_room() const { return _voice && _call ? _voice->heldHangout(_call->channel) : nullptr; }

double OpenSpaceView::scale() const { return scaleFor(size()); }

// The middle of the part above the bottom inset: in a view 800 high with an inset of 100 it lies
// at y = 350.
QPointF OpenSpaceView::anchor() const { return {width() / 2.0, (height() - _bottom) / 2.0}; }

// Follows the user's drawn spot when there is one, so the camera and the face move together.
// Before the first frame it takes the floor's position, and without a floor the centre of the
// world.
QPointF OpenSpaceView::camera() const {
    auto it = _points.find(QStringLiteral("me"));
    QPointF target;
    if (it != _points.end())
        target = it->second;
    else if (_floor) {
        const Offset2 at = _floor->placeOf(QStringLiteral("me")).at;
        target = {at.x, at.y};
    } else
        target = {OpenWorld::centreX, OpenWorld::centreY};
    return cameraFor(target, size(), anchor(), scale());
}

QPointF OpenSpaceView::onScreen(QPointF f) const { return anchor() + (f - camera()) * scale(); }

// The inverse of onScreen. With anchor (500, 350), camera (1000, 800) and scale 0.8, the floor
// point (1200, 800) is drawn at (660, 350), and a press there leads back to (1200, 800).
QPointF OpenSpaceView::onFloor(QPointF s) const { return camera() + (s - anchor()) / scale(); }

void OpenSpaceView::_changed() {
    _wake();
    update();
}

// Zero marks that there was no earlier frame. Without the reset, the first step would count the
// whole idle time as elapsed.
void OpenSpaceView::_wake() {
    if (_ticker.isActive() || !_floor || _floor->disposed())
        return;
    _lastTick = 0;
    _ticker.start();
}

// Moves the drawn positions and radii one step towards the floor's values and says whether
// anything visibly moved. Asks for a repaint itself, so the caller only decides whether to go on
// ticking.
bool OpenSpaceView::frame(qint64 ms) {
    if (!_floor || _floor->disposed()) {
        _ticker.stop();
        return false;
    }
    // The first frame counts as 1/60 s. Later steps are held to 0.1 s, so a stalled event loop
    // does not turn into one big jump.
    const double dt = _lastTick == 0 ? 1.0 / 60 : std::clamp((ms - _lastTick) / 1000.0, 0.0, 0.1);
    _lastTick = ms;
    bool changed = false;
    const QStringList people = _floor->people();
    // People who left lose their drawn spot, so someone who returns appears at their new place
    // instead of gliding in from the old one.
    for (auto it = _points.begin(); it != _points.end();)
        it = people.contains(it->first) ? std::next(it) : _points.erase(it);
    for (const QString &id : people) {
        const Offset2 t = _floor->placeOf(id).at;
        const QPointF target(t.x, t.y);
        auto it = _points.find(id);
        if (it == _points.end()) {
            _points[id] = target;
            changed = true;
            continue;
        }
        const QPointF was = it->second;
        // The user's own figure takes the true position at once so that keys feel direct; the
        // others ease in. At 60 frames a second a step covers 1 - e^(-14/60), about 21 % of what
        // is left, and within half a unit the figure snaps to its target.
        QPointF now = id == u"me" ? target : was + (target - was) * (1 - std::exp(-14 * dt));
        const QPointF off = target - now;
        if (off.x() * off.x() + off.y() * off.y() < 0.25)
            now = target;
        const QPointF step = now - was;
        if (step.x() * step.x() + step.y() * step.y() > 0.01)
            changed = true;
        it->second = now;
    }
    std::set<QString> live;
    for (const OpenSpaceGroup &g : _floor->groups())
        live.insert(g.id);
    for (auto it = _radii.begin(); it != _radii.end();)
        it = live.count(it->first) ? std::next(it) : _radii.erase(it);
    for (const OpenSpaceGroup &g : _floor->groups()) {
        const double target = _floor->radiusOf(g.id);
        auto it = _radii.find(g.id);
        if (it == _radii.end()) {
            _radii[g.id] = target;
            changed = true;
            continue;
        }
        const double r = it->second + (target - it->second) * (1 - std::exp(-8 * dt));
        if (std::abs(r - it->second) > 0.05)
            changed = true;
        it->second = std::abs(r - target) < 0.3 ? target : r;
    }
    // A hidden view asks for no repaint but still reports movement, so the ticker runs on until
    // the drawn values have settled.
    if (changed && isVisible())
        update();
    return changed;
}

// Collects what a paint needs about each person, using the eased positions. The order is also the
// drawing order, and personAt relies on the same order to find the face on top.
std::vector<FloorFigure> OpenSpaceView::figures() const {
    std::vector<FloorFigure> out;
    if (!_floor)
        return out;
    QHash<QString, double> levels;
    if (_call && _call->media)
        for (const auto &[id, level] : _call->media->levels().value().entries())
            levels.insert(id, level);
    const QStringList people = _floor->people();
    // The others first, the user last, on top.
    QStringList order;
    for (const QString &id : people)
        if (id != u"me")
            order << id;
    if (people.contains(QStringLiteral("me")))
        order << QStringLiteral("me");
    for (const QString &id : order) {
        FloorFigure f;
        f.id = id;
        auto drawnIt = _points.find(id);
        const Offset2 at = _floor->placeOf(id).at;
        f.at = drawnIt != _points.end() ? drawnIt->second : QPointF(at.x, at.y);
        if (id == u"me") {
            f.name = _call && !_call->myName.isEmpty() ? _call->myName : QStringLiteral("You");
            f.loudness = 1;
            f.muted = _call && (_call->muted || _call->deafened);
        } else {
            const VoiceMember *member = nullptr;
            if (_call)
                for (const auto &[mid, m] : _call->members)
                    if (mid == id)
                        member = &m;
            // The name comes from the call's member, then from the voice object, and as a last
            // resort the id itself is shown.
            f.name = member && !member->name.isEmpty() ? member->name : (_voice ? _voice->nameOf(id) : id);
            f.loudness = _floor->gainOf(id);
            f.muted = member && member->muted;
            // A link that is not fine marks the face.
            if (_call && _call->media) {
                const auto &links = _call->media->links();
                if (auto it = links.constFind(id); it != links.constEnd())
                    if (const auto words = hangout_screen::linkWordsOf(*it)) {
                        f.link = words->stateName;
                        f.linkFailed = words->failed;
                    }
            }
        }
        f.level = levels.value(id, 0.0);
        out.push_back(f);
    }
    return out;
}

// The fade starts with the first call that finds the user has moved on a connected call, and the
// start time is kept. After 250 ms the result is 0.5, after 500 ms it is 0. Until then the hint
// stays full, also while the call is not connected.
double OpenSpaceView::hintOpacity() const {
    if (!(_moved && _call && _call->connected))
        return 1;
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    if (!_hintFadeFrom)
        _hintFadeFrom = now;
    return std::clamp(1.0 - double(now - *_hintFadeFrom) / 500.0, 0.0, 1.0);
}

QString OpenSpaceView::hint() const {
    if (_call && !_call->connected) {
        const std::optional<CallWait> wait = _voice ? CallWaitBuilder::now(*_voice) : std::nullopt;
        return wait ? wait->line() : stelvane::words::t(QStringLiteral("Connecting…"));
    }
    if (_services.phone && _services.phone->can())
        return stelvane::words::t(QStringLiteral("Press where to go. The nearer someone is, the louder they are."));
    // The wording depends on the focus, which is one reason why both focus handlers ask for a
    // repaint.
    return stelvane::words::t(hasFocus() ? QStringLiteral("Walk with W A S D or the arrow keys, or press where to go")
                                         : QStringLiteral("Press the floor, then walk with W A S D or the arrow keys"));
}

void OpenSpaceView::applyTokens(const brisomar::Tokens &) {
    // The composer's box and field read the call's own tokens themselves.
    _placeChildren();
}

QPlainTextEdit *OpenSpaceView::composer() const { return _say; }
QWidget *OpenSpaceView::composerBox() const { return _sayBox; }

// Runs on every edit. The buttons are rebuilt only when the field turns from blank to filled or
// back, but the box is placed each time because its height may have changed. Spaces alone count as
// blank.
void OpenSpaceView::_sayButtons() {
    const bool filled = _say && !_say->toPlainText().trimmed().isEmpty();
    if (!_sayBox)
        return;
    // The box grows with the lines typed.
    if (filled == _sayFilled) {
        _placeChildren();
        return;
    }
    _sayFilled = filled;
    conversation::ComposerButtons buttons;
    if (filled) {
        // Send alone: no attachment, voice, sticker or emoji here.
        conversation::ComposerActions a;
        a.send = [this] { say(); };
        a.voice = false;
        a.stickersShown = false;
        a.emojiShown = false;
        buttons = conversation::composerButtons(true, a);
        // The plus button is made along with the others but has no place here. It is deleted and
        // cleared before the set is handed over, so the box does not receive a dead pointer.
        delete buttons.plus;
        buttons.plus = nullptr;
    }
    _sayBox->setButtons(buttons, filled);
    _placeChildren();
}

bool OpenSpaceView::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::LayoutRequest || e->type() == QEvent::FontChange)
        _placeChildren();
    // Shown for the first time, the floor has the keys: W A S D walk at once.
    if (e->type() == QEvent::Show && !_shownOnce) {
        _shownOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
    // The walking keys reach the floor before the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Accepting the override makes Qt deliver the key as an ordinary press, which then reaches
        // _walkKey. The list of keys here has to match the one there. Combinations with Ctrl, Alt
        // or Meta are left for the shortcuts.
        if (hasFocus() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            switch (k->key()) {
            case Qt::Key_A: case Qt::Key_D: case Qt::Key_W: case Qt::Key_S:
            case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
                e->accept();
                return true;
            default:
                break;
            }
        }
    }
    return Restyled::event(e);
}

// Returns true when the key was used up. _held is a set, so repeated presses of a held key change
// nothing, and the direction is worked out from the whole set each time.
bool OpenSpaceView::_walkKey(QKeyEvent *e, bool down) {
    if (!hasFocus())
        return false;
    switch (e->key()) {
    case Qt::Key_A: case Qt::Key_D: case Qt::Key_W: case Qt::Key_S:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        break;
    default:
        return false;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // X11 auto-repeat sends release and press pairs: a release marked as a
    // repeat keeps the key held.
    if (!down && e->isAutoRepeat())
        return true;
    if (down)
        _held.insert(e->key());
    else
        _held.remove(e->key());
    _head();
    if (!_moved && !_held.isEmpty()) {
        _moved = true;
        update();
    }
    return true;
}

// Opposite keys cancel out: A and D together give x = 0. A letter and its arrow count once, so D
// with Right is still 1. y grows downwards, so W and D together give (1, -1).
void OpenSpaceView::_head() {
    if (!_floor || _floor->disposed())
        return;
    auto any = [this](std::initializer_list<int> keys) {
        for (int k : keys)
            if (_held.contains(k))
                return true;
        return false;
    };
    const double x = (any({Qt::Key_D, Qt::Key_Right}) ? 1 : 0) - (any({Qt::Key_A, Qt::Key_Left}) ? 1 : 0);
    const double y = (any({Qt::Key_S, Qt::Key_Down}) ? 1 : 0) - (any({Qt::Key_W, Qt::Key_Up}) ? 1 : 0);
    _floor->head(x, y);
}

void OpenSpaceView::keyPressEvent(QKeyEvent *e) {
    if (_walkKey(e, true))
        return;
    QWidget::keyPressEvent(e);
}

void OpenSpaceView::keyReleaseEvent(QKeyEvent *e) {
    if (_walkKey(e, false))
        return;
    QWidget::keyReleaseEvent(e);
}

void OpenSpaceView::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    update();
}

void OpenSpaceView::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    // Focus gone elsewhere: stop walking.
    if (!_held.isEmpty()) {
        // The releases will go to whichever widget has the focus now, so the keys are dropped here
        // and _head sends (0, 0).
        _held.clear();
        _head();
    }
    update();
}

// Tests the label boxes recorded by the last paint, in view coordinates.
std::optional<QString> OpenSpaceView::_groupAt(QPointF screen) const {
    for (auto it = _labels.begin(); it != _labels.end(); ++it)
        if (it.value().contains(screen))
            return it.key();
    return std::nullopt;
}

std::optional<QString> OpenSpaceView::personAt(QPointF screen) const {
    // Faces lie over every tag, the last drawn on top; the user's own takes
    // no press, so one on it reaches what lies below.
    for (auto it = _painted.rbegin(); it != _painted.rend(); ++it)
        if (it->id != u"me" && it->face.contains(screen))
            return it->id;
    for (const PaintedFigure &f : _painted)
        if (f.id != u"me" && f.tag.contains(screen))
            return f.id;
    return std::nullopt;
}

std::optional<QRectF> OpenSpaceView::tagOf(const QString &id) const {
    for (const PaintedFigure &f : _painted)
        if (f.id == id)
            return f.tag;
    return std::nullopt;
}

void OpenSpaceView::openPerson(const QString &id) {
    for (const FloorFigure &f : figures())
        if (f.id == id && id != u"me") {
            showPerson(this, _voice, _call, id, f.name);
            return;
        }
}

void OpenSpaceView::mousePressEvent(QMouseEvent *e) {
    _pressAt = e->position();
    _dragging = false;
    if (e->button() == Qt::RightButton) {
        if (const auto id = personAt(e->position()))
            openPerson(*id);
        return;
    }
    // A short press on a person is not lost: if the button comes up before the timer fires, the
    // release treats it like a press on the floor.
    if (e->button() == Qt::LeftButton && personAt(e->position()))
        _longPress.start();
    QWidget::mousePressEvent(e);
}

void OpenSpaceView::mouseMoveEvent(QMouseEvent *e) {
    if (!(e->buttons() & Qt::LeftButton) || !_floor)
        return;
    // Up to 6 px across and down together is still a press: (4, 2) is not a drag, (4, 3) is. Past
    // that the floor is steered continuously to the pointer.
    if ((e->position() - _pressAt).manhattanLength() > 6) {
        _dragging = true;
        _longPress.stop();
    }
    if (_dragging) {
        const QPointF f = onFloor(e->position());
        _floor->walkTo({f.x(), f.y()});
    }
}

// The end of a drag or of a long press only clears the flag. Otherwise a group label takes the
// press before the floor does, and anything else sends the user walking there and brings the keys
// to the floor.
void OpenSpaceView::mouseReleaseEvent(QMouseEvent *e) {
    _longPress.stop();
    if (e->button() != Qt::LeftButton || !_floor || _dragging) {
        _dragging = false;
        return;
    }
    if (const auto group = _groupAt(e->position())) {
        groupMenu(*group);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    _moved = true;
    const QPointF f = onFloor(e->position());
    _floor->walkTo({f.x(), f.y()});
}

void OpenSpaceView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _placeChildren();
}

// Places the pill at the top far corner and the composer at the bottom. The composer is hidden
// when there is no room or the user may not write in it.
void OpenSpaceView::_placeChildren() {
    const int s3 = 12;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize b = _newGroup->sizeHint();
    _newGroup->setGeometry(rtl ? s3 : width() - s3 - b.width(), s3, b.width(), b.height());
    HangoutRoom *room = _room();
    _sayBox->setVisible(room && room->mayWrite());
    // Without a second inset, a view 1000 wide gives a box 300 wide at x = 12, above the bottom
    // inset. With one, the box is 380 wide at x = 608 and stands on that inset instead. Right to
    // left mirrors either case, so 608 becomes 12.
    const double base = _second ? *_second : s3 + _bottom;
    const double w = _second ? std::min(width() * 0.42, 380.0) : std::min(width() * 0.62, 300.0);
    const int h = _sayBox->sizeHint().height();
    double x = _second ? width() - s3 - w : s3;
    if (rtl)
        x = width() - x - w;
    _sayBox->setGeometry(int(x), int(height() - base - h), int(w), h);
}

// The field is cleared only when the room accepts the post, so words that could not be sent stay
// there for another try.
void OpenSpaceView::say() {
    HangoutRoom *room = _room();
    const QString text = _say->toPlainText().trimmed();
    if (!room || text.isEmpty())
        return;
    HangoutRoom::Post post;
    post.text = text;
    if (room->sendWith(post))
        _say->clear();
}

// self is tested after addGroup returns, in case the view went away during the call; only then is
// the view used for the notice.
void OpenSpaceView::_make(const QString &name) {
    if (!_floor)
        return;
    QPointer<OpenSpaceView> self(this);
    if (!_floor->addGroup(name) && self && isVisible())
        kit::common::toast(this, QStringLiteral("Couldn't make that group."));
}

// The group limit is checked before the menu opens. The choices hold guarded pointers, because the
// menu or the name page may still answer after the view is gone.
void OpenSpaceView::newGroup() {
    if (!_floor)
        return;
    if (int(_floor->groups().size()) >= OpenSpace::mostGroups) {
        kit::common::toast(this, QStringLiteral("This space has all the groups it can hold."));
        return;
    }
    QPointer<OpenSpaceView> self(this);
    auto make = [self](QString name) {
        return [self, name] {
            if (self)
                self->_make(name);
        };
    };
    QList<kit::Choice> choices;
    kit::Choice game{QStringLiteral("Game"), lucide::gamepad2, make(QStringLiteral("Game"))};
    game.detail = QStringLiteral("A circle for whoever is playing");
    choices << game << kit::Choice{QStringLiteral("Casual chat"), lucide::messageCircle, make(QStringLiteral("Casual chat"))}
            << kit::Choice{QStringLiteral("Movie night"), lucide::film, make(QStringLiteral("Movie night"))}
            << kit::Choice{QStringLiteral("Name it yourself"), lucide::pencil, [self] {
                   if (self)
                       askGroupName(self, QStringLiteral("New group"), QString(), [self](QString name) {
                           if (self)
                               self->_make(name);
                       });
               }};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("New group here");
    kit::common::showChoices(this, choices, o);
}

// Works on a copy of the group, taken when the menu opens. Actions find the group by id, but "Walk
// there" uses the position at that moment, even if the group is moved meanwhile. The floor is held
// by a guarded pointer of its own, so most choices work without the view.
void OpenSpaceView::groupMenu(const QString &groupId) {
    if (!_floor)
        return;
    std::optional<OpenSpaceGroup> group;
    for (const OpenSpaceGroup &g : _floor->groups())
        if (g.id == groupId)
            group = g;
    if (!group)
        return;
    QPointer<OpenSpace> floor(_floor);
    QList<kit::Choice> choices;
    choices << kit::Choice{QStringLiteral("Walk there"), lucide::compass, [floor, at = group->at] {
        if (floor)
            floor->walkTo(at);
    }};
    kit::Choice move{QStringLiteral("Move it here"), lucide::move, [floor, groupId] {
        if (floor)
            floor->moveGroupHere(groupId);
    }};
    QPointer<OpenSpaceView> self(this);
    choices << kit::Choice{QStringLiteral("Rename"), lucide::pencil, [self, floor, groupId, name = group->name] {
        if (self)
            askGroupName(self, QStringLiteral("Rename group"), name, [floor, groupId](QString renamed) {
                if (floor)
                    floor->renameGroup(groupId, renamed);
            });
    }};
    move.detail = QStringLiteral("Round where you stand now");
    kit::Choice remove{QStringLiteral("Remove"), lucide::trash, [floor, groupId] {
        if (floor)
            floor->removeGroup(groupId);
    }, true};
    remove.detail = QStringLiteral("For everyone in the space");
    choices << move << remove;
    kit::ChoicesOptions o;
    o.title = group->name;
    kit::common::showChoices(this, choices, o);
}

// Laying out text is costly, so results are kept by font and text. Past 1024 entries the whole
// cache is emptied. The returned reference is therefore good only until the next call.
const QStaticText &OpenSpaceView::_words(const QString &text, const QFont &font) {
    const QString key = font.key() + QLatin1Char('\n') + text;
    auto it = _texts.find(key);
    if (it != _texts.end())
        return *it;
    if (_texts.size() > 1024)
        _texts.clear();
    // Peers' words are their text, never markup.
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    return *_texts.insert(key, laid);
}

// The box serves only to align the words; nothing is cut or clipped to it, so callers shorten the
// text with _fit beforehand. Without a horizontal flag the text starts at the left, without a
// vertical one at the top.
void OpenSpaceView::_drawWords(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text,
                               const QFont &font) {
    const QStaticText &laid = _words(text, font);
    const QSizeF size = laid.size();
    double x = box.left();
    if (align & Qt::AlignHCenter)
        x = box.center().x() - size.width() / 2;
    else if (align & Qt::AlignRight)
        x = box.right() - size.width();
    double y = box.top();
    if (align & Qt::AlignVCenter)
        y = box.center().y() - size.height() / 2;
    p.setFont(font);
    p.drawStaticText(QPointF(x, y), laid);
}

// The colours, type and view the floor is drawn with.
struct FloorInk {
    brisomar::TokensPtr t;
    QColor paper, paper2, paper3, ink, ink2, ink3, rule, accent, danger;
    QFont small, bold;
    QFontMetricsF fmSmall{QFont()}, fmBold{QFont()};
    // Made once per paint and put into many cache keys. They have to be set together with the
    // fonts they describe, or cached text of another size would be reused.
    QString smallKey, boldKey;
    double sc = 1;
    QPointF cam, anc;
};

namespace {

// Device pixels per pixel where the painter only scales and moves, as when
// the floor is rendered into a picture of another ratio than its screen's;
// 0 where it turns or shears.
qreal deviceScale(const QPainter &p) {
    const QTransform t = p.deviceTransform();
    // A mirrored painter has a negative factor and also gives 0, as do different scales across and
    // down. A plain painter on a display of ratio 2 gives 2.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || !qFuzzyCompare(t.m11(), t.m22()))
        return 0;
    return t.m11();
}

void floorPill(QPainter &p, const QRectF &r, const QColor &ground, const QColor &border, double borderWidth) {
    p.setBrush(ground);
    p.setPen(borderWidth > 0 ? QPen(border, borderWidth) : Qt::NoPen);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

} // namespace

// The room with its circles as one layer, made again only when any of it changes.
void OpenSpaceView::_paintGround(QPainter &p, const FloorInk &k, const std::vector<FloorGroup> &groups) {
    const qreal dpr = std::max<qreal>(1, deviceScale(p));
    // The key has to name whatever changes the layer's look. A new colour or input for the ground,
    // groups or walls must be added here too, or an outdated picture stays on screen.
    QString key = QStringLiteral("%1x%2@%3 %4,%5 %6 %7 %8 %9 %10")
                      .arg(width())
                      .arg(height())
                      .arg(dpr)
                      .arg(k.cam.x())
                      .arg(k.cam.y())
                      .arg(k.sc)
                      .arg(k.paper.rgba())
                      .arg(k.paper2.rgba())
                      .arg(k.ink3.rgba())
                      .arg(k.accent.rgba());
    for (const FloorGroup &g : groups)
        key += QStringLiteral("|%1,%2,%3,%4,%5").arg(g.at.x()).arg(g.at.y()).arg(g.radius).arg(g.color.rgba()).arg(g.mine);
    if (key != _layerKey) {
        _layerKey = key;
        // An opaque paper makes an opaque layer, which the raster engine
        // copies; one with alpha replaces what is under it.
        const bool opaque = k.paper.alpha() == 255;
        // Sized in device pixels: 800 × 600 at ratio 1.5 makes 1200 × 900. With the ratio set on
        // the image, the painter below still works in the view's own coordinates.
        _groundLayer = QImage((QSizeF(size()) * dpr).toSize(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        _groundLayer.setDevicePixelRatio(dpr);
        QPainter g(&_groundLayer);
        g.setRenderHint(QPainter::Antialiasing);
        paintGround(g, size(), k.cam, k.anc, k.sc, k.paper, k.paper2, k.ink3);
        paintGroups(g, k.cam, k.anc, k.sc, groups);
        paintWalls(g, k.cam, k.anc, k.sc, k.accent);
    }
    // Source mode writes the layer's alpha straight into the target. The mode is put back right
    // after, since everything drawn later has to blend.
    if (_groundLayer.hasAlphaChannel())
        p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, _groundLayer);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Words cut to at most `most` wide (a negative `most`: not cut), and the
// advance of what is left.
std::pair<QString, double> OpenSpaceView::_fit(const QString &fontKey, const QFontMetricsF &fm, const QString &text, double most) {
    // The width is part of the key, so one name cut to two widths has two entries. Results are
    // returned by value, so emptying the cache later does not affect a caller.
    const QString key = fontKey + u'\n' + QString::number(most) + u'\n' + text;
    auto it = _fits.constFind(key);
    if (it != _fits.constEnd())
        return *it;
    if (_fits.size() > 512)
        _fits.clear();
    const QString cut = most < 0 ? text : fm.elidedText(text, Qt::ElideRight, most);
    return *_fits.insert(key, {cut, fm.horizontalAdvance(cut)});
}

// A piece drawn once into a picture of its own, then put where it stands
// while its key holds: at whole device pixels, so a piece that moves is
// never drawn again for a fraction of a pixel.
void OpenSpaceView::_stamp(QPainter &p, const QString &key, const QRectF &box, const std::function<void(QPainter &)> &paint) {
    const QTransform device = p.deviceTransform();
    const qreal dpr = deviceScale(p);
    // A turned or sheared painter gets the piece drawn directly, as a picture aligned to whole
    // pixels would not fit it.
    if (dpr <= 0) {
        paint(p);
        return;
    }
    // Room for antialiased edges, pen widths and the words' overhang.
    constexpr int margin = 4;
    // The key holds no position, which is what lets a moving piece reuse its picture. Anything
    // else that changes its look, size included, must be in the caller's key. Opacity need not be:
    // it is the outer painter's, applied when the picture is drawn.
    const QString full = key + QStringLiteral(" @%1").arg(dpr);
    auto it = _stamps.find(full);
    if (it == _stamps.end()) {
        if (_stamps.size() > 256)
            _stamps.clear();
        // A box of 60 × 20 at ratio 2 becomes 120 × 40 device pixels plus 10 each way: the margin
        // on both sides and 2 for rounding.
        const QSize side = (box.size() * dpr).toSize() + QSize(2 * margin + 2, 2 * margin + 2);
        QImage made(side, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        made.setDevicePixelRatio(dpr);
        {
            QPainter q(&made);
            q.setRenderHints(p.renderHints());
            // The box's top left on the picture's first whole pixel past the margin.
            q.translate(QPointF(margin, margin) / dpr - box.topLeft());
            // The paint function uses the view's coordinates in both cases; the shift above moves
            // the box onto the picture, so callers need not know whether they draw directly or
            // into a stamp.
            paint(q);
        }
        it = _stamps.insert(full, made);
    }
    // Where the box's top left falls on the device, to the pixel.
    const QPointF at = device.map(box.topLeft());
    // A corner at device x 100.4 rounds to 100, and the picture starts 4 px earlier, at 96. Mapped
    // back at ratio 2 that is 48, so the picture's pixels fall exactly on the device's.
    const QPointF whole(std::round(at.x()) - margin, std::round(at.y()) - margin);
    const QPointF logical = device.inverted().map(whole);
    p.drawImage(logical, *it);
}

// Group labels; peers' words stay their text.
void OpenSpaceView::_paintLabels(QPainter &p, const FloorInk &k, const std::vector<OpenSpaceGroup> &live,
                                 const std::vector<FloorGroup> &groups) {
    // Rebuilt with each paint so that _groupAt finds the labels where they stand now and a removed
    // group leaves none behind.
    _labels.clear();
    for (std::size_t i = 0; i < live.size(); ++i) {
        const OpenSpaceGroup &g = live[i];
        const QPointF top = onScreen(QPointF(g.at.x, g.at.y - groups[i].radius));
        const QString count = QString::number(_floor->countIn(g.id));
        const double countWidth = _fit(k.smallKey, k.fmSmall, count, -1).second;
        // The label is at most 220 wide: 24 padding, an 8 px gap and the count come off first, so
        // a count 10 wide leaves 178 for the name. The count itself is never cut.
        const auto [name, nameWidth] = _fit(k.boldKey, k.fmBold, g.name, 220 - 24 - 8 - countWidth);
        const double w = nameWidth + 8 + countWidth + 24;
        const double h = k.fmBold.height() + 8;
        // Centred in a band 34 px high directly above the circle. A label 24 high thus starts 29
        // px above the circle's top and ends 5 px above it.
        const QRectF r(top.x() - w / 2, top.y() - 34 + (34 - h) / 2, w, h);
        const QColor hue = groups[i].color;
        const QString key = QStringLiteral("label %1 %2 %3 %4 %5 %6 %7\n%8\n%9")
                                .arg(w)
                                .arg(h)
                                .arg(k.paper3.rgba())
                                .arg(hue.rgba())
                                .arg(k.ink.rgba())
                                .arg(k.boldKey, k.smallKey, name, count);
        _stamp(p, key, r, [&](QPainter &q) {
            floorPill(q, r, alpha(k.paper3, 1), hue, 1.5);
            q.setPen(k.ink);
            _drawWords(q, r.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name, k.bold);
            q.setPen(hue);
            _drawWords(q, r.adjusted(0, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight, count, k.small);
        });
        _labels.insert(g.id, r);
    }
}

// Figures: the others, then the user on top. Every tag is drawn first and
// every face over them, so no tag ever covers a face; a tag keeps clear of
// the faces beside it, cut and moved along its row, so no face covers it
// either while there is room.
void OpenSpaceView::_paintFigures(QPainter &p, const FloorInk &k) {
    _painted.clear();
    // Faces follow the floor's scale within limits: 0.6 would give 33.6 and is raised to 40, 1.1
    // would give 61.6 and is cut to 60.
    const double figure = std::clamp(56 * k.sc, 40.0, 60.0);
    struct Laid {
        FloorFigure f;
        QPointF at;
        double opacity;
        QString words; // whole
        QString cut;   // cut to the figure's width
        QRectF tag;    // as wide as the cut words, centred
    };
    std::vector<Laid> laid;
    const QRectF view(QPointF(0, 0), QSizeF(size()));
    const double tagHeight = k.fmBold.height() + 4;
    for (const FloorFigure &f : figures()) {
        QPointF at = onScreen(f.at);
        const QString words = f.id == u"me" ? QStringLiteral("You") : f.name;
        // Room for the struck microphone: 11 px for the mark and 4 px between it and the words.
        const double mute = f.muted ? 15 : 0;
        const auto [cut, cutWidth] = _fit(k.boldKey, k.fmBold, words, 140 - 16 - mute);
        const double tw = cutWidth + 16 + mute;
        // Someone standing half over the view's edge is drawn whole, just inside it.
        const double half = std::max(figure, tw) / 2 + 2;
        const double below = figure / 2 + 4 + tagHeight + 2;
        // With a face 50 wide and a tag 80 wide, half is 42: someone at x = 10 is drawn at 42,
        // while someone at -42 is fully outside and stays there. The last test keeps the clamp's
        // bounds in order in a very narrow view.
        if (at.x() + half > 0 && at.x() - half < view.width() && view.width() > 2 * half)
            at.setX(std::clamp(at.x(), half, view.width() - half));
        if (at.y() + below > 0 && at.y() - figure / 2 - 2 < view.height() && view.height() > figure + below + 2)
            at.setY(std::clamp(at.y(), figure / 2 + 2, view.height() - below));
        // Quiet people fade but stay visible: loudness 0 gives 0.4, 0.5 gives 0.7 and 1 gives 1.
        const double opacity = 0.4 + 0.6 * std::clamp(f.loudness, 0.0, 1.0);
        laid.push_back({f, at, opacity, words, cut, QRectF(at.x() - tw / 2, at.y() + figure / 2 + 4, tw, tagHeight)});
    }
    const auto faceBox = [&](const Laid &l) {
        return QRectF(l.at.x() - figure / 2, l.at.y() - figure / 2, figure, figure);
    };
    // The voice rings, under every tag.
    for (const Laid &l : laid) {
        if (l.f.level > 0.04 && !l.f.muted) {
            p.setOpacity(l.opacity);
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(QColor(0x2f, 0xb3, 0x5a), 0.35));
            // The ring grows with the level: a face 50 wide at level 0.5 gets a radius of 25 + 4 +
            // 4 = 33. Muted people show none, whatever level is reported.
            const double r = figure / 2 + 4 + l.f.level * 8;
            p.drawEllipse(l.at, r, r);
        }
    }
    // The tags, each within its own figure's width and clear of the others'
    // faces; they fade with their faces.
    for (const Laid &l : laid) {
        std::vector<QRectF> others;
        for (const Laid &o : laid)
            if (&o != &l)
                others.push_back(faceBox(o));
        const double mute = l.f.muted ? 15 : 0;
        // At least the first letter and the ellipsis, or the whole word when shorter.
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, l.words);
        const qsizetype first = letters.toNextBoundary();
        const QString least = first > 0 && first < l.words.size() ? l.words.left(first) + QStringLiteral("…") : l.words;
        const double leastWidth = std::min(l.tag.width(), _fit(k.boldKey, k.fmBold, least, -1).second + 16 + mute);
        const double cx = l.at.x();
        // A tag may reach 70 px to either side of its face, half the widest tag, and stays 2 px
        // inside the view. Both limits are kept from crossing the centre, as tagClearOf searches
        // outwards from there.
        const double lo = std::max(cx - 70, std::min(cx, 2.0)), hi = std::min(cx + 70, std::max(cx, view.width() - 2));
        // With no room beside the faces in its row, the tag keeps its width
        // and lies under them.
        const QRectF tr = tagClearOf(l.tag, leastWidth, lo, hi, others).value_or(l.tag);
        // If the tag kept its width, the earlier cut still fits. Otherwise the whole name is cut
        // again for the narrower tag, so the ellipsis does not end up on an already shortened
        // text.
        const QString words = tr.width() >= l.tag.width() ? l.cut : _fit(k.boldKey, k.fmBold, l.words, tr.width() - 16 - mute).first;
        // Recorded in drawing order, which personAt reads backwards to find the top face. Link and
        // badge stay empty here and are filled in by _paintLinkBadges.
        _painted.push_back({l.f.id, faceBox(l), tr, words, QString(), QRectF(), l.f.level});
        p.setOpacity(l.opacity);
        _paintTag(p, k, tr, words, l.f.muted);
    }
    // The faces, over every tag.
    QHash<QString, QColor> hues;
    for (const Laid &l : laid) {
        p.setOpacity(l.opacity);
        _paintFace(p, k, l.f, faceBox(l), hues);
    }
    // Gives the badges the box and opacity the face was really drawn with, which can differ from
    // the floor position near the view's edge.
    _paintLinkBadges(p, k, figure, [&](const QString &id) -> std::optional<std::pair<QRectF, double>> {
        for (const Laid &l : laid)
            if (l.f.id == id)
                return std::make_pair(faceBox(l), l.opacity);
        return std::nullopt;
    });
    p.setOpacity(1);
}

// A link that is not fine: its badge over the face's lower start corner,
// 2 px out of the face; the user's own face never carries one.
void OpenSpaceView::_paintLinkBadges(QPainter &p, const FloorInk &k, double figure,
                                     const std::function<std::optional<std::pair<QRectF, double>>(const QString &)> &faceOf) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const FloorFigure &f : figures()) {
        if (f.link.isEmpty() || f.id == u"me")
            continue;
        const auto drawn = faceOf(f.id);
        if (!drawn)
            continue;
        const QRectF face = drawn->first;
        const double d = hangout_screen::linkBadgeSize(figure);
        // For a face from 100 to 150 both ways and a badge of 16, the badge spans 98 to 114 across
        // and 136 to 152 down. Right to left puts it at 136 to 152 across.
        const QRectF badge(rtl ? face.right() + 2 - d : face.left() - 2, face.bottom() + 2 - d, d, d);
        for (PaintedFigure &painted : _painted)
            if (painted.id == f.id) {
                painted.link = f.link;
                painted.badge = badge;
            }
        p.setOpacity(drawn->second);
        p.setPen(QPen(k.paper, 2));
        p.setBrush(f.linkFailed ? k.danger : QColor(0xe0, 0x8a, 0x1e));
        // The 2 px pen is centred on the outline, so pulling the ellipse in by 1 keeps the whole
        // stroke inside the badge's box.
        p.drawEllipse(badge.adjusted(1, 1, -1, -1));
        // States other than "poor" and "failed" share the loader mark. The names are those
        // figures() takes from linkWordsOf.
        const auto &icon = f.link == u"poor"     ? stelvane::icons::lucide::wifi
                           : f.link == u"failed" ? stelvane::icons::lucide::wifiOff
                                                 : stelvane::icons::lucide::loaderCircle;
        const double side = 0.55 * d;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, Qt::white, 2.6, false, false, rtl);
        p.save();
        p.translate(badge.center() - QPointF(side / 2, side / 2));
        plan.painter.paint(p, QSizeF(side, side));
        p.restore();
    }
}

// A name tag: the words on a pill, a struck microphone at its end when muted.
void OpenSpaceView::_paintTag(QPainter &p, const FloorInk &k, const QRectF &tr, const QString &words, bool muted) {
    const QString key = QStringLiteral("tag %1 %2 %3 %4 %5 %6")
                            .arg(tr.width())
                            .arg(k.paper3.rgba())
                            .arg(k.rule.rgba())
                            .arg(k.ink.rgba())
                            .arg(k.danger.rgba())
                            .arg(muted)
                            + u'\n' + k.boldKey + u'\n' + words;
    _stamp(p, key, tr, [&](QPainter &q) {
        floorPill(q, tr, alpha(k.paper3, 0.9), k.rule, 0);
        q.setPen(k.ink);
        // For a muted person 23 is the 8 px padding plus the mark's 11 and its gap of 4. Together
        // with the 8 at the start this is the 16 + 15 that _paintFigures added to the width of the
        // words.
        _drawWords(q, tr.adjusted(8, 0, muted ? -23 : -8, 0), Qt::AlignCenter, words, k.bold);
        if (muted) {
            // The struck microphone, 11 across, after a 4 px gap.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(stelvane::icons::lucide::micOff, k.danger, 2, false,
                                                                     false, rtl);
            q.save();
            q.translate(tr.right() - 8 - 11, tr.center().y() - 5.5);
            plan.painter.paint(q, QSizeF(11, 11));
            q.restore();
        }
    });
}

// A face: the person's picture, or their initials on their hue.
void OpenSpaceView::_paintFace(QPainter &p, const FloorInk &k, const FloorFigure &f, const QRectF &box,
                               QHash<QString, QColor> &hues) {
    const double figure = box.width();
    QFont initials = k.bold;
    initials.setPixelSize(int(figure * 0.36));
    const QString hueName = kit::common::hueFor(QStringLiteral("space:") + f.id);
    auto known = hues.find(hueName);
    if (known == hues.end())
        known = hues.insert(hueName, k.t ? kit::app_colors::hueSwatch(*k.t, hueName) : QColor(0x55, 0x88, 0xcc));
    const QImage face = faceOf(f.id, int(std::ceil(figure * std::max<qreal>(1, deviceScale(p)))));
    const QString initialsText = face.isNull() ? kit::common::initials(f.name) : QString();
    // A picture's cacheKey differs from that of other pictures, so a newly decoded face gets a new
    // stamp. Without a picture, the hue and the initials identify the stamp instead.
    const QString key = QStringLiteral("face %1 %2 %3")
                            .arg(figure)
                            .arg(face.isNull() ? known->rgba() : face.cacheKey())
                            .arg(initials.key() + u'\n' + initialsText);
    const QColor disc = *known;
    _stamp(p, key, box, [&](QPainter &q) {
        if (!face.isNull()) {
            q.drawImage(box, face);
        } else {
            q.setPen(Qt::NoPen);
            q.setBrush(disc);
            q.drawEllipse(box.center(), figure / 2, figure / 2);
            q.setPen(Qt::white);
            _drawWords(q, box, Qt::AlignCenter, initialsText, initials);
        }
    });
}

// Bubbles stacked upwards from `bottomAt`, newest lowest.
QImage OpenSpaceView::faceOf(const QString &id, int side) {
    HangoutRoom *room = _room();
    if (!room)
        return {};
    const QString who = id == u"me" ? room->me() : id;
    const std::optional<QString> picture = hangout_screen::spacePictureNow(_services.pictures, room, who);
    if (!picture || picture->isEmpty())
        return {};
    const QString key = QString::number(side) + u':' + *picture;
    // A hit may be a null image, kept from a decode that failed. Returning it as it is prevents a
    // new attempt on each paint.
    const auto it = _faces.constFind(key);
    if (it != _faces.constEnd())
        return *it;
    _decode(*picture, side);
    // Another size of the same picture stands in while this one decodes.
    const QString tail = u':' + *picture;
    for (auto i = _faces.constBegin(); i != _faces.constEnd(); ++i)
        if (!i->isNull() && i.key().endsWith(tail))
            return *i;
    return {};
}

void OpenSpaceView::_decode(const QString &picture, int side) {
    const QString key = QString::number(side) + u':' + picture;
    // Until the picture is ready each repaint asks again; this lets one decode per size and
    // picture run at a time.
    if (_decoding.contains(key))
        return;
    _decoding.insert(key);
    // The coroutine below captures nothing and takes its values as parameters. Parameters live in
    // the coroutine's frame, while captures would vanish with the lambda object when this function
    // returns.
    QPointer<OpenSpaceView> self(this);
    // Peers' pictures decode on a worker within the decoder's pixel cap.
    auto body = [](QPointer<OpenSpaceView> self, QString picture, int side, QString key) -> QCoro::Task<void> {
        auto t = kit::picture_decode::decodedFace(picture, side * 2, side);
        const kit::picture_decode::DecodedFace decoded = co_await std::move(t);
        // The view may have been destroyed during the wait, so this comes before the first use of
        // a member.
        if (!self)
            co_return;
        // Checked before the insert, so the face just decoded survives the clearing and is there
        // for the repaint requested below.
        if (self->_faces.size() > 64)
            self->_faces.clear();
        // A picture that does not decode keeps its initials (a null image).
        self->_faces.insert(key, decoded.round);
        self->_decoding.remove(key);
        self->update();
    };
    auto t = body(self, picture, side, key);
    Q_UNUSED(t);
}

namespace {

// A bubble's one text: the name in bold, two spaces, then the words, on at
// most three lines at most `width` wide, the third cut with an ellipsis.
struct BubbleText {
    std::shared_ptr<QTextLayout> layout;
    QSizeF size;
    QStringList lines;
};

std::shared_ptr<QTextLayout> layBubble(const QString &text, qsizetype named, const QFont &font, const QFont &bold,
                                       double width) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextCharFormat strong;
    strong.setFont(bold);
    // The text can be shorter than the name once it has been cut, so the bold range is limited to
    // what is there.
    layout->setFormats({QTextLayout::FormatRange{0, int(std::min(named, text.size())), strong}});
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(o);
    layout->beginLayout();
    double y = 0;
    // Stops after three lines even if text remains. bubbleText notices this by comparing the end
    // of the third line with the text's length.
    for (int i = 0; i < 3; ++i) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

BubbleText bubbleText(const QString &who, const QString &words, const QFont &font, const QFont &bold, double width) {
    // A break in the words is a break in the bubble.
    QString all = who + QStringLiteral("  ") + words;
    // QTextLayout starts a new line at a line separator but not at a plain newline.
    all.replace(QLatin1Char('\n'), QChar::LineSeparator);
    BubbleText out;
    out.layout = layBubble(all, who.size(), font, bold, width);
    const int count = out.layout->lineCount();
    if (count == 3) {
        const QTextLine third = out.layout->lineAt(2);
        // Text is left over after the third line. What starts on that line is joined into one run,
        // cut to the width and laid out again behind the first two lines, so the ellipsis ends the
        // bubble. Breaks in the rest become spaces, or the cut text could need a fourth line.
        if (third.textStart() + third.textLength() < all.size()) {
            // The rest on one line, cut; measured in bold while the name is in it.
            const int from = third.textStart();
            QString rest = all.mid(from);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QFontMetricsF fm(from < who.size() ? bold : font);
            out.layout = layBubble(all.left(from) + fm.elidedText(rest, Qt::ElideRight, width), who.size(), font, bold,
                                   width);
        }
    }
    const QString &text = out.layout->text();
    double widest = 0, height = 0;
    for (int i = 0; i < out.layout->lineCount(); ++i) {
        const QTextLine line = out.layout->lineAt(i);
        widest = std::max(widest, line.naturalTextWidth());
        height = line.y() + line.height();
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    // The size is that of the widest line and not the allowed width, so a short message gets a
    // small bubble. Rounding up avoids losing a fraction of a pixel.
    out.size = QSizeF(std::ceil(widest), std::ceil(height));
    return out;
}

} // namespace

void OpenSpaceView::_stackBubbles(QPainter &p, const FloorInk &k, const std::vector<FloorBubble> &list, QPointF bottomAt,
                                  Qt::Alignment align, double width) {
    const double radius = k.t ? k.t->radius(QStringLiteral("lg")) : 10;
    const double across = k.t ? k.t->space(3) : 12, down = k.t ? k.t->space(2) : 8, gap = k.t ? k.t->space(1) : 4;
    QFont name = k.small;
    name.setWeight(QFont::Bold);
    double y = bottomAt.y();
    // The list is oldest first, so walking it backwards puts the newest at the bottom. With the
    // bottom at 500, a bubble 40 high and a gap of 4, the next one ends at 456.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const QString who = it->author == u"me" ? QStringLiteral("You") : it->name;
        const BubbleText text = bubbleText(who, it->words, k.small, name, std::max(1.0, width - 2 * across));
        const double bw = text.size.width() + 2 * across, bh = text.size.height() + 2 * down;
        const double x = align & Qt::AlignHCenter ? bottomAt.x() - bw / 2
                         : align & Qt::AlignRight   ? bottomAt.x() - bw
                                                    : bottomAt.x();
        const QRectF r(x, y - bh, bw, bh);
        p.setOpacity(std::clamp(_bubbles->opacityOf(*it), 0.0, 1.0));
        p.setBrush(k.paper3);
        p.setPen(QPen(k.rule, 1));
        p.drawRoundedRect(r, radius, radius);
        p.setPen(k.ink);
        const QPointF at = r.topLeft() + QPointF(across, down);
        text.layout->draw(&p, at);
        _paintedBubbles.push_back({it->id, r, QRectF(at, text.size), text.lines});
        p.setOpacity(1);
        y -= bh + gap;
    }
}

// Bubbles over groups, and at the side.
void OpenSpaceView::_paintBubbles(QPainter &p, const FloorInk &k, const std::vector<OpenSpaceGroup> &live,
                                  const std::vector<FloorGroup> &groups) {
    _paintedBubbles.clear();
    for (std::size_t i = 0; i < live.size(); ++i) {
        const auto list = _bubbles->over(live[i].id);
        if (list.empty())
            continue;
        // The stack ends 40 px above the circle, 6 px clear of the 34 px band that holds the
        // group's label. The eased radius is used, so bubbles move with the circle as it grows.
        const QPointF top = onScreen(QPointF(live[i].at.x, live[i].at.y - groups[i].radius));
        _stackBubbles(p, k, list, QPointF(top.x(), top.y() - 40), Qt::AlignHCenter, 300);
    }
    const auto side = _bubbles->side();
    if (side.empty())
        return;
    const double base = _second ? *_second : 12 + _bottom;
    const double w = std::min(width() * 0.62, 320.0);
    // True when exactly one of the two holds: a second inset or right to left. That is the same
    // side on which _placeChildren puts the composer, and the stack ends 60 px above the
    // composer's base.
    const bool end = _second.has_value() != (layoutDirection() == Qt::RightToLeft);
    _stackBubbles(p, k, side, QPointF(end ? width() - 12 : 12, height() - base - 60), end ? Qt::AlignRight : Qt::AlignLeft, w);
}

void OpenSpaceView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    FloorInk k;
    k.t = brisomar::BrisomarTheme::maybeOf(this);
    auto tok = [&](const char *name, QColor fallback) { return k.t ? k.t->color(QString::fromLatin1(name)) : fallback; };
    k.paper = tok("app-paper", Qt::white);
    k.paper2 = tok("app-paper-2", QColor(0xf4, 0xf4, 0xf4));
    k.paper3 = tok("app-paper-3", QColor(0xe8, 0xe8, 0xe8));
    k.ink = tok("app-ink", Qt::black);
    k.ink2 = tok("app-ink-2", Qt::darkGray);
    k.ink3 = tok("app-ink-3", Qt::gray);
    k.rule = tok("app-rule", QColor(0, 0, 0, 30));
    k.danger = tok("app-danger", QColor(0xdd, 0x3a, 0x30));
    k.accent = tok("app-accent", QColor(0x6c, 0x4c, 0xd6));
    // A nearly grey accent would leave the walls without colour, so the theme's purple takes its
    // place. Without a theme the fallback accent is used as it is.
    if (plain(k.accent) && k.t)
        k.accent = kit::app_colors::hueSwatch(*k.t, QStringLiteral("purple"));
    k.sc = scale();
    k.cam = camera();
    k.anc = anchor();
    // The words follow the app's text size.
    const double ts = stelvane::view::textScaleAt(this);
    if (k.t) {
        k.small = kit::pageText(*k.t, k.t->fontSize(QStringLiteral("sm")) * ts).font();
        k.bold = kit::pageText(*k.t, k.t->fontSize(QStringLiteral("xs")) * ts, std::nullopt, std::nullopt, false, 0,
                               QStringLiteral("semibold")).font();
    } else {
        k.small = font();
        k.bold = k.small;
        k.bold.setBold(true);
    }
    k.fmSmall = QFontMetricsF(k.small);
    k.fmBold = QFontMetricsF(k.bold);
    k.smallKey = k.small.key();
    k.boldKey = k.bold.key();
    const auto meIt = _points.find(QStringLiteral("me"));
    // The ring is centred here. Without a drawn spot for the user it falls back to the camera.
    const QPointF me = meIt != _points.end() ? meIt->second : k.cam;
    std::vector<FloorGroup> groups;
    const std::vector<OpenSpaceGroup> live = _floor ? _floor->groups() : std::vector<OpenSpaceGroup>{};
    const std::optional<QString> mine = _floor ? _floor->groupOf(QStringLiteral("me")) : std::nullopt;
    // Adds one entry for each living group, in the same order. The label and bubble painters use
    // one index for both lists, so no group may be skipped here.
    for (const OpenSpaceGroup &g : live) {
        auto r = _radii.find(g.id);
        groups.push_back({QPointF(g.at.x, g.at.y), k.t ? kit::app_colors::hueSwatch(*k.t, g.hue) : QColor(0x88, 0x66, 0xcc),
                          mine == g.id, r != _radii.end() ? r->second : _floor->radiusOf(g.id)});
    }
    // Back to front: the cached room, the hearing ring, labels, figures, bubbles, then the hint.
    // Faces thus cover group labels, and bubbles cover faces.
    _paintGround(p, k, groups);
    paintRing(p, k.cam, me, k.anc, k.sc, k.ink3);
    _paintLabels(p, k, live, groups);
    _paintFigures(p, k);
    _paintBubbles(p, k, live, groups);
    // The hint, until the user has walked on a connected call.
    _hintBox = {};
    if (const double shown = hintOpacity(); shown > 0) {
        // Clear of the "New group" pill at the other end, however large its words.
        const double pill = std::max(150.0, _newGroup->isVisible() ? _newGroup->width() + 12.0 : 0.0);
        // In a view 600 wide with the least reserve of 150 for the pill, the words get 600 - 24 -
        // 150 - 24 = 402 and are cut beyond that. A narrow view gives 0, not a negative width,
        // which _fit would take as "do not cut".
        const auto [words, wordsWidth] = _fit(k.smallKey, k.fmSmall, hint(), std::max(0.0, width() - 24 - pill - 24.0));
        const double hw = wordsWidth + 24;
        const QRectF r(layoutDirection() == Qt::RightToLeft ? width() - 12 - hw : 12, 12, hw, k.fmSmall.height() + 8);
        _hintBox = r;
        p.save();
        p.setOpacity(shown);
        floorPill(p, r, k.paper3, k.rule, 1);
        p.setFont(k.small);
        p.setPen(k.ink2);
        p.drawText(r, Qt::AlignCenter, words);
        p.restore();
        // Drawn again through the fade.
        if (shown < 1) {
            // Each repaint during the fade asks for the next one 16 ms later, as the ticker may
            // have stopped by then. At opacity 0 this block is skipped and the chain ends.
            QPointer<OpenSpaceView> self(this);
            stelvane::Clock::instance().singleShot(16, this, [self] {
                if (self)
                    self->update();
            });
        }
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(k.accent, 2));
        // The 2 px frame is drawn 1 px in from the edge so that its full width stays inside the
        // view.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace quorvel::open_floor
