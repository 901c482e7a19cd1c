/*
 * Keeps the account's Quintar figures, items and gifts, and converts the locked and on-chain
 * amounts to and from JSON. Figures live as text choices in _store, and the getters parse them
 * anew on each call. Updates come either as hub replies or through soulsFromBox(), which fetches
 * one map and hands it to _takeLocked(), _takeChain() and _takeSouls(). Those write to the store
 * and emit changed(). Gifts are different: they wait in memory until takeGifts() hands them over
 * and reports their ids to the hub.
 */
#include "quorvel_messaging/me/souls.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/me/reply_waiter.h"
#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

namespace {

// Expects a bare date and reads it as midnight UTC. A missing key, a value that isn't a string or
// an impossible date gives nullopt.
std::optional<QDateTime> dateOf(const Json &v, const char *key) {
    auto it = v.find(key);
    if (it == v.end() || !it->is_string())
        return std::nullopt;
    const QDateTime t =
        QDateTime::fromString(toQString(it->get<std::string>()) + QStringLiteral("T00:00:00Z"), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

// Counts only whole days gone by, then stops at 0. With an age of 30, 12.9 days elapsed count as
// 12 and leave 18; 45 days leave 0, not -15.
int leftOf(int age, const QDateTime &from, const QDateTime &now) {
    const qint64 days = (now.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 86'400'000;
    return int(std::max<qint64>(0, age - days));
}

} // namespace

// Needs an object with a whole "n" above zero; anything else gives nullopt, which callers treat as
// nothing locked. The remaining fields are optional.
std::optional<LockedSouls> LockedSouls::from(const Json &v) {
    if (!v.is_object() || !v.contains("n") || !v["n"].is_number_integer() || v["n"].get<qint64>() <= 0)
        return std::nullopt;
    LockedSouls s;
    s.n = v["n"].get<qint64>();
    if (auto list = v.find("list"); list != v.end() && list->is_array())
        for (const Json &p : *list) {
            // A malformed part is skipped and the rest are still read, so the parts need not add
            // up to n.
            if (!p.is_object() || !p.contains("n") || !p["n"].is_number_integer())
                continue;
            LockedPart part;
            part.n = p["n"].get<qint64>();
            part.why = p.contains("why") && p["why"].is_string() ? toQString(p["why"].get<std::string>()) : QString();
            // Whether friendId is set, not what it holds, marks a part as waiting on a friend. If
            // the name is missing it is set to an empty string, so the part still counts in
            // friendsN().
            if (stelvane::jsonString(p, "until") == u"friend")
                part.friendId = p.contains("friend") && p["friend"].is_string()
                                    ? toQString(p["friend"].get<std::string>())
                                    : QString();
            s.parts.push_back(part);
        }
    s.since = dateOf(v, "since");
    s.phoneSince = dateOf(v, "phoneSince");
    s.age = v.contains("age") && v["age"].is_number_integer() ? v["age"].get<int>() : 30;
    return s;
}

// Writes the form that from() reads. "until" is derived from friendId, so any part without a
// friend is written as "grown".
Json LockedSouls::toJson() const {
    Json list = Json::array();
    for (const LockedPart &p : parts) {
        Json j{{"n", p.n}, {"why", toStd(p.why)}, {"until", p.friendId ? "friend" : "grown"}};
        if (p.friendId)
            j["friend"] = toStd(*p.friendId);
        list.push_back(j);
    }
    Json out{{"n", n}, {"list", list}};
    // The first ten characters of an ISO time are its date, the only form dateOf() can read back.
    if (since)
        out["since"] = toStd(since->toString(Qt::ISODate).left(10));
    if (phoneSince)
        out["phoneSince"] = toStd(phoneSince->toString(Qt::ISODate).left(10));
    out["age"] = age;
    return out;
}

// Sums the parts that wait on time rather than on a friend. Each part falls in either this sum or
// friendsN(), never both.
qint64 LockedSouls::grownN() const {
    qint64 sum = 0;
    for (const LockedPart &p : parts)
        if (!p.friendId)
            sum += p.n;
    return sum;
}

qint64 LockedSouls::friendsN() const {
    qint64 sum = 0;
    for (const LockedPart &p : parts)
        if (p.friendId)
            sum += p.n;
    return sum;
}

// nullopt means no start date is known, which is different from 0, where the waiting time has run
// out.
std::optional<int> LockedSouls::accountDaysLeft(const QDateTime &now) const {
    if (!since)
        return std::nullopt;
    return leftOf(age, *since, now);
}

std::optional<int> LockedSouls::phoneDaysLeft(const QDateTime &now) const {
    if (!phoneSince)
        return std::nullopt;
    return leftOf(age, *phoneSince, now);
}

// Chain and token are required, and the token must be 0x followed by 40 hex digits. A malformed
// wallet is dropped without refusing the rest.
std::optional<ChainQuintar> ChainQuintar::from(const Json &v) {
    static const QRegularExpression address(QStringLiteral("^0x[0-9a-fA-F]{40}\\z"));
    if (!v.is_object() || !v.contains("chain") || !v["chain"].is_number_integer() || !v.contains("token") ||
        !v["token"].is_string() || !address.match(toQString(v["token"].get<std::string>())).hasMatch())
        return std::nullopt;
    ChainQuintar c;
    c.chain = v["chain"].get<qint64>();
    c.token = toQString(v["token"].get<std::string>());
    if (v.contains("wallet") && v["wallet"].is_string()) {
        const QString w = toQString(v["wallet"].get<std::string>());
        // Stored in lower case, because linkedTo() lowers only the address it is given. The token
        // keeps its case as received.
        if (address.match(w).hasMatch())
            c.wallet = w.toLower();
    }
    // A missing, non-integer or below-1 amount is read as 0, so no negative figure gets through.
    auto amount = [&v](const char *key) -> qint64 {
        auto it = v.find(key);
        return it != v.end() && it->is_number_integer() && it->get<qint64>() >= 1 ? it->get<qint64>() : 0;
    };
    c.balance = amount("balance");
    c.coming = amount("coming");
    c.spending = amount("spending");
    c.locked = amount("locked");
    if (auto held = v.find("held"); held != v.end() && held->is_array())
        for (const Json &h : *held)
            if (h.is_object() && h.contains("n") && h["n"].is_number_integer() && h["n"].get<qint64>() >= 1 &&
                h.contains("until") && h["until"].is_number_integer())
                c.held.emplace_back(h["n"].get<qint64>(),
                                    QDateTime::fromMSecsSinceEpoch(h["until"].get<qint64>(), QTimeZone::utc()));
    return c;
}

// A value built by from() survives the trip through this and back unchanged. _takeChain() depends
// on that when it compares a fresh value with the stored one.
Json ChainQuintar::toJson() const {
    Json held_ = Json::array();
    for (const auto &[n, until] : held)
        held_.push_back(Json{{"n", n}, {"until", until.toMSecsSinceEpoch()}});
    Json out{{"chain", chain}, {"token", toStd(token)}};
    if (wallet)
        out["wallet"] = toStd(*wallet);
    out["balance"] = balance;
    out["coming"] = coming;
    out["spending"] = spending;
    out["locked"] = locked;
    out["held"] = held_;
    return out;
}

qint64 ChainQuintar::heldN() const {
    qint64 sum = 0;
    for (const auto &h : held)
        sum += h.first;
    return sum;
}

// Finds the earliest end time by scanning, so held need not be sorted. It returns nullopt when
// nothing is held.
std::optional<QDateTime> ChainQuintar::heldUntil() const {
    std::optional<QDateTime> first;
    for (const auto &h : held)
        if (!first || h.second < *first)
            first = h.second;
    return first;
}

// False when either side is missing, so two absent addresses don't count as linked.
bool ChainQuintar::linkedTo(const std::optional<QString> &address) const {
    return wallet && address && address->toLower() == *wallet;
}

// Held entries are compared in order, so the same entries in another order count as a change.
// Times are compared as instants, whatever zone they are expressed in.
bool ChainQuintar::operator==(const ChainQuintar &o) const {
    if (chain != o.chain || token != o.token || wallet != o.wallet || balance != o.balance || coming != o.coming ||
        spending != o.spending || locked != o.locked || held.size() != o.held.size())
        return false;
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i].first != o.held[i].first ||
            held[i].second.toMSecsSinceEpoch() != o.held[i].second.toMSecsSinceEpoch())
            return false;
    return true;
}

// ---- the profile's gift points -----------------------------------------------

qint64 Me::souls() const {
    bool ok = false;
    // Without a store, or when the stored text isn't a whole number, the count is 0.
    const qint64 n = _store ? _store->choice(QStringLiteral("me_souls"), QString()).toLongLong(&ok) : 0;
    return ok ? n : 0;
}

QStringList Me::owned() const {
    // Skipping empty parts matters for an empty stored text, which would otherwise split into a
    // list with one empty item.
    return _store ? _store->choice(QStringLiteral("me_owned"), QString()).split(u',', Qt::SkipEmptyParts) : QStringList();
}

QStringList Me::special() const {
    return _store ? _store->choice(QStringLiteral("me_special"), QString()).split(u',', Qt::SkipEmptyParts)
                  : QStringList();
}

std::optional<QString> Me::showcase() const {
    const QString s = _store ? _store->choice(QStringLiteral("me_showcase"), QString()) : QString();
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

// nullopt covers three cases alike: no store, text that doesn't parse, and JSON that
// LockedSouls::from() refuses.
std::optional<LockedSouls> Me::locked() const {
    if (!_store)
        return std::nullopt;
    const auto j = stelvane::parseJson(_store->choice(QStringLiteral("me_locked"), QString()).toUtf8());
    if (!j)
        return std::nullopt;
    return LockedSouls::from(*j);
}

bool Me::soulsElsewhere() const { return _hub && official_relays::soulsKeptElsewhere(_hub->url()); }

// Applies a partial update: a field that is missing or of the wrong type leaves the stored value
// alone. buy() and soulsNow() rely on this when they pass only some fields.
void Me::_takeSouls(const Json &m) {
    if (!_store || !m.is_object())
        return;
    bool changedAny = false;
    // "n" wins when both names are present, even if its value is null and "souls" holds a number.
    const Json count = m.contains("n") ? m["n"] : (m.contains("souls") ? m["souls"] : Json());
    const QString show = m.contains("show") && m["show"].is_string() ? toQString(m["show"].get<std::string>()) : QString();
    const bool hasSpecial = m.contains("special") && m["special"].is_array();
    // The badge is touched only when the message also has a "special" list. In such a message a
    // missing "show" clears the badge; in others, such as a bare count, it means nothing.
    if (hasSpecial && show != showcase().value_or(QString())) {
        _store->set(QStringLiteral("me_showcase"), show);
        changedAny = true;
    }
    if (count.is_number_integer() && count.get<qint64>() != souls()) {
        _store->set(QStringLiteral("me_souls"), QString::number(count.get<qint64>()));
        changedAny = true;
    }
    auto texts = [](const Json &list) {
        QStringList out;
        for (const Json &v : list)
            if (v.is_string())
                out << toQString(v.get<std::string>());
        return out;
    };
    if (m.contains("owned") && m["owned"].is_array()) {
        const QStringList items = texts(m["owned"]);
        if (items.join(u',') != owned().join(u',')) {
            _store->set(QStringLiteral("me_owned"), items.join(u','));
            changedAny = true;
        }
    }
    if (m.contains("packs") && m["packs"].is_array()) {
        // The pattern admits no comma, which separates items in the stored text.
        static const QRegularExpression shape(QStringLiteral("^[a-z0-9-]{1,32}\\z"));
        QStringList gifted = _store->choice(QStringLiteral("me_packs"), QString()).split(u',', Qt::SkipEmptyParts);
        bool added = false;
        // Packs are only added here, unlike owned and special items, whose lists are replaced.
        // With "a" stored, a message listing "b" leaves "a,b".
        for (const QString &p : texts(m["packs"]))
            if (shape.match(p).hasMatch() && !gifted.contains(p)) {
                gifted << p;
                added = true;
            }
        if (added) {
            _store->set(QStringLiteral("me_packs"), gifted.join(u','));
            changedAny = true;
        }
    }
    if (hasSpecial) {
        const QStringList items = texts(m["special"]);
        if (items.join(u',') != special().join(u',')) {
            _store->set(QStringLiteral("me_special"), items.join(u','));
            changedAny = true;
        }
    }
    // One signal after all the writes, so listeners read a complete new state and an identical
    // message stays silent.
    if (changedAny)
        Q_EMIT changed();
}

// Adds gifts whose id isn't already waiting. With "a" waiting, a list of a, b, b adds one "b".
// Gifts without an id can't be matched and are added each time. Ids are forgotten once takeGifts()
// empties the list.
void Me::_gave(const std::vector<SoulsGift> &list) {
    QSet<QString> waiting;
    for (const SoulsGift &g : _gifts)
        if (g.id)
            waiting.insert(*g.id);
    std::vector<SoulsGift> next = _gifts;
    bool added = false;
    for (const SoulsGift &g : list)
        if (!g.id || !waiting.contains(*g.id)) {
            next.push_back(g);
            if (g.id)
                waiting.insert(*g.id);
            added = true;
        }
    if (!added)
        return;
    _gifts = next;
    Q_EMIT giftsChanged();
}

std::vector<SoulsGift> Me::takeGifts() {
    if (_gifts.empty())
        return {};
    std::vector<SoulsGift> taken = std::move(_gifts);
    // A moved-from vector is valid but its content is unspecified, so it is cleared explicitly
    // before listeners look.
    _gifts.clear();
    Q_EMIT giftsChanged();
    Json ids = Json::array();
    for (const SoulsGift &g : taken)
        if (g.id)
            ids.push_back(toStd(*g.id));
    // Only gifts with an id can be reported as seen, and without a hub they are returned
    // unreported.
    if (!ids.empty() && _hub)
        _hub->sayHandles(Json{{"dir", "souls-seen"}, {"ids", ids}});
    return taken;
}

void Me::askSouls() {
    if (!_hub)
        return;
    if (soulsElsewhere()) {
        // Passing true skips the one-minute limit. The task runs on without being awaited, and it
        // logs its own fetch errors, so none are lost here.
        auto t = soulsFromBox(true);
        Q_UNUSED(t);
        return;
    }
    _hub->sayHandles(Json{{"dir", "souls?"}});
}

// At most one fetch runs at a time: a call made during one waits for it and returns without
// starting another. Failures are logged rather than passed on, so finishing doesn't prove that
// fresh figures arrived.
QCoro::Task<void> Me::soulsFromBox(bool now) {
    QPointer<Me> self(this);
    if (_boxFetch) {
        auto shared = outcomeOf(_boxFetch);
        co_await std::move(shared);
        co_return;
    }
    const qint64 t = stelvane::Clock::instance().nowMs();
    // Unless now is set, a call within 60000 ms of the last start returns at once. The time is
    // noted before the fetch, so a failed attempt counts too.
    if (!now && _boxAt && t - *_boxAt < 60000)
        co_return;
    _boxAt = t;
    auto w = std::make_shared<ReplyWaiter>();
    // Set before the first suspension, so that calls arriving while the fetch is under way find it
    // and join.
    _boxFetch = w;
    try {
        if (!_hub)
            throw stelvane::UserError(QStringLiteral("Sign in to move Quintar."));
        if (!soulsAsk)
            throw stelvane::UserError(QStringLiteral("no bridge to ask"));
        auto fetching = soulsAsk(_hub->url(), _hub->signer());
        const Json map = co_await std::move(fetching);
        // The object may be destroyed during the wait, so members are touched only after this
        // check.
        if (self) {
            // A missing "locked" or "chain" is passed on as null and clears the stored value,
            // whereas _takeSouls() leaves missing fields as they were.
            _takeLocked(map.contains("locked") ? map["locked"] : Json());
            _takeChain(map.contains("chain") ? map["chain"] : Json());
            _takeSouls(map);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("the souls could not be fetched: ") + QString::fromUtf8(e.what()));
    }
    if (self && _boxFetch == w)
        _boxFetch.reset();
    // Runs after success and failure alike, since callers that joined would otherwise wait
    // forever. The local pointer keeps the waiter usable even if the object is gone.
    w->complete(Json());
}

void Me::soulsNow(qint64 n) { _takeSouls(Json{{"n", n}}); }

QCoro::Task<void> Me::setShowcase(QString badge) {
    // Stored and announced before the request goes out, so the new badge shows without waiting for
    // the reply.
    if (_store)
        _store->set(QStringLiteral("me_showcase"), badge);
    Q_EMIT changed();
    auto asking = _ask(Json{{"dir", "showcase"}, {"badge", toStd(badge)}}, QStringLiteral("souls"));
    co_await std::move(asking);
}

QCoro::Task<Json> Me::referral() {
    auto asking = _ask(Json{{"dir", "referral?"}}, QStringLiteral("referral"), QStringLiteral("referral:"));
    Json reply = co_await std::move(asking);
    co_return reply;
}

QCoro::Task<Json> Me::claimReferral(QString code) {
    auto asking = _ask(Json{{"dir", "referral-claim"}, {"code", toStd(code)}}, QStringLiteral("referral"),
                       QStringLiteral("referral:"));
    Json reply = co_await std::move(asking);
    co_return reply;
}

// Both outcomes refresh the count. Success returns quietly; a refusal throws MeError with a
// translated sentence and the raw code, if the reply had one.
QCoro::Task<void> Me::buy(QString item) {
    QPointer<Me> self(this);
    auto asking = _ask(Json{{"dir", "shop-buy"}, {"item", toStd(item)}}, QStringLiteral("shop-buy"),
                       QStringLiteral("shop-buy:"));
    const Json reply = co_await std::move(asking);
    if (!self)
        co_return;
    const Json n = reply.contains("n") ? reply["n"] : Json();
    if (stelvane::jsonBool(reply, "ok")) {
        // Fields the reply lacks go in as null, which _takeSouls() skips, so a short reply can't
        // wipe the count or the owned items.
        _takeSouls(Json{{"n", n}, {"owned", reply.contains("owned") ? reply["owned"] : Json()}});
        co_return;
    }
    _takeSouls(Json{{"n", n}});
    const auto err = reply.contains("err") && reply["err"].is_string()
                         ? std::optional<QString>(toQString(reply["err"].get<std::string>()))
                         : std::nullopt;
    // Used for unknown codes and for replies without one.
    QString sentence = QStringLiteral("The shop couldn't sell that just now.");
    if (err == QStringLiteral("not_enough"))
        sentence = QStringLiteral("You don't have enough Quintar for that yet.");
    else if (err == QStringLiteral("item"))
        sentence = QStringLiteral("That isn't sold in the shop.");
    else if (err == QStringLiteral("needs"))
        sentence = QStringLiteral("Level it up one level at a time.");
    throw MeError(stelvane::words::t(sentence), err);
}

std::optional<ChainQuintar> Me::chain() const {
    if (!_store)
        return std::nullopt;
    const auto j = stelvane::parseJson(_store->choice(QStringLiteral("me_chain"), QString()).toUtf8());
    if (!j)
        return std::nullopt;
    return ChainQuintar::from(*j);
}

void Me::_takeChain(const Json &v) {
    const auto fresh = ChainQuintar::from(v);
    // Compares optionals, so two absent values are equal and nothing is written or signalled.
    if (fresh == chain())
        return;
    if (_store)
        _store->set(QStringLiteral("me_chain"), fresh ? QString::fromUtf8(stelvane::dumpJson(fresh->toJson())) : QString());
    Q_EMIT changed();
}

void Me::_takeLocked(const Json &v) {
    const auto fresh = LockedSouls::from(v);
    // Only the step from nothing to nothing is silent. Any valid value is written and signalled,
    // even one equal to the stored one, so listeners must cope with repeats.
    if (!fresh && !locked())
        return;
    if (_store)
        _store->set(QStringLiteral("me_locked"), fresh ? QString::fromUtf8(stelvane::dumpJson(fresh->toJson())) : QString());
    Q_EMIT changed();
}

} // namespace quorvel
