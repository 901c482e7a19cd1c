/*
 * Exercises atomic writes, setting damaged files aside and the check carried inside JSON text, on
 * real files in temporary folders. Failures are provoked by arming FileFaults, whose counts run on
 * across calls; the tests that arm one open a FileFaultScope first. Tests that look at the names
 * of files set aside fix the time with a FakeClock, since the name ends in it.
 */
#include "stelvane_base/durable_file.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace stelvane::durable {
namespace {

using stelvane::testing::readFile;

TEST(DurableFile, WritesWholeAndReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeAtomic(path, "one"));
    ASSERT_TRUE(writeAtomic(path, "two"));
    EXPECT_EQ(readFile(path), "two");
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
    EXPECT_EQ(readAll(path).value(), "two");
    // A missing file is told by an empty optional, not by empty contents.
    EXPECT_FALSE(readAll(dir.filePath("missing")).has_value());
}

TEST(DurableFile, FailedStepLeavesOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keys.json");
    ASSERT_TRUE(writeAtomic(path, "old", Access::OwnerOnly));
    // These steps come before the new file has taken the old one's place, so a failure in any of
    // them must leave "old" readable and no temporary file behind. The folder sync has a test of
    // its own below, which makes no demand on the contents after the failure.
    for (FileOp op : {FileOp::Write, FileOp::Sync, FileOp::Rename}) {
        FileFaultScope faults;
        // Counting starts here, after the write of "old", so the first such step of the next write
        // is the one that fails.
        FileFaults::failNth(op, 1);
        QString error;
        EXPECT_FALSE(writeAtomic(path, "new", Access::OwnerOnly, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(path), "old");
        EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
    }
}

TEST(DurableFile, FailedFolderSyncFailsTheWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("identity.json");
    FileFaultScope faults;
    FileFaults::failNth(FileOp::SyncDir, 1);
    QString error;
    EXPECT_FALSE(writeAtomic(path, "new", Access::OwnerOnly, &error));
    EXPECT_FALSE(error.isEmpty());
    // One write syncs the folder once. That call used up the armed fault, so the syncs that follow
    // go through.
    EXPECT_EQ(FileFaults::seen(FileOp::SyncDir), 1);
    EXPECT_TRUE(syncDir(dir.path())); // only the first was armed
    EXPECT_TRUE(writeAtomic(path, "again", Access::OwnerOnly));
}

TEST(DurableFile, OwnerOnlyMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.key");
    ASSERT_TRUE(writeAtomic(path, "k", Access::OwnerOnly));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Neither level exists yet, so the parent has to be made on the way to the inner folder.
    const QString sub = dir.filePath("private/inner");
    ASSERT_TRUE(ensureOwnerOnlyDir(sub));
    ASSERT_EQ(::stat(QFile::encodeName(sub).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DurableFile, SetAsideRenamesNeverDeletes) {
    FakeClock clock(1234);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.json");
    stelvane::testing::writeFile(path, "{{{");
    const QString first = setAside(path);
    EXPECT_EQ(QFileInfo(first).fileName(), "bad.json.bad-1234");
    EXPECT_EQ(readFile(first), "{{{");
    stelvane::testing::writeFile(path, "again");
    // The clock still stands at 1234, so the plain name bad.json.bad-1234 is already taken and the
    // second file has to get another one.
    const QString second = setAside(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(readFile(second), "again");
    EXPECT_TRUE(setAside(path).isEmpty()); // nothing left to move
}

TEST(DurableFile, ACopySetAsideLeavesTheFileAndTheNoteSaysSo) {
    FakeClock clock(1234);
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.json");
    // The second line breaks off in the middle: that is the one damaged line the note speaks of,
    // beside one whole line.
    stelvane::testing::writeFile(path, "{\"a\":1}\n{\"a\"");
    LogCapture log;
    const QString copy = setAside(path, QStringLiteral("1 damaged line"), QStringLiteral("1 key"), Aside::Copy);
    EXPECT_EQ(QFileInfo(copy).fileName(), "kept.json.bad-1234");
    EXPECT_EQ(readFile(copy), readFile(path));
    EXPECT_TRUE(log.contains(u"kept.json is damaged (1 damaged line); a copy set aside as "));
    EXPECT_TRUE(log.contains(u"kept.json.bad-1234; kept 1 key"));
}

// The check: good on the text it was made for, damaged on any one byte
// changed before it, and absent where there is none (older text) or where
// the change hit the check's own name.
TEST(DurableFile, TheCheckTellsWholeDamagedAndAbsent) {
    const QByteArray text = R"({"name":"ana","note":"hello ben, it's ana","n":[1,2,3]})";
    const QByteArray sealedText = sealed(text);
    EXPECT_EQ(sealedText, stelvane::testing::checkedJson(text));
    EXPECT_EQ(sealOf(sealedText), Seal::Whole);
    EXPECT_EQ(sealOf(text), Seal::Absent);
    EXPECT_EQ(sealOf(sealed("{}")), Seal::Whole);
    // The check adds 23 characters to the two of an empty object.
    EXPECT_EQ(sealed("{}").size(), 25);
    EXPECT_EQ(sealed("[1]"), "[1]"); // only objects carry one
    const qsizetype checkAt = sealedText.indexOf("\"ck\"");
    for (qsizetype i = 0; i < sealedText.size(); ++i) {
        QByteArray hit = sealedText;
        // Flipping one bit always gives a different byte: 'a' becomes 'A', and '{' becomes '['.
        hit[i] = char(hit[i] ^ 0x20);
        const Seal got = sealOf(hit);
        // checkAt is the opening quote of the check's name and checkAt - 1 the comma. From the
        // comma on, a change may read as damaged or as absent, depending on what it hits; only
        // Whole is ruled out.
        if (i < checkAt - 1) // up to the comma before it
            EXPECT_EQ(got, Seal::Damaged) << i;
        else
            EXPECT_NE(got, Seal::Whole) << i;
    }
    QByteArray renamed = sealedText;
    // The name now reads "xk", so no check is found: the text counts as having none, not as
    // damaged.
    renamed[checkAt + 1] = 'x';
    EXPECT_EQ(sealOf(renamed), Seal::Absent);
}

TEST(DurableFile, FaultsCountOnlyMatchingPaths) {
    FileFaultScope faults;
    QTemporaryDir dir;
    FileFaults::onlyPaths("held");
    // "other" does not match and is not counted; held-1 is the first match, held-2 the second and
    // fails, held-3 the third and passes.
    FileFaults::failNth(FileOp::Write, 2);
    EXPECT_TRUE(writeAtomic(dir.filePath("other"), "x"));
    EXPECT_TRUE(writeAtomic(dir.filePath("held-1"), "x"));
    EXPECT_FALSE(writeAtomic(dir.filePath("held-2"), "x"));
    EXPECT_TRUE(writeAtomic(dir.filePath("held-3"), "x"));
}

} // namespace
} // namespace stelvane::durable
