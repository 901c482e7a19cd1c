#pragma once

#include "quorvel_messaging/net/carrier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::crypto {
class FsStore;
}
namespace stelvane::web {
class Latch;
}

namespace quorvel {

// The routes last used with each peer, in order (oldest use first).
using RouteUses = std::vector<std::pair<QString, RouteUse>>;

// Keeps the routes used lately across restarts: written a few seconds after
// a change, a week of it, read back for the same account only.
class RoutesKept : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 delayMs = 8000;
    static constexpr qint64 weekMs = 604800000LL;
    static constexpr qint64 dayMs = 86400000LL;
    static constexpr int mostPeers = 200;

    RoutesKept(std::shared_ptr<stelvane::crypto::FsStore> store, QString me, QObject *parent = nullptr);
    ~RoutesKept() override;

    QCoro::Task<RouteUses> read();
    // The record changed; the writer gives the current one when the write runs.
    void changed(std::function<RouteUses()> writer);
    // Completes when the pending record, if any, is written.
    QCoro::Task<> flush();
    QCoro::Task<> wipe();
    static QCoro::Task<> forget(std::shared_ptr<stelvane::crypto::FsStore> store);
    bool waiting() const;

private:
    QCoro::Task<> _write(std::shared_ptr<stelvane::web::Latch> before, std::shared_ptr<stelvane::web::Latch> done,
                         std::function<RouteUses()> writer);

    std::shared_ptr<stelvane::crypto::FsStore> _store;
    QString _me;
    std::function<RouteUses()> _writer;
    stelvane::Timer *_timer = nullptr;
    bool _wiped = false;
    std::shared_ptr<stelvane::web::Latch> _chain;
};

} // namespace quorvel
