/*
 * Checks the files client at three depths. The address, record and hash tests need no server. The
 * FilesApiWire tests put a loopback server behind the client that keeps the requests and gives a
 * set answer, so the exact headers, the signed text and the reading of odd answers can be
 * compared. The FilesApiRelay tests run the relay's own file service in a temporary directory,
 * where the order of calls counts: ensure the space, make a blob, put its parts, mark it done,
 * then read it. Calls are coroutines run to their end by waitFor, or by filesErrorOf when they are
 * expected to fail.
 */
#include "quorvel_messaging/files/files_api.h"
#include "quorvel_relay/files/files.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

// Runs the task to its end and hands back the FilesError it threw, so a test can look at several
// of its fields. Another kind of exception passes through. A task that succeeds marks the test as
// failed and yields status 999, which none of the statuses compared here equals.
template <class T> FilesError filesErrorOf(QCoro::Task<T> task) {
    try {
        waitFor(std::move(task));
    } catch (const FilesError &e) {
        return e;
    }
    ADD_FAILURE() << "no FilesError";
    return FilesError(QString(), 999);
}

TEST(FilesApiAddress, BaseForAndPaths) {
    // The scheme maps ws to http and wss to https, spaces around the address go, and a last
    // segment "hub" gives way to "files". A path without "hub" is kept and "files" added, with
    // empty segments dropped: //a//b becomes /a/b/files.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral(" wss://relay.example:8443/hub "), QStringLiteral("https://relay.example:8443/files")},
        {QStringLiteral("ws://10.0.0.2:7787/"), QStringLiteral("http://10.0.0.2:7787/files")},
        {QStringLiteral("https://h/a/hub/"), QStringLiteral("https://h/a/files")},
        {QStringLiteral("ws://h//a//b"), QStringLiteral("http://h/a/b/files")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(FilesApi::baseFor(in).toString().toStdString(), out.toStdString()) << in.toStdString();
    // The base ends in a slash here, and the path must still have just one slash before the room.
    // Building a path sends nothing, so no token, signer or transport is given.
    FilesApi slash(QUrl(QStringLiteral("http://h/files/")), QStringLiteral("r"), {}, nullptr, nullptr);
    EXPECT_EQ(slash.pathOf(QStringLiteral("/log?after=5")), QByteArray("/files/r/log?after=5"));
}

TEST(FilesApiAddress, RecordsReadAndKeep) {
    // Loose input on purpose: seq 4.7 is cut to 4, a number as owner reads as no owner, and of the
    // three parts only "p" stays, because "q" lacks its other fields and 5 is no object.
    const Json j{{"seq", 4.7},
                 {"used", 10},
                 {"owner", 3},
                 {"cas", 1},
                 {"parts", {{{"id", "p"}, {"by", "b"}, {"z", 9}}, {{"id", "q"}}, 5}}};
    const FilesInfo info = FilesInfo::from(j);
    EXPECT_EQ(info.seq, 4);
    EXPECT_EQ(info.owner, QString());
    EXPECT_TRUE(info.cas);
    ASSERT_EQ(info.parts.size(), 1u);
    EXPECT_EQ(info.parts[0].size, 9);
    const Json kept = info.toJson();
    // Compared as text, so key order counts too. Numbers that were missing are written as 0, while
    // the empty owner is left out.
    EXPECT_EQ(kept.dump(), R"({"seq":4,"used":10,"quota":0,"maxFile":0,"files":0,"cas":1,"parts":[{"id":"p","by":"b","z":9,"h":0,"at":0}]})");
    EXPECT_EQ(FilesInfo::from(kept), info);
    // A cas of 1 switches the flag on, but not just any nonzero number does: 2 reads as false.
    EXPECT_FALSE(FilesInfo::from(Json{{"cas", 2}}).cas);
}

TEST(FilesApiAddress, LargeBodiesAreHashedAside) {
    // One byte under 262144 is hashed in place, so its task is ready as soon as it is returned.
    // From 262144 on the work goes to another thread; both ways must give the same hash.
    const QByteArray below(262143, 'x');
    const QByteArray at(262144, 'x');
    auto inPlace = FilesApi::bodySha(below);
    EXPECT_TRUE(inPlace.isReady());
    auto aside = FilesApi::bodySha(at);
    EXPECT_EQ(waitFor(std::move(inPlace)), NetCrypto::hex(NetCrypto::sha256(below)));
    EXPECT_EQ(waitFor(std::move(aside)), NetCrypto::hex(NetCrypto::sha256(at)));
    // Hashed off this thread: a body that takes a while is not done at once
    // (a quarter mebibyte alone may be done before it is asked).
    const QByteArray large(32 * 1024 * 1024, 'x');
    auto slow = FilesApi::bodySha(large);
    EXPECT_FALSE(slow.isReady());
    EXPECT_EQ(waitFor(std::move(slow)), NetCrypto::hex(NetCrypto::sha256(large)));
}

// A loopback server that keeps each request and answers what it is told.
class FilesApiWire : public ::testing::Test {
protected:
    // The request is stored before the answer goes out, so once a client call has returned, its
    // request is already in seen. Port 0 lets the system pick a free port, which api() then asks
    // for.
    void SetUp() override {
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) {
                             seen.push_back(x->request());
                             x->respond(next);
                         });
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    FilesApi api() {
        return FilesApi(QUrl(QStringLiteral("http://127.0.0.1:%1/files/").arg(server.port())), room, token, signer,
                        files_http_io::defaultFilesHttp());
    }

    stelvane::web::HttpServer server;
    std::vector<stelvane::web::HttpRequest> seen;
    // Stays the answer to every request until a test replaces it. The default "have" of 3 is what
    // put returns in the signing test.
    stelvane::web::HttpResponse next = stelvane::web::HttpResponse::json(200, R"({"have":3})");
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    QString room = QString(32, QLatin1Char('r'));
    QString token = QString(64, QLatin1Char('t'));
};

TEST_F(FilesApiWire, SignedRequestsCarryTheirSignatureAndLength) {
    auto f = api();
    waitFor(f.done(QStringLiteral("b1")));
    ASSERT_EQ(seen.size(), 1u);
    const auto &done = seen[0];
    EXPECT_EQ(done.method, "POST");
    EXPECT_EQ(done.target, "/files/" + room.toUtf8() + "/blobs/b1/done");
    // A POST without a body must still state its length as 0.
    EXPECT_EQ(done.header("content-length"), "0");
    EXPECT_EQ(done.header("authorization"), "Quorvel " + token.toUtf8());
    EXPECT_FALSE(done.headers.has("x-quorvel-body-sha256"));
    // The signed text has five lines: scheme, method, target with its query, time, and body hash.
    // An empty body sends no hash header, yet the hash of zero bytes is still part of the signed
    // text. The time comes from the request's own header, since the client chose it.
    const QByteArray words = "quorvel-files v1\nPOST\n" + done.target + '\n' + done.header("x-quorvel-time") + '\n' +
                             NetCrypto::hex(NetCrypto::sha256({})).toUtf8();
    EXPECT_EQ(QByteArray::fromBase64(done.header("x-quorvel-key")), signer->publicKey());
    EXPECT_TRUE(NetCrypto::verify(signer->publicKey(), words, QByteArray::fromBase64(done.header("x-quorvel-sig"))));

    // The result is the "have" the server answered, not a sum made by the client: offset 7 plus 3
    // bytes would be 10, but 3 comes back.
    EXPECT_EQ(waitFor(f.put(QStringLiteral("b1"), 7, "abc")), 3);
    const auto &put = seen[1];
    EXPECT_EQ(put.target, "/files/" + room.toUtf8() + "/blobs/b1?offset=7");
    EXPECT_EQ(put.body, "abc");
    EXPECT_EQ(put.header("x-quorvel-body-sha256"), NetCrypto::hex(NetCrypto::sha256("abc")).toUtf8());
    EXPECT_EQ(put.header("x-quorvel-body-length"), "3");
    // The offset is part of the target and so is covered by the signature, as is the body through
    // its hash.
    const QByteArray putWords = "quorvel-files v1\nPUT\n" + put.target + '\n' + put.header("x-quorvel-time") + '\n' +
                                put.header("x-quorvel-body-sha256");
    EXPECT_TRUE(NetCrypto::verify(signer->publicKey(), putWords, QByteArray::fromBase64(put.header("x-quorvel-sig"))));

    // A plain read of the space's info goes out unsigned and without a length.
    waitFor(f.info());
    EXPECT_FALSE(seen[2].headers.has("x-quorvel-sig"));
    EXPECT_FALSE(seen[2].headers.has("content-length"));
}

TEST_F(FilesApiWire, ErrorAnswersBecomeFilesErrors) {
    auto f = api();
    // The body is not JSON with an "err" text, so the message is built from the status alone.
    next = stelvane::web::HttpResponse::text(413, QStringLiteral("too big"));
    FilesError big = filesErrorOf(f.info());
    EXPECT_EQ(big.status(), 413);
    EXPECT_EQ(big.text().toStdString(), "The files server said 413.");
    next = stelvane::web::HttpResponse::json(404, R"({"err":"No such space."})");
    EXPECT_EQ(filesErrorOf(f.info()).text().toStdString(), "No such space.");
    // A conflict also carries numbers the caller can go on with. A fraction is cut as in
    // FilesInfo: 5.5 becomes 5.
    next = stelvane::web::HttpResponse::json(409, R"({"err":"moved","seq":12,"have":5.5})");
    const FilesError moved = filesErrorOf(f.append("x", 3));
    EXPECT_EQ(moved.seq(), 12);
    EXPECT_EQ(moved.have(), 5);
    // A 200 whose content has the wrong shape is an error as well. Its status is 0, not 200, so
    // callers can't mistake it for an answer of the server's choosing.
    next = stelvane::web::HttpResponse::json(200, R"({"seq":"1"})");
    EXPECT_EQ(filesErrorOf(f.append("x", 3)).status(), 0);
    // Each op must be an object; a bare number spoils the whole page.
    next = stelvane::web::HttpResponse::json(200, R"({"ops":[1]})");
    EXPECT_EQ(filesErrorOf(f.log(0)).status(), 0);
    // Only a true boolean means there is more, so 1 reads as false, and the page itself is still
    // good.
    next = stelvane::web::HttpResponse::json(200, R"({"ops":[{"s":1}],"more":1})");
    const auto page = waitFor(f.log(0));
    EXPECT_FALSE(page.more);
    EXPECT_EQ(page.ops.size(), 1u);
    EXPECT_EQ(seen.back().target, "/files/" + room.toUtf8() + "/log?after=0");
}

TEST_F(FilesApiWire, ReadsDropWhatAWholeAnswerSendsBeforeTheRange) {
    auto f = api();
    // The pattern repeats every 251 bytes, so a read from the wrong place shows: byte 1000 is 247,
    // while byte 0 is 0.
    QByteArray blob(2000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i % 251);
    // Status 200 means the range was ignored and all 2000 bytes came. The client has to drop the
    // first 1000 itself and return bytes 1000 to 1999.
    next = stelvane::web::HttpResponse::json(200, {});
    next.body = blob;
    EXPECT_EQ(waitFor(f.read(QStringLiteral("b"), 1000, 1999)), blob.mid(1000));
    EXPECT_EQ(seen.back().header("range"), "bytes=1000-1999");
    // With 206 the body is already the range. Nothing may be dropped, or these 10 bytes would be
    // lost.
    next.status = 206;
    next.body = blob.left(10);
    EXPECT_EQ(waitFor(f.read(QStringLiteral("b"), 1000, 1009)), blob.left(10));
    next = stelvane::web::HttpResponse::json(416, R"({"err":"Out of range."})");
    EXPECT_EQ(filesErrorOf(f.read(QStringLiteral("b"), 1000, 1009)).text().toStdString(), "Out of range.");
}

TEST(FilesApiTransport, AnUnreachableServerIsStatusZero) {
    // Borrows a free port from the system and closes it again, so that the connection to it is
    // refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    FilesApi f(QUrl(QStringLiteral("http://127.0.0.1:%1/files").arg(port)), QString(32, QLatin1Char('r')), {},
               nullptr, files_http_io::defaultFilesHttp());
    const FilesError e = filesErrorOf(f.info());
    EXPECT_EQ(e.status(), 0);
    EXPECT_TRUE(e.text().startsWith(QStringLiteral("Can't reach the files server ("))) << e.text().toStdString();
    // Closing idle connections does not end the client's use: the next call still runs and fails
    // in the same way.
    f.closeIdle();
    EXPECT_EQ(filesErrorOf(f.info()).status(), 0);
    EXPECT_EQ(files_http_io::offline(QStringLiteral("x"), true).text().toStdString(), "The files server didn't answer.");
}

// The project's relay file service on loopback.
class FilesApiRelay : public ::testing::Test {
protected:
    // The service is started and attached before the server listens, so no request can reach it
    // half set up.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        files = std::make_unique<relay::Files>(relay::FilesConfig{}, dir.filePath(QStringLiteral("files")), nullptr);
        waitFor(files->start());
        files->serveOn(&server);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    void TearDown() override { files->stop(); }
    FilesApi api() {
        return FilesApi(FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port())), room, token,
                        signer, files_http_io::defaultFilesHttp());
    }

    // Declared first, so it is destroyed last, after the server and the service that keeps its
    // data in it.
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::unique_ptr<relay::Files> files;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    QString room = QStringLiteral("0123456789abcdef0123456789abcdef");
    QString token = QString(64, QLatin1Char('a'));
};

TEST_F(FilesApiRelay, SpaceBlobAndLogRoundTrip) {
    auto f = api();
    const QString ownerKey = NetCrypto::hex(signer->publicKey());
    // A space does not exist until ensure has made it, so asking for it first gives 404.
    EXPECT_EQ(filesErrorOf(f.info()).status(), 404);
    waitFor(f.ensure(std::nullopt, ownerKey));
    const FilesInfo info = waitFor(f.info());
    EXPECT_EQ(info.seq, 0);
    EXPECT_EQ(info.owner, ownerKey);

    // Longer than 262144 bytes, so that it goes up in two parts, of 262144 and 37856 bytes. The
    // pattern lets a misplaced part show.
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7) % 256);
    const QString id = waitFor(f.newBlob(bytes.size()));
    // Each put returns how many bytes the server now holds, and that count is the offset of the
    // next part.
    EXPECT_EQ(waitFor(f.put(id, 0, bytes.left(262144))), 262144);
    const auto half = waitFor(f.state(id));
    EXPECT_FALSE(half.done);
    EXPECT_EQ(half.have, 262144);
    EXPECT_EQ(half.size, 300000);
    EXPECT_EQ(waitFor(f.put(id, 262144, bytes.mid(262144))), 300000);
    waitFor(f.done(id));
    EXPECT_TRUE(waitFor(f.state(id)).done);
    // Both ends of a range are inclusive: 1000 to 299999 is 299000 bytes, and 0 to 9 is 10.
    EXPECT_EQ(waitFor(f.read(id, 1000, 299999)), bytes.mid(1000));
    EXPECT_EQ(waitFor(f.read(id, 0, 9)), bytes.left(10));

    // The second argument is the last position the writer knows. The first append expects 0 and
    // lands at 1. The second still expects 0, so it is refused with 409 and told the current
    // position 1.
    EXPECT_EQ(waitFor(f.append("sealed-one", 0)), 1);
    const FilesError moved = filesErrorOf(f.append("sealed-two", 0));
    EXPECT_EQ(moved.status(), 409);
    EXPECT_EQ(moved.seq(), 1);
    const auto page = waitFor(f.log(0));
    ASSERT_EQ(page.ops.size(), 1u);
    EXPECT_EQ(page.ops[0]["s"], 1);
    EXPECT_EQ(page.ops[0]["o"], QByteArray("sealed-one").toBase64().toStdString());
    EXPECT_EQ(stelvane::jsonText(page.ops[0], "by"), signer->id());

    waitFor(f.deleteBlob(id));
    EXPECT_EQ(filesErrorOf(f.read(id, 0, 9)).status(), 404);
}

TEST_F(FilesApiRelay, AlikeRequestsInOneMillisecondAreNotTakenForReplays) {
    // Made before the first request, so both are stamped with the same time. Method, target and
    // body match too, and the second must still be accepted.
    stelvane::FakeClock still(1'767'225'600'000LL); // time stands: both requests fall in one millisecond
    auto f = api();
    const QString ownerKey = NetCrypto::hex(signer->publicKey());
    waitFor(f.ensure(std::nullopt, ownerKey));
    EXPECT_NO_THROW(waitFor(f.ensure(std::nullopt, ownerKey)));
}

} // namespace
} // namespace quorvel
