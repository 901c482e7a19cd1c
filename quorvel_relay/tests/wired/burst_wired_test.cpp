#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::relay::testing {
namespace {

enum class BurstAnswer { None, Switched, Busy, Closed, Other };

// Connections opened all at once from a thread of their own, so the relay's
// thread accepts them while they come; each sends its upgrade request as soon
// as it is connected and waits for the status line or the end.
class ConnectionBurst {
public:
    ConnectionBurst(quint16 port, int count) : _answers(size_t(count), BurstAnswer::None)
    {
        _thread = std::thread([this, port, count] { run(port, count); });
    }
    ~ConnectionBurst()
    {
        _stop = true;
        _thread.join();
    }

    bool allAnswered() const { return _done.load(); }
    void stop()
    {
        _stop = true;
        _thread.join();
        _thread = std::thread([] {});
    }
    int count(BurstAnswer a) const { return int(std::count(_answers.begin(), _answers.end(), a)); }
    // Connections that had to send something again before their answer: on
    // loopback only a door that had no room for them (a dropped SYN costs
    // a second, a second drop three).
    int knockedAgain() const { return _knockedAgain.load(); }

private:
    struct Conn {
        int fd = -1;
        bool sent = false;
        bool settled = false;
        std::string got;
    };

    void run(quint16 port, int count)
    {
        static const std::string request =
            "GET /hub HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        const int ep = epoll_create1(EPOLL_CLOEXEC);
        std::vector<Conn> conns(static_cast<size_t>(count));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int left = count;
        auto settle = [&](size_t i, BurstAnswer a) {
            _answers[i] = a;
            tcp_info info{};
            socklen_t length = sizeof info;
            if (::getsockopt(conns[i].fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_total_retrans > 0)
                ++_knockedAgain;
            // Kept open to the end: a WebSocket holds its place under the cap.
            epoll_ctl(ep, EPOLL_CTL_DEL, conns[i].fd, nullptr);
            conns[i].settled = true;
            --left;
        };
        for (size_t i = 0; i < conns.size(); ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            conns[i].fd = fd;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
                settle(i, BurstAnswer::Closed);
                continue;
            }
            epoll_event ev{};
            ev.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = i;
            epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        }
        epoll_event ready[256];
        while (left > 0 && !_stop) {
            const int n = epoll_wait(ep, ready, 256, 20);
            for (int k = 0; k < n; ++k) {
                const size_t i = size_t(ready[k].data.u64);
                Conn &c = conns[i];
                if (c.settled)
                    continue;
                if (!c.sent && (ready[k].events & EPOLLOUT)) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                    if (err) {
                        settle(i, BurstAnswer::Closed);
                        continue;
                    }
                    if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
                        settle(i, BurstAnswer::Closed);
                        continue;
                    }
                    c.sent = true;
                    epoll_event ev{};
                    ev.events = EPOLLIN | EPOLLRDHUP;
                    ev.data.u64 = i;
                    epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
                }
                if (!(ready[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)))
                    continue;
                char buf[512];
                const ssize_t got = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (got > 0) {
                    c.got.append(buf, size_t(got));
                    if (c.got.size() >= 12) {
                        const std::string status = c.got.substr(9, 3);
                        settle(i, status == "101" ? BurstAnswer::Switched
                                  : status == "503" ? BurstAnswer::Busy
                                                    : BurstAnswer::Other);
                    }
                } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    settle(i, BurstAnswer::Closed);
                }
            }
        }
        for (Conn &c : conns)
            if (c.fd >= 0)
                ::close(c.fd);
        ::close(ep);
        _done = left == 0;
    }

    std::vector<BurstAnswer> _answers;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _done{false};
    std::atomic<int> _knockedAgain{0};
    std::thread _thread;
};

// Clients that come back together (after a restart) all hear from the relay
// straight away: a WebSocket, a refusal for being full, or a close.
TEST(BurstDoorTest, EveryConnectionOfABurstIsAnsweredWithinTwoSeconds)
{
    constexpr int kBurst = 2000;
    constexpr int kOpenCap = 200;        // sockets the relay attaches at once
    constexpr qint64 kAnsweredWithinMs = 2000;

    // The relay's own timers run on a clock that goes no further than the
    // requirement: an answer that only a later timer would give never comes.
    stelvane::FakeClock clock;
    WireBudget budget(nullptr, 16777216, 4194304);
    HubOptions options;
    options.relayId = "00112233445566778899aabbccddeeff";
    options.wireBudget = &budget;
    Hub hub(options);
    hub.start();
    HubListener listener(&hub); // as the relay is started: its send threads, its door
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));

    ConnectionBurst burst(listener.port(), kBurst);
    QElapsedTimer wall;
    wall.start();
    qint64 advanced = 0;
    // A generous bound on the machine's time (a loaded machine is slow); the
    // relay's clock stops at the requirement.
    while (!burst.allAnswered() && wall.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (advanced < kAnsweredWithinMs && wall.elapsed() > advanced) {
            const qint64 step = std::min<qint64>(50, kAnsweredWithinMs - advanced);
            clock.advance(step);
            advanced += step;
        }
    }
    burst.stop();
    const int switched = burst.count(BurstAnswer::Switched);
    const int busy = burst.count(BurstAnswer::Busy);
    const int closed = burst.count(BurstAnswer::Closed);
    EXPECT_EQ(burst.count(BurstAnswer::None), 0) << "unanswered; 101: " << switched << ", 503: " << busy
                                                 << ", closed: " << closed;
    EXPECT_EQ(burst.count(BurstAnswer::Other), 0);
    // Every one of the burst is let in at once, none left to knock again.
    EXPECT_EQ(burst.knockedAgain(), 0);
    EXPECT_GE(switched, kOpenCap);
    EXPECT_GT(busy, 0);
    hub.stop();
    listener.close();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace quorvel::relay::testing
