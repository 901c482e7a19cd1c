// Watching a file together: the wire form, the starter's heartbeat, keeping
// an attached player on the shared position, and who may move it how often.

#include "quorvel_messaging/call_addons/watch_together.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/video/video_engine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoNow;

namespace {

// A player that only notes what it is told.
class NotingEngine : public stelvane::voice::video::VideoEngine {
public:
    // Holds the orders in the sequence they came, with positions in milliseconds. A direct set()
    // adds nothing here, so a test can move the player without it looking like an order.
    QStringList told;
    // Publishes a state as if the player had changed by itself. It starts from now(), so fields
    // not named here keep their values. The duration of 600 s lies beyond the furthest position
    // the tests use, 500 s.
    void set(bool ready, bool playing, Micros position)
    {
        VideoNow n = now();
        n.ready = ready;
        n.playing = playing;
        n.position = position;
        n.duration = Micros(600000000);
        publish(n);
    }
    QCoro::Task<void> open(QString) override { co_return; }
    void play() override
    {
        // Noted before the state is published, so the list already holds the order when the new
        // state goes out.
        told << "play";
        set(true, true, now().position);
    }
    void pause() override
    {
        told << "pause";
        set(true, false, now().position);
    }
    void seek(Micros position) override
    {
        // Microseconds are cut to whole milliseconds: a seek to 11500000 is noted as "seek 11500".
        told << QStringLiteral("seek %1").arg(position.count() / 1000);
        set(true, now().playing, position);
    }
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }
};

// The number becomes the id, in hex and padded to 32 digits, so 7 gives 31 zeros and a 7. The
// other fields are the same for every n, so two files differ by id alone.
SpaceFile watchedFile(int n)
{
    SpaceFile f;
    f.id = QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
    f.name = QStringLiteral("film.mp4");
    f.size = 1000000;
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    return f;
}

struct WatchFixture : ::testing::Test {
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Films"), SpaceKind(SpaceKind::Files), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    // The call is given the address of media, and members are built in the order they are
    // declared, so media has to stay above it.
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    std::vector<QVariantMap> sent;
    WatchTogether watch{WatchSetup{}};
    NotingEngine engine;

    void SetUp() override
    {
        call.me = [] { return QStringLiteral("me00"); };
        // Opens outgoing bytes with the same derived key that arrive() seals with. When opening
        // fails, ASSERT_TRUE leaves only this lambda: the test is marked as failed but runs on.
        call.sendPort = [this](const QString &, const QByteArray &bytes) {
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            const auto m = QJsonDocument::fromJson(*plain).object().toVariantMap();
            // Other kinds of message are dropped, so the counts the tests check do not depend on
            // what else the call sends.
            if (m.value("t") == "wt")
                sent.push_back(m);
        };
        call.markJoined();
        call.addMember("aaaa");
        call.addMember("bbbb");
        watch.followSession(&call);
    }
    // Runs before the fixture's members are destroyed, so watch lets go of the call while it still
    // exists.
    void TearDown() override { watch.followSession(nullptr); }
    // Seals the fields as a "wt" message, hands them to the call and waits until they are dealt
    // with. The sender is passed beside the sealed bytes, not inside them, so a test can name
    // anyone, also someone who is not a member.
    void arrive(const QString &from, const QVariantMap &fields)
    {
        QVariantMap m = fields;
        m.insert("t", "wt");
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact);
        stelvane::testing::waitFor(call._act(from, stelvane::crypto::NetCrypto::seal(space._derive("voice key"), json)));
    }
    // Builds the fields through toWire(), so incoming messages have the form the code itself
    // writes. The seed is the followed channel's own, and 11500 ms becomes 11500000 microseconds.
    QVariantMap state(int file, qint64 ms, bool playing) const
    {
        Watching w;
        w.file = watchedFile(file);
        w.space = space.seed;
        w.position = Micros(ms * 1000);
        w.playing = playing;
        return w.toWire();
    }
};

} // namespace

TEST(WatchingWire, ReadsWhatItWritesAndRefusesTheRest)
{
    stelvane::FakeClock clock;
    Watching w;
    w.file = watchedFile(7);
    w.space = QString(64, u'a');
    // Not a whole number of milliseconds on purpose: the last 678 microseconds are lost on the
    // wire, so 12345000 comes back.
    w.position = Micros(12345678);
    w.playing = true;
    const QVariantMap wire = w.toWire();
    EXPECT_EQ(wire.value("p").toLongLong(), 12345); // truncated milliseconds
    const auto back = Watching::fromWire("aaaa", wire);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->file.id, w.file.id);
    // The wire map is not told who sent it; the name comes from the first argument of fromWire.
    EXPECT_EQ(back->by, QStringLiteral("aaaa"));
    EXPECT_EQ(back->position, Micros(12345000));
    EXPECT_TRUE(back->playing);
    clock.advance(2000);
    // A playing state moves on with the clock: 12345000 plus 2000 ms is 14345000 microseconds.
    EXPECT_EQ(back->now(), Micros(14345000));

    struct Row {
        const char *what;
        QString key;
        QVariant value;
        bool reads;
        bool playing;
    };
    // Each row changes one field of a good message. A missing "p" is accepted, but one of the
    // wrong type refuses the whole message, while a "g" that is not a bool still reads and counts
    // as not playing.
    const std::vector<Row> rows{
        {"p absent", "p", QVariant(), true, true},
        {"p a text", "p", QVariant("5"), false, false},
        {"g a number", "g", QVariant(1), true, false},
        {"s a number", "s", QVariant(5), false, false},
        {"f not a record", "f", QVariant(QVariantMap{{"id", "x"}}), false, false},
    };
    for (const Row &row : rows) {
        QVariantMap m = wire;
        // An invalid QVariant in a row means that the key is taken out, not set.
        if (row.value.isValid())
            m.insert(row.key, row.value);
        else
            m.remove(row.key);
        const auto read = Watching::fromWire("aaaa", m);
        EXPECT_EQ(bool(read), row.reads) << row.what;
        if (read) {
            EXPECT_EQ(read->playing, row.playing) << row.what;
        }
    }
}

TEST_F(WatchFixture, TheStarterRepeatsThePositionWhilePlaying)
{
    watch.start(watchedFile(1), space);
    // Starting announces the file at once, before a player is attached, and already as playing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("s").toString(), space.seed);
    EXPECT_EQ(sent[0].value("g").toBool(), true);
    engine.set(true, true, Micros(0));
    watch.attach(&engine);
    engine.set(true, true, Micros(4800000));
    clock.advance(5000);
    ASSERT_EQ(sent.size(), 2u);
    // The repeat carries the player's own position, 4800 ms, and not the 5000 ms that passed on
    // the clock.
    EXPECT_EQ(sent[1].value("p").toLongLong(), 4800);
    // Paused: no repeats.
    watch.user(false, Micros(5000000));
    // The user's pause goes out at once, without waiting for the next beat.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].value("g").toBool(), false);
    clock.advance(10000);
    EXPECT_EQ(sent.size(), 3u);
    // Another member's file makes them the starter; the beat ends at its tick.
    arrive("aaaa", state(2, 0, true));
    EXPECT_EQ(watch.watching()->by, QStringLiteral("aaaa"));
    clock.advance(5000);
    // Checked only after the clock has moved 5000 ms, since the beat is still due when the other
    // member's file arrives. That last tick sends nothing.
    EXPECT_FALSE(watch.beating());
    EXPECT_EQ(sent.size(), 3u);
    // The same file moved by someone else keeps its starter.
    arrive("bbbb", state(2, 3000, true));
    EXPECT_EQ(watch.watching()->by, QStringLiteral("aaaa"));
    // The user may end the watching although "aaaa" is the starter; the end is sent to the others
    // and the local state is cleared.
    watch.stop();
    EXPECT_EQ(sent.back().value("e").toBool(), true);
    EXPECT_FALSE(watch.watching());
}

TEST_F(WatchFixture, TheAttachedPlayerFollowsTheSharedState)
{
    engine.set(true, true, Micros(10000000));
    watch.attach(&engine);
    arrive("aaaa", state(1, 11500, true)); // 1.5 s away: no seek
    EXPECT_FALSE(engine.told.filter("seek").size());
    // The player is now at 9999999, which is 1500001 microseconds from the shared 11500000. The
    // limit itself, 1500000, is still tolerated.
    engine.set(true, true, Micros(10000000 - 1));
    arrive("aaaa", state(1, 11500, true)); // one microsecond more: a seek
    EXPECT_EQ(engine.told.filter("seek"), QStringList{"seek 11500"});
    arrive("bbbb", state(1, 20000, false));
    // The shared position is 8.5 s away here, so checking the last order also shows that no other
    // order follows the pause.
    EXPECT_EQ(engine.told.last(), QStringLiteral("pause"));
    EXPECT_FALSE(engine.now().playing);
    // An end leaves the player as it was.
    engine.told.clear();
    arrive("aaaa", {{"e", true}});
    EXPECT_FALSE(watch.watching());
    EXPECT_TRUE(engine.told.isEmpty());

    // A newly attached player with a paused shared state seeks and stays paused.
    NotingEngine second;
    second.set(true, false, Micros(0));
    arrive("aaaa", state(3, 42000, false));
    watch.attach(&second);
    // The player was already paused, so the seek is the only order and no "pause" is sent.
    // Attaching it also took the place of the first player, as engine() is empty after the detach.
    EXPECT_EQ(second.told, QStringList{"seek 42000"});
    watch.detach(&second);
    EXPECT_EQ(watch.engine(), nullptr);
    // With no shared state, attaching plays.
    watch.followSession(nullptr);
    NotingEngine third;
    third.set(true, false, Micros(0));
    watch.attach(&third);
    EXPECT_EQ(third.told, QStringList{"play"});
}

// One member cannot keep seeking everyone's player: only members of the
// followed call are heard, at most 12 messages each in ten seconds.
TEST_F(WatchFixture, OnlyMembersAndNotTooOften)
{
    engine.set(true, true, Micros(0));
    watch.attach(&engine);
    arrive("zzzz", state(1, 90000, true)); // not in the call
    EXPECT_FALSE(watch.watching());
    for (int i = 1; i <= 12; ++i)
        arrive("aaaa", state(1, i * 10000, true));
    // The clock stands still during the loop, so all 12 messages fall in the same instant. The
    // last one, 12 * 10000 ms, is the one that stays.
    EXPECT_EQ(watch.watching()->position, Micros(120000000));
    const int seeks = int(engine.told.filter("seek").size());
    // Differs from the shared state in both position and playing, so the three checks below would
    // notice if any part of it were applied.
    arrive("aaaa", state(1, 500000, false)); // the 13th in ten seconds
    EXPECT_EQ(watch.watching()->position, Micros(120000000));
    EXPECT_EQ(int(engine.told.filter("seek").size()), seeks);
    EXPECT_TRUE(engine.now().playing);
    arrive("bbbb", state(1, 30000, true)); // another member has their own count
    EXPECT_EQ(watch.watching()->position, Micros(30000000));
    // One millisecond past the ten seconds, when the 12 earlier messages no longer count and the
    // message refused above is accepted.
    clock.advance(10001);
    arrive("aaaa", state(1, 500000, false));
    EXPECT_EQ(watch.watching()->position, Micros(500000000));
}
