#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <optional>

namespace quorvel::relay {
class HubSocket;
}

namespace quorvel::relay::fed {

// Checks and paces the relay's own dials to other relays.
class DialGuard {
public:
    enum class Kind { own, retry };
    static constexpr int kMostPerMinute = 30;

    // Why an address may not be dialled at all, or none.
    static std::optional<QString> shape(const QString &address);
    // Counts one dial of this kind against the minute's budget; false when spent.
    bool take(Kind kind, qint64 nowMs);
    // Dials the address; the open socket is the caller's. Throws on failure.
    QCoro::Task<HubSocket *> dial(QString address, QObject *parent);

private:
    qint64 _windowAt = -1;
    int _used = 0;
};

} // namespace quorvel::relay::fed
