/*
 * Checks the rules behind reactions and emoji picks: how counted reactions become at most eight
 * stickers, where each sticker lies, which names are listed, and how recent emoji and the tone are
 * kept. The layout functions are called directly and compared by value. EmojiChoices works through
 * an AppState, so a value written straight into that state shows in its next read.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/emoji_choices.h"
#include "quorvel_screens/chat_chrome/reaction_layout.h"
#include "quorvel_screens/chat_chrome/who_card.h"

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

TEST(ReactionStickers, ChosenInPassesAtMostEight) {
    using R = std::vector<StickerReaction>;
    using S = std::vector<ChosenSticker>;
    struct Case {
        R reactions;
        S stickers;
    };
    // Each pass takes one from every emoji that still has some, and the eighth sticker stands for
    // all that is left, whatever its emoji. For six 👍 and five ❤️, seven stickers use up seven of
    // the eleven, so the last counts 4, two of them 👍.
    const Case cases[] = {
        {R{{1, "👍"}}, S{{"👍", 1}}},
        {R{{10, "😂"}}, S{{"😂", 1}, {"😂", 1}, {"😂", 1}, {"😂", 1}, {"😂", 1}, {"😂", 1}, {"😂", 1}, {"😂", 3}}},
        {R{{1, "👍"}, {1, "❤️"}, {1, "🎉"}}, S{{"👍", 1}, {"❤️", 1}, {"🎉", 1}}},
        {R{{3, "👍"}, {1, "❤️"}}, S{{"👍", 1}, {"❤️", 1}, {"👍", 1}, {"👍", 1}}},
        {R{{6, "👍"}, {5, "❤️"}}, S{{"👍", 1}, {"❤️", 1}, {"👍", 1}, {"❤️", 1}, {"👍", 1}, {"❤️", 1}, {"👍", 1}, {"❤️", 4}}},
        {R{}, S{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseStickers(c.reactions), c.stickers);
    // Ten reactions as eight stickers: the last one's badge reads "+2".
    EXPECT_EQ(chooseStickers({{10, "😂"}}).back().count - 1, 2);
    EXPECT_EQ(stickersLabel({{1, "👍"}}), "1 reaction: 👍");
    EXPECT_EQ(stickersLabel({{2, "👍"}, {1, "❤️"}}), "3 reactions: 👍 ❤️");
}

TEST(ReactionStickers, PlacesAreSteadyAndFiveUseTheCorners) {
    for (int k = 0; k < 5; ++k) {
        // Asked twice with the same arguments, a place must come out the same, or stickers would
        // jump about whenever they are laid out again.
        const StickerPlace a = stickerPlace("msg-1", QStringLiteral("👍#%1").arg(k), k, 5);
        const StickerPlace b = stickerPlace("msg-1", QStringLiteral("👍#%1").arg(k), k, 5);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.turn, b.turn);
        EXPECT_LE(std::abs(a.turn), 0.3);
        EXPECT_NEAR(a.scale, 1.02, 0.17);
        EXPECT_EQ(a.y, 1);
        // The fourth and fifth go to the two ends exactly, without the small scatter of the first
        // three.
        if (k == 3) {
            EXPECT_EQ(a.x, -1);
            EXPECT_EQ(a.dx, -0.5);
        } else if (k == 4) {
            EXPECT_EQ(a.x, 1);
            EXPECT_EQ(a.dx, 0.5);
        } else {
            // The first three centre on -0.8, 0 and 0.8, and each may stray by 0.06; the 1e-9 is
            // for floating-point error.
            EXPECT_NEAR(a.x, -0.8 + k * 0.8, 0.06 + 1e-9); // three along the bottom
        }
    }
    EXPECT_NE(stickerPlace("msg-1", "👍#0", 0, 1).turn, stickerPlace("msg-2", "👍#0", 0, 1).turn);
}

TEST(ReactionStickers, WhoNamesKeepTwelve) {
    QStringList names;
    for (int i = 0; i < 14; ++i)
        names << QStringLiteral("P%1").arg(i);
    const QStringList shown = whoNames(names);
    // Fourteen names give twelve and one closing entry that counts the other two.
    ASSERT_EQ(shown.size(), 13);
    EXPECT_EQ(shown[11], "P11");
    EXPECT_EQ(shown.back(), "+2");
    EXPECT_EQ(whoNames({"Ana"}), QStringList{"Ana"});
    // No names for any emoji: no card at all.
    EXPECT_FALSE(WhoCard::hasNames({}));
    EXPECT_FALSE(WhoCard::hasNames({{"👍", {}}, {"❤️", {}}}));
    EXPECT_TRUE(WhoCard::hasNames({{"👍", {}}, {"❤️", {"Bo"}}}));
    WhoCard card({{"👍", {}}, {"❤️", {"Bo"}}});
    EXPECT_TRUE(card.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(EmojiChoices, RecentKeeps32MostRecentFirst) {
    AppState state;
    EmojiChoices choices(state);
    EXPECT_TRUE(choices.recent().isEmpty());
    QStringList picked;
    for (char32_t c = 0x1F600; c < 0x1F600 + 33; ++c) {
        const QString e = QString::fromUcs4(&c, 1);
        choices.used(e);
        // Prepending builds the expected order, newest first, alongside the real list.
        picked.prepend(e);
    }
    EXPECT_EQ(choices.recent().size(), 32);
    EXPECT_EQ(choices.recent(), picked.mid(0, 32)); // the 33rd drops the oldest
    choices.used(picked[5]);
    EXPECT_EQ(choices.recent().front(), picked[5]);
    // Using an emoji again moves its entry to the front and adds no second one, so the size stays
    // at 32.
    EXPECT_EQ(choices.recent().count(picked[5]), 1);
    EXPECT_EQ(choices.recent().size(), 32);
    choices.used("✋🏽"); // kept as picked, tone and all
    EXPECT_EQ(choices.recent().front(), "✋🏽");

    EXPECT_EQ(choices.tone(), 0);
    choices.setTone(9);
    // Too high a tone is brought down to 5, the highest.
    EXPECT_EQ(choices.tone(), 5);
    // Written past setTone to imitate a stored value that is not a number; it reads as no tone.
    state.set("emoji_tone", "x");
    EXPECT_EQ(choices.tone(), 0);
}

} // namespace
} // namespace quorvel::chat_chrome
