// The dialling side of a link's sign-in, against a relay the test speaks for.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/p256.h"

namespace quorvel::relay::testing {
namespace {

// Plays the via relay on the socket the federation dialled. A sign-in runs in a fixed order: the
// test says hello, the federation answers with its signed dial, the test says the admitting
// answer, and only then is there a link.
class LinkSignInTest : public FedUnitTest {
protected:
    const QString via = QStringLiteral("wss://via.example/hub");

    // Starts the federation; the tick dials the via relay.
    MemorySocket *dialVia()
    {
        make();
        fedUnit->start();
        EXPECT_TRUE(waitUntil([&] { return !dialled.empty(); }));
        // A failed EXPECT does not leave the function, so a dial that never came still gets here,
        // and back() must not be called on an empty container.
        return dialled.empty() ? nullptr : dialled.back().second;
    }
    // Peers are looked up by "u:" and their address, since the relay's id is not known before its
    // hello.
    fed::PeerPtr viaPeer() const { return fedUnit->peerOf("u:" + via); }

    TestKey other;
};

TEST_F(LinkSignInTest, AHelloOfAtMost4096CharactersIsRead)
{
    for (int size : {4096, 4097}) {
        MemorySocket *s = dialVia();
        Json hello = doorHello(other, QByteArray(32, '\x22'));
        // The empty pad goes in first so that its name and quotes are counted. Each blank added
        // later then makes the text exactly one character longer: from a dump of 300, a pad of
        // 3796 gives 4096.
        hello["pad"] = "";
        const int pad = size - int(stelvane::dumpJson(hello).size());
        hello["pad"] = std::string(pad, ' ');
        ASSERT_EQ(int(stelvane::dumpJson(hello).size()), size);
        s->say(hello);
        if (size == 4096) {
            // A hello that was read is answered at once with the dial message, which is how the
            // test can tell.
            ASSERT_EQ(s->texts.size(), 1u);
            EXPECT_EQ(s->texts[0]["fed"], 1);
            EXPECT_TRUE(s->open);
        } else {
            EXPECT_FALSE(s->open);
            // The other side is told only "no"; the real reason stays in the peer's problem.
            EXPECT_EQ(s->closeReason, "no");
            EXPECT_EQ(*viaPeer()->problem, "not a relay");
            EXPECT_TRUE(viaPeer()->refusedUntil);
        }
    }
}

TEST_F(LinkSignInTest, TheDialMessageIsSignedAndAsksTheViaRelayToKeepTheLink)
{
    MemorySocket *s = dialVia();
    const QByteArray theirs(32, '\x33');
    s->say(doorHello(other, theirs));
    ASSERT_EQ(s->texts.size(), 1u);
    const Json dial = s->texts[0];
    std::vector<std::string> keys;
    for (auto it = dial.begin(); it != dial.end(); ++it)
        keys.push_back(it.key());
    // The comparison includes the order of the members, which Json keeps as they were put in.
    EXPECT_EQ(keys, (std::vector<std::string>{"fed", "id", "key", "sig", "c", "stay"}));
    const QByteArray ours = QByteArray::fromHex(QByteArray::fromStdString(dial["c"].get<std::string>()));
    const QByteArray sig = QByteArray::fromBase64(QByteArray::fromStdString(dial["sig"].get<std::string>()));
    // The signed bytes are built again from the test's own values: the id of the relay dialled,
    // the dialler's challenge, the address, the dialler's id, the dialled relay's challenge and
    // the wish to stay. A change in one of them on either side makes the check fail.
    EXPECT_TRUE(P256::verify(fedUnit->key(), Federation::dialBytes(other.account(), ours, via, fedUnit->id(), theirs, true), sig));

    s->say(admitted(other, dial, via, fedUnit->id(), Json{{"stay", true}}));
    ASSERT_EQ(fedUnit->links().size(), 1u);
    EXPECT_TRUE(fedUnit->links()[0]->isVia);
    EXPECT_EQ(fedUnit->links()[0]->id, other.account());
    EXPECT_TRUE(viaPeer()->stays);
    EXPECT_TRUE(viaPeer()->known);
    EXPECT_EQ(*viaPeer()->relay, other.account());
}

TEST_F(LinkSignInTest, HelloAndAnswerFaultsEndTheSignInWithTheirReasons)
{
    // One faulty conversation: run speaks it, problem is the reason the peer must keep, and
    // refusal tells whether refusedUntil must be set as well.
    struct Case {
        const char *name;
        std::function<void(MemorySocket *, const TestKey &)> run;
        QString problem;
        bool refusal;
    };
    const std::vector<Case> cases = {
        {"an uncompressed card key",
         [](MemorySocket *s, const TestKey &k) {
             Json h = doorHello(k, QByteArray(32, '\x01'));
             // The key is the right one but in its long form; the id still belongs to it, so the
             // form alone is the fault.
             h["relay"]["key"] = k.publicKeyLong().toBase64().toStdString();
             s->say(h);
         },
         "not a relay that talks to others", true},
        {"a card id that is not the key's",
         [](MemorySocket *s, const TestKey &k) {
             Json h = doorHello(k, QByteArray(32, '\x01'));
             // The key is left as it was, so the card fails because its id does not follow from
             // its key.
             h["relay"]["id"] = std::string(32, 'a');
             s->say(h);
         },
         "not a relay that talks to others", true},
        {"busy",
         [](MemorySocket *s, const TestKey &k) {
             s->say(doorHello(k, QByteArray(32, '\x01')));
             // Being busy passes, so the peer gets a problem but no refusedUntil.
             s->say(Json{{"ok", false}, {"err", "busy"}});
         },
         "busy", false},
        {"refused without a reason",
         [](MemorySocket *s, const TestKey &k) {
             s->say(doorHello(k, QByteArray(32, '\x01')));
             // Without an err to take over, the problem falls back to "refused".
             s->say(Json{{"ok", false}});
         },
         "refused", true},
        {"an answer from another id",
         [this](MemorySocket *s, const TestKey &k) {
             s->say(doorHello(k, QByteArray(32, '\x01')));
             Json a = admitted(k, s->texts.back(), via, fedUnit->id());
             // The id is changed after signing, so the signature no longer goes with the answer's
             // id.
             a["id"] = std::string(32, 'b');
             s->say(a);
         },
         "bad answer", true},
        {"an answer signed over another address",
         [this](MemorySocket *s, const TestKey &k) {
             s->say(doorHello(k, QByteArray(32, '\x01')));
             // The right key signs here, but over an address other than the one dialled; an answer
             // meant for another address must not open a link.
             s->say(admitted(k, s->texts.back(), "wss://elsewhere.example/hub", fedUnit->id()));
         },
         "bad answer", true},
    };
    for (const Case &c : cases) {
        MemorySocket *s = dialVia();
        c.run(s, other);
        EXPECT_FALSE(s->open) << c.name;
        EXPECT_EQ(s->closeCode, 1000) << c.name;
        EXPECT_EQ(s->closeReason, "no") << c.name;
        ASSERT_TRUE(viaPeer()->problem) << c.name;
        EXPECT_EQ(*viaPeer()->problem, c.problem) << c.name;
        EXPECT_EQ(bool(viaPeer()->refusedUntil), c.refusal) << c.name;
        // The next try is 5000 ms away whether or not the fault was a refusal. The exact
        // difference can be checked because the test's clock moves only when it is advanced.
        EXPECT_EQ(*viaPeer()->nextTry - stelvane::nowMs(), 5000) << c.name;
        EXPECT_TRUE(fedUnit->links().empty()) << c.name;
    }
}

TEST_F(LinkSignInTest, DiallingItselfHandsTheQueuedFramesToItsOwnCore)
{
    MemorySocket *s = dialVia();
    // The frame is queued before the hello is said, so it is waiting on the peer when the
    // federation finds that it has dialled itself.
    auto out = std::make_shared<fed::Out>();
    out->to = QString(32, 'a');
    out->from = QString(32, 'b');
    out->bytes = "sealed";
    // The outer optional tells whether done was called at all, the inner one what it reported.
    std::optional<std::pair<std::optional<bool>, QString>> told;
    out->done = [&](std::optional<bool> here, const QString &err) { told = {here, err}; };
    ASSERT_TRUE(fedUnit->_enqueue(viaPeer(), out).isEmpty());

    // The door's hello carries this relay's own card and a challenge its core gave out.
    const QByteArray challenge(32, '\x44');
    // The card alone does not prove that this is the same relay, since anyone can copy it. The
    // challenge must also be one that this core gave out.
    ownChallenges.insert(QString::fromLatin1(challenge.toHex()));
    s->say(Json{{"hello", challenge.toHex().toStdString()},
                {"relay", Json{{"id", stelvane::toStd(fedUnit->id())}, {"key", fedUnit->key().toBase64().toStdString()}}}});
    EXPECT_EQ(s->closeReason, "self");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].payload, "sealed");
    ASSERT_TRUE(told);
    EXPECT_EQ(told->first, std::optional<bool>(true));
    // The peer is dropped and its address remembered as this relay's own.
    EXPECT_FALSE(viaPeer());
    EXPECT_TRUE(fedUnit->_isSelfUrl(via));
}

TEST_F(LinkSignInTest, AnotherRelayClaimingThisRelaysIdIsRefused)
{
    MemorySocket *s = dialVia();
    // The same card as in the test above, but with a challenge this core never gave out, so it
    // counts as an impostor and not as a dial to itself.
    s->say(Json{{"hello", std::string(64, '5')},
                {"relay", Json{{"id", stelvane::toStd(fedUnit->id())}, {"key", fedUnit->key().toBase64().toStdString()}}}});
    EXPECT_EQ(s->closeReason, "no");
    EXPECT_EQ(*viaPeer()->problem, "not a relay that talks to others");
}

TEST_F(LinkSignInTest, InListModeOnlyTheViaRelayIsDialled)
{
    make();
    EXPECT_TRUE(fedUnit->_mayLink(std::nullopt, via, true));
    // The port is part of the address, so the same host on port 444 is not the via relay.
    EXPECT_FALSE(fedUnit->_mayLink(std::nullopt, QStringLiteral("wss://via.example:444/hub"), true));
    fedUnit->start();
    ASSERT_TRUE(waitUntil([&] { return dialled.size() == 1; }));
    auto other = fedUnit->_peerAt("wss://other.example/hub");
    fedUnit->_wantLink(other);
    // Gives a dial that was put off to the event loop the chance to show up before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialled.size(), 1u);
    EXPECT_EQ(*other->problem, "off");
    EXPECT_TRUE(other->refusedUntil);
}

TEST_F(LinkSignInTest, ASignInThatMissesItsDeadlineIsClosedSlowAndCountsAsDown)
{
    MemorySocket *s = dialVia();
    // The deadline is 10000 ms after the dial; a relay that says nothing counts as "down" and not
    // as refusing, so refusedUntil stays empty.
    clock.advance(10000);
    EXPECT_EQ(s->closeReason, "slow");
    EXPECT_EQ(*viaPeer()->problem, "down");
    EXPECT_FALSE(viaPeer()->refusedUntil);
}

} // namespace
} // namespace quorvel::relay::testing

namespace quorvel::relay::testing {
namespace {

// The other direction: here the test speaks for a relay that dials in, and the federation checks
// its signed dial and admits or refuses it.
class AdmitTest : public FedUnitTest {
protected:
    const QString self = QStringLiteral("wss://public.example/hub");

    Federation &makePublic(const QString &allowed)
    {
        FedConfig c;
        c.publicHub = self;
        c.listed.insert(allowed);
        c.standing.insert(allowed);
        return make(c);
    }
    // The dial message of a relay, signed over this relay's challenge and address.
    Json dialOf(const TestKey &relay, const QByteArray &challenge, const QString &address, bool stay = true)
    {
        const QByteArray ours(32, '\x0c');
        const QByteArray sig = relay.sign(Federation::dialBytes(fedUnit->id(), ours, address, relay.account(), challenge, stay));
        Json d = {{"fed", 1}, {"id", relay.account().toStdString()}, {"key", relay.publicKey().toBase64().toStdString()},
                  {"sig", sig.toBase64().toStdString()}, {"c", ours.toHex().toStdString()}};
        // A dial that does not ask to stay leaves the member out instead of sending false, though
        // the signature covers the value either way.
        if (stay)
            d["stay"] = true;
        return d;
    }
    MemorySocket *dialIn(const Json &dial, const QByteArray &challenge)
    {
        auto *s = new MemorySocket;
        // The federation becomes the QObject parent, so the socket is deleted with it and the
        // tests need not free it.
        s->setParent(fedUnit.get());
        fedUnit->incoming(s, dial, challenge, "10.0.0.1");
        return s;
    }

    TestKey hosted, stranger;
    const QByteArray challenge = QByteArray(32, '\x2a');
};

TEST_F(AdmitTest, ARelayWithAnAddressAdmitsAListedRelaysSignedDial)
{
    makePublic(hosted.account());
    fedUnit->start();
    MemorySocket *s = dialIn(dialOf(hosted, challenge, self), challenge);
    ASSERT_TRUE(s->open);
    const Json answer = s->texts.back();
    EXPECT_EQ(answer["ok"], true);
    // The wish to stay is granted to a relay that is in the standing set as well as the listed
    // one.
    EXPECT_EQ(answer["stay"], true);
    const QByteArray sig = QByteArray::fromBase64(QByteArray::fromStdString(answer["sig"].get<std::string>()));
    // The answer is signed over the dialler's own challenge, the 0x0c bytes from dialOf, which
    // ties it to this one dial.
    EXPECT_TRUE(P256::verify(fedUnit->key(),
                             Federation::answerBytes(fedUnit->id(), QByteArray(32, '\x0c'), self, hosted.account()), sig));
    ASSERT_EQ(fedUnit->links().size(), 1u);
    EXPECT_TRUE(fedUnit->links()[0]->standing);
    EXPECT_FALSE(fedUnit->links()[0]->dialled);
    s->close(1000, {});
    EXPECT_TRUE(fedUnit->links().empty());
}

TEST_F(AdmitTest, DialsThatMayNotBeAdmittedAreRefused)
{
    makePublic(hosted.account());
    fedUnit->start();
    // The stranger's dial is signed correctly and fails only for not being listed. The others come
    // from the listed relay but differ from what was signed: another address, another challenge, a
    // stay sent as false where true was signed, and another id.
    const std::vector<std::pair<Json, std::string>> cases = {
        {dialOf(stranger, challenge, self), "off"},
        {dialOf(hosted, challenge, "wss://elsewhere.example/hub"), "bad hello"},
        {dialOf(hosted, QByteArray(32, '\x2b'), self), "bad hello"},
        {[&] { Json d = dialOf(hosted, challenge, self); d["stay"] = false; return d; }(), "bad hello"},
        {[&] { Json d = dialOf(hosted, challenge, self); d["id"] = std::string(32, 'e'); return d; }(), "bad hello"},
    };
    for (const auto &[dial, why] : cases) {
        MemorySocket *s = dialIn(dial, challenge);
        EXPECT_EQ(s->texts.back(), (Json{{"ok", false}, {"err", why}})) << why;
        EXPECT_EQ(s->closeCode, 4403);
        EXPECT_EQ(s->closeReason.toStdString(), why);
    }
    EXPECT_TRUE(fedUnit->links().empty());
    fedUnit->stop();
    // This is the dial that is admitted while the federation runs, so "fed off" comes from stop()
    // alone.
    MemorySocket *s = dialIn(dialOf(hosted, challenge, self), challenge);
    EXPECT_EQ(s->texts.back(), (Json{{"ok", false}, {"err", "fed off"}}));
}

} // namespace
} // namespace quorvel::relay::testing
