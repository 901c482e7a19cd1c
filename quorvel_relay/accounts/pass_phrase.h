#pragma once

#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/store/linked_map.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane { class Timer; }

namespace quorvel::relay {

namespace handles {
// HMAC over SHA-256 with a 64-byte block; longer keys are hashed first.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);
} // namespace handles

// The relay's pass phrase: the proof a device gives at sign-in, the back-off
// after wrong tries, and the record of accounts that gave the right phrase
// (hub-pass.json). With an empty phrase the relay asks for none.
class PassPhrase : public QObject {
    Q_OBJECT
public:
    static constexpr int kIterations = 20000;
    static constexpr int kMostPassed = 10000;
    static constexpr int kMostPlaces = 10000;
    static constexpr qint64 kHourMs = 3600000;
    static constexpr int kWindowTries = 200;
    static constexpr qint64 kSaveDelayMs = 2000;

    enum class Verdict { right, needed, busy, wrong };
    struct Check {
        Verdict verdict = Verdict::right;
        std::optional<qint64> waitMs; // busy only
    };
    using Signed = std::function<bool()>;

    // salt: the relay id; folder: where hub-pass.json lives, none for memory only.
    PassPhrase(QString phrase, QString salt, std::optional<QString> folder, QObject *parent = nullptr);
    ~PassPhrase() override;

    bool asks() const { return !_phrase.isEmpty(); }
    const QString &salt() const { return _salt; }
    // Adds "pass" and "salt" to the relay's hello when it asks for a phrase.
    void addToHello(stelvane::Json &hello) const;

    static QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations = kIterations);
    static QByteArray passKeyOf(const QString &phrase, const QString &salt);
    static QByteArray passProof(const QByteArray &passKey, const QByteArray &challenge, const QString &account);
    const QByteArray &passKey();
    const QString &passTag();

    // The check at sign-in, after the fields were found well formed and before
    // the signature is verified. pass: the sign-in's "pass" member, or none.
    // After a right phrase the caller records the account with wasRight once
    // the signature verifies.
    Check check(const QString &place, const QString &account, const stelvane::Json *pass, const QByteArray &challenge,
                const Signed &isSigned);
    // {"ok": false, "err", "pass", "wait"?}; the socket is then closed with 4401 "pass".
    static stelvane::Json refusal(const Check &check);

    std::optional<qint64> wait(const QString &place, const QString &account, const Signed &isSigned);
    static qint64 waitAfter(int n);
    void wasWrong(const QString &place);
    void wasRight(const QString &account);
    bool passed(const QString &account) const { return _passed.contains(account); }
    int passedCount() const { return int(_passed.size()); }

    void load();
    void save();
    // At stop: the records go to disk at once.
    void flushNow();
    KeptLog *log() const { return _log.get(); }

private:
    struct Wrong { qint64 last = 0; int n = 0; };
    KeptMap all() const;

    QString _phrase;
    QString _salt;
    QByteArray _key;
    QString _tag;
    store::LinkedMap<bool> _passed;
    store::LinkedMap<Wrong> _wrongByPlace;
    qint64 _windowFrom = 0;
    int _windowN = 0;
    std::unique_ptr<KeptLog> _log;
    stelvane::Timer *_saveTimer = nullptr;
};

} // namespace quorvel::relay
