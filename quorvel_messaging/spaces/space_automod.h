/*
 * Declares a value type that carries automod rules together with a version, signer fields, a
 * signature and an epoch with an optional signature of its own. A record holds neither its room
 * nor a Roster, so the signature and trust checks take both from the caller.
 */
#pragma once

// A space's own automod rules: a signed, versioned record that managers
// make, with the owner's epochs above the versions.

#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/spaces/roster.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

struct SpaceAutomod {
    static constexpr qint64 most = 9007199254740991LL;

    AutomodRules rules;
    qint64 version = 1;
    QString by;
    QString key;
    QString sig;
    qint64 epoch = 0;
    std::optional<QString> epochSig;

    static std::optional<SpaceAutomod> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    QByteArray signedBytes(const QString &room) const;
    static QByteArray epochMessage(const QString &ownerKey, const QString &room, qint64 epoch);
    bool signedIn(const QString &room, const Roster &roster) const;
    bool trustedFor(const QString &room, const Roster &roster) const;
    bool newerThan(const std::optional<SpaceAutomod> &other) const;
    using Sign = std::function<QCoro::Task<QByteArray>(QByteArray)>;
    // The parameters come by value because a coroutine may suspend: its frame then owns them,
    // whereas references could outlive the caller's objects.
    static QCoro::Task<std::optional<SpaceAutomod>> next(QString room, AutomodRules rules,
                                                         std::optional<SpaceAutomod> current, QString signerId,
                                                         qint64 now, bool newEpoch, QByteArray key, Sign sign);
    // Memberwise, so equal rules under different signatures compare unequal.
    bool operator==(const SpaceAutomod &) const = default;
};

} // namespace quorvel
