/*
 * Drives the plug-in sync section through its real switch widget and an AppState, with the sign-in
 * answer supplied by a lambda. One test clicks the switch and follows the choice into the state
 * under kKey; the other flips the sign-in answer and calls follow() to have it read again. Both
 * settle the event queue before reading widgets that may have been rebuilt.
 */
#include "quorvel_screens/plugins/plugin_sync_section.h"

#include "brisomar/src/components/switch.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

using quorvel::plugins_screens::PluginSyncSection;

namespace {

void settleSync() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone doesn't deliver a deleteLater() made outside a running event loop,
        // so deferred deletes are sent by hand; repeating lets events posted by one round be
        // handled in the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString syncRowSubtitle(const PluginSyncSection &s) {
    auto *row = s.findChild<quorvel::kit::SettingRow *>(QStringLiteral("plugin-sync-row"));
    return row ? row->row().subtitle : QString();
}

} // namespace

TEST(PluginSyncSection, SignedInTheSwitchStoresTheChoiceAndFollowsIt) {
    quorvel::AppState state;
    int ensured = 0;
    PluginSyncSection section(state, [] { return true; }, [&] { ++ensured; });
    ASSERT_TRUE(section.syncSwitch());
    EXPECT_TRUE(section.syncSwitch()->value()); // unset counts as on
    EXPECT_TRUE(syncRowSubtitle(section).startsWith(u"Plugins you add or remove here"));
    EXPECT_TRUE(section.findChild<quorvel::kit::PaneSection *>(QStringLiteral("plugin-sync-section")));

    section.resize(400, 200);
    QTest::mouseClick(section.syncSwitch(), Qt::LeftButton);
    settleSync();
    EXPECT_EQ(state.choice(QString::fromLatin1(PluginSyncSection::kKey), {}), u"off");
    EXPECT_EQ(ensured, 1);
    EXPECT_FALSE(section.syncSwitch()->value());
}

TEST(PluginSyncSection, SignedOutItShowsOffAndSigningInShowsTheStoredChoice) {
    quorvel::AppState state;
    state.set(QString::fromLatin1(PluginSyncSection::kKey), QStringLiteral("on"));
    bool signedIn = false;
    PluginSyncSection section(state, [&] { return signedIn; });
    EXPECT_FALSE(section.syncSwitch()->value());
    EXPECT_EQ(syncRowSubtitle(section), u"Sign in to a Stelvane account to sync which plugins are on across your devices.");
    auto *row = section.findChild<quorvel::kit::SettingRow *>(QStringLiteral("plugin-sync-row"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->row().off());

    signedIn = true;
    section.follow();
    settleSync();
    EXPECT_TRUE(section.syncSwitch()->value());
    // Looked up afresh, because settleSync() may have deleted the row that the earlier pointer
    // names.
    EXPECT_FALSE(section.findChild<quorvel::kit::SettingRow *>(QStringLiteral("plugin-sync-row"))->row().off());
}
