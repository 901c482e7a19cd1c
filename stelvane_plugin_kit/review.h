#pragma once

// Reviewers' signed records of packs: approvals, revocations and key
// retirements, the exact words each signs, and the checks of them.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace stelvane::crypto {
class NetSigner;
}

namespace stelvane::plugin_kit {

struct PackApproval {
    int v = 1;
    QString plugin; // the pack's id as the pack declares it
    QString version;
    QString sha256; // lower-case hex of the pack's bytes
    QString key;    // base64 of the reviewer's compressed public key
    QString sig;    // base64
    qint64 at = 0;  // not signed
};

struct PackRevocation {
    int v = 1;
    QString plugin;
    QString sha256;
    qint64 at = 0; // signed
    QString why;
    QString key;
    QString sig;
};

struct PackRetirement {
    int v = 1;
    QString key;
    qint64 at = 0; // not signed
    QString sig;
};

struct Review {
    static QString approvalWords(const QString &plugin, const QString &version, const QString &sha256);
    static QString revocationWords(const QString &plugin, const QString &sha256, qint64 at, const QString &why);
    static QString retirementWords(const QString &key);

    // The reviewer keys this build trusts (base64, compressed P-256).
    static const QStringList &builtInKeys();
    static bool isReviewKey(const QByteArray &publicKey, const QSet<QString> &retired,
                            const QStringList &trusted = builtInKeys());

    // Base64 key and signature; false on any decoding failure.
    static bool signedBy(const QString &key, const QString &words, const QString &sig);

    static bool verifyApproval(const PackApproval &a, const QString &plugin, const QSet<QString> &retired,
                               const QString &sha256, const QString &version,
                               const QStringList &trusted = builtInKeys());
    static bool verifyRevocation(const PackRevocation &r, const QStringList &keys);
    static bool verifyRetirement(const PackRetirement &r, const QStringList &keys);

    // Signing, with the signer's failure passed on. `nowMs` is read by the
    // caller's clock.
    static QCoro::Task<PackApproval> signApproval(crypto::NetSigner *signer, QString plugin, QString sha256,
                                                  QString version, std::function<qint64()> nowMs);
    static QCoro::Task<PackRevocation> signRevocation(crypto::NetSigner *signer, QString plugin, QString sha256,
                                                      QString why, std::function<qint64()> nowMs);
    static QCoro::Task<PackRetirement> signRetirement(crypto::NetSigner *signer, std::function<qint64()> nowMs);
};

} // namespace stelvane::plugin_kit
