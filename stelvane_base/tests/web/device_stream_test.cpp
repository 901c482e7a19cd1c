#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/wire_stream.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <poll.h>

namespace stelvane::web {
namespace {

using testing::pumpUntil;

// A DeviceStream over one end of a loopback TCP connection; the other end
// collects what arrives.
struct LoopbackPair {
    QTcpServer server;
    std::unique_ptr<QTcpSocket> far;
    DeviceStream *stream = nullptr;
    QByteArray got;
    bool farClosed = false;
    qint64 written = 0;

    LoopbackPair() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        auto *near = new QTcpSocket;
        near->connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(pumpUntil([&] { return server.hasPendingConnections() && near->state() == QAbstractSocket::ConnectedState; }));
        far.reset(server.nextPendingConnection());
        QObject::connect(far.get(), &QTcpSocket::readyRead, [this] { got += far->readAll(); });
        QObject::connect(far.get(), &QTcpSocket::disconnected, [this] { farClosed = true; });
        stream = new DeviceStream(near);
        QObject::connect(stream, &WireStream::bytesWritten, [this](qint64 n) { written += n; });
    }
    ~LoopbackPair() { delete stream; }
};

QByteArray pattern(qsizetype n, int seed) {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed) & 0xff);
    return b;
}

TEST(DeviceStream, WritesOfOneTurnArriveWholeAndInOrder) {
    // Small pieces, then one far larger than the system takes at once, then
    // small ones behind it: the order must hold across the part Qt queues.
    struct Case {
        const char *name;
        std::vector<qsizetype> sizes;
    };
    const std::vector<Case> cases = {
        {"small", {1, 64, 300, 7, 1024}},
        {"large in the middle", {10, 16 * 1024 * 1024, 5, 20000, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPair pair;
        QByteArray all;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const QByteArray part = pattern(c.sizes[i], int(i));
            all += part;
            pair.stream->write(part);
        }
        // Gathered bytes count as waiting until the turn ends.
        EXPECT_EQ(pair.stream->bytesToWrite(), all.size());
        ASSERT_TRUE(pumpUntil([&] { return pair.got.size() >= all.size(); }, 30000));
        EXPECT_TRUE(pair.got == all);
        ASSERT_TRUE(pumpUntil([&] { return pair.written == all.size(); }));
        EXPECT_EQ(pair.stream->bytesToWrite(), 0);
    }
}

TEST(DeviceStream, WritesFromABytesWrittenSlotGoOutToo) {
    LoopbackPair pair;
    int more = 3;
    QObject::connect(pair.stream, &WireStream::bytesWritten, [&] {
        if (more-- > 0)
            pair.stream->write("next;");
    });
    pair.stream->write("first;");
    ASSERT_TRUE(pumpUntil([&] { return pair.got.size() >= 21; }));
    EXPECT_EQ(pair.got, QByteArray("first;next;next;next;"));
}

TEST(DeviceStream, FinishSendsWhatWasGatheredAndAbortDropsIt) {
    {
        LoopbackPair pair;
        bool ended = false;
        QObject::connect(pair.stream, &WireStream::ended, [&] { ended = true; });
        pair.stream->write("last words");
        pair.stream->finish();
        ASSERT_TRUE(pumpUntil([&] { return pair.farClosed && ended; }));
        EXPECT_EQ(pair.got, QByteArray("last words"));
    }
    {
        LoopbackPair pair;
        pair.stream->write("never sent");
        pair.stream->abort();
        ASSERT_TRUE(pumpUntil([&] { return pair.farClosed; }));
        EXPECT_TRUE(pair.got.isEmpty());
        EXPECT_EQ(pair.stream->bytesToWrite(), 0);
    }
}

// Two sockets ready in one turn, the first one's handler slow: what it wrote
// has left before the second socket's bytes are handled, not at the turn's end.
TEST(DeviceStream, WritesGatheredInALongTurnLeaveBeforeItEnds) {
    LoopbackPair a, b;
    LoopbackPair *pairs[2] = {&a, &b};
    int first = -1;
    qint64 firstStillWaiting = -1;
    for (int i = 0; i < 2; ++i) {
        QObject::connect(pairs[i]->stream, &WireStream::received, [&, i] {
            if (first < 0) {
                first = i;
                pairs[i]->stream->write("reply");
                // A slow handler: a millisecond of work.
                QElapsedTimer busy;
                busy.start();
                while (busy.nsecsElapsed() < 1000000) {
                }
            } else {
                firstStillWaiting = pairs[first]->stream->bytesToWrite();
            }
        });
        pairs[i]->stream->start();
    }
    a.far->write("x");
    b.far->write("y");
    a.far->flush();
    b.far->flush();
    // Both ends hold bytes before the loop turns again.
    for (LoopbackPair *p : pairs) {
        auto *sock = qobject_cast<QTcpSocket *>(p->stream->device());
        pollfd pfd{int(sock->socketDescriptor()), POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
    }
    ASSERT_TRUE(pumpUntil([&] { return firstStillWaiting >= 0; }));
    EXPECT_EQ(firstStillWaiting, 0);
    ASSERT_TRUE(pumpUntil([&] { return pairs[first]->got == "reply"; }));
}

// What a few bytes arrive in holds about that much memory, not a read block:
// an idle connection keeps its last chunk alive in the layers above.
TEST(DeviceStream, ReceivedChunksAreSizedToWhatCame) {
    LoopbackPair pair;
    QByteArray got;
    QObject::connect(pair.stream, &WireStream::received, [&](const QByteArray &b) { got = b; });
    pair.stream->start();
    pair.far->write("hello");
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, "hello");
    EXPECT_LT(got.capacity(), 1024);
}

// An awaited signal resumes through a queued call, and a second emission
// before that call runs leaves another to an awaiter already gone: wake-ups
// are signalled once for each wait, however many sources fire.
TEST(StreamReader, WakeUpsAreSignalledOnceForEachWait) {
    Latch latch;
    int woke = 0;
    QObject::connect(&latch, &Latch::woke, &latch, [&] { ++woke; });
    latch.wake();
    latch.wake();
    EXPECT_EQ(woke, 1);
    latch.reset();
    latch.wake();
    EXPECT_EQ(woke, 2);

    LoopbackPair pair;
    StreamReader reader(pair.stream, 0);
    int changed = 0;
    QObject::connect(&reader, &StreamReader::changed, &reader, [&] { ++changed; });
    auto first = reader.next();
    Q_EMIT pair.stream->received("a");
    Q_EMIT pair.stream->received("b");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(stelvane::testing::waitFor(std::move(first)), QByteArray("a"));
    auto second = reader.next();
    EXPECT_EQ(stelvane::testing::waitFor(std::move(second)), QByteArray("b"));
}

} // namespace
} // namespace stelvane::web
