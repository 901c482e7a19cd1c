// The preview's sound player on a steered engine and over a real stream on
// loopback, and the zoomable picture.
#include "quorvel_screens/tests/files/files_rig.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/files/picture_zoom.h"
#include "quorvel_screens/files/sound_player.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_view/scope.h"

#include <QKeyEvent>
#include <QTest>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;
using stelvane::voice::video::VideoNow;

// An engine the test steers; opening a stream's address reads its first
// bytes, as a player would.
class SoundFake : public VideoEngine {
public:
    // Shared between the test and the engine, so the calls can still be read after the engine is
    // gone.
    struct Log {
        QStringList calls;
        QByteArray firstBytes;
        bool hang = false;       // open never completes
        bool hold = false;       // open waits while set
        bool readyOnOpen = true; // else it opens but is never ready
    };
    explicit SoundFake(std::shared_ptr<Log> log) : _log(std::move(log)) {}
    QCoro::Task<void> open(QString source) override {
        _log->calls << "open " + source;
        // An hour's sleep, far beyond the player's limit of 20 seconds, stands for an open that
        // never answers.
        if (_log->hang) {
            co_await stelvane::sleepFor(3'600'000);
            co_return;
        }
        // Looks again every 5 ms, so the test lets the open go on simply by clearing hold.
        while (_log->hold)
            co_await stelvane::sleepFor(5);
        if (isAddress(source)) {
            stelvane::web::HttpRequest ask;
            // Both ends of a range count, so this asks for 100 bytes, the number the stream test
            // compares with the file.
            ask.headers.set("Range", "bytes=0-99");
            const QUrl url(source);
            // The target carries the query as well as the path, both still encoded, so the server
            // sees the address as it was handed out.
            ask.target = url.path(QUrl::FullyEncoded).toUtf8() + (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toUtf8() : "");
            auto t = stelvane::web::httpFetch(url, ask);
            const stelvane::web::HttpResponse got = co_await std::move(t);
            _log->firstBytes = got.body;
        }
        if (_log->readyOnOpen) {
            VideoNow n;
            n.ready = true;
            // 90 seconds in microseconds, which the player shows as 1:30.
            n.duration = Micros(90'000'000);
            publish(n);
        }
    }
    void play() override {
        _log->calls << "play";
        // Starts from the current state, so ready, duration and position stay as they were and
        // only playing changes.
        VideoNow n = now();
        n.playing = true;
        publish(n);
    }
    void pause() override {
        _log->calls << "pause";
        VideoNow n = now();
        n.playing = false;
        publish(n);
    }
    void seek(Micros at) override {
        // Logged in whole milliseconds; a test reads the number back from behind "seek ".
        _log->calls << QStringLiteral("seek %1").arg(at.count() / 1000);
        VideoNow n = now();
        n.position = at;
        publish(n);
    }
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override {
        _log->calls << "release";
        co_return;
    }
    // Lets the test publish a state no call would bring about, such as the end of the sound or a
    // decoder error.
    void set(VideoNow n) { publish(std::move(n)); }

private:
    std::shared_ptr<Log> _log;
};

// A themed window whose view kit's scope makes steered engines.
struct SoundWindow {
    SoundWindow() : ui(QStringLiteral("light")) {
        // Each engine made writes to the same log, and engine points to the latest. The lambda
        // captures this, so the window must stay where it was built.
        VideoEngines engines{[this] {
            auto e = std::make_unique<SoundFake>(log);
            engine = e.get();
            return std::unique_ptr<VideoEngine>(std::move(e));
        }};
        scope = ui.add(new stelvane::view::Scope<VideoEngines>(engines));
        nav = new stelvane::view::Navigator(new QLabel(QStringLiteral("home")));
        scope->setContent(nav);
        ui.window.resize(640, 560);
    }
    // Carries out deletions still waiting while the log, the navigator and the window all exist;
    // members are destroyed only after this body.
    ~SoundWindow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        // Several rounds, because handling events can ask for a new frame, and a frame can post
        // new events.
        for (int i = 0; i < 4; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    SoundPlayer *player(SoundPlayerSetup setup) {
        auto *p = new SoundPlayer(std::move(setup));
        nav->pushOverFirst(p, stelvane::view::Transition::instant());
        ui.window.show();
        settle();
        return p;
    }
    // Sent straight to the widget, so it arrives without the window being the active one.
    void key(QWidget *to, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &release);
    }

    std::shared_ptr<SoundFake::Log> log = std::make_shared<SoundFake::Log>();
    // Turns null when the engine is destroyed, which is how a test sees that the player has
    // disposed of it.
    QPointer<SoundFake> engine;
    brisomar::testing::Themed ui;
    stelvane::view::Scope<VideoEngines> *scope = nullptr;
    stelvane::view::Navigator *nav = nullptr;
};

// A missing or hidden label gives "(hidden)", so it can't be mistaken for a label that is shown
// but empty. The window has to be shown first, as isVisible() looks at all the parents.
QString shownText(QWidget *page, const char *key) {
    auto *l = page->findChild<QLabel *>(QString::fromLatin1(key));
    return l && l->isVisible() ? l->text() : QStringLiteral("(hidden)");
}

TEST(SoundPlayerMath, BarClockAndPressPlaces) {
    const struct {
        // The share played in percent: 45,000 of 90,000 ms gives 50. A length of zero gives 0
        // instead of a division, and places before the start or past the end are held to 0 and
        // 100.
        qint64 at, length;
        double value;
    } bars[] = {{0, 0, 0}, {5, 0, 0}, {0, 1, 0}, {1, 1, 100}, {45'000, 90'000, 50}, {95'000, 90'000, 100}, {-3, 90, 0}};
    for (const auto &b : bars)
        EXPECT_DOUBLE_EQ(sound_player::progressOf(b.at, b.length), b.value) << b.at << "/" << b.length;
    const struct {
        // Seconds are cut off, not rounded, so 999 ms is still 0:00. Minutes run on past an hour:
        // 3,665,000 ms is 3,665 s, shown as 61:05.
        qint64 ms;
        const char *text;
    } clocks[] = {{0, "0:00"}, {999, "0:00"}, {7'000, "0:07"}, {187'000, "3:07"}, {3'665'000, "61:05"}};
    for (const auto &c : clocks)
        EXPECT_EQ(sound_player::clock(c.ms), QString::fromLatin1(c.text)) << c.ms;
    EXPECT_DOUBLE_EQ(sound_player::shareAt(50, 200, false), 0.25);
    // In a mirrored layout the bar fills from the right, so 50 of 200 is 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(sound_player::shareAt(50, 200, true), 0.75);
    EXPECT_DOUBLE_EQ(sound_player::shareAt(-10, 200, false), 0);
    EXPECT_DOUBLE_EQ(sound_player::shareAt(260, 200, false), 1);
    // A bar with no width yet gives 0 instead of dividing by it.
    EXPECT_DOUBLE_EQ(sound_player::shareAt(5, 0, false), 0);
}

// By keys: play waits for ready, pauses, and at the end starts again from
// the beginning; by pointer: a press on the bar seeks there.
TEST(SoundPlayerOnEngine, KeysPlayAndPauseAndThePointerSeeks) {
    SoundWindow w;
    // Set before the player is made, as the engine may be opened straight away.
    w.log->hold = true;
    SpaceFile f;
    f.name = QStringLiteral("song.mp3");
    auto *p = w.player({.path = QStringLiteral("/tmp/song.mp3"), .file = f, .openStream = {}});
    ASSERT_TRUE(pumpUntil([&] { return w.engine != nullptr; }, 2000));
    auto *play = p->findChild<brisomar::BrisomarPressable *>(QStringLiteral("sound-play"));
    ASSERT_TRUE(play);
    play->setFocus(Qt::TabFocusReason);
    w.key(play, Qt::Key_Space);
    EXPECT_FALSE(w.log->calls.contains("play")) << "nothing until the engine is ready";

    w.log->hold = false;
    ASSERT_TRUE(pumpUntil([&] { return w.engine->now().ready; }, 2000));
    // This copy, ready and not playing, is used again at the end to put the engine at the end of
    // the sound.
    VideoNow n = w.engine->now();
    w.settle();
    EXPECT_EQ(shownText(p, "sound-length"), QStringLiteral("1:30"));
    w.key(play, Qt::Key_Space);
    EXPECT_TRUE(p->playing());
    EXPECT_EQ(play->accessibleFacts().name, QStringLiteral("Pause"));
    w.key(play, Qt::Key_Return);
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(play->accessibleFacts().name, QStringLiteral("Play"));

    auto *bar = p->findChild<QWidget *>(QStringLiteral("sound-bar"));
    ASSERT_TRUE(bar);
    // Cleared, so the seek is the only call left to find.
    w.log->calls.clear();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 4, bar->height() / 2));
    ASSERT_EQ(w.log->calls.size(), 1);
    const qint64 seekMs = w.log->calls.front().mid(5).toLongLong();
    // A quarter of 90 s is 22,500 ms. The bar's width may not divide by four, so the seek may be
    // off by the time one pixel stands for, plus 1 ms for cutting off microseconds.
    EXPECT_NEAR(seekMs, 22'500, 90'000.0 / bar->width() + 1);
    w.settle();
    EXPECT_EQ(shownText(p, "sound-at"), sound_player::clock(seekMs));

    // At the end, play starts again from the start.
    n.position = n.duration;
    w.engine->set(n);
    w.log->calls.clear();
    w.key(play, Qt::Key_Space);
    // The order counts: going back to 0 has to come before play, or the sound would start at its
    // end.
    EXPECT_EQ(w.log->calls, (QStringList{"seek 0", "play"}));
}

TEST(SoundPlayerOnEngine, FailuresShowTheSentenceAndTheEngineIsReleased) {
    const QString sentence = QStringLiteral("This sound can't be played here. Open it to play it.");
    SpaceFile f;
    f.name = QStringLiteral("song.mp3");
    {
        // Opened but never ready.
        SoundWindow w;
        // The open completes without an error and without ready, which the player has to take as a
        // failure too.
        w.log->readyOnOpen = false;
        auto *p = w.player({.path = QStringLiteral("/tmp/a.mp3"), .file = f, .openStream = {}});
        ASSERT_TRUE(pumpUntil([&] { return p->error().has_value(); }, 2000));
        w.settle();
        EXPECT_EQ(shownText(p, "sound-error"), sentence);
        EXPECT_FALSE(p->findChild<QWidget *>(QStringLiteral("sound-play"))->isVisible());
    }
    {
        // An engine error after it became ready replaces the controls.
        SoundWindow w;
        auto *p = w.player({.path = QStringLiteral("/tmp/b.mp3"), .file = f, .openStream = {}});
        ASSERT_TRUE(pumpUntil([&] { return w.engine && w.engine->now().ready; }, 2000));
        VideoNow n = w.engine->now();
        // The engine's own words are not shown; the page gives the same plain sentence for each of
        // these failures.
        n.error = QStringLiteral("decoder gone");
        w.engine->set(n);
        w.settle();
        EXPECT_EQ(shownText(p, "sound-error"), sentence);
        // The player ends: its engine is released, then disposed.
        QPointer<SoundFake> engine = w.engine;
        delete p;
        // Pumped, because the release is a coroutine and the engine may be destroyed only once it
        // has run.
        ASSERT_TRUE(pumpUntil([&] { return engine == nullptr; }, 2000));
        EXPECT_TRUE(w.log->calls.contains("release"));
    }
    {
        // No answer within 20 seconds.
        stelvane::FakeClock clock;
        SoundWindow w;
        w.log->hang = true;
        auto *p = w.player({.path = QStringLiteral("/tmp/c.mp3"), .file = f, .openStream = {}});
        ASSERT_TRUE(w.engine);
        // One millisecond short of 20 s, so the error must not be there yet; the single step below
        // reaches the limit.
        clock.advance(19'999);
        w.settle();
        EXPECT_FALSE(p->error());
        clock.advance(1);
        w.settle();
        ASSERT_TRUE(p->error());
        EXPECT_EQ(*p->error(), sentence);
        // The open is still hanging here, so this also covers a player that leaves before its
        // engine has answered.
        delete p;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The preview of a sound not on this device plays its stream: the engine
// is given the store's loopback address, which serves the file's bytes,
// and nothing is downloaded.
TEST(SoundPlayerOnRelay, ASoundPlaysFromItsStreamWithoutADownload) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    // A second store that has only the listing and not the sound, which is what makes the preview
    // use a stream.
    auto &b = relay.member(QStringLiteral("Bob"), relay.ann);
    const QString song = relay.local(QStringLiteral("song.mp3"), 300'000);
    a.upload(relay.channel, {song});
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 1; }, 30000));
    waitFor(b.of(relay.channel).refresh());
    const SpaceFile file = b.of(relay.channel).list.files.values().front();

    SoundWindow w;
    FilesScreenServices s;
    s.store = &b;
    auto *page = new FilePreviewScreen(relay.channel, file, s);
    w.nav->pushOverFirst(page, stelvane::view::Transition::instant());
    w.ui.window.show();
    // Settled within the wait, because the page, its stream and the engine's first request all
    // need events handled before the engine is ready.
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return w.engine && w.engine->now().ready;
        },
        20000));
    auto *player = page->findChild<SoundPlayer *>();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->error());
    // Just the open: the preview doesn't begin to play by itself.
    ASSERT_EQ(w.log->calls.size(), 1);
    EXPECT_TRUE(w.log->calls.front().startsWith(QStringLiteral("open http://127.0.0.1:"))) << w.log->calls.front().toStdString();
    QFile local(song);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(w.log->firstBytes, local.read(100));
    // No download is started; the stream may have put together what it
    // fetched into the cache, as playing while fetching does.
    EXPECT_FALSE(b.downloading(file)) << "the player downloads nothing";
    // No path, so the page has no downloaded copy of the file to show.
    EXPECT_FALSE(page->path());
    // Leaving closes the player's use of the stream.
    QPointer<FileStream> stream = player->stream();
    ASSERT_TRUE(stream);
    delete page;
    // Either outcome will do: the stream was deleted with the page, or it lives on but is shut.
    ASSERT_TRUE(pumpUntil([&] { return !stream || stream->shut(); }, 5000));
}

TEST(PictureZoomMath, ZoomStaysWithinOneToEightAndCoversThePage) {
    using picture_zoom::View;
    const QSizeF area(400, 300);
    // The point under the pointer stays there.
    const View twice = picture_zoom::zoomAt({}, QPointF(100, 100), 2, area);
    EXPECT_DOUBLE_EQ(twice.scale, 2);
    EXPECT_EQ(twice.shift, QPointF(-100, -100));
    // Factors that would leave the range are held to it: 0.5 stays at 1 and 20 stops at 8.
    const struct {
        double factor;
        double scale;
    } limits[] = {{0.5, 1}, {1, 1}, {8, 8}, {20, 8}};
    for (const auto &l : limits)
        EXPECT_DOUBLE_EQ(picture_zoom::zoomAt({}, QPointF(0, 0), l.factor, area).scale, l.scale) << l.factor;
    // Zoomed at a corner, the page still covers the area.
    const View corner = picture_zoom::zoomAt({}, QPointF(400, 300), 3, area);
    // 400 - 400 * 3 = -800 and 300 - 300 * 3 = -600, the farthest the page may move at 3× before
    // it would uncover the right and lower edges.
    EXPECT_EQ(corner.shift, QPointF(-800, -600));
    const View panned = picture_zoom::panBy(corner, QPointF(-50, 5000), area);
    // Across, -850 is held to -800; down, 4400 is held to 0, where the page's top meets the
    // area's.
    EXPECT_EQ(panned.shift, QPointF(-800, 0));
    EXPECT_EQ(picture_zoom::panBy({}, QPointF(30, 30), area).shift, QPointF(0, 0)) << "no panning at 1×";
    // Zooming out to 1× puts the page back.
    EXPECT_EQ(picture_zoom::zoomAt(corner, QPointF(10, 10), 0.1, area), View{});
    // 800 wide has to halve to fit 400, which makes the picture 400 by 150 and leaves (300 - 150)
    // / 2 = 75 above and below.
    EXPECT_EQ(picture_zoom::fitted(QSizeF(800, 300), area), QRectF(0, 75, 400, 150));
    EXPECT_EQ(picture_zoom::fitted(QSizeF(100, 50), area), QRectF(150, 125, 100, 50)) << "never enlarged";
}

TEST(PictureZoomInput, WheelKeysDragAndDoubleClick) {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::red);
    ZoomPicture z(img);
    z.resize(400, 300);
    z.show();
    // An angle of 120 is one notch of a usual wheel, and one notch zooms by 1.25.
    QWheelEvent up(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&z, &up);
    EXPECT_DOUBLE_EQ(z.view().scale, 1.25);
    // More presses than are needed, so the zoom must stop at its limit and not merely come near
    // it.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&z, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(z.view().scale, 8);
    // Later shifts are measured from here, so the test doesn't depend on where zooming left the
    // picture.
    const QPointF before = z.view().shift;
    QTest::mousePress(&z, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(&z, QPoint(180, 140));
    QTest::mouseRelease(&z, Qt::LeftButton, {}, QPoint(180, 140));
    // The picture follows the pointer one to one; at 8× there is room on all sides, so no edge
    // cuts the drag short.
    EXPECT_EQ(z.view().shift - before, QPointF(-20, -10));
    QTest::keyClick(&z, Qt::Key_Right);
    // Right moves the view to the right and so the picture to the left, by 48 on top of the drag's
    // 20.
    EXPECT_EQ(z.view().shift - before, QPointF(-68, -10));
    QTest::keyClick(&z, Qt::Key_0);
    EXPECT_EQ(z.view(), picture_zoom::View{});
    QTest::mouseDClick(&z, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(z.view().scale, 2);
    // A double click goes to 2× from the fitted size, and from a zoomed one back to 1×.
    QTest::mouseDClick(&z, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(z.view().scale, 1);
}

} // namespace
} // namespace quorvel
