// The soundboard service: presses and what others press, the rate limit,
// the device settings, the clip cache, and a circle's own sounds.

#include "quorvel_messaging/call_addons/soundboard.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

class BoardPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// A stored clip's record: what a circle's manifest lists.
SpaceFile boardClipFile(int n, qint64 size = 2000)
{
    SpaceFile f;
    // The number as 32 hex digits with leading zeros, so 16 ends in "10". Equal numbers give equal
    // ids, which is how a test makes a duplicate.
    f.id = QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
    f.name = QStringLiteral("sound.wav");
    f.size = size;
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    f.mime = QStringLiteral("audio/wav");
    return f;
}

// One entry as it stands in the manifest: name, emoji and file record under their short keys. The
// defaults make a valid entry, so a test changes just the part it is about.
Json boardEntry(int n, const QString &name = QStringLiteral("Clip"), const QString &face = QStringLiteral("🐐"),
                qint64 size = 2000)
{
    return Json{{"n", name.toStdString()}, {"e", face.toStdString()}, {"f", boardClipFile(n, size).toJson()}};
}

// Takes any JSON as the list, even a plain string, so that malformed manifests can be tried too.
Circle boardCircleWith(const Json &list)
{
    Circle c;
    c.seed = QString(64, u'a');
    c.manifest = CircleManifest::make({.name = QStringLiteral("Tea club"),
                                       .extra = Json{{"pl", {{"soundboard", {{"on", true}, {"snd", list}}}}}}});
    return c;
}

// The order of the members matters: the session is built from space and media and the state from
// phone, so those come first. The board is last and is destroyed before what it points to.
struct BoardFixture : ::testing::Test {
    stelvane::FakeClock clock;
    QTemporaryDir cache;
    quorvel::Sms phone;
    std::shared_ptr<BoardPrefs> prefs = std::make_shared<BoardPrefs>();
    AppState state{phone};
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Talk"), SpaceKind(SpaceKind::Voice), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    std::vector<QVariantMap> sent;
    QStringList played; // "<path>@<loudness>"
    bool pluginOn = true;
    // What the setup's liveCall answers. Changing it does nothing by itself; the test calls
    // follow() for the board to take it over.
    VoiceSession *live = nullptr;
    std::unique_ptr<Soundboard> board;

    void SetUp() override
    {
        phone.setCalls(prefs);
        phone.setStandalone(true);
        call.me = [] { return QStringLiteral("me00"); };
        // Opening with the space's voice key shows that the message was sealed for the call. If
        // that fails, ASSERT_TRUE leaves just this lambda, and the message is missing from sent.
        call.sendPort = [this](const QString &, const QByteArray &bytes) {
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            sent.push_back(QJsonDocument::fromJson(*plain).object().toVariantMap());
        };
        call.markJoined();
        board = std::make_unique<Soundboard>(setup());
    }
    // The board puts a handler into the session, so it has to go while the session is still there.
    void TearDown() override { board.reset(); }
    SoundboardSetup setup()
    {
        SoundboardSetup s;
        s.store = [this] { return &state; };
        s.liveCall = [this] { return live; };
        s.cacheFolder = QDir(cache.path()).filePath(QStringLiteral("soundboard"));
        s.parts.pluginOn = [this] { return pluginOn; };
        s.parts.fileOf = [](BoardSound sound, std::optional<VoiceChannel>) -> QCoro::Task<QString> {
            co_return sound.id;
        };
        s.parts.playClip = [this](QString path, double loudness) -> QCoro::Task<void> {
            played << QStringLiteral("%1@%2").arg(path).arg(loudness);
            co_return;
        };
        return s;
    }
    // Index into the built-in list, 0 to 11, unchecked. The tests rely on its order: 0 is the air
    // horn, 2 "tada", 7 "ding".
    static const BoardSound &sound(int i) { return builtInSounds()[size_t(i)]; }
    // Counts by type, so that any other message the session sends doesn't disturb the numbers.
    int soundsSent() const
    {
        return int(std::count_if(sent.begin(), sent.end(), [](const QVariantMap &m) { return m.value("t") == "sb"; }));
    }
    // Waits until the session has dealt with the message, so the effects can be checked on the
    // next line.
    void arrive(const QString &from, const QByteArray &json)
    {
        const auto sealed = stelvane::crypto::NetCrypto::seal(space._derive("voice key"), json);
        waitFor(call._act(from, sealed));
    }
};

} // namespace

TEST(BoardSounds, BuiltInsAndTheirAssets)
{
    const auto &all = builtInSounds();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front().id, QStringLiteral("airhorn"));
    EXPECT_EQ(all.front().name, QStringLiteral("Air horn"));
    EXPECT_EQ(all.back().id, QStringLiteral("whoosh"));
    for (const BoardSound &s : all) {
        QFile clip(QStringLiteral(":/") + s.asset());
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly)) << s.id.toStdString();
        // WAV files begin with these four letters.
        EXPECT_TRUE(clip.read(4) == "RIFF") << s.id.toStdString();
    }
}

TEST(BoardSounds, CircleListIsReadWithItsLimits)
{
    // 20 valid entries give the first 16.
    Json many = Json::array();
    for (int i = 1; i <= 20; ++i)
        many.push_back(boardEntry(i));
    const auto sixteen = circleSounds(boardCircleWith(many));
    ASSERT_EQ(sixteen.size(), 16u);
    // The first sixteen are kept in their order; the surplus is cut from the end.
    EXPECT_EQ(sixteen.back().id, boardClipFile(16).id);

    // Four of the eight come through. The repeated file, the one a byte over 1 MB, the blank name
    // and the entry without a file are dropped. A long name is cut to 32 characters, and a face
    // that is too long or empty becomes the loudspeaker.
    Json odd = Json::array({
        boardEntry(1, QStringLiteral("First")),
        boardEntry(1, QStringLiteral("Same file again")),
        boardEntry(2, QString(40, u'x')),
        boardEntry(3, QStringLiteral("Long face"), QString(20, u'f')),
        boardEntry(4, QStringLiteral("Too big"), QStringLiteral("🐐"), 1048577),
        boardEntry(5, QStringLiteral("   ")),
        Json{{"n", "No file"}},
        boardEntry(6, QStringLiteral("Just 1 MB"), QStringLiteral(""), 1048576),
    });
    const auto read = circleSounds(boardCircleWith(odd));
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].name, QStringLiteral("First"));
    EXPECT_EQ(read[1].name, QString(32, u'x'));
    EXPECT_EQ(read[2].emoji, QStringLiteral("🔊"));
    EXPECT_EQ(read[3].id, boardClipFile(6).id);
    EXPECT_EQ(read[3].emoji, QStringLiteral("🔊"));

    EXPECT_TRUE(circleSounds(boardCircleWith(Json("not a list"))).empty());
    // The wire form names no id: it comes back from the file.
    const auto again = BoardSound::fromJson(read[1].toJson(), QString());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, read[1]);
}

TEST_F(BoardFixture, OthersArePlayedWithinTheirRate)
{
    board->followSession(&call);
    call.addMember("aaaa");
    // The clock stands still here, so all seven fall within the same ten seconds.
    for (int i = 0; i < 7; ++i)
        arrive("aaaa", R"({"t":"sb","s":"ding"})");
    EXPECT_EQ(played.size(), 6); // the seventh in ten seconds is ignored
    ASSERT_TRUE(board->shown());
    EXPECT_EQ(board->shown()->by, QStringLiteral("aaaa"));
    // With no volume stored it is 70 of 100, handed to the player as 0.7.
    EXPECT_EQ(played.first(), QStringLiteral("ding@0.7"));

    // Another member has a rate of their own; an unknown id still counts.
    arrive("bbbb", R"({"t":"sb","s":"nothing-like-it"})");
    arrive("bbbb", R"({"t":"sb","s":5})");
    arrive("bbbb", R"({"t":"sb","s":"pew"})");
    // Six from "aaaa" and the "pew" from "bbbb"; the unknown id and the number in place of an id
    // played nothing.
    EXPECT_EQ(played.size(), 7);

    // One millisecond past the ten seconds, which frees the member's earlier six.
    clock.advance(10001);
    arrive("aaaa", R"({"t":"sb","s":"ding"})");
    EXPECT_EQ(played.size(), 8);
    // The shown sound goes away by itself within four seconds.
    clock.advance(4000);
    EXPECT_FALSE(board->shown());

    // Off for the call: nothing at all.
    pluginOn = false;
    arrive("bbbb", R"({"t":"sb","s":"pew"})");
    EXPECT_EQ(played.size(), 8);
    EXPECT_FALSE(board->shown());
}

TEST_F(BoardFixture, OwnPressesSendShowPlayAndAreLimited)
{
    board->followSession(&call);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(board->press(sound(0)));
    // The seventh press gets a text back. An empty answer means the press was taken.
    EXPECT_EQ(board->press(sound(0)), QStringLiteral("Give it a moment."));
    // The refused press wasn't sent either.
    EXPECT_EQ(soundsSent(), 6);
    EXPECT_EQ(sent.back().value("s").toString(), QStringLiteral("airhorn"));
    EXPECT_EQ(played.size(), 6);
    ASSERT_TRUE(board->shown());
    // One's own press is shown as "me", not under the member id "me00".
    EXPECT_EQ(board->shown()->by, QStringLiteral("me"));
    // A new call forgets the rates and what was shown.
    board->followSession(nullptr);
    EXPECT_FALSE(board->shown());
    // Leaving the session also takes the board's handler out of it.
    EXPECT_FALSE(call.onSound);
    board->followSession(&call);
    // No time has passed since the six presses, so this succeeds only because the count began
    // anew.
    EXPECT_FALSE(board->press(sound(1)));
    EXPECT_EQ(soundsSent(), 7);
}

TEST_F(BoardFixture, WithoutACallAPressOnlyPlaysHere)
{
    // Without a session the sound is played here, but neither sent nor shown.
    EXPECT_FALSE(board->press(sound(2)));
    EXPECT_EQ(soundsSent(), 0);
    EXPECT_EQ(played, QStringList{"tada@0.7"});
    EXPECT_FALSE(board->shown());
    // follow() takes the spaces service's call.
    live = &call;
    board->follow();
    EXPECT_EQ(board->session(), &call);
    live = nullptr;
    board->follow();
    EXPECT_EQ(board->session(), nullptr);
}

TEST_F(BoardFixture, QuietDeafenedAndLoudness)
{
    board->followSession(&call);
    board->setQuiet(true);
    EXPECT_TRUE(board->quiet());
    arrive("aaaa", R"({"t":"sb","s":"ding"})");
    EXPECT_TRUE(played.isEmpty());
    ASSERT_TRUE(board->shown()); // shown all the same
    board->press(sound(7));
    EXPECT_EQ(played.size(), 1); // one's own still plays

    board->setQuiet(false);
    // Deafened goes further than quiet: one's own press is silent too. Others' sounds are still
    // shown, so "aaaa" replaces one's own press as the last shown.
    call.deafened = true;
    board->press(sound(7));
    arrive("aaaa", R"({"t":"sb","s":"ding"})");
    EXPECT_EQ(played.size(), 1);
    EXPECT_EQ(board->shown()->by, QStringLiteral("aaaa"));
    call.deafened = false;

    struct Row {
        const char *stored;
        int read;
    };
    // Text that isn't a number falls back to 70, and numbers are held between 0 and 100.
    for (const Row &row : {Row{"0", 0}, Row{"abc", 70}, Row{"150", 100}, Row{"-3", 0}, Row{"35", 35}}) {
        state.keep(QStringLiteral("soundboard_volume"), QString::fromLatin1(row.stored));
        EXPECT_EQ(board->volume(), row.read) << row.stored;
    }
    played.clear();
    state.keep(QStringLiteral("soundboard_volume"), QStringLiteral("0"));
    board->press(sound(8));
    // At volume 0 the player isn't called at all, rather than called with loudness 0.
    EXPECT_TRUE(played.isEmpty());
    // Held to 100 before it is stored, not just when read.
    board->setVolume(250);
    EXPECT_EQ(state.choice(QStringLiteral("soundboard_volume"), {}), QStringLiteral("100"));
}

TEST_F(BoardFixture, AtMostFourClipsPlayAtOnce)
{
    auto setupHeld = setup();
    // Every clip waits on this one result, so all of them stay playing until the test completes
    // it.
    auto release = std::make_shared<stelvane::Pending<bool>>();
    int started = 0;
    setupHeld.parts.playClip = [&started, release](QString, double) -> QCoro::Task<void> {
        ++started;
        auto waiting = stelvane::outcome<bool>(release);
        co_await std::move(waiting);
    };
    // Replaces the board from SetUp, whose player finishes at once and would never have four clips
    // running.
    board = std::make_unique<Soundboard>(setupHeld);
    for (int i = 0; i < 5; ++i)
        board->preview(sound(i));
    stelvane::testing::pumpUntil([&] { return started >= 4; });
    EXPECT_EQ(started, 4);
    EXPECT_EQ(board->playing(), 4);
    release->complete(true);
    stelvane::testing::pumpUntil([&] { return board->playing() == 0; });
    board->preview(sound(0));
    // The fifth preview was dropped, not queued: had it waited for a free place, started would now
    // be 6.
    EXPECT_EQ(started, 5);
}

// The built-in clips go to the user's own cache folder, owner-only, and a
// link planted at a clip's place is replaced, never written through.
TEST_F(BoardFixture, BuiltInClipsAreCachedOwnerOnly)
{
    auto own = setup();
    // Without the replacement the board uses its own lookup, which writes the clip into the cache
    // folder.
    own.parts.fileOf = {};
    board = std::make_unique<Soundboard>(own);
    const QString folder = own.cacheFolder;
    const QString elsewhere = QDir(cache.path()).filePath(QStringLiteral("someone-elses.wav"));
    // The folder exists before the board gets to it, so the check for 0700 below also covers a
    // folder the board didn't create.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("theirs");
    }
    // A symbolic link where the clip belongs, pointing at the other file. Opening it for writing
    // would change "theirs".
    ASSERT_TRUE(QFile::link(elsewhere, QDir(folder).filePath(QStringLiteral("ding.wav"))));

    const QString path = waitFor(board->fileOf(sound(7), std::nullopt));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(4) == "RIFF");
    QFile theirs(elsewhere);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(theirs.readAll() == "theirs");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask leaves the permission bits; st_mode also holds the file's type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No partly written file may be left beside the finished clip.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).filter(".part").isEmpty());
    // A second ask reuses the file.
    EXPECT_EQ(waitFor(board->fileOf(sound(7), std::nullopt)), path);
    // A circle sound outside a circle fails.
    BoardSound stray{boardClipFile(1).id, "Stray", "🐐", boardClipFile(1)};
    EXPECT_THROW(waitFor(board->fileOf(stray, space)), std::exception);
}
