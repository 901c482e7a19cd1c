// Account moves between relays: entries told to links, entries heard from a
// relay taken within their daily limits and never told on.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/store/moves.h"

namespace quorvel::relay::testing {
namespace {

class MovesBetweenTest : public FedUnitTest {
protected:
    MemorySocket *start(bool kept = false)
    {
        FedConfig c = viaConfig();
        if (kept)
            c.kept << c.via;
        make(c);
        budget = std::make_unique<WireBudget>(nullptr, 16777216, 4194304);
        HubOptions options;
        options.federation = fedUnit.get();
        options.wireBudget = budget.get();
        options.relayId = fedUnit->id();
        hub = std::make_unique<Hub>(std::move(options));
        return linkVia(viaKey);
    }
    void TearDown() override
    {
        if (hub)
            hub->stop();
        hub.reset();
    }
    Moves &store() { return dynamic_cast<AccountMoves &>(HubTestPeer(*hub).moves()).store(); }

    // An entry as another relay tells it: a move, and a contest when asked.
    static Json entryOf(const TestKey &old, bool contest)
    {
        Moves elsewhere(std::nullopt);
        TestKey first, second;
        elsewhere.take(moveStatementOf(old, first, stelvane::nowMs()));
        if (contest)
            elsewhere.take(moveStatementOf(old, second, stelvane::nowMs() + 1));
        Json e = elsewhere.of(old.account())->toJson();
        e.erase("holder");
        return e;
    }
    static int movesTold(const MemorySocket &s)
    {
        return int(std::count_if(s.texts.begin(), s.texts.end(),
                                 [](const Json &t) { return t.value("fed", Json()) == "move"; }));
    }

    TestKey viaKey;
    std::unique_ptr<WireBudget> budget;
    std::unique_ptr<Hub> hub;
};

TEST_F(MovesBetweenTest, AChangedLocalEntryIsToldOnTheLinks)
{
    MemorySocket *s = start();
    const int before = movesTold(*s);
    TestKey old, to;
    ASSERT_EQ(store().take(moveStatementOf(old, to, stelvane::nowMs())).second, MoveTake::fresh);
    ASSERT_EQ(movesTold(*s), before + 1);
    const Json told = s->texts.back();
    EXPECT_EQ(told["entry"]["move"]["o"], old.account().toStdString());
    EXPECT_FALSE(told["entry"].contains("holder"));
}

TEST_F(MovesBetweenTest, FiftyNewStatementsADayFromOneRelay)
{
    MemorySocket *s = start();
    std::vector<TestKey> olds(26);
    // A move and a contest: two new statements.
    const Json first = entryOf(olds[0], true);
    s->say(Json{{"fed", "move"}, {"entry", first}});
    ASSERT_TRUE(store().has(olds[0].account()));
    ASSERT_TRUE(store().of(olds[0].account())->contest);
    // The same entry again costs nothing.
    for (int i = 0; i < 10; ++i)
        s->say(Json{{"fed", "move"}, {"entry", first}});
    for (int i = 1; i < 26; ++i) {
        clock.advance(1000); // within the 20 a second
        s->say(Json{{"fed", "move"}, {"entry", entryOf(olds[i], true)}});
        EXPECT_EQ(store().has(olds[i].account()), i < 25) << i;
    }
    // Heard entries are never told on.
    EXPECT_EQ(movesTold(*s), 0);
    EXPECT_TRUE(fedUnit->farMoved(olds[0].account()));
}

TEST_F(MovesBetweenTest, AnEntryLearnedFromARelayIsNeverToldOn)
{
    MemorySocket *s = start();
    TestKey old, contestTo;
    s->say(Json{{"fed", "move"}, {"entry", entryOf(old, false)}});
    ASSERT_TRUE(store().has(old.account()));
    // It changes here later: a contest from the account's own place.
    const auto [entry, take] = store().take(moveStatementOf(old, contestTo, stelvane::nowMs() + 5));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(take, MoveTake::contested);
    EXPECT_EQ(movesTold(*s), 0);

    // A new link does not get it either.
    s->close(1000, {});
    QCoreApplication::processEvents();
    const size_t before = dialled.size();
    for (int i = 0; i < 120 && dialled.size() == before; ++i) {
        clock.advance(1000);
        QCoreApplication::processEvents();
    }
    ASSERT_GT(dialled.size(), before);
    MemorySocket *again = dialled.back().second;
    again->say(doorHello(viaKey, QByteArray(32, '\x12')));
    ASSERT_FALSE(again->texts.empty()) << again->closeCode << " " << again->closeReason.toStdString();
    again->say(admitted(viaKey, again->texts.back(), dialled.back().first, fedUnit->id(), Json{{"stay", true}}));
    ASSERT_EQ(fedUnit->links().size(), 1u);
    EXPECT_EQ(movesTold(*again), 0);
}

TEST_F(MovesBetweenTest, AKeptRelaysEntriesAreTrustedWholeAndToldOn)
{
    MemorySocket *s = start(true);
    std::vector<TestKey> olds(26);
    // Past the 50 new statements a day an ordinary relay may send.
    for (int i = 0; i < 26; ++i)
        s->say(Json{{"fed", "move"}, {"entry", entryOf(olds[i], true)}});
    for (int i = 0; i < 26; ++i)
        EXPECT_TRUE(store().has(olds[i].account())) << i;

    // The whole entry is merged, its listed mark too, and it is told on.
    TestKey listedOld;
    Json entry = entryOf(listedOld, false);
    entry["listed"] = true;
    const int before = movesTold(*s);
    s->say(Json{{"fed", "move"}, {"entry", entry}});
    ASSERT_TRUE(store().has(listedOld.account()));
    EXPECT_TRUE(store().of(listedOld.account())->listed);
    EXPECT_FALSE(fedUnit->farMoved(listedOld.account()));
    EXPECT_GT(movesTold(*s), before);
}

TEST_F(MovesBetweenTest, BadEntriesAreRefusedWhole)
{
    MemorySocket *s = start();
    TestKey old;
    Json entry = entryOf(old, false);
    entry["contest"] = "not a statement";
    s->say(Json{{"fed", "move"}, {"entry", entry}});
    entry["contest"] = Json{{"v", 1}};
    s->say(Json{{"fed", "move"}, {"entry", entry}});
    s->say(Json{{"fed", "move"}, {"entry", "no"}});
    EXPECT_FALSE(store().has(old.account()));
}

// The counts per source keep the 50,000 used last: a source whose statements
// keep coming is not the one dropped, so its hour is not started afresh.
TEST_F(MovesBetweenTest, ASourceInUseKeepsItsHourWhenTheBoundIsPassed)
{
    start();
    const QString source = QStringLiteral("relay:u:wss://via.example/hub");
    TestKey spent, spentTo;
    fedUnit->_takeMove(moveStatementOf(spent, spentTo, stelvane::nowMs()), source, 1);
    ASSERT_TRUE(store().has(spent.account()));
    // Statements that never verify, each from a source of its own.
    const Json unsigned_ = Json{{"v", 1}, {"o", std::string(32, 'a')}};
    for (int i = 0; i < 49999; ++i)
        fedUnit->_takeMove(unsigned_, QStringLiteral("account %1").arg(i), 1);
    // The source is used again (its one an hour is spent), then one more passes the bound.
    fedUnit->_takeMove(unsigned_, source, 1);
    fedUnit->_takeMove(unsigned_, QStringLiteral("one more"), 1);
    clock.advance(1000); // a new second for the relay-wide count
    TestKey again, againTo;
    fedUnit->_takeMove(moveStatementOf(again, againTo, stelvane::nowMs()), source, 1);
    EXPECT_FALSE(store().has(again.account()));
}

TEST_F(MovesBetweenTest, AHomeRecordCarriesItsAccountsMove)
{
    MemorySocket *s = start();
    TestKey old, to, other, otherTo;
    Json rec = homeRecordOf(old, {QStringLiteral("wss://via.example/hub")}, 1, stelvane::nowMs());
    rec["m"] = moveStatementOf(old, to, stelvane::nowMs());
    s->say(Json{{"fed", "home"}, {"rec", rec}});
    ASSERT_TRUE(store().has(old.account()));
    EXPECT_FALSE(store().of(old.account())->far);
    // A statement for another account rides on nobody's record.
    Json wrong = homeRecordOf(other, {QStringLiteral("wss://via.example/hub")}, 1, stelvane::nowMs());
    wrong["m"] = moveStatementOf(otherTo, to, stelvane::nowMs());
    s->say(Json{{"fed", "home"}, {"rec", wrong}});
    EXPECT_FALSE(store().has(otherTo.account()));
}

} // namespace
} // namespace quorvel::relay::testing
