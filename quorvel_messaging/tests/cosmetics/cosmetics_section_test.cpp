/*
 * Drives the look section and the cosmetic picker with a Me that runs over a store in memory. Each
 * test first sets what is worn or owned, then finds rows and tiles by object name, presses them in
 * code, and reads the outcome both from Me and from the words on the page. Pages follow Me's
 * changed signal, so a test that writes to the store directly has to emit that signal itself.
 * After a change the event loop runs briefly before anything is checked.
 */
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/ui/faces/cosmetics_section.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::faces {
namespace {

// Me is given a pointer to the store, so the store is declared first: it is built before me and
// destroyed after it. Pages get a pointer to me through ports, so a test declares this struct
// before its page.
struct DressingMe {
    MemoryMeStore store;
    Me me;
    DressingMe() { me.start(&store, nullptr, [] { return nullptr; }, [](bool) {}); }
    WearPorts ports() {
        WearPorts p;
        p.me = &me;
        return p;
    }
    void settle() { QTest::qWait(5); }
};

// A missing tile gives "(no tile)" instead of a null dereference, so a failed comparison says what
// went wrong.
QString tileSpoken(QWidget *page, const QString &key) {
    auto *press = page->findChild<brisomar::BrisomarPressable *>(key + "-press");
    return press ? press->semanticLabel() : QStringLiteral("(no tile)");
}

TEST(LookSection, RowsReadWhatIsWornAndTakeEverythingOffComesWithIt) {
    DressingMe d;
    CosmeticsSection section(d.ports());
    EXPECT_FALSE(section.findChild<QWidget *>("look-take-off"));
    auto *row = section.findChild<kit::SettingRow *>("look-d");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row().value, "None");
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::decoration, "saturn"));
    d.me.setBanner(QStringLiteral("iVBORw0KGgo="));
    d.settle();
    // The row is looked up again rather than read through the earlier pointer, so the check
    // doesn't rely on the widget surviving the update.
    EXPECT_EQ(section.findChild<kit::SettingRow *>("look-d")->row().value, "Saturn");
    EXPECT_EQ(section.findChild<kit::SettingRow *>("look-bn")->row().value, "Your picture");
    auto *off = section.findChild<kit::SettingRow *>("look-take-off");
    ASSERT_TRUE(off);
    off->row().onPress();
    d.settle();
    // The decoration and the picture are held apart in Me, and the one press has to clear both.
    EXPECT_TRUE(d.me.cosmetics().isEmpty());
    EXPECT_TRUE(d.me.banner().isEmpty());
    EXPECT_FALSE(section.findChild<QWidget *>("look-take-off"));
}

TEST(LookPicker, TilesOfAKindWithTheirNotesAndWhatIsWorn) {
    DressingMe d;
    CosmeticPickerScreen page(CosmeticKind::decoration, d.ports());
    page.resize(420, 900);
    EXPECT_EQ(tileSpoken(&page, "piece-none"), "None, worn");
    EXPECT_EQ(tileSpoken(&page, "piece-saturn"), "Saturn, In the shop"); // priced, no pack
    EXPECT_EQ(tileSpoken(&page, "piece-space-station"), "Space Station, Alpha pack");
    // Holding the pack opens it; wearing it marks it.
    d.store.set(QStringLiteral("me_special"), QStringLiteral("alpha"));
    // The store was written past Me's own setters, so the signal is sent by hand to make the page
    // read the new value.
    Q_EMIT d.me.changed();
    d.settle();
    EXPECT_EQ(tileSpoken(&page, "piece-space-station"), "Space Station");
    page.findChild<brisomar::BrisomarPressable *>("piece-space-station-press")->activate();
    d.settle();
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), "space-station");
    EXPECT_EQ(tileSpoken(&page, "piece-space-station"), "Space Station, worn");
    EXPECT_EQ(tileSpoken(&page, "piece-none"), "None");
    // A locked tile wears nothing.
    page.findChild<brisomar::BrisomarPressable *>("piece-saturn-press")->activate();
    d.settle();
    // The refused press neither swaps nor clears: the piece put on before stays.
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), "space-station");
}

TEST(LookPicker, WithABannerPictureNoBannerCosmeticIsWornAndAnyTileClearsIt) {
    DressingMe d;
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::banner, "midnight-fog"));
    d.me.setBanner(QStringLiteral("iVBORw0KGgo="));
    CosmeticPickerScreen page(CosmeticKind::banner, d.ports());
    page.resize(420, 900);
    // The picture takes the worn mark from the banner cosmetic. The tile's words change as well:
    // it offers a change while a picture is set and reads "Your picture" once it is cleared.
    EXPECT_EQ(tileSpoken(&page, "piece-own"), "Change your picture, worn");
    EXPECT_EQ(tileSpoken(&page, "piece-none"), "None");
    EXPECT_EQ(tileSpoken(&page, "piece-midnight-fog"), "Midnight fog");
    page.findChild<brisomar::BrisomarPressable *>("piece-none-press")->activate();
    d.settle();
    EXPECT_TRUE(d.me.banner().isEmpty());
    EXPECT_TRUE(d.me.cosmetics().of(CosmeticKind::banner).isEmpty());
    EXPECT_EQ(tileSpoken(&page, "piece-own"), "Your picture");
}

TEST(LookPicker, ALevelledCosmeticShowsItsPanelAndPiecesFromTheirFirstLevel) {
    DressingMe d;
    // Levels are owned as separate entries: lotus with lotus-2 is level two, and adding lotus-3
    // below reaches level three.
    d.store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2"));
    const Cosmetic lotus = *CosmeticCatalog::find(CosmeticKind::decoration, "lotus");
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::decoration, d.me.wornIdOf(lotus)));
    CosmeticPickerScreen page(CosmeticKind::decoration, d.ports());
    ASSERT_TRUE(page.findChild<QWidget *>("level-panel-lotus"));
    EXPECT_FALSE(page.findChild<QWidget *>("choice-lotus-wings-moonfae")); // wings come at level 3
    d.store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2,d:lotus-3"));
    Q_EMIT d.me.changed();
    d.settle();
    auto *moonfae = page.findChild<brisomar::BrisomarPressable *>("choice-lotus-wings-moonfae");
    ASSERT_TRUE(moonfae);
    moonfae->activate();
    d.settle();
    EXPECT_EQ(d.me.choicesFor(lotus), QStringList{"moonfae"});
    // The worn id includes the chosen piece, so wornIdOf is asked again here; the id worn before
    // the choice would no longer match.
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), d.me.wornIdOf(lotus)); // worn again with it
    EXPECT_TRUE(d.me.cosmetics().of(CosmeticKind::decoration).endsWith("moonfae"));
}

} // namespace
} // namespace quorvel::faces
