#pragma once

// The user's own profile: names and usernames, bio, status and presence,
// the linked outside accounts, the watch list and listing. It lasts in the
// settings under "me_" keys and reaches the relay's handle directory with
// "dir" requests over the relay link, matching each reply to its waiter.

#include "quorvel_messaging/me/hidden_lists.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/plugins/plugin_sync.h"
#include "stelvane_base/json.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane {
class Timer;
}

namespace stelvane {
template <typename T>
struct Pending;
}

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class HubCarrier;
class Moves;
class Analytics;
class Net;
class Sms;

struct ReplyWaiter;

// A watched outside handle.
struct Watched {
    QString p; // network id
    QString h; // handle
};

// A watched handle that joined.
struct Joined {
    QString p;
    QString h;
    QDateTime at;
    bool seen = false;
};

class Me : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWaitMs = 25000;
    static constexpr qint64 kForgetWaitMs = 8000;
    static constexpr qint64 kAdminWaitMs = 20000;
    static constexpr int kWatchSlice = 400;
    static constexpr int kStatusMost = 80;

    using HubOf = std::function<HubCarrier *()>;
    using Want = std::function<void(bool)>;
    using PhoneRoute = std::function<QCoro::Task<stelvane::Json>(stelvane::Json)>;
    // The username check of the moderation layer: true when the name may be used.
    using NameCheck = std::function<bool(const QString &)>;

    explicit Me(QObject *parent = nullptr);
    ~Me() override;

    void start(MeStore *store, Net *net, HubOf hubOf, Want want);
    MeStore *store() const { return _store; }
    HubCarrier *hub() const;

    NameCheck nameCheck;
    // Pulled after each greeting.
    KeptLists keptLists{*this};
    // Run after each greeting.
    PluginSync pluginSync;

    // Profile words and presence.
    QString bio() const;
    QString status() const;
    bool shareLinks() const;
    QString presenceMode() const;
    void setProfile(std::optional<QString> displayName, std::optional<QString> bio = std::nullopt,
                    std::optional<QString> status = std::nullopt);
    void setPresenceMode(const QString &mode);

    // Names.
    std::optional<QString> username() const;
    QString displayName() const;
    QString shownName() const;
    std::optional<std::pair<QString, QString>> nameTaken() const;
    static bool goodUsername(const QString &text);
    static QString nameKeyOf(const QString &name);
    QCoro::Task<void> claimUsername(QString name);
    QCoro::Task<void> releaseUsername();
    QCoro::Task<std::optional<QString>> heldName();
    // The holder of a username: (id, key in base64), or none.
    QCoro::Task<std::optional<std::pair<QString, QString>>> whois(QString handle);

    // Linked accounts, watch list and listing.
    const QMap<QString, QString> &links() const { return _links; }
    const std::vector<Watched> &watched() const { return _watched; }
    const std::vector<Joined> &joined() const { return _joined; }
    bool listed() const { return _listed; }
    const QHash<QString, QString> &ways() const { return _ways; }
    bool greeted() const { return _greeted; }
    void setAwake(bool awake);

    QCoro::Task<void> forgetEverything();
    // Whether a forget could not yet be told to the relay.
    bool forgetOwed() const;
    QCoro::Task<stelvane::Json> admin(stelvane::Json request);
    static bool oneDirectory(const QString &a, const QString &b);

    // For the companion parts.
    QCoro::Task<stelvane::Json> _ask(stelvane::Json request, QString answer, std::optional<QString> key = std::nullopt,
                                     qint64 waitMs = kWaitMs);
    void _write();
    void _read();
    void _hello();
    bool _inUse() const;
    QSet<QString> _dropped() const;
    static QString _words(const std::exception &error);
    void _heard(const stelvane::Json &reply);
    QCoro::Task<void> _relayGreeted(QString relay);
    QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>> _held();
    void _list(bool on);
    void setPhoneRoute(PhoneRoute route) { _phoneRoute = std::move(route); }

    // Watch list and listing.
    static constexpr int kMostWatched = 5000;
    int addWatch(const QString &network, const QStringList &handles);
    void removeWatch(const Watched &w);
    static QStringList split(const QString &text);
    void markSeen();
    int unseen() const;
    QCoro::Task<void> setListed(bool on);
    const std::optional<QString> &phoneNote() const { return _phoneNote; }

    // Linked outside accounts.
    using Opener = std::function<QCoro::Task<bool>(QString)>;
    struct SignedIn {
        QHash<QString, QString> about;
        QString handle;
    };
    QMap<QString, QString> accounts() const;
    std::optional<QString> number() const;
    bool texts() const;
    bool reachable() const;
    void setShareLinks(bool on);
    QCoro::Task<QString> signInAddress(QString network);
    // Opens the relay's sign-in page (https only) and waits for the link.
    QCoro::Task<std::optional<SignedIn>> signInWith(Opener opener);
    QCoro::Task<QString> proofCode(QString network, QString handle);
    QCoro::Task<stelvane::Json> check(QString network, QString handle);
    QCoro::Task<int> importFollows(QString network);
    QCoro::Task<QString> textCode(QString number);
    QCoro::Task<void> tryCode(QString number, QString code);
    QCoro::Task<void> unlink(QString network);
    QCoro::Task<void> followPhone(std::function<QCoro::Task<stelvane::Json>(stelvane::Json)> asker);
    void wake() { setAwake(true); }

    // Own pictures.
    QString picture() const;
    QString pictureSharp() const;
    QString pictureOwn() const;
    QString banner() const;
    QStringList picturesPast() const;
    void setPicture(const std::optional<struct ProfilePicture> &picture);
    void setBanner(const std::optional<QString> &text);
    void forgetPast(const QString &text);
    void _keepPast(const QStringList &list);

    // Gift points.
    qint64 souls() const;
    QStringList owned() const;
    QStringList special() const;
    std::optional<QString> showcase() const;
    std::optional<struct LockedSouls> locked() const;
    bool soulsElsewhere() const;
    void _takeSouls(const stelvane::Json &m);
    const std::vector<struct SoulsGift> &gifts() const { return _gifts; }
    std::vector<struct SoulsGift> takeGifts();
    void askSouls();
    // Souls kept on another official relay, fetched from its bridge; shared
    // while running, at most once a minute unless now.
    QCoro::Task<void> soulsFromBox(bool now = false);
    // Asks the bridge of a relay address for the souls, signed by the
    // signer; the Quintar side gives it at start-up. None: nothing is asked.
    std::function<QCoro::Task<stelvane::Json>(QString relay, std::shared_ptr<stelvane::crypto::NetSigner> signer)>
        soulsAsk;
    // The chain a looked-up name is compared with while the names contract
    // is set; the wallet gives it at start-up. None: the relay's answer stands
    // unchecked.
    NameChain::Reads nameChain;
    void soulsNow(qint64 n);
    QCoro::Task<void> setShowcase(QString badge);
    QCoro::Task<stelvane::Json> referral();
    QCoro::Task<stelvane::Json> claimReferral(QString code);
    QCoro::Task<void> buy(QString item);
    void _gave(const std::vector<struct SoulsGift> &list);
    void _takeLocked(const stelvane::Json &v);
    std::optional<struct ChainQuintar> chain() const;
    void _takeChain(const stelvane::Json &v);

    // Cosmetics worn and held.
    QStringList packs() const;
    QStringList held() const;
    struct Cosmetics cosmetics() const;
    void setCosmetics(const struct Cosmetics &c);
    QStringList choicesFor(const struct Cosmetic &item) const;
    void setChoicesFor(const struct Cosmetic &item, const QStringList &choices);
    QString wornIdOf(const struct Cosmetic &item) const;
    qint64 ownAt(const QString &part) const;
    QHash<QString, QString> _choicesKept() const;
    void _changedHere(const QString &part);

    // Own links.
    QList<struct OwnLink> ownLinks() const;
    void setOwnLinks(const QList<struct OwnLink> &links);

    // Which people have verified numbers: (ids, lower-case names) that have one.
    QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> badges(QStringList ids, QStringList names);
    // What a badge lookup told of special badges, for the badge registry
    // once it listens; keys are lower-cased ids and names.
    struct SpecialBadgeNews {
        QStringList ids, names; // what was asked
        QMap<QString, QStringList> special, specialNames;
        QMap<QString, QString> show, showNames;
    };
    std::function<void(const SpecialBadgeNews &)> specialBadgesHeard;

    // The username's record on chain.
    std::optional<QString> ownChain() const;
    std::optional<NameOnChain> chainSaid(const QString &handle) const;
    QCoro::Task<void> _toChain(bool send);
    void _setChain(const QString &state);
    QCoro::Task<std::optional<stelvane::Json>> _chainRelease();

    // Kept lists and account-derived keys.
    static const qint64 curlCounterNeededFromMs;
    QCoro::Task<std::optional<stelvane::Json>> kept();
    QCoro::Task<std::optional<stelvane::Json>> curlKept(bool strict = false);
    QCoro::Task<std::optional<QByteArray>> mineKey();
    static QByteArray curlKeyOf(const QStringList &words);
    static QByteArray mineKeyOf(const QStringList &words);
    static QString curlSeenName(const QByteArray &curlKey);
    static std::optional<qint64> curlCounterOf(const stelvane::Json &object);
    // Where the kept-lists key lives: the phone link's sealed secret store by
    // default.
    std::function<QCoro::Task<std::optional<QString>>(QString)> secretRead;
    std::function<QCoro::Task<void>(QString, QString)> secretKeep;
    // The phone link behind those defaults and the hidden lists' hand-over.
    QPointer<Sms> phone;
    // The account-moves record the relay's answers feed; none: they are
    // not kept and no one counts as retired.
    QPointer<Moves> moves;
    // The usage count the username steps go to, given by start-up; none counts nothing.
    Analytics *usage = nullptr;
    bool waiting(const QString &key) const { return _waiting.contains(key); }

Q_SIGNALS:
    void changed();
    // The waiting gifts changed (a new list).
    void giftsChanged();
    // A "quintar-spent" message of the relay.
    void spent(const stelvane::Json &message);
    // The name of a profile part changed on this device.
    void changedHere(const QString &part);
    // The chain names another holder of @handle than the relay does; the
    // chain's holder is the lookup's answer.
    void chainDiffers(const QString &handle, const quorvel::NameOnChain &said);

private:
    void _attach();
    void _stateSeen();
    void _greetingAnswer(const stelvane::Json &reply);
    void _complete(const QString &key, const stelvane::Json &reply);
    void _fail(const QString &key, std::exception_ptr error);
    QString _ownWords() const;
    void _heardJoined(const stelvane::Json &reply);
    void _sendWatchKeys(const std::vector<Watched> &list);
    QCoro::Task<stelvane::Json> _askName();
    QCoro::Task<void> _tellForgetOwed();
    QCoro::Task<void> _afterGreeting();
    QCoro::Task<void> _pumpLookups();
    QCoro::Task<std::optional<std::pair<QString, QString>>> _lookUp(QString handle);
    QMap<QString, QString> _keptNames() const;
    QSet<QString> _givenUpAt() const;
    bool _gaveUpAt(const QString &relay) const;
    void _noteGivenUp(bool gaveUp);
    QString _hubUrl() const;
    QCoro::Task<std::optional<QByteArray>> _keptKey();
    QCoro::Task<std::optional<QByteArray>> _keptKeyOnce();
    QCoro::Task<std::optional<QByteArray>> _curlKey();
    qint64 _curlSeen(const QByteArray &key) const;
    void _curlSaw(const QByteArray &key, qint64 n);

    MeStore *_store = nullptr;
    QPointer<Net> _net;
    HubOf _hubOf;
    Want _want;
    bool _awake = false;
    QPointer<HubCarrier> _hub;
    QMetaObject::Connection _heardSub;
    QMetaObject::Connection _stateListener;
    QMetaObject::Connection _netListener;
    QMap<QString, QString> _links;
    bool _listed = false;
    std::vector<Watched> _watched;
    std::vector<Joined> _joined;
    QHash<QString, QString> _ways;
    bool _greeted = false;
    QHash<QString, std::shared_ptr<ReplyWaiter>> _waiting;
    PhoneRoute _phoneRoute;
    std::optional<QString> _phoneNote;
    std::shared_ptr<ReplyWaiter> _nameAsk;
    bool _greeting = false;
    bool _forgetTelling = false;
    std::optional<QByteArray> _curlKeyCache;
    std::shared_ptr<stelvane::Pending<std::optional<QByteArray>>> _keptKeying;
    std::vector<struct SoulsGift> _gifts;
    std::optional<qint64> _boxAt;
    std::shared_ptr<ReplyWaiter> _boxFetch;
    QHash<QString, std::pair<qint64, NameOnChain>> _chainSaid;
    QPointer<stelvane::Timer> _chainTimer;
    int _chainPolls = 0;
    void _watchChain(bool on);
    std::shared_ptr<ReplyWaiter> _curlAsk;

    struct Lookup;
    QHash<QString, std::shared_ptr<Lookup>> _lookups;
    std::deque<std::shared_ptr<Lookup>> _lookupQueue;
    bool _lookupRunning = false;
};

} // namespace quorvel
