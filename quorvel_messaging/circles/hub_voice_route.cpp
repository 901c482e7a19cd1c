/*
 * Passes room calls on to a single HubCarrier that can disappear while the route lives on. Without
 * a carrier, joining and sending throw CarrierError, while leaving, unlooking, anchoring and
 * askAllKept quietly do nothing. The signer is kept only to hand out and to give this device's id;
 * nothing is signed here. The one order to keep is askAllKept before the join it is meant for.
 */
#include "quorvel_messaging/circles/hub_voice_route.h"

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;

HubVoiceRoute::HubVoiceRoute(HubCarrier *carrier, std::shared_ptr<stelvane::crypto::NetSigner> signer)
    : _carrier(carrier), _signer(std::move(signer)) {}

HubCarrier *HubVoiceRoute::carrier() const { return _carrier.data(); }

QString HubVoiceRoute::me() const { return _signer ? _signer->id() : QString(); }

// Works by making the carrier forget when the room was last joined, so it has no effect on a join
// already sent.
void HubVoiceRoute::askAllKept(const QString &room) {
    if (_carrier)
        _carrier->forgetJoinedAt(room);
}

// The strings are taken by value because the coroutine can suspend, and references could outlive
// the caller's. The throw is kept in the task and reaches the caller when it awaits.
QCoro::Task<QStringList> HubVoiceRoute::join(QString room, QString token) {
    QPointer<HubCarrier> c = _carrier;
    if (!c)
        throw CarrierError(QStringLiteral("no relay route"));
    auto t = c->join(room, token);
    co_return co_await std::move(t);
}

QCoro::Task<QStringList> HubVoiceRoute::joinReadOnly(QString room, QString token, ReadOnlyRoom grant) {
    QPointer<HubCarrier> c = _carrier;
    if (!c)
        throw CarrierError(QStringLiteral("no relay route"));
    // The grant goes along as the carrier's fourth argument; the third is left at its empty value.
    std::optional<Json> ro = grant.join();
    auto t = c->join(room, token, {}, std::move(ro));
    co_return co_await std::move(t);
}

void HubVoiceRoute::leave(const QString &room) {
    if (_carrier)
        _carrier->leave(room);
}

void HubVoiceRoute::unlook(const QString &room) {
    if (_carrier)
        _carrier->unlook(room);
}

void HubVoiceRoute::anchor(const QString &room, const Json &map) {
    if (_carrier)
        _carrier->anchorRoom(room, map);
}

void HubVoiceRoute::send(const QString &room, const QByteArray &bytes) { post(room, bytes, false); }

void HubVoiceRoute::sendKept(const QString &room, const QByteArray &bytes) { post(room, bytes, true); }

// Shared by send and sendKept, which differ only in keep. Being no coroutine, it throws straight
// at the caller.
void HubVoiceRoute::post(const QString &room, const QByteArray &bytes, bool keep) {
    if (!_carrier)
        throw CarrierError(QStringLiteral("not in that room"));
    _carrier->sendRoom(room, bytes, keep);
}

void HubVoiceRoute::sendTo(const QString &room, const QString &person, const QByteArray &bytes) {
    if (!_carrier)
        throw CarrierError(QStringLiteral("not in that room"));
    _carrier->sendRoomTo(room, person, bytes);
}

void HubVoiceRoute::sendReaction(const QString &room, const QByteArray &bytes) {
    if (!_carrier)
        throw CarrierError(QStringLiteral("not in that room"));
    _carrier->sendReaction(room, bytes);
}

} // namespace quorvel
