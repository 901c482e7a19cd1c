#pragma once

// Sealing of the store's key and secret files for the current user.
// Windows: the platform's per-user data protection. Elsewhere: AES-256-GCM
// under one per-user key kept in the desktop's secret service, or, where no
// secret service answers, in an owner-only key file.
//
// Sealed form: "\0SVL", a version byte (1), a 12-byte nonce, the cipher text
// and the 16-byte tag; the file's label (its name) is bound in as extra data,
// so a sealed file cannot be moved under another name. A file from before
// sealing is text (UTF-8, no control characters but tab and line ends);
// anything else without the sealed head is a sealed file damaged there.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

enum class Unsealed {
    Opened, // text holds the sealed value
    Plain,  // the bytes were never sealed; text holds them as they are
    Broken, // sealed, but not for this user or damaged
};

struct UnsealResult {
    Unsealed kind = Unsealed::Broken;
    QByteArray text;
    // The head was not the sealed form's and the bytes are no plain text: a
    // sealed file damaged at its start. Opened then means the rest was whole.
    bool damaged = false;
};

class SecretSeal {
public:
    virtual ~SecretSeal() = default;
    virtual QByteArray seal(const QByteArray &plain, const QString &label) const = 0;
    virtual UnsealResult unseal(const QByteArray &bytes, const QString &label) const = 0;

    static bool looksSealed(const QByteArray &bytes);
    // Whether bytes can be a file from before sealing: UTF-8 text without
    // control characters other than tab, line feed and carriage return.
    static bool looksPlain(const QByteArray &bytes);

    // The seal of the current user: the platform's protection on Windows,
    // else a key from the secret service with the key file as fall-back.
    static QCoro::Task<std::shared_ptr<SecretSeal>> forCurrentUser(QString fallbackKeyFile);
    // The fall-back key file of a store folder: "keys/seal.key" beside it, in
    // an owner-only folder, so that the key moves with the data it seals.
    static QString keyFileFor(const QString &storeDir);
    // Where the key file was kept before: "Stelvane Admin keys/seal.key" in
    // the user's data folder, shared by every store of the user.
    static QString oldKeyFile();
    // A key file (or the note that the key is in the keyring) at the old
    // place is copied to keyFile when keyFile has neither; the old one stays,
    // since other stores may still be sealed with it. True when one was taken.
    static bool takeOldKey(const QString &keyFile, const QString &oldKeyFile);
};

// AES-256-GCM under a 32-byte key.
class KeySeal : public SecretSeal {
public:
    explicit KeySeal(QByteArray key);
    QByteArray seal(const QByteArray &plain, const QString &label) const override;
    UnsealResult unseal(const QByteArray &bytes, const QString &label) const override;

private:
    QByteArray _key;
};

// Where the per-user key comes from.
class SealKeySource {
public:
    virtual ~SealKeySource() = default;
    // The key, made and kept on first use; throws StoreError when none can be had.
    virtual QCoro::Task<QByteArray> key() = 0;
};

// An owner-only key file (mode 0600 in a 0700 folder).
class FileKeySource : public SealKeySource {
public:
    explicit FileKeySource(QString path);
    QCoro::Task<QByteArray> key() override;
    bool exists() const;

private:
    QString _path;
};

// The desktop's secret service; falls back to the key file where none
// answers (said once in the log).
class KeychainKeySource : public SealKeySource {
public:
    KeychainKeySource(QString service, QString account, QString fallbackKeyFile);
    QCoro::Task<QByteArray> key() override;

private:
    QString _service;
    QString _account;
    QString _fallbackPath;
    FileKeySource _fallback;
};

QCoro::Task<std::shared_ptr<SecretSeal>> sealFrom(std::shared_ptr<SealKeySource> source);

} // namespace quorvel
