// The shared music's values: pasted links, song texts, cover addresses, the
// DJ's queue, and reading and writing the music state on the wire.

#include "quorvel_messaging/call_addons/music_songs.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;

namespace {

// Runs pasted text, cover addresses, song words, queue edits and JSON through the music values and
// compares each result with a literal. Every test builds its own values, so their order doesn't
// matter. The track id (22 characters) and the cover id (40) are ones the readers accept, which
// lets a table row change one thing at a time. The wire tests go both ways: a hand-written state
// full of bad entries is read, then states are written and one is read back.
const QString kTrack = QStringLiteral("4uLU6hMCjMI75M1A2tKUQC");
const QString kCover = QString(40, u'a');

} // namespace

TEST(MusicLinks, PastedTexts)
{
    struct Row {
        const char *text;
        bool takes;
    };
    const std::string t = kTrack.toStdString();
    // The scheme may be missing, http or https; one "intl-" part with two-letter pieces is
    // skipped, and the query, fragment and outer spaces are ignored. The substr(1) row has an id
    // of 21 characters, one short. The last row is a good link in every part but its length: 31 +
    // 22 + 1 + 480 = 534 characters.
    const std::vector<std::pair<std::string, bool>> rows{
        {"spotify:track:" + t, true},
        {"open.spotify.com/track/" + t, true},
        {"https://open.spotify.com/intl-de/track/" + t + "?si=x", true},
        {"http://open.spotify.com/intl-pt-br/track/" + t, true},
        {"  https://open.spotify.com/track/" + t + "#top  ", true},
        {"https://open.spotify.com/intl-deu/track/" + t, false},
        {"https://open.spotify.com/album/" + t, false},
        {"https://open.spotify.com/playlist/" + t, false},
        {"https://open.spotify.com/episode/" + t, false},
        {"ftp://open.spotify.com/track/" + t, false},
        {"https://evilopen.spotify.com/track/" + t, false},
        {"https://user@open.spotify.com/track/" + t, false},
        {"https://open.spotify.com/track/" + t + "/more", false},
        {"https://open.spotify.com/track/" + t.substr(1), false},
        {"", false},
        {"https://open.spotify.com/track/" + t + "?" + std::string(480, 'x'), false},
    };
    for (const auto &[text, takes] : rows) {
        const PastedSong got = songIn(QString::fromStdString(text));
        EXPECT_EQ(bool(got.track), takes) << text;
        if (takes) {
            EXPECT_EQ(*got.track, kTrack) << text;
        } else {
            // Every refusal carries the same sentence, even for empty text, so the reason for it
            // isn't told apart.
            EXPECT_EQ(got.refusal, QStringLiteral("Paste a song's link. In Spotify: Share, Copy Song Link.")) << text;
        }
    }
}

TEST(MusicLinks, CoversAndTexts)
{
    const std::string c = kCover.toStdString();
    // The middle part of the second host may be "ak" but not the five-letter "abcde". The last row
    // swaps one character for "G" and so stays 40 long: the letter alone has to refuse it.
    const std::vector<std::pair<std::string, bool>> covers{
        {"https://i.scdn.co/image/" + c, true},
        {"https://image-cdn-ak.spotifycdn.com/image/" + c, true},
        {"https://image-cdn-abcde.spotifycdn.com/image/" + c, false},
        {"http://i.scdn.co/image/" + c, false},
        {"https://i.scdn.co:443/image/" + c, false},
        {"https://i.scdn.co/image/" + c + "?w=1", false},
        {"https://i.scdn.co/img/" + c, false},
        {"https://i.scdn.co/image/" + c.substr(1) + "G", false},
    };
    for (const auto &[url, takes] : covers)
        EXPECT_EQ(coverOf(Json(url)), takes ? kCover : QString()) << url;
    EXPECT_EQ(coverOf(Json(5)), QString());

    // Line breaks and tabs turn into spaces, the invisible direction mark leaves nothing behind,
    // and the end is trimmed.
    EXPECT_EQ(songWords(QStringLiteral("A\nB\tC\u200F D  "), 70), QStringLiteral("A B C D"));
    // A high surrogate at the last kept unit goes too.
    const QString emojiAt70 = QString(69, u'x') + QStringLiteral("😀") + u'y';
    // 69 letters, two units of emoji and the "y" make 72. A plain cut at 70 would keep half of the
    // emoji, so 69 units are left.
    EXPECT_EQ(songWords(emojiAt70, 70).size(), 69);
    EXPECT_EQ(songWords(Json(3), 70), QString());
}

TEST(MusicQueue, LimitsMovesAndRemovals)
{
    SongQueue queue;
    const Song song{kTrack, "N", "", "", MusicMs(0)};
    // A name without a track id can't be added. The refusal uses up no number: the first song
    // accepted below still gets 1.
    EXPECT_EQ(queue.add(Song{"", "by hand", "", "", {}}, "a"),
              QStringLiteral("Paste a song's link. In Spotify: Share, Copy Song Link."));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(queue.add(song, "a"), std::nullopt);
    EXPECT_EQ(queue.add(song, "a"),
              QStringLiteral("That is 20 songs from you in the queue. One more when one of them has played."));
    // Ten adders share these 79, seven or eight each, so nobody meets the limit of 20 and the
    // queue stands at 20 + 79 = 99.
    for (int i = 0; i < 79; ++i)
        ASSERT_EQ(queue.add(song, QStringLiteral("p%1").arg(i % 10)), std::nullopt);
    EXPECT_EQ(queue.songs().size(), 99u);
    EXPECT_EQ(queue.add(song, "b"), std::nullopt);
    // "c" has no songs waiting, so only the total of 100 can refuse this one.
    EXPECT_EQ(queue.add(song, "c"), QStringLiteral("The queue is full: 100 songs."));

    const qint64 last = queue.songs().back().id;
    EXPECT_FALSE(queue.move(last, 1000)); // already last
    // The second argument is a place in the queue, not a distance: -3 is held to the front, as
    // 1000 above was held to the end. A move that changes nothing answers false.
    EXPECT_TRUE(queue.move(last, -3));
    EXPECT_EQ(queue.songs().front().id, last);
    EXPECT_FALSE(queue.remove(last, "a", false)); // not theirs
    // The last argument lets someone remove a song another person added; "b" added this one.
    EXPECT_TRUE(queue.remove(last, "a", true));
    const auto first = queue.take();
    ASSERT_TRUE(first);
    // With number 100 gone from the front, the oldest song is next.
    EXPECT_EQ(first->id, 1);
    // Numbers only grow.
    EXPECT_EQ(queue.byHand(song, "dj").id, 101);
}

TEST(MusicWire, ReadingAState)
{
    const std::string t = kTrack.toStdString();
    // Of the eight queue entries two survive, 4 and 7. The others go for a number out of range (0
    // and 2147483648), an adder index past the end of "by", a number already used by the queue or
    // by "now", or a missing track.
    const Json wire = Json::parse(R"({
        "now": {"i": 3, "b": 0, "n": "Played by hand"},
        "p": -5, "g": 1, "w": "oops",
        "q": [
            {"i": 4, "b": 1, "t": ")" + t + R"(", "n": "Fine"},
            {"i": 0, "b": 0, "t": ")" + t + R"("},
            {"i": 2147483648, "b": 0, "t": ")" + t + R"("},
            {"i": 5, "b": 9, "t": ")" + t + R"("},
            {"i": 4, "b": 0, "t": ")" + t + R"(", "n": "Same number"},
            {"i": 3, "b": 0, "t": ")" + t + R"(", "n": "Now's number"},
            {"i": 6, "b": 0, "n": "No track"},
            {"i": 7, "b": 2, "t": ")" + t + R"(", "l": 1e20}
        ],
        "by": ["dj-1", "a b", ")" + std::string(81, 'x') + R"("]
    })");
    const auto s = MusicState::fromWire(wire, 1000);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->now);
    // What plays now may lack a track, unlike a queue entry.
    EXPECT_EQ(s->now->song.track, QString());
    EXPECT_EQ(s->now->by, QStringLiteral("dj-1"));
    EXPECT_EQ(s->position, MusicMs(0));
    EXPECT_TRUE(s->playing);
    // An unknown trouble word reads as no trouble, and the state stays playing.
    EXPECT_EQ(s->trouble, QString());
    ASSERT_EQ(s->queue.size(), 2u);
    EXPECT_EQ(s->queue[0].song.name, QStringLiteral("Fine"));
    EXPECT_EQ(s->queue[0].by, QString()); // a bad id reads as ""
    EXPECT_EQ(s->queue[1].id, 7);
    // 1e20 is held to 43,200,000 ms, twelve hours.
    EXPECT_EQ(s->queue[1].song.length, MusicMs(43200000));

    struct Row {
        const char *json;
        bool reads;
        qint64 position;
        bool playing;
    };
    // Without a "now" nothing counts as playing, even with "g" at 1. A position given as text
    // reads as 0, and fractions are cut off: 1234.9 gives 1234. A "q" that is missing or not a
    // list fails the whole read.
    for (const Row &r : {Row{R"({"q": [], "by": [], "p": 1e20, "g": 1})", true, 43200000, false},
                         Row{R"({"q": [], "by": [], "p": "12"})", true, 0, false},
                         Row{R"({"q": [], "by": [], "p": 1234.9, "w": "denied"})", true, 1234, false},
                         Row{R"({"q": {}, "by": []})", false, 0, false}, Row{R"({"by": []})", false, 0, false}}) {
        const auto read = MusicState::fromWire(Json::parse(r.json), 0);
        EXPECT_EQ(bool(read), r.reads) << r.json;
        if (read) {
            EXPECT_EQ(read->position.count(), r.position) << r.json;
            EXPECT_EQ(read->playing, r.playing) << r.json;
        }
    }
}

TEST(MusicWire, WritingAStateAndItsBareForm)
{
    MusicState s;
    s.now = QueuedSong{1, Song{kTrack, "Now", "Artist", kCover, MusicMs(180000)}, "dj"};
    s.playing = true;
    s.position = MusicMs(5000);
    // Entries chosen to be heavy: 50 control characters take six bytes each as JSON escapes,
    // 30,000 bytes of artists in all, and the names add 21,000 as UTF-8.
    for (int i = 0; i < 100; ++i)
        s.queue.push_back({i + 2, Song{kTrack, QString(70, QChar(0x4e2d)), QString(50, QChar(1)), kCover, MusicMs(1000)},
                           QStringLiteral("p%1").arg(i)});
    const Json bare = s.toWire();
    EXPECT_LE(stelvane::dumpJson(bare).size(), 57344);
    EXPECT_EQ(bare["now"]["a"], "Artist");
    EXPECT_EQ(bare["now"]["l"], 180000);
    // To stay within the limit the queue entries lose their artists; the song playing now keeps
    // its own.
    EXPECT_FALSE(bare["q"][0].contains("a"));
    EXPECT_TRUE(bare["q"][0].contains("n"));
    EXPECT_EQ(bare["by"].size(), 101u); // the DJ, then each adder once

    // Three entries fit easily, so the artists are written again.
    s.queue.resize(3);
    for (QueuedSong &e : s.queue)
        e.song.artist = QString(50, u'a');
    const Json full = s.toWire();
    EXPECT_EQ(full["q"][0]["a"], std::string(50, 'a'));
    EXPECT_EQ(full["g"], 1);
    const auto back = MusicState::fromWire(full, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->now, s.now);
    EXPECT_EQ(back->queue, s.queue);

    // Where the music is at another moment.
    MusicState at;
    at.now = QueuedSong{1, Song{kTrack, "x", "", "", MusicMs(123000)}, "dj"};
    at.position = MusicMs(120000);
    at.playing = true;
    at.atMs = 1000;
    // 2,000 ms after atMs gives 122,000. At 6000 the sum would be 125,000, which is held to the
    // song's length. Paused, the position stays put whatever the time.
    EXPECT_EQ(at.where(3000), MusicMs(122000));
    EXPECT_EQ(at.where(6000), MusicMs(123000));
    at.playing = false;
    EXPECT_EQ(at.where(6000), MusicMs(120000));
}
