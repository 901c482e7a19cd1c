/*
 * Brings up one relay carrier on first use and keeps one room per space seed on top of it, both
 * reused by later calls. A request starts the carrier, finds or makes the room, then polls until
 * it has joined. These steps suspend, and this object or a room may be destroyed meanwhile, so
 * guarded pointers are checked after each wait. Rooms reach the relay through the carrier and so
 * are let go before it.
 */
#include "quorvel_messaging/assistant/claude_rooms.h"

#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/spaces/hangout_store.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

ClaudeRooms::ClaudeRooms(ClaudeRoomsDeps deps, QObject *parent) : QObject(parent), _d(std::move(deps)) {}

ClaudeRooms::~ClaudeRooms() {
    // The routes were given a bare carrier pointer, so the rooms must go first.
    _rooms.clear();
    delete _carrier.data();
}

HubCarrier *ClaudeRooms::carrier() const {
    return _carrier.data();
}

HangoutRoom *ClaudeRooms::roomOf(const QString &seed) const {
    const auto it = _rooms.find(seed);
    return it == _rooms.end() ? nullptr : it->second.get();
}

QCoro::Task<bool> ClaudeRooms::_startCarrier(std::shared_ptr<stelvane::crypto::NetKeys> keys) {
    if (!_carrier) {
        const QString url = _d.hubUrl ? _d.hubUrl() : QString();
        if (url.isEmpty() || !_d.way)
            co_return false;
        // Later calls keep this signer and carrier, whatever keys they bring, until stop() drops
        // the carrier.
        _signer = std::make_shared<stelvane::crypto::KeysSigner>(*keys);
        _carrier = new HubCarrier(_signer, url, *_d.way, this);
        if (_d.passPhrase)
            _carrier->passPhrase = _d.passPhrase();
    }
    if (!_started) {
        // Set before the wait, so a call arriving meanwhile doesn't start the carrier twice; that
        // call goes on without waiting for the start.
        _started = true; // started once
        QPointer<ClaudeRooms> self(this);
        auto starting = _carrier->start();
        co_await std::move(starting);
        if (!self)
            co_return false;
    }
    co_return bool(_carrier);
}

QCoro::Task<std::optional<ClaudeRoom>> ClaudeRooms::roomFor(VoiceChannel space, std::shared_ptr<stelvane::crypto::NetKeys> keys) {
    QPointer<ClaudeRooms> self(this);
    if (!keys)
        co_return std::nullopt;
    auto starting = _startCarrier(keys);
    if (!co_await std::move(starting) || !self)
        co_return std::nullopt;
    // Nothing suspends between this lookup and the insertion below, so two overlapping calls can't
    // make two rooms for one seed.
    HangoutRoom *room = roomOf(space.seed);
    if (!room) {
        auto route = std::make_shared<HubVoiceRoute>(_carrier.data(), _signer);
        auto made = std::make_unique<HangoutRoom>(space, QStringLiteral("Claude"), route, _signer, true, std::make_shared<MemoryHangoutStore>());
        room = made.get();
        _rooms[space.seed] = std::move(made);
    }
    // Ready once it has the relay's member list and has not lost the relay
    // since: a room cut off keeps its joined mark until the list comes again.
    const auto ready = [](const HangoutRoom &r) { return r.joined() && !r.lost(); };
    if (!ready(*room)) {
        auto opening = room->open(); // not awaited: the join is watched below
        Q_UNUSED(opening);
        QPointer<HangoutRoom> held(room);
        const qint64 until = stelvane::Clock::instance().monotonicMs() + 15000;
        // Checks every 200 ms; stop() may destroy the room during a pause, which clears held.
        while (self && held && !ready(*held) && stelvane::Clock::instance().monotonicMs() < until) {
            auto pause = stelvane::sleepFor(200);
            co_await std::move(pause);
        }
        if (!self || !held)
            co_return std::nullopt;
    }
    // A room that timed out stays in the map, and the next call opens it again.
    if (!ready(*room)) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("Claude's room of %1 did not join").arg(space.seed));
        co_return std::nullopt;
    }
    co_return ClaudeRoom::of(room);
}

QCoro::Task<void> ClaudeRooms::stop() {
    QPointer<ClaudeRooms> self(this);
    // Emptying the member first keeps the loop clear of changes made to _rooms while a close is
    // awaited.
    auto rooms = std::exchange(_rooms, {});
    for (auto &[seed, room] : rooms) {
        auto closing = room->close();
        co_await std::move(closing);
    }
    if (!self)
        co_return;
    if (QPointer<HubCarrier> carrier = _carrier) {
        // Cleared before the wait, so a request arriving during the stop makes a new carrier.
        _carrier = nullptr;
        _started = false;
        auto stopping = carrier->stop();
        co_await std::move(stopping);
        // Deletion waits for the event loop, by when this coroutine's rooms are gone.
        if (carrier)
            carrier->deleteLater();
    }
}

} // namespace quorvel
