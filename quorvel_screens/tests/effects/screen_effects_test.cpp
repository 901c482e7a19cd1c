/*
 * Feeds message texts and reactions to the effect lookup and checks which screen effect comes
 * back, or none. A text can earn its effect through a trailing "(sent with ...)" name, a phrase
 * inside it, or emoji standing alone. sentWith and emojiOnly are also tested by themselves, so a
 * failure in the first test can be narrowed down to the suffix, the emoji count or the phrases.
 * The last test pins the help texts, labels, run times and order of the effects.
 */
#include "quorvel_messaging/effects/screen_effects.h"

#include <gtest/gtest.h>

namespace quorvel::effects {
namespace {

// A missing effect becomes the word "none", so a failed comparison prints two readable names.
std::string effectName(std::optional<ScreenEffect> e) { return e ? toString(*e).toStdString() : "none"; }

TEST(ScreenEffectTriggers, TextsFindTheirEffect) {
    struct Case {
        QString text;
        std::optional<ScreenEffect> want;
    };
    // "congrats " has 9 characters, and 292 more make 301. The phrase would give confetti in a
    // short text, so getting nothing shows that length stops the phrase search. The same text with
    // a suffix still gets its effect.
    const QString long301 = QStringLiteral("congrats ") + QString(292, u'x');
    ASSERT_EQ(long301.size(), 301);
    // The near misses matter as much as the hits. "boo" counts beside a digit or an accented
    // letter, but not inside "book" or "peekaboo". A suffix that names a bubble effect, or no
    // known effect, leaves the phrase to decide, and an emoji beside a word gives nothing.
    const Case cases[] = {
        {QStringLiteral("(sent with Lasers)"), ScreenEffect::lasers},
        {QStringLiteral("Happy birthday (sent with Loud Effect)"), ScreenEffect::balloons},
        {QStringLiteral("(sent with Balloons) see you"), std::nullopt},
        {QStringLiteral("(Sent With SHOOTING STAR)"), ScreenEffect::celebration},
        {QStringLiteral("(sent with Magic) congrats"), ScreenEffect::confetti},
        {QStringLiteral("congrats (sent with Magic)"), ScreenEffect::confetti},
        {QStringLiteral("It\u2019s snowing"), ScreenEffect::snow},
        {QStringLiteral("Wowza"), std::nullopt},
        {QStringLiteral("wow!!!"), ScreenEffect::wow},
        {QStringLiteral("pew pew pew"), ScreenEffect::lasers},
        {QStringLiteral("boo!"), ScreenEffect::quorvels},
        {QStringLiteral("boo2"), ScreenEffect::quorvels},
        {QStringLiteral("a good book"), std::nullopt},
        {QStringLiteral("peekaboo"), std::nullopt},
        {QStringLiteral("éboo"), ScreenEffect::quorvels}, // an accented letter separates
        {QStringLiteral("Good night, I love you"), ScreenEffect::hearts},
        {QStringLiteral("Happy lunar new year"), ScreenEffect::celebration},
        {QStringLiteral("happy new year!"), ScreenEffect::fireworks},
        {QStringLiteral("😘❤"), ScreenEffect::kisses},
        {QStringLiteral("❤\uFE0F"), ScreenEffect::hearts},
        {QStringLiteral("🎉 🎉"), ScreenEffect::confetti},
        {QStringLiteral("🎉 yay"), std::nullopt},
        {QStringLiteral("👍"), std::nullopt},
        {long301, std::nullopt},
        {long301 + QStringLiteral(" (sent with confetti)"), ScreenEffect::confetti},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(effectName(effectFor(c.text)), effectName(c.want)) << c.text.toStdString();
}

TEST(ScreenEffectTriggers, PhoneSuffixSplitsOnlyKnownNamesAtTheEnd) {
    // When the suffix is the whole message, the text left over is empty.
    const SentWith lasers = sentWith(QStringLiteral("(sent with Lasers)"));
    EXPECT_EQ(lasers.text, QString());
    EXPECT_EQ(lasers.screen, ScreenEffect::lasers);
    EXPECT_FALSE(lasers.bubble);

    // The two spaces before the suffix and the one after it must go as well. Loud is a bubble
    // effect, so the screen effect stays unset.
    const SentWith loud = sentWith(QStringLiteral("Happy birthday  (sent with Loud Effect) "));
    EXPECT_EQ(loud.text, QStringLiteral("Happy birthday"));
    EXPECT_FALSE(loud.screen);
    EXPECT_EQ(loud.bubble, BubbleEffect::loud);

    EXPECT_EQ(sentWith(QStringLiteral("psst (sent with invisible ink)")).bubble, BubbleEffect::invisibleInk);
    // A suffix in mid-text or with an unknown name is ordinary writing: the text comes back
    // unchanged and neither effect is set.
    for (const QString &kept : {QStringLiteral("(sent with Balloons) see you"), QStringLiteral("hi (sent with Magic)")}) {
        const SentWith s = sentWith(kept);
        EXPECT_EQ(s.text, kept);
        EXPECT_FALSE(s.screen);
        EXPECT_FALSE(s.bubble);
    }
}

TEST(ScreenEffectTriggers, EmojiCountsClustersOfEmojiOnlyTexts) {
    EXPECT_EQ(emojiOnly(QStringLiteral("🎉 🎉")), 2);
    // The skin tone belongs to the hand before it, so three code points count as two emoji.
    EXPECT_EQ(emojiOnly(QStringLiteral("👋🏽👍")), 2);
    EXPECT_EQ(emojiOnly(QStringLiteral("🎉 yay")), 0);
    // Whitespace is skipped while counting, so a text of nothing else has 0 emoji.
    EXPECT_EQ(emojiOnly(QStringLiteral(" \n")), 0);
}

TEST(ScreenEffectTriggers, ReactionsIgnoreTheVariationSelector) {
    // The bare snowflake and the one followed by U+FE0F must give the same effect, since a
    // reaction may arrive in either form.
    EXPECT_EQ(effectForReaction(QStringLiteral("❄")), ScreenEffect::snow);
    EXPECT_EQ(effectForReaction(QStringLiteral("❄\uFE0F")), ScreenEffect::snow);
    EXPECT_EQ(effectForReaction(QStringLiteral("🪩")), ScreenEffect::party);
    EXPECT_FALSE(effectForReaction(QStringLiteral("👍")));
}

TEST(ScreenEffectTriggers, HelpTextsLabelsAndRunTimes) {
    EXPECT_EQ(effectTriggers(ScreenEffect::balloons), QStringLiteral("\"happy birthday\", \"happy bday\"  🎂 🎈 🥳"));
    EXPECT_EQ(effectTriggers(ScreenEffect::lasers), QStringLiteral("\"pew pew\""));
    // Echo and spotlight list no phrase or emoji, so their help names the iPhone suffix instead.
    EXPECT_EQ(effectTriggers(ScreenEffect::echo), QStringLiteral("From an iPhone's \"sent with Echo\""));
    EXPECT_EQ(effectTriggers(ScreenEffect::spotlight), QStringLiteral("From an iPhone's \"sent with Spotlight\""));
    // The count together with the first and last entries catches an effect that is added, dropped
    // or moved to either end.
    EXPECT_EQ(allScreenEffects().size(), 20);
    EXPECT_EQ(allScreenEffects().front(), ScreenEffect::confetti);
    EXPECT_EQ(allScreenEffects().back(), ScreenEffect::spotlight);
    EXPECT_EQ(effectLabel(ScreenEffect::thanks), QStringLiteral("Thank you"));
    EXPECT_EQ(effectDuration(ScreenEffect::snow).count(), 6000);
    EXPECT_EQ(effectDuration(ScreenEffect::wow).count(), 2600);
    EXPECT_EQ(toString(ScreenEffect::goodNight), QStringLiteral("ScreenEffect.goodNight"));
    EXPECT_EQ(toString(BubbleEffect::invisibleInk), QStringLiteral("BubbleEffect.invisibleInk"));
}

} // namespace
} // namespace quorvel::effects
