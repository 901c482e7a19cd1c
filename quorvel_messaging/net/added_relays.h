#pragma once

#include "quorvel_messaging/net/watched_refresh.h"

// The short list of relays other people run that the user keeps, with the
// last check of each while someone watches.

#include "quorvel_messaging/net/relay_choice.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

struct AddedRelayStatus {
    bool answers = false;
    std::optional<qint64> ms;
    bool linked = false;
    QDateTime checkedAt;
    std::optional<RelayPlace> place;
};

struct PlacedRelay {
    RelayPlace place;
    QString url;
};

class AddedRelays : public QObject {
    Q_OBJECT
public:
    static constexpr int most = 20;
    static constexpr qint64 everyMs = 30000;

    using Check = std::function<QCoro::Task<RelayCheck>(QString address)>;

    AddedRelays(std::function<QString()> readList, std::function<void(const QString &)> writeList, Check check,
                QObject *parent = nullptr);
    ~AddedRelays() override;

    QStringList urls() const;
    std::vector<PlacedRelay> placed() const;
    std::optional<AddedRelayStatus> statusOf(const QString &url) const;
    // None: the address is listed (newly or already); else the problem.
    QCoro::Task<std::optional<QString>> add(QString address);
    void remove(const QString &address);
    QCoro::Task<void> refresh();
    static QString hostOf(const QString &address);

    void addListener();
    void removeListener();
    bool watched() const { return _watch.watched(); }

Q_SIGNALS:
    void changed();

private:
    void _keep(const QStringList &list);

    std::function<QString()> _readList;
    std::function<void(const QString &)> _writeList;
    Check _check;
    WatchedRefresh _watch{this, everyMs, [this] {
        auto t = refresh();
        Q_UNUSED(t);
    }};
    bool _refreshing = false;
    std::vector<std::pair<QString, AddedRelayStatus>> _statuses; // insertion order
};

} // namespace quorvel
