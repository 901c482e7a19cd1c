// The console over a running take and over a reopened recording.

#include "quorvel_screens/recordings/console_lanes.h"
#include "quorvel_screens/recordings/console_timeline.h"

#include "quorvel_screens/tests/circles/sheet_world.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/recording_playback.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/track_player.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel::recordings::console {
namespace {

namespace gst = stelvane::voice::gst;
namespace record = stelvane::voice::record;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

QString labelOf(QWidget *in, const char *name)
{
    auto *l = in->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString("<none>");
}

// Returns null when the button isn't there; the tests use that to check that the bar leaves a
// button out.
QAbstractButton *buttonOf(QWidget *in, const char *name)
{
    return in->findChild<QAbstractButton *>(QString::fromLatin1(name));
}

// Reads the names from the picture the lanes paint, in its order. The timeline must already have
// its lanes.
QStringList laneNames(RecordingTimeline *t)
{
    QStringList out;
    for (const LaneEntry &lane : t->findChild<RecordingLanes *>()->picture().lanes)
        out << lane.name;
    return out;
}

struct TakesCase : ::testing::Test {
    // Members are destroyed in reverse order, so the widgets in world go before the recorder they
    // show, and the folder goes last.
    QTemporaryDir dir;
    CallRecorder recorder;
    SheetWorld world;
    QPointer<RecordingTimeline> timeline;

    void SetUp() override { recorder.setFolder(dir.path()); }
    // Runs before the members are destroyed, so the recorder is taken off the folder while it
    // still exists.
    void TearDown() override { recorder.setFolder(QString()); }
    // Puts a new timeline into the world's first view at the given width and lets it settle. The
    // layout hands the timeline to that view, which owns it from then on. The width decides which
    // form of the bar is built, so each test picks its own.
    RecordingTimeline *place(TimelineSetup s, int width)
    {
        timeline = new RecordingTimeline(std::move(s));
        auto *column = new QVBoxLayout(world.first);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(timeline);
        world.nav->setFixedWidth(width);
        world.ui.window.resize(width + 32, 680);
        world.settle();
        return timeline;
    }
    // Turns of the loop until the console's own rebuilds have run.
    void settle() { world.settle(); }
};

TEST_F(TakesCase, ARunningTakeShowsItsVoicesMarksFollowsLiveAndStops)
{
    gst::requireElements(gst::callElements() + QStringList{"tee", "queue", "filesrc", "rawaudioparse", "mp4mux", "filesink"});
    // Received sound and picture end in application sinks, so the test needs no speaker or screen.
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Studio"), SpaceKind(SpaceKind::Voice), {});
    testing::RecorderRoom room{std::make_shared<testing::RecorderTestDevices>()};
    testing::RecorderSide &a = room.add(space, "aaaa");
    testing::RecorderSide &b = room.add(space, "bbbb");
    // Both sides are already in the room, so each pass can introduce its side to the other one;
    // the offer comes after both have joined.
    for (auto &s : room.sides) {
        waitFor(s->media.start(), 10000);
        s->session.markJoined();
        for (auto &other : room.sides)
            if (other != s)
                s->session.addMember(other->id);
    }
    waitFor(a.session._offer("bbbb"), 20000);
    // A link not listed yet counts as connecting, so the wait goes on until it really appears as
    // connected.
    ASSERT_TRUE(pumpUntil([&] { return a.media.links().value("bbbb", stelvane::voice::PeerLink::connecting) == stelvane::voice::PeerLink::connected; }, 30000));
    ASSERT_TRUE(recorder.start(&a.session));
    const QString id = recorder.take()->id;
    // The other side has to learn of the take through its member entry before it can answer for
    // that id.
    ASSERT_TRUE(pumpUntil([&] { return b.session.member("aaaa") && b.session.member("aaaa")->recording == id; }, 10000));
    b.session.answerRecording(id, true);
    // Two names mean that the yes has come back and the other voice is in the take beside one's
    // own.
    ASSERT_TRUE(pumpUntil([&] { return recorder.recordedNames().size() == 2; }, 10000));

    // Narrow, so little more than a second is in view at the closest zoom.
    TimelineSetup s;
    s.recorder = &recorder;
    RecordingTimeline *t = place(s, 320);
    // At ten levels a second, 25 of them are 2.5 s of sound. That leaves room to drag back later
    // and accounts for the length of at least 2.4 s checked below, one level short.
    ASSERT_TRUE(pumpUntil([&] { return recorder.meter().levels().value("bbbb").size() >= 25; }, 20000));
    settle();
    EXPECT_EQ(t->summary(), "2 tracks");
    // The mix has a lane of its own but isn't counted as a track: two voices make three lanes.
    EXPECT_EQ(laneNames(t).size(), 3);
    EXPECT_TRUE(t->findChild<QWidget *>("recording-track-me"));
    EXPECT_TRUE(t->findChild<QWidget *>("recording-track-bbbb"));
    EXPECT_NE(labelOf(t, "recording-timecode"), "00:00");
    EXPECT_GE(t->length(), 2.4);

    // A marker lands in the lanes and says where.
    QTest::mouseClick(buttonOf(t, "recording-mark"), Qt::LeftButton);
    settle();
    ASSERT_EQ(recorder.markers().size(), 1u);
    // Only the start is compared, since the exact second depends on how long the waits took.
    EXPECT_TRUE(world.lastToast().startsWith("Marked 0:0")) << world.lastToast().toStdString();
    EXPECT_EQ(t->findChild<RecordingLanes *>()->picture().markers, recorder.markers());

    // Dragged back from the live edge: a way back to live, which goes once taken.
    while (t->pxPerSec() < 160)
        t->zoomIn();
    EXPECT_FALSE(buttonOf(t, "recording-live"));
    t->dragLanes(80); // half a second back
    settle();
    EXPECT_DOUBLE_EQ(t->back(), 0.5);
    ASSERT_TRUE(buttonOf(t, "recording-live"));
    // Kept from the dragged view: back at the live edge, the lanes must start later than this.
    const double left = t->findChild<RecordingLanes *>()->picture().start;
    QTest::mouseClick(buttonOf(t, "recording-live"), Qt::LeftButton);
    settle();
    EXPECT_EQ(t->back(), 0);
    EXPECT_FALSE(buttonOf(t, "recording-live"));
    EXPECT_GT(t->findChild<RecordingLanes *>()->picture().start, left);

    // Stop: saving, then said, and the button ready for the next take.
    QTest::mouseClick(buttonOf(t, "recording-stop"), Qt::LeftButton);
    // Checked before the event loop turns again: the console shows that it is stopping at once,
    // while the file is still being written.
    EXPECT_TRUE(t->stopping());
    // Both conditions matter: saving has ended and the recording has arrived in the kept list,
    // whose front is read below.
    ASSERT_TRUE(pumpUntil([&] { return !recorder.saving() && !recorder.kept().empty(); }, 60000));
    settle();
    EXPECT_EQ(world.lastToast(), "Saved in " + QDir::toNativeSeparators(dir.path())); // the recorder's own words
    EXPECT_EQ(recorder.kept().front().id, id);
    EXPECT_FALSE(t->stopping());
    for (auto &side : room.sides)
        waitFor(side->session.leave(), 10000);
}

TEST_F(TakesCase, AReopenedRecordingPlaysSeeksAndSavesItsMix)
{
    gst::requireElements({"filesrc", "rawaudioparse", "opusenc", "mp4mux", "qtdemux", "decodebin", "opusdec", "fakesink"});
    // Discards the sound but keeps to the clock, so playback runs at its natural pace without an
    // audio device.
    record::TrackPlayer::setSink("fakesink sync=true");
    // 96000 samples are 2 s at 48000 a second. The first name is the mix, the other two are the
    // tracks the summary counts.
    record::Recording original = testing::toneRecording(dir.path(), "rec0c", {"Everyone", "Ann", "Bo"}, 96000);
    original.space = "Lounge";
    RecordingPlayback playback(recorder, original, true);
    waitFor(playback.open(), 30000);
    ASSERT_TRUE(playback.isOpen()) << playback.error().value_or("").toStdString();

    TimelineSetup s;
    s.playback = &playback;
    bool plain = false;
    s.onPlain = [&] { plain = true; };
    RecordingTimeline *t = place(s, 900);
    EXPECT_FALSE(t->live());
    EXPECT_EQ(t->summary(), "# Lounge · 2 tracks");
    EXPECT_EQ(labelOf(t, "recording-timecode"), "00:00:00.0");
    EXPECT_EQ(laneNames(t), (QStringList{"Everyone", "Ann", "Bo"}));
    // Two seconds of each track in steps of a tenth; the mix of two tones
    // of 3000 peaks near 6000 / 32768.
    for (const LaneEntry &lane : t->findChild<RecordingLanes *>()->picture().lanes)
        EXPECT_NEAR(double(lane.levels->size()), 20, 1) << lane.name.toStdString();
    EXPECT_NEAR(t->findChild<RecordingLanes *>()->picture().lanes[1].levels->at(5), 3000 / 32768.0, 0.01);
    EXPECT_NEAR(t->findChild<RecordingLanes *>()->picture().lanes[0].levels->at(5), 6000 / 32768.0, 0.02);
    EXPECT_EQ(t->findChild<RecordingLanes *>()->picture().markers, std::vector<double>{0.25});
    // Marking and stopping belong to a running take, so a reopened recording has neither button.
    EXPECT_FALSE(buttonOf(t, "recording-mark"));
    EXPECT_FALSE(buttonOf(t, "recording-stop"));
    QTest::mouseClick(buttonOf(t, "recording-plain"), Qt::LeftButton);
    EXPECT_TRUE(plain);

    // A tap on the lanes seeks there: 24 px/s from the start, 36 px in is 1.5 s.
    t->tapLanes(36);
    settle();
    // Positions count samples: 1.5 s × 48000 = 72000.
    EXPECT_EQ(playback.position(), 72000);
    EXPECT_EQ(labelOf(t, "recording-timecode"), "00:00:01.5");
    EXPECT_DOUBLE_EQ(t->findChild<RecordingLanes *>()->picture().playhead, 1.5);
    QTest::mouseClick(buttonOf(t, "recording-play"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(playback.playing());
    EXPECT_EQ(buttonOf(t, "recording-play")->accessibleName(), "Pause");
    // Paused again so that the position doesn't run on during the mix steps.
    playback.pause();

    // Bo's lane silenced, then the mix saved as a new recording.
    playback.setMuted("2", true);
    settle();
    EXPECT_TRUE(t->findChild<RecordingLanes *>()->picture().lanes[2].out);
    QTest::mouseClick(buttonOf(t, "recording-save-mix"), Qt::LeftButton);
    // True straight after the click; the save itself finishes during the wait below.
    EXPECT_TRUE(t->saving());
    ASSERT_TRUE(pumpUntil([&] { return !t->saving(); }, 60000));
    settle();
    EXPECT_EQ(world.lastToast(), "Saved as a new recording, mixed as it is now");
    // The new recording goes to the front of the kept list and carries the id of the one it was
    // mixed from.
    EXPECT_EQ(recorder.kept().front().from, std::optional<QString>("rec0c"));
    EXPECT_EQ(buttonOf(t, "recording-save-mix")->text(), "Save mix");
    playback.dispose();
}

} // namespace
} // namespace quorvel::recordings::console
