/*
 * Checks how spaces are kept on disk: what is loaded at start, what is mended or set aside, when
 * records are saved, and when idle spaces and stale uploads go. Tests of loading write `meta.json`
 * and its neighbours by hand and only then call startFiles, which reads them. Tests of running
 * behaviour make spaces and uploads through requests and move the fixture's clock instead of
 * waiting. Many also compare a space's `used` with the total from stored(), since the two have to
 * move together.
 */
#include "quorvel_relay/tests/files/files_fixture.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/file_tools.h"

#include <QCryptographicHash>
#include <QDir>

namespace quorvel::relay::testing {
namespace {

const QString kStoreSpace = QStringLiteral("00000000000000000000000000000001");
const QString kStoreFile = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

// A smallest record that loads. `extra` goes in after "seq" and has to begin with its own comma.
// Some tests replace the "seq" or "d" text in the result, so the spelling here matters to them.
QByteArray storeMeta(const QByteArray &blobs, const QByteArray &extra = {})
{
    return "{\"v\":1,\"h\":\"" + QByteArray(64, 'b') + "\",\"o\":\"\",\"by\":\"x\",\"c\":1,\"d\":\"2026-01-01\",\"seq\":0"
         + extra + ",\"blobs\":[" + blobs + "]}";
}

// An upload of `size` bytes, of which the record claims `have` have arrived. `more` begins with
// its own comma, as in storeMeta.
QByteArray storeBlob(const QString &id, qint64 size, qint64 have, const QByteArray &more = {})
{
    return "{\"id\":\"" + id.toLatin1() + "\",\"by\":\"x\",\"z\":" + QByteArray::number(size)
         + ",\"h\":" + QByteArray::number(have) + more + ",\"at\":1767225600000}";
}

class FilesStore : public FilesTest {};

TEST_F(FilesStore, NoRootFolderNoSpacesAndTheSweepWaitsItsPeriod)
{
    startFiles();
    EXPECT_EQ(files->spaceCount(), 0);
    EXPECT_TRUE(files->sweepRunning());
}

// A folder needs both a well-formed name and a readable record to become a space.
TEST_F(FilesStore, OnlyWellNamedFoldersWithARecordAreLoaded)
{
    writeMeta(kStoreSpace, storeMeta({}));
    // These two records are good, so only the names keep them out: one has an upper-case digit,
    // the other is 33 characters long. The folder after them has a good name but no record.
    writeMeta(QStringLiteral("0000000000000000000000000000000A"), storeMeta({}));
    writeMeta(QStringLiteral("000000000000000000000000000000011"), storeMeta({}));
    QDir().mkpath(root() + "/00000000000000000000000000000002");
    // Unreadable: each of these leaves its space out and its folder alone.
    const std::vector<QByteArray> bad = {
        "{\"v\":1,\"h\":\"" + QByteArray(64, 'b') + "\",\"seq\":0}",                   // no "d"
        "{\"v\":1,\"d\":\"2026-01-01\"}",                                               // no "h"
        storeMeta("{\"id\":\"" + kStoreFile.toLatin1() + "\",\"by\":\"x\"}"),           // no "z"
        storeMeta(storeBlob(QStringLiteral("../../../../etc/passwd0000000000"), 16, 0)), // id not hex
        storeMeta(storeBlob(kStoreFile, 16, 16, ",\"done\":1,\"pl\":[{\"h\":\"../x\",\"r\":[\"\"]}]")),
        "not json",
    };
    // The index becomes the last character of the name, so the list has to stay within ten entries
    // for the names to keep their length.
    for (std::size_t i = 0; i < bad.size(); ++i)
        writeMeta(QStringLiteral("1000000000000000000000000000000%1").arg(i), bad[i]);
    // Must be in place before startFiles, as the complaints are made while loading.
    stelvane::LogCapture log;
    startFiles();
    EXPECT_EQ(files->spaceCount(), 1);
    EXPECT_TRUE(files->spaceOf(kStoreSpace));
    // One complaint for each bad record. The ill-named folders and the one without a record are
    // passed over without this message.
    EXPECT_EQ(log.count(u"meta.json could not be read"), int(bad.size()));
    // A record that is not JSON is set aside, so that nothing writes over it;
    // the others stay where they are.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const QString folder = root() + QStringLiteral("/1000000000000000000000000000000%1").arg(i);
        const bool aside = bad[i] == "not json";
        // A record that is JSON but lacks a field or holds a bad value stays under its own name.
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/meta.json")), !aside) << i;
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("meta.json.bad-*")}).size(), aside ? 1 : 0) << i;
    }
    EXPECT_TRUE(QFileInfo::exists(root() + "/0000000000000000000000000000000A/meta.json"));
}

// A complaint of the store goes out once, through the developer log. Tests
// keep that log off standard error, so whatever reaches it came another way.
TEST_F(FilesStore, AComplaintGoesOutOnceThroughTheDeveloperLog)
{
    writeMeta(kStoreSpace, "not json");
    stelvane::LogCapture log;
    ::testing::internal::CaptureStderr();
    startFiles();
    // Ends the capture, so it has to come after startFiles and before the checks.
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.count(u"meta.json could not be read"), 1);
    EXPECT_EQ(written.find("meta.json could not be read"), std::string::npos) << written;
}

// A space record the service wrote and a drive then damaged is noticed:
// the space is left out rather than read with other values, and the record
// goes aside, so that nothing writes over it.
TEST_F(FilesStore, ADamagedRecordIsNoticedAndSetAside)
{
    for (stelvane::testing::Damage damage : stelvane::testing::kDamages) {
        const char *name = stelvane::testing::damageName(damage);
        const QString folder = root() + '/' + kStoreSpace;
        // Clears what the previous round left, or its set-aside record would be counted again
        // below.
        QDir(folder).removeRecursively();
        writeMeta(kStoreSpace, storeMeta(storeBlob(kStoreFile, 16, 16, ",\"done\":1")));
        writeFile(kStoreSpace + "/blobs/" + kStoreFile, QByteArray(16, 'x'));
        startFiles();
        ASSERT_TRUE(files->spaceOf(kStoreSpace)) << name;
        // The record written by hand carries no check. Saving it through the service adds one, and
        // the damage is then made to a record that has it.
        files->_saveNow(*files->spaceOf(kStoreSpace));
        // The service is stopped and dropped first, so that the next startFiles loads the damaged
        // record from disk and not from memory.
        files->stop();
        server.reset();
        files.reset();
        ASSERT_TRUE(stelvane::testing::damageFile(folder + "/meta.json", damage));
        // Kept to show that the record set aside has the damaged bytes unchanged.
        const QByteArray damaged = readFile(kStoreSpace + "/meta.json");

        stelvane::LogCapture log;
        startFiles();
        EXPECT_FALSE(files->spaceOf(kStoreSpace)) << name;
        EXPECT_TRUE(log.contains(u"meta.json could not be read")) << name;
        EXPECT_TRUE(log.contains(u"meta.json is damaged (")) << name;
        const QStringList aside = QDir(folder).entryList({QStringLiteral("meta.json.bad-*")});
        ASSERT_EQ(aside.size(), 1) << name;
        EXPECT_EQ(readFile(kStoreSpace + '/' + aside[0]), damaged) << name;
        EXPECT_FALSE(QFileInfo::exists(folder + "/meta.json")) << name;
        EXPECT_TRUE(QFileInfo::exists(folder + "/blobs/" + kStoreFile)) << "the folder is left alone";
        files->stop();
        server.reset();
        files.reset();
    }
}

// Where the record and the files on disk disagree after a crash, loading settles on what both can
// vouch for.
TEST_F(FilesStore, LoadMendsUnfinishedFiles)
{
    const QString longer = QStringLiteral("10000000000000000000000000000000");
    const QString shorter = QStringLiteral("20000000000000000000000000000000");
    const QString missing = QStringLiteral("30000000000000000000000000000000");
    const QString renamed = QStringLiteral("40000000000000000000000000000000");
    const QString trueDone = QStringLiteral("50000000000000000000000000000000");
    const QString goneDone = QStringLiteral("60000000000000000000000000000000");
    writeMeta(kStoreSpace, storeMeta(storeBlob(longer, 100, 10) + ',' + storeBlob(shorter, 100, 50) + ','
                                     + storeBlob(missing, 100, 5) + ',' + storeBlob(renamed, 20, 4) + ','
                                     + storeBlob(trueDone, 20, 0, ",\"done\":true") + ','
                                     + storeBlob(goneDone, 30, 30, ",\"done\":1")));
    // The file has 40 bytes but the record vouches for 10, so it is cut back to 10. The next one
    // has 7 bytes where the record says 50, so 7 counts.
    writeFile(kStoreSpace + "/blobs/" + longer + ".part", QByteArray(40, 'x'));
    writeFile(kStoreSpace + "/blobs/" + shorter + ".part", QByteArray(7, 'x'));
    // Renamed from .part, then the crash came before the record said done.
    writeFile(kStoreSpace + "/blobs/" + renamed, QByteArray(20, 'x'));
    startFiles();
    const auto space = files->spaceOf(kStoreSpace);
    ASSERT_TRUE(space);
    EXPECT_EQ((*space->blobs.find(longer))->have, 10);
    EXPECT_EQ(QFileInfo(root() + '/' + kStoreSpace + "/blobs/" + longer + ".part").size(), 10);
    EXPECT_EQ((*space->blobs.find(shorter))->have, 7);
    // Without any file on disk, the 5 bytes in the record count for nothing and the upload starts
    // over.
    EXPECT_EQ((*space->blobs.find(missing))->have, 0);
    // All 20 bytes are there under the final name, so the upload is taken as finished.
    EXPECT_TRUE((*space->blobs.find(renamed))->done);
    EXPECT_EQ((*space->blobs.find(renamed))->have, 20);
    // "done" was written as true and not as 1, and is not taken as finished.
    EXPECT_FALSE((*space->blobs.find(trueDone))->done);
    // A finished file whose bytes are gone is dropped from the record.
    EXPECT_FALSE(space->blobs.find(goneDone));
    // Unfinished uploads count at their full size, not at what has arrived. The five left make
    // 340, and the dropped file's 30 are not in it.
    EXPECT_EQ(space->used, 100 + 100 + 100 + 20 + 20);
    EXPECT_EQ(files->stored(), space->used);
}

TEST_F(FilesStore, LoadCountsTheLogAndCutsATornLine)
{
    // The record says 1 while the log goes on to 3, as when a crash comes before the record is
    // saved. The log's last line has no newline and is torn.
    writeMeta(kStoreSpace, storeMeta({}, QByteArray()).replace("\"seq\":0", "\"seq\":1"));
    writeFile(kStoreSpace + "/log.jsonl", "{\"s\":1}\n{\"s\":2}\n{\"s\":3}\n{\"s\":4,\"o\":\"tor");
    // The opposite case: the record is ahead of its log, and its 9 must not fall back to 1.
    writeMeta(QStringLiteral("00000000000000000000000000000002"),
              storeMeta({}).replace("\"seq\":0", "\"seq\":9"));
    writeFile("00000000000000000000000000000002/log.jsonl", "{\"s\":1}\n");
    startFiles();
    const auto space = files->spaceOf(kStoreSpace);
    EXPECT_EQ(space->seq, 3);
    // Each whole line is 7 characters and a newline, so three make 24 bytes. The log counts
    // towards the space's use as well.
    EXPECT_EQ(space->logBytes, 24);
    EXPECT_EQ(readFile(kStoreSpace + "/log.jsonl"), "{\"s\":1}\n{\"s\":2}\n{\"s\":3}\n");
    EXPECT_EQ(space->used, 24);
    EXPECT_EQ(files->spaceOf(QStringLiteral("00000000000000000000000000000002"))->seq, 9);
}

TEST_F(FilesStore, RecordKeysKeepTheirOrderAndComeBack)
{
    const QByteArray meta =
        "{\"v\":1,\"h\":\"" + QByteArray(64, 'b') + "\",\"o\":\"02" + QByteArray(64, 'c')
        + "\",\"by\":\"x\",\"c\":5,\"d\":\"2026-01-01\",\"seq\":0,\"rv\":3,\"rh\":\"" + QByteArray(64, 'd')
        + "\",\"ad\":[\"b\",\"a\"],\"cr\":\"circle\",\"ca\":7,\"on\":\"03" + QByteArray(64, 'e')
        + "\",\"blobs\":[{\"id\":\"" + kStoreFile.toLatin1()
        + "\",\"by\":\"x\",\"z\":16,\"h\":16,\"done\":1,\"at\":9,\"pre\":1,\"pl\":[{\"h\":\"" + QByteArray(64, 'f')
        + "\",\"r\":[\"\",\"far\"]}]}]}";
    writeMeta(kStoreSpace, meta);
    startFiles();
    const auto space = files->spaceOf(kStoreSpace);
    ASSERT_TRUE(space);
    files->_saveNow(*space);
    // Written back with its check: 16 hex digits of the SHA-256 of the text before it.
    QByteArray head = QByteArray(meta).replace("[\"b\",\"a\"]", "[\"a\",\"b\"]");
    // Takes off the closing brace and puts a comma there: the check covers the text up to and
    // including that comma.
    head.chop(1);
    head += ',';
    EXPECT_EQ(readFile(kStoreSpace + "/meta.json"),
              head + "\"ck\":\"" + QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex().left(16) + "\"}");
    // A placed file counts its chunks kept here, not its size.
    EXPECT_EQ(space->used, 16);
    EXPECT_EQ(files->stored(), 16);
}

TEST_F(FilesStore, SweepDropsIdleSpacesAndStaleUploads)
{
    const QString idle = QStringLiteral("00000000000000000000000000000002");
    const QString edge = QStringLiteral("00000000000000000000000000000003");
    writeMeta(kStoreSpace, storeMeta({}));
    startFiles();
    // Ninety days on, a space last used that day stays, one a day before goes.
    files->stop();
    files.reset();
    const qint64 day = 86'400'000;
    clock.advance(90 * day);
    // One day earlier than the date in storeMeta, which makes this space idle for 91 days and
    // `edge` for 90.
    writeMeta(idle, storeMeta({}).replace("2026-01-01", "2025-12-31"));
    writeMeta(edge, storeMeta({}));
    startFiles();
    // Nothing here calls sweep(): the idle space and its folder are gone by the time startFiles
    // returns.
    EXPECT_FALSE(files->spaceOf(idle));
    EXPECT_FALSE(QFileInfo::exists(root() + '/' + idle));
    EXPECT_TRUE(files->spaceOf(edge));
}

// An upload that never got a byte goes soon, one with some bytes gets about a day, and a busy one
// is left alone however old it is.
TEST_F(FilesStore, SweepTimesOfUnfinishedUploads)
{
    startFiles();
    ASSERT_EQ(makeSpace(alice), 201);
    const QString some = addFile(alice, 32);
    const QString none = addFile(alice, 32);
    const QString busy = addFile(alice, 32);
    // Gives this upload 8 of its 32 bytes, which is what sets it apart from `none`.
    ASSERT_EQ(putPiece(alice, some, 0, QByteArray(8, 's')).status, 200);
    (*files->spaceOf(spaceId)->blobs.find(busy))->busy = true;
    // Eleven minutes are enough to drop the empty upload.
    clock.advance(11 * 60'000);
    stelvane::testing::waitFor(files->sweep());
    const auto space = files->spaceOf(spaceId);
    EXPECT_TRUE(space->blobs.find(some));
    EXPECT_FALSE(space->blobs.find(none));
    EXPECT_TRUE(space->blobs.find(busy));
    // Brings the total to exactly 23 hours, since the 11 minutes already passed are taken off.
    clock.advance(23 * 3'600'000 - 11 * 60'000);
    stelvane::testing::waitFor(files->sweep());
    EXPECT_TRUE(space->blobs.find(some));
    // Now 24 hours and a millisecond have passed since the piece arrived.
    clock.advance(3'600'001);
    stelvane::testing::waitFor(files->sweep());
    EXPECT_FALSE(space->blobs.find(some));
    EXPECT_TRUE(space->blobs.find(busy));
    // Only the busy upload is left, counted at its full 32 bytes.
    EXPECT_EQ(space->used, 32);
    EXPECT_EQ(files->stored(), 32);
}

TEST_F(FilesStore, InfoListsTheNewestHundredUploads)
{
    startFiles();
    ASSERT_EQ(makeSpace(alice), 201);
    for (int i = 0; i < 101; ++i) {
        addFile(alice, 16);
        // Gives each upload its own time, so that newest first is a definite order.
        clock.advance(1);
    }
    storeFile(alice, QByteArray(16, 'f'));
    const auto info = json(send({"GET", spacePath()}));
    EXPECT_EQ(info["files"], 1);
    // Of the 101 unfinished uploads the list shows 100, while `used` still counts all of them and
    // the finished file: 102 times 16.
    ASSERT_EQ(info["parts"].size(), 100u);
    EXPECT_GT(info["parts"][0]["at"].get<qint64>(), info["parts"][99]["at"].get<qint64>());
    EXPECT_EQ(info["used"], 102 * 16);
}

TEST_F(FilesStore, ReclaimTakesTheOldestStaleUploadsFirst)
{
    startFiles();
    ASSERT_EQ(makeSpace(alice), 201);
    const QString oldest = addFile(alice, 100);
    clock.advance(1);
    const QString newer = addFile(alice, 100);
    ASSERT_EQ(putPiece(alice, oldest, 0, QByteArray(1, 'x')).status, 200);
    ASSERT_EQ(putPiece(alice, newer, 0, QByteArray(1, 'x')).status, 200);
    // Both uploads have now been idle for just over an hour.
    clock.advance(3'600'001);
    const auto space = files->spaceOf(spaceId);
    // Nothing is asked for, so nothing goes, although both uploads are stale.
    files->_reclaim(0);
    EXPECT_EQ(space->blobs.size(), 2u);
    // Dropping the oldest gives back its full 100 bytes, though only one had arrived. That covers
    // the 50, so the newer one stays.
    files->_reclaim(50);
    EXPECT_FALSE(space->blobs.find(newer) == nullptr);
    EXPECT_TRUE(space->blobs.find(oldest) == nullptr);
    // Asking for more than there is drops what can go and then ends.
    files->_reclaim(1'000'000);
    EXPECT_TRUE(space->blobs.empty());
    EXPECT_EQ(files->stored(), 0);
}

// The test still holds the space after its removal, as a pending request might. Neither kind of
// save may bring the folder back.
TEST_F(FilesStore, ARemovedSpaceIsNeverSavedAgain)
{
    startFiles();
    ASSERT_EQ(makeSpace(alice), 201);
    const auto space = files->spaceOf(spaceId);
    files->_remove(space, QStringLiteral("removed"));
    files->_saveSoon(space);
    files->_saveNow(*space);
    // Goes past the two-second delay, so a save that _saveSoon had scheduled would have run by
    // now.
    clock.advance(3'000);
    EXPECT_FALSE(QFileInfo::exists(root() + '/' + spaceId));
    EXPECT_EQ(files->stored(), 0);
}

// Each call to _saveSoon starts the two seconds again. The second comes at 1.5 s and moves the
// save from 2 s to 3.5 s.
TEST_F(FilesStore, SavesComeTwoSecondsAfterTheLastChange)
{
    startFiles();
    ASSERT_EQ(makeSpace(alice), 201);
    const auto space = files->spaceOf(spaceId);
    space->seq = 7;
    files->_saveSoon(space);
    clock.advance(1'500);
    files->_saveSoon(space);
    clock.advance(1'500);
    // At 3 s the file still has the 0 from when the space was made; the next step reaches 3.6 s,
    // and the 7 is there.
    EXPECT_EQ(stelvane::parseJson(readFile(spaceId + "/meta.json")).value()["seq"], 0);
    clock.advance(600);
    EXPECT_EQ(stelvane::parseJson(readFile(spaceId + "/meta.json")).value()["seq"], 7);
    // No temporary file is left beside the record once the save is done.
    EXPECT_FALSE(QFileInfo::exists(root() + '/' + spaceId + "/meta.json.tmp"));
}

} // namespace
} // namespace quorvel::relay::testing
