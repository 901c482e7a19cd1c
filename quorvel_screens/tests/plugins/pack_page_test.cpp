/*
 * Checks which step a support address leads to and which page PackPages::of builds from a plug-in,
 * the stores and the callbacks. The callbacks just count or collect, so calling a page's actions
 * shows which callback each call reached.
 */
#include "quorvel_screens/plugins/pack_page.h"

#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using quorvel::plugins_screens::PackKind;
using quorvel::plugins_screens::PackPages;
using quorvel::plugins_screens::SupportStep;

TEST(PackPage, SupportAddressesAreCopiedOpenedOrIgnored) {
    // A plain mail address is copied and a plain https one opened. The rest do nothing: http, a
    // user name before the host, a loopback host, an explicit port, a script scheme and free
    // words.
    const struct {
        const char *address;
        SupportStep step;
    } cases[] = {
        {"help@bills.example", SupportStep::copy},
        {"https://bills.example/help", SupportStep::open},
        {"http://bills.example/help", SupportStep::nothing},
        {"https://user@bills.example/", SupportStep::nothing},
        {"https://127.0.0.1/help", SupportStep::nothing},
        {"https://bills.example:8443/", SupportStep::nothing},
        {"javascript:alert(1)", SupportStep::nothing},
        {"call me", SupportStep::nothing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PackPages::supportStep(QString::fromLatin1(c.address)), c.step) << c.address;
}

TEST(PackPage, AListingOffersItsPackActionsAndABuiltInHasNoRecord) {
    QTemporaryDir dir;
    quorvel::InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")), quorvel::InstalledFlags{});
    quorvel::market::MarketState market(installed, quorvel::market::MarketSetup{});
    int added = 0, reported = 0;
    QStringList helped;

    quorvel::CodesPlugin codes;
    // The result is empty even with both stores given, so a caller has to test it before use.
    EXPECT_FALSE(PackPages::of(codes, &installed, &market, [] {}, {}, [] {}, {}));

    auto pack = std::make_shared<quorvel::PluginPack>();
    pack->id = QStringLiteral("bills");
    pack->support = QStringLiteral("help@bills.example");
    quorvel::market::CatalogEntry entry;
    entry.id = QStringLiteral("bills");
    quorvel::market::ListingPlugin listing(entry, pack, false);
    auto page = PackPages::of(listing, &installed, &market, [&] { ++added; }, [](QString) {}, [&] { ++reported; },
                              [&](QString a) { helped << a; });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->kind, PackKind::listing);
    // The pointers are equal: the page holds the same pack object, not a copy.
    EXPECT_EQ(page->pack, pack);
    ASSERT_TRUE(page->onAdd && page->onReport && page->shotOf && page->onSupport && page->onUnpause);
    page->onAdd();
    page->onReport();
    // onSupport takes no argument; the address that reaches the callback is the pack's own.
    page->onSupport();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(helped, QStringList{QStringLiteral("help@bills.example")});
    EXPECT_TRUE(page->noTexts);
    EXPECT_FALSE(page->whyNot);
    EXPECT_FALSE(page->paused);
    EXPECT_EQ(page->problems, 0);
    EXPECT_FALSE(page->onReload);

    // The listing shares this pack, so pages made from here on see no address. The first still
    // passes a support callback, which shows that onSupport needs the address as well.
    pack->support.reset();
    EXPECT_FALSE(PackPages::of(listing, &installed, nullptr, {}, {}, {}, [](QString) {})->onSupport);
    EXPECT_FALSE(PackPages::of(listing, &installed, nullptr, {}, {}, {}, {})->shotOf);
}
