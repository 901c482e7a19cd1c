/*
 * Exercises a history that keeps one JSON text for a room in a folder, and the message store
 * layered on top of it. Texts are queued, either as they are or as a producer that makes them
 * later, and reach the disk by a timer, flush() or flushNow(), while read() answers with the
 * queued text before the file's. The fixture joins a temporary folder to a fake clock, so a test
 * decides when the flush timer is due. A second fixture adds settings and an AppHangoutStore over
 * the same history, and its tests spoil files and reopen the folder to see what a restart would
 * find.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/places.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/app_hangout_store.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::readFile;
using stelvane::testing::waitFor;

// Thirty-two lower hex digits, the same length as the ids hangoutRoom() gives, and so a name the
// history accepts. Its upper-case form serves below as a refused one.
const QString kHistoryRoom = QString(32, QLatin1Char('c'));

// Members are destroyed in reverse order, so the history goes first, while the clock and the
// folder still exist. That order matters because a history writes what is still waiting when it is
// destroyed.
class SpaceHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that could not be made.
        ASSERT_TRUE(dir.isValid());
        history.useFolder(dir.path());
    }
    // Builds the path by hand rather than through history.fileOf(), so the tests also pin the name
    // on disk: the room's name plus .json, directly in the folder.
    QString fileOf(const QString &name) const { return dir.path() + "/" + name + ".json"; }

    QTemporaryDir dir;
    stelvane::FakeClock clock;
    SpaceHistory history;
};

TEST_F(SpaceHistoryTest, WritesAreGatheredIntoOneFlush) {
    QSignalSpy flushed(&history, &SpaceHistory::flushed);
    history.write(kHistoryRoom, "[1]");
    clock.advance(100);
    history.write(kHistoryRoom, "[2]");
    // The second write does not restart the wait. At 100 + 499 = 599 ms after the first write
    // there is no file yet, and one millisecond more makes the flush due; a restarted wait would
    // have lasted until 700 ms.
    clock.advance(499);
    EXPECT_FALSE(QFileInfo::exists(fileOf(kHistoryRoom)));
    clock.advance(1); // 600 ms after the first write
    // Advancing the clock does not finish the write by itself, so the event loop is run until the
    // signal has come.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return flushed.count() == 1; }));
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[2]");
    // The text goes to a .new twin first and is then renamed over the real file, so no twin may be
    // left after a finished flush.
    EXPECT_FALSE(QFileInfo::exists(fileOf(kHistoryRoom) + ".new"));
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[2]"));
}

TEST_F(SpaceHistoryTest, TheLastOfTextAndProducerWins) {
    int made = 0;
    history.writeLater(kHistoryRoom, [&] { ++made; return QStringLiteral("[\"later\"]"); });
    history.write(kHistoryRoom, "[\"now\"]");
    waitFor(history.flush());
    // A text written after a producer takes its place, so the producer is dropped without being
    // run.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"now\"]");

    // Now the other way round: the first producer replaces the text and the second replaces the
    // first, so just the last one runs. The counter is read after waitFor, when the flush that
    // runs the producer is over.
    history.write(kHistoryRoom, "[\"now again\"]");
    history.writeLater(kHistoryRoom, [&] { ++made; return QStringLiteral("[\"later\"]"); });
    history.writeLater(kHistoryRoom, [&] { ++made; return QStringLiteral("[\"later still\"]"); });
    waitFor(history.flush());
    EXPECT_EQ(made, 1); // one encoding however many changes came first
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"later still\"]");
}

TEST_F(SpaceHistoryTest, ReadSeesTheNewestText) {
    // With nothing queued, read() goes to the file, so a text put there by other means is seen.
    ASSERT_TRUE(stelvane::testing::writeFile(fileOf(kHistoryRoom), "[\"old\"]"));
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[\"old\"]"));
    history.writeLater(kHistoryRoom, [] { return QStringLiteral("[\"queued\"]"); });
    // The producer's text is given here although no flush has begun and the file still holds the
    // old one.
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[\"queued\"]"));
    auto writing = history.flush(); // under way: read gives what is being written
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[\"queued\"]"));
    waitFor(std::move(writing));
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"queued\"]");
}

TEST_F(SpaceHistoryTest, EncodingRunsOffTheUiThreadAndAChangeMeanwhileIsWrittenNext) {
    // The first semaphore tells the test that the producer has started, the second holds the
    // producer until the room has been changed again. Without both, the change could fall before
    // or after the encoding and the test would prove nothing.
    QSemaphore encoding, release;
    // Atomic because the producer stores it on its own thread while the test reads it here.
    std::atomic<QThread *> madeOn = nullptr;
    history.writeLater(kHistoryRoom, [&] {
        madeOn = QThread::currentThread();
        encoding.release();
        // Bounded: encoding on the UI thread would otherwise hang the test.
        release.tryAcquire(1, 5000);
        return QStringLiteral("[\"first\"]");
    });
    auto writing = history.flush();
    ASSERT_TRUE(encoding.tryAcquire(1, 5000));
    EXPECT_NE(madeOn.load(), QThread::currentThread());

    // While the worker encodes, the UI thread keeps changing the room.
    history.writeLater(kHistoryRoom, [] { return QStringLiteral("[\"second\"]"); });
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[\"second\"]"));
    release.release();
    waitFor(std::move(writing));
    // The flush writes the text it had begun with. The change made meanwhile stays queued, so the
    // file and read() differ until the next flush.
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"first\"]");
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[\"second\"]"));

    // The change started a wait of its own when it was queued, and the clock has stood still
    // since, so the full 600 ms are needed.
    clock.advance(600); // the change's own flush
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return readFile(fileOf(kHistoryRoom)) == "[\"second\"]"; }));
    EXPECT_FALSE(QFileInfo::exists(fileOf(kHistoryRoom) + ".new"));
}

TEST_F(SpaceHistoryTest, AFailedEncodingLeavesTheFileAndTheNextChangeWrites) {
    ASSERT_TRUE(stelvane::testing::writeFile(fileOf(kHistoryRoom), "[\"kept\"]"));
    // The return type has to be spelled out: a lambda that just throws would otherwise be deduced
    // to return void and not fit as a producer.
    history.writeLater(kHistoryRoom, []() -> QString { throw std::runtime_error("no memory"); });
    waitFor(history.flush());
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"kept\"]");
    // The exception does not come out of waitFor, and the failed producer is no longer queued:
    // read() answers from the file again.
    EXPECT_EQ(history.read(kHistoryRoom), QStringLiteral("[\"kept\"]"));
    history.writeLater(kHistoryRoom, [] { return QStringLiteral("[\"next\"]"); });
    waitFor(history.flush());
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"next\"]");
}

TEST_F(SpaceHistoryTest, OnlyLowerHexNamesHaveFiles) {
    // The name becomes part of a path, so these are refused: upper case, 129 digits, an empty
    // name, a step out of the folder, and a good name with a line feed after it. The last is
    // easily missed, since a regular expression ending in $ also matches before a final line feed.
    for (const QString &name : {kHistoryRoom.toUpper(), QString(129, 'a'), QString(), QStringLiteral("../x"),
                                kHistoryRoom + QLatin1Char('\n')}) {
        history.write(name, "[]");
        // Reading straight after the write shows that a refused name is not even queued, not
        // merely skipped at the flush.
        EXPECT_FALSE(history.read(name)) << name.toStdString();
    }
    waitFor(history.flush());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // 128 digits is the longest name that gets a file, one less than the length refused above.
    EXPECT_TRUE(history.fileOf(QString(128, 'a')));

    // Without a folder the history is off: a write with a good name is dropped and cannot be read
    // back, even from memory.
    SpaceHistory off;
    off.write(kHistoryRoom, "[]");
    EXPECT_FALSE(off.on());
    EXPECT_FALSE(off.read(kHistoryRoom));
}

TEST_F(SpaceHistoryTest, AStrayTwinIsReplacedAndAFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(stelvane::testing::writeFile(fileOf(kHistoryRoom), "[\"kept\"]"));
    // Stands for a write that was cut short before its rename and left half a text in the twin.
    ASSERT_TRUE(stelvane::testing::writeFile(fileOf(kHistoryRoom) + ".new", "[\"torn"));
    {
        // The fault ends with this block, so the write after it meets a working rename.
        stelvane::FileFaultScope faults;
        stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1);
        history.write(kHistoryRoom, "[\"lost\"]");
        waitFor(history.flush());
        // The rename is the step that replaces the old text. When it fails, the old file has not
        // been touched yet.
        EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"kept\"]");
    }
    history.write(kHistoryRoom, "[\"new\"]");
    waitFor(history.flush());
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"new\"]");
    EXPECT_FALSE(QFileInfo::exists(fileOf(kHistoryRoom) + ".new"));
}

TEST_F(SpaceHistoryTest, FlushNowWritesWithoutTheEventLoop) {
    history.writeLater(kHistoryRoom, [] { return QStringLiteral("[\"quit\"]"); });
    // Nothing runs the event loop after this call, so the file must be complete when it returns,
    // producer included.
    history.flushNow();
    EXPECT_EQ(readFile(fileOf(kHistoryRoom)), "[\"quit\"]");
}

// Stands apart from the fixture because the history has to be destroyed inside the test, before
// the file is read.
TEST(SpaceHistoryGone, WhatWaitsForTheTimerIsWrittenWhenTheHistoryGoes) {
    QTemporaryDir root;
    stelvane::FakeClock clock;
    {
        SpaceHistory history;
        history.useFolder(root.path());
        history.writeLater(kHistoryRoom, [] { return QStringLiteral("[\"last words\"]"); });
        clock.advance(100); // well before the flush timer
    }
    EXPECT_EQ(readFile(root.path() + "/" + kHistoryRoom + ".json"), "[\"last words\"]");
}

TEST(SpaceHistoryReady, FindsTheKeptFolderAndFlushesOnQuit) {
    QTemporaryDir root;
    SpaceHistory history;
    // The places must be given before ready(), which turns the history on in the "spaces" folder
    // under the first of them.
    history.usePlaces(Places{root.path(), {}});
    history.ready();
    ASSERT_TRUE(history.on());
    EXPECT_EQ(QFileInfo(*history.folder()).absoluteFilePath(), QFileInfo(root.path() + "/spaces").absoluteFilePath());
    history.write(kHistoryRoom, "[]");
    history.flushNow(); // what quitting runs
    EXPECT_EQ(readFile(root.path() + "/spaces/" + kHistoryRoom + ".json"), "[]");
}

TEST(MemoryRoomStore, StartsEmpty) {
    MemoryHangoutStore store;
    EXPECT_TRUE(store.messages(kHistoryRoom).empty());
    EXPECT_FALSE(store.votesOf(kHistoryRoom));
    EXPECT_FALSE(store.roster(kHistoryRoom));
    store.keepAutomod(kHistoryRoom, "r", "x");
    EXPECT_EQ(store.automodOf(kHistoryRoom, "r"), QStringLiteral("x"));
    // What is kept belongs to the room and the second key together, so another key in the same
    // room finds nothing.
    EXPECT_FALSE(store.automodOf(kHistoryRoom, "a"));
}

// The settings are built on phone.link, and the store holds pointers to the settings and to the
// base's history. The declaration order therefore matters: the store comes last and is destroyed
// first.
class AppRoomStoreTest : public SpaceHistoryTest {
protected:
    static Json storedMessage(const char *id, const char *from) {
        return Json{{"id", id}, {"x", "hi"}, {"at", 5}, {"n", "Ann"}, {"f", from}};
    }
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    AppHangoutStore store{&settings, &history};
};

TEST_F(AppRoomStoreTest, MovesAListOutOfTheSettingsOnce) {
    const QString key = "hangout_" + kHistoryRoom + "_m";
    // The second entry has no "f", and it does not come back: one message is read from a list of
    // two.
    const Json list = Json::array({storedMessage("a", "p1"), Json{{"id", "b"}, {"x", "no author"}, {"at", 1}}});
    settings.keep(key, QString::fromUtf8(stelvane::dumpJson(list)));
    auto first = store.messages(kHistoryRoom);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].from, "p1");
    // The old setting is emptied, not removed, as the default "absent" does not come back. The
    // second read below therefore has to get its message from the history.
    EXPECT_EQ(settings.choice(key, "absent"), "");
    waitFor(history.flush());
    auto second = store.messages(kHistoryRoom);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].id, "a");

    const QString other = QString(32, QLatin1Char('d'));
    settings.keep("hangout_" + other + "_m", "[]");
    EXPECT_TRUE(store.messages(other).empty());
    // An empty list has nothing to move, so its setting stays as it was.
    EXPECT_EQ(settings.choice("hangout_" + other + "_m", ""), "[]");
}

TEST_F(AppRoomStoreTest, KeepsThroughTheHistoryAndReadsBack) {
    auto m = HangoutMessage::fromJson(storedMessage("a", "p1"), "p1");
    store.keepMessages(kHistoryRoom, {*m});
    waitFor(history.flush());
    const auto file = stelvane::parseJson(readFile(fileOf(kHistoryRoom)));
    ASSERT_TRUE(file && file->is_array());
    EXPECT_EQ((*file)[0]["f"], "p1");
    EXPECT_EQ(store.messages(kHistoryRoom), std::vector<HangoutMessage>{*m});
}

TEST_F(AppRoomStoreTest, ACutHistoryFileIsSetAsideBeforeTheNextKeep) {
    // The text ends inside the first message, so there is no whole message to save.
    ASSERT_TRUE(stelvane::testing::writeFile(fileOf(kHistoryRoom), "[{\"id\":\"a\",\"x\":\"hi\",\"at\":5,\"f\":\"p"));
    EXPECT_TRUE(store.messages(kHistoryRoom).empty());
    // Reading is what sets the file aside, before anything new is kept, so the next write cannot
    // replace the cut text.
    const QStringList aside = QDir(dir.path()).entryList({kHistoryRoom + ".json.bad-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    auto m = HangoutMessage::fromJson(storedMessage("b", "p2"), "p2");
    store.keepMessages(kHistoryRoom, {*m});
    waitFor(history.flush());
    // the cut text is still there to be mended by hand
    EXPECT_TRUE(readFile(dir.path() + "/" + aside[0]).startsWith("[{\"id\":\"a\""));
    EXPECT_EQ(store.messages(kHistoryRoom).size(), 1u);
}

// Each damage a drive can do to a room's history is noticed: the whole
// messages come back as they were, none with another text, the file as it
// was goes aside with a note, and what was kept is written anew.
TEST_F(AppRoomStoreTest, DamageIsNoticedAndTheWholeMessagesKept) {
    for (stelvane::testing::Damage damage : stelvane::testing::kDamages) {
        const char *name = stelvane::testing::damageName(damage);
        // Clears what the round before left, because the .bad files are counted anew for each kind
        // of damage.
        for (const QString &old : QDir(dir.path()).entryList({kHistoryRoom + ".json*"}, QDir::Files))
            QFile::remove(dir.path() + "/" + old);
        std::vector<HangoutMessage> written;
        for (int i = 0; i < 6; ++i) {
            const std::string id = "m" + std::to_string(i);
            // The texts differ in length, from 9 characters for m0 to 14 for m5, so a message that
            // came back with another's text would not compare equal.
            const std::string text = "message " + std::string(size_t(i + 1), 'x');
            written.push_back(*HangoutMessage::fromJson(
                Json{{"id", id}, {"x", text}, {"at", 1'767'225'600'000LL + i}, {"n", "Ann"}, {"f", "p1"}}, "p1"));
        }
        store.keepMessages(kHistoryRoom, written);
        waitFor(history.flush());
        ASSERT_EQ(store.messages(kHistoryRoom), written) << name;

        ASSERT_TRUE(stelvane::testing::damageFile(fileOf(kHistoryRoom), damage));
        // Taken before the damaged file is read, as reading moves it aside.
        const QByteArray damaged = readFile(fileOf(kHistoryRoom));
        stelvane::LogCapture log;
        // As at the next start: a history of its own on the same folder.
        SpaceHistory started;
        started.useFolder(dir.path());
        AppHangoutStore reading{&settings, &started};
        const std::vector<HangoutMessage> kept = reading.messages(kHistoryRoom);
        for (const HangoutMessage &m : kept) {
            const auto same = std::find_if(written.begin(), written.end(), [&](const HangoutMessage &w) { return w.id == m.id; });
            ASSERT_NE(same, written.end()) << name;
            EXPECT_EQ(m, *same) << name << " " << m.id.toStdString();
        }
        // A flipped byte may cost one message of the six; the other kinds of damage may cost up to
        // three. The next check asks that at least one is lost, so damage cannot pass unseen.
        EXPECT_GE(kept.size(), damage == stelvane::testing::Damage::FlippedByte ? 5u : 3u) << name;
        EXPECT_LT(kept.size(), 6u) << name;
        const QStringList aside = QDir(dir.path()).entryList({kHistoryRoom + ".json.bad-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << name;
        EXPECT_EQ(readFile(dir.path() + "/" + aside[0]), damaged) << name;
        EXPECT_TRUE(log.contains(kHistoryRoom + ".json is damaged (")) << name;
        EXPECT_TRUE(log.contains(aside[0])) << name;

        // Reading queued the surviving messages to be written, and this flush puts them on disk.
        // The third history below must then find a whole file: the same messages, and no second
        // file set aside.
        waitFor(started.flush());
        SpaceHistory again;
        again.useFolder(dir.path());
        EXPECT_EQ(AppHangoutStore(&settings, &again).messages(kHistoryRoom), kept) << name;
        EXPECT_EQ(QDir(dir.path()).entryList({kHistoryRoom + ".json.bad-*"}, QDir::Files).size(), 1) << name;
    }
}

// A history written before messages carried their checks, on one line,
// reads as it did and is left where it is.
TEST_F(AppRoomStoreTest, AHistoryWithoutChecksStillReads) {
    const Json list = Json::array({storedMessage("a", "p1"), storedMessage("b", "p2")});
    ASSERT_TRUE(stelvane::testing::writeFile(fileOf(kHistoryRoom), stelvane::dumpJson(list)));
    const auto back = store.messages(kHistoryRoom);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].id, "b");
    EXPECT_EQ(back[1].from, "p2");
    EXPECT_TRUE(QDir(dir.path()).entryList({kHistoryRoom + ".json.bad-*"}, QDir::Files).isEmpty());
}

TEST_F(AppRoomStoreTest, RostersAndSlots) {
    EXPECT_FALSE(store.roster(kHistoryRoom));
    settings.set("hangout_" + kHistoryRoom + "_r", "{");
    // A roster that does not parse counts as none, and keepRoster can still replace it.
    EXPECT_FALSE(store.roster(kHistoryRoom));
    store.keepRoster(kHistoryRoom, Roster::fresh({}, SpaceKind(SpaceKind::Text)));
    ASSERT_TRUE(store.roster(kHistoryRoom));
    EXPECT_EQ(store.roster(kHistoryRoom)->roles.size(), 3u);

    // Unlike the memory store, which has no votes to give for an unknown room, this one answers
    // with an empty text.
    EXPECT_EQ(store.votesOf(kHistoryRoom + ":r"), QString(""));
    store.keepVotes(kHistoryRoom + ":r", "{}");
    EXPECT_EQ(settings.choice("hangout_" + kHistoryRoom + ":r_v", ""), "{}");
}

} // namespace
} // namespace quorvel
