#pragma once

// When the device lives on the official relays and none of them answers,
// circles with relays granted to them may go on over those; as soon as an
// official relay answers again the device moves back.

#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_seat.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class AppState;
class Circle;

struct OnCircleRelays {
    QString circle, name, from, to, via, host;

    static std::optional<OnCircleRelays> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    bool operator==(const OnCircleRelays &) const = default;
};

// One relay a circle may go on over.
struct CircleFallbackRelay {
    QString to; // the relay's address
    QString via;
    QString host;
};

// One planned move of a circle onto one of its relays.
struct CircleFallbackPlan {
    QString circle, name;
    CircleFallbackRelay relay;
};

class CircleFallback : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 everyMs = 10000;
    static constexpr qint64 silentForMs = 30000;

    CircleFallback(RelaySeat seat, OfficialRelays *relays, QObject *parent = nullptr);
    ~CircleFallback() override;

    // Once: restores the record and looks every 10 s (unless timed is off).
    void start(AppState *state, std::function<bool()> busy, bool timed = true);
    void restore(AppState *state);
    // One look: the relay address moved to, or none.
    QCoro::Task<std::optional<QString>> look();
    QCoro::Task<std::vector<CircleFallbackPlan>> plans();
    const std::optional<OnCircleRelays> &onCircle() const { return _onCircle; }
    bool started() const { return _state != nullptr; }

    // The relays to try for a circle; none unless something supplies them.
    std::function<std::vector<CircleFallbackRelay>(const Circle &)> relaysOf;
    // The user's circles; none until start-up hands the client's circles.
    std::function<std::vector<Circle>()> circles;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<QStringList>> _answering();
    QCoro::Task<std::optional<QString>> _away();
    QCoro::Task<QString> _back(OnCircleRelays record, QStringList answering);
    QCoro::Task<void> _move(QString address);
    void _keep(std::optional<OnCircleRelays> record);
    bool _isBusy() const;

    RelaySeat _seat;
    QPointer<OfficialRelays> _relays;
    QPointer<AppState> _state;
    std::function<bool()> _busy;
    bool _looking = false;
    std::optional<qint64> _awaySince; // monotonic ms
    QSet<QString> _tried;
    std::optional<OnCircleRelays> _onCircle;
    std::unique_ptr<stelvane::Timer> _timer;
};

} // namespace quorvel
