/*
 * Checks the table of twenty relays and the lookups built on it: which relay an address belongs
 * to, and where shared records and rooms live for that address. Expected addresses are put
 * together from defaultRelayHost(), so the tests hold whatever that host is. The last test swaps
 * the table's hosts through setHosts, which changes state shared by the whole process, and has to
 * put them back for the others.
 */
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/site_host.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace official_relays;

QString at(const QString &prefix, const QString &rest = QString())
{
    return prefix + defaultRelayHost() + rest;
}

TEST(OfficialRelays, TableHostsAndHubs)
{
    // Positions matter, not just the count: the first entry is the default relay, and other tests
    // here reach entries by index.
    ASSERT_EQ(all().size(), 20u);
    EXPECT_EQ(all().front().code, u"sea");
    EXPECT_EQ(all().back().code, u"syd");
    EXPECT_EQ(all().front().hub(), defaultRelayAddress());
    EXPECT_EQ(all()[6].host(), QStringLiteral("mad.") + defaultRelayHost());
    EXPECT_EQ(all()[5].city, QString::fromUtf8("São Paulo"));
}

TEST(OfficialRelays, AddressesResolveToTheirRelay)
{
    // Case, port, path, surrounding spaces and the choice between https and wss make no difference
    // to the match. A nullptr code means no relay may be found, as for the unknown subdomain zzz.
    const std::pair<QString, const char *> cases[] = {
        {at(QStringLiteral("wss://MAD."), QStringLiteral(":8443/any/path")), "mad"},
        {at(QStringLiteral("https://mad."), QStringLiteral("/mesh")), "mad"},
        {QStringLiteral("  ") + defaultRelayAddress() + QStringLiteral(" "), "sea"},
        {at(QStringLiteral("wss://sea."), QStringLiteral("/hub")), "sea"},
        {QStringLiteral("https://www.") + siteHosts().front() + QStringLiteral("/x"), "sea"},
        {at(QStringLiteral("wss://zzz."), QStringLiteral("/hub")), nullptr},
        {QStringLiteral("not a uri"), nullptr},
        {QString(), nullptr},
        {QStringLiteral("wss://relay.example/hub"), nullptr},
    };
    for (const auto &[address, code] : cases) {
        const auto relay = officialRelayAt(address);
        if (code) {
            ASSERT_TRUE(relay) << address.toStdString();
            EXPECT_EQ(relay->code, QString::fromLatin1(code)) << address.toStdString();
        } else {
            EXPECT_FALSE(relay) << address.toStdString();
            // An address outside the table comes back untouched, even when it is empty or not an
            // address at all.
            EXPECT_EQ(sharedHubFor(address), address);
        }
    }
}

TEST(OfficialRelays, SharedRecordsLiveOnTheFirstRelay)
{
    for (const OfficialRelay &relay : all()) {
        EXPECT_EQ(sharedHubFor(relay.hub()), defaultRelayAddress()) << relay.code.toStdString();
        // Only sea keeps these records itself, so the answer is true for the other nineteen.
        EXPECT_EQ(soulsKeptElsewhere(relay.hub()), relay.code != u"sea") << relay.code.toStdString();
    }
    EXPECT_FALSE(soulsKeptElsewhere(QStringLiteral("wss://relay.example/hub")));
    const QString keeper = QStringLiteral("wss://keeper.example/hub");
    // A named keeper wins over everything. Without one, a relay in the table falls back to the
    // default address, and one outside it keeps its own rooms.
    EXPECT_EQ(roomsKeptAt(all()[3].hub(), keeper), keeper);
    EXPECT_EQ(roomsKeptAt(all()[3].hub(), std::nullopt), defaultRelayAddress());
    EXPECT_EQ(roomsKeptAt(QStringLiteral("wss://relay.example/hub"), std::nullopt),
              QStringLiteral("wss://relay.example/hub"));
}

// Hosts set for the table (relays on loopback): a host with a port names
// that port alone.
TEST(OfficialRelays, SetHostsReplaceTheNetworksOwn)
{
    QStringList hosts;
    // Entry i gets port 4400 + i, so mad, at index 6, answers on 4406.
    for (int i = 0; i < 20; ++i)
        hosts << QStringLiteral("127.0.0.1:%1").arg(4400 + i);
    // This host has no port, so it matches on any, as the case with 8443 below shows.
    hosts[19] = QStringLiteral("syd.test");
    setHosts(hosts);
    EXPECT_EQ(all().front().hub(), QStringLiteral("wss://127.0.0.1:4400/hub"));
    EXPECT_EQ(all()[6].host(), QStringLiteral("127.0.0.1:4406"));
    const std::pair<QString, const char *> cases[] = {
        {QStringLiteral("https://127.0.0.1:4406/mesh"), "mad"},
        {QStringLiteral("ws://127.0.0.1:4400/hub"), "sea"},
        {QStringLiteral("wss://127.0.0.1/hub"), nullptr}, // port 443
        {QStringLiteral("wss://127.0.0.1:4420/hub"), nullptr},
        {QStringLiteral("wss://syd.test:8443/hub"), "syd"},
        {defaultRelayAddress(), nullptr},
    };
    for (const auto &[address, code] : cases) {
        const auto relay = officialRelayAt(address);
        // No relay is compared as an empty string; Qt treats a null QString and an empty one as
        // equal.
        EXPECT_EQ(relay ? relay->code : QString(), QString::fromLatin1(code ? code : "")) << address.toStdString();
    }
    // An empty list brings the default hosts back. The checks above are EXPECTs, which don't leave
    // the test, so this runs even after one fails.
    setHosts({});
    EXPECT_EQ(all().front().hub(), defaultRelayAddress());
}

} // namespace
} // namespace quorvel
