// Google Chat from the started console's window, as the user reaches it:
// Settings › Plugins › Google Chat, added. This build has no Google app, so
// the connection card says so in the network's words and offers no sign-in.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/hosted.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/pane_body.h"
#include "quorvel_screens/kit/settings_rows.h"

#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Adds Google Chat through the started console's settings and checks that its connection card
// explains the lack of a Google app and is switched off. The path is host, client window, then a
// chain of clicks that each wait for their target to show. Once the network is enabled, the row is
// polled for its text, and pictures are taken after the row animations have finished.
template <typename T>
T *chatCardShown(QWidget *window, const QString &name = {}) {
    for (T *w : window->findChildren<T *>(name))
        if (w->isVisibleTo(window))
            return w;
    return nullptr;
}

// The door is read from the scope on the "admin-root" widget, wherever that sits among the
// top-level windows; null means no host was found.
ClientHost *chatCardHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

bool chatCardClick(QWidget *window, const QString &name) {
    QWidget *w = nullptr;
    // The generous limit covers pages built after an earlier click; the wait ends as soon as the
    // widget shows.
    if (!stelvane::testing::pumpUntil([&] { return (w = chatCardShown<QWidget>(window, name)) != nullptr; }, 20000))
        return false;
    // A named row can wrap the part that reacts to the mouse, so the click goes to the first
    // pressable inside it, or to the widget itself if there is none.
    if (auto *p = w->findChild<brisomar::BrisomarPressable *>())
        w = p;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

TEST(GoogleChatCardWalk, AddedWithoutAnAppTheCardSaysWhyAndOffersNoSignIn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath(QStringLiteral("admin")), [&](ClientCore &core) {
        ClientHost *host = chatCardHost();
        ASSERT_NE(host, nullptr);
        // A QPointer turns null if the window is destroyed, so the check below cannot pass on a
        // dangling pointer.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();

        ASSERT_TRUE(chatCardClick(client, QStringLiteral("rail-settings")));
        ASSERT_TRUE(chatCardClick(client, QStringLiteral("settings-row-plugins")));
        ASSERT_TRUE(chatCardClick(client, QStringLiteral("plugins-entry")));
        ASSERT_TRUE(chatCardClick(client, QStringLiteral("plugins-chip-networks")));
        ASSERT_TRUE(chatCardClick(client, QStringLiteral("settings-row-plugin-netgooglechat")));
        ASSERT_TRUE(chatCardClick(client, QStringLiteral("plugins-add-netgooglechat")));
        quorvel::InboxNetwork *chat = core.inbox->named(QStringLiteral("googlechat"));
        ASSERT_NE(chat, nullptr);
        // Adding the plugin takes effect with a delay, so the state is read only once the network
        // reports itself enabled.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return chat->enabled(); }, 20000));
        EXPECT_EQ(chat->state(), quorvel::InboxState::signedOut);

        // Compared in full below, so a change to the card's wording makes the wait run out and the
        // test fail.
        const QString why = QStringLiteral("This build has no Google app id yet, so Google Chat can't sign in here.");
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                row = chatCardShown<quorvel::kit::SettingRow>(client, QStringLiteral("plugin-connection-googlechat"));
                // The subtitle label may not exist yet, so it is tested before its text is read.
                return row && row->subtitleLabel() && row->subtitleLabel()->text() == why;
            },
            20000));
        // The row can exist and still be off; together with the missing chevron this shows that no
        // sign-in is offered.
        EXPECT_TRUE(row->row().off());
        EXPECT_FALSE(row->hasChevron());
        // Pictures once every settings row has risen into place.
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                // Frames are advanced by hand on each poll, so the rise animations move on while
                // the test waits.
                stelvane::view::pumpFrames();
                // Rows on hidden pages are skipped so they cannot hold up the wait. A visible row
                // at 0.6 is still rising; 1 means it is in place.
                for (auto *rise : client->findChildren<quorvel::kit::SettingsRise *>())
                    if (rise->isVisibleTo(client) && rise->value() < 1)
                        return false;
                return true;
            },
            5000));
        // The wait above is only an EXPECT, so pictures are still taken when it times out and show
        // how far the rows got.
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("googlechat-connection"));
    });
}

} // namespace
} // namespace stelvane::admin
