#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/send_pool.h"
#include "stelvane_base/web/tcp_link.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stelvane::web {
namespace {

using testing::pumpUntil;

// A loopback listener outside Qt: each pair is a lean link on the accepted
// end (as a server holds it) and a plain blocking descriptor on the far end,
// whose receive buffer is kept small so that the link's bytes often wait for room.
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
    std::pair<int, TcpLink *> pair(const std::shared_ptr<SendPool> &pool) {
        const int far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(far, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = _port;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(far, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        const int near = ::accept4(_listening, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(near, 0);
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

} // namespace
} // namespace stelvane::web
