#pragma once

// The parts of the "Host Relay" page beside the hosting pane: the separate
// relay app, the relays of the user's other devices with their pairing page
// and their own pages, and the public share's rows.

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/public_share.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_screens/relay_host/host_pane.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::relay_host {

class InkButton;
class RelayHost;
class RemoteRelay;

namespace remote_relay_ui {
// The app's page with a title and a scrolling body of the sections;
// without back, the first page of a pane.
QWidget *page(const QString &title, QList<QWidget *> sections, bool back = true);
// The known sentences translated; a relay's own words as they came.
QString said(const QString &text);
} // namespace remote_relay_ui

// Points to the separate relay server program: "On a server" opens its
// documentation page. The way back from the relay app is on the dashboard.
class StelvaneRelaySection : public QWidget {
    Q_OBJECT
public:
    // openLink opens an address outside the app; the desktop's when none.
    explicit StelvaneRelaySection(RelayHost *host, std::function<void(QUrl)> openLink = {}, QWidget *parent = nullptr);
    // Starts the separate relay app when this device has it; nothing
    // otherwise, and every failure is ignored.
    static QCoro::Task<void> openApp();
    // The program that starts it here, empty when there is none.
    static QString appProgram();
    // The documentation page on running a relay on a server.
    static QUrl serverDocs();
    void rebuild();

private:
    QCoro::Task<void> _link(QUrl url);
    QPointer<RelayHost> _host;
    std::function<void(QUrl)> _openLink;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
};

// "Other devices": one row per paired relay, and the way to pair another.
class RemoteRelaysSection : public QWidget {
    Q_OBJECT
public:
    RemoteRelaysSection(RemoteRelays *relays, HostRelayPane::CirclesNow circles, Circles *offering = nullptr,
                        QWidget *parent = nullptr);
    void rebuild();

private:
    QPointer<RemoteRelays> _relays;
    HostRelayPane::CirclesNow _circles;
    // The circles whose offers of relay the relay's pane shows; none: no offers.
    QPointer<Circles> _offering;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
};

class RemoteRelayPairPage : public QWidget {
    Q_OBJECT
public:
    RemoteRelayPairPage(RemoteRelays *relays, HostRelayPane::CirclesNow circles, Circles *offering = nullptr,
                        QWidget *parent = nullptr);
    bool busy() const { return _busy; }
    const std::optional<QString> &problem() const { return _problem; }
    // Pairs with the code typed.
    void pair();

private:
    static QCoro::Task<void> pairNow(QPointer<RemoteRelayPairPage> self, QString code);
    void rebuild();

    QPointer<RemoteRelays> _relays;
    HostRelayPane::CirclesNow _circles;
    // The circles whose offers of relay the relay's pane shows; none: no offers.
    QPointer<Circles> _offering;
    brisomar::BrisomarInput *_code;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    bool _busy = false;
    std::optional<QString> _problem;
};

// One paired relay: the hosting pane once it has answered, and the way to
// stop managing it. Its RemoteRelay lives as long as the page.
class RemoteRelayPage : public QWidget {
    Q_OBJECT
public:
    RemoteRelayPage(RemoteRelays *relays, PairedRelay paired, HostRelayPane::CirclesNow circles,
                    Circles *offering = nullptr, QWidget *parent = nullptr);
    ~RemoteRelayPage() override;
    RemoteRelay *relay() const { return _relay.get(); }

private:
    void rebuildTop();
    QPointer<RemoteRelays> _relays;
    PairedRelay _paired;
    HostRelayPane::CirclesNow _circles;
    // The circles whose offers of relay the relay's pane shows; none: no offers.
    QPointer<Circles> _offering;
    std::unique_ptr<RemoteRelay> _relay;
    QVBoxLayout *_top;
    QPointer<QWidget> _current;
    QPointer<HostRelayPane> _pane;
};

namespace host_relay_public {
// The section "Everyone on Stelvane"; nothing while hosting is off.
QList<QWidget *> publicShareSections(RelayHost *host);
QWidget *publicShareRow(bool on, std::function<void(bool)> onChanged);
QString publicShareState(const PublicShareView &view);
QString waitWords(qint64 ms);
QString sizeText(qint64 bytes);
} // namespace host_relay_public

// The line that shows how the public share stands.
class PublicShareLine : public kit::SettingRow {
    Q_OBJECT
public:
    explicit PublicShareLine(const PublicShareView &view, QWidget *parent = nullptr);
};

} // namespace quorvel::relay_host
