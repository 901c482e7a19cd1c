// The circles service: who may enter a paid circle, lapsed passes, and the
// owner's terms and free passes.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

// Decides who may enter a circle that sells access and who owes for a post, notices passes that
// ended under the current key, and publishes the owner's terms and the free passes. Terms and free
// passes are read from the manifest, payments from PaidAccess and PaidPosts, which are supplied by
// the setup or made on first use. A change that should shut people out is followed by a quiet key
// rotation, as a new manifest alone leaves the old key in their hands.
PaidAccess *Circles::paid() const {
    if (_setup.paid)
        return _setup.paid;
    if (!_ownPaid)
        _ownPaid = new PaidAccess(const_cast<Circles *>(this));
    return _ownPaid;
}

bool Circles::paidMay(const CircleManifest &m, const QString &id) const {
    // A member who moved to new keys may have paid, or been given a free pass, under the earlier
    // id, so both ids are tried.
    const QString earlier = sameAs(id);
    const QSet<QString> comped = compedOf(m);
    const bool privileged =
        m.canSign(id) || m.canSign(earlier) || comped.contains(id) || (!earlier.isEmpty() && comped.contains(earlier));
    // Terms that can't be relied on close the circle to all but signers and free passes, rather
    // than opening it to everyone.
    if (payBrokenOf(m))
        return privileged;
    const auto pay = payOf(m);
    if (!pay || !pay->sellsAccess() || privileged)
        return true;
    // A definite true is needed; any other answer counts as not paid here.
    if (paid()->reads(*pay, id) == true)
        return true;
    return earlier != id && paid()->reads(*pay, earlier) == true;
}

// Tells whether a pass ran out since the newest key was made, which means someone still holds a
// key they no longer pay for. It answers false unless the room is open and the user may sign for
// the circle.
bool Circles::paidLapsed(const Circle &circle) const {
    auto s = signer();
    CircleRoom *r = roomOf(circle.seed);
    if (!_keys || !s || !r || !r->isOpen())
        return false;
    const Circle *held = bySeed(circle.seed);
    // The stored circle comes first, since the caller's copy may carry an older manifest.
    const CircleManifest &m = held ? held->manifest : circle.manifest;
    const auto pay = payOf(m);
    if (!pay || !pay->sellsAccess() || !m.canSign(s->id()))
        return false;
    const auto newest = _keys->newest(circle.seed);
    // With no key known the time counts as 0, so the one-hour wait below does not hold the check
    // back.
    const qint64 a = newest ? newest->at : 0;
    const qint64 now = paid()->clock();
    // Times are in milliseconds: a key less than an hour old is left alone, so passes ending close
    // together lead to one renewal and not several.
    if (now - a < 3600000)
        return false;
    const QSet<QString> comped = compedOf(m);
    QSet<QString> members;
    for (const CircleInbox &in : r->inboxList())
        members.insert(in.account);
    bool lapsed = false;
    for (const QString &id : members) {
        if (!id.isEmpty() && (id == m.ownerId() || m.granted(id)))
            continue;
        const QString earlier = sameAs(id);
        if (comped.contains(id) || comped.contains(earlier))
            continue;
        paid()->reads(*pay, id);
        const auto until = paid()->heldUntil(*pay, id);
        // An end of -1 is not a time, so it can't count as lapsed.
        if (!until || *until == -1)
            continue;
        // The pass end is in seconds, the key time and the clock in milliseconds.
        const qint64 end = *until * 1000;
        // With a key made at 10000000 and now 14000000, a pass until 12000 ends at 12000000 and
        // counts as lapsed. Once a new key is made at 14000000 the same pass lies before it and no
        // longer counts, so one lapse does not ask for renewal again and again.
        if (a < end && end <= now)
            lapsed = true;
    }
    return lapsed;
}

QCoro::Task<bool> Circles::setPay(Circle circle, std::optional<CirclePay> terms) {
    QPointer<Circles> self(this);
    auto s = signer();
    // A copy, because the pointer from bySeed may not outlive the waits below.
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    // Terms take the owner's own signature; being able to sign the manifest is not enough.
    if (!s || s->id() != cur.manifest.ownerId())
        co_return false;
    const auto old = payOf(cur.manifest);
    std::optional<CirclePay> signedTerms;
    if (terms) {
        auto t = s->sign(terms->signedText());
        const QByteArray sig = co_await std::move(t);
        if (!self)
            co_return false;
        signedTerms = terms->signedWith(NetCrypto::hex(sig));
    }
    auto p = publish(cur, [signedTerms](const CircleManifest &m) { return m.next({.extra = withPay(m, signedTerms)}); },
                     s);
    const bool ok = co_await std::move(p);
    if (!self)
        co_return ok;
    const bool nowSells = signedTerms && signedTerms->sellsAccess();
    const bool soldBefore = old && old->sellsAccess();
    // The key is renewed when the circle starts to sell access, as members who have not paid hold
    // the old one. A change of price in a circle that sold before keeps the key. The result of the
    // renewal does not alter the answer.
    if (ok && nowSells && !soldBefore) {
        auto r = rotateQuietly(cur.seed);
        co_await std::move(r);
    }
    co_return ok;
}

QCoro::Task<bool> Circles::setComped(Circle circle, QString account, bool takeOff) {
    QPointer<Circles> self(this);
    auto s = signer();
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (!s || !cur.manifest.canSign(s->id()))
        co_return false;
    auto p = publish(cur, [account, takeOff](const CircleManifest &m) {
        return m.next({.extra = withComped(m, account, takeOff)});
    }, s);
    const bool ok = co_await std::move(p);
    // Taking a free pass away renews the key, and rotateKey then leaves out accounts that may no
    // longer have it. Giving a pass needs no new key.
    if (ok && takeOff && self) {
        auto r = rotateQuietly(cur.seed);
        co_await std::move(r);
    }
    co_return ok;
}

} // namespace quorvel

namespace quorvel {

CircleBlends *Circles::blends() {
    if (!_blends) {
        _blends = new CircleBlends(this, this);
        // What the blends take in (rosters, the circle spoken from, offers)
        // reaches the circles' listeners, as the screens listen there.
        connect(_blends, &CircleBlends::changed, this, &Circles::changed);
    }
    return _blends;
}

PaidPosts *Circles::posts() const {
    if (_setup.posts)
        return _setup.posts;
    if (!_ownPosts)
        _ownPosts = new PaidPosts(paid(), const_cast<Circles *>(this));
    return _ownPosts;
}

// The terms an author must pay under in this channel, or none when posting there is free for them.
// Both sides of the hooks below ask this, so sender and receiver judge by the same rule.
std::optional<CirclePay> Circles::billsIn(const VoiceChannel &channel, const QString &id) const {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    const auto terms = c ? payOf(c->manifest) : std::nullopt;
    // Blended channels, spaces on either end of a blend and read-only spaces are not billed.
    if (!s || !terms || !terms->billsPosts() || channel.blended || s->blendHost() || s->blendGuest() || readOnlyOf(*s))
        return std::nullopt;
    const QString earlier = sameAs(id);
    const QSet<QString> comped = compedOf(c->manifest);
    if (c->manifest.canSign(id) || c->manifest.canSign(earlier) || comped.contains(id) || comped.contains(earlier))
        return std::nullopt;
    return terms;
}

QString Circles::postNameOf(const VoiceChannel &channel, const QString &messageId) {
    const auto seed = hexBytes(channel.seed);
    // The post's name holds 16 derived bytes as 32 hex digits, a slash and the message id, so the
    // channel's seed itself does not appear in it. A seed that can't be read as hex leaves the
    // part before the slash empty.
    const QByteArray room = seed ? NetCrypto::derive(*seed, QStringLiteral("hangout room")).left(16) : QByteArray();
    return NetCrypto::hex(room) + u'/' + messageId;
}

PaidPostHooks Circles::paidPostHooks(const VoiceChannel &channel) {
    // The hooks may outlive the service, so each looks at this pointer before using it.
    QPointer<Circles> self(this);
    auto own = [self]() -> std::shared_ptr<wallet::OwnWallet> {
        if (!self)
            return nullptr;
        return self->_setup.ownWallet ? self->_setup.ownWallet() : nullptr;
    };
    PaidPostHooks h;
    h.mayPost = [self, channel, own] {
        if (!self)
            return true;
        const QString me = self->me();
        const auto terms = me.isEmpty() ? std::nullopt : self->billsIn(channel, me);
        if (!terms)
            return true;
        const auto w = own();
        return w && self->posts()->mayPost(*terms, me, w->address());
    };
    h.outgoing = [self, channel, own](const QString &author, const QString &id) -> std::optional<Json> {
        if (!self)
            return std::nullopt;
        const auto terms = self->billsIn(channel, author);
        // An empty object means nothing is owed; none, as returned below without a wallet or
        // receipt, means a bill could not be met. Callers must keep the two apart.
        if (!terms)
            return Json::object();
        const auto w = own();
        if (!w)
            return std::nullopt;
        auto r = self->posts()->next(*terms, author, postNameOf(channel, id), w->address(),
                                     [w](const QByteArray &digest) { return w->signDigest(digest); });
        if (!r)
            return std::nullopt;
        return r->toJson();
    };
    h.incoming = [self, channel](QString author, QString id, Json record) -> QCoro::Task<PaidCheck> {
        if (!self)
            co_return PaidCheck::unverified;
        const auto terms = self->billsIn(channel, author);
        // An author who owes nothing passes whatever record came along.
        if (!terms)
            co_return PaidCheck::paid;
        const QString me = self->me();
        auto t = self->posts()->pays(*terms, author, postNameOf(channel, id), SpendReceipt::fromJson(record),
                                     me.isEmpty() ? std::nullopt : std::optional<QString>(me));
        co_return co_await std::move(t);
    };
    return h;
}

void Circles::loadPaidPosts() {
    if (!_state)
        return;
    PaidPosts *p = posts();
    QPointer<AppState> state = _state;
    auto read = [&](const char *key) {
        return stelvane::parseJson(state->choice(QString::fromLatin1(key), QStringLiteral("{}")).toUtf8())
            .value_or(Json::object());
    };
    // The writers stay with PaidPosts after this returns, so they hold the state weakly. They keep
    // the key as a bare pointer, which works because the keys are string literals; a temporary's
    // text would be gone by the time of the write.
    auto writer = [state](const char *key) {
        return [state, key](const Json &j) {
            if (state)
                state->set(QString::fromLatin1(key), QString::fromUtf8(stelvane::dumpJson(j)));
        };
    };
    // Each record is loaded before its writer is set, so loading does not write through the new
    // hook.
    p->load(read("circles_paid_spent"));
    p->keepSpent = writer("circles_paid_spent");
    p->loadReceipts(read("circles_paid_receipts"));
    p->keepReceipts = writer("circles_paid_receipts");
    p->loadSeen(read("circles_paid_seen"));
    p->keepSeen = writer("circles_paid_seen");
}

} // namespace quorvel
