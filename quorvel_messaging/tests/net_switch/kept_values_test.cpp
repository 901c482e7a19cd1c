/*
 * Checks what the network keeps between runs: small values in files, one per key, and the record
 * of envelopes already seen. The file checks use temporary folders and injected sync faults, then
 * look at the disk directly as well as through the store. The seen-record checks fill a memory
 * store by hand, load it, and move a fake clock to bring on the delayed save and the forgetting of
 * old days without real waiting.
 */
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/places.h"
#include "quorvel_messaging/net/seen_envelopes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/testing/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::crypto::MemoryFsStore;
using stelvane::testing::waitFor;

// A key has to become a single name inside the store's folder. Slash and colon turn into
// underscores, and the two names that couldn't be files, the empty one and "..", get an underscore
// as well. "../x" needs no prefix, as without its slash it is an ordinary name.
TEST(FilesFsStore, FileNames)
{
    EXPECT_EQ(FilesFsStore::fileName(QStringLiteral("used")), QStringLiteral("used"));
    EXPECT_EQ(FilesFsStore::fileName(QStringLiteral("a/b:c")), QStringLiteral("a_b_c"));
    EXPECT_EQ(FilesFsStore::fileName(QStringLiteral("..")), QStringLiteral("_.."));
    EXPECT_EQ(FilesFsStore::fileName(QString()), QStringLiteral("_"));
    EXPECT_EQ(FilesFsStore::fileName(QStringLiteral("../x")), QStringLiteral(".._x"));
}

TEST(FilesFsStore, WritesReadsAndForgets)
{
    QTemporaryDir dir;
    // The routes folder doesn't exist yet, so the first real write has to create it.
    FilesFsStore store([path = dir.path() + QStringLiteral("/routes")] { return path; });
    EXPECT_EQ(waitFor(store.read(QStringLiteral("used"))), std::nullopt);
    waitFor(store.write(QStringLiteral("used"), QString())); // nothing to forget: fine
    waitFor(store.write(QStringLiteral("used"), QStringLiteral("{\"a\":1}")));
    EXPECT_EQ(waitFor(store.read(QStringLiteral("used"))), QStringLiteral("{\"a\":1}"));
    // Writing a null string is how a value is forgotten; the read after it gives nullopt, not an
    // empty string.
    waitFor(store.write(QStringLiteral("used"), QString()));
    EXPECT_EQ(waitFor(store.read(QStringLiteral("used"))), std::nullopt);

    // When the function names no folder, a write is dropped without an error and a read finds
    // nothing.
    FilesFsStore nowhere([] { return std::optional<QString>(); });
    waitFor(nowhere.write(QStringLiteral("used"), QStringLiteral("x")));
    EXPECT_EQ(waitFor(nowhere.read(QStringLiteral("used"))), std::nullopt);
}

// A forget is synced like a write: when the folder's sync is dropped it
// fails rather than being reported done, and its retry syncs again.
TEST(FilesFsStore, AForgetSyncsTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/routes");
    FilesFsStore store([folder] { return folder; });
    waitFor(store.write(QStringLiteral("used"), QStringLiteral("{\"a\":1}")));
    // Set up after the first write, so the counts below cover just the forget and its retry.
    stelvane::FileFaultScope faults;
    stelvane::FileFaults::onlyPaths(folder);
    stelvane::FileFaults::failNth(stelvane::FileOp::SyncDir, 1);
    EXPECT_THROW(waitFor(store.write(QStringLiteral("used"), QString())), stelvane::UserError);
    EXPECT_EQ(stelvane::FileFaults::seen(stelvane::FileOp::SyncDir), 1);
    // The retry finds the file gone and syncs the folder again.
    waitFor(store.write(QStringLiteral("used"), QString()));
    EXPECT_EQ(stelvane::FileFaults::seen(stelvane::FileOp::SyncDir), 2);
    EXPECT_EQ(waitFor(store.read(QStringLiteral("used"))), std::nullopt);
}

// Two clients of one process keep their network's files each under its own
// kept root, only the user may enter them.
TEST(FilesFsStore, EachClientsNetworkKeepsUnderItsOwnRoot)
{
    QTemporaryDir one;
    QTemporaryDir two;
    Net first(Places{one.path() + QStringLiteral("/kept"), one.path()});
    Net second(Places{two.path() + QStringLiteral("/kept"), two.path()});
    // routesStore gives a maker, and the second pair of parentheses calls it for the store itself.
    waitFor(first.routesStore()()->write(QStringLiteral("used"), QStringLiteral("first")));
    waitFor(second.routesStore()()->write(QStringLiteral("used"), QStringLiteral("second")));
    waitFor(first.ledgerStore()()->write(QStringLiteral("ldg"), QStringLiteral("l")));
    QFile routes(one.path() + QStringLiteral("/kept/routes/used"));
    ASSERT_TRUE(routes.open(QIODevice::ReadOnly));
    EXPECT_EQ(routes.readAll(), QByteArrayLiteral("first"));
    EXPECT_EQ(waitFor(second.routesStore()()->read(QStringLiteral("used"))), QStringLiteral("second"));
    EXPECT_TRUE(QFileInfo::exists(one.path() + QStringLiteral("/kept/ledger/ldg")));
    // The second network never wrote to its ledger, and a folder appears on the first write, so
    // there must be none here.
    EXPECT_FALSE(QFileInfo::exists(two.path() + QStringLiteral("/kept/ledger")));
    // The mask picks out three bits, reading by group and others and entering by others, and none
    // of them may be set.
    EXPECT_EQ(QFileInfo(one.path() + QStringLiteral("/kept/routes")).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

// Without a named root the network keeps its files in the user's local
// (never roaming) data folder, in the library's own folder there.
TEST(FilesFsStore, WithoutARootTheFilesGoToTheLocalDataFolder)
{
    const std::optional<QString> local = stelvane::platform::userLocalDataDir();
    ASSERT_TRUE(local);
    Net net{Places{}};
    waitFor(net.routesStore()()->write(QStringLiteral("used"), QStringLiteral("here")));
    const QString file = stelvane::platform::join(*local, QStringLiteral("Quorvel Messaging/routes/used"));
    EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
    // This file lies in the user's real data folder, which no temporary folder cleans up, so the
    // test removes it itself.
    waitFor(net.routesStore()()->write(QStringLiteral("used"), QString()));
}

TEST(SeenEnvelopes, LoadKeepsRecentDaysAndEmptiesTheRest)
{
    stelvane::FakeClock clock;
    const qint64 today = SeenEnvelopes::dayOf(clock.nowMs());
    auto store = std::make_shared<MemoryFsStore>();
    const QString k1 = SeenEnvelopes::shortKey(QStringLiteral("a:1"));
    const QString k2 = SeenEnvelopes::shortKey(QStringLiteral("a:2"));
    // The index is a JSON list of day numbers, and each day has a value of its own with its short
    // keys run together. Of these entries just today is kept: 41 days back is too old, two days
    // ahead is too far on, and "x" is no day.
    store->values.insert(QStringLiteral("seen_env"),
                         QStringLiteral("[%1,%2,%3,\"x\"]").arg(today).arg(today - 41).arg(today + 2));
    // The eight characters at the end are too short for a key and stand for a torn tail, which
    // load has to drop.
    store->values.insert(QStringLiteral("seen_env_%1").arg(today), k1 + k2 + QStringLiteral("12345678"));
    store->values.insert(QStringLiteral("seen_env_%1").arg(today - 41), k1);
    store->values.insert(QStringLiteral("seen_env_%1").arg(today + 2), k1);

    SeenEnvelopes seen(store);
    waitFor(seen.load());
    EXPECT_TRUE(seen.loaded());
    // The values of the dropped days are emptied by load itself, while the index that still names
    // them waits for the planned save.
    EXPECT_EQ(store->values.value(QStringLiteral("seen_env_%1").arg(today - 41)), QString());
    EXPECT_EQ(store->values.value(QStringLiteral("seen_env_%1").arg(today + 2)), QString());
    EXPECT_TRUE(seen.savePlanned());
    EXPECT_EQ(seen.take(QStringLiteral("a:1"), clock.nowMs(), true), Seen::before);
    EXPECT_EQ(seen.take(QStringLiteral("a:2"), clock.nowMs(), true), Seen::before);
    EXPECT_EQ(seen.take(QStringLiteral("a:3"), clock.nowMs(), true), Seen::fresh);

    // Moving the clock by the save delay sets off the planned save, which writes the cleaned index
    // and today's keys, a:3 included.
    clock.advance(SeenEnvelopes::kSaveDelayMs);
    EXPECT_EQ(store->values.value(QStringLiteral("seen_env")), QStringLiteral("[%1]").arg(today));
    // Three keys of 16 characters make 48. Had the torn tail been kept, the length would be 56.
    EXPECT_EQ(store->values.value(QStringLiteral("seen_env_%1").arg(today)).size(), 48);
}

TEST(SeenEnvelopes, TimeWindowAndBadRecord)
{
    stelvane::FakeClock clock;
    auto store = std::make_shared<MemoryFsStore>();
    // An index that can't be parsed counts as empty: load still finishes and the record is usable.
    store->values.insert(QStringLiteral("seen_env"), QStringLiteral("{not json"));
    SeenEnvelopes seen(store);
    waitFor(seen.load());
    EXPECT_TRUE(seen.loaded());
    const qint64 now = clock.nowMs();
    // One millisecond past each limit is refused, and a refused envelope isn't remembered;
    // otherwise the third call would answer before instead of fresh.
    EXPECT_EQ(seen.take(QStringLiteral("k:1"), now - SeenEnvelopes::kTooOldMs - 1, true), Seen::tooOld);
    EXPECT_EQ(seen.take(QStringLiteral("k:1"), now + SeenEnvelopes::kTooNewMs + 1, true), Seen::tooNew);
    // With false as the last argument the time isn't checked, so the same old time now passes and
    // the key is remembered. That is why the next call finds it.
    EXPECT_EQ(seen.take(QStringLiteral("k:1"), now - SeenEnvelopes::kTooOldMs - 1, false), Seen::fresh);
    EXPECT_EQ(seen.take(QStringLiteral("k:1"), now, true), Seen::before);

    // Forty-one days on, the day is forgotten.
    waitFor(seen.flush());
    clock.setWallMs(now + 41 * SeenEnvelopes::kDayMs);
    // This flush drops the day from the index and from memory, so the key that was known before is
    // fresh again.
    waitFor(seen.flush());
    EXPECT_EQ(store->values.value(QStringLiteral("seen_env")), QStringLiteral("[]"));
    EXPECT_EQ(seen.take(QStringLiteral("k:1"), clock.nowMs(), true), Seen::fresh);
}
