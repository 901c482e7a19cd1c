#pragma once

// The user's account on the network's account directory: created from
// twelve recovery words, its backup sealed with the words and with the
// password, its device list, sign-in, sign-out and wipe. Requests travel as
// "dir" objects over the relay link; the account's secrets live in the
// phone link's sealed secret store, never in the plain settings.

#include "quorvel_messaging/account/account_error.h"
#include "quorvel_messaging/account/password_key.h"
#include "quorvel_messaging/me/me_store.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Analytics;
class HubCarrier;
class Me;
class Account;
class LookupBudget;
class Moves;
class NameWatch;
class Net;
class Sms;
struct ReplyWaiter;

// Sends one directory request at a time per kind and waits for its answer.
class HubAccountRelay {
public:
    static constexpr qint64 aliveWaitMs = 5000;
    static constexpr qint64 upWaitMs = 10000;
    static constexpr qint64 answerWaitMs = 25000;

    std::function<HubCarrier *()> carrierOf;
    // Told once per request that the account wants the relay link.
    std::function<void()> want;
    // The network's own identity id, when no carrier says it.
    std::function<QString()> ownId;

    HubAccountRelay() = default;
    HubAccountRelay(const HubAccountRelay &) = delete;
    HubAccountRelay &operator=(const HubAccountRelay &) = delete;
    ~HubAccountRelay() { *_alive = false; }

    // An ask still waiting when the relay asker goes fails as unreachable.
    QCoro::Task<stelvane::Json> ask(stelvane::Json request);
    // Whether a carrier came within 20 seconds.
    QCoro::Task<bool> hubMade();
    QString hubId() const;
    bool pending(const QString &kind) const { return _pending.contains(kind); }
    // An ask that failed for want of the relay (no link up in time, or no
    // answer), not one the relay answered with an error.
    static bool unanswered(const std::exception &e);

private:
    QCoro::Task<stelvane::Json> _ask(stelvane::Json request);
    static QCoro::Task<void> _up(QPointer<HubCarrier> carrier);

    QHash<QString, std::shared_ptr<ReplyWaiter>> _pending;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Identity and secrets, through the phone link.
class SmsAccountPort {
public:
    // On the phone link of the account's profile.
    explicit SmsAccountPort(Account &account) : _account(account) {}

    // The phone link's modes; a profile without a link is its own.
    bool followsPhone() const;
    bool standalone() const;

    QCoro::Task<QByteArray> identityExport();
    QCoro::Task<void> identityImport(QByteArray scalar, QByteArray publicKey);
    // None only when nothing is stored; a read that fails throws.
    QCoro::Task<std::optional<QString>> secretRead(QString name);
    QCoro::Task<void> secretKeep(QString name, QString value);
    QCoro::Task<bool> restart();
    QCoro::Task<bool> identityForget();
    QCoro::Task<void> wipeHere(std::optional<QString> note);
    QCoro::Task<void> buddiesKeep(QString listText);

private:
    Sms &phone() const;
    void own() const;
    Account &_account;
};

// What the account reads and writes of the rest of the app: friends,
// circles and the folders of other features. Each is given at start-up;
// one that is not given counts as empty.
struct AccountLists {
    std::function<std::vector<stelvane::Json>()> friends;   // accepted friends
    std::function<bool()> noBuddies;                        // no buddy in any state
    std::function<std::vector<stelvane::Json>()> circles;
    std::function<QSet<QString>()> goneCircles;
    std::function<int(std::vector<stelvane::Json>)> takeFriends;
    std::function<int(std::vector<stelvane::Json>)> takeCircles;
    std::function<void()> catchUpAgain;
    // A restored backup's circles replace this device's, kept before the restart.
    std::function<QCoro::Task<void>(std::vector<stelvane::Json>)> keepCircles;
    // Signing out: the circles' list and their keys, each awaited.
    std::function<QCoro::Task<void>()> forgetCircles;
    std::function<QCoro::Task<void>()> wipeCircleKeys;
    // Extra clean-ups of a wipe (files store, outside networks), awaited.
    std::function<QCoro::Task<void>()> wipeMore;
    // The admin data folder; empty: none.
    std::function<QString()> dataFolder;
};

// The local profile data that travels in the backup.
class AppAccountProfiles {
public:
    static constexpr qint64 pushOffWaitMs = 300;

    AppAccountProfiles(class Account &account) : _account(account) {}

    AccountLists lists;

    MeStore *store() const;
    QCoro::Task<stelvane::crypto::AccountBackup> fill(stelvane::crypto::AccountBackup backup);
    void takeIn(const stelvane::crypto::AccountBackup &backup);
    QCoro::Task<void> apply(stelvane::crypto::AccountBackup backup);
    bool fresh() const;
    static QString deviceName();
    static QString deviceNameFor(const QString &hostName);
    QCoro::Task<void> forget();
    QCoro::Task<void> wipe();
    QCoro::Task<void> stopAll();

private:
    Account &_account;
};

// Keys made from the recovery words.
struct AccountKeyset {
    QString address; // EIP-55
    QByteArray key;  // secp256k1, 32 bytes
    QByteArray seed; // BIP-39, 64 bytes
};

struct AccountDraft {
    QStringList words;
    QString address;
};

struct AccountRestore {
    QString address;
    stelvane::crypto::AccountBackup backup;
    std::optional<QString> sealed;
    bool kept = false;
    std::optional<PasswordKey> passwordKey;
};

struct AccountKeys {
    AccountKeyset keys;
    QStringList words;
    PasswordKey passwordKey;
};

struct AccountDevice {
    QString id;
    QString hubDevice;
    QString name;
    QString platform;
    QString addedAt;
    QString seenAt;
    bool here = false;

    // Throws AccountError when the value is neither absent nor a list.
    static std::vector<AccountDevice> list(const stelvane::Json &value, const QString &thisDevice);
};

class Account : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 addAgainAfterMs = 2000;
    static constexpr qint64 inStepEveryMs = 1'800'000;
    static constexpr qint64 takeInEveryMs = 600'000;
    static constexpr qint64 sealChangeAfterMs = 5'000;

    Account(Me &me, Net *net, QObject *parent = nullptr);
    ~Account() override;
    // Points the relay asker at the network's relay link, the network given
    // here or with start.
    void relayOnNet();

    HubAccountRelay relay;
    SmsAccountPort port{*this};
    // The username watch and the lookup budget that signing out forgets,
    // given by start-up; none: nothing of theirs to forget.
    QPointer<NameWatch> names;
    LookupBudget *lookups = nullptr;
    // The account-moves record a relay's answer of a move feeds; none: not kept.
    QPointer<Moves> moves;
    // The usage count the account's steps go to, given by start-up; none counts nothing.
    Analytics *usage = nullptr;
    AppAccountProfiles profiles{*this};
    Me &me() const { return _me; }
    Net *net() const;

    // Replaces the in-memory store, and the network when one is given;
    // checks or resumes in the background.
    void start(MeStore *store, Net *net = nullptr);
    MeStore &store() const { return *_store; }
    bool started() const { return _store != &_noStore; }

    std::optional<QString> address() const;
    bool signedIn() const { return address().has_value(); }
    QString device();
    QString mode() const;
    qint64 joinedAt() const;
    bool signedOutElsewhere() const { return _signedOutElsewhere; }
    bool notOnRelay() const { return _notOnRelay; }
    bool wipedAwaitingRestart() const { return _wipedAwaitingRestart; }
    // The periodic keeping in step has started (a check found the account known).
    bool keepsInStep() const { return !_inStepTimer.isNull(); }

    static AccountKeyset keysOf(const QStringList &words);
    static stelvane::Json signedRequest(const QString &kind, const QString &op, const AccountKeyset &keys,
                                        const QString &by, qint64 at, const stelvane::Json &fields);

    // Creating, signing in, resuming and checking. A password handed to any
    // of these is wiped where it lies once used, so every copy sharing its
    // storage reads zeros after: hand over a copy of your own (ownCopy).
    static AccountDraft draft();
    QCoro::Task<bool> create(AccountDraft draft, QString password);
    QCoro::Task<bool> finish(AccountRestore restore, std::optional<QString> password = std::nullopt);
    QCoro::Task<bool> wouldChangeIdentity(AccountRestore restore);
    QCoro::Task<bool> resume();
    QCoro::Task<void> check();
    QCoro::Task<void> inStep();
    // Friends or circles changed here: they are sealed to the directory
    // shortly after, whatever the day, so a device signing in meanwhile
    // finds them. Changes close together are sealed once.
    void listsChanged();
    QCoro::Task<bool> refresh(bool force = false);
    QCoro::Task<std::optional<QString>> vouchesFor(QString account, QString device, QString hubDevice);
    QCoro::Task<AccountKeys> keysWith(QString password);

    // Backups and passwords.
    static stelvane::Json unionOf(const stelvane::Json &list, const stelvane::Json &other, const char *key);
    QCoro::Task<bool> takeIn();
    QCoro::Task<AccountRestore> signInWithPassword(QString username, QString password,
                                                   std::optional<QString> code = std::nullopt,
                                                   std::optional<QString> number = std::nullopt);
    QCoro::Task<void> textCode(QString username, QString number);
    QCoro::Task<AccountRestore> signInWithWords(QStringList words);
    QCoro::Task<QStringList> revealWords(QString password);
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<void> setPassword(QString password);
    bool noPasswordYet() const;
    QCoro::Task<std::optional<QStringList>> wordsWithoutPassword();

    // Devices.
    QCoro::Task<std::vector<AccountDevice>> devices(std::optional<AccountKeys> keys = std::nullopt);
    QCoro::Task<std::vector<AccountDevice>> removeDevice(QString id, std::optional<AccountKeys> keys = std::nullopt);
    QCoro::Task<void> wasntMe();
    static bool removalProven(const stelvane::Json &removed, const QString &address, const QString &device,
                              qint64 joinedAt);
    QCoro::Task<void> listHereAgain();
    QCoro::Task<std::optional<QStringList>> wordsForNewDevice();

    // Leaving.
    QCoro::Task<bool> signOut(bool everything);
    QCoro::Task<bool> restart();

    // For the companion parts.
    QCoro::Task<std::optional<QStringList>> _keptWords();
    QCoro::Task<AccountKeyset> _keys();
    void _keepHere(const QString &address, const QString &mode, const QString &sealed);
    QCoro::Task<stelvane::Json> _signed(QString kind, QString op, AccountKeyset keys, stelvane::Json fields);
    QCoro::Task<QString> _put(AccountKeyset keys, stelvane::crypto::NetKeys identity,
                              stelvane::crypto::AccountBackup backup, PasswordKey passwordKey);
    QCoro::Task<bool> _reseal(QStringList words, PasswordKey passwordKey, QString address, QString today);
    QCoro::Task<void> _keepKeys(QStringList words, std::optional<PasswordKey> passwordKey);
    QCoro::Task<std::vector<AccountDevice>> _addDevice(QByteArray key, QString address);
    QCoro::Task<void> _leaveList();
    QCoro::Task<void> _forgetHere();
    QCoro::Task<void> _unknownHere(stelvane::Json answer, QString addr);
    QCoro::Task<bool> _wipe(QString note);
    void _newDevice();
    QCoro::Task<stelvane::crypto::NetKeys> _identity();

Q_SIGNALS:
    void changed();

private:
    void _keepInStep();
    // Runs the check again when the relay link next comes up.
    void _checkWhenUp();
    static QString today();
    // The kept backup opened with the password, and the key it gave; throws
    // when signed out or the password is wrong.
    QCoro::Task<std::pair<stelvane::crypto::AccountBackup, PasswordKey>> _openBackup(QString password);

    Me &_me;
    QPointer<Net> _net;
    MemoryMeStore _noStore;
    MeStore *_store = &_noStore;
    bool _signedOutElsewhere = false;
    bool _notOnRelay = false;
    QPointer<stelvane::Timer> _inStepTimer;
    QPointer<stelvane::Timer> _sealSoonTimer;
    QString _inStepMark;
    // A change made here that no seal has carried yet.
    bool _unsealedChange = false;
    bool _checking = false;
    QMetaObject::Connection _checkOnUp;
    bool _wipedAwaitingRestart = false;
};

} // namespace quorvel
