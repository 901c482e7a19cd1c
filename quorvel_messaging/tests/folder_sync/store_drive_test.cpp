/*
 * Runs StoreDrive against a FilesStore whose quota and file records each test writes by hand.
 * StoreDriveRig owns the temporary folder, the store and the channel; a test fills the store's
 * entry for that channel, then asks the rig for a drive. Upload outcomes come from a
 * StoreTransfers callback instead of a transfer, so the tests can pick an outcome and check which
 * result, SyncSkip or SyncStop it turns into. Each coroutine is run to its end with waitFor, which
 * also lets its exceptions reach the test.
 */
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

class SyncStoreUnderTest : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        // Control can't get here, but this co_return is what makes the body a coroutine. With it,
        // the throw above is kept in the task and comes out when that is awaited.
        co_return SpaceFile{};
    }
    void cancel(const std::shared_ptr<Transfer> &) override {}
};

// The hash is stored exactly as given, upper or lower case, because the upload test depends on the
// difference.
SpaceFile syncSpaceFile(const QString &id, const QString &name, std::optional<QString> folder, qint64 at,
                        const QString &sha) {
    SpaceFile f;
    f.id = id;
    f.name = name;
    f.folder = std::move(folder);
    f.at = at;
    f.sha256 = sha;
    f.size = 3;
    return f;
}

struct StoreDriveRig {
    StoreDriveRig() : store(FilesStoreOps{.dataFolder = dir.filePath(QStringLiteral("data"))}) {
        channel = Drive::channelOf(stelvane::crypto::NetCrypto::randomBytes(32));
        channel.name = QStringLiteral("Team");
    }
    // The drive gets a plain pointer to the rig's store, so the rig has to outlive it. Changes to
    // the channel belong before this call.
    StoreDrive drive(StoreTransfers t = {}) { return StoreDrive(&store, channel, std::move(t), QStringLiteral("Team")); }
    // Declared before the store because the store's data folder is worked out from it during
    // construction, and so that the folder is deleted only after the store is gone.
    QTemporaryDir dir;
    SyncStoreUnderTest store;
    FilesChannel channel;
};

TEST(SyncStoreDrive, RoomLeftKeepsTheSealingMargins) {
    StoreDriveRig rig;
    StoreDrive drive = rig.drive();
    // Nothing is known about the space yet: the room left is empty, not zero, while the largest
    // file size reads as 0.
    EXPECT_FALSE(waitFor(drive.free()));
    EXPECT_EQ(drive.maxFile(), 0);
    FilesInfo info;
    info.quota = 10'000'000;
    info.used = 1'000'000;
    info.maxFile = 1'048'576;
    rig.store.of(rig.channel).info = info;
    // The margin matches one part in 1024, rounded down, plus 4096 bytes. Here 9'000'000 / 1024
    // gives 8789; for the largest file, 1'048'576 / 1024 gives 1024.
    EXPECT_EQ(waitFor(drive.free()), 9'000'000 - 8789 - 4096);
    EXPECT_EQ(drive.maxFile(), 1'048'576 - 1024 - 4096);
    info.used = 9'999'000;
    info.maxFile = 4000;
    rig.store.of(rig.channel).info = info;
    // Only 1000 bytes are left, less than the 4096 margin alone, so the result stops at 0 instead
    // of going negative. A 4000 byte file limit ends at 0 in the same way.
    EXPECT_EQ(waitFor(drive.free()), 0);
    EXPECT_EQ(drive.maxFile(), 0);
    info.quota = 0;
    rig.store.of(rig.channel).info = info;
    // A quota of 0 counts as unknown, so the answer is empty again even though used is far above
    // it.
    EXPECT_FALSE(waitFor(drive.free()));
}

TEST(SyncStoreDrive, UploadEndsBecomeSkipsStopsOrTheNewestFile) {
    StoreDriveRig rig;
    auto &files = rig.store.of(rig.channel).list.files;
    files.put(syncSpaceFile(QStringLiteral("old"), QStringLiteral("a.txt"), QStringLiteral("docs"), 5, QStringLiteral("AA")));
    files.put(syncSpaceFile(QStringLiteral("new"), QStringLiteral("a.txt"), QStringLiteral("docs"), 9, QStringLiteral("aa")));
    files.put(syncSpaceFile(QStringLiteral("newer"), QStringLiteral("a.txt"), QStringLiteral("docs"), 12, QStringLiteral("bb")));
    files.put(syncSpaceFile(QStringLiteral("top"), QStringLiteral("a.txt"), std::nullopt, 20, QStringLiteral("aa")));
    // The callback holds this by reference and reads it on each call, so one drive can be given a
    // new outcome before every upload.
    std::optional<SyncUploadEnd> next;
    StoreTransfers t;
    t.upload = [&next](FilesChannel, QString, std::optional<QString>) -> QCoro::Task<std::optional<SyncUploadEnd>> {
        std::optional<SyncUploadEnd> end = next;
        co_return end;
    };
    StoreDrive drive = rig.drive(t);
    next = SyncUploadEnd{.done = true, .hash = QStringLiteral("AA")};
    const auto made = waitFor(drive.upload(QStringLiteral("/x/a.txt"), QStringLiteral("docs"), QStringLiteral("a.txt")));
    ASSERT_TRUE(made);
    // Name, folder and hash must all match, and the latest time wins. "newer" has another hash,
    // "top" has no folder, and of the two left "new" at 9 beats "old" at 5, with AA and aa taken
    // as equal.
    EXPECT_EQ(made->id, QStringLiteral("new"));
    EXPECT_EQ(made->path, QStringLiteral("docs/a.txt"));
    EXPECT_EQ(made->hash, QStringLiteral("aa"));

    // Each of these costs one file only. No outcome at all reads as trouble with the local file,
    // two known errors get their own short wording, and an unknown error falls back to a general
    // one.
    const std::vector<std::pair<std::optional<SyncUploadEnd>, QString>> failing{
        {std::nullopt, QStringLiteral("can't be read or written")},
        {SyncUploadEnd{.error = QStringLiteral("Too big for this space.")}, QStringLiteral("too big")},
        {SyncUploadEnd{.error = QStringLiteral("Not enough room in Team.")}, QStringLiteral("with no room left in Team")},
        {SyncUploadEnd{.error = QStringLiteral("Something else.")}, QStringLiteral("that didn't go up")},
    };
    for (const auto &[end, says] : failing) {
        next = end;
        try {
            waitFor(drive.upload(QStringLiteral("/x/a.txt"), QStringLiteral("docs"), QStringLiteral("a.txt")));
            ADD_FAILURE() << says.toStdString();
        } catch (const SyncSkip &skip) {
            EXPECT_EQ(skip.sentence(), says);
        }
    }
    // Waiting for the network isn't about this one file, so it comes out as SyncStop where the
    // cases above gave SyncSkip.
    next = SyncUploadEnd{.waiting = true};
    try {
        waitFor(drive.upload(QStringLiteral("/x/a.txt"), std::nullopt, QStringLiteral("a.txt")));
        ADD_FAILURE() << "a wait for the network stops the pass";
    } catch (const SyncStop &stop) {
        EXPECT_EQ(stop.sentence(), QStringLiteral("Team can't be reached right now."));
    }
}

TEST(SyncStoreDrive, RemovalsAndFetchesOfUnknownFiles) {
    StoreDriveRig rig;
    // Someone else's space, where the user is nobody.
    rig.channel.ownerKey = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey());
    rig.store.of(rig.channel).list.files.put(
        syncSpaceFile(QStringLiteral("theirs"), QStringLiteral("t.txt"), std::nullopt, 3, QString()));
    StoreDrive drive = rig.drive();
    DriveFile gone;
    gone.id = QStringLiteral("gone");
    EXPECT_TRUE(waitFor(drive.remove(gone))); // someone removed it already
    DriveFile theirs;
    theirs.id = QStringLiteral("theirs");
    EXPECT_FALSE(waitFor(drive.remove(theirs))); // not the user's to remove
    try {
        waitFor(drive.fetch(gone));
        ADD_FAILURE();
    } catch (const SyncSkip &skip) {
        EXPECT_EQ(skip.sentence(), QStringLiteral("that didn't come down"));
    }
    // The id follows from the channel's seed alone, not from its name or owner.
    EXPECT_EQ(drive.id(), stelvane::crypto::FileSeal::filesRoom(rig.channel.seed));
}

} // namespace
} // namespace quorvel
