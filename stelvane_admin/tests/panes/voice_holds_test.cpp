// The panes' view of a room's roles, and back.
#include "quorvel_messaging/spaces/roster.h"
#include "stelvane_admin/panes/voice_holds.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Follows one role out to the panes' form, through an edit, and back. The original role goes along
// on the way back, since the panes' form alone does not carry everything.
TEST(VoiceHoldsRoles, ARoleGoesToThePanesAndBackKeepingWhatTheyDoNotShow)
{
    quorvel::Role mod;
    mod.id = QStringLiteral("mod");
    mod.name = QStringLiteral("Moderator");
    mod.perms = {quorvel::Perm::chat, quorvel::Perm::speak};
    mod.otherPerms = {QStringLiteral("old-thing")};
    mod.rank = 40;
    mod.color = QStringLiteral("#ff8800");
    mod.extra = stelvane::Json{{"icon", "shield"}};

    const SpaceRole seen = spaceRoleOf(mod);
    EXPECT_EQ(seen.id, QStringLiteral("mod"));
    // Permissions travel as names, while ones the room's enum lacks come out apart, in legacy.
    EXPECT_EQ(seen.perms, (QSet<QString>{quorvel::perms::nameOf(quorvel::Perm::chat),
                                         quorvel::perms::nameOf(quorvel::Perm::speak)}));
    EXPECT_EQ(seen.legacy, QStringList{QStringLiteral("old-thing")});
    EXPECT_EQ(seen.rank, 40);

    SpaceRole edited = seen;
    edited.name = QStringLiteral("Helper");
    edited.perms.remove(quorvel::perms::nameOf(quorvel::Perm::speak));
    // No Perm has this name. Starting from chat and speak, taking speak away and adding this one
    // must leave chat alone.
    edited.perms.insert(QStringLiteral("no-such-permission"));
    const quorvel::Role back = roomRoleOf(edited, mod);
    EXPECT_EQ(back.name, QStringLiteral("Helper"));
    EXPECT_EQ(back.perms, (quorvel::perms::Set{quorvel::Perm::chat})) << "unknown names are dropped";
    EXPECT_EQ(back.extra, mod.extra) << "what the panes don't show is kept";
    // With no original to build on, the id comes from the edited role itself.
    EXPECT_EQ(roomRoleOf(edited, std::nullopt).id, QStringLiteral("mod"));
}

} // namespace
} // namespace stelvane::admin
