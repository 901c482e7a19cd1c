/*
 * Checks how a cosmetic's picture is found in a list of asset paths, and the geometry that fits a
 * frame around a card. The art set says no until its list has been read, and the result arrives
 * through the event loop, so events must be processed between the first ask and the checks. The
 * frame tests are plain arithmetic in frame units, with a card 702 wide at scale 1.
 */
#include "quorvel_screens/me/faces/cosmetic_art.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace quorvel::faces {
namespace {

// Leaves the style at its default, which lets a picture be found; the shader case below turns that
// off.
Cosmetic pictured(CosmeticKind kind, QString id) {
    Cosmetic c;
    c.kind = kind;
    c.id = std::move(id);
    return c;
}

TEST(CosmeticArtSet, FirstAskIsNoThenListenersHearOfThePictures) {
    int reads = 0;
    CosmeticArt art([&reads]() -> std::optional<QStringList> {
        ++reads;
        return QStringList{"assets/cosmetics/banners/aurora.png", "assets/cosmetics/banners/aurora.webp",
                           "assets/cosmetics/borders/neon-tube.webp", "assets/other/x.png"};
    });
    QSignalSpy changed(&art, &CosmeticArt::changed);
    const Cosmetic aurora = pictured(CosmeticKind::banner, QStringLiteral("aurora"));
    const Cosmetic neon = pictured(CosmeticKind::border, QStringLiteral("neon-tube"));
    // Both asks come before the event loop runs, yet they cause one read and one signal between
    // them.
    EXPECT_FALSE(art.has(aurora));
    EXPECT_FALSE(art.has(aurora));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(art.has(aurora));
    EXPECT_TRUE(art.has(neon));
    // Still or moving as wanted; only a moving one is given either way.
    EXPECT_EQ(art.artOf(aurora, false), "assets/cosmetics/banners/aurora.png");
    EXPECT_EQ(art.artOf(aurora, true), "assets/cosmetics/banners/aurora.webp");
    EXPECT_EQ(art.artOf(neon, false), "assets/cosmetics/borders/neon-tube.webp");
    EXPECT_EQ(art.artOf(pictured(CosmeticKind::banner, QStringLiteral("none")), true), std::nullopt);
    // A coded cosmetic never has art.
    Cosmetic coded = aurora;
    // Only the style differs from aurora, whose picture is in the list, so the style alone rules
    // the art out.
    coded.style = NameStyle::shader;
    EXPECT_FALSE(art.has(coded));
}

TEST(CosmeticArtSet, AMissingManifestLeavesEveryFallbackAndIsNotReadAgain) {
    int reads = 0;
    CosmeticArt art([&reads]() -> std::optional<QStringList> {
        ++reads;
        return std::nullopt;
    });
    QSignalSpy changed(&art, &CosmeticArt::changed);
    const Cosmetic aurora = pictured(CosmeticKind::banner, QStringLiteral("aurora"));
    art.has(aurora);
    QCoreApplication::processEvents();
    // The failed read is remembered, so this second ask starts no other. No signal is sent, since
    // no picture became available.
    EXPECT_FALSE(art.has(aurora));
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(changed.count(), 0);
}

TEST(CardFrameRoomAndBands, RoomOfPictureAndCodedFrames) {
    const QMarginsF r = CardFrameRoom::reach(702);
    EXPECT_DOUBLE_EQ(r.left(), 70.5);
    EXPECT_DOUBLE_EQ(r.top(), 38);
    EXPECT_DOUBLE_EQ(r.right(), 166.5);
    EXPECT_DOUBLE_EQ(r.bottom(), 53);
    // Room scales with card width: 351 is half of 702, and 166.5 halves to 83.25.
    EXPECT_DOUBLE_EQ(CardFrameRoom::reach(351).right(), 83.25);
    // A coded frame has its own room. The picture frame would reach only about 30 to the left at
    // this width (70.5 * 300 / 702).
    EXPECT_DOUBLE_EQ(CardFrameRoom::reachOf(QStringLiteral("star-spine-3-moonfae"), 300).left(), 78);
    // An id the catalogue lacks gets the picture frame's room.
    EXPECT_DOUBLE_EQ(CardFrameRoom::reachOf(QStringLiteral("nothing"), 702).right(), 166.5);
}

// The y where a frame unit lands, walking the bands.
double unitAt(const std::vector<FrameBand> &bands, double unit, double px) {
    // Takes the first band that ends at or past the unit's row and goes through it in proportion.
    // The small tolerance keeps a unit on a boundary in the earlier band despite rounding.
    for (const FrameBand &b : bands)
        if (unit * px <= b.toRow + 1e-9)
            return b.top + (unit * px - b.fromRow) / (b.toRow - b.fromRow) * b.height;
    return bands.back().top + bands.back().height;
}

TEST(CardFrameRoomAndBands, BandsFitCardsOfAnyHeight) {
    const QSize picture(2048, 3000); // 2 pixels a unit; the foot at 1500 units
    struct Case {
        double k, height;
    };
    // The card area is 1203 units tall (1369 - 166). The cases are that height at two scales, one
    // taller card and two shorter ones.
    for (const Case &c : {Case{0.5, 1203 * 0.5}, Case{1, 1203}, Case{1, 2400}, Case{1, 760}, Case{0.5, 200}}) {
        const QSizeF card(702 * c.k, c.height);
        const auto bands = frameBands(picture, card);
        ASSERT_EQ(bands.size(), 9u);
        // The card area of the picture spans the card exactly.
        EXPECT_NEAR(unitAt(bands, 166, 2), 0, 1e-6) << c.height;
        EXPECT_NEAR(unitAt(bands, 1369, 2), c.height, 1e-6) << c.height;
        EXPECT_NEAR(bands[0].top, -166 * c.k, 1e-9);
        // Exact comparison works because the first two cases compute their height by the same
        // product. At that height no band is stretched.
        if (c.height == 1203 * c.k) {
            for (const FrameBand &b : bands)
                EXPECT_NEAR(b.height, (b.toRow - b.fromRow) / 2 * c.k, 1e-9);
        }
    }
    // A short card holds the stretching bands at 0.15 of their height.
    const auto short_ = frameBands(picture, QSizeF(702, 760));
    // 160 units held at 0.15 leave 24, while the first band still takes 330.
    EXPECT_NEAR(short_[1].height, 160 * 0.15, 1e-9);
    EXPECT_LT(short_[2].height, 88);
    EXPECT_NEAR(short_[0].height, 330, 1e-9);
}

} // namespace
} // namespace quorvel::faces
