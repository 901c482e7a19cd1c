#pragma once

// The client of the network's relay rewards service: who earns now, the
// rules of pay, and claiming a relay for the signed-in account.

#include "quorvel_messaging/net/app_http.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class RewardsError : public stelvane::UserError {
public:
    using UserError::UserError;
};

struct RewardRules {
    qint64 daily = 20;
    qint64 perStep = 1;
    qint64 step = 10485760;
    qint64 most = 200;
    double up = 0.9;
};

struct RewardedRelay {
    QString host;
    bool linked = false;
    qint64 probes = 0, up = 0, bytes = 0, paid = 0;
};

struct RewardsList {
    std::vector<RewardedRelay> relays;
    RewardRules rules;
};

struct RewardsClaim {
    QString host, relay;
};

class RelayRewards {
public:
    static constexpr qint64 mostAnswerBytes = 262144;
    using Http = std::function<QCoro::Task<AppHttpAnswer>(AppHttpAsk)>;

    static QUrl rewardsBase();
    // http carries the asks, through the client's way out (appHttpVia).
    RelayRewards(QUrl base, Http http);

    // Fails with RewardsError, or with a reading error (a UserError) for a
    // list of the wrong shape.
    QCoro::Task<RewardsList> list();
    QCoro::Task<RewardsClaim> claim(QString address, std::shared_ptr<stelvane::crypto::NetSigner> signer);

    // The labelled text the signer signs.
    static QByteArray signedText(const QString &path, qint64 time, const QByteArray &body);
    static RewardsList readList(const stelvane::Json &answer);

private:
    QCoro::Task<stelvane::Json> _call(AppHttpAsk ask);

    QUrl _base;
    Http _http;
    qint64 _lastTime = 0;
};

} // namespace quorvel
