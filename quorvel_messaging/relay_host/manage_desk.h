#pragma once

// The hosted relay's side of management: it answers the signed requests
// addressed to it that arrive as "relay-manage" messages on its own door,
// pairs a manager that proves it holds the code this relay showed, and signs
// its answers with the relay's key.
//
// The managers' keys are kept owner-only in "managers.json" of the relay
// folder; the pairing code lives only in memory and is never logged.

#include "quorvel_messaging/relay_host/hosting_records.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace quorvel::relay_host {

class RelayHost;

class ManageDesk {
public:
    static constexpr qint64 kSkewMs = 300000;
    static constexpr qint64 kSeenMs = 600000;
    static constexpr qint64 kCodeLifeMs = 600000;
    static constexpr int kMostSeen = 10000;

    ManageDesk(RelayHost *host, QString folder);

    // The answer to a message the relay's door heard; none when it is not a
    // manage message.
    std::optional<nlohmann::ordered_json> said(const nlohmann::ordered_json &message);

    // A fresh pairing code (12 characters), in force for 10 minutes or one
    // pairing; the relay shows it to its user.
    QString newCode();
    // The pairing link of a code: "quorvelmsg://relay-pair?r=…&c=…" with the
    // relay address it is reached through, when given.
    QString pairingLink(const QString &code, const QString &via) const;
    QStringList managers() const;
    // The drives told in "stats" answers, listed anew after each answer.
    void keepDrives(std::vector<DriveChoice> drives) { _drives = std::move(drives); _listing = false; }

private:
    nlohmann::ordered_json _answer(const nlohmann::ordered_json &request, const QString &relay);
    std::optional<QString> _refusal(const nlohmann::ordered_json &request, const QString &relay);
    nlohmann::ordered_json _do(const QString &op, const nlohmann::ordered_json &body, const QString &key,
                               bool &ok, QString &err);
    void _addManager(const QString &key);
    QString _managersFile() const;

    RelayHost *_host;
    QString _folder;
    QString _code;
    qint64 _codeUntil = 0;
    QHash<QString, qint64> _seen;
    std::vector<DriveChoice> _drives;
    bool _listing = false;
};

} // namespace quorvel::relay_host
