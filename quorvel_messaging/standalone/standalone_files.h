#pragma once

// The files of the standalone phone-link store, all in one folder:
//   standalone.json            the answerer's state (plain JSON)
//   identity.key               this device's P-256 scalar, 64 hex digits, sealed
//   secret-names.json          the kept secret names (names only)
//   secret-<hex of name>.key   one secret's text, sealed
// Every file is written whole to "<name>.new", synced and renamed over the
// old one, so a cut write never loses what was there before.

#include "quorvel_messaging/standalone/secret_seal.h"

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class StoreError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

class StandaloneFiles {
public:
    // seal: how key and secret files are sealed; none means the current
    // user's seal, found by open(), whose key file (where no keyring holds
    // the key) is SecretSeal::keyFileFor(dir), beside the folder. misplaced: the old folder files may be
    // taken from; empty means the default one under the temporary folder.
    explicit StandaloneFiles(QString dir, std::shared_ptr<SecretSeal> seal = nullptr,
                             QString misplaced = QString());

    const QString &dir() const { return _dir; }
    // Told a sentence for the user whenever a damaged file is set aside.
    void setTold(std::function<void(QString)> told) { _told = std::move(told); }
    QString misplaced() const { return _misplaced; }

    // Makes the folder (owner-only) and takes the state and a sealed identity
    // from the old folder when the store has no state yet and the old folder
    // is this user's own.
    QCoro::Task<void> open();

    // The state text, none when there is no state file; throws when one is
    // there but cannot be read.
    std::optional<QByteArray> readState() const;
    // Moves an unreadable state file aside as "standalone.json.bad-<ms>".
    void unreadableState();
    void writeState(const QByteArray &text);
    // Keeps a copy of state bytes that were read only in part, beside the
    // state file, before the next write replaces it.
    void copyStateAside(const QByteArray &bytes);

    // The identity's text, trimmed; none when missing. A file that cannot be
    // unsealed is set aside (told) and reads as none; a plain one is sealed
    // in place at once; one damaged only at its start is read, kept aside and
    // sealed again (told).
    std::optional<QString> readIdentity();
    // How identity.key opens, changing nothing; none when there is none.
    std::optional<UnsealResult> peekIdentity() const;
    void writeIdentity(const QString &text);
    // Moves an identity that cannot be used aside (never deletes a key).
    void setAsideIdentity();

    // Secret names must not be empty (StoreError).
    std::optional<QString> readSecret(const QString &name);
    void writeSecret(const QString &name, const QString &value);
    void deleteSecret(const QString &name);
    QStringList keptNames();

    void wipe();

    // "secret-" + lower-case hex of the name's UTF-8 + ".key".
    static QString secretFileName(const QString &name);
    static QString defaultMisplaced();

    QString stateFile() const;
    QString keyFile() const;
    QString namesFile() const;

private:
    SecretSeal &seal() const;
    std::optional<QString> readSealed(const QString &path, const QString &label, bool setAsideBroken);
    void writeSealed(const QString &path, const QString &label, const QString &text);
    void writeNames();
    bool ownedByUser(const QString &dir) const;
    void tell(const QString &sentence);

    QString _dir;
    std::shared_ptr<SecretSeal> _seal;
    QString _misplaced;
    std::optional<QStringList> _kept; // in the order first kept
    std::function<void(QString)> _told;
};

} // namespace quorvel
