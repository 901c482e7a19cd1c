#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/memory_stream.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/tcp_link.h"
#include "stelvane_base/web/wire_stream.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <variant>

#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stelvane::web {
namespace {

using testing::pumpUntil;
using testing::staysFalse;

// A connected loopback TCP descriptor to a listening port, made outside Qt.
int connectedDescriptor(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    return fd;
}

// A DeviceStream over one end of a loopback TCP connection (a Qt socket, or
// a lean one as servers take); the other end collects what arrives.
struct LoopbackPair {
    QTcpServer server;
    std::unique_ptr<QTcpSocket> far;
    DeviceStream *stream = nullptr;
    QByteArray got;
    bool farClosed = false;
    bool reading = true; // off: the far end takes nothing (its buffer is kept small)
    qint64 written = 0;

    explicit LoopbackPair(bool lean = false) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QIODevice *near = nullptr;
        if (lean) {
            near = new TcpLink(connectedDescriptor(server.serverPort()));
            EXPECT_TRUE(pumpUntil([&] { return server.hasPendingConnections(); }));
        } else {
            auto *socket = new QTcpSocket;
            socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
            EXPECT_TRUE(pumpUntil([&] { return server.hasPendingConnections() && socket->state() == QAbstractSocket::ConnectedState; }));
            near = socket;
        }
        far.reset(server.nextPendingConnection());
        QObject::connect(far.get(), &QTcpSocket::readyRead, [this] {
            if (reading)
                got += far->readAll();
        });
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

// A file on disk of a known pattern, opened for reading.
struct PatternFile {
    QTemporaryDir dir;
    QByteArray bytes;
    std::shared_ptr<QFile> file;

    explicit PatternFile(qsizetype n) : bytes(pattern(n, 7)) {
        const QString path = dir.filePath(QStringLiteral("f"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.write(bytes), bytes.size());
        out.close();
        file = std::make_shared<QFile>(path);
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
    }
};

struct Span {
    qint64 offset;
    qint64 length;
};

// Spans of a file queued among bytes leave in their order and whole, the
// spans straight from the file: ranges, a span far larger than the system
// takes while the reader stops (the rest waits for room), and a finish
// behind them that closes only after their last byte.
TEST(DeviceStream, FileSpansGoOutInOrderAmongBytesAndWholeWhenTheReaderStalls) {
    PatternFile f(20 * 1024 * 1024);
    using Item = std::variant<QByteArray, Span>;
    struct Case {
        const char *name;
        std::vector<Item> items;
        bool stall;
        bool finish;
    };
    const std::vector<Case> cases = {
        {"ranges among bytes",
         {QByteArray("head;"), Span{0, 10}, Span{5, 100}, QByteArray("mid;"), Span{1000, 70000},
          Span{f.bytes.size() - 1, 1}, QByteArray("tail")},
         false, false},
        {"larger than the system takes, reader stalled",
         {QByteArray("h"), Span{3, 16 * 1024 * 1024}, QByteArray("t"), Span{0, 1}}, true, false},
        {"finished behind them", {Span{0, 3 * 1024 * 1024}, QByteArray("end")}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPair pair;
        bool ended = false;
        QObject::connect(pair.stream, &WireStream::ended, [&] { ended = true; });
        if (c.stall) {
            pair.reading = false;
            pair.far->setReadBufferSize(65536);
        }
        QByteArray all;
        for (const Item &item : c.items) {
            if (const auto *bytes = std::get_if<QByteArray>(&item)) {
                pair.stream->write(*bytes);
                all += *bytes;
            } else {
                const Span span = std::get<Span>(item);
                ASSERT_TRUE(pair.stream->writeFile(f.file, span.offset, span.length));
                all += f.bytes.mid(span.offset, span.length);
            }
        }
        EXPECT_EQ(pair.stream->bytesToWrite(), all.size());
        if (c.finish)
            pair.stream->finish();
        if (c.stall) {
            // Part went; the rest waits for the reader, counted as waiting.
            ASSERT_TRUE(pumpUntil([&] { return pair.written > 0 && pair.stream->bytesToWrite() > 0; }));
            EXPECT_EQ(pair.written + pair.stream->bytesToWrite(), all.size());
            pair.reading = true;
            pair.got += pair.far->readAll();
        }
        ASSERT_TRUE(pumpUntil([&] { return pair.got.size() >= all.size() && pair.written == all.size(); }, 30000));
        EXPECT_TRUE(pair.got == all);
        EXPECT_EQ(pair.stream->bytesToWrite(), 0);
        if (c.finish)
            ASSERT_TRUE(pumpUntil([&] { return pair.farClosed && ended; }));
        else
            EXPECT_FALSE(ended);
    }
}

// A peer that goes while a file is being sent ends the stream with a reason,
// and never stops the process: the system raises SIGPIPE for a send to a
// reset connection, which a plain sendfile() does not hold back.
TEST(DeviceStream, APeerGoneWhileAFileIsSentEndsTheStreamAndNotTheProcess) {
    PatternFile f(8 * 1024 * 1024);
    {
        SCOPED_TRACE("reset before the span is sent");
        LoopbackPair pair;
        bool ended = false;
        QObject::connect(pair.stream, &WireStream::ended, [&] { ended = true; });
        const linger now{1, 0};
        ::setsockopt(int(pair.far->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        pair.far->abort();
        // Without turning the loop, so the stream still takes the socket for open.
        const int fd = int(qobject_cast<QTcpSocket *>(pair.stream->device())->socketDescriptor());
        pollfd pfd{fd, POLLOUT, 0};
        ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
        ASSERT_TRUE(pfd.revents & (POLLERR | POLLHUP));
        // The reset is reported once; every send after it raises SIGPIPE.
        EXPECT_LT(::send(fd, "x", 1, MSG_NOSIGNAL), 0);
        ASSERT_TRUE(pair.stream->writeFile(f.file, 0, 65536));
        pair.stream->flushWrites();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(pair.stream->errorText().isEmpty());
        sigset_t pending;
        sigemptyset(&pending);
        ASSERT_EQ(sigpending(&pending), 0);
        EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    }
    {
        SCOPED_TRACE("gone half-way through a span");
        LoopbackPair pair;
        bool ended = false;
        QObject::connect(pair.stream, &WireStream::ended, [&] { ended = true; });
        pair.reading = false;
        pair.far->setReadBufferSize(65536);
        ASSERT_TRUE(pair.stream->writeFile(f.file, 0, f.bytes.size()));
        ASSERT_TRUE(pumpUntil([&] { return pair.written > 0 && pair.stream->bytesToWrite() > 0; }));
        pair.far->abort();
        ASSERT_TRUE(pumpUntil([&] { return ended; }));
        EXPECT_EQ(pair.stream->bytesToWrite(), 0);
    }
}

// A lean socket, as a server takes its connections, sends like Qt's: bytes
// of every size in order (the system full: the rest waits for room and is
// counted as waiting), file spans among them, and a finish that closes
// after the last byte.
TEST(DeviceStream, ALeanSocketSendsBytesAndFileSpansWholeAndFinishesAfterThem) {
    PatternFile f(4 * 1024 * 1024);
    for (const bool lean : {false, true}) {
        SCOPED_TRACE(lean ? "lean socket" : "Qt socket");
        LoopbackPair pair(lean);
        bool ended = false;
        QObject::connect(pair.stream, &WireStream::ended, [&] { ended = true; });
        pair.reading = false;
        pair.far->setReadBufferSize(65536);
        QByteArray all;
        for (const qsizetype n : {qsizetype(5), qsizetype(8 * 1024 * 1024), qsizetype(300)}) {
            const QByteArray part = pattern(n, int(n));
            pair.stream->write(part);
            all += part;
        }
        ASSERT_TRUE(pair.stream->writeFile(f.file, 11, 3 * 1024 * 1024));
        all += f.bytes.mid(11, 3 * 1024 * 1024);
        pair.stream->write("end");
        all += "end";
        pair.stream->finish();
        ASSERT_TRUE(pumpUntil([&] { return pair.written > 0 && pair.stream->bytesToWrite() > 0; }));
        EXPECT_EQ(pair.written + pair.stream->bytesToWrite(), all.size());
        pair.reading = true;
        pair.got += pair.far->readAll();
        ASSERT_TRUE(pumpUntil([&] { return pair.got.size() >= all.size() && pair.farClosed && ended; }, 30000));
        EXPECT_TRUE(pair.got == all);
        EXPECT_EQ(pair.written, all.size());
    }
}

// A lean socket reads from the system just what came, at most 64 KiB a
// turn; a held reading leaves the bytes with the system until let go; the
// end comes after the last bytes; the peer's address is the one it came from.
TEST(DeviceStream, ALeanSocketReadsWhatCameHoldsBackAndEndsAfterTheLastBytes) {
    LoopbackPair pair(true);
    QByteArray got;
    QList<qsizetype> chunks;
    QList<qsizetype> capacities;
    bool ended = false;
    QObject::connect(pair.stream, &WireStream::received, [&](const QByteArray &b) {
        got += b;
        chunks << b.size();
        capacities << b.capacity();
    });
    QObject::connect(pair.stream, &WireStream::ended, [&] { ended = true; });
    EXPECT_EQ(pair.stream->peerAddress(), "127.0.0.1");
    EXPECT_EQ(pair.stream->peerPort(), pair.far->localPort());
    pair.stream->start();

    pair.far->write("hello");
    ASSERT_TRUE(pumpUntil([&] { return got == "hello"; }));
    EXPECT_LT(capacities.last(), 1024);

    const QByteArray big = pattern(1024 * 1024, 3);
    pair.far->write(big);
    ASSERT_TRUE(pumpUntil([&] { return got.size() >= 5 + big.size(); }, 30000));
    EXPECT_TRUE(got.mid(5) == big);
    for (const qsizetype n : chunks)
        EXPECT_LE(n, 65536);

    pair.stream->holdReading(4, true);
    got.clear();
    pair.far->write("held back");
    EXPECT_TRUE(staysFalse([&] { return !got.isEmpty(); }));
    pair.stream->holdReading(4, false);
    ASSERT_TRUE(pumpUntil([&] { return got == "held back"; }));

    pair.far->write("last");
    pair.far->disconnectFromHost();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_EQ(got, "held backlast");
    EXPECT_FALSE(pair.stream->isOpen());
}

// Streams whose writes wait for the same end of a turn: one that a slot of
// another deletes before its turn is passed over, and the others' bytes go.
TEST(DeviceStream, AStreamDeletedWhileItsWritesWaitIsPassedOver) {
    LoopbackPair first(true), second(true), third(true); // lean: a flush tells what went at once
    QObject::connect(first.stream, &WireStream::bytesWritten, first.stream, [&] {
        delete std::exchange(second.stream, nullptr);
    });
    first.stream->write("first;");
    second.stream->write("second;");
    third.stream->write("third;");
    ASSERT_TRUE(pumpUntil([&] { return first.got.size() >= 6 && third.got.size() >= 6; }));
    EXPECT_EQ(first.got, QByteArray("first;"));
    EXPECT_EQ(third.got, QByteArray("third;"));
    EXPECT_EQ(second.stream, nullptr);
}

// A stream's reader is told first and alone among readers; the signals
// still go out to whoever listens, and a second reader is refused (it
// listens to the signals instead).
TEST(WireStreamReader, IsToldBeforeTheSignalsAndASecondOneIsRefused) {
    struct Log : WireStream::Reader {
        QStringList *seen;
        explicit Log(QStringList *s) : seen(s) {}
        void streamReceived(const QByteArray &bytes) override { *seen << "reader " + QString::fromLatin1(bytes); }
        void streamWritten(qint64) override {}
        void streamEnded() override { *seen << QStringLiteral("reader end"); }
    };
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> nearOwned(near), farOwned(far);
    QStringList seen;
    Log first(&seen), second(&seen);
    ASSERT_TRUE(near->setReader(&first));
    EXPECT_FALSE(near->setReader(&second));
    QObject::connect(near, &WireStream::received, [&](const QByteArray &b) { seen << "signal " + QString::fromLatin1(b); });
    QObject::connect(near, &WireStream::ended, [&] { seen << QStringLiteral("signal end"); });
    near->start();
    far->write("one");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{"reader one", "signal one"}));

    near->dropReader(&first);
    far->write("two");
    far->finish();
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen.mid(2), (QStringList{"signal two", "signal end"}));
}

// Whatever way a listener comes to the signal after the reader (a slot, a
// spy, one that came back after leaving), it hears what the reader heard.
TEST(WireStreamReader, EveryKindOfListenerHearsTheSignalAfterTheReader) {
    struct Quiet : WireStream::Reader {
        int heard = 0;
        void streamReceived(const QByteArray &) override { ++heard; }
        void streamWritten(qint64) override {}
        void streamEnded() override {}
    };
    enum class Way { Slot, Spy, SlotAgain };
    for (Way way : {Way::Slot, Way::Spy, Way::SlotAgain}) {
        SCOPED_TRACE(int(way));
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> nearOwned(near), farOwned(far);
        Quiet reader;
        ASSERT_TRUE(near->setReader(&reader));
        int bySlot = 0;
        std::unique_ptr<QSignalSpy> spy;
        if (way == Way::Spy) {
            spy = std::make_unique<QSignalSpy>(near, &WireStream::received);
        } else {
            if (way == Way::SlotAgain) {
                auto first = QObject::connect(near, &WireStream::received, near, [](const QByteArray &) {});
                QObject::disconnect(first);
            }
            QObject::connect(near, &WireStream::received, near, [&](const QByteArray &) { ++bySlot; });
        }
        near->start();
        far->write("one");
        ASSERT_TRUE(pumpUntil([&] { return reader.heard == 1 && (spy ? spy->count() : bySlot) == 1; }));
    }
}

// A reader may delete its stream: what follows in the stream's delivery
// does not run, whether or not anyone listens to the signal.
TEST(WireStreamReader, AReaderThatDeletesItsStreamEndsTheDelivery) {
    struct Deleting : WireStream::Reader {
        WireStream *stream = nullptr;
        int heard = 0;
        void streamReceived(const QByteArray &) override {
            ++heard;
            delete std::exchange(stream, nullptr);
        }
        void streamWritten(qint64) override {}
        void streamEnded() override {}
    };
    for (bool listened : {false, true}) {
        SCOPED_TRACE(listened);
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> farOwned(far);
        Deleting reader;
        reader.stream = near;
        ASSERT_TRUE(near->setReader(&reader));
        QObject context;
        int bySlot = 0;
        if (listened)
            QObject::connect(near, &WireStream::received, &context, [&](const QByteArray &) { ++bySlot; });
        near->start();
        far->write("one");
        ASSERT_TRUE(pumpUntil([&] { return reader.heard == 1; }));
        EXPECT_EQ(bySlot, 0);
        EXPECT_EQ(reader.stream, nullptr);
    }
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
