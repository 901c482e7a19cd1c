// The started console's relay map follows the relays granted to the core's
// circles: while the map stands on the relay page they are checked, and
// leaving the page, by another place of the rail or by Escape, stops it.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/shell/app_shell.h"

#include "brisomar/src/tokens/app_icon.h"

#include <QTest>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;

TEST(StartedReach, TheRelayPagesMapWatchesTheCirclesGrantedRelaysWhileItStands) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.circleRelays);
        EXPECT_FALSE(core.circleRelays->watched());
        EXPECT_TRUE(core.circleRelays->placed().empty()); // no circle has a relay yet
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1200, 850);
        client->show();
        // The relay page's own map, not the routes card's small one.
        const auto shownMap = [&]() -> quorvel::RelayWeb * {
            for (auto *box : client->findChildren<QWidget *>(QStringLiteral("relay-web")))
                if (auto *web = box->findChild<quorvel::RelayWeb *>(); web && web->isVisible())
                    return web;
            return nullptr;
        };
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        ASSERT_TRUE(pumpUntil([&] { return shownMap() != nullptr; }));
        EXPECT_TRUE(pumpUntil([&] { return core.circleRelays->watched(); }));

        // Another place of the rail: the relay page goes, and its watch.
        brisomar::IconTap *spaces = nullptr;
        for (auto *tap : client->findChild<QWidget *>(QStringLiteral("shell-rail"))->findChildren<brisomar::IconTap *>())
            if (tap->accessibleName() == QStringLiteral("Spaces"))
                spaces = tap;
        ASSERT_NE(spaces, nullptr);
        QTest::mouseClick(spaces, Qt::LeftButton, {}, spaces->rect().center());
        EXPECT_TRUE(pumpUntil([&] { return !core.circleRelays->watched(); }))
            << "the map is still watched after Spaces was chosen";
        EXPECT_EQ(shownMap(), nullptr);

        // Open again, then Escape: the same.
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        ASSERT_TRUE(pumpUntil([&] { return shownMap() != nullptr; }));
        EXPECT_TRUE(pumpUntil([&] { return core.circleRelays->watched(); }));
        client->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(client));
        QTest::keyClick(shownMap(), Qt::Key_Escape); // as with the pointer on the page
        EXPECT_TRUE(pumpUntil([&] { return !core.circleRelays->watched(); })) << "the map is still watched after Escape";
        EXPECT_TRUE(pumpUntil([&] { return shownMap() == nullptr; })) << "Escape left the relay page standing";
    });
}

} // namespace
} // namespace stelvane::admin
