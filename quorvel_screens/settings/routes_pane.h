#pragma once

// The "Routes" settings: the shared frame of a route (its row, state line
// and icon, and the head of its page), the summary card with its route
// marks, the pane, the one-line summary beside the "Routes" entry and the
// route sections of the settings tree.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {
struct RelayWebSources;
class Carrier;
class Groups;
class Net;
struct Peer;
struct RouteUse;
} // namespace quorvel

namespace quorvel::routes {

// ---- The route frame

// "Off", "Waiting until there is someone to reach", "Connecting…", "Ready",
// or the carrier's problem ("Not working now" without one).
QString routeLine(const Carrier &carrier, bool someoneToReach, bool switchedOff, bool networkOn);
// The icon of a route id; `network` for any other.
const stelvane::icons::LucideIcon &routeIcon(const QString &id);
// One carrier's row, keyed prefix + id, with its switch; onPress, when
// given, opens something from the whole row. The switchboard must exist.
QWidget *routeRow(Net &net, Carrier &carrier, const QString &keyed = QStringLiteral("route-"),
                  std::function<void()> onPress = {});
// What opens a route's page: a section with the carrier's about text and
// its row keyed "route-page-"; empty before the network started or without
// a carrier under the id.
QList<QWidget *> routeHead(Net &net, const QString &id);

// ---- Words shared by the network screens

// How long ago, from two times in milliseconds: "just now" (a time to come
// too), minutes, hours, and days from two days on.
QString agoWords(qint64 thenMillis, qint64 nowMillis);
// The same to the present, with no day form.
QString agoFromNow(qint64 atMillis, qint64 nowMillis);

struct PeerGroup {
    QString title;
    QStringList memberIds;
    bool gone = false;
};
// The name to show for a peer: its name, its address, the group it is in,
// or its id cut to 8 characters.
QString peerLabel(const Peer &peer, const QList<PeerGroup> &groups = {});

// ---- Routes used lately

// "Relay server", "Direct", "SMS", "Local network"; any other id as it is.
QString routeDisplayName(const QString &id);
// The route of a use: where it last came from, unless the last sending is
// as late or later.
QString routeOfUse(const RouteUse &use);
// "Last sent by SMS, 5 min ago; nothing has come lately."
QString routeUseWords(const RouteUse &use, qint64 nowMillis);
// A group's members by route, then how many had nothing lately.
QString groupRouteWords(const QList<std::pair<QString, std::optional<RouteUse>>> &pairs);
// The title of a use row: "Your other devices" for this device's own id,
// a known peer's label, else the id cut to 8 characters.
QString usedName(const Net &net, const QString &id, const QList<PeerGroup> &groups = {});
// The groups as the labels and use rows see them.
QList<PeerGroup> peerGroupsOf(const Groups *groups);
// "Which route each conversation is on": at most 20 rows, newest first.
QWidget *routesUsedSection(const Net &net, const Groups *groups);
// The Lately page: the newest events, then the routes used.
QList<QWidget *> routesLatelyPage(QWidget *place, settings_screens::SettingsModel &model);

// ---- The summary card

enum class RouteMarkState { ready, coming, trouble, off };

struct RouteMark {
    QString id;
    QString name;
    RouteMarkState state = RouteMarkState::off;
};

// One mark per listed carrier in preference order; none before the start.
QList<RouteMark> routeMarks(const Net &net);
// "Not set up", "Off", "Connected", "Connecting…" or "Not connected".
QString routesStateWords(const Net &net);
// The line beside the "Routes" entry: "Not set up", "Off", "Nobody to reach
// yet", or "<people> · <routes> ready" counting carriers that are up and
// not switched off.
QString networkSummary(const Net &net);
// The settings section of a route's page, or none.
std::optional<QString> routePageOf(const QString &id);
QString routesFooter(bool hasLocalNetwork);

// The card at the top of the pane; rebuilt on each change of the network.
class RoutesSummary : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    // tiles: the world map's archive; none: the coastline alone.
    explicit RoutesSummary(Net *net, world_map::WorldTiles *tiles = nullptr, QWidget *parent = nullptr);
    // sources: what the card's relay map shows (the relays' states, the
    // added and the circles' relays) besides the network and the archive.
    RoutesSummary(const RelayWebSources &sources, QWidget *parent = nullptr);
    static constexpr int kMapBehindFrom = 560;
    // What the settings search finds the card by: its title and words.
    static std::pair<QString, QString> findable();
    bool live() const { return _live; }
    bool mapBehind() const { return _mapBehind; }
    QString spoken() const { return _spoken; }

public Q_SLOTS:
    void rebuild();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _placeMap();
    void applyTokens(const brisomar::Tokens &t) override;
    QPointer<Net> _net;
    bool _live = false;
    bool _mapBehind = false;
    QString _spoken;
    QWidget *_content = nullptr;
    QWidget *_map = nullptr;
};

// The pane's parts: the card, the routes section, the links.
QList<QWidget *> networkPane(QWidget *place, settings_screens::SettingsModel &model);
// Opens a settings section listed on this device over the place's
// navigator; nothing when it is not listed.
void openRoutesPage(QWidget *context, settings_screens::SettingsModel &model, const QString &sectionId);

// The route sections of the settings tree.
QList<settings_screens::SettingsSection> routeSections();

} // namespace quorvel::routes
