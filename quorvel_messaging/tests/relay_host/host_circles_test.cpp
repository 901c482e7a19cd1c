// The circles as the hosting screens see them: people counted and the
// owner named only while the owner is among the circle's people.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/relay_host/host_circles.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {

// Reaches the room-side steps that the control room calls.
class CirclesTestAccess {
public:
    static void heardJoined(Circles &c, const QString &seed, const QString &from, const QString &name, qint64 at) {
        c.heardJoined(seed, from, name, at);
    }
    static void takeWas(Circles &c, const QString &old, const QString &now) { c.takeWas(old, now); }
};

} // namespace quorvel

namespace quorvel::relay_host {
namespace {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

class HostCirclesOwner : public ::testing::Test {
protected:
    void SetUp() override {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        CirclesSetup s;
        s.signer = [this] { return as; };
        s.secrets = std::make_shared<stelvane::crypto::MemoryFsStore>();
        s.moves = &moves;
        s.shareSameAs = [](std::function<QString(const QString &)> sameAs) { HangoutRoom::sameAs = std::move(sameAs); };
        waitFor(circles.start(&state, std::move(s)));
    }
    const HostCircle &only(const std::vector<HostCircle> &all) {
        EXPECT_EQ(all.size(), 1u);
        return all.front();
    }

    quorvel::Sms phone;
    stelvane::FakeClock clock;
    Moves moves;
    AppState state{phone};
    Circles circles;
    std::shared_ptr<KeysSigner> owner = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<KeysSigner> admin = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<KeysSigner> as = owner;
};

// The owner seen by name is named while among the people; once banned (a
// ban carried over from an id that moved to it), the owner is neither
// counted nor named.
TEST_F(HostCirclesOwner, ABannedOwnerIsNotNamed) {
    const Circle made = *waitFor(circles.make({.name = QStringLiteral("Tea club")}));
    const QString ownerId = owner->id();
    as = admin; // this device now signs in as someone else
    CirclesTestAccess::heardJoined(circles, made.seed, ownerId, QStringLiteral("Olive"), clock.nowMs());
    CirclesTestAccess::heardJoined(circles, made.seed, admin->id(), QStringLiteral("Ada"), clock.nowMs());

    const HostCircle seen = only(hostCirclesOf(circles));
    EXPECT_EQ(seen.owner, QStringLiteral("Olive"));
    EXPECT_EQ(seen.members, 2);
    EXPECT_FALSE(seen.mine);

    as = owner;
    const QString moved = QString(32, u'7');
    CirclesTestAccess::heardJoined(circles, made.seed, moved, QStringLiteral("Mo"), clock.nowMs());
    ASSERT_TRUE(waitFor(circles.removeMember(*circles.bySeed(made.seed), moved)));
    CirclesTestAccess::takeWas(circles, moved, ownerId);
    as = admin;
    ASSERT_TRUE(circles.isOut(*circles.bySeed(made.seed), ownerId));

    const HostCircle banned = only(hostCirclesOf(circles));
    EXPECT_TRUE(banned.owner.isEmpty()) << banned.owner.toStdString();
    EXPECT_EQ(banned.members, 1);
}

} // namespace
} // namespace quorvel::relay_host
