/*
 * Turns the state of the network object and its carriers into the widgets and words of the network
 * settings: a summary card over a map, a row with a switch for each route, and pages on recent
 * traffic. The page builders read everything afresh from the services in SettingsModel when
 * called, and keep no state of their own. Switches call setOn or setRoute on Net and change no
 * widget here; the card follows by rebuilding itself on Net::changed. routeSections ties the
 * builders to section ids, routePageOf maps a route to such an id, and openRoutesPage pushes the
 * page, so the ids must agree in all three. Net may be null, and its switchboard may be null while
 * Net exists, so both are tested before use.
 */
#include "quorvel_screens/settings/routes_pane.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/src/components/page_frame.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/settings/relay_check_page.h"
#include "quorvel_screens/settings/relay_page.h"
#include "quorvel_screens/settings/route_pages.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/semantics.h"
#include "stelvane_view/text_scale.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::routes {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using settings_screens::SettingsModel;
using settings_screens::SettingsSection;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }

// Decides whether routeLine may show a carrier's own state: with no people, a route that is
// switched on reads as waiting.
bool someoneToReach(const Net &net) { return !net.people().empty(); }

// Gives the ids as a list of its own, so networkPane walks this copy while it makes rows, and
// looks each carrier up again by id.
QStringList routeIds(const Switchboard &board) {
    QStringList ids;
    for (Carrier *c : board.carriers())
        ids << c->id();
    return ids;
}

// A pill for one route: its icon (a spinner while it connects) and name.
class RouteMarkChip : public kit::Restyled<QWidget> {
public:
    // The layout is installed by passing this to its constructor, which has to come before pad(),
    // since pad() goes through layout(). The label must exist before restyle(), since applyTokens
    // writes to it unchecked.
    explicit RouteMarkChip(RouteMark mark, QWidget *parent = nullptr) : Restyled<QWidget>(parent), _mark(std::move(mark)) {
        setObjectName(QStringLiteral("routes-mark-") + _mark.id);
        auto *row = new QHBoxLayout(this);
        row->setSpacing(5);
        pad();
        // The spinner stands in the icon's place and _icon stays null, which is why applyTokens
        // tests it before colouring.
        if (_mark.state == RouteMarkState::coming) {
            row->addWidget(new kit::QuorvelSpinner(14));
        } else {
            _icon = new brisomar::AppIcon(routeIcon(_mark.id), 14);
            row->addWidget(_icon);
        }
        _name = new QLabel(t(_mark.name));
        _name->setTextFormat(Qt::PlainText);
        row->addWidget(_name);
        restyle();
    }

protected:
    // The padding depends on the direction, so it is worked out again when the direction changes
    // after construction.
    void changeEvent(QEvent *e) override {
        if (e->type() == QEvent::LayoutDirectionChange)
            pad();
        Restyled<QWidget>::changeEvent(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        // A corner radius of half the height makes both ends full half circles, whatever height
        // the text size gives.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    // The icon's side keeps the smaller padding in either direction (a
    // layout's margins do not mirror on their own).
    void pad() {
        // Left to right gives 8 on the left, by the icon, and 10 on the right; right to left swaps
        // the two.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        layout()->setContentsMargins(rtl ? 10 : 8, 3, rtl ? 8 : 10, 3);
    }
    // The ground is tinted for a ready route alone. The label is dimmed for a route that is off,
    // and a route in trouble keeps the full ink and shows its state by the icon's danger colour.
    void applyTokens(const brisomar::Tokens &tk) override {
        const bool ready = _mark.state == RouteMarkState::ready;
        const bool off = _mark.state == RouteMarkState::off;
        _ground = ready ? kit::settings_kit::settingsHueWash(tk) : tk.color(QStringLiteral("app-paper-3"));
        const QColor label = tk.color(off ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink"));
        // The words grow with the app's text size.
        QFont f = kit::pageText(tk, tk.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), label).font();
        f.setWeight(QFont::Medium);
        _name->setFont(f);
        QPalette pal = _name->palette();
        pal.setColor(QPalette::WindowText, label);
        _name->setPalette(pal);
        if (_icon)
            _icon->setColor(ready                                   ? kit::settings_kit::settingsHue(tk)
                            : _mark.state == RouteMarkState::trouble ? kit::app_colors::danger(tk)
                                                                     : tk.color(QStringLiteral("app-ink-3")));
        // The ground is drawn by paintEvent from _ground, so a new colour shows only after a
        // repaint.
        update();
    }
    RouteMark _mark;
    QColor _ground;
    brisomar::AppIcon *_icon = nullptr;
    QLabel *_name = nullptr;
};

// The round badge with the network icon; live when a route is ready.
class RoutesBadge : public QWidget {
public:
    explicit RoutesBadge(bool live, QWidget *parent = nullptr) : QWidget(parent), _live(live) {
        // Presses on the badge go to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
        // The 52 pixels stand when no theme is found above the badge; otherwise the side comes
        // from a rem length and so follows the theme's scale.
        double side = 52;
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<RoutesBadge *>(this)))
                side = tk->lenOf(QStringLiteral("3.25rem"));
        });
        // Rounded up, so that a fractional length does not lose part of a pixel.
        return QSize(int(std::ceil(side)), int(std::ceil(side)));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The smaller side keeps the circle round if the layout gives the badge an oblong.
        const double side = std::min(width(), height());
        const double rim = tk->lenOf(QStringLiteral("0.15rem"));
        QColor hue = kit::settings_kit::settingsHue(*tk);
        QColor rimInk = hue;
        rimInk.setAlphaF(_live ? 0.9f : 0.35f);
        // A pen is centred on the outline it draws, so the circle is drawn in by half the rim on
        // every side. With a side of 52 and a rim of 2, the rectangle starts at 1 and is 50 wide,
        // and the stroke's outer edge falls at 0 and 52, inside the widget.
        const QRectF circle(rim / 2, rim / 2, side - rim, side - rim);
        p.setPen(QPen(rimInk, rim));
        p.setBrush(kit::settings_kit::settingsHueWash(*tk));
        p.drawEllipse(circle);
        const double icon = side * 0.48;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(
            lucide::network, _live ? hue : tk->color(QStringLiteral("app-ink-3")), 2, true, false, false);
        // Moves the origin so that the icon sits in the middle: with a side of 52 the icon is
        // 24.96 wide and starts at 13.52.
        p.translate((side - icon) / 2, (side - icon) / 2);
        plan.painter.paint(p, QSizeF(icon, icon));
    }

private:
    bool _live;
};

// A wrapping row of chips.
class ChipFlow : public QWidget {
public:
    // The chips become children of the flow, which owns them from here on. No QLayout is used:
    // place() sets their geometry by hand.
    explicit ChipFlow(QList<QWidget *> chips, QWidget *parent = nullptr) : QWidget(parent), _chips(std::move(chips)) {
        for (QWidget *c : _chips)
            c->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Tells the surrounding layout to ask heightForWidth, since the number of lines depends on the
    // width given.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    // The preferred size is measured at a nominal width of 320, as the real width is not known
    // yet.
    QSize sizeHint() const override { return QSize(320, place(320, false)); }
    // A minimum width of 0 lets the card shrink freely. The height is measured at no less than
    // 120, so that a flow that has not been laid out yet does not report one chip per line.
    QSize minimumSizeHint() const override { return QSize(0, place(std::max(width(), 120), false)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and places with the same loop, so the height reported and the height used agree.
    // Example with a width of 200 and three chips of 90, 90 and 80 by 24: the first two go at x 0
    // and 96, the third would end at 272 and wraps to y 30, and the result is 54.
    int place(int w, bool move) const {
        const int gap = 6;
        int x = 0, y = 0, line = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QWidget *c : _chips) {
            const QSize s = c->sizeHint();
            // The test for x > 0 keeps a chip wider than the whole row on the line it starts,
            // instead of leaving an empty line above it.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + gap;
                line = 0;
            }
            // x counts from the leading edge, so right to left it is turned into a distance from
            // the right: in a width of 200, a 90 wide chip at x 0 goes to 110.
            if (move)
                c->setGeometry(rtl ? w - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + gap;
            line = std::max(line, s.height());
        }
        // y is the top of the last line, so that line's height is added without a gap after it.
        return _chips.isEmpty() ? 0 : y + line;
    }
    QList<QWidget *> _chips;
};

// Plain text format keeps any markup in the words from being interpreted. The key becomes the
// object name, by which RoutesSummary::applyTokens finds the label again to style it.
QLabel *plain(const QString &text, const QString &key) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(key);
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- The route frame

QString routeLine(const Carrier &carrier, bool someone, bool switchedOff, bool networkOn) {
    // The order of the tests is the order of importance: a switch beats everything, then having
    // nobody to reach, and the carrier's own state comes last. A carrier that is up with no people
    // still reads "Waiting until there is someone to reach".
    if (switchedOff || !networkOn)
        return QStringLiteral("Off");
    if (!someone)
        return QStringLiteral("Waiting until there is someone to reach");
    switch (carrier.state()) {
    case CarrierState::off:
        return QStringLiteral("Off");
    case CarrierState::connecting:
        return QStringLiteral("Connecting\u2026");
    case CarrierState::up:
        return QStringLiteral("Ready");
    // The carrier's own words for what went wrong are preferred; the general line stands in when
    // it gives none.
    case CarrierState::down:
        return carrier.problem().value_or(QStringLiteral("Not working now"));
    }
    // Reached only by a state value outside the four cases, and then read as off.
    return QStringLiteral("Off");
}

// An id not listed here, including the empty one that routeOfUse can give, gets the general
// network icon. The result is a reference whose address routesUsedSection stores, so it must refer
// to an icon that outlives the call, not to a temporary.
const stelvane::icons::LucideIcon &routeIcon(const QString &id) {
    if (id == u"hub")
        return lucide::globe;
    if (id == u"sms")
        return lucide::messageSquare;
    if (id == u"lan")
        return lucide::wifi;
    if (id == u"p2p")
        return lucide::link2;
    if (id == u"lora")
        return lucide::wavesHorizontal;
    return lucide::network;
}

QWidget *routeRow(Net &net, Carrier &carrier, const QString &keyed, std::function<void()> onPress) {
    Switchboard *board = net.switchboard();
    // Without a switchboard no route counts as switched off.
    const bool off = board && board->off().contains(carrier.id());
    auto *toggle = new brisomar::BrisomarSwitch;
    toggle->setSwitchSize(brisomar::BrisomarSwitchSize::md);
    toggle->setValue(!off);
    toggle->setAccessibleName(carrier.name());
    // The switch may outlive the network, so its callback holds a guarded pointer and a copy of
    // the id, not references to net or carrier.
    QPointer<Net> n = &net;
    const QString id = carrier.id();
    toggle->setOnChanged([n, id](bool on) {
        if (!n)
            return;
        // Carried out by the network, which notifies; nothing waits here.
        auto setting = n->setRoute(id, on);
        Q_UNUSED(setting);
    });
    kit::SettingRowFields f;
    f.icon = routeIcon(carrier.id());
    f.title = carrier.name();
    // The carrier's own words: shown as plain text.
    f.subtitle = routeLine(carrier, someoneToReach(net), off, net.on());
    f.extra = toggle;
    // An empty function is passed on as it is when the row has no page to open.
    f.onPress = std::move(onPress);
    auto *row = new kit::SettingRow(std::move(f));
    // The prefix keeps the names of the two uses apart: the hub route is "route-hub" in the list
    // and "route-page-hub" at the head of its own page.
    row->setObjectName(keyed + carrier.id());
    return row;
}

// The top of a route's own page: the same row as in the list, but without a press, since its page
// is already open, with the carrier's description beneath. Gives nothing when there is no
// switchboard or no carrier by that id.
QList<QWidget *> routeHead(Net &net, const QString &id) {
    Switchboard *board = net.switchboard();
    if (!board)
        return {};
    Carrier *carrier = board->carrier(id);
    if (!carrier)
        return {};
    return {new kit::PaneSection(QString(), {routeRow(net, *carrier, QStringLiteral("route-page-"))}, carrier->about())};
}

// ---- Words

QString agoWords(qint64 thenMillis, qint64 nowMillis) {
    // Times are cut down to whole units, so 119 seconds reads "1 min ago". A time later than now
    // gives a negative difference and falls under "just now".
    const qint64 d = nowMillis - thenMillis;
    const qint64 s = d / 1000;
    if (s < 60)
        return QStringLiteral("just now");
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral(" min ago");
    // Days start at two full days and must be tested before the hours below: 47 hours reads "47 h
    // ago", and 48 hours "2 days ago".
    if (s >= 172800)
        return QString::number(s / 86400) + QStringLiteral(" days ago");
    return QString::number(s / 3600) + QStringLiteral(" h ago");
}

// Differs from agoWords in having no days: 50 hours reads "50 h ago" here and "2 days ago" there.
QString agoFromNow(qint64 atMillis, qint64 nowMillis) {
    const qint64 s = (nowMillis - atMillis) / 1000;
    if (s < 60)
        return QStringLiteral("just now");
    if (s >= 3600)
        return QString::number(s / 3600) + QStringLiteral(" h ago");
    return QString::number(s / 60) + QStringLiteral(" min ago");
}

// Tries the name, then the address, then a group the peer belongs to, and last the first 8
// characters of the id. Names and addresses of nothing but spaces count as missing. The group step
// works only if the caller passes groups, and takes the first match in their order.
QString peerLabel(const Peer &peer, const QList<PeerGroup> &groups) {
    const QString name = peer.name.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    const QString address = peer.address.value_or(QString()).trimmed();
    if (!address.isEmpty())
        return address;
    // A group marked gone is passed over, so nobody is described by a group that has ended.
    for (const PeerGroup &g : groups)
        if (!g.gone && g.memberIds.contains(peer.id))
            return QStringLiteral("A member of ") + g.title;
    return peer.id.size() > 8 ? peer.id.left(8) : peer.id;
}

// ---- Routes used lately

QString routeDisplayName(const QString &id) {
    if (id == u"hub")
        return QStringLiteral("Relay server");
    if (id == u"p2p")
        return QStringLiteral("Direct");
    if (id == u"sms")
        return QStringLiteral("SMS");
    if (id == u"lan")
        return QStringLiteral("Local network");
    // An id without words of its own is shown as it is, so the result is empty only for an empty
    // id.
    return id;
}

// Picks the route of whichever happened last, sending or receiving. If something came by hub at
// 100 and something was sent by sms at 100, the tie goes to sms; had it come at 101, the answer
// would be hub. When nothing came, the sending route is given, or an empty string if there is
// none.
QString routeOfUse(const RouteUse &use) {
    const bool sentLater = use.sentAt && (!use.cameAt || *use.cameAt <= *use.sentAt);
    if (use.cameBy && !sentLater)
        return *use.cameBy;
    return use.sentBy.value_or(QString());
}

QString routeUseWords(const RouteUse &use, qint64 nowMillis) {
    // Each half needs both its route and its time, and otherwise says that there was nothing. A
    // text sent five minutes ago with no answer gives "Last sent by SMS, 5 min ago; nothing has
    // come lately."
    const QString sent = use.sentBy && use.sentAt ? QStringLiteral("Last sent by ") + routeDisplayName(*use.sentBy) +
                                                        QStringLiteral(", ") + agoWords(*use.sentAt, nowMillis)
                                                  : QStringLiteral("Nothing sent lately");
    const QString came = use.cameBy && use.cameAt ? QStringLiteral("last came by ") + routeDisplayName(*use.cameBy) +
                                                        QStringLiteral(", ") + agoWords(*use.cameAt, nowMillis)
                                                  : QStringLiteral("nothing has come lately");
    return sent + QStringLiteral("; ") + came + u'.';
}

// Names the people who have a route and only counts the rest, as in "Mia by SMS, Leo by Relay
// server; nothing lately to or from 2 others." If nobody has a route the result is a lone full
// stop, so routesUsedSection drops such groups before calling this.
QString groupRouteWords(const QList<std::pair<QString, std::optional<RouteUse>>> &pairs) {
    QStringList by;
    int none = 0;
    for (const auto &[label, use] : pairs) {
        if (use)
            by << label + QStringLiteral(" by ") + routeDisplayName(routeOfUse(*use));
        else
            ++none;
    }
    QString text = by.join(QStringLiteral(", "));
    if (!by.isEmpty() && none > 0)
        text += QStringLiteral("; nothing lately to or from ") +
                (none == 1 ? QStringLiteral("1 other") : QString::number(none) + QStringLiteral(" others"));
    return text + u'.';
}

// Reduces the groups to what peerLabel needs. Groups that are gone are kept with their mark, and
// peerLabel does the skipping. A null pointer gives an empty list.
QList<PeerGroup> peerGroupsOf(const Groups *groups) {
    QList<PeerGroup> out;
    if (!groups)
        return out;
    for (const Group &g : groups->all()) {
        PeerGroup p{g.title(), {}, g.gone};
        for (const GroupMember &m : g.members)
            p.memberIds << m.id;
        out << p;
    }
    return out;
}

// Tests for the own id first, so traffic with one's own id reads as other devices and not as a
// person. An id the network no longer knows falls back to its first 8 characters.
QString usedName(const Net &net, const QString &id, const QList<PeerGroup> &groups) {
    if (net.me() && *net.me() == id)
        return QStringLiteral("Your other devices");
    if (const std::optional<Peer> peer = net.byId(id))
        return peerLabel(*peer, groups);
    return id.size() > 8 ? id.left(8) : id;
}

QWidget *routesUsedSection(const Net &net, const Groups *groups) {
    const qint64 now = stelvane::Clock::instance().nowMs();
    const QList<PeerGroup> known = peerGroupsOf(groups);
    // What each row will say, sorted first: only the rows shown are made.
    struct Made {
        // The newest time of the entry, by which the rows are sorted; 0 when no time is known,
        // which puts it after those with one.
        qint64 at;
        QString key;
        const stelvane::icons::LucideIcon *icon;
        QString title;
        // Called only for the rows that are shown, so that the words of entries past the limit are
        // not put together.
        std::function<QString()> subtitle;
    };
    std::vector<Made> made;
    Switchboard *board = net.switchboard();
    if (board) {
        for (const auto &[id, use] : board->used()) {
            // The closure keeps a pointer to the board's record, not a copy. It is called further
            // down in this same function, so the records must stay in place until the rows are
            // made.
            const RouteUse *u = &use;
            made.push_back({use.last().value_or(0), QStringLiteral("used-") + id, &routeIcon(routeOfUse(use)), id,
                            [u, now] { return routeUseWords(*u, now); }});
        }
        if (groups) {
            for (const Group &g : groups->all()) {
                if (g.gone)
                    continue;
                QList<std::pair<QString, std::optional<RouteUse>>> pairs;
                std::optional<qint64> latest;
                for (const GroupMember &m : g.others()) {
                    // Stays empty for a member with no record, and groupRouteWords then counts
                    // that member among the others.
                    std::optional<RouteUse> use;
                    if (const RouteUse *u = board->used().find(m.id)) {
                        use = *u;
                        // The group takes the newest time among its members, so one recent
                        // exchange lifts the whole group up the list.
                        if (u->last() && (!latest || *u->last() > *latest))
                            latest = u->last();
                    }
                    // Falls from the member's name to the shown form, then to a general word, so
                    // the line does not start with " by SMS".
                    const QString label = m.name && !m.name->isEmpty() ? *m.name
                                          : !m.shown.isEmpty()       ? m.shown
                                                                     : QStringLiteral("Someone");
                    pairs << std::make_pair(label, use);
                }
                // Also true for an empty list, so a group with no other members is left out along
                // with those where nobody has a record.
                if (std::none_of(pairs.begin(), pairs.end(), [](const auto &p) { return p.second.has_value(); }))
                    continue;
                // The pairs are captured by copy, since the list is local to this turn of the loop
                // and the closure runs after it.
                made.push_back({latest.value_or(0), QStringLiteral("used-group-") + g.id, &lucide::users, g.title(),
                                [pairs] { return groupRouteWords(pairs); }});
            }
        }
    }
    // Newest first. The sort is stable, so entries with equal times keep the order they were added
    // in, with people before groups.
    std::stable_sort(made.begin(), made.end(), [](const Made &a, const Made &b) { return a.at > b.at; });
    // Decides whether the footer mentions the limit: 20 entries fill the list without the note,
    // and 21 bring it.
    const bool more = made.size() > 20;
    QList<QWidget *> rows;
    for (size_t i = 0; i < made.size() && i < 20; ++i) {
        const Made &m = made[i];
        kit::SettingRowFields f;
        f.icon = *m.icon;
        // A person's row is titled by its id until here, where it is named.
        f.title = m.key.startsWith(u"used-group-") ? m.title : usedName(net, m.title, known);
        f.subtitle = m.subtitle();
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(m.key);
        rows << row;
    }
    const QString standing = tr("Circles and spaces always go by the relay server they were made on, and texts by the "
                                "phone's carrier. Kept on this device only, out of any backup, for a week, and deleted "
                                "when you sign out.");
    auto *section = new kit::PaneSection(
        tr("Which route each conversation is on"), rows,
        tr("The route that last carried something to each person, and the one that last brought something from them. "
           "A group goes person by person: each of its people is reached by a route of their own."),
        more ? QStringLiteral("The 20 used last. ") + standing : standing);
    section->setObjectName(QStringLiteral("routes-used"));
    return section;
}

// Shows at most eight events, or one row saying that nothing was sent, and below them the routes
// in use when the switchboard has any on record. The two parts are independent: the second can
// appear while the event list is empty.
QList<QWidget *> routesLatelyPage(QWidget *, SettingsModel &model) {
    QList<QWidget *> parts;
    Net *net = model.services().net;
    if (!net)
        return parts;
    QList<QWidget *> rows;
    const std::vector<NetEvent> &events = net->events();
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (events.empty()) {
        kit::SettingRowFields f;
        f.icon = lucide::clock;
        f.title = QStringLiteral("Nothing sent lately");
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("lately-none"));
        rows << row;
    }
    for (size_t i = 0; i < events.size() && i < 8; ++i) {
        const NetEvent &e = events[i];
        QString via;
        if (e.via) {
            // An event may name a route whose carrier is not on the board now, or there may be no
            // board; the bare id is then shown instead of the name.
            Carrier *c = net->switchboard() ? net->switchboard()->carrier(*e.via) : nullptr;
            via = (c ? c->name() : *e.via) + QStringLiteral(" · ");
        }
        kit::SettingRowFields f;
        f.icon = lucide::clock;
        // The network's own words, shown as plain text.
        f.title = e.text;
        f.subtitle = via + agoFromNow(e.at, now);
        rows << new kit::SettingRow(std::move(f));
    }
    parts << new kit::PaneSection(QString(), rows, QString(),
                                  tr("The ways this phone reaches another, tried from the top. One that fails or gets "
                                     "no answer gives way to the next."));
    if (net->switchboard() && !net->switchboard()->used().empty())
        parts << routesUsedSection(*net, model.services().groups);
    return parts;
}

// ---- Marks and summaries

namespace {
bool networkSwitchedOff(const Net &net) { return !net.on(); }
} // namespace

// One mark for each carrier, in the board's order, or none without a switchboard. The marks feed
// the chips, the count and the state words of the card, so these agree with one another.
QList<RouteMark> routeMarks(const Net &net) {
    QList<RouteMark> marks;
    Switchboard *board = net.switchboard();
    if (!board)
        return marks;
    for (Carrier *c : board->carriers()) {
        RouteMark m{c->id(), c->name(), RouteMarkState::off};
        // The switches come before the carrier's state: a route switched off is marked off even
        // while its carrier is still up. A carrier that reports off itself matches none of the
        // branches and keeps the off it was made with.
        if (networkSwitchedOff(net) || board->off().contains(c->id()))
            m.state = RouteMarkState::off;
        else if (c->state() == CarrierState::up)
            m.state = RouteMarkState::ready;
        else if (c->state() == CarrierState::connecting)
            m.state = RouteMarkState::coming;
        else if (c->state() == CarrierState::down)
            m.state = RouteMarkState::trouble;
        marks << m;
    }
    return marks;
}

// The best route decides: with one ready and two in trouble this says "Connected". Routes that are
// off or in trouble, or having no routes, give "Not connected". A setup problem is tested first,
// so it is reported even when the network is also off.
QString routesStateWords(const Net &net) {
    if (net.setupProblem())
        return QStringLiteral("Not set up");
    if (networkSwitchedOff(net))
        return QStringLiteral("Off");
    const QList<RouteMark> marks = routeMarks(net);
    auto any = [&](RouteMarkState s) {
        return std::any_of(marks.begin(), marks.end(), [s](const RouteMark &m) { return m.state == s; });
    };
    if (any(RouteMarkState::ready))
        return QStringLiteral("Connected");
    if (any(RouteMarkState::coming))
        return QStringLiteral("Connecting\u2026");
    return QStringLiteral("Not connected");
}

// The line under the section's title, such as "3 people · 1 route ready". With nobody to reach,
// the routes are not counted at all.
QString networkSummary(const Net &net) {
    if (net.setupProblem())
        return QStringLiteral("Not set up");
    if (networkSwitchedOff(net))
        return QStringLiteral("Off");
    const size_t people = net.people().size();
    if (people == 0)
        return QStringLiteral("Nobody to reach yet");
    // A route switched off carries nothing, however its carrier stands.
    int ready = 0;
    // Without a switchboard the count stays 0.
    if (Switchboard *board = net.switchboard())
        for (Carrier *c : board->carriers())
            ready += c->state() == CarrierState::up && !board->off().contains(c->id()) ? 1 : 0;
    const QString who = people == 1 ? QStringLiteral("1 person") : QString::number(people) + QStringLiteral(" people");
    const QString routes = ready == 1 ? QStringLiteral("1 route") : QString::number(ready) + QStringLiteral(" routes");
    return who + QStringLiteral(" · ") + routes + QStringLiteral(" ready");
}

// The ids returned are those of the settings sections. Getting one does not mean that the page is
// listed: networkPane's opener checks that against the model. An unknown route has no page.
std::optional<QString> routePageOf(const QString &id) {
    if (id == u"hub")
        return QStringLiteral("routes-relay");
    if (id == u"p2p")
        return QStringLiteral("routes-direct");
    if (id == u"lan")
        return QStringLiteral("routes-lan");
    if (id == u"sms")
        return QStringLiteral("routes-sms");
    if (id == u"lora")
        return QStringLiteral("routes-lora");
    return std::nullopt;
}

QString routesFooter(bool hasLocalNetwork) {
    QStringList sentences{QStringLiteral("A direct route between devices, with no server, isn't in this build yet.")};
    if (!hasLocalNetwork)
        sentences << QStringLiteral("No local network route here: this build has none.");
    return sentences.join(u' ');
}

// ---- The card

namespace {
// Lets the constructor that takes two pointers hand over to the one that takes all sources; the
// remaining sources keep their defaults.
RelayWebSources mapOf(Net *net, world_map::WorldTiles *tiles) {
    RelayWebSources sources;
    sources.net = net;
    sources.tiles = tiles;
    return sources;
}
} // namespace

RoutesSummary::RoutesSummary(Net *net, world_map::WorldTiles *tiles, QWidget *parent)
    : RoutesSummary(mapOf(net, tiles), parent) {}

RoutesSummary::RoutesSummary(const RelayWebSources &sources, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _net(sources.net) {
    setObjectName(QStringLiteral("routes-summary"));
    Net *net = sources.net;
    // The map is made once, before the first rebuild, which moves it without testing whether it
    // exists.
    auto *web = new RelayWeb(sources, true, false, this);
    web->setObjectName(QStringLiteral("routes-relay-map"));
    // The map is there to be looked at: presses pass through it to the card.
    web->setAttribute(Qt::WA_TransparentForMouseEvents);
    _map = web;
    // A change in the network makes the card's words, chips and switch anew.
    if (net)
        connect(net, &Net::changed, this, &RoutesSummary::rebuild);
    rebuild();
}

void RoutesSummary::rebuild() {
    // The map stays across rebuilds; only what is over it is made again.
    _map->setParent(this);
    // The map was moved to the card just above because in a narrow card it is a child of the old
    // content, and would be deleted with it here.
    delete _content;
    _content = new QWidget(this);
    const QList<RouteMark> marks = _net ? routeMarks(*_net) : QList<RouteMark>{};
    const int ready = int(std::count_if(marks.begin(), marks.end(), [](const RouteMark &m) { return m.state == RouteMarkState::ready; }));
    _live = _net && _net->on() && !marks.isEmpty() && ready > 0;
    const QString state = _net ? routesStateWords(*_net) : QStringLiteral("Not set up");
    // The numbers go in after the lookup, so the words are looked up by one fixed text and not by
    // a new one for each count.
    const QString count = t(QStringLiteral("{n} of {total} routes ready"))
                              .replace(QStringLiteral("{n}"), QString::number(ready))
                              .replace(QStringLiteral("{total}"), QString::number(marks.size()));
    // Such as "Connected. 2 of 3 routes ready"; without marks the state stands alone.
    _spoken = t(state) + (marks.isEmpty() ? QString() : QStringLiteral(". ") + count);

    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("routes-head"));
    // The badge and the two lines are read as one node by these words. Set
    // before the name: naming a widget makes its reader's node at once.
    stelvane::view::setSemantics(*head, {_spoken, QAccessible::NoRole, {}, false, true});
    head->setAccessibleName(_spoken);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    headRow->addWidget(new RoutesBadge(_live), 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    auto *stateLabel = plain(t(state), QStringLiteral("routes-state"));
    words->addWidget(stateLabel);
    QLabel *countLabel = nullptr;
    if (!marks.isEmpty()) {
        countLabel = plain(count, QStringLiteral("routes-count"));
        words->addWidget(countLabel);
    }
    headRow->addLayout(words, 1);
    top->addWidget(head, 1);
    auto *toggle = new brisomar::BrisomarSwitch;
    toggle->setObjectName(QStringLiteral("routes-on"));
    toggle->setAccessibleName(t(QStringLiteral("Reach other phones with the app directly")));
    toggle->setValue(_net && _net->on());
    // The callback gets a guarded pointer of its own, and does nothing if the network is gone by
    // the time the switch is moved.
    QPointer<Net> n = _net;
    toggle->setOnChanged([n](bool on) {
        if (!n)
            return;
        auto setting = n->setOn(on);
        Q_UNUSED(setting);
    });
    top->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addLayout(top);
    if (!marks.isEmpty()) {
        QList<QWidget *> chips;
        for (const RouteMark &m : marks)
            chips << new RouteMarkChip(m);
        auto *flow = new ChipFlow(chips);
        flow->setObjectName(QStringLiteral("routes-marks"));
        // The count line already says what the chips show.
        stelvane::view::setSemantics(*flow, {QString(), QAccessible::NoRole, {}, true, false});
        column->addWidget(flow);
    }
    auto *caption = plain(t(QStringLiteral("Reach other phones with the app directly")), QStringLiteral("routes-caption"));
    column->addWidget(caption);
    // The order counts from here: applyTokens finds the labels by name, so they must be made by
    // now, and _placeMap may add the map to the column, which must come after the caption.
    restyle();
    _placeMap();
    // A child added to a parent that is already on screen stays hidden until it is shown, which is
    // the case in each rebuild after the first.
    _content->show();
    updateGeometry();
    update();
}

void RoutesSummary::applyTokens(const brisomar::Tokens &tk) {
    // Tokens may be applied before the first rebuild has made any content; rebuild styles it
    // later.
    if (!_content)
        return;
    // The words grow with the app's text size.
    const double scale = stelvane::view::textScaleAt(this);
    const auto style = [&](const char *key, const char *size, const char *ink, bool semibold) {
        auto *l = _content->findChild<QLabel *>(QString::fromUtf8(key));
        // The count label is missing when there are no marks, and is then passed over.
        if (!l)
            return;
        const QColor c = tk.color(QString::fromUtf8(ink));
        kit::inkLabel(l, kit::pageText(tk, tk.fontSize(QString::fromUtf8(size)) * scale, c), c);
        if (semibold) {
            QFont f = l->font();
            f.setWeight(QFont::DemiBold);
            l->setFont(f);
        }
    };
    style("routes-state", "xl", "app-ink", true);
    style("routes-count", "sm", "app-ink-2", false);
    style("routes-caption", "sm", "app-ink-3", false);
    const double pad = tk.space(4);
    _content->layout()->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
}

// Puts the map in one of two places: behind the whole card from a width of kMapBehindFrom upwards,
// or as a strip 112 high at the end of the column below it. Calling it again at the same width
// changes nothing of note, so both rebuild and resizeEvent may use it.
void RoutesSummary::_placeMap() {
    if (!_content)
        return;
    _mapBehind = width() >= kMapBehindFrom;
    auto *column = static_cast<QVBoxLayout *>(_content->layout());
    if (_mapBehind) {
        // The column must let go of the map first, or it would go on setting the geometry given
        // below.
        if (column->indexOf(_map) >= 0)
            column->removeWidget(_map);
        _map->setParent(this);
        // Undoes the fixed height of the strip, which had set both limits to 112 and would keep
        // the map from filling the card.
        _map->setMinimumHeight(0);
        _map->setMaximumHeight(QWIDGETSIZE_MAX);
        _map->setGeometry(rect());
        _map->lower();
    } else if (column->indexOf(_map) < 0) {
        _map->setFixedHeight(112);
        // Adding it to the column also makes the map a child of the content, which is why rebuild
        // has to rescue it.
        column->addWidget(_map);
    }
    // Giving a widget a new parent hides it, so it is shown again in either place.
    _map->show();
    // The card has no layout of its own, so the content is stretched over it by hand, here and on
    // each resize.
    _content->setGeometry(rect());
    _content->raise();
}

// The title and words that a settings search can match. networkPane marks the card with the same
// title, so the match and the card stay in step.
std::pair<QString, QString> RoutesSummary::findable() {
    return {t(QStringLiteral("Reach other phones with the app directly")),
            t(QStringLiteral("For calls, and for what a text cannot carry."))};
}

bool RoutesSummary::event(QEvent *e) {
    // As the card has no layout to pass on the content's needs, it takes them up here and makes
    // them its own minimum height. The content's height depends on its width where chips wrap, so
    // it is asked for at the card's present width.
    if (e->type() == QEvent::LayoutRequest && _content) {
        const int h = _content->layout()->hasHeightForWidth() ? _content->layout()->heightForWidth(width())
                                                              : _content->sizeHint().height();
        // Set only when it differs, so an unchanged height does not start another round of layout.
        if (minimumHeight() != h)
            setMinimumHeight(h);
    }
    return Restyled::event(e);
}

void RoutesSummary::resizeEvent(QResizeEvent *) {
    const bool behind = width() >= kMapBehindFrom;
    // The map changes place only when the width crosses the limit; between crossings, only sizes
    // follow.
    if (behind != _mapBehind || !_content)
        _placeMap();
    if (_content)
        _content->setGeometry(rect());
    // In the narrow form the column places the map, so it is left alone there.
    if (_mapBehind)
        _map->setGeometry(rect());
}

void RoutesSummary::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The card's ground lies under both children, the map and the content over it.
    p.setBrush(tk->color(QStringLiteral("app-paper-2")));
    const double r = tk->radius(QStringLiteral("lg"));
    p.drawRoundedRect(QRectF(rect()), r, r);
}

// ---- The pane

void openRoutesPage(QWidget *context, SettingsModel &model, const QString &sectionId) {
    // The section is looked up at the press, since a page that was listed when the row was made
    // may be gone by then. Without the section or a navigator around the context, nothing happens.
    const std::optional<SettingsSection> section = model.section(sectionId);
    if (!section)
        return;
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(context);
    if (!nav)
        return;
    nav->push(new settings_screens::SectionPage(*section, &model, std::nullopt));
}

QList<QWidget *> networkPane(QWidget *place, SettingsModel &model) {
    QList<QWidget *> parts;
    Net *net = model.services().net;
    RelayWebSources map;
    map.net = net;
    map.tiles = model.services().worldTiles;
    map.official = model.services().officials;
    map.added = model.services().added;
    map.circles = model.services().circleRelays;
    // The card comes first and is made even without a network, when it reads "Not set up"; the
    // rest of the pane needs one.
    parts << new kit::SettingsFindableMark(RoutesSummary::findable().first, new RoutesSummary(map));
    if (!net)
        return parts;
    // The rows' presses run long after this function has returned, so they hold guarded pointers
    // to the place and the model.
    QPointer<QWidget> at = place;
    QPointer<SettingsModel> m = &model;
    // A press for a page listed here; none for one that is not (yet).
    auto opener = [at, m](const QString &id) -> std::function<void()> {
        // An empty function is returned for a page that is not listed, so its row gets no press
        // rather than one that leads nowhere.
        if (!m || !m->section(id))
            return {};
        return [at, m, id] {
            if (at && m)
                openRoutesPage(at, *m, id);
        };
    };
    QList<QWidget *> rows;
    // The problem gets a row of its own above the routes, with the network's words beneath the
    // title.
    if (net->setupProblem()) {
        kit::SettingRowFields f;
        f.icon = lucide::circleAlert;
        f.title = QStringLiteral("The routes could not be set up");
        f.subtitle = *net->setupProblem();
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("routes-error"));
        rows << row;
    }
    Switchboard *board = net->switchboard();
    if (board) {
        for (const QString &id : routeIds(*board)) {
            Carrier *c = board->carrier(id);
            if (!c)
                continue;
            // A route whose page is not listed here gets a row only its switch moves.
            const std::optional<QString> page = routePageOf(id);
            rows << routeRow(*net, *c, QStringLiteral("route-"), page ? opener(*page) : std::function<void()>{});
        }
        if (!board->carrier(QStringLiteral("lora")))
            rows << loraStandIn(*net, opener(QStringLiteral("routes-lora")));
    }
    // The footer speaks of which routes there are, so it is left out when there is no switchboard.
    parts << new kit::PaneSection(QString(), rows, QString(), board ? routesFooter(net->lan() != nullptr) : QString());

    QList<QWidget *> links;
    if (board) {
        // The service itself may be unset, so it is tested before it is called; checkLine is given
        // null in that case.
        const NameWatch *watch = model.services().nameWatch ? model.services().nameWatch() : nullptr;
        kit::SettingRowFields check;
        check.icon = lucide::shieldCheck;
        check.title = QStringLiteral("Checking the relay");
        check.subtitle = network::checkLine(watch);
        check.onPress = opener(QStringLiteral("routes-check"));
        auto *row = new kit::SettingRow(std::move(check));
        row->setObjectName(QStringLiteral("routes-check"));
        links << row;
    }
    const std::vector<Peer> people = net->people();
    QString who;
    if (people.empty())
        who = tr("Nobody to reach yet");
    else if (people.size() <= 2) {
        QStringList names;
        for (const Peer &p : people)
            names << peerLabel(p);
        who = names.join(QStringLiteral(", "));
    } else {
        who = t(QStringLiteral("{n} people")).replace(QStringLiteral("{n}"), QString::number(people.size()));
    }
    kit::SettingRowFields peopleRow;
    peopleRow.icon = lucide::users;
    peopleRow.title = QStringLiteral("People you can reach");
    peopleRow.subtitle = who;
    peopleRow.onPress = opener(QStringLiteral("routes-people"));
    auto *peopleLink = new kit::SettingRow(std::move(peopleRow));
    peopleLink->setObjectName(QStringLiteral("routes-people"));
    links << peopleLink;
    // Matches what routesLatelyPage has to show: events, routes in use, or both. With neither, the
    // row is left out.
    if (!net->events().empty() || (board && !board->used().empty())) {
        kit::SettingRowFields lately;
        lately.icon = lucide::rotateCcwClock;
        lately.title = QStringLiteral("Lately");
        if (!net->events().empty()) {
            // The first event is taken as the newest, the same order in which routesLatelyPage
            // lists them.
            const NetEvent &newest = net->events().front();
            lately.subtitle = newest.text + QStringLiteral(" · ") +
                              agoFromNow(newest.at, stelvane::Clock::instance().nowMs());
        } else {
            lately.subtitle = tr("Which route each conversation is on");
        }
        lately.onPress = opener(QStringLiteral("routes-lately"));
        auto *row = new kit::SettingRow(std::move(lately));
        row->setObjectName(QStringLiteral("routes-lately"));
        links << row;
    }
    parts << new kit::PaneSection(QString(), links);
    return parts;
}

// Builds the descriptions only: the functions in them run later, and take the model as an argument
// instead of capturing it, so the list can outlive any one model.
QList<SettingsSection> routeSections() {
    QList<SettingsSection> all;
    SettingsSection pane;
    pane.id = QStringLiteral("routes-switches");
    pane.title = QStringLiteral("Routes");
    pane.icon = lucide::network;
    pane.hue = QStringLiteral("blue");
    pane.group = QStringLiteral("Network");
    // The whole group of sections made here asks for ownNetwork and a Net; some ask for a
    // switchboard or a certain carrier as well.
    pane.present = [](const SettingsModel &m) { return m.services().ownNetwork && m.services().net; };
    pane.summary = [](const SettingsModel &m) -> std::optional<QString> {
        if (!m.services().net)
            return std::nullopt;
        return networkSummary(*m.services().net);
    };
    pane.pane = [](QWidget *place, SettingsModel &m) { return networkPane(place, m); };
    pane.findable = [](const SettingsModel &) { return QList<std::pair<QString, QString>>{RoutesSummary::findable()}; };
    all << pane;

    // The Direct page: listed with a "p2p" carrier, which this build never has.
    SettingsSection direct;
    direct.id = QStringLiteral("routes-direct");
    direct.title = QStringLiteral("Direct");
    direct.icon = lucide::link2;
    direct.hue = QStringLiteral("blue");
    direct.group = QStringLiteral("Network");
    direct.present = [](const SettingsModel &m) {
        Net *net = m.services().net;
        return m.services().ownNetwork && net && net->switchboard() && net->switchboard()->carrier(QStringLiteral("p2p"));
    };
    direct.pane = [](QWidget *, SettingsModel &m) -> QList<QWidget *> {
        Net *net = m.services().net;
        // The network is tested again, because the pane function does not rely on present having
        // been asked first.
        return net ? routeHead(*net, QStringLiteral("p2p")) : QList<QWidget *>{};
    };
    all << direct;

    SettingsSection relay;
    relay.id = QStringLiteral("routes-relay");
    relay.title = QStringLiteral("Relay server");
    relay.icon = lucide::globe;
    relay.hue = QStringLiteral("blue");
    relay.group = QStringLiteral("Network");
    // Needs the hub carrier itself, so the page is absent while the switchboard is not set up.
    relay.present = [](const SettingsModel &m) {
        Net *net = m.services().net;
        return m.services().ownNetwork && net && net->switchboard() && net->switchboard()->carrier(QStringLiteral("hub"));
    };
    relay.pane = [](QWidget *place, SettingsModel &m) { return network::routesRelayPage(place, m); };
    all << relay;

    SettingsSection check;
    check.id = QStringLiteral("routes-check");
    check.title = QStringLiteral("Checking the relay");
    check.icon = lucide::shieldCheck;
    check.hue = QStringLiteral("blue");
    check.group = QStringLiteral("Network");
    // A switchboard is enough here; no particular carrier is asked for.
    check.present = [](const SettingsModel &m) {
        Net *net = m.services().net;
        return m.services().ownNetwork && net && net->switchboard();
    };
    check.pane = [](QWidget *place, SettingsModel &m) { return network::routesCheckPage(place, m); };
    all << check;

    SettingsSection lately;
    lately.id = QStringLiteral("routes-lately");
    lately.title = QStringLiteral("Lately");
    lately.icon = lucide::rotateCcwClock;
    lately.hue = QStringLiteral("blue");
    lately.group = QStringLiteral("Network");
    lately.present = [](const SettingsModel &m) { return m.services().ownNetwork && m.services().net; };
    lately.pane = [](QWidget *place, SettingsModel &m) { return routesLatelyPage(place, m); };
    all << lately;
    all << routePageSections();
    // Listed in the order of the routes, then the pages about them.
    static const QStringList order{QStringLiteral("routes-switches"), QStringLiteral("routes-relay"),
                                   QStringLiteral("routes-direct"),   QStringLiteral("routes-lan"),
                                   QStringLiteral("routes-sms"),      QStringLiteral("routes-lora"),
                                   QStringLiteral("routes-check"),    QStringLiteral("routes-people"),
                                   QStringLiteral("routes-lately")};
    // An id missing from the order has index -1 and would come before all the others, so a new
    // section's id belongs in the list above. The list is static, which lets the comparison use it
    // without a capture.
    std::stable_sort(all.begin(), all.end(), [](const SettingsSection &a, const SettingsSection &b) {
        return order.indexOf(a.id) < order.indexOf(b.id);
    });
    return all;
}

} // namespace quorvel::routes
