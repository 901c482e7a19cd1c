#pragma once

// The pages of single routes and of the people they reach: whom this device
// can reach and a test message to one of them; the LoRa board, the local
// network's devices and links, and the SMS route.

#include "quorvel_screens/settings/settings_tree.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class Net;
struct NetTest;
struct Peer;
} // namespace quorvel

namespace quorvel::lan {
class LanCarrier;
}

namespace quorvel::routes {

// ---- People

// The toast after a test: its words (the route named by its carrier) and
// whether it is a failure.
struct TestOutcome {
    QString text;
    bool danger = false;
};
TestOutcome testOutcome(const Net &net, const NetTest &result);
// "By Relay server, SMS", "By no route now", or "" before the routes are set up.
QString reachWords(const Net &net, const Peer &peer);
// The route tests offered for a peer: (route or none, label); the first picks none.
QList<std::pair<std::optional<QString>, QString>> testChoices(const Net &net);
// The body of the text invitation.
QString inviteBody();
// "0123abcd 4567ef01": the first 16 characters of the id in two groups.
QString ownIdWords(const QString &id);
// Sends a test and toasts how it went while context is shown.
void runRouteTest(QWidget *context, Net &net, Peer peer, std::optional<QString> only);
QList<QWidget *> routesPeoplePage(QWidget *place, settings_screens::SettingsModel &model);

// ---- LoRa, local network, SMS

// "!00001a2b": a radio node number as the board names it.
QString loraNodeWords(quint32 node);
QString lanFoundWords(int n);
QString lanLinkedWords(int n);

// The board's place, the friends heard by radio and the field to name a
// board; keeps its field and refusal across the page's rebuilds.
class LoraBoardBox : public QWidget {
    Q_OBJECT
public:
    explicit LoraBoardBox(Net *net, QWidget *parent = nullptr);
    static LoraBoardBox *keptIn(QWidget *place, Net *net);
    // Names the board in the field (trimmed; "" removes it).
    void use();
    bool refused() const { return _refused; }
    brisomar::BrisomarInput *field() const { return _field; }

public Q_SLOTS:
    void rebuild();

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    QPointer<Net> _net;
    bool _refused = false;
    bool _hadFocus = false;
    QStringList _found; // board places found nearby; none are looked for here
    QVBoxLayout *_rows = nullptr;
    brisomar::BrisomarInput *_field = nullptr;
    QLabel *_refusedLine = nullptr;
};

QWidget *lanSection(const Net &net, const lan::LanCarrier &lan);
QList<QWidget *> routesLoraPage(QWidget *place, settings_screens::SettingsModel &model);
QList<QWidget *> routesLanPage(QWidget *place, settings_screens::SettingsModel &model);
QList<QWidget *> routesSmsPage(QWidget *place, settings_screens::SettingsModel &model);
// The route list's LoRa row while no board is in use.
QWidget *loraStandIn(const Net &net, std::function<void()> onPress);

// The sections of these pages for the settings tree.
QList<settings_screens::SettingsSection> routePageSections();

} // namespace quorvel::routes
