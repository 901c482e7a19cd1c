// The network facade's own-devices room: making it for the relay carrier
// and the own-devices key, sending to the account's other devices, and
// announcing this device to them ("mine-here").

#include "quorvel_messaging/net/net.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/own_room.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/stream_reader.h"

namespace quorvel {

// A missing store and a missing key both give an empty string, so callers that parse a number out
// of it must treat empty as "nothing kept".
QString Net::recall(const QString &key) const
{
    return _state ? _state->choice(key, QString()) : QString();
}

void Net::remember(const QString &key, const QString &text)
{
    if (_state)
        _state->keep(key, text);
}

// Answers from what is already in memory and starts no fetch. Both the account and a non-empty key
// are needed; mine() is the variant that goes and gets the key.
std::optional<Peer> Net::mineNow() const
{
    if (!_me || !_myKey || _myKey->isEmpty())
        return std::nullopt;
    return Peer{*_me, _myKey, {}, {}};
}

// Fetches the key on first need, then keeps it in _myKey so later calls return without reading it
// again. A read that throws or yields an empty key stores nothing, so the next call tries once
// more.
QCoro::Task<std::optional<Peer>> Net::mine()
{
    if (!_me)
        co_return std::nullopt;
    if ((!_myKey || _myKey->isEmpty()) && _setup.mineKey) {
        QPointer<Net> self(this);
        std::optional<QByteArray> key;
        try {
            auto t = _setup.mineKey();
            key = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"own", QStringLiteral("the own-devices key could not be read: %1").arg(stelvane::errorText(e)));
        }
        if (!self)
            co_return std::nullopt;
        // The key is tested again because another call may have fetched it while this one was
        // suspended. The first to arrive wins, and the room is set up for it once instead of once
        // per waiting caller.
        if (key && !key->isEmpty() && (!_myKey || _myKey->isEmpty())) {
            _myKey = key;
            _ownAgain();
        }
    }
    co_return mineNow();
}

// With the key known the room is made now; else the key is fetched first.
void Net::startOwn()
{
    if (_setup.ownKey && !_setup.ownKey->isEmpty())
        _myKey = _setup.ownKey;
    if (_myKey) {
        _ownAgain();
        return;
    }
    // Dropping the task does not cancel it: the coroutine runs on, and mine() itself calls
    // _ownAgain() when the key arrives.
    auto fetching = mine();
    Q_UNUSED(fetching);
}

// Waits until the arrivals the switchboard holds are handled and other
// pending work had its turn, so the replay point only moves past messages
// that were fully taken in.
QCoro::Task<void> Net::ownSettled()
{
    // Everything needed later is copied before the first suspension, and no member is touched
    // afterwards, so the wait can finish even if the facade goes away meanwhile.
    QPointer<Switchboard> sb = _switchboard;
    const OwnSavesWait saves = _ownSavesWait;
    while (sb && sb->queued() > 0) {
        // Each round uses a fresh latch, connected before the queue is waited on so a finished
        // arrival is not missed. One signal need not mean an empty queue, so the loop looks at the
        // count again: with two arrivals queued, the first signal leaves one and another round
        // follows.
        auto done = std::make_shared<stelvane::web::Latch>();
        const auto c = QObject::connect(sb, &Switchboard::arrivalDone, done.get(), [done] { done->wake(); });
        auto waiting = done->wait();
        co_await std::move(waiting);
        QObject::disconnect(c);
    }
    auto turn = std::make_shared<stelvane::web::Latch>();
    // The queued call goes to the back of the event loop, so events already posted at normal
    // priority run before the latch wakes.
    QMetaObject::invokeMethod(turn.get(), [turn] { turn->wake(); }, Qt::QueuedConnection);
    auto waiting = turn->wait();
    co_await std::move(waiting);
    // What was taken in may still be being saved.
    if (saves) {
        auto saving = saves();
        co_await std::move(saving);
    }
}

// Brings the own-devices room in line with the present relay, key and switchboard. A room that
// already fits is left running; otherwise the old one is retired, and a new one is made if all
// three are there. Calling it again with nothing changed has no effect.
void Net::_ownAgain()
{
    auto *relay = qobject_cast<HubCarrier *>(_hub.data());
    const bool known = _switchboard && relay && _myKey && !_myKey->isEmpty();
    if (_own && known && _own->isFor(relay, *_myKey))
        return;
    if (_own) {
        QPointer<OwnRoom> old = _own;
        // _own is cleared before the old room is taken apart, so an announcement still under way
        // for that room finds that it is no longer the current one and stops.
        _own = nullptr;
        _ownLetGo(old);
        if (_switchboard) {
            _switchboard->remove(QStringLiteral("own"));
            _switchboard->remove(QStringLiteral("own-live"));
        }
        // The room is passed as an argument, not captured, so it lives in the coroutine's own
        // frame after this lambda is gone. Deletion waits for dispose() to finish, and the pointer
        // is tested again because the room may have been destroyed in between.
        auto ending = [](QPointer<OwnRoom> room) -> QCoro::Task<void> {
            if (!room)
                co_return;
            auto t = room->dispose();
            co_await std::move(t);
            if (room)
                room->deleteLater();
        };
        auto t = ending(old);
        Q_UNUSED(t);
    }
    if (!known)
        return;
    QPointer<Net> self(this);
    auto settle = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto t = self->ownSettled();
        co_await std::move(t);
    };
    auto *room = new OwnRoom(
        std::move(settle), relay, *_myKey, [self](const QString &key) { return self ? self->recall(key) : QString(); },
        [self](const QString &key, const QString &text) {
            if (self)
                self->remember(key, text);
        },
        _deviceId, this);
    _own = room;
    _switchboard->add(room->kept());
    _switchboard->add(room->live());
    QPointer<OwnRoom> held = room;
    // Both connections are stored so that _ownLetGo() can cut them when the room is replaced. A
    // state change asks for a routine announcement, while hearing something for the first time
    // asks for a prompt one.
    _ownUp = connect(room, &OwnRoom::stateChanged, this, [this, held] {
        auto t = _sayHere(held, false);
        Q_UNUSED(t);
    });
    _ownHeard = connect(room, &OwnRoom::firstHeard, this, [this, held] {
        auto t = _sayHere(held, true);
        Q_UNUSED(t);
    });
    // Started last, when the switchboard has both carriers and the signals are connected, so
    // nothing the room emits on starting is lost.
    room->start();
}

// Besides cutting the signals it clears the announcement state, so a new room does not inherit the
// old one's pending retry, its request for haste or its lengthened delay.
void Net::_ownLetGo(OwnRoom *room)
{
    Q_UNUSED(room);
    QObject::disconnect(_ownUp);
    QObject::disconnect(_ownHeard);
    if (_helloRetry) {
        _helloRetry->stop();
        _helloRetry->deleteLater();
    }
    _helloRetry = nullptr;
    _helloSoon = false;
    _helloMisses = 0;
}

QCoro::Task<Delivery> Net::sendMine(Envelope envelope, QString word)
{
    auto t = sendMine(std::move(envelope), std::move(word), false, true);
    co_return co_await std::move(t);
}

QCoro::Task<Delivery> Net::sendMine(Envelope envelope, QString word, bool hubOnly, bool relay)
{
    QPointer<Net> self(this);
    auto asking = mine();
    const std::optional<Peer> me = co_await std::move(asking);
    // Having no one to send to is reported as a Delivery with a note under the envelope's own id,
    // not as an exception. The facade is tested first because the members after it cannot be read
    // once it is gone.
    if (!self || !_switchboard || !me) {
        Delivery d;
        d.id = envelope.id();
        d.notes << QStringLiteral("no account here to send to");
        co_return d;
    }
    auto t = own_room::sendToOwn(_switchboard, *me, std::move(envelope), hubOnly, _own, relay, std::move(word));
    co_return co_await std::move(t);
}

// Announces this device in the room unless that was done recently. It is called on the room's
// signals and by its own retry timer, so it has to tolerate being asked too often, too early or
// for a room that has been replaced.
QCoro::Task<void> Net::_sayHere(QPointer<OwnRoom> room, bool soon)
{
    QPointer<Net> self(this);
    if (!room || room != _own || !_hub)
        co_return;
    if (!room->in()) {
        // The wish for a prompt announcement is remembered until the room is joined. The next
        // state change calls with soon false, yet still gets the short interval through
        // _helloSoon.
        if (soon)
            _helloSoon = true;
        co_return;
    }
    // One announcement per room at a time; a second signal during the send would otherwise send it
    // twice.
    if (_helloing == room)
        co_return;
    // Device, keeper and room are all part of the key, so a change in any of them finds no earlier
    // time and leads to a new announcement.
    const QString key = QStringLiteral("own_hello|") + room->device() + QLatin1Char('|') + room->keeper() +
                        QLatin1Char('|') + room->room();
    bool known = false;
    const qint64 last = recall(key).toLongLong(&known);
    const qint64 interval = soon || _helloSoon ? ownHelloAgainMs : ownHelloEveryMs;
    const qint64 now = stelvane::Clock::instance().nowMs();
    // A kept time later than now means the clock was set back, and then the device announces
    // itself instead of waiting for the clock to catch up. With nothing kept, last is 0 and the
    // interval has long passed.
    if (!(now < last || now - last >= interval))
        co_return;
    _helloing = room;
    bool ok = false;
    try {
        auto hello = Envelope::make(QStringLiteral("mine-here"),
                                    {.body = stelvane::Json{{"d", stelvane::toStd(room->device())}}, .ack = false});
        auto t = sendMine(std::move(hello), QStringLiteral("kept"), true, false);
        const Delivery d = co_await std::move(t);
        ok = d.via && d.handed == Handed::held;
    } catch (const std::exception &e) {
        stelvane::devLog(u"own", QStringLiteral("this device was not announced: %1").arg(stelvane::errorText(e)));
    }
    if (!self)
        co_return;
    // Released before the checks below can return, since a mark left behind would block later
    // announcements for this room. It is left alone if it now stands for another room.
    if (_helloing == room)
        _helloing = nullptr;
    if (!room || room != _own)
        co_return;
    if (_helloRetry) {
        _helloRetry->stop();
        _helloRetry->deleteLater();
        _helloRetry = nullptr;
    }
    if (ok) {
        // The time kept is the one taken before sending. A failed attempt keeps nothing, so the
        // retry is not held back by the interval.
        remember(key, QString::number(now));
        _helloSoon = false;
        _helloMisses = 0;
        co_return;
    }
    // The delay uses the count from before this failure and doubles each time: the first miss
    // waits ownHelloAgainMs, the second twice that, the third four times. The count stops at 6, so
    // the delay levels off at 64 times.
    const int n = _helloMisses;
    if (_helloMisses < 6)
        _helloMisses += 1;
    _helloRetry = stelvane::Clock::instance().createTimer(this);
    _helloRetry->setSingleShot(true);
    connect(_helloRetry, &stelvane::Timer::timeout, this, [this, room] {
        auto t = _sayHere(room, true);
        Q_UNUSED(t);
    });
    _helloRetry->start(ownHelloAgainMs << n);
}

} // namespace quorvel
