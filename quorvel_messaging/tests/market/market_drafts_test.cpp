/*
 * Checks that drafts of a submission are held in memory at once and written to one folder per pack
 * only when asked. Each test builds a desk with a temporary folder and a counting clock, saves
 * through MarketDrafts, then reads draft.json and the pictures straight from disk. Comparing the
 * two views shows what was kept where. Ids that could lead outside the folder must leave no trace
 * in either.
 */
#include "quorvel_messaging/market/market_drafts.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

// A missing file and an empty one both give no bytes, which then parse to no JSON.
QByteArray draftFileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The order of the members matters: the store is built from the temporary path and reads the clock
// through this desk, so the desk has to stay where it was created.
struct DraftDesk {
    QTemporaryDir tmp;
    qint64 clock = 1700000000000;
    // Hands out the present value and then steps it, so the first save is stamped 1700000000000
    // and the next 1700000000001.
    MarketDrafts drafts{tmp.path() + QStringLiteral("/market"), [this] { return clock++; }};
    QString dir(const QString &id) const { return tmp.path() + QStringLiteral("/market/drafts/") + id; }
    // Reads the disk and bypasses the store, since draftOf would also find a draft that was never
    // written.
    std::optional<Json> written(const QString &id) const {
        return stelvane::parseJson(draftFileBytes(dir(id) + QStringLiteral("/draft.json")));
    }
};

SubmitDraft draftFor(const QString &id, const QString &name = QStringLiteral("Bills")) {
    SubmitDraft d;
    d.packId = id;
    d.name = name;
    d.version = QStringLiteral("1.0.0");
    d.changed = {QStringLiteral("version"), QStringLiteral("name")};
    return d;
}

} // namespace

TEST(MarketDrafts, OnlyPackIdsNameAFolder) {
    DraftDesk desk;
    // Paths, a capital, two letters, nothing, a trailing dot and an absolute path. Saving one
    // neither throws nor keeps it in memory.
    for (const char *id : {"../bills", "bills/../x", "Bills", "ab", "", "bills.", "/tmp/x"}) {
        EXPECT_FALSE(desk.drafts.draftDir(QString::fromLatin1(id))) << id;
        waitFor(desk.drafts.saveDraft(draftFor(QString::fromLatin1(id)), true));
        EXPECT_FALSE(desk.drafts.draftOf(QString::fromLatin1(id))) << id;
    }
    // Not even the outer folder exists: refused saves create nothing, and asking for a draft's
    // folder only works out its path.
    EXPECT_FALSE(QDir(desk.tmp.path() + QStringLiteral("/market")).exists());
    EXPECT_FALSE(QFile::exists(desk.tmp.path() + QStringLiteral("/x")));
    EXPECT_EQ(desk.drafts.draftDir(QStringLiteral("bills")), desk.dir(QStringLiteral("bills")));
}

TEST(MarketDrafts, MemoryFirstThenDiskWithShotsByPosition) {
    DraftDesk desk;
    SubmitDraft d = draftFor(QStringLiteral("bills"));
    // With false the draft stays in memory, so it can be read back while there is no file yet.
    waitFor(desk.drafts.saveDraft(d, false));
    ASSERT_TRUE(desk.drafts.draftOf(QStringLiteral("bills")));
    EXPECT_EQ(desk.drafts.draftOf(QStringLiteral("bills"))->at, 1700000000000);
    EXPECT_FALSE(desk.written(QStringLiteral("bills")));

    const QByteArray picture("\x89PNG picture", 12);
    // One slot of each kind: a picture the service already has, named by 64 characters, new bytes,
    // and an empty slot.
    d.shots = {DraftShot{.keep = QStringLiteral("ab").repeated(32), .bytes = {}, .path = {}},
               DraftShot{.keep = {}, .bytes = picture, .path = {}}, DraftShot{}};
    waitFor(desk.drafts.saveDraft(d, true));
    // The number is the slot's position, not a count of the files written: the only new picture
    // sits at index 1, so there is a shot-1.png and no shot-0.png.
    const QString shotPath = desk.dir(QStringLiteral("bills")) + QStringLiteral("/shot-1.png");
    EXPECT_EQ(draftFileBytes(shotPath), picture);
    EXPECT_FALSE(QFile::exists(desk.dir(QStringLiteral("bills")) + QStringLiteral("/shot-0.png")));
    const auto json = desk.written(QStringLiteral("bills"));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["v"], 1);
    // The empty slot is written as {} so that the slots keep their positions when read back.
    EXPECT_EQ((*json)["shots"],
              Json::parse(R"([{"keep":")" + QStringLiteral("ab").repeated(32).toStdString() + R"("},{"path":")" +
                          shotPath.toStdString() + R"("},{}])"));
    // The fields were named the other way round; the file lists them sorted.
    EXPECT_EQ((*json)["changed"], Json::parse(R"(["name","version"])"));
    EXPECT_EQ((*json)["icon"], nullptr);
    EXPECT_EQ((*json)["at"], 1700000000001);
    // The memory draft keeps its bytes and gains no path.
    const auto held = desk.drafts.draftOf(QStringLiteral("bills"));
    EXPECT_EQ(held->shots[1].bytes, picture);
    EXPECT_FALSE(held->shots[1].path);
}

TEST(MarketDrafts, QuickSavesWriteInOrderAndADropRemovesTheFolder) {
    DraftDesk desk;
    // Neither save is waited for before the other starts. The later one must win on disk, or an
    // older draft would replace a newer one.
    auto first = desk.drafts.saveDraft(draftFor(QStringLiteral("bills"), QStringLiteral("One")), true);
    auto second = desk.drafts.saveDraft(draftFor(QStringLiteral("bills"), QStringLiteral("Two")), true);
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ((*desk.written(QStringLiteral("bills")))["name"], "Two");

    waitFor(desk.drafts.saveDraft(draftFor(QStringLiteral("notes")), true));
    // There is nothing to wait for: the memory copy and the folder must be gone on return, and the
    // neighbouring draft must remain.
    desk.drafts.dropDraft(QStringLiteral("bills"));
    EXPECT_FALSE(desk.drafts.draftOf(QStringLiteral("bills")));
    EXPECT_FALSE(QDir(desk.dir(QStringLiteral("bills"))).exists());
    EXPECT_TRUE(desk.written(QStringLiteral("notes")));
}

} // namespace quorvel::market
