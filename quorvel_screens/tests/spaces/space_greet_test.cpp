// Joins in a circle's greet space stand as greet lines with a wave, asked of
// real circles over a real room on the project's relay on loopback.
#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/circles/circle_welcome.h"
#include "quorvel_screens/spaces/space_chat.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;

// One hour in milliseconds, the unit of the fixture's clock and of the notes' times.
constexpr qint64 kHour = 3'600'000;

// Builds a circle whose one text space is also its greet space, lets everyone write there and
// enters it as the member. A chat made with these services reads this fixture's circles and clock.
class SpaceGreetRoom : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        member.connect(url);
        club.seed = QString(64, QLatin1Char('e'));
        club.manifest.name = QStringLiteral("Tea club");
        club.manifest.spaces = {CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text))};
        // The id is copied out before the manifest is replaced, because the greet space is named
        // by it two steps later.
        const QString general = club.manifest.spaces.front().id;
        club.manifest = club.manifest.next({.extra = club.manifest.withRoles({.everyone = CirclePerms{CirclePerm::write}})});
        club.manifest = club.manifest.next({.extra = CircleWelcome::withGreetSpace(club.manifest, general)});
        // The circle is stored once its manifest is complete. A test that changes the manifest
        // later has to store the circle again before the chat can go by it.
        CirclesTestAccess::put(circles, club);
        CirclesTestAccess::signAs(circles, member.signer);
        space = club.channelOf(club.manifest.spaces.front());
        member.enter(space);
        services.circles = &circles;
        // The clock is read at each call, so a test moves the chat's time just by assigning to
        // now.
        services.now = [this] { return now; };
    }
    // Adds a note that this person joined the given number of milliseconds before now, and returns
    // it so that a test can ask the chat about that very note. The time is fixed here, so moving
    // now forward ages the note.
    CircleSystemNote joined(const QString &id, const QString &name, qint64 ago) {
        CircleSystemNote n;
        n.k = SystemNoteKind::joined;
        n.i = id;
        n.n = name;
        n.at = now - ago;
        CirclesTestAccess::addNote(circles, club.seed, n);
        return n;
    }
    // The greet lines on screen, by the person who joined.
    static std::map<QString, std::vector<CircleGreetLine *>> lines(HangoutChat *chat) {
        // Two joins of one person share an object name and so land in one list. Hidden lines are
        // left out.
        std::map<QString, std::vector<CircleGreetLine *>> out;
        for (auto *line : chat->findChildren<CircleGreetLine *>())
            if (line->isVisible())
                out[line->objectName()].push_back(line);
        return out;
    }
    // Finds the first message with exactly this text, or null. Callers look it up again each time
    // and don't keep the pointer.
    const HangoutMessage *said(const QString &text) {
        for (const HangoutMessage &m : member.room->messages())
            if (m.text == text)
                return &m;
        return nullptr;
    }
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    RoomClient member{QStringLiteral("Member")};
    Circles circles;
    Circle club;
    VoiceChannel space;
    SpaceServices services;
};

// A wave is offered for joins under 3 days old; waving to a person sends
// the wave words once and takes the wave off every greet line of theirs.
TEST_F(SpaceGreetRoom, AWaveGoesOnceAndLeavesEveryLineOfThatPerson) {
    joined(QStringLiteral("ann"), QStringLiteral("Ann"), 2 * kHour);
    const CircleSystemNote annAgain = joined(QStringLiteral("ann"), QStringLiteral("Ann"), kHour);
    joined(QStringLiteral("bo"), QStringLiteral("Bo"), 4 * 24 * kHour);
    // The limit is strict: 72 hours is exactly three days and already too old, while Ann's one and
    // two hours are well inside.
    const CircleSystemNote edge = joined(QStringLiteral("cy"), QString(), 72 * kHour);
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(services, member.room.get()));
    ui.show();
    // Four notes give three entries, since the map counts people and Ann joined twice.
    ASSERT_TRUE(roomUntil([&] { return lines(chat).size() == 3; }));
    auto shown = lines(chat);
    ASSERT_EQ(shown["greet-ann"].size(), 2u);
    EXPECT_TRUE(shown["greet-ann"][0]->wave() && shown["greet-ann"][1]->wave());
    EXPECT_FALSE(shown["greet-bo"][0]->wave());
    EXPECT_FALSE(chat->mayWave(edge)) << "exactly three days on, no wave";
    // The marks U+2068 and U+2069 isolate the name, so one written right to left can't reorder the
    // words around it. The message sent below carries the bare name.
    EXPECT_EQ(shown["greet-ann"][0]->words(), QStringLiteral("\u2068Ann\u2069 just joined. Say hello!"));

    // Only one of Ann's two lines is pressed, yet both must lose the wave.
    shown["greet-ann"][1]->wave()->activate();
    ASSERT_TRUE(roomUntil([&] { return said(QStringLiteral("Welcome, Ann! 👋")); }));
    ASSERT_TRUE(roomUntil([&] {
        auto after = lines(chat);
        return after["greet-ann"].size() == 2 && !after["greet-ann"][0]->wave() && !after["greet-ann"][1]->wave();
    }));
    EXPECT_FALSE(chat->wave(annAgain)) << "a second wave to Ann";
    int welcomes = 0;
    // Counting by prefix would show a wave sent twice, which said can't, as it stops at the first
    // match.
    for (const HangoutMessage &m : member.room->messages())
        welcomes += m.text.startsWith(QStringLiteral("Welcome")) ? 1 : 0;
    EXPECT_EQ(welcomes, 1);
}

// Under slow mode a wave waits like any message; a member who may not
// write in the space is offered none.
TEST_F(SpaceGreetRoom, SlowModeAndTheRightToWriteHoldTheWave) {
    const CircleSystemNote dee = joined(QStringLiteral("dee"), QStringLiteral("Dee"), kHour);
    ASSERT_TRUE(member.room->send(QStringLiteral("first")));
    ASSERT_TRUE(roomUntil([&] { return said(QStringLiteral("first")); }));
    // The clock is set from the message's own time. One second has passed, so 29 of the 30 seconds
    // of slow mode are left.
    now = said(QStringLiteral("first"))->at + 1000;
    club.manifest.spaces.front().extra["slow"] = 30;
    club.manifest = club.manifest.next({.extra = club.manifest.withRoles({.everyone = CirclePerms{CirclePerm::write}})});
    CirclesTestAccess::drop(circles);
    CirclesTestAccess::put(circles, club);
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(services, member.room.get()));
    ui.show();
    // The two answers differ on purpose: slow mode leaves the wave on offer but refuses to send it
    // yet.
    EXPECT_TRUE(chat->mayWave(dee));
    EXPECT_FALSE(chat->wave(dee));
    // The clock now stands 31 seconds after the message, past slow mode, so the refusals below
    // come from the missing right to write.
    now += 30'000;
    club.manifest = club.manifest.next({.extra = club.manifest.withRoles({.everyone = CirclePerms{}})});
    CirclesTestAccess::drop(circles);
    CirclesTestAccess::put(circles, club);
    EXPECT_FALSE(chat->mayWave(dee));
    EXPECT_FALSE(chat->wave(dee));
    // There is nothing to wait for when a message must not come, so it gets 200 milliseconds in
    // which to show up.
    QTest::qWait(200);
    EXPECT_FALSE(said(QStringLiteral("Welcome, Dee! 👋")));
}

// The circle's welcome space opens with its welcome card over the history,
// in place of "No messages yet"; the oldest message below it has its day.
TEST_F(SpaceGreetRoom, TheWelcomeSpaceOpensWithTheCardOverItsHistory) {
    const QString general = club.manifest.spaces.front().id;
    club.manifest = club.manifest.next({.extra = CircleWelcome::withWelcome(club.manifest, general,
                                                                              QStringLiteral("Hi {name}, tea at four."))});
    CirclesTestAccess::drop(circles);
    CirclesTestAccess::put(circles, club);
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(services, member.room.get()));
    ui.show();
    CircleWelcomeCard *card = nullptr;
    // The card is looked up anew on each round, so the pointer kept is the one that was found
    // visible.
    ASSERT_TRUE(roomUntil([&] { return (card = chat->findChild<CircleWelcomeCard *>()) && card->isVisible(); }));
    // The placeholder is filled with the name of the member who is looking, not of someone who
    // joined.
    EXPECT_EQ(card->words(), QStringLiteral("Hi Member, tea at four."));
    EXPECT_FALSE(chat->findChild<QWidget *>(QStringLiteral("space-chat-state"))->isVisible());

    ASSERT_TRUE(member.room->send(QStringLiteral("first")));
    ASSERT_TRUE(roomUntil([&] { return said(QStringLiteral("first")) && chat->rowOf(said(QStringLiteral("first"))->id); }));
    const QString id = said(QStringLiteral("first"))->id;
    QWidget *day = chat->findChild<QWidget *>(QStringLiteral("day-") + id);
    ASSERT_NE(day, nullptr);
    // The card is fetched again because the message that came in may have rebuilt the list and
    // left the earlier pointer stale.
    ASSERT_TRUE(roomUntil([&] { return (card = chat->findChild<CircleWelcomeCard *>()) && card->isVisible(); }));
    // The widgets may have different parents, so their tops are mapped into the chat's
    // coordinates. Y grows downwards, so the smaller value is higher up: the card, then the day,
    // then the message.
    const auto top = [&](QWidget *w) { return w->mapTo(chat, QPoint(0, 0)).y(); };
    EXPECT_LT(top(card), top(day));
    EXPECT_LT(top(day), top(chat->rowOf(id)));

    // Outside the welcome space there is no card.
    club.manifest = club.manifest.next({.extra = CircleWelcome::withWelcome(club.manifest, std::nullopt,
                                                                              QStringLiteral("Hi {name}"))});
    // The chat is already open this time, so it has to take up the change by itself.
    CirclesTestAccess::replace(circles, club);
    ASSERT_TRUE(roomUntil([&] { return !chat->findChild<CircleWelcomeCard *>() || !chat->findChild<CircleWelcomeCard *>()->isVisible(); }));
}

} // namespace
} // namespace quorvel::hangout_screen
