#include "quorvel_relay/tests/hub/relay_fixture.h"
#include "stelvane_base/web/send_pool.h"

namespace quorvel::relay::testing {

namespace {

// Frame i of pair p: its numbers, then bytes whose length and value follow from them.
QByteArray busyPayload(int pair, int i)
{
    QByteArray b(8 + (i * 53 + pair * 17) % 1500, char('a' + (pair + i) % 26));
    for (int k = 0; k < 4; ++k) {
        b[k] = char(pair >> (8 * k));
        b[4 + k] = char(i >> (8 * k));
    }
    return b;
}

} // namespace

// Many pairs forwarding at once through a relay whose sockets send on send
// threads, while some receivers and senders go mid-stream: every frame of a
// pair that stays reaches its receiver whole and in its order, and the relay
// goes on serving.
TEST_F(RelayTest, PairsForwardingAtOnceOnSendThreadsKeepOrderThroughClosesMidStream)
{
    listenerOptions.senders = std::make_shared<stelvane::web::SendPool>(4);
    startRelay();
    constexpr int kPairs = 12;
    constexpr int kFrames = 120;
    std::vector<std::unique_ptr<Client>> senders, receivers;
    for (int p = 0; p < kPairs; ++p) {
        senders.push_back(std::make_unique<Client>());
        receivers.push_back(std::make_unique<Client>());
        ASSERT_TRUE(senders.back()->signIn(url()));
        ASSERT_TRUE(receivers.back()->signIn(url()));
    }
    // Pairs 0 and 1 lose their receiver halfway, pair 2 its sender.
    for (int i = 0; i < kFrames; ++i) {
        if (i == kFrames / 2) {
            receivers[0]->ws.abort();
            receivers[1]->ws.close();
            senders[2]->ws.abort();
        }
        for (int p = 0; p < kPairs; ++p)
            if (!(p == 2 && i >= kFrames / 2))
                senders[size_t(p)]->sendBinary(
                    directFrame(quint32(i), receivers[size_t(p)]->accountBytes(), busyPayload(p, i)));
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    for (int p = 3; p < kPairs; ++p) {
        ASSERT_TRUE(receivers[size_t(p)]->waitBinaries(kFrames, 60000)) << "pair " << p;
        for (int i = 0; i < kFrames; ++i)
            ASSERT_EQ(receivers[size_t(p)]->binaries[size_t(i)],
                      QByteArray(1, '\1') + senders[size_t(p)]->accountBytes() + busyPayload(p, i))
                << "pair " << p << " frame " << i;
    }
    // What pair 2's receiver got is a start of its sender's frames, in order.
    for (size_t i = 0; i < receivers[2]->binaries.size(); ++i)
        EXPECT_EQ(receivers[2]->binaries[i], QByteArray(1, '\1') + senders[2]->accountBytes() + busyPayload(2, int(i)));
    // The relay goes on: a new pair is served.
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url()));
    a.sendBinary(directFrame(7, b.accountBytes(), "after"));
    ASSERT_TRUE(b.waitBinaries(1, 10000));
    EXPECT_EQ(b.binaries[0], QByteArray(1, '\1') + a.accountBytes() + "after");
}

} // namespace quorvel::relay::testing
