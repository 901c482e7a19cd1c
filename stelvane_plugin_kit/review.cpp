/*
 * Builds the exact texts that reviewers sign, signs them, and checks the resulting records.
 * Signing and checking go through the same functions for these words, so a change to one of the
 * texts makes existing signatures of that kind fail. The verify methods test the cheap conditions
 * first, such as version and key list, and end in signedBy(), which decodes key and signature
 * strictly. Which keys count is decided by the caller's lists, or by builtInKeys() where a default
 * applies.
 */
#include "stelvane_plugin_kit/review.h"

#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#ifndef STELVANE_REVIEW_KEY
#define STELVANE_REVIEW_KEY "A+CIwMCY/XiE+yusgvqtuP9z5252WRrX6NPXryi45VhD"
#endif

namespace stelvane::plugin_kit {

using crypto::NetCrypto;

namespace {

std::optional<QByteArray> strictBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text would decode without an error to no bytes, so it is refused by itself.
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return *decoded;
}

// Text that a reason may hold: no control or invisible characters.
bool plainText(const QString &text)
{
    for (QChar c : text) {
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line
            || cat == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

} // namespace

QString Review::approvalWords(const QString &plugin, const QString &version, const QString &sha256)
{
    // The first line names the kind of record, so a signature for an approval can't pass as one
    // for a revocation or retirement. The hash is lower-cased here, while revocationWords() takes
    // it as given.
    return QStringLiteral("quorvel-market approve v1\n") + plugin + u'\n' + version + u'\n' + sha256.toLower();
}

QString Review::revocationWords(const QString &plugin, const QString &sha256, qint64 at, const QString &why)
{
    return QStringLiteral("quorvel-market revoke v1\n") + plugin + u'\n' + sha256 + u'\n' + QString::number(at) + u'\n'
           + why;
}

QString Review::retirementWords(const QString &key)
{
    return QStringLiteral("quorvel-market retire v1\n") + key;
}

const QStringList &Review::builtInKeys()
{
    static const QStringList keys = {QStringLiteral(STELVANE_REVIEW_KEY)};
    return keys;
}

bool Review::isReviewKey(const QByteArray &publicKey, const QSet<QString> &retired, const QStringList &trusted)
{
    // Keys are compared as base64 text, so the lists must hold the same form that toBase64()
    // gives.
    const QString b64 = QString::fromLatin1(publicKey.toBase64());
    return trusted.contains(b64) && !retired.contains(b64);
}

bool Review::signedBy(const QString &key, const QString &words, const QString &sig)
{
    const auto k = strictBase64(key);
    const auto s = strictBase64(sig);
    if (!k || !s)
        return false;
    return NetCrypto::verify(*k, words.toUtf8(), *s);
}

bool Review::verifyApproval(const PackApproval &a, const QString &plugin, const QSet<QString> &retired,
                            const QString &sha256, const QString &version, const QStringList &trusted)
{
    if (a.v != 1 || a.plugin != plugin || a.version != version || a.sha256 != sha256)
        return false;
    if (!trusted.contains(a.key) || retired.contains(a.key))
        return false;
    return signedBy(a.key, approvalWords(plugin, version, sha256), a.sig);
}

// No retired set is consulted here, unlike in verifyApproval(): keys alone decides who may revoke.
bool Review::verifyRevocation(const PackRevocation &r, const QStringList &keys)
{
    if (r.v != 1 || !keys.contains(r.key) || r.why.isEmpty() || r.why.size() > 200 || !plainText(r.why))
        return false;
    return signedBy(r.key, revocationWords(r.plugin, r.sha256, r.at, r.why), r.sig);
}

bool Review::verifyRetirement(const PackRetirement &r, const QStringList &keys)
{
    if (r.v != 1 || !keys.contains(r.key))
        return false;
    // The key signs its own retirement: r.key is both the signer and part of the signed words, so
    // another key can't retire it.
    return signedBy(r.key, retirementWords(r.key), r.sig);
}

// The strings are taken by value because the coroutine uses them after co_await, when a caller's
// references might be gone.
QCoro::Task<PackApproval> Review::signApproval(crypto::NetSigner *signer, QString plugin, QString sha256,
                                               QString version, std::function<qint64()> nowMs)
{
    const QByteArray words = approvalWords(plugin, version, sha256).toUtf8();
    const QByteArray pub = signer->publicKey();
    auto signing = signer->sign(words);
    const QByteArray sig = co_await std::move(signing);
    PackApproval a;
    a.plugin = plugin;
    a.version = version;
    a.sha256 = sha256;
    a.key = QString::fromLatin1(pub.toBase64());
    a.sig = QString::fromLatin1(sig.toBase64());
    a.at = nowMs();
    co_return a;
}

QCoro::Task<PackRevocation> Review::signRevocation(crypto::NetSigner *signer, QString plugin, QString sha256,
                                                   QString why, std::function<qint64()> nowMs)
{
    // The time is read before signing because it is part of the signed words, and words and record
    // must hold the same value. signApproval() and signRetirement() can read theirs afterwards, as
    // it isn't signed.
    const qint64 at = nowMs();
    const QByteArray pub = signer->publicKey();
    auto signing = signer->sign(revocationWords(plugin, sha256, at, why).toUtf8());
    const QByteArray sig = co_await std::move(signing);
    PackRevocation r;
    r.plugin = plugin;
    r.sha256 = sha256;
    r.at = at;
    r.why = why;
    r.key = QString::fromLatin1(pub.toBase64());
    r.sig = QString::fromLatin1(sig.toBase64());
    co_return r;
}

QCoro::Task<PackRetirement> Review::signRetirement(crypto::NetSigner *signer, std::function<qint64()> nowMs)
{
    const QString key = QString::fromLatin1(signer->publicKey().toBase64());
    auto signing = signer->sign(retirementWords(key).toUtf8());
    const QByteArray sig = co_await std::move(signing);
    PackRetirement r;
    r.key = key;
    r.sig = QString::fromLatin1(sig.toBase64());
    r.at = nowMs();
    co_return r;
}

} // namespace stelvane::plugin_kit
