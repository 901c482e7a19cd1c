#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_people.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quorvel {

namespace {

using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

struct PeopleCircle {
    PeopleCircle() {
        circle.seed = QString(64, 'd');
        circle.manifest.name = "Tea club";
        circle.manifest.owner = NetCrypto::hex(owner.publicKey());
        ownerId = NetCrypto::idOf(owner.publicKey());
    }
    Circles circles;
    NetKeys owner = NetKeys::generate();
    QString ownerId;
    Circle circle;
};

TEST(CirclePeopleList, RanksNamesAndTheOut) {
    PeopleCircle f;
    const QString zoe(32, '1'), amy(32, '2'), gone(32, '3'), nameless = QStringLiteral("abcdef0123456789abcdef0123456789");
    f.circle.manifest.extra = f.circle.manifest.withRemoved(gone, false);
    f.circles.noteSeen(f.circle, {{zoe, "Zoe"}, {amy, "amy"}, {gone, "Gone"}, {f.ownerId, "Olga"}, {nameless, ""}});
    const auto rows = circlePeople(f.circles, f.circle);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].owner);
    EXPECT_EQ(rows[0].name, "Olga");
    // Everyone else by name, lower-cased: "amy", "Someone (abcdef)", "Zoe".
    EXPECT_EQ(rows[1].name, "amy");
    EXPECT_EQ(rows[2].name, "Someone (abcdef)");
    EXPECT_EQ(rows[3].name, "Zoe");
    for (const CirclePerson &p : rows)
        EXPECT_NE(p.id, gone) << "a banned member is left out";
}

TEST(CirclePeopleList, NoOwnerKeyGivesNoOwnerRow) {
    PeopleCircle f;
    f.circle.manifest.owner.clear();
    f.circles.noteSeen(f.circle, {{QString(32, '4'), "Bea"}});
    const auto rows = circlePeople(f.circles, f.circle);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].owner);
    EXPECT_EQ(f.circle.manifest.rankOf(rows[0].id), int(f.circle.manifest.roles().size()));
}

TEST(CirclePeopleList, SeenNamesAreSavedAfterTheBuildNotDuringIt) {
    PeopleCircle f;
    CirclesTestAccess::put(f.circles, f.circle);
    const Circle *held = f.circles.bySeed(f.circle.seed);
    ASSERT_TRUE(held);
    // An admin known only by a grant: met, but never remembered by name yet.
    f.circles.noteSeen(*held, {{QString(32, '5'), "Cy"}});
    const auto before = f.circles.seenIn(*held);
    (void)circlePeople(f.circles, *held);
    EXPECT_EQ(f.circles.seenIn(*held), before) << "nothing is written while the list is built";
    QCoreApplication::processEvents();
    // The owner, met through the manifest, is remembered once the build is over.
    const auto after = f.circles.seenIn(*held);
    EXPECT_EQ(after.count(f.ownerId), 1u);
    EXPECT_EQ(after.at(QString(32, '5')), "Cy");
    // The same people again change nothing.
    (void)circlePeople(f.circles, *held);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.circles.seenIn(*held), after);
}


// A member whose name only the spaces service told (a friend, a call's
// member) keeps it for the next run, when nobody has told it yet.
TEST(CirclePeopleList, ANameTheSpacesServiceToldIsRememberedForTheNextRun) {
    PeopleCircle f;
    CirclesTestAccess::put(f.circles, f.circle);
    const Circle *held = f.circles.bySeed(f.circle.seed);
    ASSERT_TRUE(held);
    VoicePorts ports;
    const QString owner = f.ownerId;
    ports.friendOf = [owner](const QString &id) -> std::optional<SpaceFriend> {
        if (id == owner)
            return SpaceFriend{QStringLiteral("Olga"), true};
        return std::nullopt;
    };
    Voice told(ports);
    CirclePeopleSources from;
    from.circles = &f.circles;
    from.voice = &told;
    const auto rows = circlePeople(from, *held);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].name, "Olga");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.circles.seenIn(*held)[owner], "Olga");
    // The next run: the service knows nothing of her yet.
    Voice fresh;
    from.voice = &fresh;
    const auto again = circlePeople(from, *held);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].name, "Olga");
}

} // namespace
} // namespace quorvel
