/*
 * Carries the Claude chat between the app settings and the account's own devices. Its text is kept
 * under one settings key, messages leave through sendMine, and one handler on the network takes in
 * what arrives. Sending and hearing both work only while the phone link reports a network of its
 * own, and only envelopes from the account's own peer id are heard.
 */
#include "quorvel_messaging/assistant/app_claude_dm_port.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"

namespace quorvel {

namespace {
const QString kSetting = QStringLiteral("claude_dm");
}

AppClaudeDmPort::AppClaudeDmPort(AppState *state, Net *net) : _state(state), _net(net) {}

AppClaudeDmPort::~AppClaudeDmPort() {
    if (_net && _handler)
        _net->dropHandler(_handler);
}

QString AppClaudeDmPort::read() {
    return _state ? _state->choice(kSetting, QString()) : QString();
}

void AppClaudeDmPort::write(const QString &text) {
    if (_state)
        _state->keep(kSetting, text);
}

QCoro::Task<bool> AppClaudeDmPort::send(stelvane::Json body, bool kept) {
    QPointer<AppState> state = _state;
    QPointer<Net> net = _net;
    if (!state || !net || !state->phone().ownNetwork())
        co_return false;
    // Read here, like "s" on the next line, because body is moved into the envelope after that. A
    // body with "here" asks for no acknowledgement.
    const bool here = body.contains("here");
    const QString kind = body.contains("s") && !kept ? QStringLiteral("claude-dm-live") : QStringLiteral("claude-dm");
    Envelope envelope = Envelope::make(kind, {.body = std::move(body), .ack = !here});
    try {
        auto sending = net->sendMine(envelope, kept ? QStringLiteral("kept") : QStringLiteral("live"), false, !here);
        const Delivery delivery = co_await std::move(sending);
        co_return delivery.sent();
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("claude"), QStringLiteral("chat send failed: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return false;
}

void AppClaudeDmPort::listen(ClaudeDm *dm) {
    if (!_net || !_state)
        return;
    if (_handler)
        _net->dropHandler(_handler);
    // The handler can outlive all three, so it holds guarded pointers and tests them on each
    // message.
    QPointer<ClaudeDm> store(dm);
    QPointer<AppState> state = _state;
    QPointer<Net> net = _net;
    _handler = _net->onReceived([store, state, net](const Received &received) {
        if (!store || !state || !net || !state->phone().ownNetwork())
            return;
        const auto mine = net->mineNow();
        if (!mine || received.peer.id != mine->id)
            return;
        auto retry = store->retryOwed();
        Q_UNUSED(retry);
        // Tested again, since the store may have gone during retryOwed().
        if (!store)
            return;
        const QString kind = received.envelope.kind();
        if (kind == QLatin1String("claude-dm") || kind == QLatin1String("claude-dm-live"))
            store->heard(received.envelope.body());
        else if (kind == QLatin1String("mine-here"))
            store->ask();
    });
}

} // namespace quorvel
