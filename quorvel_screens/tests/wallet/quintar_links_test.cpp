// The explorer links section under a wallet: which rows show for which
// facts, in order, and the page each opens.
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/quintar/quintar_links.h"
#include "stelvane_view/screenshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::quintar {
namespace {

// A text is cut when it is longer than 14 characters. A cut one keeps its first six and last four
// around an ellipsis, so 15 characters become 11, while shorter ones, the empty text included,
// come back unchanged.
TEST(QuintarLinksText, ShortHexKeepsShortTextsAndCutsLongOnes) {
    const struct {
        const char *in, *out;
    } cases[] = {{"", ""},
                 {"0x1234567890ab", "0x1234567890ab"}, // 14: as it is
                 {"0x1234567890abc", "0x1234…0abc"},   // 15: cut
                 {"0x52908400098527886E0F7030069857D2E4169EE7", "0x5290…9EE7"}};
    for (const auto &c : cases)
        EXPECT_EQ(quintar_links::shortHex(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Gives the rows' object names in the order findChildren meets them, so comparing the list checks
// the order of the rows as well as which ones exist.
QStringList rowKeys(QWidget *section) {
    QStringList keys;
    for (auto *row : section->findChildren<kit::SettingRow *>())
        keys << row->objectName();
    return keys;
}

// With an address, a transaction, a held amount and a chain that has both contracts, all five rows
// show. Each is then pressed in turn and the collected addresses are compared as one ordered list.
TEST(QuintarLinksSection, RowsFollowTheFactsAndOpenTheirPages) {
    brisomar::testing::Themed ui;
    const QuintarChain &testnet = QuintarChain::testnet();
    const QString address = QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7");
    // A transaction hash in its full length: 0x and 64 hex digits, 66 characters in all.
    const QString tx = QStringLiteral("0x") + QString(64, QLatin1Char('a'));
    QStringList opened;
    QuintarChainLinks links{testnet, address, tx, QStringLiteral("12.5 QNTAR"),
                            [&](const QString &url) { opened << url; }};
    QWidget *all = ui.add(links.build());
    ui.show();
    EXPECT_EQ(all->objectName(), "quintar-links");
    ASSERT_EQ(rowKeys(all), (QStringList{"quintar-link-held", "quintar-link-tx", "quintar-link-mine",
                                         "quintar-link-token", "quintar-link-bridge"}));
    // The cast relies on build() returning a PaneSection behind its QWidget pointer. If that type
    // changes, this line and the same cast in the last test must change with it.
    QLabel *heading = static_cast<kit::PaneSection *>(all)->heading();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text().toUpper(), QStringLiteral("QUINTAR ON MONAD TESTNET"));
    QStringList texts;
    for (auto *l : all->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Each opens Monadscan in your browser."));
    EXPECT_TRUE(texts.contains("Every Quintar transfer to and from your Stelvane wallet."));
    // The shown address is wrapped in a left-to-right isolate (U+2066 to U+2069) so it keeps its
    // order in right-to-left text, and a zero-width non-joiner sits between 0 and x. A search for
    // the plain "0x5290…9EE7" would therefore not match.
    EXPECT_TRUE(texts.contains(QChar(0x2066) + QStringLiteral("0") + QChar(0x200C) + QStringLiteral("x5290…9EE7") +
                               QChar(0x2069)));
    auto *held = all->findChild<QLabel *>("quintar-link-held-n");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->text(), "12.5 QNTAR");
    // Pressed in row order, so opened fills in the order that rowKeys() reported above.
    for (auto *row : all->findChildren<kit::SettingRow *>()) {
        auto *press = row->findChild<brisomar::BrisomarPressable *>("setting-row-press");
        ASSERT_TRUE(press) << row->objectName().toStdString();
        press->activate();
    }
    // The token's page narrowed to one holder by the "a" parameter. It is expected twice below,
    // because the held amount and the wallet's own transfers both lead there.
    const QString holdings = testnet.explorer + "/token/" + *testnet.token + "?a=" + address;
    ui.column->addStretch(1);
    ui.window.resize(460, 600);
    stelvane::view::saveScreenshot(&ui.window, QStringLiteral("quintar-links-light"));
    EXPECT_EQ(opened, (QStringList{holdings, testnet.explorer + "/tx/" + tx, holdings,
                                   testnet.explorer + "/token/" + *testnet.token,
                                   testnet.explorer + "/address/" + *testnet.bridge}));
}

// Draws the section in dark at scale 2, once in each direction, and checks that each picture was
// saved. There is no transaction, and the open callback is empty because no row is pressed here.
TEST(QuintarLinksSection, DarkAndRightToLeftPictures) {
    for (const bool rtl : {false, true}) {
        brisomar::testing::Themed ui(QStringLiteral("dark"), 2);
        QuintarChainLinks links{QuintarChain::testnet(), QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"),
                                std::nullopt, QStringLiteral("12.5 QNTAR"), {}};
        ui.add(links.build());
        ui.column->addStretch(1);
        ui.window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui.window.resize(460, 480);
        ui.show();
        EXPECT_FALSE(stelvane::view::saveScreenshot(&ui.window, rtl ? QStringLiteral("quintar-links-dark-2x-rtl")
                                                                    : QStringLiteral("quintar-links-dark-2x"))
                         .isEmpty());
    }
}

// iconInk is an optional function from the theme's tokens to a colour. The held row has to set
// one, and the token row has to leave it empty so that its icon keeps the default hue.
TEST(QuintarLinksSection, TheHeldQuintarSparklesInTheGoldOfEachLook) {
    for (const char *theme : {"light", "dark"}) {
        brisomar::testing::Themed ui(QString::fromLatin1(theme));
        QuintarChainLinks links{QuintarChain::testnet(), QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"),
                                std::nullopt, QStringLiteral("12.5 QNTAR"), {}};
        QWidget *section = ui.add(links.build());
        ui.show();
        auto *held = section->findChild<kit::SettingRow *>(QStringLiteral("quintar-link-held"));
        auto *token = section->findChild<kit::SettingRow *>(QStringLiteral("quintar-link-token"));
        ASSERT_TRUE(held && token) << theme;
        ASSERT_TRUE(held->row().iconInk) << theme;
        // The values are alpha, red, green, blue with full alpha, the layout in which
        // QColor::rgba() returns them.
        const QRgb gold = QLatin1String(theme) == QLatin1String("dark") ? 0xFFFFD978 : 0xFFD69A1E;
        EXPECT_EQ(held->row().iconInk(*ui.tokens()).rgba(), gold) << theme;
        // The token's sparkles keep the pane's hue.
        EXPECT_FALSE(token->row().iconInk) << theme;
    }
}

TEST(QuintarLinksSection, MissingFactsLeaveTheirRowsOut) {
    brisomar::testing::Themed ui;
    const QuintarChain &testnet = QuintarChain::testnet();
    // No bridge given: no bridge row; a held text without an address shows nothing of it.
    QuintarChainLinks noBridge{QuintarChain::withContracts(std::nullopt, testnet.token->toLower()), std::nullopt,
                               std::nullopt, QStringLiteral("3 QNTAR"), {}};
    EXPECT_EQ(rowKeys(ui.add(noBridge.build())), QStringList{"quintar-link-token"});
    // The main network has no token or bridge: an address alone gives no rows.
    QuintarChainLinks bare{*QuintarChain::of(143), QStringLiteral("0xabc"), std::nullopt, QStringLiteral("1 QNTAR"), {}};
    QWidget *section = ui.add(bare.build());
    EXPECT_TRUE(rowKeys(section).isEmpty());
    ui.show();
    // The section and its heading are built even when no row is left, and the heading names the
    // main network without "testnet".
    EXPECT_EQ(static_cast<kit::PaneSection *>(section)->heading()->text().toUpper(), QStringLiteral("QUINTAR ON MONAD"));
}

} // namespace
} // namespace quorvel::quintar
