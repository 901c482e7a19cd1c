/*
 * Checks the panes' texts and rules by calling their functions directly, with no widgets involved.
 * CircleMaker builds the circles, taking a name, an owner, spaces, admins and banned ids, and
 * PaneAccount supplies the ids that roles are judged by. Most tests compare plain English; one
 * runs under MarkedWords to show which part of a text comes out of the word table.
 */
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_admin/panes/pane_texts.h"

#include "stelvane_admin/sdk_spaces.h"
#include "stelvane_admin/tests/common/circle_fixture.h"

#include "stelvane_base/words.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::SpaceKind;
using testing::CircleMaker;
using testing::PaneAccount;

TEST(OverviewTexts, CountsSumManifestsAndBansTwice) {
    PaneAccount owner;
    const std::vector<quorvel::Circle> circles{
        CircleMaker{"Tea", &owner, {{"Lobby", SpaceKind::Voice}, {"Notes", SpaceKind::Text}}, {}, {"p1", "p2"}}.make(),
        CircleMaker{"Chess", &owner, {{"Board", SpaceKind::Open}}, {}, {"p1"}}.make(),
    };
    // Tea has two spaces and Chess one; with the 2 and 1 passed in, that makes 3 + 2 + 1 = 6. With
    // no circles the passed counts stand alone.
    EXPECT_EQ(overview_texts::spaceCount(circles, 2, 1), 6);
    EXPECT_EQ(overview_texts::spaceCount({}, 0, 2), 2);
    EXPECT_EQ(overview_texts::banCount(circles), 3); // p1 counts in both circles
}

TEST(OverviewTexts, RoleInACircle) {
    PaneAccount owner, admin, other;
    const quorvel::Circle c = CircleMaker{"Tea", &owner, {}, {admin.id()}, {}}.make();
    EXPECT_EQ(overview_texts::roleIn(c.manifest, owner.id()), "Owner");
    EXPECT_EQ(overview_texts::roleIn(c.manifest, admin.id()), "Admin");
    // "Mod" is what remains for an id that is neither the owner nor a granted admin; the function
    // doesn't check that the person is a moderator.
    EXPECT_EQ(overview_texts::roleIn(c.manifest, other.id()), "Mod");
    // Before a signed-in id is known, even the owner's circle reads "Mod".
    EXPECT_EQ(overview_texts::roleIn(c.manifest, std::nullopt), "Mod");
    // A forged grant does not make an admin.
    quorvel::Circle forged = c;
    // An entry under the id is not enough, as its value must hold up as a grant. It is set on a
    // copy, so c keeps its own grants.
    forged.manifest.adminGrants[other.id()] = QString(128, '0');
    EXPECT_EQ(overview_texts::roleIn(forged.manifest, other.id()), "Mod");
}

TEST(OverviewTexts, MoreInPeopleAfterEight) {
    // Eight still fit, so there is no text at all, not "0 more". Above that the number is what is
    // left over: 9 - 8 = 1 and 30 - 8 = 22.
    EXPECT_FALSE(overview_texts::moreInPeople(8));
    EXPECT_EQ(overview_texts::moreInPeople(9), "1 more in People");
    EXPECT_EQ(overview_texts::moreInPeople(30), "22 more in People");
}

TEST(OverviewTexts, SdkPlaceIsTheLinksRelayElseTheSite) {
    SdkSpace named;
    // The relay is the part after the "@". The plain link below has none, so its place falls back
    // to the host of the link itself.
    named.link = "https://quorvel.net/join/#" + QString(64, 'a') + ".bmFtZQ.02" + QString(64, 'b') + "@relay.example.org";
    EXPECT_EQ(overview_texts::sdkPlace(named), "relay.example.org");
    SdkSpace plain;
    plain.link = "https://quorvel.net/join/#" + QString(64, 'a');
    EXPECT_EQ(overview_texts::sdkPlace(plain), "quorvel.net");
    EXPECT_EQ(sdk_texts::subtitle(named), "Made with the SDK · relay.example.org");
    // A hub of its own now takes the place of the site, cut down to its host: the scheme and
    // "/hub" are dropped.
    plain.hub = "wss://own.example.net/hub";
    EXPECT_EQ(sdk_texts::subtitle(plain), "Made with the SDK · own.example.net");
}

TEST(PaneTexts, HeadLines) {
    // Only a count of 1 takes the singular "space", and zeros are written out, not left away.
    EXPECT_EQ(circle_texts::headLine(1, 0, 0), "1 space · 0 here · 0 banned");
    EXPECT_EQ(circle_texts::headLine(3, 2, 1), "3 spaces · 2 here · 1 banned");
    EXPECT_EQ(space_texts::headLine(space_texts::ownSubtitle(SpaceKind::Voice), 3), "Chat & voice · yours · 3 banned");
    EXPECT_EQ(space_texts::ownSubtitle(SpaceKind::Text), "Text · yours");
    EXPECT_EQ(space_texts::waiting("Lobby", false), "Opening Lobby…");
    EXPECT_EQ(space_texts::waiting("Lobby", true), "Lobby can't be opened until the relay is reached.");
}

// The space pane's and the people list's words are the word table's, the
// name, count or search put in after the look-up.
TEST(PaneTexts, SpaceAndPeopleWordsAreTheWordTables) {
    const stelvane::testing::MarkedWords marked;
    EXPECT_EQ(space_texts::waiting("Lobby", false), "\u27E6Opening Lobby…\u27E7");
    EXPECT_EQ(space_texts::waiting("Lobby", true), "\u27E6Lobby can't be opened until the relay is reached.\u27E7");
    // Only "3 banned" stands within the marks: "Text" is handed in by the caller, and the
    // separator is added outside the table's words.
    EXPECT_EQ(space_texts::headLine("Text", 3), "Text · \u27E63 banned\u27E7");
    EXPECT_EQ(people_texts::emptyList("ann", false), "\u27E6No one matches \"ann\".\u27E7");
    EXPECT_EQ(people_texts::emptyList("", true), "\u27E6Nobody is banned from your circles.\u27E7");
}

TEST(PeopleTexts, ListsCellsAndQuestions) {
    EXPECT_EQ(people_texts::emptyList("ann", false), "No one matches \"ann\".");
    // The search is not trimmed: three blanks count as a search and are quoted as typed. Only an
    // empty one gives the list's own sentence, chosen by the second argument.
    EXPECT_EQ(people_texts::emptyList("   ", true), "No one matches \"   \".");
    EXPECT_EQ(people_texts::emptyList("", true), "Nobody is banned from your circles.");
    EXPECT_EQ(people_texts::emptyList("", false), "Nobody has been seen in your circles yet.");
    // The last number is the circles they are banned from; at 0 that clause is left out.
    EXPECT_EQ(people_texts::detailSubtitle(true, 2, 0), "Here now · in 2 of your circles");
    EXPECT_EQ(people_texts::detailSubtitle(false, 1, 2), "Not here now · in 1 of your circles, banned from 2");
    // Owner goes before admin, and both go before a named role, which is why "Mods" shows only in
    // the third line. With no role given the cell reads "Member".
    EXPECT_EQ(people_texts::roleCell(true, true, "Mods"), "Owner");
    EXPECT_EQ(people_texts::roleCell(false, true, "Mods"), "Admin");
    EXPECT_EQ(people_texts::roleCell(false, false, "Mods"), "Mods");
    EXPECT_EQ(people_texts::roleCell(false, false, std::nullopt), "Member");
    EXPECT_EQ(people_texts::kickQuestion("Ann", "Tea"), "Kick Ann out of Tea? They can come back if invited again.");
    EXPECT_EQ(people_texts::banQuestion("Ann", "Tea"),
              "Ban Ann from Tea? They are kept out, the circle gets a new key, and nobody there hears them.");
    EXPECT_EQ(people_texts::banAllQuestion("Ann", 2), "Ban Ann from all 2 of your circles they are in?");
    EXPECT_EQ(people_texts::banAllChoice(2), "Ban from 2 circles");
    // These return both outcomes of an action as a pair of texts. The success line names the
    // count, while the failure line does without it.
    EXPECT_EQ(people_texts::bannedAll(2).ok, "Banned from 2 circles");
    EXPECT_EQ(people_texts::bannedAll(2).failed, "Couldn't ban them from every circle");
    EXPECT_EQ(people_texts::kicked("Tea").failed, "Couldn't kick them out of Tea");
    EXPECT_EQ(people_texts::unbanned("Tea").ok, "Unbanned from Tea");
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

TEST(PeopleRules, WhatARowOffers) {
    using people_rules::Offer;
    PaneAccount owner, admin, member, stranger;
    const quorvel::Circle c = CircleMaker{"Tea", &owner, {}, {admin.id()}, {}}.make();
    const auto &m = c.manifest;
    // me is the signed-in user, empty when signed out. The owner and banned flags describe the
    // person in the row, not me.
    struct Case {
        const char *what;
        std::optional<QString> me;
        QString person;
        bool owner, banned;
        Offer want;
    } cases[] = {
        {"owner puts out a member", owner.id(), member.id(), false, false, Offer::kickAndBan},
        {"owner puts out an admin", owner.id(), admin.id(), false, false, Offer::kickAndBan},
        {"admin puts out a member", admin.id(), member.id(), false, false, Offer::kickAndBan},
        {"nobody puts themselves out", admin.id(), admin.id(), false, false, Offer::roleNote},
        {"nobody puts out the owner", admin.id(), owner.id(), true, false, Offer::ownerNote},
        {"banned here: unban", owner.id(), member.id(), false, true, Offer::unban},
        {"a stranger can't unban", stranger.id(), member.id(), false, true, Offer::roleNote},
        {"signed out", std::nullopt, member.id(), false, false, Offer::roleNote},
        {"signed out, owner row", std::nullopt, owner.id(), true, false, Offer::ownerNote},
    };
    // The table pins which rule wins. An admin may put out a member, yet their own row gives just
    // the role note. An owner's row gives the owner note even when signed out, and a ban becomes
    // an unban offer only for someone with the right to lift it.
    for (const Case &k : cases)
        EXPECT_EQ(people_rules::offerIn(m, k.me, k.person, k.owner, k.banned), k.want) << k.what;
    EXPECT_TRUE(people_rules::mayUnban(m, admin.id()));
    EXPECT_FALSE(people_rules::mayUnban(m, std::nullopt));
}

} // namespace
} // namespace stelvane::admin
