/*
 * Checks both directions of who may post against a FakeSpaceRoom: whoPostsIn works the answer out
 * from the newcomer role, and setWhoPosts changes that role, first saving one to the room if it is
 * missing. setWhoPosts answers later, so each call goes through waitFor before the room is looked
 * at. The fake's counters show which steps were tried, not just how things ended. The remaining
 * tests cover embedSnippet and person_dot, which work on plain strings and need no room.
 */
#include "stelvane_admin/panes/who_posts.h"

#include "stelvane_admin/tests/common/fake_room.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::waitFor;
using testing::FakeSpaceRoom;

quorvel::VoiceChannel whoPostsSpace() {
    quorvel::VoiceChannel v;
    v.seed = QString(64, 'a');
    v.name = "Lobby";
    return v;
}

// The id fills the first two fields, so a role's name equals its id here.
SpaceRole whoPostsRole(const QString &id, QSet<QString> perms) {
    return SpaceRole{id, id, std::move(perms), {}, 10, {}};
}

// For a role other than "member", chat gives all, comment without chat gives comment, and neither
// gives some. The last case names a newcomer role the room does not have: it reads as some, even
// though another role there holds chat.
TEST(WhoPostsIn, ReadsTheNewcomerRole) {
    struct Case {
        const char *newcomer;
        std::vector<SpaceRole> roles;
        WhoPosts want;
    } cases[] = {
        // "member" means everyone writes, whatever the member role holds.
        {"member", {whoPostsRole("member", {"invite"})}, WhoPosts::all},
        {"guest", {whoPostsRole("guest", {"chat"})}, WhoPosts::all},
        {"guest", {whoPostsRole("guest", {"comment", "invite"})}, WhoPosts::comment},
        {"guest", {whoPostsRole("guest", {"invite"})}, WhoPosts::some},
        {"nobody", {whoPostsRole("guest", {"chat"})}, WhoPosts::some},
    };
    for (const Case &c : cases) {
        FakeSpaceRoom room(whoPostsSpace());
        room.newcomerId = c.newcomer;
        room.roles = c.roles;
        EXPECT_EQ(whoPostsIn(room), c.want) << c.newcomer;
    }
}

// One room is carried through the whole test, so each step starts from the roles and save count
// the one before left behind.
TEST(SetWhoPosts, AddsTheCommenterRoleOnceThenSetsTheNewcomer) {
    FakeSpaceRoom room(whoPostsSpace());
    room.roles = {whoPostsRole("member", {"chat", "comment", "invite"})};
    EXPECT_TRUE(waitFor(setWhoPosts(&room, WhoPosts::comment)));
    EXPECT_EQ(room.saves, 1);
    ASSERT_TRUE(room.roleById("commenter"));
    const SpaceRole commenter = *room.roleById("commenter");
    EXPECT_EQ(commenter.name, "Commenter");
    // The new role has the member role's permissions here without chat.
    EXPECT_EQ(commenter.perms, (QSet<QString>{"invite", "comment"}));
    EXPECT_EQ(commenter.rank, 5);
    EXPECT_EQ(room.newcomerId, "commenter");
    EXPECT_EQ(whoPostsIn(room), WhoPosts::comment);

    // Already there: used as it stands, not saved again.
    room.newcomerId = "member";
    EXPECT_TRUE(waitFor(setWhoPosts(&room, WhoPosts::comment)));
    EXPECT_EQ(room.saves, 1);

    EXPECT_TRUE(waitFor(setWhoPosts(&room, WhoPosts::some)));
    EXPECT_EQ(room.roleById("viewer")->perms, QSet<QString>{"invite"});
    EXPECT_EQ(room.newcomerId, "viewer");
    // No extra role is needed for this one: the newcomer simply goes back to "member", which
    // whoPostsIn reads as everyone writing.
    EXPECT_TRUE(waitFor(setWhoPosts(&room, WhoPosts::all)));
    EXPECT_EQ(room.newcomerId, "member");
}

TEST(SetWhoPosts, RefusalsGiveFalseAndLeaveTheNewcomer) {
    FakeSpaceRoom cannot(whoPostsSpace());
    cannot.manage = false;
    EXPECT_FALSE(waitFor(setWhoPosts(&cannot, WhoPosts::all)));
    // Setting all has no role to save, so it gets as far as trying the newcomer and is refused
    // there. Setting some must save the viewer role first, so it fails earlier and the count stays
    // at 1.
    EXPECT_EQ(cannot.newcomerSets, 1);
    EXPECT_FALSE(waitFor(setWhoPosts(&cannot, WhoPosts::some)));
    EXPECT_EQ(cannot.newcomerSets, 1); // the failed save stops it
    EXPECT_EQ(cannot.newcomerId, "member");

    FakeSpaceRoom refused(whoPostsSpace());
    // Here only the save is refused, and the newcomer must still not move to a role that was never
    // stored.
    refused.refuseSave = true;
    EXPECT_FALSE(waitFor(setWhoPosts(&refused, WhoPosts::comment)));
    EXPECT_EQ(refused.newcomerId, "member");
    // A null room still gives an answer, false, so a caller waiting on it is not left hanging.
    EXPECT_FALSE(waitFor(setWhoPosts(QPointer<SpaceRoom>(), WhoPosts::all)));
}

TEST(EmbedSnippet, TwoLinesWithAttributesInOrder) {
    const QString script = "<script src=\"https://quorvel.net/sdk/stelvane-chat.js\" defer></script>";
    EXPECT_EQ(embedSnippet("L"), script + "\n<stelvane-chat space=\"L\"></stelvane-chat>");
    EXPECT_EQ(embedSnippet("L", "feed", "dark"),
              script + "\n<stelvane-chat space=\"L\" mode=\"feed\" theme=\"dark\"></stelvane-chat>");
    // The mode "chat" is left out of the tag, as if none had been given, while the theme is still
    // written.
    EXPECT_EQ(embedSnippet("L", "chat", "light"), script + "\n<stelvane-chat space=\"L\" theme=\"light\"></stelvane-chat>");
    EXPECT_EQ(embedSnippet("L", "live"), script + "\n<stelvane-chat space=\"L\" mode=\"live\"></stelvane-chat>");
}

TEST(EmbedSnippet, EscapesAmpersandQuoteAndLessThanOnly) {
    // The script line comes first, so the element is the second piece of the split.
    const QString line = embedSnippet("a&b\"c<d>e'f").split('\n').at(1);
    EXPECT_EQ(line, "<stelvane-chat space=\"a&amp;b&quot;c&lt;d>e'f\"></stelvane-chat>");
    // "&" first, so an entity in the link is escaped once, not twice.
    EXPECT_EQ(embedSnippet("&lt;").split('\n').at(1), "<stelvane-chat space=\"&amp;lt;\"></stelvane-chat>");
}

TEST(PersonDot, HueAndLetter) {
    // "a" is 97: 97 mod 7 = 6.
    EXPECT_EQ(person_dot::hueOf("a"), QColor(0xF0A3CF));
    // An empty id adds up to 0 and shares its colour with "b", whose remainder is also 0.
    EXPECT_EQ(person_dot::hueOf(""), QColor(0x8FC1E3));
    EXPECT_EQ(person_dot::hueOf("b"), QColor(0x8FC1E3));  // 98 mod 7 = 0
    EXPECT_EQ(person_dot::hueOf("ab"), QColor(0xF0A3CF)); // 195 mod 7 = 6
    EXPECT_EQ(person_dot::letterOf(""), "?");
    EXPECT_EQ(person_dot::letterOf("émile"), "É");
    // This face lies outside the 16-bit range and takes two QChars, so taking only the first would
    // give half a character.
    const QString face = QString::fromUcs4(U"\U0001F600x");
    EXPECT_EQ(person_dot::letterOf(face), QString::fromUcs4(U"\U0001F600"));
}

} // namespace
} // namespace stelvane::admin
