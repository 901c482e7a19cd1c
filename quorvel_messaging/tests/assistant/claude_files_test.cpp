/*
 * Tests how ClaudeFiles turns local paths into one file card and finds a card's files again. A
 * fake store takes the uploads and answers with made-up records, so nothing leaves the machine,
 * while its cache paths come from the real FilesStore. put() needs the account's key, a store and
 * a username, which the fixture supplies through callbacks. Refusals come as a ClaudeFilesError
 * whose sentence the tests compare word for word.
 */
#include "quorvel_messaging/assistant/claude_files.h"

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// The id is n as 32 hex digits, so record 1 has 31 zeros and a 1. Different numbers thus give
// different ids.
SpaceFile claudeFilesRecord(int n, const QString &name, qint64 size) {
    SpaceFile f;
    f.id = QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
    f.name = name;
    f.size = size;
    f.mime = FileKind::mimeOf(name);
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    f.uploader = QStringLiteral("me");
    f.at = 5;
    return f;
}

class ClaudeFilesStoreFake : public FilesStore {
public:
    explicit ClaudeFilesStoreFake(const QString &cache) : FilesStore(opsOf(cache)) {}
    QList<std::pair<QString, std::shared_ptr<OutgoingFile>>> uploads; // space seed, file
    QList<int> budgets;
    QStringList uploaders;
    // Records the call and finishes without waiting. The upload is appended first and its place in
    // the list becomes the record's number, so ids run 1, 2, 3 in the order of the calls until a
    // test clears the list.
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file, QString uploader,
                                         std::function<void()>, int budget) override {
        uploads.append({space.seed, file});
        budgets.append(budget);
        uploaders.append(uploader);
        co_return claudeFilesRecord(int(uploads.size()), file->name, file->size);
    }
    void cancel(const std::shared_ptr<Transfer> &) override {}

private:
    // Static because it runs to make the base class's argument, before the fake itself exists.
    static FilesStoreOps opsOf(const QString &cache) {
        FilesStoreOps ops;
        ops.cacheFolder = cache;
        return ops;
    }
};

// The order of the members matters: the cache path needs dir, and files is built last because its
// callbacks reach back to the store and the key.
class ClaudeFilesRig : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ClaudeFilesStoreFake store{dir.filePath(QStringLiteral("cache"))};
    std::optional<QByteArray> key = QByteArray(32, 'm');
    int keyReads = 0;
    ClaudeFiles files{depsOf()};

    ClaudeFilesDeps depsOf() {
        ClaudeFilesDeps d;
        // The key is looked up on each call and not copied at the start, so a test can take the
        // account away or give it back after files is built.
        d.mineKey = [this]() -> QCoro::Task<std::optional<QByteArray>> {
            ++keyReads;
            const std::optional<QByteArray> k = key;
            co_return k;
        };
        d.store = [this]() -> FilesStore * { return &store; };
        d.username = [] { return QStringLiteral("me"); };
        return d;
    }
    // Writes ten bytes, the size the upload checks expect. The file is closed as f goes out of
    // scope, before the path is handed on.
    QString file(const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
        return path;
    }
    // waitFor() throws again what the coroutine threw, so the error can be caught here. An empty
    // string means that put() accepted the paths.
    QString refusal(QStringList paths) {
        try {
            waitFor(files.put(std::move(paths)));
        } catch (const ClaudeFilesError &e) {
            return e.sentence();
        }
        return QString();
    }
};

} // namespace

TEST_F(ClaudeFilesRig, TheFirstFivePathsBecomeOneCardInTheAccountsOwnSpace) {
    QStringList paths;
    for (int i = 0; i < 7; ++i)
        paths << file(QStringLiteral("p%1.png").arg(i));
    const Json card = waitFor(files.put(paths));
    ASSERT_EQ(store.uploads.size(), 5);
    const auto read = FileCard::fromJson(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->files.size(), 5);
    EXPECT_EQ(read->seed, ClaudeFiles::seedOf(QByteArray(32, 'm')));
    EXPECT_EQ(store.uploads[0].first, read->seed);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read->files[i].name, QStringLiteral("p%1.png").arg(i)); // in path order
        EXPECT_FALSE(store.uploads[i].second->owned);
        EXPECT_EQ(store.uploads[i].second->size, 10);
    }
    // The budgets in these tests, 8192 for one file, 6144 for three and 3686 for five, fit 18432
    // shared among the files, rounded down, with 8192 as the most: 18432 / 5 = 3686.4.
    EXPECT_EQ(store.budgets[0], 3686);
    EXPECT_EQ(store.uploaders[0], QStringLiteral("me"));
    // Another device of the account derives the same space.
    EXPECT_EQ(ClaudeFiles::seedOf(QByteArray(32, 'm')).size(), 64);
    EXPECT_NE(ClaudeFiles::seedOf(QByteArray(32, 'n')), read->seed);
}

TEST_F(ClaudeFilesRig, NamesTypesAndThumbnailBudgetsFollowTheFiles) {
    // A Windows-style path keeps only its last part.
    const QString windows = file(QStringLiteral("C:\\Users\\me\\Pictures\\shot.png"));
    struct Case {
        QStringList paths;
        QStringList names;
        QStringList mimes;
        int budget;
    };
    // The type goes by the ending whatever its case, while the name keeps its capitals. In the
    // second case each of the three files gets the same share, though only one is a picture.
    const QList<Case> cases = {
        {{windows}, {QStringLiteral("shot.png")}, {QStringLiteral("image/png")}, 8192},
        {{file(QStringLiteral("HOLIDAY.JPG")), file(QStringLiteral("notes")), file(QStringLiteral("a.pdf"))},
         {QStringLiteral("HOLIDAY.JPG"), QStringLiteral("notes"), QStringLiteral("a.pdf")},
         {QStringLiteral("image/jpeg"), QStringLiteral("application/octet-stream"), QStringLiteral("application/pdf")},
         6144},
    };
    for (const Case &c : cases) {
        store.uploads.clear();
        store.budgets.clear();
        waitFor(files.put(c.paths));
        ASSERT_EQ(store.uploads.size(), c.names.size());
        for (int i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(store.uploads[i].second->name, c.names[i]);
            EXPECT_EQ(store.uploads[i].second->mime, c.mimes[i]) << c.names[i].toStdString();
            EXPECT_EQ(store.budgets[i], c.budget);
        }
    }
}

TEST_F(ClaudeFilesRig, APutFailsWholeWithoutAnAccountAnUnreadableFileOrNothing) {
    key.reset();
    // The path is missing too, yet the reply is about the account: the key is checked before any
    // file is opened.
    EXPECT_EQ(refusal({dir.filePath(QStringLiteral("missing.txt"))}),
              QStringLiteral("pictures and files to Claude need a Stelvane account on this device"));
    key = QByteArray(32, 'm');
    EXPECT_EQ(refusal({file(QStringLiteral("ok.txt")), dir.filePath(QStringLiteral("missing.txt"))}),
              QStringLiteral("missing.txt could not be read"));
    EXPECT_TRUE(store.uploads.isEmpty()); // nothing went up before every file was read
    EXPECT_EQ(refusal({}), QStringLiteral("there was nothing to send"));
}

TEST_F(ClaudeFilesRig, FetchAndCacheFindACardsFileByIndex) {
    FileCard card;
    card.seed = ClaudeFiles::seedOf(QByteArray(32, 'm'));
    card.files = {claudeFilesRecord(1, QStringLiteral("a.txt"), 3), claudeFilesRecord(2, QStringLiteral("b.png"), 3)};
    const Json json = card.toJson();
    // Nothing cached yet.
    EXPECT_FALSE(files.cached(json, 1));
    const QString held = store.cachedPath(card.files[1]);
    // cachedPath() gives the place, and its folder has to exist before a file can be opened there.
    QDir().mkpath(QFileInfo(held).path());
    QFile f(held);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three bytes, the size the record on the card states.
    f.write("png");
    f.close();
    EXPECT_EQ(files.cached(json, 1), held);
    EXPECT_EQ(waitFor(files.fetch(json, 1)), held);
    // An index past the card, or no card at all.
    for (const auto &[what, index] : std::vector<std::pair<Json, int>>{{json, 2}, {json, -1}, {Json{{"s", "x"}}, 0}}) {
        EXPECT_FALSE(files.cached(what, index));
        try {
            waitFor(files.fetch(what, index));
            ADD_FAILURE() << "fetched " << index;
        } catch (const ClaudeFilesError &e) {
            EXPECT_EQ(e.sentence(), QStringLiteral("there is no such file"));
        }
    }
}
