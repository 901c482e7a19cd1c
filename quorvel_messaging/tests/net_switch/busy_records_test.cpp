// A burst of new accounts on a hosted relay, some of them writing at once to
// someone on the public relay it is linked through. The hosted relay checks
// at most 20 records a second and turns the rest away as busy, and the
// accounts say theirs again a little later. The public relay checks at most 5
// new records a second from the link; the frames whose records it turned
// away wait at the sending relay and go once the records are taken.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "memory_prefs.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/federation/federation.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

template <typename Pred>
bool until(Pred done, int boundMs = 20000)
{
    return stelvane::testing::pumpUntil(done, boundMs);
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One relay of the project on loopback: federation, core and door.
struct Relay {
    QTemporaryDir dir;
    quint16 port = freePort();
    std::unique_ptr<relay::fed::Federation> fed;
    std::unique_ptr<relay::WireBudget> budget;
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(port); }

    void make(relay::fed::FedConfig config)
    {
        config.dialRules.sameMachine = true;
        fed = std::make_unique<relay::fed::Federation>(std::move(config), dir.path(), nullptr,
                                                      std::make_shared<relay::HomeBook>(dir.filePath("homes.json")));
    }
    bool start()
    {
        budget = std::make_unique<relay::WireBudget>(nullptr, 16777216, 4194304);
        relay::HubOptions o;
        o.folder = dir.path();
        o.federation = fed.get();
        o.wireBudget = budget.get();
        o.relayId = fed->id();
        hub = std::make_unique<relay::Hub>(std::move(o));
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        return listener->listen(QHostAddress::LocalHost, port);
    }
    void stop()
    {
        listener.reset();
        if (hub)
            hub->stop();
        hub.reset();
        QCoreApplication::processEvents();
    }
    bool homedHere(const QString &account) { return fed->book().isOwn(account); }
};

// One person: the whole network of the app on one relay.
struct Person {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    Sms phone{std::make_shared<MemoryPrefs>()};
    AppState state{phone};
    Net net;
    std::vector<Peer> peers;
    QList<Received> got;
    // The relay's "busy" answers to this account's own record.
    int ownBusy = 0;
    QObject context;

    Person() { phone.setStandalone(true); }
    QString id() const { return signer->id(); }
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }

    QCoro::Task<void> start(const QString &url)
    {
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = signer;
        s.peers = [this]() -> QCoro::Task<std::vector<Peer>> {
            std::vector<Peer> copy = peers;
            co_return copy;
        };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            c->deviceId = [this] { return net.deviceId(); };
            QObject::connect(c, &HubCarrier::homes, &context, [this](const Json &m) {
                if (m.value("dir", Json()) == "home" && m.value("a", Json()) == stelvane::toStd(id())
                    && m.value("err", Json()) == "busy")
                    ++ownBusy;
            });
            return static_cast<Carrier *>(c);
        };
        QObject::connect(&net, &Net::received, &context, [this](const Received &r) { got << r; });
        auto starting = net.start(&state, std::move(s));
        co_await std::move(starting);
    }
};

class BusyRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hosted.dir.isValid() && pub.dir.isValid());
        relay::fed::FedConfig a;
        a.via = pub.url();
        hosted.make(a);
        relay::fed::FedConfig b;
        b.publicHub = pub.url();
        b.standing.insert(hosted.fed->id());
        b.listed = b.standing;
        pub.make(b);
        ASSERT_TRUE(pub.start());
        ASSERT_TRUE(hosted.start());
        ASSERT_TRUE(until([&] {
            auto v = hosted.fed->viaLink();
            return v && v->linked && v->stays;
        }));
    }
    void TearDown() override
    {
        for (auto &p : people)
            waitFor(p->net.shutdown());
        waitFor(bob.net.shutdown());
        hosted.stop();
        pub.stop();
    }

    // Bob on the public relay, and new accounts, all his friends (the network
    // stays off without any), signing in on the hosted relay at once after the
    // first of them. Gives Bob's home record.
    std::optional<HomeRecord> burst(int accounts)
    {
        for (int i = 0; i < accounts; ++i)
            people.push_back(std::make_unique<Person>());
        for (auto &p : people) {
            const QByteArray pair = NetCrypto::randomBytes(32);
            p->peers = {Peer{bob.id(), pair, {}, QStringLiteral("Bob")}};
            bob.peers.push_back(Peer{p->id(), pair, {}, QStringLiteral("Friend")});
        }
        waitFor(bob.start(pub.url()));
        if (!until([&] { return bob.hub()->signedIn() && pub.homedHere(bob.id()); }))
            return std::nullopt;
        const auto record = bob.net.homes()->ownRecord();
        if (!record)
            return std::nullopt;
        // A friend already there has told the hosted relay where Bob lives.
        Person &first = *people[0];
        waitFor(first.start(hosted.url()));
        if (!until([&] { return first.hub()->signedIn() && hosted.homedHere(first.id()); }))
            return std::nullopt;
        first.net.homes()->give(record->toJson());
        if (!until([&] { return hosted.fed->book().of(bob.id()).has_value(); }))
            return std::nullopt;
        std::vector<QCoro::Task<void>> starting;
        for (size_t i = 1; i < people.size(); ++i)
            starting.push_back(people[i]->start(hosted.url()));
        for (auto &s : starting)
            waitFor(std::move(s));
        return record;
    }
    int ownBusy() const
    {
        int n = 0;
        for (auto &p : people)
            n += p->ownBusy;
        return n;
    }

    Relay hosted, pub;
    Person bob;
    std::vector<std::unique_ptr<Person>> people;
};

TEST_F(BusyRecords, FramesHeldForBusyRecordsShowAsHeldAndAllArriveOnce)
{
    // Twice what the limits take in a second, so a slow machine that spreads
    // the burst still goes past them.
    constexpr int kAccounts = 60; // the hosted relay checks 20 records a second
    constexpr int kWriters = 16;  // the link may bring 5 new records a second
    ASSERT_TRUE(burst(kAccounts));
    std::vector<Person *> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.push_back(people[i].get());

    // Those turned away say their records again, and every account ends up homed.
    ASSERT_TRUE(until([&] {
        return std::all_of(people.begin(), people.end(),
                           [&](const auto &p) { return p->hub()->signedIn() && hosted.homedHere(p->id()); });
    })) << [&] {
        std::string out;
        for (auto &p : people)
            out += "signed in " + std::to_string(p->hub()->signedIn()) + ", homed "
                 + std::to_string(hosted.homedHere(p->id())) + ", busy " + std::to_string(p->ownBusy) + "; ";
        return out;
    }();
    // The relay did turn records away.
    EXPECT_GT(ownBusy(), 0);

    // All at once: the records the frames carry reach the public relay in one second.
    std::vector<Envelope> sent;
    std::vector<QCoro::Task<Delivery>> sending;
    for (int i = 0; i < kWriters; ++i) {
        sent.push_back(Envelope::make(QStringLiteral("text"),
                                      {.body = Json{{"t", stelvane::toStd(QStringLiteral("hello %1").arg(i))}}}));
        sending.push_back(writers[i]->net.send(writers[i]->peers[0], sent.back()));
    }
    int waiting = 0;
    for (int i = 0; i < kWriters; ++i) {
        const Delivery d = waitFor(std::move(sending[i]));
        const std::string what = d.notes.join(QStringLiteral("; ")).toStdString();
        // Taken by the relay and not yet in Bob's hands: held, never acknowledged.
        EXPECT_EQ(d.via, QStringLiteral("hub")) << i << ": " << what;
        EXPECT_EQ(d.handed, Handed::held) << i << ": " << what;
        EXPECT_FALSE(d.acked) << i;
        EXPECT_FALSE(writers[i]->hub()->refusalOf(bob.id())) << i;
        if (writers[i]->hub()->waitingFor(bob.id()))
            ++waiting;
    }
    // From the sixth record in a second on, the link's records were turned
    // away and their frames wait at the hosted relay.
    EXPECT_GT(waiting, 0);
    EXPECT_LE(waiting, kWriters - 5);

    // Every text reaches Bob once the records are taken, and each writer
    // then learns it was delivered.
    ASSERT_TRUE(until([&] { return bob.got.size() >= kWriters; }, 120000)) << bob.got.size();
    QSet<QString> texts;
    for (const Received &r : bob.got)
        texts.insert(r.envelope.bodyText("t"));
    EXPECT_EQ(bob.got.size(), kWriters);
    EXPECT_EQ(texts.size(), kWriters);
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_TRUE(texts.contains(QStringLiteral("hello %1").arg(i))) << i;
        EXPECT_TRUE(until([&] { return !writers[i]->net.switchboard()->isUnacked(sent[i].id()); })) << i;
    }
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return bob.got.size() > kWriters; }));
}

TEST_F(BusyRecords, AWriterWhoseRecordWasTurnedAwayIsToldAndItsTextGoesOnceTheRecordIsTaken)
{
    // Twice what the limits take in a second, so a slow machine that spreads
    // the burst still goes past them.
    constexpr int kAccounts = 60; // the hosted relay checks 20 records a second
    ASSERT_TRUE(burst(kAccounts));
    ASSERT_TRUE(until([&] { return ownBusy() > 0; }));
    Person *late = nullptr;
    for (auto &p : people)
        if (p->ownBusy > 0 && !hosted.homedHere(p->id()))
            late = p.get();
    ASSERT_TRUE(late);

    // Written before its own record is said again: the relay can't vouch for
    // it, and the writer is told so instead of seeing it held or sent.
    const Envelope first = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "too soon"}}});
    const Delivery refused = waitFor(late->net.send(late->peers[0], first));
    EXPECT_FALSE(refused.sent()) << refused.notes.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(refused.notes.contains(
        QStringLiteral("hub: your relay didn't know where you live yet; it has been told, and it goes again")))
        << refused.notes.join(QStringLiteral("; ")).toStdString();

    // The record goes again a little later; the text written then reaches Bob.
    ASSERT_TRUE(until([&] { return hosted.homedHere(late->id()); }));
    const Envelope again = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "now"}}});
    const Delivery d = waitFor(late->net.send(late->peers[0], again));
    EXPECT_EQ(d.via, QStringLiteral("hub")) << d.notes.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(d.acked);
    ASSERT_TRUE(until([&] { return !bob.got.isEmpty(); }, 120000));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return bob.got.size() > 1; }));
    ASSERT_EQ(bob.got.size(), 1);
    EXPECT_EQ(bob.got[0].envelope.id(), again.id());
    EXPECT_TRUE(until([&] { return !late->net.switchboard()->isUnacked(again.id()); }));
}

} // namespace
