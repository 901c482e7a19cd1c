/*
 * Checks which marketplace sections are offered for a given set of facts. A set with every
 * reviewer condition met is the starting point, and each case switches something off and compares
 * the resulting list, order included. The functions under test take all they need as arguments, so
 * no server or setup is involved.
 */
#include "quorvel_messaging/market/market_entry.h"

#include <gtest/gtest.h>

namespace quorvel::market {
namespace {

MarketFacts reviewerFacts()
{
    MarketFacts f;
    f.devMode = true;
    f.username = QStringLiteral("mara");
    f.reviewers = {QStringLiteral("mara")};
    f.canSign = true;
    return f;
}

// Walks the ids in their fixed order, so a wrong order fails as well as a missing section.
QStringList offeredNow(const MarketFacts &f)
{
    QStringList out;
    for (const QString &id : MarketEntry::sectionIds()) {
        if (MarketEntry::offered(id, f))
            out << id;
    }
    return out;
}

TEST(MarketEntry, SectionsFollowInstallsDeveloperModeAndTheReviewer)
{
    struct Case {
        const char *name;
        MarketFacts facts;
        QStringList offered;
    };
    // Losing these two permissions takes away submit, mine and dev, yet review stays because it
    // doesn't depend on them.
    MarketFacts console = reviewerFacts();
    console.storeAllowed = false;
    console.devAllowed = false;
    MarketFacts devOff = reviewerFacts();
    devOff.devMode = false;
    MarketFacts stranger = reviewerFacts();
    stranger.username = QStringLiteral("someone");
    MarketFacts noSigner = reviewerFacts();
    noSigner.canSign = false;
    MarketFacts noName = reviewerFacts();
    noName.username.reset();
    // Starts from the defaults, so this also shows what someone without developer mode gets.
    MarketFacts updates = MarketFacts();
    updates.updates = 2;
    const Case cases[] = {
        {"the console's reviewer", console, {"discover", "added", "review"}},
        {"everything for a reviewer", reviewerFacts(), {"discover", "added", "submit", "mine", "dev", "review"}},
        {"developer mode off", devOff, {"discover", "added", "submit", "mine"}},
        {"not a reviewer", stranger, {"discover", "added", "submit", "mine", "dev"}},
        {"no signer", noSigner, {"discover", "added", "submit", "mine", "dev"}},
        {"no username", noName, {"discover", "added", "submit", "mine", "dev"}},
        {"updates waiting", updates, {"discover", "added", "updates", "submit", "mine"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offeredNow(c.facts), c.offered) << c.name;

    // With no updates waiting, the section is still offered when the third argument names it, and
    // not when it names another.
    EXPECT_TRUE(MarketEntry::offered("updates", MarketFacts(), QStringLiteral("updates")));
    EXPECT_FALSE(MarketEntry::offered("updates", MarketFacts(), QStringLiteral("discover")));
    // An unknown id is refused even when every fact is in favour.
    EXPECT_FALSE(MarketEntry::offered("settings", reviewerFacts()));
    // Being a listed reviewer who can sign isn't enough while developer mode is off.
    EXPECT_FALSE(MarketEntry::adminOfferedFor(devOff));
}

TEST(MarketEntry, PagesAndTheOwnHubRule)
{
    EXPECT_EQ(MarketEntry::usagePage("review", false), "marketplace/review");
    EXPECT_EQ(MarketEntry::usagePage("discover", true), "marketplace/plugin");
    EXPECT_TRUE(MarketEntry::hubIsOther(QStringLiteral("wss://relay.example.org/hub")));
    EXPECT_TRUE(MarketEntry::whoWords("phone").contains(u"on this phone."));
}

} // namespace
} // namespace quorvel::market
