// The directory across relays: an account asks another relay who holds a
// username there; other relays' directory requests get a fixed refusal.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/federation/handles.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

// Bounds the questions waiting at one peer. Every method here that queues an ask checks it first:
// _whoisFromApp then answers busy, while _askDirectory and passDir fall back to their down answer.
constexpr std::size_t kMostAsks = 128;

// The words that may reach the app as a reason. Anything else another relay puts in "why" is
// dropped, so its free text goes no further.
bool knownWhy(const QString &why)
{
    return why == QLatin1String("off") || why == QLatin1String("refused") || why == QLatin1String("down")
        || why == QLatin1String("busy");
}

} // namespace

// Allows an account 120 look-ups an hour. The count is put back as the newest before trimming, so
// past 50000 accounts the one that has asked nothing for longest goes first, and the find below
// still meets this account's entry. A dropped account starts again from zero.
bool Federation::_mayLookUp(const QString &account)
{
    std::optional<Count> c = _lookups.take(account);
    _lookups.putNewest(account, c ? *c : Count{});
    while (_lookups.size() > 50000)
        _lookups.remove(_lookups.oldest().first);
    return _lookups.find(account)->take(nowMs(), 3600000, 120);
}

// Answers an app's question about a name at another relay. The checks run from cheap to costly:
// form, own address, the account's allowance, then the peer's state. Only a question that passes
// them all is queued, and its answer comes later through ask->reply.
void Federation::_whoisFromApp(const QString &account, const Json &request,
                               std::function<void(const Json &)> reply, const QString &place)
{
    const Json nameValue = request.value("name", Json());
    const Json at = request.value("at", Json());
    const QString tidied = nameValue.is_string() ? Handles::tidy(stelvane::toQString(nameValue.get<std::string>())) : QString();
    // Echoes the name tidied if it was a string, else as it came, so the app can match the reply
    // to its question. A name of 7 comes back as 7 with none set to true; an empty why adds no
    // field.
    auto none = [reply, nameValue, tidied, at](const QString &why) {
        Json a = {{"dir", "whois"}, {"name", nameValue.is_string() ? Json(stelvane::toStd(tidied)) : nameValue},
                  {"at", at}, {"none", true}};
        if (knownWhy(why))
            a["why"] = stelvane::toStd(why);
        reply(a);
    };
    const auto address = at.is_string() ? hubAt(stelvane::toQString(at.get<std::string>())) : std::nullopt;
    // A malformed question, like one about this relay itself below, is answered before _mayLookUp
    // and so uses up none of the account's 120.
    if (!nameValue.is_string() || !Handles::goodName(tidied) || !address) {
        none({});
        return;
    }
    if (_isSelfUrl(*address)) {
        none({});
        return;
    }
    if (!_mayLookUp(account)) {
        reply(Json{{"dir", "err"}, {"about", "whois"}, {"at", at}, {"err", "Too many lookups. Try again in a while."}});
        return;
    }
    // shape returns the problem, so a value here means the address may not be dialled.
    if (_stopped || !_mayLink(std::nullopt, *address, true) || _dialGuard.shape(*address)) {
        none(QStringLiteral("off"));
        return;
    }
    if (_deadNow(*address)) {
        none(QStringLiteral("down"));
        return;
    }
    // Peers dialled by URL are keyed with "u:". One that exists is used as it is; only a new one
    // has to pass _mayAddRelay for this account and place.
    PeerPtr peer = _peers.value(QStringLiteral("u:") + *address);
    if (!peer) {
        if (_mayAddRelay(account, place))
            peer = _peerAt(*address);
        if (!peer) {
            none(QStringLiteral("busy"));
            return;
        }
    }
    if (_refusedNow(*peer)) {
        none(QStringLiteral("refused"));
        return;
    }
    // With no link, no work under way and the next try still ahead, the ask could only wait, so
    // the app hears down at once.
    if (!_linkFor(*peer) && !peer->busy && peer->nextTry && *peer->nextTry > nowMs()) {
        none(QStringLiteral("down"));
        return;
    }
    if (peer->asks.size() >= kMostAsks) {
        none(QStringLiteral("busy"));
        return;
    }
    auto ask = std::make_shared<Ask>();
    ask->name = tidied;
    ask->at = nowMs();
    const QString source = QStringLiteral("relay:u:") + *address;
    // The answer may come after this object is gone. The QPointer is then null and the callback
    // returns without replying.
    QPointer<Federation> self(this);
    ask->reply = [self, none, reply, tidied, at, source](const Json &answer) {
        if (!self)
            return;
        const Json checked = self->_checkedWhois(answer, source);
        if (checked.contains("none")) {
            none(stelvane::jsonString(checked, "why"));
            return;
        }
        Json out = {{"dir", "whois"}, {"name", stelvane::toStd(tidied)}, {"at", at}};
        // checked holds at most id, key and home, so the copy cannot overwrite the name and at of
        // the app's own question.
        for (auto it = checked.begin(); it != checked.end(); ++it)
            out[it.key()] = it.value();
        reply(out);
    };
    peer->asks.push_back(ask);
    peer->lastUsed = nowMs();
    _pump(peer);
}

// Builds the result anew from another relay's answer instead of passing it through: only id, key,
// a matching home and a known why can come out. Both _whoisFromApp and _askDirectory rely on this.
Json Federation::_checkedWhois(const Json &answer, const QString &source)
{
    const auto id = stelvane::jsonText(answer, "id");
    const auto key = stelvane::jsonText(answer, "key");
    if (answer.value("none", Json()) == Json(true) || !id || !key) {
        Json none = {{"none", true}};
        const QString why = stelvane::jsonString(answer, "why");
        if (knownWhy(why))
            none["why"] = stelvane::toStd(why);
        return none;
    }
    const auto bytes = stelvane::base64Strict(key->toStdString());
    // The id must be the name that Hub::nameOf derives from the key. An answer pairing one
    // account's id with another's key therefore comes back as none.
    if (!bytes || !P256::isKey(*bytes) || Hub::nameOf(*bytes) != *id)
        return Json{{"none", true}};
    Json out = {{"id", stelvane::toStd(*id)}, {"key", stelvane::toStd(*key)}};
    const Json home = answer.value("home", Json());
    // A home record counts only if it speaks of the same id and key. What goes out is the book's
    // record after _takeRecord, not the received copy; if the record is not taken, id and key
    // still go out without a home.
    if (home.is_object() && stelvane::jsonText(home, "a") == id && stelvane::jsonText(home, "k") == key) {
        const QString taken = _takeRecord(home, source, false, 6000);
        if (taken == QLatin1String("kept") || taken == QLatin1String("held"))
            if (auto record = _book->of(*id))
                out["home"] = record->toJson();
    }
    return out;
}

// Asks the configured directory relay who holds a name, for callers inside the relay. Answers
// found good are cached, and the cache is used when that relay cannot be reached.
void Federation::_askDirectory(const QString &name, std::function<void(const Json &)> answer)
{
    if (!Handles::goodName(name)) {
        answer(Json{{"none", true}});
        return;
    }
    const QString tidied = Handles::tidy(name);
    const QString dr = _config.directoryRelay;
    QPointer<Federation> self(this);
    // Down: an answer of the last hour stands in.
    auto down = [self, tidied, answer] {
        if (self) {
            const auto *cached = self->_directoryCache.find(tidied);
            // An entry serves for less than 3600000 ms: one stored at 10:00 is last used just
            // before 11:00. The home is read from the book again, so a record that changed since
            // the caching is given in its present form.
            if (cached && nowMs() - cached->second < 3600000 && cached->first.value("id", Json()).is_string()) {
                Json out = {{"id", cached->first["id"]}, {"key", cached->first.value("key", Json())}};
                if (auto record = self->_book->of(stelvane::toQString(cached->first["id"].get<std::string>())))
                    out["home"] = record->toJson();
                answer(out);
                return;
            }
        }
        answer(Json{{"none", true}, {"why", "down"}});
    };
    if (_stopped || _deadNow(dr)) {
        down();
        return;
    }
    PeerPtr peer = _peerAt(dr);
    if (!peer || _refusedNow(*peer) || peer->asks.size() >= kMostAsks) {
        down();
        return;
    }
    auto ask = std::make_shared<Ask>();
    ask->name = tidied;
    ask->at = nowMs();
    const QString source = QStringLiteral("relay:u:") + dr;
    ask->reply = [self, tidied, answer, down, source](const Json &a) {
        if (!self)
            return;
        if (a.value("none", Json()) == Json(true) || !stelvane::jsonText(a, "id") || !stelvane::jsonText(a, "key")) {
            // Only a reported down falls back to the cache. Any other none is a real answer and
            // goes to the caller, leaving the cache untouched.
            if (stelvane::jsonString(a, "why") == QLatin1String("down")) {
                down();
                return;
            }
            answer(self->_checkedWhois(a, source));
            return;
        }
        const Json checked = self->_checkedWhois(a, source);
        if (!checked.contains("none")) {
            // The entry has the full form of a whois reply because passDir shares this cache and
            // sends an entry to the app as it stands.
            Json entry = {{"dir", "whois"}, {"name", stelvane::toStd(tidied)}};
            for (auto it = checked.begin(); it != checked.end(); ++it)
                entry[it.key()] = it.value();
            self->_directoryCache.putInPlace(tidied, {entry, nowMs()});
            while (self->_directoryCache.size() > 5000)
                self->_directoryCache.remove(self->_directoryCache.oldest().first);
        }
        answer(checked);
    };
    peer->asks.push_back(ask);
    peer->lastUsed = nowMs();
    _pump(peer);
}

// Carries an account's own directory request to the directory relay and hands back what its "ans"
// holds. A whois without a good name is answered here and never travels.
void Federation::passDir(const QString &account, const Json &request, std::function<void(const Json &)> reply)
{
    const QString dir = stelvane::jsonString(request, "dir");
    const auto name = stelvane::jsonText(request, "name");
    const bool good = name && Handles::goodName(*name);
    const QString tidied = good ? Handles::tidy(*name) : QString();
    const bool whois = dir == QLatin1String("whois");
    if (whois && !good) {
        reply(Json{{"dir", "whois"}, {"name", request.value("name", Json())}, {"none", true}});
        return;
    }
    QPointer<Federation> self(this);
    // Only a whois can be met from the cache. Other requests need the directory relay itself, so
    // they get an error to show.
    auto down = [self, dir, whois, tidied, reply] {
        if (!whois) {
            reply(Json{{"dir", "err"}, {"about", stelvane::toStd(dir)},
                       {"err", "Stelvane's usernames can't be reached just now. Try again in a moment."}});
            return;
        }
        if (self) {
            const auto *cached = self->_directoryCache.find(tidied);
            if (cached && nowMs() - cached->second < 3600000) {
                reply(cached->first);
                return;
            }
        }
        reply(Json{{"dir", "whois"}, {"name", stelvane::toStd(tidied)}, {"none", true}, {"why", "down"}});
    };
    const QString dr = _config.directoryRelay;
    PeerPtr peer = (_stopped || dr.isEmpty() || _deadNow(dr)) ? nullptr : _peerAt(dr);
    if (!peer || _refusedNow(*peer) || peer->asks.size() >= kMostAsks) {
        down();
        return;
    }
    // The request is built anew: the account comes from the caller, not from the request's JSON,
    // and no fields but dir and a good name are taken over.
    Json said = {{"dir", stelvane::toStd(dir)}, {"from", stelvane::toStd(account)}};
    if (good)
        said["name"] = stelvane::toStd(tidied);
    if (auto record = _book->of(account))
        said["home"] = record->toJson();
    auto ask = std::make_shared<Ask>();
    ask->said = said;
    ask->at = nowMs();
    const QString source = QStringLiteral("relay:u:") + dr;
    ask->reply = [self, whois, tidied, reply, down, source](const Json &a) {
        if (!self)
            return;
        const Json ans = a.value("ans", Json());
        // A reply without an "ans" object says nothing about the request, so it is treated like an
        // unreachable directory.
        if (!ans.is_object()) {
            down();
            return;
        }
        Json out = ans;
        const auto id = stelvane::jsonText(ans, "id");
        const auto key = stelvane::jsonText(ans, "key");
        if (whois && id && key) {
            const Json home = ans.value("home", Json());
            const bool matches = home.is_object() && stelvane::jsonText(home, "a") == id
                              && stelvane::jsonText(home, "k") == key;
            bool keep = false;
            if (matches) {
                const QString taken = self->_takeRecord(home, source, false, 6000);
                keep = taken == QLatin1String("kept") || taken == QLatin1String("held");
            }
            // A home that differs in id or key, or that _takeRecord turned down, is cut out before
            // the answer is cached and sent; the other fields stay.
            if (!keep)
                out.erase("home");
            self->_directoryCache.putInPlace(tidied, {out, nowMs()});
            while (self->_directoryCache.size() > 5000)
                self->_directoryCache.remove(self->_directoryCache.oldest().first);
        }
        reply(out);
    };
    peer->asks.push_back(ask);
    peer->lastUsed = nowMs();
    _pump(peer);
}

// Answers each of the four known requests with the same refusal, under the q it came with so that
// the asker can match it. A missing or unknown dir gets no answer at all.
void Federation::_dirFromRelay(const LinkPtr &link, quint32 q, const Json &said)
{
    const auto dir = stelvane::jsonText(said, "dir");
    if (!dir)
        return;
    static const QSet<QString> names = {"claim", "release", "name", "whois"};
    if (!names.contains(*dir))
        return;
    _tell(*link, Json{{"fed", "dir"}, {"q", q},
                      {"ans", Json{{"dir", "err"}, {"about", stelvane::toStd(*dir)},
                                   {"err", "This relay keeps no usernames for yours."}}}});
}

} // namespace quorvel::relay::fed
