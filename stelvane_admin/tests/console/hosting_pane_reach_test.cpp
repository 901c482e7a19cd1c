// The console's own Host Relay pane gives the door's rows their ways: the
// QR code opens over the pane, and the link goes to the share sheet.

#include "stelvane_admin/panes/hosting_pane.h"

#include "../common/console_fixture.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "stelvane_crypto/net_crypto.h"
#include "quorvel_screens/relay_host/host_reach.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QLabel>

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

// The circles the pane offers the relay to are counted and named as the
// circle's people list has them: an owner never heard from is still one of
// its people, under the name that list gives.
TEST(HostingPaneReach, ACircleOfferedIsCountedAndNamedAsItsPeopleList) {
    testing::ConsoleWindow w("dark", 1, {1000, 800});
    rh::testing::ScreensRelay relay;
    relay.stored = rh::testing::screensLimits(20'000'000'000);
    relay.isOn = true;
    relay.hostState = rh::HostState::up;
    quorvel::Circles circles;
    quorvel::Circle tea;
    tea.seed = QString(64, QLatin1Char('d'));
    const QByteArray ownerKey = stelvane::crypto::NetKeys::generate().publicKey();
    tea.manifest.owner = stelvane::crypto::NetCrypto::hex(ownerKey);
    tea.manifest.name = QStringLiteral("Tea club");
    quorvel::CirclesTestAccess::put(circles, tea);
    QWidget *pane = w.add(makeHostingPane(&relay, nullptr, &circles));
    w.show();
    quorvel::kit::SettingRow *more = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        return (more = pane->findChild<quorvel::kit::SettingRow *>(QStringLiteral("host-offer-more"))) != nullptr;
    }));
    more->row().onPress();
    const QString owner = QStringLiteral("Someone (") + stelvane::crypto::NetCrypto::idOf(ownerKey).left(6) + QLatin1Char(')');
    QStringList seen;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        seen.clear();
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QLabel *l : top->findChildren<QLabel *>())
                if (l->isVisible() && l->text().contains(QStringLiteral("member")))
                    seen << l->text();
        return seen.contains(QStringLiteral("1 member · Owned by ") + owner);
    })) << seen.join(u'|').toStdString();
}

} // namespace
} // namespace stelvane::admin
