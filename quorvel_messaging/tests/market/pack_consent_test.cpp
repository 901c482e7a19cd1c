/*
 * Checks what a person is told when a plug-in's new version can do more than the one before. Packs
 * are made by parsing fixture JSON, then PackConsent::grew compares the new pack with an earlier
 * one, or with none, and returns what was added and what is newly reached. The resulting lines are
 * compared with those PackConsent::lines gives for the older pack and with the counts PackRules
 * gives for a phone.
 */
#include "quorvel_messaging/market/pack_consent.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include <gtest/gtest.h>

using stelvane::Json;

namespace quorvel::market {
namespace {

// Returns a null pointer when the JSON doesn't parse as a pack, so each caller asserts the result
// before using it. The minimum app check is off, which keeps the result independent of the app
// version running the test.
std::shared_ptr<const PluginPack> packOfJson(const Json &j)
{
    const PackParse parsed = Manifest::parsePack(plugin_tests::bytesOf(j), PackParseOptions{.minimumAppCheck = false});
    return parsed.pack.value_or(nullptr);
}

TEST(PackConsent, WhatANewVersionCanDoThatTheLastOneCouldNot)
{
    const auto bills = packOfJson(plugin_tests::billsPackJson());
    ASSERT_TRUE(bills);
    // Against itself nothing is new; against nothing everything is.
    const PackGrowth same = PackConsent::grew(*bills, bills.get());
    EXPECT_TRUE(same.adds.isEmpty());
    EXPECT_TRUE(same.reaches.isEmpty());
    // A null earlier pack stands for a first install, where every line counts as growth.
    const PackGrowth first = PackConsent::grew(*bills, nullptr);
    EXPECT_EQ(first.adds, PackRules::packAdds(*bills, QStringLiteral("phone")));
    ASSERT_EQ(first.reaches.size(), PackRules::packReaches(*bills, QStringLiteral("phone")).size());
    EXPECT_FALSE(first.reaches.isEmpty());

    // An earlier version without the link button and the copy permission:
    // only what the new one gains is listed, in its own order.
    Json older = plugin_tests::billsPackJson();
    older["permissions"] = {"sort", "move", "markread", "mute"};
    older["links"] = Json::array();
    // Keeps the buttons at places 1 and 3. The new array is built from copies before it replaces
    // the one it reads from.
    older["rules"]["buttons"] = Json::array({older["rules"]["buttons"][1], older["rules"]["buttons"][3]});
    older["rules"]["sections"][0]["row"].erase("end");
    const auto before = packOfJson(older);
    // Stops here if the trimmed pack no longer parses, since the comparison needs both.
    ASSERT_TRUE(before);
    const PackGrowth grew = PackConsent::grew(*bills, before.get());
    const QStringList beforeLines = PackConsent::lines(*before);
    QStringList reachLines;
    for (const PluginReach &r : grew.reaches) {
        reachLines << PackConsent::reachLine(r);
        // A line the older pack already showed must not come back as growth.
        EXPECT_FALSE(beforeLines.contains(PackConsent::reachLine(r)));
    }
    EXPECT_TRUE(reachLines.contains(QStringLiteral("Copies to your clipboard when you ask")) ||
                std::any_of(reachLines.begin(), reachLines.end(),
                            [](const QString &l) { return l.startsWith(u"Copies to your clipboard"); }))
        << reachLines.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(reachLines.begin(), reachLines.end(),
                            [](const QString &l) { return l.startsWith(u"Opens bills.example.com"); }))
        << reachLines.join(u'|').toStdString();
    for (const QString &a : grew.adds)
        EXPECT_FALSE(beforeLines.contains(a));
    // The phone's wording whatever this device is.
    EXPECT_EQ(PackConsent::lines(*bills).size(),
              PackRules::packReaches(*bills, QStringLiteral("phone")).size() +
                  PackRules::packAdds(*bills, QStringLiteral("phone")).size());
}

} // namespace
} // namespace quorvel::market
