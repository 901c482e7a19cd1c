// The device's "mine-here" announcement in its own-devices room, on a relay
// link the test speaks for and on test time: a failed announcement is tried
// again after a doubling wait, and a held one stops the retries.

#include "standalone_net_test.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_hub/fake_relay_link.h"
#include "quorvel_relay/hub/wire.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeLink;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

class OwnHello : public quorvel::testing::StandaloneNetTest {
protected:
    // Starts the network, signs in on the relay link and lets the own room in.
    void startInRoom()
    {
        NetSetup s;
        s.signer = std::make_shared<KeysSigner>(NetKeys::generate());
        s.ownKey = NetCrypto::randomBytes(32);
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [this](const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), url, *net.wayOut(), parent);
            c->dial = [this](QString) -> QCoro::Task<HubLink *> {
                link = new FakeLink;
                co_return link.data();
            };
            return static_cast<Carrier *>(c);
        };
        waitFor(net.start(&state, std::move(s)));
        // No peers: the relay link runs only while something wants it.
        waitFor(net.want(QStringLiteral("own hello test"), true));
        ASSERT_TRUE(pumpUntil([&] { return link != nullptr; }));
        link->relay(Json{{"hello", stelvane::toStd(quorvel::testing::kChallenge)}});
        link->relay(Json{{"ok", true}});
        ASSERT_TRUE(net.ownRoom());
        link->relay(Json{{"room", stelvane::toStd(net.ownRoom()->room())}, {"ok", true}, {"members", Json::array()}});
        ASSERT_TRUE(pumpUntil([&] { return net.ownRoom()->in(); }));
    }
    // Announcements said so far: frames kept in the room.
    int announcements() const
    {
        return int(std::count_if(link->frames.begin(), link->frames.end(), [](const QByteArray &f) {
            return !f.isEmpty() && quint8(f[0]) == quorvel::relay::wire::kRoomKept;
        }));
    }
    // The relay answers the newest look at the room: the announcement is held.
    void answerLook()
    {
        for (auto it = link->texts.rbegin(); it != link->texts.rend(); ++it) {
            if (it->contains("look") && (*it)["look"].is_string()) {
                link->relay(Json{{"room", (*it)["look"]}, {"look", Json::array()}});
                return;
            }
        }
        ADD_FAILURE() << "no look was asked";
    }

    QPointer<FakeLink> link;
};

} // namespace

TEST_F(OwnHello, AFailedAnnouncementIsRetriedAfterADoublingWaitOfAtMost64Minutes)
{
    startInRoom();
    ASSERT_TRUE(pumpUntil([&] { return announcements() == 1; }));
    // The relay never confirms: each announcement fails when its 5-second
    // look runs out, and the next waits 60 s × 2^n, at most 64 minutes.
    const qint64 waitsS[] = {60, 120, 240, 480, 960, 1920, 3840, 3840};
    int said = 1;
    for (const qint64 s : waitsS) {
        clock.advance(5000);
        clock.advance(s * 1000 - 1);
        EXPECT_EQ(announcements(), said) << "early, before the wait of " << s << " s";
        clock.advance(1);
        ASSERT_TRUE(pumpUntil([&] { return announcements() == said + 1; })) << "after the wait of " << s << " s";
        ++said;
    }

    // This one is held: no more retries, and the time is kept.
    answerLook();
    const QString key = QStringLiteral("own_hello|") + net.deviceId() + QLatin1Char('|') + net.ownRoom()->keeper() +
                        QLatin1Char('|') + net.ownRoom()->room();
    ASSERT_TRUE(pumpUntil([&] { return !state.choice(key, QString()).isEmpty(); }));
    EXPECT_EQ(net.helloMisses(), 0);
    clock.advance(2 * 3840 * 1000);
    EXPECT_EQ(announcements(), said);
}
