// Calls of three people on a relay on loopback when one of them sends what
// no sound client would.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

// The first section repeated until there are n, each with its own mid.
QString hostileSections(const QString &offer, int n)
{
    const qsizetype from = offer.indexOf(QStringLiteral("m=audio"));
    const qsizetype to = offer.indexOf(QStringLiteral("\r\nm="), from) + 2;
    const QString audio = offer.mid(from, to <= 1 ? -1 : to - from);
    const qsizetype midAt = audio.indexOf(QStringLiteral("a=mid:"));
    const QString midLine = audio.mid(midAt, audio.indexOf(QStringLiteral("\r\n"), midAt) - midAt);
    QString out = offer;
    for (int i = 2; i < n; ++i)
        out += QString(audio).replace(midLine, QStringLiteral("a=mid:extra%1").arg(i));
    return out;
}

QString hostilePayload(QString offer)
{
    offer.replace(QStringLiteral(" 96\r\n"), QStringLiteral(" 300\r\n"));
    offer.replace(QStringLiteral("a=rtpmap:96 "), QStringLiteral("a=rtpmap:300 "));
    return offer;
}

class HostileCall : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        for (LiveCallApp *app : apps())
            app->net.connect(url);
    }
    std::vector<LiveCallApp *> apps() { return {&ann, &bob, &carol}; }
    const VoiceChannel &hall() {
        if (!_hall)
            _hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                       stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
        return *_hall;
    }
    static bool linked(LiveCallApp &a, LiveCallApp &b) {
        return a.voice->media() && a.voice->media()->links().value(b.net.id(), PeerLink::connecting) == PeerLink::connected;
    }
    bool allLinked() {
        for (LiveCallApp *a : apps())
            for (LiveCallApp *b : apps())
                if (a != b && !linked(*a, *b))
                    return false;
        return true;
    }
    static bool hears(LiveCallApp &a, LiveCallApp &b) {
        const auto level = a.voice->media()->levels().value().get(b.net.id());
        return level && *level > 0.05;
    }
    void joinAll() {
        for (LiveCallApp *app : apps())
            app->start();
        for (LiveCallApp *app : apps())
            waitFor(app->voice->join(hall()), 30000);
        ASSERT_TRUE(roomUntil([&] { return allLinked(); }, 30000)) << linkText();
    }
    std::string linkText() {
        QStringList out;
        for (LiveCallApp *a : apps())
            for (LiveCallApp *b : apps())
                if (a != b && a->voice->media())
                    out << QStringLiteral("%1->%2:%3 members %4").arg(a->net.name, b->net.name)
                               .arg(a->voice->media()->links().contains(b->net.id()) ? int(a->voice->media()->links().value(b->net.id())) : -1)
                               .arg(a->call() ? int(a->call()->members.size()) : -1);
        return out.join(", ").toStdString();
    }
    void leaveAll() {
        for (LiveCallApp *app : apps())
            waitFor(app->voice->leave(), 20000);
    }

    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    LiveCallApp carol{QStringLiteral("Carol"), tones.devices};
    std::optional<VoiceChannel> _hall;
};

TEST_F(HostileCall, ThreeMessagesFromOneMemberEndNobodysCall) {
    joinAll();
    VoiceSession *attacker = carol.call();
    for (LiveCallApp *target : {&ann, &bob}) {
        const QString to = target->net.id();
        ASSERT_TRUE(attacker->peers[to]);
        const QString offer = attacker->peers[to]->connection()->localDescription();
        ASSERT_NE(hostilePayload(offer), offer);
        const QVariantMap base{{"t", "offer"}, {"to", to}, {"j", attacker->joinId}};
        QVariantMap first = base, second = base;
        first.insert("sdp", hostilePayload(offer));
        second.insert("sdp", hostileSections(offer, 40));
        attacker->_say(first);
        attacker->_say(second);
        // Then a sound offer, from a connection of its own, as a mend makes.
        QPointer<stelvane::voice::RtcPeer> old = attacker->peers[to];
        attacker->peers.erase(to);
        attacker->offeredByMe.remove(to);
        waitFor(old->close(), 10000);
        waitFor(attacker->_offer(to, true), 20000);
    }
    // Everyone stays in the call and links again with the one who sent
    // them: on connections of their own, which carry sound.
    EXPECT_TRUE(roomUntil([&] { return allLinked() && hears(ann, carol) && hears(bob, carol) && hears(ann, bob); }, 20000))
        << linkText();
    // Renewed for the sound offer; on a loaded machine the way-back mend may
    // try once more when that link is slow to come up, never again and again.
    for (LiveCallApp *target : {&ann, &bob}) {
        const int renewals = target->voice->media()->peer(carol.net.id())->renewals();
        EXPECT_GE(renewals, 1);
        EXPECT_LE(renewals, 2);
    }
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !allLinked(); }, 2000));
    for (LiveCallApp *app : apps())
        EXPECT_TRUE(app->call() && app->call()->connected) << app->net.name.toStdString();
    leaveAll();
}

} // namespace
} // namespace quorvel
