/*
 * Keeps the user's identity in step with a relay: JSON requests go out over the current hub,
 * replies are matched by string key to waiting coroutines, and settled state is written to a
 * key-value store. start() reads the store and then attaches to the hub. Once the hub is up a
 * hello is sent, and its answer sets off the reconciling of links, listing, watch keys, username
 * and an owed forget. _heard() takes the replies, updates the shared state and ends the waiters
 * that _ask() left in _waiting. Several coroutines hold a QPointer to the object, since it may be
 * destroyed while they are suspended.
 */
#include "quorvel_messaging/me/me.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/own_links.h"
#include "quorvel_messaging/me/souls.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/plugins/plugin_sync.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "quorvel_messaging/me/reply_waiter.h"

#include <QRegularExpression>
#include <QUrl>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

using Waiter = ReplyWaiter;

namespace {

// Thrown when a request could not be sent; kUnanswered is for one that was sent but whose timer
// ran out first.
const QString kUnreachable = QStringLiteral("The relay server can't be reached right now.");
const QString kUnanswered = QStringLiteral("The relay server did not answer.");

// A non-object, a missing key and a value that isn't a string all give the fallback. A string that
// is present but empty is returned as it is.
QString textOr(const Json &m, const char *key, const QString &fallback = {}) {
    if (!m.is_object())
        return fallback;
    auto it = m.find(key);
    return it != m.end() && it->is_string() ? toQString(it->get<std::string>()) : fallback;
}

// Returns an optional so that callers can tell an absent value from an empty one, which textOr()
// can't show.
std::optional<QString> textOf(const Json &m, const char *key) { return stelvane::jsonText(m, key); }
bool isTrue(const Json &m, const char *key) { return stelvane::jsonBool(m, key); }

QString dumped(const Json &j) { return QString::fromUtf8(stelvane::dumpJson(j)); }

std::optional<Json> parsed(const QString &text) { return stelvane::parseJson(text.toUtf8()); }

void log(const QString &line) { stelvane::devLog(u"me", line); }

// The gifts a "souls-gifts" reply lists: each with an id, and souls or a badge.
std::vector<SoulsGift> listedGifts(const Json &reply) {
    std::vector<SoulsGift> listed;
    if (auto list = reply.find("list"); list != reply.end() && list->is_array())
        for (const Json &g : *list) {
            const auto id = textOf(g, "g");
            const auto badge = textOf(g, "badge");
            // The order of the tests matters: the key must be known to exist, and to hold an
            // integer, before its value is read.
            const bool counted = g.is_object() && g.contains("souls") && g["souls"].is_number_integer() &&
                                 g["souls"].get<qint64>() != 0;
            // An entry with an id and 5 souls stays, and so does one with 0 souls and a badge, its
            // amount being 0. An entry with 0 souls and no badge is skipped, as is one without an
            // id.
            if (!id || (!counted && !badge))
                continue;
            // A reason that isn't a string is kept as its JSON text, so a number 12 becomes "12"
            // instead of being lost.
            QString why;
            if (g.contains("why"))
                why = g["why"].is_string() ? toQString(g["why"].get<std::string>())
                                           : QString::fromUtf8(stelvane::dumpJson(g["why"]));
            // The last field is true for gifts from a list, and false for the ones _heard() builds
            // from a single "souls" reply.
            listed.push_back(SoulsGift{g.contains("souls") && g["souls"].is_number_integer()
                                           ? g["souls"].get<qint64>()
                                           : 0,
                                       why.trimmed(), badge, id, true});
        }
    return listed;
}

} // namespace

// One lookup, shared by all callers of whois() that ask for the same handle while it is pending.
// The waiter only signals success or failure; the answer itself is in result, which must be set
// before the waiter completes. An empty result after success means no usable holder was found.
struct Me::Lookup {
    QString handle;
    std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    std::optional<std::pair<QString, QString>> result;
};

Me::Me(QObject *parent) : QObject(parent) {}

HubCarrier *Me::hub() const { return _hub.data(); }

// The connections are cut here because the QObject base would drop them only after this class's
// own members are gone, and the connected lambdas use those members.
Me::~Me() {
    QObject::disconnect(_heardSub);
    QObject::disconnect(_stateListener);
    QObject::disconnect(_netListener);
}

// The store must be set before presenceMode() and _read() use it, and _read() must run before
// _attach(). If the hub is already up, attaching may greet at once, and both the decision to greet
// and the handling of the answer depend on the lists read from the store.
void Me::start(MeStore *store, Net *net, HubOf hubOf, Want want) {
    _store = store;
    _net = net;
    if (net)
        net->setMode(presenceMode());
    _hubOf = std::move(hubOf);
    _want = std::move(want);
    _read();
    // With nothing in use and the object not awake, _want isn't called at all here; setAwake(true)
    // can still call it later.
    if ((_inUse() || _awake) && _want)
        _want(true);
    // A change in the net may mean that _hubOf now returns another carrier, so the attachment is
    // looked at again each time.
    if (net)
        _netListener = connect(net, &Net::changed, this, [this] { _attach(); });
    _attach();
    Q_EMIT changed();
}

// Makes up for a greeting that _stateSeen() held back because the hub came up while nothing was in
// use. Passing false only records the flag; it neither calls _want nor ends a greeting.
void Me::setAwake(bool awake) {
    _awake = awake;
    if (awake && _want)
        _want(true);
    if (awake && _hub && _hub->state() == CarrierState::up && !_greeted)
        _hello();
}

// ---- getters -------------------------------------------------------------

QString Me::bio() const { return _store ? _store->choice(QStringLiteral("me_bio"), QString()) : QString(); }
QString Me::status() const { return _store ? _store->choice(QStringLiteral("me_status"), QString()) : QString(); }
bool Me::shareLinks() const { return _store && _store->flag(QStringLiteral("me_share_links")); }

// A stored value outside the four known modes reads as "online", and so does a missing store.
QString Me::presenceMode() const {
    static const QSet<QString> modes = {"online", "away", "busy", "invisible"};
    const QString m = _store ? _store->choice(QStringLiteral("me_presence"), QStringLiteral("online")) : QString();
    return modes.contains(m) ? m : QStringLiteral("online");
}

// An empty stored name counts as no name. That is how releaseUsername() clears it, so a name given
// up and a name never set look the same to callers.
std::optional<QString> Me::username() const {
    if (!_store)
        return std::nullopt;
    const QString u = _store->choice(QStringLiteral("me_username"), QString());
    if (u.isEmpty())
        return std::nullopt;
    return u;
}

QString Me::displayName() const {
    return _store ? _store->choice(QStringLiteral("me_display"), QString()) : QString();
}

// The display name wins over the username, and both pass through the same bareName() step.
QString Me::shownName() const {
    const QString d = displayName();
    if (!d.isEmpty())
        return names::bareName(d);
    return names::bareName(username().value_or(QString()));
}

// Gives the name that _relayGreeted() failed to claim and the relay where that happened. A record
// that is absent, malformed or lacks either part reads as none.
std::optional<std::pair<QString, QString>> Me::nameTaken() const {
    if (!_store)
        return std::nullopt;
    const auto j = parsed(_store->choice(QStringLiteral("me_name_taken"), QString()));
    if (!j || !j->is_object())
        return std::nullopt;
    const auto n = textOf(*j, "n");
    const auto r = textOf(*j, "r");
    if (!n || !r)
        return std::nullopt;
    return std::make_pair(*n, *r);
}

bool Me::goodUsername(const QString &text) { return me::goodUsername(text); }
QString Me::nameKeyOf(const QString &name) { return me::nameKeyOf(name); }

bool Me::forgetOwed() const { return _store && _store->flag(QStringLiteral("me_forget_owed")); }

// ---- attaching and greeting ------------------------------------------------

QString Me::_hubUrl() const { return _hub ? _hub->url() : QString(); }

// Returning early for an unchanged carrier keeps the signals from being connected twice and keeps
// _greeted as it was. A new carrier has not been greeted yet, so the flag is reset. _stateSeen()
// is then called by hand, because a carrier that is already up may not signal its state again.
void Me::_attach() {
    HubCarrier *now = _hubOf ? _hubOf() : nullptr;
    if (now == _hub.data())
        return;
    QObject::disconnect(_heardSub);
    QObject::disconnect(_stateListener);
    _hub = now;
    _greeted = false;
    if (!now)
        return;
    _heardSub = connect(now, &HubCarrier::handles, this, [this](const Json &m) { _heard(m); });
    _stateListener = connect(now, &Carrier::stateChanged, this, [this](CarrierState) { _stateSeen(); });
    _stateSeen();
}

// Greets when the hub comes up, but only if something is in use or the object is awake. When the
// hub goes down, changed() is emitted only if a greeting had been answered, so repeated down
// states stay quiet.
void Me::_stateSeen() {
    if (!_hub)
        return;
    if (_hub->state() == CarrierState::up) {
        if (_inUse() || _awake)
            _hello();
    } else if (_greeted) {
        _greeted = false;
        Q_EMIT changed();
    }
}

// The name is left out when none is held. _greeted isn't set here but in _greetingAnswer(), once
// the relay has replied.
void Me::_hello() {
    if (!_hub)
        return;
    Json hello{{"dir", "hello"}};
    if (const auto u = username())
        hello["name"] = toStd(*u);
    _hub->sayHandles(hello);
}

// The lists in memory are tried first, then the me_used flag, which _ask() sets on any request
// sent through the hub. forgetEverything() clears both, so that a later hub doesn't get a greeting
// on their account.
bool Me::_inUse() const {
    if (!_links.isEmpty() || !_watched.empty() || _listed)
        return true;
    return _store && _store->flag(QStringLiteral("me_used"));
}

// The value is a comma-separated list. Empty parts are skipped and duplicates collapse in the set,
// so "a,,b,a" gives a and b.
QSet<QString> Me::_dropped() const {
    QSet<QString> out;
    if (!_store)
        return out;
    for (const QString &p : _store->choice(QStringLiteral("me_dropped"), QString()).split(u',', Qt::SkipEmptyParts))
        out.insert(p);
    return out;
}

// ---- requests --------------------------------------------------------------

QCoro::Task<Json> Me::_ask(Json request, QString answer, std::optional<QString> key, qint64 waitMs) {
    // With a phone route the request bypasses the hub entirely: no waiter is registered, no timer
    // of this method runs and me_used is left alone.
    if (_phoneRoute) {
        auto routed = _phoneRoute(request);
        Json reply = co_await std::move(routed);
        co_return reply;
    }
    // A request that can't be sent fails here, before a waiter, a timer or the me_used flag is
    // left behind.
    if (!_hub || !_hub->sayHandles(request))
        throw MeError(kUnreachable);
    if (_store)
        _store->setFlag(QStringLiteral("me_used"), true);
    // The key must equal the one _heard() builds from the reply. An answer "name" without a "p"
    // gives "name:", and an answer "link" with "p" set to "x" gives "link:x". Callers whose reply
    // is told apart by something else pass their own key, as _lookUp() does with "whois:" and the
    // handle.
    const QString k = key ? *key : answer + u':' + textOr(request, "p");
    // Only one waiter can be registered for a key. A second request with the same key takes the
    // place, and replies under that key no longer reach the first one, which is left to its own
    // timer.
    _waiting.remove(k);
    auto w = std::make_shared<Waiter>();
    _waiting.insert(k, w);
    QPointer<stelvane::Timer> timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer.data(), &stelvane::Timer::timeout, this, [this, k, w] {
        // By the time the timer fires, a later request may have taken the key, so the entry is
        // removed only if it is still this waiter.
        if (_waiting.value(k) == w)
            _waiting.remove(k);
        w->fail(std::make_exception_ptr(MeError(kUnanswered)));
    });
    timer->start(waitMs);
    auto waiting = outcomeThenDrop(w, timer);
    Json reply = co_await std::move(waiting);
    co_return reply;
}

// The entry is taken out before the waiter completes, so code that resumes from it finds the key
// free for a new request. A reply nobody waits for is dropped here.
void Me::_complete(const QString &key, const Json &reply) {
    auto w = _waiting.take(key);
    if (w)
        w->complete(reply);
}

void Me::_fail(const QString &key, std::exception_ptr error) {
    auto w = _waiting.take(key);
    if (w)
        w->fail(error);
}

// ---- the reply dispatcher --------------------------------------------------

void Me::_heard(const Json &reply) {
    // Even a reply that isn't an object leads to changed(). Past this point the reply can be
    // searched by key.
    if (!reply.is_object()) {
        Q_EMIT changed();
        return;
    }
    const auto p = textOf(reply, "p");
    const QString dir = textOr(reply, "dir");
    const QString withP = dir + u':' + p.value_or(QString());
    // Replies of these kinds complete the waiter under "dir:p", which is the default key in
    // _ask(). A new request that relies on the default key needs its answer added here, or it will
    // wait until its timer runs out.
    static const QSet<QString> byP = {"link",     "proof", "text", "follows", "unlinked", "forgotten", "claim",
                                      "released", "name",  "badges", "keep",  "kept",     "curl-keep", "curl-kept"};
    if (dir == u"hello") {
        _greetingAnswer(reply);
    } else if (dir == u"souls") {
        // When the souls are kept elsewhere, the figures in this reply are ignored and a fetch is
        // started instead. The waiter is completed in either case, so the caller isn't left
        // hanging.
        if (soulsElsewhere()) {
            auto fetch = soulsFromBox();
            Q_UNUSED(fetch);
        } else {
            // A missing "locked" or "chain" is passed on as a null Json; the call isn't skipped.
            _takeLocked(reply.contains("locked") ? reply["locked"] : Json());
            _takeChain(reply.contains("chain") ? reply["chain"] : Json());
            _takeSouls(reply);
            const auto gift = textOf(reply, "gift");
            // Souls and a badge are reported separately: a reply with "got" 5 and a badge leads to
            // two _gave() calls with the same gift id. A "got" of 0 reports no souls.
            if (auto got = reply.find("got"); got != reply.end() && got->is_number_integer() && got->get<qint64>() != 0)
                _gave({SoulsGift{got->get<qint64>(), textOr(reply, "why").trimmed(), std::nullopt, gift, false}});
            if (const auto badge = textOf(reply, "badge"); badge && !badge->isEmpty())
                _gave({SoulsGift{0, QString(), badge, gift, false}});
        }
        _complete(QStringLiteral("souls:"), reply);
    } else if (dir == u"souls-gifts") {
        // Gifts from the relay count only while the relay is also where the souls are kept.
        if (!soulsElsewhere()) {
            _takeSouls(reply);
            const std::vector<SoulsGift> listed = listedGifts(reply);
            if (!listed.empty())
                _gave(listed);
        }
    } else if (dir == u"quintar-spent") {
        Q_EMIT spent(reply);
    } else if (dir == u"shop-buy" || dir == u"referral") {
        _complete(dir + u':', reply);
    } else if (dir == u"admin") {
        _complete(QStringLiteral("admin:"), reply);
    } else if (dir == u"whois") {
        const auto name = textOf(reply, "name");
        // The name echoed in the reply forms the key, so several handles can be told apart. A
        // reply with "at" completes no waiter.
        if (name && !reply.contains("at"))
            _complete(QStringLiteral("whois:") + *name, reply);
    } else if (byP.contains(dir)) {
        // Clearing the flag here also covers an answer that comes after its waiter has timed out;
        // otherwise the forget would be sent again at the next greeting.
        if (dir == u"forgotten" && _store)
            _store->setFlag(QStringLiteral("me_forget_owed"), false);
        _complete(withP, reply);
    } else if (dir == u"name-chain") {
        // Without "ok" this is a progress notice that answers no request. A "done" release empties
        // the chain state, any other "done" sets it to "on", and a "failed" is stored as such;
        // other states change nothing. With "ok" it is the reply to a waiting request.
        if (!reply.contains("ok")) {
            const QString state = textOr(reply, "state");
            if (state == u"done")
                _setChain(textOr(reply, "op") == u"release" ? QString() : QStringLiteral("on"));
            else if (state == u"failed")
                _setChain(QStringLiteral("failed"));
        } else {
            _complete(QStringLiteral("name-chain:"), reply);
        }
    } else if (dir == u"release") {
        // releaseUsername() waits under "released:", so a reply named "release" has to be sent to
        // that key to reach it. That method then checks "ok" for a refusal.
        _complete(QStringLiteral("released:"), reply);
    } else if (dir == u"linked") {
        const auto handle = textOf(reply, "handle");
        if (p && handle) {
            // This must be read before the insert below. Only a link that is new turns listing on,
            // and only if it is off and me_listed_chosen isn't set; a renewed link never changes
            // the listing.
            const bool wasLinked = _links.contains(*p);
            _links.insert(*p, *handle);
            if (_store)
                _store->setFlag(QStringLiteral("me_used"), true);
            _write();
            if (!wasLinked && !_listed && !(_store && _store->flag(QStringLiteral("me_listed_chosen"))))
                _list(true);
        }
        _complete(withP, reply);
    } else if (dir == u"joined") {
        _heardJoined(reply);
    } else if (dir == u"listed") {
        _listed = isTrue(reply, "on");
        _write();
    } else if (dir == u"err") {
        // An error about "whois" that carries "at" fails no waiter, in line with the "whois"
        // replies above.
        const auto about = textOf(reply, "about");
        if (!(about == QStringLiteral("whois") && reply.contains("at"))) {
            const QString sentence = textOr(reply, "err", QStringLiteral("That did not work."));
            const auto error = std::make_exception_ptr(MeError(sentence));
            const QString a = about.value_or(QString());
            // An error about "link" with "p" set to "x" fails the waiter "link:x". For "check" and
            // "code" the waiter under "linked:x" fails as well.
            QStringList keys{a + u':' + p.value_or(QString())};
            if (a == u"check" || a == u"code")
                keys << QStringLiteral("linked:") + p.value_or(QString());
            // The handle isn't taken from the error, so all pending lookups fail. Their keys are
            // gathered first because _fail() removes entries from _waiting, which would invalidate
            // the iterator of this loop.
            if (a == u"whois")
                for (auto it = _waiting.begin(); it != _waiting.end(); ++it)
                    if (it.key().startsWith(QLatin1String("whois:")))
                        keys << it.key();
            for (const QString &k : std::as_const(keys))
                _fail(k, error);
        }
    }
    Q_EMIT changed();
}

// Replaces _ways as a whole, so a way the relay no longer offers disappears. The steps that follow
// bring the relay and the local state together.
void Me::_greetingAnswer(const Json &reply) {
    _ways.clear();
    if (auto it = reply.find("ways"); it != reply.end() && it->is_object())
        for (auto w = it->begin(); w != it->end(); ++w)
            if (w.value().is_string())
                _ways.insert(toQString(w.key()), toQString(w.value().get<std::string>()));
    _greeted = true;
    _takeSouls(reply);
    // A QCoro task starts running when it is called and carries on after its Task object is
    // dropped. Since nobody awaits it, _afterGreeting() has to catch and log its own errors.
    auto after = _afterGreeting();
    Q_UNUSED(after);

    // Links the relay no longer confirms go.
    QHash<QString, QString> confirmed;
    // Without a "links" array the map stays empty, and the loop below then removes every local
    // link.
    if (auto it = reply.find("links"); it != reply.end() && it->is_array())
        for (const Json &l : *it)
            if (const auto p = textOf(l, "p"))
                confirmed.insert(*p, textOr(l, "k"));
    for (auto it = _links.begin(); it != _links.end();) {
        // A link stays only if the relay lists the same "p" with a key equal to the one computed
        // from the local handle. A link that was moved to another handle therefore goes too.
        if (!confirmed.contains(it.key()) || confirmed.value(it.key()) != me::handleKey(it.key(), it.value()))
            it = _links.erase(it);
        else
            ++it;
    }

    const QSet<QString> dropped = _dropped();
    // Repeats the unlink for links that were dropped earlier. The list is emptied right after
    // sending, without waiting for an answer.
    for (const QString &p : dropped)
        if (_hub)
            _hub->sayHandles(Json{{"dir", "unlink"}, {"p", toStd(p)}});
    if (!dropped.isEmpty() && _store)
        _store->set(QStringLiteral("me_dropped"), QString());

    // The local choice wins: if the two differ, the relay is told the local value instead of its
    // value being taken over.
    if (isTrue(reply, "listed") != _listed && _hub)
        _hub->sayHandles(Json{{"dir", "listed"}, {"on", _listed}});

    _sendWatchKeys(_watched);

    // Saves the links as pruned above.
    _write();
    auto settle = _relayGreeted(_hubUrl());
    Q_UNUSED(settle);
    auto onChain = _toChain(true);
    Q_UNUSED(onChain);
    if (soulsElsewhere()) {
        auto fetch = soulsFromBox();
        Q_UNUSED(fetch);
    }
    // The _forgetTelling flag keeps a second greeting from sending the same forget while the first
    // is still waiting.
    if (forgetOwed() && !_forgetTelling) {
        auto owed = _tellForgetOwed();
        Q_UNUSED(owed);
    }
}

// The kept lists and the plug-ins catch up; neither holds the greeting up.
QCoro::Task<void> Me::_afterGreeting() {
    // The pointer is a parameter and not a capture, because parameters are copied into the
    // coroutine's frame. Captures live in the lambda object, which may be gone when the coroutine
    // resumes.
    auto syncing = [](PluginSync *plugins) -> QCoro::Task<void> {
        try {
            auto sync = plugins->sync();
            co_await std::move(sync);
        } catch (const std::exception &e) {
            log(QStringLiteral("the plug-in sync failed: ") + QString::fromUtf8(e.what()));
        }
    };
    try {
        // Both are started before either is awaited, so they run side by side. Only the pull is
        // awaited; the plug-in sync logs its own failures.
        auto pulling = keptLists.pull();
        auto plugins = syncing(&pluginSync);
        Q_UNUSED(plugins);
        co_await std::move(pulling);
    } catch (const std::exception &e) {
        log(QStringLiteral("pulling the kept lists failed: ") + QString::fromUtf8(e.what()));
    }
}

// A failure leaves me_forget_owed set, so the next greeting tries again.
QCoro::Task<void> Me::_tellForgetOwed() {
    QPointer<Me> self(this);
    _forgetTelling = true;
    try {
        auto asking = _ask(Json{{"dir", "forget"}}, QStringLiteral("forgotten"), std::nullopt, kForgetWaitMs);
        co_await std::move(asking);
        if (!self)
            co_return;
        // _heard() clears this flag too, but a reply from the phone route is returned straight
        // from _ask(), so it has to be cleared here as well.
        if (_store)
            _store->setFlag(QStringLiteral("me_forget_owed"), false);
    } catch (const std::exception &e) {
        log(QStringLiteral("the owed forget is still owed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success and after failure alike; if the flag stayed set, no later greeting
    // could send the owed forget.
    if (self)
        _forgetTelling = false;
}

// ---- kept lists ------------------------------------------------------------

void Me::_write() {
    // Each call rewrites all the lists and the listed flag from memory, so any change to the
    // members must be made before it. The formats have to match what _read() accepts.
    if (!_store)
        return;
    Json links = Json::object();
    for (auto it = _links.begin(); it != _links.end(); ++it)
        links[toStd(it.key())] = toStd(it.value());
    _store->set(QStringLiteral("me_links"), dumped(links));
    Json watch = Json::array();
    // The two parts are joined by a colon and split again at the first one, so the second part may
    // contain colons but the first may not.
    for (const Watched &w : _watched)
        watch.push_back(toStd(w.p + u':' + w.h));
    _store->set(QStringLiteral("me_watch"), dumped(watch));
    Json joined = Json::array();
    for (const Joined &j : _joined)
        joined.push_back(Json{{"p", toStd(j.p)}, {"h", toStd(j.h)}, {"at", j.at.toMSecsSinceEpoch()}, {"seen", j.seen}});
    _store->set(QStringLiteral("me_joined"), dumped(joined));
    _store->setFlag(QStringLiteral("me_listed"), _listed);
    Q_EMIT changed();
}

// Adds to the members without clearing them, so it is meant to run once, on a fresh object. What
// was read before a bad value stays: with a broken me_watch the links are loaded, while the joined
// list and the listed flag keep their initial values.
void Me::_read() {
    if (!_store)
        return;
    // Reading stops at the first value that can't be read.
    const auto links = parsed(_store->choice(QStringLiteral("me_links"), QStringLiteral("{}")));
    if (!links || !links->is_object())
        return;
    for (auto it = links->begin(); it != links->end(); ++it) {
        if (!it.value().is_string())
            return;
        _links.insert(toQString(it.key()), toQString(it.value().get<std::string>()));
    }
    const auto watch = parsed(_store->choice(QStringLiteral("me_watch"), QStringLiteral("[]")));
    if (!watch || !watch->is_array())
        return;
    for (const Json &w : *watch) {
        if (!w.is_string())
            return;
        const QString t = toQString(w.get<std::string>());
        const qsizetype colon = t.indexOf(u':');
        if (colon < 0)
            return;
        // Splitting at the first colon turns "a:b:c" into "a" and "b:c". Text without a colon ends
        // the reading.
        _watched.push_back({t.left(colon), t.mid(colon + 1)});
    }
    const auto joined = parsed(_store->choice(QStringLiteral("me_joined"), QStringLiteral("[]")));
    if (!joined || !joined->is_array())
        return;
    for (const Json &j : *joined) {
        if (!j.is_object() || !textOf(j, "p") || !textOf(j, "h") || !j.contains("at") || !j["at"].is_number())
            return;
        _joined.push_back({textOr(j, "p"), textOr(j, "h"), QDateTime::fromMSecsSinceEpoch(j["at"].get<qint64>()),
                           isTrue(j, "seen")});
    }
    _listed = _store->flag(QStringLiteral("me_listed"));
}

// The choice is saved before the relay is told. With no hub attached nothing is lost, since
// _greetingAnswer() compares the two values at the next greeting and sends this one.
void Me::_list(bool on) {
    _listed = on;
    if (_store)
        _store->setFlag(QStringLiteral("me_used"), true);
    _write();
    if (_hub)
        _hub->sayHandles(Json{{"dir", "listed"}, {"on", on}});
}

// ---- profile words and presence -------------------------------------------

QString Me::_ownWords() const {
    // Gives the profile as one text, so that setProfile() can find out whether anything changed by
    // comparing two of them. The value is built from the store each time, not cached.
    Json links = Json::array();
    for (const OwnLink &l : ownLinks())
        links.push_back(l.toJson());
    Json chosen = Json::object();
    const auto kept = _choicesKept();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        chosen[toStd(it.key())] = toStd(it.value());
    return dumped(Json{{"n", toStd(displayName())}, {"b", toStd(bio())}, {"st", toStd(status())}, {"sl", shareLinks()},
                       {"ol", links}, {"cx", cosmetics().toJson()}, {"ch", chosen}});
}

void Me::_changedHere(const QString &part) {
    // The stamps of one part always increase, even within one millisecond.
    const qint64 now = stelvane::Clock::instance().nowMs();
    const qint64 last = ownAt(part);
    // With a last stamp of 1000, a clock at 1000 or at 990 gives 1001, and a clock at 1005 gives
    // 1005. The order therefore holds even if the clock is set back.
    if (_store)
        _store->set(QStringLiteral("me_at_") + part, QString::number(last < now ? now : last + 1));
    Q_EMIT changedHere(part);
}

// A part that is nullopt is left as it was, while an empty string clears it. The text before the
// change is built only if at least one part was given.
void Me::setProfile(std::optional<QString> displayName, std::optional<QString> bio, std::optional<QString> status) {
    const bool any = displayName || bio || status;
    const QString before = any ? _ownWords() : QString();
    if (_store) {
        if (displayName)
            _store->set(QStringLiteral("me_display"), displayName->trimmed());
        if (bio)
            _store->set(QStringLiteral("me_bio"), bio->trimmed());
        if (status) {
            static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
            QString s = status->trimmed().replace(space, QStringLiteral(" "));
            // The cut is made in code points, not UTF-16 units, so a character outside the basic
            // plane can't be split in half. It comes after the runs of whitespace have been
            // reduced to one space, so they don't use up the limit.
            const QList<uint> points = s.toUcs4();
            if (points.size() > kStatusMost)
                s = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), kStatusMost);
            _store->set(QStringLiteral("me_status"), s);
        }
    }
    // Compares what was really stored: saving "hi " over "hi" trims to the same text and creates
    // no new stamp.
    if (any && _ownWords() != before)
        _changedHere(QStringLiteral("words"));
    Q_EMIT changed();
}

// An unknown mode is ignored without a signal. A valid one is stored, for start() to pass on next
// time, and given to the net at once.
void Me::setPresenceMode(const QString &mode) {
    static const QSet<QString> modes = {"online", "away", "busy", "invisible"};
    if (!modes.contains(mode))
        return;
    if (_store)
        _store->set(QStringLiteral("me_presence"), mode);
    if (_net)
        _net->setMode(mode);
    Q_EMIT changed();
}

// ---- forgetting and administrator requests ---------------------------------

QCoro::Task<void> Me::forgetEverything() {
    // The local data is cleared whether or not the relay answers. An error is held back until that
    // is done and then rethrown, so the caller still learns that the relay wasn't told.
    QPointer<Me> self(this);
    std::exception_ptr error;
    try {
        auto asking = _ask(Json{{"dir", "forget"}}, QStringLiteral("forgotten"), std::nullopt, kForgetWaitMs);
        co_await std::move(asking);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    _links.clear();
    _watched.clear();
    _joined.clear();
    _listed = false;
    if (_store) {
        // Must come after the request, because _ask() sets this flag when it sends through the
        // hub.
        _store->setFlag(QStringLiteral("me_used"), false);
        // The relay is told at its next greeting.
        _store->setFlag(QStringLiteral("me_forget_owed"), error != nullptr);
    }
    _write();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<Json> Me::admin(Json request) {
    // Reviewer passwords go only to the network's own relays, over TLS.
    const QUrl url(_hubUrl());
    // Without a phone route, the attached hub must both use wss and be an official relay. With no
    // hub the URL is empty, so the request is refused before anything is sent.
    if (!_phoneRoute && (url.scheme() != u"wss" || !official_relays::officialRelayAt(_hubUrl())))
        throw MeError(QStringLiteral("Reviewer sign-in works only on the network's official relays."));
    auto asking = _ask(std::move(request), QStringLiteral("admin"), std::nullopt, kAdminWaitMs);
    Json reply = co_await std::move(asking);
    co_return reply;
}

// Two different official relays count as sharing one directory of names; any other two relays do
// so only if their URLs are equal. The username bookkeeping relies on this to keep one name per
// directory.
bool Me::oneDirectory(const QString &a, const QString &b) {
    if (a == b)
        return true;
    return official_relays::officialRelayAt(a).has_value() && official_relays::officialRelayAt(b).has_value();
}

// Unwraps the message from a platform error: "PlatformException(io, Not found, null)" gives "Not
// found". Any other text is returned whole.
QString Me::_words(const std::exception &error) {
    const QString text = QString::fromUtf8(error.what());
    static const QRegularExpression platform(QStringLiteral("^PlatformException\\([^,]*, (.*?), .*\\)\\z"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const auto m = platform.match(text);
    return m.hasMatch() ? m.captured(1) : text;
}

// ---- usernames -------------------------------------------------------------

QCoro::Task<Json> Me::_askName() {
    // Callers that arrive while a request is pending share its outcome. Separate requests would
    // use the same key "name:" and push each other's waiters out of _waiting.
    QPointer<Me> self(this);
    if (_nameAsk) {
        auto shared = outcomeOf(_nameAsk);
        Json reply = co_await std::move(shared);
        co_return reply;
    }
    auto w = std::make_shared<Waiter>();
    _nameAsk = w;
    std::exception_ptr error;
    Json reply;
    try {
        auto asking = _ask(Json{{"dir", "name"}}, QStringLiteral("name"));
        reply = co_await std::move(asking);
    } catch (...) {
        error = std::current_exception();
    }
    // The shared request is cleared before its waiter is ended, so a caller that wakes up and asks
    // again starts a new request instead of joining a finished one.
    if (self && _nameAsk == w)
        _nameAsk.reset();
    if (error) {
        // Passes the same error to the callers that joined this request; without it they would
        // wait forever.
        w->fail(error);
        std::rethrow_exception(error);
    }
    w->complete(reply);
    co_return reply;
}

// Returns the key the relay holds for this user and, if it fits, the readable name. No key means
// that no name is held.
QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>> Me::_held() {
    auto asking = _askName();
    const Json a = co_await std::move(asking);
    const QString k = textOr(a, "k");
    if (k.isEmpty())
        co_return std::nullopt;
    std::optional<QString> n;
    // The readable name is accepted only if it is well formed and its own key equals the one in
    // the reply. Otherwise the key is returned alone and _relayGreeted() looks for a matching name
    // among those it knows.
    if (const auto name = textOf(a, "n"); name && me::goodUsername(*name) && me::nameKeyOf(*name) == k)
        n = me::tidyHandle(*name);
    co_return std::make_pair(k, n);
}

// Gives the name's key, not the readable form, which may be missing.
QCoro::Task<std::optional<QString>> Me::heldName() {
    auto holding = _held();
    const auto held = co_await std::move(holding);
    if (!held)
        co_return std::nullopt;
    QString k = held->first;
    co_return k;
}

// Maps relay URLs to the usernames used there. Unlike in _read(), a bad entry is skipped by itself
// and the rest are still used.
QMap<QString, QString> Me::_keptNames() const {
    QMap<QString, QString> out;
    if (!_store)
        return out;
    const auto j = parsed(_store->choice(QStringLiteral("me_names"), QString()));
    if (!j || !j->is_object())
        return out;
    for (auto it = j->begin(); it != j->end(); ++it)
        if (it.value().is_string()) {
            const QString name = me::tidyHandle(toQString(it.value().get<std::string>()));
            if (me::goodUsername(name))
                out.insert(toQString(it.key()), name);
        }
    return out;
}

QSet<QString> Me::_givenUpAt() const {
    QSet<QString> out;
    if (!_store)
        return out;
    const auto j = parsed(_store->choice(QStringLiteral("me_names_none"), QString()));
    if (j && j->is_array())
        for (const Json &r : *j)
            if (r.is_string())
                out.insert(toQString(r.get<std::string>()));
    return out;
}

// Giving up a name at one official relay counts for all official relays, since the comparison is
// by directory.
bool Me::_gaveUpAt(const QString &relay) const {
    for (const QString &r : _givenUpAt())
        if (oneDirectory(r, relay))
            return true;
    return false;
}

void Me::_noteGivenUp(bool gaveUp) {
    if (!_store || !_hub)
        return;
    const QString here = _hub->url();
    QSet<QString> at = _givenUpAt();
    const qsizetype before = at.size();
    // Giving up adds only the current URL, while claiming again removes every URL of the same
    // directory. One call either only adds or only removes, so comparing the sizes is enough to
    // see a change.
    if (gaveUp)
        at.insert(here);
    else
        at.removeIf([&](const QString &r) { return oneDirectory(r, here); });
    if (at.size() == before)
        return;
    Json list = Json::array();
    // A set has no fixed order; sorting makes the stored text the same for the same relays.
    QStringList sorted(at.begin(), at.end());
    sorted.sort();
    for (const QString &r : sorted)
        list.push_back(toStd(r));
    _store->set(QStringLiteral("me_names_none"), dumped(list));
}

// Settles which username applies after a move to another relay. It returns at once if this relay
// was the last one settled, or if another settling is still running.
QCoro::Task<void> Me::_relayGreeted(QString r) {
    QPointer<Me> self(this);
    if (!_store || r.isEmpty() || _greeting)
        co_return;
    QString old = _store->choice(QStringLiteral("me_relay"), QString());
    if (old == r)
        co_return;
    // With no relay on record, the home hub is taken as the previous one, so a name held so far is
    // filed under it and not under the new relay.
    if (old.isEmpty() && r != Net::homeHub())
        old = Net::homeHub();
    // Nothing to move from: the relay is recorded and the username stays untouched.
    if (old.isEmpty()) {
        _store->set(QStringLiteral("me_relay"), r);
        co_return;
    }
    _greeting = true;
    try {
        QMap<QString, QString> names = _keptNames();
        const QString mine = username().value_or(QString());
        if (!mine.isEmpty()) {
            // Removing the whole directory first keeps the map at one name per directory before
            // the current name is filed under the old relay.
            names.removeIf([&](auto it) { return oneDirectory(it.key(), old); });
            names.insert(old, mine);
        }
        std::optional<QString> a;
        // The exact URL is preferred; failing that, a name kept for any relay of the same
        // directory will do.
        if (names.contains(r))
            a = names.value(r);
        else
            for (auto it = names.begin(); it != names.end(); ++it)
                if (oneDirectory(it.key(), r)) {
                    a = it.value();
                    break;
                }
        auto holding = _held();
        const auto held = co_await std::move(holding);
        if (!self)
            co_return;
        QString b;
        std::optional<QString> taken;
        if (!held) {
            // A name is claimed only on entering another directory, and not where the user gave
            // one up. The name used there before comes first, then the current one. If nothing is
            // held within the same directory, b stays empty and the local username is cleared
            // below.
            if (!oneDirectory(old, r) && !_gaveUpAt(r)) {
                const QString c = me::tidyHandle(a ? *a : mine);
                if (!c.isEmpty()) {
                    auto claiming = _ask(Json{{"dir", "claim"}, {"name", toStd(c)}}, QStringLiteral("claim"));
                    const Json answer = co_await std::move(claiming);
                    if (!self)
                        co_return;
                    if (isTrue(answer, "ok"))
                        b = c;
                    else
                        taken = c;
                }
            }
        } else if (held->second) {
            b = *held->second;
        } else {
            // The relay gave only a key, so the known names are tested against it. If none
            // matches, the username ends up empty.
            for (const QString &c : {a.value_or(QString()), mine})
                if (!c.isEmpty() && me::nameKeyOf(c) == held->first) {
                    b = me::tidyHandle(c);
                    break;
                }
        }
        // The hub may have changed during the waits above, so the results are stored only if it is
        // still this relay. Since me_relay is written only here, a failure or a change of hub
        // leaves the old value and the next greeting tries again.
        if (_hub && _hub->url() == r) {
            names.removeIf([&](auto it) { return oneDirectory(it.key(), r); });
            if (!b.isEmpty())
                names.insert(r, b);
            Json kept = Json::object();
            for (auto it = names.begin(); it != names.end(); ++it)
                kept[toStd(it.key())] = toStd(it.value());
            _store->set(QStringLiteral("me_names"), dumped(kept));
            _store->set(QStringLiteral("me_username"), b);
            _store->set(QStringLiteral("me_name_taken"),
                        taken ? dumped(Json{{"n", toStd(*taken)}, {"r", toStd(r)}}) : QString());
            _store->set(QStringLiteral("me_relay"), r);
            Q_EMIT changed();
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("settling the username at a relay failed: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        _greeting = false;
}

QCoro::Task<void> Me::claimUsername(QString name) {
    QPointer<Me> self(this);
    const QString tidied = me::tidyHandle(name);
    // The target is copied into the lambda, so events can still be reported after a suspension,
    // even if this object is gone by then.
    auto use = [to = usage](const char *event, const Json &props) {
        Analytics::report(to, QString::fromLatin1(event), props);
    };
    const QString unfit = QStringLiteral("That username isn't allowed. Choose another.");
    // The check is optional, and when it refuses, no request is sent.
    if (nameCheck && !nameCheck(tidied)) {
        use("username_refused", Json{{"reason", "unfit"}});
        throw MeError(unfit);
    }
    // The on-chain release is an extra: if it can't be obtained, the claim goes out without it.
    std::optional<Json> release;
    try {
        auto releasing = _chainRelease();
        release = co_await std::move(releasing);
    } catch (const std::exception &e) {
        log(QStringLiteral("no on-chain release for the claim: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    Json claim{{"dir", "claim"}, {"name", toStd(tidied)}};
    if (release)
        claim["chain"] = *release;
    Json answer;
    try {
        auto claiming = _ask(claim, QStringLiteral("claim"));
        answer = co_await std::move(claiming);
    } catch (...) {
        // Every failure of the request is reported under this one reason, a timeout included; the
        // caller still gets the original error.
        use("username_refused", Json{{"reason", "unreachable"}});
        throw;
    }
    if (!self)
        co_return;
    if (isTrue(answer, "ok")) {
        _store->set(QStringLiteral("me_username"), tidied);
        use("username_claimed", Json::object());
        // A successful claim settles the earlier refusal that nameTaken() reports.
        if (!_store->choice(QStringLiteral("me_name_taken"), QString()).isEmpty())
            _store->set(QStringLiteral("me_name_taken"), QString());
        // Lifts the mark for the whole directory, so _relayGreeted() may claim a name there again.
        _noteGivenUp(false);
        Q_EMIT changed();
        co_return;
    }
    const QString err = textOr(answer, "err");
    // Only two known reasons are passed on as they are; any other text from the relay is reported
    // as "refused".
    use("username_refused", Json{{"reason", toStd(err == u"taken" || err == u"unfit" ? err : QStringLiteral("refused"))}});
    if (err == u"taken")
        throw MeError(u'@' + tidied + QStringLiteral(" is taken."));
    if (err == u"unfit")
        throw MeError(unfit);
    throw MeError(QStringLiteral("That username can't be used."));
}

QCoro::Task<void> Me::releaseUsername() {
    QPointer<Me> self(this);
    std::optional<Json> release;
    try {
        auto chainReleasing = _chainRelease();
        release = co_await std::move(chainReleasing);
    } catch (const std::exception &e) {
        log(QStringLiteral("no on-chain release: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    Json request{{"dir", "release"}};
    if (release)
        request["chain"] = *release;
    auto releasing = _ask(request, QStringLiteral("released"));
    const Json answer = co_await std::move(releasing);
    if (!self)
        co_return;
    // Only an explicit false counts as a refusal; a reply without "ok" is taken as success. On
    // refusal nothing stored has been changed yet.
    if (answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() && !answer["ok"].get<bool>())
        throw MeError(u'@' + username().value_or(QString()) +
                      QStringLiteral(" is on Monad, and couldn't be given up there. Try again in a moment."));
    if (!_store)
        co_return;
    if (release)
        _setChain(QString());
    _store->set(QStringLiteral("me_username"), QString());
    if (_hub) {
        QMap<QString, QString> names = _keptNames();
        const qsizetype before = names.size();
        const QString here = _hub->url();
        // The name is forgotten for the whole directory, so that _relayGreeted() doesn't pick it
        // up again as the one used there before.
        names.removeIf([&](auto it) { return oneDirectory(it.key(), here); });
        if (names.size() != before) {
            Json kept = Json::object();
            for (auto it = names.begin(); it != names.end(); ++it)
                kept[toStd(it.key())] = toStd(it.value());
            _store->set(QStringLiteral("me_names"), dumped(kept));
        }
    }
    // Keeps _relayGreeted() from claiming a name here on its own after a later move back.
    _noteGivenUp(true);
    Q_EMIT changed();
}

// ---- handle lookups ----------------------------------------------------------

QCoro::Task<std::optional<std::pair<QString, QString>>> Me::whois(QString handle) {
    // Lookups are shared by the tidied form, so spellings that tidy to the same handle lead to one
    // request.
    const QString h = me::tidyHandle(handle);
    std::shared_ptr<Lookup> l = _lookups.value(h);
    if (!l) {
        l = std::make_shared<Lookup>();
        l->handle = h;
        _lookups.insert(h, l);
        _lookupQueue.push_back(l);
        // A pump that is already running will reach the new entry itself; a second one would break
        // the rule of one request at a time.
        if (!_lookupRunning) {
            auto pump = _pumpLookups();
            Q_UNUSED(pump);
        }
    }
    // The local shared pointer keeps the result alive after the pump has removed the lookup from
    // the table, and nothing below uses this object.
    auto waiting = outcomeOf(l->waiter);
    co_await std::move(waiting);
    auto result = l->result;
    co_return result;
}

// Works through the queue one lookup at a time. A lookup that fails only fails its own waiter, and
// the loop goes on to the next.
QCoro::Task<void> Me::_pumpLookups() {
    QPointer<Me> self(this);
    _lookupRunning = true;
    while (self && !_lookupQueue.empty()) {
        std::shared_ptr<Lookup> l = _lookupQueue.front();
        _lookupQueue.pop_front();
        try {
            auto looking = _lookUp(l->handle);
            l->result = co_await std::move(looking);
            // Removed before the waiter ends, so a later whois() for the handle asks the relay
            // anew instead of joining a finished lookup.
            if (self && _lookups.value(l->handle) == l)
                _lookups.remove(l->handle);
            l->waiter->complete(Json());
        } catch (...) {
            if (self && _lookups.value(l->handle) == l)
                _lookups.remove(l->handle);
            l->waiter->fail(std::current_exception());
        }
    }
    if (self)
        _lookupRunning = false;
}

// An empty result means the relay gave no usable holder; an exception means it couldn't be asked.
QCoro::Task<std::optional<std::pair<QString, QString>>> Me::_lookUp(QString handle) {
    auto asking = _ask(Json{{"dir", "whois"}, {"name", toStd(handle)}}, QStringLiteral("whois"),
                       QStringLiteral("whois:") + handle);
    const Json a = co_await std::move(asking);
    if (textOr(a, "name") != handle || a.contains("at"))
        throw MeError(QStringLiteral("The relay server can't be asked about @") + handle + QStringLiteral(" right now."));
    // The moves are handed over before the answer is judged, so they count even if the name is
    // contested, and the retired() test at the end can take them into account.
    if (auto it = a.find("move"); it != a.end() && moves)
        moves->take(*it);
    if (auto it = a.find("moves"); it != a.end() && it->is_array() && moves)
        for (const Json &m : *it)
            moves->take(m);
    if (isTrue(a, "contested"))
        co_return std::nullopt;
    const auto id = textOf(a, "id");
    const auto key = textOf(a, "key");
    if (isTrue(a, "none") || !id || !key)
        co_return std::nullopt;
    std::optional<std::pair<QString, QString>> result = std::make_pair(*id, *key);
    if (NameChain::contract().isEmpty() || !nameChain)
        co_return result;
    const Json move = a.contains("move") ? a["move"] : Json();
    const qint64 now = stelvane::Clock::instance().nowMs();
    auto cached = _chainSaid.find(handle);
    // A verdict is reused for 600000 ms, which is ten minutes. A "same" verdict holds only for the
    // id it was reached with: if it was stored for id A and the relay now names id B, the
    // comparison is made again.
    const bool fresh = cached != _chainSaid.end() && now - cached->first < 600000 &&
                       !(cached->second.verdict == NameChainVerdict::same && cached->second.id != result->first);
    NameOnChain said;
    if (fresh) {
        said = cached->second;
    } else {
        QPointer<Me> self(this);
        auto comparing = NameChain::compare(me::nameKeyOf(handle), move, result->first, result->second, nameChain);
        said = co_await std::move(comparing);
        // The object is gone, so its cache and signals can't be used; the relay's answer is
        // returned as it stands.
        if (!self)
            co_return result;
        _chainSaid.insert(handle, {now, said});
        Q_EMIT changed();
    }
    // The names contract is the record of who holds a name: when it names
    // another holder (read over HTTPS, its key making its id), that holder
    // is the answer, unless it is an old key that has moved on.
    if (said.verdict == NameChainVerdict::differs && !said.id.isEmpty() && !said.key.isEmpty() &&
        !(moves && moves->retired(said.id))) {
        // Emitted for a cached verdict as well, so the same difference can be signalled more than
        // once for a handle.
        Q_EMIT chainDiffers(handle, said);
        result = std::make_pair(said.id, said.key);
    }
    co_return result;
}

} // namespace quorvel
