/*
 * Drives the video page, its dock, sliders, track panel and problem view, mostly over a fake
 * engine that logs what it is asked and publishes whatever state a test gives it. A page finds its
 * settings and its engine factory in the scopes above it, so the fixtures build theme, app scope,
 * engine scope and page in that order. Tests then wait until playing has begun, send keys or
 * clicks, and compare the log, the geometry or the stored settings. Two tests use the real engine,
 * on a generated video and on random bytes.
 */
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/recordings/video_controls.h"
#include "quorvel_screens/recordings/video_screen.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/video/media_player_engine.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QLayout>
#include <QScrollArea>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::voice::video::MediaTrack;
using stelvane::voice::video::Micros;
using stelvane::voice::video::TrackKind;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;
using stelvane::voice::video::VideoNow;

// An engine the test steers: it records what the page asks of it.
class PlayerFake : public VideoEngine {
public:
    // Shared with the fixture, so the calls can still be read after the page and its engine are
    // destroyed.
    struct Log {
        QStringList calls;
        int made = 0;
    };
    explicit PlayerFake(std::shared_ptr<Log> log, VideoNow opened) : _log(std::move(log)), _opened(std::move(opened)) {}
    QCoro::Task<void> open(QString source) override
    {
        _log->calls << "open " + source;
        // The state handed to the constructor decides how opening ends: ready with tracks, or not
        // ready with an error.
        publish(_opened);
        co_return;
    }
    void play() override
    {
        _log->calls << "play";
        // Starts from the current state and changes one field, so the position and the tracks
        // survive the publish.
        VideoNow n = now();
        n.playing = true;
        publish(n);
    }
    void pause() override
    {
        _log->calls << "pause";
        VideoNow n = now();
        n.playing = false;
        publish(n);
    }
    void seek(Micros at) override
    {
        // Logged in milliseconds: a seek to 60,000,000 µs reads "seek 60000".
        _log->calls << QStringLiteral("seek %1").arg(at.count() / 1000);
        VideoNow n = now();
        n.position = at;
        publish(n);
    }
    // Volume and track choices are logged but not published, so the fake's state never confirms
    // them back to the page.
    void setVolume(double v) override { _log->calls << QStringLiteral("volume %1").arg(v); }
    void chooseAudio(const QString &id) override { _log->calls << "audio " + id; }
    void chooseSubtitle(const std::optional<QString> &id) override { _log->calls << "subtitle " + id.value_or("off"); }
    QCoro::Task<void> release() override
    {
        _log->calls << "release";
        co_return;
    }
    // Changes the state as if the engine had reported it, without adding to the logged calls.
    void set(VideoNow n) { publish(std::move(n)); }

private:
    std::shared_ptr<Log> _log;
    VideoNow _opened;
};

MediaTrack playerTrack(QString id, TrackKind kind, QString lang)
{
    return MediaTrack{std::move(id), kind, std::move(lang), std::nullopt};
}

// A minute long and standing at 0:04, so one ten-second skip back runs into the start. The tracks
// carry three-letter language codes, while the settings keep two-letter ones.
VideoNow readyVideo()
{
    VideoNow n;
    n.ready = true;
    n.duration = Micros(60'000'000);
    n.position = Micros(4'000'000);
    n.tracks.audio = {playerTrack("1", TrackKind::audio, "eng"), playerTrack("2", TrackKind::audio, "ger")};
    n.tracks.subtitles = {playerTrack("3", TrackKind::subtitle, "fre")};
    n.tracks.audioOn = "1";
    return n;
}

// Set "opened" and "textScale" before show(), which builds the page from them. The engine and the
// page are guarded pointers, since the widget tree owns the page and the engine is handed over to
// it; both turn null when their object goes.
struct PlayerPage : ::testing::Test {
    AppState settings;
    std::shared_ptr<PlayerFake::Log> log = std::make_shared<PlayerFake::Log>();
    VideoNow opened = readyVideo();
    QPointer<PlayerFake> engine;
    std::unique_ptr<brisomar::BrisomarTheme> root;
    QPointer<VideoScreen> page;
    QStringList ran; // programs the platform was asked to run
    double textScale = 1; // the app's text size over the page

    // Runs the deletions still waiting in the event queue, so they don't spill into the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    VideoScreen *show(VideoSource source, const QString &preset = {})
    {
        FilePlatformHost host;
        // Notes the program and its arguments and starts nothing. The bar between arguments shows
        // whether a path arrived whole.
        host.run = [this](QString program, QStringList args) -> QCoro::Task<void> {
            ran << program + "|" + args.join("|");
            co_return;
        };
        VideoEngines engines{[this] {
            // Counted when the page asks for an engine, before anything is opened, so zero means
            // that none was ever wanted.
            ++log->made;
            auto e = std::make_unique<PlayerFake>(log, opened);
            // The plain pointer is kept before ownership moves to the caller; afterwards the test
            // could no longer reach the engine.
            engine = e.get();
            return std::unique_ptr<VideoEngine>(std::move(e));
        }};
        brisomar::TokenAttrs attrs{{"theme", "light"}};
        if (!preset.isEmpty())
            attrs.insert("theme-preset", preset);
        root = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), attrs);
        auto *app = new AppScope(&settings);
        auto *scope = new stelvane::view::Scope<VideoEngines>(engines);
        page = new VideoScreen(std::move(source), host);
        // The page goes under the engine scope and that under the app scope before anything is
        // shown, so both can be found above it.
        scope->setContent(page);
        app->setContent(scope);
        root->setContent(app);
        if (textScale != 1)
            stelvane::view::setTextScale(root.get(), textScale);
        root->resize(900, 600);
        root->show();
        return page;
    }
    void key(int k, bool repeat = false)
    {
        // Sent straight to the page, so neither the focus nor an active window matters.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(page, &e);
    }
    bool started()
    {
        // Waits for the page's own first "play" as well as for readiness. After that, the last
        // logged call belongs to what the test does next.
        return pumpUntil([&] {
            stelvane::view::pumpFrames();
            return engine && engine->now().ready && log->calls.contains("play");
        });
    }
};

// A fake whose picture is one colour once it has one; counts the asks.
class PaintedFake : public PlayerFake {
public:
    using PlayerFake::PlayerFake;
    QImage render(QSize size) override
    {
        // An ask counts even when there is no picture yet; the empty image then stands for "no
        // frame".
        ++asks;
        asked = size;
        if (!painted)
            return {};
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
    bool painted = false;
    int asks = 0;
    QSize asked;
};

// The page's picture asks the engine for frames at its size in device
// pixels, stays black while there is none, repaints on each new frame, and
// tells the engine whether it is shown.
TEST(VideoPictureView, DrawsTheEnginesFramesAndSaysWhenItIsShown)
{
    PaintedFake engine(std::make_shared<PlayerFake::Log>(), VideoNow{});
    EXPECT_FALSE(engine.shown());
    QWidget host;
    host.resize(200, 100);
    auto *picture = new VideoPicture(&engine, &host);
    picture->setGeometry(host.rect());
    EXPECT_EQ(picture->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // The picture exists but its host is still hidden, so the engine must not count as shown.
    EXPECT_FALSE(engine.shown());
    host.show();
    EXPECT_TRUE(engine.shown());

    const QImage none = picture->grab().toImage();
    EXPECT_EQ(none.pixel(100, 50), qRgb(0, 0, 0));
    // Device pixels: a 200 by 100 picture on a screen of ratio 2 asks for 400 by 200.
    EXPECT_EQ(engine.asked, (QSizeF(picture->size()) * picture->devicePixelRatioF()).toSize());

    // Without this wait, the window's first paint could pass for the repaint that frameReady
    // should cause below.
    ASSERT_TRUE(pumpUntil([&] { return engine.asks > 1; }, 5'000)); // the shown page's own paint
    engine.painted = true;
    const int before = engine.asks;
    Q_EMIT engine.frameReady();
    EXPECT_TRUE(pumpUntil([&] { return engine.asks > before; }, 5'000));
    EXPECT_EQ(picture->grab().toImage().pixel(100, 50), qRgb(255, 0, 0));

    host.hide();
    EXPECT_FALSE(engine.shown());
    host.show();
    // Deleted while its host is visible, so no hide comes first: the picture has to report on its
    // way out.
    delete picture;
    EXPECT_FALSE(engine.shown());
}

TEST(VideoClock, Table)
{
    const struct {
        qint64 secs;
        const char *text;
    } cases[] = {{0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {75 * 60 + 5, "1:15:05"}};
    // Almost a full second is added to each time, because the clock cuts down and doesn't round:
    // 3599.999999 s still reads 59:59.
    for (const auto &c : cases)
        EXPECT_EQ(clockText(Micros(c.secs * 1'000'000 + 999'999)), c.text) << c.secs;
}

TEST(VideoSlider, KnobEndsAndTapsAndDrags)
{
    // The left edge is width times value less half the knob, and the value is held to 1: 1.5 with
    // a 16 px knob gives 200 - 8 = 192.
    EXPECT_EQ(VideoTrackSlider::knobLeft(200, 0, 12), -6);   // centre on the left end
    EXPECT_EQ(VideoTrackSlider::knobLeft(200, 1, 12), 194);  // centre on the right end
    EXPECT_EQ(VideoTrackSlider::knobLeft(200, 1.5, 16), 192);

    VideoTrackSlider s(QStringLiteral("Where the video is"));
    s.resize(200, 36);
    QStringList heard;
    s.onChange = [&](double v) { heard << QStringLiteral("change %1").arg(v); };
    s.onChangeEnd = [&](double v) { heard << QStringLiteral("end %1").arg(v); };
    // That leaves a rail of 180 px, so a tap at 55 is (55 - 10) / 180 = 0.25. A tap reports an end
    // and no change.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(55, 18)); // the rail starts 10 px in
    EXPECT_EQ(heard, QStringList{"end 0.25"});
    heard.clear();
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 18));
    // (145 - 10) / 180 = 0.75; a move past the rail is held to 1. The press itself reports
    // nothing, and the release repeats the last value as the end.
    QTest::mouseMove(&s, QPoint(145, 18));
    QTest::mouseMove(&s, QPoint(400, 18)); // past the end
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(400, 18));
    EXPECT_EQ(heard, (QStringList{"change 0.75", "change 1", "end 1"}));
}

TEST(VideoSlider, TheRetroKnobStaysInsideAndTapsTakeTheWholeWidth)
{
    // This knob is 12 px wide and stays inside the well: half way is 0.5 × (200 - 12) = 94. Values
    // outside 0 to 1 are held to the ends, and a well narrower than the knob gives 0, not a
    // negative offset.
    const struct {
        double width, value, left;
    } knobs[] = {{200, 0, 0}, {200, 0.5, 94}, {200, 1, 188}, {200, 1.4, 188}, {200, -0.2, 0}, {8, 0.5, 0}};
    for (const auto &k : knobs)
        EXPECT_EQ(VideoTrackSlider::bevelKnobLeft(k.width, k.value), k.left) << k.width << " " << k.value;

    brisomar::BrisomarTheme root(brisomar::shippedSheet(), {{"theme", "light"}, {"theme-preset", "dialup"}});
    auto *s = new VideoTrackSlider(QStringLiteral("Volume"));
    root.setContent(s);
    root.resize(200, 36);
    root.show();
    stelvane::view::pumpFrames();
    QStringList heard;
    s->onChangeEnd = [&](double v) { heard << QStringLiteral("end %1").arg(v); };
    // The whole width counts here: 50 of 200 is 0.25.
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(50, 18)); // no inset for a knob in the retro well
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(0, 18));
    EXPECT_EQ(heard, (QStringList{"end 0.25", "end 0"}));
}

TEST(VideoLook, RetroColoursComeFromTheRetroPalette)
{
    brisomar::BrisomarTheme plain(brisomar::shippedSheet(), {{"theme", "light"}});
    brisomar::BrisomarTheme retro(brisomar::shippedSheet(), {{"theme", "light"}, {"theme-preset", "dialup"}});
    // Bare widgets are enough, as the look is read from the theme they are placed under.
    auto *a = new QWidget, *b = new QWidget;
    plain.setContent(a);
    retro.setContent(b);
    const DockLook normal = DockLook::of(a), bevel = DockLook::of(b);
    EXPECT_FALSE(normal.bevel);
    EXPECT_TRUE(bevel.bevel);
    // The wanted colours are taken from the theme's own tokens, so a change of palette doesn't
    // break the test.
    const brisomar::DialupColors c = brisomar::DialupColors::of(*retro.tokens());
    const std::pair<QColor, QColor> pairs[] = {{bevel.fill, c.chrome},       {bevel.ink, c.onChrome},   {bevel.softInk, c.onChrome},
                                               {bevel.strong, c.titlebar},   {bevel.onStrong, c.titlebarInk},
                                               {bevel.rail, c.paper},        {bevel.edge, c.bevelDark}, {bevel.text, c.ink},
                                               {bevel.softText, c.ink3}};
    for (const auto &[got, want] : pairs)
        EXPECT_EQ(got, want);
    const QColor paper = plain.tokens()->color("app-paper");
    EXPECT_EQ(normal.fill.rgb(), paper.rgb());
    // The dock is paper at nine tenths of its own opacity; the tolerance covers the rounding of a
    // stored alpha.
    EXPECT_NEAR(normal.fill.alphaF(), 0.9 * paper.alphaF(), 0.01);
    EXPECT_EQ(normal.text, normal.ink);
}

TEST_F(PlayerPage, TheRetroLookHasATitleBarAndAFullWidthDock)
{
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv"), .name = QStringLiteral("Holiday.mkv")}, "dialup");
    ASSERT_TRUE(started());
    stelvane::view::pumpFrames();
    auto *bar = page->titleBar();
    ASSERT_TRUE(bar);
    // The title bar replaces the floating back button and the name, which exist but stay hidden.
    EXPECT_FALSE(page->backButton()->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("video-name")->isVisible());
    bool titled = false;
    for (auto *l : bar->findChildren<QLabel *>())
        titled = titled || l->text() == "Holiday.mkv";
    EXPECT_TRUE(titled);
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->width(), 900);
    // The dock spans the width at the very bottom, without its own full screen button.
    VideoDock *dock = page->dock();
    EXPECT_EQ(dock->geometry().left(), 0);
    EXPECT_EQ(dock->width(), 900);
    // The page is 600 high and QRect::bottom() is the last row inside, hence 599.
    EXPECT_EQ(dock->geometry().bottom(), 599);
    EXPECT_FALSE(dock->fullScreenButton()->isVisible());
    EXPECT_TRUE(dock->muteButton()->bevelled());
    EXPECT_EQ(dock->muteButton()->size(), QSize(36, 32));
    // Full screen is the bar's tool; its label follows the state.
    auto *tool = bar->findChild<brisomar::BrisomarPressable *>("video-full-screen-tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->semanticLabel(), "Full screen");
    QTest::mouseClick(tool, Qt::LeftButton, {}, tool->rect().center());
    stelvane::view::pumpFrames();
    EXPECT_TRUE(page->fullScreen());
    // Looked up afresh, as the bar may have been rebuilt when the state changed.
    tool = page->titleBar()->findChild<brisomar::BrisomarPressable *>("video-full-screen-tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->semanticLabel(), "Leave full screen");
    // The track panel stands 2 from the edge, 72 above the dock line.
    page->toggleTracks();
    stelvane::view::pumpFrames();
    const QRect panel = page->trackPanel()->geometry();
    // The panel ends 8 px from the right edge; the extra 1 is there because right() and bottom()
    // name the last pixel inside.
    EXPECT_EQ(panel.right(), page->width() - 8 - 1); // full screen now: the screen's size
    EXPECT_EQ(panel.bottom(), page->height() - 72 - 1);
}

// Where the row has no room for it (narrow, large text) the seek slider
// takes a line of its own above the controls, and goes back when it has.
TEST_F(PlayerPage, ANarrowDockGivesTheSeekSliderALineOfItsOwn)
{
    // Has to be set before show(), which applies it to the root.
    textScale = 1.5;
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv"), .name = QStringLiteral("Holiday.mkv")});
    ASSERT_TRUE(started());
    VideoDock *dock = page->dock();
    VideoTrackSlider *seek = dock->seekSlider();
    QWidget *play = dock->playButton();
    // Centres may differ by one pixel, since parts of odd and even height round differently.
    const auto inRow = [&] { return std::abs(seek->geometry().center().y() - play->geometry().center().y()) <= 1; };
    EXPECT_FALSE(dock->stackedAt(dock->width()));
    EXPECT_TRUE(inRow());

    root->resize(420, 760);
    // The layout follows the resize over some frames, so the test waits for the geometry and
    // doesn't read it at once.
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return dock->width() < 420 && seek->geometry().bottom() < play->geometry().top();
    }));
    EXPECT_TRUE(dock->stackedAt(dock->width()));
    EXPECT_GT(seek->width(), dock->width() / 2);
    // The stacked form is taller, so the page has to give the dock the height that goes with its
    // present width.
    EXPECT_EQ(dock->height(), dock->heightForWidth(dock->width()));
    // Every part stands whole inside the dock; the clocks get their room.
    for (QWidget *part : dock->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (part->isVisible()) {
            EXPECT_TRUE(dock->rect().contains(part->geometry())) << part->metaObject()->className();
        }
    // Large text must not be cut off: each clock is at least as wide as its smallest hint.
    for (QLabel *clock : dock->findChildren<QLabel *>())
        EXPECT_GE(clock->width(), clock->minimumSizeHint().width()) << clock->text().toStdString();

    root->resize(900, 600);
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        // The width is part of the condition, so the row is checked at the new size and not at the
        // narrow one.
        return dock->width() > 420 && inRow();
    }));
    EXPECT_LT(play->geometry().right(), seek->geometry().left());
}

TEST_F(PlayerPage, KeysSkipAndSetTheVolume)
{
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    EXPECT_EQ(log->calls.value(0), "open /tmp/v.mkv");

    // Ten seconds back from 0:04 would be before the start, so the seek is held at 0.
    key(Qt::Key_Left); // at 0:04
    EXPECT_EQ(log->calls.last(), "seek 0");
    EXPECT_EQ(page->skipLabel(), QStringLiteral("\u221210 s"));
    // Ten seconds on from 0:55 would pass the end, so the seek stops at the duration of 60 s. An
    // arrow key goes on working while held.
    engine->set([&] { VideoNow n = engine->now(); n.position = Micros(55'000'000); return n; }());
    key(Qt::Key_Right, true); // held: repeats
    EXPECT_EQ(log->calls.last(), "seek 60000");

    page->toggleMute();
    EXPECT_TRUE(page->muted());
    // Up from mute counts from silence, so one step gives 0.1, and it also brings the sound back.
    key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(page->volume(), 0.1);
    EXPECT_FALSE(page->muted());
    page->setVolumeTo(0.12);
    key(Qt::Key_Down); // 0.02 becomes 0 and mutes
    EXPECT_EQ(page->volume(), 0);
    EXPECT_TRUE(page->muted());
    page->toggleMute(); // unmuting at 0 restores full volume
    EXPECT_EQ(page->volume(), 1);
    EXPECT_EQ(log->calls.last(), "volume 1");
    // Close to the top the volume snaps to full, as it snaps to 0 at the bottom.
    page->setVolumeTo(0.98);
    EXPECT_EQ(page->volume(), 1);

    const qsizetype before = log->calls.count("pause");
    key(Qt::Key_Space);
    key(Qt::Key_Space, true); // a held Space does nothing more
    EXPECT_EQ(log->calls.count("pause"), before + 1);
}

TEST_F(PlayerPage, EscapeClosesThePanelThenFullScreenThenThePage)
{
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    int left = 0;
    QObject::connect(page, &VideoScreen::leaving, page, [&] { ++left; });
    key(Qt::Key_F);
    // A held F must not switch back: if the repeat counted, full screen would already be off again
    // here.
    key(Qt::Key_F, true);
    EXPECT_TRUE(page->fullScreen());
    page->toggleTracks();
    EXPECT_TRUE(page->tracksOpen());
    // One Escape undoes one layer: first the panel, then full screen, and only then does the page
    // ask to leave.
    key(Qt::Key_Escape);
    EXPECT_FALSE(page->tracksOpen());
    EXPECT_TRUE(page->fullScreen());
    key(Qt::Key_Escape);
    EXPECT_FALSE(page->fullScreen());
    EXPECT_EQ(left, 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(left, 1);
}

TEST_F(PlayerPage, RememberedLanguagesApplyOnceAndChoicesAreStored)
{
    // Stored before the page opens. "de" has to find the track marked "ger" (id 2), and "fr" the
    // one marked "fre" (id 3).
    settings.set("video_audio_language", "de");
    settings.set("video_subtitle_language", "fr");
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    EXPECT_TRUE(log->calls.contains("audio 2"));
    EXPECT_TRUE(log->calls.contains("subtitle 3"));
    // The number of calls is kept so that a new German track can be shown to cause no further
    // request; a second match would override what the viewer chose since.
    const qsizetype asked = log->calls.size();
    VideoNow n = engine->now();
    n.tracks.audio << playerTrack("4", TrackKind::audio, "ger");
    engine->set(n); // later track changes are not matched again
    EXPECT_EQ(log->calls.size(), asked);

    page->chooseSubtitle(std::nullopt);
    // "Off" is stored as a word of its own, so it can be told from never having chosen, which
    // reads as empty.
    EXPECT_EQ(settings.choice("video_subtitle_language", ""), "off");
    page->chooseAudio(playerTrack("1", TrackKind::audio, "eng"));
    EXPECT_EQ(settings.choice("video_audio_language", ""), "en");
    EXPECT_FALSE(page->tracksOpen());
}

TEST_F(PlayerPage, FailuresShowTheProblemAndLog)
{
    // Stands before the page is shown, so that it catches what is logged during opening.
    stelvane::LogCapture logged;
    opened = VideoNow{};
    opened.error = QStringLiteral("unrecognized file format");
    show(VideoSource{.path = QStringLiteral("/tmp/junk.mp4")});
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return page->problem().has_value();
    }));
    // The viewer gets plain words; the engine's own message goes to the log.
    EXPECT_EQ(*page->problem(), "This video can't be played here.");
    EXPECT_EQ(page->problemDetail(), "This computer can't read what's inside it. Another app may.");
    EXPECT_TRUE(logged.contains(u"video: unrecognized file format"));
    EXPECT_TRUE(page->controlsShown());
}

TEST_F(PlayerPage, ALaterPathOfNoneNeverMakesAnEngine)
{
    // The path is asked for first, and an engine is made only once there is one. None is a problem
    // of its own, without the detail line.
    show(VideoSource{.pathLater = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return page->problem().has_value();
    }));
    EXPECT_EQ(*page->problem(), "This video couldn't be opened.");
    EXPECT_FALSE(page->problemDetail());
    EXPECT_EQ(log->made, 0);
}

// The page's own problem words are in the language in use.
TEST_F(PlayerPage, ItsProblemsAreTheWordTables)
{
    // While this lives, words from the table come back in ⟦ ⟧. Text that skipped the table would
    // show without the marks.
    const stelvane::testing::MarkedWords marked;
    opened = VideoNow{};
    opened.error = QStringLiteral("unrecognized file format");
    show(VideoSource{.path = QStringLiteral("/tmp/junk.mp4")});
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return page->problem().has_value();
    }));
    EXPECT_EQ(*page->problem(), "⟦This video can't be played here.⟧");
    EXPECT_EQ(page->problemDetail(), "⟦This computer can't read what's inside it. Another app may.⟧");
}

TEST_F(PlayerPage, OpenWithAnotherAppChecksThePathItOpens)
{
    QTemporaryDir dir;
    // A caller's harmless name over a file that runs code: not opened.
    const QString risky = dir.path() + "/clip.mp4 x.desktop";
    opened = VideoNow{};
    opened.error = QStringLiteral("no");
    show(VideoSource{.path = risky, .name = QStringLiteral("clip.mp4")});
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return page->problem().has_value();
    }));
    page->openElsewhere();
    // The condition is never met, so this just runs the event loop for 50 ms, time enough for a
    // launch to show up in "ran".
    pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(ran.isEmpty()) << ran.join(",").toStdString();
    // Drops the first page before the second is shown, so the next wait can't be satisfied by the
    // old problem.
    page.clear();
    root.reset();

    // A shell would split this name at the spaces and act on the semicolon and the $(x). It has to
    // arrive as a single argument.
    const QString plain = dir.path() + "/two words; $(x).mp4";
    show(VideoSource{.path = plain, .name = QStringLiteral("clip.mp4")});
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return page->problem().has_value();
    }));
    page->openElsewhere();
    ASSERT_TRUE(pumpUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran.value(0), FilePlatform::opener() + "|" + plain); // one argument, as it stands
    EXPECT_TRUE(page->handedOver());
}

TEST_F(PlayerPage, ATemporaryFileGoesFourHundredMillisecondsAfterClosing)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/copy.mkv";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    show(VideoSource{.path = file, .temporary = true});
    ASSERT_TRUE(started());
    // Put in place once the page plays and just before closing, so the 400 ms are counted from the
    // close.
    stelvane::FakeClock clock;
    root.reset();
    EXPECT_TRUE(log->calls.contains("pause"));
    // Closing silences the engine at once. That "volume 0" is still the last call shows that the
    // release comes later.
    EXPECT_EQ(log->calls.last(), "volume 0");
    // One millisecond short of the time, the file must still be there.
    clock.advance(399);
    EXPECT_TRUE(QFile::exists(file));
    clock.advance(1);
    // Polled, as the deletion may need turns of the event loop after the clock has moved.
    EXPECT_TRUE(pumpUntil([&] { return !QFile::exists(file); }, 2'000));
    EXPECT_TRUE(log->calls.contains("release"));
}

// A 4 s MKV from GStreamer with English and German sound and a French
// subtitle, played by the real engine without a sound device.
QString screenTestVideo(const QString &dir)
{
    QFile srt(dir + "/fr.srt");
    // Gives an empty string on any failure, which the caller has to check.
    if (!srt.open(QIODevice::WriteOnly))
        return {};
    srt.write("1\n00:00:00,500 --> 00:00:03,000\nBonjour\n\n");
    srt.close();
    const QString out = dir + "/walk.mkv";
    // Both kinds of stream last 4 s: 100 frames at 25 a second, and 200 buffers of 960 samples at
    // 48,000 a second. The German track has another pitch. The paths are put in without quotes, so
    // the folder's path must hold no spaces.
    const QString line = QStringLiteral(
        "matroskamux name=mux ! filesink location=%1 "
        "videotestsrc num-buffers=100 ! video/x-raw,width=320,height=240,framerate=25/1 ! vp8enc deadline=1 ! mux. "
        "audiotestsrc num-buffers=200 samplesperbuffer=960 ! audio/x-raw,rate=48000 ! audioconvert ! opusenc ! "
        "taginject tags=\"language-code=eng\" ! mux. "
        "audiotestsrc num-buffers=200 samplesperbuffer=960 freq=660 ! audio/x-raw,rate=48000 ! audioconvert ! opusenc ! "
        "taginject tags=\"language-code=ger\" ! mux. "
        "filesrc location=%2 ! subparse ! taginject tags=\"language-code=fre\" ! mux.")
                             .arg(out, srt.fileName());
    QProcess gst;
    // The line is split into arguments here and not by a shell; splitCommand takes off the quotes
    // around the tags.
    gst.start(QStringLiteral("gst-launch-1.0"), QStringList{"-q", "-e"} + QProcess::splitCommand(line));
    if (!gst.waitForFinished(60'000) || gst.exitCode() != 0)
        return {};
    return out;
}

// The same tree as PlayerPage, but over the real engine. The settings belong to the fixture and
// outlast each page, which is how a choice reaches the next opening.
struct RealPlayerPage : ::testing::Test {
    AppState settings;
    QTemporaryDir dir;
    std::unique_ptr<brisomar::BrisomarTheme> root;
    QPointer<VideoScreen> page;

    void TearDown() override
    {
        // The page goes first and its posted deletions run next, while the settings and the folder
        // still exist.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    VideoScreen *open(const QString &path)
    {
        // Closes the page of an earlier open() before a new engine can be made.
        root.reset();
        VideoEngines engines{[] {
            return std::unique_ptr<VideoEngine>(std::make_unique<stelvane::voice::video::MediaPlayerEngine>(
                stelvane::voice::video::MediaPlayerEngine::Options{.extra = {"ao=null"}}));
        }};
        root = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
        auto *app = new AppScope(&settings);
        auto *scope = new stelvane::view::Scope<VideoEngines>(engines);
        page = new VideoScreen(VideoSource{.path = path}, {});
        scope->setContent(page);
        app->setContent(scope);
        root->setContent(app);
        root->resize(640, 400);
        root->show();
        return page;
    }
    bool settled(const std::function<bool()> &pred)
    {
        // Real decoding takes real time, so this waits up to 20 s, running frames as it goes.
        return pumpUntil([&] {
            stelvane::view::pumpFrames();
            return pred();
        }, 20'000);
    }
};

TEST_F(RealPlayerPage, RemembersTheChosenLanguagesAcrossOpenings)
{
    const QString video = screenTestVideo(dir.path());
    ASSERT_FALSE(video.isEmpty()) << "gst-launch-1.0 with vp8enc, opusenc, subparse, taginject, matroskamux is needed";
    open(video);
    // Waits for both sound tracks, since the second is picked by its index below.
    ASSERT_TRUE(settled([&] { return page->engine() && page->engine()->now().ready && page->engine()->now().tracks.audio.size() == 2; }));
    const auto tracks = page->engine()->now().tracks;
    page->chooseAudio(tracks.audio[1]); // German
    EXPECT_EQ(settings.choice("video_audio_language", ""), "de");
    page->chooseSubtitle(std::nullopt);
    EXPECT_EQ(settings.choice("video_subtitle_language", ""), "off");

    open(video); // reopened: German again, by itself
    // The test chooses nothing in this opening: that the second track is on can only come from the
    // stored "de".
    ASSERT_TRUE(settled([&] {
        return page->engine() && page->engine()->now().ready && page->engine()->now().tracks.audio.size() == 2
            && page->engine()->now().tracks.audioShown() == page->engine()->now().tracks.audio[1].id;
    }));
    // The stored "off" holds too, although the file has a subtitle track.
    EXPECT_FALSE(page->engine()->now().tracks.subtitleShown());
}

TEST_F(RealPlayerPage, BytesThatAreNoVideoShowTheProblem)
{
    stelvane::LogCapture logged;
    QFile junk(dir.filePath("junk.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 16,384 numbers of 4 bytes make 64 KiB of noise under a video's file name.
    for (int i = 0; i < 16 * 1024; ++i) {
        const quint32 r = QRandomGenerator::global()->generate();
        junk.write(reinterpret_cast<const char *>(&r), 4);
    }
    junk.close();
    open(junk.fileName());
    ASSERT_TRUE(settled([&] { return page->problem().has_value(); }));
    EXPECT_EQ(*page->problem(), "This video can't be played here.");
    bool said = false;
    // Just the prefix is compared, because the rest is the engine's own wording.
    for (const QString &l : logged.lines())
        said = said || l.startsWith("video: ");
    EXPECT_TRUE(said) << logged.lines().join("\n").toStdString();
}

// On a real X display with a window manager (xvfb-run with openbox), F
// puts the window into full screen as the manager sees it.
TEST_F(PlayerPage, FOnARealDisplayAsksTheWindowManagerForFullScreen)
{
    if (QGuiApplication::platformName() != "xcb" || QStandardPaths::findExecutable("xprop").isEmpty())
        GTEST_SKIP() << "needs an X display with a window manager and xprop (run under xvfb-run with openbox)";
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    // Asks xprop anew on each call, so the answer is the window's state as the display has it, not
    // what Qt believes.
    const auto wmState = [&] {
        QProcess xprop;
        xprop.start("xprop", {"-id", QString::number(root->window()->winId()), "_NET_WM_STATE"});
        xprop.waitForFinished(5'000);
        return QString::fromUtf8(xprop.readAllStandardOutput());
    };
    // Checked first, so that finding the state later proves that F set it.
    EXPECT_FALSE(wmState().contains("_NET_WM_STATE_FULLSCREEN"));
    key(Qt::Key_F);
    EXPECT_TRUE(pumpUntil([&] { return wmState().contains("_NET_WM_STATE_FULLSCREEN"); }, 5'000)) << wmState().toStdString();
    key(Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !wmState().contains("_NET_WM_STATE_FULLSCREEN"); }, 5'000));
}

// Every word the controls show or say comes from the word table, the
// progress with its figure put in after the look-up.
TEST_F(PlayerPage, TheControlsWordsComeFromTheWordTable)
{
    // Made before show(), so the words are marked from the moment the controls are built.
    stelvane::testing::MarkedWords words;
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    stelvane::view::pumpFrames();
    VideoDock *dock = page->dock();
    // The play button says "Pause" because started() has waited until the video plays.
    const std::vector<std::pair<QWidget *, QString>> named{
        {dock->playButton(), "⟦Pause⟧"},           {dock->seekSlider(), "⟦Where the video is⟧"},
        {dock->tracksButton(), "⟦Audio and subtitles⟧"}, {dock->muteButton(), "⟦Mute⟧"},
        {dock->volumeSlider(), "⟦Volume⟧"},        {dock->fullScreenButton(), "⟦Full screen⟧"},
    };
    for (const auto &[control, name] : named)
        EXPECT_EQ(control->accessibleName().toStdString(), name.toStdString());
    EXPECT_EQ(dock->playButton()->toolTip().toStdString(), "⟦Pause⟧");

    // The panel, the mute and full screen each turn over the name of their button, which is read
    // again below.
    QTest::mouseClick(dock->tracksButton(), Qt::LeftButton, {}, dock->tracksButton()->rect().center());
    QTest::mouseClick(dock->muteButton(), Qt::LeftButton, {}, dock->muteButton()->rect().center());
    key(Qt::Key_F);
    stelvane::view::pumpFrames();
    ASSERT_TRUE(page->tracksOpen());
    EXPECT_EQ(dock->tracksButton()->accessibleName().toStdString(), "⟦Close audio and subtitles⟧");
    EXPECT_EQ(dock->muteButton()->accessibleName().toStdString(), "⟦Sound on⟧");
    EXPECT_EQ(dock->fullScreenButton()->accessibleName().toStdString(), "⟦Leave full screen⟧");
    QStringList shown;
    for (auto *l : page->trackPanel()->findChildren<QLabel *>())
        shown << l->text();
    // The panel's texts are gathered from both its labels and its row buttons, so the checks don't
    // depend on which of them shows a word.
    for (QAbstractButton *row : page->trackPanel()->rows())
        shown << row->text();
    EXPECT_TRUE(shown.contains("⟦AUDIO⟧")) << shown.join(",").toStdString();
    EXPECT_TRUE(shown.contains("⟦SUBTITLES⟧")) << shown.join(",").toStdString();
    EXPECT_TRUE(shown.contains("⟦Off⟧")) << shown.join(",").toStdString();
    page.clear();
    root.reset();

    opened = VideoNow{};
    opened.error = QStringLiteral("no");
    show(VideoSource{.path = QStringLiteral("/tmp/junk.mp4")});
    ASSERT_TRUE(pumpUntil([&] {
        stelvane::view::pumpFrames();
        return page->problem().has_value();
    }));
    EXPECT_EQ(page->problemView()->openButton()->text().toStdString(), "⟦Open with another app⟧");
    // A share of 0.42 shows as 42% inside the marks: the table gives the sentence with a place for
    // the figure, which is filled in afterwards.
    page->problemView()->set(QStringLiteral("Getting it"), std::nullopt, {}, 0.42);
    QStringList getting;
    for (auto *l : page->problemView()->findChildren<QLabel *>())
        getting << l->text();
    EXPECT_TRUE(getting.contains("⟦Getting the whole file… 42%⟧")) << getting.join(",").toStdString();
}

// The dock, the track panel and the problem view keep the look's steps,
// not fixed pixels: a look of other steps moves them.
TEST_F(PlayerPage, TheControlsKeepTheLooksSteps)
{
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    const brisomar::ShippedSheets texts = brisomar::loadShippedSheets();
    // The extra sheet comes last, so its steps win over the shipped ones. The five values all
    // differ, so a measured gap tells which step was used: 7, 11, 17, 21 or 29.
    root->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {texts.tokens, texts.ink, texts.app,
         ":root { --brisomar-space-1: 7px; --brisomar-space-2: 11px; --brisomar-space-3: 17px; "
         "--brisomar-space-4: 21px; --brisomar-space-6: 29px; }"})));
    page->toggleTracks();
    stelvane::view::pumpFrames();
    // New layouts arrive as posted events, so the queue is run between two rounds of frames before
    // anything is measured.
    QCoreApplication::processEvents();
    stelvane::view::pumpFrames();
    VideoDock *dock = page->dock();
    // right() is the last pixel inside a, so one more is taken off to get the empty pixels between
    // the two.
    const auto gapBetween = [](QWidget *a, QWidget *b) { return b->geometry().left() - a->geometry().right() - 1; };
    auto *position = dock->findChildren<QLabel *>().value(0);
    ASSERT_TRUE(position);
    EXPECT_EQ(gapBetween(dock->playButton(), position), 17);
    EXPECT_EQ(gapBetween(dock->volumeSlider(), dock->fullScreenButton()), 11);
    ASSERT_TRUE(page->tracksOpen());
    auto *scroll = page->trackPanel()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->geometry().topLeft(), QPoint(7, 7));

    page->problemView()->set(QStringLiteral("Getting it"), std::nullopt, {}, 0.5);
    EXPECT_EQ(page->problemView()->layout()->contentsMargins(), QMargins(21, 21, 21, 21));
    // The card is reached through its first label, as the view gives no direct way to it here.
    QWidget *card = page->problemView()->findChildren<QLabel *>().value(0)->parentWidget();
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(29, 29, 29, 29));
}

// A click focuses a control without its ring; Tab brings the ring to the
// control it reaches.
TEST_F(PlayerPage, TheControlsRingOnlyFromTheKeys)
{
    show(VideoSource{.path = QStringLiteral("/tmp/v.mkv")});
    ASSERT_TRUE(started());
    root->activateWindow();
    // Keyboard focus needs an active window; without it, hasFocus() below would be false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    stelvane::view::pumpFrames();
    VideoDock *dock = page->dock();
    VideoRoundButton *play = dock->playButton();
    const QImage before = play->grab().toImage();
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    stelvane::view::pumpFrames();
    ASSERT_TRUE(play->hasFocus());
    EXPECT_FALSE(play->ringShown());
    // Played now: the icon is the pause one; its ground is as it was.
    const QImage after = play->grab().toImage();
    const QPoint edge(play->width() / 2, 3); // on the ring's line, inside the circle
    // The grabbed image is in device pixels, so the point is scaled by the same ratio before its
    // colour is read.
    EXPECT_EQ(after.pixelColor(edge * play->devicePixelRatioF()), before.pixelColor(edge * play->devicePixelRatioF()));

    bool ringed = false;
    // Stops at the first control that shows its ring, so the order of the tab stops isn't fixed
    // here. Six presses are the limit, so a missing ring fails and doesn't loop for ever.
    for (int i = 0; i < 6 && !ringed; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto *b = qobject_cast<VideoRoundButton *>(QApplication::focusWidget()))
            ringed = b->ringShown();
        else if (auto *s = qobject_cast<VideoTrackSlider *>(QApplication::focusWidget()))
            ringed = s->ringShown();
    }
    EXPECT_TRUE(ringed) << "Tab never reached a dock control with its ring";
}

// A press of the pointer on a dock button is felt; the same button taken
// by Space (where no page takes the key first) is not.
TEST(VideoDockFeel, APointersPressIsFeltAndAKeysIsNot)
{
    int mutes = 0;
    DockActions actions;
    actions.mute = [&] { ++mutes; };
    brisomar::BrisomarTheme root(brisomar::shippedSheet(), {{"theme", "light"}});
    auto *dock = new VideoDock(std::move(actions));
    root.setContent(dock);
    root.resize(700, 120);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    VideoRoundButton *mute = dock->muteButton();
    const bool motor = brisomar::haptics::motorOn();
    brisomar::haptics::setMotorOn(true);
    // The motor setting is shared by the whole process. The guard puts it back however the test
    // ends.
    const auto restore = qScopeGuard([motor] { brisomar::haptics::setMotorOn(motor); });
    const auto taps = [] {
        const auto &felt = brisomar::hapticRecorder().played();
        return std::count_if(felt.begin(), felt.end(),
                             [](const brisomar::HapticRecorder::Played &p) { return p.signal == brisomar::HapticSignal::lightImpact; });
    };
    mute->setFocus(Qt::TabFocusReason);
    // Cleared after the focus is set, so that nothing from getting there is counted.
    brisomar::hapticRecorder().clear();
    QTest::keyClick(mute, Qt::Key_Space);
    EXPECT_EQ(mutes, 1);
    EXPECT_EQ(taps(), 0);
    // The action runs for the key and for the pointer alike, but only the pointer's press adds a
    // tap.
    QTest::mouseClick(mute, Qt::LeftButton, {}, mute->rect().center());
    EXPECT_EQ(mutes, 2);
    EXPECT_EQ(taps(), 1);
}
} // namespace
} // namespace quorvel::recordings
