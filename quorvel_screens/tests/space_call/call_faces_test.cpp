// The call design's levels and faces: the shared music's level laid over the
// call's while a song is current, the faces rippling with them, and the
// music's entry with its cover opening the music's page.

#include "quorvel_screens/calls/space_call/space_call_face.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/call_addons/call_addons.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A listener's music: it hears the DJ "aaaa" and reads the music it plays
// at the given loudness.
struct HeardMusic {
    explicit HeardMusic(VoiceSession *call, double loud) {
        MusicParts parts;
        parts.pluginOn = [](VoiceSession *) { return true; };
        parts.setting = [](const QString &, const QString &fallback) { return fallback; };
        parts.keep = [](const QString &, const QString &) {};
        parts.lookup = [](QString track) -> QCoro::Task<Song> { co_return Song{track, {}, {}, {}, MusicMs(0)}; };
        music = std::make_unique<SpotifyMusic>(std::move(parts));
        MusicLinkPorts ports;
        ports.level = [loud]() -> QCoro::Task<double> { co_return loud; };
        music->useLink(std::move(ports));
        music->followSession(call);
    }
    ~HeardMusic() { music->followSession(nullptr); }
    // The DJ says what plays now; no name: nothing is current.
    void hear(std::optional<QString> song, bool playing = true) {
        MusicState s;
        if (song)
            s.now = QueuedSong{1, Song{QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), *song, {}, {}, MusicMs(200000)},
                               QStringLiteral("aaaa")};
        s.playing = playing;
        QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
        m.insert("k", "state");
        music->_heard(QStringLiteral("aaaa"), m);
    }
    std::unique_ptr<SpotifyMusic> music;
};

// The music's level (0.8 heard, shown at half) lies over the call's levels
// only while a song is current in that call; the music is read only then.
TEST(CallLevelsMusic, TheMusicLevelLiesOverTheCallsWhileASongIsCurrent) {
    stelvane::FakeClock clock;
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt, [](const QString &) { return false; }};
    call.me = [] { return QStringLiteral("mmmm"); };
    call.sendPort = [](const QString &, const QByteArray &) {};
    call.markJoined();
    call.addMember("aaaa");
    HeardMusic heard(&call, 0.8);
    media.levels().set(stelvane::voice::LevelMap{{"aaaa", 0.3}, {"me", 0.1}});

    auto levels = std::make_unique<space_design::CallLevels>(&call, heard.music.get());
    int told = 0;
    QObject::connect(levels.get(), &space_design::CallLevels::changed, [&told] { ++told; });
    EXPECT_FALSE(levels->merged()) << "no song yet";
    EXPECT_EQ(levels->value(), (CallLevelMap{{"aaaa", 0.3}, {"me", 0.1}}));

    heard.hear(QStringLiteral("Now"));
    ASSERT_TRUE(levels->merged());
    EXPECT_TRUE(heard.music->readingLevels());
    clock.advance(200);
    ASSERT_TRUE(pumpUntil([&] { return levels->value().value("music") == 0.4; }, 2000));
    EXPECT_EQ(levels->value(), (CallLevelMap{{"aaaa", 0.3}, {"me", 0.1}, {"music", 0.4}}));
    const int before = told;
    media.levels().set(stelvane::voice::LevelMap{{"aaaa", 0.5}});
    EXPECT_EQ(told, before + 1) << "the call's levels still tell";
    EXPECT_EQ(levels->value(), (CallLevelMap{{"aaaa", 0.5}, {"music", 0.4}}));

    // The snapshot carries the music last, with its level under "music".
    const std::optional<SpacePerson> entry = SpaceCall::musicPerson(heard.music.get(), &call);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(SpaceCall::isTalking(*entry, levels->value()));

    heard.hear(std::nullopt, false);
    EXPECT_FALSE(levels->merged()) << "the song ended";
    EXPECT_FALSE(levels->value().contains("music"));
    EXPECT_FALSE(heard.music->readingLevels());
    media.levels().set(stelvane::voice::LevelMap{{"aaaa", 0.2}});
    EXPECT_EQ(levels->value(), (CallLevelMap{{"aaaa", 0.2}}));

    // A follower that goes stops the music's reading.
    heard.hear(QStringLiteral("Again"));
    ASSERT_TRUE(levels->merged());
    EXPECT_TRUE(heard.music->readingLevels());
    levels.reset();
    EXPECT_FALSE(heard.music->readingLevels());
}

class CallFaces : public space_call_testing::LiveCall {};

SpacePerson facePerson(const QString &id, bool muted = false) {
    SpacePerson p;
    p.id = id;
    p.name = id;
    p.muted = muted;
    return p;
}

// A face takes its picture from the room (the user's own as theirs in the
// room), keeps initials without one, for one that does not decode and in a
// call without a room; a muted face never ripples; the music's face is its
// song's cover at the music's level.
TEST_F(CallFaces, PicturesInitialsLevelsAndTheSongsCover) {
    const VoiceChannel lounge = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    HangoutRoom *room = voice->hangoutFor(lounge);
    ASSERT_NE(room, nullptr);
    space_call_testing::FaceSources faces;
    faces.pictures.keep(QStringLiteral("bbbb"), space_call_testing::twoTonePicture(Qt::red, Qt::blue));
    faces.pictures.keep(QStringLiteral("dddd"), QStringLiteral("bm90IGEgcGljdHVyZQ==")); // "not a picture"
    faces.mine(space_call_testing::twoTonePicture(Qt::green, Qt::green));
    SpaceCall call;
    call.room = room;
    call.voice = voice.get();
    call.looks.pictures = faces.sources();
    QStringList asked;
    call.looks.covers = [&asked](QString url) -> QCoro::Task<std::optional<QImage>> {
        asked << url;
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::yellow);
        co_return cover;
    };
    call.levels = {{"bbbb", 0.6}, {"cccc", 0.7}, {"music", 0.5}, {"me", 0.2}};
    SpaceCall roomless = call;
    roomless.room = nullptr;

    SpacePerson me = facePerson("me");
    me.isMe = true;
    me.name = QStringLiteral("You");
    SpacePerson song = facePerson("music");
    song.name = QStringLiteral("Spotify");
    song.cover = QStringLiteral("https://covers.invalid/a.jpg");
    song.playing = QStringLiteral("playing Now");
    struct Row {
        const char *why;
        const SpaceCall *in;
        SpacePerson person;
        bool pictured;
        double level;
    };
    const Row rows[] = {
        {"a room picture", &call, facePerson("bbbb"), true, 0.6},
        {"no picture: initials", &call, facePerson("cccc"), false, 0.7},
        {"a picture that does not decode", &call, facePerson("dddd"), false, 0},
        {"the user's own, as theirs in the room", &call, me, true, 0.2},
        {"no room: initials only", &roomless, facePerson("bbbb"), false, 0.6},
        {"no room: the user's own too is initials", &roomless, me, false, 0.2},
        {"muted: no ripples whatever the level", &call, facePerson("cccc", true), false, 0},
        {"the music: the cover, never muted", &call, song, true, 0.5},
    };
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        auto *face = ui.add(new space_design::SpaceFace(*r.in, r.person, 38));
        ui.show();
        pumpUntil([] { return false; }, 50);
        EXPECT_EQ(face->hasPicture(), r.pictured);
        EXPECT_DOUBLE_EQ(face->shownLevel(), r.level);
        EXPECT_GT(face->sizeHint().width(), 38) << "room for the ripples";
        EXPECT_EQ(face->badge(), nullptr) << "no call, no link to tell of";
    }
    EXPECT_EQ(asked, QStringList{"https://covers.invalid/a.jpg"});

    // The people views' face outside a room finds the user's own picture.
    auto *found = ui.add(new space_design::SpaceFace(roomless, me, 38, nullptr, space_design::OutsideRoom::findsPicture));
    EXPECT_TRUE(found->hasPicture());

    // Levels come in later; a muted face stays still.
    auto *muted = ui.add(new space_design::SpaceFace(call, facePerson("cccc", true), 38));
    auto *talker = ui.add(new space_design::SpaceFace(call, facePerson("cccc"), 38));
    muted->setLevels({{"cccc", 0.9}});
    talker->setLevels({{"cccc", 0.9}});
    EXPECT_DOUBLE_EQ(muted->shownLevel(), 0);
    EXPECT_DOUBLE_EQ(talker->shownLevel(), 0.9);
    talker->setLevels({});
    EXPECT_DOUBLE_EQ(talker->shownLevel(), 0) << "a missing level reads as 0";
}

// In a live call the shared music is the people's last row with its cover
// and level; tapping it opens the music's page, not a person's sheet.
TEST_F(CallFaces, TheMusicsRowOpensTheMusicPage) {
    settings.set(QString::fromLatin1(CallLayout::settingKey), QStringLiteral("list"));
    waitFor(voice->join(hall), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    live->addMember("aaaa");
    HeardMusic heard(live, 0.8);
    heard.hear(QStringLiteral("Now"));
    CallAddons addons;
    addons.music = heard.music.get();

    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *scope = ui.add(new stelvane::view::Scope<CallAddons>(addons));
    auto *nav = new stelvane::view::Navigator(new QWidget);
    scope->setContent(nav);
    ui.window.resize(420, 760);
    ui.show();
    SpaceCallServices s = services();
    s.looks.covers = [](QString) -> QCoro::Task<std::optional<QImage>> {
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::yellow);
        co_return cover;
    };
    ASSERT_TRUE(space_design::openSpaceCall(nav->current()->page(), s));
    QPointer<space_design::CallPersonRow> row;
    ASSERT_TRUE(pumpUntil([&] {
        row = nav->findChild<space_design::CallPersonRow *>("tg-row-music");
        return row && row->isVisible();
    }, 5000));
    auto *face = row->findChild<space_design::SpaceFace *>();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->badge(), nullptr) << "the music has no link";
    auto *member = nav->findChild<space_design::CallPersonRow *>("tg-row-aaaa");
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member->findChild<space_design::SpaceFace *>()->badge(), nullptr) << "a person's face stands in a badge";
    // Rows are made again with each snapshot: read the one shown now.
    auto musicFace = [&]() -> space_design::SpaceFace * {
        auto *now = nav->findChild<space_design::CallPersonRow *>("tg-row-music");
        return now ? now->findChild<space_design::SpaceFace *>() : nullptr;
    };
    // Read five times a second on the process clock.
    ASSERT_TRUE(pumpUntil([&] { return musicFace() && musicFace()->shownLevel() == 0.4; }, 3000))
        << "the music's level reaches its face";

    row = nav->findChild<space_design::CallPersonRow *>("tg-row-music");
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(pumpUntil([&] { return nav->findChild<SpotifyScreen *>() != nullptr; }, 3000));
    waitFor(voice->leave(), 10000);
}

// A member's face in a space's members list follows the running call only
// while that call is in its space: the levels and each one's own mute there;
// for another space, and before and after the call, the still in-voice ring.
TEST_F(CallFaces, TheLiveFaceFollowsOnlyItsSpacesRunningCall) {
    const VoiceChannel yard = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Voice), {});
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto face = [&](const VoiceChannel &space, const char *id) {
        return ui.add(new space_design::LiveFace(voice.get(), space, QString::fromLatin1(id), QStringLiteral("Ann")));
    };
    auto *early = face(hall, "me");
    EXPECT_FALSE(early->following()) << "no call yet";
    EXPECT_TRUE(early->avatar()->live());
    EXPECT_EQ(early->avatar()->faceSize(), 34);

    waitFor(voice->join(hall), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live && live->media);
    VoiceMember bo;
    bo.name = QStringLiteral("Bo");
    bo.muted = true;
    bo.guest = true;
    live->addMember(QStringLiteral("bbbb"), bo);
    live->addMember(QStringLiteral("cccc"));
    // A member's guest mark reaches the call's people as it is.
    const SpaceCall snapshot = SpaceCall::live(*voice, *live);
    ASSERT_EQ(snapshot.people.size(), 3u);
    EXPECT_EQ(snapshot.people[0].id, "me");
    EXPECT_EQ(snapshot.people[0].name, "Ann") << "the user's entry carries the session's own name";
    EXPECT_TRUE(snapshot.people[1].guest);
    EXPECT_FALSE(snapshot.people[2].guest);
    auto *me = face(hall, "me");
    auto *muted = face(hall, "bbbb");
    auto *talker = face(hall, "cccc");
    auto *gone = face(hall, "dddd");
    auto *elsewhere = face(yard, "cccc");
    EXPECT_TRUE(early->following()) << "a face made before the call takes it up";
    live->media->levels().set({{"me", 0.5}, {"bbbb", 0.9}, {"cccc", 0.7}});
    struct Row {
        const char *why;
        space_design::LiveFace *face;
        bool following, muted;
        double level;
    };
    const Row rows[] = {
        {"the user", me, true, false, 0.5},
        {"a member muted by themselves", muted, true, true, 0.9},
        {"a member talking", talker, true, false, 0.7},
        {"not in the call: level 0", gone, true, false, 0},
        {"another space: still and unmuted", elsewhere, false, false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(r.face->following(), r.following);
        EXPECT_EQ(r.face->muted(), r.muted);
        EXPECT_DOUBLE_EQ(r.face->shownLevel(), r.level);
        EXPECT_TRUE(r.face->avatar()->live()) << "the in-voice ring";
    }
    // The user's own mute is the session's, taken as it changes.
    live->setMuted(true);
    EXPECT_TRUE(pumpUntil([&] { return me->muted(); }, 5000));
    EXPECT_FALSE(talker->muted());

    waitFor(voice->leave(), 10000);
    EXPECT_TRUE(pumpUntil([&] { return !me->following(); }, 5000));
    EXPECT_FALSE(me->muted());
    EXPECT_DOUBLE_EQ(me->shownLevel(), 0);
}

} // namespace
} // namespace quorvel
