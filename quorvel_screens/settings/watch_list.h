#pragma once

// The handles the user watches for on one identity-proof network: who is
// here already, a field that takes more, and a sheet to open a handle's
// profile or stop watching.

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quorvel::network {

// What the screen reads and does; of() takes them from the profile.
struct WatchListSources {
    std::function<std::vector<Watched>()> watched;
    std::function<std::vector<Joined>()> joined;
    std::function<void(const Watched &)> remove;
    // Watches for the handles typed (network, text); how many were new.
    std::function<int(const QString &network, const QString &typed)> add;
    // Opens an address outside the app.
    std::function<void(const QString &url)> openLink;
    // Notifies changed() when the lists change.
    QPointer<QObject> notifier;

    static WatchListSources of(Me &me, Sms *phone);
};

class WatchListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostRows = 400;
    WatchListScreen(me::Network network, WatchListSources sources, QWidget *parent = nullptr);
    // The title: the network's name and how many handles are watched there.
    QString title() const;
    // The choices for a handle, as the sheet offers them.
    QList<std::pair<QString, std::function<void()>>> choicesFor(const QString &handle) const;

public Q_SLOTS:
    void rebuild();

private:
    void _press(const QString &handle);
    me::Network _network;
    WatchListSources _s;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _current;
};

} // namespace quorvel::network
