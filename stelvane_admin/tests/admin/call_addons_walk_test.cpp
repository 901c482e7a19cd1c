// The call's add-ons walked by three friends' clients in a circle's call on
// the project's relay on loopback, the plug-ins on in the circle, by pointer
// and keys through each client's own window: the soundboard's pads, the
// shared music with its lossless link, and a video watched together.

#include "stelvane_admin/tests/admin/circle_walkers.h"
#include "stelvane_admin/tests/admin/tls_fake.h"

#include "quorvel_messaging/call_addons/music_source.h"
#include "quorvel_screens/plugins/cards/sound_played.h"
#include "quorvel_messaging/relay_host/relay_turn.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/call_addons/soundboard_screen.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_messaging/files/files_space.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_voice/record/recording_index.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/net/app_http.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/sound_server.h"
#include "stelvane_base/testing/test_identity.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/video/media_player_engine.h"
#include "stelvane_voice/video/video_engine.h"

#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <numbers>
#include <map>

namespace stelvane::admin::walk {
namespace {

using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoNow;

// A clip player that writes down what it opens and plays it for a fifth of a second.
class ClipEngine : public VideoEngine {
public:
    explicit ClipEngine(std::shared_ptr<QStringList> opened) : _opened(std::move(opened)) {}
    QCoro::Task<void> open(QString source) override {
        _opened->push_back(source);
        VideoNow n;
        n.ready = true;
        n.duration = Micros(200000);
        publish(n);
        co_return;
    }
    void play() override {
        VideoNow n = now();
        n.playing = true;
        publish(n);
        QTimer::singleShot(200, this, [this] {
            VideoNow done = now();
            done.playing = false;
            done.position = done.duration;
            publish(done);
        });
    }
    void pause() override {
        VideoNow n = now();
        n.playing = false;
        publish(n);
    }
    void seek(Micros at) override {
        VideoNow n = now();
        n.position = at;
        publish(n);
    }
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }

private:
    std::shared_ptr<QStringList> _opened;
};

// The desktop music app as its host answers on loopback: playing "Tone"
// until told to play a track, whose id it then plays from the start.
class FakeMusicApp {
public:
    FakeMusicApp() {
        QObject::connect(&_server, &stelvane::web::HttpServer::request, &_server, [this](stelvane::web::HttpExchange *x) {
            const QString path = x->request().path();
            asked << path + u' ' + QString::fromUtf8(x->request().body);
            x->respond(stelvane::web::HttpResponse::json(200, answer(path, x->request().body)), true);
        });
        _since.start();
    }
    bool listen() { return _server.listen(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.port()); }
    // The tracks it was told to play, in order.
    QStringList played() const {
        QStringList out;
        for (const QString &a : asked)
            if (a.startsWith(u"/play "))
                out << QString::fromStdString(stelvane::parseJson(a.mid(6).toUtf8()).value_or(Json::object()).value("id", ""));
        return out;
    }
    QStringList asked;
    // Titles the app shows for tracks, as the lookup names them.
    std::map<QString, QString> titles;

private:
    QByteArray answer(const QString &path, const QByteArray &body) {
        if (path == u"/able")
            return R"({"answer":{"system":true,"installed":true,"running":true}})";
        if (path == u"/play") {
            const auto args = stelvane::parseJson(body);
            const QString id = args ? QString::fromStdString(args->value("id", "")) : QString();
            _name = titles.count(id) ? titles[id] : id;
            _since.restart();
            return R"({"answer":null})";
        }
        if (path == u"/now") {
            Json reading = {{"app", "Spotify.exe"},  {"state", "playing"}, {"name", stelvane::toStd(_name)},
                            {"artist", "Band"},      {"length", 200000},    {"position", _since.elapsed()}};
            return QByteArray::fromStdString(Json{{"answer", Json::array({reading})}}.dump());
        }
        return R"({"answer":null})";
    }
    stelvane::web::HttpServer _server;
    QElapsedTimer _since;
    QString _name = QStringLiteral("Tone");
};

// The music service's oEmbed on a loopback address of its own, over TLS
// under the test's authority, on the port the lookup dials.
class FakeOembed : public TlsFake {
public:
    static inline const QString host = ownLoopback();
    FakeOembed() : TlsFake(host, [this](const stelvane::web::HttpRequest &r) { return answer(r); }) {}
    bool listen() { return listenOn(443); }
    std::map<QString, QString> titles;

private:
    stelvane::web::HttpResponse answer(const stelvane::web::HttpRequest &r) const {
        const QString url =
            QUrlQuery(QUrl(QString::fromUtf8(r.target))).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
        const QString id = url.section(u'/', -1);
        const Json title{{"title", stelvane::toStd(titles.count(id) ? titles.at(id) : QString())}};
        return stelvane::web::HttpResponse::json(200, QByteArray::fromStdString(title.dump()));
    }
};

class CallAddonsWalk : public ThreeWalkers {
protected:
    CallAddonsWalk() : ThreeWalkers(true) {
        sound.start();
        for (Walker *w : {&owner, &admin, &member}) {
            w->voiceDevices = tones.devices;
            w->addons = true;
            auto opened = std::make_shared<QStringList>();
            clips[w] = opened;
            // The admin hears on headphones, the member on speakers.
            const QString output = w == &admin ? QStringLiteral("phones") : QStringLiteral("speakers");
            w->moreCore = [this, w, opened, output](ClientCore &core) {
                core.videos.make = [opened] { return std::unique_ptr<VideoEngine>(new ClipEngine(opened)); };
                core.musicSource = [] {
                    return std::make_shared<quorvel::TrackMusicSource>(stelvane::voice::gst::LocalTrack::open(
                        QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5")));
                };
                w->rc.state.set(QStringLiteral("music_server"), sound.address());
                w->rc.state.set(QStringLiteral("voice_output"), output);
                w->rc.state.set(QStringLiteral("spotify_host"), app.base());
                w->rc.state.set(QStringLiteral("spotify_share_host"), FakeOembed::host);
            };
        }
    }
    void SetUp() override {
        ASSERT_FALSE(sound.address().isEmpty()) << sound.why().toStdString();
        // Every player of the process plays on the test's own sound server.
        qputenv("PULSE_SERVER", sound.address().toUtf8());
        ASSERT_TRUE(addSink(QStringLiteral("phones"), QStringLiteral("headphones")));
        ASSERT_TRUE(addSink(QStringLiteral("speakers"), QStringLiteral("speaker")));
        ASSERT_TRUE(app.listen());
        ASSERT_TRUE(oembed.listen()) << "no TLS door on " << FakeOembed::host.toStdString() << ":443";
        quorvel::appTls() = oembed.trust();
        ThreeWalkers::SetUp();
    }
    void TearDown() override {
        ThreeWalkers::TearDown();
        quorvel::appTls().reset();
        qunsetenv("PULSE_SERVER");
    }

    // A null sink on the test's server that says what it is.
    bool addSink(const QString &name, const QString &form) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), sound.address(), QStringLiteral("load-module"),
                                               QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                                               QStringLiteral("rate=48000"),
                                               QStringLiteral("sink_properties=device.form_factor=") + form});
        return pactl.waitForFinished(20000) && pactl.exitCode() == 0;
    }

    // Frames until pred holds; pages taken away are gone first.
    bool until(const std::function<bool()> &pred) {
        return walkUntil(shot->clock, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }

    // The same for a minute: a link that times out under load is asked for again.
    bool untilLinked(const std::function<bool()> &pred) {
        for (int i = 0; i < 3; ++i)
            if (until(pred))
                return true;
        return false;
    }

    quorvel::VoiceSession *callOf(Walker &w) const { return w.voice ? w.voice->liveCall() : nullptr; }
    quorvel::VoiceChannel loungeOf(Walker &w) const {
        const quorvel::Circle *c = w.held(seed);
        const quorvel::CircleSpace *s = c ? c->space(loungeId) : nullptr;
        return s ? c->channelOf(*s) : quorvel::VoiceChannel{};
    }

    // "Tea club" made by the owner, joined by link by the others, its three
    // call plug-ins switched on; each joins its voice space from the row.
    void inTheCall() {
        seed = teaClubByLink();
        ASSERT_FALSE(seed.isEmpty());
        for (const auto &sp : owner.held(seed)->manifest.spaces)
            if (sp.kind.id() == quorvel::SpaceKind::Voice && loungeId.isEmpty()) {
                loungeId = sp.id;
                lounge = sp.name;
            }
        ASSERT_FALSE(loungeId.isEmpty());
        for (const QString &plugin : {QStringLiteral("soundboard"), QStringLiteral("spotify"), QStringLiteral("watch")})
            ASSERT_TRUE(waitFor(owner.circles.setPlugin(*owner.held(seed), plugin, true))) << plugin.toStdString();
        ASSERT_TRUE(until([&] {
            for (Walker *w : {&owner, &admin, &member})
                if (w->circles.pluginOnIn(loungeOf(*w), QStringLiteral("watch")) != true)
                    return false;
            return true;
        }));
        for (Walker *w : {&owner, &admin, &member})
            ASSERT_NO_FATAL_FAILURE(join(*w));
        ASSERT_TRUE(until([&] {
            for (Walker *w : {&owner, &admin, &member})
                for (Walker *other : {&owner, &admin, &member})
                    if (other != w && !callOf(*w)->member(other->id()))
                        return false;
            return true;
        }));
    }
    void join(Walker &w) {
        w.host->shell()->openCircle(seed);
        quorvel::CircleSpaceRow *row = nullptr;
        ASSERT_TRUE(until([&] { return (row = spaceRowIn(w.window, lounge)) != nullptr; }))
            << w.rc.me().name.toStdString() << ": no row for " << lounge.toStdString();
        QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
        if (!press)
            press = row;
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        ASSERT_TRUE(until([&] { return callOf(w) && callOf(w)->connected; }))
            << w.rc.me().name.toStdString() << " never got into the call";
    }

    brisomar::CallMenuRow *menuRow(Walker &w, const QString &title) const { return callMenuRowIn(w.window, title); }
    QStringList menuTitles(Walker &w) const { return callMenuTitlesIn(w.window); }
    // The call's "More" menu, then its entry titled title.
    void fromCallMenu(Walker &w, const QString &title) {
        ASSERT_TRUE(pressIn(w.window, shot->clock, QStringLiteral("tg-more")))
            << w.rc.me().name.toStdString() << ": no call menu";
        ASSERT_TRUE(until([&] { return menuRow(w, title) != nullptr; }))
            << w.rc.me().name.toStdString() << ": no \"" << title.toStdString() << "\" among "
            << menuTitles(w).join(u'|').toStdString();
        brisomar::CallMenuRow *row = menuRow(w, title);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle(shot->clock);
    }
    template <typename T> T *shownPage(Walker &w) const {
        for (auto *p : w.window->findChildren<T *>())
            if (p->isVisibleTo(w.window))
                return p;
        return nullptr;
    }
    // The back arrow of the page's bar: back to the call.
    void back(Walker &w, QWidget *page) {
        ASSERT_NE(page, nullptr);
        QWidget *bar = page->findChild<QWidget *>(QStringLiteral("page-bar"));
        QWidget *back = bar ? bar->findChild<brisomar::IconTap *>() : nullptr;
        ASSERT_NE(back, nullptr) << w.rc.me().name.toStdString() << ": the page has no way back";
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        settle(shot->clock);
    }

    // The call banner's line of who played what, as the window shows it.
    QString playedLine(Walker &w) const {
        for (auto *line : w.window->findChildren<quorvel::plugin_cards::SoundPlayedLine *>())
            if (line->isVisibleTo(w.window) && !line->text().isEmpty())
                return line->text();
        return {};
    }

    // The "You hear" row of the music page in front: its word and the line below.
    QString hearWord(Walker &w) const {
        auto *row = qobject_cast<quorvel::kit::SettingRow *>(shownIn(w.window, QStringLiteral("spotify-quality")));
        return row && row->valueLabel() ? row->valueLabel()->text() : QString();
    }
    QString hearLine(Walker &w) const {
        auto *row = qobject_cast<quorvel::kit::SettingRow *>(shownIn(w.window, QStringLiteral("spotify-quality")));
        return row ? row->row().subtitle : QString();
    }
    stelvane::voice::RtcMusicEar *earOf(Walker &w) const {
        return w.core && w.core->musicLink ? qobject_cast<stelvane::voice::RtcMusicEar *>(w.core->musicLink->ear()) : nullptr;
    }
    // The music's level among the call's, as the call page's faces read them.
    double musicLevel(Walker &w) const {
        double most = 0;
        for (auto *levels : w.window->findChildren<quorvel::space_design::CallLevels *>())
            if (levels->merged())
                most = std::max(most, levels->value().value(QStringLiteral("music")));
        return most;
    }

    stelvane::testing::SoundServer sound;
    quorvel::call_testing::ToneDevicesScope tones;
    FakeMusicApp app;
    FakeOembed oembed;
    std::map<Walker *, std::shared_ptr<QStringList>> clips;
    QString seed, loungeId, lounge;
};

bool isWave(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// A 120 s video from GStreamer, small pictures and a tone: long enough that
// it still plays when a loaded run opens the second player.
QString generatedVideo(const QString &dir) {
    const QString out = dir + QStringLiteral("/together.webm");
    const QString line = QStringLiteral(
        "webmmux name=mux ! filesink location=%1 "
        "videotestsrc num-buffers=1200 ! video/x-raw,width=160,height=120,framerate=10/1 ! vp8enc deadline=1 ! mux. "
        "audiotestsrc num-buffers=6000 samplesperbuffer=960 ! audio/x-raw,rate=48000 ! audioconvert ! opusenc ! mux.")
                             .arg(out);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q"), QStringLiteral("-e")} +
                                                    QProcess::splitCommand(line));
    if (!gst.waitForFinished(120000) || gst.exitCode() != 0)
        return {};
    return out;
}

// A quarter second of a 440 Hz tone as 16-bit mono PCM at 16 kHz, in a
// WAVE file written by hand; pad makes the file that many bytes long.
QByteArray toneWave(qint64 pad = 0) {
    const int rate = 16000;
    QByteArray samples;
    for (int i = 0; i < rate / 4; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate));
        samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    if (pad > 44 + samples.size())
        samples.append(QByteArray(pad - 44 - samples.size(), '\0'));
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
        return out;
    };
    QByteArray wave = "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                      le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(samples.size(), 4);
    return wave + samples;
}

QString written(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same call with the relay's file service and each client's files
// store, as the hosted relay and start-up give them.
class CallAddonsWalkWithFiles : public CallAddonsWalk {
protected:
    CallAddonsWalkWithFiles() {
        relayFiles = true;
        for (Walker *w : {&owner, &admin, &member})
            w->filesStore = true;
        // The players' sound goes nowhere: with no sound card the media
        // player's own search for one can end in a library that crashes.
        for (Walker *w : {&owner, &admin, &member})
            w->videos.make = [] {
                return std::unique_ptr<VideoEngine>(new stelvane::voice::video::MediaPlayerEngine(
                    stelvane::voice::video::MediaPlayerEngine::Options{.extra = {QStringLiteral("ao=null")}}));
            };
    }
    // The key press reaches whatever has the window's keys, as a keyboard's does.
    void press(Walker &w, Qt::Key key) {
        QWidget *keys = w.window->focusWidget();
        QTest::keyClick(keys ? keys : w.window, key);
        settle(shot->clock);
    }
    // The open circle's space named name, pressed on its row.
    void openSpaceRow(Walker &w, const QString &name) {
        w.host->shell()->openCircle(seed);
        quorvel::CircleSpaceRow *row = nullptr;
        ASSERT_TRUE(until([&] { return (row = spaceRowIn(w.window, name)) != nullptr; }))
            << w.rc.me().name.toStdString() << ": no row for " << name.toStdString();
        QWidget *tap = row->findChild<brisomar::BrisomarPressable *>();
        QTest::mouseClick(tap ? tap : row, Qt::LeftButton, {}, (tap ? tap : row)->rect().center());
        settle(shot->clock);
    }
};

// The owner's add pad on the call's soundboard: a clip a byte over a
// megabyte is refused; a WAV named with keys and given a face lands in the
// circle's manifest and, pressed, plays on the admin's side from the
// admin's own download of it. Escape then leaves the page.
TEST_F(CallAddonsWalkWithFiles, AnOversizedClipIsRefusedAnAddedWaveLandsInTheManifestAndPlaysOnTheAdmins) {
    QTemporaryDir dir;
    const QString big = written(dir.filePath(QStringLiteral("big.wav")), toneWave(1048577));
    const QByteArray clip = toneWave();
    const QString bell = written(dir.filePath(QStringLiteral("door_bell.wav")), clip);
    ASSERT_FALSE(big.isEmpty() || bell.isEmpty());
    ASSERT_EQ(QFileInfo(big).size(), 1048577);
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Soundboard")));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundboardScreen>(owner) != nullptr; }));

    owner.toPick = {big};
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-add")));
    ASSERT_TRUE(until([&] {
        return toastIn(owner.window) == QStringLiteral("That clip is too big: a sound is at most 1 MB. A few seconds is plenty.");
    })) << toastIn(owner.window).toStdString();
    EXPECT_EQ(shownPage<quorvel::SoundNameScreen>(owner), nullptr);

    // The WAV: its naming page left with Escape, then named from its file,
    // the name typed again, a face chosen, Enter.
    owner.toPick = {bell};
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-add")));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundNameScreen>(owner) != nullptr; }));
    // From inside the name's field, as one who was typing.
    QWidget *typing = shownIn(owner.window, QStringLiteral("sound-name"));
    ASSERT_TRUE(typing && typing->findChild<QLineEdit *>());
    typing->findChild<QLineEdit *>()->setFocus();
    ASSERT_NO_FATAL_FAILURE(press(owner, Qt::Key_Escape));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundNameScreen>(owner) == nullptr; })) << "Escape left it standing";
    ASSERT_NE(shownPage<quorvel::SoundboardScreen>(owner), nullptr);
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-add")));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundNameScreen>(owner) != nullptr; }));
    QWidget *field = shownIn(owner.window, QStringLiteral("sound-name"));
    QLineEdit *edit = field ? field->findChild<QLineEdit *>() : nullptr;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Door bell"));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("sound-emoji-🎺")));
    EXPECT_EQ(shownPage<quorvel::SoundNameScreen>(owner)->face(), QStringLiteral("🎺"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("Front door"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return toastIn(owner.window) == QStringLiteral("Front door is in Tea club's sounds"); }))
        << toastIn(owner.window).toStdString();
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundNameScreen>(owner) == nullptr; }));

    // In the manifest's "soundboard" "snd", on every copy of the circle.
    for (Walker *w : {&owner, &admin, &member})
        ASSERT_TRUE(until([&] { return circleSounds(*w->held(seed)).size() == 1; })) << w->rc.me().name.toStdString();
    const stelvane::Json entry = owner.held(seed)->manifest.plugins().at(QStringLiteral("soundboard"));
    ASSERT_TRUE(entry.contains("snd") && entry["snd"].is_array() && entry["snd"].size() == 1) << entry.dump();
    EXPECT_EQ(entry["snd"][0].value("n", ""), "Front door");
    EXPECT_EQ(entry["snd"][0].value("e", ""), "🎺");
    EXPECT_TRUE(entry.value("on", false)) << "the plug-in's switch is kept";
    const quorvel::BoardSound sound = circleSounds(*admin.held(seed)).front();
    ASSERT_TRUE(sound.file);
    EXPECT_EQ(sound.file->size, clip.size());

    // Pressed on the owner's page: the admin shows it and plays its own
    // download, the very bytes of the clip.
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-") + sound.id));
    ASSERT_TRUE(until([&] { return playedLine(admin).contains(QStringLiteral("Front door")); })) << playedLine(admin).toStdString();
    ASSERT_TRUE(until([&] { return !clips[&admin]->isEmpty(); })) << "the admin opened no clip";
    const QString heard = clips[&admin]->back();
    EXPECT_TRUE(heard.startsWith(admin.folder.tmp.path())) << heard.toStdString();
    EXPECT_EQ(bytesOf(heard), clip) << heard.toStdString();

    // Escape leaves the pads for the call, as the back arrow does.
    ASSERT_NE(shownPage<quorvel::SoundboardScreen>(owner), nullptr);
    ASSERT_NO_FATAL_FAILURE(press(owner, Qt::Key_Escape));
    EXPECT_TRUE(until([&] { return shownPage<quorvel::SoundboardScreen>(owner) == nullptr; }));
    EXPECT_NE(shownIn(owner.window, QStringLiteral("tg-more")), nullptr) << "back on the call";
}

// The owner's "Air horn" is shown and played by the others; muted here, the
// admin still sees it; the seventh press in ten seconds is refused.
TEST_F(CallAddonsWalk, TheAirHornReachesTheOthersAMutedOneShowsItAndTheSeventhWaits) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Soundboard")));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundboardScreen>(owner) != nullptr; }));
    EXPECT_TRUE(shownPage<quorvel::SoundboardScreen>(owner)->live());
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-airhorn")));
    for (Walker *w : {&admin, &member}) {
        ASSERT_TRUE(until([&] { return playedLine(*w).contains(QStringLiteral("Air horn")); }))
            << w->rc.me().name.toStdString() << " shows no air horn; shown there: " << bool(w->core->soundboard->shown())
            << ", lines: " << w->window->findChildren<quorvel::plugin_cards::SoundPlayedLine *>().size()
            << ", the owner's: " << bool(owner.core->soundboard->shown()) << " " << playedLine(owner).toStdString()
            << ", followed: " << bool(w->core->soundboard->session()) << ", owner opened " << clips[&owner]->size();
        EXPECT_TRUE(playedLine(*w).startsWith(owner.shownName())) << playedLine(*w).toStdString();
        ASSERT_TRUE(until([&] { return clips[w]->size() == 1; })) << w->rc.me().name.toStdString() << " opened no clip";
        const QString clip = clips[w]->front();
        EXPECT_TRUE(clip.startsWith(w->folder.tmp.path())) << clip.toStdString();
        EXPECT_TRUE(clip.endsWith(QStringLiteral("airhorn.wav"))) << clip.toStdString();
        EXPECT_TRUE(isWave(clip)) << clip.toStdString();
    }

    // The admin switches "Hear what others play" off on its own page.
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(admin, QStringLiteral("Soundboard")));
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("soundboard-hear-switch")));
    ASSERT_TRUE(until([&] { return admin.core->soundboard->quiet(); }));
    ASSERT_NO_FATAL_FAILURE(back(admin, shownPage<quorvel::SoundboardScreen>(admin)));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::SoundboardScreen>(admin) == nullptr; }));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-airhorn")));
    ASSERT_TRUE(until([&] { return clips[&member]->size() == 2; }));
    ASSERT_TRUE(until([&] { return playedLine(admin).endsWith(QStringLiteral("(muted here)")); }))
        << playedLine(admin).toStdString();
    EXPECT_EQ(clips[&admin]->size(), 1) << "muted here, nothing plays";

    // A fresh ten seconds, then seven presses: the seventh waits.
    shot->clock.advance(10001);
    settle(shot->clock);
    for (int press = 1; press <= 6; ++press) {
        ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-airhorn")));
        EXPECT_NE(toastIn(owner.window), QStringLiteral("Give it a moment.")) << "press " << press;
    }
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("pad-airhorn")));
    EXPECT_TRUE(until([&] { return toastIn(owner.window) == QStringLiteral("Give it a moment."); }))
        << toastIn(owner.window).toStdString();
}

// The owner plays to the call: the admin on headphones hears it lossless,
// the member on speakers over Opus; the member's pasted link is looked up
// once and queued, and the admin's Skip plays it on the owner's app.
TEST_F(CallAddonsWalk, TheOwnersMusicIsLosslessOnHeadphonesOpusOnSpeakersAndAPastedSongIsSkippedTo) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Spotify")));
    ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("spotify-start")) != nullptr; }));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("spotify-start")));
    ASSERT_TRUE(until([&] { return owner.core->music->deck() != nullptr; }))
        << owner.core->music->startWords().value_or(QString()).toStdString();
    const QString dj = callOf(owner)->me();
    ASSERT_TRUE(until([&] { return admin.core->music->dj() == dj && member.core->music->dj() == dj; }));

    // Headphones: asked with "ll" 1, the "music" channel taken, and after a
    // second of clean play "You hear" says "Lossless".
    ASSERT_TRUE(until([&] { return admin.core->musicLink->askedLossless() == 1; }));
    ASSERT_TRUE(untilLinked([&] { return earOf(admin) && earOf(admin)->losslessReceiver(); }))
        << admin.core->music->losslessWords().value_or(QString()).toStdString();
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(admin, QStringLiteral("Spotify")));
    ASSERT_TRUE(untilLinked([&] { return hearWord(admin) == QStringLiteral("Lossless"); }))
        << hearWord(admin).toStdString() << " / " << hearLine(admin).toStdString() << "; the DJ sends lossless to "
        << owner.core->music->sentLossless() << ", the ear hears it: " << earOf(admin)->hearingLossless();
    EXPECT_EQ(hearLine(admin), QStringLiteral("The music as it was captured, 48 kHz, 16 bits, with nothing left out."));

    // Speakers: Opus only, and the words say why.
    const QString speakers =
        QStringLiteral("On speakers your microphone would send the music back to the call. Wear headphones for lossless.");
    ASSERT_TRUE(untilLinked([&] { return member.core->music->earUp(); }));
    EXPECT_EQ(member.core->musicLink->askedLossless(), 0);
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(member, QStringLiteral("Spotify")));
    ASSERT_TRUE(until([&] { return hearWord(member) == QStringLiteral("High quality") && hearLine(member) == speakers; }))
        << hearWord(member).toStdString() << " / " << hearLine(member).toStdString();
    EXPECT_FALSE(earOf(member) && earOf(member)->losslessReceiver());

    // Back on the call, the admin's faces carry the music's level.
    ASSERT_NO_FATAL_FAILURE(back(admin, shownPage<quorvel::SpotifyScreen>(admin)));
    ASSERT_TRUE(until([&] { return musicLevel(admin) > 0; }));

    // The member pastes a share link with a language and a share marker.
    const QString track = QStringLiteral("7GhIk7Il098yCjg4BQjzvb");
    oembed.titles[track] = QStringLiteral("Second Song");
    app.titles[track] = QStringLiteral("Second Song");
    auto *field = shownIn(member.window, QStringLiteral("spotify-link"));
    ASSERT_NE(field, nullptr);
    auto *edit = field->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    QApplication::clipboard()->setText(FakeOembed::host + QStringLiteral("/intl-de/track/") + track + QStringLiteral("?si=x"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(until([&] {
        const auto &state = owner.core->music->state();
        return state && !state->queue.empty() && state->queue.front().song.name == QStringLiteral("Second Song");
    }));
    ASSERT_EQ(oembed.asked.size(), 1u);
    const QUrl asked(QString::fromUtf8(oembed.asked[0].target));
    EXPECT_EQ(oembed.asked[0].method, QByteArray("GET"));
    EXPECT_EQ(asked.path(), QStringLiteral("/oembed"));
    EXPECT_EQ(QUrlQuery(asked).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QStringLiteral("https://") + FakeOembed::host + QStringLiteral("/track/") + track);

    // The admin's Skip on the call's music line plays it on the owner's app.
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("music-skip")));
    ASSERT_TRUE(until([&] { return app.played().contains(track); })) << app.asked.join(u'|').toStdString();
}

// The owner turns Spotify off in the circle while playing to the call: the
// circle's change alone stops the owner's music, and the others forget
// their DJ.
TEST_F(CallAddonsWalk, SpotifyTurnedOffInTheCircleStopsTheMusicAndTheOthersForgetTheirDj) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Spotify")));
    ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("spotify-start")) != nullptr; }));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("spotify-start")));
    ASSERT_TRUE(until([&] { return owner.core->music->deck() != nullptr; }))
        << owner.core->music->startWords().value_or(QString()).toStdString();
    const QString dj = callOf(owner)->me();
    ASSERT_TRUE(until([&] { return admin.core->music->dj() == dj && member.core->music->dj() == dj; }));

    ASSERT_TRUE(waitFor(owner.circles.setPlugin(*owner.held(seed), QStringLiteral("spotify"), false)));
    EXPECT_TRUE(until([&] { return owner.core->music->deck() == nullptr; }));
    EXPECT_TRUE(until([&] { return !admin.core->music->dj() && !member.core->music->dj(); }))
        << admin.core->music->dj().value_or(QString()).toStdString() << " / "
        << member.core->music->dj().value_or(QString()).toStdString();
}

// The owner puts a video on the circle's files space and starts it from the
// file's menu with "Watch together in the call"; the admin opens it from the
// call's band with "Watch": the admin's player lands near the owner's
// position, the admin's pause (Space) pauses the owner's, and a thirteenth
// turn in ten seconds is not taken.
TEST_F(CallAddonsWalkWithFiles, AVideoWatchedTogetherLandsNearTheStartersPlaceAndAPauseReachesThem) {
    QTemporaryDir dir;
    const QString video = generatedVideo(dir.path());
    ASSERT_FALSE(video.isEmpty()) << "gst-launch-1.0 with vp8enc, opusenc and webmmux is needed";
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    const auto shelf = waitFor(owner.circles.addSpace(*owner.held(seed), QStringLiteral("Shelf"), stelvane::Json::object(),
                                                      quorvel::SpaceKind(quorvel::SpaceKind::Files)));
    ASSERT_TRUE(shelf);
    ASSERT_TRUE(until([&] { return admin.held(seed)->space(shelf->id) && member.held(seed)->space(shelf->id); }));

    // The owner's files page of the space, the video added from this computer.
    owner.toPick = {video};
    ASSERT_NO_FATAL_FAILURE(openSpaceRow(owner, QStringLiteral("Shelf")));
    ASSERT_TRUE(until([&] { return shownPage<quorvel::FilesSpaceScreen>(owner) != nullptr; }));
    // The empty page's own "Upload", else the toolbar's.
    QString upload;
    ASSERT_TRUE(until([&] {
        for (const QString key : {QStringLiteral("files-empty-upload"), QStringLiteral("files-upload")})
            if (shownIn(owner.window, key))
                upload = key;
        return !upload.isEmpty();
    })) << "no Upload on the files page";
    ASSERT_TRUE(pressIn(owner.window, shot->clock, upload));
    QWidget *more = nullptr;
    ASSERT_TRUE(until([&] {
        more = nullptr;
        for (QWidget *w : owner.window->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("file-more-")) && w->isVisibleTo(owner.window))
                more = w;
        return more != nullptr;
    })) << "the video never showed on the files page; toast: " << toastIn(owner.window).toStdString();
    const QString fileId = more->objectName().mid(QStringLiteral("file-more-").size());
    ASSERT_TRUE(pressIn(owner.window, shot->clock, more->objectName()));
    ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("Watch together in the call")));
    settle(shot->clock);
    ASSERT_TRUE(until([&] {
        const auto &w = admin.core->watch->watching();
        return w && w->file.id == fileId && w->playing;
    }));
    EXPECT_EQ(owner.core->watch->watching()->by, QStringLiteral("me"));
    // The menu opened the owner's own player on it, watched together.
    QPointer<quorvel::recordings::VideoScreen> starter;
    ASSERT_TRUE(until([&] {
        starter = shownPage<quorvel::recordings::VideoScreen>(owner);
        return starter && starter->engine() && owner.core->watch->engine() == starter->engine() &&
               starter->engine()->now().playing;
    })) << "the owner's player never played";
    // It plays the file's local stream, as the band's "Watch" does, not a whole download.
    EXPECT_TRUE(owner.core->files->streams.count(fileId)) << "the owner's player plays no stream";

    // The admin's band over the call: "Watch" opens its player, watched together.
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("watching-watch")));
    QPointer<quorvel::recordings::VideoScreen> page;
    ASSERT_TRUE(until([&] {
        page = shownPage<quorvel::recordings::VideoScreen>(admin);
        return page && page->engine() && admin.core->watch->engine() == page->engine();
    }));
    const auto apart = [&] {
        const qint64 shared = owner.core->watch->watching()->now().count();
        return std::abs(page->engine()->now().position.count() - shared);
    };
    ASSERT_TRUE(until([&] { return page && page->engine()->now().playing && apart() <= 1500000; }))
        << "apart by " << apart() << " us, " << (page && page->engine()->now().playing ? "playing" : "not playing");

    page->setFocus();
    const qint64 firstTurn = shot->clock.monotonicMs();
    QTest::keyClick(page, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return !owner.core->watch->watching()->playing; }));
    // The admin's own player stands paused a moment after the shared state.
    EXPECT_TRUE(until([&] { return !page->engine()->now().playing; }));
    EXPECT_TRUE(until([&] { return starter && !starter->engine()->now().playing; })) << "the owner's player kept playing";

    // Eleven more turns within ten seconds are taken, the thirteenth not:
    // the owner keeps playing while the admin's player stands paused.
    for (int turn = 2; turn <= 12; ++turn) {
        QTest::keyClick(page, Qt::Key_Space);
        const bool playing = turn % 2 == 0;
        // Both players stand as the turn left them before the next press,
        // as a watcher sees it.
        ASSERT_TRUE(until([&] {
            return owner.core->watch->watching()->playing == playing && page->engine()->now().playing == playing;
        })) << "turn " << turn;
    }
    // The clock keeps step with real time: a machine so loaded that the twelve
    // turns (and the second watched after the last) took ten seconds has no
    // thirteenth within them to refuse.
    if (shot->clock.monotonicMs() - firstTurn >= 9000)
        GTEST_SKIP() << "the twelve turns took " << shot->clock.monotonicMs() - firstTurn << " ms";
    QTest::keyClick(page, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return !page->engine()->now().playing; }));
    EXPECT_TRUE(staysFalseWalking(
        shot->clock,
        [&] { return !owner.core->watch->watching()->playing || !(starter && starter->engine()->now().playing); }, 1000))
        << "a thirteenth turn in ten seconds moved the owner's player";
}

// A recording saved from the circle's call goes into the files space and
// folder the circle named for recordings once "Record call" is on for
// everyone: another member finds it there. Off, it stays on the device.
TEST_F(CallAddonsWalkWithFiles, ARecordingSavedInTheCircleGoesIntoItsRecordingsFolderOnceRecordCallIsOn) {
    QTemporaryDir dir;
    const QString take = written(dir.filePath(QStringLiteral("take-1.mp4")), toneWave());
    ASSERT_FALSE(take.isEmpty());
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    for (const QString &name : {QStringLiteral("Shelf"), QStringLiteral("Tapes")})
        ASSERT_TRUE(waitFor(owner.circles.addSpace(*owner.held(seed), name, stelvane::Json::object(),
                                                   quorvel::SpaceKind(quorvel::SpaceKind::Files))));
    QString tapes;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == QStringLiteral("Tapes"))
            tapes = sp.id;
    ASSERT_FALSE(tapes.isEmpty());
    ASSERT_TRUE(until([&] { return admin.held(seed)->space(tapes) != nullptr; }));

    stelvane::voice::record::Recording r;
    r.id = QStringLiteral("take-1");
    r.path = take;
    r.seed = loungeOf(owner).seed;
    EXPECT_FALSE(owner.core->keepForCircle(r)) << "Record call is off for the circle";

    stelvane::Json choices = {{"space", tapes.toStdString()}, {"folder", " Calls/Tea "}};
    ASSERT_TRUE(waitFor(owner.circles.setPlugin(*owner.held(seed), QStringLiteral("recordcall"), true, choices)));
    ASSERT_TRUE(until([&] { return owner.core->keepForCircle(r); }));

    const quorvel::FilesChannel channel =
        quorvel::filesChannelOf(admin.held(seed)->channelOf(*admin.held(seed)->space(tapes)));
    std::vector<quorvel::SpaceFile> found;
    ASSERT_TRUE(until([&] {
        waitFor(admin.core->files->of(channel).refresh());
        found = admin.core->files->of(channel).filesIn(QStringLiteral("Calls/Tea"));
        return !found.empty();
    })) << "the recording never reached the chosen files space";
    EXPECT_EQ(found.front().name, QStringLiteral("take-1.mp4"));
    EXPECT_TRUE(QFileInfo::exists(take)) << "the device keeps its own copy";
}

// The owner's capture, whose first connection to one listener is not made,
// as when the media layer refuses it: that listener's first ask gets no
// offer. Every offer made is written down.
class FirstOfferLost : public quorvel::TrackMusicSource {
public:
    struct Offered {
        QString to;
        bool lossless, relayOnly, made;
    };
    FirstOfferLost(stelvane::voice::gst::TrackRef track, std::function<QString()> loses,
                   std::shared_ptr<std::vector<Offered>> offers)
        : TrackMusicSource(std::move(track)), _loses(std::move(loses)), _offers(std::move(offers)) {}
    QCoro::Task<std::optional<QString>> offer(QString to, bool lossless, bool relayOnly, QVariantList servers) override {
        const bool lose = !_lost && _loses && _loses() == to;
        _offers->push_back({to, lossless, relayOnly, !lose});
        if (lose) {
            _lost = true;
            co_return std::nullopt;
        }
        auto making = TrackMusicSource::offer(std::move(to), lossless, relayOnly, std::move(servers));
        co_return co_await std::move(making);
    }

private:
    std::function<QString()> _loses;
    std::shared_ptr<std::vector<Offered>> _offers;
    bool _lost = false;
};

// The same call with the TURN server that runs beside the hosted relay.
class CallAddonsWalkOverTurn : public CallAddonsWalk {
protected:
    void SetUp() override {
        quorvel::relay_host::TurnPlan plan;
        // On this process's own loopback address: TURN servers of walks run
        // side by side may share a port, and each answers the other's allocations.
        plan.hosts = {FakeOembed::host};
        ASSERT_TRUE(waitFor(turn.start(plan), 30000)) << "turnserver did not start";
        relayOptions.turn = turn.config();
        const auto more = owner.moreCore;
        owner.moreCore = [this, more](ClientCore &core) {
            more(core);
            core.musicSource = [this] {
                return std::make_shared<FirstOfferLost>(
                    stelvane::voice::gst::LocalTrack::open(
                        QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5")),
                    [this] { return loseFirstOfferTo; }, offers);
            };
        };
        CallAddonsWalk::SetUp();
    }
    void TearDown() override {
        CallAddonsWalk::TearDown();
        turn.stop();
    }
    // The listener's receiving sides, as made: whether relay-only, and the
    // candidates each gathered.
    struct EarMade {
        bool relayOnly = false;
        QStringList candidates;
    };
    std::shared_ptr<std::vector<EarMade>> earsOf(Walker &w) {
        auto made = std::make_shared<std::vector<EarMade>>();
        const quorvel::MusicLink::EarMaker maker = w.core->musicLink->makeEar;
        w.core->musicLink->makeEar = [maker, made](QVariantList servers, bool relayOnly,
                                                   std::function<void(const QVariantMap &)> onCandidate,
                                                   std::function<void(bool)> onState,
                                                   std::function<void(bool, std::optional<QString>)> onLossless) {
            made->push_back({relayOnly, {}});
            const size_t at = made->size() - 1;
            return maker(std::move(servers), relayOnly,
                         [made, at, onCandidate](const QVariantMap &c) {
                             (*made)[at].candidates << c.value(QStringLiteral("candidate")).toString();
                             onCandidate(c);
                         },
                         std::move(onState), std::move(onLossless));
        };
        return made;
    }
    // In the call, and every side's call has the TURN entry: the DJ's side
    // decides an offer's way from its own call's entry, which may come after
    // the call is joined, when the machine is loaded.
    void inTheCallOverTurn() {
        ASSERT_NO_FATAL_FAILURE(inTheCall());
        ASSERT_TRUE(until([&] {
            for (Walker *w : {&owner, &admin, &member})
                if (!callOf(*w) || !callOf(*w)->media || !callOf(*w)->media->hasRelay())
                    return false;
            return true;
        }));
    }
    static bool allOfType(const QStringList &candidates, const QString &type) {
        int found = 0;
        for (const QString &c : candidates)
            if (!c.isEmpty()) {
                if (!c.contains(QStringLiteral(" typ ") + type + u' ') && !c.endsWith(QStringLiteral(" typ ") + type))
                    return false;
                ++found;
            }
        return found > 0;
    }
    quorvel::relay_host::RelayTurn turn;
    // The listener whose first offer the owner's capture does not make.
    QString loseFirstOfferTo;
    std::shared_ptr<std::vector<FirstOfferLost::Offered>> offers = std::make_shared<std::vector<FirstOfferLost::Offered>>();
};

// With a TURN entry in the call, a listener on speakers is offered a
// relay-only link ("r": 1) whose candidates are all relayed, while the one
// on headphones, asking for lossless first, is offered the direct way.
TEST_F(CallAddonsWalkOverTurn, OnSpeakersTheMusicComesThroughTheRelayOnHeadphonesFirstDirect) {
    ASSERT_NO_FATAL_FAILURE(inTheCallOverTurn());
    const auto memberEars = earsOf(member);
    const auto adminEars = earsOf(admin);
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Spotify")));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("spotify-start")));
    ASSERT_TRUE(until([&] { return owner.core->music->deck() != nullptr; }));
    // Speakers: asked with "ll" 0 and "n" 0, offered relay-only, heard through the relay.
    ASSERT_TRUE(untilLinked([&] { return member.core->music->earUp(); }));
    EXPECT_EQ(member.core->musicLink->askedLossless(), 0);
    ASSERT_FALSE(memberEars->empty());
    // The first ask's: on a slow machine the link may not come up before the
    // next ask ("n" 1), which tries the direct way.
    EXPECT_TRUE(memberEars->front().relayOnly);
    // Its gathered candidates reach the test through the event loop, and may
    // come after the link is up.
    EXPECT_TRUE(until([&] {
        const QStringList &gathered = memberEars->front().candidates;
        return std::any_of(gathered.begin(), gathered.end(), [](const QString &c) { return !c.isEmpty(); });
    }));
    EXPECT_TRUE(allOfType(memberEars->front().candidates, QStringLiteral("relay")))
        << memberEars->front().candidates.join(u'|').toStdString();
    // Headphones: asked with "ll" 1, first offered the direct way with the "music" channel.
    ASSERT_TRUE(untilLinked([&] { return earOf(admin) && earOf(admin)->losslessReceiver() && admin.core->music->earUp(); }))
        << admin.core->music->losslessWords().value_or(QString()).toStdString();
    EXPECT_EQ(admin.core->musicLink->askedLossless(), 1);
    ASSERT_FALSE(adminEars->empty());
    EXPECT_FALSE(adminEars->front().relayOnly);
}

// On headphones the first ask ("n" 0, "ll" 1) is for the direct way; its
// offer is not made, so the next ask ("n" 1), four seconds on, is offered
// the relay only ("r": 1) and the admin is told why it hears no lossless.
// (Whether that relayed link then connects is the speakers test's matter.)
TEST_F(CallAddonsWalkOverTurn, OnHeadphonesTheAskAfterALostOfferIsOfferedTheRelay) {
    ASSERT_NO_FATAL_FAILURE(inTheCallOverTurn());
    loseFirstOfferTo = admin.id();
    const auto adminEars = earsOf(admin);
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Spotify")));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("spotify-start")));
    ASSERT_TRUE(until([&] { return owner.core->music->deck() != nullptr; }));
    const auto toAdmin = [&] {
        std::vector<FirstOfferLost::Offered> out;
        for (const auto &o : *offers)
            if (o.to == admin.id())
                out.push_back(o);
        return out;
    };
    const auto seen = [&] {
        QStringList out;
        for (const auto &o : toAdmin())
            out << QStringLiteral("offer made %1 lossless %2 relay %3").arg(o.made).arg(o.lossless).arg(o.relayOnly);
        for (const auto &e : *adminEars)
            out << QStringLiteral("ear relay %1: %2").arg(e.relayOnly).arg(e.candidates.join(u','));
        return out.join(u'|').toStdString();
    };
    // The next ask comes four seconds on by the call's clock, which a loaded
    // machine's frames take longer to reach.
    ASSERT_TRUE(untilLinked([&] { return !adminEars->empty(); })) << seen();
    const auto made = toAdmin();
    ASSERT_GE(made.size(), 2u);
    EXPECT_FALSE(made[0].made);
    EXPECT_TRUE(made[0].lossless) << "the first ask is for the direct way, with the music channel";
    EXPECT_FALSE(made[0].relayOnly);
    EXPECT_TRUE(made[1].made);
    EXPECT_TRUE(made[1].relayOnly);
    EXPECT_FALSE(made[1].lossless);
    EXPECT_EQ(admin.core->musicLink->askedLossless(), 1);
    // The admin's first receiving side is the next ask's, relay-only as the offer said ("r": 1).
    EXPECT_TRUE(adminEars->front().relayOnly);
    EXPECT_TRUE(untilLinked([&] {
        return admin.core->music->losslessWords() == quorvel::losslessWords(quorvel::LosslessWhy::relay);
    })) << admin.core->music->losslessWords().value_or(QString()).toStdString() << "; " << seen();
    EXPECT_FALSE(earOf(admin) && earOf(admin)->losslessReceiver());
}

} // namespace
} // namespace stelvane::admin::walk
