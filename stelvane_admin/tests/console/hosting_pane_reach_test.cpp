// The console's own Host Relay pane gives the door's rows their ways: the
// QR code opens over the pane, and the link goes to the share sheet.

#include "stelvane_admin/panes/hosting_pane.h"

#include "../common/console_fixture.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/relay_host/host_reach.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/scope.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace rh = quorvel::relay_host;

TEST(HostingPaneReach, TheDoorsCodeAndLinkHaveTheirWaysInTheConsolesPane) {
    testing::ConsoleWindow w("dark", 1, {1000, 800});
    rh::testing::ScreensRelay relay;
    quorvel::Circles circles;
    QString subject, shared;
    QWidget *pane = w.add(makeHostingPane(&relay, nullptr, &circles, [&](QString s, QString text) {
        subject = s;
        shared = text;
    }));
    w.show();
    auto *page = pane->findChild<QWidget *>(QStringLiteral("host-relay-page"));
    ASSERT_TRUE(page);
    // What the door's rows find above them.
    const rh::ReachWays *ways = stelvane::view::Scope<rh::ReachWays>::peek(page);
    ASSERT_TRUE(ways && ways->showCode && ways->share);
    ways->share(QStringLiteral("A relay on our network"), QStringLiteral("quorvelmsg://relay?a=x"));
    EXPECT_EQ(subject, "A relay on our network");
    EXPECT_EQ(shared, "quorvelmsg://relay?a=x");
    ways->showCode(page, QStringLiteral("ws://192.168.1.2:7787/hub"));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *code : top->findChildren<QWidget *>(QStringLiteral("host-code")))
                if (code->isVisible())
                    return true;
        return false;
    }));
}

} // namespace
} // namespace stelvane::admin
