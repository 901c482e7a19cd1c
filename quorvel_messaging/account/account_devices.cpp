// The account's device list, sign-out and wipe.

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/account_common.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/ledger.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/net/hosted_relay.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/forward_secrecy.h"

#include <QDir>
#include <QHostInfo>
#include <QSysInfo>

namespace quorvel {

using namespace account_common;

namespace {
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString textForm(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null())
        return {};
    if (it->is_string())
        return toQString(it->get<std::string>());
    return QString::fromUtf8(stelvane::dumpJson(*it));
}

} // namespace

std::vector<AccountDevice> AccountDevice::list(const Json &value, const QString &thisDevice) {
    std::vector<AccountDevice> out;
    if (value.is_null())
        return out;
    if (!value.is_array())
        throw AccountError(QStringLiteral("That did not work."));
    for (const Json &e : value) {
        if (!e.is_object())
            continue;
        AccountDevice d;
        d.id = textForm(e, "d");
        d.name = textForm(e, "n");
        d.platform = textForm(e, "p");
        d.addedAt = textForm(e, "at");
        d.seenAt = textForm(e, "seen");
        if (auto h = e.find("h"); h != e.end() && h->is_string())
            d.hubDevice = toQString(h->get<std::string>());
        d.here = d.id == thisDevice;
        out.push_back(d);
    }
    return out;
}

QCoro::Task<std::vector<AccountDevice>> Account::devices(std::optional<AccountKeys> keys) {
    AccountKeyset k;
    if (keys) {
        k = keys->keys;
    } else {
        auto keying = _keys();
        k = co_await std::move(keying);
    }
    auto asking = _signed(QStringLiteral("acct-devices"), QStringLiteral("devices"), k, Json::object());
    const Json answer = co_await std::move(asking);
    co_return AccountDevice::list(answer.contains("list") ? answer["list"] : Json(), device());
}

QCoro::Task<std::vector<AccountDevice>> Account::removeDevice(QString id, std::optional<AccountKeys> keys) {
    AccountKeyset k;
    if (keys) {
        k = keys->keys;
    } else {
        auto keying = _keys();
        k = co_await std::move(keying);
    }
    auto asking = _signed(QStringLiteral("acct-devices"), QStringLiteral("devices"), k, Json{{"remove", toStd(id)}});
    const Json answer = co_await std::move(asking);
    co_return AccountDevice::list(answer.contains("list") ? answer["list"] : Json(), device());
}

QCoro::Task<std::vector<AccountDevice>> Account::_addDevice(QByteArray key, QString addr) {
    Json record{{"d", toStd(device())}, {"n", toStd(AppAccountProfiles::deviceName())}, {"p", "windows"}};
    if (const QString h = _net ? _net->deviceId() : QString(); !h.isEmpty())
        record["h"] = toStd(h);
    AccountKeyset k;
    k.key = key;
    k.address = addr;
    auto asking = _signed(QStringLiteral("acct-devices"), QStringLiteral("devices"), k, Json{{"add", record}});
    const Json answer = co_await std::move(asking);
    co_return AccountDevice::list(answer.contains("list") ? answer["list"] : Json(), device());
}

QCoro::Task<void> Account::_leaveList() {
    const auto addr = address();
    if (!addr)
        co_return;
    try {
        auto reading = _keptWords();
        auto words = co_await std::move(reading);
        const stelvane::crypto::WipeOnExit forgetWords(words);
        if (words) {
            auto asking = _signed(QStringLiteral("acct-devices"), QStringLiteral("devices"), keysOf(*words),
                                  Json{{"remove", toStd(device())}});
            co_await std::move(asking);
        } else {
            // Unsigned, and given 6 seconds in all.
            auto done = std::make_shared<stelvane::web::Latch>();
            auto leave = [](HubAccountRelay *r, Json req, std::shared_ptr<stelvane::web::Latch> l) -> QCoro::Task<void> {
                try {
                    auto t = r->ask(std::move(req));
                    co_await std::move(t);
                } catch (const std::exception &e) {
                    log(QStringLiteral("leaving the list failed: ") + what(e));
                }
                l->wake();
            };
            auto leaving = leave(&relay, Json{{"dir", "acct-leave"}, {"a", toStd(*addr)}, {"d", toStd(device())}}, done);
            stelvane::Clock::instance().singleShot(6000, nullptr, [weak = std::weak_ptr(done)] {
                if (auto l = weak.lock())
                    l->wake();
            });
            auto woken = done->wait();
            co_await std::move(woken);
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("leaving the device list failed: ") + what(e));
    }
}

QCoro::Task<void> Account::wasntMe() {
    auto keying = _keys();
    const AccountKeyset keys = co_await std::move(keying);
    auto asking = _signed(QStringLiteral("acct-wasnt"), QStringLiteral("wasnt"), keys, Json{{"d", toStd(device())}});
    co_await std::move(asking);
}

bool Account::removalProven(const Json &removed, const QString &addr, const QString &thisDevice, qint64 joined) {
    try {
        if (!removed.is_object() || !removed.contains("body") || !removed["body"].is_string() ||
            !removed.contains("sig") || !removed["sig"].is_string())
            return false;
        const QByteArray body = QByteArray::fromStdString(removed["body"].get<std::string>());
        const auto signer = AccountCrypto::signer(body, NetCrypto::unhex(toQString(removed["sig"].get<std::string>())));
        if (!signer || signer->toLower() != addr.toLower())
            return false;
        const auto b = stelvane::parseJson(body);
        if (!b || !b->is_object())
            return false;
        auto text = [&](const char *k) {
            auto it = b->find(k);
            return it != b->end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
        };
        if (text("op") != u"devices" || text("a").toLower() != addr.toLower() || text("remove") != thisDevice)
            return false;
        auto at = b->find("at");
        return at != b->end() && at->is_number() && at->get<double>() >= double(joined - 600000);
    } catch (const std::exception &e) {
        log(QStringLiteral("a removal could not be checked: ") + what(e));
        return false;
    }
}

QCoro::Task<void> Account::listHereAgain() {
    QPointer<Account> self(this);
    const auto addr = address();
    if (!addr)
        throw AccountError(QStringLiteral("This device is not signed in."));
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    const stelvane::crypto::WipeOnExit forgetWords(words);
    auto readingKey = port.secretRead(QStringLiteral("account_pwkey"));
    const auto key = PasswordKey::fromJson(co_await std::move(readingKey));
    if (!words)
        throw AccountError(QStringLiteral("This device's copy of the account can't be read. Sign in again."));
    if (!key)
        throw AccountError(
            QStringLiteral("Show your recovery words once (above, after your password), then try this again."));
    const AccountKeyset keys = keysOf(*words);
    if (keys.address != *addr)
        throw AccountError(QStringLiteral("That backup is not this account's."));
    auto resealing = _reseal(*words, *key, *addr, today());
    const bool ok = co_await std::move(resealing);
    if (!self)
        co_return;
    if (!ok)
        throw AccountError(QStringLiteral("Your account could not be put on this relay just now. Try again in a while."));
    auto adding = _addDevice(keys.key, keys.address);
    co_await std::move(adding);
    if (!self)
        co_return;
    _notOnRelay = false;
    _signedOutElsewhere = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QStringList>> Account::wordsForNewDevice() {
    if (!signedIn())
        co_return std::nullopt;
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    co_return words;
}

// ---- signing out and wiping --------------------------------------------------

QCoro::Task<bool> Account::signOut(bool everything) {
    QPointer<Account> self(this);
    {
        auto leaving = _leaveList();
        co_await std::move(leaving);
    }
    if (!self)
        co_return false;
    if (port.standalone() && everything) {
        auto wiping = _wipe(QStringLiteral("signed-out"));
        const bool ok = co_await std::move(wiping);
        co_return ok;
    }
    {
        auto forgetting = _forgetHere();
        co_await std::move(forgetting);
    }
    auto forgettingId = port.identityForget();
    const bool forgot = co_await std::move(forgettingId);
    if (!forgot) {
        const NetKeys fresh = NetKeys::generate();
        auto importing = port.identityImport(fresh.scalar(), fresh.publicKey());
        co_await std::move(importing);
    }
    {
        auto clearing = profiles.forget();
        co_await std::move(clearing);
    }
    if (!self)
        co_return false;
    auto restarting = restart();
    const bool ok = co_await std::move(restarting);
    co_return ok;
}

QCoro::Task<void> Account::_forgetHere() {
    QPointer<Account> self(this);
    for (const char *key : {"acct_address", "acct_sealed", "acct_mode", "acct_pw_auto"})
        _store->set(QString::fromLatin1(key), QString());
    for (const char *name : {"account_words", "account_pwkey", "account_mine", "was_key"}) {
        auto keeping = port.secretKeep(QString::fromLatin1(name), QString());
        co_await std::move(keeping);
    }
    if (!self)
        co_return;
    if (_net && _net->switchboard()) {
        try {
            if (auto *fs = _net->forwardSecrecy()) {
                auto wiping = fs->wipe();
                co_await std::move(wiping);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("wiping the forward-secret keys failed: ") + what(e));
        }
        try {
            if (_net && _net->switchboard() && _net->switchboard()->seen()) {
                auto wiping = _net->switchboard()->seen()->wipe();
                co_await std::move(wiping);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("wiping the seen envelopes failed: ") + what(e));
        }
    }
    // The ledger's files, the route use and the username watch, also after a
    // wipe has stopped the network; the settings they name are emptied
    // below, through this store.
    try {
        if (_net) {
            auto forgetting = _net->forgetOnSignOut(names, nullptr);
            co_await std::move(forgetting);
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("forgetting the network's kept files failed: ") + what(e));
    }
    if (!self)
        co_return;
    if (profiles.lists.wipeCircleKeys) {
        try {
            auto wiping = profiles.lists.wipeCircleKeys();
            co_await std::move(wiping);
        } catch (const std::exception &e) {
            log(QStringLiteral("wiping the circle keys failed: ") + what(e));
        }
    }
    auto forgetSecret = [this](QString name) -> QCoro::Task<void> {
        try {
            auto reading = port.secretRead(name);
            const auto kept = co_await std::move(reading);
            if (kept && !kept->isEmpty()) {
                auto keeping = port.secretKeep(name, QString());
                co_await std::move(keeping);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("forgetting a secret failed: ") + what(e));
        }
    };
    for (const char *name : {"p2p_node", "p2p_where"}) {
        auto forgetting = forgetSecret(QString::fromLatin1(name));
        co_await std::move(forgetting);
    }
    if (!self)
        co_return;
    for (const char *key : {"p2p_id", "p2p_card", "p2p_cards", "p2p_checked", "p2p_told", "p2p_helpers"})
        if (!_store->choice(QString::fromLatin1(key), QString()).isEmpty())
            _store->set(QString::fromLatin1(key), QString());
    // The hosted relay: switched off and stopped, its pass phrase forgotten,
    // back on the relay used before when it was the one in use.
    if (HostedRelay *host = _net ? _net->hostedRelay() : nullptr) {
        try {
            auto telling = host->signedOut();
            co_await std::move(telling);
        } catch (const std::exception &e) {
            log(QStringLiteral("signing the hosted relay out failed: ") + what(e));
        }
        if (!self)
            co_return;
    }
    {
        auto forgetting = forgetSecret(QStringLiteral("relay_pass"));
        co_await std::move(forgetting);
    }
    if (!self)
        co_return;
    if (names)
        names->wipe();
    if (lookups)
        lookups->clear();
    // The ledger's entries and the username watch.
    QStringList ledger = Ledger::keptIn(_store->choice(QStringLiteral("ldg"), QString()));
    ledger << QStringLiteral("name_watch");
    for (const QString &key : std::as_const(ledger))
        if (!_store->choice(key, QString()).isEmpty())
            _store->set(key, QString());
    Q_EMIT changed();
}

QCoro::Task<bool> Account::_wipe(QString note) {
    QPointer<Account> self(this);
    {
        auto stopping = profiles.stopAll();
        co_await std::move(stopping);
    }
    {
        auto forgetting = _forgetHere();
        co_await std::move(forgetting);
    }
    for (const char *name : {"fs_prekeys", "circle_keys", "kept_key"}) {
        try {
            auto reading = port.secretRead(QString::fromLatin1(name));
            const auto kept = co_await std::move(reading);
            if (kept && !kept->isEmpty()) {
                auto keeping = port.secretKeep(QString::fromLatin1(name), QString());
                co_await std::move(keeping);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("forgetting a secret failed: ") + what(e));
        }
    }
    {
        auto wiping = profiles.wipe();
        co_await std::move(wiping);
    }
    {
        auto wipingHere = port.wipeHere(note);
        co_await std::move(wipingHere);
    }
    if (!self)
        co_return false;
    auto restarting = restart();
    const bool ok = co_await std::move(restarting);
    if (self && !ok) {
        _wipedAwaitingRestart = true;
        Q_EMIT changed();
    }
    co_return ok;
}

QCoro::Task<bool> Account::restart() {
    Analytics::flushNow(usage);
    {
        auto stopping = profiles.stopAll();
        co_await std::move(stopping);
    }
    auto restarting = port.restart();
    const bool ok = co_await std::move(restarting);
    co_return ok;
}

// ---- the local profile data ------------------------------------------------------

MeStore *AppAccountProfiles::store() const { return _account.started() ? &_account.store() : nullptr; }

QCoro::Task<AccountBackup> AppAccountProfiles::fill(AccountBackup backup) {
    Me &me = _account.me();
    QString kept;
    if (store()) {
        // The kept-lists key lives in the sealed secret store.
        auto reading = _account.port.secretRead(QStringLiteral("kept_key"));
        kept = (co_await std::move(reading)).value_or(QString());
    }
    std::vector<Json> friends = lists.friends ? lists.friends() : std::vector<Json>();
    std::vector<Json> circles = lists.circles ? lists.circles() : std::vector<Json>();
    co_return backup.copyWith(std::move(circles), std::move(friends), me.username().value_or(QString()),
                              me.displayName(), me.bio(), kept);
}

void AppAccountProfiles::takeIn(const AccountBackup &backup) {
    if (!store())
        return;
    const int friends = lists.takeFriends ? lists.takeFriends(backup.friends()) : 0;
    if (lists.takeCircles)
        lists.takeCircles(backup.circles());
    if (friends > 0 && lists.catchUpAgain)
        lists.catchUpAgain();
}

QCoro::Task<void> AppAccountProfiles::apply(AccountBackup backup) {
    MeStore *s = store();
    if (!s)
        co_return;
    s->set(QStringLiteral("me_username"), backup.username());
    s->set(QStringLiteral("me_display"), backup.displayName());
    s->set(QStringLiteral("me_bio"), backup.bio());
    if (backup.keptKey().size() == 64) {
        auto keeping = _account.port.secretKeep(QStringLiteral("kept_key"), backup.keptKey());
        co_await std::move(keeping);
    }
    Json circles = Json::array();
    for (const Json &c : backup.circles())
        circles.push_back(c);
    s->set(QStringLiteral("circles"), QString::fromUtf8(stelvane::dumpJson(circles)));
    s->set(QStringLiteral("circles_gone"), QStringLiteral("[]"));
    // The circles service keeps its own list; it takes the backup's too.
    if (lists.keepCircles) {
        try {
            auto keeping = lists.keepCircles(backup.circles());
            co_await std::move(keeping);
        } catch (const std::exception &e) {
            log(QStringLiteral("keeping the backup's circles failed: ") + what(e));
        }
    }
    Json friends = Json::array();
    for (const Json &f : backup.friends())
        friends.push_back(f);
    auto handing = _account.port.buddiesKeep(QString::fromUtf8(stelvane::dumpJson(friends)));
    co_await std::move(handing);
}

bool AppAccountProfiles::fresh() const {
    if (_account.port.followsPhone())
        return false;
    Me &me = _account.me();
    const bool noBuddies = lists.noBuddies ? lists.noBuddies() : true;
    const bool noCircles = lists.circles ? lists.circles().empty() : true;
    return !me.username() && noBuddies && noCircles && me.links().isEmpty();
}

QString AppAccountProfiles::deviceNameFor(const QString &hostName) {
    if (hostName.isEmpty() || hostName == u"localhost")
        return QStringLiteral("Windows PC");
    return QStringLiteral("Windows PC \u00B7 ") + hostName;
}

QString AppAccountProfiles::deviceName() { return deviceNameFor(QSysInfo::machineHostName()); }

QCoro::Task<void> AppAccountProfiles::forget() {
    MeStore *s = store();
    if (!s)
        co_return;
    for (const char *k : {"me_username", "me_display", "me_bio"})
        s->set(QString::fromLatin1(k), QString());
    try {
        auto keeping = _account.port.secretKeep(QStringLiteral("kept_key"), QString());
        co_await std::move(keeping);
    } catch (const std::exception &e) {
        log(QStringLiteral("forgetting the kept-lists key failed: ") + what(e));
    }
    s->set(QStringLiteral("circles"), QStringLiteral("[]"));
    if (lists.forgetCircles) {
        try {
            auto forgetting = lists.forgetCircles();
            co_await std::move(forgetting);
        } catch (const std::exception &e) {
            log(QStringLiteral("forgetting the circles failed: ") + what(e));
        }
    }
    for (const char *k : {"history_n", "history_done", "history_tries", "history_last", "history_answered",
                          "history_note", "history_empty", "history_partial", "since_last", "since_by", "since_asks",
                          "since_done", "copies_out", "read_out", "acct_strangers", "linked_hubs"})
        s->set(QString::fromLatin1(k), QString());
    if (_account.port.standalone()) {
        static const std::pair<const char *, const char *> emptied[] = {
            {"circles_gone", "[]"},      {"circles_seen", "{}"},      {"circles_was", "{}"},
            {"circles_last_join", "{}"}, {"circles_joined_at", "{}"}, {"circles_joins", "{}"},
            {"circles_announce", "[]"},  {"circles_system", "{}"},    {"circle_invites", "[]"},
            {"circles_joined", "{}"},    {"voice_read", "{}"}};
        for (const auto &[key, empty] : emptied) {
            const QString v = s->choice(QString::fromLatin1(key), QString());
            if (!v.isEmpty() && v != QLatin1String(empty))
                s->set(QString::fromLatin1(key), QString::fromLatin1(empty));
        }
    }
    auto handing = _account.port.buddiesKeep(QStringLiteral("[]"));
    co_await std::move(handing);
}

QCoro::Task<void> AppAccountProfiles::wipe() {
    if (lists.wipeMore) {
        try {
            auto more = lists.wipeMore();
            co_await std::move(more);
        } catch (const std::exception &e) {
            log(QStringLiteral("a wipe step failed: ") + what(e));
        }
    }
    const QString folder = lists.dataFolder ? lists.dataFolder() : QString();
    if (folder.isEmpty())
        co_return;
    for (const char *name : {"recordings", "voicechanger", "relay", "tdlib", "signal", "whatsapp", "matrix",
                             "gmessages", "messenger", "instagram", "discord", "twitter", "slack"}) {
        QDir dir(folder + u'/' + QString::fromLatin1(name));
        if (dir.exists() && !dir.removeRecursively())
            log(QStringLiteral("could not delete the folder ") + QString::fromLatin1(name));
    }
}

QCoro::Task<void> AppAccountProfiles::stopAll() {
    Net *net = _account.net();
    if (!net)
        co_return;
    QPointer<Net> guard(net);
    if (net->push()) {
        // The relay forgets this device's push registration first.
        net->setPush(std::nullopt);
        auto waiting = stelvane::sleepFor(pushOffWaitMs);
        co_await std::move(waiting);
        if (!guard)
            co_return;
    }
    try {
        auto stopping = net->shutdown();
        co_await std::move(stopping);
    } catch (const std::exception &e) {
        log(QStringLiteral("stopping the network failed: ") + what(e));
    }
}

} // namespace quorvel
