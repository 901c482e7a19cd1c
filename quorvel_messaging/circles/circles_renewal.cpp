// The circles service: renewing a circle's key, by itself when the key has
// served its period, on the user's request, and after shutting someone out
// (when and whether this device renews: the key renewal part).

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/circles/circle_key_renewal.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

QCoro::Task<bool> Circles::rotateKey(QString seed) {
    QPointer<Circles> self(this);
    const Circle *c = bySeed(seed);
    auto s = signer();
    if (!c || !_keys || !s || !c->manifest.canSign(s->id()))
        co_return false;
    const Circle circle = *c;
    std::vector<CircleInbox> to;
    if (CircleRoom *r = roomOf(seed); r && r->isOpen())
        for (const CircleInbox &in : r->inboxList())
            if (in.account == s->id() || mayHaveKey(seed, in.account))
                to.push_back(in);
    QPointer<CircleKeys> keys = _keys;
    auto t = keys->rotate(circle, s, to);
    const std::optional<std::vector<Json>> messages = co_await std::move(t);
    if (!self || !messages || !keys)
        co_return false;
    if (CircleRoom *r = roomOf(seed))
        for (const Json &m : *messages)
            r->sayPlain(m, true);
    const qint64 e = keys->known(seed);
    auto p = publish(circle, [e](const CircleManifest &m) {
        Json extra = m.extra;
        extra["ke"] = e;
        return m.next({.extra = extra});
    }, s);
    // The key is renewed and handed out either way; members without the
    // number in the manifest learn of it from the key messages.
    if (!co_await std::move(p))
        stelvane::devLog(u"circles", QStringLiteral("new key number %1 not published in the manifest").arg(e));
    co_return true;
}

bool Circles::mayRenewKey(const Circle &circle) const { return _renewal->may(circle); }

qint64 Circles::renewDelay(const Circle &circle) const { return _renewal->delay(circle); }

int Circles::lookRenewKeys() { return _renewal->look(); }

QCoro::Task<bool> Circles::renewKeyNow(Circle circle) { return _renewal->renewNow(std::move(circle)); }

bool Circles::renewingKey(const Circle &circle) const { return _renewal->renewing(circle.seed); }

void Circles::noteSaidIn(const VoiceChannel &channel) {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    if (!_keys || !s || channel.blended || s->blendHost() || s->blendGuest())
        return;
    _keys->noteSaid(c->seed);
}

QCoro::Task<bool> Circles::rotateQuietly(QString seed) {
    try {
        auto t = rotateKey(seed);
        co_return co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("key not renewed: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return false;
}

} // namespace quorvel
