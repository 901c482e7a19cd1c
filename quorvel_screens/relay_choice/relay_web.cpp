/*
 * Draws the relays and the links between them over a world map, with a status line under the full
 * map. RelayWeb::rebuild gathers official, added and circle relays into WebRelay records and
 * passes them to RelayWebOverlay::setData, which makes their widgets; project then turns longitude
 * and latitude into pixels, decides which names fit and records the outcome as Placed entries. A
 * new projection repeats only that last step, while a source's changed signal starts again from
 * rebuild. RelayWeb registers as a listener with its sources only while it is shown. The compact
 * form takes the same path without names, taps or status line.
 */
#include "quorvel_screens/relay_choice/relay_web.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_screens/relay_choice/relay_words.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPathStroker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
QString words(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }

// Where an official relay's name stands: these codes get it on the left, the next two lists on the
// right and below, and a code in none of them above. nameRect and _placeOfficial both ask in this
// order, so a code moved between the lists changes both together.
bool besideLeft(const QString &c) { return c == u"lhr" || c == u"icn" || c == u"scl"; }
bool besideRight(const QString &c) { return c == u"ewr" || c == u"waw"; }
bool under(const QString &c) {
    static const QStringList codes{"sao", "fra", "jnb", "bom", "sgp", "nrt", "syd"};
    return codes.contains(c);
}

// The map's small words, at the app's text size where they stand.
QFont xsFont(const brisomar::Tokens *t, int weight, double scale) {
    // Without a theme the size is 12 pixels, so at a text scale of 1.5 the font is set to 18.
    QFont f;
    f.setPixelSize(int(std::lround((t ? t->fontSize(QStringLiteral("xs")) : 12) * scale)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// One relay as the overlay draws it.
struct WebRelay {
    QString key;  // "relay-web-<code>" or "relay-web-added-<suffix>"
    QString code; // official relays
    QString city;
    double lon = 0, lat = 0;
    std::optional<RelayStatus> status;
    bool inUse = false;
    bool official = false;
    std::optional<QString> circle; // the granting circle's name
    std::function<void()> tap;     // none: not tappable
};

} // namespace

namespace relay_web {

// The control point is lifted by 0.15 of the distance, and a quadratic curve rises half as far as
// its control point. Two points 200 apart on a level line put it 30 pixels up, and the arc peaks
// 15 pixels above them. The lift is straight up the screen, so swapping a and b gives the same
// curve.
QPainterPath arc(QPointF a, QPointF b) {
    const QPointF mid = (a + b) / 2;
    const double d = std::hypot(b.x() - a.x(), b.y() - a.y());
    QPainterPath p(a);
    p.quadTo(mid - QPointF(0, 0.15 * d), b);
    return p;
}

// Dashes of 4 with gaps of 4, given as separate strokes. A straight contour 10 long yields two of
// them: from 0 to 4, and from 8 to 10, the second cut short where the contour ends.
QPainterPath dashed(const QPainterPath &path) {
    // Walks each contour once as a polyline: asking the curve for points at
    // lengths costs a whole measure of it per dash.
    QPainterPath out;
    for (const QPolygonF &contour : path.toSubpathPolygons()) {
        double along = 0;   // length walked so far
        double nextOn = 0;  // where the next dash starts
        bool drawing = false;
        double dashEnd = 0;
        // The lengths and the drawing flag outlive a segment, so a dash or gap runs on round the
        // polyline's corners instead of starting afresh at each point. A segment without length
        // never enters the inner loop, which also keeps seg from being a zero divisor.
        for (qsizetype i = 1; i < contour.size(); ++i) {
            const QPointF a = contour[i - 1], b = contour[i];
            const double seg = std::hypot(b.x() - a.x(), b.y() - a.y());
            double at = 0;
            while (at < seg) {
                const double here = along + at;
                if (!drawing) {
                    const double to = nextOn - here;
                    // The gap reaches past this segment. nextOn is measured from the start of the
                    // contour, so it stays valid for the segments that follow.
                    if (to > seg - at)
                        break;
                    at += to;
                    out.moveTo(a + (b - a) * (at / seg));
                    drawing = true;
                    dashEnd = nextOn + 4;
                    nextOn += 8;
                } else {
                    const double to = dashEnd - here;
                    if (to > seg - at) {
                        out.lineTo(b);
                        break;
                    }
                    at += to;
                    out.lineTo(a + (b - a) * (at / seg));
                    drawing = false;
                }
            }
            along += seg;
        }
    }
    return out;
}

// Keeps whole segments whose bounding box touches the box and drops the others. This is not an
// exact clip: a kept segment may stick out, and a slanted one near a corner may be kept without
// crossing the box.
QPainterPath within(const QPainterPath &path, const QRectF &box) {
    QPainterPath out;
    for (const QPolygonF &contour : path.toSubpathPolygons()) {
        bool open = false; // a stretch is being drawn
        for (qsizetype i = 1; i < contour.size(); ++i) {
            const QPointF a = contour[i - 1], b = contour[i];
            const QRectF seg = QRectF(a, b).normalized();
            // A segment along an edge has no area but still passes through.
            const bool in = seg.left() <= box.right() && seg.right() >= box.left() && seg.top() <= box.bottom() &&
                            seg.bottom() >= box.top();
            if (!in) {
                // Ends the stretch, so that the next segment inside starts with a moveTo.
                // Otherwise a line would be drawn straight across the part left out.
                open = false;
                continue;
            }
            if (!open)
                out.moveTo(a);
            out.lineTo(b);
            open = true;
        }
    }
    return out;
}

// The name's box in map pixels, 4 clear of the dot at the sides and touching it above or below.
// With a dot of 10 at (100, 100) and a name 40 by 34, a left-hand box spans x from 51 to 91 and y
// from 83 to 117; a box above starts at y = 61.
QRectF nameRect(const QString &code, QPointF at, double dotSize, double width, double height) {
    const double half = dotSize / 2, x = at.x(), y = at.y();
    if (besideLeft(code))
        return {x - half - 4 - width, y - height / 2, width, height};
    if (besideRight(code))
        return {x + half + 4, y - height / 2, width, height};
    if (under(code))
        return {x - width / 2, y + half, width, height};
    return {x - width / 2, y - half - height, width, height};
}

// Measured with the bold city font, so the height also suits the relay in use. It never goes under
// 34, however small the text.
double labelHeight(const brisomar::Tokens *t, double scale) {
    const QFontMetricsF city(xsFont(t, QFont::Bold, scale)), ping(xsFont(t, QFont::Normal, scale));
    return std::max(34.0, std::ceil(city.height() + ping.height()));
}

} // namespace relay_web

// A tappable relay: its dot or diamond and, for named official relays, its label.
class RelayNode : public QAbstractButton {
public:
    // Only a relay with a tap on the full map joins the tab order and gets the hand cursor.
    // Compact nodes let the pointer through to whatever lies beneath them.
    RelayNode(WebRelay relay, bool compact, QWidget *parent) : QAbstractButton(parent), r(std::move(relay)), _compact(compact) {
        setObjectName(r.key);
        if (r.tap && !compact) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::TabFocus);
            connect(this, &QAbstractButton::clicked, this, [this] {
                brisomar::haptic(brisomar::HapticKind::light);
                r.tap();
            });
        } else {
            setFocusPolicy(Qt::NoFocus);
            if (compact)
                setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    WebRelay r;
    QPointF dot;              // local centre
    double dotSize = 10;
    std::optional<QRectF> label; // local, official relays only
    Qt::Alignment align = Qt::AlignHCenter;
    // Set by _placeOther when the node is first projected. It also tells paintEvent to leave the
    // drawing to the mark.
    bool diamond = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // An added or circle relay's diamond is its mark's to draw.
        if (!diamond)
            paintDot(p, *t, dot);
        if (hasFocus() && _keyFocus) {
            p.setPen(QPen(kit::app_colors::info(*t), 2));
            p.setBrush(Qt::NoBrush);
            // Drawn 1 pixel in, so that the 2 pixel pen ends exactly at the widget's edge instead
            // of being cut in half by it.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
        if (!label)
            return;
        paintLabel(p, *t, *label, align, r, stelvane::view::textScaleAt(this));
    }

    // The ring shows where the keys brought the focus, not where the window
    // gave it on opening or a click put it.
    void focusInEvent(QFocusEvent *e) override {
        _keyFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                    e->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(e);
    }

public:
    // The dot, or the diamond, centred on centre in the state's colour with
    // its border, and its glow while the pointer is over a tappable relay.
    void paintDot(QPainter &p, const brisomar::Tokens &t, QPointF centre) const {
        const QColor hue = relay_pill::relayHue(t, r.status);
        QColor ring = kit::app_colors::online(t);
        ring.setAlphaF(0.35f);
        // True for the small marks, despite the name: they get the thinner borders, 3 instead of 4
        // when in use and 1.5 instead of 2 otherwise.
        const bool big = _compact || diamond;
        const double border = r.inUse ? (big ? 3 : 4) : (big ? 1.5 : 2);
        const QColor edge = r.inUse ? ring : t.color(QStringLiteral("app-paper"));
        // The pointer is looked for over the node even when RelayMark is the one painting, because
        // the mark itself takes no pointer.
        if (underMouse() && r.tap) {
            QColor glow = hue;
            // Four discs, 8, 6, 4 and 2 pixels larger in radius than the dot, each at an alpha of
            // 0.125. They pile up towards the middle, where all four together cover about 0.41,
            // and so give a soft edge without a gradient.
            for (int i = 4; i >= 1; --i) {
                glow.setAlphaF(0.5f / 4);
                p.setPen(Qt::NoPen);
                p.setBrush(glow);
                p.drawEllipse(centre, dotSize / 2 + i * 2, dotSize / 2 + i * 2);
            }
        }
        p.setPen(QPen(edge, border));
        p.setBrush(hue);
        if (diamond) {
            p.save();
            p.translate(centre);
            p.rotate(45);
            p.drawRoundedRect(QRectF(-dotSize / 2, -dotSize / 2, dotSize, dotSize), 1.5, 1.5);
            p.restore();
        } else {
            p.drawEllipse(centre, dotSize / 2, dotSize / 2);
        }
    }
    // The room the dot takes around its centre, its border and glow with it.
    double dotReach() const { return std::max(dotSize / std::sqrt(2.0) + 1.5, dotSize / 2 + 8); }

    // Null for official relays. As a child of the node it is deleted along with it.
    QWidget *mark = nullptr; // an added or circle relay's diamond

    // Static, because official nodes paint their own name while RelayLabel paints the others' with
    // the same code. The lines are centred as a block: two of 15 in a box of 34 start 2 pixels
    // down, and a city without ping words sits in the middle alone. Text wider than the box is
    // elided.
    static void paintLabel(QPainter &p, const brisomar::Tokens &t, QRectF box, Qt::Alignment align,
                           const WebRelay &r, double scale) {
        // Two lines, left to right whatever the page's direction.
        const QFont city = xsFont(&t, r.inUse ? QFont::Bold : QFont::DemiBold, scale);
        const QFont ping = xsFont(&t, QFont::Normal, scale);
        const QString pingText = relay_pill::pingWords(r.status);
        const QFontMetricsF cm(city), pm(ping);
        const double lines = cm.height() + (pingText.isEmpty() ? 0 : pm.height());
        double y = box.top() + (box.height() - lines) / 2;
        const int flags = int(align | Qt::AlignTop) | Qt::TextSingleLine;
        p.setFont(city);
        p.setPen(t.color(QStringLiteral("app-ink")));
        p.drawText(QRectF(box.left(), y, box.width(), cm.height()), flags,
                   cm.elidedText(r.city, Qt::ElideRight, box.width()));
        y += cm.height();
        if (!pingText.isEmpty()) {
            p.setFont(ping);
            p.setPen(t.color(QStringLiteral("app-ink-3")));
            p.drawText(QRectF(box.left(), y, box.width(), pm.height()), flags,
                       pm.elidedText(pingText, Qt::ElideRight, box.width()));
        }
    }

private:
    bool _compact;
    bool _keyFocus = false;
};

// The diamond of an added or circle relay, a child of its hit square
// centred on the relay's place; the square takes the pointer.
class RelayMark : public QWidget {
public:
    explicit RelayMark(RelayNode *node) : QWidget(node), _node(node) {
        static const QString prefix = QStringLiteral("relay-web-added-");
        // The key's prefix is cut off and a longer one put before the rest, so
        // "relay-web-added-circle-x" becomes "relay-web-added-mark-circle-x". This counts on the
        // key starting with that prefix, as rebuild makes it for relays that are not official.
        setObjectName(QStringLiteral("relay-web-added-mark-") + node->r.key.mid(prefix.size()));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Centred on centre, in the node's pixels, with room for the glow.
    void place(QPointF centre) {
        const double reach = std::ceil(_node->dotReach());
        // The widget needs whole pixels, so the rectangle grows outwards and _centre keeps the
        // fraction. A diamond of 9 at 20.5 has a reach of 13: the rectangle from 7.5 to 33.5
        // becomes 7 to 34, and _centre is 13.5.
        const QRect g = QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
        _centre = centre - QPointF(g.topLeft());
        setGeometry(g);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _node->paintDot(p, *t, _centre);
    }

private:
    RelayNode *_node;
    QPointF _centre;
};

// The label of an added or circle relay: no pointer, no accessibility.
class RelayLabel : public QWidget {
public:
    RelayLabel(WebRelay relay, Qt::Alignment align, QWidget *parent)
        : QWidget(parent), _r(std::move(relay)), _align(align) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // _placeLabels gets the relay's key back by chopping these six characters off, so a
        // changed suffix needs a changed length there.
        setObjectName(_r.key + QStringLiteral("-label"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        RelayNode::paintLabel(p, *t, QRectF(rect()), _align, _r, stelvane::view::textScaleAt(this));
    }

private:
    WebRelay _r;
    Qt::Alignment _align;
};

// The links, under everything.
class WebPainter : public QWidget {
public:
    explicit WebPainter(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("relay-web-lines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // End points in the overlay's pixels, refilled by _projectLinks for each projection.
    std::vector<relay_web::DrawnLink> links;

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor up = t->color(QStringLiteral("app-ink-3"));
        up.setAlphaF(0.14f);
        QColor down = kit::app_colors::danger(*t);
        down.setAlphaF(0.5f);
        p.setBrush(Qt::NoBrush);
        // Only what is in view: zoomed in, most of an arc lies outside it.
        const QRectF view = QRectF(rect()).adjusted(-2, -2, 2, 2);
        for (const auto &l : links) {
            const QPainterPath a = relay_web::arc(l.a, l.b);
            // The control points' rectangle always contains the curve and is cheap to get, so
            // links out of view are dropped before they are dashed or drawn.
            if (!a.controlPointRect().intersects(view))
                continue;
            if (l.up) {
                p.setPen(QPen(up, 0.8));
                p.drawPath(a);
            } else {
                p.setPen(QPen(down, 1.0));
                // Dashed first and cut afterwards: the dashes are counted from the link's end and
                // so do not depend on where the view cuts the arc. Cutting first would make them
                // crawl as the map is moved.
                p.drawPath(relay_web::within(relay_web::dashed(a), view));
            }
        }
    }
};

// The layer of relay widgets on the map. setData replaces the relays and project places them;
// either may come first, since setData places nothing until there is a projection, and project
// without relays finds no nodes to place.
class RelayWebOverlay : public world_map::MapOverlay {
public:
    RelayWebOverlay(bool compact, QWidget *parent) : MapOverlay(parent), _compact(compact) {
        _lines = new WebPainter(this);
    }

    void setData(std::vector<WebRelay> relays, std::vector<RelayPairLink> links, std::optional<QString> inUseCode) {
        // Nodes and labels are made anew for each set of data, and a node takes its mark along
        // when deleted. Pointers to them must not be kept across this call.
        for (QWidget *w : _nodes)
            delete w;
        _nodes.clear();
        _relays = std::move(relays);
        _links = std::move(links);
        _inUse = std::move(inUseCode);
        for (const WebRelay &r : _relays) {
            auto *node = new RelayNode(r, _compact, this);
            if (!r.official)
                node->mark = new RelayMark(node);
            _nodes.push_back(node);
            // Official relays paint their name inside their own node; the others get a separate
            // label, which can stand on whichever side is free.
            if (!r.official && !_compact) {
                auto *label = new RelayLabel(r, Qt::AlignHCenter, this);
                label->hide();
                _nodes.push_back(label);
            }
        }
        if (_projection)
            project(_projection);
        // Children made after their parent is on screen stay hidden until shown. This shows the
        // labels as well, so _placeLabels has to follow to hide those that found no place.
        for (QWidget *w : _nodes)
            w->show();
        _placeLabels();
    }

    void project(const world_map::Projection &projection) override {
        _projection = projection;
        _lines->setGeometry(rect());
        _placed.clear();
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const double scale = stelvane::view::textScaleAt(this);
        // Two lines of the small words; taller when the text is larger.
        _labelH = relay_web::labelHeight(t.get(), scale);
        _projectLinks(projection);

        // Official relays: which are named.
        std::vector<QRectF> placedBoxes;
        std::vector<QRectF> dotBoxes;
        std::vector<QPointF> at;
        // at, dotBoxes and named share the index of official_relays::all(), and the loops below
        // count on its having 20 entries. Each dot box has 1 pixel to spare on every side: 12
        // square for a dot of 10, 16 for the one of 14 in use.
        for (const auto &o : official_relays::all()) {
            at.push_back(projection(o.longitude, o.latitude));
            const double size = (_inUse && *_inUse == o.code) ? 14 : 10;
            dotBoxes.push_back(QRectF(at.back() - QPointF(size / 2 + 1, size / 2 + 1), QSizeF(size + 2, size + 2)));
        }
        // Names are given out first come, first served, so the relay in use goes first and the
        // rest keep the list's order.
        std::vector<int> order;
        for (int i = 0; i < 20; ++i)
            if (_inUse && official_relays::all()[i].code == *_inUse)
                order.push_back(i);
        for (int i = 0; i < 20; ++i)
            if (!_inUse || official_relays::all()[i].code != *_inUse)
                order.push_back(i);
        std::vector<std::optional<QRectF>> named(20);
        if (!_compact) {
            for (int i : order) {
                const auto &o = official_relays::all()[i];
                const WebRelay *r = _relayOf(QStringLiteral("relay-web-") + o.code);
                const bool inUse = r && r->inUse;
                const double size = inUse ? 14 : 10;
                const QFontMetricsF cm(xsFont(t.get(), inUse ? QFont::Bold : QFont::DemiBold, scale));
                const QFontMetricsF pm(xsFont(t.get(), QFont::Normal, scale));
                // The width of the wider line, but at most 96, the width of the box _placeOfficial
                // gives a named relay. The weights match those in paintLabel, or the measured text
                // would not be the painted one.
                const double width = std::min(
                    96.0, std::max(cm.horizontalAdvance(o.city),
                                   pm.horizontalAdvance(relay_pill::pingWords(r ? r->status : std::nullopt))));
                const QRectF box = relay_web::nameRect(o.code, at[i], size, std::ceil(width), _labelH);
                // The test uses a box 2 pixels smaller on each side, so names may graze each other
                // or the map's edge by up to 2 pixels without being dropped.
                const QRectF shrunk = box.adjusted(2, 2, -2, -2);
                // A name the map's edge would cut is not written, as one that
                // would cover another is not.
                bool clash = !QRectF(rect()).contains(shrunk);
                for (const QRectF &b : placedBoxes)
                    clash = clash || b.intersects(shrunk);
                // The relay's own dot is left out, as its name stands right beside it.
                for (int j = 0; j < 20 && !clash; ++j)
                    clash = j != i && dotBoxes[j].intersects(shrunk);
                if (clash)
                    continue;
                placedBoxes.push_back(box);
                named[i] = box;
            }
        }
        // What the other relays' names must keep clear of: every official dot, named or not, and
        // every official name that was written. _placeOther adds to the list as it goes.
        std::vector<QRectF> obstacles;
        for (const QPointF &p : at)
            obstacles.push_back(QRectF(p - QPointF(6, 6), QSizeF(12, 12)));
        for (const QRectF &b : placedBoxes)
            obstacles.push_back(b);

        // Nodes come in the order rebuild listed them, so added relays choose a place for their
        // name before circle relays do. The labels in the same list are skipped here and handled
        // by _placeLabels.
        for (QWidget *w : _nodes) {
            auto *node = dynamic_cast<RelayNode *>(w);
            if (!node)
                continue;
            const WebRelay &r = node->r;
            relay_web::Placed placed{r.key, {}, std::nullopt, false, bool(r.tap) && !_compact, QString()};
            const QPointF p = projection(r.lon, r.lat);
            if (r.official)
                _placeOfficial(*node, p, named, placed);
            else
                _placeOther(*node, p, obstacles, placed);
            if (!_compact)
                _describe(*node, placed);
            node->update();
            _placed.push_back(placed);
        }
        _placeLabels();
        // Keeps the links beneath the nodes and labels.
        _lines->lower();
    }

    const std::vector<relay_web::Placed> &placed() const { return _placed; }

private:
    // The links between official relays; compact, only those of the one in use.
    void _projectLinks(const world_map::Projection &projection) {
        _lines->links.clear();
        auto officialAt = [&](const QString &code) -> std::optional<QPointF> {
            for (const auto &o : official_relays::all())
                if (o.code == code)
                    return projection(o.longitude, o.latitude);
            return std::nullopt;
        };
        for (const auto &l : _links) {
            // With no official relay in use, the compact map shows no links at all.
            if (_compact && (!_inUse || (l.a != *_inUse && l.b != *_inUse)))
                continue;
            const auto a = officialAt(l.a), b = officialAt(l.b);
            // A link naming a code that is not in the official list is left out.
            if (a && b)
                _lines->links.push_back({*a, *b, l.up});
        }
        _lines->update();
    }

    // An official relay's dot, and its name where one was placed.
    void _placeOfficial(RelayNode &node, QPointF p, const std::vector<std::optional<QRectF>> &named,
                        relay_web::Placed &placed) {
        const WebRelay &r = node.r;
        // Finds the relay's index in named. The search has no end of its own, so the code must be
        // one from official_relays::all(), as it is for the official relays rebuild makes.
        int i = 0;
        while (official_relays::all()[i].code != r.code)
            ++i;
        // A square 6 larger than the dot, 18 or 14, is pushed inside the map; the dot is then
        // placed within the moved square, so near an edge it may sit slightly off its true place.
        if (_compact) {
            node.dotSize = r.inUse ? 12 : 8;
            const double s = node.dotSize + 6;
            node.setGeometry(_within(QRectF(p - QPointF(s / 2, s / 2), QSizeF(s, s)).toAlignedRect()));
            node.dot = _within(p - QPointF(node.geometry().topLeft()), node);
        } else {
            const double size = r.inUse ? 14 : 10, half = size / 2, lh = _labelH;
            QRectF box;
            node.label.reset();
            if (named[i]) {
                // The node covers dot and name together, so either can be tapped. For a dot of 10
                // at x = 200 the box spans 109 to 205, the label 109 to 191 and the dot's centre
                // is 91 from the left, back at 200. The label ends 4 before the dot, where
                // nameRect ends too; the branches below follow nameRect in the same way.
                if (besideLeft(r.code)) {
                    box = QRectF(p.x() + half - 96, p.y() - lh / 2, 96, lh);
                    node.label = QRectF(0, 0, 96 - size - 4, lh);
                    node.align = Qt::AlignRight;
                    node.dot = QPointF(96 - half, lh / 2);
                } else if (besideRight(r.code)) {
                    box = QRectF(p.x() - half, p.y() - lh / 2, 96, lh);
                    node.label = QRectF(size + 4, 0, 96 - size - 4, lh);
                    node.align = Qt::AlignLeft;
                    node.dot = QPointF(half, lh / 2);
                } else if (under(r.code)) {
                    box = QRectF(p.x() - 48, p.y() - half, 96, size + lh);
                    node.dot = QPointF(48, half);
                    node.label = QRectF(0, size, 96, lh);
                    node.align = Qt::AlignHCenter;
                } else {
                    box = QRectF(p.x() - 48, p.y() - half - lh, 96, size + lh);
                    node.label = QRectF(0, 0, 96, lh);
                    node.dot = QPointF(48, lh + half);
                    node.align = Qt::AlignHCenter;
                }
                placed.named = true;
                // The tight box around the measured name, while node.label holds the full room the
                // text may be drawn in.
                placed.label = named[i];
            } else {
                // Without a name there is only the dot, in a square with 4 pixels to spare on each
                // side: 18, or 22 for the relay in use.
                const double s = size + 8;
                box = QRectF(p - QPointF(s / 2, s / 2), QSizeF(s, s));
                node.dot = QPointF(s / 2, s / 2);
            }
            node.dotSize = size;
            // Whole pixels for the widget; the dot keeps its exact place.
            const QRect g = box.toAlignedRect();
            node.setGeometry(g);
            // A box starting at 109.4 gives a widget at 109, so the missing 0.4 is added to the
            // dot and, below, to the label.
            node.dot += box.topLeft() - QPointF(g.topLeft());
            if (node.label)
                node.label->translate(box.topLeft() - QPointF(g.topLeft()));
            placed.hit = box;
        }
    }

    // Another relay's diamond, with its name where it clashes with nothing.
    void _placeOther(RelayNode &node, QPointF p, std::vector<QRectF> &obstacles, relay_web::Placed &placed) {
        const WebRelay &r = node.r;
        node.diamond = true;
        node.dotSize = r.inUse ? (_compact ? 9 : 12) : (_compact ? 7 : 9);
        // One and a half times the diamond covers its diagonal. The full map adds 8 to make
        // tapping easier: a diamond of 9 gets a square of 21.5, while the compact one of 7 gets
        // 10.5.
        const double s = _compact ? 1.5 * node.dotSize : 1.5 * node.dotSize + 8;
        const QRectF hit(p - QPointF(s / 2, s / 2), QSizeF(s, s));
        const QRect g = _compact ? _within(hit.toAlignedRect()) : hit.toAlignedRect();
        node.setGeometry(g);
        node.dot = _compact ? _within(p - QPointF(g.topLeft()), node) : p - QPointF(g.topLeft());
        if (auto *mark = static_cast<RelayMark *>(node.mark))
            mark->place(node.dot);
        placed.hit = hit;
        if (!_compact) {
            const double c = s / 2, lh = _labelH;
            // Tried in this order: below, above, right, left. The first box that lies on the map
            // and clears every obstacle is taken; if none does, placed.label stays empty and the
            // label is hidden.
            const std::pair<QRectF, Qt::Alignment> candidates[] = {
                {QRectF(p.x() - 48, p.y() + c, 96, lh), Qt::AlignHCenter},
                {QRectF(p.x() - 48, p.y() - c - lh, 96, lh), Qt::AlignHCenter},
                {QRectF(p.x() + c, p.y() - lh / 2, 96, lh), Qt::AlignLeft},
                {QRectF(p.x() - c - 96, p.y() - lh / 2, 96, lh), Qt::AlignRight}};
            for (const auto &[box, align] : candidates) {
                const QRectF shrunk = box.adjusted(2, 2, -2, -2);
                bool clash = !QRectF(rect()).contains(shrunk);
                for (const QRectF &o : obstacles)
                    clash = clash || o.intersects(shrunk);
                if (!clash) {
                    placed.label = box;
                    // Text beside the diamond is aligned towards it. _placeLabels reads this when
                    // it sets up the label widget.
                    _labelAlign[r.key] = align;
                    break;
                }
            }
            // Added only after this relay's own name was tried, and added even without a name, so
            // that names placed later stay off the diamond too.
            obstacles.push_back(hit);
            if (placed.label)
                obstacles.push_back(*placed.label);
        }
    }

    // Joins what a sighted user reads from place, colour and border into one phrase: the city, the
    // ping words if there are some, whether it is in use, and the circle it comes from.
    void _describe(RelayNode &node, relay_web::Placed &placed) {
        const WebRelay &r = node.r;
        QStringList parts{r.city};
        const QString ping = relay_pill::pingWords(r.status);
        if (!ping.isEmpty())
            parts << ping;
        if (r.inUse)
            parts << words("in use");
        if (r.circle)
            parts << words("{host}'s relay").replace(QStringLiteral("{host}"), *r.circle);
        placed.accessible = parts.join(QStringLiteral(", "));
        node.setAccessibleName(placed.accessible);
    }

    // The compact map is small and still: a mark at its edge is moved in by
    // the few pixels that keep it whole.
    QRect _within(QRect g) const {
        // The inner max keeps the upper bound from falling below 0 when the mark is larger than
        // the map, since std::clamp needs its bounds in order. On a map 200 wide, a mark of 18 at
        // 190 moves to 182.
        g.moveLeft(std::clamp(g.left(), 0, std::max(0, width() - g.width())));
        g.moveTop(std::clamp(g.top(), 0, std::max(0, height() - g.height())));
        return g;
    }
    // The dot's centre kept where its mark and border fit inside the node.
    static QPointF _within(QPointF dot, const RelayNode &node) {
        // Half the mark's extent plus a border's share: 5.5 for a dot of 8, so in a node 14 wide
        // the centre stays between 5.5 and 8.5. Where the mark is wider than the node, both bounds
        // meet in the middle and the dot is centred.
        const double half = (node.diamond ? node.dotSize * std::sqrt(2.0) : node.dotSize) / 2 + 1.5;
        return {std::clamp(dot.x(), std::min(half, node.width() / 2.0), std::max(node.width() - half, node.width() / 2.0)),
                std::clamp(dot.y(), std::min(half, node.height() / 2.0), std::max(node.height() - half, node.height() / 2.0))};
    }

    // The pointer leads into _relays and holds only until setData replaces them. Null if no relay
    // has the key.
    const WebRelay *_relayOf(const QString &key) const {
        for (const auto &r : _relays)
            if (r.key == key)
                return &r;
        return nullptr;
    }
    void _placeLabels() {
        for (QWidget *w : _nodes) {
            auto *label = dynamic_cast<RelayLabel *>(w);
            if (!label)
                continue;
            const QString key = label->objectName().chopped(6);
            const relay_web::Placed *pl = nullptr;
            for (const auto &p : _placed)
                if (p.key == key)
                    pl = &p;
            if (!pl || !pl->label) {
                label->hide();
                continue;
            }
            // Rebuilt with its alignment when it changed.
            const Qt::Alignment align = _labelAlign.value(key, Qt::AlignHCenter);
            const WebRelay *r = _relayOf(key);
            // A RelayLabel gets its alignment when constructed, so one that is not centred needs a
            // new widget. Setting the map's entry back to centred keeps a second call for the same
            // placement, as setData makes, from building it again.
            if (r && align != Qt::AlignHCenter) {
                auto *fresh = new RelayLabel(*r, align, this);
                // Swaps the pointer in place. The list keeps its size, so the loop over it stays
                // valid; adding or removing entries here would not be.
                std::replace(_nodes.begin(), _nodes.end(), static_cast<QWidget *>(label), static_cast<QWidget *>(fresh));
                label->deleteLater();
                label = fresh;
                _labelAlign[key] = Qt::AlignHCenter; // made; kept until the next placement
            }
            label->setGeometry(pl->label->toAlignedRect());
            label->show();
        }
    }

    bool _compact;
    WebPainter *_lines;
    // RelayNodes and RelayLabels together, each label right after its node. All are children of
    // the overlay.
    std::vector<QWidget *> _nodes;
    std::vector<WebRelay> _relays;
    std::vector<RelayPairLink> _links;
    std::optional<QString> _inUse;
    world_map::Projection _projection;
    std::vector<relay_web::Placed> _placed;
    // By relay key, written by _placeOther and used up by _placeLabels.
    QHash<QString, Qt::Alignment> _labelAlign;
    double _labelH = 34; // two lines of the small words
};

RelayWeb::RelayWeb(RelayWebSources sources, bool compact, bool alwaysWide, QWidget *parent)
    : Restyled(parent), _s(std::move(sources)), _compact(compact), _alwaysWide(alwaysWide) {
    setObjectName(compact ? QStringLiteral("routes-relay-map") : QStringLiteral("relay-web"));
    // The map takes its colours when it is built, so it starts black and applyTokens builds
    // another with the theme's ink.
    QColor land(Qt::black);
    const world_map::WorldBox box = compact ? world_map::compactBox : world_map::fullBox;
    _map = new world_map::WorldMap(
        _s.tiles, box, land, compact ? std::nullopt : std::optional<QColor>(land), !compact,
        [this](QWidget *parent) {
            _overlay = new RelayWebOverlay(_compact, parent);
            return _overlay;
        },
        this);
    // The compact map leaves _said null, which the rest of the class takes as having no status
    // line.
    if (compact) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        _said = new QLabel(this);
        _said->setObjectName(QStringLiteral("relay-web-said"));
        _said->setTextFormat(Qt::PlainText);
        _said->setWordWrap(true);
    }
    // Each source may be missing; rebuild then simply leaves its relays out.
    if (_s.official)
        connect(_s.official, &OfficialRelays::changed, this, &RelayWeb::rebuild);
    if (_s.added)
        connect(_s.added, &AddedRelays::changed, this, &RelayWeb::rebuild);
    if (_s.circles)
        connect(_s.circles, &CircleRelayPlaces::changed, this, &RelayWeb::rebuild);
    if (_s.net)
        connect(_s.net, &Net::changed, this, &RelayWeb::rebuild);
    rebuild();
}

// By the time QWidget's own destructor runs, hideEvent of this class can no longer be reached, so
// a widget destroyed while shown has to sign off here.
RelayWeb::~RelayWeb() { _listen(false); }

const std::vector<relay_web::Placed> &RelayWeb::placed() const {
    // Nothing is placed while a new map (a look turned) has not made its overlay.
    static const std::vector<relay_web::Placed> none;
    return _overlay ? _overlay->placed() : none;
}

void RelayWeb::_listen(bool on) {
    // Show and hide may repeat, and the destructor calls once more. The guard keeps adds and
    // removes in pairs, so the sources' listeners are neither counted twice nor taken away twice.
    if (on == _listening)
        return;
    _listening = on;
    if (_s.official) {
        if (on) {
            _s.official->addListener();
            _s.official->addCloseLooker();
        } else {
            _s.official->removeCloseLooker();
            _s.official->removeListener();
        }
    }
    if (_s.added)
        on ? _s.added->addListener() : _s.added->removeListener();
    if (_s.circles)
        on ? _s.circles->addListener() : _s.circles->removeListener();
}

void RelayWeb::showEvent(QShowEvent *e) {
    _listen(true);
    QWidget::showEvent(e);
}

void RelayWeb::hideEvent(QHideEvent *e) {
    _listen(false);
    QWidget::hideEvent(e);
}

void RelayWeb::applyTokens(const brisomar::Tokens &t) {
    QColor land = t.color(QStringLiteral("app-ink"));
    land.setAlphaF(0.10f);
    QColor border = t.color(QStringLiteral("app-ink"));
    border.setAlphaF(0.12f);
    // The map keeps its colours; new inks make it anew.
    if (_mapInks != std::pair(land, border)) {
        _mapInks = std::pair(land, border);
        auto *old = _map;
        const world_map::WorldBox box = _compact ? world_map::compactBox : world_map::fullBox;
        // The old overlay goes with the old map, so the pointer is cleared first and set again by
        // the callback. placed() answers with an empty list in between.
        _overlay = nullptr;
        _map = new world_map::WorldMap(
            _s.tiles, box, land, _compact ? std::nullopt : std::optional<QColor>(border), !_compact,
            [this](QWidget *parent) {
                _overlay = new RelayWebOverlay(_compact, parent);
                return _overlay;
            },
            this);
        delete old;
        // A child made while its parent is already on screen does not show by itself.
        _map->show();
    }
    if (_said) {
        const QColor ink = t.color(QStringLiteral("app-ink-3"));
        kit::inkLabel(_said, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink), ink);
    }
    // A new map starts with an empty overlay and no geometry: rebuild fills the one and _placeMap
    // sets the other.
    rebuild();
    _placeMap();
    updateGeometry();
}

QString RelayWeb::statusLine() const {
    const QString hub = _s.net ? _s.net->hubUrl() : (_s.hubUrl ? _s.hubUrl() : QString());
    QStringList pieces;
    // Left out when the hub is not an official relay, so the line then begins with the links.
    if (const auto relay = official_relays::officialRelayAt(hub))
        pieces << words("Using {city}").replace(QStringLiteral("{city}"), relay->city);
    if (_s.official && _s.official->asked()) {
        int up = 0;
        for (const auto &l : _s.official->links())
            up += l.up ? 1 : 0;
        // 20 relays make 20 × 19 / 2 = 190 pairs. With 187 links up this reads "187 of 190 links
        // between the relays up".
        pieces << words("{up} of {all} links between the relays up")
                      .replace(QStringLiteral("{up}"), QString::number(up))
                      .replace(QStringLiteral("{all}"), QString::number(190));
    } else {
        pieces << words("Asking each relay how it stands…");
    }
    return pieces.join(QStringLiteral(" · "));
}

void RelayWeb::rebuild() {
    if (!_overlay)
        return;
    // The live connection's address wins; the callback serves where there is no Net, and with
    // neither the address is empty and no official relay counts as in use.
    const QString hub = _s.net ? _s.net->hubUrl() : (_s.hubUrl ? _s.hubUrl() : QString());
    const auto inUseRelay = official_relays::officialRelayAt(hub);
    // Added relays are compared by address, so the hub's is tidied first. One that cannot be
    // tidied is compared as it stands.
    const QString inUseAddress = relay_choice::tidyRelayAddress(hub).value_or(hub);
    std::vector<WebRelay> relays;
    // The taps are stored in the overlay's nodes and check this before they use the widget.
    QPointer<RelayWeb> self(this);
    for (const auto &o : official_relays::all()) {
        WebRelay r;
        r.key = QStringLiteral("relay-web-") + o.code;
        r.code = o.code;
        r.city = o.city;
        r.lon = o.longitude;
        r.lat = o.latitude;
        r.official = true;
        if (_s.official)
            r.status = _s.official->statusOf(o);
        r.inUse = inUseRelay && inUseRelay->code == o.code;
        // The relay in use gets no tap, since there is nothing to switch to; nor does a relay on
        // the compact map.
        if (!r.inUse && !_compact)
            r.tap = [self, o] {
                if (self) {
                    auto t = relay_pill::pickRelay(self, o, self->_s.net);
                    Q_UNUSED(t);
                }
            };
        relays.push_back(std::move(r));
    }
    if (_s.added) {
        for (const auto &a : _s.added->placed()) {
            WebRelay r;
            r.key = QStringLiteral("relay-web-added-") + a.url;
            r.city = a.place.city;
            r.lon = a.place.lon;
            r.lat = a.place.lat;
            // Brings the source's own status into the form the official relays use, so that colour
            // and ping words are worked out alike. A missing time stays missing rather than
            // becoming 0.
            if (const auto st = _s.added->statusOf(a.url))
                r.status = RelayStatus{st->answers, st->ms ? std::optional<int>(int(*st->ms)) : std::nullopt, {}};
            r.inUse = a.url == inUseAddress;
            if (!r.inUse && !_compact) {
                const QString url = a.url;
                r.tap = [self, url] {
                    if (self) {
                        auto t = added_relays_section::useAddedRelay(self, url, self->_s.net);
                        Q_UNUSED(t);
                    }
                };
            }
            relays.push_back(std::move(r));
        }
    }
    if (_s.circles) {
        // Circle relays are shown but never get a tap or count as in use. Their key keeps the
        // "relay-web-added-" prefix that RelayMark cuts off.
        for (const auto &c : _s.circles->placed()) {
            WebRelay r;
            r.key = QStringLiteral("relay-web-added-circle-") + c.name;
            r.city = c.place.city;
            r.lon = c.place.lon;
            r.lat = c.place.lat;
            r.status = RelayStatus{c.answers, c.ms ? std::optional<int>(int(*c.ms)) : std::nullopt, {}};
            r.circle = c.circle;
            relays.push_back(std::move(r));
        }
    }
    _overlay->setData(std::move(relays), _s.official ? _s.official->links() : std::vector<RelayPairLink>{},
                      inUseRelay ? std::optional<QString>(inUseRelay->code) : std::nullopt);
    // Only a changed text is set, since a new one may wrap differently and sends the parent
    // through its layout again.
    if (_said && _said->text() != statusLine()) {
        _said->setText(statusLine());
        updateGeometry();
    }
}

// Under 520 wide the map is made taller than its full box asks for, unless alwaysWide is set: 405
// gives 405 / 1.35 = 300. From 520 on the height follows the box's own proportions.
double RelayWeb::mapHeightFor(double width, bool alwaysWide) {
    const bool tall = !alwaysWide && width < 520;
    return tall ? width / 1.35 : width / world_map::fullBox.aspect();
}

// Adds up the same parts _placeMap lays out: map, free room under a wide one, gap and status line.
// A change to one needs the same change in the other, or the line is cut off or leaves a hole.
int RelayWeb::heightForWidth(int w) const {
    const bool tall = !_alwaysWide && w < 520;
    const int map = int(std::lround(mapHeightFor(w, _alwaysWide))) + (tall ? 0 : freeUnderWide);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<RelayWeb *>(this));
    const int gap = int(std::lround(t ? t->space(3) : 12));
    // A label may answer heightForWidth with -1, so its size hint serves as the lower bound.
    return map + gap + (_said ? std::max(_said->heightForWidth(w), _said->sizeHint().height()) : 0);
}

QSize RelayWeb::sizeHint() const {
    if (_compact)
        return {int(std::lround(112 * world_map::compactBox.aspect())), 112};
    return {640, heightForWidth(640)};
}

void RelayWeb::resizeEvent(QResizeEvent *) { _placeMap(); }

void RelayWeb::_placeMap() {
    const double w = width(), h = height();
    if (_compact) {
        const double aspect = world_map::compactBox.aspect();
        // The largest map of the right proportions that fits. With an aspect of 2, say, a widget
        // of 300 by 100 gets a map of 200 by 100, at x = 100 in a left-to-right layout and at 0 in
        // a right-to-left one.
        const double mw = std::min(w, h * aspect), mh = mw / aspect;
        const double x = layoutDirection() == Qt::RightToLeft ? 0 : w - mw;
        _map->setGeometry(QRectF(x, (h - mh) / 2, mw, mh).toRect());
        return;
    }
    const int mh = int(std::lround(mapHeightFor(w, _alwaysWide)));
    const bool tall = !_alwaysWide && w < 520;
    _map->setGeometry(0, 0, int(w), mh);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const int gap = int(std::lround(t ? t->space(3) : 12));
    const int top = mh + (tall ? 0 : freeUnderWide) + gap;
    // _said is set here, because the compact form, which has none, returned above.
    _said->setGeometry(0, top, int(w), std::max(_said->heightForWidth(int(w)), _said->sizeHint().height()));
}

} // namespace quorvel
