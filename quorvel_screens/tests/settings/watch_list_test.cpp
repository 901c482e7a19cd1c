// The watch list of one network: the first 400 handles and a line for the
// rest, the "Here" tag, and the choices of a handle with and without a
// profile address on its network.

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/watch_list.h"
#include "stelvane_base/testing/marked_words.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::network {
namespace {

// Builds watch-list screens on plain lambdas instead of a live service and checks what they show
// and what their choices do. The sources read local vectors by reference, so a change to a vector
// is what the next screen sees, while removals and opened links land in other locals for the
// checks. The first test needs a network that gives handles a profile address, and tries one
// without only if the table has it. The second records the words asked of the word table while two
// screens are built.
TEST(WatchList, FourHundredRowsHereTagsAndChoices) {
    const std::vector<me::Network> &all = me::networks();
    auto withProfile = std::find_if(all.begin(), all.end(), [](const me::Network &n) { return n.profile(QStringLiteral("x")).has_value(); });
    auto without = std::find_if(all.begin(), all.end(), [](const me::Network &n) { return !n.profile(QStringLiteral("x")).has_value(); });
    ASSERT_NE(withProfile, all.end());
    std::vector<Watched> watched;
    // Handles run h0 to h400, one past the limit: h399 is the last with a row of its own, and h400
    // is counted in the line for the rest, 401 - 400 = 1.
    for (int i = 0; i < 401; ++i)
        watched.push_back({withProfile->id, QStringLiteral("h%1").arg(i)});
    // Belongs to another network, so it must stay out of the count: the title still reads 401, not
    // 402.
    watched.push_back({QStringLiteral("elsewhere"), QStringLiteral("other")});
    std::vector<Watched> removed;
    QStringList opened;
    WatchListSources s;
    s.watched = [&] { return watched; };
    s.joined = [&] { return std::vector<Joined>{{withProfile->id, QStringLiteral("h1"), {}, false}}; };
    s.remove = [&](const Watched &w) { removed.push_back(w); };
    s.openLink = [&](const QString &url) { opened << url; };
    WatchListScreen screen(*withProfile, s);
    EXPECT_EQ(screen.title(), withProfile->name + QStringLiteral(" \u00b7 401"));
    EXPECT_TRUE(screen.findChild<kit::SettingRow *>(QStringLiteral("watch-h399")));
    EXPECT_FALSE(screen.findChild<kit::SettingRow *>(QStringLiteral("watch-h400")));
    auto *more = screen.findChild<QLabel *>(QStringLiteral("watch-more"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("And 1 more."));
    EXPECT_TRUE(screen.findChild<kit::SettingRow *>(QStringLiteral("watch-h1"))->row().titleTrail);
    EXPECT_FALSE(screen.findChild<kit::SettingRow *>(QStringLiteral("watch-h2"))->row().titleTrail);

    auto choices = screen.choicesFor(QStringLiteral("h2"));
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].first, QStringLiteral("Open profile"));
    EXPECT_EQ(choices[1].first, QStringLiteral("Stop watching for them"));
    choices[0].second();
    EXPECT_EQ(opened, QStringList{*withProfile->profile(QStringLiteral("h2"))});
    choices[1].second();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].h, QStringLiteral("h2"));
    EXPECT_EQ(removed[0].p, withProfile->id);

    // The watched entries are all of other networks, so this screen has the empty row and no line
    // for the rest. With no profile address, one choice is left instead of two.
    if (without != all.end()) {
        WatchListScreen bare(*without, s);
        EXPECT_EQ(bare.choicesFor(QStringLiteral("h2")).size(), 1);
        EXPECT_TRUE(bare.findChild<kit::SettingRow *>(QStringLiteral("watch-none")));
        EXPECT_FALSE(bare.findChild<QLabel *>(QStringLiteral("watch-more")));
    }
}

// Handles are other people's words: never looked up in the word table; the
// list's own words are, once.
TEST(WatchList, HandlesAreShownAsTheyCame) {
    const stelvane::testing::AskedWords words;
    const me::Network &network = me::networks().front();
    std::vector<Watched> watched{{network.id, QStringLiteral("ana")}, {network.id, QStringLiteral("Nobody")}};
    WatchListSources s;
    s.watched = [&] { return watched; };
    WatchListScreen screen(network, s);
    EXPECT_FALSE(words.asked.contains(QStringLiteral("@ana"))) << words.asked.join(u'|').toStdString();
    EXPECT_FALSE(words.asked.contains(QStringLiteral("@Nobody")));
    watched.clear();
    WatchListScreen empty(network, s);
    // The first screen has a person called Nobody, the same word as the empty row's. A count of 1
    // over both screens shows that the handle was not asked for even without its at sign.
    EXPECT_EQ(words.asked.count(QStringLiteral("Nobody")), 1) << "the empty list's row is looked up once";
}

} // namespace
} // namespace quorvel::network
