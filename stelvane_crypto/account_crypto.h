#pragma once

#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace stelvane::crypto {

// A password stretched with Argon2id: the key and the costs it was made
// with, as the password form of a backup carries them.
struct PasswordKey {
    QByteArray k; // 32 bytes
    QByteArray s; // salt
    int m = 65536; // memory in KiB
    int t = 3;     // passes
    int p = 1;     // lanes
};

// What the account keeps on the relay directory, sealed twice.
class AccountBackup {
public:
    AccountBackup(QString identity, QStringList words, QString mode = QStringLiteral("seed"), QString username = {},
                  QString displayName = {}, QString bio = {}, QString keptKey = {}, std::vector<Json> friends = {},
                  std::vector<Json> circles = {}, std::optional<QDateTime> at = std::nullopt);
    AccountBackup(const AccountBackup &) = default;
    AccountBackup(AccountBackup &&) = default;
    AccountBackup &operator=(const AccountBackup &) = default;
    AccountBackup &operator=(AccountBackup &&) = default;
    // The words, the identity and the kept key are wiped when this is their
    // last holder.
    ~AccountBackup();

    const QStringList &words() const { return _words; }
    const QString &identity() const { return _identity; }
    const QString &mode() const { return _mode; }
    const QString &username() const { return _username; }
    const QString &displayName() const { return _displayName; }
    const QString &bio() const { return _bio; }
    const QString &keptKey() const { return _keptKey; }
    const std::vector<Json> &friends() const { return _friends; }
    const std::vector<Json> &circles() const { return _circles; }
    const QDateTime &at() const { return _at; }

    // New lists and profile texts; words, identity and mode stay, at is now.
    AccountBackup copyWith(std::vector<Json> circles, std::vector<Json> friends,
                           std::optional<QString> username = std::nullopt,
                           std::optional<QString> displayName = std::nullopt, std::optional<QString> bio = std::nullopt,
                           std::optional<QString> keptKey = std::nullopt) const;

    Json toJson() const;
    static std::optional<AccountBackup> fromJson(const Json &value);

    // gzip of the UTF-8 JSON.
    QByteArray pack() const;
    static std::optional<AccountBackup> unpack(const QByteArray &bytes);

private:
    QStringList _words;
    QString _identity;
    QString _mode;
    QString _username;
    QString _displayName;
    QString _bio;
    QString _keptKey;
    std::vector<Json> _friends;
    std::vector<Json> _circles;
    QDateTime _at;
};

// Stretches the password of a password-form text with the costs it names;
// none when the text or its costs are not acceptable. The account model
// supplies it.
using PasswordKeySource = std::function<QCoro::Task<std::optional<PasswordKey>>(QString sealed, QString password)>;

// The account's cryptography: recovery words and seed, identity key, the
// password key, sealed backups, and the wallet keys and signatures made
// from the seed.
class AccountCrypto {
public:
    // Words and seed.
    static QStringList tidyWords(const QString &text);
    static bool isWord(const QString &word);
    static bool validWords(const QStringList &words);
    static std::optional<QByteArray> entropyOf(const QStringList &words);
    // 16, 20, 24, 28 or 32 bytes, else CryptoArgumentError "entropy".
    static QStringList wordsOf(const QByteArray &entropy);
    static QStringList newWords();
    static QByteArray seedOf(const QStringList &words);
    // BIP-39 seed with a passphrase; seedOf uses the empty one.
    static QByteArray seedOf(const QStringList &words, const QString &passphrase);

    // Keys from the seed.
    static QByteArray hkdf(const QByteArray &input, const QString &info);
    static NetKeys identityOf(const QByteArray &seed);
    static QByteArray bindProof(const NetKeys &identity, const QString &accountAddress);

    // Argon2id (version 0x13), 32-byte output, no secret and no extra data.
    static QByteArray passwordKey(const QString &password, const QByteArray &salt, int lanes, int memoryKiB,
                                  int passes);
    static QCoro::Task<QByteArray> passwordKeyAway(QString password, QByteArray salt, int memoryKiB, int passes,
                                                   int lanes = 1);
    // The general Argon2id form behind passwordKey.
    static QByteArray argon2id(const QByteArray &password, const QByteArray &salt, const QByteArray &secret,
                               const QByteArray &associated, int lanes, int memoryKiB, int passes, int length);

    // Sealed backups.
    static QByteArray seedSealKey(const QByteArray &seed);
    static QString sealWithSeed(const AccountBackup &backup, const QByteArray &seed, const QString &accountAddress);
    static QString sealWithPasswordKey(const AccountBackup &backup, const PasswordKey &key,
                                       const QString &accountAddress);
    static std::optional<AccountBackup> openWithSeed(const QString &sealed, const QByteArray &seed,
                                                     const QString &accountAddress);
    static std::optional<AccountBackup> openWithPasswordKey(const QString &sealed, const PasswordKey &key,
                                                            const QString &accountAddress);
    static QCoro::Task<std::optional<AccountBackup>> openWithPassword(QString sealed, QString password,
                                                                      QString accountAddress,
                                                                      PasswordKeySource source);
    static QByteArray gcmSeal(const QByteArray &key, const QByteArray &plaintext, const QString &accountAddress,
                              const QString &kind);
    static std::optional<QByteArray> gcmOpen(const QByteArray &key, const QByteArray &sealed,
                                             const QString &accountAddress, const QString &kind);
    static QByteArray aad(const QString &accountAddress, const QString &kind);

    // Wallet keys (secp256k1).
    static constexpr uint32_t kHardened = 0x80000000u;
    // BIP-32 private derivation; throws CryptoError "unusable seed" or
    // "unusable index" (no skipping to the next index).
    static QByteArray derive(const QByteArray &seed, const std::vector<uint32_t> &path);
    // m/44'/60'/0'/0/index.
    static std::vector<uint32_t> walletPath(uint32_t index);
    static QByteArray publicOf(const QByteArray &privateKey, bool compressed = false);
    static QString addressOf(const QByteArray &publicKey);
    static QString checksummed(const QString &address);
    static QByteArray keccak(const QByteArray &bytes);
    static QByteArray personalHash(const QByteArray &message);
    // r | s (low half) | v, v = 27 + recovery id.
    static QByteArray signHash(const QByteArray &privateKey, const QByteArray &hash);
    static QByteArray sign(const QByteArray &privateKey, const QByteArray &message);
    static std::optional<QByteArray> recover(const QByteArray &hash, const QByteArray &r, const QByteArray &s,
                                             int recoveryId);
    static std::optional<QString> signer(const QByteArray &message, const QByteArray &signature);
};

} // namespace stelvane::crypto
