// The video page watched together: its engine attached once ready, the
// user's pause, skip and seek told to the call, and given back on closing.

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/video/video_engine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;
using stelvane::voice::video::VideoNow;

namespace {

// Plays nothing: each command publishes its new state at once, and play, pause and seek are also
// written to `calls`, so the test can check both what was asked and what state it left.
class TogetherEngine : public VideoEngine {
public:
    QStringList calls;
    // The path is ignored, so no real film is needed. The published state is ready, paused, 60 s
    // long and at 20 s, the same place the shared state is given before the page opens.
    QCoro::Task<void> open(QString) override
    {
        VideoNow n;
        n.ready = true;
        n.duration = Micros(60'000'000);
        n.position = Micros(20'000'000);
        publish(n);
        co_return;
    }
    void play() override { step("play", true, now().position); }
    void pause() override { step("pause", false, now().position); }
    // Logged in milliseconds: a seek to 30'000'000 µs reads "seek 30000". Seeking keeps the
    // playing flag as it was.
    void seek(Micros at) override { step(QStringLiteral("seek %1").arg(at.count() / 1000), now().playing, at); }
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }

private:
    // Starts from a copy of now(), so ready and duration survive; only playing and position
    // change.
    void step(const QString &what, bool playing, Micros at)
    {
        calls << what;
        VideoNow n = now();
        n.playing = playing;
        n.position = at;
        publish(n);
    }
};

SpaceFile togetherFile()
{
    SpaceFile f;
    f.id = QString(32, u'a');
    f.name = QStringLiteral("film.mkv");
    f.size = 1000;
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    return f;
}

} // namespace

TEST(WatchVideoPage, AttachesTellsAndGivesBack)
{
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Films"), SpaceKind(SpaceKind::Files), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    std::vector<QVariantMap> said;
    call.me = [] { return QStringLiteral("me00"); };
    // Stands in for the relay: opens each message with the key derived from the space and keeps
    // those whose "t" is "wt". The ASSERT leaves only this lambda, not the test.
    call.sendPort = [&](const QString &, const QByteArray &bytes) {
        const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
        ASSERT_TRUE(plain);
        const auto m = QJsonDocument::fromJson(*plain).object().toVariantMap();
        if (m.value("t") == "wt")
            said.push_back(m);
    };
    call.markJoined();
    WatchTogether watch{WatchSetup{}};
    watch.followSession(&call);
    watch.start(togetherFile(), space);
    watch.user(false, Micros(20'000'000)); // shared: paused at 0:20
    // Drops what the setup itself sent, so said[0] below can only come from the page.
    said.clear();

    AppState settings;
    // The page side owns the engine; this pointer only watches it and turns null when the engine
    // is destroyed.
    QPointer<TogetherEngine> engine;
    VideoEngines engines{[&] {
        auto e = std::make_unique<TogetherEngine>();
        // Taken before the move, since `e` is empty afterwards.
        engine = e.get();
        return std::unique_ptr<VideoEngine>(std::move(e));
    }};
    auto root = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    auto *app = new AppScope(&settings);
    auto *scope = new stelvane::view::Scope<VideoEngines>(engines);
    FilePlatformHost host;
    QPointer<recordings::VideoScreen> page =
        new recordings::VideoScreen(recordings::VideoSource{.path = QStringLiteral("/tmp/film.mkv"), .together = &watch}, host);
    scope->setContent(page);
    app->setContent(scope);
    root->setContent(app);
    root->resize(900, 600);
    root->show();
    // `engine` stays null until the factory runs, so it is tested first; frames are pumped by hand
    // while waiting.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        return engine && watch.engine() == engine.data();
    }));
    // A paused shared state leaves it paused, where it was.
    EXPECT_FALSE(engine->calls.contains("play"));
    EXPECT_FALSE(engine->now().playing);

    page->playPause();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].value("g").toBool(), true);
    // The fake position does not advance with time, so a skip forward from 20 s lands exactly on
    // 30 s: "p" is 30'000 ms, and "g" is still true from the play before.
    page->skip(true);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].value("p").toLongLong(), 30'000);
    EXPECT_EQ(said[1].value("g").toBool(), true);

    // Closing gives the engine back.
    delete page.data();
    EXPECT_EQ(watch.engine(), nullptr);
    watch.followSession(nullptr);
    // `host` is declared after `root` and would be destroyed before it at the end of the test.
    // Resetting here takes the widgets down while everything they were given still exists; the
    // next line then runs any pending deleteLater.
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
