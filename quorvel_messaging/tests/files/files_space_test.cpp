/*
 * Runs a FilesSpace against a real relay::Files on a local port and checks how it reads the log,
 * keeps a copy on disk and copes with errors, missing keys and pings. Entries get into the log
 * through appendOps, which uses clients of its own; a refresh then reads them into the space,
 * whose public fields the tests look at. SpaceHostFake plays the space's host and counts what is
 * asked of it, so apiCalls tells how many refreshes really started. ScriptedFilesHttp is shared by
 * the fixture's clients, so a hook set in a test also sees the requests of appendOps.
 */
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_space.h"
#include "quorvel_relay/files/files.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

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

// Real HTTP, with a hook that can answer a request in the service's place.
class ScriptedFilesHttp : public FilesHttp {
public:
    // Returning nullopt lets the request go on to the service; an answer ends it here, so the
    // service never sees it and rewrite isn't called.
    std::function<std::optional<FilesAnswer>(const QByteArray &method, const QUrl &url)> intercept;
    std::function<void(FilesAnswer &, const QUrl &)> rewrite;
    QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                  std::optional<QByteArray> body) override {
        if (intercept)
            if (auto answer = intercept(method, address))
                co_return *answer;
        auto sending = _io.send(method, address, headers, body);
        FilesAnswer answer = co_await std::move(sending);
        if (rewrite)
            rewrite(answer, address);
        co_return answer;
    }
    void close() override {}

private:
    IoFilesHttp _io;
};

class SpaceHostFake : public FilesSpaceHost {
public:
    std::shared_ptr<FilesApi> client;
    bool connected = true;
    bool keyMissing = false;
    int apiCalls = 0;
    int asideCalls = 0;
    int missingTold = 0;
    int movedCalls = 0;
    std::function<void()> keyTaken;
    std::function<void(QByteArray)> heard;
    QString folder;

    std::shared_ptr<FilesApi> api(const FilesChannel &) override {
        ++apiCalls;
        return connected ? client : nullptr;
    }
    std::shared_ptr<const FilesRules> rulesOf(const FilesChannel &) override {
        return std::make_shared<OwnerRules>(std::nullopt);
    }
    std::shared_ptr<const FilesRoster> trusted(const FilesChannel &) override { return nullptr; }
    std::optional<LoggedRoster> logged(const FilesChannel &, const Json &, const std::optional<LoggedRoster> &) override {
        return std::nullopt;
    }
    std::optional<Json> statement(const FilesRoster &) override { return std::nullopt; }
    std::optional<QString> circleHash(const FilesChannel &) override { return std::nullopt; }
    // Opened's second value tells a missing key from an entry that simply doesn't open: the first
    // gives no op and true, the second no op and false. Only ops whose t is "locked" are held back
    // by keyMissing, so the entries before one still open.
    Opened openEntry(const FilesChannel &, const QByteArray &key, const QByteArray &sealed) override {
        auto op = FileOp::open(key, sealed);
        if (op && keyMissing && stelvane::jsonText(*op, "t") == QStringLiteral("locked"))
            return Opened{std::nullopt, true};
        return Opened{op, false};
    }
    QCoro::Task<std::vector<LoggedOp>> checkAside(std::vector<LoggedOp> entries, QString room) override {
        // The base class does the real checking; this override only adds the count.
        ++asideCalls;
        auto base = FilesSpaceHost::checkAside(std::move(entries), std::move(room));
        co_return co_await std::move(base);
    }
    std::shared_ptr<void> awaitKey(const FilesChannel &, std::function<void()> taken) override {
        ++missingTold;
        if (taken)
            keyTaken = std::move(taken);
        return std::make_shared<int>(0);
    }
    std::shared_ptr<void> roomMessages(const QString &, std::function<void(QByteArray)> payload) override {
        heard = std::move(payload);
        return std::make_shared<int>(0);
    }
    void moved() override { ++movedCalls; }
    QString dataFolder() const override { return folder; }
};

class FilesSpaceRelay : public ::testing::Test {
protected:
    // The order counts: the port is known only after listen, and the room and token come from the
    // seed, so makeApi has to be last. Listening on port 0 lets the system pick a free port, which
    // keeps parallel runs from clashing.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        files = std::make_unique<relay::Files>(relay::FilesConfig{}, dir.filePath(QStringLiteral("relay")), nullptr);
        waitFor(files->start());
        files->serveOn(&server);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        channel.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        channel.ownerKey = NetCrypto::hex(signer->publicKey());
        channel.textRoom = QString(32, QLatin1Char('7'));
        channel.voiceKey = NetCrypto::randomBytes(32);
        host.folder = dir.filePath(QStringLiteral("data"));
        host.client = makeApi();
    }
    void TearDown() override { files->stop(); }

    std::shared_ptr<FilesApi> makeApi() {
        return std::make_shared<FilesApi>(QUrl(QStringLiteral("http://127.0.0.1:%1/files").arg(server.port())),
                                          FileSeal::filesRoom(channel.seed), FileSeal::filesToken(channel.seed),
                                          signer, http);
    }
    // Appends plain folder ops named d<position> (or the given op).
    void appendOps(int count, std::optional<Json> op = std::nullopt) {
        auto api = makeApi();
        waitFor(api->ensure(std::nullopt, channel.ownerKey));
        for (int i = 0; i < count; ++i) {
            // Append names the position it builds on, so it is read anew for each entry. With 3
            // entries in the log, at is 3 and the next folder is d4, the same number as the
            // entry's place.
            const qint64 at = waitFor(api->info()).seq;
            const Json next = op ? *op : FileOp::folder(QStringLiteral("d%1").arg(at + 1));
            waitFor(api->append(FileOp::seal(FileSeal::filesKey(channel.seed), next), at));
        }
    }

    // Members are destroyed in reverse order, so the folder is removed last, after the relay that
    // keeps its data in it.
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::unique_ptr<relay::Files> files;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<ScriptedFilesHttp> http = std::make_shared<ScriptedFilesHttp>();
    FilesChannel channel;
    SpaceHostFake host;
};

TEST_F(FilesSpaceRelay, RefreshesJoinAndTheKeptCopyLoads) {
    appendOps(3);
    FilesSpace space(channel, &host);
    // Both tasks are made before either is waited for, so the second call finds the first still
    // running.
    auto first = space.refresh();
    auto second = space.refresh();
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ(host.apiCalls, 1); // the second call joined the first
    EXPECT_EQ(space.seq, 3);
    EXPECT_FALSE(space.busy);
    EXPECT_FALSE(space.error);
    EXPECT_EQ(space.folders(), (QStringList{QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")}));
    EXPECT_EQ(space.entries[0].by, signer->id());
    ASSERT_TRUE(space.entries[0].shortHash);
    EXPECT_EQ(space.entries[0].shortHash->size(), 32);
    waitFor(space.refresh());
    EXPECT_EQ(host.apiCalls, 2); // a call after completion starts anew

    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(space._file()); }));
    FilesSpace again(channel, &host);
    again._load();
    EXPECT_TRUE(again.loaded);
    EXPECT_EQ(again.seq, 3);
    EXPECT_EQ(again.folders(), space.folders());
    EXPECT_EQ(again.info, space.info);
}

// Without a client, only a space that has nothing to show reports an error; one with a kept copy
// shows that and just counts as offline.
TEST_F(FilesSpaceRelay, WithoutARelay) {
    host.connected = false;
    FilesSpace fresh(channel, &host);
    waitFor(fresh.refresh());
    ASSERT_TRUE(fresh.error);
    EXPECT_EQ(fresh.error->text().toStdString(), "Not connected to the relay yet.");
    EXPECT_TRUE(fresh.offline);

    const QString path = fresh._file();
    ASSERT_TRUE(stelvane::durable::ensureDir(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(stelvane::durable::writeAtomic(
        path, stelvane::dumpJson(Json{{"seq", 1},
                                      {"log", {{{"s", 1}, {"by", "b"}, {"op", FileOp::folder(QStringLiteral("x"))}}}}})));
    FilesSpace kept(channel, &host);
    kept._load();
    kept.error = FilesError(QStringLiteral("old"), 500);
    waitFor(kept.refresh());
    EXPECT_FALSE(kept.error);
    EXPECT_TRUE(kept.offline);
    EXPECT_EQ(kept.folders(), (QStringList{QStringLiteral("x")}));
}

// A 404 for the log makes the space ensure itself and read once more; a second 404 in the same
// refresh is reported.
TEST_F(FilesSpaceRelay, ANotFoundIsEnsuredAgainOnce) {
    appendOps(1);
    int refusals = 1;
    http->intercept = [&](const QByteArray &method, const QUrl &url) -> std::optional<FilesAnswer> {
        if (method != "GET" || !url.path().endsWith(QStringLiteral("/log")) || refusals == 0)
            return std::nullopt;
        --refusals;
        return FilesAnswer{404, {}, R"({"err":"No such space."})"};
    };
    FilesSpace space(channel, &host);
    waitFor(space.refresh());
    EXPECT_FALSE(space.error);
    EXPECT_EQ(space.seq, 1);

    appendOps(1);
    // With 2 refusals the retry fails as well, so the space stays at 1 though the service holds 2
    // entries.
    refusals = 2;
    waitFor(space.refresh());
    ASSERT_TRUE(space.error);
    EXPECT_EQ(space.error->status(), 404);
    EXPECT_EQ(space.error->text().toStdString(), "No such space.");
    EXPECT_EQ(space.seq, 1);
}

TEST_F(FilesSpaceRelay, AFailureAfterTheLogKeepsPositionAndEntriesTogether) {
    appendOps(2);
    bool failInfo = true;
    http->intercept = [&](const QByteArray &method, const QUrl &url) -> std::optional<FilesAnswer> {
        if (failInfo && method == "GET" && url.path().endsWith(FileSeal::filesRoom(channel.seed)))
            return FilesAnswer{503, {}, R"({"err":"Busy."})"};
        return std::nullopt;
    };
    FilesSpace space(channel, &host);
    space.ensured = true; // so that the first GET of the room is the one after the log
    space.ensuredVersion = 0;
    waitFor(space.refresh());
    ASSERT_TRUE(space.error);
    // Whether the space kept both entries or none is left open; a position without its entries
    // would make the next refresh skip them for good.
    EXPECT_EQ(static_cast<qint64>(space.entries.size()), space.seq);
    failInfo = false;
    waitFor(space.refresh());
    EXPECT_FALSE(space.error);
    EXPECT_EQ(space.seq, 2);
    EXPECT_EQ(space.folders(), (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
}

TEST_F(FilesSpaceRelay, AShorterServiceLogStartsOver) {
    appendOps(3);
    FilesSpace space(channel, &host);
    // Position 7 lies past the service's 3 entries, so what is held can't belong to this log. The
    // blank entry must go too: kept, it would make 4 entries with itself at the front.
    space.seq = 7;
    space.entries.push_back(LoggedOp{});
    waitFor(space.refresh());
    EXPECT_EQ(space.seq, 3);
    EXPECT_EQ(space.entries.size(), 3u);
    EXPECT_EQ(space.entries.front().seq, 1);
}

TEST_F(FilesSpaceRelay, AMissingKeyHoldsTheReadAtTheLastOpenedEntry) {
    appendOps(2);
    appendOps(1, Json{{"t", "locked"}});
    host.keyMissing = true;
    FilesSpace space(channel, &host);
    waitFor(space.refresh());
    // The position stops before the locked entry, so that a later read asks for it again; moving
    // past would lose it.
    EXPECT_EQ(space.seq, 2);
    EXPECT_TRUE(space.keyWait);
    EXPECT_EQ(host.missingTold, 1);
    ASSERT_TRUE(host.keyTaken);
    waitFor(space.refresh());
    EXPECT_EQ(host.missingTold, 2); // told every time
    host.keyMissing = false;
    const int before = host.apiCalls;
    host.keyTaken();
    // The callback starts the refresh itself and returns no task, so the test watches seq and busy
    // instead.
    ASSERT_TRUE(pumpUntil([&] { return space.seq == 3 && !space.busy; }));
    EXPECT_EQ(host.apiCalls, before + 1);
    EXPECT_FALSE(space.keyWait);
}

TEST_F(FilesSpaceRelay, PingsRefreshOnlyPastThePositionRead) {
    appendOps(5);
    FilesSpace space(channel, &host);
    waitFor(space.refresh());
    space._listen();
    ASSERT_TRUE(host.heard);
    const QByteArray key = channel.voiceKey;
    auto ping = [&](const Json &body) { host.heard(NetCrypto::seal(key, stelvane::dumpJson(body))); };
    const int before = host.apiCalls;
    // The space has read up to 5, so a ping for 5 brings nothing new. Another type is ignored even
    // with a higher seq, and so is a payload that won't open with the voice key.
    ping(Json{{"t", "files"}, {"seq", 5}});
    ping(Json{{"t", "chat"}, {"seq", 9}});
    host.heard("not sealed");
    EXPECT_EQ(host.apiCalls, before);
    ping(Json{{"t", "files"}, {"seq", 6}});
    EXPECT_EQ(host.apiCalls, before + 1);
    // Must finish first, since a ping during a refresh would join it and leave the count as it
    // was.
    ASSERT_TRUE(pumpUntil([&] { return !space.busy; }));
    ping(Json{{"t", "files"}});
    EXPECT_EQ(host.apiCalls, before + 2);
    ASSERT_TRUE(pumpUntil([&] { return !space.busy; }));
}

TEST_F(FilesSpaceRelay, NineNewEntriesAreCheckedAsideAndCasSetsTheMarkOnce) {
    appendOps(8);
    // Adds cas to the service's real answers about the room, which makes the space take the log's
    // length at that moment as its mark.
    http->rewrite = [&](FilesAnswer &answer, const QUrl &url) {
        if (url.path().endsWith(FileSeal::filesRoom(channel.seed)) && answer.status == 200) {
            Json j = *stelvane::parseJson(answer.body);
            j["cas"] = 1;
            answer.body = stelvane::dumpJson(j);
        }
    };
    FilesSpace space(channel, &host);
    waitFor(space.refresh());
    EXPECT_EQ(host.asideCalls, 0);
    EXPECT_EQ(space.strictAfter, 8);
    // The first 8 entries were checked in place; 9 more in one read go through checkAside in a
    // single call, and 8 + 9 gives 17. The mark stays at 8 although cas is seen again.
    appendOps(9);
    waitFor(space.refresh());
    EXPECT_EQ(host.asideCalls, 1);
    EXPECT_EQ(space.seq, 17);
    EXPECT_EQ(space.strictAfter, 8);
}

TEST_F(FilesSpaceRelay, KeptEntriesWithoutAMarkAreCheckedOnLoad) {
    FilesSpace space(channel, &host);
    KeysSigner *s = signer.get();
    const Json op = waitFor(FileOp::sign(FileOp::folder(QStringLiteral("a")), 0, {}, signer->publicKey(), 0,
                                         [s](QByteArray b) { return s->sign(std::move(b)); }, space.room()));
    const QString path = space._file();
    ASSERT_TRUE(stelvane::durable::ensureDir(QFileInfo(path).absolutePath()));
    // The entry carries no trust mark, so signedOp below can only come from checking the signature
    // while loading.
    ASSERT_TRUE(stelvane::durable::writeAtomic(
        path, stelvane::dumpJson(Json{{"seq", 1}, {"log", {{{"s", 1}, {"by", stelvane::toStd(signer->id())}, {"op", op}}}}})));
    space._load();
    ASSERT_EQ(space.entries.size(), 1u);
    EXPECT_EQ(space.entries[0].trust, OpTrust::signedOp);
    EXPECT_EQ(space.folders(), (QStringList{QStringLiteral("a")}));

    // This entry has text in at and no op. The copy is refused as a whole: seq stays 0 and isn't
    // taken as 4, which would leave a position without its entries.
    ASSERT_TRUE(stelvane::durable::writeAtomic(path, R"({"seq":4,"log":[{"s":1,"by":"b","at":"x"}]})"));
    FilesSpace broken(channel, &host);
    broken._load();
    EXPECT_FALSE(broken.loaded);
    EXPECT_EQ(broken.seq, 0);
}

} // namespace
} // namespace quorvel
