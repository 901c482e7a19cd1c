/*
 * Decides when this device should replace a circle's key and runs the replacement, with at most
 * one in flight per circle. look() walks the circles and starts quiet renewals that nobody awaits,
 * while renewNow() runs one whose result or failure goes back to its caller. Both mark the seed in
 * _renewing before rotating and clear it afterwards, so each sees the other's work.
 */
#include "quorvel_messaging/circles/circle_key_renewal.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace quorvel {

CircleKeyRenewal::CircleKeyRenewal(Setup setup, QObject *parent) : QObject(parent), _setup(std::move(setup)) {}

bool CircleKeyRenewal::may(const Circle &circle) const {
    auto s = _setup.signer();
    if (!_setup.keys() || !s)
        return false;
    // The circle held now decides when there is one, since the caller's copy may carry an older
    // manifest.
    const Circle *held = _setup.bySeed(circle.seed);
    return (held ? held->manifest : circle.manifest).canSign(s->id());
}

// Sorting by id gives devices that see the same members the same order. Third place and a device
// id starting "001f" (31, and 31 % 30 = 1) give 2 hours and 1 minute, 7260000 ms.
qint64 CircleKeyRenewal::delay(const Circle &circle) const {
    auto s = _setup.signer();
    const QString id = s ? s->id() : QString();
    QStringList renewers{id};
    if (CircleRoom *r = _setup.roomOf(circle.seed))
        for (const QString &m : r->members())
            if (m != id && circle.manifest.canSign(m))
                renewers << m;
    renewers.sort();
    const qint64 j = std::max<qint64>(0, renewers.indexOf(id));
    CircleKeys *keys = _setup.keys();
    const QString device = keys ? keys->deviceId() : QString();
    bool ok = false;
    const qint64 a = device.isEmpty() ? 0 : device.left(4).toLongLong(&ok, 16);
    return j * 3600000 + ((ok ? a : 0) % 30) * 60000;
}

int CircleKeyRenewal::look() {
    auto s = _setup.signer();
    CircleKeys *keys = _setup.keys();
    if (!keys || !s)
        return 0;
    const QString id = s->id();
    int started = 0;
    const std::vector<Circle> list = _setup.circles();
    for (const Circle &c : list) {
        CircleRoom *r = _setup.roomOf(c.seed);
        if (!r || !r->isOpen())
            continue;
        if (id.isEmpty() || !(id == c.manifest.ownerId() || c.manifest.granted(id)))
            continue;
        if (_renewing.contains(c.seed))
            continue;
        // Only renewDue() waits out the delay; lapsed payment starts a renewal at once.
        const bool due = keys->renewDue(c.seed, qint64(r->inboxes().size()), delay(c)) || _setup.paidLapsed(c);
        if (!due)
            continue;
        _renewing.insert(c.seed);
        auto t = renewAside(c.seed);
        Q_UNUSED(t);
        ++started;
    }
    return started;
}

QCoro::Task<void> CircleKeyRenewal::renewAside(QString seed) {
    QPointer<CircleKeyRenewal> self(this);
    auto t = _setup.rotateQuietly(seed);
    co_await std::move(t);
    if (self)
        _renewing.remove(seed);
}

QCoro::Task<bool> CircleKeyRenewal::renewNow(Circle circle) {
    if (!may(circle) || _renewing.contains(circle.seed))
        co_return false;
    QPointer<CircleKeyRenewal> self(this);
    const QString seed = circle.seed;
    _renewing.insert(seed);
    _setup.changed();
    bool ok = false;
    std::exception_ptr failed;
    try {
        auto t = _setup.rotate(seed);
        ok = co_await std::move(t);
    } catch (...) {
        // Held back until the mark is cleared; leaving here would keep the seed in _renewing and
        // block later renewals.
        failed = std::current_exception();
    }
    if (self) {
        _renewing.remove(seed);
        _setup.changed();
    }
    if (failed)
        std::rethrow_exception(failed);
    co_return ok;
}

} // namespace quorvel
