/*
 * Forwards room traffic to a relay carrier held by weak pointer, so a call first looks whether the
 * carrier still exists. Without one, joining throws, while leaving and sending do nothing.
 */
#include "quorvel_messaging/voice/hub_voice_route.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

HubVoiceRoute::HubVoiceRoute(HubCarrier *carrier, std::shared_ptr<stelvane::crypto::NetSigner> signer)
    : _carrier(carrier), _signer(std::move(signer)) {}

HubCarrier *HubVoiceRoute::carrier() const { return _carrier.data(); }

QString HubVoiceRoute::me() const { return _signer ? _signer->id() : QString(); }

QCoro::Task<QStringList> HubVoiceRoute::join(QString room, QString token) {
    // The copy lives in the coroutine's frame, and the carrier isn't touched again once its join
    // task has been made.
    QPointer<HubCarrier> c = _carrier;
    if (!c)
        throw std::runtime_error("no relay route");
    auto t = c->join(room, token);
    co_return co_await std::move(t);
}

void HubVoiceRoute::leave(const QString &room) {
    if (_carrier)
        _carrier->leave(room);
}

void HubVoiceRoute::send(const QString &room, const QByteArray &bytes) {
    if (!_carrier)
        return;
    try {
        // A std::exception thrown while sending ends here as a log line, so callers get no sign of
        // the loss.
        _carrier->sendRoom(room, bytes, false);
    } catch (const std::exception &e) {
        stelvane::devLog(u"voice", QStringLiteral("room frame dropped: %1").arg(QString::fromUtf8(e.what())));
    }
}

void HubVoiceRoute::sendKept(const QString &room, const QByteArray &bytes) {
    if (!_carrier)
        return;
    try {
        // True instead of send's false is the one difference between the two calls.
        _carrier->sendRoom(room, bytes, true);
    } catch (const std::exception &e) {
        stelvane::devLog(u"voice", QStringLiteral("room frame dropped: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace quorvel
