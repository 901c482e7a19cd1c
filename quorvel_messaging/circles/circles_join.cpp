// The circles service: questions, who may hold keys, joining, invitations,
// newer records and leaving.

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/slow_mode.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_owner_moves.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/circles/secret_queue.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

// ---- questions ----

const Circle *Circles::bySeed(const QString &seed) const {
    // Searches the list in order and returns a pointer into _circles itself. Adding to or
    // replacing that list ends the pointer's life, so copy what you need from it before changing
    // _circles.
    for (const Circle &c : _circles)
        if (c.seed == seed)
            return &c;
    return nullptr;
}

// Null covers two cases: the channel names no circle, or it names one that isn't in _circles.
const Circle *Circles::circleOf(const VoiceChannel &channel) const {
    return channel.circle ? bySeed(*channel.circle) : nullptr;
}

QString Circles::sameAs(const QString &id) const { return _names->sameAs(id); }

// The cache is keyed by the SHA-256 of the manifest's raw text, so an edited manifest gets an
// entry of its own and the stale one is simply no longer asked for. The reference points at an
// object the cache owns: use it before the next call here, which may empty the cache.
const CirclePermsIndex &Circles::indexOf(const CircleManifest &manifest) const {
    const QByteArray digest = NetCrypto::sha256(manifest.raw.toUtf8());
    const QString key = QString::fromLatin1(digest.toHex());
    auto it = _permsCache.find(key);
    if (it == _permsCache.end()) {
        // Emptied whole once it holds 64 entries, and before the new one goes in, so the entry
        // about to be returned survives.
        if (_permsCache.size() >= 64)
            _permsCache.clear();
        it = _permsCache.emplace(key, std::make_shared<CirclePermsIndex>(manifest)).first;
    }
    return *it->second;
}

CirclePerms Circles::permsIn(const Circle &circle, const QString &id, const QString &spaceId) const {
    return indexOf(heldManifest(circle)).permsIn(id, spaceId);
}

// With no id of our own there is nobody to look up, so the answer is a default-made set and the
// manifest isn't asked.
CirclePerms Circles::myPerms(const Circle &circle) const {
    const QString m = me();
    return m.isEmpty() ? CirclePerms{} : heldManifest(circle).permsOf(m);
}

bool Circles::can(const Circle &circle, CirclePerm perm) const { return myPerms(circle).has(perm); }

// Reads the manifest in the circle it was given, where can() and moderates() go through
// heldManifest().
bool Circles::canEdit(const Circle &circle) const {
    const QString m = me();
    return !m.isEmpty() && circle.manifest.canSign(m);
}

bool Circles::moderates(const Circle &circle) const {
    const QString m = me();
    if (m.isEmpty())
        return false;
    const CircleManifest &man = heldManifest(circle);
    return m == man.ownerId() || man.permsOf(m).has(CirclePerm::circle);
}

// A channel without a held circle has no moderators, so the answer there is false. allows() takes
// the opposite default in the same case.
bool Circles::moderatesIn(const VoiceChannel &channel, const QString &id) const {
    const Circle *c = circleOf(channel);
    if (!c)
        return false;
    return id == c->manifest.ownerId() || c->manifest.permsOf(id).has(CirclePerm::circle);
}

// Channels outside a held circle have no permission table, so everything is allowed there, and
// likewise while our own id is empty. Otherwise the answer is for this one space, looked up by the
// channel's seed.
bool Circles::allows(const VoiceChannel &channel, CirclePerm perm) const {
    const Circle *c = circleOf(channel);
    const QString m = me();
    if (!c || m.isEmpty())
        return true;
    return indexOf(c->manifest).permsIn(m, channel.seed).has(perm);
}

// Limits apply only to a space found in a held circle, and not while the channel is blended. An id
// counts both as it stands and as sameAs() maps it, so a permission given to either one is enough.
bool Circles::mayPostIn(const VoiceChannel &channel, const QString &id) const {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    if (!c || !s || channel.blended)
        return true;
    const QString cur = sameAs(id);
    const CirclePermsIndex &index = indexOf(c->manifest);
    if (!index.permsIn(id, s->id).has(CirclePerm::write) && !index.permsIn(cur, s->id).has(CirclePerm::write))
        return false;
    // Only a real boolean true makes the space read-only for people who can't sign; a number or
    // text under this key is ignored. The write permission was needed already, so here a signer
    // must pass both tests.
    auto rdo = s->extra.find("rdo");
    if (rdo != s->extra.end() && rdo->is_boolean() && rdo->get<bool>())
        return c->manifest.canSign(id) || c->manifest.canSign(cur);
    return true;
}

// Joins two sources: the removals in the manifest passed in, and the bans carried for this seed in
// _bansCarried. Either one is enough, for the id itself or for what sameAs() maps it to.
bool Circles::banned(const Circle &circle, const CircleManifest &m, const QString &id) const {
    const QSet<QString> removed = m.removed();
    const QString cur = sameAs(id);
    if (removed.contains(id) || removed.contains(cur))
        return true;
    auto carried = _bansCarried.find(circle.seed);
    return carried != _bansCarried.end() && (carried->second.contains(id) || carried->second.contains(cur));
}

// A ban settles it at once. A kick is weaker: it holds until a later join is recorded, or while
// the person isn't seen in the open room.
bool Circles::isOut(const Circle &circle, const QString &id) const {
    const CircleManifest &m = heldManifest(circle);
    const auto kicked = m.kicked();
    const auto chain = _names->chainOf(id);
    if (banned(circle, m, id))
        return true;
    // Takes the newest kick over all ids in the person's chain. With kicks at 100 and 250 the
    // value is 250, so a join at 200 doesn't undo it and a join at 300 does.
    std::optional<qint64> kick;
    for (const auto &[x, _] : chain)
        if (auto it = kicked.find(x); it != kicked.end())
            kick = std::max(kick.value_or(it->second), it->second);
    if (!kick)
        return false;
    const QString cur = sameAs(id);
    qint64 last = lastJoinOf(circle.seed, cur).value_or(lastJoinOf(circle.seed, id).value_or(0));
    // The comparison is strict, so a kick and a join at the same moment leave the kick standing.
    // With no known join, last is 0.
    if (*kick < last)
        return false;
    // A kicked person who is in the room now isn't counted as out. If the room is closed
    // presentIn() is empty, and the kick alone decides.
    const QSet<QString> present = presentIn(circle);
    return !(present.contains(id) || present.contains(cur));
}

// Narrower than banned(): it looks for this exact id in the manifest's removals, without sameAs()
// and without the carried bans.
bool Circles::putOutOf(const VoiceChannel &channel, const QString &id) const {
    const Circle *c = circleOf(channel);
    return c && c->manifest.removed().contains(id);
}

// An empty set can also mean that the room is missing or not open, so it doesn't prove that nobody
// is there.
QSet<QString> Circles::presentIn(const Circle &circle) const {
    CircleRoom *r = roomOf(circle.seed);
    if (!r || !r->isOpen())
        return {};
    return r->members();
}

// One more than the room's member set: three members give 4, and an open room with an empty set
// gives 1. A missing or closed room gives 0.
int Circles::onlineIn(const Circle &circle) const {
    CircleRoom *r = roomOf(circle.seed);
    if (!r || !r->isOpen())
        return 0;
    return int(r->members().size()) + 1;
}

namespace {

bool talks(const VoiceChannel &v) { return v.kind == SpaceKind(SpaceKind::Voice) || v.kind == SpaceKind(SpaceKind::Open); }

} // namespace

// Without the live callback no space counts as live, and the list is empty.
std::vector<VoiceChannel> Circles::liveSpaces(const Circle &circle) const {
    std::vector<VoiceChannel> out;
    for (const VoiceChannel &v : circle.channels())
        if (talks(v) && _setup.live && _setup.live(v))
            out.push_back(v);
    return out;
}

// Someone sitting in two channels is listed once, at the place where they were first met.
QStringList Circles::inVoice(const Circle &circle) const {
    QStringList out;
    for (const VoiceChannel &v : circle.channels())
        if (talks(v) && _setup.inChannel)
            for (const QString &id : _setup.inChannel(v))
                if (!out.contains(id))
                    out << id;
    return out;
}

// Sums over every channel of the circle, not just those with voice. A missing callback counts as
// 0.
int Circles::mentions(const Circle &circle) const {
    int n = 0;
    for (const VoiceChannel &v : circle.channels())
        n += _setup.mentionsIn ? _setup.mentionsIn(v) : 0;
    return n;
}

int Circles::unread(const Circle &circle) const {
    int n = 0;
    for (const VoiceChannel &v : circle.channels())
        n += _setup.unreadIn ? _setup.unreadIn(v) : 0;
    return n;
}

void Circles::markRead(const Circle &circle) {
    if (_setup.markRead)
        for (const VoiceChannel &v : circle.channels())
            _setup.markRead(v);
}

// No value means the channel has no held circle to ask, which callers can tell apart from a plugin
// that is switched off.
std::optional<bool> Circles::pluginOnIn(const VoiceChannel &channel, const QString &plugin) const {
    const Circle *c = circleOf(channel);
    if (!c)
        return std::nullopt;
    return c->manifest.pluginOn(plugin);
}

// A manifest without an "am" entry hands a null Json to the parser, so missing rules take the same
// path as present ones.
AutomodRules Circles::automodOf(const Circle &circle) const {
    const CircleManifest &m = heldManifest(circle);
    auto am = m.extra.find("am");
    return AutomodRules::fromJson(am == m.extra.end() ? Json() : *am);
}

bool Circles::isAdminsOnly(const VoiceChannel &channel) const {
    if (channel.blended)
        return false;
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    return s && s->adminsOnly();
}

// Builds what is needed to join the admins-only room: the room's base, the key that stands as its
// owner, and the admin grants with their version. There is no value unless the channel has an
// admin key and belongs to a held circle.
std::optional<Json> Circles::adminsOnlyJoinFor(const VoiceChannel &channel) const {
    const Circle *c = circleOf(channel);
    if (!channel.adminKey || !c)
        return std::nullopt;
    Json j = Json::object();
    // The base is derived from the channel seed under a fixed label and cut to 16 bytes, which
    // makes 32 hex digits. Changing the label or the length gives a different base, and clients
    // that differ would no longer meet.
    j["base"] = toStd(NetCrypto::hex(
        NetCrypto::derive(QByteArray::fromHex(channel.seed.toLatin1()), QStringLiteral("admins-only room")).left(16)));
    j["owner"] = toStd(*channel.adminKey);
    j["only"] = true;
    j["gv"] = c->manifest.grantsVersion;
    Json g = Json::object();
    for (const auto &[id, sig] : c->manifest.adminGrants)
        g[toStd(id)] = toStd(sig);
    j["g"] = g;
    // Left out when the grants carry no signature, so a reader must expect the key to be missing.
    if (c->manifest.grantsSig)
        j["gs"] = toStd(*c->manifest.grantsSig);
    return j;
}

qint64 Circles::slowModeFor(const VoiceChannel &channel) const {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    if (!s)
        return 0;
    // Only the listed delays count: any other value is no slow mode.
    const int secs = slowModeOf(*s);
    // Whoever may manage spaces is exempt: a delay of 30 is 30 for an ordinary member and 0 for
    // them. allows() is also true while our own id is empty, so that gives 0 as well.
    return secs > 0 && !allows(channel, CirclePerm::spaces) ? secs : 0;
}

// ---- who may hold keys ----

bool Circles::mayHaveKey(const QString &seed, const QString &id) const {
    // Every test that can refuse runs before the kicks are weighed, and an unknown circle, a
    // retired id or a ban ends it early. Each refusal stands by itself; no later test can turn it
    // back.
    const Circle *c = bySeed(seed);
    if (!c)
        return false;
    if (_setup.moves && _setup.moves->retired(id))
        return false;
    const CircleManifest &m = c->manifest;
    const auto chain = _names->chainOf(id);
    if (banned(*c, m, id))
        return false;
    const QString early = _names->earliest(id);
    // Apart from us and those who can sign, a person must already be known in the circle under
    // some id of their chain. Without this, holding the seed would be enough to be given keys.
    if (id != me() && !m.canSign(id) && !m.canSign(early)) {
        const QSet<QString> known = knownIn(*c);
        bool seen = false;
        for (const auto &[x, _] : chain)
            seen = seen || known.contains(x);
        if (!seen)
            return false;
    }
    // Outside the block above on purpose of order: signers and our own id go through this test
    // too.
    if (!paidMay(m, id))
        return false;
    // The newest kick over the chain is weighed as in isOut(), but presence doesn't help here.
    // Someone kicked who is still in the room gets no key until a newer join is recorded.
    const auto kicked = m.kicked();
    std::optional<qint64> kick;
    for (const auto &[x, _] : chain)
        if (auto it = kicked.find(x); it != kicked.end())
            kick = std::max(kick.value_or(it->second), it->second);
    if (!kick)
        return true;
    const qint64 last = lastJoinOf(seed, early).value_or(lastJoinOf(seed, id).value_or(0));
    // A kick at 500 with a join at 500 refuses; a join at 501 allows. With no recorded join the
    // value is 0, so the kick stands.
    return *kick < last;
}

// Gives 0 when the circle isn't held or when neither the id nor its earliest form was kicked. For
// a kicked person it gives the last recorded join, or 0 if there is none.
qint64 Circles::epochsAfter(const QString &seed, const QString &id) const {
    const Circle *c = bySeed(seed);
    if (!c)
        return 0;
    const auto kicked = c->manifest.kicked();
    const QString early = _names->earliest(id);
    if (!kicked.count(id) && !kicked.count(early))
        return 0;
    return lastJoinOf(seed, early).value_or(lastJoinOf(seed, id).value_or(0));
}

// Does nothing unless the room is open; the request isn't kept for later.
void Circles::askKeyAgain(const Circle &circle) {
    if (CircleRoom *r = roomOf(circle.seed); r && r->isOpen())
        r->askKeyNow();
}

// ---- joining ----

Circle Circles::join(const Circle &circle) {
    // Taken off the gone list first, because fromAccount() skips seeds on it and joining again
    // must undo an earlier leave.
    unmarkGone(circle.seed);
    if (inviteFor(circle.seed)) {
        std::vector<CircleInvite> rest;
        for (const CircleInvite &i : _invites)
            if (i.circle.seed != circle.seed)
                rest.push_back(i);
        setInvites(rest);
    }
    // Only a circle not held yet is added, given a join time and sent to the phone. For one
    // already held, joining means merging in the newer manifest, and the recorded join time is
    // left alone.
    if (!bySeed(circle.seed)) {
        _circles.push_back(circle);
        // An unsigned manifest only stands in until a signed one arrives. Remembering the seed
        // lets put() wait before it acts on a removal in such a circle.
        if (!circle.manifest.isSigned())
            _placeholders.insert(circle.seed);
        _joins->setJoined(circle.seed);
        _joins->cameInto(circle.seed);
        changedPass();
        toPhone(Json{{"op", "circle-join"}, {"c", circle.toJson()}});
        return circle;
    }
    if (auto m = merge(*bySeed(circle.seed), circle.manifest))
        put(*m);
    return *bySeed(circle.seed);
}

std::optional<Circle> Circles::joinLink(const QString &text) {
    auto circle = Circle::fromLink(text);
    if (!circle)
        return std::nullopt;
    if (_setup.capture)
        _setup.capture(QStringLiteral("circle_joined"), Json{{"via", "link"}});
    // A waiting invitation may hold a fuller record than the link, so the two are merged and the
    // invitation's circle is kept if the merge gives nothing. The owners must match, or a link
    // naming someone else would mix with that record.
    if (auto pending = inviteFor(circle->seed); pending && pending->circle.owner == circle->owner) {
        auto m = pending->circle.merged(circle->manifest);
        circle = m ? *m : pending->circle;
    }
    return join(*circle);
}

// Reads the body that share() writes. Only the type and the seed are required; a bad owner, name
// or manifest is replaced rather than refusing the invitation.
std::optional<Circle> Circles::fromInvite(const Json &body) {
    if (!body.is_object() || stelvane::jsonText(body, "t") != u"circle")
        return std::nullopt;
    // The patterns end in \z because $ would also match before a trailing newline. A key is 02 or
    // 03 and 64 more hex digits, 66 in all, in lower case only.
    static const QRegularExpression seedP(QStringLiteral("^[0-9a-f]{64}\\z"));
    static const QRegularExpression keyP(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    auto s = stelvane::jsonText(body, "s");
    if (!s || !seedP.match(*s).hasMatch())
        return std::nullopt;
    QString owner = stelvane::jsonText(body, "o").value_or(QString());
    if (!keyP.match(owner).hasMatch())
        owner.clear();
    std::optional<CircleManifest> m;
    if (auto mIt = body.find("m"); mIt != body.end())
        m = CircleManifest::fromJson(*mIt);
    // The name is used only for the placeholder below. It comes from the invitation's text, then
    // from the manifest, then from a fixed word.
    QString name;
    if (auto n = stelvane::jsonText(body, "n"); n && !n->trimmed().isEmpty())
        name = n->trimmed();
    else if (m)
        name = m->name;
    else
        name = QStringLiteral("Circle");
    if (!m || !m->trustedFor(owner))
        m = CircleManifest::placeholder(Circle::hueOfSeed(*s), name, owner);
    Circle c;
    c.seed = *s;
    c.owner = owner;
    c.manifest = *m;
    return c;
}

std::optional<CircleInvite> Circles::inviteFor(const QString &seed) const {
    for (const CircleInvite &i : _invites)
        if (i.circle.seed == seed)
            return i;
    return std::nullopt;
}

// Puts an invitation at the head of the list, or merges at once and returns nothing if the circle
// is already held. At most one invitation per seed remains, so a waiting one for the same seed is
// folded in here.
std::optional<CircleInvite> Circles::offer(const Circle &offered, const QString &fromName, bool link) {
    if (bySeed(offered.seed)) {
        join(offered);
        return std::nullopt;
    }
    Circle circle = offered;
    QString from = fromName;
    auto pending = inviteFor(offered.seed);
    if (pending) {
        // A waiting link isn't overruled by an invitation that names a different owner: the link's
        // record stays and the entry still counts as a link. In the other cases where owners
        // differ, the new offer replaces the old record.
        if (pending->link && !link && pending->circle.owner != offered.owner) {
            circle = pending->circle;
            link = true;
        } else if (pending->circle.owner == offered.owner) {
            // The merge is tried in both directions, since either record may be the newer. If
            // neither works, the waiting record wins only when it is signed and the offered one
            // isn't.
            if (auto a = offered.merged(pending->circle.manifest))
                circle = *a;
            else if (auto b = pending->circle.merged(offered.manifest))
                circle = *b;
            else if (offered.manifest.isSigned() || !pending->circle.manifest.isSigned())
                circle = offered;
            else
                circle = pending->circle;
            // Once a link has been seen for this owner, the mark stays through later offers.
            link = link || pending->link;
        }
        if (from.isEmpty())
            from = pending->from;
    }
    CircleInvite in{circle, from, now(), false, link};
    // Newest first, with the rest in their old order. If the limit were 3 and A, B, C were
    // waiting, offering D would leave D, A, B.
    std::vector<CircleInvite> list{in};
    for (const CircleInvite &i : _invites)
        if (i.circle.seed != circle.seed && list.size() < size_t(mostInvites))
            list.push_back(i);
    setInvites(list);
    return in;
}

std::optional<Circle> Circles::acceptInvite(const QString &seed) {
    auto in = inviteFor(seed);
    if (!in)
        return std::nullopt;
    if (_setup.capture)
        _setup.capture(QStringLiteral("circle_joined"), Json{{"via", "invite"}});
    std::vector<CircleInvite> rest;
    for (const CircleInvite &i : _invites)
        if (i.circle.seed != seed)
            rest.push_back(i);
    // Saved without a signal, because join() goes on to changedPass() for a circle that isn't held
    // yet. The circle itself comes from the copy in "in", so dropping the entry doesn't lose it.
    setInvites(rest, false);
    return join(in->circle);
}

void Circles::dismissInvite(const QString &seed) {
    if (!inviteFor(seed))
        return;
    std::vector<CircleInvite> rest;
    for (const CircleInvite &i : _invites)
        if (i.circle.seed != seed)
            rest.push_back(i);
    setInvites(rest);
}

void Circles::laterInvite(const QString &seed) {
    if (!inviteFor(seed))
        return;
    // Works on a copy and hands it back through setInvites(), so that the mark is also saved and
    // announced.
    auto list = _invites;
    for (CircleInvite &i : list)
        if (i.circle.seed == seed)
            i.later = true;
    setInvites(list);
}

// The one place where the list is replaced, which keeps memory and the saved copy in step. Pass
// false for tell only if the caller announces the change itself, as leave() does with
// changedPass().
void Circles::setInvites(std::vector<CircleInvite> list, bool tell) {
    _invites = std::move(list);
    if (_state) {
        Json j = Json::array();
        for (const CircleInvite &i : _invites)
            j.push_back(i.toJson());
        _secretQueue->keep(QStringLiteral("circle_invites"), QString::fromUtf8(stelvane::dumpJson(j)));
    }
    if (tell)
        Q_EMIT changed();
}

qint64 Circles::joinedAt(const QString &seed) const { return _joins->joinedAt(seed); }

// Sends the circle to each friend in turn and returns those it didn't reach: no known peer, no
// delivery route, or an exception. The arguments are taken by value because the coroutine outlives
// the caller's references once it waits.
QCoro::Task<QList<CircleFriend>> Circles::share(Circle circle, QList<CircleFriend> friends) {
    QList<CircleFriend> unreached;
    QString by = _setup.myName ? cleanName(_setup.myName()) : QString();
    if (by.isEmpty())
        by = QStringLiteral("Someone");
    QPointer<Circles> self(this);
    for (const CircleFriend &f : friends) {
        // Read anew for each friend, since waiting for the last send gave other code the chance to
        // run.
        Net *net = _setup.net;
        auto peer = net ? net->byId(f.id) : std::nullopt;
        if (!peer) {
            unreached << f;
            continue;
        }
        Json body = Json::object();
        body["t"] = "circle";
        body["s"] = toStd(circle.seed);
        body["o"] = toStd(circle.owner);
        body["n"] = toStd(circle.manifest.name);
        body["m"] = circle.manifest.toJson();
        body["by"] = toStd(by);
        try {
            auto e = Envelope::make(QStringLiteral("voice"), {.body = body});
            auto t = net->send(*peer, e);
            const Delivery d = co_await std::move(t);
            // This object may be destroyed during the wait. Nothing of it may be touched after
            // that, so the list so far is returned.
            if (!self)
                co_return unreached;
            if (!d.via)
                unreached << f;
        } catch (const std::exception &ex) {
            stelvane::devLog(u"circles", QStringLiteral("circle not shared: %1").arg(QString::fromUtf8(ex.what())));
            unreached << f;
        }
    }
    co_return unreached;
}

// Without a network, or when the hub gives no host for links, the link is made with an empty host.
QString Circles::linkOf(const Circle &circle) const {
    std::optional<QString> host;
    if (_setup.net)
        host = relay_choice::relayHostForLinks(_setup.net->hubUrl());
    return circle.link(host.value_or(QString()));
}

std::optional<QString> Circles::linkIn(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    QStringList hosts;
    for (const QString &h : siteHosts().mid(0, 2))
        hosts << QRegularExpression::escape(h);
    // Built once, so the hosts of the first call stay in use. After the seed come three optional
    // parts in fixed order: the record, the owner's key, and a relay host with port. The host
    // needs at least one dot, and each label has at most 1 + 61 + 1 = 63 characters.
    static const QRegularExpression p(
        QStringLiteral("https://(?:") + hosts.join(u'|') +
        QStringLiteral(")/join/#c\\.[0-9a-f]{64}(?:\\.[A-Za-z0-9_-]*)?(?:\\.0[23][0-9a-f]{64})?"
                       "(?:@(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)(?:\\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+(?::[0-9]{1,5})?)?"));
    const auto m = p.match(text);
    // The pattern only finds the place in the text; the link must also be readable by
    // Circle::fromLink(). Only the first match is tried.
    if (!m.hasMatch() || !Circle::fromLink(m.captured(0)))
        return std::nullopt;
    return m.captured(0);
}

// ---- newer records and leaving ----

std::optional<Circle> Circles::merge(const Circle &held, const CircleManifest &manifest) {
    // Decides whether a manifest may replace the held one; no value means to keep what is held. A
    // manifest that brings a new owner with an owner move is taken only if that owner wasn't
    // refused, the ownership isn't contested and the merge works. Otherwise the claim is just
    // noted.
    if (manifest.owner != held.owner && manifest.hasOwnerMove()) {
        if (_ownerMoves->refused(held.seed, manifest.owner))
            return std::nullopt;
        if (!ownerContested(held.seed))
            if (auto taken = held.merged(manifest))
                return _ownerMoves->took(held, *taken);
        _ownerMoves->claimSeen(held, manifest);
        return std::nullopt;
    }
    // While ownership is contested, even the present owner's manifests are held back.
    if (ownerContested(held.seed))
        return std::nullopt;
    return held.merged(manifest);
}

void Circles::put(const Circle &circle) {
    // Replaces a held circle and never adds one; new circles come in through join(). Afterwards it
    // checks whether the new manifest puts us out, and may end in leave().
    const Circle *old = bySeed(circle.seed);
    if (!old)
        return;
    // Notes are written only between two signed manifests with different text, so a placeholder
    // being filled in doesn't show up as a change. This must come before the list is replaced,
    // because old points into it.
    if (old->manifest.isSigned() && circle.manifest.isSigned() && old->manifest.raw != circle.manifest.raw)
        _notes->add(circle.seed, systemNotesBetween(old->manifest, circle.manifest, now(),
                                                    [&](const QString &id) { return _names->nameIn(circle.seed, id); }));
    std::vector<Circle> list;
    for (const Circle &c : _circles)
        list.push_back(c.seed == circle.seed ? circle : c);
    _circles = std::move(list);
    if (CircleRoom *r = roomOf(circle.seed))
        r->setCircle(circle);
    changedPass();
    toPhone(Json{{"op", "circle"}, {"c", circle.toJson()}});
    const QString m = me();
    const CircleManifest &man = circle.manifest;
    const auto kicked = man.kicked();
    std::optional<qint64> kickedAt;
    if (auto it = kicked.find(m); !m.isEmpty() && it != kicked.end())
        kickedAt = it->second;
    const bool removed = !m.isEmpty() && man.isSigned() && man.removed().contains(m);
    CircleRoom *room = roomOf(circle.seed);
    // The circle is settling if it was joined as a placeholder and its room hasn't been joined
    // yet, or was joined less than outSettlesMs ago. The manifest that arrives in that time may
    // not be the newest.
    const bool settling = room && _placeholders.contains(circle.seed) &&
                          (!room->joinedAt() || now() - *room->joinedAt() < outSettlesMs);
    const QString seed = circle.seed;
    // A removal seen while settling starts one timer per seed instead of leaving. Later calls that
    // still show the removal find that timer and return, without restarting it.
    if (removed && (_outTimers.count(seed) || settling)) {
        if (!_outTimers.count(seed)) {
            stelvane::Timer *t = stelvane::Clock::instance().createTimer(this);
            t->setSingleShot(true);
            _outTimers[seed] = t;
            // Captures the seed and not the circle, so that the manifest held when the time is up
            // decides. If the removal is gone by then, nothing happens.
            connect(t, &stelvane::Timer::timeout, this, [this, seed, t] {
                // The entry goes before leave() runs, because leave() stops and deletes whatever
                // timer it finds there. The pointer check keeps a newer timer for the same seed in
                // place.
                if (auto it = _outTimers.find(seed); it != _outTimers.end() && it->second == t)
                    _outTimers.erase(it);
                t->deleteLater();
                const Circle *c = bySeed(seed);
                const QString self = me();
                if (c && c->manifest.isSigned() && c->manifest.removed().contains(self)) {
                    _outOf = c->manifest.name;
                    auto l = leave(*c);
                    Q_UNUSED(l);
                }
            });
            t->start(outSettlesMs);
        }
        return;
    }
    if (!removed) {
        // A kick puts us out only if we joined before it: joined at 100 and kicked at 200 leaves,
        // joined at 200 and kicked at 200 stays.
        if (m.isEmpty() || !man.isSigned() || !kickedAt || !(joinedAt(seed) < *kickedAt))
            return;
    }
    _outOf = man.name;
    // The task isn't awaited. A QCoro task starts at once and runs on after its handle is dropped.
    auto l = leave(circle);
    Q_UNUSED(l);
}

// The circle is taken by value, because callers pass one that lives in _circles and it is removed
// from there below. Everything up to closing the room runs before the first wait, so the circle is
// already off the list when the caller goes on.
QCoro::Task<void> Circles::leave(Circle circle) {
    QPointer<Circles> self(this);
    const QString seed = circle.seed;
    if (_setup.capture)
        _setup.capture(QStringLiteral("circle_left"), Json::object());
    if (auto it = _outTimers.find(seed); it != _outTimers.end()) {
        it->second->stop();
        it->second->deleteLater();
        _outTimers.erase(it);
    }
    _placeholders.remove(seed);
    // Marked as gone before anything is awaited, so that account data arriving meanwhile can't add
    // the circle again.
    markGone(seed);
    toPhone(Json{{"op", "circle-forget"}, {"s", toStd(seed)}});
    std::vector<Circle> list;
    for (const Circle &c : _circles)
        if (c.seed != seed)
            list.push_back(c);
    _circles = std::move(list);
    QPointer<CircleRoom> room;
    // Taken out of the map before it is closed, so nobody finds a closing room there. The QPointer
    // is checked again after the wait, as the room may have been deleted by then.
    if (auto it = _rooms.find(seed); it != _rooms.end()) {
        room = it->second;
        _rooms.erase(it);
    }
    if (room) {
        auto t = room->close();
        co_await std::move(t);
        if (room)
            room->deleteLater();
    }
    if (!self)
        co_return;
    // A failed write of the keys is tried again with the next save; the
    // leave goes on and says so at the end.
    std::exception_ptr keysKept;
    if (_keys) {
        QPointer<CircleKeys> keys = _keys;
        try {
            auto t = keys->forget(seed);
            co_await std::move(t);
        } catch (...) {
            keysKept = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (inviteFor(seed)) {
        std::vector<CircleInvite> rest;
        for (const CircleInvite &i : _invites)
            if (i.circle.seed != seed)
                rest.push_back(i);
        setInvites(rest, false);
    }
    changedPass();
    if (keysKept)
        std::rethrow_exception(keysKept);
}

// Carries each circle from the old identity to the new id. The result is true only if every room
// was joined and every grant that was needed worked; one failure doesn't stop the rest.
QCoro::Task<bool> Circles::carryOver(std::shared_ptr<stelvane::crypto::KeysSigner> old, QString newId) {
    QPointer<Circles> self(this);
    takeWas(old->id(), newId);
    const QString oldKey = NetCrypto::hex(old->publicKey());
    bool ok = true;
    // The loop waits many times and _circles may change meanwhile, so it walks over a copy.
    const std::vector<Circle> snapshot = _circles;
    for (const Circle &copy : snapshot) {
        QPointer<CircleRoom> room = roomOf(copy.seed);
        bool joined = false;
        if (room) {
            auto j = room->joinedWithin(20000);
            joined = co_await std::move(j);
        }
        if (!self)
            co_return false;
        if (!room || !joined) {
            ok = false;
            continue;
        }
        // The held record may have changed during the wait, so it is looked up again. The copy
        // serves only if the circle is no longer held.
        const Circle held = bySeed(copy.seed) ? *bySeed(copy.seed) : copy;
        // Where the old key owns the circle, the new id is granted admin with the old signer,
        // unless it is already the owner or already granted.
        if (held.owner == oldKey && newId != held.manifest.ownerId() && !held.manifest.granted(newId)) {
            auto g = grantAdmin(held, newId, true, old);
            if (!co_await std::move(g))
                ok = false;
            if (!self)
                co_return false;
        }
        // The old key signs a message made from this circle's seed and the new id, so the
        // signature speaks for one circle and one successor.
        auto s = old->sign(CircleRoom::wasMessage(copy.seed, newId));
        const QByteArray sig = co_await std::move(s);
        if (!self)
            co_return false;
        if (CircleRoom *r = roomOf(copy.seed))
            r->sayEpoch(Json{{"t", "was"}, {"k", toStd(oldKey)}, {"sig", toStd(NetCrypto::hex(sig))}}, true);
    }
    co_return ok;
}

void Circles::toPhone(const Json &what) {
    if (!_state || !_state->phone().paired())
        return;
    const QVariantMap map = QJsonDocument::fromJson(stelvane::dumpJson(what)).object().toVariantMap();
    // The lambda captures nothing on purpose: it is gone when toPhone() returns, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine and live as long as
    // it does.
    auto run = [](QPointer<Sms> phone, QVariantMap m) -> QCoro::Task<void> {
        try {
            if (!phone)
                co_return;
            auto t = phone->voiceSync(m);
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("phone not told: %1").arg(QString::fromUtf8(e.what())));
        }
    };
    auto t = run(&_state->phone(), map);
    Q_UNUSED(t);
}

// Brings the phone's list and ours together in three steps: drop what the phone calls gone, take
// or merge what it lists, then send it what it lacks. Without a "circles" array nothing is done,
// not even for the gone ones.
void Circles::fromPhone(const Json &answer) {
    auto list = answer.find("circles");
    if (list == answer.end() || !list->is_array())
        return;
    bool touched = false;
    if (auto g = answer.find("circles_gone"); g != answer.end() && g->is_array())
        for (const Json &e : *g) {
            if (!e.is_string())
                continue;
            const QString seed = toQString(e.get<std::string>());
            // Marking again would move the seed to the end and save once more, so repeated answers
            // skip it.
            if (!_gone.contains(seed))
                markGone(seed);
            if (inviteFor(seed))
                dismissInvite(seed);
            if (bySeed(seed)) {
                std::vector<Circle> rest;
                for (const Circle &c : _circles)
                    if (c.seed != seed)
                        rest.push_back(c);
                _circles = std::move(rest);
                if (auto it = _rooms.find(seed); it != _rooms.end()) {
                    if (it->second) {
                        auto t = it->second->close();
                        Q_UNUSED(t);
                        it->second->deleteLater();
                    }
                    _rooms.erase(it);
                }
                touched = true;
            }
        }
    QSet<QString> listed;
    for (const Json &e : *list) {
        auto c = Circle::fromJson(e);
        if (!c)
            continue;
        // Noted before the merge is tried, so a circle whose manifest is refused still counts as
        // known to the phone. A seed that is both gone and listed ends up held, since this loop
        // runs second.
        listed.insert(c->seed);
        unmarkGone(c->seed);
        if (inviteFor(c->seed))
            setInvites([&] {
                std::vector<CircleInvite> rest;
                for (const CircleInvite &i : _invites)
                    if (i.circle.seed != c->seed)
                        rest.push_back(i);
                return rest;
            }());
        const Circle *held = bySeed(c->seed);
        if (!held) {
            _circles.push_back(*c);
            touched = true;
            continue;
        }
        auto m = merge(*held, c->manifest);
        if (!m) {
            // The phone gets our record only if its own is older: its 4 against our 6 sends ours,
            // 6 against 6 sends nothing.
            if (c->manifest.version < held->manifest.version)
                toPhone(Json{{"op", "circle"}, {"c", held->toJson()}});
            continue;
        }
        // Written in place and not through put(), so this path adds no system notes, sends nothing
        // back to the phone and doesn't check whether we were put out.
        for (Circle &x : _circles)
            if (x.seed == m->seed)
                x = *m;
        if (CircleRoom *r = roomOf(m->seed))
            r->setCircle(*m);
        touched = true;
    }
    for (const Circle &c : _circles)
        if (!listed.contains(c.seed))
            toPhone(Json{{"op", "circle"}, {"c", c.toJson()}});
    if (touched)
        changedPass();
}

// The list is ordered by when a seed was last marked. A repeated seed moves to the end, and beyond
// mostGone the oldest go first, after which fromAccount() would no longer skip them.
void Circles::markGone(const QString &seed) {
    relays()->forget(seed);
    _gone.removeAll(seed);
    _gone << seed;
    while (_gone.size() > mostGone)
        _gone.removeFirst();
    saveGone();
}

void Circles::unmarkGone(const QString &seed) {
    if (_gone.removeAll(seed) > 0)
        saveGone();
}

// Leaves at once, without the settling time that put() may allow for a removal.
void Circles::bannedFrom(const QString &seed) {
    const Circle *c = bySeed(seed);
    if (!c)
        return;
    _outOf = c->manifest.name;
    auto t = leave(*c);
    Q_UNUSED(t);
}

// Unlike fromPhone(), this respects the gone list, so old account data can't bring back a circle
// that was left. Only new circles are counted: one gone, one merged and one new give 1.
int Circles::fromAccount(const std::vector<Json> &values) {
    int added = 0;
    bool touched = false;
    for (const Json &v : values) {
        auto c = Circle::fromJson(v);
        if (!c || _gone.contains(c->seed))
            continue;
        if (const Circle *held = bySeed(c->seed)) {
            auto m = merge(*held, c->manifest);
            if (!m)
                continue;
            for (Circle &x : _circles)
                if (x.seed == m->seed)
                    x = *m;
            if (CircleRoom *r = roomOf(m->seed))
                r->setCircle(*m);
            touched = true;
        } else {
            if (inviteFor(c->seed)) {
                std::vector<CircleInvite> rest;
                for (const CircleInvite &i : _invites)
                    if (i.circle.seed != c->seed)
                        rest.push_back(i);
                setInvites(rest);
            }
            _circles.push_back(*c);
            ++added;
            touched = true;
        }
    }
    if (touched)
        changedPass();
    return added;
}

void Circles::noteSeen(const Circle &circle, const std::map<QString, QString> &names) {
    _names->note(circle.seed, names);
}

std::map<QString, QString> Circles::seenIn(const Circle &circle) const { return _names->in(circle.seed); }

QString Circles::nameIn(const Circle &circle, const QString &id) const { return _names->nameIn(circle.seed, id); }

void Circles::forgetSeen(const Circle &circle, const QSet<QString> &ids) {
    if (!_names->knowsCircle(circle.seed))
        return;
    const CircleManifest &m = heldManifest(circle);
    const auto assigned = m.roleAssignments();
    // The callback answers false for an empty id, the owner, admins, anyone with a role, and
    // anyone whose join is recorded or who was heard. Only ids without such a tie get true.
    _names->forget(circle.seed, ids, [&](const QString &id) {
        if (id.isEmpty() || id == m.ownerId() || m.adminGrants.count(id) || assigned.count(id))
            return false;
        return !(lastJoinOf(circle.seed, id).has_value() || _joins->heard(circle.seed, id));
    });
}

} // namespace quorvel
