// The started console's Quintar marks follow the count: when a gift raises
// it, the flame beside the count twinkles at once, in the chats' chip, in
// the Quintar sheet the chip opens and on the shop page the sheet leads to.

#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::wallet_screens::SoulFlame;

// The flame inside w, the one given a count when there are several.
SoulFlame *flameIn(QWidget *w) {
    return w ? w->findChild<SoulFlame *>() : nullptr;
}

void press(QWidget *w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

TEST(QuintarFlameRise, AGiftTwinklesTheFlameWhereTheCountIsShown) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        quorvel::souls::SoulsChip *chip = nullptr;
        core.me->soulsNow(5);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            chip = client->findChild<quorvel::souls::SoulsChip *>();
            return chip && chip->label() == QLatin1String("5 quintar") && flameIn(chip->control());
        }));
        // Up from the count shown before, it may be twinkling: let it rest.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !flameIn(chip->control())->twinkling(); }, 3000));

        // The count rises: the chip's flame twinkles now, not seconds later.
        core.me->soulsNow(6);
        ASSERT_EQ(chip->label(), QLatin1String("6 quintar"));
        ASSERT_NE(flameIn(chip->control()), nullptr);
        EXPECT_TRUE(flameIn(chip->control())->twinkling());

        // A count that falls leaves the flame waiting.
        core.me->soulsNow(4);
        ASSERT_NE(flameIn(chip->control()), nullptr);
        EXPECT_FALSE(flameIn(chip->control())->twinkling());

        // The Quintar sheet, opened by the chip, follows the count too.
        press(chip->control());
        QWidget *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            sheet = client->findChild<quorvel::souls::SoulsSheet *>();
            return sheet && flameIn(sheet) && sheet->isVisible();
        }));
        EXPECT_FALSE(flameIn(sheet)->twinkling());
        core.me->soulsNow(9);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            SoulFlame *f = flameIn(sheet);
            return f && f->twinkling();
        }, 800));

        // Its Shop way leads to the shop, whose balance follows as well.
        auto *shopWay = sheet->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-shop"));
        press(shopWay);
        quorvel::shop_page::ShopPage *shop = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            shop = client->findChild<quorvel::shop_page::ShopPage *>();
            return shop && shop->findChild<QWidget *>(QStringLiteral("shop-quintar"));
        }));
        const auto balanceFlame = [&] {
            return flameIn(shop->findChild<QWidget *>(QStringLiteral("shop-quintar")));
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return balanceFlame() && !balanceFlame()->twinkling(); }, 3000));
        core.me->soulsNow(12);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return balanceFlame() && balanceFlame()->twinkling(); }, 800));
    });
}

} // namespace
} // namespace stelvane::admin
