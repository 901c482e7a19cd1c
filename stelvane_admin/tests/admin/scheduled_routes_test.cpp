// Scheduled messages of every kind leave the started console by their own
// route: a space's message goes into its room.

#include "started_console.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/tests/circles/circles_access.h"

#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>

#include <algorithm>

namespace stelvane::admin {
namespace {

// Only a message whose whole text equals the given one counts, and an empty room gives false.
bool roomHolds(const quorvel::HangoutRoom &room, const QString &text) {
    const auto &held = room.messages();
    return std::any_of(held.begin(), held.end(), [&](const quorvel::HangoutMessage &m) { return m.text == text; });
}

} // namespace

// One due message goes to a space the console holds and must end in that space's room, while
// another names a group it doesn't hold and must stay on the schedule.
TEST(AdminScheduledRoutes, AScheduledSpaceMessageGoesIntoItsRoomAndEveryKindHasItsRoute) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // A failed ASSERT in here leaves only the lambda, which is enough to keep the lines below
        // from using a missing service.
        ASSERT_TRUE(core.scheduled && core.voice && core.circles);
        const quorvel::Scheduled::Routes routes = core.scheduled->routes();
        EXPECT_TRUE(routes.friends);
        EXPECT_TRUE(routes.group);
        EXPECT_TRUE(routes.inbox);
        EXPECT_TRUE(routes.space);

        // currentSigner() is used unchecked for the owner key below, so the circles have to be
        // started first.
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'd');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Walkers");
        made.manifest.spaces = {
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text))};
        // The circle is put straight into the service; bySeed() then finds it by the same
        // 64-character seed.
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const auto held = core.circles->bySeed(made.seed)->channels();
        ASSERT_EQ(held.size(), 1u);
        const quorvel::VoiceChannel lounge = held.front();
        // As the circles hand their spaces to the spaces service.
        core.voice->setCircled(held);

        // One second ago, so both messages are already due when they are added.
        const QDateTime due = QDateTime::currentDateTime().addSecs(-1);
        const quorvel::ScheduledMessage toSpace = core.scheduled->add(
            quorvel::ScheduleTarget{QStringLiteral("space"), lounge.seed, lounge.name}, QStringLiteral("see you at nine"),
            due);
        EXPECT_TRUE(testing::waitFor(core.scheduled->sendNow(toSpace.id)));
        quorvel::HangoutRoom *room = core.voice->hangoutFor(lounge);
        ASSERT_TRUE(room);
        EXPECT_TRUE(roomHolds(*room, QStringLiteral("see you at nine")));
        // Once sent, the message is no longer listed for its conversation.
        EXPECT_TRUE(core.scheduled->forConversation(QStringLiteral("space"), lounge.seed).isEmpty());

        // A group the console doesn't hold takes nothing: the message waits.
        const quorvel::ScheduledMessage toGroup = core.scheduled->add(
            quorvel::ScheduleTarget{QStringLiteral("group"), QStringLiteral("no-such-group"), QStringLiteral("Nobody")},
            QStringLiteral("hello all"), due);
        // A failed send gives false and keeps the entry, with tries going from 0 to 1.
        EXPECT_FALSE(testing::waitFor(core.scheduled->sendNow(toGroup.id)));
        const auto waiting = core.scheduled->forConversation(QStringLiteral("group"), QStringLiteral("no-such-group"));
        ASSERT_EQ(waiting.size(), 1);
        EXPECT_EQ(waiting.first().tries, 1);
        // The waiting message and the circle are taken out again while the console is still
        // running.
        core.scheduled->cancel(toGroup.id);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

} // namespace stelvane::admin
