/*
 * Runs timers, TCP sockets and socket notifiers on a thread whose event loop is the epoll
 * dispatcher. A test hands a body to EpollLoopThread::run(), which carries it out on that thread
 * and blocks the test until the body's done function is called or the bound passes. The body sets
 * things up and returns; the handlers it connected do the work as the loop turns. They write to
 * the test's locals by reference, and the test reads those after run() has returned.
 */
#include "stelvane_base/epoll_dispatcher.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace stelvane {
namespace {

// A thread whose loop runs on the epoll dispatcher. run() calls body inside
// that loop and spins a local loop there until body's done() is called or
// the bound passes; it gives whether done() came.
class EpollLoopThread {
public:
    EpollLoopThread()
    {
        auto *d = EpollDispatcher::make();
        EXPECT_NE(d, nullptr);
        // Must come before start(): a thread that is already running has its own dispatcher and
        // does not take another.
        _thread.setEventDispatcher(d);
        _thread.start();
        // Queued calls run in the thread their receiver lives in, so the move is what brings
        // run()'s lambda onto the epoll loop.
        _anchor.moveToThread(&_thread);
    }
    ~EpollLoopThread()
    {
        _thread.quit(); // interrupt() from another thread
        // A dispatcher that misses the wake-up from quit() would sleep on; the bound turns that
        // into a failed expectation.
        EXPECT_TRUE(_thread.wait(10000));
    }
    QObject *anchor() { return &_anchor; }

    bool run(const std::function<void(std::function<void()> done)> &body, int boundMs = 10000)
    {
        std::promise<bool> result;
        // The lambda refers to locals of run(), which stay alive because get() below blocks until
        // the lambda sets the result.
        QMetaObject::invokeMethod(&_anchor, [&] {
            // instance() gives the dispatcher of the calling thread, so this shows that the body
            // really runs on epoll.
            EXPECT_NE(dynamic_cast<EpollDispatcher *>(QAbstractEventDispatcher::instance()), nullptr);
            QEventLoop loop;
            bool finished = false;
            body([&] {
                finished = true;
                loop.quit();
            });
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
            bound.start(boundMs);
            // The body may already have called done. quit() does nothing to a loop that is not
            // running yet, so exec() would then last until the bound.
            if (!finished)
                loop.exec();
            result.set_value(finished);
        }, Qt::QueuedConnection);
        return result.get_future().get();
    }

private:
    QThread _thread;
    QObject _anchor;
};

TEST(EpollDispatcher, TimersKeepTheirIntervalsAndStopFromTheirOwnTimeout)
{
    EpollLoopThread t;
    qint64 singleMs = -1;
    int repeats = 0, zeroHits = 0;
    const bool done = t.run([&](std::function<void()> finish) {
        // On the heap because the body returns before any timer fires; the 30 ms handler, its last
        // user, deletes it.
        auto *clock = new QElapsedTimer;
        clock->start();
        // Shared by the three timers: only the last one to report ends the run, so their order
        // does not matter.
        auto left = std::make_shared<int>(3);
        auto one = [left, finish] {
            if (--*left == 0)
                finish();
        };
        QTimer::singleShot(0, [&, one] {
            ++zeroHits;
            one();
        });
        // A precise timer does not fire early, while a coarse one may by up to 5 percent, which
        // would break the check for at least 30 ms.
        QTimer::singleShot(30, Qt::PreciseTimer, [&, clock, one] {
            singleMs = clock->elapsed();
            delete clock;
            one();
        });
        auto *repeat = new QTimer;
        repeat->setInterval(5);
        QObject::connect(repeat, &QTimer::timeout, [&, repeat, one] {
            if (++repeats == 3) {
                // The third hit comes at about 15 ms and the loop runs on to the 30 ms shot, which
                // leaves time for a wrong fourth hit to show.
                repeat->stop();
                // The timer is still emitting its signal here, so it is deleted only once control
                // is back in the loop.
                repeat->deleteLater();
                one();
            }
        });
        repeat->start();
    });
    ASSERT_TRUE(done);
    EXPECT_GE(singleMs, 30);
    EXPECT_EQ(zeroHits, 1);
    EXPECT_EQ(repeats, 3); // stopped from its own timeout: never a fourth
}

TEST(EpollDispatcher, TcpCarriesAMegabyteBothWays)
{
    EpollLoopThread t;
    QByteArray sent(1 << 20, '\0');
    // i * 131 alone would repeat every 256 bytes; i / 977 shifts the pattern as it goes, so a lost
    // or swapped block does not pass unseen.
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 131 + i / 977);
    QByteArray echoed;
    const bool done = t.run([&](std::function<void()> finish) {
        auto *server = new QTcpServer(t.anchor());
        // Port 0 lets the system pick a free port, which serverPort() gives to the client below.
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QObject::connect(server, &QTcpServer::newConnection, server, [server] {
            QTcpSocket *peer = server->nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->write(peer->readAll()); });
        });
        auto *client = new QTcpSocket(server);
        // write() only queues the megabyte: the rest leaves as the socket becomes writable again,
        // so the dispatcher has to report writing as well as reading.
        QObject::connect(client, &QTcpSocket::connected, client, [client, &sent] { client->write(sent); });
        QObject::connect(client, &QTcpSocket::readyRead, client, [&, client, finish, server] {
            echoed += client->readAll();
            if (echoed.size() >= sent.size()) {
                // The client is a child of the server and its handler is running now, so deleting
                // the server at once would destroy the client under it.
                server->deleteLater();
                finish();
            }
        });
        client->connectToHost(QHostAddress::LocalHost, server->serverPort());
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(echoed == sent);
}

// Two descriptors ready in one turn: whichever notifier comes first deletes
// the other, which must not fire; then the loop sleeps with nothing to do
// until another thread posts to it.
TEST(EpollDispatcher, NotifierGoneInTheSameTurnAndWokenFromAnotherThread)
{
    EpollLoopThread t;
    int a[2], b[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
    // Both bytes are written before the loop starts, so both descriptors are readable in its first
    // wait.
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "y", 1), 1);
    int hits = 0;
    bool woken = false;
    std::thread poster;
    const bool done = t.run([&](std::function<void()> finish) {
        // A QPointer turns null when its notifier is deleted, and the handlers' shared copies keep
        // the array alive after the body returns.
        auto notifiers = std::make_shared<std::array<QPointer<QSocketNotifier>, 2>>();
        (*notifiers)[0] = new QSocketNotifier(a[0], QSocketNotifier::Read);
        (*notifiers)[1] = new QSocketNotifier(b[0], QSocketNotifier::Read);
        for (int i = 0; i < 2; ++i)
            QObject::connect((*notifiers)[i], &QSocketNotifier::activated, [&, i, notifiers, finish] {
                ++hits;
                // With i = 0 this deletes notifier 1, and the other way round. The byte is never
                // read, so the descriptor stays readable; the surviving notifier has to be
                // switched off or it would fire again each turn.
                delete (*notifiers)[1 - i];
                (*notifiers)[i]->setEnabled(false);
                // Made on the loop's thread, so the call posted from the other thread runs there
                // and has to wake the loop first.
                auto *receiver = new QObject;
                // Nothing is left to wake the loop but this post.
                poster = std::thread([&woken, receiver, finish] {
                    QMetaObject::invokeMethod(receiver, [&woken, receiver, finish] {
                        woken = true;
                        delete receiver;
                        finish();
                    }, Qt::QueuedConnection);
                });
            });
    });
    // Joined before the ASSERT, which may leave the test: destroying a std::thread that is still
    // joinable ends the program. It is not joinable if no notifier fired.
    if (poster.joinable())
        poster.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(woken);
    EXPECT_EQ(hits, 1);
    for (int fd : {a[0], a[1], b[0], b[1]})
        close(fd);
}

} // namespace
} // namespace stelvane
