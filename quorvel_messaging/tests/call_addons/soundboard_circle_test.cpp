// A circle's own soundboard sounds: adding, renaming and removing them
// through the circles service, with the checks on the picked clip.

#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/watch_together.h"

#include "quorvel_messaging/tests/call_addons/board_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Adds, renames and removes a circle's sounds through the board and reads the outcome back from
// the circle's manifest. Only the upload is replaced: it notes its arguments in uploads and
// returns a made-up file record, or throws when uploadFails is set. Tests go through add(), which
// waits for the board's answer, where an empty optional means success and a text is the refusal
// shown to the user. Since each change lands in the circles service, the circle has to be fetched
// again with newest() before looking at it.
struct OwnBoardFixture : board_testing::BoardGround {
    QStringList uploads; // "<path>|<name>|<circle>"
    std::optional<QString> uploadFails;
    // Gives every upload an id of its own. The manifest's reader skips a second entry with the
    // same file id, so a fixed id would leave one sound however many were added.
    int nextId = 1;
    std::unique_ptr<Soundboard> board;
    Circle circle;

    void SetUp() override
    {
        circle = startTeaClub();
        SoundboardSetup b = boardSetup();
        b.cacheFolder = dir.filePath(QStringLiteral("cache"));
        b.parts.uploadClip = [this](Circle c, QString path, QString name) -> QCoro::Task<SpaceFile> {
            if (uploadFails)
                throw stelvane::UserError(*uploadFails);
            uploads << path + u'|' + name + u'|' + c.manifest.name;
            SpaceFile f;
            f.id = QStringLiteral("%1").arg(nextId++, 32, 16, QLatin1Char('0'));
            f.name = name;
            f.size = 1000;
            f.key = QByteArray(32, 'k');
            f.noncePrefix = QByteArray(8, 'p');
            // Filled in so that a test can see it left out of the manifest.
            f.thumb = QByteArray("thumb");
            co_return f;
        };
        board = std::make_unique<Soundboard>(b);
    }
    // The board goes while everything its upload lambda reaches through this still exists.
    void TearDown() override { board.reset(); }
    // Sets a size and writes no audio: a clip made here passes or fails by its size and its
    // ending.
    QString clip(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
        return path;
    }
    // Looked up by seed each time, because the copy taken in SetUp doesn't follow later changes.
    // The circle must still be in the service.
    const Circle &newest() { return *circles.bySeed(circle.seed); }
    std::optional<QString> add(const QString &path, const QString &name = QStringLiteral("Goat"))
    {
        return waitFor(board->add(newest(), QStringLiteral("🐐"), name, path));
    }
};

} // namespace

TEST_F(OwnBoardFixture, PickedClipsAreCheckedInOrder)
{
    struct Row {
        QString path;
        std::optional<QString> answer;
    };
    const QString tooBig = QStringLiteral("That clip is too big: a sound is at most 1 MB. A few seconds is plenty.");
    const QString notAudio = QStringLiteral("A sound is an audio file: mp3, wav, ogg, m4a, aac, opus, flac.");
    // 1048576 bytes is the last size taken, one more is refused. The ending is read without regard
    // to case, and gone.wav is never created.
    const std::vector<Row> rows{
        {clip("big.wav", 1048577), tooBig},
        {clip("exactly.wav", 1048576), std::nullopt},
        {clip("LOUD.MP3", 3000), std::nullopt},
        {clip("tune.mid", 3000), notAudio},
        {clip("noending", 3000), notAudio},
        {clip("empty.ogg", 0), QStringLiteral("That file is empty.")},
        {dir.filePath("gone.wav"), QStringLiteral("That file isn't there any more.")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(add(row.path), row.answer) << row.path.toStdString();
    // Only the two accepted clips got as far as the upload.
    ASSERT_EQ(uploads.size(), 2);
    // The picked file's own name isn't passed on: LOUD.MP3 goes up as "sound" with its ending in
    // small letters.
    EXPECT_TRUE(uploads[1].endsWith("|sound.mp3|Tea club"));

    // Both landed in the manifest's "soundboard" "snd", without thumbnails.
    const auto sounds = circleSounds(newest());
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].name, QStringLiteral("Goat"));
    const Json snd = newest().manifest.plugins().at("soundboard")["snd"];
    EXPECT_FALSE(snd[0]["f"].contains("th"));
    // Adding sounds doesn't switch the soundboard on in the circle.
    EXPECT_EQ(circles.pluginOnIn(newest().bannerChannel(), "soundboard"), false);

    // This clip passes the checks, so the answer comes from the upload's error, put behind the
    // board's own words.
    uploadFails = QStringLiteral("the relay said no");
    EXPECT_EQ(add(clip("late.wav", 10)), QStringLiteral("Couldn't upload it: the relay said no"));
}

TEST_F(OwnBoardFixture, SixteenAtMostThenRenameAndRemove)
{
    const QString path = clip("a.wav", 100);
    // The same file may be added again and again, since each upload makes a new record. The first
    // gets a blank name, the rest S1 to S15.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(add(path, i == 0 ? QStringLiteral("   ") : QStringLiteral("S%1").arg(i)), std::nullopt);
    EXPECT_EQ(add(path), QStringLiteral("A circle has at most 16 sounds of its own. Take one away first."));
    auto sounds = circleSounds(newest());
    ASSERT_EQ(sounds.size(), 16u);
    EXPECT_EQ(sounds[0].name, QStringLiteral("Sound")); // a blank name

    ASSERT_TRUE(waitFor(board->rename(newest(), sounds[1], QStringLiteral("💀"), QStringLiteral("  Skull  "))));
    // A blank new name keeps the old one, S2, while the emoji still changes.
    ASSERT_TRUE(waitFor(board->rename(newest(), sounds[2], QStringLiteral("👻"), QStringLiteral("  "))));
    // The list is a copy, so it is read again after the renames.
    sounds = circleSounds(newest());
    EXPECT_EQ(sounds[1].name, QStringLiteral("Skull"));
    EXPECT_EQ(sounds[1].emoji, QStringLiteral("💀"));
    EXPECT_EQ(sounds[2].name, QStringLiteral("S2"));
    EXPECT_EQ(sounds[2].emoji, QStringLiteral("👻"));

    ASSERT_TRUE(waitFor(board->remove(newest(), sounds[0])));
    EXPECT_EQ(circleSounds(newest()).size(), 15u);
    // The 12 built-in sounds come along with the circle's remaining 15.
    EXPECT_EQ(board->soundsOf(newest().bannerChannel()).size(), 12u + 15u);
}

TEST_F(OwnBoardFixture, OnlyThoseWhoMayChangeTheCircleAdd)
{
    // A copy under another seed with another owner, but still named Tea club, which is the name
    // the refusal shows.
    Circle theirs = newest();
    theirs.seed = QString(64, u'b');
    theirs.mine = false;
    theirs.manifest.owner = QString(66, u'0');
    const auto answer = waitFor(board->add(theirs, QStringLiteral("🐐"), QStringLiteral("Goat"), clip("x.wav", 10)));
    EXPECT_EQ(answer, QStringLiteral("Only whoever may change Tea club adds its sounds."));
    // The refusal comes before anything is uploaded.
    EXPECT_TRUE(uploads.isEmpty());
}

// Watching together finds a files space by its seed among the circles' spaces.
TEST_F(OwnBoardFixture, AFilesSpaceIsFoundByItsSeed)
{
    const auto spaces = newest().manifest.ordered();
    ASSERT_FALSE(spaces.empty());
    const auto found = filesSpaceOf(spaces.back().id, &circles, nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->seed, spaces.back().id);
    EXPECT_EQ(found->name, spaces.back().name);
    // A seed of the right length that none of the circles lists finds nothing.
    EXPECT_FALSE(filesSpaceOf(QString(64, u'e'), &circles, nullptr));
}
