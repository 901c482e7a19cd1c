// A network's connection card from the started console's window, as the
// user reaches it: Settings › Plugins › Bluesky, added. Bluesky has no
// sign-in screen here (it works from a kept session), so its row opens
// nothing and offers no press; its words come through the words table.

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/hosted.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Walks the started console by simulated clicks from the settings rail to Bluesky's connection
// row, then checks its German words and that it offers no press. cardHost finds the client host,
// whose window every later search starts from; cardClick waits for a named widget through
// cardShown and clicks it. CardWords swaps the global translator for the length of the walk. Each
// click opens what the next one looks for, so their order matters.
template <typename T>
T *cardShown(QWidget *window, const QString &name) {
    // isVisibleTo passes over widgets on hidden pages that carry the same name, and does not
    // depend on the window itself being shown.
    for (T *w : window->findChildren<T *>(name))
        if (w->isVisibleTo(window))
            return w;
    return nullptr;
}

// Searches all top-level windows for the console's root and reads the door provided there. Gives
// null when no root has a door with a host, so callers check first.
ClientHost *cardHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

bool cardClick(QWidget *window, const QString &name) {
    QWidget *w = nullptr;
    // The target may appear only some time after the previous click, so this polls, and returns
    // false on timeout for the caller's ASSERT_TRUE to report.
    if (!stelvane::testing::pumpUntil([&] { return (w = cardShown<QWidget>(window, name)) != nullptr; }, 20000))
        return false;
    // QTest delivers the click straight to the widget it is given, without looking for a child
    // under the point, so a row's inner pressable has to be the target.
    if (auto *p = w->findChild<brisomar::BrisomarPressable *>())
        w = p;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// A small table in place of the console's own, for the run.
struct CardWords {
    CardWords() {
        stelvane::words::setTranslator([](const QString &text) {
            static const QHash<QString, QString> table{
                {QStringLiteral("Sign in to {name}"), QStringLiteral("Bei {name} anmelden")},
                {QStringLiteral("Not signed in"), QStringLiteral("Nicht angemeldet")},
            };
            // Texts missing from the table come back unchanged, so the rest of the window keeps
            // its words.
            return table.value(text, text);
        });
    }
    // The translator is global; without this reset the small table would carry over into tests run
    // later in the process.
    ~CardWords() { stelvane::words::setTranslator({}); }
};

TEST(ConnectionCardWalk, ANetworkWithoutASignInScreenOffersNoPressAndSaysItsStateInTheTable) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath(QStringLiteral("admin")), [&](ClientCore &core) {
        ClientHost *host = cardHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        // Installed before the clicks that build the settings pages, and removed when this lambda
        // ends, also when a failed ASSERT leaves it early.
        const CardWords words;

        ASSERT_TRUE(cardClick(client, QStringLiteral("rail-settings")));
        ASSERT_TRUE(cardClick(client, QStringLiteral("settings-row-plugins")));
        ASSERT_TRUE(cardClick(client, QStringLiteral("plugins-entry")));
        ASSERT_TRUE(cardClick(client, QStringLiteral("plugins-chip-networks")));
        ASSERT_TRUE(cardClick(client, QStringLiteral("settings-row-plugin-netbluesky")));
        ASSERT_TRUE(cardClick(client, QStringLiteral("plugins-add-netbluesky")));
        quorvel::InboxNetwork *bluesky = core.inbox->named(QStringLiteral("bluesky"));
        ASSERT_NE(bluesky, nullptr);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bluesky->enabled(); }, 20000));
        ASSERT_EQ(bluesky->state(), quorvel::InboxState::signedOut);

        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                // The row is looked up again on each poll, since it may be missing or replaced
                // while the page updates.
                row = cardShown<quorvel::kit::SettingRow>(client, QStringLiteral("plugin-connection-bluesky"));
                return row && row->subtitleLabel() && row->subtitleLabel()->text() == u"Nicht angemeldet";
            },
            20000));
        // The table holds "Bei {name} anmelden", so this also proves the name is filled in after
        // translation.
        EXPECT_EQ(row->titleLabel()->text().toStdString(), "Bei Bluesky anmelden");
        // Nothing opens from it, so nothing is offered to press.
        EXPECT_EQ(row->pressable(), nullptr);
        EXPECT_FALSE(row->hasChevron());
    });
}

} // namespace
} // namespace stelvane::admin
