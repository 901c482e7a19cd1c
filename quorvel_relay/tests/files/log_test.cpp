/*
 * Checks a space's operation list over HTTP: numbering, conditional appends, limits, paging, a
 * torn last line and emptying. Tests lay down a record, and often a log, before the service
 * starts, then compare its answers with the files on disk and with its counts in memory. Appends
 * are signed by one key, each with a fresh time, while reads carry just the token.
 */
#include "quorvel_relay/tests/files/files_fixture.h"

namespace quorvel::relay::testing {
namespace {

QByteArray logLines(int from, int to, int pad = 0)
{
    QByteArray out;
    for (int k = from; k <= to; ++k)
        out += "{\"s\":" + QByteArray::number(k) + ",\"o\":\"" + QByteArray(pad, 'x') + "\"}\n";
    return out;
}

class FilesLog : public FilesTest {
protected:
    // A space whose log already holds `lines` (and seq as given), then start.
    void startWithLog(const QByteArray &lines, qint64 seq = 0)
    {
        // The record may say seq 0 while the log holds lines: with 600 lines on disk the service
        // still answers seq 600.
        writeMeta(spaceId, "{\"v\":1,\"h\":\"" + tokenHash.toLatin1() + "\",\"o\":\"02" + QByteArray(64, '0')
                               + "\",\"by\":\"x\",\"c\":1,\"d\":\"2026-01-01\",\"seq\":" + QByteArray::number(seq)
                               + ",\"blobs\":[]}");
        // Null, which is what {} gives, means no log file at all; an empty but non-null array
        // would create an empty one.
        if (!lines.isNull())
            writeFile(spaceId + "/log.jsonl", lines);
        startFiles();
    }

    stelvane::web::HttpResponse append(const QByteArray &op, const QByteArray &query = {})
    {
        return send({"POST", spacePath() + "/log" + query, op, &alice, {}, ++shift});
    }

    stelvane::Json read(const QByteArray &query = {})
    {
        const auto r = send({"GET", spacePath() + "/log" + query});
        EXPECT_EQ(r.status, 200);
        return json(r);
    }
};

TEST_F(FilesLog, AppendsAreNumberedAndKeptAsSent)
{
    startWithLog({});
    const auto first = append("op one");
    EXPECT_EQ(first.body, "{\"seq\":1}");
    // "after" names the last operation the sender knows of. It is 1 here, so the append goes in;
    // the next one still says 1 when the list is at 2, and gets a 409 that carries the current
    // seq.
    EXPECT_EQ(append("op two", "?after=1").body, "{\"seq\":2}");
    const auto moved = append("late", "?after=1");
    EXPECT_EQ(moved.status, 409);
    EXPECT_EQ(moved.body, "{\"err\":\"The list has moved on. Read it again.\",\"seq\":2}");
    // An "after" that is not a number is refused, not ignored.
    EXPECT_EQ(append("late", "?after=two").status, 409);
    const QByteArray log = readFile(spaceId + "/log.jsonl");
    // The operation is kept as base64 inside a JSON line, so its own bytes cannot break the line
    // format. The time is the fake clock's, which has not moved.
    EXPECT_EQ(log.split('\n').first(), "{\"s\":1,\"by\":\"" + alice.account().toLatin1()
                                           + "\",\"at\":1767225600000,\"c\":1,\"o\":\"" + QByteArray("op one").toBase64()
                                           + "\"}");
    const auto space = files->spaceOf(spaceId);
    // With no files in the space and no other space, the log's size is the whole of all three
    // counts.
    EXPECT_EQ(space->logBytes, log.size());
    EXPECT_EQ(space->used, log.size());
    EXPECT_EQ(files->stored(), log.size());
    const auto empty = send({"POST", spacePath() + "/log", {}, &alice, {}, ++shift});
    EXPECT_EQ(empty.status, 413);
    EXPECT_EQ(errOf(empty), "An operation is at most 32768 bytes.");
    const auto tooBig = append(QByteArray(32769, 'o'));
    EXPECT_EQ(tooBig.status, 413);
    EXPECT_EQ(append(QByteArray(32768, 'o')).status, 200);
}

TEST_F(FilesLog, FullListsRefuseMore)
{
    // The count comes from the record alone here, as there is no log file.
    startWithLog({}, 20'000);
    const auto r = append("one more");
    EXPECT_EQ(r.status, 507);
    EXPECT_EQ(errOf(r), "This space's list is full.");
    files->stop();
    files.reset();
    server.reset();
    // A new id gives the second half its own record and log, as the folder still holds the first
    // space.
    spaceId = QStringLiteral("22222222222222222222222222222222");
    // One line of 16,777,151 bytes with its newline, under a record with seq 0: the refusal is for
    // bytes, not for the number of operations.
    startWithLog(QByteArray(16'777'150, 'x') + '\n');
    const auto bytes = append("takes it past");
    EXPECT_EQ(bytes.status, 507);
    EXPECT_EQ(errOf(bytes), "This space's list is full.");
}

TEST_F(FilesLog, ReadsPageThroughTheList)
{
    startWithLog(logLines(1, 600));
    auto page = read();
    EXPECT_EQ(page["ops"].size(), 500u);
    EXPECT_EQ(page["ops"][0]["s"], 1);
    EXPECT_EQ(page["seq"], 600);
    EXPECT_EQ(page["more"], true);
    page = read("?after=500");
    EXPECT_EQ(page["ops"].size(), 100u);
    EXPECT_EQ(page["ops"][0]["s"], 501);
    EXPECT_EQ(page["more"], false);
    // Exactly 500 operations, 101 to 600, are left: a full page alone does not mean there is more.
    page = read("?after=100");
    EXPECT_EQ(page["ops"].size(), 500u);
    EXPECT_EQ(page["more"], false);
    // Unlike an append, a read takes a negative or unreadable "after" as the start of the list.
    EXPECT_EQ(read("?after=-5")["ops"][0]["s"], 1);
    EXPECT_EQ(read("?after=x")["ops"][0]["s"], 1);
    EXPECT_EQ(stelvane::dumpJson(read("?after=600")), "{\"ops\":[],\"seq\":600,\"more\":false}");
    // Lines are passed on as stored.
    const auto raw = send({"GET", spacePath() + "/log?after=598"});
    EXPECT_EQ(raw.body, "{\"ops\":[{\"s\":599,\"o\":\"\"},{\"s\":600,\"o\":\"\"}],\"seq\":600,\"more\":false}");
}

TEST_F(FilesLog, AnswersStayNearAMegabyte)
{
    // Each line is about 50,015 bytes, so twenty come to 1,000,311 and end the page by size, far
    // below the 500 operations a page may hold.
    startWithLog(logLines(1, 30, 50'000));
    auto page = read();
    EXPECT_EQ(page["ops"].size(), 20u);
    EXPECT_EQ(page["more"], true);
    EXPECT_EQ(read("?after=20")["ops"].size(), 10u);
}

TEST_F(FilesLog, MarksFollowAppends)
{
    // One line short of 256, so that it is an append, not the first scan, that has to add the
    // second mark.
    startWithLog(logLines(1, 255));
    EXPECT_EQ(read("?after=254")["ops"].size(), 1u); // builds the marks
    ASSERT_EQ(append("256").status, 200);
    ASSERT_EQ(append("257").status, 200);
    ASSERT_EQ(append("258").status, 200);
    const auto space = files->spaceOf(spaceId);
    ASSERT_TRUE(space->marks);
    ASSERT_EQ(space->marks->size(), 2u);
    const QByteArray log = readFile(spaceId + "/log.jsonl");
    qint64 at = 0;
    for (int i = 0; i < 256; ++i)
        at = log.indexOf('\n', at) + 1;
    EXPECT_EQ((*space->marks)[1], at);
    const auto page = read("?after=256");
    ASSERT_EQ(page["ops"].size(), 2u);
    EXPECT_EQ(page["ops"][0]["s"], 257);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(page["ops"][1]["o"].get<std::string>())), "258");
}

TEST_F(FilesLog, ATornLineIsNeverServedAndNextAppendsFollowTheLastWholeOne)
{
    // The third line has neither its end nor a newline, as if writing had stopped midway.
    startWithLog(logLines(1, 2) + "{\"s\":3,\"o\":\"to");
    EXPECT_EQ(read()["ops"].size(), 2u);
    EXPECT_EQ(append("three").body, "{\"seq\":3}");
    const QList<QByteArray> lines = readFile(spaceId + "/log.jsonl").split('\n');
    // Three lines that each end in a newline split into four parts, the last one empty. The third
    // must parse, so the torn piece is gone and not glued to the new line.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(stelvane::parseJson(lines[2]));
}

TEST_F(FilesLog, OnlyTheOwnerEmptiesTheListAndTheRecordGoesFirst)
{
    const QByteArray key = alice.publicKey().toHex();
    // Written by hand because startWithLog puts another key in "o"; here it must be Alice's for
    // her DELETE to be accepted.
    writeMeta(spaceId, "{\"v\":1,\"h\":\"" + tokenHash.toLatin1() + "\",\"o\":\"" + key
                           + "\",\"by\":\"x\",\"c\":1,\"d\":\"2026-01-01\",\"seq\":3,\"blobs\":[]}");
    writeFile(spaceId + "/log.jsonl", logLines(1, 3));
    startFiles();
    const auto refused = send({"DELETE", spacePath() + "/log", {}, &bob});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errOf(refused), "Only the space's owner can empty its list.");
    EXPECT_EQ(send({"DELETE", spacePath() + "/log", {}, &alice}).body, "{\"seq\":0}");
    EXPECT_FALSE(QFileInfo::exists(root() + '/' + spaceId + "/log.jsonl"));
    EXPECT_EQ(stelvane::parseJson(readFile(spaceId + "/meta.json")).value()["seq"], 0);
    EXPECT_EQ(files->spaceOf(spaceId)->used, 0);
    EXPECT_EQ(files->stored(), 0);
    // Numbering starts over at 1 after the list is emptied.
    EXPECT_EQ(append("again").body, "{\"seq\":1}");
}

} // namespace
} // namespace quorvel::relay::testing
