// Whether friend messaging works: the relay probe and how often the port
// looks; and the own-device saves the network waits for.

#include "fake_friends_link.h"

#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel {
namespace {

using friends_testing::FakeFriendsLink;
using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;
using stelvane::web::Latch;

TEST(FriendsLook, ProbesOnlyWhenNotAvailableAndTheNetworkIsNotOff) {
    struct Case {
        const char *netOn; // "" unset
        const char *seen;
        bool internet;
        int probes;
    };
    // Each of the first three rows has one condition that alone rules the probe out. The last two
    // have none, and show that an unset net_on counts like "on".
    const Case cases[] = {
        {"off", "", false, 0}, {"", "on", false, 0}, {"", "", true, 0}, {"", "", false, 1}, {"on", "", false, 1},
    };
    for (const Case &c : cases) {
        // A new clock and link for each row, so neither a stored preference nor the time of an
        // earlier probe carries over.
        stelvane::FakeClock clock;
        auto link = std::make_shared<FakeFriendsLink>();
        link->up = c.internet;
        if (*c.netOn)
            link->prefs.insert("net_on", c.netOn);
        if (*c.seen)
            link->prefs.insert("friends_seen", c.seen);
        Friends port(link);
        waitFor(port.look());
        EXPECT_EQ(link->probes, c.probes) << c.netOn << "/" << c.seen << "/" << c.internet;
    }
}

TEST(FriendsLook, LooksAtMostEveryTenMinutesUntilTheRelayAnswers) {
    stelvane::FakeClock clock;
    auto link = std::make_shared<FakeFriendsLink>();
    link->up = false;
    Friends port(link);
    QSignalSpy changed(&port, &Friends::changed);

    waitFor(port.look());
    EXPECT_EQ(link->probes, 1);
    // A failed probe changes nothing else.
    EXPECT_FALSE(port.available());
    EXPECT_FALSE(link->prefs.contains("friends_seen"));
    EXPECT_EQ(changed.count(), 0);

    // The first look ran at 0 ms, so this is one short of ten minutes and must not probe. The next
    // millisecond makes 600'000, where a probe is due again.
    clock.advance(599'999);
    waitFor(port.look());
    EXPECT_EQ(link->probes, 1);
    clock.advance(1);
    link->probeAnswer = true;
    waitFor(port.look());
    EXPECT_EQ(link->probes, 2);
    EXPECT_TRUE(port.available());
    EXPECT_EQ(link->prefs.value("friends_seen"), "on");
    EXPECT_EQ(changed.count(), 1);

    // Ten minutes have passed once more, so the spacing no longer holds a probe back; only the
    // relay's earlier answer does.
    clock.advance(600'000);
    waitFor(port.look());
    EXPECT_EQ(link->probes, 2);
}

// A relay link scripted by the test; counts its closes.
class LookScriptedLink : public HubLink {
public:
    explicit LookScriptedLink(std::shared_ptr<int> closes, std::function<void(LookScriptedLink *)> onBegin)
        : _closes(std::move(closes)), _onBegin(std::move(onBegin)) {}
    void say(const QString &) override {}
    void say(const QByteArray &) override {}
    // Counts before emitting gone(), so a slot called directly by the signal already sees the new
    // total.
    QCoro::Task<> close() override {
        ++*_closes;
        Q_EMIT gone();
        co_return;
    }
    // The script runs here and not in the constructor, because signals emitted before the caller
    // has the pointer could reach no slot.
    void begin() override {
        if (_onBegin)
            _onBegin(this);
    }

private:
    std::shared_ptr<int> _closes;
    std::function<void(LookScriptedLink *)> _onBegin;
};

QCoro::Task<HubLink *> lookDialNow(std::shared_ptr<int> closes, std::function<void(LookScriptedLink *)> onBegin) {
    co_return new LookScriptedLink(std::move(closes), std::move(onBegin));
}

// The co_return is never reached but makes this a coroutine: the exception is then stored in the
// task and met by whoever awaits it. Without it the throw would leave the call itself, before any
// task existed.
QCoro::Task<HubLink *> lookDialFails() {
    throw std::runtime_error("refused");
    co_return nullptr;
}

QCoro::Task<HubLink *> lookDialAfter(std::shared_ptr<Latch> gate, std::shared_ptr<int> closes) {
    auto w = gate->wait();
    co_await std::move(w);
    co_return new LookScriptedLink(std::move(closes), {});
}

// Writes through pointers, so the test's locals must outlive the task. done is set last, so once
// it is true the answer is there to read.
QCoro::Task<void> lookProbing(Tunnel *way, QString address, bool *answer, bool *done) {
    auto t = probeRelay(way, address);
    *answer = co_await std::move(t);
    *done = true;
}

// Points the hosted-relay dialler at a script for one test.
class FriendsProbeScript : public ::testing::Test {
protected:
    // The dialler is shared by the whole process. Without saving it here and putting it back in
    // TearDown(), a script would stay in place for later tests.
    void SetUp() override { before = hub_link::hostedDialler(); }
    void TearDown() override { hub_link::hostedDialler() = before; }
    void dialGives(std::function<void(LookScriptedLink *)> onBegin) {
        // A local copy of the shared pointer lets the lambda capture the counter itself, not the
        // fixture through this.
        auto closes = this->closes;
        hub_link::hostedDialler() = [closes, onBegin](QString) { return lookDialNow(closes, onBegin); };
    }
    const QString address = QStringLiteral("quorvel-relay://00112233445566778899aabbccddeeff");
    hub_link::Dialler before;
    std::shared_ptr<int> closes = std::make_shared<int>(0);
    stelvane::FakeClock clock;
    Tunnel way;
};

TEST_F(FriendsProbeScript, OnlyAFirstTextWithHelloAnswersAndTheLinkIsAlwaysClosed) {
    struct Case {
        const char *name;
        std::function<void(LookScriptedLink *)> says;
        bool answer;
    };
    // "hello later" shows that the first text decides, even when a good one follows. "helloish"
    // has no closing quote right after hello, and "bytes" carries the quoted word in the wrong
    // kind of message.
    const Case cases[] = {
        {"hello", [](LookScriptedLink *l) { Q_EMIT l->saidText(R"({"hello":"ab12","peek":true})"); }, true},
        {"hello later", [](LookScriptedLink *l) {
             Q_EMIT l->saidText(R"({"ok":1})");
             Q_EMIT l->saidText(R"({"hello":"ab12"})");
         }, false},
        {"no quotes", [](LookScriptedLink *l) { Q_EMIT l->saidText(R"({"helloish":1})"); }, false},
        {"bytes", [](LookScriptedLink *l) { Q_EMIT l->saidBytes(QByteArray("\"hello\"")); }, false},
        {"gone", [](LookScriptedLink *l) { Q_EMIT l->gone(); }, false},
    };
    for (const Case &c : cases) {
        *closes = 0;
        dialGives(c.says);
        EXPECT_EQ(waitFor(probeRelay(&way, address)), c.answer) << c.name;
        // Waited for instead of checked at once, as the close may finish after the answer has been
        // given.
        EXPECT_TRUE(pumpUntil([&] { return *closes == 1; })) << c.name;
    }
}

TEST_F(FriendsProbeScript, ASilentRelayOrAFailedDialGivesFalseWithinTheBound) {
    // Silent: no answer after 5 s.
    dialGives({});
    // Starts as true, so the false expected below can only have been written by the probe.
    bool silent = true;
    bool done = false;
    auto running = lookProbing(&way, address, &silent, &done);
    // One millisecond short of the bound the probe must still be waiting; at 5'000 ms it must have
    // given up and closed the link it had opened.
    clock.advance(4'999);
    EXPECT_TRUE(staysFalse([&] { return done; }));
    clock.advance(1);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_FALSE(silent);
    EXPECT_TRUE(pumpUntil([&] { return *closes == 1; }));

    // A dial that throws.
    hub_link::hostedDialler() = [](QString) { return lookDialFails(); };
    EXPECT_FALSE(waitFor(probeRelay(&way, address)));

    // A dial that takes longer than 5 s; the link it gives late is closed.
    auto gate = std::make_shared<Latch>();
    // Points to the same counter as closes, so the reset and the late link's close are seen
    // through both names.
    auto late = closes;
    *closes = 0;
    hub_link::hostedDialler() = [gate, late](QString) { return lookDialAfter(gate, late); };
    bool slow = true;
    done = false;
    auto dialling = lookProbing(&way, address, &slow, &done);
    // The bound covers the dial as well: the gate is still shut, so there is no link yet when the
    // probe gives false.
    clock.advance(4'999);
    EXPECT_TRUE(staysFalse([&] { return done; }));
    clock.advance(1);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_FALSE(slow);
    // Only now does the dial produce its link, after the caller has its answer. The single close
    // shows that the late link is not left open.
    gate->wake();
    EXPECT_TRUE(pumpUntil([&] { return *closes == 1; }));
}

TEST(FriendsProbeLoopback, TheProjectsRelayAnswersAndAClosedPortDoesNot) {
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    relay::HubOptions o;
    o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    o.wireBudget = &budget;
    relay::Hub hub(o);
    hub.start();
    relay::HubListener listener(&hub);
    // Port 0 lets the system pick a free port, which listener.port() reports below.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    Tunnel way;
    EXPECT_TRUE(waitFor(probeRelay(&way, QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener.port()))));
    listener.close();
    hub.stop();

    // Listening and closing again yields a port number that nothing should be listening on, so the
    // probe meets a refused connection.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 port = gone.serverPort();
    gone.close();
    EXPECT_FALSE(waitFor(probeRelay(&way, QStringLiteral("ws://127.0.0.1:%1/hub").arg(port))));
}

// A save that waits for its gate, then runs what it was given.
QCoro::Task<void> lookGatedSave(std::shared_ptr<Latch> gate, std::function<void()> then, bool fails = false) {
    auto w = gate->wait();
    co_await std::move(w);
    if (then)
        then();
    if (fails)
        throw std::runtime_error("the store said no");
}

TEST(FriendsOwnSaves, SettledWaitsForSavesStartedDuringOthersAndForFailedOnes) {
    auto link = std::make_shared<FakeFriendsLink>();
    Friends port(link);
    waitFor(port.ownSettled()); // none pending

    auto first = std::make_shared<Latch>();
    auto second = std::make_shared<Latch>();
    auto third = std::make_shared<Latch>();
    // The first save starts the second as it ends; a third fails.
    port.ownSave(lookGatedSave(first, [&] { port.ownSave(lookGatedSave(second, {})); }));
    port.ownSave(lookGatedSave(third, {}, true));

    bool settled = false;
    auto watching = [](Friends *p, bool *done) -> QCoro::Task<void> {
        auto t = p->ownSettled();
        co_await std::move(t);
        *done = true;
    };
    auto running = watching(&port, &settled);
    // The wake order traces the pending set: after the first, the second and third remain; after
    // the third fails, the second remains; after the second, none, and only then may the wait end.
    first->wake();
    EXPECT_TRUE(staysFalse([&] { return settled; }));
    third->wake();
    EXPECT_TRUE(staysFalse([&] { return settled; }));
    second->wake();
    EXPECT_TRUE(pumpUntil([&] { return settled; }));
}

} // namespace
} // namespace quorvel
