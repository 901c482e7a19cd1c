#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/send_pool.h"
#include "stelvane_base/web/tcp_link.h"
#include "stelvane_base/web/wire_stream.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stelvane::web {
namespace {

using testing::pumpUntil;

// A loopback listener outside Qt: each pair is a lean link on the accepted
// end (as a server holds it) and a plain blocking descriptor on the far end,
// whose receive buffer is kept small so that the link's bytes often wait for
// room; for reading, the buffers toward the near end are kept modest.
class SendPoolPairs {
public:
    SendPoolPairs() {
        _listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(_listening, reinterpret_cast<const sockaddr *>(&at), sizeof at), 0);
        EXPECT_EQ(::listen(_listening, 256), 0);
        socklen_t length = sizeof at;
        ::getsockname(_listening, reinterpret_cast<sockaddr *>(&at), &length);
        _port = at.sin_port;
    }
    ~SendPoolPairs() { ::close(_listening); }

    // The far end's descriptor and the near end's link (owned by the caller).
    std::pair<int, TcpLink *> pair(const std::shared_ptr<SendPool> &pool, bool reads = false) {
        const int far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        const int window = 65536;
        if (reads)
            ::setsockopt(far, SOL_SOCKET, SO_SNDBUF, &window, sizeof window);
        else
            ::setsockopt(far, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = _port;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(far, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        const int near = ::accept4(_listening, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(near, 0);
        // Toward the near end, buffers of 64 KiB bound what a stopped reader
        // lets in (4 KiB ones would make the system hold back window updates).
        if (reads)
            ::setsockopt(near, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        else
            ::setsockopt(near, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        auto *link = new TcpLink(near);
        link->sendThrough(pool);
        return {far, link};
    }

private:
    int _listening = -1;
    in_port_t _port = 0;
};

// Message k of link i: its numbers, then a payload whose length and bytes
// follow from them.
QByteArray sendPoolMessage(int link, int k) {
    const int length = (k * 37 + link * 11) % 3000;
    QByteArray m(8 + length, char((link + k) & 0xff));
    std::memcpy(m.data(), &link, 4);
    std::memcpy(m.data() + 4, &k, 4);
    return m;
}

// Byte p of what a far end sends in the reading tests.
char farByte(int link, qint64 p) { return char((p * 7 + link * 13) % 251); }

QByteArray farBytes(int link, qint64 from, qint64 n) {
    QByteArray b(qsizetype(n), Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[qsizetype(i)] = farByte(link, from + i);
    return b;
}

// Sends all of `bytes` on a blocking descriptor; false once the peer is gone.
bool sendAllOf(int fd, const QByteArray &bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += qsizetype(n);
    }
    return true;
}

// A stream over a link, as a server reads it: what came, and how much had
// come when the end was told.
struct ReadSide {
    DeviceStream *stream = nullptr;
    QByteArray got;
    qint64 endedAt = -1;

    explicit ReadSide(TcpLink *link) : stream(new DeviceStream(link)) {
        QObject::connect(stream, &WireStream::received, stream, [this](const QByteArray &b) { got += b; });
        QObject::connect(stream, &WireStream::ended, stream, [this] { endedAt = got.size(); });
        stream->start();
    }
    ~ReadSide() { delete stream; }
    ReadSide(const ReadSide &) = delete;
    ReadSide &operator=(const ReadSide &) = delete;
};

// Reads from a blocking descriptor until the end or `most` bytes.
QByteArray readAllOf(int fd, qint64 most) {
    QByteArray got;
    char buffer[16384];
    while (got.size() < most) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, qsizetype(n));
    }
    return got;
}

TEST(SendPool, ManyLinksSendingAtOnceKeepEachOnesBytesInOrderAndTellThemAll) {
    auto pool = std::make_shared<SendPool>(4);
    ASSERT_EQ(pool->threads(), 4);
    SendPoolPairs pairs;
    constexpr int kLinks = 48;
    constexpr int kMessages = 300;
    std::vector<int> far;
    std::vector<TcpLink *> links;
    std::vector<qint64> told(kLinks, 0);
    std::vector<QByteArray> expected(kLinks);
    for (int i = 0; i < kLinks; ++i) {
        auto [f, link] = pairs.pair(pool);
        far.push_back(f);
        links.push_back(link);
        QObject::connect(link, &QIODevice::bytesWritten, link, [&told, i](qint64 n) { told[size_t(i)] += n; });
        for (int k = 0; k < kMessages; ++k)
            expected[size_t(i)] += sendPoolMessage(i, k);
    }
    std::vector<QByteArray> got(kLinks);
    std::vector<std::thread> readers;
    std::atomic<int> readersDone{0};
    for (int i = 0; i < kLinks; ++i)
        readers.emplace_back([&, i] {
            got[size_t(i)] = readAllOf(far[size_t(i)], expected[size_t(i)].size());
            ++readersDone;
        });
    // Interleaved across links, as a hub forwards; now and then a quiet
    // turn's write, which the link sends itself unless bytes wait with its thread.
    for (int k = 0; k < kMessages; ++k) {
        for (int i = 0; i < kLinks; ++i)
            told[size_t(i)] += links[size_t(i)]->writeShared(sendPoolMessage(i, k), k % 5 != 0);
        if (k % 50 == 0)
            QCoreApplication::processEvents();
    }
    const bool allTold = pumpUntil(
        [&] {
            for (int i = 0; i < kLinks; ++i)
                if (told[size_t(i)] != expected[size_t(i)].size() || links[size_t(i)]->bytesToWrite() != 0)
                    return false;
            return readersDone == kLinks;
        },
        60000);
    for (int i = 0; i < kLinks; ++i)
        ::shutdown(far[size_t(i)], SHUT_RDWR);
    for (auto &r : readers)
        r.join();
    EXPECT_TRUE(allTold);
    for (int i = 0; i < kLinks; ++i) {
        EXPECT_EQ(got[size_t(i)].size(), expected[size_t(i)].size()) << "link " << i;
        EXPECT_TRUE(got[size_t(i)] == expected[size_t(i)]) << "link " << i;
        EXPECT_EQ(told[size_t(i)], expected[size_t(i)].size()) << "link " << i;
        delete links[size_t(i)];
        ::close(far[size_t(i)]);
    }
}

// Links closed while their bytes wait for room: a closed link's bytes never
// reach a socket that takes its descriptor number next, a link finishing
// with disconnectFromHost() closes only after its last byte, and an aborted
// one stops at once.
TEST(SendPool, ClosesWhileBytesWaitLoseNothingOfAFinishAndReachNoOtherSocket) {
    auto pool = std::make_shared<SendPool>(2);
    SendPoolPairs pairs;
    constexpr int kLinks = 12;
    const QByteArray big(262144, 'o');
    for (int round = 0; round < 6; ++round) {
        std::vector<std::pair<int, TcpLink *>> old;
        std::vector<bool> gone(kLinks, false);
        for (int i = 0; i < kLinks; ++i) {
            old.push_back(pairs.pair(pool));
            TcpLink *link = old.back().second;
            QObject::connect(link, &TcpLink::disconnected, link, [&gone, i] { gone[size_t(i)] = true; });
            for (int piece = 0; piece < 4; ++piece)
                link->writeShared(big);
        }
        // Half end abruptly, half finish; the far ends have taken nothing yet.
        for (int i = 0; i < kLinks; ++i) {
            if (i % 2 == 0) {
                old[size_t(i)].second->abort();
                delete old[size_t(i)].second;
                old[size_t(i)].second = nullptr;
            } else {
                old[size_t(i)].second->disconnectFromHost();
            }
        }
        // New links take the freed descriptor numbers and send their own bytes.
        std::vector<std::pair<int, TcpLink *>> fresh;
        for (int i = 0; i < kLinks / 2; ++i) {
            fresh.push_back(pairs.pair(pool));
            fresh.back().second->writeShared(QByteArray(20000, char('a' + i)));
            fresh.back().second->disconnectFromHost();
        }
        std::vector<QByteArray> oldGot(kLinks), freshGot(fresh.size());
        std::vector<std::thread> readers;
        std::atomic<int> done{0};
        for (int i = 0; i < kLinks; ++i)
            readers.emplace_back([&, i] {
                oldGot[size_t(i)] = readAllOf(old[size_t(i)].first, 4 * big.size() + 1);
                ++done;
            });
        for (size_t i = 0; i < fresh.size(); ++i)
            readers.emplace_back([&, i] {
                freshGot[i] = readAllOf(fresh[i].first, 20001);
                ++done;
            });
        const int readerCount = int(readers.size());
        EXPECT_TRUE(pumpUntil([&] { return done == readerCount; }, 60000));
        for (int i = 0; i < kLinks; ++i)
            ::shutdown(old[size_t(i)].first, SHUT_RDWR);
        for (auto &f : fresh)
            ::shutdown(f.first, SHUT_RDWR);
        for (auto &r : readers)
            r.join();
        for (int i = 1; i < kLinks; i += 2) {
            EXPECT_TRUE(oldGot[size_t(i)] == QByteArray(4 * big.size(), 'o')) << "round " << round << " link " << i;
            EXPECT_TRUE(pumpUntil([&] { return bool(gone[size_t(i)]); }, 10000)) << "round " << round << " link " << i;
        }
        for (int i = 0; i < kLinks; i += 2)
            EXPECT_EQ(oldGot[size_t(i)].count('o'), oldGot[size_t(i)].size()) << "round " << round << " link " << i;
        for (size_t i = 0; i < fresh.size(); ++i)
            EXPECT_TRUE(freshGot[i] == QByteArray(20000, char('a' + int(i)))) << "round " << round << " fresh " << i;
        for (auto &[f, link] : old) {
            delete link;
            ::close(f);
        }
        for (auto &[f, link] : fresh) {
            delete link;
            ::close(f);
        }
    }
}

// Links read by the pool's threads while their peers send at once: each
// stream gets its own bytes whole and in order, and the end only after the
// last of them.
TEST(SendPool, LinksReadOnItsThreadsGetEachOnesBytesInOrderThenTheEnd) {
    auto pool = std::make_shared<SendPool>(4);
    SendPoolPairs pairs;
    constexpr int kLinks = 32;
    constexpr qint64 kEach = 600000;
    std::vector<int> far;
    std::vector<std::unique_ptr<ReadSide>> sides;
    for (int i = 0; i < kLinks; ++i) {
        auto [f, link] = pairs.pair(pool, true);
        far.push_back(f);
        sides.push_back(std::make_unique<ReadSide>(link));
    }
    std::vector<std::thread> writers;
    for (int i = 0; i < kLinks; ++i)
        writers.emplace_back([&far, i] {
            // Pieces of changing sizes, then the end.
            for (qint64 at = 0, k = 0; at < kEach; ++k) {
                const qint64 n = std::min<qint64>(kEach - at, 1 + (k * 977 + i * 31) % 9000);
                if (!sendAllOf(far[size_t(i)], farBytes(i, at, n)))
                    return;
                at += n;
            }
            ::shutdown(far[size_t(i)], SHUT_WR);
        });
    const bool allEnded = pumpUntil(
        [&] {
            for (const auto &side : sides)
                if (side->endedAt < 0)
                    return false;
            return true;
        },
        60000);
    for (auto &w : writers)
        w.join();
    EXPECT_TRUE(allEnded);
    for (int i = 0; i < kLinks; ++i) {
        EXPECT_EQ(sides[size_t(i)]->endedAt, kEach) << "link " << i;
        EXPECT_TRUE(sides[size_t(i)]->got == farBytes(i, 0, kEach)) << "link " << i;
        ::close(far[size_t(i)]);
    }
}

// Links read where the thread's load says: on their lanes' threads while the
// server's thread is busy, on it once it is calm again; by turns, every byte
// arrives once and in order, and the end after the last.
TEST(SendPool, ReadsMoveToTheLanesWhileBusyAndBackWhenCalmLosingNothing) {
    auto pool = std::make_shared<SendPool>(2);
    SendPoolPairs pairs;
    constexpr int kLinks = 8;
    constexpr qint64 kEach = 2000000;
    std::vector<int> far;
    std::vector<TcpLink *> links;
    std::vector<std::unique_ptr<ReadSide>> sides;
    for (int i = 0; i < kLinks; ++i) {
        auto [f, link] = pairs.pair(pool, true);
        far.push_back(f);
        links.push_back(link);
        sides.push_back(std::make_unique<ReadSide>(link));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < kLinks; ++i)
        writers.emplace_back([&far, &stop, i] {
            // Small pieces with pauses, so that both ways of reading see many.
            for (qint64 at = 0, k = 0; at < kEach && !stop; ++k) {
                const qint64 n = std::min<qint64>(kEach - at, 1 + (k * 977 + i * 31) % 3000);
                if (!sendAllOf(far[size_t(i)], farBytes(i, at, n)))
                    return;
                at += n;
                if (k % 8 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::shutdown(far[size_t(i)], SHUT_WR);
        });
    const auto allEnded = [&] {
        for (const auto &side : sides)
            if (side->endedAt < 0)
                return false;
        return true;
    };
    // Links seen reading on a lane, and seen reading here again after that.
    int sawAside = 0, sawBack = 0;
    const auto look = [&] {
        for (TcpLink *link : links) {
            if (sides[0]->endedAt >= 0)
                return;
            if (link->readsOnLane())
                ++sawAside;
            else if (sawAside > 0)
                ++sawBack;
        }
    };
    QElapsedTimer bound;
    bound.start();
    while (!allEnded() && bound.elapsed() < 60000) {
        // Busy: turns of the loop that never wait, each after 3 ms of work.
        QElapsedTimer phase;
        phase.start();
        while (phase.elapsed() < 120 && !allEnded()) {
            QElapsedTimer work;
            work.start();
            while (work.nsecsElapsed() < 3000000) {
            }
            QCoreApplication::processEvents();
            look();
        }
        // Calm: the loop sleeps while nothing comes.
        phase.restart();
        while (phase.elapsed() < 120 && !allEnded()) {
            QEventLoop calm;
            QTimer::singleShot(5, &calm, &QEventLoop::quit);
            calm.exec();
            look();
        }
    }
    stop = true;
    for (auto &w : writers)
        w.join();
    EXPECT_TRUE(allEnded());
    EXPECT_GT(sawAside, 0);
    EXPECT_GT(sawBack, 0);
    for (int i = 0; i < kLinks; ++i) {
        EXPECT_EQ(sides[size_t(i)]->endedAt, kEach) << "link " << i;
        EXPECT_TRUE(sides[size_t(i)]->got == farBytes(i, 0, kEach)) << "link " << i;
        ::close(far[size_t(i)]);
    }
}

// A stream that holds its reading: at most 256 KiB are read ahead for it (and
// one read more), so the peer's sends soon find no room; let go, every byte
// arrives in order and the peer sends on.
TEST(SendPool, AHeldReaderStopsItsPeerAndLetGoGetsEveryByte) {
    auto pool = std::make_shared<SendPool>(2);
    SendPoolPairs pairs;
    auto [far, link] = pairs.pair(pool, true);
    ReadSide side(link);
    side.stream->holdReading(1, true);
    ::fcntl(far, F_SETFL, ::fcntl(far, F_GETFL) | O_NONBLOCK);
    qint64 written = 0;
    bool full = false; // the last send found no room
    auto writeSome = [&](qint64 upTo) {
        full = false;
        while (written < upTo) {
            const QByteArray piece = farBytes(0, written, std::min<qint64>(16384, upTo - written));
            const ssize_t n = ::send(far, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
                return;
            }
            written += n;
        }
    };
    constexpr qint64 kTotal = 8 * 1024 * 1024;
    // Whichever thread reads for it, the peer soon finds no room.
    EXPECT_TRUE(pumpUntil(
        [&] {
            writeSome(kTotal);
            return full;
        },
        60000));
    // However long the peer keeps trying, what it gets in stays bounded:
    // the read-ahead and the system's small buffers.
    for (int round = 0; round < 200; ++round) {
        writeSome(kTotal);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writeSome(kTotal);
    EXPECT_TRUE(full);
    EXPECT_LE(link->bytesAvailable(), 262144 + 65536);
    EXPECT_LT(written, 1024 * 1024);
    EXPECT_TRUE(side.got.isEmpty());
    side.stream->holdReading(1, false);
    EXPECT_TRUE(pumpUntil(
        [&] {
            writeSome(kTotal);
            return side.got.size() == kTotal;
        },
        60000));
    EXPECT_EQ(written, kTotal);
    EXPECT_TRUE(side.got == farBytes(0, 0, kTotal));
    ::close(far);
}

// Links closed while the pool's threads read their peers' bytes: a link
// that takes a freed descriptor number gets only its own bytes, and its end.
TEST(SendPool, ClosedWhileItsThreadReadsNoLinkGetsAnotherOnesBytes) {
    auto pool = std::make_shared<SendPool>(2);
    SendPoolPairs pairs;
    constexpr int kLinks = 12;
    for (int round = 0; round < 6; ++round) {
        std::vector<int> oldFar;
        std::vector<std::unique_ptr<ReadSide>> old;
        for (int i = 0; i < kLinks; ++i) {
            auto [f, link] = pairs.pair(pool, true);
            oldFar.push_back(f);
            old.push_back(std::make_unique<ReadSide>(link));
        }
        std::vector<std::thread> writers;
        for (int i = 0; i < kLinks; ++i)
            writers.emplace_back([&oldFar, i] {
                for (qint64 at = 0; at < 4 * 1024 * 1024; at += 65536)
                    if (!sendAllOf(oldFar[size_t(i)], QByteArray(65536, 'o')))
                        return;
            });
        // Bytes are on their way when the links go.
        EXPECT_TRUE(pumpUntil(
            [&] {
                for (const auto &side : old)
                    if (side->got.size() < 65536)
                        return false;
                return true;
            },
            60000));
        for (auto &side : old)
            side->stream->abort();
        old.clear();
        std::vector<int> freshFar;
        std::vector<std::unique_ptr<ReadSide>> fresh;
        for (int i = 0; i < kLinks / 2; ++i) {
            auto [f, link] = pairs.pair(pool, true);
            freshFar.push_back(f);
            fresh.push_back(std::make_unique<ReadSide>(link));
            EXPECT_TRUE(sendAllOf(f, QByteArray(20000, char('a' + i))));
            ::shutdown(f, SHUT_WR);
        }
        EXPECT_TRUE(pumpUntil(
            [&] {
                for (const auto &side : fresh)
                    if (side->endedAt < 0)
                        return false;
                return true;
            },
            60000));
        for (auto &w : writers)
            w.join();
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_TRUE(fresh[i]->got == QByteArray(20000, char('a' + int(i)))) << "round " << round << " fresh " << i;
            EXPECT_EQ(fresh[i]->endedAt, 20000) << "round " << round << " fresh " << i;
        }
        for (int f : oldFar)
            ::close(f);
        for (int f : freshFar)
            ::close(f);
    }
}

} // namespace
} // namespace stelvane::web
