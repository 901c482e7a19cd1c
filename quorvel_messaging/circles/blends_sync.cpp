// The blend talk in a blended space's room: rosters from the host, hi and
// bye words from the guests, the sync that follows every change, and the
// blends service's saved state.

#include "quorvel_messaging/circles/blends.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/secret_queue.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::FastGcm;
using stelvane::crypto::NetCrypto;

namespace {

// Keeps each blend's roster, notes and key in step through messages said in the blended space's
// room. A sync pass walks the user's circles: for a blend they host it stores the key and says a
// signed roster, for one they joined it says a sealed hi, and where the user manages both ends it
// fills the guest's place straight into the host record. Incoming messages enter through heard():
// rosters go to take() and then hold(), which writes the join and leave notes, while hi and bye
// words are opened, checked and turned into edits of the host record. Passes run one after another
// behind _tail and do nothing before load() has run.
constexpr int kMostBlendNotes = 60;
// Least time between two asks for the same blend's roster. After an ask at 100000 ms, one at
// 115000 is dropped and one at 120000 goes out.
constexpr qint64 kBlendAskGapMs = 20000;
constexpr int kBlendSweepAfterMs = 12000;

qint64 syncNow() { return stelvane::Clock::instance().nowMs(); }

QString jsonTextOf(const Json &v) { return QString::fromUtf8(stelvane::dumpJson(v)); }

Json modsJson(const QStringList &mods) {
    Json a = Json::array();
    for (const QString &m : mods)
        a.push_back(toStd(m));
    return a;
}

// True for an empty text as well, so open() tests the length first.
bool lowerHex(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Text that does not decode as hex counts as a failed signature, not as an error. Grants and grant
// lists are checked with once set, the signatures over hi and bye words without it.
bool verifyHexSig(const QString &keyHex, const QByteArray &message, const QString &sigHex, bool once) {
    const auto key = hexBytes(keyHex);
    const auto sig = hexBytes(sigHex);
    if (!key || !sig)
        return false;
    return once ? NetCrypto::verifyOnce(*key, message, *sig) : NetCrypto::verify(*key, message, *sig);
}

// An undecodable key gives an empty id. An empty "by" could match that, but verifyHexSig() then
// refuses the same key.
QString idOfKey(const QString &keyHex) {
    const auto key = hexBytes(keyHex);
    return key ? NetCrypto::idOf(*key) : QString();
}

} // namespace

// ---- sealed words ----

namespace BlendWords {

// The signed bytes name the kind, the blend and the place, so a signed hi does not pass as a bye
// or for another place. The receiver dumps the parsed words again, so both ends must get the same
// bytes from dumpJson() for the same value.
QByteArray message(const QString &kind, const QString &seed, const QString &placeId, const Json &words) {
    return (QStringLiteral("quorvel-blend ") + kind + QStringLiteral(" v1|") + seed + u'|' + placeId + u'|').toUtf8() +
           stelvane::dumpJson(words);
}

// Kind and seed go into the derivation, so one invite key gives separate keys for hi and bye and
// for each blend. Changing a letter of either string makes words sealed by the other end
// unreadable.
QByteArray keyOf(const QString &inviteKey, const QString &seed, const QString &kind) {
    static const QByteArray label = QByteArrayLiteral("quorvel-blend-wds"); // 17 characters
    return NetCrypto::hkdf(label, (QStringLiteral("quorvel-blend ") + kind + QStringLiteral(" v1|") + seed).toUtf8(),
                           QByteArray::fromHex(inviteKey.toLatin1()));
}

// The result is the hex of a fresh 12-byte nonce followed by the sealed bytes. The nonce must be
// new for each call, because GCM breaks down when a key meets the same nonce twice. The seed is
// bound in as well, and open() has to pass the same one.
QString seal(const QString &inviteKey, const QString &seed, const QString &kind, const Json &signedWords) {
    const QByteArray nonce = NetCrypto::randomBytes(12);
    FastGcm gcm(keyOf(inviteKey, seed, kind));
    return NetCrypto::hex(nonce + gcm.seal(nonce, seed.toUtf8(), stelvane::dumpJson(signedWords)));
}

std::optional<Json> open(const QString &inviteKey, const QString &seed, const QString &kind, const Json &sealed) {
    if (!sealed.is_string())
        return std::nullopt;
    const QString text = toQString(sealed.get<std::string>());
    // Sixty hex digits are 30 bytes: the 12-byte nonce, GCM's usual 16-byte tag and two bytes for
    // the shortest object, {}. The upper bound, 10000 bytes, is tested before any decoding. Lower
    // case is required because QByteArray::fromHex would skip foreign characters without
    // complaint.
    if (text.size() < 60 || text.size() > 20000 || text.size() % 2 || !lowerHex(text))
        return std::nullopt;
    try {
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        FastGcm gcm(keyOf(inviteKey, seed, kind));
        const auto plain = gcm.open(bytes.left(12), seed.toUtf8(), bytes.mid(12));
        if (!plain)
            return std::nullopt;
        auto j = stelvane::parseJson(*plain);
        if (!j || !j->is_object())
            return std::nullopt;
        return j;
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("blend words not opened: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

} // namespace BlendWords

// ---- the room ----

void CircleBlends::opened(const VoiceChannel &channel) {
    if (!channel.blended)
        return;
    const QString seed = channel.seed;
    if (!keys->has(seed))
        askFor(channel);
    // The sync is started and not waited for. A QCoro task starts at once and runs on after its
    // handle is dropped, so the Q_UNUSED is only for the compiler. Rosters and hi words that found
    // no open room earlier get their chance here.
    auto t = queued();
    Q_UNUSED(t);
    const auto h = hostOf(seed);
    if (!h || !manages(h->circle))
        return;
    const qint64 now = syncNow();
    const bool lapsed = std::any_of(h->host.c.begin(), h->host.c.end(), [now](const BlendCircle &c) { return c.lapsed(now); });
    if (!lapsed)
        return;
    QPointer<CircleBlends> self(this);
    // Only a user who manages the hosting circle gets here, and only when some place has lapsed by
    // now. The sweep comes 12 seconds after the room opens, and the seed is copied into the
    // callback because the channel may be gone by then.
    stelvane::Clock::instance().singleShot(kBlendSweepAfterMs, this, [self, seed] {
        if (self) {
            auto s = self->sweepLapsed(seed);
            Q_UNUSED(s);
        }
    });
}

void CircleBlends::askFor(const VoiceChannel &channel) {
    const qint64 now = syncNow();
    auto it = _asked.find(channel.seed);
    if (it != _asked.end() && now - it->second < kBlendAskGapMs)
        return;
    if (!roomOf)
        return;
    const RoomSay say = roomOf(channel);
    if (!say)
        return;
    // The time is noted only once a room is there to speak in, so a try without an open room does
    // not use up the 20-second gap.
    _asked[channel.seed] = now;
    say(Json{{"t", "blend?"}}, false);
}

// Rosters are judged by what they carry, so the sender is not passed to take(). The sender matters
// only for "blend?", where it becomes the addressee of the answer.
void CircleBlends::heard(const VoiceChannel &channel, const QString &from, const Json &message) {
    const QString t = stelvane::jsonString(message, "t");
    const QString seed = channel.seed;
    if (t == u"blend") {
        if (auto r = message.find("r"); r != message.end())
            if (auto roster = BlendRoster::fromJson(*r))
                take(*roster);
    } else if (t == u"blend?") {
        // An ask is answered only where a circle of this user hosts the blend and a roster is
        // already held. The answer repeats that roster as it stands, without signing again, and is
        // not a kept message.
        auto held = rosters.find(seed);
        if (held == rosters.end() || !hostOf(seed) || !roomOf)
            return;
        if (const RoomSay say = roomOf(channel))
            say(Json{{"t", "blend"}, {"to", toStd(from)}, {"r", held->second.toJson()}}, false);
    } else if (t == u"blend-hi") {
        // Seed and message are copied into the coroutine. The coroutines here take their arguments
        // by value, since the caller's references may be gone after the first wait.
        auto h = heardHi(seed, message);
        Q_UNUSED(h);
    } else if (t == u"blend-bye") {
        auto b = heardBye(seed, message);
        Q_UNUSED(b);
    }
}

// ---- sync ----

QCoro::Task<void> CircleBlends::queued() {
    // Each call puts its own Pending into _tail before it waits for the one that stood there. With
    // three calls A, B and C, B waits for A and C for B. Every way out must complete mine, or all
    // later syncs would wait for good.
    QPointer<CircleBlends> self(this);
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    auto before = std::exchange(_tail, mine);
    if (before && !before->done) {
        auto w = stelvane::outcome(before);
        co_await std::move(w);
    }
    if (!self) {
        mine->complete(false);
        co_return;
    }
    _syncWaiting = false;
    // A throw from one circle's step ends this pass, the forgetting at its end included. It is
    // caught here so that the line below still frees the next caller; mine is a local shared
    // pointer and can be completed even if the service died meanwhile.
    try {
        auto s = syncOnce();
        co_await std::move(s);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("blend sync step failed: %1").arg(QString::fromUtf8(e.what())));
    }
    mine->complete(true);
}

QCoro::Task<void> CircleBlends::syncOnce() {
    QPointer<CircleBlends> self(this);
    // Before load() the held state is empty, and a pass would say again what was already said
    // before the restart.
    if (!_circles || !_loaded)
        co_return;
    QSet<QString> noted;
    // A copy, because the steps below wait, and an edit made in the meantime may change the
    // circles' own list.
    const std::vector<Circle> list = _circles->circles();
    for (const Circle &c : list) {
        for (const CircleSpace &s : c.manifest.spaces) {
            // The service may have been destroyed while the step before was waiting, so self is
            // tested after each wait and before members are touched again.
            if (!self)
                co_return;
            if (auto host = SpaceBlend::hostOf(s)) {
                noted.insert(s.id);
                if (auto k = hexBytes(host->k); k && k->size() == 32)
                    keys->take(s.id, host->e, *k, true);
                auto t = sayRoster(c, s, *host);
                co_await std::move(t);
            } else if (auto guest = SpaceBlend::guestOf(s)) {
                noted.insert(s.id);
                auto t = sayHi(c, s, *guest);
                co_await std::move(t);
                if (!self)
                    co_return;
                auto f = fillOwn(c, s, *guest);
                co_await std::move(f);
            }
        }
    }
    if (!self)
        co_return;
    // Seeds are gathered into a set of their own first, because forget() erases from the very maps
    // walked here. A blend that no circle of the user hosts or joins any more loses its roster,
    // notes, speaking choice and keys.
    QSet<QString> held;
    for (const auto &[seed, _] : rosters)
        held.insert(seed);
    for (const auto &[seed, _] : _notes)
        held.insert(seed);
    for (const auto &[seed, _] : _speakFrom)
        held.insert(seed);
    for (const QString &seed : held)
        if (!noted.contains(seed))
            forget(seed);
}

// Runs on every pass but speaks only when something changed. It needs an open room and a signer
// the manifest allows. The references into circle stay good across the wait because the argument
// lives in the coroutine's frame.
QCoro::Task<void> CircleBlends::sayRoster(Circle circle, CircleSpace space, BlendHost host) {
    QPointer<CircleBlends> self(this);
    const auto signer = _circles ? _circles->currentSigner() : nullptr;
    const CircleManifest &m = circle.manifest;
    if (!signer || !m.isSigned() || !m.canSign(signer->id()))
        co_return;
    const QStringList mods = modsOf(m);
    // This text holds everything that makes a new roster necessary: the host record and the
    // circle's name, hue and moderators. Anything else a guest must learn about at once has to be
    // added here, or the roster is held back as already said.
    const QString said = jsonTextOf(Json::array({host.toJson(), toStd(m.name), toStd(m.hue), modsJson(mods)}));
    const QString mark = QStringLiteral("r:") + space.id;
    if (auto it = _said.find(mark); it != _said.end() && it->second == said)
        co_return;
    if (auto r = rosters.find(space.id); r != rosters.end() && r->second.epoch == host.e && r->second.version > m.version)
        co_return; // a device with a newer manifest already spoke
    // Without an open room nothing is marked as said, so the sync started by opened() tries again.
    const RoomSay say = roomOf ? roomOf(circle.channelOf(space)) : RoomSay();
    if (!say)
        co_return;
    // The grant list rides on every roster, the owner's too, so guests
    // learn of a grant taken back from whoever speaks next.
    BlendRoster::Standing standing;
    // Only an admin needs a grant to show; the owner's own key speaks for itself.
    if (signer->id() != m.ownerId())
        if (auto g = m.adminGrants.find(signer->id()); g != m.adminGrants.end())
            standing.grant = g->second;
    if (m.grantsVersion >= 1 && m.grantsSig) {
        standing.gv = m.grantsVersion;
        standing.grants = m.adminGrants;
        standing.gs = m.grantsSig;
    }
    BlendRoster::Signer as{signer->id(), signer->publicKey(), [signer](QByteArray b) { return signer->sign(b); }};
    auto t = BlendRoster::make(standing, host, mods, BlendMember{QStringLiteral("h"), m.name, m.hue, mods, 0}, space.id,
                               as, m.version);
    const BlendRoster roster = co_await std::move(t);
    if (!self)
        co_return;
    // Own rosters go straight to hold(), past the checks in take(). The mark is set only after
    // signing has succeeded, so a throw from make() leaves the roster to be said by a later pass.
    hold(roster);
    _said[mark] = said;
    keep();
    say(Json{{"t", "blend"}, {"r", roster.toJson()}}, true);
    told();
}

// Wraps words with what checked() needs at the other end. The signature covers kind, seed, place
// and words; the grant and the grant list carry signatures of the owner instead. It throws without
// a signer, so callers test for one first.
QCoro::Task<Json> CircleBlends::signedWords(CircleManifest m, QString kind, QString seed, QString placeId, Json words) {
    const auto signer = _circles ? _circles->currentSigner() : nullptr;
    if (!signer)
        throw std::runtime_error("no signer");
    Json j = Json::object();
    j["w"] = words;
    j["by"] = toStd(signer->id());
    j["k"] = toStd(NetCrypto::hex(signer->publicKey()));
    j["o"] = toStd(m.owner);
    if (signer->id() != m.ownerId())
        if (auto g = m.adminGrants.find(signer->id()); g != m.adminGrants.end())
            j["g"] = toStd(g->second);
    // The grant list the owner signed, so a grant taken back is told; the
    // owner's words carry it too.
    if (m.grantsSig && m.grantsVersion >= 1 && (j.contains("g") || signer->id() == m.ownerId())) {
        j["gv"] = m.grantsVersion;
        Json gl = Json::object();
        for (const auto &[id, sig] : m.adminGrants)
            gl[toStd(id)] = toStd(sig);
        j["gl"] = gl;
        j["gs"] = toStd(*m.grantsSig);
    }
    auto t = signer->sign(BlendWords::message(kind, seed, placeId, words));
    const QByteArray sig = co_await std::move(t);
    j["s"] = toStd(NetCrypto::hex(sig));
    co_return j;
}

// Tells the host the guest circle's name, hue and moderators, and says them again only when one of
// the three has changed.
QCoro::Task<void> CircleBlends::sayHi(Circle circle, CircleSpace space, BlendGuest guest) {
    QPointer<CircleBlends> self(this);
    const auto signer = _circles ? _circles->currentSigner() : nullptr;
    const CircleManifest &m = circle.manifest;
    if (!signer || !m.isSigned() || !m.canSign(signer->id()))
        co_return;
    const Json words{{"n", toStd(m.name)}, {"h", toStd(m.hue)}, {"m", modsJson(modsOf(m))}};
    const QString said = jsonTextOf(words);
    // The guest circle's seed is part of the mark, since two circles of the user can be guests in
    // one blend and each must say its own hi.
    const QString mark = QStringLiteral("h:") + space.id + u':' + circle.seed;
    if (auto it = _said.find(mark); it != _said.end() && it->second == said)
        co_return;
    const RoomSay say = roomOf ? roomOf(circle.channelOf(space)) : RoomSay();
    if (!say)
        co_return;
    auto t = signedWords(m, QStringLiteral("hi"), space.id, guest.id(), words);
    const Json signedHi = co_await std::move(t);
    if (!self)
        co_return;
    // The place id travels in the open so the host can find the place, whose invite key then opens
    // the sealed part.
    const Json hi{{"t", "blend-hi"},
                  {"i", toStd(guest.id())},
                  {"b", toStd(BlendWords::seal(guest.x, space.id, QStringLiteral("hi"), signedHi))}};
    _said[mark] = said;
    keep();
    say(hi, true);
}

// Does the work of a hi without sending one, when the user manages both the hosting circle and the
// guest circle.
QCoro::Task<void> CircleBlends::fillOwn(Circle circle, CircleSpace space, BlendGuest guest) {
    QPointer<CircleBlends> self(this);
    const auto h = hostOf(space.id);
    const auto signer = _circles ? _circles->currentSigner() : nullptr;
    const CircleManifest &m = circle.manifest;
    if (!h || !signer || !manages(h->circle) || !m.isSigned() || !m.canSign(signer->id()))
        co_return;
    const QString id = guest.id();
    const qint64 now = syncNow();
    const QStringList mods = modsOf(m);
    const QString owner = circle.owner;
    // The edit works on the host record setHost() hands it, not on the one read above, so the
    // place is looked up again by id. Giving none means there is nothing to publish.
    auto t = setHost(h->circle, space.id, [=](const BlendHost &host) -> std::optional<BlendHost> {
        const BlendCircle *place = host.byId(id);
        if (!place)
            return std::nullopt;
        // The join time is set once: a place with j at 0 gets now, and later passes keep that
        // value.
        const BlendCircle copy = place->copyWith(m.hue, place->j ? place->j : now, mods, m.name, owner);
        // This test ends the circle of events. A published edit queues a sync, which comes back
        // here, finds the place already filled and stops.
        if (copy == *place)
            return std::nullopt;
        std::vector<BlendCircle> list = host.c;
        for (BlendCircle &c : list)
            if (blendIdOf(c.x) == id)
                c = copy;
        return host.withCircles(list);
    });
    // The wait comes first and self is read after it. Waiting for the queued sync here would never
    // end, because that sync waits for the pass this step belongs to.
    if (co_await std::move(t) && self) {
        auto q = queued(); // inside a sync: queued, not waited for
        Q_UNUSED(q);
    }
}

// Says whether signed words come from the owner of the guest circle or from an admin the owner's
// grants still name. The owner found is handed back with the words so heardHi() can store it with
// the place.
std::optional<CircleBlends::Checked> CircleBlends::checked(const Json &sw, const QString &kind, const QString &seed,
                                                           const QString &placeId, const QString &expected) {
    if (!sw.is_object())
        return std::nullopt;
    auto w = sw.find("w");
    const auto by = stelvane::jsonText(sw, "by");
    const auto k = stelvane::jsonText(sw, "k");
    const auto s = stelvane::jsonText(sw, "s");
    const auto o = stelvane::jsonText(sw, "o");
    // An owner key is 66 hex digits, that is 33 bytes.
    if (w == sw.end() || !w->is_object() || !by || !k || !s || !o || !hexBytes(*o) || o->size() != 66)
        return std::nullopt;
    // A place with no owner yet takes the one the words name; once an owner is stored, words
    // naming another are refused.
    const QString owner = expected.isEmpty() ? *o : expected;
    if (*o != owner)
        return std::nullopt;
    try {
        // Two steps tie the words to the speaker: the id must be derived from the key sent along,
        // and that key must have signed exactly these words for this kind, blend and place.
        if (idOfKey(*k) != *by || !verifyHexSig(*k, BlendWords::message(kind, seed, placeId, *w), *s, false))
            return std::nullopt;
        // From here an admin is speaking. The owner must have signed a grant for this id, and the
        // same grant must stand in a signed list that is recent enough.
        if (*by != idOfKey(owner)) {
            const auto g = stelvane::jsonText(sw, "g");
            if (!g || !verifyHexSig(owner, CircleManifest::grantMessage(owner, *by), *g, true))
                return std::nullopt;
            // The grant must stand in a grant list the owner signed, no
            // older than the newest list seen from that owner.
            qint64 gv = 0;
            if (auto v = sw.find("gv"); v != sw.end())
                gv = jsonInteger(*v).value_or(0);
            const auto gs = stelvane::jsonText(sw, "gs");
            auto gl = sw.find("gl");
            if (gv < 1 || !gs || gl == sw.end() || !gl->is_object())
                return std::nullopt;
            // The list is rebuilt as a map because its signature is checked over the version and
            // the whole set of grants. A dropped or altered entry makes that check fail.
            std::map<QString, QString> grants;
            for (auto it = gl->begin(); it != gl->end(); ++it)
                if (it.value().is_string())
                    grants[toQString(it.key())] = toQString(it.value().get<std::string>());
            // With a floor of 5, a list of version 4 is refused, 5 is taken, and 6 is taken and
            // raises the floor to 6. This keeps an admin whose grant was taken back from showing
            // an older list.
            auto listed = grants.find(*by);
            if (listed == grants.end() || listed->second != *g || gv < grantsFloor(owner) ||
                !verifyHexSig(owner, CircleManifest::grantsMessage(owner, gv, grants), *gs, true))
                return std::nullopt;
            if (gv > _grantsSeen[owner]) {
                _grantsSeen[owner] = gv;
                keep();
            }
        } else if (const auto gs = stelvane::jsonText(sw, "gs")) {
            // The owner's words: a newer grant list they carry raises the floor.
            const qint64 gv = sw.contains("gv") ? jsonInteger(sw["gv"]).value_or(0) : 0;
            auto gl = sw.find("gl");
            // A list that is not newer or does not verify is passed over without refusing the
            // words, because the owner's own signature already carries them.
            if (gv > grantsFloor(owner) && gl != sw.end() && gl->is_object()) {
                std::map<QString, QString> grants;
                for (auto it = gl->begin(); it != gl->end(); ++it)
                    if (it.value().is_string())
                        grants[toQString(it.key())] = toQString(it.value().get<std::string>());
                if (verifyHexSig(owner, CircleManifest::grantsMessage(owner, gv, grants), *gs, true)) {
                    _grantsSeen[owner] = gv;
                    keep();
                }
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("blend words not checked: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    return Checked{*w, owner};
}

// Fills or refreshes a guest's place from its hi. It goes on only when the user manages the
// hosting circle, the place exists, its invite key opens the words and checked() agrees.
QCoro::Task<void> CircleBlends::heardHi(QString seed, Json message) {
    QPointer<CircleBlends> self(this);
    const auto h = hostOf(seed);
    const auto id = stelvane::jsonText(message, "i");
    if (!h || !id || !manages(h->circle))
        co_return;
    const BlendCircle *place = h->host.byId(*id);
    if (!place)
        co_return;
    auto b = message.find("b");
    const auto opened = b == message.end() ? std::nullopt : BlendWords::open(place->x, seed, QStringLiteral("hi"), *b);
    if (!opened)
        co_return;
    const auto ok = checked(*opened, QStringLiteral("hi"), seed, *id, place->o);
    if (!ok)
        co_return;
    const Json &w = ok->words;
    std::optional<QString> name;
    // Trimmed and cut to 100 characters; a name that is blank after trimming stays none and does
    // not become an empty name.
    if (auto n = stelvane::jsonText(w, "n"))
        if (const QString cut = n->trimmed().left(100); !cut.isEmpty())
            name = cut;
    std::optional<QString> hue;
    if (auto hh = stelvane::jsonText(w, "h"); hh && isCircleHue(*hh))
        hue = hh;
    QStringList mods;
    // Tells a list that was sent empty, which clears the moderators, from no list at all, which
    // leaves the stored ones.
    bool modsGiven = false;
    if (auto m = w.find("m"); m != w.end() && m->is_array()) {
        modsGiven = true;
        int seen = 0;
        for (const Json &e : *m) {
            // Every entry counts toward the 40, also those skipped for not being a string or for
            // being longer than 64 characters, so a long list cannot keep the loop busy.
            if (seen++ >= 40)
                break;
            if (e.is_string())
                if (const QString t = toQString(e.get<std::string>()); t.size() <= 64)
                    mods << t;
        }
    }
    const QString owner = ok->owner;
    const QString pid = *id;
    const qint64 now = syncNow();
    // The place may have changed or gone since it was read above, so the edit finds it again in
    // the record it is given. A repeated hi with the same words gives an equal copy and publishes
    // nothing.
    auto t = setHost(h->circle, seed, [=](const BlendHost &host) -> std::optional<BlendHost> {
        const BlendCircle *p = host.byId(pid);
        if (!p)
            return std::nullopt;
        const BlendCircle copy = p->copyWith(hue, p->j ? p->j : now, modsGiven ? mods : p->m, name, owner);
        if (copy == *p)
            return std::nullopt;
        std::vector<BlendCircle> list = host.c;
        for (BlendCircle &c : list)
            if (blendIdOf(c.x) == pid)
                c = copy;
        return host.withCircles(list);
    });
    // This runs outside a sync pass, so unlike in fillOwn() the queued sync can be waited for.
    // That pass says the roster with the new details.
    if (co_await std::move(t) && self) {
        auto q = queued();
        co_await std::move(q);
    }
}

// The bye must open with the key of the place it names and pass the same checks as a hi, for the
// kind "bye". A hi sent again under this name fails both, as key and signature depend on the kind.
QCoro::Task<void> CircleBlends::heardBye(QString seed, Json message) {
    const auto h = hostOf(seed);
    const auto id = stelvane::jsonText(message, "i");
    if (!h || !id || !manages(h->circle))
        co_return;
    const BlendCircle *place = h->host.byId(*id);
    if (!place)
        co_return;
    auto b = message.find("b");
    const auto opened = b == message.end() ? std::nullopt : BlendWords::open(place->x, seed, QStringLiteral("bye"), *b);
    if (!opened || !checked(*opened, QStringLiteral("bye"), seed, *id, place->o))
        co_return;
    auto r = removeCircle(h->circle, seed, *id);
    co_await std::move(r);
}

// ---- rosters and notes ----

qint64 CircleBlends::grantsFloor(const QString &owner) const {
    // Two sources count, and the higher one wins: with 3 seen in the blend talk and 5 in a held
    // manifest of that owner, the floor is 5. An owner not met before has a floor of 0.
    auto seen = _grantsSeen.find(owner);
    qint64 least = seen == _grantsSeen.end() ? 0 : seen->second;
    if (_circles)
        for (const Circle &c : _circles->circles())
            if (c.owner == owner && c.manifest.isSigned() && c.manifest.grantsTrusted())
                least = std::max(least, c.manifest.grantsVersion);
    return least;
}

// Decides whether a roster heard in the room replaces the held one. It must pass trustedFor()
// against the host owner's key and grant floor, and then be newer than the held one or displace
// it.
void CircleBlends::take(const BlendRoster &roster) {
    const QString owner = hostOwnerOf(roster.seed);
    if (owner.isEmpty())
        return;
    const qint64 least = grantsFloor(owner);
    if (!roster.trustedFor(owner, least))
        return;
    const qint64 carried = roster.listVersion(owner);
    // A held roster whose admin signer the newer list no longer holds is
    // displaced, with the keys it handed out, whatever its epoch.
    bool displaced = false;
    qint64 heldEpoch = 0;
    if (auto held = rosters.find(roster.seed); held != rosters.end()) {
        const BlendRoster &h = held->second;
        heldEpoch = h.epoch;
        // Only a roster signed under a grant can be displaced. If the held one was signed by an
        // admin under list 4 and the new one carries list 5 without that same grant, the new one
        // is taken even at epoch 2 against 6.
        if (h.g && carried > h.gv) {
            auto still = roster.grants.find(h.by);
            displaced = still == roster.grants.end() || still->second != *h.g;
        }
        // Epoch decides first, then the manifest version when both have one and they differ, and
        // the time last. Epoch 4 at version 1 beats epoch 3 at version 9. The same roster heard
        // twice is equal in all three and is dropped.
        bool newer = false;
        if (roster.epoch != h.epoch)
            newer = roster.epoch > h.epoch;
        else if (roster.version >= 1 && h.version >= 1 && roster.version != h.version)
            newer = roster.version > h.version;
        else
            newer = roster.at > h.at;
        if (!newer && !displaced)
            return;
    }
    if (carried > least)
        _grantsSeen[owner] = carried;
    hold(roster);
    const bool hosted = hostOf(roster.seed).has_value();
    // The displaced roster's keys belong to a higher epoch than the one now taken, so they go
    // before the new key is stored. A host's key comes from its own record and is left alone.
    if (displaced && !hosted && heldEpoch > roster.epoch)
        keys->forget(roster.seed);
    // Several circles of the user may be guests here, and each has a box of its own, opened with
    // its own invite key. A place without a box is skipped.
    for (const BlendGuestFind &g : guestsOf(roster.seed)) {
        auto box = roster.boxes.find(g.guest.id());
        if (box == roster.boxes.end())
            continue;
        const auto key = BlendRoster::unbox(roster.seed, roster.epoch, g.guest.x, box->second);
        if (key && key->size() == 32)
            keys->take(roster.seed, roster.epoch, *key, !hosted);
    }
    keep();
    told();
}

// Stores the roster and compares it with the one before to write notes on circles that came or
// went. Both take() and sayRoster() end here, so host and guests get their notes in the same way.
void CircleBlends::hold(const BlendRoster &roster) {
    std::optional<BlendRoster> before;
    if (auto it = rosters.find(roster.seed); it != rosters.end())
        before = it->second;
    rosters[roster.seed] = roster;
    std::vector<CircleSystemNote> &notes = _notes[roster.seed];
    // The latest note about a circle decides, which works because the list is kept sorted by time.
    // A circle can thus come, go and come again, without two notes of the same kind in a row.
    auto lastIs = [&](const QString &id, SystemNoteKind kind) {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->i == id)
                return it->k == kind;
        return false;
    };
    auto listed = [](const BlendRoster &r, const QString &id) {
        return std::any_of(r.members.begin() + std::min<size_t>(1, r.members.size()), r.members.end(),
                           [&](const BlendMember &m) { return m.i == id; });
    };
    std::vector<CircleSystemNote> added;
    for (size_t i = 1; i < roster.members.size(); ++i) {
        const BlendMember &m = roster.members[i];
        if (lastIs(m.i, SystemNoteKind::blendIn))
            continue;
        qint64 at = m.j;
        // Without a join time, a circle counts as new only if an earlier roster is held and did
        // not list it; the roster's own time then stands in. On the very first roster such a
        // circle gets no note, as it may have been there long before.
        if (at <= 0) {
            if (!before || listed(*before, m.i))
                continue;
            at = roster.at;
        }
        added.push_back({SystemNoteKind::blendIn, m.i, m.n, at, {}});
    }
    // Leaving is noted only when the epoch has gone up. A circle missing from another roster of
    // the same epoch gets no note.
    if (before && before->epoch < roster.epoch)
        for (size_t i = 1; i < before->members.size(); ++i) {
            const BlendMember &m = before->members[i];
            if (listed(roster, m.i) || lastIs(m.i, SystemNoteKind::blendOut))
                continue;
            added.push_back({SystemNoteKind::blendOut, m.i, m.n, roster.at, {}});
        }
    if (!added.empty()) {
        notes.insert(notes.end(), added.begin(), added.end());
        // A join time can lie before notes already held, so the whole list is sorted again; the
        // stable sort keeps notes with equal times in the order they were added.
        std::stable_sort(notes.begin(), notes.end(), [](const CircleSystemNote &a, const CircleSystemNote &b) { return a.at < b.at; });
        // The oldest notes go first: of 63, the first three are dropped.
        if (int(notes.size()) > kMostBlendNotes)
            notes.erase(notes.begin(), notes.end() - kMostBlendNotes);
    }
    // Looking up _notes above made an entry even if nothing was added. The reference notes is dead
    // after this erase.
    if (notes.empty())
        _notes.erase(roster.seed);
}

std::vector<CircleSystemNote> CircleBlends::notesIn(const QString &seed) const {
    auto it = _notes.find(seed);
    return it == _notes.end() ? std::vector<CircleSystemNote>{} : it->second;
}

// Prefers the name and hue the blend's members have now over those in the tag, so a renamed circle
// shows its new name. A circle no longer listed keeps what the tag says.
BlendTag CircleBlends::shown(const QString &seed, const BlendTag &tag) const {
    for (const BlendMember &m : membersOf(seed))
        if (m.i == tag.id)
            return BlendTag{m.i, m.n, m.h};
    return tag;
}

// Pass a seed that does not live in one of these maps as a key, since the first erase would
// destroy it. _grantsSeen is left as it is, so a grant taken back does not return when the blend
// is joined again.
void CircleBlends::forget(const QString &seed) {
    rosters.erase(seed);
    const QString hostMark = QStringLiteral("r:") + seed;
    const QString hiMarks = QStringLiteral("h:") + seed + u':';
    // The closing colon in the hi prefix keeps a seed from matching a longer one that starts with
    // it: "h:ab:" does not match "h:abc:".
    std::erase_if(_said, [&](const auto &e) { return e.first == seed || e.first == hostMark || e.first.startsWith(hiMarks); });
    _notes.erase(seed);
    _speakFrom.erase(seed);
    keys->forget(seed);
    keep();
}

// ---- saved state ----

Json CircleBlends::toJson() const {
    // The one-letter names are the saved format that load() reads back, so they must change
    // together. The times of asks are not saved, and the gap starts afresh after a restart.
    Json j = Json::object();
    Json r = Json::object();
    for (const auto &[seed, roster] : rosters)
        r[toStd(seed)] = roster.toJson();
    j["r"] = r;
    Json s = Json::object();
    for (const auto &[k, v] : _said)
        s[toStd(k)] = toStd(v);
    j["s"] = s;
    Json n = Json::object();
    for (const auto &[seed, notes] : _notes) {
        if (notes.empty())
            continue;
        Json list = Json::array();
        for (const CircleSystemNote &x : notes)
            list.push_back(x.toJson());
        n[toStd(seed)] = list;
    }
    j["n"] = n;
    Json a = Json::object();
    for (const auto &[seed, circle] : _speakFrom)
        a[toStd(seed)] = toStd(circle);
    j["a"] = a;
    Json o = Json::array();
    for (const BlendOffer &x : _offers)
        o.push_back(x.toJson());
    j["o"] = o;
    Json v = Json::object();
    for (const auto &[owner, gv] : _grantsSeen)
        v[toStd(owner)] = gv;
    j["v"] = v;
    return j;
}

// Writes the whole state each time. Before load() has finished it does nothing, or an almost empty
// state would replace the saved one.
void CircleBlends::keep() {
    if (_loaded && _circles)
        _circles->_secretQueue->keep(QStringLiteral("circles_blends"), QString::fromUtf8(stelvane::dumpJson(toJson())));
}

// Meant for one call at the start: offers are appended to the list, so a second call would double
// them.
void CircleBlends::load(const QString &text) {
    const auto j = stelvane::parseJson(text.isEmpty() ? QByteArrayLiteral("{}") : text.toUtf8());
    auto textOf = [](const Json &v) { return v.is_string() ? toQString(v.get<std::string>()) : toQString(v.dump()); };
    // The lambda lets the early return leave only the reading, so _loaded is set in every case.
    // Unreadable text means starting empty, and a throw midway keeps what was read up to there.
    [&] {
        if (!j || !j->is_object())
            return;
        try {
            // A roster stored under a seed other than its own is dropped, since every lookup goes
            // by that key.
            if (auto r = j->find("r"); r != j->end() && r->is_object())
                for (auto it = r->begin(); it != r->end(); ++it)
                    if (auto roster = BlendRoster::fromJson(it.value()); roster && roster->seed == toQString(it.key()))
                        rosters[roster->seed] = *roster;
            if (auto s = j->find("s"); s != j->end() && s->is_object())
                for (auto it = s->begin(); it != s->end(); ++it)
                    _said[toQString(it.key())] = textOf(it.value());
            if (auto a = j->find("a"); a != j->end() && a->is_object())
                for (auto it = a->begin(); it != a->end(); ++it)
                    _speakFrom[toQString(it.key())] = textOf(it.value());
            if (auto n = j->find("n"); n != j->end() && n->is_object())
                for (auto it = n->begin(); it != n->end(); ++it) {
                    if (!it.value().is_array())
                        continue;
                    std::vector<CircleSystemNote> list;
                    for (const Json &e : it.value())
                        if (auto x = CircleSystemNote::fromJson(e))
                            list.push_back(*x);
                    if (!list.empty())
                        _notes[toQString(it.key())] = list;
                }
            if (auto o = j->find("o"); o != j->end() && o->is_array())
                for (const Json &e : *o)
                    if (auto x = BlendOffer::fromJson(e)) {
                        x->fresh = false;
                        _offers.push_back(*x);
                    }
            if (auto v = j->find("v"); v != j->end() && v->is_object())
                for (auto it = v->begin(); it != v->end(); ++it)
                    if (auto gv = jsonInteger(it.value()))
                        _grantsSeen[toQString(it.key())] = *gv;
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("blends state partly read: %1").arg(QString::fromUtf8(e.what())));
        }
    }();
    _loaded = true;
}

// ---- invitations sent and leaving ----

QCoro::Task<bool> CircleBlends::sendTo(CircleFriend f, Json body) {
    // Gives true only when the delivery names a way it went. An unknown friend, a missing net and
    // a throw all count as not reached.
    Net *net = _circles ? _circles->_setup.net : nullptr;
    auto peer = net ? net->byId(f.id) : std::nullopt;
    if (!peer)
        co_return false;
    try {
        auto e = Envelope::make(QStringLiteral("voice"), {.body = body});
        auto t = net->send(*peer, e);
        const Delivery d = co_await std::move(t);
        co_return d.via.has_value();
    } catch (const std::exception &ex) {
        stelvane::devLog(u"circles", QStringLiteral("blend invite not sent: %1").arg(QString::fromUtf8(ex.what())));
        co_return false;
    }
}

QCoro::Task<QList<CircleFriend>> CircleBlends::sendInvites(Circle circle, QString seed, QList<CircleFriend> friends) {
    QPointer<CircleBlends> self(this);
    QList<CircleFriend> unreached;
    QString by = _circles && _circles->_setup.myName ? _circles->_setup.myName().trimmed() : QString();
    if (by.isEmpty())
        by = QStringLiteral("Someone");
    for (const CircleFriend &f : friends) {
        Net *net = _circles ? _circles->_setup.net : nullptr;
        if (!net || !net->byId(f.id)) {
            unreached << f;
            continue;
        }
        QString to = f.shown;
        while (to.startsWith(u'@'))
            to.remove(0, 1);
        // Every invitation publishes a new manifest, so the circle is fetched afresh for each
        // friend; the copy passed in would be out of date after the first.
        auto i = invite(current(circle), seed, to);
        const auto made = co_await std::move(i);
        if (!self)
            co_return unreached;
        if (!made) {
            unreached << f;
            continue;
        }
        const QString host = _circles ? _circles->linkRelayHost() : QString();
        auto s = sendTo(f, Json{{"t", "blend-invite"}, {"l", toStd(made->link(host))}, {"by", toStd(by)}});
        const bool sent = co_await std::move(s);
        if (!self)
            co_return unreached;
        // The place was already published when the message failed, so it is taken back, and the
        // friend is reported as unreached.
        if (!sent) {
            auto d = dropInvite(current(circle), seed, made->id());
            co_await std::move(d);
            unreached << f;
        }
    }
    co_return unreached;
}

// The bye has to come before the space is removed, because the guest record holds the key that
// seals it. Leaving does not depend on the bye: with no signer, no room or a failed send, the
// space is still dropped.
QCoro::Task<bool> CircleBlends::leave(Circle circle, QString seed) {
    QPointer<CircleBlends> self(this);
    const Circle cur = current(circle);
    const CircleSpace *s = cur.space(seed);
    const auto guest = s ? SpaceBlend::guestOf(*s) : std::nullopt;
    if (!guest || !manages(cur) || !_circles)
        co_return false;
    const VoiceChannel channel = cur.channelOf(*s);
    const RoomSay say = roomOf ? roomOf(channel) : RoomSay();
    // Without an open room the bye goes through the room opened for it, so
    // the host still takes the place out.
    if ((say || sayOnce) && _circles->currentSigner()) {
        auto w = signedWords(cur.manifest, QStringLiteral("bye"), seed, guest->id(),
                             Json{{"bye", 1}, {"at", syncNow()}});
        const Json words = co_await std::move(w);
        if (!self)
            co_return false;
        const Json bye{{"t", "blend-bye"},
                       {"i", toStd(guest->id())},
                       {"b", toStd(BlendWords::seal(guest->x, seed, QStringLiteral("bye"), words))}};
        // The room is looked up again because it may have opened or closed while the words were
        // being signed.
        if (const RoomSay now = roomOf ? roomOf(channel) : RoomSay()) {
            now(bye, true);
        } else if (sayOnce) {
            // A copy of the function, so it outlives the wait even if the member is replaced or
            // the service goes away.
            auto once = sayOnce;
            try {
                auto t = once(channel, bye);
                co_await std::move(t);
            } catch (const std::exception &e) {
                stelvane::devLog(u"circles", QStringLiteral("blend bye not said: %1").arg(QString::fromUtf8(e.what())));
            }
            if (!self)
                co_return false;
        }
    }
    auto r = _circles->removeSpace(current(cur), seed);
    const bool removed = co_await std::move(r);
    // Another circle of the user may still host this blend or be a guest in it, and then the
    // roster, notes and keys are still needed.
    if (removed && self && !hostOf(seed) && guestsOf(seed).empty())
        forget(seed);
    co_return removed;
}

} // namespace quorvel
