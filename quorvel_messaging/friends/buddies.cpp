/*
 * Keeps the friend list and moves each record between the states asked, invited, yes, contested
 * and blocked. The person's own steps and the messages heard from others both change the records
 * in memory and then save, which writes the whole list through the port and signals the change. On
 * a device that follows a phone, the steps are sent there instead, and the list in the answer
 * replaces the records. Storing waits for the first read, since writing earlier would lose the
 * stored friends. Coroutines can outlive the list, so they check a guarded pointer after a wait
 * before touching it.
 */
#include "quorvel_messaging/friends/buddies.h"

#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

qint64 nowMs() { return stelvane::Clock::instance().nowMs(); }

// Text that decodes to no bytes counts as a failure, so callers need no second test for an empty
// key.
std::optional<QByteArray> base64Strict(const QString &text) {
    auto r = stelvane::base64Strict(text.toLatin1());
    if (!r || r->isEmpty())
        return std::nullopt;
    return r;
}

// Each arg() call fills the lowest marker still left, so the values must come in marker order: the
// first goes to %1, the second to %2.
QString sentence(const QString &pattern, std::initializer_list<QString> values) {
    QString s = pattern;
    for (const QString &v : values)
        s = s.arg(v);
    return s;
}

Envelope envelopeOf(const QString &kind, Json body) {
    EnvelopeInit init;
    init.body = std::move(body);
    return Envelope::make(kind, std::move(init));
}

// Starts a task that nobody waits for; its failure goes to the log.
void runAlone(QCoro::Task<void> task, const QString &what) {
    auto running = stelvane::quietly(QStringLiteral("buddies"), what, std::move(task));
    Q_UNUSED(running);
}

} // namespace

// Until the app replaces ownNetwork, the list takes itself to be on its own network, so moves are
// folded and vouching is open.
Buddies::Buddies(std::shared_ptr<BuddiesPort> port, QObject *parent)
    : QObject(parent), ownNetwork([] { return true; }), _port(std::move(port)) {
    _carryTimer = stelvane::Clock::instance().createTimer(this);
    _carryTimer->setSingleShot(true);
    connect(_carryTimer, &stelvane::Timer::timeout, this, [this] {
        // Cleared before the run starts, so that a change made while vouches are being carried can
        // arm the timer again.
        _carryPending = false;
        runAlone(carryNow(), QStringLiteral("carrying vouches"));
    });
}

Buddies::~Buddies() = default;

// ---- storage ----

QCoro::Task<void> Buddies::load() {
    QPointer<Buddies> self(this);
    auto reading = _port->kept();
    const QString text = co_await std::move(reading);
    if (!self)
        co_return;
    // Several callers can wait on a read of their own at the same time; the one that finishes
    // second must not merge again.
    if (_loaded)
        co_return;
    int skipped = 0;
    QList<Buddy> stored = buddiesFromText(text, &skipped);
    // Records made in memory before the read stay, after the stored ones.
    QSet<QString> inMemory;
    for (const Buddy &b : _records)
        inMemory.insert(b.id);
    // Stored records A and B with B and C already in memory give A, B, C, where B is the one from
    // memory. Of two stored records with the same id the first is kept.
    QList<Buddy> merged;
    QSet<QString> seen;
    for (const Buddy &b : stored)
        if (!inMemory.contains(b.id) && !seen.contains(b.id)) {
            merged.append(b);
            seen.insert(b.id);
        }
    merged.append(_records);
    _records = merged;
    // Must be set before foldSoon, which does nothing while the list is unread.
    _loaded = true;
    Q_EMIT changed();
    // Moves heard before the list was read follow now.
    foldSoon();
}

QCoro::Task<void> Buddies::loaded_() {
    if (!_loaded) {
        auto reading = load();
        co_await std::move(reading);
    }
}

// Keeps one record for each id and moves the changed one to the end of the list. It also hands the
// picture to the port, which replaceInPlace does not do.
void Buddies::put(const Buddy &b) {
    QList<Buddy> next;
    for (const Buddy &r : _records)
        if (r.id != b.id)
            next.append(r);
    next.append(b);
    _records = next;
    _port->keepPicture(b.id, b.picture);
}

// Keeps the record's position, and does nothing when the id is no longer there, so someone dropped
// during a wait is not brought back.
void Buddies::replaceInPlace(const Buddy &b) {
    QList<Buddy> next = _records;
    for (Buddy &r : next)
        if (r.id == b.id)
            r = b;
    _records = next;
}

// Tells whether a record was really there.
bool Buddies::dropId(const QString &id) {
    QList<Buddy> next;
    for (const Buddy &r : _records)
        if (r.id != id)
            next.append(r);
    const bool any = next.size() != _records.size();
    _records = next;
    return any;
}

QCoro::Task<void> Buddies::save() {
    QPointer<Buddies> self(this);
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    if (!self)
        co_return;
    // The text is made only now, after the read has been merged in, and so holds both the stored
    // records and those changed in memory meanwhile.
    auto keeping = _port->keep(buddiesToText(_records));
    co_await std::move(keeping);
    if (self)
        Q_EMIT changed();
}

// ---- the list kept by a followed phone ----

QCoro::Task<Json> Buddies::askRemote(Json request) {
    // Sends one step to the followed phone and takes over the list that comes back, so that list
    // and not a local change is what counts. Failures reach the caller as MeError, with words fit
    // to show.
    QPointer<Buddies> self(this);
    Json answer;
    try {
        auto asking = _port->askPhone(request);
        answer = co_await std::move(asking);
    } catch (const MeError &) {
        throw;
    } catch (const std::exception &e) {
        // Picks the message out of a platform error: "PlatformException(busy, Try later, null,
        // null)" becomes "Try later". Text of another shape is passed on whole.
        static const QRegularExpression platform(QStringLiteral("^PlatformException\\([^,]*, (.*?), .*\\)\\z"),
                                                 QRegularExpression::DotMatchesEverythingOption);
        const QString text = stelvane::errorText(e);
        const auto m = platform.match(text);
        throw MeError(m.hasMatch() ? m.captured(1) : text);
    }
    if (!self)
        co_return answer;
    if (answer.is_object() && answer.contains("list") && answer["list"].is_array()) {
        const QString text = QString::fromUtf8(stelvane::dumpJson(answer["list"]));
        // Compared as text with the last answer, so that asking repeatedly without news does not
        // signal a change each time.
        const bool differs = text != _lastRemote;
        _lastRemote = text;
        _records = buddiesFromText(text);
        _loaded = true;
        if (differs)
            Q_EMIT changed();
    }
    if (answer.is_object() && answer.contains("ga") && answer["ga"].is_object() && activitiesHeard)
        activitiesHeard(answer["ga"]);
    co_return answer;
}

namespace {

// The phone has to answer adding and accepting with the record itself; a missing or empty one is
// an error, since the caller has nothing else to return.
Buddy answeredBuddy(const Json &answer) {
    if (answer.is_object() && answer.contains("buddy"))
        if (auto b = Buddy::fromJson(answer["buddy"]))
            return *b;
    throw MeError(QStringLiteral("The phone did not answer with the friend."));
}

} // namespace

// ---- queries ----

QList<Buddy> Buddies::inState(const char *state) const {
    QList<Buddy> out;
    for (const Buddy &b : _records)
        if (b.is(state))
            out.append(b);
    return out;
}

// Names are compared in lower case and the record with the greater a wins: "Maya" with 5 and
// "maya" with 9 leave only the second. On a tie the earlier one stays. The second pass goes by
// index, which keeps the order of the list.
QList<Buddy> Buddies::onePerUsername(const QList<Buddy> &list) {
    QHash<QString, int> winner; // lower-cased username -> index
    for (int i = 0; i < list.size(); ++i) {
        const QString u = list[i].username.toLower();
        auto it = winner.find(u);
        if (it == winner.end())
            winner.insert(u, i);
        else if (list[i].a > list[*it].a)
            *it = i;
    }
    QList<Buddy> out;
    for (int i = 0; i < list.size(); ++i)
        if (winner.value(list[i].username.toLower()) == i)
            out.append(list[i]);
    return out;
}

std::optional<Buddy> Buddies::byId(const QString &id) const {
    for (const Buddy &b : _records)
        if (b.id == id)
            return b;
    return std::nullopt;
}

// Finds people by "@name" whatever the case. A friend comes before a contested record; asked,
// invited and blocked ones are not found. If several fit, the last in the list is taken.
std::optional<Buddy> Buddies::byAddress(const QString &address) const {
    if (!address.startsWith(QLatin1Char('@')))
        return std::nullopt;
    const QString name = address.mid(1).toLower();
    std::optional<Buddy> yes, contested;
    for (const Buddy &b : _records) {
        if (b.username.toLower() != name)
            continue;
        if (b.is("yes"))
            yes = b;
        else if (b.is("contested"))
            contested = b;
    }
    return yes ? yes : contested;
}

// A record without home addresses counts as being here, and so does everyone when the port has no
// homes.
bool Buddies::elsewhere(const Buddy &b) const {
    BuddiesHomes *homes = _port->homes();
    const auto list = b.homeAddresses();
    if (!homes || !list || list->isEmpty())
        return false;
    return !homes->namesHere(*list);
}

// Someone who is here is on the same network by definition; only for the others are the home
// addresses compared.
bool Buddies::sameNetwork(const Buddy &b) const {
    if (!elsewhere(b))
        return true;
    BuddiesHomes *homes = _port->homes();
    const auto list = b.homeAddresses();
    return homes && list && homes->sameNetwork(*list);
}

// When the port does not know whether the relay is fed, that counts as no, and nobody is apart.
bool Buddies::apart(const Buddy &b) const {
    if (!_port->homes())
        return false;
    return beyond(b) && _port->relayFed().value_or(false);
}

QList<Buddy> Buddies::roomFriends() const {
    QList<Buddy> out;
    for (const Buddy &b : onePerUsername(friends()))
        if (sameNetwork(b))
            out.append(b);
    return out;
}

// Looks among friends only, after reducing each username to one record, so two friends with one
// name cannot both stand for it.
std::optional<Buddy> Buddies::standingFor(const QString &handle) const {
    const QString h = me::tidyHandle(handle);
    for (const Buddy &b : onePerUsername(friends()))
        if (b.username.toLower() == h)
            return b;
    return std::nullopt;
}

QString Buddies::relayOf(const Buddy &b) const { return elsewhere(b) ? b.homeHost() : QString(); }

bool Buddies::relayTalks() const { return _port->relayFed().value_or(false); }

std::optional<Buddy> Buddies::blockedFor(const QString &handle) const {
    const QString h = me::tidyHandle(handle);
    for (const Buddy &b : _records)
        if (b.is("blocked") && b.username.toLower() == h)
            return b;
    return std::nullopt;
}

bool Buddies::isBlocked(const QString &id) const {
    const auto b = byId(id);
    return b && b->is("blocked");
}

// A reason is given only for people whose last request was marked as unreached by sendAsk; for the
// rest an earlier refusal is not reported.
std::optional<QString> Buddies::unreachedWhy(const Buddy &b) const {
    if (!_unreached.contains(b.id))
        return std::nullopt;
    return _port->refusedWhy(b.id);
}

// Vouches are stored for an id together with its key, so they can be read only once both are
// known. Clearing the identity leaves the loaded vouches in place.
void Buddies::setOwn(std::optional<OwnIdentity> own) {
    _own = std::move(own);
    if (_own)
        vouches().load(_own->id, _own->key);
}

void Buddies::setOwner(const QString &owner) { _owner = owner; }

// ---- merging from the account ----

int Buddies::mergeFromAccount(const Json &list) {
    // Changes memory only; the caller must have read the list before and must save it when the
    // count is above 0.
    if (!list.is_array())
        return 0;
    int count = 0;
    for (const Json &e : list) {
        std::optional<Buddy> in;
        // One record that does not read is skipped, so that the rest of the list is still taken.
        try {
            in = Buddy::fromJson(e);
        } catch (const BuddyReadError &error) {
            stelvane::devLog(u"buddies", QStringLiteral("an account record skipped: ") + QString::fromUtf8(error.what()));
            continue;
        }
        if (!in || !in->is("yes"))
            continue;
        // The account can add a friend or complete an open request, but it does not undo a block
        // or settle contested keys. Of three friends in the account, one unknown here, one asked
        // and one blocked, two are taken.
        const auto held = byId(in->id);
        if (!held) {
            put(*in);
            ++count;
        } else if (held->is("asked") || held->is("invited")) {
            Buddy b = *held;
            b.state = QStringLiteral("yes");
            put(b);
            ++count;
        }
    }
    return count;
}

QCoro::Task<int> Buddies::takeFromAccount(Json list) {
    QPointer<Buddies> self(this);
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    if (!self)
        co_return 0;
    const int count = mergeFromAccount(list);
    if (count > 0) {
        auto saving = save();
        co_await std::move(saving);
    }
    co_return count;
}

// For callers that cannot wait. With the list read, the count is returned at once and the save
// runs alone. Before that it returns 0, and the true count comes through later, which is called
// only when it is above 0.
int Buddies::takeFromAccountNow(const Json &list, std::function<void(int taken)> later) {
    if (!_loaded) {
        // Everything comes in as parameters, which the coroutine keeps in its own frame; captures
        // would die with this lambda while the read is still under way.
        auto afterRead = [](QPointer<Buddies> self, Json list, std::function<void(int)> later) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto taking = self->takeFromAccount(std::move(list));
            const int count = co_await std::move(taking);
            if (count > 0 && later)
                later(count);
        };
        runAlone(afterRead(QPointer<Buddies>(this), list, std::move(later)), QStringLiteral("taking friends from the account"));
        return 0;
    }
    const int count = mergeFromAccount(list);
    if (count > 0)
        runAlone(save(), QStringLiteral("saving friends from the account"));
    return count;
}

// ---- requests ----

bool Buddies::goodAddress(const QString &address) {
    const auto [name, relay] = splitUsername(address);
    if (!me::goodUsername(name))
        return false;
    return !relay || goodRelayHost(*relay);
}

// Makes two tests: the id must begin with the prefix, and the key must hash to the whole id.
// Passing the id as its own prefix leaves just the second. An empty prefix is refused, since it
// would fit any id.
bool Buddies::keyMatches(const QString &id, const QString &key, const QString &prefix) {
    const QString p = prefix.toLower();
    if (p.isEmpty() || !id.startsWith(p))
        return false;
    const auto bytes = base64Strict(key);
    if (!bytes)
        return false;
    try {
        return NetCrypto::idOf(*bytes) == id;
    } catch (const std::exception &e) {
        stelvane::devLog(u"buddies", QStringLiteral("a key did not read: ") + stelvane::errorText(e));
        return false;
    }
}

// Rounds the wait up to whole minutes: 90 seconds left gives 1.5, so "within 2 minutes", and 30
// seconds gives "within a minute", as does a time already past. Without a known time the hour is
// named.
QString Buddies::busyWords(const QString &username, std::optional<qint64> freesBy) {
    qint64 minutes = 60;
    if (freesBy)
        minutes = qint64(std::ceil(double(*freesBy - nowMs()) / 60000.0));
    QString time;
    if (minutes >= 60)
        time = QStringLiteral("within the hour");
    else if (minutes >= 2)
        time = QStringLiteral("within %1 minutes").arg(minutes);
    else
        time = QStringLiteral("within a minute");
    return QStringLiteral("The relay answers only so many lookups an hour, and this account has used them up for "
                          "now, so @%1 can't be checked yet. One frees up %2: try Accept again then. The request "
                          "waits here.")
        .arg(username, time);
}

QCoro::Task<WhoIs> Buddies::whoisPlain(QString name) {
    BuddiesHomes *homes = _port->homes();
    if (homes) {
        // If there is a directory host, a plain name is looked up there and the port's own lookup
        // is not used as a second try.
        if (const auto dir = homes->directoryHost()) {
            auto asking = homes->whois(name, *dir, false);
            const auto found = co_await std::move(asking);
            if (!found)
                co_return std::nullopt;
            co_return std::make_pair(found->id, found->key);
        }
    }
    auto asking = _port->whois(name);
    co_return co_await std::move(asking);
}

// Each record is checked again first, and one that fails drops out. If both hold, the second wins
// unless the first is newer, so a tie keeps the second.
std::optional<Json> Buddies::newerOf(const std::optional<Json> &first, const std::optional<Json> &second) const {
    auto checked = [](const std::optional<Json> &j) -> std::optional<HomeRecord> {
        if (!j || !j->is_object())
            return std::nullopt;
        const qint64 t = stelvane::jsonInt(*j, "t", 0);
        return HomeRecord::check(*j, std::nullopt, std::nullopt, t);
    };
    const auto a = checked(first);
    const auto b = checked(second);
    if (!a && !b)
        return std::nullopt;
    if (a && !b)
        return a->toJson();
    if (!a)
        return b->toJson();
    return a->newerThan(*b) ? a->toJson() : b->toJson();
}

// Someone found on another relay: their signed home, checked, and the name
// they are kept by; throws when they cannot be reached from here.
std::optional<Json> Buddies::farHome(const FoundOnRelay &found, const QString &name, const QString &relay,
                                     QString &storeAs) {
    BuddiesHomes *homes = _port->homes();
    std::optional<HomeRecord> rec;
    // Checked against the id that was found; a home that fails the check is treated as if none had
    // been given.
    if (found.home)
        rec = HomeRecord::check(*found.home, found.id, std::nullopt, stelvane::jsonInt(*found.home, "t", 0));
    // Someone found here, or whose home names this place, needs nothing more. For the rest the
    // other relay must pass messages on and a checked home is required.
    if (!found.here && (!rec || !homes || !homes->namesHere(rec->h))) {
        if (!found.talks)
            throw MeError(sentence(QStringLiteral("@%1 is on %2, which doesn't pass messages to other relays."),
                                   {name, relay}));
        if (!rec)
            throw MeError(sentence(QStringLiteral("@%1@%2 can't be reached from another relay yet. They need a "
                                                  "newer version of Stelvane."),
                                   {name, relay}));
        if (!homes || !homes->sameNetworkHost(relay))
            storeAs = name + QLatin1Char('@') + relay;
    }
    if (rec)
        return rec->toJson();
    return std::nullopt;
}

// Looks the address up, checks the key, and then goes by what is already held. A friend is
// returned unchanged, an invitation from that person is accepted, and anything else, a blocked
// record included, is replaced by a new one in state asked. Failures are thrown as words for the
// user before anything is stored.
QCoro::Task<Buddy> Buddies::add(QString address, std::optional<QString> keyPrefix) {
    QPointer<Buddies> self(this);
    if (remote()) {
        Json r{{"op", "add"}, {"u", toStd(address)}};
        if (keyPrefix)
            r["kp"] = toStd(*keyPrefix);
        auto asking = askRemote(r);
        co_return answeredBuddy(co_await std::move(asking));
    }
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    _port->usage(QStringLiteral("friend_requested"));
    const auto [name, relay] = splitUsername(address);
    if (_port->profile().username.isEmpty())
        throw MeError(QStringLiteral("Choose your own username first."));

    QString storeAs = name;
    QString id, key;
    bool here = false;
    std::optional<Json> home;
    BuddiesHomes *homes = _port->homes();
    // An address that names this very relay is handled like a plain name.
    if (relay && !(homes && homes->isHere(*relay))) {
        if (!goodAddress(address))
            throw MeError(QStringLiteral("That isn't a username on another relay. It looks like "
                                         "maya@relay.example.org."));
        if (!homes)
            throw MeError(QStringLiteral("People on other relays can't be added from here."));
        auto asking = homes->whois(name, *relay, true);
        const auto found = co_await std::move(asking);
        if (!self)
            throw MeError(QStringLiteral("The friend list is gone."));
        if (!found)
            throw MeError(sentence(QStringLiteral("Nobody has the username @%1 on %2."), {name, *relay}));
        id = found->id;
        key = found->key;
        here = found->here;
        home = farHome(*found, name, *relay, storeAs);
    } else {
        auto asking = whoisPlain(name);
        const auto who = co_await std::move(asking);
        if (!self)
            throw MeError(QStringLiteral("The friend list is gone."));
        if (!who)
            throw MeError(sentence(QStringLiteral("Nobody has the username @%1."), {name}));
        id = who->first;
        key = who->second;
        here = true;
    }
    // A link can carry the beginning of the id it was made for. If the relay now gives the name to
    // someone else, the request stops here instead of going to them.
    if (keyPrefix && !keyMatches(id, key, *keyPrefix))
        throw MeError(sentence(QStringLiteral("The relay gave @%1 to a different key than the link names, so nothing "
                                              "was sent. Ask them for their link again, or check their username with "
                                              "them."),
                               {name}));
    auto asking = _port->me();
    const OwnIdentity me = co_await std::move(asking);
    if (!self)
        throw MeError(QStringLiteral("The friend list is gone."));
    if (id == me.id)
        throw MeError(QStringLiteral("That's you."));
    // A record whose key is not the id's is never kept.
    if (!keyMatches(id, key, id))
        throw MeError(sentence(QStringLiteral("The relay gave @%1 a key that doesn't belong to its account, so nothing "
                                              "was sent."),
                               {name}));
    const auto held = byId(id);
    // Only names given out here are reported; a name from another relay could be the same as
    // somebody else's name here.
    if (here)
        _port->confirmed(name, id);
    if (held && held->is("yes"))
        co_return *held;
    // They asked first, so this completes their request. The lookup has just been made, and
    // marking the record "ok" spares accept a second one.
    if (held && held->is("invited")) {
        Buddy b = *held;
        b.username = storeAs;
        b.check = QStringLiteral("ok");
        b.home = newerOf(home, held->home);
        auto accepting = accept(b);
        co_return co_await std::move(accepting);
    }
    Buddy b;
    b.username = storeAs;
    b.id = id;
    b.key = key;
    b.state = QStringLiteral("asked");
    b.a = nowMs();
    b.check = QStringLiteral("ok");
    b.home = newerOf(home, held ? held->home : std::nullopt);
    // Stored before the request is sent, because heard takes a "yes" only for a record it already
    // holds as asked or yes.
    put(b);
    auto saving = save();
    co_await std::move(saving);
    if (!self)
        co_return b;
    // The home is given before the send, so that it is known by the time the message needs a way
    // there.
    if (b.home && _port->homes())
        _port->homes()->give(*b.home);
    auto asks = sendAsk(b, me.key);
    co_await std::move(asks);
    co_return b;
}

// Sends the request unsealed with the own key in it, which the other side compares with the
// sender's id. It also notes whether a person on another relay was reached.
QCoro::Task<bool> Buddies::sendAsk(Buddy record, QString ownKey) {
    QPointer<Buddies> self(this);
    Json body = Json::object();
    body["buddy"] = "ask";
    body["k"] = toStd(ownKey);
    const Json profile = publicProfile();
    // This copy overwrites equal keys, so the profile must not use "buddy" or "k"; "h" is written
    // after it.
    for (auto it = profile.begin(); it != profile.end(); ++it)
        body[it.key()] = it.value();
    if (BuddiesHomes *homes = _port->homes())
        if (const auto own = homes->ownRecord())
            body["h"] = *own;
    auto sending = _port->send(record.id, envelopeOf(QStringLiteral("hello"), body), false);
    const bool took = co_await std::move(sending);
    if (!self)
        co_return took;
    const bool before = _unreached.contains(record.id);
    // Only someone elsewhere can be marked: when the send was not taken, or was taken but not
    // passed on by the relay. A later request that gets through removes the mark.
    if (elsewhere(record) && (!took || !_port->passedOn(record.id)))
        _unreached.insert(record.id);
    else
        _unreached.remove(record.id);
    // Signals only when the mark really changed.
    if (before != _unreached.contains(record.id))
        Q_EMIT changed();
    co_return took;
}

// Answers two things: whether the lookup was refused for having used up its budget, and a word.
// "ok" means the name belongs to this id, "other" that it belongs to someone else, "nobody" that
// it is unknown. An empty word means nothing could be learnt, so the request must be neither
// trusted nor condemned.
QCoro::Task<std::pair<bool, QString>> Buddies::lookUpWhy(QString username, QString id, bool dial, Buddy record) {
    auto [name, relay] = splitUsername(username);
    // People elsewhere on the same network are kept under a plain name, so the relay to ask has to
    // come from their home record.
    if (!relay && elsewhere(record) && sameNetwork(record) && !record.homeHost().isEmpty())
        relay = record.homeHost();
    try {
        std::optional<QString> foundId;
        if (!relay) {
            auto asking = whoisPlain(me::tidyHandle(name));
            const auto who = co_await std::move(asking);
            if (who)
                foundId = who->first;
        } else {
            BuddiesHomes *homes = _port->homes();
            if (!homes)
                co_return std::make_pair(false, QString());
            auto asking = homes->whois(name, *relay, dial);
            const auto found = co_await std::move(asking);
            if (found)
                foundId = found->id;
        }
        if (!foundId)
            co_return std::make_pair(false, QStringLiteral("nobody"));
        co_return std::make_pair(false, *foundId == id ? QStringLiteral("ok") : QStringLiteral("other"));
    } catch (const std::exception &e) {
        // A refusal is passed on to the budget as well, so that it learns of lookups the relay did
        // not answer.
        const bool refused = LookupBudget::isRefusal(e);
        if (refused && lookups)
            lookups->refused();
        stelvane::devLog(u"buddies", QStringLiteral("a username check failed: ") + stelvane::errorText(e));
        co_return std::make_pair(refused, QString());
    }
}

// Makes a friend of a record. An invitation first needs its username confirmed by the relay, and
// without that the method throws and the invitation stays. After that the record is stored as yes,
// and then the profile and the own home are sent, so a failed send does not undo the friendship.
QCoro::Task<Buddy> Buddies::accept(Buddy record) {
    QPointer<Buddies> self(this);
    if (remote()) {
        auto asking = askRemote(Json{{"op", "accept"}, {"id", toStd(record.id)}});
        co_return answeredBuddy(co_await std::move(asking));
    }
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    _port->usage(QStringLiteral("friend_accepted"));
    const bool wasInvited = record.is("invited");
    if (wasInvited && !record.checked()) {
        auto checking = lookUpWhy(record.username, record.id, true, record);
        const auto [refused, said] = co_await std::move(checking);
        if (!self)
            throw MeError(QStringLiteral("The friend list is gone."));
        if (said != QLatin1String("ok")) {
            if (!said.isEmpty()) {
                // The list may have changed during the lookup, so the finding is written down only
                // if the same invitation with the same name is still held. An empty word is not
                // stored, as it says nothing about the person.
                const auto held = byId(record.id);
                if (held && held->is("invited") && held->username == record.username && held->check != said) {
                    Buddy b = *held;
                    b.check = said;
                    replaceInPlace(b);
                    auto saving = save();
                    co_await std::move(saving);
                }
            }
            if (said == QLatin1String("other"))
                throw MeError(sentence(QStringLiteral("The relay gives @%1 to someone else, so this request didn't "
                                                      "come from them. It stays until you decline it."),
                                       {record.username}));
            if (said == QLatin1String("nobody"))
                throw MeError(sentence(QStringLiteral("The relay doesn't know the username @%1, so this request can't "
                                                      "be checked. It waits here."),
                                       {record.username}));
            if (refused)
                throw MeError(busyWords(record.username, lookups ? lookups->freesBy() : std::nullopt));
            throw MeError(sentence(QStringLiteral("@%1 can't be checked with the relay server right now, so the "
                                                  "request waits until it can be. Try again once you're connected."),
                                   {record.username}));
        }
        record.check = QStringLiteral("ok");
    }
    if (wasInvited && !record.username.contains(QLatin1Char('@')))
        _port->confirmed(record.username, record.id);
    // The record as it stands now, with what this step decided.
    Buddy b = byId(record.id).value_or(record);
    // A block made while the lookup ran wins over the acceptance.
    if (b.is("blocked") && !record.is("blocked"))
        throw MeError(QStringLiteral("That person is blocked now."));
    b.username = record.username;
    b.check = record.check;
    // A home held meanwhile is kept when the given record brings none.
    if (record.home)
        b.home = record.home;
    b.state = QStringLiteral("yes");
    put(b);
    auto saving = save();
    co_await std::move(saving);
    if (!self)
        co_return b;
    if (b.home && _port->homes())
        _port->homes()->give(*b.home);
    auto telling = tellProfile(b.id, QStringLiteral("yes"));
    co_await std::move(telling);
    if (!self)
        co_return b;
    auto home = tellHome(b.id);
    co_await std::move(home);
    co_return b;
}

// A failure is only logged. Declining, removing and blocking therefore go through on this side
// even when the other person cannot be told.
QCoro::Task<void> Buddies::sendWord(QString id, QString word) {
    Json body = Json::object();
    body["s"] = toStd(word);
    try {
        auto sending = _port->send(id, envelopeOf(QStringLiteral("buddy"), body), true);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        stelvane::devLog(u"buddies", QStringLiteral("\"%1\" was not sent: %2").arg(word, stelvane::errorText(e)));
    }
}

// Clears what is kept about a person outside the list itself; the record is dropped separately by
// the callers.
void Buddies::forgetPerson(const QString &id) {
    if (BuddiesHomes *homes = _port->homes())
        homes->forget(id);
    dropVouches(id);
}

QCoro::Task<void> Buddies::decline(Buddy record) {
    QPointer<Buddies> self(this);
    if (remote()) {
        auto asking = askRemote(Json{{"op", "decline"}, {"id", toStd(record.id)}});
        co_await std::move(asking);
        co_return;
    }
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    // Sent before the person is forgotten, since their home is what leads messages to them.
    auto word = sendWord(record.id, QStringLiteral("no"));
    co_await std::move(word);
    if (!self)
        co_return;
    dropId(record.id);
    forgetPerson(record.id);
    auto saving = save();
    co_await std::move(saving);
}

QCoro::Task<void> Buddies::remove(Buddy record) {
    QPointer<Buddies> self(this);
    if (remote()) {
        auto asking = askRemote(Json{{"op", "remove"}, {"id", toStd(record.id)}});
        co_await std::move(asking);
        co_return;
    }
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    // "end" closes a friendship or takes back a request, whereas decline says "no", which the
    // other side accepts only for a request it made.
    auto word = sendWord(record.id, QStringLiteral("end"));
    co_await std::move(word);
    if (!self)
        co_return;
    dropId(record.id);
    forgetPerson(record.id);
    _unreached.remove(record.id);
    auto saving = save();
    co_await std::move(saving);
}

// Tells what an address leads to without storing or sending a request. The friend list is not
// consulted, so there is no need to wait for it.
QCoro::Task<BuddyLookup> Buddies::lookup(QString address) {
    if (remote()) {
        auto asking = askRemote(Json{{"op", "lookup"}, {"u", toStd(address)}});
        const Json answer = co_await std::move(asking);
        const QString found = stelvane::jsonString(answer, "found");
        if (found == QLatin1String("you"))
            co_return BuddyLookup::you;
        if (found == QLatin1String("someone"))
            co_return BuddyLookup::someone;
        if (found == QLatin1String("elsewhere"))
            co_return BuddyLookup::elsewhere;
        // A word this version does not know counts as nobody.
        co_return BuddyLookup::nobody;
    }
    const auto [name, relay] = splitUsername(address);
    BuddiesHomes *homes = _port->homes();
    // An address on another relay is judged by its form alone. That relay is not asked, so
    // "elsewhere" does not promise that the person exists.
    if (relay && !(homes && homes->isHere(*relay))) {
        if (homes && goodAddress(address) && dialableRelayHost(*relay))
            co_return BuddyLookup::elsewhere;
        co_return BuddyLookup::nobody;
    }
    auto asking = whoisPlain(name);
    const auto who = co_await std::move(asking);
    if (!who || who->first.isEmpty())
        co_return BuddyLookup::nobody;
    auto mine = _port->me();
    const OwnIdentity me = co_await std::move(mine);
    co_return who->first == me.id ? BuddyLookup::you : BuddyLookup::someone;
}

// ---- blocking ----

QCoro::Task<void> Buddies::block(QString id, QString username, QString key) {
    QPointer<Buddies> self(this);
    if (remote()) {
        auto asking = askRemote(Json{{"op", "block"}, {"id", toStd(id)}, {"u", toStd(username)}, {"k", toStd(key)}});
        co_await std::move(asking);
        co_return;
    }
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    _port->usage(QStringLiteral("person_blocked"));
    // The word fits what the other side holds: "end" for a friendship or an own request, "no" for
    // their invitation. Strangers and contested records are told nothing.
    if (const auto held = byId(id)) {
        if (held->is("yes") || held->is("asked")) {
            auto word = sendWord(id, QStringLiteral("end"));
            co_await std::move(word);
        } else if (held->is("invited")) {
            auto word = sendWord(id, QStringLiteral("no"));
            co_await std::move(word);
        }
    }
    if (!self)
        co_return;
    const auto held = byId(id); // as it stands after the sends
    Buddy b;
    b.id = id;
    // What the list knows of the person comes before the caller's arguments. Only the name,
    // username, key and picture are carried over; home, wallet and former ids are left behind with
    // the old record.
    if (held) {
        b.username = held->username;
        b.key = held->key;
        b.name = held->name;
        b.picture = held->picture;
    } else {
        b.username = me::tidyHandle(username);
        b.key = key;
    }
    b.state = QStringLiteral("blocked");
    b.a = nowMs();
    dropId(id);
    // Appended directly and not through put, so the picture is not handed to the port again.
    _records.append(b);
    forgetPerson(id);
    _unreached.remove(id);
    if (activityGone)
        activityGone(id);
    auto saving = save();
    co_await std::move(saving);
}

QCoro::Task<void> Buddies::unblock(Buddy record) {
    if (remote()) {
        auto asking = askRemote(Json{{"op", "unblock"}, {"id", toStd(record.id)}});
        co_await std::move(asking);
        co_return;
    }
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    // The record is removed rather than set back to its earlier state, so the person is a stranger
    // afterwards and may ask again.
    dropId(record.id);
    auto saving = save();
    co_await std::move(saving);
}

// ---- the told profile and carrying ----

Json Buddies::publicProfile() const {
    // sendAsk sends this unsealed to people who are not friends yet, so details meant for friends
    // belong in sealedProfile.
    const OwnProfile p = _port->profile();
    Json m = Json::object();
    m["u"] = toStd(p.username);
    m["n"] = toStd(p.displayName);
    m["b"] = toStd(p.bio);
    if (!p.picture.isEmpty())
        m["p"] = toStd(p.picture);
    // Sent only when it differs from "p"; the receiving side prefers it over "p".
    if (p.pictureSharp != p.picture)
        m["pp"] = toStd(p.pictureSharp);
    m["st"] = toStd(p.status);
    // Written even when links are not shared: the receiver replaces just the fields it is told, so
    // only an empty object clears links it got earlier.
    Json links = Json::object();
    if (p.shareLinks)
        for (const auto &[k, v] : p.links)
            links[toStd(k)] = toStd(v);
    m["l"] = links;
    m["cx"] = p.cosmetics.toJson();
    return m;
}

// The "vo" list is included even when empty, because the receiver takes it as the whole current
// set and would otherwise keep vouches that are gone.
Json Buddies::carryBody(const QString &id) {
    Json m = Json::object();
    Json vo = Json::array();
    for (const Json &v : vouches().carry())
        vo.push_back(v);
    m["vo"] = vo;
    if (vouches().hidden())
        m["vh"] = 1;
    const auto dropped = vouches().droppedFor(id);
    if (!dropped.empty()) {
        Json vd = Json::object();
        for (const auto &[voucher, at] : dropped)
            vd[toStd(voucher)] = at;
        m["vd"] = vd;
    }
    return m;
}

// Adds to the public part what is sent only under seal: own links, the wallet if there is one, and
// the vouches carried to this friend.
Json Buddies::sealedProfile(const QString &id) {
    Json m = publicProfile();
    const OwnProfile p = _port->profile();
    Json ol = Json::array();
    for (const OwnLink &l : p.ownLinks)
        ol.push_back(l.toJson());
    m["ol"] = ol;
    if (p.wallet)
        m["sw"] = *p.wallet;
    const Json carry = carryBody(id);
    for (auto it = carry.begin(); it != carry.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// A fingerprint of all that carrying depends on, so that carryNow can tell whether there is news.
// Anything added to carryBody has to be covered here as well, or its changes would not go out.
QString Buddies::carryHash() {
    Vouches &v = vouches();
    Json m = Json::object();
    Json vo = Json::array();
    for (const Json &x : v.carry())
        vo.push_back(x);
    m["vo"] = vo;
    m["vh"] = v.hidden();
    Json dr = Json::object();
    for (const auto &[voucher, at] : v.dropped())
        dr[toStd(voucher)] = at;
    m["dr"] = dr;
    Json dt = Json::object();
    for (const auto &[voucher, ids] : v.droppedTo()) {
        QStringList sorted(ids.begin(), ids.end());
        // Sorted so that the same ids give the same hash whatever order they come in.
        sorted.sort();
        Json list = Json::array();
        for (const QString &s : sorted)
            list.push_back(toStd(s));
        dt[toStd(voucher)] = list;
    }
    m["dt"] = dt;
    return NetCrypto::hex(NetCrypto::sha256(stelvane::dumpJson(m)));
}

// Builds the profile message for one friend. The first part of the result is a banner that must
// travel in a message of its own, and is empty when the body already holds all there is.
std::pair<std::optional<QString>, Json> Buddies::toldProfile(const QString &id, const QString &step) {
    Json body = Json::object();
    body["s"] = toStd(step);
    const Json sealed = sealedProfile(id);
    for (auto it = sealed.begin(); it != sealed.end(); ++it)
        body[it.key()] = it.value();
    const QString banner = _port->profile().banner;
    if (ProfilePictures::goodBanner(banner)) {
        const qsizetype length = QString::fromUtf8(stelvane::dumpJson(body)).size();
        // A body of 1000 characters with a banner of 500 counts as 1508 here. When the banner goes
        // apart, the body has no "bp" at all, so the friend keeps the old banner until the new one
        // arrives.
        if (length + banner.size() + 8 > kBannerApart)
            return {banner, body};
        body["bp"] = toStd(banner);
        return {std::nullopt, body};
    }
    // The empty text clears a banner the friend still holds.
    body["bp"] = "";
    return {std::nullopt, body};
}

// The banner and the note that vouches were carried wait until the profile was taken. The result
// speaks of the profile alone, not of the banner sent after it.
QCoro::Task<bool> Buddies::tellProfile(QString id, QString step) {
    QPointer<Buddies> self(this);
    auto [apart, body] = toldProfile(id, step);
    auto sending = _port->send(id, envelopeOf(QStringLiteral("buddy"), body), true);
    const bool took = co_await std::move(sending);
    if (!took || !self)
        co_return false;
    vouches().carriedTo(id);
    if (apart) {
        Json bn = Json::object();
        bn["s"] = "bn";
        bn["bp"] = toStd(*apart);
        auto banner = _port->send(id, envelopeOf(QStringLiteral("buddy"), bn), true);
        co_await std::move(banner);
    }
    co_return true;
}

QCoro::Task<void> Buddies::shareProfile() {
    QPointer<Buddies> self(this);
    if (remote()) {
        auto asking = askRemote(Json{{"op", "share"}});
        co_await std::move(asking);
        co_return;
    }
    // The ids are copied first, since the list can change while a friend is being told.
    QStringList ids;
    for (const Buddy &b : friends())
        ids.append(b.id);
    for (const QString &id : ids) {
        if (!self)
            co_return;
        auto telling = tellProfile(id, QStringLiteral("me"));
        co_await std::move(telling);
    }
}

// Calls made while a run is pending fold into it and do not move it: after one with 100 ms,
// another with 10 ms still leaves the run at 100.
void Buddies::carrySoon(std::optional<qint64> delayMs) {
    if (_carryPending)
        return;
    _carryPending = true;
    _carryTimer->start(delayMs.value_or(kCarryDelayMs));
}

QCoro::Task<void> Buddies::carryNow() {
    QPointer<Buddies> self(this);
    // A direct call also does the work of a pending timer, which would otherwise fire again for
    // nothing.
    _carryTimer->stop();
    _carryPending = false;
    // Taken before the sends and marked after them, so a change that comes in between gives
    // another hash next time and is carried then.
    const QString hash = carryHash();
    if (hash == vouches().lastCarried())
        co_return;
    QStringList ids;
    for (const Buddy &b : friends())
        ids.append(b.id);
    for (const QString &id : ids) {
        Json body = Json::object();
        body["s"] = "vo";
        const Json carry = carryBody(id);
        for (auto it = carry.begin(); it != carry.end(); ++it)
            body[it.key()] = it.value();
        bool took = false;
        // Caught for each friend, so that one failed send does not end the round for those after
        // them.
        try {
            auto sending = _port->send(id, envelopeOf(QStringLiteral("buddy"), body), true);
            took = co_await std::move(sending);
        } catch (const std::exception &e) {
            stelvane::devLog(u"buddies", QStringLiteral("vouches not carried to a friend: ") + stelvane::errorText(e));
        }
        if (!self)
            co_return;
        if (took)
            vouches().carriedTo(id);
    }
    vouches().markCarried(hash);
}

// ---- homes ----

QCoro::Task<void> Buddies::tellHome(QString id) {
    QPointer<Buddies> self(this);
    try {
        BuddiesHomes *homes = _port->homes();
        const auto own = homes ? homes->ownRecord() : std::nullopt;
        const auto b = byId(id);
        // Looked up again by id, because the person may have been dropped or blocked before this
        // runs.
        if (!own || !b || !b->is("yes"))
            co_return;
        Json body = Json::object();
        body["rec"] = *own;
        body["has"] = b->homeCount();
        auto sending = _port->send(id, envelopeOf(QStringLiteral("home"), body), true);
        const bool took = co_await std::move(sending);
        if (!took || !self)
            co_return;
        // Remembers which count of the own record this friend has, and only once the send was
        // taken; tellBeforeLeaving goes by it.
        _sent.insert(id, stelvane::jsonInt(*own, "n", 0));
        keepTold();
    } catch (const std::exception &e) {
        stelvane::devLog(u"buddies", QStringLiteral("a home was not told: ") + stelvane::errorText(e));
    }
}

// Tells the own home to friends who are here and do not have its present state. With a count of 4,
// a friend last told 3 or never told is sent it, and one told 4 is skipped.
QCoro::Task<void> Buddies::tellBeforeLeaving() {
    BuddiesHomes *homes = _port->homes();
    const auto own = homes ? homes->ownRecord() : std::nullopt;
    if (!own)
        co_return;
    const qint64 n = stelvane::jsonInt(*own, "n", 0);
    // QCoro tasks start when they are made, so the sends run side by side and the loop below only
    // waits for them to end.
    std::vector<QCoro::Task<void>> running;
    for (const Buddy &b : friends())
        if (!elsewhere(b) && (!_sent.contains(b.id) || _sent.value(b.id) != n))
            running.push_back(tellHome(b.id));
    for (auto &t : running)
        co_await std::move(t);
}

void Buddies::keepTold() {
    // The text is stored under the owner's name, so without an owner there is no place for it.
    if (_owner.isEmpty())
        return;
    QSet<QString> ids;
    for (const Buddy &b : _records)
        ids.insert(b.id);
    // Entries of people no longer in the list are removed before writing, which keeps both tables
    // from growing without end.
    for (auto it = _told.begin(); it != _told.end();)
        it = ids.contains(it.key()) ? std::next(it) : _told.erase(it);
    for (auto it = _sent.begin(); it != _sent.end();)
        it = ids.contains(it.key()) ? std::next(it) : _sent.erase(it);
    Json told = Json::object();
    for (auto it = _told.begin(); it != _told.end(); ++it)
        told[toStd(it.key())] = it.value();
    Json sent = Json::object();
    for (auto it = _sent.begin(); it != _sent.end(); ++it)
        sent[toStd(it.key())] = it.value();
    Json m = Json::object();
    m["told"] = told;
    m["sent"] = sent;
    m["where"] = Json::array();
    m["own"] = 0;
    _port->remember(QStringLiteral("buddies_home_told2:") + _owner, QString::fromUtf8(stelvane::dumpJson(m)));
}

// ---- moved keys ----


std::optional<QString> Buddies::contestedOld(const Buddy &record) const {
    Moves *moves = _port->moves();
    if (!moves)
        return std::nullopt;
    // Former ids are looked at before the present one, and the first contested id found is the
    // answer.
    QStringList ids = record.w;
    ids.append(record.id);
    for (const QString &id : ids)
        if (moves->contested(id))
            return id;
    return std::nullopt;
}

QList<MoveClaim> Buddies::claimsFor(const Buddy &record) const {
    QList<MoveClaim> out;
    const auto old = contestedOld(record);
    if (!old)
        return out;
    // The moves record needs no test here: contestedOld gives an id only when there is one.
    for (const MoveStatement &s : _port->moves()->claims(*old))
        out.append({s.newId, QString::fromLatin1(s.newKey.toBase64())});
    return out;
}

// Shows the person as they would be under one claim, with its id and key and all else unchanged.
// Nothing is stored.
Buddy Buddies::claimant(const Buddy &record, const MoveClaim &claim) {
    Buddy b = record;
    b.id = claim.first;
    b.key = claim.second;
    return b;
}

// Brings the list in line with the moves heard. A record with a retired id is either marked
// contested or rewritten to the id and key its chain ends in. Returns how many records changed,
// and saves only when some did.
QCoro::Task<int> Buddies::foldMoves() {
    QPointer<Buddies> self(this);
    if (!ownNetwork())
        co_return 0;
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    Moves *moves = _port->moves();
    if (!self || !moves)
        co_return 0;
    int count = 0;
    // The loop runs over a copy because the list is rebuilt inside it. Each record is read again
    // by id, as an earlier step may have removed or changed it.
    const QList<Buddy> snapshot = _records;
    for (const Buddy &snap : snapshot) {
        const auto live = byId(snap.id);
        if (!live)
            continue;
        const Buddy rec = *live;
        QStringList ids = rec.w;
        ids.append(rec.id);
        QStringList moved;
        for (const QString &id : ids)
            if (moves->retired(id))
                moved.append(id);
        if (moved.isEmpty())
            continue;
        bool anyContested = false;
        for (const QString &id : moved)
            anyContested |= moves->contested(id);
        // While two moves contradict each other, neither key is followed. A friend is set to
        // contested, and records in other states are left alone.
        if (anyContested) {
            if (rec.is("yes")) {
                Buddy b = rec;
                b.state = QStringLiteral("contested");
                replaceInPlace(b);
                ++count;
            }
            continue;
        }
        const auto current = moves->current(moved.first());
        const auto keyHex = moves->currentKey(moved.first());
        if (!current || !keyHex)
            continue;
        // The chain ends in the id already held, so nothing has to be rewritten; a record marked
        // contested becomes a friend again.
        if (*current == rec.id) {
            if (rec.is("contested")) {
                Buddy b = rec;
                b.state = QStringLiteral("yes");
                replaceInPlace(b);
                ++count;
            }
            continue;
        }
        const auto heldNew = byId(*current);
        Buddy b = rec;
        b.id = *current;
        // The moves record gives the key in hex while records keep it in base64: the bytes 04 01
        // go from "0401" to "BAE=".
        b.key = QString::fromLatin1(QByteArray::fromHex(keyHex->toLatin1()).toBase64());
        // If the new id is blocked here, the merged record stays blocked; moving a key must not
        // lift a block.
        if (heldNew && heldNew->is("blocked"))
            b.state = QStringLiteral("blocked");
        else if (rec.is("contested"))
            b.state = QStringLiteral("yes");
        // Former ids: the old ones, the old id, then every id whose chain ends here.
        QStringList former = rec.w;
        former.append(rec.id);
        former.append(moves->foldedInto(*current));
        QStringList w;
        // The new id and duplicates are left out and the number is capped, so the order above
        // decides which ids survive. With former id A, old id B and A and B folded into C, the
        // result is A, B.
        for (const QString &x : former)
            if (x != *current && !w.contains(x) && w.size() < kMostFormerIds)
                w.append(x);
        b.w = w;
        // Both belonged to the old id and are not carried over to the new one.
        b.home.reset();
        b.wallet.reset();
        QList<Buddy> next;
        // Takes out the old record and any record already held under the new id, so that the
        // merged one stands alone for it.
        for (const Buddy &r : _records)
            if (r.id != rec.id && r.id != *current)
                next.append(r);
        next.append(b);
        _records = next;
        _port->keepPicture(b.id, b.picture);
        dropVouches(rec.id);
        if (BuddiesHomes *homes = _port->homes())
            homes->forget(rec.id);
        _port->forgetDevices(rec.id);
        _unreached.remove(rec.id);
        if (activityGone)
            activityGone(rec.id);
        ++count;
    }
    if (count > 0) {
        auto saving = save();
        co_await std::move(saving);
    }
    co_return count;
}

void Buddies::foldSoon() {
    // Calls made too early are not lost: load calls this again once the list is read.
    if (!_loaded || !ownNetwork() || !_port->moves())
        return;
    auto folding = [](QPointer<Buddies> self) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto fold = self->foldMoves();
        co_await std::move(fold);
    };
    runAlone(folding(QPointer<Buddies>(this)), QStringLiteral("folding moved friends"));
}

// Settles contested keys by the person's choice. With claims X and Y and X chosen, the friend
// moves to X and Y is blocked under the friend's username.
QCoro::Task<void> Buddies::chooseMove(Buddy record, QString newId) {
    QPointer<Buddies> self(this);
    const auto old = contestedOld(record);
    if (!old)
        co_return;
    // Read before the choice is made, because claims are found only while the contest stands.
    const QList<MoveClaim> claims = claimsFor(record);
    bool named = false;
    QList<MoveClaim> others;
    for (const MoveClaim &c : claims) {
        if (c.first == newId)
            named = true;
        else
            others.append(c);
    }
    if (!named)
        throw std::invalid_argument(QStringLiteral("no move from %1 to %2 was heard").arg(*old, newId).toStdString());
    // The choice must come before the fold, which skips contested records and would otherwise
    // leave the friend where they were.
    _port->moves()->choose(*old, newId);
    auto folding = foldMoves();
    co_await std::move(folding);
    for (const MoveClaim &c : others) {
        if (!self)
            co_return;
        auto blocking = block(c.first, record.username, c.second);
        co_await std::move(blocking);
    }
}

// ---- vouches ----

Vouches &Buddies::vouches() {
    if (!_vouches) {
        // The store functions hold the port and not this object, so they do not depend on the list
        // still being there.
        auto port = _port;
        _vouches = new Vouches([port](const QString &k) { return port->recall(k); },
                               [port](const QString &k, const QString &t) { port->remember(k, t); }, this);
    }
    return *_vouches;
}

bool Buddies::vouchesHere() const { return ownNetwork(); }

std::optional<QDateTime> Buddies::vouchRunsOut(const Buddy &b) {
    const auto v = vouches().givenFor(b.id, b.key, _own ? std::optional<QString>(_own->key) : std::nullopt);
    if (!v)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(v->until());
}

// Makes a signed vouch for a friend, or takes it back when yes is false. It goes by the record now
// in the list and not by the one passed in, so an old copy cannot bring in a former key or state.
QCoro::Task<void> Buddies::vouch(Buddy record, bool yes) {
    QPointer<Buddies> self(this);
    if (!ownNetwork() || !_own)
        throw MeError(QStringLiteral("Vouching is done on the device your friends are on."));
    const auto live = byId(record.id);
    if (!live || !live->is("yes"))
        throw MeError(QStringLiteral("You can vouch only for a friend."));
    auto port = _port;
    // Kept as a local on purpose: a coroutine lambda reads its captures from the lambda object,
    // which here lives in this frame until the vouch is made.
    auto signer = [port](QByteArray bytes) -> QCoro::Task<QByteArray> {
        auto signing = port->sign(bytes);
        co_return co_await std::move(signing);
    };
    auto making = vouches().make(live->id, live->key, _own->id, yes, signer);
    const Vouch v = co_await std::move(making);
    if (!self)
        co_return;
    Q_EMIT changed();
    runAlone(syncVouches(false, true), QStringLiteral("sharing vouches with own devices"));
    // The vouch is kept whether or not the friend hears of it now.
    try {
        auto sending = _port->send(live->id, envelopeOf(QStringLiteral("vouch"), v.toJson()), true);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        stelvane::devLog(u"buddies", QStringLiteral("vouch not sent to the friend: ") + stelvane::errorText(e));
    }
}

// Shares the vouches given by this account with its other devices. When asking, "q" requests their
// lists in return, and "k" passes on the wish that the answer be kept.
QCoro::Task<void> Buddies::syncVouches(bool ask, bool keep) {
    QPointer<Buddies> self(this);
    if (!ownNetwork() || !_own)
        co_return;
    try {
        const auto own = vouches().own();
        // With nothing to give, a message is sent only if it asks for something.
        if (own.empty() && !ask)
            co_return;
        Json body = Json::object();
        Json list = Json::array();
        for (const Json &v : own)
            list.push_back(v);
        body["v"] = list;
        if (ask) {
            body["q"] = 1;
            if (keep)
                body["k"] = 1;
        }
        auto sending = _port->sendMine(envelopeOf(QStringLiteral("vouch-mine"), body), keep);
        const bool took = co_await std::move(sending);
        if (self && ask && took)
            _ownAsked = true;
    } catch (const std::exception &e) {
        stelvane::devLog(u"buddies", QStringLiteral("vouches not shared with own devices: ") + stelvane::errorText(e));
    }
}

void Buddies::dropVouches(const QString &id) {
    const Vouch *h = vouches().held().find(id);
    // Read out before forget, after which the pointer into the held vouches must no longer be
    // used.
    const bool vouched = h && h->yes;
    vouches().forget(id);
    // Friends need to hear only when a vouch in the person's favour goes away, since a denial was
    // not among those shown.
    if (vouched)
        carrySoon();
}

QCoro::Task<void> Buddies::hideVouches(bool hidden) {
    vouches().setHidden(hidden);
    Q_EMIT changed();
    // Hiding reaches friends through the next round, whose body then has "vh"; showing them again
    // works the same way.
    carrySoon();
    co_return;
}

// Without a record the question is about the own account, and before that is known there are no
// vouchers. Friends with the same username count once.
QList<Buddy> Buddies::vouchersOf(const std::optional<Buddy> &record) {
    QString id, key;
    if (record) {
        id = record->id;
        key = record->key;
    } else {
        if (!_own)
            return {};
        id = _own->id;
        key = _own->key;
    }
    const QList<Buddy> fs = friends();
    const std::vector<Buddy> all(fs.begin(), fs.end());
    const auto counted = vouches().vouchersOf<Buddy>(
        id, key, all, [](const Buddy &b) { return b.id; }, [](const Buddy &b) { return b.key; });
    return onePerUsername(QList<Buddy>(counted.begin(), counted.end()));
}

// ---- intake ----

bool Buddies::drop(const QString &from, const QString &kind, const QString &why) const {
    stelvane::devLog(u"buddies", QStringLiteral("dropped \"%1\" from %2: %3").arg(kind, from.left(8), why));
    return false;
}

// Lays the told fields over the record's JSON and reads it back, so they pass the same checks as
// stored ones. Fields not told keep their old value, except the picture, which is removed. Id,
// key, username and state are not taken from the sender. If the result does not read, the old
// record is returned whole.
Buddy Buddies::withProfile(const Buddy &b, const Json &body) const {
    Json m = b.toJson();
    for (const char *k : {"n", "b", "st", "l", "cx", "ol", "sw", "bp"})
        if (body.contains(k))
            m[k] = body[k];
    if (body.contains("pp") && body["pp"].is_string())
        m["p"] = body["pp"];
    else if (body.contains("p"))
        m["p"] = body["p"];
    else
        m.erase("p");
    try {
        if (auto read = Buddy::fromJson(m))
            return *read;
    } catch (const BuddyReadError &e) {
        stelvane::devLog(u"buddies", QStringLiteral("a told profile did not read: ") + QString::fromUtf8(e.what()));
    }
    return b;
}

// A list from a friend replaces what they carried before, even when it is empty. Hidden vouches
// count as an empty list, and a body with neither "vo" nor "vh" changes nothing. Entries that do
// not read are left out.
void Buddies::takeCarriedVouches(const QString &friendId, const Json &body) {
    std::vector<Vouch> list;
    const bool hidden = body.contains("vh") && body["vh"] == 1;
    if (!hidden && body.contains("vo") && body["vo"].is_array())
        for (const Json &e : body["vo"])
            if (auto v = Vouch::fromJson(e, friendId))
                list.push_back(*v);
    if (body.contains("vo") || hidden)
        vouches().takeCarried(friendId, list);
}

// Takes in a friend request. An unknown sender becomes an invitation, while someone already asked
// or befriended is answered yes at once. Returns whether the message was accepted.
QCoro::Task<bool> Buddies::heardHello(QString from, Envelope envelope) {
    QPointer<Buddies> self(this);
    const QString kind = envelope.kind();
    if (kind != QLatin1String("hello"))
        co_return drop(from, kind, QStringLiteral("not a hello"));
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    if (!self)
        co_return false;
    const Json &body = envelope.body();
    if (envelope.bodyText("buddy") != QLatin1String("ask"))
        co_return drop(from, kind, QStringLiteral("not a friend request"));
    const QString key = envelope.bodyText("k");
    const auto keyBytes = base64Strict(key);
    // A hello need not be sealed, so the key it brings is taken only if it is a valid point and
    // hashes to the sender's id.
    if (!keyBytes || !NetCrypto::isPoint(*keyBytes) || NetCrypto::idOf(*keyBytes) != from)
        co_return drop(from, kind, QStringLiteral("the key is not the sender's"));
    if (_own && from == _own->id)
        co_return drop(from, kind, QStringLiteral("it came from this account"));
    const auto held = byId(from);
    if (held && held->is("blocked"))
        co_return drop(from, kind, QStringLiteral("blocked"));
    if (held && held->is("contested"))
        co_return drop(from, kind, QStringLiteral("their keys are contested"));
    if (held && (held->is("asked") || held->is("yes"))) {
        // Both asked, or they lost the friendship: answer yes.
        Buddy b = withProfile(*held, body);
        b.state = QStringLiteral("yes");
        put(b);
        auto saving = save();
        co_await std::move(saving);
        if (!self)
            co_return true;
        auto telling = tellProfile(from, QStringLiteral("yes"));
        co_await std::move(telling);
        if (!self)
            co_return true;
        auto home = tellHome(from);
        co_await std::move(home);
        co_return true;
    }
    const QString name = me::tidyHandle(envelope.bodyText("u"));
    if (!me::goodUsername(name))
        co_return drop(from, kind, QStringLiteral("no good username"));
    // A repeated request updates the invitation already held and keeps its a. The earlier check is
    // cleared, because the name may be a new one and accept must look it up again.
    Buddy b = held.value_or(Buddy{});
    b.id = from;
    b.key = key;
    b.state = QStringLiteral("invited");
    b.check.clear();
    if (!held)
        b.a = nowMs();
    b.username = name;
    if (body.contains("h") && body["h"].is_object())
        if (const auto rec = HomeRecord::check(body["h"], from, std::nullopt, stelvane::jsonInt(body["h"], "t", 0)))
            b.home = newerOf(rec->toJson(), b.home);
    if (elsewhere(b) && !sameNetwork(b) && !b.homeHost().isEmpty())
        b.username = name + QLatin1Char('@') + b.homeHost();
    b = withProfile(b, body);
    put(b);
    auto saving = save();
    co_await std::move(saving);
    co_return true;
}

// Takes in sealed messages about friendships and vouches, and returns whether one was accepted.
// What a step may do depends on the state held here, so a sender cannot make themselves a friend
// without a request from this side.
QCoro::Task<bool> Buddies::heard(Received received) {
    QPointer<Buddies> self(this);
    const QString from = received.peer.id;
    const QString kind = received.envelope.kind();
    const Json body = received.envelope.body();
    // Other kinds are turned down without a log line, as they are not meant for the list.
    if (kind != QLatin1String("buddy") && kind != QLatin1String("vouch") && kind != QLatin1String("vouch-mine"))
        co_return false;
    if (!received.sealed)
        co_return drop(from, kind, QStringLiteral("not sealed"));
    auto waitLoad = loaded_();
    co_await std::move(waitLoad);
    if (!self)
        co_return false;
    // Handled before the list is searched, since the own account has no record in it.
    if (kind == QLatin1String("vouch-mine")) {
        if (!_own || from != _own->id)
            co_return drop(from, kind, QStringLiteral("not from this account"));
        auto taking = takeVouchMine(body);
        co_await std::move(taking);
        co_return true;
    }
    if (isBlocked(from))
        co_return drop(from, kind, QStringLiteral("blocked"));
    const auto held = byId(from);
    if (!held)
        co_return drop(from, kind, QStringLiteral("not in the friend list"));
    if (kind == QLatin1String("vouch")) {
        if (!held->is("yes") || !_own)
            co_return drop(from, kind, QStringLiteral("not a friend"));
        const auto v = Vouch::fromJson(body);
        // The vouch must come from its own maker, be about this account, and check against both
        // keys; a friend cannot pass on a vouch in another's name this way.
        if (!v || v->voucher != from || v->subject != _own->id || !v->checks(held->key, _own->key))
            co_return drop(from, kind, QStringLiteral("the vouch does not check"));
        vouches().hold(*v);
        Q_EMIT changed();
        co_return true;
    }
    const QString s = received.envelope.bodyText("s");
    Buddy b = *held;
    bool keep = true;
    if (s == QLatin1String("yes")) {
        // "yes" only answers a request. From someone who is merely invited it is dropped, so
        // accepting them stays this side's decision.
        if (!held->is("asked") && !held->is("yes"))
            co_return drop(from, kind, QStringLiteral("no request of ours to answer"));
        // Only the first yes is answered with the own home; a repeated one just refreshes the
        // profile.
        const bool fresh = held->is("asked");
        b = withProfile(b, body);
        b.state = QStringLiteral("yes");
        replaceInPlace(b);
        takeCarriedVouches(from, body);
        auto saving = save();
        co_await std::move(saving);
        if (fresh && self) {
            auto home = tellHome(from);
            co_await std::move(home);
        }
        co_return true;
    } else if (s == QLatin1String("me")) {
        if (!held->is("yes"))
            co_return drop(from, kind, QStringLiteral("not a friend"));
        b = withProfile(b, body);
        takeCarriedVouches(from, body);
    } else if (s == QLatin1String("bn")) {
        if (!held->is("yes"))
            co_return drop(from, kind, QStringLiteral("not a friend"));
        const QString bp = received.envelope.bodyText("bp");
        // A banner that fails the check clears the old one.
        b.banner = ProfilePictures::goodBanner(bp) ? bp : QString();
    } else if (s == QLatin1String("vo")) {
        if (!held->is("yes"))
            co_return drop(from, kind, QStringLiteral("not a friend"));
        takeCarriedVouches(from, body);
        Q_EMIT changed();
        // Vouches are not part of the stored list, so this step signals the change without saving.
        co_return true;
    } else if (s == QLatin1String("no")) {
        // "no" works only on an open request; a friendship is closed with "end".
        if (!held->is("asked"))
            co_return drop(from, kind, QStringLiteral("no request of ours to decline"));
        keep = false;
    } else if (s == QLatin1String("end")) {
        // Also covers an invitation the sender takes back. A contested record is left in place.
        if (!held->is("yes") && !held->is("asked") && !held->is("invited"))
            co_return drop(from, kind, QStringLiteral("nothing to end"));
        keep = false;
    } else {
        co_return drop(from, kind, QStringLiteral("an unknown step"));
    }
    if (keep) {
        replaceInPlace(b);
    } else {
        dropId(from);
        forgetPerson(from);
        _unreached.remove(from);
    }
    auto saving = save();
    co_await std::move(saving);
    co_return true;
}

// Merges vouches this account gave on another of its devices. Each must be made by this account,
// be about someone in the list and check against both keys.
QCoro::Task<void> Buddies::takeVouchMine(Json body) {
    QPointer<Buddies> self(this);
    if (!_own)
        co_return;
    Vouches &v = vouches();
    bool any = false;
    if (body.contains("v") && body["v"].is_array())
        for (const Json &e : body["v"]) {
            const auto given = Vouch::fromJson(e);
            if (!given || given->voucher != _own->id)
                continue;
            const auto subject = byId(given->subject);
            if (!subject || !given->checks(_own->key, subject->key))
                continue;
            const Vouch *before = v.given().find(given->subject);
            // Only a later vouch replaces the one held: against 100, another 100 is skipped and
            // 101 is taken. Devices that exchange the same list again therefore change nothing.
            if (before && before->t >= given->t)
                continue;
            v.takeGiven(*given);
            any = true;
        }
    if (any)
        Q_EMIT changed();
    if (body.contains("q") && body["q"] == 1) {
        // The answer goes out without asking back, so two devices do not keep questioning each
        // other.
        auto answering = syncVouches(false, body.contains("k") && body["k"] == 1);
        co_await std::move(answering);
    }
}

} // namespace quorvel
