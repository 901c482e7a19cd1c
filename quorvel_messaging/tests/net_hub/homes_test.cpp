#include "fake_relay_link.h"

#include "quorvel_messaging/net/homes.h"

#include <QtEndian>

namespace quorvel::testing {
namespace {

using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

class HomesTest : public HubFixture {
protected:
    Json card(Json extra) const
    {
        Json c = {{"id", stelvane::toStd(NetCrypto::idOf(relayKeys.publicKey()))},
                  {"key", relayKeys.publicKey().toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        return c;
    }
    QString relayId() const { return NetCrypto::idOf(relayKeys.publicKey()); }
    HomeRecord recordAt(QStringList h)
    {
        return waitFor(HomeRecord::make(signer, std::move(h), 1, clock.nowMs()));
    }
    Json otherRecord(QStringList h)
    {
        auto other = std::make_shared<stelvane::crypto::KeysSigner>(NetKeys::generate());
        return waitFor(HomeRecord::make(other, std::move(h), 1, clock.nowMs())).toJson();
    }
    static std::vector<Json> homeSays(const std::vector<Json> &said)
    {
        std::vector<Json> out;
        for (const auto &m : said)
            if (m.contains("dir"))
                out.push_back(m);
        return out;
    }

    NetKeys relayKeys = NetKeys::generate();
    Homes homes;
};

TEST_F(HomesTest, WithoutACarrierNothingIsHere)
{
    homes.setOwnRecord(recordAt({QStringLiteral("wss://relay.example/hub")}));
    homes.give(otherRecord({QStringLiteral("wss://far.example/hub")}));
    EXPECT_FALSE(homes.here());
    EXPECT_FALSE(homes.namesHere({QStringLiteral("wss://relay.example/hub")}));
    EXPECT_TRUE(homes.first().empty());
}

TEST_F(HomesTest, HostedRelayNamesItselfByIdAndVia)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    signIn(Json{{"relay", card({{"via", "wss://Via.Example:443/hub"}})}});
    const QString here = QStringLiteral("quorvel-relay://") + relayId() + QStringLiteral("?via=wss%3A%2F%2Fvia.example%2Fhub");
    EXPECT_EQ(homes.here(), here);
    const std::pair<QString, bool> cases[] = {
        {here, true},
        {QStringLiteral("quorvel-relay://") + relayId(), true},
        {QStringLiteral("quorvel-relay://") + relayId() + QStringLiteral("?n=x"), true},
        {QStringLiteral("quorvel-relay://") + relayId() + QStringLiteral("x"), false},
        {QStringLiteral("wss://relay.example:443/hub/"), true}, // the carrier's own address
        {QStringLiteral("wss://elsewhere.example/hub"), false},
    };
    for (const auto &[address, names] : cases)
        EXPECT_EQ(homes.namesHere({address}), names) << address.toStdString();
}

TEST_F(HomesTest, SignInSaysOwnAndElsewhereRecords)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    homes.setOwnRecord(recordAt({QStringLiteral("wss://relay.example/hub")}));
    const Json far = otherRecord({QStringLiteral("wss://far.example/hub")});
    const Json near = otherRecord({QStringLiteral("wss://relay.example/hub/")});
    homes.give(far);
    homes.give(near);
    start();
    link()->relay(Json{{"hello", stelvane::toStd(kChallenge)}});
    link()->fresh();
    link()->relay(Json{{"ok", true}});
    const auto said = homeSays(link()->fresh());
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0]["rec"], homes.ownRecord()->toJson());
    EXPECT_EQ(said[1]["rec"], far);
}

TEST_F(HomesTest, KeptMessagesPassGivenRecordsOncePerMinute)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    const Json far = otherRecord({QStringLiteral("wss://far.example/hub")});
    const Json near = otherRecord({QStringLiteral("wss://relay.example/hub")});
    homes.give(far);
    homes.give(near);
    signIn(Json{{"relay", card({{"fed", true}})}});
    const QString farId = stelvane::toQString(far["a"].get<std::string>());
    const QString nearId = stelvane::toQString(near["a"].get<std::string>());
    for (const QString &to : {farId, nearId, farId}) {
        auto t = hub->send(Peer{to, {}, {}, {}}, "x");
        link()->relay(Json{{"ack", qFromBigEndian<quint32>(link()->frames.back().constData() + 1)}, {"waiting", true}});
    }
    auto said = homeSays(link()->fresh());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]["rec"], far);
    clock.advance(Homes::againAfterMs);
    homes.keptHere(farId);
    EXPECT_EQ(homeSays(link()->fresh()).size(), 1u);
}

TEST_F(HomesTest, RefusalsForNoHomeSendTheOwnRecordOncePerMinute)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    homes.setOwnRecord(recordAt({QStringLiteral("wss://relay.example/hub")}));
    signIn();
    link()->relay(Json{{"nak", 1}, {"err", "home"}});
    link()->relay(Json{{"nak", 2}, {"err", "home"}});
    EXPECT_EQ(homeSays(link()->fresh()).size(), 1u);
    clock.advance(Homes::againAfterMs);
    link()->relay(Json{{"nak", 3}, {"err", "home"}});
    EXPECT_EQ(homeSays(link()->fresh()).size(), 1u);
}

} // namespace
} // namespace quorvel::testing
