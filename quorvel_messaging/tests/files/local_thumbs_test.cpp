/*
 * Runs LocalThumbs over a store whose cache lives in a temporary folder, with the making of
 * thumbnails held back under the test's control. A test writes a stub file at the store's cached
 * path, calls of(), and looks at the held maker's list to see whether a thumbnail was asked for.
 * It then completes or fails that entry, pumps until running() is zero and calls of() again. Where
 * a second LocalThumbs is built over the same store, the result has to come from disk, since the
 * new object shares no memory with the first.
 */
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;

class ThumbStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        // Never reached, yet it makes the body a coroutine, so the exception is stored in the task
        // and surfaces where that is awaited, not at the call.
        co_return SpaceFile{};
    }
};

// A maker whose thumbnails come when the test lets them.
struct HeldMaker {
    // In order of asking, so asked[0] is the first request. The pending is shared between this
    // list and the suspended coroutine.
    std::vector<std::pair<QString, std::shared_ptr<stelvane::Pending<std::optional<Thumbnail>>>>> asked;
    LocalThumbs::Maker maker() {
        // The task runs eagerly up to its first suspension, so the entry is already listed when
        // the call returns. The lambda holds a bare pointer, so this object must outlive any
        // LocalThumbs using the maker.
        return [this](QString path, bool) -> QCoro::Task<std::optional<Thumbnail>> {
            auto pending = std::make_shared<stelvane::Pending<std::optional<Thumbnail>>>();
            asked.emplace_back(path, pending);
            auto waiting = stelvane::outcome(pending);
            co_return co_await std::move(waiting);
        };
    }
};

class LocalThumbsCache : public ::testing::Test {
protected:
    void SetUp() override {
        FilesStoreOps ops;
        ops.cacheFolder = dir.filePath(QStringLiteral("cache/space-files"));
        store = std::make_unique<ThumbStore>(ops);
    }
    SpaceFile picture(const QString &id, qint64 size = 100, QString mime = QStringLiteral("image/png"),
                      QString ending = QStringLiteral(".png")) {
        SpaceFile f;
        f.id = id;
        f.name = id + ending;
        f.mime = std::move(mime);
        f.size = size;
        return f;
    }
    // One byte is enough, as the held maker never opens the file. A failed ASSERT_TRUE here leaves
    // only this helper, not the calling test.
    void cache(const SpaceFile &f) {
        const QString path = store->cachedPath(f);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    // A real picture, told apart by the word written into it.
    static QByteArray pngOf(const char *word) {
        // The same word gives equal bytes within a run, so tests can compare whole thumbnails.
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        image.setText(QStringLiteral("word"), QString::fromLatin1(word));
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        return bytes;
    }
    static Thumbnail png(const char *word) { return Thumbnail{1, pngOf(word), 1}; }

    QTemporaryDir dir;
    std::unique_ptr<ThumbStore> store;
    HeldMaker held;
};

TEST_F(LocalThumbsCache, WhatIsAskedForAndWhatIsKept) {
    LocalThumbs thumbs(store.get(), held.maker());
    SpaceFile own = picture(QStringLiteral("own"));
    own.thumb = QByteArray("mine");
    EXPECT_EQ(thumbs.of(own), QByteArray("mine"));
    // 40 MiB pictures get one, one byte more none; other kinds none.
    const SpaceFile most = picture(QStringLiteral("most"), 41943040);
    const SpaceFile over = picture(QStringLiteral("over"), 41943041);
    const SpaceFile text = picture(QStringLiteral("text"), 10, QStringLiteral("text/plain"), QStringLiteral(".txt"));
    cache(most);
    cache(over);
    cache(text);
    // Empty even for the picture that qualifies: of() starts the work and returns without waiting
    // for it.
    EXPECT_FALSE(thumbs.of(most));
    EXPECT_FALSE(thumbs.of(over));
    EXPECT_FALSE(thumbs.of(text));
    ASSERT_EQ(held.asked.size(), 1u);
    EXPECT_EQ(held.asked[0].first, store->cachedPath(most));
    held.asked[0].second->complete(png("made"));
    ASSERT_TRUE(pumpUntil([&] { return thumbs.running() == 0; }));
    EXPECT_EQ(thumbs.of(most), pngOf("made"));
    // A later run reads it back from beside the cache.
    LocalThumbs later(store.get(), held.maker());
    EXPECT_EQ(later.of(most), pngOf("made"));
    EXPECT_EQ(held.asked.size(), 1u);

    // Not cached yet: none, and asked again once it is.
    const SpaceFile video = picture(QStringLiteral("clip"), 5, QStringLiteral("video/webm"), QStringLiteral(".webm"));
    // A miss for lack of a cached file must not count as a failure, or the call after cache(video)
    // would ask for nothing.
    EXPECT_FALSE(thumbs.of(video));
    EXPECT_EQ(held.asked.size(), 1u);
    cache(video);
    EXPECT_FALSE(thumbs.of(video));
    ASSERT_EQ(held.asked.size(), 2u);
    held.asked[1].second->complete(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return thumbs.running() == 0; }));
    // A failed one is not tried again in this run.
    EXPECT_FALSE(thumbs.of(video));
    EXPECT_EQ(held.asked.size(), 2u);
}

// The kind comes from the name first, as everywhere else: a record whose
// MIME type says nothing still gets its picture, and a text file whose MIME
// type claims a picture is never decoded.
TEST_F(LocalThumbsCache, TheKindComesFromTheNameBeforeTheMimeType) {
    LocalThumbs thumbs(store.get(), held.maker());
    const SpaceFile photo =
        picture(QStringLiteral("photo"), 10, QStringLiteral("application/octet-stream"), QStringLiteral(".JPG"));
    const SpaceFile notes = picture(QStringLiteral("notes"), 10, QStringLiteral("image/png"), QStringLiteral(".txt"));
    cache(photo);
    cache(notes);
    EXPECT_FALSE(thumbs.of(photo));
    EXPECT_FALSE(thumbs.of(notes));
    ASSERT_EQ(held.asked.size(), 1u);
    EXPECT_EQ(held.asked[0].first, store->cachedPath(photo));
    held.asked[0].second->complete(std::nullopt);
    EXPECT_TRUE(pumpUntil([&] { return thumbs.running() == 0; }));
}

// Files a and b take the two places, so c is queued and running() stays at 2. Failing b must free
// its place just as a result would; c then becomes asked[2].
TEST_F(LocalThumbsCache, AThirdWaitsForOneOfTwo) {
    LocalThumbs thumbs(store.get(), held.maker());
    std::vector<SpaceFile> files;
    for (const char *id : {"a", "b", "c"}) {
        files.push_back(picture(QString::fromLatin1(id)));
        cache(files.back());
        thumbs.of(files.back());
    }
    ASSERT_EQ(held.asked.size(), 2u);
    EXPECT_EQ(thumbs.running(), 2);
    held.asked[1].second->fail(std::make_exception_ptr(std::runtime_error("broken")));
    ASSERT_TRUE(pumpUntil([&] { return held.asked.size() == 3u; }));
    EXPECT_EQ(held.asked[2].first, store->cachedPath(files[2]));
    held.asked[0].second->complete(png("a"));
    held.asked[2].second->complete(png("c"));
    ASSERT_TRUE(pumpUntil([&] { return thumbs.running() == 0; }));
    EXPECT_EQ(thumbs.of(files[2]), pngOf("c"));
    EXPECT_FALSE(thumbs.of(files[1]));
}

// A kept thumbnail that is empty or cut short (a write that stopped half
// way) is made again, and the new one is kept whole in its place.
TEST_F(LocalThumbsCache, AnEmptyOrCutShortKeptThumbnailIsMadeAgain) {
    const QByteArray whole = pngOf("whole");
    for (const QByteArray &kept : {QByteArray(), whole.left(whole.size() / 2)}) {
        // Clearing restarts the indexes for each round: asked[0] is the first making, asked[1] the
        // remaking.
        held.asked.clear();
        const SpaceFile photo = picture(QStringLiteral("photo"));
        cache(photo);
        LocalThumbs first(store.get(), held.maker());
        EXPECT_FALSE(first.of(photo));
        ASSERT_EQ(held.asked.size(), 1u);
        held.asked[0].second->complete(png("whole"));
        ASSERT_TRUE(pumpUntil([&] { return first.running() == 0; }));
        // The thumbnail sits one level above the cached file's own folder: for P/D/photo.png,
        // absolutePath() is P/D and its dir() is P, giving P/photo.thumb.png.
        const QString path = QFileInfo(QFileInfo(store->cachedPath(photo)).absolutePath()).dir().filePath("photo.thumb.png");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll(), whole);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kept);
        file.close();

        // A new object has to judge the damaged file itself; asking the first one again could be
        // answered from memory.
        LocalThumbs later(store.get(), held.maker());
        EXPECT_FALSE(later.of(photo)) << kept.size();
        ASSERT_EQ(held.asked.size(), 2u) << kept.size();
        held.asked[1].second->complete(png("whole"));
        ASSERT_TRUE(pumpUntil([&] { return later.running() == 0; }));
        EXPECT_EQ(later.of(photo), whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), whole);
        file.close();
        // Once the thumbnail is in place, no temporary file may be left beside it.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"*.tmp"}, QDir::Files), QStringList());
        // Without this the second round would find a whole thumbnail on disk, and its first of()
        // would return that instead of asking the maker.
        QFile::remove(path);
    }
}

} // namespace
} // namespace quorvel
