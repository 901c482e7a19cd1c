/*
 * Runs a FilesStore and its file and folder operations against a real relay::Files on a local
 * port. The fixture hands the store its surroundings through ops(), whose hooks read the fixture's
 * members at call time, so a test can change signer or roster while the store lives. Writes go
 * from the store over HTTP into the service's log and show up in the channel's FilesSpace;
 * serviceLog reads that log with a separate client, to show what was really written. Pings are
 * only recorded in sent, and the poll timer never fires.
 */
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_relay/files/files.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::FileSeal;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The store without its upload pump.
class StoreUnderTest : public FilesStore {
public:
    using FilesStore::FilesStore;
    // The co_return that is never reached makes this a coroutine, so the error arrives through the
    // task when it is awaited; without it the throw would come straight out of the call.
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        co_return SpaceFile{};
    }
};

class FilesStoreRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        files = std::make_unique<relay::Files>(relay::FilesConfig{}, dir.filePath(QStringLiteral("relay")), nullptr);
        waitFor(files->start());
        files->serveOn(&server);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        channel.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        channel.ownerKey = NetCrypto::hex(owner->publicKey());
        channel.textRoom = QString(32, QLatin1Char('7'));
        channel.voiceKey = NetCrypto::randomBytes(32);
    }
    void TearDown() override {
        store.reset();
        files->stop();
    }

    FilesStoreOps ops() {
        FilesStoreOps o;
        o.baseNow = [this]() -> std::optional<QUrl> {
            return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()));
        };
        // Read anew at each call, so swapping signer is all a test has to do to play a change of
        // identity. meNow needs a signer that isn't null.
        o.signerNow = [this] { return signer; };
        o.meNow = [this]() -> std::optional<QString> { return signer->id(); };
        o.dataFolder = dir.filePath(QStringLiteral("desk/space-files"));
        o.cacheFolder = dir.filePath(QStringLiteral("cache/space-files"));
        o.syncFolder = dir.filePath(QStringLiteral("desk/folder-sync"));
        o.spaceRoster = [this](const FilesChannel &) { return roster; };
        o.readRoster = [](const Json &j) -> std::shared_ptr<const FilesRoster> {
            auto r = Roster::fromJson(j);
            return r ? filesRosterOf(*r) : nullptr;
        };
        o.sendToRoom = [this](const QString &room, const QByteArray &payload) {
            sent.emplace_back(room, payload);
            return true;
        };
        // The callback is dropped, so polling never runs by itself; the handle isn't null, so a
        // space can be seen to hold or drop its timer.
        o.pollTimer = [this](std::function<void()>) {
            ++timers;
            return std::make_shared<int>(0);
        };
        return o;
    }
    StoreUnderTest &make() {
        store = std::make_unique<StoreUnderTest>(ops());
        return *store;
    }
    // Reads from position 0, so index 0 is the log's first entry. The results are dereferenced
    // unchecked, so the log may hold only ops sealed with this channel's key.
    std::vector<Json> serviceLog() {
        FilesApi api(FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port())),
                     FileSeal::filesRoom(channel.seed), FileSeal::filesToken(channel.seed), signer,
                     files_http_io::defaultFilesHttp());
        std::vector<Json> ops;
        for (const Json &item : waitFor(api.log(0)).ops)
            ops.push_back(*FileOp::open(FileSeal::filesKey(channel.seed),
                                        *stelvane::base64Strict(item["o"].get<std::string>())));
        return ops;
    }

    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::unique_ptr<relay::Files> files;
    std::shared_ptr<KeysSigner> owner = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<NetSigner> signer = owner;
    std::shared_ptr<const FilesRoster> roster;
    std::vector<std::pair<QString, QByteArray>> sent;
    int timers = 0;
    FilesChannel channel;
    std::unique_ptr<StoreUnderTest> store;
};

TEST_F(FilesStoreRelay, OneClientPerRoomWhileBaseAndSignerStay) {
    auto &s = make();
    const auto first = s.api(channel);
    ASSERT_TRUE(first);
    EXPECT_EQ(s.api(channel), first);
    // A new signer makes the held client wrong, as its requests would go out under the old
    // identity; with no signer at all there is no client.
    signer = std::make_shared<KeysSigner>(NetKeys::generate());
    const auto second = s.api(channel);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->signer(), signer);
    signer = nullptr;
    EXPECT_FALSE(s.api(channel));
}

TEST_F(FilesStoreRelay, WritesAppendPingAndList) {
    auto &s = make();
    EXPECT_TRUE(waitFor(s._write(channel, FileOp::folder(QStringLiteral("plans")))));
    FilesSpace &space = s.of(channel);
    EXPECT_EQ(space.folders(), (QStringList{QStringLiteral("plans")}));
    EXPECT_EQ(space.entries.back().trust, OpTrust::signedOp);
    EXPECT_EQ(s.heldCount(channel), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, channel.textRoom);
    // The ping is sealed with the voice key and carries the position after the write, 1 for the
    // first entry.
    const auto ping = stelvane::parseJson(*NetCrypto::open(channel.voiceKey, sent[0].second));
    EXPECT_EQ((*ping)["seq"], 1);

    // A space whose position ran ahead of the service's log starts over and retries.
    space.seq = 7;
    // The service holds 1 entry, so an append at 7 is out of place; after starting over, the retry
    // lands at 2.
    EXPECT_TRUE(waitFor(s._write(channel, FileOp::folder(QStringLiteral("more")))));
    EXPECT_EQ(space.seq, 2);
    EXPECT_EQ(space.folders(), (QStringList{QStringLiteral("plans"), QStringLiteral("more")}));

    // The drive is never pinged.
    const FilesChannel drive = Drive::channelOf(NetCrypto::randomBytes(32));
    s._ping(drive, 3);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(FilesStoreRelay, ANewerTrustedRosterIsLoggedFirst) {
    Roster fresh = Roster::fresh(channel.ownerKey, SpaceKind(SpaceKind::Files));
    KeysSigner *o = owner.get();
    // The owner signs it, since trust is checked against the channel's owner key; its version is
    // 1.
    Roster one = waitFor(fresh.next({}).signedBy(owner->id(), owner->publicKey(),
                                                 [o](QByteArray b) { return o->sign(std::move(b)); }));
    roster = filesRosterOf(one);
    auto &s = make();
    ASSERT_TRUE(s.trusted(channel));
    EXPECT_TRUE(waitFor(s._write(channel, FileOp::folder(QStringLiteral("x")))));
    const auto log = serviceLog();
    // One write leaves two entries. The roster comes first because the folder op names version 1
    // in g.rv, which a reader must know by then.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["t"], "roster");
    EXPECT_EQ(log[0]["g"]["rv"], 1);
    EXPECT_EQ(log[1]["t"], "dir");
    EXPECT_EQ(log[1]["g"]["rv"], 1);
    EXPECT_EQ(s.of(channel).list.rosterVersion, 1);
}

TEST_F(FilesStoreRelay, RosterTrustAndItsMemo) {
    Roster r = Roster::fresh(channel.ownerKey, SpaceKind(SpaceKind::Files));
    r.by = owner->id();
    r.key = channel.ownerKey;
    // The memo is static and may hold results from earlier tests, so its size is compared and not
    // expected to be 0.
    const int before = FilesStore::believedSize();
    // A signature must be 128 lowercase hex digits: 127 digits fail on length, 128 capitals on
    // case.
    r.sig = QString(127, QLatin1Char('a'));
    EXPECT_FALSE(FilesStore::_trustedFor(*filesRosterOf(r), channel.ownerKey));
    r.sig = QString(128, QLatin1Char('A'));
    EXPECT_FALSE(FilesStore::_trustedFor(*filesRosterOf(r), channel.ownerKey));
    EXPECT_EQ(FilesStore::believedSize(), before); // refused before any check
    for (int i = 0; i < 4097; ++i) {
        // Padding to 64 bytes gives 128 digits, so these pass the form check, and each number
        // makes another signature. Failed checks are remembered too, and 4097 is one more than
        // fits; a final size of 4096 shows that the memo makes room without emptying itself.
        r.sig = NetCrypto::hex(QByteArray::number(i).leftJustified(64, 'x'));
        EXPECT_FALSE(FilesStore::_trustedFor(*filesRosterOf(r), channel.ownerKey));
    }
    EXPECT_EQ(FilesStore::believedSize(), 4096);
}

TEST_F(FilesStoreRelay, OpensAndCloses) {
    auto &s = make();
    // Closing a channel nobody opened must not take the count below 0, or the later opens would
    // come out short.
    s.close(channel); // never opened
    waitFor(s.open(channel));
    waitFor(s.open(channel));
    FilesSpace &space = s.of(channel);
    EXPECT_EQ(space.opens, 2);
    EXPECT_EQ(timers, 1);
    s.close(channel);
    // opens goes 2, 1, 0: the timer stays while one user is left, and timer and pings go with the
    // last. The further close leaves it at 0.
    EXPECT_TRUE(space.timer);
    s.close(channel);
    EXPECT_FALSE(space.timer);
    EXPECT_FALSE(space.pings);
    s.close(channel);
    EXPECT_EQ(space.opens, 0);
}

TEST_F(FilesStoreRelay, WipeStopsSyncsAndForgetsTheirChoices) {
    auto o = ops();
    int stopped = 0;
    o.stopSyncs = [&stopped]() -> QCoro::Task<void> {
        ++stopped;
        co_return;
    };
    store = std::make_unique<StoreUnderTest>(o);
    EXPECT_TRUE(waitFor(store->_write(channel, FileOp::folder(QStringLiteral("a")))));
    const QString kept = store->of(channel)._file();
    // The copy may reach the disk only after the write returns. Without it the data folder might
    // not exist yet, and the check after the wipe would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(kept); }));
    for (const QString &folder : {o.cacheFolder, o.syncFolder}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/choice.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    waitFor(store->wipe());
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(store->spaces.empty());
    for (const QString &folder : {o.dataFolder, o.cacheFolder, o.syncFolder})
        EXPECT_FALSE(QDir(folder).exists()) << folder.toStdString();
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST_F(FilesStoreRelay, FileAndFolderOperations) {
    auto &s = make();
    FilesSpace &space = s.of(channel);
    auto logSize = [&] { return serviceLog().size(); };
    EXPECT_TRUE(waitFor(s.newFolder(channel, QStringLiteral("b"), QStringLiteral("a"))));
    SpaceFile f;
    f.id = QString(32, QLatin1Char('f'));
    f.name = QStringLiteral("doc.txt");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'n');
    f.folder = QStringLiteral("a/b");
    EXPECT_TRUE(waitFor(s._write(channel, FileOp::add(f))));
    const SpaceFile held = *space.list.files.find(f.id);
    const size_t before = logSize();
    // A name that stays the same or comes to nothing but dots is refused without an entry; a colon
    // is replaced, so a:b.txt becomes a_b.txt.
    EXPECT_FALSE(waitFor(s.renameFile(channel, held, QStringLiteral("doc.txt"))));
    EXPECT_FALSE(waitFor(s.renameFile(channel, held, QStringLiteral(" .. "))));
    EXPECT_EQ(logSize(), before);
    EXPECT_TRUE(waitFor(s.renameFile(channel, held, QStringLiteral("a:b.txt"))));
    EXPECT_EQ(space.list.files.find(f.id)->name, QStringLiteral("a_b.txt"));

    // Depth: under 7 names a folder may be made, under 8 not.
    EXPECT_TRUE(waitFor(s.newFolder(channel, QStringLiteral("7"), QStringLiteral("1/2/3/4/5/6"))));
    EXPECT_TRUE(waitFor(s.newFolder(channel, QStringLiteral("8"), QStringLiteral("1/2/3/4/5/6/7"))));
    EXPECT_FALSE(waitFor(s.newFolder(channel, QStringLiteral("9"), QStringLiteral("1/2/3/4/5/6/7/8"))));

    // A folder 2 deep reaching 3 below itself fits under a path 5 deep, not 6.
    EXPECT_TRUE(waitFor(s.newFolder(channel, QStringLiteral("z"), QStringLiteral("p/q/x/y"))));
    // The last argument is the folder's whole new path, not its new parent. p/q/x/y/z becomes
    // m/n/o/r/s/x/y/z, which is 5 + 3 = 8 deep; with t added it is 9.
    EXPECT_EQ(s.whyNotMoveFolder(channel, QStringLiteral("p/q"), QStringLiteral("m/n/o/r/s")), std::nullopt);
    EXPECT_EQ(s.whyNotMoveFolder(channel, QStringLiteral("p/q"), QStringLiteral("m/n/o/r/s/t")),
              QStringLiteral("Folders go at most 8 deep."));
    EXPECT_EQ(s.whyNotMoveFolder(channel, QStringLiteral("p/q"), QStringLiteral("p/q/x")),
              QStringLiteral("A folder can't go inside itself."));
    EXPECT_EQ(s.whyNotMoveFolder(channel, QStringLiteral("p/q"), QStringLiteral("a/b")),
              QStringLiteral("There's already a folder called b there."));
    EXPECT_EQ(s.whyNotMoveFolder(channel, QStringLiteral("gone"), std::nullopt),
              QStringLiteral("That folder isn't here any more."));
    EXPECT_FALSE(waitFor(s.moveFolder(channel, QStringLiteral("p/q"), QStringLiteral("p/q"))));

    // Removing a folder without its files dissolves it into its parent.
    EXPECT_TRUE(waitFor(s.removeFolder(channel, QStringLiteral("a/b"), false)));
    EXPECT_EQ(space.list.files.find(f.id)->folder, QStringLiteral("a"));
    const size_t beforeEmpty = logSize();
    EXPECT_TRUE(waitFor(s.newFolder(channel, QStringLiteral("empty"), std::nullopt)));
    // Here true asks for the files to go too. With none inside, the only entry is the rmdir, so
    // making and removing add 2.
    EXPECT_TRUE(waitFor(s.removeFolder(channel, QStringLiteral("empty"), true)));
    const auto log = serviceLog();
    EXPECT_EQ(log.size(), beforeEmpty + 2);
    EXPECT_EQ(log.back()["t"], "rmdir");
    EXPECT_FALSE(space.list.hasFolder(QStringLiteral("empty")));

    EXPECT_TRUE(waitFor(s.deleteFile(channel, *space.list.files.find(f.id))));
    EXPECT_FALSE(space.list.files.contains(f.id));
}

TEST_F(FilesStoreRelay, UnfinishedUploads) {
    auto &s = make();
    FilesSpace &space = s.of(channel);
    waitFor(space.refresh());
    const auto client = s.api(channel);
    const QString id = waitFor(client->newBlob(1000));
    // 100 of 1000 bytes leave the blob unfinished, and the next refresh brings it into the list.
    waitFor(client->put(id, 0, QByteArray(100, 'x')));
    waitFor(space.refresh());
    auto parts = s.unfinished(channel);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].id, id);
    EXPECT_EQ(s.unfinishedBy(channel, parts[0]), QStringLiteral("you"));
    // A transfer counts as this blob's when seed and blob match, which hides it from the
    // unfinished list; clearing transfers shows it again.
    auto mine = std::make_shared<Transfer>();
    mine->seed = channel.seed;
    mine->blob = id;
    s.transfers.push_back(mine);
    EXPECT_TRUE(s.unfinished(channel).empty()); // still on its way here
    s.transfers.clear();
    // Deleted behind the store's back, so parts[0] is out of date. The 404 counts as success,
    // since the blob is gone as wanted.
    waitFor(client->deleteBlob(id));
    EXPECT_TRUE(waitFor(s.removeUnfinished(channel, parts[0]))); // already gone: 404
    EXPECT_TRUE(s.unfinished(channel).empty());
}

} // namespace
} // namespace quorvel
