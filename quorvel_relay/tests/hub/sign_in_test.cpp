/*
 * Follows a hub socket from the relay's hello to its sign-in answer, and on to the close. The
 * relay speaks first with a 32-byte challenge, and the client answers with its account, public key
 * and a signature, over the v1 text or, on a relay that has names, a v2 text bound to a host.
 * Close codes tell the endings apart: 4400 for a bad hello, 4401 for none in time, 4409 for a
 * socket that had to make room, 1000 after a peek and 1001 when the hub stops.
 */
#include "relay_fixture.h"

namespace quorvel::relay::testing {
namespace {

TEST_F(RelayTest, HelloOffersTheRelaysFeatures)
{
    Client a;
    ASSERT_TRUE(a.open(url()));
    const Json &hello = a.texts.front();
    EXPECT_TRUE(Hub::_hex(hello["hello"], 64));
    for (const char *k : {"peek", "react", "adm", "quiet", "one", "hosted"})
        EXPECT_EQ(hello.value(k, false), true) << k;
    // The plain fixture gives the relay no names, and v2 is offered only with them; NamedRelayTest
    // expects the flag.
    EXPECT_FALSE(hello.contains("v2"));
    EXPECT_FALSE(hello.contains("pass"));
}

TEST_F(RelayTest, OldWaySignIn)
{
    Client a;
    auto answer = a.signIn(url());
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["ok"], true);
    EXPECT_EQ((*answer)["held"], 0);
    EXPECT_EQ((*answer)["since"], HubTestPeer(*hub).startedAt());
    EXPECT_TRUE((*answer)["now"].is_number_integer());
    EXPECT_TRUE(waitUntil([&] { return hub->connected() == 1; }));
    a.send({{"ping", {{"any", 1}}}});
    EXPECT_EQ(*a.next(), (Json{{"pong", {{"any", 1}}}}));
    a.send({{"ping", 5}});
    EXPECT_EQ(*a.next(), (Json{{"pong", 5}}));
}

TEST_F(RelayTest, DeeplyNestedMessageIsIgnoredAndTheRelayGoesOn)
{
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    // About 134 KB of arrays nested 67000 deep: no answer, nothing ends.
    a.ws.sendTextMessage(QString::fromLatin1("{\"ping\":" + QByteArray("[").repeated(67000)
                                             + QByteArray("]").repeated(67000) + "}"));
    // 64 levels in all are still a message.
    const QByteArray deepest = QByteArray("[").repeated(63) + "1" + QByteArray("]").repeated(63);
    // The object counts as one level, so 63 arrays inside it make 64.
    a.ws.sendTextMessage(QString::fromLatin1("{\"ping\":" + deepest + "}"));
    // This pong being the next text also shows that the deeper message before it got no answer.
    EXPECT_EQ(*a.next(), (Json{{"pong", *stelvane::parseJson(deepest)}}));
    a.send({{"ping", 7}});
    EXPECT_EQ(*a.next(), (Json{{"pong", 7}}));
    Client b;
    ASSERT_TRUE(b.signIn(url()));
    EXPECT_TRUE(waitUntil([&] { return hub->connected() == 2; }));
}

TEST_F(RelayTest, RefusedSignIns)
{
    struct Case {
        const char *name;
        std::function<void(Client &)> send;
    };
    // Each case spoils one part of a good hello or sends something that is no hello. The answer
    // and close code are the same for all, so a client can't tell which check failed.
    const Case cases[] = {
        {"id of another key", [](Client &c) {
             Json h = c.helloWith();
             // Key and signature still agree; only the account belongs to a different, fresh key.
             h["id"] = stelvane::toStd(TestKey().account());
             c.send(h);
         }},
        {"signature over other bytes", [](Client &c) {
             Json h = c.helloWith();
             // The signature is genuine for this key, so only checking it against this socket's
             // challenge can catch it.
             h["sig"] = c.key().sign("quorvel-hub v1 something else").toBase64().toStdString();
             c.send(h);
         }},
        {"key that is not base64", [](Client &c) {
             Json h = c.helloWith();
             h["key"] = "***";
             c.send(h);
         }},
        {"binary first frame", [](Client &c) { c.sendBinary(QByteArray(30, '\1')); }},
        {"not JSON", [](Client &c) { c.ws.sendTextMessage("hello there"); }},
    };
    for (const Case &k : cases) {
        Client c;
        ASSERT_TRUE(c.open(url())) << k.name;
        k.send(c);
        ASSERT_TRUE(c.waitClosed()) << k.name;
        // The hello is texts[0] and the refusal texts[1], so the size is asserted before indexing.
        ASSERT_GE(c.texts.size(), 2u) << k.name;
        EXPECT_EQ(c.texts[1], (Json{{"ok", false}, {"err", "bad hello"}})) << k.name;
        EXPECT_EQ(c.closeCode, 4400) << k.name;
        EXPECT_EQ(c.closeReason, "bad hello") << k.name;
    }
    // The client can see the close before the relay has let go of the socket, so the count is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return HubTestPeer(*hub).openCount() == 0; }));
    EXPECT_EQ(hub->connected(), 0);
}

class NamedRelayTest : public RelayTest {
protected:
    void SetUp() override
    {
        HubOptions o;
        // The name has capitals and a port, while the test signs for relay.example and sends
        // RELAY.example, so neither case nor the :443 matters in the match.
        o.names = {"Relay.Example:443", "00112233445566778899aabbccddeeff"};
        startRelay(o);
    }
};

TEST_F(NamedRelayTest, NewerWaySignIn)
{
    Client a;
    ASSERT_TRUE(a.open(url()));
    EXPECT_EQ(a.texts.front().value("v2", false), true);
    const QByteArray signedText = Hub::signedV2("relay.example", a.challenge());
    // A length byte stands before the lower-case host: relay.example has 13 characters, 0x0d. The
    // escape ends there because r is no hex digit.
    EXPECT_TRUE(signedText.startsWith(QByteArray("quorvel-hub v2 \x0drelay.example")));
    a.send(a.helloWith({{"v", 2}, {"host", "RELAY.example"},
                        {"sig", a.key().sign(signedText).toBase64().toStdString()}}));
    // After a bare open() nothing has been taken, so next() would give the hello; the test waits
    // for the second text instead.
    ASSERT_TRUE(waitUntil([&] { return a.texts.size() >= 2; }));
    EXPECT_EQ(a.texts[1]["ok"], true);

    // The old text does not pass as the newer way.
    Client b;
    ASSERT_TRUE(b.open(url()));
    // helloWith() signs the v1 text, which names no host, so it must not count as proof for one.
    b.send(b.helloWith({{"v", 2}, {"host", "relay.example"}}));
    ASSERT_TRUE(b.waitClosed());
    EXPECT_EQ(b.texts[1]["err"], "bad hello");
}

TEST_F(NamedRelayTest, NewerWayToAHostItIsNotReachedAs)
{
    const std::pair<std::string, std::string> cases[] = {
        {"other.example", "This relay isn't reached as other.example."},
        {std::string(300, 'h'), "This relay isn't reached as that."},
    };
    for (const auto &[host, err] : cases) {
        Client c;
        ASSERT_TRUE(c.open(url()));
        // The signature is still the v1 one, yet the answer is about the host, so the host is
        // checked first. A short host is quoted back, one of 300 characters is not.
        c.send(c.helloWith({{"v", 2}, {"host", host}}));
        ASSERT_TRUE(c.waitClosed());
        EXPECT_EQ(c.texts[1]["err"], err);
        EXPECT_EQ(c.closeCode, 4400);
    }
}

TEST_F(RelayTest, NoHelloWithinTenSeconds)
{
    useFakeClock();
    Client a;
    ASSERT_TRUE(a.open(url()));
    // 9999 ms is just inside the limit, and 2 more make 10001, just past it.
    clock->advance(9999);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return a.closed; }));
    EXPECT_FALSE(a.closed);
    clock->advance(2);
    ASSERT_TRUE(a.waitClosed());
    EXPECT_EQ(a.closeCode, 4401);
    EXPECT_EQ(a.closeReason, "no hello");
    // A signed-in socket is not closed by the time-out.
    Client b;
    ASSERT_TRUE(b.signIn(url()));
    // Twice the time-out, so a hello timer left running for b would have fired.
    clock->advance(20000);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return b.closed; }));
    EXPECT_FALSE(b.closed);
    EXPECT_EQ(hub->connected(), 1);
}

TEST_F(RelayTest, SameDeviceReplacesAndNinthSocketPushesOutTheOldest)
{
    // Both clients use one key and send no device id, so the relay takes them for the same device
    // and closes the older.
    auto key = std::make_shared<TestKey>();
    Client first(key), second(key);
    ASSERT_TRUE(first.signIn(url()));
    ASSERT_TRUE(second.signIn(url()));
    ASSERT_TRUE(first.waitClosed());
    EXPECT_EQ(first.closeCode, 4409);
    EXPECT_EQ(first.closeReason, "replaced");
    EXPECT_FALSE(second.closed);

    std::vector<std::unique_ptr<Client>> devices;
    // Each has its own device id, so none replaces another. With second they make nine sockets of
    // one account, one more than the eight that stay.
    for (int i = 0; i < 8; ++i) {
        devices.push_back(std::make_unique<Client>(key));
        ASSERT_TRUE(devices.back()->signIn(url(), {{"device", "d" + std::to_string(i)}}));
    }
    // second (no device id) was the oldest of nine.
    ASSERT_TRUE(second.waitClosed());
    EXPECT_EQ(second.closeCode, 4409);
    EXPECT_TRUE(waitUntil([&] { return hub->connected() == 8; }));
}

TEST_F(RelayTest, PeekLooksAndCloses)
{
    Client a;
    auto answer = a.signIn(url(), {{"peek", true}});
    ASSERT_TRUE(answer);
    // The peeking socket does not count itself: here is false, and connected() below is 0.
    EXPECT_EQ(*answer, (Json{{"ok", true}, {"held", 0}, {"peek", true}, {"here", false}}));
    ASSERT_TRUE(a.waitClosed());
    EXPECT_EQ(a.closeCode, 1000);
    EXPECT_EQ(a.closeReason, "looked");
    EXPECT_EQ(hub->connected(), 0);
}

TEST_F(RelayTest, StopClosesEverySocketAndLeavesNoLiveTimers)
{
    // One socket is left before its sign-in, so stop() has to close both sorts while a hello timer
    // is pending.
    useFakeClock();
    Client signingIn, signedIn;
    ASSERT_TRUE(signingIn.open(url()));
    ASSERT_TRUE(signedIn.signIn(url()));
    hub->stop();
    ASSERT_TRUE(signingIn.waitClosed());
    ASSERT_TRUE(signedIn.waitClosed());
    EXPECT_EQ(signingIn.closeCode, 1001);
    EXPECT_EQ(signedIn.closeCode, 1001);
    EXPECT_EQ(HubTestPeer(*hub).openCount(), 0);
    // Destroys the hub but leaves the fake clock, which is then moved well past the time-out.
    stopRelay();
    // The hello time-out of the socket that was signing in must not fire into a core that is gone.
    clock->advance(60000);
    QCoreApplication::processEvents();
}

} // namespace
} // namespace quorvel::relay::testing
