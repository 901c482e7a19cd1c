#pragma once

// The app lock: a PIN of 4 to 8 digits hashed with Argon2id, kept in the
// phone link's secret store, with growing waits after wrong tries and a
// lock-after delay once the app is no longer in front.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class MeStore;
class Sms;

struct PinHash {
    static bool valid(const QString &pin);
    static bool same(const QByteArray &a, const QByteArray &b);
    static QCoro::Task<QByteArray> of(QString pin, QByteArray salt, int m, int t);
};

struct LockRecord {
    QString salt;
    QString hash;
    int m = 19456;
    int t = 2;
    int after = 60;
    bool bio = false;
    int fails = 0;
    qint64 until = 0;

    static std::optional<LockRecord> tryParse(const std::optional<QString> &text);
    QString toJson() const;
};

enum class PinSetMode { set, change, off };

// The secret "app_lock".
struct SecretLockStore {
    std::function<QCoro::Task<std::optional<QString>>()> read;
    std::function<QCoro::Task<void>(QString)> write;
    // Kept in the given phone link's secrets.
    static SecretLockStore phoneLink(Sms &phone);
};

// The device's biometric prompt; this desktop has none.
struct AppLockPlatform {
    std::function<QCoro::Task<bool>()> canBiometric;
    std::function<QCoro::Task<bool>()> askBiometric;
    std::function<QCoro::Task<void>(bool)> tellLockSet;
};

class AppLock : public QObject {
    Q_OBJECT
public:
    static constexpr int newPinMemory = 19456;
    static constexpr int newPinPasses = 2;

    explicit AppLock(SecretLockStore store, AppLockPlatform platform = {}, QObject *parent = nullptr);
    ~AppLock() override;

    // Loads the lock; a standalone device wiped by a sign-out or a removal
    // drops it.
    QCoro::Task<void> start(MeStore *settings, bool standalone);
    QCoro::Task<void> load();
    QCoro::Task<void> remove();
    QCoro::Task<void> setPin(QString pin);
    QCoro::Task<bool> check(QString pin);
    QCoro::Task<bool> unlockWith(QString pin);
    QCoro::Task<bool> unlockWithBiometric();
    QCoro::Task<bool> askCanBiometric();
    QCoro::Task<bool> askBiometric();
    QCoro::Task<void> setBiometric(bool on);
    QCoro::Task<void> setAfter(int seconds);
    void lockNow();
    void away(bool behind = false);
    void back();
    void checkAway();
    void stopTimer();

    // Milliseconds before the next try is taken.
    qint64 wait() const;
    // A wait as it is told: whole minutes rounded up from a minute on, else
    // seconds rounded down (at least one).
    struct WaitSpan {
        qint64 count = 1;
        bool minutes = false;
    };
    static WaitSpan waitSpan(qint64 ms);
    static QString waitWords(qint64 ms);
    static qint64 waitFor(int fails);

    const std::optional<LockRecord> &lockRecord() const { return _record; }
    bool isLocked() const { return _locked; }
    bool canBio() const { return _canBio; }
    const QString &saidState() const { return _said; }

Q_SIGNALS:
    void changed();

private:
    void _open();
    void _keep(const LockRecord &record);
    qint64 _limit() const;
    void _say();

    SecretLockStore _store;
    AppLockPlatform _platform;
    std::optional<LockRecord> _record;
    quint64 _generation = 0; // raised at every change of the record
    bool _locked = false;
    bool _canBio = false;
    std::optional<qint64> _awayAt;
    bool _behindOnly = false;
    QPointer<stelvane::Timer> _timer;
    bool _bioAsking = false;
    QString _said;
};

} // namespace quorvel
