// The group's live voice bar: what it says for who is in the space, that it
// steps aside while the user's own call is there, and that Join joins.

#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/spaces/space_live_bar.h"

#include "brisomar/src/haptics/haptics.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::hangout_screen {
namespace {

// Stands in for the live rooms. The source reads the fields through this object at each call, so a
// test sets them and then calls changed. It must stay in place for as long as the bar uses the
// source.
struct FakeSpaces {
    QStringList in;
    QString liveRoom;
    std::vector<std::function<void()>> heard;
    LiveBarSource source() {
        LiveBarSource s;
        s.inChannel = [this](const VoiceChannel &) { return in; };
        s.nameOf = [](const QString &id) { return id == QLatin1String("a1") ? QStringLiteral("Ann") : QStringLiteral("Someone"); };
        s.liveRoom = [this] { return liveRoom; };
        // The object passed by the listener is ignored and nothing is ever unsubscribed, so
        // changed must not be called once the bar is gone.
        s.listen = [this](QObject *, std::function<void()> changed) { heard.push_back(std::move(changed)); };
        return s;
    }
    void changed() {
        for (const auto &f : heard)
            f();
    }
};

TEST(SpaceLiveBar, SaysWhoIsInTheSpaceStepsAsideForTheOwnCallAndJoins) {
    FakeSpaces spaces;
    const VoiceChannel space = VoiceChannel::ofGroup(QString(32, u'a'), QStringLiteral("Hikers"));
    QList<VoiceChannel> joined;
    QWidget window;
    auto *bar = new SpaceLiveBar(spaces.source(), space, [&](VoiceChannel s) { joined << s; }, &window);
    window.resize(480, 80);
    window.show();

    struct Case {
        QStringList in;
        QString liveRoom;
        QString words;
        int faces;
    };
    // One person is named and several are counted. The faces stop at three while the words count
    // everyone, so four people give "4 in voice" with three faces.
    const QList<Case> cases{
        {{}, {}, {}, 0},
        {{QStringLiteral("a1")}, {}, QStringLiteral("Ann in voice"), 1},
        {{QStringLiteral("a1"), QStringLiteral("b2")}, {}, QStringLiteral("2 in voice"), 2},
        {{QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3"), QStringLiteral("d4")}, {},
         QStringLiteral("4 in voice"), 3},
        // The user's own call is already in the room: nothing to offer.
        {{QStringLiteral("a1")}, space.room(), {}, 0},
        {{QStringLiteral("a1")}, QStringLiteral("another room"), QStringLiteral("Ann in voice"), 1},
    };
    // All cases run on the same bar, so each also checks the change from the one before.
    for (const Case &c : cases) {
        spaces.in = c.in;
        spaces.liveRoom = c.liveRoom;
        spaces.changed();
        // A widget let go with deleteLater stays a child until its deferred delete runs, and
        // findChildren would still count it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SCOPED_TRACE(c.in.join(u',').toStdString() + " / " + c.liveRoom.toStdString());
        EXPECT_EQ(bar->words(), c.words);
        EXPECT_EQ(bar->isVisible(), !c.words.isEmpty());
        EXPECT_EQ(int(bar->findChildren<CallFace *>().size()), c.faces);
        EXPECT_EQ(bar->joinButton() != nullptr, !c.words.isEmpty());
    }

    // The last case left the user in another room, so the bar offers Join.
    ASSERT_NE(bar->joinButton(), nullptr);
    EXPECT_EQ(bar->joinButton()->accessibleName(), QStringLiteral("Join voice"));
    // The press gives the light tap of every pressable.
    int taps = 0;
    // The listener writes to a local variable, so it is removed right after the click.
    const int listening = brisomar::addFeedbackListener([&taps](const brisomar::FeedbackEvent &) { ++taps; });
    QTest::mouseClick(bar->joinButton(), Qt::LeftButton);
    brisomar::removeFeedbackListener(listening);
    EXPECT_EQ(taps, 1);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined.first().room(), space.room());
}

} // namespace
} // namespace quorvel::hangout_screen
