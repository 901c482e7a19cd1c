// The started console's relay map follows the relays granted to the core's
// circles: while the map stands on the relay page they are checked.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/relay_choice_screens/relay_web.h"
#include "quorvel_messaging/shell/app_shell.h"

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
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        // The relay page's own map, not the routes card's small one.
        quorvel::RelayWeb *map = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            map = nullptr;
            for (auto *box : client->findChildren<QWidget *>(QStringLiteral("relay-web")))
                if (auto *web = box->findChild<quorvel::RelayWeb *>(); web && web->isVisible())
                    map = web;
            return map != nullptr;
        }));
        EXPECT_TRUE(pumpUntil([&] { return core.circleRelays->watched(); }));
    });
}

} // namespace
} // namespace stelvane::admin
