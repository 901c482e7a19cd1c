// The relay map on the routes card reads the same relays as the relay page's
// map: the official relays' states, the added relays and the circles' relays.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/haptics/haptics.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

quorvel::RelayWeb *shownCardMap(QWidget *client) {
    for (auto *web : client->findChildren<quorvel::RelayWeb *>(QStringLiteral("routes-relay-map")))
        if (web->isVisible())
            return web;
    return nullptr;
}

TEST(AdminMainRoutesCard, ItsRelayMapWatchesTheRelaysItShows) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.officials && core.added && core.circleRelays);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        const int lookersBefore = core.officials->lookers();
        core.client->shell()->settings(QStringLiteral("routes-switches"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownCardMap(client) != nullptr; }));
        // Shown, it has every source ask more often, as the page's map does.
        EXPECT_EQ(core.officials->lookers(), lookersBefore + 1);
        EXPECT_TRUE(core.added->watched());
        EXPECT_TRUE(core.circleRelays->watched());
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A relay tapped on the relay page's map answers with a light tick.
TEST(AdminMainRelayMap, TappingARelayOnTheMapTicks) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        QAbstractButton *sydney = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *web : client->findChildren<quorvel::RelayWeb *>(QStringLiteral("relay-web")))
                if (web->isVisible())
                    for (auto *node : web->findChildren<QAbstractButton *>(QStringLiteral("relay-web-syd")))
                        if (node->isVisible())
                            sydney = node;
            return sydney != nullptr;
        }));
        brisomar::hapticRecorder().clear();
        QTest::mouseClick(sydney, Qt::LeftButton, {}, sydney->rect().center());
        int light = 0;
        for (const auto &p : brisomar::hapticRecorder().played())
            light += p.signal == brisomar::HapticSignal::lightImpact ? 1 : 0;
        EXPECT_EQ(light, 1);
    });
}

} // namespace
} // namespace stelvane::admin
