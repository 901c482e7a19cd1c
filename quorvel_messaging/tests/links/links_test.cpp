/*
 * Pins down the text forms of spaces and relay links: which host strings count as the site's own,
 * how a trailing "@host" is split from a link, and how a VoiceChannel comes back from its link and
 * from its stored JSON. The tests share one fixed seed and one owner key, so expected strings can
 * be put together by hand. They use no network and no event loop.
 */
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/net/site_host.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Lowercase on purpose: the same digits in uppercase are refused by fromLink further down.
const QString kSeed = QString(64, QLatin1Char('a'));
const QString kOwner = QStringLiteral("02") + QString(64, QLatin1Char('b'));

TEST(SiteHost, MatchesOnlyExactHosts) {
    EXPECT_TRUE(isSiteHost("  QUORVEL.NET "));
    EXPECT_TRUE(isSiteHost("www.quorvel.net"));
    EXPECT_FALSE(isSiteHost("www.www.quorvel.net"));
    EXPECT_FALSE(isSiteHost("shop.quorvel.net"));
    EXPECT_FALSE(isSiteHost("quorvel.net:443"));
    EXPECT_FALSE(isSiteHost("https://quorvel.net"));
}

TEST(LinkRelay, SplitsOnlyAGoodTrailingHost) {
    struct Case {
        const char *text, *rest, *host;
    } cases[] = {
        {"x/#abc@Relay.Example.org", "x/#abc", "relay.example.org"},
        {"x/#abc@127.0.0.1:7787", "x/#abc", "127.0.0.1:7787"},
        {"me@host/#abc", "me@host/#abc", nullptr}, // "@" before "#"
        {"x/#abc@bad_host", "x/#abc@bad_host", nullptr},
        {"plain", "plain", nullptr},
    };
    for (const Case &c : cases) {
        auto [rest, host] = LinkRelay::split(c.text);
        EXPECT_EQ(rest, c.rest) << c.text;
        EXPECT_EQ(host.has_value(), c.host != nullptr) << c.text;
        // Guards the dereference, so a wrong has_value() is reported above without reading an
        // empty optional.
        if (c.host && host) {
            EXPECT_EQ(*host, c.host);
        }
    }
    EXPECT_EQ(LinkRelay::mark("l", "Hub.Example"), "l@hub.example");
    // A host that cannot be used leaves the link as it was; 121 letters raise no error.
    EXPECT_EQ(LinkRelay::mark("l", QString(121, 'a')), "l");
}

TEST(VoiceChannel, LinkRoundTrip) {
    VoiceChannel v;
    v.seed = kSeed;
    v.name = QStringLiteral("Café ☕");
    v.ownerKey = kOwner;
    v.kind = SpaceKind(SpaceKind::Text);
    const QString link = v.link();
    EXPECT_TRUE(link.startsWith(siteOrigin() + "/join/#" + kSeed + "."));
    EXPECT_TRUE(link.endsWith("." + kOwner + ".text"));
    EXPECT_FALSE(link.contains('='));
    // The same space must be read from the full link, from a link marked with a relay host, and
    // from the bare part after "#".
    for (const QString &text : {link, link + "@relay.example.org", link.mid(link.indexOf('#') + 1)}) {
        auto back = VoiceChannel::fromLink(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(back->seed, kSeed);
        EXPECT_EQ(back->name, v.name);
        EXPECT_EQ(back->ownerKey, kOwner);
        EXPECT_EQ(back->kind, SpaceKind(SpaceKind::Text));
        // A link says nothing of ownership, so whoever opens one gets mine as false even when an
        // owner key is present.
        EXPECT_FALSE(back->mine);
    }
}

TEST(VoiceChannel, ReadsNamesLeniently) {
    // empty name, a kind read as the name part, undecodable name
    EXPECT_EQ(VoiceChannel::fromLink(kSeed + ".")->name, "Space");
    // Parts go by position: with one part after the seed, "text" is taken as the name and the kind
    // stays Voice.
    auto kindAsName = VoiceChannel::fromLink(kSeed + ".text");
    ASSERT_TRUE(kindAsName);
    EXPECT_EQ(kindAsName->kind, SpaceKind(SpaceKind::Voice));
    EXPECT_EQ(VoiceChannel::fromLink(kSeed + "._w")->name, "Space"); // not UTF-8
    EXPECT_FALSE(VoiceChannel::fromLink(kSeed.toUpper()));
    EXPECT_FALSE(VoiceChannel::fromLink(kSeed + ".bmFtZQ." + kOwner.toUpper()));
    VoiceChannel plain;
    plain.seed = kSeed;
    plain.name = "";
    // The dot after the seed stays even when the name is empty, while the absent owner and the
    // default kind add no parts.
    EXPECT_EQ(plain.link(), siteOrigin() + "/join/#" + kSeed + ".");
}

TEST(VoiceChannel, StoredForm) {
    VoiceChannel v;
    v.seed = kSeed;
    v.name = "n";
    // Defaults are left out of the stored form: no entry for mine, the owner or the Voice kind.
    EXPECT_EQ(stelvane::dumpJson(v.toJson()), "{\"s\":\"" + kSeed.toUtf8() + "\",\"n\":\"n\"}");
    v.mine = true;
    v.ownerKey = kOwner;
    v.kind = SpaceKind(SpaceKind::Open);
    auto back = VoiceChannel::fromJson(v.toJson());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->mine);
    EXPECT_EQ(back->ownerKey, kOwner);
    EXPECT_EQ(back->kind, SpaceKind(SpaceKind::Open));
    EXPECT_FALSE(VoiceChannel::fromJson(stelvane::Json{{"s", "short"}, {"n", "x"}}));
    // A bad seed refuses the whole entry, but a bad owner key is only dropped and the space is
    // kept.
    auto badOwner = VoiceChannel::fromJson(stelvane::Json{{"s", kSeed.toStdString()}, {"n", "x"}, {"o", "04ff"}});
    ASSERT_TRUE(badOwner);
    EXPECT_TRUE(badOwner->ownerKey.isEmpty());
}

} // namespace
} // namespace quorvel
