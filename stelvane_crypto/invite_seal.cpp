/*
 * Turns typed phone numbers into E.164 form and seals an invite's JSON under a key stretched from
 * such a number. inviteNumber runs tidyNumber and then numberFits. sealInvite draws a salt, makes
 * the key with sealKey and packs the result as base64 text, and sealInvites does this for a batch.
 * The number's text goes into the keys byte for byte, so the same number spelled differently gives
 * another key.
 */
#include "stelvane_crypto/invite_seal.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace stelvane::crypto {

QString InviteSeal::inviteText(const QString &link, const QString &inviterName, const QString &placeName) {
    const QString name = inviterName.trimmed();
    // One arg call fills all the places at once, so a "%1" inside a name stays as typed.
    if (!name.isEmpty())
        return QStringLiteral("%1 invited you to join %2 on Stelvane: %3").arg(name, placeName, link);
    return QStringLiteral("You're invited to join %1 on Stelvane: %2").arg(placeName, link);
}

// "(212) 555-0100" has ten digits and becomes "+12125550100"; eleven digits starting with 1 just
// gain the "+". Other lengths come back as bare digits, which numberFits then refuses for want of
// a "+".
QString InviteSeal::tidyNumber(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 ().\\-]+\\z"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return {};
    QString digits;
    for (const QChar ch : t)
        if (ch.isDigit())
            digits.append(ch);
    if (t.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + digits;
    if (digits.size() == 10)
        return QStringLiteral("+1") + digits;
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
        return QLatin1Char('+') + digits;
    return digits;
}

bool InviteSeal::numberFits(const QString &text) {
    static const QRegularExpression e164(QStringLiteral("^\\+[1-9][0-9]{7,14}\\z"));
    static const QRegularExpression nanp(QStringLiteral("^\\+1[2-9][0-9]{9}\\z"));
    if (!e164.match(text).hasMatch())
        return false;
    // "+10125550100" has the E.164 shape but fails here, since the digit after +1 must be 2 to 9.
    return !text.startsWith(QLatin1String("+1")) || nanp.match(text).hasMatch();
}

std::optional<QString> InviteSeal::inviteNumber(const QString &text) {
    const QString n = tidyNumber(text);
    if (!numberFits(n))
        return std::nullopt;
    return n;
}

QByteArray InviteSeal::scrypt(const QByteArray &password, const QByteArray &salt, quint64 n, quint64 r, quint64 p,
                              int length) {
    QByteArray out(length, '\0');
    // Room for the 128·r·(n + p) bytes scrypt works in, and some over.
    const uint64_t maxMem = 128 * r * (n + p) + (1u << 20);
    // OpenSSL refuses work above maxMem. With n = 16384, r = 8 and p = 1 the limit comes to
    // 17,826,816 bytes.
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()), n, r, p, maxMem,
                       reinterpret_cast<unsigned char *>(out.data()), size_t(length)) != 1)
        throw CryptoError(QStringLiteral("The invite key could not be made."));
    return out;
}

QByteArray InviteSeal::sealKey(const QString &number, const QByteArray &salt) {
    const QByteArray stretched = scrypt((QStringLiteral("quorvel-invite v2|") + number).toUtf8(), salt, 16384, 8, 1, 32);
    return NetCrypto::derive(stretched, QStringLiteral("invite seal"));
}

// No salt goes in, so a number has the same tag key every time, unlike its seal key.
QByteArray InviteSeal::tagKey(const QString &number) {
    return NetCrypto::derive(NetCrypto::sha256((QStringLiteral("quorvel-invite v1|") + number).toUtf8()),
                             QStringLiteral("invite seal"));
}

QString InviteSeal::sealInvite(const QString &number, const Json &waitingInvite,
                               const std::optional<QByteArray> &publicKey,
                               const std::optional<QByteArray> &signature) {
    Json body = waitingInvite.is_object() ? waitingInvite : Json::object();
    // A key without its signature, or the reverse, is left out. body is a copy, so waitingInvite
    // stays unchanged.
    if (publicKey && signature) {
        body["pk"] = publicKey->toBase64().toStdString();
        body["sig"] = signature->toBase64().toStdString();
    }
    const QByteArray salt = NetCrypto::randomBytes(16);
    // Layout before base64: the byte 2, the 16 salt bytes, then the sealed JSON. The salt travels
    // in the open because the opener needs it to make the same key.
    QByteArray out(1, char(2));
    out += salt;
    out += NetCrypto::seal(sealKey(number, salt), dumpJson(body));
    return QString::fromLatin1(out.toBase64());
}

QCoro::Task<QStringList> InviteSeal::sealInvites(std::vector<InviteTarget> targets, Json waitingInvite) {
    auto job = [targets = std::move(targets), invite = std::move(waitingInvite)] {
        QStringList sealed;
        for (const auto &t : targets)
            sealed << sealInvite(t.number, invite, t.publicKey, t.signature);
        return sealed;
    };
    auto task = runAside(std::move(job)); // a named job: see passwordKeyAway
    co_return co_await std::move(task);
}

} // namespace stelvane::crypto
