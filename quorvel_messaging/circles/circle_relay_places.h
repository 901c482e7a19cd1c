#pragma once

#include "quorvel_messaging/net/watched_refresh.h"

// Where the relays granted to the user's circles are, for the relay map:
// each checked once a minute while someone watches.

#include "quorvel_messaging/net/relay_choice.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Circles;

struct GrantedRelay {
    QString addr;
    QString circle; // the circle's name
    QString name;   // the relay's name as granted
};

struct CircleRelayPlace {
    QString name;
    QString circle;
    RelayPlace place;
    bool answers = false;
    std::optional<qint64> ms;
    QDateTime checkedAt;
};

class CircleRelayPlaces : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 everyMs = 60000;
    using Check = std::function<QCoro::Task<RelayCheck>(QString address)>;

    CircleRelayPlaces(std::function<std::vector<GrantedRelay>()> granted, Check check, QObject *parent = nullptr);
    ~CircleRelayPlaces() override;

    // The relays granted to the given circles, one per relay name.
    static std::vector<GrantedRelay> grantedNow(Circles &circles);
    QCoro::Task<void> refresh();
    // The kept entries whose relay is still granted.
    std::vector<CircleRelayPlace> placed() const;
    // Every kept entry, granted or not.
    const std::vector<CircleRelayPlace> &kept() const { return _places; }

    void addListener();
    void removeListener();
    bool watched() const { return _watch.watched(); }

Q_SIGNALS:
    void changed();

private:
    std::function<std::vector<GrantedRelay>()> _granted;
    Check _check;
    WatchedRefresh _watch{this, everyMs, [this] {
        auto t = refresh();
        Q_UNUSED(t);
    }};
    bool _refreshing = false;
    std::vector<CircleRelayPlace> _places; // insertion order, one per name
};

} // namespace quorvel
