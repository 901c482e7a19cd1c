#pragma once

// Pieces the relay benchmarks share: the accounts they sign in as and the
// relay they run as a child process.

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/web/send_pool.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QString>

#include <cstdio>
#include <functional>

namespace quorvel::relay::bench {

// A random account: a P-256 secret with its top bit clear (below the
// group's order), its public point and the name the relay knows it by.
struct BenchAccount {
    QByteArray secret;
    QByteArray key;
    QString id;
    BenchAccount()
    {
        secret.resize(32);
        for (auto &c : secret)
            c = char(QRandomGenerator::global()->bounded(256));
        secret[0] = char(uint8_t(secret[0]) & 0x7f);
        key = P256::publicOf(secret);
        id = Hub::nameOf(key);
    }
};

// The child process's relay on a free loopback port: prints the port on a
// line of its own, then runs until killed; 1 when it cannot listen.
inline int serveRelayOnLoopback(const std::function<void()> &beforeLoop = {})
{
    WireBudget budget(nullptr, 16777216, 4194304);
    HubOptions o;
    o.relayId = "00112233445566778899aabbccddeeff";
    o.wireBudget = &budget;
    Hub hub(o);
    hub.start();
    // RELAY_BENCH_SENDERS=n: n send threads (0: sockets send on the hub's thread).
    const QByteArray senders = qgetenv("RELAY_BENCH_SENDERS");
    HubListener listener(&hub, senders.isEmpty() ? stelvane::web::SendPool::defaultThreads() : senders.toInt());
    if (!listener.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%u\n", unsigned(listener.port()));
    std::fflush(stdout);
    if (beforeLoop)
        beforeLoop();
    return QCoreApplication::exec();
}

} // namespace quorvel::relay::bench
