#pragma once

// While the user is on an official relay and has not chosen one by hand,
// the device moves itself to the official relay that answers fastest.

#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_seat.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quorvel {

class ChoiceStore;

class AutoRelay : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 firstAfterMs = 8000;
    static constexpr qint64 everyMs = 900000;

    explicit AutoRelay(RelaySeat seat, OfficialRelays *relays, QObject *parent = nullptr);
    ~AutoRelay() override;

    // Once: the first look 8 s later, then one every 15 minutes.
    void start(ChoiceStore *state, std::function<bool()> held);
    bool started() const { return _started; }
    // Gives the official relay moved to, or none.
    QCoro::Task<std::optional<OfficialRelay>> look();
    bool busy() const { return _busy; }

    static bool onIn(const ChoiceStore *state);
    static std::optional<OfficialRelay> fasterRelay(
        const QString &current, const std::function<std::optional<RelayStatus>(const OfficialRelay &)> &statusOf);

private:
    bool _may() const;

    RelaySeat _seat;
    QPointer<OfficialRelays> _relays;
    QPointer<ChoiceStore> _state;
    bool _started = false;
    std::function<bool()> _held;
    bool _busy = false;
    std::unique_ptr<stelvane::Timer> _first;
    std::unique_ptr<stelvane::Timer> _every;
};

} // namespace quorvel
