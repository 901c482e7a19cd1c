/*
 * Checks how cosmetics are put on the user's profile and how a worn id becomes a row's label. The
 * first test runs wear() and wearBanner() against a started Me over a store in memory; the second
 * passes ids and held items straight to wornLabel() and levelledWorn().
 */
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/me/faces/wear.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::faces {
namespace {

// The store is declared before me, which is given its address in start(), so it is destroyed after
// me.
struct WearingMe {
    MemoryMeStore store;
    Me me;
    WearingMe() { me.start(&store, nullptr, [] { return nullptr; }, [](bool) {}); }
    WearPorts ports() {
        WearPorts p;
        p.me = &me;
        return p;
    }
};

TEST(Wearing, TheSetIsStoredOnceAndABannerCosmeticClearsThePicture) {
    WearingMe w;
    QSignalSpy changed(&w.me, &Me::changed);
    const Cosmetics set = Cosmetics{}.withKind(CosmeticKind::decoration, "saturn");
    wear(w.ports(), set);
    EXPECT_EQ(w.me.cosmetics(), set);
    // The whole set counts as one change, however many kinds it holds.
    EXPECT_EQ(changed.count(), 1);
    // A picture has to be there first, or its clearing by the banner cosmetic could not be seen.
    w.me.setBanner(QStringLiteral("iVBORw0KGgo="));
    ASSERT_FALSE(w.me.banner().isEmpty());
    wearBanner(w.ports(), "midnight-fog");
    EXPECT_TRUE(w.me.banner().isEmpty());
    EXPECT_EQ(w.me.cosmetics().of(CosmeticKind::banner), "midnight-fog");
    EXPECT_EQ(w.me.cosmetics().of(CosmeticKind::decoration), "saturn"); // the rest stays worn
    // "None" of the banner kind wears no banner cosmetic.
    wearBanner(w.ports(), "");
    EXPECT_TRUE(w.me.cosmetics().of(CosmeticKind::banner).isEmpty());
    // No profile to store into: nothing happens.
    wear(WearPorts{}, set);
}

TEST(Wearing, RowWordsAndTheLevelledCosmeticOfAKind) {
    const QStringList none;
    const QStringList levelTwo{"d:lotus", "d:lotus-2"};
    struct Case {
        CosmeticKind kind;
        QString worn;
        QStringList held;
        QString label;
        bool levelled;
    };
    // An id its kind does not know reads "None", while a plain one such as "saturn" is named even
    // when not held. For a levelled one the held items decide: "lotus-1-moonfae" with nothing held
    // reads level 0, not 1.
    const Case cases[] = {
        {CosmeticKind::decoration, "", none, "None", false},
        {CosmeticKind::decoration, "withdrawn-thing", none, "None", false},
        {CosmeticKind::nameplate, "saturn", none, "None", false}, // a decoration's id in another kind
        {CosmeticKind::decoration, "saturn", none, "Saturn", false},
        {CosmeticKind::decoration, "lotus-2-moonfae", levelTwo, "Lotus, level 2", true},
        {CosmeticKind::decoration, "lotus-1-moonfae", none, "Lotus, level 0", false}, // not the user's: no panel
    };
    for (const Case &c : cases) {
        const Cosmetics set = Cosmetics{}.withKind(c.kind, c.worn);
        EXPECT_EQ(wornLabel(c.kind, c.worn, c.held), c.label) << c.worn.toStdString();
        EXPECT_EQ(levelledWorn(c.kind, set, c.held).has_value(), c.levelled) << c.worn.toStdString();
    }
}

} // namespace
} // namespace quorvel::faces
