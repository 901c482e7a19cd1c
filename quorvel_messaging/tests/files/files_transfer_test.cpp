/*
 * Runs uploads, downloads, deletes and folder sync of a shared space against a real files service
 * on a loopback port. The fixture starts the service and makes a channel whose seed yields the
 * room, token and key. A client is a store with its own data and cache folders, and a second store
 * on the same folders stands for a restart. Stores reach the service directly, through a logging
 * HTTP wrapper, or through a proxy, so a test can count requests or break a link at a chosen
 * point. The work runs on the event loop, which tests pump until a state is reached.
 */
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_relay/files/files.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::FileSeal;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Gives the tests a store whose chat upload ends in an error. The tests here that cover chat files
// call uploadFor themselves; the rest of the behaviour is the base store's.
class TransferStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        // Not reached, but a co_return in the body makes the function a coroutine. The error above
        // then travels in the returned task to whoever awaits it, where a plain function would
        // throw at the call itself.
        co_return SpaceFile{};
    }
};

// The files HTTP with a log of what went out and ways to spoil answers.
class WatchedFilesHttp : public FilesHttp {
public:
    // Requests that are not spoiled go on to the ordinary HTTP client, so the service really
    // receives and answers them.
    std::shared_ptr<FilesHttp> inner = files_http_io::defaultFilesHttp();
    // Method and address in the order of sending. A request is noted before it can be made to
    // fail, so refused PUTs are in here too.
    std::vector<std::pair<QByteArray, QUrl>> sent;
    // The Range headers in the order asked; a request without one adds nothing, so the indexes do
    // not match those of sent.
    QList<QByteArray> ranges;
    int failPutsAfter = -1; // blob PUTs after this many fail as if the relay went away
    int shortenReads = 0;    // this many reads lose their last byte
    int puts = 0;

    QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                  std::optional<QByteArray> body) override {
        sent.emplace_back(method, address);
        if (headers.has("range"))
            ranges.append(headers.value("range"));
        const bool blobPut = method == "PUT" && address.path().contains(QStringLiteral("/blobs/"));
        // The counter moves only while failPutsAfter is 0 or more, because the test before it cuts
        // the condition short. With failPutsAfter at 1 the first blob PUT compares 0 >= 1 and
        // passes, the second compares 1 >= 1 and throws. Status 0 stands for a relay that gave no
        // answer, which makes an upload wait instead of fail.
        if (blobPut && failPutsAfter >= 0 && puts++ >= failPutsAfter)
            throw FilesError(QStringLiteral("The relay went away."), 0);
        auto sending = inner->send(method, address, headers, body);
        FilesAnswer answer = co_await std::move(sending);
        // Only a successful blob answer uses up one of the spoiled reads; a 404 leaves the count
        // as it was.
        if (method == "GET" && address.path().contains(QStringLiteral("/blobs/")) && shortenReads > 0 &&
            answer.status / 100 == 2) {
            --shortenReads;
            // Status and headers stay as they came, so nothing but the body itself shows the loss.
            answer.body.chop(1);
        }
        co_return answer;
    }
    void close() override { inner->close(); }
    // Counts blob GETs from the log, refused and shortened ones included. Tests take the
    // difference between two calls to learn how many reads one step cost.
    int reads() const {
        return int(std::count_if(sent.begin(), sent.end(), [](const auto &s) {
            return s.first == "GET" && s.second.path().contains(QStringLiteral("/blobs/"));
        }));
    }
};

// Takes the digest from the system's sha256sum tool, so the expected value does not come from the
// code under test. The tool prints the digest, a space and then the path; the part before the
// first space is kept.
QString sha256sumOf(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    p.waitForFinished(60000);
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// The same size and salt give the same bytes, so a test can rebuild what it wrote. The shift
// changes the values from one block of 512 to the next: with salt 3, byte 0 is 3, while byte 512
// starts from 512 * 131 + 3 = 67075, whose low byte is 3, and 3 ^ 1 makes it 2.
QByteArray patterned(qint64 size, char salt) {
    QByteArray b(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 131 + salt) ^ (i >> 9));
    return b;
}

// Each test gets a fresh service, folder and channel seed, so nothing carries over from one test
// to the next. The service and the stores share this thread's event loop: a test that blocks
// without pumping it stops both sides.
class TransferRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        files = std::make_unique<relay::Files>(relay::FilesConfig{}, dir.filePath(QStringLiteral("relay")), nullptr);
        // The service is started to the end before it is put on the server, so no request can meet
        // it half started.
        waitFor(files->start());
        files->serveOn(&server);
        // Port 0 lets the system choose a free port, so test runs side by side do not collide.
        // Addresses are built from server.port() afterwards.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        channel.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        channel.name = QStringLiteral("Plans");
        // Ann's key makes her the owner of the space. Tests that run a client in another process
        // put their own key here before that client starts.
        channel.ownerKey = NetCrypto::hex(ann->publicKey());
    }
    // The stores must go first. Their callbacks push into said, events and usedAtPings, which are
    // declared after stores and so would be destroyed before it, and their last requests should
    // still find a running service.
    void TearDown() override {
        stores.clear();
        files->stop();
    }

    // One member's client; each has its own data and cache folders.
    TransferStore &member(const QString &who, std::shared_ptr<NetSigner> signer,
                          std::shared_ptr<WatchedFilesHttp> http = nullptr) {
        // Builds a store from callbacks instead of fixed values. The folders depend on the name
        // alone, so calling this again with the same name gives a client over the same queue and
        // cache, which is how tests restart one; the earlier store has to be gone by then.
        FilesStoreOps o;
        o.baseNow = [this]() -> std::optional<QUrl> {
            return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()));
        };
        o.signerNow = [signer] { return signer; };
        // The member's id comes from the signer, so two stores with the same signer are one person
        // on two computers.
        o.meNow = [signer]() -> std::optional<QString> { return signer->id(); };
        o.dataFolder = dir.filePath(who + QStringLiteral("/desk/space-files"));
        o.cacheFolder = dir.filePath(who + QStringLiteral("/cache/space-files"));
        o.myName = [who] { return who; };
        o.sayInSpace = [this](const FilesChannel &, const QString &line) { said.push_back(line); };
        o.usage = [this](const QString &event, const Json &props) { events.emplace_back(event, props); };
        // A space with a text room hears of each change; the room used is noted as each notice goes.
        o.sendToRoom = [this](const QString &, const QByteArray &) {
            // Measured inside the callback, at the moment the notice goes. Measured after the
            // delete has ended, it could not show which of the two came first.
            usedAtPings.push_back(usedNow());
            return true;
        };
        // The option is left unset when no watcher is given, so the store falls back on its own
        // choice of HTTP.
        if (http)
            o.http = [http]() -> std::shared_ptr<FilesHttp> { return http; };
        // The vector holds pointers, so the reference returned stays good when later members make
        // it grow. It ends at stores.clear(), after which a test must not touch it.
        stores.push_back(std::make_unique<TransferStore>(o));
        return *stores.back();
    }
    // Writes a source file under local/ and returns its path. The file object closes when the
    // function returns, so the bytes are on disk before the caller uploads them; the same name
    // again replaces the content.
    QString local(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(QStringLiteral("local/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Returns the first upload in the list, passing over downloads, or null when there is none.
    // The shared pointer lets a test go on reading state, blob and error after the store has
    // dropped the transfer from its list.
    std::shared_ptr<Transfer> onlyUpload(FilesStore &s) {
        for (const auto &t : s.transfers)
            if (t->up)
                return t;
        return nullptr;
    }
    // Reads the service's log from the start with a client of its own, so the count does not
    // depend on what any store believes. Entries are sealed: each is opened with the key from the
    // channel's seed, and one that does not open is passed over.
    int addsInLog() {
        FilesApi api(FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port())),
                     FileSeal::filesRoom(channel.seed), FileSeal::filesToken(channel.seed), ann,
                     files_http_io::defaultFilesHttp());
        int adds = 0;
        for (const Json &item : waitFor(api.log(0)).ops) {
            const auto op = FileOp::open(FileSeal::filesKey(channel.seed),
                                         *stelvane::base64Strict(item["o"].get<std::string>()));
            if (op && (*op)["t"] == "add")
                ++adds;

        }
        return adds;
    }
    // Asks the service itself, not a client. It sums over all spaces, which is the one channel's
    // use as long as a test fills no other.
    qint64 usedNow() const {
        qint64 used = 0;
        for (const auto &[space, bytes] : files->usedBySpace())
            used += bytes;
        return used;
    }
    // Gives JSON null when the queue file is missing or does not parse. A test that expects an
    // empty array therefore also proves that the file is there and was written back empty.
    Json queueFile(FilesStore &s) {
        QFile f(s.queuePath());
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        return stelvane::parseJson(f.readAll()).value_or(nullptr);
    }

    // Declared first and so destroyed last: the folders outlive the service and the stores that
    // write into them, then go with everything in them.
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::unique_ptr<relay::Files> files;
    // Signs for the space's owner; a second computer of hers is another store with this same
    // signer.
    std::shared_ptr<KeysSigner> ann = std::make_shared<KeysSigner>(NetKeys::generate());
    // A member who is not the owner but has the channel's seed, so he can open what Ann puts up.
    std::shared_ptr<KeysSigner> bob = std::make_shared<KeysSigner>(NetKeys::generate());
    // Passed to every store call. Its seed is the shared secret that the room's name, the access
    // token and the file key are all derived from.
    FilesChannel channel;
    std::vector<std::unique_ptr<TransferStore>> stores;
    // Lines the stores asked to have said in the space, in order and from all members together.
    std::vector<QString> said;
    std::vector<std::pair<QString, Json>> events;
    std::vector<qint64> usedAtPings;
};

// A piece is 262144 bytes of the file and 262160 once sealed, 16 more for the seal. Resume points
// are counted in sealed bytes, since that is what the service holds: 300000 - 262160 = 37840 bytes
// into piece 1.
TEST(FilesTransferFigures, ResumePointsBackOffAndProgress) {
    // The service holding 300,000 sealed bytes: piece 1, less its first 37,840.
    const auto at = FilesStore::resumeAt(300000);
    EXPECT_EQ(at.piece, 1);
    EXPECT_EQ(at.skip, 37840);
    EXPECT_EQ(FilesStore::resumeAt(0).piece, 0);
    // Exactly one sealed piece held means the next one starts clean: piece 1 with nothing to skip,
    // not piece 0 with 262160 to skip.
    EXPECT_EQ(FilesStore::resumeAt(262160).piece, 1);
    EXPECT_EQ(FilesStore::resumeAt(262160).skip, 0);
    // The pause doubles from 5 seconds, with 0 waits treated like 1. The fifth would be 80000 ms
    // and is held at 60000, where it stays for any later try.
    const std::vector<std::pair<int, qint64>> pauses = {{0, 5000}, {1, 5000}, {2, 10000}, {3, 20000},
                                                        {4, 40000}, {5, 60000}, {12, 60000}};
    for (const auto &[waits, ms] : pauses)
        EXPECT_EQ(FilesStore::backOffMs(waits), ms) << waits;
    // A new transfer has size 0, so progress must not divide by it: it reads 0 until the transfer
    // is done and 1 after, which is what an empty file needs.
    Transfer t;
    EXPECT_EQ(t.progress(), 0.0);
    t.state = TransferState::done;
    EXPECT_EQ(t.progress(), 1.0);
    t.size = 200;
    // More bytes done than the size, 300 of 200, must still show as 1 and not 1.5.
    t.bytesDone = 300;
    EXPECT_EQ(t.progress(), 1.0);
    // An empty file still has one sealed piece, made of the 16 bytes of the seal alone.
    EXPECT_EQ(FileSeal::sealedSize(0), 16);
    EXPECT_EQ(FileSeal::pieceCount(262144), 1);
    // One byte over a whole piece opens a second one.
    EXPECT_EQ(FileSeal::pieceCount(262145), 2);
}

// The whole path in one test: Ann's file goes up, its add entry lands in the log, and Bob finds it
// there, fetches it and ends with the same digest.
TEST_F(TransferRelay, OneMemberUploadsTheOtherDownloadsTheSameBytes) {
    auto &a = member(QStringLiteral("Ann"), ann);
    auto bobHttp = std::make_shared<WatchedFilesHttp>();
    auto &b = member(QStringLiteral("Bob"), bob, bobHttp);
    // 17 pieces and a bit: two runs up, two batches down on two ways.
    const QByteArray bytes = patterned(17 * 262144 + 1000, 3);
    const QString path = local(QStringLiteral("plans.bin"), bytes);
    // The second path does not exist, so one transfer is made, yet the usage event counts the 2
    // paths given. The folder is cleaned part by part: blanks are trimmed, the lone dot and the
    // empty part after the last slash drop out, and "a/b" is left.
    a.upload(channel, {path, dir.filePath(QStringLiteral("no such file"))}, QStringLiteral(" a / . /b/ "));
    ASSERT_EQ(a.transfers.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second["count"], 2);
    const auto t = onlyUpload(a);
    // Waiting for either ending lets a failed upload stop the wait at once and show its error
    // below, instead of running into the time limit.
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; },
                          60000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    EXPECT_EQ(t->bytesDone, bytes.size());
    ASSERT_EQ(said.size(), 1u);
    // The size is told in decimal megabytes: 17 * 262144 + 1000 is 4457448 bytes, which rounds to
    // 4.5.
    EXPECT_EQ(said[0], QStringLiteral("Ann added plans.bin (4.5 MB)"));
    EXPECT_EQ(addsInLog(), 1);
    // The finished upload has left the queue on disk, so a restart would not take it up again.
    EXPECT_EQ(queueFile(a), Json::array());

    // Bob's store learns of the file by reading the log; until this refresh its list is empty.
    waitFor(b.of(channel).refresh());
    ASSERT_EQ(b.of(channel).list.files.size(), 1u);
    const SpaceFile file = b.of(channel).list.files.values().at(0);
    EXPECT_EQ(file.folder, QStringLiteral("a/b"));
    EXPECT_EQ(file.uploader, QStringLiteral("Ann"));
    // Two fetches of one file share one download.
    auto first = b.fetch(channel, file);
    // Started before the first is awaited, so it finds that download still running and joins it.
    auto second = b.fetch(channel, file);
    EXPECT_EQ(b.downloads.size(), 1u);
    const QString got = waitFor(std::move(first));
    EXPECT_EQ(waitFor(std::move(second)), got);
    // 18 pieces in batches of 16 make two reads: pieces 0 to 15, then 16 and 17. Two separate
    // downloads would have made four.
    EXPECT_EQ(bobHttp->reads(), 2);
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(path));
    EXPECT_EQ(got, b.cachedPath(file));
    // A finished download leaves the lists by the time its fetch returns, unlike an upload, which
    // stays for a moment.
    EXPECT_TRUE(b.transfers.empty());
    EXPECT_TRUE(b.downloads.empty());
    // The uploader kept a copy of its own.
    EXPECT_EQ(a.cached(file), a.cachedPath(file));
    // Done uploads leave the list a little later.
    EXPECT_TRUE(pumpUntil([&] { return a.transfers.empty(); }, 10000));
}

// The members hear of a delete once the file's bytes are gone from the
// service, so the room used that their read finds no longer counts it.
TEST_F(TransferRelay, ADeleteIsToldOnceTheFilesBytesAreGone) {
    // With a text room and a voice key the channel has somewhere to send its notices, so the store
    // calls sendToRoom. They are set before the upload, whose own notice is waited for below.
    channel.textRoom = QString(32, QLatin1Char('7'));
    channel.voiceKey = NetCrypto::randomBytes(32);
    auto &a = member(QStringLiteral("Ann"), ann);
    a.upload(channel, {local(QStringLiteral("big.bin"), patterned(300000, 5))});
    const auto up = onlyUpload(a);
    ASSERT_TRUE(up);
    // The upload's own notice has gone before the delete's is counted.
    ASSERT_TRUE(pumpUntil([&] { return up->state == TransferState::done && !usedAtPings.empty(); }, 30000));
    ASSERT_TRUE(pumpUntil([&] { return a.of(channel).list.files.size() == 1; }, 30000));
    // The file is 300000 bytes and 32 more for the seals of its two pieces, so the room must hold
    // at least its plain size before the delete.
    const qint64 before = usedNow();
    ASSERT_GE(before, 300000);
    // Drops the upload's notice, so that the single entry expected after the delete is the
    // delete's own.
    usedAtPings.clear();
    ASSERT_TRUE(waitFor(a.deleteFile(channel, a.of(channel).list.files.values().at(0))));
    ASSERT_EQ(usedAtPings.size(), 1u);
    // Only the log is left (the remove entry included) by the time the notice goes.
    EXPECT_LT(usedNow(), 300000);
    // The use noted as the notice went equals the use now. Had the notice gone ahead of the
    // removal, the noted figure would still include the file's 300000 bytes.
    EXPECT_EQ(usedAtPings[0], usedNow());
    // The store's own figure is already right too, with no refresh asked for by the test.
    EXPECT_EQ(a.of(channel).info->used, usedNow());
}

// Two edges at once: a file of no bytes, and a name of dots alone, which the cleaning empties and
// which then becomes "File".
TEST_F(TransferRelay, EmptyFilesAndNamesThatCleanToNothing) {
    auto &a = member(QStringLiteral("Ann"), ann);
    auto &b = member(QStringLiteral("Bob"), bob);
    const QString path = local(QStringLiteral("..."), QByteArray());
    a.upload(channel, {path});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, QStringLiteral("File"));
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; }));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    waitFor(b.of(channel).refresh());
    ASSERT_EQ(b.of(channel).list.files.size(), 1u);
    const SpaceFile file = b.of(channel).list.files.values().at(0);
    EXPECT_EQ(file.size, 0);
    const QString got = waitFor(b.fetch(channel, file));
    EXPECT_EQ(QFileInfo(got).size(), 0);
    // size() is 0 for a path that does not exist as well, so it is this digest that shows an empty
    // file really came down.
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(path));
}

// A picture whose ending the type table doesn't know still gets its
// thumbnail: the kind goes by the ending.
TEST_F(TransferRelay, APictureOfAnEndingWithoutAKnownTypeGetsItsThumbnail) {
    // The picture is written as PNG but named .tiff: a real image behind an ending that gives no
    // image type.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer into(&png);
    into.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&into, "PNG"));
    const QString path = local(QStringLiteral("scan.tiff"), png);
    // Checks the ground the test stands on. If the type table ever learns this ending, the test
    // stops here instead of passing without trying anything.
    ASSERT_EQ(FileKind::mimeOf(QStringLiteral("scan.tiff")), "application/octet-stream");
    auto &a = member(QStringLiteral("Ann"), ann);
    a.upload(channel, {path});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; }, 30000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    ASSERT_TRUE(t->thumb);
    // The transfer carries the measurements of the picture that was added, 64 by 48.
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->height, 48);
}

// 21 pieces need two runs, of 16 and 5. The first run lands and the second fails, so the service
// holds 16 sealed pieces of a blob when the first client goes away.
TEST_F(TransferRelay, AnUploadCutOffAndTakenUpAgainByANewRunResumesItsBlob) {
    auto cut = std::make_shared<WatchedFilesHttp>();
    cut->failPutsAfter = 1; // the first run of 16 pieces goes up, then the relay is gone
    const QByteArray bytes = patterned(20 * 262144 + 77, 9);
    const QString path = local(QStringLiteral("big.bin"), bytes);
    {
        auto &a = member(QStringLiteral("Ann"), ann, cut);
        a.upload(channel, {path});
        const auto t = onlyUpload(a);
        // A relay that is gone puts the upload on hold, still queued, with the error kept as the
        // reason; it does not fail.
        ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::waiting; }, 30000));
        EXPECT_EQ(t->error, QStringLiteral("The relay went away."));
        const Json queue = queueFile(a);
        ASSERT_EQ(queue.size(), 1u);
        // The queue entry must carry all a new run needs: "b" the blob begun, "h" the digest of
        // the source file, and the channel in "c" with its seed in "s". The digest ties the blob
        // to this file; without it the blob is not resumed.
        EXPECT_EQ(queue[0]["b"], stelvane::toStd(*t->blob));
        EXPECT_EQ(queue[0]["h"], stelvane::toStd(sha256sumOf(path)));
        EXPECT_EQ(queue[0]["c"]["s"], stelvane::toStd(channel.seed));
        stores.clear(); // the app goes
    }
    // Read from disk after the client was destroyed, so the id compared below is what really
    // outlived it.
    const QString blob = [&] {
        QFile f(dir.filePath(QStringLiteral("Ann/desk/space-files/queue.json")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return stelvane::toQString((*stelvane::parseJson(f.readAll()))[0]["b"].get<std::string>());
    }();
    auto watched = std::make_shared<WatchedFilesHttp>();
    // The same name gives the same folders, so this store finds the queue the first one left. It
    // has a fresh watcher, which therefore logs the second run's requests alone.
    auto &again = member(QStringLiteral("Ann"), ann, watched);
    again.restoreQueue();
    const auto t = onlyUpload(again);
    ASSERT_TRUE(t);
    // The blob is known as soon as the queue is restored, before a request has gone out, and the
    // check after the end shows it was kept.
    EXPECT_EQ(t->blob, blob);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; },
                          60000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    EXPECT_EQ(t->blob, blob);
    // One PUT for the rest, from the offset the service held.
    std::vector<QUrl> puts;
    for (const auto &[method, url] : watched->sent)
        if (method == "PUT" && url.path().contains(QStringLiteral("/blobs/")))
            puts.push_back(url);
    ASSERT_EQ(puts.size(), 1u);
    // The offset counts sealed bytes: 16 * 262160 = 4194560. The five pieces left fit in one run,
    // hence the single PUT.
    EXPECT_EQ(puts[0].query(), QStringLiteral("offset=%1").arg(16 * 262160));
    EXPECT_EQ(addsInLog(), 1);
    waitFor(again.of(channel).refresh());
    // No blob is left on the service without an add entry to show for it.
    EXPECT_TRUE(again.unfinished(channel).empty());

    auto &b = member(QStringLiteral("Bob"), bob);
    waitFor(b.of(channel).refresh());
    ASSERT_EQ(b.of(channel).list.files.size(), 1u);
    const QString got = waitFor(b.fetch(channel, b.of(channel).list.files.values().at(0)));
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(path));
}

// Takes one download through its ways of ending: resumed from a partial file, found again under a
// new name, given up after short answers, and refused by the service.
TEST_F(TransferRelay, DownloadsResumeRetryAndFail) {
    auto &a = member(QStringLiteral("Ann"), ann);
    const QByteArray bytes = patterned(3 * 262144 + 5, 1);
    a.upload(channel, {local(QStringLiteral("three.bin"), bytes)});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done; }, 30000));

    auto http = std::make_shared<WatchedFilesHttp>();
    auto &b = member(QStringLiteral("Bob"), bob, http);
    waitFor(b.of(channel).refresh());
    const SpaceFile file = b.of(channel).list.files.values().at(0);
    // A partial file of one and a half pieces resumes at piece 1.
    {
        // Bob's store has fetched nothing yet, so its cache folder may not be there to write the
        // partial file into.
        QDir().mkpath(b.cacheFolder());
        QFile part(b._partPath(file));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        // The partial file holds opened bytes, 393216 of them, which is one whole piece and half
        // of the next. A piece can only be opened whole, so the half is given up and the download
        // starts again at piece 1.
        part.write(bytes.left(262144 + 131072));
    }
    const QString got = waitFor(b.fetch(channel, file));
    ASSERT_EQ(http->reads(), 1);
    // The range is in sealed bytes. It starts after one sealed piece at 262160 and ends at 786500,
    // the last byte of a blob of 3 * 262144 + 5 bytes plus four seals of 16, which is 786501 in
    // all.
    EXPECT_EQ(http->ranges.back(), QByteArray("bytes=262160-") + QByteArray::number(4 * 262160 + 5 - 262144 - 1));
    EXPECT_EQ(QFile(got).size(), bytes.size());
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(dir.filePath(QStringLiteral("local/three.bin"))));
    // The partial file does not stay beside the finished one.
    EXPECT_FALSE(QFile::exists(b._partPath(file)));

    // A copy kept under the file's old name is found under the new one.
    SpaceFile renamed = file;
    renamed.name = QStringLiteral("a:b.bin");
    // The copy is kept under the file's id, which a rename leaves alone. This call moves it to the
    // new name, which is why the old path is gone two lines on. The colon in the name becomes an
    // underscore on disk.
    EXPECT_EQ(b.cached(renamed), b.cachedPath(renamed));
    EXPECT_TRUE(b.cachedPath(renamed).endsWith(QStringLiteral("/a_b.bin")));
    EXPECT_FALSE(QFile::exists(got));

    // Short answers are asked again twice, then the download fails.
    b._forgetCached(renamed);
    EXPECT_FALSE(b.cached(renamed));
    // One for the first try and one for each of the two repeats, so every answer of this fetch is
    // short and the counter is back at 0 afterwards.
    http->shortenReads = 3;
    const int before = http->reads();
    try {
        waitFor(b.fetch(channel, renamed));
        ADD_FAILURE() << "a short file came down";
    } catch (const FilesError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("The file came down short."));
    }
    EXPECT_EQ(http->reads() - before, 3);
    EXPECT_TRUE(b.transfers.empty());

    // The service's refusal ends it at once.
    SpaceFile gone = file;
    // An id the service holds nothing under, while the rest of the record stays believable.
    gone.id = QString(32, QLatin1Char('e'));
    const int reads = http->reads();
    try {
        waitFor(b.fetch(channel, gone));
        ADD_FAILURE() << "a missing file came down";
    } catch (const FilesError &e) {
        EXPECT_EQ(e.status(), 404);
    }
    // A refusal is an answer, so it is not asked for again; the short answers above cost three
    // reads, this costs one.
    EXPECT_EQ(http->reads() - reads, 1);
    // The one-shot retry of the short answers came back whole.
    EXPECT_EQ(sha256sumOf(waitFor(b.fetch(channel, renamed))),
              sha256sumOf(dir.filePath(QStringLiteral("local/three.bin"))));
}

// What came down is checked against the added file's digest, fresh and
// resumed alike; a mismatch keeps nothing.
TEST_F(TransferRelay, ADownloadUnlikeItsDigestIsRefused) {
    auto &a = member(QStringLiteral("Ann"), ann);
    // Three pieces, so that the resumed round below still has something to fetch after its partial
    // file.
    const QByteArray bytes = patterned(2 * 262144 + 9, 3);
    a.upload(channel, {local(QStringLiteral("two.bin"), bytes)});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done; }, 30000));
    auto &b = member(QStringLiteral("Bob"), bob);
    waitFor(b.of(channel).refresh());
    SpaceFile file = b.of(channel).list.files.values().at(0);
    // The blob on the service is whole and its pieces open as they should. Only the record is
    // changed, so it must be the check over the whole file that refuses it.
    file.sha256 = QString(64, QLatin1Char('0'));
    // The resumed round matters on its own: the digest has to cover the bytes already on disk as
    // well as those that come now.
    for (const bool resumed : {false, true}) {
        if (resumed) {
            QDir().mkpath(b.cacheFolder());
            QFile part(b._partPath(file));
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            // These are the file's true first bytes, one whole piece and 7 more, so the refusal
            // does not come from a spoiled partial file.
            part.write(bytes.left(262144 + 7));
        }
        try {
            waitFor(b.fetch(channel, file));
            ADD_FAILURE() << "a file unlike its digest came down, resumed " << resumed;
        } catch (const FilesError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("The file came down different from what was added.")) << resumed;
        }
        // The partial file must go too. If it stayed, the next fetch would resume from bytes that
        // had already been refused.
        EXPECT_FALSE(QFile::exists(b._partPath(file))) << resumed;
        EXPECT_FALSE(b.cached(file)) << resumed;
    }
}

// Follows what is left behind, on disk and on the service: first for an upload cancelled while it
// waits, then for a file that went up and was deleted.
TEST_F(TransferRelay, CancelledUploadsLeaveNothingAndDeletedFilesAreForgotten) {
    auto cut = std::make_shared<WatchedFilesHttp>();
    cut->failPutsAfter = 0;
    auto &a = member(QStringLiteral("Ann"), ann, cut);
    a.upload(channel, {local(QStringLiteral("x.bin"), patterned(1000, 2))});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::waiting; }, 30000));
    // With failPutsAfter at 0 no byte of the file has gone up, yet the blob already has its id.
    // That is why a cancel has something to remove on the service.
    ASSERT_TRUE(t->blob) << t->error.value_or(QString()).toStdString();
    waitFor(a.of(channel).refresh());
    EXPECT_EQ(a.unfinished(channel).size(), 0u); // its own upload is not shown as left over
    // The list and the queue are cleared within this call, as the next two checks show without
    // pumping; the service hears of it afterwards.
    a.cancel(t);
    EXPECT_TRUE(a.transfers.empty());
    EXPECT_EQ(queueFile(a), Json::array());
    auto client = a.api(channel);
    // The blob's removal runs on its own after cancel returns, so its state is asked for until the
    // service answers 404. An answer, or any other error, means asking again. The watcher still
    // refuses blob PUTs here, but other requests pass.
    EXPECT_TRUE(pumpUntil([&] {
        try {
            waitFor(client->state(*t->blob));
            return false;
        } catch (const FilesError &e) {
            return e.status() == 404;
        }
    }));

    // Lets PUTs through again for the same store. The cancelled upload has left the list, so
    // onlyUpload finds the new one.
    cut->failPutsAfter = -1;
    a.upload(channel, {local(QStringLiteral("y.bin"), patterned(1000, 4))});
    const auto y = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return y->state == TransferState::done; }, 30000));
    const SpaceFile file = a.of(channel).list.files.values().at(0);
    // The uploader has a kept copy without fetching; if it had none, the checks after the delete
    // would prove nothing.
    ASSERT_TRUE(a.cached(file));
    EXPECT_TRUE(waitFor(a.deleteFile(channel, file)));
    EXPECT_FALSE(a.cached(file));
    // Cached copies lie in a folder named by the file's id, and the folder goes as well as the
    // file in it.
    EXPECT_FALSE(QDir(QDir(a.cacheFolder()).filePath(file.id)).exists());
}

// Bob is given one of everything that has to go: a cached download, a waiting upload and its queue
// file. The wipe must then leave neither folder behind.
TEST_F(TransferRelay, SigningOutLeavesNoCacheNoQueueAndNoKeptSpace) {
    auto &a = member(QStringLiteral("Ann"), ann);
    const QString path = local(QStringLiteral("kept.bin"), patterned(5000, 5));
    a.upload(channel, {path});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done; }, 30000));
    auto cut = std::make_shared<WatchedFilesHttp>();
    // Only blob PUTs fail, so Bob can still fetch Ann's file while his own upload is held waiting.
    cut->failPutsAfter = 0;
    auto &b = member(QStringLiteral("Bob"), bob, cut);
    waitFor(b.of(channel).refresh());
    waitFor(b.fetch(channel, b.of(channel).list.files.values().at(0)));
    b.upload(channel, {path});
    const auto waiting = onlyUpload(b);
    ASSERT_TRUE(pumpUntil([&] { return waiting->state == TransferState::waiting; }, 30000));
    const QString bobs = dir.filePath(QStringLiteral("Bob"));
    // Both must exist before the wipe, or their absence after it would say nothing.
    ASSERT_TRUE(QFileInfo::exists(bobs + QStringLiteral("/desk/space-files/queue.json")));
    ASSERT_TRUE(QDir(bobs + QStringLiteral("/cache/space-files")).exists());
    bool before = false;
    // The step handed to the wipe; the flag shows that it was run. A coroutine lambda reaches its
    // captures through the closure object, so the closure is kept in a named local that lives past
    // the wait.
    auto step = [&before]() -> QCoro::Task<void> {
        before = true;
        co_return;
    };
    waitFor(wipeFilesThen(QPointer<FilesStore>(&b), step));
    EXPECT_TRUE(before);
    EXPECT_FALSE(QDir(bobs + QStringLiteral("/desk/space-files")).exists());
    EXPECT_FALSE(QDir(bobs + QStringLiteral("/cache/space-files")).exists());
    EXPECT_TRUE(b.transfers.empty());
    // The test still holds the transfer after the store let it go, and sees it marked as
    // cancelled, not merely dropped from the list.
    EXPECT_TRUE(waiting->cancelled);
    // The spaces' channel as the files layer sees it pings the space's text room.
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("F"), SpaceKind(SpaceKind::Files), {});
    // The channel is built from the space itself: the room for notices is its hangout room, and
    // the voice key is derived from the space under its own label.
    const FilesChannel seen = filesChannelOf(space);
    EXPECT_EQ(seen.textRoom, space.hangoutRoom());
    EXPECT_EQ(seen.voiceKey, space._derive(QStringLiteral("voice key")));
    EXPECT_TRUE(seen.filesKind);
}

// A loopback proxy in front of the relay's files service: it passes every
// request on and keeps what came by.
class FilesWireProxy : public QObject {
public:
    explicit FilesWireProxy(quint16 relayPort) : _relayPort(relayPort) {
        stelvane::web::HttpServerOptions options;
        // A run of 16 sealed pieces is 4194560 bytes in one PUT, so the limit has to be above
        // that; 8 MiB leaves room.
        options.limits.bodyBytes = 8 * 1048576;
        server = std::make_unique<stelvane::web::HttpServer>(options);
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QObject::connect(server.get(), &stelvane::web::HttpServer::request, this,
                         [this](stelvane::web::HttpExchange *exchange) {
                             // The exchange can be destroyed while pass waits for the relay, so it
                             // is held by a QPointer that turns null then. The handler returns at
                             // the first wait and pass goes on from the event loop.
                             auto passing = pass(QPointer<stelvane::web::HttpExchange>(exchange));
                             Q_UNUSED(passing);
                         });
    }
    // Takes a copy of the request before the first wait, notes it, sends it on to the relay and
    // gives the answer back. The target is passed on unchanged, query included, because the
    // client's signature covers it.
    QCoro::Task<void> pass(QPointer<stelvane::web::HttpExchange> exchange) {
        const stelvane::web::HttpRequest request = exchange->request();
        seen.push_back(request);
        stelvane::web::HttpHeaders headers;
        // These three headers belong to the link between client and proxy, and the outgoing
        // request gets its own. The signature does not cover them, so the relay still accepts what
        // comes through.
        for (const auto &[name, value] : request.headers.entries())
            if (name.toLower() != "host" && name.toLower() != "content-length" && name.toLower() != "connection")
                headers.add(name, value);
        const QUrl to(QStringLiteral("http://127.0.0.1:%1").arg(_relayPort) + QString::fromLatin1(request.target));
        std::optional<QByteArray> body;
        // A PUT or POST with nothing in it still goes out with an empty body, while a GET goes out
        // with none at all.
        if (!request.body.isEmpty() || request.method == "PUT" || request.method == "POST")
            body = request.body;
        auto sending = files_http_io::defaultFilesHttp()->send(request.method, to, headers, body);
        const FilesAnswer answer = co_await std::move(sending);
        // The client may have left while the relay was answering; there is then nobody to respond
        // to.
        if (!exchange)
            co_return;
        stelvane::web::HttpResponse out;
        out.status = answer.status;
        // The answer is sent anew from a body held whole, so the headers that describe its framing
        // are worked out again instead of copied.
        for (const auto &[name, value] : answer.headers.entries())
            if (name.toLower() != "content-length" && name.toLower() != "connection" &&
                name.toLower() != "transfer-encoding")
                out.headers.add(name, value);
        out.body = answer.body;
        exchange->respond(out);
    }
    std::unique_ptr<stelvane::web::HttpServer> server;
    // Requests as they came from the client, before a header was dropped, in order of arrival.
    std::vector<stelvane::web::HttpRequest> seen;

private:
    quint16 _relayPort;
};

// Between the client and the relay: a blob's bytes go out in small pieces
// with a pause between them, as a slow link gives them.
class DribblingFilesProxy : public QObject {
public:
    explicit DribblingFilesProxy(quint16 relayPort) : _relayPort(relayPort) {
        stelvane::web::HttpServerOptions options;
        options.limits.bodyBytes = 8 * 1048576;
        server = std::make_unique<stelvane::web::HttpServer>(options);
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QObject::connect(server.get(), &stelvane::web::HttpServer::request, this,
                         [this](stelvane::web::HttpExchange *exchange) {
                             auto passing = pass(QPointer<stelvane::web::HttpExchange>(exchange));
                             Q_UNUSED(passing);
                         });
    }
    // Forwards like the proxy above, but holds the relay's whole answer and then hands a blob out
    // slowly. The relay is therefore done before the client sees its first byte, and what a test
    // counts is the client's side alone.
    QCoro::Task<void> pass(QPointer<stelvane::web::HttpExchange> exchange) {
        const stelvane::web::HttpRequest request = exchange->request();
        stelvane::web::HttpHeaders headers;
        for (const auto &[name, value] : request.headers.entries())
            if (name.toLower() != "host" && name.toLower() != "content-length" && name.toLower() != "connection")
                headers.add(name, value);
        const QUrl to(QStringLiteral("http://127.0.0.1:%1").arg(_relayPort) + QString::fromLatin1(request.target));
        std::optional<QByteArray> body;
        if (!request.body.isEmpty() || request.method == "PUT" || request.method == "POST")
            body = request.body;
        auto sending = files_http_io::defaultFilesHttp()->send(request.method, to, headers, body);
        const FilesAnswer answer = co_await std::move(sending);
        if (!exchange)
            co_return;
        stelvane::web::HttpResponse out;
        out.status = answer.status;
        for (const auto &[name, value] : answer.headers.entries())
            if (name.toLower() != "content-length" && name.toLower() != "connection" &&
                name.toLower() != "transfer-encoding")
                out.headers.add(name, value);
        // Partial answers to blob GETs are the ones slowed down; the log, the state of a blob and
        // any refusal go back in one go.
        const bool blob = request.method == "GET" && request.target.contains("/blobs/") && answer.status == 206;
        if (!blob) {
            out.body = answer.body;
            exchange->respond(out);
            co_return;
        }
        // The body is written in parts, so its full length has to be announced beforehand. That is
        // also how the client can tell an answer cut short from a whole one.
        out.headers.set("content-length", QByteArray::number(answer.body.size()));
        exchange->beginBody(out);
        // One batch of 4194560 bytes takes 65 writes of up to 65536, the last of 256 bytes, with
        // 64 pauses between them: at 15 ms each that is close to a second at least.
        for (qint64 at = 0; at < answer.body.size(); at += piece) {
            if (at > 0) {
                auto pause = stelvane::sleepFor(pauseMs);
                co_await std::move(pause);
            }
            // Looked at again after each pause, since that is when the client can leave. The null
            // check comes first, so a destroyed exchange is not touched; an answer left early
            // counts once in cut and is not ended.
            if (!exchange || !exchange->isConnected() || !exchange->writeBody(answer.body.mid(at, piece))) {
                ++cut;
                co_return;
            }
        }
        ++whole;
        exchange->endBody();
    }
    std::unique_ptr<stelvane::web::HttpServer> server;
    int whole = 0; // blob answers given to their end
    int cut = 0;   // blob answers the client left before their end
    qint64 piece = 65536;
    // Read again for each pause, so a test can slow the next answer down without a new proxy.
    qint64 pauseMs = 15;

private:
    quint16 _relayPort;
};

// OpenSSL's own check of a P-256 signature (r | s) by a compressed key.
bool opensslVerifies(const QByteArray &publicKey, const QByteArray &words, const QByteArray &signature,
                     const QString &folder) {
    // openssl reads a key with its DER wrapping, not the bare point that travels in the header, so
    // the fixed head is put in front of it.
    const QByteArray spki = QByteArray::fromHex("3039301306072a8648ce3d020106082a8648ce3d030107032200") + publicKey;
    // DER numbers are signed and as short as possible. A leading zero goes when the byte after it
    // is below 0x80, so 00 7A becomes 7A, but 00 9C stays; a number that starts with 9C gets a
    // zero put before it, or it would read as negative. The size test keeps a lone zero byte.
    auto integer = [](QByteArray v) {
        while (v.size() > 1 && v[0] == 0 && quint8(v[1]) < 0x80)
            v.remove(0, 1);
        if (quint8(v[0]) >= 0x80)
            v.prepend('\0');
        return QByteArray(1, 0x02) + QByteArray(1, char(v.size())) + v;
    };
    // The signature on the wire is two numbers of 32 bytes set side by side, while openssl wants
    // them as a DER sequence.
    const QByteArray seq = integer(signature.left(32)) + integer(signature.mid(32));
    // One length byte is enough: each number takes at most 2 + 33 = 35 bytes, so the sequence
    // stays at 70 or less, under the 128 where DER needs a longer form.
    const QByteArray der = QByteArray(1, 0x30) + QByteArray(1, char(seq.size())) + seq;
    // Writes one input file and gives back its path. The file closes as the lambda returns, and
    // the arguments are built before the process starts, so openssl finds complete files. Later
    // calls overwrite the same names.
    auto put = [&](const char *name, const QByteArray &bytes) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                                        put("key.der", spki), QStringLiteral("-keyform"), QStringLiteral("DER"),
                                        QStringLiteral("-signature"), put("sig.der", der), put("words", words)});
    p.waitForFinished(30000);
    return p.exitCode() == 0 && p.readAllStandardOutput().contains("Verified OK");
}

// Checks the signatures as they left the client, with a tool that shares no code with it. The
// proxy records the requests and the signed text is rebuilt from what it saw.
TEST_F(TransferRelay, PutSignaturesOnTheWireVerifyWithOpenSsl) {
    FilesWireProxy proxy(server.port());
    FilesStoreOps o;
    o.baseNow = [&proxy]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(proxy.server->port()));
    };
    o.signerNow = [this]() -> std::shared_ptr<NetSigner> { return ann; };
    o.dataFolder = dir.filePath(QStringLiteral("proxied/desk"));
    o.cacheFolder = dir.filePath(QStringLiteral("proxied/cache"));
    // Built by hand because its address is the proxy's and not the server's. It is declared after
    // the proxy and so goes before it, while the proxy is still there to answer.
    TransferStore store(o);
    // 17 pieces make a run of 16 and a run of 1, so a signature is checked at offset 0 and at a
    // later one.
    const QByteArray bytes = patterned(17 * 262144, 8);
    store.upload(channel, {local(QStringLiteral("signed.bin"), bytes)});
    const auto t = onlyUpload(store);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; },
                          60000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    int puts = 0;
    QTemporaryDir work;
    for (const auto &request : proxy.seen) {
        if (request.method != "PUT" || !request.target.contains("/blobs/"))
            continue;
        ++puts;
        // Worked out from the body that arrived, so the header is proved to describe the bytes
        // really sent.
        const QByteArray sha = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
        EXPECT_EQ(request.header("x-quorvel-body-sha256"), sha);
        // The signed text is five lines with no line end after the last: the scheme, the method,
        // the target with its query, the time and the body's digest. A change to any of them on
        // the client has to be matched here and on the service.
        const QByteArray words = "quorvel-files v1\nPUT\n" + request.target + "\n" +
                                 request.header("x-quorvel-time") + "\n" + sha;
        EXPECT_TRUE(opensslVerifies(QByteArray::fromBase64(request.header("x-quorvel-key")), words,
                                    QByteArray::fromBase64(request.header("x-quorvel-sig")), work.path()))
            << request.target.constData();
        // Done once, for the first PUT. It also shows that the check can say no: without a failing
        // case, a helper that accepted everything would pass the test.
        if (puts == 1) {
            EXPECT_TRUE(request.target.startsWith("/files/" + FileSeal::filesRoom(channel.seed).toUtf8() + "/blobs/"));
            EXPECT_TRUE(request.target.endsWith("?offset=0"));
            // A signature over other words does not verify.
            EXPECT_FALSE(opensslVerifies(QByteArray::fromBase64(request.header("x-quorvel-key")), words + "x",
                                         QByteArray::fromBase64(request.header("x-quorvel-sig")), work.path()));
        }
    }
    EXPECT_EQ(puts, 2);
}

// A new upload says it is getting ready while its digest is worked out; the
// note goes once the digest is in, and the upload ends without one.
TEST_F(TransferRelay, ANewUploadSaysItIsGettingReadyUntilItsDigestIsIn) {
    auto &a = member(QStringLiteral("Ann"), ann);
    std::vector<QString> notes;
    // Connected before the upload starts, as the first note may come and go early. The signal
    // fires for many reasons, so a note is kept only when it differs from the last one kept.
    QObject::connect(&a, &FilesStore::changed, &a, [&] {
        for (const auto &t : a.transfers)
            if (t->up && t->note && (notes.empty() || notes.back() != *t->note))
                notes.push_back(*t->note);
    });
    a.upload(channel, {local(QStringLiteral("ready.bin"), patterned(3 * 262144 + 9, 2))});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; },
                          60000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    ASSERT_FALSE(notes.empty()) << "no note while the digest was worked out";
    // Only the first note is checked, which leaves the upload free to show others later.
    EXPECT_EQ(notes.front(), QStringLiteral("Getting it ready"));
    EXPECT_FALSE(t->note);
}

// One batch of 16 pieces comes over a slow link: its progress moves as its
// bytes come, and a stop ends the read there and then.
TEST_F(TransferRelay, ABatchTellsItsProgressAsItComesAndStopsWhenCancelled) {
    auto &a = member(QStringLiteral("Ann"), ann);
    // Exactly 16 pieces, so the whole file comes in one answer, and any progress between 0 and its
    // end must come from inside that answer.
    const QByteArray bytes = patterned(16 * 262144, 6);
    a.upload(channel, {local(QStringLiteral("batch.bin"), bytes)});
    const auto up = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return up->state == TransferState::done; }, 60000));

    // Only the reading client goes through the slow proxy; the upload above went straight to the
    // service.
    DribblingFilesProxy proxy(server.port());
    FilesStoreOps o;
    o.baseNow = [&proxy]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(proxy.server->port()));
    };
    o.signerNow = [this]() -> std::shared_ptr<NetSigner> { return bob; };
    o.dataFolder = dir.filePath(QStringLiteral("slow/desk"));
    o.cacheFolder = dir.filePath(QStringLiteral("slow/cache"));
    TransferStore b(o);
    waitFor(b.of(channel).refresh());
    ASSERT_EQ(b.of(channel).list.files.size(), 1u);
    const SpaceFile file = b.of(channel).list.files.values().at(0);

    // Whole: the bytes done rise several times while the one batch comes.
    {
        auto getting = b.fetch(channel, file);
        // Gives the transfer behind the running fetch, whose progress is watched below and which
        // is later handed to cancel.
        const auto t = b.downloading(file);
        ASSERT_TRUE(t);
        std::set<qint64> seen;
        // The condition doubles as the probe: each time the loop is pumped it notes the bytes
        // done, counting only values strictly between nothing and the whole file. A set keeps
        // repeats from counting. Simply awaiting the fetch would show the end and nothing of the
        // way there.
        ASSERT_TRUE(pumpUntil([&] {
            if (t->bytesDone > 0 && t->bytesDone < file.size && t->state != TransferState::done)
                seen.insert(t->bytesDone);
            return proxy.whole > 0 && b.downloads.empty();
        }, 60000)) << "whole " << proxy.whole << " cut " << proxy.cut << " done " << t->bytesDone << " state "
                   << int(t->state) << " " << t->error.value_or(QString()).toStdString();
        // Progress told once per batch would leave this set empty, since the one batch ends at the
        // full size.
        EXPECT_GE(seen.size(), 3u);
        EXPECT_EQ(sha256sumOf(waitFor(std::move(getting))), sha256sumOf(dir.filePath(QStringLiteral("local/batch.bin"))));
    }

    // Cancelled part way: the read ends before the answer is whole.
    b._forgetCached(file);
    // At 40 ms the 64 pauses take more than two and a half seconds, which gives the cancel time to
    // land inside the answer.
    proxy.pauseMs = 40;
    auto getting = b.fetch(channel, file);
    const auto t = b.downloading(file);
    ASSERT_TRUE(t);
    // Waits until some bytes have arrived, so that the stop falls in the middle of the read and
    // not before it.
    ASSERT_TRUE(pumpUntil([&] { return t->bytesDone > 0; }, 30000));
    b.cancel(t);
    try {
        waitFor(std::move(getting));
        ADD_FAILURE() << "a stopped download came down";
    } catch (const FilesError &e) {
        // Status -1 marks a stop asked for by the user, apart from 0 for a relay that did not
        // answer and from the service's own codes.
        EXPECT_EQ(e.status(), -1);
    }
    // Ends on either outcome: a client that read on to the end fails the counts below at once
    // instead of using up the wait. The 1 in whole is the first download's.
    ASSERT_TRUE(pumpUntil([&] { return proxy.cut > 0 || proxy.whole > 1; }, 30000));
    EXPECT_EQ(proxy.cut, 1);
    EXPECT_EQ(proxy.whole, 1);
    EXPECT_FALSE(QFile::exists(b._partPath(file)));
}

// A run killed before its file's digest was recorded left a blob nothing
// shows to hold this file: the next run puts up a new one and drops the old.
TEST_F(TransferRelay, ABlobWhoseDigestWasNeverRecordedStartsAgain) {
    // The same cut as in the resume test: 16 of 21 pieces are on the service when the upload
    // starts to wait.
    auto cut = std::make_shared<WatchedFilesHttp>();
    cut->failPutsAfter = 1;
    const QByteArray bytes = patterned(20 * 262144 + 77, 4);
    const QString path = local(QStringLiteral("undigested.bin"), bytes);
    const QString queuePath = dir.filePath(QStringLiteral("Ann/desk/space-files/queue.json"));
    QString old;
    {
        auto &a = member(QStringLiteral("Ann"), ann, cut);
        a.upload(channel, {path});
        const auto t = onlyUpload(a);
        ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::waiting; }, 30000));
        old = *t->blob;
        // The store has to be gone before the queue file is edited, or it could write its own
        // version over the change.
        stores.clear();
    }
    {
        QFile f(queuePath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Json queue = *stelvane::parseJson(f.readAll());
        // Takes the digest out of the entry and leaves the blob's id, which is the state of a run
        // that ended before the digest was written.
        queue[0].erase("h");
        f.close();
        // Reopened with truncation because the new text is shorter than the old, whose tail would
        // otherwise stay and break the JSON.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(queue.dump()));
    }
    auto &again = member(QStringLiteral("Ann"), ann);
    again.restoreQueue();
    const auto t = onlyUpload(again);
    ASSERT_TRUE(t);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; },
                          60000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    // A resumed blob could have mixed pieces of two versions of the file, as nothing recorded
    // which one it was begun from. A new id shows the upload started over.
    EXPECT_NE(t->blob, old);
    EXPECT_EQ(addsInLog(), 1);
    // The old blob is dropped by work that goes on after the upload is done, so the list of
    // leftovers is read again until it is empty.
    ASSERT_TRUE(pumpUntil([&] {
        waitFor(again.of(channel).refresh());
        return again.unfinished(channel).empty();
    }));
    auto &b = member(QStringLiteral("Bob"), bob);
    waitFor(b.of(channel).refresh());
    const QString got = waitFor(b.fetch(channel, b.of(channel).list.files.values().at(0)));
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(path));
}

// The same resume as above, but with a client in a process of its own that is killed outright. It
// gets no chance to tidy up or save, so whatever the next run needs must already be on disk.
TEST_F(TransferRelay, AClientKilledHalfwayResumesTheSameBlobWhenStartedAgain) {
    // The child signs for itself and needs the private scalar on its command line, so a key is
    // made here and set as the owner's before the channel is passed on.
    const NetKeys keys = NetKeys::generate();
    const auto owner = std::make_shared<KeysSigner>(keys);
    channel.ownerKey = NetCrypto::hex(keys.publicKey());
    // 41 pieces go up in three runs of 16, 16 and 9, so there is more to send after the first PUT.
    const QByteArray bytes = patterned(40 * 262144 + 3, 6);
    const QString path = local(QStringLiteral("killed.bin"), bytes);
    const QString desk = dir.filePath(QStringLiteral("Kim/desk/space-files"));
    const QString cache = dir.filePath(QStringLiteral("Kim/cache/space-files"));
    QProcess child;
    child.start(QStringLiteral(QUORVEL_FILES_UPLOADER),
                {QString::number(server.port()), channel.seed, channel.ownerKey, NetCrypto::hex(keys.scalar()), desk,
                 cache, path});
    // Also ends when the child dies, so one that could not start is reported by the next check and
    // not by a time-out.
    ASSERT_TRUE(pumpUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 30000));
    const QByteArray told = child.readLine();
    ASSERT_TRUE(told.startsWith("put ")) << told.constData();
    child.kill(); // SIGKILL, halfway
    // The child must be dead before a store opens the same folders, or two clients would work on
    // one queue.
    ASSERT_TRUE(pumpUntil([&] { return child.state() == QProcess::NotRunning; }));

    FilesStoreOps o;
    o.baseNow = [this]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()));
    };
    o.signerNow = [owner]() -> std::shared_ptr<NetSigner> { return owner; };
    o.dataFolder = desk;
    o.cacheFolder = cache;
    TransferStore again(o);
    again.restoreQueue();
    const auto t = onlyUpload(again);
    ASSERT_TRUE(t);
    // The id was in the queue at the moment of the kill, which is what makes the blob findable
    // again.
    ASSERT_TRUE(t->blob);
    const QString blob = *t->blob;
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done || t->state == TransferState::failed; },
                          60000));
    ASSERT_EQ(t->state, TransferState::done) << t->error.value_or(QString()).toStdString();
    EXPECT_EQ(t->blob, blob);
    EXPECT_EQ(addsInLog(), 1);
    waitFor(again.of(channel).refresh());
    EXPECT_TRUE(again.unfinished(channel).empty());
    ASSERT_EQ(again.of(channel).list.files.size(), 1);
    // The file's id in the space is the id of its blob, so this ties the listed file to the very
    // blob the killed client began.
    EXPECT_EQ(again.of(channel).list.files.values().at(0).id, blob);

    auto &b = member(QStringLiteral("Bob"), bob);
    waitFor(b.of(channel).refresh());
    const QString got = waitFor(b.fetch(channel, b.of(channel).list.files.values().at(0)));
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(path));
}

// When a file is being streamed, fetch takes its bytes from the stream instead of starting a
// download of its own, and the stream lives until its last user closes it.
TEST_F(TransferRelay, ADownloadOfAStreamedFileGoesThroughTheStream) {
    auto &a = member(QStringLiteral("Ann"), ann);
    const QString path = local(QStringLiteral("clip.webm"), patterned(3 * 262144 + 9, 7));
    a.upload(channel, {path});
    const auto t = onlyUpload(a);
    ASSERT_TRUE(pumpUntil([&] { return t->state == TransferState::done; }, 30000));
    auto http = std::make_shared<WatchedFilesHttp>();
    auto &b = member(QStringLiteral("Bob"), bob, http);
    waitFor(b.of(channel).refresh());
    const SpaceFile file = b.of(channel).list.files.values().at(0);
    FileStream *stream = b.stream(channel, file);
    ASSERT_TRUE(stream);
    EXPECT_EQ(b.stream(channel, file), stream); // one stream a file, one more use
    // Gives back the second use alone; the first one keeps the stream alive for the open and the
    // fetch that follow.
    stream->close();
    const QString url = waitFor(stream->open());
    // The address ends in the file's own name, so a player can go by its ending.
    EXPECT_TRUE(url.endsWith(QStringLiteral("/clip.webm")));
    const QString got = waitFor(b.fetch(channel, file));
    EXPECT_EQ(got, b.cachedPath(file));
    EXPECT_EQ(sha256sumOf(got), sha256sumOf(path));
    EXPECT_EQ(http->reads(), 1); // the stream's one run of four pieces
    EXPECT_TRUE(b.transfers.empty());
    stream->close();
    // The last use is returned and the stream is shut at once, but the store takes it out of its
    // list a little later, hence the pumping below.
    EXPECT_TRUE(stream->shut());
    EXPECT_TRUE(pumpUntil([&] { return b.streams.empty(); }));
}

// An upload for a chat returns the file's record to its caller, who is the one to post it. It
// therefore writes no add entry, and the file does not turn up in the space's list.
TEST_F(TransferRelay, ChatUploadsEndWithTheRecordAndNoLogOp) {
    auto &a = member(QStringLiteral("Ann"), ann);
    auto out = std::make_shared<OutgoingFile>();
    out->path = local(QStringLiteral("photo.bin"), patterned(300000, 1));
    out->name = QStringLiteral("photo.bin");
    out->size = 300000;
    out->mime = QStringLiteral("application/octet-stream");
    int changes = 0;
    // The name to show, the callback for changes and the most bytes for the thumbnail are given by
    // the caller; the checks below find each of them back.
    const SpaceFile stored =
        waitFor(a.uploadFor(channel, out, QStringLiteral("Ann A."), [&changes] { ++changes; }, 9000));
    // The name passed in is used, not the "Ann" that the store's own myName would give.
    EXPECT_EQ(stored.uploader, QStringLiteral("Ann A."));
    EXPECT_EQ(stored.size, 300000);
    EXPECT_EQ(stored.sha256, sha256sumOf(out->path));
    EXPECT_EQ(out->progress, 1);
    EXPECT_GT(changes, 0);
    ASSERT_TRUE(out->transfer);
    EXPECT_EQ(out->transfer->thumbMost, 9000);
    EXPECT_EQ(addsInLog(), 0);
    // The usage event belongs to upload() and is not sent for chat files.
    EXPECT_TRUE(events.empty());
    // Asked again, the record comes at once.
    EXPECT_EQ(waitFor(a.uploadFor(channel, out, QString(), {}, 9000)).id, stored.id);
    EXPECT_EQ(a.cached(stored), a.cachedPath(stored));

    // One that waits for the relay, cancelled: the caller hears "Stopped.".
    auto cut = std::make_shared<WatchedFilesHttp>();
    cut->failPutsAfter = 0;
    auto &b = member(QStringLiteral("Bob"), bob, cut);
    // The copy must not bring along the finished transfer, or the call would answer at once with
    // the stored record, as it just did above. Transfer and progress are therefore cleared before
    // it is used.
    auto later = std::make_shared<OutgoingFile>(*out);
    later->transfer.reset();
    later->progress = 0;
    auto waiting = b.uploadFor(channel, later, QString(), {}, 18432);
    // The reason for waiting is passed on to the outgoing file, where a chat can show it while the
    // task stays open.
    ASSERT_TRUE(pumpUntil([&] { return later->waitNote.has_value(); }, 30000));
    EXPECT_EQ(later->waitNote, QStringLiteral("The relay went away."));
    // Cancels through the outgoing file instead of the transfer. The waiting caller must still get
    // an ending, so its task finishes with an error and does not hang.
    b.drop(*later);
    try {
        waitFor(std::move(waiting));
        ADD_FAILURE() << "a cancelled upload ended well";
    } catch (const FilesError &e) {
        EXPECT_EQ(e.status(), -1);
        EXPECT_EQ(e.text(), QStringLiteral("Stopped."));
    }
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A space's folder sync on the store's own transfers, its drive reached only
// after the syncs were made (as at start-up): what the folder holds goes up,
// joining the upload of the same file already queued, and what the owner's
// other computer adds comes down.
TEST_F(TransferRelay, AFolderSyncGoesBothWaysThroughTheStoresOwnTransfers) {
    // Both stores stay in the fixture until TearDown, so the folder sync, which is a local and
    // holds a pointer to Ann's store, is gone before the store is.
    auto &a = member(QStringLiteral("Ann"), ann);
    auto &b = member(QStringLiteral("Bob"), bob);
    const QString base = *FolderSyncEngine::resolve(dir.path());
    const QString work = base + QStringLiteral("/home/Work");
    ASSERT_TRUE(QDir().mkpath(work));
    FolderSyncDeps deps;
    deps.syncFolder = base + QStringLiteral("/home/sync");
    deps.home = base + QStringLiteral("/home");
    deps.limits.settleMs = 0;
    // Ten minutes, well past the longest wait in the test, so a timer cannot start a pass of its
    // own and blur what a pass did.
    deps.localDelayMs = 600000; // passes run when the test asks
    deps.spaceDelayMs = 600000;
    FolderSync mine(deps);
    // The sync for a space is found by its files room and exists before there is a drive; it is
    // given one only by reachDrives below.
    FolderSync *sync = mine.forSpace(FileSeal::filesRoom(channel.seed), QStringLiteral("Plans"));

    StoreSyncLinks links;
    // The links hand the sync the store's own transfers, so a file already going up through the
    // store can be recognised and joined.
    links.store = &a;
    links.spaces = [this] { return std::vector<FilesChannel>{channel}; };
    links.transfers = storeTransfersOf(&a);
    FolderSyncDeps reach;
    links.fill(reach);
    mine.reachDrives(reach);

    const QString plan = work + QStringLiteral("/plan.txt");
    {
        QFile f(plan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from ann");
    }
    // Queued by the user before the folder is chosen, from the very path the sync is about to
    // find.
    a.upload(channel, {plan}, std::nullopt, false, true);
    ASSERT_EQ(a.transfers.size(), 1u);
    // A false value means the folder was taken; the first pass then begins without being asked.
    ASSERT_FALSE(sync->choose(work));
    // One add entry is the point here: had the sync started its own upload beside the queued one,
    // the log would end up with two.
    ASSERT_TRUE(pumpUntil([&] { return !sync->busy() && addsInLog() == 1; }, 60000)) << sync->line().toStdString();
    waitFor(b.of(channel).refresh());
    ASSERT_EQ(b.of(channel).list.files.size(), 1u);
    EXPECT_EQ(b.of(channel).list.files.values().at(0).name, QStringLiteral("plan.txt"));

    // The same signer under another name: the owner's second computer, with a queue and cache of
    // its own.
    auto &other = member(QStringLiteral("Ann's laptop"), ann);
    other.upload(channel, {local(QStringLiteral("notes.txt"), "from the laptop")});
    ASSERT_TRUE(pumpUntil([&] { return addsInLog() == 2; }, 60000));
    // The pass is run by hand, since the timers are set too far off to notice the new file.
    waitFor(sync->pass());
    QFile came(work + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(came.open(QIODevice::ReadOnly)) << sync->line().toStdString();
    EXPECT_EQ(came.readAll(), QByteArray("from the laptop"));
    EXPECT_EQ(addsInLog(), 2); // nothing went back up
    EXPECT_TRUE(std::none_of(a.transfers.begin(), a.transfers.end(),
                             [](const auto &t) { return t->state == TransferState::failed; }));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Writes a file and sets its modification time back, a minute unless told otherwise. The sync goes
// by these times when both sides have changed a file, so tests choose which edit is the later one.
void putOld(const QString &path, const QByteArray &bytes, qint64 agoMs = 60000) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Flushed before the time is set: bytes written out afterwards would move the modification
    // time to now again.
    f.flush();
    f.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-agoMs), QFileDevice::FileModificationTime);
}

// A missing file gives a marker instead of nothing, so it cannot be mistaken for an empty one in a
// comparison.
QByteArray bytesAt(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Every file under a folder, hidden ones too, as paths inside it.
QStringList filesUnder(const QString &root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Cuts the root and the slash after it, so /x/Work/docs/a.txt under /x/Work becomes
    // docs/a.txt. The list is sorted because the order of a folder walk is not fixed.
    while (it.hasNext())
        out << it.next().mid(root.size() + 1);
    out.sort();
    return out;
}

// Adds whole computers to the fixture, each a store and a folder sync over one work folder, with
// the relay's space as their only link.
class SyncedRelay : public TransferRelay {
protected:
    // One computer of the space's owner: its store, home and folder sync.
    struct Computer {
        // Owned by the fixture's list of stores, which outlives the Computer objects the tests
        // hold as locals.
        TransferStore *store = nullptr;
        std::unique_ptr<FolderSync> mine;
        // Points into the FolderSync that mine owns on the heap, so it stays good when the struct
        // is returned or moved.
        FolderSync *sync = nullptr;
        QString work;
        QString at(const QString &rel) const { return work + QLatin1Char('/') + rel; }
        // Runs one pass to its end, so the test's next line sees what it did.
        void pass() const { waitFor(sync->pass(), 60000); }
    };

    Computer computer(const QString &who) {
        Computer c;
        c.store = &member(who, ann);
        // Each name has its own home, so the two computers share no file on disk, although they
        // share the owner's key.
        const QString home = *FolderSyncEngine::resolve(dir.path()) + QLatin1Char('/') + who;
        c.work = home + QStringLiteral("/Work");
        EXPECT_TRUE(QDir().mkpath(c.work));
        FolderSyncDeps deps;
        deps.syncFolder = home + QStringLiteral("/sync");
        deps.home = home;
        deps.limits.settleMs = 0;
        deps.localDelayMs = 600000; // passes run when the test asks
        deps.spaceDelayMs = 600000;
        c.mine = std::make_unique<FolderSync>(deps);
        c.sync = c.mine->forSpace(FileSeal::filesRoom(channel.seed), channel.name);
        StoreSyncLinks links;
        links.store = c.store;
        links.spaces = [this] { return std::vector<FilesChannel>{channel}; };
        links.transfers = storeTransfersOf(c.store);
        FolderSyncDeps reach;
        links.fill(reach);
        // Called last, once the space's sync exists, in the order a client has at start-up.
        c.mine->reachDrives(reach);
        return c;
    }
    // Lists the space as a newcomer sees it: a new reader under a new name each time, with no
    // cache or earlier list to colour the answer. It counts per path, so a file added twice shows
    // as 2 and is not hidden by the map.
    std::map<QString, int> namesInSpace() {
        auto &reader = member(QStringLiteral("Reader %1").arg(++readers), bob);
        waitFor(reader.of(channel).refresh());
        std::map<QString, int> out;
        for (const SpaceFile &f : reader.of(channel).list.files.values())
            ++out[f.folder ? *f.folder + QLatin1Char('/') + f.name : f.name];
        return out;
    }
    int readers = 0;
};

// Two real folders on two computers, one space on the relay between them.
TEST_F(SyncedRelay, TwoFoldersEditsRenamesDeletesAndHeldRemovalsCross) {
    Computer a = computer(QStringLiteral("desk"));
    Computer b = computer(QStringLiteral("laptop"));
    putOld(a.at(QStringLiteral("notes.txt")), "first");
    putOld(a.at(QStringLiteral("docs/plan.md")), "plan");
    const QByteArray large = patterned(9 * 262144 + 77, 4); // several pieces each way
    putOld(a.at(QStringLiteral("video/big.bin")), large);
    ASSERT_FALSE(a.sync->choose(a.work));
    // Not being busy does not tell a finished pass from one that has not begun, so a status line
    // is waited for as well.
    ASSERT_TRUE(pumpUntil([&] { return !a.sync->busy() && !a.sync->line().isEmpty(); }, 60000));
    ASSERT_EQ(a.sync->line(), QStringLiteral("In step."));
    // The second folder is chosen once the first is in step, so all three files are in the space
    // for it to bring down.
    ASSERT_FALSE(b.sync->choose(b.work));
    ASSERT_TRUE(pumpUntil([&] { return !b.sync->busy() && !b.sync->line().isEmpty(); }, 60000));
    ASSERT_EQ(b.sync->line(), QStringLiteral("In step."));
    EXPECT_EQ(bytesAt(b.at(QStringLiteral("docs/plan.md"))), "plan");
    EXPECT_EQ(sha256sumOf(b.at(QStringLiteral("video/big.bin"))), sha256sumOf(a.at(QStringLiteral("video/big.bin"))));

    // Both edit one file: the later stays, the other lies beside it, marked.
    putOld(a.at(QStringLiteral("notes.txt")), "from the desk", 30000);
    // The laptop's edit is 20 seconds old and the desk's 30, so the laptop's is the later and
    // keeps the name notes.txt, although the desk sends its own first.
    putOld(b.at(QStringLiteral("notes.txt")), "from the laptop", 20000);
    a.pass();
    b.pass(); // keeps its own, brings the desk's beside it
    b.pass(); // and sends that one up
    a.pass();
    for (const Computer *c : {&a, &b}) {
        EXPECT_EQ(bytesAt(c->at(QStringLiteral("notes.txt"))), "from the laptop");
        // The marked name carries the space's name, Plans. After the four passes both computers
        // hold both versions, so neither edit was lost.
        EXPECT_EQ(bytesAt(c->at(QStringLiteral("notes (from Plans).txt"))), "from the desk");
    }
    // A rename crosses; the old name goes into the bin on the other side.
    ASSERT_TRUE(QFile::rename(a.at(QStringLiteral("docs/plan.md")), a.at(QStringLiteral("docs/plan v2.md"))));
    a.pass();
    b.pass();
    EXPECT_EQ(bytesAt(b.at(QStringLiteral("docs/plan v2.md"))), "plan");
    EXPECT_FALSE(QFile::exists(b.at(QStringLiteral("docs/plan.md"))));
    // The bin keeps the path the file had inside the folder.
    EXPECT_EQ(bytesAt(b.at(QStringLiteral(".quorvel-deleted/docs/plan.md"))), "plan");
    // The bin lies inside the synced folder, yet nothing from it is in the space, and neither the
    // old name nor a second copy of any file is left.
    const std::map<QString, int> names = namesInSpace();
    EXPECT_EQ(names, (std::map<QString, int>{{QStringLiteral("docs/plan v2.md"), 1},
                                             {QStringLiteral("notes (from Plans).txt"), 1},
                                             {QStringLiteral("notes.txt"), 1},
                                             {QStringLiteral("video/big.bin"), 1}}));

    // Many removals at once wait for the user.
    for (int i = 0; i < 21; ++i)
        putOld(a.at(QStringLiteral("many/f%1.txt").arg(i)), QByteArray::number(i));
    a.pass();
    b.pass();
    ASSERT_EQ(filesUnder(b.at(QStringLiteral("many"))).size(), 21);
    ASSERT_TRUE(QDir(b.at(QStringLiteral("many"))).removeRecursively());
    // The pass finds 21 files gone at once and holds back: the space still has its 4 files and
    // these 21, 25 in all, until the user agrees.
    b.pass();
    EXPECT_EQ(b.sync->line(), QStringLiteral("Waiting for you: 21 files are gone."));
    EXPECT_EQ(namesInSpace().size(), 25u);
    // The user's consent: the held removals are carried out now, and the space falls back to 4
    // files.
    waitFor(b.sync->removeHeld(), 60000);
    EXPECT_EQ(b.sync->line(), QStringLiteral("In step."));
    EXPECT_EQ(namesInSpace().size(), 4u);
    // On the other computer they are gone from the space: that waits too.
    a.pass();
    // The guard works the other way too. Files gone from the space are not taken out of this
    // folder unasked; goneThere lists them meanwhile.
    EXPECT_EQ(a.sync->line(), QStringLiteral("Waiting for you: 21 files are gone."));
    EXPECT_EQ(a.sync->goneThere().size(), 21);
    waitFor(a.sync->removeHeld(), 60000);
    EXPECT_EQ(a.sync->line(), QStringLiteral("In step."));
    EXPECT_FALSE(QFileInfo::exists(a.at(QStringLiteral("many/f0.txt"))));
    // Agreed removals go into the bin and are not erased: f20.txt still holds the number it was
    // written with.
    EXPECT_EQ(bytesAt(a.at(QStringLiteral(".quorvel-deleted/many/f20.txt"))), "20");
}

// A client killed for real in the middle of a pass, then started again:
// each file is in the space once and in the folder once.
TEST_F(SyncedRelay, AClientKilledMidPassLeavesEachFileOnce) {
    const NetKeys keys = NetKeys::generate();
    channel.ownerKey = NetCrypto::hex(keys.publicKey());
    const QString home = *FolderSyncEngine::resolve(dir.path()) + QStringLiteral("/kim");
    const QString work = home + QStringLiteral("/Work");
    // The first file is exactly one piece and the others, up to 11000 bytes longer, take two. The
    // index is also the salt, so no two files share their bytes.
    for (int i = 0; i < 12; ++i)
        putOld(work + QStringLiteral("/up%1.bin").arg(i), patterned(262144 + 1000 * i, char(i)));
    // The same arguments serve each run, so each one opens the same queue, cache and sync folder
    // as the one that was killed.
    const QStringList args{QString::number(server.port()), channel.seed, channel.ownerKey,
                           NetCrypto::hex(keys.scalar()), home + QStringLiteral("/desk/space-files"),
                           home + QStringLiteral("/cache/space-files"), home + QStringLiteral("/sync"), home, work};
    QProcess child;
    child.start(QStringLiteral(QUORVEL_FILES_SYNCER), args);
    int adds = 0;
    ASSERT_TRUE(pumpUntil([&] {
        // Takes all the lines that have come before deciding; other output is read and passed
        // over.
        while (child.canReadLine())
            if (child.readLine().startsWith("add"))
                ++adds;
        return adds >= 5 || child.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_EQ(adds, 5) << child.readAllStandardError().constData();
    child.kill(); // SIGKILL, mid-pass
    ASSERT_TRUE(pumpUntil([&] { return child.state() == QProcess::NotRunning; }));
    // Shows that the kill came before the end. With all 12 files already up, the rest of the test
    // would prove nothing about starting again.
    ASSERT_LT(namesInSpace().size(), 12u);

    // Started again, it takes up its queue and its choice; a second pass finds nothing to do.
    for (int run = 0; run < 2; ++run) {
        // Names the run in any failure below, as both runs go through the same checks.
        SCOPED_TRACE(run);
        QProcess again;
        again.start(QStringLiteral(QUORVEL_FILES_SYNCER), args);
        QByteArray line;
        ASSERT_TRUE(pumpUntil([&] {
            // Stops reading once a status line is found, so that later output does not replace it.
            while (again.canReadLine() && !line.startsWith("line "))
                line = again.readLine().trimmed();
            return line.startsWith("line ") || again.state() == QProcess::NotRunning;
        }, 60000));
        EXPECT_EQ(line, QByteArray("line In step.")) << again.readAllStandardError().constData();
        // Killed again once it has told its status. The second run then starts from such an ending
        // too, and must come out the same.
        again.kill();
        ASSERT_TRUE(pumpUntil([&] { return again.state() == QProcess::NotRunning; }));
    }
    const std::map<QString, int> names = namesInSpace();
    ASSERT_EQ(names.size(), 12u);
    for (const auto &[name, count] : names)
        EXPECT_EQ(count, 1) << name.toStdString();
    // An upload the log took just before the kill is not added again.
    EXPECT_EQ(addsInLog(), 12);
    auto &reader = member(QStringLiteral("Reader"), bob);
    waitFor(reader.of(channel).refresh());
    // Blobs that the killed run had begun were finished or dropped, not left on the service.
    EXPECT_TRUE(reader.unfinished(channel).empty());
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << QStringLiteral("up%1.bin").arg(i);
    // Sorted as text, like the list it is compared with: up1.bin, up10.bin and up11.bin come
    // before up2.bin.
    expected.sort();
    // The listing takes in hidden files, so this also shows that no partial file and no bin was
    // left in the folder.
    EXPECT_EQ(filesUnder(work), expected);
}

} // namespace
} // namespace quorvel
