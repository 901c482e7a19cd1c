/*
 * Checks how a chat background is read from its stored text, chosen for a conversation, turned
 * into something that can be shared, and painted from a picture file. The text form "kind:value"
 * links these steps: parse() reads it, raw() writes it back, and text it does not accept becomes
 * "none". The layer tests use real files in temporary folders, because whether a picture is shown
 * depends on where it lies and whether it can be read. A last test covers which bubble colours are
 * offered for a given choice, look and palette.
 */
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/bubble_swatches.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"

#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// An unknown kind or preset, an empty value, a short hex or a wash with three colours gives
// "none". The first colon alone splits kind from value, so "image:/kept/a:b.png" keeps its path
// whole. A colour stays as it was typed, in either case and with or without "#".
TEST(ChatBackgrounds, ParsingAndTheTextForm) {
    const struct {
        const char *text;
        const char *raw;
    } cases[] = {
        {"", "none"},
        {"wallpaper", "wallpaper"},
        {"preset:mist", "preset:mist"},
        {"preset:plaid", "none"},
        {":mist", "none"},
        {"color:#0a6fe0", "color:#0a6fe0"},
        {"color:0A6FE0", "color:0A6FE0"},
        {"color:#0a6fe", "none"},
        {"wash:#111111,#222222,#333333", "none"},
        {"wash:#111111,#222222,#333333,#444444", "wash:#111111,#222222,#333333,#444444"},
        {"image:", "none"},
        {"image:/kept/a:b.png", "image:/kept/a:b.png"},
        {"stripes:1", "none"},
    };
    for (const auto &c : cases) {
        const ChatBackground b = ChatBackground::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(b.raw().toStdString(), c.raw) << c.text;
        // Reading the written form again must give an equal background, so storing and loading
        // cannot alter it.
        EXPECT_EQ(ChatBackground::parse(b.raw()), b) << c.text;
    }
    const ChatBackground wash = ChatBackground::parse("wash:#111111,#222222,#333333,#444444");
    // The four colours serve as two pairs: false starts at the first, true ends at the fourth.
    EXPECT_EQ(themes::hex(wash.colors(false)->first).toStdString(), "#111111");
    EXPECT_EQ(themes::hex(wash.colors(true)->second).toStdString(), "#444444");
    // A wallpaper has colours to paint even when no palette is given.
    EXPECT_EQ(themes::hex(ChatBackground::parse("wallpaper").colors(true)->first).toStdString(), "#10151C");
    EXPECT_EQ(ChatBackground::parse("preset:dusk").label().toStdString(), "Dusk");
}

TEST(ChatBackgrounds, SharingNeverSendsAPicturesPath) {
    EXPECT_FALSE(ChatBackground::parse("image:/home/me/kept/secret.jpg").shareable());
    EXPECT_FALSE(ChatBackground::parse("wallpaper").shareable());
    EXPECT_EQ(ChatBackground::parse("preset:sky").shareable()->raw().toStdString(), "preset:sky");
    const PhonePalette palette = PhonePalette::fromInts(
        {{"accent1_50", 0xE0E0E0}, {"accent1_100", 0xD0D0D0}, {"neutral1_900", 0x101010}, {"accent1_800", 0x303030}});
    // With a palette the wallpaper is sent as a wash of fixed colours. The first three are palette
    // entries as they stand; the fourth is not: its 1E (30) lies between the 10 (16) of
    // neutral1_900 and the 30 (48) of accent1_800.
    EXPECT_EQ(ChatBackground::parse("wallpaper").shareable(palette)->raw().toStdString(),
              "wash:#E0E0E0,#D0D0D0,#101010,#1E1E1E");
}

TEST(ChatBackgrounds, ConversationsOwnWinsUnlessEmpty) {
    looks_testing::LookStore s;
    s.state->set("chat_bg", "preset:sand");
    EXPECT_EQ(ChatBackground::of(*s.state, 7).raw().toStdString(), "preset:sand");
    // An empty value counts as no choice, so every chat's background still applies.
    s.state->set(ChatBackground::threadKey(7), "");
    EXPECT_EQ(ChatBackground::of(*s.state, 7).raw().toStdString(), "preset:sand");
    // "none" is a choice and wins over every chat's sand.
    s.state->set(ChatBackground::threadKey(7), "none");
    EXPECT_TRUE(ChatBackground::of(*s.state, 7).isNone());
}

TEST(ChatBackgrounds, PicturesOnlyFromTheKeptFolder) {
    QTemporaryDir kept, elsewhere;
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(kept.filePath("a.png")));
    // A real, readable picture, so its refusal below is due to the folder and not to a failed
    // load.
    ASSERT_TRUE(img.save(elsewhere.filePath("b.png")));
    ChatBackgroundLayer layer(ChatBackground::parse("image:" + kept.filePath("a.png")), kept.path());
    EXPECT_TRUE(layer.hasPicture());
    // The layer already shows a.png here, so a refused picture must also clear the one before it.
    layer.setBackground(ChatBackground::parse("image:" + elsewhere.filePath("b.png")));
    EXPECT_FALSE(layer.hasPicture());
    // This path begins with the kept folder's own path and leads to a file that exists; comparing
    // the start of the text alone would let it through.
    layer.setBackground(ChatBackground::parse("image:" + kept.filePath("../") + QFileInfo(elsewhere.path()).fileName() +
                                              "/b.png"));
    EXPECT_FALSE(layer.hasPicture()) << "no way out of the folder through ..";
}

// A picture that can't be read paints nothing, never the picture before it.
TEST(ChatBackgrounds, APictureThatDoesNotReadPaintsNothing) {
    QTemporaryDir kept;
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(kept.filePath("a.png")));
    QFile broken(kept.filePath("b.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closed first, so that the bytes are on disk when the layer reads the file.
    broken.close();
    ChatBackgroundLayer layer(ChatBackground::parse("image:" + kept.filePath("a.png")), kept.path());
    ASSERT_TRUE(layer.hasPicture());
    for (const QString &gone : {kept.filePath("b.png"), kept.filePath("missing.png")}) {
        // Shown again in each round, so the empty result must come from the bad file and not from
        // the round before.
        layer.setBackground(ChatBackground::parse("image:" + kept.filePath("a.png")));
        ASSERT_TRUE(layer.hasPicture());
        layer.setBackground(ChatBackground::parse("image:" + gone));
        EXPECT_FALSE(layer.hasPicture()) << gone.toStdString();
    }
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The look is set last because it stays in the shared store: the final check repeats the first
// one's arguments and gets the opposite answer.
TEST(BubbleSwatchOffer, ThemeOnlyUnderALookOrWhenChosenWallpaperOnlyWithAPalette) {
    looks_testing::LookStore s;
    const auto offered = [&](const QString &value, bool same, bool palette) {
        BubbleSwatches row(value, [](const QString &) {}, same, s.state.get(), palette);
        // The ids are returned by value, as the row is destroyed when the lambda ends.
        return row.ids();
    };
    EXPECT_FALSE(offered("white", false, false).contains("theme"));
    // A chosen "theme" stays on offer even without a look, so the row can still show the current
    // choice.
    EXPECT_TRUE(offered("theme", false, false).contains("theme"));
    EXPECT_FALSE(offered("white", false, false).contains("wallpaper"));
    EXPECT_TRUE(offered("white", false, true).contains("wallpaper"));
    // The "same" choice has an empty id and comes first.
    EXPECT_EQ(offered("", true, false).first().toStdString(), "");
    s.state->setLook(Look(Look::Sharp));
    EXPECT_TRUE(offered("white", false, false).contains("theme"));
}

} // namespace
} // namespace quorvel
