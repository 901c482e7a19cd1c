/*
 * Stands in for one device of an account: a real Net on the relay, and a RemoteCall whose ports
 * act on the plain record `here` instead of a voice session. start() brings the network up first,
 * then fills the ports and creates the RemoteCall, so `remote` is null until it has run. Arriving
 * envelopes of kind "voice" go to the RemoteCall; the ports it calls note their work in `did`, and
 * leaving or muting also updates `here` and fires `changed`.
 */
#pragma once

// A device of an account for remote control tests: its own network on a
// relay, and remote control over a call record the test holds.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/spaces/remote_call.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::call_testing {

using stelvane::testing::waitFor;

// Two devices of one account, each with its network on one relay.
struct RemoteDevice {
    std::shared_ptr<stelvane::crypto::KeysSigner> signer;
    QByteArray ownKey;
    AppState state;
    Net net;
    QObject context;
    // Empty means in no call. A test fills it itself, since the join port does nothing.
    std::optional<CallHere> here;
    // One entry per port call in the order they ran, such as "volume 40" or "mute 1".
    QStringList did;
    // Empty until a listener is registered through the changes port; a later registration replaces
    // it.
    std::function<void()> changed;
    // Also told when a command mutes the call here.
    std::function<void(bool on)> mutedHere;
    std::unique_ptr<RemoteCall> remote;

    RemoteDevice(std::shared_ptr<stelvane::crypto::KeysSigner> s, QByteArray key)
        : signer(std::move(s)), ownKey(std::move(key)) {}

    void start(const QString &url) {
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = signer;
        s.ownKey = ownKey;
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        waitFor(net.start(&state, std::move(s)));
        waitFor(net.want(QStringLiteral("remote test"), true));
        RemoteCallPorts p;
        p.sendMine = [this](Envelope e) -> QCoro::Task<void> {
            auto t = net.sendMine(std::move(e), QStringLiteral("live"), true, true);
            co_await std::move(t);
        };
        p.deviceId = [this] { return net.deviceId(); };
        p.now = [this] { return here; };
        p.changes = [this](QObject *, std::function<void()> f) { changed = std::move(f); };
        p.join = [](VoiceChannel) -> QCoro::Task<void> { co_return; };
        p.leave = [this]() -> QCoro::Task<void> {
            did << "leave";
            // Cleared before `changed` runs, so a listener that reads the record through the now
            // port already finds no call.
            here.reset();
            if (changed)
                changed();
            co_return;
        };
        p.setVolume = [this](int v) { did << QStringLiteral("volume %1").arg(v); };
        p.setMuted = [this](bool on) {
            did << QStringLiteral("mute %1").arg(on);
            here->muted = on;
            if (mutedHere)
                mutedHere(on);
            if (changed)
                changed();
        };
        // Only noted: unlike muting, this leaves `here` as it is and does not fire `changed`.
        p.setDeafened = [this](bool on) { did << QStringLiteral("deafen %1").arg(on); };
        remote = std::make_unique<RemoteCall>(p);
        QObject::connect(&net, &Net::received, &context, [this](const Received &r) {
            // The second argument is true only if the sender has this Net's own id; while that id
            // is unknown it is false.
            if (r.envelope.kind() == u"voice")
                remote->received(r.envelope.body(), net.me() && r.peer.id == *net.me());
        });
    }
    bool inRoom() const { return net.ownRoom() && net.ownRoom()->in(); }
};

} // namespace quorvel::call_testing
