// The desktop music app from outside: reading what it reports, matching
// titles, the deck that plays the queue through from those readings, and
// the host's channel on a loopback stand-in.

#include "quorvel_messaging/call_addons/music_app.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

const QString kTrackA = QStringLiteral("4uLU6hMCjMI75M1A2tKUQC");
const QString kTrackB = QStringLiteral("7GhIk7Il098yCjg4BQjzvb");
const QString kTrackC = QStringLiteral("0VjIjW4GlUZAMYd2vXMi3b");

// The reading has no id, so the deck has to know the song by title, artist and length. A test that
// gives a song another length, such as 60000 for "Two", passes the same length here.
SpotifyNow deskReading(const QString &state, const QString &name, qint64 positionMs, qint64 lengthMs = 200000,
                       const QString &artist = QStringLiteral("Band"))
{
    SpotifyNow r;
    r.state = state;
    r.name = name;
    r.artist = artist;
    r.position = MusicMs(positionMs);
    r.length = MusicMs(lengthMs);
    return r;
}

// The artist is the same "Band" that deskReading uses, so a queued song and a reading agree as
// soon as title and length do.
Song deckSong(const QString &track, const QString &name, qint64 lengthMs = 200000)
{
    return Song{track, name, QStringLiteral("Band"), {}, MusicMs(lengthMs)};
}

// The answer is false for no action as well as for a wrong one. Tests that expect silence
// therefore check the optional itself.
bool isPlayOf(const std::optional<DeckDo> &action, const QString &track)
{
    return action && std::holds_alternative<DeckPlay>(*action) && std::get<DeckPlay>(*action).track == track;
}
bool isPause(const std::optional<DeckDo> &action)
{
    return action && std::holds_alternative<DeckPause>(*action);
}
bool isResume(const std::optional<DeckDo> &action)
{
    return action && std::holds_alternative<DeckResume>(*action);
}

} // namespace

TEST(SpotifyNowFrom, ReadsTheFieldsAndTellsSongsAdsAndKeys)
{
    // The raw string hands JSON the escape \n, which parses to a line break inside the name. Runs
    // of white space become one space and the ends are trimmed. The length loses its fraction, and
    // the negative position is raised to 0.
    const auto parsed = SpotifyNow::from(Json::parse(R"({"state":"playing","id":"spotify:track:4uLU6hMCjMI75M1A2tKUQC",
        "name":"  Never\n Gonna ","artist":"Rick","length":213000.7,"position":-5})"));
    EXPECT_TRUE(parsed.playing());
    EXPECT_EQ(parsed.track(), kTrackA);
    EXPECT_EQ(parsed.name, QStringLiteral("Never Gonna"));
    EXPECT_EQ(parsed.length.count(), 213000);
    EXPECT_EQ(parsed.position.count(), 0);
    EXPECT_TRUE(parsed.isSong());
    EXPECT_FALSE(parsed.ad());
    EXPECT_EQ(parsed.key(), QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));

    // A state the reader does not know counts as stopped.
    EXPECT_EQ(SpotifyNow::from(Json::parse(R"({"state":"buffering"})")).state, QStringLiteral("stopped"));
    // A length is capped at 86400000 ms, which is 24 hours.
    EXPECT_EQ(SpotifyNow::from(Json::parse(R"({"length":1e12})")).length.count(), 86400000);
    // An id that is too long is dropped whole, since a shortened one would name something else.
    EXPECT_EQ(SpotifyNow::from(Json::object({{"id", std::string(400, 'x')}})).id, QString());

    struct AdCase {
        const char *name, *artist, *id;
        bool ad, song;
    };
    // Ad and song are separate answers. Without an id, an ad known by its title or artist still
    // counts as a song, while an id settles both: an ad id is an ad and no song, and an episode id
    // is neither. Without id and title there is nothing to play.
    for (const AdCase &c : {AdCase{"Advertisement", "", "", true, true}, AdCase{"Spotify", "", "", true, true},
                            AdCase{"Buy now", "Spotify", "", true, true}, AdCase{"Tune", "Band", "", false, true},
                            AdCase{"", "", "", false, false}, AdCase{"x", "y", "spotify:ad:123", true, false},
                            AdCase{"x", "y", "spotify:episode:1", false, false}}) {
        SpotifyNow r;
        r.name = c.name;
        r.artist = c.artist;
        r.id = c.id;
        EXPECT_EQ(r.ad(), c.ad) << c.name << "/" << c.id;
        EXPECT_EQ(r.isSong(), c.song) << c.name << "/" << c.id;
    }
    // Without an id the key is the title, the artist and the whole seconds.
    EXPECT_EQ(deskReading("playing", "Tune", 0, 200999).key(), QStringLiteral("Tune") + QChar(0) + "Band" + QChar(0) + "200");
    // Artist and length alone make no key: a reading without a title stays unidentified.
    EXPECT_EQ(deskReading("playing", "", 0).key(), QString());
}

TEST(SameTitle, FoldsSuffixesAndCaseAndLongPrefixes)
{
    // The prefix rule needs a long title. With 60 shared characters an extra "b" is forgiven, with
    // 40 it is not, so short titles have to match whole.
    const QString longTitle(60, u'a');
    struct TitleCase {
        QString a, b;
        bool same;
    };
    // Bracketed parts and tails after a dash are cut before the comparison. "(Intro)" would have
    // nothing left after the cut, so its bracket counts and it differs from "(Outro)".
    for (const TitleCase &c : {
             TitleCase{"Hello (Remastered 2011)", "HELLO - Live at Wembley", true},
             TitleCase{"Hello [Live]", "hello", true},
             TitleCase{"Hello", "Hello there", false},
             TitleCase{longTitle + "b", longTitle, true},
             TitleCase{QString(40, u'a') + "b", QString(40, u'a'), false},
             TitleCase{"Caf\u00e9 \u2014 Edit", "café", true},
             TitleCase{"(Intro)", " (intro) ", true},
             TitleCase{"(Intro)", "(Outro)", false},
         })
        EXPECT_EQ(sameTitle(c.a, c.b), c.same) << c.a.toStdString() << " | " << c.b.toStdString();
}

TEST(DesktopSpotifyOurs, TakesTheFirstReadingOfTheApp)
{
    // The bare 1 is no object and is passed over, as is the browser. Of the two entries that fit,
    // the earlier one wins.
    const Json list = Json::parse(R"([1, {"app":"chrome.exe","name":"x"},
        {"app":"SpotifyAB.SpotifyMusic_zpdnekdrzrea0!Spotify","name":"first"},
        {"app":"Spotify.exe","name":"second"}])");
    const auto mine = DesktopSpotify::ours(list);
    ASSERT_TRUE(mine);
    EXPECT_EQ(stelvane::jsonString(*mine, "name"), QStringLiteral("first"));
    // The store package's id: 200 characters fit, 201 don't.
    const auto package = [](int letters) {
        // The fixed parts take 23 and 8 characters, so 169 letters give 23 + 169 + 8 = 200, and
        // 170 give 201.
        return Json::array({Json::object({{"app", "SpotifyAB.SpotifyMusic_" + std::string(letters, 'a') + "!Spotify"}})});
    };
    EXPECT_TRUE(DesktopSpotify::ours(package(169)));
    EXPECT_FALSE(DesktopSpotify::ours(package(170)));
    // The app's name has to match whole: ending in the right name is not enough, nor is beginning
    // with it, as the last check shows.
    EXPECT_FALSE(DesktopSpotify::ours(Json::parse(R"([{"app":"notspotify.exe"}])")));
    // The Linux app by its player's name on the session bus.
    EXPECT_TRUE(DesktopSpotify::ours(Json::parse(R"([{"app":"vlc"},{"app":"spotify"}])")));
    EXPECT_FALSE(DesktopSpotify::ours(Json::parse(R"([{"app":"spotifyd"}])")));
}

TEST(SpotifyDeckPlays, AdvancesAtTheEndAndPausesWhenTheQueueRunsOut)
{
    SpotifyDeck deck(QStringLiteral("me00"));
    // add() gives back something only when it refuses the song, so a false result means it was
    // queued.
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackA, "One"), "aaaa"));
    // Times are passed in by hand as milliseconds. This 0 is when the song was asked for, and the
    // waits below count from it.
    EXPECT_TRUE(isPlayOf(deck.added(0), kTrackA));
    EXPECT_TRUE(deck.playing);
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackB, "Two", 60000), "aaaa"));
    EXPECT_FALSE(deck.added(100)) << "something already plays";

    // The app still plays what it played before: no answer yet, then a nudge at 3 s.
    const SpotifyNow before = deskReading("paused", "Old", 50000);
    // The reading is still of another song, so it says nothing about the one asked for. At 3000
    // the wait reaches 3 s and the deck asks the app once to resume.
    EXPECT_FALSE(deck.heard(before, 1000));
    EXPECT_TRUE(isResume(deck.heard(before, 3000)));
    EXPECT_FALSE(deck.heard(before, 4000)) << "one nudge";
    // It begins.
    EXPECT_FALSE(deck.heard(deskReading("playing", "One", 500), 5000));
    EXPECT_FALSE(deck.heard(deskReading("playing", "One", 1500), 6000));
    EXPECT_EQ(deck.position.count(), 1500);
    // A jump back before the end is a replay: the song stays.
    EXPECT_FALSE(deck.heard(deskReading("playing", "One", 1000), 7000));
    ASSERT_TRUE(deck.now);
    EXPECT_EQ(deck.now->song.track, kTrackA);
    // In its last three seconds, then back to 0:00: it ended, the next one plays.
    EXPECT_FALSE(deck.heard(deskReading("playing", "One", 198000), 8000));
    EXPECT_TRUE(isPlayOf(deck.heard(deskReading("paused", "One", 0), 9000), kTrackB));
    EXPECT_FALSE(deck.heard(deskReading("playing", "Two", 100, 60000), 10000));
    // 58000 of 60000 again leaves 2 s, so the change to "Radio" that follows reads as the end of
    // "Two" and not as a choice by hand.
    EXPECT_FALSE(deck.heard(deskReading("playing", "Two", 58000, 60000), 11000));
    // The app goes on to a song of its own: one pause, at most two in 6 s.
    EXPECT_TRUE(isPause(deck.heard(deskReading("playing", "Radio", 100), 12000)));
    // The queue is empty, so the first pause comes with no current song left. The pauses at 13000
    // and 14000 repeat it while the app plays on.
    EXPECT_FALSE(deck.now);
    EXPECT_TRUE(isPause(deck.heard(deskReading("playing", "Radio", 1100), 13000)));
    EXPECT_TRUE(isPause(deck.heard(deskReading("playing", "Radio", 2100), 14000)));
    EXPECT_FALSE(deck.heard(deskReading("playing", "Radio", 3100), 15000)) << "two pauses at most";
    // ...and later the song the DJ plays in the app becomes the current one, by hand.
    ASSERT_TRUE(deck.now);
    // The reading that got no pause is the one that made "Radio" current.
    EXPECT_TRUE(deck.takenByHand);
    EXPECT_EQ(deck.now->song.name, QStringLiteral("Radio"));
    // The entry is credited to the id the deck was built with, not to "aaaa", who had queued the
    // earlier songs.
    EXPECT_EQ(deck.now->by, QStringLiteral("me00"));
}

TEST(SpotifyDeckPlays, AnUnstartedSongIsShownThenTakenOver)
{
    SpotifyDeck deck(QStringLiteral("me00"));
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackA, "Wanted"), "aaaa"));
    EXPECT_TRUE(isPlayOf(deck.added(0), kTrackA));
    const SpotifyNow other = deskReading("paused", "Other", 4000);
    // The nudge at 3 s does not restart the wait. The song counts as unstarted from 9 s after it
    // was asked for, so 8000 is still too early.
    EXPECT_TRUE(isResume(deck.heard(other, 3000)));
    EXPECT_FALSE(deck.heard(other, 8000));
    EXPECT_FALSE(deck.unstarted());
    EXPECT_FALSE(deck.heard(other, 9000));
    EXPECT_TRUE(deck.unstarted());
    EXPECT_EQ(deck.state(9000, {}).trouble, QStringLiteral("unstarted"));
    // A trouble the caller hands in goes before the deck's own.
    EXPECT_EQ(deck.state(9000, QStringLiteral("silent")).trouble, QStringLiteral("silent"));
    // The app then plays something else: one pause; after 15 s what keeps playing is taken.
    const SpotifyNow elsewhere = deskReading("playing", "Other", 5000);
    // The app now plays, but not what was asked for, so it is paused once. The reading at 11000
    // brings no second pause, and the wanted song stays current until 15 s after the ask.
    EXPECT_TRUE(isPause(deck.heard(elsewhere, 10000)));
    EXPECT_FALSE(deck.heard(elsewhere, 11000));
    EXPECT_FALSE(deck.takenByHand);
    EXPECT_FALSE(deck.heard(elsewhere, 15000));
    EXPECT_TRUE(deck.takenByHand);
    EXPECT_EQ(deck.now->song.name, QStringLiteral("Other"));

    // Resume on an unstarted entry asks for it again.
    SpotifyDeck again(QStringLiteral("me00"));
    ASSERT_FALSE(again.queue.add(deckSong(kTrackB, "Late"), "aaaa"));
    ASSERT_TRUE(again.added(0));
    // One reading past the limit is enough: no earlier reading or nudge is needed for the entry to
    // count as unstarted.
    again.heard(other, 9500);
    ASSERT_TRUE(again.unstarted());
    // A plain resume would start whatever the app has loaded, so the deck answers with a play of
    // the track. The wait begins anew at 10000, which is why the entry no longer counts as
    // unstarted.
    EXPECT_TRUE(isPlayOf(again.resume(10000), kTrackB));
    EXPECT_FALSE(again.unstarted());
}

TEST(SpotifyDeckPlays, AdsRestartTheWaitAndAHandPickedSongTakesOver)
{
    SpotifyDeck deck(QStringLiteral("me00"));
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackA, "After the ad"), "aaaa"));
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackB, "Queued"), "aaaa"));
    ASSERT_TRUE(deck.added(0));
    // The title alone marks this as an ad, since the artist is empty and there is no id.
    const SpotifyNow ad = deskReading("playing", "Advertisement", 1000, 30000, {});
    // Twenty seconds of ads go past the 3 s nudge, the 9 s limit and the 15 s takeover, and none
    // of them may fire.
    for (qint64 t = 1000; t <= 20000; t += 1000)
        EXPECT_FALSE(deck.heard(ad, t));
    EXPECT_FALSE(deck.unstarted()) << "the wait starts again after each ad reading";
    EXPECT_FALSE(deck.heard(deskReading("playing", "After the ad", 200), 21000));
    EXPECT_FALSE(deck.heard(deskReading("playing", "After the ad", 60000), 22000));
    // The DJ picks another song in the app mid-song: taken by hand, the queue stays.
    EXPECT_FALSE(deck.heard(deskReading("playing", "Picked", 3000), 23000));
    EXPECT_TRUE(deck.takenByHand);
    EXPECT_EQ(deck.queue.songs().size(), 1u);
    EXPECT_EQ(deck.now->song.name, QStringLiteral("Picked"));
}

TEST(SpotifyDeckPlays, WithoutLengthOrPositionTheClockRuns)
{
    SpotifyDeck deck(QStringLiteral("me00"));
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackA, "Bare", 0), "aaaa"));
    ASSERT_FALSE(deck.queue.add(deckSong(kTrackB, "Next", 0), "aaaa"));
    ASSERT_TRUE(deck.added(0));
    // Length and position are both 0, as from an app that reports neither.
    const SpotifyNow bare = deskReading("playing", "Bare", 0, 0);
    EXPECT_FALSE(deck.heard(bare, 1000));
    EXPECT_FALSE(deck.heard(bare, 6000));
    // The song was first heard at 1000, so at 6000 the clock gives 6000 - 1000 = 5000.
    EXPECT_EQ(deck.position.count(), 5000);
    // With no length, another key 30 s or more after the start ends the song.
    EXPECT_FALSE(deck.heard(bare, 31000));
    // 32000 is 31 s after the start, so the change counts as the end and the queue goes on. With a
    // known length, the same change in mid-song would have been taken by hand.
    EXPECT_TRUE(isPlayOf(deck.heard(deskReading("playing", "Radio", 0, 0), 32000), kTrackB));
}

TEST(SpotifyChannelOnAHost, RefusalsCarryTheirCodeAndAbleNeverFails)
{
    stelvane::web::HttpServer server;
    ASSERT_TRUE(server.listen());
    QStringList asked;
    // The handler reads this by reference at each request, so assigning it later changes what the
    // app learns without a new server.
    QByteArray ableAnswer = R"({"answer":{"system":true,"installed":true,"running":true}})";
    // Each request is noted with its path and body before it is answered, so `asked` also shows
    // what was refused and whether anything arrived.
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *x) {
        const QString path = x->request().path();
        asked << path + " " + QString::fromUtf8(x->request().body);
        if (path == u"/able")
            x->respond(stelvane::web::HttpResponse::json(200, ableAnswer), true);
        else if (path == u"/now")
            x->respond(stelvane::web::HttpResponse::json(
                           200, R"({"answer":[{"app":"Spotify.exe","state":"playing","name":"Tune","artist":"Band",
                                "id":"spotify:track:4uLU6hMCjMI75M1A2tKUQC","art":"https://i.scdn.co/image/x","position":1200}]})"),
                       true);
        else if (path == u"/pause")
            x->respond(stelvane::web::HttpResponse::json(409, R"({"error":"denied"})"), true);
        else if (path == u"/resume")
            x->respond(stelvane::web::HttpResponse::json(409, R"({"error":"weird"})"), true);
        else
            x->respond(stelvane::web::HttpResponse::json(200, R"({"answer":null})"), true);
    });
    DesktopSpotify app(std::make_shared<HttpMusicHost>(QStringLiteral("http://127.0.0.1:%1").arg(server.port())));
    const MusicAble able = waitFor(app.able());
    EXPECT_TRUE(able.system && able.installed && able.running);
    const SpotifyNow now = waitFor(app.now());
    EXPECT_EQ(now.name, QStringLiteral("Tune"));
    // The host's answer does hold an id, and it is dropped on the way in.
    EXPECT_EQ(now.id, QString()) << "desktop readings carry no media id";
    EXPECT_EQ(now.position.count(), 1200);
    waitFor(app.play(kTrackC));
    EXPECT_TRUE(asked.contains(QStringLiteral("/play {\"id\":\"%1\"}").arg(kTrackC)));
    // An empty result means that the call was not refused. Only SpotifyRefused is caught, so
    // another exception would fail the test.
    const auto codeOf = [](auto task) -> QString {
        try {
            waitFor(std::move(task));
        } catch (const SpotifyRefused &refused) {
            return refused.code;
        }
        return {};
    };
    EXPECT_EQ(codeOf(app.pause()), QStringLiteral("denied"));
    // A code that is not known becomes "failed", so callers meet a fixed set of words.
    EXPECT_EQ(codeOf(app.resume()), QStringLiteral("failed"));
    // The id is checked for the form of a track before it is played.
    EXPECT_EQ(codeOf(app.play(QStringLiteral("not-a-track"))), QStringLiteral("song"));
    // "yes" is not the value true, so the app counts as not running and play refuses. play
    // therefore depends on what able reports.
    ableAnswer = R"({"answer":{"system":true,"installed":true,"running":"yes"}})";
    EXPECT_EQ(codeOf(app.play(kTrackC)), QStringLiteral("closed"));

    // No host at all: every call refuses "failed", and able reads all false.
    DesktopSpotify nowhere(std::make_shared<HttpMusicHost>(QString()));
    const MusicAble none = waitFor(nowhere.able());
    EXPECT_FALSE(none.system || none.installed || none.running);
    EXPECT_EQ(codeOf(nowhere.pause()), QStringLiteral("failed"));
    // The host is on this machine or it is none: nothing goes elsewhere.
    const int before = asked.size();
    // All three use the live server's port, so a request that did reach this machine would show in
    // `asked`. The unchanged count afterwards proves that none did.
    for (const QString &elsewhere : {QStringLiteral("http://192.0.2.7:%1").arg(server.port()),
                                     QStringLiteral("https://127.0.0.1:%1").arg(server.port()),
                                     QStringLiteral("http://example.invalid:%1").arg(server.port())}) {
        DesktopSpotify far(std::make_shared<HttpMusicHost>(elsewhere));
        EXPECT_EQ(codeOf(far.pause()), QStringLiteral("failed")) << elsewhere.toStdString();
    }
    EXPECT_EQ(asked.size(), before);
}
