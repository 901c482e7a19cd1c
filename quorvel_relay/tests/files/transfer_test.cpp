/*
 * Uploads files to the relay in pieces and downloads them again, comparing the answers with what
 * lies on disk and what the service holds in memory. An upload adds a file, puts pieces at the
 * offset it has reached, and then posts to its done target, after which it can be fetched.
 * FilesTransfer starts from an empty space and builds files through these requests, while
 * FilesDownloads writes finished files and their record to disk before the service starts. Time
 * limits follow the test's clock, but the work they set off needs the event loop turned, so tests
 * advance the clock first and then wait on a condition.
 */
#include "quorvel_relay/tests/files/files_fixture.h"

#include "quorvel_relay/sha256.h"

#include "stelvane_base/file_faults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace quorvel::relay::testing {
namespace {

// A client of its own over one connection, to send a request in parts.
struct PieceByHand {
    explicit PieceByHand(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        // flush hands over what the system takes now; the remainder goes out as the event loop
        // turns.
        socket.flush();
    }
    // A whole answer came: its head and the JSON body it announced.
    bool answered()
    {
        // Each call drains the socket into got, so this is meant to be polled. status() and body()
        // read only got and mean something once this has returned true.
        got += socket.readAll();
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // The name and its colon are 15 characters, hence the +15. Lower-casing is only for the
        // search and keeps positions the same. An answer without the header counts as having no
        // body.
        const qsizetype at = got.toLower().indexOf("content-length:");
        const qint64 length = at < 0 ? 0 : got.mid(at + 15, got.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        return got.size() >= end + 4 + length;
    }
    // "HTTP/1.1 " is nine characters long, so the status code is the next three.
    QByteArray status() const { return got.mid(9, 3); }
    QByteArray body() const { return got.mid(got.indexOf("\r\n\r\n") + 4); }

    QTcpSocket socket;
    QByteArray got;
};

// Draws one byte at a time, so any length works; randomBlock is for the megabytes where that is
// slow.
QByteArray randomBytes(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// Fills whole 32-bit words, so n must be a multiple of 4: with n = 10 only 8 bytes would be filled
// and the last 2 left uninitialised.
QByteArray randomBlock(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(out.data()), n / 4);
    return out;
}

// Progress of an upload shows in three places that may differ: the part file's length
// (partLength), the record on disk (recordedHave), and the service's own count in memory (have). A
// piece under way moves the first, an accepted piece the count in memory, and a sync the record.
class FilesTransfer : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        startFiles();
        ASSERT_EQ(makeSpace(alice), 201);
    }

    QByteArray fileTarget(const QString &id) const { return spacePath() + "/blobs/" + id.toLatin1(); }

    qint64 partLength(const QString &id) const
    {
        // QFileInfo gives size 0 for a file that does not exist, so 0 means either an empty part
        // file or none.
        return QFileInfo(root() + '/' + spaceId + "/blobs/" + id + ".part").size();
    }

    // What the space's record on disk says its first file holds.
    qint64 recordedHave() const
    {
        // -1 stands for no readable record, no files in it, or no "h" on the first one, which
        // keeps those apart from a recorded 0. Only the first file is looked at, so this suits
        // tests that add a single file.
        const auto meta = stelvane::parseJson(readFile(spaceId + "/meta.json"));
        if (!meta || !(*meta)["blobs"].is_array() || (*meta)["blobs"].empty())
            return -1;
        return (*meta)["blobs"][0].value("h", qint64(-1));
    }

    // Turns the loop until the condition holds, for at most 10 s.
    template <typename Pred> static bool soon(Pred pred)
    {
        // This timer runs on real time, not on the test's clock, so a condition that depends on
        // the latter needs clock.advance before the call. The condition is asked again after the
        // last turn, and its answer is returned for the caller to check or ignore.
        QElapsedTimer since;
        since.start();
        while (!pred() && since.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pred();
    }
};

// Finished files of any size, written as a record before start.
class FilesDownloads : public FilesTest {
protected:
    void SetUp() override
    {
        // The order matters: the fixture comes first, then the files and the record that names
        // them, and the service last, so that it finds them all when it starts.
        FilesTest::SetUp();
        QByteArray blobs;
        for (const auto &[id, bytes] : kept) {
            if (!blobs.isEmpty())
                blobs += ',';
            // "z" and "h" both carry the full size and "done" is 1, which makes the file a
            // finished one with nothing left to upload.
            blobs += "{\"id\":\"" + id.toLatin1() + "\",\"by\":\"x\",\"z\":" + QByteArray::number(bytes.size())
                   + ",\"h\":" + QByteArray::number(bytes.size()) + ",\"done\":1,\"at\":1}";
            writeFile(spaceId + "/blobs/" + id, bytes);
        }
        // A placed file of three chunks: the first two kept here, the last
        // elsewhere only.
        QByteArray pl;
        // Chunks are filled with 'p', 'q' and 'r', so a served byte tells which chunk it came
        // from. Each is stored under the hex SHA-256 of its bytes. The third names only "far" as
        // its place and gets no file here.
        for (int i = 0; i < 3; ++i) {
            const QByteArray chunk(i < 2 ? 1'048'576 : 10, char('p' + i));
            const QString hash = hexSha256(chunk);
            if (i < 2)
                writeFile(spaceId + "/chunks/" + hash, chunk);
            pl += QByteArray(i ? "," : "") + "{\"h\":\"" + hash.toLatin1() + "\",\"r\":[\"" + (i < 2 ? "" : "far")
                + "\"]}";
        }
        // 2,097,162 is two chunks of 1,048,576 and one of 10. It is written out by hand, so it has
        // to change along with the chunk sizes above.
        blobs += ",{\"id\":\"" + placed.toLatin1() + "\",\"by\":\"x\",\"z\":2097162,\"h\":2097162,\"done\":1,\"at\":1,"
                 "\"pl\":["
               + pl + "]}";
        writeMeta(spaceId, "{\"v\":1,\"h\":\"" + tokenHash.toLatin1()
                               + "\",\"o\":\"\",\"by\":\"x\",\"c\":1,\"d\":\"2026-01-01\",\"seq\":0,\"cr\":\"c\","
                                 "\"blobs\":["
                               + blobs + "]}");
        startFiles();
    }

    stelvane::web::HttpResponse get(const QString &id, const QByteArray &range = {}, const QByteArray &method = "GET")
    {
        FilesSend s{method, spacePath() + "/blobs/" + id.toLatin1()};
        // A null range sends no header at all, while an empty but non-null one would send an empty
        // header.
        if (!range.isNull())
            s.headers << qMakePair(QByteArray("range"), range);
        return send(s);
    }

    const QString four = QStringLiteral("40000000000000000000000000000000");
    const QString one = QStringLiteral("10000000000000000000000000000000");
    const QString empty = QStringLiteral("00000000000000000000000000000000");
    const QString placed = QStringLiteral("c0000000000000000000000000000000");
    const QString large = QStringLiteral("60000000000000000000000000000000");
    // 6 MiB and 4 bytes: a multiple of 4, as randomBlock needs, and not a whole number of MiB.
    const QByteArray largeBytes = randomBlock(6 * 1024 * 1024 + 4);
    // Built from the members above, so it must stay declared after them: members are initialised
    // in the order of their declaration.
    const std::vector<std::pair<QString, QByteArray>> kept = {
        {four, "abcd"}, {one, "z"}, {empty, ""}, {large, largeBytes}};
};

TEST_F(FilesTransfer, PiecesContinueWhereTheFileHasGot)
{
    const QString id = addFile(alice, 20);
    const QByteArray target = fileTarget(id);
    // A missing offset, one ahead of the file and one that is no number get the same refusal,
    // which tells the client where to go on from.
    for (const QByteArray &query : {QByteArray(""), QByteArray("?offset=3"), QByteArray("?offset=x")}) {
        FilesSend s{"PUT", target + query, "abc", &alice, {}, ++shift};
        // The hash is right for the body, which leaves the offset as the only reason to refuse.
        s.headers << qMakePair(QByteArray("x-quorvel-body-sha256"), hexSha256("abc").toLatin1());
        const auto r = send(s);
        EXPECT_EQ(r.status, 409) << query.toStdString();
        EXPECT_EQ(r.body, "{\"err\":\"Send from where it has got to.\",\"have\":0}");
    }
    EXPECT_EQ(putPiece(alice, id, 0, "0123456789").body, "{\"have\":10}");
    EXPECT_EQ(putPiece(alice, id, 10, "0123456789").body, "{\"have\":20}");
    EXPECT_EQ(readFile(spaceId + "/blobs/" + id + ".part"), "01234567890123456789");
    // The record claims the pieces once they are synced, a moment after the last.
    EXPECT_EQ(recordedHave(), 0);
    // Advancing the clock makes the idle sync due; the loop then has to turn before the record
    // changes, hence the wait.
    clock.advance(Files::kSyncIdleMs);
    EXPECT_TRUE(soon([&] { return recordedHave() == 20; }));
    EXPECT_EQ(send({"POST", target + "/done", {}, &alice, {}, ++shift}).status, 200);
    // Offset 20 is just where the file has got to, so this refusal comes from the file being
    // finished and not from the offset.
    const auto again = putPiece(alice, id, 20, "x");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body, "{\"err\":\"Already finished.\",\"have\":20,\"done\":true}");
}

// A power cut may take what the page cache held; the record never claimed it.
TEST_F(FilesTransfer, ACrashLosesOnlyWhatTheRecordNeverClaimed)
{
    const QByteArray bytes = randomBytes(30);
    const QString id = addFile(alice, bytes.size());
    ASSERT_EQ(putPiece(alice, id, 0, bytes.left(20)).status, 200);
    clock.advance(Files::kSyncIdleMs);
    ASSERT_TRUE(soon([&] { return recordedHave() == 20; }));
    ASSERT_EQ(putPiece(alice, id, 20, bytes.mid(20)).status, 200);
    // The second piece was answered with 200, yet the record stays at 20 because no sync has
    // followed it.
    EXPECT_EQ(recordedHave(), 20);

    // The drive as the cut left it: the record, and a part file whose
    // unsynced tail came back as zeros.
    const QByteArray meta = readFile(spaceId + "/meta.json");
    server.reset();
    files.reset();
    writeMeta(spaceId, meta);
    // 20 true bytes and 10 zeros: by its length alone the part file would pass for complete.
    writeFile(spaceId + "/blobs/" + id + ".part", bytes.left(20) + QByteArray(10, '\0'));
    // A cut is followed by a new boot of the computer.
    writeFile("boot", "the-boot-before-the-cut");
    startFiles();

    // A probe at offset 30, the part file's length. The answer says 20, so the restarted service
    // goes by the record and not by the length.
    const auto stale = putPiece(alice, id, 30, "x");
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(json(stale)["have"], 20);
    // The last 10 bytes are sent again over the zeros, and the download at the end shows that none
    // of the zeros remain.
    ASSERT_EQ(putPiece(alice, id, 20, bytes.mid(20)).status, 200);
    ASSERT_EQ(send({"POST", fileTarget(id) + "/done", {}, &alice, {}, ++shift}).status, 200);
    EXPECT_EQ(send({"GET", fileTarget(id)}).body, bytes);
}

// A batch of pieces is synced at once, and only what was synced is claimed.
TEST_F(FilesTransfer, AFullBatchIsSyncedWithoutWaiting)
{
    // Four of these make up exactly kSyncEvery. The file is one byte longer, so the batch fills up
    // while the file is still unfinished.
    const QByteArray piece = randomBytes(Files::kSyncEvery / 4);
    const QString id = addFile(alice, Files::kSyncEvery + 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(putPiece(alice, id, i * piece.size(), piece).status, 200);
    // The clock is not advanced anywhere in this test, so it is the full batch and not the idle
    // wait that brings on the sync.
    EXPECT_TRUE(soon([&] { return recordedHave() == Files::kSyncEvery; }));
    // This byte opens a new batch: it is accepted, but the record stays at the end of the last
    // one.
    ASSERT_EQ(putPiece(alice, id, Files::kSyncEvery, "z").status, 200);
    EXPECT_EQ(recordedHave(), Files::kSyncEvery);
}

// A drive that will not sync: nothing is claimed and the file is not finished.
TEST_F(FilesTransfer, AFileThatCannotBeSyncedIsNotFinished)
{
    stelvane::FileFaultScope faults;
    const QByteArray bytes = "abcdefghijklmnop";
    const QString id = addFile(alice, bytes.size());
    // Faults are tied to the file's id, which is not in the path of meta.json, so an unchanged
    // record is not the result of a fault on the record itself.
    stelvane::FileFaults::onlyPaths(id);
    // The fault has to last beyond the first sync, since the idle sync meets it and the request to
    // finish must meet it again.
    stelvane::FileFaults::failNth(stelvane::FileOp::Sync, 1, true);
    ASSERT_EQ(putPiece(alice, id, 0, bytes).status, 200);
    clock.advance(Files::kSyncIdleMs);
    // Waits until a sync has been tried. Without this the record could read 0 merely because
    // nothing had happened yet.
    soon([] { return stelvane::FileFaults::seen(stelvane::FileOp::Sync) > 0; });
    EXPECT_EQ(recordedHave(), 0);
    const auto refused = send({"POST", fileTarget(id) + "/done", {}, &alice, {}, ++shift});
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(send({"GET", fileTarget(id)}).status, 409);
    stelvane::FileFaults::clear();
    // No piece is sent again: the bytes stayed in the part file, so finishing works as soon as the
    // drive syncs, and the record then claims all 16.
    EXPECT_EQ(send({"POST", fileTarget(id) + "/done", {}, &alice, {}, ++shift}).status, 200);
    EXPECT_EQ(send({"GET", fileTarget(id)}).body, bytes);
    EXPECT_EQ(recordedHave(), 16);
}

TEST_F(FilesTransfer, PiecesThatDoNotProveThemselvesChangeNothing)
{
    const QString id = addFile(alice, 32);
    ASSERT_EQ(putPiece(alice, id, 0, "0123456789").status, 200);
    // Sends a piece at offset 10, whatever the file has reached. With a hash, the header carries
    // it as given and the signature is made over its lower-case form; with a null hash no header
    // is sent. The length header is likewise sent only when one is given.
    auto piece = [&](const QByteArray &bytes, const TestKey &by, const QByteArray &hash, const QByteArray &length = {}) {
        FilesSend s{"PUT", fileTarget(id) + "?offset=10", bytes, &by, {}, ++shift};
        if (!hash.isNull()) {
            s.headers << qMakePair(QByteArray("x-quorvel-body-sha256"), hash);
            s.signedHash = QString::fromLatin1(hash).toLower();
        }
        if (!length.isNull())
            s.headers << qMakePair(QByteArray("x-quorvel-body-length"), length);
        return send(s);
    };
    struct Case {
        stelvane::web::HttpResponse answer;
        int status;
        std::string err;
    };
    // The requests go out while this list is being built, one after another, and the loop below
    // only compares answers. Each should fail for one reason: the 23 bytes, for example, would
    // take the file from 10 to 33, one more than its 32.
    const std::vector<Case> cases = {
        {piece("abc", alice, hexSha256("abd").toLatin1()), 400, "The body isn't what its hash said."},
        {piece("abc", alice, hexSha256("abc").toUpper().toLatin1(), "4"), 400,
         "The body's hash and length don't match the request."},
        {piece("abc", alice, "abc"), 400, "The body's hash and length don't match the request."},
        {piece(QByteArray(23, 'x'), alice, hexSha256(QByteArray(23, 'x')).toLatin1()), 413,
         "More than the file was said to be."},
        {piece("abc", bob, hexSha256("abc").toLatin1()), 403, "Not yours."},
        {piece("abc", bob, {}), 403, "Not yours."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].answer.status, cases[i].status) << i;
        EXPECT_EQ(errOf(cases[i].answer), cases[i].err) << i;
    }
    // Without a piece hash the signature covers the bytes: signed over other
    // bytes, nothing is written and the file is not held.
    FilesSend forged{"PUT", fileTarget(id) + "?offset=10", "abc", &alice, hexSha256("abd"), ++shift};
    const auto bad = send(forged);
    EXPECT_EQ(bad.status, 401);
    EXPECT_EQ(errOf(bad), "Bad signature.");
    // After all these refusals the part file, the count in memory and the busy mark are as the
    // first piece left them.
    EXPECT_EQ(partLength(id), 10);
    EXPECT_EQ((*files->spaceOf(spaceId)->blobs.find(id))->have, 10);
    EXPECT_FALSE((*files->spaceOf(spaceId)->blobs.find(id))->busy);
    // Upper-case hashes are taken; a piece signed over its bytes too.
    EXPECT_EQ(piece("abc", alice, hexSha256("abc").toUpper().toLatin1()).body, "{\"have\":13}");
    // The helper still sends offset 10 while the file is now at 13, so this one is refused for its
    // place; the next line sends the same bytes at 13.
    EXPECT_EQ(piece("def", alice, {}).status, 409);
    EXPECT_EQ(putPiece(alice, id, 13, "def", false).body, "{\"have\":16}");
}

// A piece without a hash proves itself only at its end. One that trickles in
// never holds the file from its adder's pieces signed from their heads, and
// holds it from anyone only while it comes at a least rate.
TEST_F(FilesTransfer, APieceWithoutAHashThatTricklesInHoldsTheFileNeitherFromItsAdderNorForLong)
{
    auto startDrip = [&](const QString &id, qint64 offset) {
        auto drip = std::make_unique<PieceByHand>(server->port());
        // Only the token, and alice's key named: nothing checkable until the end.
        drip->send("PUT " + fileTarget(id) + "?offset=" + QByteArray::number(offset) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Quorvel " + token
                   + "\r\nx-quorvel-key: " + alice.publicKey().toBase64() + "\r\nContent-Length: 8388608\r\n\r\n"
                   + QByteArray(1000, 'd'));
        // Waiting for the 1,000 bytes to reach the part file makes sure the drip holds the file
        // before the test goes on.
        EXPECT_TRUE(soon([&] { return partLength(id) == offset + 1000; }));
        return drip;
    };
    // 1,000 bytes every 10 s.
    auto dripFor = [&](PieceByHand &drip, const QString &id, int times) {
        for (int i = 0; i < times; ++i) {
            clock.advance(10'000);
            // The length is taken before sending, so growth can only come from this round's bytes.
            // The wait also ends on an answer, because the service may have given the drip up by
            // then.
            const qint64 before = partLength(id);
            drip.send(QByteArray(1000, 'd'));
            soon([&] { return partLength(id) > before || drip.answered(); });
        }
    };

    // Alice's own signed pieces get in at once, at +5 s and at +25 s.
    const QString held = addFile(alice, 16'777'216);
    auto drip = startDrip(held, 0);
    clock.advance(5'000);
    const QByteArray first = randomBytes(4096);
    // The piece goes to offset 0 although 1,000 dripped bytes are in the part file: unproven bytes
    // do not count as progress. They are cut away, which is why the length is 4,096 and not 5,096.
    const auto r = putPiece(alice, held, 0, first);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.body, "{\"have\":4096}");
    EXPECT_EQ(partLength(held), 4096);
    // The drip that was pushed aside loses its connection too.
    EXPECT_TRUE(soon([&] { return drip->socket.state() == QAbstractSocket::UnconnectedState; }));
    auto again = startDrip(held, 4096);
    // Two rounds are 20 s, which with the 5 s before makes the +25 s.
    dripFor(*again, held, 2);
    const QByteArray second = randomBytes(100);
    EXPECT_EQ(putPiece(alice, held, 4096, second).body, "{\"have\":4196}");
    EXPECT_EQ(readFile(spaceId + "/blobs/" + held + ".part"), first + second);

    // Against a piece that cannot break in (here alice's piece without a
    // hash), the trickle holds the file only until it falls below 8,192
    // bytes a second after its first 30 s.
    const QString slow = addFile(alice, 16'777'216);
    auto slowDrip = startDrip(slow, 0);
    EXPECT_EQ(putPiece(alice, slow, 0, "abcd", false).status, 409);
    // Four rounds take the drip to 40 s with at most 5,000 bytes sent, about 125 a second, so it
    // is past its first 30 s and far below the least rate.
    dripFor(*slowDrip, slow, 4);
    // An answer or a closed connection both count as the drip's end; the file's release is waited
    // for separately, as it may come a little later.
    EXPECT_TRUE(soon([&] { return slowDrip->answered() || slowDrip->socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(soon([&] { return !(*files->spaceOf(spaceId)->blobs.find(slow))->busy; }));
    EXPECT_EQ(partLength(slow), 0);
    EXPECT_EQ(putPiece(alice, slow, 0, "abcd", false).body, "{\"have\":4}");
}

// A piece that says its hash is refused on a false signature from its head:
// its answer comes before its body is sent, and the connection closes.
TEST_F(FilesTransfer, AFalseSignatureIsRefusedFromTheHead)
{
    const QString id = addFile(alice, 16'777'216);
    FilesSend s{"PUT", fileTarget(id) + "?offset=0", QByteArray(8'388'608, 'x'), &alice, {}, ++shift};
    s.headers << qMakePair(QByteArray("x-quorvel-body-sha256"), hexSha256(s.body).toLatin1());
    auto request = requestOf(s);
    // Replaced after requestOf has signed the request. The body's hash is right, so only the
    // signature can bring the 401.
    request.headers.set("x-quorvel-sig", QByteArray(64, '\x5a').toBase64());
    const QByteArray wire = request.serialize();
    const qsizetype headEnd = wire.indexOf("\r\n\r\n") + 4;
    PieceByHand client(server->port());
    // Just 100 of the 8,388,608 body bytes are sent, so an answer now cannot rest on the body.
    client.send(wire.left(headEnd + 100));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return client.answered(); }));
    EXPECT_EQ(client.status(), "401");
    EXPECT_EQ(client.body(), "{\"err\":\"Bad signature.\"}");
    // The client goes on sending after its answer, as one that has not read it yet would, and must
    // still see the connection close.
    client.send(wire.mid(headEnd + 100, 1'000'000));
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] { return client.socket.state() == QAbstractSocket::UnconnectedState || !client.socket.isValid(); }));
    const auto &blob = *files->spaceOf(spaceId)->blobs.find(id);
    EXPECT_EQ(blob->have, 0);
    EXPECT_FALSE(blob->busy);
    EXPECT_EQ(partLength(id), 0);
}

// A piece goes to the part file as it comes and lands byte for byte; pieces
// that do not prove themselves leave the part file as it was.
TEST_F(FilesTransfer, PiecesGoToThePartFileAsTheyCome)
{
    // Sizes just off round numbers, 1,048,581 and 300,001, so that pieces do not end where a
    // buffer would.
    const QByteArray first = randomBytes(1'048'576 + 5);
    const QByteArray second = randomBytes(300'001);
    const QString id = addFile(alice, first.size() + second.size());
    FilesSend s{"PUT", fileTarget(id) + "?offset=0", first, &alice, {}, ++shift};
    s.headers << qMakePair(QByteArray("x-quorvel-body-sha256"), hexSha256(first).toLatin1());
    const QByteArray wire = requestOf(s).serialize();
    // The cut falls 700,000 bytes into the body, past the blank line that ends the head.
    const qsizetype part1 = wire.indexOf("\r\n\r\n") + 4 + 700'000;
    PieceByHand client(server->port());
    client.send(wire.left(part1));
    // Asking for 600,000 of the 700,000 leaves room for bytes still on their way. There can be no
    // answer yet, since the piece is not complete.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return partLength(id) >= 600'000; }));
    EXPECT_FALSE(client.answered());
    client.send(wire.mid(part1));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return client.answered(); }));
    EXPECT_EQ(client.body(), "{\"have\":1048581}");
    EXPECT_EQ(readFile(spaceId + "/blobs/" + id + ".part"), first);

    const QByteArray offset = "?offset=" + QByteArray::number(first.size());
    auto failing = [&](const QByteArray &bytes, const std::optional<QString> &signedHash, const QByteArray &hash) {
        FilesSend p{"PUT", fileTarget(id) + offset, bytes, &alice, signedHash, ++shift};
        if (!hash.isNull())
            p.headers << qMakePair(QByteArray("x-quorvel-body-sha256"), hash);
        return send(p);
    };
    // Same length as second, so the two differ in content only and no length check can be what
    // refuses them.
    const QByteArray other = randomBytes(second.size());
    struct Case {
        stelvane::web::HttpResponse answer;
        int status;
        std::string err;
    };
    // In the first case header and signature agree with each other but not with the body, so the
    // hash check refuses it. In the second no hash is stated, so the mismatch shows up as a bad
    // signature.
    const std::vector<Case> cases = {
        {failing(second, hexSha256(other), hexSha256(other).toLatin1()), 400, "The body isn't what its hash said."},
        {failing(second, hexSha256(other), {}), 401, "Bad signature."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].answer.status, cases[i].status) << i;
        EXPECT_EQ(errOf(cases[i].answer), cases[i].err) << i;
        EXPECT_EQ(readFile(spaceId + "/blobs/" + id + ".part"), first) << i;
        const auto &blob = *files->spaceOf(spaceId)->blobs.find(id);
        EXPECT_EQ(blob->have, first.size()) << i;
        EXPECT_FALSE(blob->busy) << i;
    }
    // Signed over its own bytes, without a piece hash.
    EXPECT_EQ(putPiece(alice, id, first.size(), second, false).status, 200);
    ASSERT_EQ(send({"POST", fileTarget(id) + "/done", {}, &alice, {}, ++shift}).status, 200);
    EXPECT_EQ(send({"GET", fileTarget(id)}).body, first + second);
}

TEST_F(FilesTransfer, PromisedHashesAndEmptyPieces)
{
    // The last argument promises a hash with every piece, which is why the piece below, properly
    // signed but without one, is refused.
    const QString id = addFile(alice, 16, true);
    const auto r = putPiece(alice, id, 0, "abc", false);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(errOf(r), "Say the piece's hash first.");
    // Moves the time on from when the file was added, so that the check on "at" can tell a fresh
    // time from the old one.
    clock.advance(5);
    // An empty piece is accepted at the current offset: it adds no bytes but renews the file's
    // time.
    EXPECT_EQ(putPiece(alice, id, 0, "").body, "{\"have\":0}");
    EXPECT_EQ((*files->spaceOf(spaceId)->blobs.find(id))->at, clock.nowMs());
}

TEST_F(FilesTransfer, HeadsAreRefusedBeforeTheirBodies)
{
    const QString id = addFile(alice, 16'777'216);
    // Asks checkHead directly with a request that has no body at all, so a refusal can only come
    // from the headers. An empty result means the request may go on.
    auto head = [&](QByteArray length, QByteArray hash, QByteArray declared = {}) {
        stelvane::web::HttpRequest r;
        r.method = "PUT";
        r.target = fileTarget(id) + "?offset=0";
        r.headers.add("authorization", "Quorvel " + token);
        r.headers.add("content-length", length);
        if (!hash.isNull())
            r.headers.add("x-quorvel-body-sha256", hash);
        if (!declared.isNull())
            r.headers.add("x-quorvel-body-length", declared);
        r.headers.add("x-quorvel-key", alice.publicKey().toBase64());
        // Starts at 0 so that the check below proves checkHead sets the limit, for refused heads
        // as well as for accepted ones.
        qint64 limit = 0;
        auto answer = files->checkHead(r, limit);
        EXPECT_EQ(limit, 8'388'608);
        return answer;
    };
    // 64 hex digits, the form of a SHA-256; with no body here there is nothing it could be
    // compared with.
    const QByteArray hash(64, 'a');
    auto tooLong = head("8388609", hash);
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->status, 413);
    EXPECT_EQ(errOf(*tooLong), "A piece is at most 8388608 bytes.");
    auto mismatch = head("10", hash, "11");
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->status, 400);
    // Exactly the limit is let through, where one byte more was refused above. A head without a
    // hash passes as well, as its piece is proved at the end.
    EXPECT_FALSE(head("8388608", hash));
    EXPECT_FALSE(head("10", {}));
}

TEST_F(FilesTransfer, UnfinishedFilesAreNotServed)
{
    // The file is added but gets no piece, so it exists and still cannot be served.
    const QString id = addFile(alice, 16);
    const auto r = send({"GET", fileTarget(id)});
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(errOf(r), "Not all of it is here yet.");
}

TEST_F(FilesDownloads, RangesOfAFile)
{
    struct Case {
        QString id;
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    const std::vector<Case> cases = {
        {four, {}, 200, "abcd", {}},
        {four, "bytes=-10", 206, "abcd", "bytes 0-3/4"},
        {four, "bytes=1-", 206, "bcd", "bytes 1-3/4"},
        {four, " bytes=1-2 ", 206, "bc", "bytes 1-2/4"},
        {four, "bytes=2-99", 206, "cd", "bytes 2-3/4"},
        {four, "bytes=-0", 416, {}, "bytes */4"},
        {four, "bytes=-", 416, {}, "bytes */4"},
        {four, "bytes=3-2", 416, {}, "bytes */4"},
        {four, "bytes=4-", 416, {}, "bytes */4"},
        {four, "bytes=0-1,3-4", 416, {}, "bytes */4"},
        {four, "items=0-1", 416, {}, "bytes */4"},
        {four, "bytes=99999999999999999999-", 416, {}, "bytes */4"},
        {one, "bytes=0-0", 206, "z", "bytes 0-0/1"},
        {empty, {}, 200, "", {}},
        {empty, "bytes=0-", 416, {}, "bytes */0"},
        {empty, "bytes=-5", 416, {}, "bytes */0"},
    };
    for (const auto &c : cases) {
        const auto r = get(c.id, c.range);
        EXPECT_EQ(r.status, c.status) << c.range.toStdString();
        EXPECT_EQ(r.body, c.body) << c.range.toStdString();
        // Cases without a range expect an empty value, which is what a missing header compares
        // equal to.
        EXPECT_EQ(r.header("content-range"), c.contentRange) << c.range.toStdString();
        if (c.status != 416) {
            EXPECT_EQ(r.header("content-length"), QByteArray::number(c.body.size()));
            EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
            EXPECT_EQ(r.header("content-type"), "application/octet-stream");
            EXPECT_EQ(r.header("accept-ranges"), "bytes");
        }
    }
    // HEAD announces the length GET would send, 4 - 1 = 3, but carries no body.
    const auto head = get(four, "bytes=1-", "HEAD");
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.header("content-length"), "3");
    EXPECT_TRUE(head.body.isEmpty());
}

// A file larger than the sockets hold, whole and in ranges, byte for byte;
// a client that goes half-way through its download leaves the service
// serving the next one whole.
TEST_F(FilesDownloads, LargeFilesComeByteForByteAndAClientGoneHalfWayHarmsNoOther)
{
    const qint64 n = largeBytes.size();
    struct Case {
        QByteArray range;
        qint64 first;
        qint64 last;
    };
    // Both ends are inclusive, so 2097151-2097152 is two bytes, one on each side of the 2 MiB
    // mark, and a length is last - first + 1.
    const std::vector<Case> cases = {
        {{}, 0, n - 1},
        {"bytes=1048570-5000000", 1048570, 5000000},
        {"bytes=3-", 3, n - 1},
        {"bytes=-1", n - 1, n - 1},
        {"bytes=2097151-2097152", 2097151, 2097152},
    };
    for (const Case &c : cases) {
        const auto r = get(large, c.range);
        EXPECT_EQ(r.status, c.range.isNull() ? 200 : 206) << c.range.toStdString();
        EXPECT_EQ(r.header("content-length"), QByteArray::number(c.last - c.first + 1)) << c.range.toStdString();
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of random bytes.
        EXPECT_TRUE(r.body == largeBytes.mid(c.first, c.last - c.first + 1)) << c.range.toStdString();
    }

    QTcpSocket early;
    // A small read buffer makes this client take the data slowly, so much of the file is still
    // unsent when it leaves.
    early.setReadBufferSize(65536);
    early.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return early.state() == QAbstractSocket::ConnectedState; }));
    early.write("GET " + spacePath() + "/blobs/" + large.toLatin1() + " HTTP/1.1\r\nHost: x\r\nAuthorization: Quorvel "
                + token + "\r\n\r\n");
    QByteArray got;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        got += early.readAll();
        // Enough to be well into the body, yet far short of the 6,291,460 bytes.
        return got.size() > 1'100'000;
    }));
    const qsizetype bodyAt = got.indexOf("\r\n\r\n") + 4;
    // Without the blank line indexOf gives -1 and bodyAt would be 3, which this catches before the
    // bytes are compared.
    ASSERT_GT(bodyAt, 4);
    EXPECT_TRUE(got.mid(bodyAt) == largeBytes.left(got.size() - bodyAt));
    early.abort();
    // Waits for the server to drop the connection, so the next download starts with the broken one
    // already cleaned up.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return server->connectionCount() == 0; }));

    const auto after = get(large);
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.body == largeBytes);
}

TEST_F(FilesDownloads, PlacedFilesComeFromTheirChunks)
{
    // The first chunk ends at byte 1,048,575, so the range takes its last 6 bytes and the first 6
    // of the second.
    const auto r = get(placed, "bytes=1048570-1048581");
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body, QByteArray(6, 'p') + QByteArray(6, 'q'));
    // Byte 2,097,152 is the first of the third chunk, which is not kept here, so the request fails
    // before any file data is sent and can still get a proper 503.
    const auto far = get(placed, "bytes=2097152-");
    EXPECT_EQ(far.status, 503);
    EXPECT_EQ(errOf(far), "That file is kept on its circle's relays, and none of them can be reached now.");
    EXPECT_FALSE(far.headers.has("content-range"));
    // A chunk missing after the first breaks the answer off.
    EXPECT_THROW(get(placed, "bytes=1048575-"), std::exception);
    // A chunk whose bytes changed is not served.
    writeFile(spaceId + "/chunks/" + hexSha256(QByteArray(1'048'576, 'p')), "tampered");
    EXPECT_EQ(get(placed).status, 503);
    // HEAD looks at no chunk.
    EXPECT_EQ(get(placed, {}, "HEAD").status, 200);
}

} // namespace
} // namespace quorvel::relay::testing
