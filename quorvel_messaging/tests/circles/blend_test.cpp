// Blend records and invite links.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/circle.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

BlendInvite blendSample() {
    BlendInvite in;
    in.space = QString(64, u'a');
    in.key = QString(64, u'b');
    in.hostOwner = QStringLiteral("02") + QString(64, u'c');
    in.hostName = QStringLiteral("Tea club");
    in.hostHue = QStringLiteral("mint");
    in.name = QStringLiteral("Shared talk");
    in.kind = SpaceKind(SpaceKind::Text);
    in.at = 1'700'000'000'000;
    return in;
}

QString blendLinkOf(const QByteArray &payload) {
    return QStringLiteral("https://quorvel.net/join/#b.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

TEST(BlendRecords, PlaceIdsAndHostRecord) {
    const QString key = QString(64, u'b');
    EXPECT_EQ(blendIdOf(key), NetCrypto::hex(NetCrypto::sha256(("quorvel-blend id|" + key).toUtf8()).left(6)));
    EXPECT_EQ(blendIdOf(key).size(), 12);
    Json list = Json::array();
    for (int i = 0; i < 9; ++i)
        list.push_back(Json{{"x", std::string(63, 'a') + char('0' + i)}});
    list[1]["x"] = list[0]["x"];
    const auto host = BlendHost::fromJson(Json{{"e", 1}, {"k", std::string(64, 'f')}, {"c", list}});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->c.size(), 6u); // the first seven, one of them a repeat
    EXPECT_EQ(host->c[0].h, "indigo");
    EXPECT_FALSE(BlendHost::fromJson(Json{{"e", 0}, {"k", std::string(64, 'f')}}));
    EXPECT_FALSE(BlendHost::fromJson(Json{{"e", 1}, {"k", std::string(64, 'F')}}));
    const BlendHost r = host->rotated({});
    EXPECT_EQ(r.e, 2);
    EXPECT_NE(r.k, host->k);
    EXPECT_EQ(BlendHost::fresh().room(), 7);

    stelvane::FakeClock clock;
    const BlendCircle fresh = BlendCircle::invite(QStringLiteral("  Ann  "));
    EXPECT_EQ(fresh.to, QStringLiteral("Ann"));
    EXPECT_EQ(fresh.daysLeft(clock.nowMs()), 7);
    EXPECT_EQ(fresh.daysLeft(clock.nowMs() + 561600000), 1); // 6.5 days: a half rounds up
    EXPECT_FALSE(fresh.lapsed(clock.nowMs() + 604800000));
    EXPECT_TRUE(fresh.lapsed(clock.nowMs() + 604800001));
    EXPECT_EQ(fresh.daysLeft(clock.nowMs() + 604800001), 0);
    EXPECT_EQ(BlendCircle::fromJson(fresh.toJson()), fresh);

    CircleSpace s = CircleSpace::make(QStringLiteral("S"), 0, SpaceKind(SpaceKind::Text));
    s.extra["x"] = 1;
    s = SpaceBlend::withBlendHost(s, *host);
    s.extra["bg"] = BlendGuest{QString(64, u'1'), QStringLiteral("02") + QString(64, u'c')}.toJson();
    EXPECT_TRUE(SpaceBlend::hostOf(s));
    EXPECT_FALSE(SpaceBlend::guestOf(s)); // the host record wins
    EXPECT_FALSE(SpaceBlend::isBlended(s)); // no joined circle yet
    s = SpaceBlend::withBlendHost(s, std::nullopt);
    EXPECT_FALSE(s.extra.contains("bl"));
    EXPECT_TRUE(s.extra.contains("x"));
    EXPECT_TRUE(SpaceBlend::isBlended(s));

    EXPECT_FALSE(BlendMember::fromJson(Json{{"i", "h"}, {"n", " "}}));
    EXPECT_EQ(BlendMember::fromJson(Json{{"i", "h"}, {"n", std::string(50, 'n')}})->n.size(), 40);
}

TEST(BlendInvites, LinksRoundTripAndAreFoundInText) {
    const BlendInvite in = blendSample();
    const QString link = in.link();
    auto back = BlendInvite::parse(link);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->space, in.space);
    EXPECT_EQ(back->key, in.key);
    EXPECT_EQ(back->hostOwner, in.hostOwner);
    EXPECT_EQ(back->hostName, in.hostName);
    EXPECT_EQ(back->hostHue, in.hostHue);
    EXPECT_EQ(back->name, in.name);
    EXPECT_EQ(back->kind, in.kind);
    EXPECT_EQ(back->at, in.at);
    EXPECT_EQ(BlendInvite::parse(in.link(QStringLiteral("relay.example.org")))->key, in.key);
    EXPECT_EQ(BlendInvite::linkIn(QStringLiteral("Join (") + link + QStringLiteral(").")), link);
    EXPECT_TRUE(in.words().startsWith(QStringLiteral("Tea club invites your circle into Shared talk, a blend on Stelvane: ")));
    // The voice kind writes an empty kind text.
    BlendInvite voice = in;
    voice.kind = SpaceKind(SpaceKind::Voice);
    EXPECT_EQ(BlendInvite::parse(voice.link())->kind, SpaceKind(SpaceKind::Voice));

    // 101 bytes give nothing; 102 with no texts give the defaults.
    QByteArray p(1, char(2));
    p += QByteArray(32, '\xaa') + QByteArray(32, '\xbb') + QByteArray::fromHex("02" + QByteArray(64, 'c'));
    p += QByteArray(3, '\0');
    EXPECT_FALSE(BlendInvite::parse(blendLinkOf(p)));
    p += '\0';
    auto bare = BlendInvite::parse(blendLinkOf(p));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->hostName, QStringLiteral("Circle"));
    EXPECT_EQ(bare->name, QStringLiteral("Blend"));
    EXPECT_EQ(bare->hostHue, QStringLiteral("indigo"));
    EXPECT_EQ(bare->kind, SpaceKind(SpaceKind::Voice));

    // The JSON form never lapses.
    const QByteArray js = stelvane::dumpJson(Json{{"s", std::string(64, 'a')}, {"x", std::string(64, 'b')},
                                                 {"o", "02" + std::string(64, 'c')}, {"k", "files"}});
    auto fromJson = BlendInvite::parse(blendLinkOf(js));
    ASSERT_TRUE(fromJson);
    EXPECT_EQ(fromJson->kind, SpaceKind(SpaceKind::Files));
    EXPECT_FALSE(fromJson->lapsed(in.at + 10LL * 604800000));
    EXPECT_FALSE(in.lapsed(in.at + 604800000));
    EXPECT_TRUE(in.lapsed(in.at + 604800001));

    // Offers keep their link and drop what does not parse.
    BlendOffer o{link, in, QStringLiteral("Ann"), 5, true, true};
    auto offer = BlendOffer::fromJson(o.toJson());
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->later);
    EXPECT_FALSE(offer->fresh);
    EXPECT_EQ(offer->id(), blendIdOf(in.key));
    EXPECT_FALSE(BlendOffer::fromJson(Json{{"l", "nothing"}}));
}
