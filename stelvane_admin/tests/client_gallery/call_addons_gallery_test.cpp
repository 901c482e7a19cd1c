// The call add-ons' pages in the client's root: the soundboard live in a
// call, for a circle with sixteen long-named sounds, for a circle the user
// may not change and without sounds, narrow and wide, and the page that
// names a sound; light and dark, at 2x, at 150 % text and right to left.
// Pictures go to STELVANE_GALLERY_OUT.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/call_addons/call_addons.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_screens/call_addons/soundboard_screen.h"
#include "quorvel_screens/call_addons/voice_changer_screen.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_base/web/http_server.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QDir>
#include <cmath>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::waitFor;

// Moves the fake clock by 30 steps of 16 ms, 480 ms in all, and pumps frames after each step, so
// animations see frame-sized steps and not one jump. A transition that needs more than 480 ms on
// this clock would still be moving in the picture.
void settleBoard(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    // deleteLater normally waits for an event loop to get control back, which a test body doesn't
    // give it. Sending the deferred deletes by hand keeps widgets already let go out of the
    // picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers any platform call with an invalid QVariant without looking at its name or argument, so
// the pages can be built with no device side behind them.
class BoardGalleryPrefs : public quorvel::SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// One way of drawing a page. theme, ratio, textPercent and size go to ClientShot; size is also
// applied to the root, and rtl is set on the root by the shooter. name is only used by the tests,
// to build the picture's name.
struct BoardLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
    QSize size;
};

// Picks both the widget and the data behind it. circleLong and naming share the long circle name,
// but only circleLong gets sounds; circleEmpty shows an altered copy of the circle; live is the
// one page that follows the call.
enum class BoardPage { live, circleLong, circleEmpty, naming };

// The root laid out and shown, a Tab stop on focusKey showing its ring, saved as name.
void showBoardAndSave(client_gallery::ClientShot &shot, QWidget *root, const char *focusKey, const char *name,
                      const char *pressKey = nullptr) {
    // Styles and layout are applied before the window shows, so the first frame already has its
    // final sizes. The root must have a layout, since the pointer is used unchecked.
    root->ensurePolished();
    root->layout()->activate();
    root->show();
    settleBoard(shot.clock);
    if (focusKey) {
        // Qt gives a widget real focus only in the active window; otherwise the request is just
        // remembered and no ring would be drawn.
        QApplication::setActiveWindow(root);
        // The key is a widget's object name, read as UTF-8 because one of them holds an emoji. If
        // no widget has that name, the picture is still taken, just without focus.
        if (auto *focused = root->findChild<QWidget *>(QString::fromUtf8(focusKey)))
            focused->setFocus(Qt::TabFocusReason);
        // Focus may start an animation of its own, so the page settles a second time.
        settleBoard(shot.clock);
    }
    // Held down by the pointer while the picture is taken.
    QWidget *held = pressKey ? root->findChild<QWidget *>(QString::fromUtf8(pressKey)) : nullptr;
    // There is no matching release: the button has to stay down until the picture is saved. As
    // with focus, a name that isn't found leaves the page unpressed.
    if (held) {
        QTest::mousePress(held, Qt::LeftButton, {}, held->rect().center());
        settleBoard(shot.clock);
    }
    shot.saveAndClose(root, name);
}

void shootBoard(const BoardLook &look, BoardPage which, const char *name, const char *focusKey = nullptr,
                const char *pressKey = nullptr) {
    client_gallery::ClientShot shot({look.theme, look.ratio, look.textPercent, look.size});
    QTemporaryDir dir;
    quorvel::Sms phone;
    phone.setCalls(std::make_shared<BoardGalleryPrefs>());
    phone.setStandalone(true);
    quorvel::Moves moves;
    quorvel::AppState circleState{phone};
    quorvel::Circles circles;
    auto owner = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    quorvel::CirclesSetup cs;
    // Hands out the same signer on each call, so the circle made below and the later changes to it
    // are signed with one key.
    cs.signer = [owner] { return owner; };
    cs.secrets = std::make_shared<stelvane::crypto::MemoryFsStore>();
    cs.moves = &moves;
    // This sets a static of HangoutRoom, shared by the whole process. Each call of shootBoard
    // replaces it, so the pictures have to be made one after another.
    cs.shareSameAs = [](std::function<QString(const QString &)> sameAs) {
        quorvel::HangoutRoom::sameAs = std::move(sameAs);
    };
    waitFor(circles.start(&circleState, std::move(cs)));
    const bool longNames = which == BoardPage::circleLong || which == BoardPage::naming;
    const QString circleName = longNames ? QStringLiteral("The Northern Allotments Brass and Kazoo Society")
                                         : QStringLiteral("Tea club");
    // The result is dereferenced unchecked, so making the circle has to succeed before anything
    // below can run.
    quorvel::Circle circle = *waitFor(circles.make({.name = circleName}));

    int nextId = 1;
    quorvel::SoundboardSetup b;
    // Returns the shot's own state, so what the board stores there is gone when this picture's
    // shot ends and can't leak into the next one.
    b.store = [&shot] { return &shot.state; };
    b.liveCall = [] { return nullptr; };
    b.circles = &circles;
    // Clips make no sound, and the coroutine ends at once, so nothing waits for playback.
    b.parts.playClip = [](QString, double) -> QCoro::Task<void> { co_return; };
    // Gives the sound's id back as if it were a file path. Nothing is fetched, so the result is
    // only good as a distinct string, not for opening.
    b.parts.fileOf = [](quorvel::BoardSound s, std::optional<quorvel::VoiceChannel>) -> QCoro::Task<QString> {
        co_return s.id;
    };
    // Takes the place of a real upload: the clip's bytes are never read and the record is filled
    // with fixed values. Only the id and the name differ from one clip to the next.
    b.parts.uploadClip = [&nextId](quorvel::Circle, QString, QString n) -> QCoro::Task<quorvel::SpaceFile> {
        quorvel::SpaceFile f;
        // Ids are a counter in hex, padded to 32 digits: the first clip gets 31 zeros and a 1, the
        // tenth ends in 0a. Distinct ids keep the sounds apart even where their names repeat.
        f.id = QStringLiteral("%1").arg(nextId++, 32, 16, QLatin1Char('0'));
        f.name = n;
        f.size = 100;
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'p');
        co_return f;
    };
    quorvel::Soundboard board(b);
    if (which == BoardPage::circleLong) {
        // One file serves all the sounds. It holds just the four letters that open a WAV file,
        // which is enough here because neither the upload nor the playback above reads audio.
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        // Closing flushes the bytes to disk before the board is given the path.
        f.close();
        const QStringList faces = quorvel::SoundNameScreen::faces();
        // Fifteen sounds take turns with three names, five of each: i = 0 gets the one with
        // markup, i = 1 the Arabic one, i = 2 the short one. faces is indexed by the same i, so it
        // must hold at least fifteen entries.
        for (int i = 0; i < 15; ++i) {
            const QString n = i % 3 == 0 ? QStringLiteral("<b>Grandad's</b> sneeze, the long one") :
                              i % 3 == 1 ? QStringLiteral("صوت الطبل الكبير") : QStringLiteral("Goat");
            // The circle is looked up again on each turn, so each sound is added to the circle as
            // it then stands and not to the copy made before the first one. An empty result means
            // that the add went through.
            EXPECT_EQ(waitFor(board.add(*circles.bySeed(circle.seed), faces[i], n, path)), std::nullopt);
        }
    }

    quorvel::VoiceChannel space = quorvel::VoiceChannel::make(QStringLiteral("Talk"), quorvel::SpaceKind(), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    // The session is set up for all pages but only the live one follows it. It has no network
    // behind it: sendPort below drops whatever it is given.
    quorvel::VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                               [](const QString &) { return false; }};
    call.me = [] { return QStringLiteral("me00"); };
    call.sendPort = [](const QString &, const QByteArray &) {};
    // Nothing really connects, so the session has to be told that it has joined before the board
    // follows it.
    call.markJoined();
    if (which == BoardPage::live) {
        board.followSession(&call);
        board.setQuiet(true);
    }

    // Read after the sounds were added; the earlier circle variable is a copy from before them.
    quorvel::Circle shown = *circles.bySeed(circle.seed);
    // Only the local copy is changed, so circles still holds the circle as it was made. Seed,
    // owner and mine are changed together, so that no field still says the circle belongs to the
    // user.
    if (which == BoardPage::circleEmpty) {
        // Someone else's circle.
        shown.seed = QString(64, u'c');
        shown.manifest.owner = QString(66, u'0');
        shown.mine = false;
    }
    quorvel::SoundboardScreenServices services{&board, nullptr, {}};
    QWidget *page = nullptr;
    // The WAV path given to the naming page is just a name; no such file is written. Its
    // underscore, double dash and upper-case ending give the page an awkward file name to work
    // from.
    if (which == BoardPage::naming)
        page = new quorvel::SoundNameScreen(&board, shown, dir.filePath(QStringLiteral("my_cool--sound.WAV")),
                                            std::nullopt);
    else if (which == BoardPage::live)
        page = new quorvel::SoundboardScreen(services, std::nullopt, std::nullopt);
    else
        page = new quorvel::SoundboardScreen(services, std::nullopt, shown);
    client_gallery::HostedWindow hosted(&shot.state);
    auto *root = hosted.put(page);
    // Set on the root before it is shown, so that child widgets without a direction of their own
    // inherit it.
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(look.size);
    showBoardAndSave(shot, root, focusKey, name, pressKey);
    // call is declared after board and so is destroyed first. Without this, the board would be
    // left following a session that no longer exists.
    board.followSession(nullptr);
}

// Five looks of four pages make 20 pictures, and three single ones add a focused or pressed state,
// 23 in all.
TEST(CallAddonsGallery, SoundboardPages) {
    const BoardLook looks[] = {
        {"light", "light", 1, 100, false, {420, 900}},
        {"dark-2x", "dark", 2, 100, false, {420, 900}},
        {"light-150", "light", 1, 150, false, {420, 900}},
        {"dark-rtl", "dark", 1, 100, true, {420, 900}},
        {"wide-light", "light", 1, 100, false, {1100, 720}},
    };
    for (const BoardLook &look : looks) {
        const std::pair<BoardPage, const char *> pages[] = {{BoardPage::live, "live"},
                                                            {BoardPage::circleLong, "circle-long"},
                                                            {BoardPage::circleEmpty, "circle-empty"},
                                                            {BoardPage::naming, "name"}};
        for (const auto &[which, what] : pages) {
            // The page comes before the look, as in soundboard-circle-long-dark-2x.
            const QString name = QStringLiteral("soundboard-%1-%2").arg(QString::fromUtf8(what), QString::fromUtf8(look.name));
            shootBoard(look, which, name.toUtf8().constData());
        }
    }
    // These looks are picked by position: 0 is light, 1 is dark at 2x, 3 is dark right to left.
    // Reordering the array would change the pictures while their names stayed the same.
    shootBoard(looks[0], BoardPage::live, "soundboard-live-focus", "pad-ding");
    shootBoard(looks[1], BoardPage::live, "soundboard-live-pressed-dark-2x", nullptr, "pad-ding");
    shootBoard(looks[3], BoardPage::naming, "soundboard-name-focus-rtl", "sound-emoji-💀");
}

// ---- The voice changer ----

enum class ChangerPage { rows, key, voices, banner };

// Takes one picture of a voice changer page. full means a stored key, saved voices and a service
// that refuses; without it there is no key and no voice file, and the banner uses an effect
// instead.
void shootChanger(const BoardLook &look, ChangerPage which, bool full, const char *name, const char *focusKey = nullptr) {
    client_gallery::ClientShot shot({look.theme, look.ratio, look.textPercent, look.size});
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    // The server must be listening before its port is put into vs.base below.
    EXPECT_TRUE(server.listen());
    // Every phrase is refused as too many.
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [](stelvane::web::HttpExchange *exchange) {
        exchange->respond(stelvane::web::HttpResponse::text(429, "slow down"), true);
    });
    const QString longName = QStringLiteral("Bartholomew the Magnificent, Narrator of Very Long Audiobooks");
    if (full) {
        // QFile creates a file but not its folder, so the folder has to be there first.
        QDir().mkpath(dir.filePath(QStringLiteral("voicechanger")));
        QFile f(dir.filePath(QStringLiteral("voicechanger/elevenlabs.json")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        stelvane::Json voices = stelvane::Json::array();
        // The same long name is used here and in the chosen voice below, with the same id, so the
        // choice matches an entry in the list.
        voices.push_back({{"id", "voice0001x"}, {"n", longName.toStdString()},
                          {"a", "male · old · british · deep, slow and warm, for bedtime stories"},
                          {"p", "https://example.invalid/a.mp3"}});
        // The second voice has markup in its name, an empty "a" and no "p" at all, so the list is
        // also drawn with details absent.
        voices.push_back({{"id", "voice0002x"}, {"n", "<b>Ann</b>"}, {"a", ""}});
        voices.push_back({{"id", "voice0003x"}, {"n", "ليلى"}, {"a", "female · young"}, {"p", "https://example.invalid/b.mp3"}});
        const stelvane::Json file{{"voice", {{"id", "voice0001x"}, {"n", longName.toStdString()}}},
                                  {"voices", voices},
                                  {"live", true}};
        // The file isn't closed by hand: f goes out of scope at the end of this block, which
        // writes it out before the changer is created with this folder.
        f.write(QByteArray::fromStdString(file.dump()));
    }
    quorvel::VoiceChangerSetup vs;
    vs.folder = dir.path();
    vs.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    // An empty optional stands for no stored key; the requested name is ignored.
    vs.secretRead = [full](QString) -> QCoro::Task<std::optional<QString>> {
        co_return full ? std::optional<QString>(QStringLiteral("sk_0123456789abcd")) : std::nullopt;
    };
    vs.secretKeep = [](QString, QString) -> QCoro::Task<void> { co_return; };
    vs.pluginOn = [] { return true; };
    quorvel::VoiceChanger changer(vs);
    // The key is read by a coroutine, so the first answer may come too early. The loop runs events
    // and asks again, at most 20 times, until the key is seen. Without full there is no key to
    // wait for, and the loop ends at once.
    changer.hasKey();
    for (int i = 0; i < 20 && full && !changer.hasKey(); ++i)
        QCoreApplication::processEvents();

    quorvel::LiveChangerParts parts;
    bool spoke = false;
    // Gives one phrase and then nothing. The first call returns 8000 samples of a sine followed by
    // 9600 of silence, 17600 samples or 35200 bytes; later calls return an empty array, so just
    // one phrase is ever heard.
    parts.take = [&spoke](int) -> QCoro::Task<QByteArray> {
        if (spoke)
            co_return QByteArray();
        spoke = true;
        QByteArray pcm;
        for (int i = 0; i < 8000 + 9600; ++i) {
            // The peak of 8000 stays well inside the 16-bit range of 32767, so the cast can't
            // overflow.
            const qint16 v = i < 8000 ? qint16(8000 * std::sin(i * 0.2)) : 0;
            // Each sample is written low byte first: -2 becomes fe, then ff.
            pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        co_return pcm;
    };
    // Reports all bytes as taken, so the caller never has a remainder to send again.
    parts.feed = [](QByteArray pcm, int) -> QCoro::Task<int> { co_return int(pcm.size()); };
    parts.live = [](bool) -> QCoro::Task<bool> { co_return true; };
    parts.effect = [](QString) -> QCoro::Task<bool> { co_return true; };
    parts.wanted = [] { return true; };
    parts.muted = [] { return false; };
    quorvel::LiveChanger live(&changer, parts);

    QWidget *page = nullptr;
    QList<quorvel::LiveChangerLine *> banners;
    if (which == ChangerPage::rows) {
        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        // The rows as the plug-in's settings page holds them, scrolling
        // where they outgrow the window (at large text).
        column->addWidget(new quorvel::kit::PaneSection(QString(), quorvel::voiceChangerRows(&changer)));
        // The stretch takes the spare height, so the rows stay at the top in a tall window.
        column->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the rows follow the width of the view. With the horizontal bar switched off,
        // anything wider would be cut off with no way to reach it.
        scroll->setWidgetResizable(true);
        // The scroll area takes ownership of rows, so deleting the page deletes them too.
        scroll->setWidget(rows);
        page = scroll;
    } else if (which == ChangerPage::key) {
        page = new quorvel::VoiceChangerKeyScreen(&changer);
    } else if (which == ChangerPage::voices) {
        page = new quorvel::VoiceChangerVoicesScreen(&changer);
    } else {
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto *line = new quorvel::LiveChangerLine(&live, &changer);
        banners << line;
        column->addWidget(line);
        column->addStretch(1);
    }
    ClientServices services;
    // Only the changer and its live part are given; the first two add-ons stay null, as these
    // pages are about the voice changer alone.
    services.addons = quorvel::CallAddons{nullptr, nullptr, &changer, &live};
    client_gallery::HostedWindow hosted(&shot.state, services);
    auto *root = hosted.put(page);
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(look.size);
    // This runs after the line has been built and hosted, so the banner reaches its state through
    // changes, as it would during a call.
    if (which == ChangerPage::banner) {
        // The effect way for the short picture; ElevenLabs refusing for the long one.
        if (!full)
            changer.setEffect(*quorvel::VoiceEffect::named(QStringLiteral("robot")));
        else
            changer.setWay(quorvel::CallVoiceWay::elevenlabs);
        // Live has to be on before follow() is awaited, since follow() acts on the changer's
        // current settings.
        changer.setLive(true);
        waitFor(live.follow());
        // Waits for the 429 to show up as a problem. Each round moves the fake clock by 100 ms, up
        // to 4 seconds in all, for what is timed by it, and then pumps real events, since the
        // answer from the local server arrives in real time. After 40 rounds the picture is taken
        // as the page stands.
        for (int i = 0; i < 40 && full && !live.problem(); ++i) {
            shot.clock.advance(100);
            QCoreApplication::processEvents();
            if (!live.problem())
                stelvane::testing::pumpUntil([&] { return live.problem().has_value(); }, 50);
        }
    }
    showBoardAndSave(shot, root, focusKey, name);
}

// Four looks, four pages and both amounts of content make 32 pictures, and two more show focus.
TEST(CallAddonsGallery, VoiceChangerPages) {
    const BoardLook looks[] = {
        {"light", "light", 1, 100, false, {420, 1100}},
        {"dark-2x", "dark", 2, 100, false, {420, 1100}},
        {"light-150", "light", 1, 150, false, {420, 1100}},
        {"dark-rtl", "dark", 1, 100, true, {420, 1100}},
    };
    for (const BoardLook &look : looks) {
        const std::pair<ChangerPage, const char *> pages[] = {{ChangerPage::rows, "rows"},
                                                              {ChangerPage::key, "key"},
                                                              {ChangerPage::voices, "voices"},
                                                              {ChangerPage::banner, "banner"}};
        for (const auto &[which, what] : pages)
            for (const bool full : {false, true}) {
                // full turns up as long or empty in the name, as in changer-banner-long-light-150.
                const QString name = QStringLiteral("changer-%1-%2-%3")
                                         .arg(QString::fromUtf8(what), full ? QStringLiteral("long") : QStringLiteral("empty"),
                                              QString::fromUtf8(look.name));
                shootChanger(look, which, full, name.toUtf8().constData());
            }
    }
    shootChanger(looks[0], ChangerPage::banner, false, "changer-banner-focus", "live-changer-own");
    shootChanger(looks[0], ChangerPage::rows, true, "changer-rows-focus", "changer-way");
}

// ---- The shared call music ----

enum class MusicPage { quiet, dj, listener, line };

// The app on this desktop as a script: it plays whatever it is told.
class GalleryDeskApp : public quorvel::SpotifyApp {
public:
    // Set by shootMusic before the music starts. play, pause and resume don't touch it, so now()
    // keeps reporting the same song and position and the picture doesn't depend on timing.
    quorvel::SpotifyNow reading;
    QCoro::Task<quorvel::MusicAble> able() override { co_return quorvel::MusicAble{true, true, true}; }
    QCoro::Task<quorvel::SpotifyNow> now() override {
        const quorvel::SpotifyNow copy = reading;
        co_return copy;
    }
    QCoro::Task<void> play(QString) override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
};

// A source with a constant level of 0.3 and no audio behind it, so what is drawn from the level
// doesn't vary with real sound.
class GalleryTone : public quorvel::MusicSource {
public:
    QCoro::Task<void> begin() override { co_return; }
    void end() override {}
    QCoro::Task<double> level() override { co_return 0.3; }
};

// Takes one picture of the shared music. The dj and line pages start the music on this side; the
// listener page instead hears a state sent by the other member; quiet does neither.
void shootMusic(const BoardLook &look, MusicPage which, bool full, const char *name, const char *focusKey = nullptr) {
    client_gallery::ClientShot shot({look.theme, look.ratio, look.textPercent, look.size});
    quorvel::VoiceChannel space = quorvel::VoiceChannel::make(QStringLiteral("Talk"), quorvel::SpaceKind(), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    quorvel::VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                               [](const QString &) { return false; }};
    // The user is "mmmm" and the other member "aaaa". The messages below depend on these ids, both
    // as sender and as the one addressed.
    call.me = [] { return QStringLiteral("mmmm"); };
    call.sendPort = [](const QString &, const QByteArray &) {};
    call.markJoined();
    call.addMember(QStringLiteral("aaaa"));
    auto app = std::make_shared<GalleryDeskApp>();
    const QString longName = QStringLiteral("The Unreasonably Long Extended Version of a Song Whose Title Never Ends (Live)");
    app->reading.state = QStringLiteral("playing");
    app->reading.name = full ? longName : QString();
    app->reading.artist = full ? QStringLiteral("An Orchestra With Far Too Many Members") : QString();
    // 67000 ms of 245000 is 1:07 of 4:05, a point part-way through the song.
    app->reading.position = quorvel::MusicMs(67000);
    app->reading.length = quorvel::MusicMs(245000);
    quorvel::MusicParts parts;
    parts.pluginOn = [](quorvel::VoiceSession *) { return true; };
    parts.app = [app] { return std::static_pointer_cast<quorvel::SpotifyApp>(app); };
    parts.source = [] { return std::static_pointer_cast<quorvel::MusicSource>(std::make_shared<GalleryTone>()); };
    // Only "aaaa" on a full page gets the long name; any other id, and the short pages, get the
    // short one.
    parts.nameOf = [full](const QString &id) { return id == u"aaaa" && full ? QStringLiteral("Aurelia Vandermeer-Okonkwo") : QStringLiteral("Ann"); };
    // Returns the fallback, so the pages are drawn with default settings whatever was saved on the
    // machine.
    parts.setting = [](const QString &, const QString &fallback) { return fallback; };
    quorvel::SpotifyMusic music(std::move(parts));
    // The short quiet page is the one outside any call.
    if (which != MusicPage::quiet || full)
        music.followSession(&call);
    // Long, with markup, right to left, and empty. The dj and line pages use all four; the
    // listener's queue takes just the first three.
    const QStringList names = {longName, QStringLiteral("<b>Bold</b> & brave"), QStringLiteral("أغنية طويلة جدا"),
                               QString()};
    if (which == MusicPage::dj || which == MusicPage::line) {
        // Comes after followSession above, because the music is started in the call being
        // followed.
        EXPECT_TRUE(waitFor(music.start()));
        if (full)
            for (int i = 0; i < 4; ++i) {
                // The counter fills two digits after a 20-character stem, giving 22 characters,
                // the length of a Spotify id. Songs 0 and 2 have an artist; 1 and 3 have none.
                quorvel::Song song{QStringLiteral("4uLU6hMCjMI75M1A2tKU%1").arg(i, 2, 10, QLatin1Char('0')), names[i],
                                   i % 2 ? QString() : QStringLiteral("Someone"), {}, quorvel::MusicMs(0)};
                // The song goes through its wire form and JSON text and back, so _heard gets plain
                // maps with the value types of a decoded message, not the types the test built.
                QVariantMap x = QJsonDocument::fromJson(stelvane::dumpJson(song.toWire())).object().toVariantMap();
                // Played in as a message from "aaaa" addressed to the user, so these songs enter
                // the queue as another member's requests.
                music._heard(QStringLiteral("aaaa"), {{"k", "do"}, {"to", "mmmm"}, {"w", "add"}, {"x", x}});
            }
    } else if (which == MusicPage::listener) {
        quorvel::MusicState state;
        // The long page's songs have covers, drawn here as two-colour squares.
        const auto coverOf = [full](int i) {
            // A 16-character stem and the number as 24 hex digits make 40 characters. Each number
            // gives a different id, and so a different address to draw a cover for.
            return full ? QStringLiteral("ab67616d0000b273%1").arg(i, 24, 16, QLatin1Char('0')) : QString();
        };
        state.now = quorvel::QueuedSong{1, quorvel::Song{QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), full ? longName : QString(),
                                                         full ? QStringLiteral("Band") : QString(), coverOf(1),
                                                         quorvel::MusicMs(245000)},
                                        QStringLiteral("mmmm")};
        // 300000 ms is 5:00, past the song's 4:05, so the page has to draw a position beyond the
        // end.
        state.position = quorvel::MusicMs(300000);
        // The long page shows a paused song and the short one a playing song, so both states get a
        // picture without extra pages.
        state.playing = !full;
        // The queue's ids run from 2 to 4, as the current song already has 1. The second song has
        // no cover, and the first was asked for by the user, the others by "aaaa".
        if (full)
            for (int i = 0; i < 3; ++i)
                state.queue.push_back({i + 2, quorvel::Song{QStringLiteral("7GhIk7Il098yCjg4BQjz%1").arg(i, 2, 10, QLatin1Char('0')),
                                                            names[i], {}, i == 1 ? QString() : coverOf(i + 2), quorvel::MusicMs(0)},
                                       i == 0 ? QStringLiteral("mmmm") : QStringLiteral("aaaa")});
        QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(state.toWire())).object().toVariantMap();
        // The message kind is added here, on top of the state's own fields, before the map is
        // played in.
        m.insert("k", "state");
        music._heard(QStringLiteral("aaaa"), m);
    }
    QWidget *page = nullptr;
    quorvel::MusicScreenServices services{&music, {}};
    // Draws a cover from the address alone, with no network: the hue comes from its hash, so the
    // same address gets the same colours each time it is asked for in a run.
    services.covers = [](QString url) -> QCoro::Task<std::optional<QImage>> {
        QImage picture(64, 64, QImage::Format_RGB32);
        const int hue = int(qHash(url) % 360);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                picture.setPixelColor(x, y, QColor::fromHsv(x + y < 64 ? hue : (hue + 150) % 360, 160, 210));
        co_return picture;
    };
    if (which == MusicPage::line) {
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new quorvel::MusicLine(services));
        // Keeps the line at its natural height at the top; without the stretch it could be spread
        // over the whole window.
        column->addStretch(1);
    } else {
        page = new quorvel::SpotifyScreen(services);
    }
    ClientServices client;
    client.addons.music = &music;
    client_gallery::HostedWindow hosted(&shot.state, client);
    auto *root = hosted.put(page);
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(look.size);
    showBoardAndSave(shot, root, focusKey, name);
    music.followSession(nullptr);
}

TEST(CallAddonsGallery, MusicPages) {
    // Both exceptions are named locals, so they last until the end of the test and are in place
    // while all the pictures below are taken.
    const stelvane::testing::ShotException subjectUnseen(stelvane::testing::ShotRule::subjectUnseen,
        "the empty state draws nothing on purpose; its picture shows just that", 4);
    // The last argument is the common start of the names the loop gives to the short line pages,
    // such as music-line-empty-light, so it has to change along with the naming there.
    const stelvane::testing::ShotException noWords(stelvane::testing::ShotRule::textSizeIgnored,
        "with nothing playing the call's music line stays hidden: no words show", 1, "music-line-empty");
    const BoardLook looks[] = {
        {"light", "light", 1, 100, false, {420, 1000}},
        {"dark-2x", "dark", 2, 100, false, {420, 1000}},
        {"light-150", "light", 1, 150, false, {420, 1000}},
        {"dark-rtl", "dark", 1, 100, true, {420, 1000}},
    };
    for (const BoardLook &look : looks) {
        const std::pair<MusicPage, const char *> pages[] = {{MusicPage::quiet, "quiet"},
                                                            {MusicPage::dj, "dj"},
                                                            {MusicPage::listener, "listener"},
                                                            {MusicPage::line, "line"}};
        for (const auto &[which, what] : pages)
            for (const bool full : {false, true}) {
                const QString name = QStringLiteral("music-%1-%2-%3")
                                         .arg(QString::fromUtf8(what), full ? QStringLiteral("long") : QStringLiteral("empty"),
                                              QString::fromUtf8(look.name));
                shootMusic(look, which, full, name.toUtf8().constData());
            }
    }
    // Both focus pictures use the full content: the short line page stays hidden and would have
    // nothing to focus.
    shootMusic(looks[0], MusicPage::dj, true, "music-dj-focus", "spotify-toggle");
    shootMusic(looks[0], MusicPage::line, true, "music-line-focus", "music-queue");
}

} // namespace
} // namespace stelvane::admin
