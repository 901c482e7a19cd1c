#pragma once

// A decider's signed consent that lets one version of a held message through.

#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

struct AutomodApproval {
    QString message;
    qint64 edited = 0;
    QString by;
    QString key;
    QString hash;
    QString sig;

    static std::optional<AutomodApproval> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    QByteArray signedBytes(const QString &room) const;
    // The key's id is `by` and the signature holds for the room.
    bool signedIn(const QString &room) const;
    // It was given for this version: an edit time no later, the same words.
    bool covers(qint64 editedAt, const QString &text) const;
    static QCoro::Task<AutomodApproval> sign(QString room, QString message, qint64 edited, QString hash, QString by,
                                             QByteArray publicKey,
                                             std::function<QCoro::Task<QByteArray>(QByteArray)> signer);
    bool operator==(const AutomodApproval &) const = default;
};

struct HeldMessage {
    HangoutMessage message;
    AutomodVerdict verdict;
};

} // namespace quorvel
