/*
 * Checks the TURN credentials from the bottom up: SHA-1, then HMAC-SHA1 on top of it, then what
 * TurnConfig::serverFor makes of them for an account and a time. The digests are compared with
 * fixed known values, and the credential test relies on hmacSha1 to work out the value it expects.
 */
#include "quorvel_relay/accounts/turn_credentials.h"

#include <gtest/gtest.h>

namespace quorvel::relay {
namespace {

TEST(TurnTest, Sha1MatchesKnownDigests)
{
    // The lengths sit around the padding, which needs at least 9 bytes in the last 64-byte block.
    // 55 bytes are the most that fit in one block, 56 spill into a second, and 64 fill a block and
    // leave the padding one of its own.
    struct Case {
        QByteArray message;
        const char *digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", // 56 bytes
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {QByteArray(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {QByteArray(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(turn::sha1(c.message).toHex(), QByteArray(c.digest)) << c.message.size();
}

TEST(TurnTest, HmacSha1MatchesRfc2202)
{
    // Keys of 20 and 4 bytes are filled up to the 64-byte block, while the 80-byte ones have to be
    // hashed first. The last case also makes the data longer than a block.
    struct Case {
        QByteArray key, data;
        const char *mac;
    } cases[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(turn::hmacSha1(c.key, c.data).toHex(), QByteArray(c.mac)) << c.data.toStdString();
}

TEST(TurnTest, CredentialsCarryTheirExpiryAndAShortAccount)
{
    const TurnConfig config(QStringLiteral("s3cret"), {QStringLiteral("turn:127.0.0.1:3478")});
    const qint64 t = 1800000000;
    // The time is in milliseconds and the odd 500 are cut off. The name carries the expiry in
    // seconds, a day later at 1800086400, followed by the first 16 of the account's 32 characters.
    const auto cred = config.serverFor(QStringLiteral("0123456789abcdef0123456789abcdef"), t * 1000 + 500);
    ASSERT_TRUE(cred);
    const std::string user = std::to_string(t + 86400) + ":0123456789abcdef";
    EXPECT_EQ((*cred)["username"], user);
    EXPECT_EQ((*cred)["urls"], stelvane::Json::array({"turn:127.0.0.1:3478"}));
    // The MAC covers the whole user name, expiry included, so neither part can be changed without
    // the secret. Its 20 bytes make 28 characters of base64.
    const QByteArray mac = turn::hmacSha1("s3cret", QByteArray::fromStdString(user)).toBase64();
    EXPECT_EQ((*cred)["credential"], mac.toStdString());
    EXPECT_EQ(mac.size(), 28);
    // Walks the object to pin the order of its keys; sorted by name, credential would come first.
    std::string order;
    for (auto it = cred->begin(); it != cred->end(); ++it)
        order += it.key() + ",";
    EXPECT_EQ(order, "urls,username,credential,");

    // An account shorter than 16 characters is used whole.
    const auto shortOne = config.serverFor(QStringLiteral("abcdefghij"), t * 1000);
    EXPECT_EQ((*shortOne)["username"], std::to_string(t + 86400) + ":abcdefghij");
}

TEST(TurnTest, BuiltInConfigurationHandsOutNothing)
{
    // Without a secret or without any URL there is no server to offer.
    EXPECT_FALSE(TurnConfig().serverFor(QStringLiteral("a"), 0));
    EXPECT_FALSE(TurnConfig(QStringLiteral("s"), {}).serverFor(QStringLiteral("a"), 0));
    EXPECT_FALSE(TurnConfig(QString(), {QStringLiteral("turn:x")}).serverFor(QStringLiteral("a"), 0));
}

} // namespace
} // namespace quorvel::relay
