/*
 * Checks how a voice channel's seed turns into its key, room ids and tokens. The expected values
 * are worked out here from the labels with plain HMAC and SHA-256, so a changed label or length
 * fails a test. Devices meet in a room because they derive the same values from the same seed,
 * which is why these must not drift. Seeds made from a group id and seeds read from JSON are
 * covered too.
 */
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/net_crypto.h"

#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::crypto::NetCrypto;

// Sets the seed directly, without the check fromJson makes, which lets the last test use one that
// is not hex.
VoiceChannel identitySpace(const QString &seed) {
    VoiceChannel v;
    v.seed = seed;
    v.name = QStringLiteral("Test");
    return v;
}

TEST(SpaceIdentity, DerivationsFollowTheLabels) {
    const QString seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    const VoiceChannel v = identitySpace(seed);
    // The HMAC key is the seed's 32 raw bytes, not its 64 hex digits. Rooms use the first 16 bytes
    // of the result (32 digits), tokens the full 32 (64 digits), and the channel key stays raw.
    auto hmac = [&](const char *label) {
        return QMessageAuthenticationCode::hash(QByteArray("quorvel-net ") + label + '\x01', NetCrypto::unhex(seed),
                                                QCryptographicHash::Sha256);
    };
    EXPECT_EQ(v.key(), hmac("voice key"));
    EXPECT_EQ(v.hangoutRoom(), QString::fromLatin1(hmac("hangout room").left(16).toHex()));
    EXPECT_EQ(v.chatToken(), QString::fromLatin1(hmac("hangout token").toHex()));
    EXPECT_EQ(v.room(), QString::fromLatin1(hmac("voice room").left(16).toHex()));
    EXPECT_EQ(v.adminsOnlyBase(), QString::fromLatin1(hmac("admins-only room").left(16).toHex()));
    EXPECT_EQ(v.voiceToken(), QString::fromLatin1(hmac("voice token").toHex()));

    // the key handed out is a copy: changing it leaves the cache alone
    QByteArray k = v.key();
    k[0] = char(k[0] ^ 0xff);
    EXPECT_EQ(v.key(), hmac("voice key"));
}

TEST(SpaceIdentity, AdminKeyChangesOnlyTheCallRoom) {
    const VoiceChannel plain = identitySpace(NetCrypto::hex(NetCrypto::randomBytes(32)));
    VoiceChannel admins = plain;
    const QString adminKey = NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey());
    admins.adminKey = adminKey;
    EXPECT_NE(admins.room(), plain.room());
    // The hash takes the raw bytes of the base room and of the admin key, not their hex, and is
    // cut to 16 bytes like the other room ids.
    const QByteArray expected = NetCrypto::sha256(QByteArray("quorvel-adm|") + NetCrypto::unhex(plain.adminsOnlyBase()) +
                                                  NetCrypto::unhex(adminKey))
                                    .left(16);
    EXPECT_EQ(admins.room(), NetCrypto::hex(expected));
    EXPECT_EQ(admins.hangoutRoom(), plain.hangoutRoom());
    EXPECT_EQ(admins.chatToken(), plain.chatToken());
    EXPECT_EQ(admins.key(), plain.key());
}

TEST(SpaceIdentity, GroupSpacesAgreeAcrossDevices) {
    const VoiceChannel a = VoiceChannel::ofGroup(QStringLiteral("g-42"), QStringLiteral("Friends"));
    const VoiceChannel b = VoiceChannel::ofGroup(QStringLiteral("g-42"), QStringLiteral("Other name"));
    // The seed comes from the group id alone, so devices that know the group by different names
    // still meet.
    EXPECT_EQ(a.seed, NetCrypto::hex(NetCrypto::sha256("quorvel-voice group|g-42")));
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.hangoutRoom(), b.hangoutRoom());
    EXPECT_EQ(a.group, QStringLiteral("g-42"));
    EXPECT_FALSE(a.mine);
    EXPECT_TRUE(a.ownerKey.isEmpty());

    const VoiceChannel made = VoiceChannel::make(QStringLiteral("Mine"), SpaceKind(SpaceKind::Text), {});
    EXPECT_TRUE(made.mine);
    EXPECT_EQ(made.seed.size(), 64);
    // The same name twice gives two seeds, so a made space cannot be found from its name.
    EXPECT_NE(made.seed, VoiceChannel::make(QStringLiteral("Mine"), SpaceKind(SpaceKind::Text), {}).seed);
}

TEST(SpaceIdentity, StoredSeedMustBeLowerHex) {
    const std::string good(64, 'a');
    // These seeds have the right length of 64, so it is the digits that get them refused, even a
    // single wrong one at the end.
    for (const std::string &seed : {std::string(64, 'A'), std::string(63, 'a') + "g", std::string(64, 'z')})
        EXPECT_FALSE(VoiceChannel::fromJson(stelvane::Json{{"s", seed}, {"n", "x"}})) << seed;
    EXPECT_FALSE(VoiceChannel::fromJson(stelvane::Json{{"s", good}, {"n", 3}}));
    const auto ok = VoiceChannel::fromJson(stelvane::Json{{"s", good}, {"n", "x"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->hangoutRoom().size(), 32);

    // a seed that is not hex (made in code, never read) fails its derivations
    EXPECT_THROW(identitySpace(QString(64, QLatin1Char('z'))).key(), stelvane::crypto::CryptoFormatError);
}

} // namespace
} // namespace quorvel
