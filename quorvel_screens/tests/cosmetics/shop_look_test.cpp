/*
 * Checks which id a shop sample wears for a given viewer, and how each kind of cosmetic fills a
 * space wider than it is high. Both tests take their cosmetics from CosmeticCatalog through one
 * helper, by kind and id. The first asks ShopLook::idOf and needs no widget; the second puts five
 * samples on one host, sizes them, shows them and then reads the child widgets they built.
 */
#include "quorvel_screens/me/faces/cosmetic_art.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/faces/dressed_face.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_screens/me/plates/name_tag.h"

#include "brisomar/tests/controls/controls_fixture.h"

#include <gtest/gtest.h>

namespace quorvel::faces {
namespace {

// An unknown id fails the test but does not stop it: ASSERT_TRUE cannot be used in a function that
// returns a value, so the caller goes on with an empty Cosmetic and later failures may only follow
// from this one.
Cosmetic catalogued(CosmeticKind kind, const char *id) {
    const std::optional<Cosmetic> c = CosmeticCatalog::find(kind, QString::fromLatin1(id));
    EXPECT_TRUE(c) << id;
    return c.value_or(Cosmetic{});
}

TEST(ShopLookSamples, HeldLevelsAreWornAsTheUserWouldAndOthersAtTheirTop) {
    const Cosmetic lotus = catalogued(CosmeticKind::decoration, "lotus");
    ShopViewer holder{QStringLiteral("ann"), {}, {lotus.shopId(), lotus.levelItem(3)}, [](const Cosmetic &) {
                          return QStringLiteral("lotus-3-prismatic");
                      }};
    // Holds nothing, so the callback's "unused" must not come out; the sample falls back to
    // shownId().
    ShopViewer stranger{QStringLiteral("bo"), {}, {}, [](const Cosmetic &) { return QStringLiteral("unused"); }};
    ASSERT_TRUE(lotus.openTo(holder.held));
    EXPECT_EQ(ShopLook::idOf(lotus, holder), "lotus-3-prismatic");
    EXPECT_EQ(ShopLook::idOf(lotus, stranger), lotus.shownId());
}

TEST(ShopLookSamples, EachKindDressesTheUserAndAWideSpaceIsSizedFromItsHeight) {
    brisomar::testing::Themed ui;
    auto *host = new QWidget;
    const ShopViewer nameless{QString(), {}, {}, {}};
    auto *decoration = new ShopLook(catalogued(CosmeticKind::decoration, "saturn"), false, nameless, host);
    auto *plate = new ShopLook(catalogued(CosmeticKind::nameplate, "brackets"), true, nameless, host);
    auto *name = new ShopLook(catalogued(CosmeticKind::name, "rainbow"), false, nameless, host);
    auto *effect = new ShopLook(catalogued(CosmeticKind::effect, "aurora"), false, nameless, host);
    auto *frame = new ShopLook(catalogued(CosmeticKind::frame, "star-spine"), false, nameless, host);
    ui.add(host);
    for (ShopLook *l : {decoration, plate, name, effect, frame})
        l->resize(300, 100); // three times wider than high
    ui.show();
    EXPECT_EQ(decoration->side(), 100);
    auto *face = decoration->findChild<DressedFace *>();
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->size(), 56);
    // Without a shown name the samples read the cosmetic's own name.
    auto *tag = plate->findChild<plates::NameTag *>();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name(), "Brackets");
    EXPECT_EQ(name->shownName(), "Rainbow");
    ASSERT_TRUE(name->findChild<NameEffectText *>());
    // The effect's card: w = min(300, 0.78 × 100), w / 0.78 high.
    ASSERT_TRUE(effect->sample());
    EXPECT_EQ(effect->sample()->size(), QSize(78, 100));
    auto *layer = effect->findChild<ProfileEffectLayer *>();
    ASSERT_TRUE(layer);
    // The effect is cut to the card's large corners.
    const QRegion cut = layer->mask();
    // QWidget::mask() is an empty region while no mask is set, so this tells an uncut layer from a
    // cut one before the points are tried.
    ASSERT_FALSE(cut.isEmpty());
    EXPECT_TRUE(cut.contains(QPoint(39, 50)));
    EXPECT_TRUE(cut.contains(QPoint(39, 0)));
    // The card is 78 by 100, so (0, 0) and (77, 99) are its first and last pixels, both outside
    // the rounding.
    EXPECT_FALSE(cut.contains(QPoint(0, 0)));
    EXPECT_FALSE(cut.contains(QPoint(77, 99)));
    ASSERT_TRUE(frame->findChild<CardFrame *>());
    EXPECT_TRUE(frame->findChild<CardFrame *>()->framed());
}

} // namespace
} // namespace quorvel::faces
