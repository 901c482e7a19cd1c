/*
 * Checks when the message composer of a circle's space lets a member write, and what it shows when
 * it does not. The fixture enters a member into a space with a 30 second delay and gives the
 * services a clock that tests can push forward. The tests then change the circle's record, for its
 * delay, read-only mark or roles, store it again through the test access and look at the
 * composer's rows, its field and the room's messages. The last test covers only the wording of the
 * time left.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/slow_mode.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "brisomar/src/components/toast.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"

#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;

class SpaceSlowRoom : public spaces_testing::SpaceRoomRelay {
protected:
    // The delay goes into the space before the circle is stored and the channel derived from it,
    // so circle, channel and room agree from the start. The circles are also told to sign as the
    // member, whose rights the composer goes by.
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        member.connect(url);
        club.seed = QString(64, QLatin1Char('c'));
        club.manifest.name = QStringLiteral("Tea club");
        CircleSpace general = CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text));
        general.extra["slow"] = 30;
        club.manifest.spaces = {general};
        CirclesTestAccess::put(circles, club);
        CirclesTestAccess::signAs(circles, member.signer);
        space = club.channelOf(general);
        member.enter(space);
        services.circles = &circles;
        // The lambda reads ahead on every call, so a test that changes it moves the clock for a
        // composer already built, without sleeping.
        services.now = [this] { return QDateTime::currentMSecsSinceEpoch() + ahead; };
    }
    // Gives the text of the waiting row, or an empty string if the row is missing or hidden.
    // Pending events run first, so a row just asked for or just removed is counted rightly.
    QString waitLine(SpaceComposer *c) {
        QCoreApplication::processEvents();
        auto *row = c->findChild<QWidget *>("slow-mode-wait");
        auto *words = row && row->isVisibleTo(c) ? row->findChild<QLabel *>("words") : nullptr;
        return words ? words->text() : QString();
    }
    RoomClient member{QStringLiteral("Member")};
    Circles circles;
    Circle club;
    VoiceChannel space;
    SpaceServices services;
    qint64 ahead = 0;
};

// Sends one message, tries a second during the wait, then moves the clock past it and sends the
// words that were held.
TEST_F(SpaceSlowRoom, ASecondEnterWaitsAndTheLineCountsDown) {
    ASSERT_EQ(spaceSlowSeconds(services, *member.room), 30);
    EXPECT_EQ(spaceSlowLeft(services, *member.room), 0); // no own message yet
    brisomar::testing::Themed ui;
    auto *composer = ui.add(new SpaceComposer(services, member.room.get(), std::nullopt));
    ui.show();
    ASSERT_TRUE(composer->findChild<QWidget *>("slow-mode-on"));
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("first"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(member.room->messages().size(), 1u);
    const QString line = waitLine(composer);
    // Both are accepted because a second may pass between the Enter and the reading. The time left
    // is rounded up, so 29.4 s still reads 0:30.
    EXPECT_TRUE(line == "Slow mode: you can write again in 0:30" || line == "Slow mode: you can write again in 0:29")
        << line.toStdString();
    QTest::keyClicks(field, QStringLiteral("second"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(member.room->messages().size(), 1u);
    EXPECT_EQ(field->toPlainText(), "second"); // kept for later
    // 10.2 s after the first message: 19.8 s left, shown rounded up.
    ahead = member.room->messages().front().at + 10'200 - QDateTime::currentMSecsSinceEpoch();
    // Prompts the composer to work out its line again at once from the moved clock, with no need
    // to wait for its own next tick.
    Q_EMIT member.room->changed();
    EXPECT_EQ(waitLine(composer), "Slow mode: you can write again in 0:20");
    // Past the wait the line gives the rule again within a second and Enter sends.
    ahead += 20'000;
    // The clock now stands 30.2 s after the first message. No signal is sent this time, so the
    // composer has to notice the end of the wait by itself.
    ASSERT_TRUE(roomUntil([&] { return composer->findChild<QWidget *>("slow-mode-on") != nullptr && waitLine(composer).isEmpty(); }, 3000));
    // Enter is enough here: the field still holds "second" from the refused attempt.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(member.room->messages().size(), 2u);
}

// Only the listed delays are slow mode: a record's 45 s, a value past 32
// bits whose low bits read 5, or a day hold nobody back; the waiting line is
// semibold.
TEST_F(SpaceSlowRoom, OnlyTheListedDelaysHoldTheComposerAndTheWaitIsSemibold) {
    // The third value is 2^32 + 5. Cut down to 32 bits it would become 5, so it must be compared
    // at full width before any narrowing.
    const qint64 values[] = {45, 4294967301LL, 86400, -30};
    for (const qint64 value : values) {
        club.manifest.spaces[0].extra["slow"] = value;
        CirclesTestAccess::replace(circles, club);
        EXPECT_EQ(circles.slowModeFor(space), 0) << value;
        EXPECT_EQ(spaceSlowSeconds(services, *member.room), 0) << value;
        brisomar::testing::Themed ui;
        auto *composer = ui.add(new SpaceComposer(services, member.room.get(), std::nullopt));
        ui.show();
        EXPECT_EQ(composer->findChild<QWidget *>("slow-mode-on"), nullptr) << value;
        // The room outlives each pass and keeps its messages, so the count is taken relative to
        // this start.
        const size_t before = member.room->messages().size();
        QPlainTextEdit *field = composer->field();
        field->setFocus();
        // Two messages in a row are what a slow mode would stop: the first alone would go through
        // under any delay.
        for (const char *words : {"one", "two"}) {
            QTest::keyClicks(field, QString::fromLatin1(words));
            QTest::keyClick(field, Qt::Key_Return);
        }
        EXPECT_EQ(member.room->messages().size(), before + 2) << value;
        EXPECT_TRUE(waitLine(composer).isEmpty()) << value;
    }
    club.manifest.spaces[0].extra["slow"] = 30;
    CirclesTestAccess::replace(circles, club);
    // The messages just sent begin a wait at once.
    brisomar::testing::Themed ui;
    auto *composer = ui.add(new SpaceComposer(services, member.room.get(), std::nullopt));
    ui.show();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("once"));
    QTest::keyClick(field, Qt::Key_Return);
    // The loop's messages are only moments old and the delay is 30 s again, so the line stands
    // whether or not this Enter sends anything.
    ASSERT_FALSE(waitLine(composer).isEmpty());
    auto *words = composer->findChild<QWidget *>("slow-mode-wait")->findChild<QLabel *>("words");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->font().weight(), QFont::DemiBold);
}

TEST_F(SpaceSlowRoom, AReadOnlySpaceShowsAMemberItsFoot) {
    club.manifest.spaces.front().extra["rdo"] = true;
    club.manifest.spaces.front().name = QStringLiteral("News");
    // The changed circle is dropped and put back, then the channel is derived afresh and handed to
    // the room. Leaving out the last step would keep the room on the old channel, whose name is
    // still General.
    CirclesTestAccess::drop(circles);
    CirclesTestAccess::put(circles, club);
    space = club.channelOf(club.manifest.spaces.front());
    ASSERT_TRUE(circles.isReadOnly(space));
    member.room->updateChannel(space);
    brisomar::testing::Themed ui;
    auto *composer = ui.add(new SpaceComposer(services, member.room.get(), std::nullopt));
    ui.show();
    auto *foot = composer->findChild<QWidget *>("read-only-foot");
    ASSERT_TRUE(foot);
    EXPECT_TRUE(foot->isVisibleTo(composer));
    EXPECT_EQ(foot->findChild<QLabel *>("words")->text(), "Only admins can post in # News.");
    // The foot takes the field's place, so the two must not be visible together.
    EXPECT_FALSE(composer->field()->isVisibleTo(composer));
}

// Without the circle's Write the composer says so in place of the field, and
// gives the field back when Write returns.
TEST_F(SpaceSlowRoom, AMemberWhoseRolesCantWriteIsToldAndGetsTheFieldBack) {
    // Gives everyone in the circle exactly these rights: it makes the next manifest, swaps the
    // stored circle and sends the change signal by hand so that an open composer follows. The last
    // call runs pending deleteLater requests, which processEvents may leave waiting, so that
    // findChild doesn't return a widget on its way out.
    const auto everyoneMay = [&](CirclePerms perms) {
        CircleManifest::Change next;
        next.extra = club.manifest.withRoles({.everyone = perms});
        club.manifest = club.manifest.next(next);
        CirclesTestAccess::drop(circles);
        CirclesTestAccess::put(circles, club);
        Q_EMIT circles.changed();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    brisomar::testing::Themed ui;
    // The right to write is taken away before the composer exists, so the notice must show from
    // the start and not only after a change.
    everyoneMay({CirclePerm::voice, CirclePerm::files});
    auto *composer = ui.add(new SpaceComposer(services, member.room.get(), std::nullopt));
    ui.show();
    auto *said = composer->findChild<QLabel *>("space-role-cant-write");
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisibleTo(composer));
    EXPECT_EQ(said->text(), "Your role can't send messages here.");
    EXPECT_FALSE(composer->field()->isVisibleTo(composer));
    EXPECT_FALSE(composer->findChild<QWidget *>("slow-mode-on")) << "no slow mode for who can't write";
    everyoneMay({CirclePerm::write, CirclePerm::voice, CirclePerm::files});
    EXPECT_TRUE(composer->field()->isVisibleTo(composer));
    // Looked up again because the earlier label may have been deleted by the change. Either a
    // missing or a hidden one will do.
    said = composer->findChild<QLabel *>("space-role-cant-write");
    EXPECT_FALSE(said && said->isVisibleTo(composer));
    EXPECT_TRUE(composer->findChild<QWidget *>("slow-mode-on"));
}

// Files picked while the role could send them, sent after it no longer can:
// the danger toast says so and the files stay picked.
TEST_F(SpaceSlowRoom, FilesPickedBeforeTheRoleLostThemAreKeptAndTheToastSaysWhy) {
    // Same steps as in the test above, without clearing deferred deletes, since no replaced child
    // widget is looked up afterwards.
    const auto everyoneMay = [&](CirclePerms perms) {
        CircleManifest::Change next;
        next.extra = club.manifest.withRoles({.everyone = perms});
        club.manifest = club.manifest.next(next);
        CirclesTestAccess::drop(circles);
        CirclesTestAccess::put(circles, club);
        Q_EMIT circles.changed();
        QCoreApplication::processEvents();
    };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/minutes.txt");
    stelvane::testing::writeFile(path, QByteArray(12, 'x'));
    auto files = std::make_shared<spaces_testing::FakeChatFiles>();
    services.files = [files]() -> std::shared_ptr<FilesStore> { return files; };
    // Stands in for the file dialog and answers at once with the one path, so attach can finish
    // without a user.
    services.pickFiles = [path]() -> QCoro::Task<std::vector<PickedFile>> { co_return std::vector<PickedFile>{{false, path}}; };
    everyoneMay({CirclePerm::write, CirclePerm::voice, CirclePerm::files});
    brisomar::testing::Themed ui;
    // The composer goes into the toast provider, and only the provider is added to the window. The
    // toast raised by send is then read from that provider.
    auto *composer = new SpaceComposer(services, member.room.get(), std::nullopt);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(composer));
    ui.show();
    stelvane::testing::waitFor(composer->attach());
    ASSERT_EQ(composer->picked().size(), 1u);
    // The right to files goes while one is already picked, and writing stays allowed, so the
    // refusal can only be about the file.
    everyoneMay({CirclePerm::write, CirclePerm::voice});
    composer->send();
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, "Your role here can't send files.");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // The refused send must not clear the pick, or the member would have to choose the file again.
    EXPECT_EQ(composer->picked().size(), 1u);
}

// Rounding up means 0:00 is not shown while any time is left: 1 ms reads 0:01 and 19,800 ms reads
// 0:20. A whole number of seconds stays as it is, and 61 s carries over into 1:01.
TEST(SpaceSlowWords, LeftRoundsUp) {
    EXPECT_EQ(slowModeLeft(19'800), "0:20");
    EXPECT_EQ(slowModeLeft(61'000), "1:01");
    EXPECT_EQ(slowModeLeft(30'000), "0:30");
    EXPECT_EQ(slowModeLeft(1), "0:01");
}

} // namespace
} // namespace quorvel::hangout_screen
