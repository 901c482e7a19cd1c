// The started console's Quintar screens: when a gift raises the count, the
// flame beside it twinkles at once, in the chats' chip, in the Quintar sheet
// the chip opens and on the shop page the sheet leads to; the sheet keeps
// its slide under the retro chrome; a shop card waiting on its question
// draws its pill off; the ways and the level choice wear their own marks.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_messaging/me/souls.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "stelvane_base/testing/wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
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

// The chats' chip of the started client, once it stands.
quorvel::souls::SoulsChip *chipOf(QWidget *client) {
    quorvel::souls::SoulsChip *chip = nullptr;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        chip = client->findChild<quorvel::souls::SoulsChip *>();
        return chip && chip->control() && chip->control()->isVisible();
    }));
    return chip;
}

// The chats' chip is read out as one press target carrying its label: the
// flame, the count and the lock inside it are not read on their own.
TEST(QuintarChipReadOut, ThePillCarriesTheLabelAndItsRowIsNotReadApart) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        struct Case {
            qint64 souls;
            stelvane::Json locked;
            QString label;
        };
        const Case cases[] = {
            {7, stelvane::Json(), QStringLiteral("7 quintar")},
            {0, stelvane::Json{{"n", 3}}, QStringLiteral("3 quintar locked")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.label.toStdString());
            if (c.locked.is_object())
                core.me->_takeLocked(c.locked);
            core.me->soulsNow(c.souls);
            quorvel::souls::SoulsChip *chip = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                chip = client->findChild<quorvel::souls::SoulsChip *>();
                return chip && chip->label() == c.label && chip->control() && chip->control()->isVisible();
            }));
            QAccessibleInterface *pill = QAccessible::queryAccessibleInterface(chip->control());
            ASSERT_TRUE(pill);
            EXPECT_EQ(pill->text(QAccessible::Name).toStdString(), c.label.toStdString());
            for (int i = 0; i < pill->childCount(); ++i) {
                QAccessibleInterface *part = pill->child(i);
                if (!part || part->state().invisible)
                    continue;
                EXPECT_TRUE(part->text(QAccessible::Name).isEmpty())
                    << "read apart: " << part->text(QAccessible::Name).toStdString() << " (" << part->object()->objectName().toStdString() << ")";
            }
        }
    });
}

// Listed gifts land on one sheet whose rows keep the look's spacing steps:
// one above and below each row, two between the flame and its line, even
// when the user's own style sets those steps apart from the stock ones.
TEST(QuintarGiftsSheet, ItsRowsTakeTheLooksSpacingSteps) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.state && core.me);
        quorvel::CustomCss::save(*core.state, QStringLiteral(":root { --brisomar-space-1: 6px; --brisomar-space-2: 14px; }"),
                                 true);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        quorvel::souls::SoulsChip *chip = chipOf(client);
        ASSERT_TRUE(chip);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(chip);
            return tk && tk->space(1) == 6 && tk->space(2) == 14;
        }));
        std::vector<quorvel::SoulsGift> listed(2);
        for (auto [gift, n] : {std::pair{&listed[0], 20}, std::pair{&listed[1], 5}}) {
            gift->souls = n;
            gift->id = QStringLiteral("g%1").arg(n);
            gift->fromList = true;
        }
        core.me->_gave(listed);
        QWidget *head = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *h = top->findChild<QWidget *>(QStringLiteral("souls-gifts")); h && h->isVisible())
                    head = h;
            return head != nullptr;
        }));
        auto *column = qobject_cast<QBoxLayout *>(head->layout());
        ASSERT_TRUE(column);
        EXPECT_EQ(column->contentsMargins().top(), 6);
        EXPECT_EQ(column->contentsMargins().bottom(), 6);
        EXPECT_EQ(column->spacing(), 12);
        ASSERT_GE(column->count(), 2);
        QWidget *row = column->itemAt(0)->widget();
        ASSERT_TRUE(row && row->findChild<SoulFlame *>());
        EXPECT_EQ(qobject_cast<QBoxLayout *>(row->layout())->spacing(), 14);
    });
}

// Under the dial-up chrome the chip is a bare icon button; the Quintar
// sheet it opens still slides in and out at its own times.
TEST(QuintarSheetRoot, UnderTheRetroChromeTheSheetKeepsItsSlide) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 760);
        client->show();
        auto *root = client->findChild<brisomar::BrisomarTheme *>();
        ASSERT_NE(root, nullptr);
        brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(core.state, QStringLiteral("mobile"));
        attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
        root->setAttrs(attrs);
        QAbstractButton *tap = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *chip = client->findChild<quorvel::souls::SoulsChip *>();
            tap = chip ? qobject_cast<QAbstractButton *>(chip->control()) : nullptr;
            return tap && tap->isVisible();
        }));
        tap->click();
        stelvane::view::Route *route = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *sheet = client->findChild<quorvel::souls::SoulsSheet *>();
            route = sheet ? stelvane::view::Route::of(sheet) : nullptr;
            return route != nullptr;
        }));
        EXPECT_EQ(route->transition().inMs, 220);
        EXPECT_EQ(route->transition().outMs, 180);
    });
}

// The shop, opened as a user does: the chats' Quintar chip, then the
// sheet's Shop way; null (with the failure said) when it does not come.
quorvel::shop_page::ShopPage *openShop(ClientCore &core, QWidget **window) {
    QWidget *client = core.client ? core.client->open() : nullptr;
    *window = client;
    EXPECT_TRUE(client);
    if (!client)
        return nullptr;
    client->resize(1100, 900);
    client->show();
    core.me->soulsNow(100000);
    quorvel::souls::SoulsChip *chip = chipOf(client);
    EXPECT_NE(chip, nullptr);
    if (!chip)
        return nullptr;
    press(chip->control());
    QWidget *sheet = nullptr;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        sheet = client->findChild<quorvel::souls::SoulsSheet *>();
        return sheet && sheet->isVisible();
    }));
    if (!sheet)
        return nullptr;
    press(sheet->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-shop")));
    quorvel::shop_page::ShopPage *shop = nullptr;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        shop = client->findChild<quorvel::shop_page::ShopPage *>();
        return shop && shop->isVisible() && !shop->findChildren<quorvel::shop_page::ShopCard *>().isEmpty() &&
               shop->findChild<QWidget *>(QStringLiteral("shop-featured"));
    }));
    return shop;
}

// The shop, reached from the chip's sheet: the balance is written large,
// and a card whose purchase is being asked about draws its pill off.
TEST(QuintarSheetRoot, TheShopsBalanceIsLargeAndABusyCardsPillIsOff) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        QWidget *client = nullptr;
        quorvel::shop_page::ShopPage *shop = openShop(core, &client);
        ASSERT_TRUE(shop);
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(shop);
        ASSERT_TRUE(tk);
        auto *count = shop->findChild<QWidget *>(QStringLiteral("shop-quintar-count"));
        ASSERT_NE(count, nullptr);
        const int lg = int(std::lround(tk->fontSize(QStringLiteral("lg")) * stelvane::view::textScaleAt(count)));
        EXPECT_EQ(count->font().pixelSize(), lg);

        // A card not held yet: its pill asks first, and the card waits.
        quorvel::shop_page::ShopCard *card = nullptr;
        for (auto *c : shop->findChildren<quorvel::shop_page::ShopCard *>())
            if (!card && c->pill() && c->pill()->enabledForTaps() && c->shownPrice() && c->isVisible())
                card = c;
        ASSERT_NE(card, nullptr);
        brisomar::BrisomarPressable *pill = card->pill();
        const auto middle = [&] {
            const QImage shot = pill->grab().toImage();
            // A point on the pill's ground, clear of its words.
            return shot.pixelColor(int(shot.width() * 0.08) + 2, shot.height() / 2);
        };
        const QColor ink = tk->color(QStringLiteral("app-ink"));
        const QColor paper3 = tk->color(QStringLiteral("app-paper-3"));
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return near(middle(), ink); }));
        press(pill);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->busy(); }));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return near(middle(), paper3); }, 2000))
            << middle().name().toStdString();
    });
}

// Every flame on the shop, mid-twinkle, draws its glow and swell whole: the
// box it sits in, even one that hugs its square (the featured card's price),
// cuts nothing off, in either direction.
TEST(QuintarSheetRoot, TheShopsFlamesTwinkleWithoutBeingCutOff) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        QWidget *client = nullptr;
        quorvel::shop_page::ShopPage *shop = openShop(core, &client);
        ASSERT_TRUE(shop);
        for (const Qt::LayoutDirection way : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(way == Qt::LeftToRight ? "left to right" : "right to left");
            client->setLayoutDirection(way);
            QWidget *featured = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                featured = shop->findChild<QWidget *>(QStringLiteral("shop-featured"));
                return featured && featured->isVisible() && featured->layoutDirection() == way && featured->findChild<SoulFlame *>();
            }));
            QCoreApplication::processEvents();
            int seen = 0;
            for (SoulFlame *flame : shop->findChildren<SoulFlame *>()) {
                if (!flame->isVisible())
                    continue;
                ++seen;
                QWidget *halo = flame->halo();
                ASSERT_NE(halo, nullptr);
                ASSERT_NE(halo->parentWidget(), nullptr);
                const QRect square(flame->mapTo(halo->parentWidget(), QPoint(0, 0)), flame->size());
                EXPECT_TRUE(halo->geometry().contains(square)) << halo->geometry().x() << "," << halo->geometry().y();
                // Its outer pixel is clear.
                EXPECT_TRUE(halo->parentWidget()->rect().adjusted(-1, -1, 1, 1).contains(halo->geometry()))
                    << "a " << halo->width() << "x" << halo->height() << " halo at (" << halo->x() << ", " << halo->y()
                    << ") in a " << halo->parentWidget()->width() << "x" << halo->parentWidget()->height() << " box";
            }
            EXPECT_GT(seen, 1);
            // The featured price's flame still shows in its card, drawn by its halo.
            SoulFlame *price = featured->findChild<SoulFlame *>();
            const QImage shot = featured->grab().toImage();
            const QPoint centre = price->mapTo(featured, price->rect().center()) * shot.devicePixelRatio();
            const QColor ground = shot.pixelColor(QPoint(2, shot.height() / 2) * shot.devicePixelRatio());
            int lit = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const QColor c = shot.pixelColor(centre + QPoint(dx, dy));
                    if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 60)
                        ++lit;
                }
            EXPECT_GT(lit, 4);
        }
    });
}

// The mark drawn inside w.
QString markOf(QWidget *w) {
    auto *icon = w ? w->findChild<brisomar::AppIcon *>() : nullptr;
    return icon ? icon->icon().nameText() : QStringLiteral("<none>");
}

// The visible one of key under client.
template <typename W>
W *shownOf(QWidget *client, const QString &key) {
    W *found = nullptr;
    stelvane::testing::pumpUntil([&] {
        found = nullptr;
        for (auto *w : client->findChildren<W *>(key))
            if (w->isVisible())
                found = w;
        return found != nullptr;
    });
    return found;
}

// The sheet's feedback way is the bug, the wallet home's ways card is
// headed by the gift, and a held levelled item's sheet offers its next
// level with the double chevron.
TEST(QuintarSheetRoot, TheWaysAndTheLevelChoiceWearTheirMarks) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 860);
        client->show();
        quorvel::Cosmetic galaxy;
        for (const quorvel::Cosmetic &c : quorvel::CosmeticCatalog::all())
            if (c.kind == quorvel::CosmeticKind::nameplate && c.id == u"galaxy")
                galaxy = c;
        ASSERT_FALSE(galaxy.id.isEmpty());
        core.me->store()->set(QStringLiteral("me_owned"), galaxy.shopId());
        core.me->soulsNow(100000);

        core.client->shell()->go(QStringLiteral("wallet"));
        quorvel::wallet_screens::WalletHome *home = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            home = nullptr;
            for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
                if (h->isVisible())
                    home = h;
            return home != nullptr;
        }));
        home->choose(quorvel::wallet_screens::WalletPlace::quintar);
        auto *ways = shownOf<QWidget>(client, QStringLiteral("wallet-home-quintar-ways"));
        ASSERT_NE(ways, nullptr);
        EXPECT_EQ(markOf(ways), QStringLiteral("gift"));

        core.client->shell()->go(QStringLiteral("messages"));
        quorvel::souls::SoulsChip *chip = chipOf(client);
        ASSERT_NE(chip, nullptr);
        press(chip->control());
        auto *feedback = shownOf<brisomar::BrisomarPressable>(client, QStringLiteral("souls-feedback"));
        ASSERT_NE(feedback, nullptr);
        EXPECT_EQ(markOf(feedback), QStringLiteral("bug"));
        // Pressed once the sheet has come to rest.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            const stelvane::view::Route *r = stelvane::view::Route::of(feedback);
            return r && !r->isAnimating();
        }));
        press(shownOf<brisomar::BrisomarPressable>(client, QStringLiteral("souls-shop")));
        auto *card = shownOf<quorvel::shop_page::ShopCard>(client, QStringLiteral("shop-item-") +
                                                                       quorvel::shop_page::keyOf(galaxy));
        ASSERT_NE(card, nullptr);
        press(card->card());
        brisomar::BrisomarPressable *level = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *sheet = client->findChild<quorvel::kit::ChoiceSheet *>();
            if (sheet)
                for (auto *row : sheet->rows())
                    if (row->semanticLabel().startsWith(u"Level up to"))
                        level = row;
            return level != nullptr;
        }));
        // The row holds its mark beside its pressable.
        EXPECT_EQ(markOf(level->parentWidget()), QStringLiteral("chevrons-up"));
    });
}

// The Quintar sheet's content stands as far from the card's top as from
// its sides.
TEST(QuintarSheetRoot, TheSheetsContentIsInsetAlikeOnTopAndAtTheSides) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        quorvel::souls::SoulsChip *chip = chipOf(client);
        ASSERT_NE(chip, nullptr);
        press(chip->control());
        QWidget *frame = nullptr;
        SoulFlame *flame = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            frame = client->findChild<QWidget *>(QStringLiteral("souls-sheet-frame"));
            auto *sheet = client->findChild<quorvel::souls::SoulsSheet *>();
            flame = sheet ? sheet->findChild<SoulFlame *>() : nullptr;
            const stelvane::view::Route *r = sheet ? stelvane::view::Route::of(sheet) : nullptr;
            return frame && flame && r && !r->isAnimating();
        }));
        const QList<QWidget *> cards = frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(cards.isEmpty());
        const QPoint at = flame->parentWidget()->mapTo(cards.first(), QPoint(0, 0));
        EXPECT_NEAR(at.y(), at.x(), 1) << at.x() << "," << at.y();
    });
}

// On the locked card, the phone line that leads to verifying goes faint
// while it is held down.
TEST(QuintarSheetRoot, TheLockedCardsVerifyLineGoesFaintWhilePressed) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        quorvel::LockedSouls locked;
        locked.n = 30;
        locked.parts = {quorvel::LockedPart{30, QStringLiteral("welcome"), std::nullopt}};
        core.me->_takeLocked(locked.toJson());
        ASSERT_TRUE(core.me->locked());
        quorvel::souls::SoulsChip *chip = chipOf(client);
        ASSERT_NE(chip, nullptr);
        press(chip->control());
        brisomar::BrisomarPressable *verify = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            verify = client->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-locked-verify"));
            const stelvane::view::Route *r = verify ? stelvane::view::Route::of(verify) : nullptr;
            return r && !r->isAnimating() && verify->isVisible();
        }));
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(verify);
        ASSERT_TRUE(tk);
        QLabel *words = nullptr;
        for (QLabel *l : verify->findChildren<QLabel *>())
            if (l->text() == QLatin1String("Phone number"))
                words = l;
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->palette().color(QPalette::WindowText), tk->color(QStringLiteral("app-ink-2")));
        QTest::mousePress(verify, Qt::LeftButton, {}, verify->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            return words->palette().color(QPalette::WindowText) == tk->color(QStringLiteral("app-ink-3"));
        }, 2000));
        QTest::mouseRelease(verify, Qt::LeftButton, {}, QPoint(-50, -50));
    });
}

} // namespace
} // namespace stelvane::admin
