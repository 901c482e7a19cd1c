// The relay check page, opened in the started console by the settings'
// routes: its first row tells of the usernames watched, with the at-sign.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(StartedReach, TheRelayCheckPageShowsTheWatchedUsernamesWithTheAtSign) {
    QTemporaryDir dir;
    // An ASSERT in this lambda returns from the lambda alone; nothing follows aConsoleOn in the
    // test, so a failed one ends the check there.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1200, 850);
        client->show();
        core.client->shell()->settings(QStringLiteral("routes-check"));
        quorvel::kit::SettingRow *watched = nullptr;
        // The row is looked up afresh on each pass, since the page may not stand yet when
        // settings() returns. A passed wait leaves watched set and visible, so the dereferences
        // below need no check of their own.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            watched = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("names-watched"));
            return watched && watched->isVisible();
        }));
        ASSERT_TRUE(watched->row().icon.has_value());
        EXPECT_EQ(watched->row().icon->nameText(), QStringLiteral("at-sign"));
    });
}

// A friend added by username is named in the watch's notice by the friend
// list, not by the first digits of their id.
TEST(StartedReach, TheRelayCheckNamesAFriendFromTheFriendList) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const std::string friendId(32, 'c');
        const stelvane::Json cy = {{"u", "cy"}, {"i", friendId}, {"k", "AAAA"}, {"n", "Cy Ward"}, {"s", "yes"}, {"a", 1}};
        // The friend goes into the list before the watch is restored and the page opened, as the
        // notice's wording is expected to use the name given here. The 1 says that the one entry
        // was taken in.
        ASSERT_EQ(stelvane::testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({cy}))), 1);
        quorvel::NameWatch *watch = core.names.get();
        ASSERT_TRUE(watch);
        // The relay in use gave the friend's username to another account.
        const qint64 at = stelvane::Clock::instance().nowMs();
        const stelvane::Json change = stelvane::Json::array({"cy", std::string(32, 'd'), at, "friend", nullptr});
        // The change is filed under the hub address in use now and then under the friend's id. Its
        // second element, 32 times d, differs from the friend's 32 times c, which is what makes
        // the username another account's.
        stelvane::Json record = {{"r", {{stelvane::toStd(core.net->hubUrl()), {{"x", {{friendId, change}}}}}}}};
        watch->restore(QString::fromUtf8(stelvane::dumpJson(record)));
        ASSERT_EQ(watch->changes().size(), 1u);

        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1200, 850);
        client->show();
        core.client->shell()->settings(QStringLiteral("routes-check"));
        quorvel::kit::SettingRow *notice = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            notice = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("names-changed-0"));
            return notice && notice->isVisible();
        }));
        EXPECT_EQ(notice->row().title, QStringLiteral("@cy now belongs to another account on the relay"));
        // Only the end of the subtitle is compared. Its Cy with a capital can't be the username,
        // which is cy; it is the first word of the list's name, Cy Ward.
        EXPECT_TRUE(notice->row().subtitle.endsWith(
            QStringLiteral("If Cy changed or gave up their username, that's why. You're still talking to the Cy Ward "
                           "you added.")))
            << notice->row().subtitle.toStdString();
    });
}

} // namespace
} // namespace stelvane::admin
