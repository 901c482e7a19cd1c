/*
 * Checks the recording console from its arithmetic up to its widgets: fader law, clock texts, zoom
 * and scrolling, mixed levels, painted lanes and the mixer's strips. The calculations are compared
 * with worked values, the lanes by reading pixels of a painted image, and the strips by sending
 * them mouse, key and accessibility input. PlainDesk joins these, as the level readings and the
 * mixer both work on its mix and meter. Where a strip must follow the desk, events are processed
 * before its text is read.
 */
#include "quorvel_screens/recordings/console_controls.h"
#include "quorvel_screens/recordings/console_lanes.h"
#include "quorvel_screens/recordings/console_mixer.h"
#include "quorvel_screens/recordings/console_model.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_base/words.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings::console {
namespace {

namespace rec = stelvane::voice::record;

TEST(ConsoleFader, LawAndWords)
{
    // In decibels the places lie on two straight lines that meet at 0.75, which is 0 dB. Below it
    // a full travel would be 56 dB, so 0.5 gives -0.25 × 56 = -14. Above it the slope is about 24,
    // so 0.875 gives +3. Places up to 0.01 are silent.
    const struct {
        double place, gain;
        const char *words;
    } points[] = {
        {0.0, 0, "off"},       {0.01, 0, "off"},        {0.0101, 0.0085, "-41"}, {0.25, 0.0398, "-28"},
        {0.5, 0.1995, "-14"},  {0.6, 0.3802, "-8.4"},   {0.75, 1, "0.0"},        {0.875, 1.4142, "+3.0"},
        {1.0, 2, "+6.0"},
    };
    for (const auto &pt : points) {
        EXPECT_NEAR(gainAt(pt.place), pt.gain, 0.0005) << pt.place;
        EXPECT_EQ(gainWords(gainAt(pt.place)).toStdString(), pt.words) << pt.place;
        // Silence can't be turned back into its place: 0 and 0.01 share the gain 0, and placeOf(0)
        // gives 0.
        if (pt.gain > 0) {
            EXPECT_NEAR(placeOf(gainAt(pt.place)), pt.place, 1e-9) << pt.place;
        }
    }
    // The top gain is 2, and 20 × log10(2) is 6.0206.
    EXPECT_NEAR(topDb(), 6.0206, 0.0001);
    EXPECT_DOUBLE_EQ(placeOf(0), 0);
    EXPECT_DOUBLE_EQ(placeOf(0.001), 0.01); // below the travel
    EXPECT_EQ(gainWords(0.001), "-60");
    // Gains over the top of the fader stay at its end.
    EXPECT_DOUBLE_EQ(placeOf(4), 1);
    // 1.004 is about +0.03 dB. It rounds to zero and then carries no plus sign.
    EXPECT_EQ(gainWords(1.004), "0.0");
}

TEST(ConsoleClocks, TimecodeShortAndRuler)
{
    // Times are in microseconds and are cut, not rounded: 249,999,999 is still 4:09.9. The short
    // form shows hours only when there are some.
    const std::tuple<qint64, const char *, const char *> times[] = {
        {0, "00:00:00.0", "00:00"},
        {65'370'000, "00:01:05.3", "01:05"},
        {249'999'999, "00:04:09.9", "04:09"},
        {3'723'000'000, "01:02:03.0", "1:02:03"},
        {36'000'000'000, "10:00:00.0", "10:00:00"},
    };
    for (const auto &[us, code, brief] : times) {
        EXPECT_EQ(timecode(us).toStdString(), code);
        EXPECT_EQ(shortTime(us).toStdString(), brief);
    }
    EXPECT_EQ(minuteSeconds(5), "0:05");
    // Minutes are not carried into hours here: 4500 s is 75:00.
    EXPECT_EQ(minuteSeconds(4500), "75:00");

    // Each row is pixels per second, then the seconds between labels and between ticks. At 24 px a
    // label every 5 s falls 120 px apart. From 2 to 1.9 the labels stay at 30 s while the ticks
    // widen from 5 to 10.
    const std::tuple<double, int, int> rulers[] = {{24, 5, 1}, {4, 15, 5}, {160, 1, 1}, {6, 10, 1}, {2, 30, 5}, {1.9, 30, 10}, {0.04, 1200, 10}};
    for (const auto &[px, label, tick] : rulers) {
        EXPECT_EQ(labelEvery(px), label) << px;
        EXPECT_EQ(tickEvery(px), tick) << px;
    }
}

TEST(ConsoleZoomAndWindow, StepsAndEdges)
{
    std::vector<double> in, out;
    double a = kStartPxPerSec, b = kStartPxPerSec;
    for (int i = 0; i < 6; ++i) {
        // Each step multiplies or divides by 1.5 from 24 and is held between 4 and 160. The fifth
        // step in would be 182.25 and stops at 160, and the fifth out would be 3.16 and stops at
        // 4.
        in.push_back(a = zoomIn(a));
        out.push_back(b = zoomOut(b));
    }
    const std::vector<double> upward = {36, 54, 81, 121.5, 160, 160};
    const std::vector<double> downward = {16, 10.6667, 7.1111, 4.7407, 4, 4};
    for (size_t i = 0; i < upward.size(); ++i) {
        EXPECT_NEAR(in[i], upward[i], 0.001);
        EXPECT_NEAR(out[i], downward[i], 0.001);
    }
    // Live: the present moment at the right edge, scrolled back no further than the start.
    EXPECT_DOUBLE_EQ(liveLeft(100, 40, 0), 60);
    // The left edge is the length less the window less the scroll: 100 - 40 - 25 = 35.
    EXPECT_DOUBLE_EQ(liveLeft(100, 40, 25), 35);
    EXPECT_DOUBLE_EQ(liveLeft(100, 40, 500), 0);
    // A take shorter than the window starts at 0 and not at a negative time.
    EXPECT_DOUBLE_EQ(liveLeft(10, 40, 5), 0);
    // Reopened: past 92 % the view jumps to put the playhead at 10 %.
    EXPECT_DOUBLE_EQ(followedStart(0, 36, 40, 300, true), 0);
    // 92 % of 40 is 36.8, so 36 above stays and 37 jumps to 37 - 4 = 33.
    EXPECT_DOUBLE_EQ(followedStart(0, 37, 40, 300, true), 33);
    // A playhead left of the window is fetched back the same way: 10 - 4 = 6.
    EXPECT_DOUBLE_EQ(followedStart(50, 10, 40, 300, true), 6);
    EXPECT_DOUBLE_EQ(followedStart(50, 10, 40, 300, false), 50);
    // Even without following, the window may not run past the end: 300 - 40 = 260.
    EXPECT_DOUBLE_EQ(followedStart(290, 295, 40, 300, false), 260);
}

// A desk over a plain mix and meter, for the readings.
class PlainDesk : public rec::RecordingDesk {
public:
    std::vector<rec::DeskTrack> list;
    rec::RecordingMix m;
    rec::RecordingMeter me;
    std::vector<rec::DeskTrack> tracks() const override { return list; }
    std::vector<double> markers() const override { return {}; }
    rec::RecordingMix &mix() override { return m; }
    rec::RecordingMeter &meter() override { return me; }
    // Changes made through the desk are placed at sample 0, so they hold for the whole take. A
    // test that needs a later moment calls the mix directly.
    void setFader(const QString &key, double gain) override { m.setFader(key, 0, gain); }
    void setMuted(const QString &key, bool on) override { m.setMuted(key, on, 0, keys()); }
    void setSolo(const QString &key, bool on) override { m.setSolo(key, on, 0, keys()); }
    QStringList keys() const
    {
        QStringList k;
        for (const auto &t : list)
            k << t.key;
        return k;
    }
};

TEST(ConsoleLevels, MixedLaneLiveAndReopened)
{
    PlainDesk desk;
    desk.list = {{"me", true, "Me"}, {"p1", true, "Ana"}, {"p2", false, "Ben"}};
    desk.me.add("me", std::vector<double>(20, 0.7), {0.5, 0.4});
    desk.me.add("p1", std::vector<double>(20, 0.7), {0.5, 0.3});
    // Ten steps against the others' twenty, so this track adds nothing from step 10 on. It is also
    // marked as no longer present.
    desk.me.add("p2", std::vector<double>(10, 0.1), {0.9, 0.9});
    MixedLevels live;
    EXPECT_DOUBLE_EQ(live.update(desk.me, desk.m, true)[0], 1.0); // 0.7 + 0.7 + 0.1, capped
    // Muted at step 10 (sample 48,000): the live mix keeps "p1" before it.
    desk.m.setMuted("p1", true, 48'000, desk.keys());
    const std::vector<double> afterLive = live.update(desk.me, desk.m, true);
    ASSERT_EQ(afterLive.size(), 20u);
    EXPECT_DOUBLE_EQ(afterLive[9], 1.0);
    // At step 10 "p1" is muted and "p2" has ended, which leaves 0.7 from "me".
    EXPECT_DOUBLE_EQ(afterLive[10], 0.7);
    MixedLevels reopened;
    const std::vector<double> now = reopened.update(desk.me, desk.m, false);
    // Reopened, the present mute counts for the whole take, so even step 0 loses "p1": 0.7 + 0.1 =
    // 0.8.
    EXPECT_NEAR(now[0], 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(now[15], 0.7);
    // The cache grows with the take.
    desk.me.add("me", std::vector<double>(5, 0.2), {0.5, 0.4});
    EXPECT_EQ(reopened.update(desk.me, desk.m, false).size(), 25u);

    EXPECT_EQ(trackNow(desk, "p1", true), (Reading{0, 0})) << "muted";
    EXPECT_EQ(trackNow(desk, "p2", false), (Reading{0, 0})) << "left";
    EXPECT_EQ(trackNow(desk, "nobody", true), (Reading{0, 0}));
    desk.m.setFader("me", 0, 2);
    // A gain of 2 doubles both readings: 0.5 to 1.0 and 0.4 to 0.8.
    EXPECT_EQ(trackNow(desk, "me", true), (Reading{1.0, 0.8}));
    // Only "me" is heard. "p1" is muted, and "p2" has left, although the meter still holds its
    // loud 0.9.
    const Reading mixed = mixNow(desk);
    EXPECT_DOUBLE_EQ(mixed.peak, 1.0);
    EXPECT_NEAR(mixed.rms, 0.8, 1e-12);
    EXPECT_EQ(trackNow(desk, mixKey(), true), mixed);
}

TEST(ConsoleLanes, WhatIsPainted)
{
    LanesPicture pic;
    pic.ruler = 20;
    pic.lane = 40;
    pic.pxPerSec = 40; // 4 px a step: one bar each
    pic.lanes = {LaneEntry{Qt::white, std::make_shared<std::vector<double>>(100, 0.0), "Everyone", false},
                 LaneEntry{Qt::white, nullptr, "Nobody", false}};
    pic.markers = {-0.15}; // 6 px before the edge: its flag still shows
    // 10 s at 40 px lies at 400, beyond the 200 px canvas, so the red line can't touch the pixels
    // read below.
    pic.playhead = 10;
    QImage canvas(200, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        // The painter has its own scope so that it has finished with the image before pixels are
        // read.
        QPainter p(&canvas);
        paintLanes(p, QSizeF(200, 100), pic);
    }
    const QRgb lanesGround = Palette::lanes().rgb();
    // The silent lane: a bar 1.5 px high around the centre line, not more.
    const int top = 20 + 3 + 13, k = (40 - 20) / 2, y0 = top + k;
    // With top at 36 and half a bar's room of 10, the centre y0 is 46, and at 40 px a second x =
    // 42 lies just after 1.0 s.
    const int x = 42; // inside the step from 1.0 s
    EXPECT_NE(canvas.pixel(x, y0), canvas.pixel(x, y0 - 3)) << "a bar at the centre";
    EXPECT_EQ(canvas.pixel(x, y0 - 3), canvas.pixel(x, y0 - 5)) << "no more than its least height";
    // The lane without levels is not drawn: only the ground.
    EXPECT_EQ(canvas.pixel(100, 20 + 40 + 20), lanesGround);
    // The marker's flag at the left edge, and the red playhead off the window.
    const QRgb flag = canvas.pixel(0, 5); // yellow, its edge smoothed
    EXPECT_GE(qRed(flag), 0xf0);
    EXPECT_NEAR(qGreen(flag), 0xd6, 8);
    EXPECT_LE(qBlue(flag), 0x20);
}

// Steps narrower than 2 px: one bar a pixel column, as high as the loudest
// step under it, at 1x and at 2x.
TEST(ConsoleLanes, NarrowStepsMakeOneBarAColumnAtEveryScale)
{
    LanesPicture pic;
    pic.ruler = 20;
    pic.lane = 60;
    // A step is 0.1 s, so it is 0.4 px wide here.
    pic.pxPerSec = 4; // 2.5 steps a column
    auto levels = std::make_shared<std::vector<double>>();
    // The levels run 0, 0.7, 0.4, 0.1, 0.8 and so on, so neighbours differ and a bar taken from
    // the wrong steps comes out at another height.
    for (int i = 0; i < 400; ++i)
        levels->push_back((i * 7 % 10) / 10.0);
    pic.lanes = {LaneEntry{Qt::white, levels, "Everyone", false}};
    pic.playhead = 1000; // out of sight
    const double y0 = 20 + 3 + 13 + 20, most = 18;
    for (const int scale : {1, 2}) {
        QImage canvas(200 * scale, 100 * scale, QImage::Format_ARGB32);
        // The ratio lets the lanes be painted in the same 200 by 100 units at both scales, while
        // pixels are read in device units.
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            paintLanes(p, QSizeF(200, 100), pic);
        }
        for (int c = 1; c < 100; ++c) { // the rounded corner aside
            double level = 0;
            // Every step that touches the column counts, even in part. Column 1 covers 2.5 to 5,
            // so steps 2, 3 and 4, with 0.4, 0.1 and 0.8, and the loudest is 0.8.
            for (int i = int(std::floor(c * 2.5)); i < int(std::ceil((c + 1) * 2.5)); ++i)
                level = std::max(level, (*levels)[size_t(i)]);
            const double h = std::max(0.75, std::sqrt(level) * most);
            // For the level 0.8 the half height is sqrt(0.8) × 18 = 16.1 around 56. At 1x that is
            // rows 40 up to 72, so 32 pixels, and at 2x it is 64. A bar is at least one pixel
            // high.
            const long from = std::lround(scale * (y0 - h)), to = std::max(from + 1, std::lround(scale * (y0 + h)));
            // At 2x one column is two device pixels wide, and both must match.
            for (long x = std::lround(scale * c); x < std::lround(scale * (c + 1)); ++x) {
                int white = 0, first = -1;
                // Only pure white counts, so a bar with smoothed edges would come out too short.
                for (int y = 0; y < canvas.height(); ++y)
                    if (canvas.pixel(int(x), y) == 0xffffffffu) {
                        white += 1;
                        first = first < 0 ? y : first;
                    }
                EXPECT_EQ(white, to - from) << "scale " << scale << " column " << c;
                EXPECT_EQ(first, from) << "scale " << scale << " column " << c;
            }
        }
    }
}

TEST(ConsoleFader, PointerAndKeys)
{
    std::vector<double> told;
    MixFader fader(1, [&](double g) { told.push_back(g); }, "Ana in the mix", Qt::white);
    fader.resize(30, 222); // a travel of 200
    ASSERT_DOUBLE_EQ(fader.travel(), 200);
    // Bottom, top, and near the 0 dB mark (y = 11 + 200 × 0.25 = 61).
    QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(15, 221));
    QTest::mouseMove(&fader, QPoint(15, 5));
    // y = 64 is the place 1 - 53 / 200 = 0.735, close enough to 0.75 to be caught by the 0 dB
    // mark.
    QTest::mouseMove(&fader, QPoint(15, 64));
    QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(15, 64));
    // At least three, since the release at the same spot may report once more. The last value is
    // therefore read with back().
    ASSERT_GE(told.size(), 3u);
    EXPECT_DOUBLE_EQ(told[0], 0);
    EXPECT_DOUBLE_EQ(told[1], 2);
    EXPECT_DOUBLE_EQ(told.back(), 1) << "snapped to 0 dB";
    EXPECT_FALSE(fader.held());
    EXPECT_EQ(gainWords(fader.gainAtY(11 + 200 * 0.5)), "-14");
    // Keys nudge without the snap; a double click gives 0 dB back.
    QTest::keyClick(&fader, Qt::Key_Down);
    // One key step is 0.04 of the travel: 0.75 - 0.04 = 0.71.
    EXPECT_NEAR(told.back(), gainAt(0.71), 1e-9);
    QTest::mouseDClick(&fader, Qt::LeftButton, {}, QPoint(15, 150));
    EXPECT_DOUBLE_EQ(told.back(), 1);
    EXPECT_EQ(fader.accessibleDescription(), "0.0 decibels");
}

TEST(ConsoleMixer, StripsFollowTheDesk)
{
    // The width is shared among the strips and held between 84 and 120: 1600 / 2 is cut to 120,
    // 400 / 8 = 50 is raised to 84, and 500 / 5 = 100 stands.
    EXPECT_EQ(MixerView::stripWidth(1600, 2), 120);
    EXPECT_EQ(MixerView::stripWidth(400, 8), 84);
    EXPECT_EQ(MixerView::stripWidth(500, 5), 100);

    PlainDesk desk;
    desk.list = {{"me", true, "Me"}, {"p1", true, "Ana"}, {"p2", false, "Ben"}};
    MixerView view(desk, nullptr);
    view.resize(600, 400);
    view.show();
    auto label = [&](const QString &name) {
        auto *l = view.findChild<QLabel *>(name);
        return l ? l->text() : QString("<none>");
    };
    EXPECT_EQ(label("recording-gain-*mix"), "-∞");
    // The mix's readout follows the meter: a peak of 0.5 is -6 dB.
    desk.me.add("me", {}, {0.5, 0.3});
    // The reading is added first and then published, and the events run after it let the view take
    // it up.
    desk.me.publish();
    QCoreApplication::processEvents();
    EXPECT_EQ(label("recording-gain-*mix"), "-6");
    EXPECT_FALSE(view.findChild<MixFader *>("recording-fader-*mix"));
    // Solo Ana from her strip: the others are out, their faders stay.
    auto *solo = view.findChild<StripButton *>("recording-solo-p1");
    ASSERT_TRUE(solo);
    EXPECT_EQ(solo->accessibleName(), "Solo Ana in the mix");
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_TRUE(desk.m.soloed("p1"));
    // The solo silences "me" in the mix, but its readout below still says 0.0, because a strip
    // shows where its fader stands and not what is heard.
    EXPECT_DOUBLE_EQ(desk.m.gain("me"), 0);
    QTest::qWait(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<StripButton *>("recording-solo-p1")->accessibleName(), "Stop soloing Ana");
    EXPECT_EQ(label("recording-gain-me"), "0.0");
    desk.setFader("me", 0.5);
    QCoreApplication::processEvents();
    // A strip's fader readout has one decimal, where the mix's meter above reads a plain -6.
    EXPECT_EQ(label("recording-gain-me"), "-6.0");
}

// The strip's fader and buttons show their ring only for focus from the
// keyboard; a touch on a strip button is felt.
TEST(ConsoleMixer, RingsOnlyFromTheKeyboardAndFeltButtons)
{
    PlainDesk desk;
    desk.list = {{"p1", true, "Ana"}};
    MixerView view(desk, nullptr);
    view.resize(600, 400);
    view.show();
    view.activateWindow();
    // Widgets get keyboard focus only in an active window, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto *fader = view.findChild<MixFader *>("recording-fader-p1");
    auto *mute = view.findChild<StripButton *>("recording-mute-p1");
    ASSERT_TRUE(fader && mute);
    EXPECT_EQ(brisomar::hapticMarkAt(mute).kind, brisomar::HapticKind::light);
    // A press gives focus without the ring.
    QTest::mouseClick(fader, Qt::LeftButton, {}, QPoint(15, 60));
    // Focus is asserted first, because a missing ring means nothing on a widget that isn't
    // focused.
    ASSERT_TRUE(fader->hasFocus());
    EXPECT_FALSE(fader->ringShown());
    mute->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(mute->hasFocus());
    EXPECT_FALSE(mute->ringShown());
    // Tab brings the ring to whatever it reaches.
    bool ringed = false;
    // Where Tab starts and which widgets it passes are left open: within eight presses some fader
    // or strip button must show its ring.
    for (int i = 0; i < 8 && !ringed; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        if (auto *f = qobject_cast<MixFader *>(QApplication::focusWidget()))
            ringed = f->ringShown();
        else if (auto *b = qobject_cast<StripButton *>(QApplication::focusWidget()))
            ringed = b->ringShown();
    }
    EXPECT_TRUE(ringed) << "Tab never reached a fader or a strip button with its ring";
}

// The mix strip's caption goes through the words table, and each strip's
// colour bar has round corners over the strip's ground.
TEST(ConsoleMixer, TheOutCaptionIsTranslatedAndTheBarsAreRounded)
{
    // The translator is shared by the whole process. It is set before the view is built and taken
    // away right after showing, so later tests get the plain words while these labels keep their
    // text.
    stelvane::words::setTranslator([](const QString &text) { return text == QLatin1String("OUT") ? QStringLiteral("SORTIE") : text; });
    PlainDesk desk;
    desk.list = {{"p1", true, "Ana"}};
    MixerView view(desk, nullptr);
    view.resize(600, 400);
    view.show();
    stelvane::words::setTranslator({});
    const QList<QLabel *> labels = view.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel *l) { return l->text() == QLatin1String("SORTIE"); }));
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const QLabel *l) { return l->text() == QLatin1String("OUT"); }));

    auto *strip = view.findChild<QWidget *>(QStringLiteral("recording-strip-p1"));
    ASSERT_TRUE(strip);
    QWidget *bar = nullptr;
    for (QWidget *w : strip->findChildren<QWidget *>())
        if (w->objectName() == QLatin1String("recording-strip-bar"))
            bar = w;
    ASSERT_TRUE(bar);
    // The bar must be wide enough for its corners to be told from its middle.
    ASSERT_GE(bar->width(), 8);
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = shot.devicePixelRatio();
    // The middle is worked out from widget units and scaled by the ratio, whereas the corners
    // below come from the image's own size in device pixels.
    const QColor middle = shot.pixelColor(int(bar->width() / 2 * dpr), int(bar->height() / 2 * dpr));
    for (const QPoint corner : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                                QPoint(shot.width() - 1, shot.height() - 1)})
        EXPECT_NE(shot.pixelColor(corner), middle) << corner.x() << "," << corner.y();
}

// Assistive tools meet a strip's fader as a slider: its name, its gain in
// words, and steps up and down that move the desk's fader.
TEST(ConsoleMixer, AFaderIsASliderToAssistiveTools)
{
    PlainDesk desk;
    desk.list = {{"p1", true, "Ana"}};
    MixerView view(desk, nullptr);
    view.resize(600, 400);
    view.show();
    // The interface is asked for afresh each time, by the fader's name, in case the strip has been
    // rebuilt since.
    auto slider = [&] {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(view.findChild<MixFader *>("recording-fader-p1"));
        return a;
    };
    QAccessibleInterface *a = slider();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    EXPECT_EQ(a->text(QAccessible::Name), "Ana in the mix");
    EXPECT_EQ(a->text(QAccessible::Value), "0.0 decibels");
    ASSERT_TRUE(a->valueInterface());
    // The numeric value is the gain, so 0 dB is 1, and not the fader's place of 0.75.
    EXPECT_DOUBLE_EQ(a->valueInterface()->currentValue().toDouble(), 1);
    ASSERT_TRUE(a->actionInterface());
    const QStringList actions = a->actionInterface()->actionNames();
    ASSERT_TRUE(actions.contains(QAccessibleActionInterface::increaseAction()));
    ASSERT_TRUE(actions.contains(QAccessibleActionInterface::decreaseAction()));
    // Steps of 0.04 of the travel, with no snap at 0 dB.
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    // Reading the desk's mix, not the widget, shows that the step went all the way through.
    EXPECT_NEAR(desk.m.fader("p1"), gainAt(0.71), 1e-9);
    QCoreApplication::processEvents();
    a = slider();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Value), gainWords(gainAt(0.71)) + " decibels");
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // The expected value repeats the path of a step: gain to place, 0.04 more, held within the
    // travel, then back to gain. From 0.71 that is 0.75 again.
    EXPECT_NEAR(desk.m.fader("p1"), gainAt(std::clamp(placeOf(gainAt(0.71)) + 0.04, 0.0, 1.0)), 1e-9);
}

} // namespace
} // namespace quorvel::recordings::console
