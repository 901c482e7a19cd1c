#pragma once

// The signed records by which members lend relay servers to a circle: an
// offer by the relay's runner, a grant by an owner or admin, a withdrawal
// by either; signed over their canonical JSON.

#include "quorvel_messaging/net/relay_address.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class CircleManifest;

class RelayCanon {
public:
    static constexpr qint64 grantLifeMs = 7776000000LL; // 90 days

    static QByteArray canonical(const stelvane::Json &record);
    static QCoro::Task<stelvane::Json> sign(stelvane::Json record, std::shared_ptr<stelvane::crypto::NetSigner> signer);
    static bool checks(const stelvane::Json &record);
    static bool isName(const QString &text);
    static bool isAddr(const QString &address, const QString &relay);
    static bool isNode(const QString &text);
    static QString rosterOf(const CircleManifest &manifest);
    static bool rosterNames(const QString &roster, const QString &by, const QString &owner);
};

struct CircleRelayOffer {
    QString relay, addr;
    std::optional<QString> direct;
    qint64 disk = 0, up = 0, down = 0;
    QString by;
    qint64 at = 0;
    stelvane::Json wire;
    static std::optional<CircleRelayOffer> of(const stelvane::Json &m);
};

struct CircleRelayGrant {
    QString relay, addr, owner;
    std::optional<QString> direct;
    qint64 disk = 0, up = 0, down = 0;
    qint64 until = 0;
    QString by, roster;
    stelvane::Json wire;
    qint64 start() const { return until - RelayCanon::grantLifeMs; }
    static std::optional<CircleRelayGrant> of(const stelvane::Json &m);
};

struct CircleRelayWithdraw {
    QString by;
    qint64 at = 0;
    stelvane::Json wire;
    static std::optional<CircleRelayWithdraw> of(const stelvane::Json &m);
};

} // namespace quorvel
