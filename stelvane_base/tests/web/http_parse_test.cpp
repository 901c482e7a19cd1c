/*
 * Feeds HTTP/1.x text to the request and response readers and checks the status, the parsed
 * message and the bytes left over. A request reader stops once at Head, before the body, and goes
 * on when feed is called again, if need be with nothing new; after Done, take() gives the message
 * and leftover() what followed it. The response reader also has finish(), which tells it that the
 * stream has ended.
 */
#include "stelvane_base/web/http_parse.h"

#include <gtest/gtest.h>

namespace stelvane::web {
namespace {

using S = HttpRequestReader::Status;

TEST(HttpRequestReader, ReadsARequestGivenOneByteAtATime) {
    const QByteArray wire = "POST /up/load%20d?x=1&y=two HTTP/1.1\r\nHost: a\r\nX-Twice: 1\r\nx-twice: 2\r\n"
                            "Content-Length: 5\r\n\r\nhello";
    HttpRequestReader reader;
    S status = S::NeedMore;
    bool sawHead = false;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        status = reader.feed(wire.mid(i, 1));
        if (status == S::Head) {
            sawHead = true;
            // The blank line that ends the head arrives as a single byte, and the reader reports
            // Head there. The empty feed lets it go on before the next byte comes.
            status = reader.feed({});
        }
        // Done may come with the last byte and not before it, or the body would be cut short.
        if (i + 1 < wire.size()) {
            ASSERT_NE(status, S::Done) << i;
        }
    }
    ASSERT_EQ(status, S::Done);
    EXPECT_TRUE(sawHead);
    HttpRequest r = reader.take();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path(), "/up/load d");
    EXPECT_EQ(r.query().queryItemValue("y"), "two");
    EXPECT_EQ(r.headers.values("x-twice"), (QList<QByteArray>{"1", "2"}));
    EXPECT_EQ(r.body, "hello");
    EXPECT_TRUE(r.keepAlive);
    EXPECT_TRUE(reader.leftover().isEmpty());
}

TEST(HttpRequestReader, PipelinedRequestsLeaveTheRestForTheNext) {
    QByteArray wire = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n"
                      "POST /b HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3\r\nabc\r\n4;ext=1\r\ndefg\r\n0\r\nTrailer: t\r\n\r\n"
                      "GET /c HTTP/1.0\r\n\r\n";
    QList<HttpRequest> got;
    // Each request gets a fresh reader that starts with the leftover of the one before. The
    // chunked one yields 3 + 4 bytes, and its extension and trailer must be used up too, or "GET
    // /c" would not start cleanly.
    while (!wire.isEmpty()) {
        HttpRequestReader reader;
        S s = reader.feed(wire);
        while (s == S::Head)
            s = reader.feed({});
        ASSERT_EQ(s, S::Done) << got.size();
        got.append(reader.take());
        wire = reader.leftover();
    }
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].target, "/a");
    EXPECT_EQ(got[1].body, "abcdefg");
    EXPECT_EQ(got[2].version, 10);
    EXPECT_FALSE(got[2].keepAlive);
}

TEST(HttpRequestReader, RefusesBadOrOversizeRequestsWithTheirStatus) {
    struct Case {
        const char *name;
        QByteArray wire;
        int status;
    };
    // With a body limit of 64, a declared 65 is one too many. In the chunked case 0x40 = 64 bytes
    // just fit, and the single byte of the second chunk goes over.
    const Case cases[] = {
        {"garbage", "HELLO THERE\r\n\r\n", 400},
        {"space in a header name", "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"target without slash", "GET foo HTTP/1.1\r\n\r\n", 400},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", 505},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
        {"chunks over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'x') +
                                      "\r\n1\r\ny\r\n", 413},
        {"head over the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a') + "\r\n\r\n", 431},
    };
    for (const auto &c : cases) {
        HttpRequestReader reader({.headerBytes = 256, .bodyBytes = 64});
        S s = reader.feed(c.wire);
        while (s == S::Head)
            s = reader.feed({});
        EXPECT_EQ(s, S::Failed) << c.name;
        EXPECT_EQ(reader.failureStatus(), c.status) << c.name;
    }
}

TEST(HttpRequestReader, BodyLimitCanBeRaisedAtTheHead) {
    const QByteArray wire = "PUT /chunk HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'z');
    HttpRequestReader reader({.headerBytes = 1024, .bodyBytes = 10});
    // The declared 100 bytes exceed the limit of 10, yet the reader must still answer Head: the
    // limit is applied afterwards, so the caller can raise it here.
    ASSERT_EQ(reader.feed(wire), S::Head);
    EXPECT_EQ(reader.head().target, "/chunk");
    reader.setBodyLimit(100);
    ASSERT_EQ(reader.feed({}), S::Done);
    EXPECT_EQ(reader.take().body.size(), 100);
}

TEST(HttpResponseReader, ReadsLengthChunkedEndOfStreamAndHeadAnswers) {
    {
        HttpResponseReader r;
        ASSERT_EQ(r.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\nHTTP/1.1"),
                  HttpResponseReader::Status::Done);
        EXPECT_EQ(r.take().body, "ab");
        EXPECT_TRUE(r.keepAlive());
        EXPECT_EQ(r.leftover(), "HTTP/1.1");
    }
    {
        HttpResponseReader r;
        // With neither a length nor chunks the body ends where the stream ends, so the reader
        // waits until finish() says so.
        EXPECT_EQ(r.feed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end"), HttpResponseReader::Status::NeedMore);
        ASSERT_EQ(r.finish(), HttpResponseReader::Status::Done);
        EXPECT_EQ(r.take().body, "until the end");
        EXPECT_FALSE(r.keepAlive());
    }
    {
        // The second argument marks the answer to a HEAD request: its length of 50 describes a
        // body that is not sent.
        HttpResponseReader r({}, true);
        ASSERT_EQ(r.feed("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n"), HttpResponseReader::Status::Done);
        EXPECT_TRUE(r.take().body.isEmpty());
    }
    {
        HttpResponseReader r;
        EXPECT_EQ(r.feed("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort"), HttpResponseReader::Status::NeedMore);
        // Only 5 of the 50 promised bytes came, so the end of the stream is a failure here and not
        // the end of the body.
        EXPECT_EQ(r.finish(), HttpResponseReader::Status::Failed);
    }
}

} // namespace
} // namespace stelvane::web
