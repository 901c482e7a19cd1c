#pragma once

// Asks the Marketplace, in the background of the submit screen, whether it
// can take the version being prepared. Checks never overlap: each waits for
// the one before it, and only the newest may call the service and show its
// answer. Destroying the check is the screen going away.

#include "quorvel_messaging/market/market_api.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel::market {

// What the form holds when a check may be due.
struct CheckFacts {
    bool packLoaded = false;
    std::optional<QByteArray> canonical; // the parse's canonical bytes
    bool parseHasErrors = false;
    QString version; // the version field as typed
};

class SubmitCheck {
public:
    // client: the Marketplace client for now; hubIsOther: the hub in use is
    // not one of the network's own.
    SubmitCheck(std::function<MarketApi()> client, std::function<bool()> hubIsOther);
    ~SubmitCheck();
    SubmitCheck(const SubmitCheck &) = delete;
    SubmitCheck &operator=(const SubmitCheck &) = delete;

    // Completes when this check is answered, or found not due.
    QCoro::Task<void> maybeCheck(CheckFacts facts, bool forced = false);
    // A new pack: nothing checked yet.
    void reset();

    bool checking() const { return _checking; }
    bool ok() const { return _ok; }
    bool unreachable() const { return _unreachable; }
    const std::optional<MarketError> &error() const { return _error; }
    // Calls that reached the service since start.
    int asked() const { return _asked; }

    std::function<void()> onChange;

private:
    void _changed() const;

    std::function<MarketApi()> _client;
    std::function<bool()> _hubIsOther;
    bool _checking = false;
    bool _ok = false;
    bool _unreachable = false;
    std::optional<MarketError> _error;
    std::optional<QString> _lastVersion;
    std::optional<QString> _lastDigest;
    bool _lastFoundBad = false;
    quint64 _generation = 0;
    int _asked = 0;
    std::shared_ptr<stelvane::Pending<bool>> _chain;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel::market
