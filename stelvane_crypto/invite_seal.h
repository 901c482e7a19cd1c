#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace stelvane::crypto {

// One person to leave a sealed invite for: the number in E.164 form and,
// when the inviter signed, its public key and signature.
struct InviteTarget {
    QString number;
    std::optional<QByteArray> publicKey;
    std::optional<QByteArray> signature;
};

// Invitations sent to a phone number: the text to send, and sealed invites
// that open with a key made from the number.
class InviteSeal {
public:
    static QString inviteText(const QString &link, const QString &inviterName, const QString &placeName);
    // "+" and digits, or none when the text is no usable number.
    static std::optional<QString> inviteNumber(const QString &text);

    static QByteArray sealKey(const QString &number, const QByteArray &salt);
    static QByteArray tagKey(const QString &number);
    // scrypt (RFC 7914) as the invite key uses it.
    static QByteArray scrypt(const QByteArray &password, const QByteArray &salt, quint64 n, quint64 r, quint64 p,
                             int length);

    // waitingInvite is the invite's own JSON (v, k, l, n, by). A fresh salt
    // and nonce every call.
    static QString sealInvite(const QString &number, const Json &waitingInvite,
                              const std::optional<QByteArray> &publicKey, const std::optional<QByteArray> &signature);
    // The whole batch is sealed on a worker, in the targets' order.
    static QCoro::Task<QStringList> sealInvites(std::vector<InviteTarget> targets, Json waitingInvite);

    // Number helpers of the phone screens, as invites need them.
    static QString tidyNumber(const QString &text);
    static bool numberFits(const QString &text);
};

} // namespace stelvane::crypto
