/*
 * Keeps a record of each person present in a room, built from their greetings, and turns the
 * user's own state into greetings. HangoutRoom adds near-blank records from _cameBack when people
 * join, and _heardHi then replaces them with what the person tells. Usernames and wear are written
 * to the store as JSON and outlast the room object, while names, blend tags and greeting times
 * live in memory. The _load methods run from the room's constructor, before any greeting. Profile
 * pictures are fetched on demand, with a pending answer for the person asked.
 */
#include "quorvel_messaging/spaces/hangout_presence.h"

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

const HangoutPerson *HangoutPresence::person(const QString &id) const {
    for (const HangoutPerson &p : _people)
        if (p.id == id)
            return &p;
    return nullptr;
}

void HangoutPresence::_setPerson(HangoutPerson person) {
    for (HangoutPerson &p : _people)
        if (p.id == person.id) {
            p = std::move(person);
            return;
        }
    _people.push_back(std::move(person));
}

// Starts from a blank record and adds the name from _names and the stored username; a person never
// heard from keeps the blank name. Call, camera, music and status wait for the next hi, as they
// may have changed meanwhile.
HangoutPerson HangoutPresence::_cameBack(const QString &id) const {
    HangoutPerson p = HangoutPerson::blank(id);
    for (const auto &[who, name] : _names)
        if (who == id)
            p.name = name;
    p.username = usernameOf(id);
    return p;
}

bool HangoutPresence::heard(const QString &person) const {
    return _room._moderation->_roster.can(person, Perm::speak) && !_room._moderation->_mutedHere.contains(person);
}

// Someone asks for the user's profile picture.
void HangoutPresence::_heardPictureAsk(const QString &from) {
    const Me *mine = _room._me;
    const QString picture = mine ? mine->picture() : QString();
    if (_room._bare || picture.isEmpty())
        return;
    Json pic{{"t", "pic"}, {"to", stelvane::toStd(from)}, {"p", stelvane::toStd(picture)}};
    if (const QString sharp = mine->pictureSharp(); sharp != picture)
        pic["pp"] = stelvane::toStd(sharp);
    _room._courier->_say(pic, false, from);
}

// Builds a whole new record instead of changing the old one, so whatever a greeting leaves out is
// cleared. A hi without "st" empties the status, and one with "a" false takes the person out of
// the call and ignores any music or camera it names.
void HangoutPresence::_heardHi(const QString &from, const Json &m) {
    HangoutPerson p;
    p.id = from;
    p.name = _room._history->_shownName(names::bareName(stelvane::jsonString(m, "n")), from);
    p.username = stelvane::jsonString(m, "u");
    p.inCall = stelvane::jsonBool(m, "a");
    if (p.inCall && !stelvane::jsonBool(m, "g"))
        p.music = firstPoints(stelvane::jsonString(m, "mp"), 120);
    if (p.inCall) {
        const QString pv = stelvane::jsonString(m, "pv");
        p.camera = pv == u"c";
        p.screen = pv == u"s";
    }
    p.status = firstPoints(stelvane::jsonString(m, "st"), 80);
    p.pictureHash = stelvane::jsonString(m, "ph");
    if (auto cx = m.find("cx"); cx != m.end())
        p.worn = Cosmetics::fromJson(*cx).value_or(Cosmetics{});
    if (auto ga = m.find("ga"); ga != m.end())
        p.game = GameActivity::fromJson(*ga, stelvane::nowMs());
    // The tag also goes into _blendTags, where _blendMod looks it up for a target. A greeting
    // without a valid tag leaves the earlier entry standing.
    if (auto cb = m.find("cb"); _room._blendRoom() && cb != m.end()) {
        p.blend = BlendTag::fromJson(*cb);
        if (p.blend)
            _blendTags.insert(from, *p.blend);
    }
    if (!p.username.isEmpty())
        _heardUsername(from, p.username);
    _heardWorn(from, p.worn);
    // Removing and appending again moves the person to the end, so trimming from the front drops
    // those not heard from for longest.
    std::erase_if(_names, [&](const auto &e) { return e.first == from; });
    if (!p.name.isEmpty())
        _names.emplace_back(from, p.name);
    while (int(_names.size()) > HangoutRoom::mostRemembered)
        _names.erase(_names.begin());
    _setPerson(std::move(p));
    Q_EMIT _room.changed();
    // The reply from _greet carries no "q", so two rooms do not answer each other without end.
    if (stelvane::jsonBool(m, "q"))
        _greet(from);
}

// Tells the full state each time, because the receiver replaces its whole record with it. A bare
// room sends the name, the username and a blend tag if it has them, and an "a" of false.
void HangoutPresence::_hi(bool ask, std::optional<QString> to) {
    Json hi{{"t", "hi"}, {"n", stelvane::toStd(_room._myName)}};
    if (_room._username)
        hi["u"] = stelvane::toStd(*_room._username);
    hi["a"] = !_room._bare && _inVoice;
    if (!_room._bare && _inVoice && !_music.isEmpty())
        hi["mp"] = stelvane::toStd(_music);
    if (!_room._bare && _inVoice && !_showing.isEmpty())
        hi["pv"] = stelvane::toStd(_showing);
    if (ask)
        hi["q"] = true;
    if (!_room._bare && _room._me) {
        const Me &mine = *_room._me;
        if (const QString status = mine.status(); !status.isEmpty())
            hi["st"] = stelvane::toStd(status);
        if (const QString picture = mine.picture(); !picture.isEmpty())
            hi["ph"] = stelvane::toStd(ProfilePictures::hashOf(picture));
        if (const Cosmetics worn = mine.cosmetics(); !worn.isEmpty())
            hi["cx"] = worn.toJson();
    }
    if (const auto tag = _room._myBlendTag())
        hi["cb"] = tag->toJson();
    _room._courier->_say(hi, false, std::move(to));
}

// Answers a person at most once in greetEveryMs, by the monotonic clock, so a change of the system
// time cannot stretch or cut the wait. Greetings from sayMe, sayPicture and sayMusic are not held
// back by this.
void HangoutPresence::_greet(const QString &person) {
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    auto it = _greeted.constFind(person);
    if (it != _greeted.cend() && now - *it < HangoutRoom::greetEveryMs)
        return;
    _greeted.insert(person, now);
    _hi(false, person);
}

QString HangoutPresence::typingChat() const { return Typing::roomChat(_room.hubRoom()); }

void HangoutPresence::sayMe(std::optional<bool> inVoice) {
    if (inVoice)
        _inVoice = *inVoice;
    _hi();
}

// Screen wins when both are on, since "pv" holds one letter. For example (true, true) gives "s",
// and a following (false, true) gives "s" again and sends nothing.
void HangoutPresence::sayPicture(bool camera, bool screen) {
    const QString showing = screen ? QStringLiteral("s") : camera ? QStringLiteral("c") : QString();
    if (showing == _showing)
        return;
    _showing = showing;
    _hi();
}

void HangoutPresence::sayMusic(const QString &title) {
    const QString music = MessageCard::_cut(title, 120);
    if (music == _music)
        return;
    _music = music;
    _hi();
}

void HangoutPresence::sayTyping(bool on) { _room._courier->_say(Json{{"t", "typing"}, {"on", on}}); }

void HangoutPresence::_heardUsername(const QString &person, const QString &username) {
    auto it = std::find_if(_usernames.begin(), _usernames.end(), [&](const auto &e) { return e.first == person; });
    if (it != _usernames.end() && it->second == username)
        return;
    if (it != _usernames.end())
        _usernames.erase(it);
    _usernames.emplace_back(person, username);
    while (int(_usernames.size()) > HangoutRoom::mostRemembered)
        _usernames.erase(_usernames.begin());
    Json out = Json::object();
    for (const auto &[who, name] : _usernames)
        out[stelvane::toStd(who)] = stelvane::toStd(name);
    _room._store->keepVotes(_room.roomId() + QStringLiteral(":n"), QString::fromUtf8(stelvane::dumpJson(out)));
}

void HangoutPresence::_heardWorn(const QString &person, const Cosmetics &worn) {
    auto it = std::find_if(_worn.begin(), _worn.end(), [&](const auto &e) { return e.first == person; });
    // Wearing nothing is stored as no entry at all. So nothing is written for an unknown person
    // with empty wear, nor for a known one whose wear is unchanged.
    if (it == _worn.end() ? worn.isEmpty() : it->second == worn)
        return;
    if (it != _worn.end())
        _worn.erase(it);
    if (!worn.isEmpty())
        _worn.emplace_back(person, worn);
    while (int(_worn.size()) > HangoutRoom::mostRemembered)
        _worn.erase(_worn.begin());
    Json out = Json::object();
    for (const auto &[who, c] : _worn)
        out[stelvane::toStd(who)] = c.toJson();
    _room._store->keepVotes(_room.roomId() + QStringLiteral(":cx"), QString::fromUtf8(stelvane::dumpJson(out)));
}

void HangoutPresence::_loadUsernames() {
    const auto kept = keptObject(*_room._store, _room.roomId() + QStringLiteral(":n"));
    if (!kept)
        return;
    for (auto it = kept->begin(); it != kept->end(); ++it)
        if (const auto name = it.value().is_string() ? std::optional(stelvane::toQString(it.value().get<std::string>()))
                                                     : std::nullopt;
            name && !name->isEmpty() && int(_usernames.size()) < HangoutRoom::mostRemembered)
            _usernames.emplace_back(stelvane::toQString(it.key()), *name);
}

void HangoutPresence::_loadWorn() {
    const auto kept = keptObject(*_room._store, _room.roomId() + QStringLiteral(":cx"));
    if (!kept)
        return;
    for (auto it = kept->begin(); it != kept->end(); ++it)
        if (const auto c = Cosmetics::fromJson(it.value());
            c && !c->isEmpty() && int(_worn.size()) < HangoutRoom::mostRemembered)
            _worn.emplace_back(stelvane::toQString(it.key()), *c);
}

QString HangoutPresence::usernameOf(const QString &person) const {
    for (const auto &[who, name] : _usernames)
        if (who == person)
            return name;
    return {};
}

Cosmetics HangoutPresence::wornBy(const QString &person) const {
    for (const auto &[who, c] : _worn)
        if (who == person)
            return c;
    if (const HangoutPerson *p = this->person(person))
        return p->worn;
    return {};
}

// A person present without a picture hash has no picture, so nobody is asked. For someone absent
// the hash is empty too, and only a kept picture can answer. A request goes out just when a hash
// is known and no kept picture was found for it.
QCoro::Task<std::optional<QString>> HangoutPresence::pictureOf(QString person) {
    QPointer<HangoutRoom> self(&_room);
    const HangoutPerson *present = this->person(person);
    const QString hash = present ? present->pictureHash : QString();
    if (present && hash.isEmpty())
        co_return std::nullopt;
    ProfilePictures *pictures = _room._pictures;
    const auto kept = pictures ? pictures->of(person, hash) : std::nullopt;
    if (kept || hash.isEmpty())
        co_return kept;
    // Callers waiting for the same person share one pending answer. The copy in `ask` keeps it
    // alive after the map entry is erased.
    auto &slot = _pictureAsks[person];
    if (!slot)
        slot = std::make_shared<stelvane::Pending<std::optional<QString>>>();
    const auto ask = slot;
    _room._courier->_say(Json{{"t", "pic?"}, {"to", stelvane::toStd(person)}}, false, person);
    auto forget = [&] {
        if (!self)
            return;
        // Erases only its own entry: after a timeout a newer call may have put a fresh one under
        // the same person.
        if (auto it = _pictureAsks.find(person); it != _pictureAsks.end() && it->second == ask)
            _pictureAsks.erase(it);
    };
    std::optional<std::optional<QString>> answer;
    try {
        auto waiting = stelvane::within(HangoutRoom::pictureWaitMs, stelvane::outcome(ask));
        answer = co_await std::move(waiting);
    } catch (...) {
        forget();
        throw;
    }
    forget();
    if (!answer) {
        ask->complete(std::nullopt); // lets the abandoned wait end
        co_return std::nullopt;
    }
    co_return *answer;
}

// An empty or absent "pp" falls back to "p". A picture that nobody here waits for is kept as well,
// and a pending answer already done is not completed again.
void HangoutPresence::_heardPicture(const QString &from, const Json &m) {
    const auto p = stelvane::jsonText(m, "p");
    if (!p)
        return;
    const auto pp = stelvane::jsonText(m, "pp");
    ProfilePictures *pictures = _room._pictures;
    if (pictures)
        pictures->keep(from, pp && !pp->isEmpty() ? *pp : *p, *p);
    if (auto it = _pictureAsks.find(from); it != _pictureAsks.end() && !it->second->done)
        it->second->complete(pictures ? pictures->of(from) : std::nullopt);
}

// The user may appear under a second id with the same username. Messages from such an id do not
// count as mentions, while a mention of it does. When the user has no username only samePerson
// decides, as an empty name would match everyone whose username is unknown.
bool HangoutPresence::mentionsMe(const HangoutMessage &message) const {
    if (message.mentions.empty() || HangoutRoom::samePerson(message.from, _room.me()))
        return false;
    const QString mine = _room._username.value_or(QString());
    if (!mine.isEmpty() && usernameOf(message.from) == mine)
        return false;
    for (const Mention &mention : message.mentions) {
        if (HangoutRoom::samePerson(mention.id, _room.me()))
            return true;
        if (!mine.isEmpty() && usernameOf(mention.id) == mine)
            return true;
    }
    return false;
}

std::optional<QString> HangoutPresence::musicInCall() const {
    for (const HangoutPerson &p : _people)
        if (p.inCall && !p.music.isEmpty())
            return p.music;
    return std::nullopt;
}

} // namespace quorvel
