/*
 * Drives the recording console without a running take: the bar at two widths, the track header's
 * pixels, zoom and the mixer switch, and the two drawers. The first tests open a bare timeline
 * over an idle recorder and look its parts up by object name, since the bar is rebuilt as its
 * state changes. The drawer tests go through a sheet world instead, where the view on top tells
 * whether a drawer is still open. The mixer drawer runs on a fake clock, the playback drawer in
 * real time.
 */
#include "quorvel_screens/recordings/console_lanes.h"
#include "quorvel_screens/recordings/console_timeline.h"
#include "quorvel_screens/recordings/recording_drawers.h"

#include "brisomar/src/components/progress.h"
#include "quorvel_screens/tests/circles/sheet_world.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "stelvane_base/clock.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::recordings::console {
namespace {

QString labelText(QWidget *in, const char *name)
{
    auto *l = in->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString("<none>");
}

// Collects accessible names in the order of the widget tree, so the comparison checks the order of
// the buttons as well. Hidden ones are skipped, which also needs the window itself to be shown.
QStringList hintsOf(QWidget *in)
{
    QStringList out;
    for (auto *b : in->findChildren<QAbstractButton *>())
        if (b->isVisible())
            out << b->accessibleName();
    return out;
}

struct ConsoleCase : ::testing::Test {
    QTemporaryDir dir;
    CallRecorder recorder;
    void SetUp() override { recorder.setFolder(dir.path()); }
    // Returns a timeline without a parent, which the caller must own; the tests put it in a
    // unique_ptr. It is shown at its size and given a turn of the loop before the rebuild, so the
    // bar is built for the width it really has.
    RecordingTimeline *open(int width)
    {
        TimelineSetup s;
        s.recorder = &recorder;
        auto *t = new RecordingTimeline(s);
        t->resize(width, 400);
        t->show();
        QCoreApplication::processEvents();
        t->rebuild();
        QCoreApplication::processEvents(); // the new bar shows on the next turn
        return t;
    }
};

TEST_F(ConsoleCase, LiveBarWithoutATake)
{
    std::unique_ptr<RecordingTimeline> wide(open(900));
    EXPECT_EQ(labelText(wide.get(), "recording-timecode"), "00:00:00.0");
    EXPECT_EQ(wide->summary(), "0 tracks");
    QStringList hints = hintsOf(wide.get());
    EXPECT_EQ(hints, (QStringList{"Mark this moment", "Zoom out", "Zoom in", "Show the mixer", "Stop recording", "Close the mixer"}));
    // The text is looked for among all visible labels, since it isn't looked up by a name here.
    bool rec = false;
    for (auto *l : wide->findChildren<QLabel *>())
        rec = rec || (l->isVisible() && l->text() == "REC");
    EXPECT_TRUE(rec);
    // Just below 34rem: no "REC", the short time, no visible label on the switch.
    std::unique_ptr<RecordingTimeline> narrow(open(543));
    EXPECT_EQ(labelText(narrow.get(), "recording-timecode"), "00:00");
    for (auto *l : narrow->findChildren<QLabel *>())
        EXPECT_FALSE(l->isVisible() && l->text() == "REC");
    // The mixed track alone has a lane.
    auto *lanes = wide->findChild<RecordingLanes *>();
    ASSERT_TRUE(lanes);
    EXPECT_EQ(lanes->picture().lanes.size(), 1u);
    EXPECT_TRUE(wide->findChild<QWidget *>("recording-track-*mix"));
}

// A track header stands on its own ground and ends in a one-pixel rule, the
// lanes' divider beside it.
TEST_F(ConsoleCase, ATrackHeaderEndsInARule)
{
    std::unique_ptr<RecordingTimeline> t(open(900));
    QWidget *header = t->findChild<QWidget *>("recording-track-*mix");
    ASSERT_TRUE(header);
    const QImage drawn = header->grab().toImage();
    // The grabbed image is in device pixels. A header 40 high at a ratio of 2 has 80 rows, so its
    // last row is 79.
    const int bottom = int(header->height() * drawn.devicePixelRatio()) - 1;
    for (int x = 0; x < drawn.width(); x += 7)
        EXPECT_EQ(drawn.pixelColor(x, bottom).name().toStdString(), "#2e2e33") << "at " << x;
    // Just past the colour bar and its gap, above the rule: the header's ground.
    EXPECT_EQ(drawn.pixelColor(int(6 * drawn.devicePixelRatio()), 1).name().toStdString(), "#242428");
    EXPECT_EQ(drawn.pixelColor(int(6 * drawn.devicePixelRatio()), bottom - 1).name().toStdString(), "#242428");
}

TEST_F(ConsoleCase, ZoomStopsAtItsEndsAndTheSwitchHidesIt)
{
    std::unique_ptr<RecordingTimeline> t(open(900));
    // Looks the button up afresh for each press, because a rebuild may have replaced it. A failed
    // ASSERT leaves only this lambda, not the test.
    auto press = [&](const char *key) {
        auto *b = t->findChild<QAbstractButton *>(QString::fromLatin1(key));
        ASSERT_TRUE(b) << key;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    for (int i = 0; i < 6; ++i)
        press("recording-zoom-in");
    EXPECT_DOUBLE_EQ(t->pxPerSec(), 160);
    // Twelve presses cover the whole range from 160 down to 4 pixels a second, where it must stop.
    for (int i = 0; i < 12; ++i)
        press("recording-zoom-out");
    EXPECT_DOUBLE_EQ(t->pxPerSec(), 4);
    // The lanes must draw with the same zoom that the timeline reports.
    EXPECT_DOUBLE_EQ(t->findChild<RecordingLanes *>()->picture().pxPerSec, 4);
    press("recording-view");
    EXPECT_TRUE(t->mixerShown());
    // The mixer has no time axis to zoom, so the button is gone altogether rather than disabled.
    EXPECT_FALSE(t->findChild<QAbstractButton *>("recording-zoom-in"));
    EXPECT_EQ(t->findChild<QAbstractButton *>("recording-view")->accessibleName(), "Show the timeline");
    // Marking with no take says nothing and marks nothing.
    t->mark();
    EXPECT_TRUE(recorder.markers().empty());
}

TEST_F(ConsoleCase, MixerDrawerWithoutATakeClosesByItself)
{
    // Set up before the drawer opens, so the drawer's closing delay is measured on this clock.
    stelvane::FakeClock clock;
    SheetWorld w;
    stelvane::view::Route *route = showRecordingMixer(w.first, &recorder);
    ASSERT_TRUE(route);
    w.settle();
    ASSERT_TRUE(qobject_cast<RecordingMixerDrawer *>(w.top()));
    clock.advance(0);
    w.settle();
    // 850 ms is still short of the 900 ms delay; the 60 ms added below make 910 and pass it.
    clock.advance(850);
    w.settle();
    EXPECT_TRUE(qobject_cast<RecordingMixerDrawer *>(w.top())) << "still up before 900 ms";
    clock.advance(60);
    w.settle();
    EXPECT_EQ(w.top(), w.first);
}

TEST_F(ConsoleCase, PlaybackDrawerSaysWhyItCannotOpenAndLeaves)
{
    SheetWorld w;
    Recording r;
    r.id = "rec1";
    // Nothing writes this file, so opening it has to fail.
    r.path = dir.filePath("rec1.mp4");
    bool plained = false;
    showRecordingPlayback(w.first, &recorder, r, false, [&] { plained = true; });
    w.settle();
    auto *drawer = qobject_cast<RecordingPlaybackDrawer *>(w.top());
    ASSERT_TRUE(drawer);
    QElapsedTimer waited;
    waited.start();
    // Opening runs in real time, so this polls until the status changes, for 5 s at most; a drawer
    // stuck on "Opening" then fails the next check.
    while (labelText(drawer, "recording-playback-status").startsWith("Opening") && waited.elapsed() < 5000)
        QTest::qWait(20);
    // The file is gone: the reason, no bar, and both ways out still work.
    EXPECT_TRUE(labelText(drawer, "recording-playback-status").startsWith("This recording couldn't be opened"))
        << labelText(drawer, "recording-playback-status").toStdString();
    EXPECT_FALSE(drawer->findChild<brisomar::BrisomarProgressBar *>());
    QTest::mouseClick(drawer->findChild<QAbstractButton *>("recording-plain"), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(plained);
    // The way to the plain player also closes the drawer, leaving the first view on top.
    EXPECT_EQ(w.top(), w.first);
}

} // namespace
} // namespace quorvel::recordings::console
