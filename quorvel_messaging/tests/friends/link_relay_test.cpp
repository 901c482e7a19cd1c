/*
 * Checks how the relay host is taken out of a link and which words tell the user about it. A host
 * counts as elsewhere only when it differs from the own host and the caller's predicate doesn't
 * claim it as an alias.
 */
#include "quorvel_messaging/friends/link_relay.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(LinkRelayElsewhere, NamesOnlyAnotherRelay) {
    const QString here = QStringLiteral("here.example.org");
    auto countsHere = [](const QString &h) { return h == QLatin1String("alias.example.org"); };
    // The host comes back in lower case, so Far.Example.net gives far.example.net.
    EXPECT_EQ(LinkRelay::elsewhere("x/#abc@Far.Example.net", countsHere, here), "far.example.net");
    EXPECT_FALSE(LinkRelay::elsewhere("x/#abc@here.example.org", countsHere, here));
    EXPECT_FALSE(LinkRelay::elsewhere("x/#abc", countsHere, here));
    EXPECT_FALSE(LinkRelay::elsewhere("x/#abc@alias.example.org", countsHere, here));
    // A host of one label is no relay host.
    EXPECT_EQ(LinkRelay::split("name@localhost").second, std::nullopt);
    // The last @ divides name from host, so a name may hold an @ itself.
    EXPECT_EQ(LinkRelay::split("a@b@Relay.Example.org").first, "a@b");
    EXPECT_EQ(LinkRelay::elsewhereWords("far.example.net", "your own relay, here.example.org", true),
              "This space is on the relay far.example.net, and you use your own relay, here.example.org. A circle and "
              "its spaces are on the relay they were made on: to join, use that relay first (Settings › Routes › "
              "Relay server).");
    EXPECT_TRUE(LinkRelay::elsewhereWords("h.example", "w", false).startsWith("This circle is on"));
}

} // namespace
} // namespace quorvel
