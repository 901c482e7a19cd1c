// The circles service: renewing a circle's key, by itself when the key has
// served its period, on the user's request, and after shutting someone out.

#include "quorvel_messaging/circles/circles.h"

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
    co_return co_await std::move(p);
}

bool Circles::mayRenewKey(const Circle &circle) const {
    auto s = signer();
    if (!_keys || !s)
        return false;
    const Circle *held = bySeed(circle.seed);
    return (held ? held->manifest : circle.manifest).canSign(s->id());
}

qint64 Circles::renewDelay(const Circle &circle) const {
    auto s = signer();
    const QString id = s ? s->id() : QString();
    QStringList renewers{id};
    if (CircleRoom *r = roomOf(circle.seed))
        for (const QString &m : r->members())
            if (m != id && circle.manifest.canSign(m))
                renewers << m;
    renewers.sort();
    const qint64 j = std::max<qint64>(0, renewers.indexOf(id));
    const QString device = _keys ? _keys->deviceId() : QString();
    bool ok = false;
    const qint64 a = device.isEmpty() ? 0 : device.left(4).toLongLong(&ok, 16);
    return j * 3600000 + ((ok ? a : 0) % 30) * 60000;
}

void Circles::noteSaidIn(const VoiceChannel &channel) {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    if (!_keys || !s || channel.blended || s->blendHost() || s->blendGuest())
        return;
    _keys->noteSaid(c->seed);
}

int Circles::lookRenewKeys() {
    auto s = signer();
    if (!_keys || !s)
        return 0;
    const QString id = s->id();
    int started = 0;
    const std::vector<Circle> list = _circles;
    for (const Circle &c : list) {
        CircleRoom *r = roomOf(c.seed);
        if (!r || !r->isOpen())
            continue;
        if (id.isEmpty() || !(id == c.manifest.ownerId() || c.manifest.granted(id)))
            continue;
        if (_renewing.contains(c.seed))
            continue;
        const bool due = _keys->renewDue(c.seed, qint64(r->inboxes().size()), renewDelay(c)) || paidLapsed(c);
        if (!due)
            continue;
        _renewing.insert(c.seed);
        auto t = renewAside(c.seed);
        Q_UNUSED(t);
        ++started;
    }
    return started;
}

QCoro::Task<void> Circles::renewAside(QString seed) {
    QPointer<Circles> self(this);
    auto t = rotateQuietly(seed);
    co_await std::move(t);
    if (self)
        _renewing.remove(seed);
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

QCoro::Task<bool> Circles::renewKeyNow(Circle circle) {
    if (!mayRenewKey(circle) || _renewing.contains(circle.seed))
        co_return false;
    QPointer<Circles> self(this);
    const QString seed = circle.seed;
    _renewing.insert(seed);
    Q_EMIT changed();
    bool ok = false;
    std::exception_ptr failed;
    try {
        auto t = rotateKey(seed);
        ok = co_await std::move(t);
    } catch (...) {
        failed = std::current_exception();
    }
    if (self) {
        _renewing.remove(seed);
        Q_EMIT changed();
    }
    if (failed)
        std::rethrow_exception(failed);
    co_return ok;
}

} // namespace quorvel
