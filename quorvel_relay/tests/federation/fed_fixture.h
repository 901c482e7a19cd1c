/*
 * Builds signed records and two harnesses for federation tests. FedUnitTest runs one Federation
 * over memory sockets: each dial is noted in dialled, and the test then plays the remote relay by
 * sending a hello and an admission signed over the dial message it got back. RelayNode runs a
 * Federation, a Hub and its listener on a loopback port, so real sockets carry the traffic. In
 * both, make() comes before start(), because the id and the hub's options are taken from the
 * federation it creates.
 */
#pragma once

#include "quorvel_relay/federation/federation.h"
#include "quorvel_relay/store/move_statement.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/tests/hub/memory_socket.h"
#include "quorvel_relay/tests/hub/relay_fixture.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace quorvel::relay::testing {

using fed::FedConfig;
using fed::FedMode;
using fed::Federation;

// A home record signed by the test's own signer.
inline Json homeRecordOf(const TestKey &key, const QStringList &addresses, qint64 n, qint64 t)
{
    Json h = Json::array();
    for (const QString &a : addresses)
        h.push_back(stelvane::toStd(a));
    // Signs the same account, addresses, n and t that go into the JSON below. A value changed in
    // only one of the two places gives a record whose signature does not match.
    const QByteArray sig = key.sign(HomeRecord::signedBytes(key.account(), addresses, n, t));
    return Json{{"v", 1}, {"a", stelvane::toStd(key.account())}, {"k", key.publicKey().toBase64().toStdString()},
                {"h", h}, {"n", n}, {"t", t}, {"s", sig.toBase64().toStdString()}};
}

// A move statement from oldKey to newKey, signed by both.
inline Json moveStatementOf(const TestKey &oldKey, const TestKey &newKey, qint64 t)
{
    const QByteArray ok = oldKey.publicKey(), nk = newKey.publicKey();
    const QByteArray bytes = MoveStatement::signedBytes(oldKey.account(), ok, newKey.account(), nk, t, QString());
    const QByteArray so = oldKey.sign(bytes);
    // The new key signs the statement together with the old key's signature, so the old key has to
    // sign first.
    const QByteArray sn = newKey.sign(MoveStatement::countersignedBytes(bytes, so));
    return Json{{"v", 1}, {"o", oldKey.account().toStdString()}, {"ok", ok.toBase64().toStdString()},
                {"n", newKey.account().toStdString()}, {"nk", nk.toBase64().toStdString()}, {"t", t}, {"d", ""},
                {"so", so.toBase64().toStdString()}, {"sn", sn.toBase64().toStdString()}};
}

// Goes through HomeRecord::read with the current time, so the JSON has to be a record that reads
// as valid at that moment.
inline HomeRecord recordOf(const Json &json)
{
    auto read = HomeRecord::read(json, stelvane::nowMs());
    EXPECT_TRUE(read.record) << read.why.toStdString();
    return *read.record;
}

// "quorvel-relay://<id>?via=<url>", the address of a relay behind another.
inline QString behind(const QString &relayId, const QString &via)
{
    return QStringLiteral("quorvel-relay://") + relayId + QStringLiteral("?via=")
         + QString::fromLatin1(QUrl::toPercentEncoding(via));
}

// A federation on the test clock whose dials are answered by memory sockets
// the test then speaks for.
class FedUnitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A second call replaces the federation and forgets the earlier dials, so references and
    // sockets from before it must not be used afterwards.
    Federation &make(FedConfig config = viaConfig(), bool withFolder = true)
    {
        dialled.clear();
        fedUnit = std::make_unique<Federation>(
            std::move(config), withFolder ? std::optional<QString>(dir.path()) : std::nullopt,
            [this](QString address) -> QCoro::Task<HubSocket *> {
                // The federation gets the socket as the result of its dial. dialled keeps a raw
                // pointer beside the address and does not own it.
                auto *socket = new MemorySocket;
                dialled.push_back({address, socket});
                co_return socket;
            },
            std::make_shared<HomeBook>(std::nullopt));
        // Stands in for a hub. isHere and knows answer false for every account, so what a test
        // wants known about an account has to go into the federation's book.
        FederationCore core;
        core.deliver = [this](const QString &to, const QString &from, const QByteArray &payload) -> std::optional<bool> {
            delivered.push_back({to, from, payload});
            return deliverAnswer;
        };
        core.isHere = [](const QString &) { return false; };
        core.knows = [](const QString &) { return false; };
        core.heardHello = [this](const QString &c) { return ownChallenges.contains(c); };
        fedUnit->bind(core);
        return *fedUnit;
    }

    static FedConfig viaConfig()
    {
        FedConfig c;
        c.via = QStringLiteral("wss://via.example/hub");
        return c;
    }

    // A hello as another relay's door sends it.
    static Json doorHello(const TestKey &relay, const QByteArray &challenge)
    {
        return Json{{"hello", challenge.toHex().toStdString()},
                    {"relay", Json{{"id", stelvane::toStd(relay.account())},
                                   {"key", relay.publicKey().toBase64().toStdString()}}}};
    }

    // Answers a dial message as an admitting relay would.
    static Json admitted(const TestKey &relay, const Json &dial, const QString &address, const QString &dialler,
                         Json extra = Json::object())
    {
        // The challenge arrives as hex and is signed as raw bytes, along with the dialled address
        // and the dialler's id. The address passed in must therefore be the one that was dialled.
        const QByteArray c = QByteArray::fromHex(QByteArray::fromStdString(dial["c"].get<std::string>()));
        const QByteArray sig = relay.sign(Federation::answerBytes(relay.account(), c, address, dialler));
        Json a = {{"ok", true}, {"fed", 1}, {"id", stelvane::toStd(relay.account())}, {"sig", sig.toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            a[it.key()] = it.value();
        return a;
    }

    // Brings up the via link: the tick dials, the test answers as the via relay.
    MemorySocket *linkVia(const TestKey &via, Json extra = Json{{"stay", true}})
    {
        // Counted before start(), so that the wait below is for a new dial and not satisfied by
        // one from an earlier call.
        const size_t before = dialled.size();
        fedUnit->start();
        EXPECT_TRUE(waitUntil([&] { return dialled.size() > before; }));
        MemorySocket *s = dialled.back().second;
        // The door speaks first. The federation's dial text comes in reply to this hello, and the
        // admission below answers the challenge in that text.
        s->say(doorHello(via, QByteArray(32, '\x11')));
        EXPECT_FALSE(s->texts.empty());
        if (s->texts.empty())
            return s;
        const Json dial = s->texts.back();
        s->say(admitted(via, dial, dialled.back().first, fedUnit->id(), extra));
        return s;
    }

    struct Delivered {
        QString to, from;
        QByteArray payload;
    };

    // Members are destroyed in reverse order, so the clock and the folder are still there while
    // the federation goes.
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Federation> fedUnit;
    std::vector<std::pair<QString, MemorySocket *>> dialled;
    std::vector<Delivered> delivered;
    std::optional<bool> deliverAnswer = true;
    QSet<QString> ownChallenges;
};

// A relay of the project on loopback: core, federation and door.
struct RelayNode {
    RelayNode() { EXPECT_TRUE(dir.isValid()); }
    ~RelayNode() { stop(); }

    static quint16 freePort()
    {
        // Listening on port 0 lets the system pick a free port. The probe closes on return, which
        // leaves that port to the node's own listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(port); }

    // Builds the federation only; its id is known from then on.
    void make(FedConfig config)
    {
        config.dialRules.sameMachine = true;
        fedNode = std::make_unique<Federation>(std::move(config), dir.path(), nullptr,
                                               std::make_shared<HomeBook>(dir.filePath("homes.json")));
    }

    // Needs make() first. It may be called again after stop(): the federation and the port are
    // kept, so the node comes back with the same id and address.
    void start()
    {
        budget = std::make_unique<WireBudget>(nullptr, 16777216, 4194304);
        HubOptions options;
        options.folder = dir.path();
        options.federation = fedNode.get();
        options.wireBudget = budget.get();
        options.relayId = fedNode->id();
        hub = std::make_unique<Hub>(std::move(options));
        hub->start();
        listener = std::make_unique<HubListener>(hub.get());
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, port));
    }

    void stop()
    {
        // Skips a hub that is gone or already stopped, so a test may call stop() itself before the
        // destructor does.
        if (hub && !HubTestPeer(*hub).stopped())
            hub->stop();
        // The listener was given a raw pointer to the hub, so it goes first.
        listener.reset();
        hub.reset();
        QCoreApplication::processEvents();
    }

    QUrl qurl() const { return QUrl(url()); }

    QTemporaryDir dir;
    // Chosen at construction, so url() can be written into another node's config before this node
    // is made or started.
    quint16 port = freePort();
    std::unique_ptr<Federation> fedNode;
    std::unique_ptr<WireBudget> budget;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<HubListener> listener;
};

} // namespace quorvel::relay::testing
