// Whether a member may write and attach files in a circle's space, asked of
// real circles over a real room on the project's relay on loopback.
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/space_chat_files.h"

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;

// Puts one member in the "Prints" space of the circle "Darkroom", with the circle held in a local
// Circles store that the rules are asked of.
class SpaceAttachRoom : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        // The base goes first: it brings up the relay whose url the member connects to.
        SpaceRoomRelay::SetUp();
        member.connect(url);
        club.seed = QString(64, QLatin1Char('d'));
        club.manifest.name = QStringLiteral("Darkroom");
        club.manifest.spaces = {CircleSpace::make(QStringLiteral("Prints"), 0, SpaceKind(SpaceKind::Text))};
        CirclesTestAccess::put(circles, club);
        CirclesTestAccess::signAs(circles, member.signer);
        // The channel is derived from the circle rather than made by hand, so that the rules can
        // trace the room back to its circle.
        space = club.channelOf(club.manifest.spaces.front());
        member.enter(space);
    }
    void change(CircleManifest::Change next) {
        // Each change builds on the manifest before it. The stored circle is dropped and put
        // again, as the store would otherwise go on answering from the old manifest.
        club.manifest = club.manifest.next(next);
        CirclesTestAccess::drop(circles);
        CirclesTestAccess::put(circles, club);
    }
    RoomClient member{QStringLiteral("Member")};
    Circles circles;
    Circle club;
    VoiceChannel space;
};

TEST_F(SpaceAttachRoom, FilesNeedTheCirclesFilesPermissionInTheSpace) {
    const QString id = club.manifest.spaces.front().id;
    ASSERT_EQ(space.seed, id) << "the channel's seed is the space's id";
    struct PermCase {
        CirclePerms everyone;
        // Letters before the slash allow and letters after it deny: "f/" grants files to a member
        // who has only write, and "/f" takes them away.
        const char *override; // everyone's override in the space, "" for none
        bool write;
        bool attach;
    };
    // Attaching needs both permissions. With files alone, or with "/w" over both, the member may
    // not write and so may not attach either.
    const PermCase cases[] = {
        {{CirclePerm::write, CirclePerm::files}, "", true, true},
        {{CirclePerm::write}, "", true, false},
        {{CirclePerm::files}, "", false, false},
        {{CirclePerm::write, CirclePerm::files}, "/f", true, false},
        {{CirclePerm::write}, "f/", true, true},
        {{CirclePerm::write, CirclePerm::files}, "/w", false, false},
    };
    for (const PermCase &c : cases) {
        // Only the local copy gets the new roles here; change() below adds the overrides and puts
        // both into the store together.
        club.manifest = club.manifest.next({.extra = club.manifest.withRoles({.everyone = c.everyone})});
        // Built anew for each case, so an empty override string hands over an empty map and not
        // the previous case's entry.
        std::map<QString, std::map<QString, CircleOverride>> po;
        if (*c.override)
            po[id][QStringLiteral("@")] = CircleOverride::fromWire(stelvane::Json(c.override));
        change({.extra = club.manifest.withOverrides(po)});
        const std::string said = c.everyone.letters().toStdString() + " " + c.override;
        EXPECT_EQ(space_chat_files::spaceMayWrite(&circles, *member.room, std::nullopt), c.write) << said;
        EXPECT_EQ(space_chat_files::spaceMayAttachIn(&circles, *member.room, std::nullopt), c.attach) << said;
    }
    // Outside any circle only the room's roles decide.
    EXPECT_TRUE(space_chat_files::spaceMayAttachIn(nullptr, *member.room, std::nullopt));
}

} // namespace
} // namespace quorvel::hangout_screen
