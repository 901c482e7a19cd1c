// The queue file of unfinished uploads is written as a whole or not at all.

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

class QueueFileStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        co_return SpaceFile{};
    }
};

qsizetype queuedIn(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto list = stelvane::parseJson(f.readAll());
    return list && list->is_array() ? qsizetype(list->size()) : -1;
}

// A replace the system refuses (here injected) leaves the last queue whole
// and nothing beside it; the next save puts the whole queue in place.
TEST(UploadQueueFile, ARefusedReplaceKeepsTheLastQueueWhole) {
    stelvane::FileFaultScope faults;
    QTemporaryDir dir;
    const QString desk = dir.filePath(QStringLiteral("space-files"));
    FilesStoreOps o;
    o.dataFolder = desk; // no relay: uploads wait
    QueueFileStore store(o);
    FilesChannel space;
    space.seed = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(32));
    space.filesKind = true;
    const auto local = [&](const char *name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some bytes");
        return f.fileName();
    };
    const QString queue = QDir(desk).filePath(QStringLiteral("queue.json"));
    store.upload(space, {local("a.txt")});
    ASSERT_EQ(queuedIn(queue), 1);

    stelvane::FileFaults::onlyPaths(QStringLiteral("queue.json"));
    stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1);
    store.upload(space, {local("b.txt")});
    EXPECT_EQ(queuedIn(queue), 1);
    EXPECT_FALSE(QFile::exists(queue + QStringLiteral(".tmp")));

    store.upload(space, {local("c.txt")});
    EXPECT_EQ(queuedIn(queue), 3);
}

} // namespace
} // namespace quorvel
