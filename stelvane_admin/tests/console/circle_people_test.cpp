/*
 * Checks that circlePeople turns the people noted as seen into rows with the owner first, the rest
 * by name and the banned left out.
 */
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_messaging/circles/circles.h"

#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

TEST(CirclePeopleRows, OwnerFirstThenByNameBannedLeftOut) {
    Circles circles; // not started: no signer, no rooms open
    const NetKeys owner = NetKeys::generate();
    Circle c;
    c.seed = QString(64, 'c');
    c.manifest.owner = NetCrypto::hex(owner.publicKey());
    const QString ownerId = NetCrypto::idOf(owner.publicKey());
    const QString zoe(32, '1'), amy(32, '2'), gone(32, '3');
    c.manifest.extra = c.manifest.withRemoved(gone, false);
    // Four people go in and three rows come out, since gone is banned. The owner is given last yet
    // must lead. Zoe has the lower id, so amy coming before her shows that names set the order.
    circles.noteSeen(c, {{zoe, "Zoe"}, {amy, "@amy "}, {gone, "Gone"}, {ownerId, "Olga"}});
    const auto rows = circlePeople(circles, c);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, ownerId);
    EXPECT_TRUE(rows[0].owner);
    EXPECT_EQ(rows[0].name, "Olga");
    EXPECT_EQ(rows[1].name, "amy"); // "@" and blanks gone
    EXPECT_EQ(rows[2].name, "Zoe");
    for (const CirclePerson &p : rows) {
        EXPECT_FALSE(p.here) << "no room is open";
        EXPECT_FALSE(p.me) << "no signer yet";
        EXPECT_FALSE(p.admin);
    }
}

} // namespace
} // namespace quorvel
