/*
 * Checks how a peer address becomes a place, which client address is taken when a request carries
 * a forwarded list, and how a place becomes a number. The tests call static functions only, so no
 * relay is started.
 */
#include "quorvel_relay/hub/places.h"

#include <gtest/gtest.h>

namespace quorvel::relay {
namespace {

TEST(Places, PlaceOfAddresses)
{
    // An IPv4-mapped address comes out as plain IPv4. Other IPv6 addresses are cut to 48 bits, so
    // groups 12 and ffff after abcd give one place.
    const std::pair<const char *, const char *> cases[] = {
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:abcd:12::1", "2001:db8:abcd::/48"},
        {"2001:db8:abcd:ffff::9", "2001:db8:abcd::/48"},
        {"::1", "0:0:0::/48"},
        {"198.51.100.4", "198.51.100.4"},
        {"not an address", "not an address"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Places::placeOf(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_FALSE(Places::_placeKnown(Places::placeOf("::1")));
    EXPECT_FALSE(Places::_placeKnown("127.0.0.1"));
    EXPECT_FALSE(Places::_placeKnown(""));
    EXPECT_FALSE(Places::_placeKnown("relay:3|"));
    EXPECT_TRUE(Places::_placeKnown("198.51.100.4"));
}

TEST(Places, ClientBehindProxy)
{
    // The list counts only when the socket's own address is private, and then its last entry is
    // taken.
    const QString forwarded = "198.51.100.1, 192.0.2.9";
    EXPECT_EQ(Places::clientOf(QHostAddress("10.0.0.2"), forwarded), "192.0.2.9");
    EXPECT_EQ(Places::clientOf(QHostAddress("203.0.113.5"), forwarded), "203.0.113.5");
    EXPECT_EQ(Places::clientOf(QHostAddress("127.0.0.1"), QString("garbage")), "127.0.0.1");
    EXPECT_EQ(Places::clientOf(QHostAddress("172.20.1.1"), std::nullopt), "172.20.1.1");
    EXPECT_EQ(Places::clientOf(std::nullopt, forwarded), "");
    EXPECT_TRUE(Places::_privateAddress(QHostAddress("fd00::1")));
    EXPECT_FALSE(Places::_privateAddress(QHostAddress("172.32.0.1")));
}

TEST(Places, PlaceNumbers)
{
    EXPECT_EQ(Places::_placeNo(""), 0u);
    EXPECT_EQ(Places::_placeNo("relay:1|"), 0u);
    // Zero stands for no known place, and an odd number can never be mistaken for it.
    for (const char *p : {"198.51.100.4", "2001:db8:abcd::/48", "a"})
        EXPECT_EQ(Places::_placeNo(p) & 1, 1u) << p;
    EXPECT_NE(Places::_placeNo("198.51.100.4"), Places::_placeNo("198.51.100.5"));
    EXPECT_LT(Places::_placeNo("x"), quint64(1) << 62);
}

} // namespace
} // namespace quorvel::relay
