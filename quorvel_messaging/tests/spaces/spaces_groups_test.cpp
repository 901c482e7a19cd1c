// The groups model seen from the spaces service: each group the user is in
// has a voice space at the head of the list, and its members give names.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/tests/friends/quiet_groups_port.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Only the stored groups matter here.
class GroupsSpacesPort : public testing::QuietGroupsPort {
public:
    // Read by stored() when the model starts, so it has to be filled before groups.start().
    QList<Json> kept;
    QCoro::Task<QList<Json>> stored() override { co_return kept; }
    // The model knows no friends here; the friend's name used further down comes from the
    // service's own friendOf port.
    bool isFriend(const QString &) const override { return false; }
    QString ownId() const override { return QStringLiteral("me"); }
    qint64 nowMs() const override { return 0; }
};

TEST(SpacesGroups, GroupsTheUserIsInComeFirstAndNameTheirMembers) {
    spaces_testing::SpacesPrefsScope phone;
    auto port = std::make_shared<GroupsSpacesPort>();
    const Json me{{"id", "me"}, {"me", true}, {"name", "Ann"}};
    // The three groups cover an ordinary one with an untidy name, one the user has left, and a
    // nameless one whose other member has no name.
    port->kept = {
        Json{{"id", "g2"}, {"name", "Hikers"},
             {"members", Json::array({me, Json{{"id", "p1"}, {"name", "@Bo "}}, Json{{"id", "p2"}, {"shown", "cy@x"}}})}},
        Json{{"id", "g1"}, {"name", "Left"}, {"gone", true}, {"members", Json::array({Json{{"id", "p3"}, {"name", "Di"}}})}},
        Json{{"id", "g3"}, {"members", Json::array({me, Json{{"id", "p4"}}})}},
    };
    Groups groups(port);
    waitFor(groups.start());

    const std::vector<SpaceGroup> seen = spaceGroupsOf(groups);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, "g1"); // the model's order
    EXPECT_TRUE(seen[0].left);
    // The user's own entry is not among the others.
    EXPECT_EQ(seen[1].others, (QStringList{"p1", "p2"}));
    EXPECT_FALSE(seen[1].left);

    AppState settings{phone.link};
    // The ports hold pointers and references to history and groups, so both are declared before
    // voice and outlive it.
    SpaceHistory history;
    VoicePorts p;
    // Without a carrier there is no relay to hold rooms on; the list and the names do not depend
    // on one.
    p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
    p.groups = [&groups] { return spaceGroupsOf(groups); };
    p.myName = [] { return QStringLiteral("Ann"); };
    p.username = [] { return std::optional<QString>(); };
    p.want = [](const QString &, bool) {};
    p.wire = [](HangoutRoom &) {};
    p.history = &history;
    p.friendOf = [](const QString &id) -> std::optional<SpaceFriend> {
        if (id == u"p2")
            return SpaceFriend{QStringLiteral("Cy the friend"), true};
        return std::nullopt;
    };
    Voice voice(p);
    waitFor(voice.start(&settings));

    const auto list = voice.channels();
    ASSERT_GE(list.size(), 2u);
    // The left group g1 gives no space, so g2 leads. A group's seed follows from the group, which
    // is why ofGroup can build the same one again.
    EXPECT_EQ(list[0].seed, VoiceChannel::ofGroup("g2", "Hikers").seed);
    EXPECT_EQ(list[0].group, "g2");
    EXPECT_EQ(list[1].group, "g3");

    EXPECT_EQ(voice.nameOf("me"), "You");
    // The stored "@Bo " loses its at sign and its trailing space.
    EXPECT_EQ(voice.nameOf("p1"), "Bo");
    EXPECT_EQ(voice.nameOf("p2"), "Cy the friend"); // a friend's own name first
    EXPECT_EQ(voice.nameOf("p3"), "Di");            // a left group still names
    // A member without a name anywhere is shown just like a stranger.
    EXPECT_EQ(voice.nameOf("p4"), "Someone");
    EXPECT_EQ(voice.nameOf("stranger"), "Someone");
}

} // namespace
} // namespace quorvel
