// The command palette of the started console: Ctrl+K over the client's
// window opens it, typing narrows it, the arrows and Enter go where it
// says, Escape closes it without going anywhere.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/command_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <algorithm>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;

// Returns the client only once it is the active window. A core without a client, a host that opens
// nothing and a window not active within the limit all give null, so callers assert on the result
// before using it.
QWidget *paletteClientOpened(ClientCore &core, QSize size) {
    QWidget *client = core.client ? core.client->open() : nullptr;
    if (!client)
        return nullptr;
    client->resize(size);
    client->show();
    client->activateWindow();
    // activateWindow() only asks the window system, which may answer late or not at all. This call
    // sets the application's own idea of the active window, on which focusWidget() and so the
    // palette's checks depend.
    QApplication::setActiveWindow(client);
    if (!pumpUntil([&] { return client->isActiveWindow(); }, 5000))
        return nullptr;
    return client;
}

// The palette standing over the client with the keys in its field.
brisomar::BrisomarCommandPalette *paletteStanding(QWidget *client) {
    brisomar::BrisomarCommandPalette *palette = nullptr;
    // The palette is looked up again on every try, and it counts only when it exists, is visible
    // and has the focus in its field, all at the same moment. Keys typed earlier could be lost or
    // land elsewhere.
    const bool up = pumpUntil(
        [&] {
            palette = client->findChild<brisomar::BrisomarCommandPalette *>(QStringLiteral("shell-command-palette"));
            return palette && palette->isVisible() && QApplication::focusWidget() == palette->field();
        },
        5000);
    // After a timeout palette may still point to one that is only half open, so null is returned
    // in its place.
    return up ? palette : nullptr;
}

// The titles keep the order of matches() and include commands that are disabled.
QStringList paletteTitles(const brisomar::BrisomarCommandPalette &palette) {
    QStringList out;
    for (const auto &m : palette.matches())
        out << m.command.title;
    return out;
}

// The key is sent to the widget with the focus, as a user's would be, and to the client itself
// only if nothing has it.
void paletteCtrlK(QWidget *client) {
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : client;
    QTest::keyClick(to, Qt::Key_K, Qt::ControlModifier);
}

TEST(StartedReach, CtrlKOpensTheCommandPaletteWhoseCommandsGoWhereTheySay) {
    QTemporaryDir dir;
    // An ASSERT that fails in here leaves only this function, so aConsoleOn gets control back as
    // usual.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = paletteClientOpened(core, QSize(1200, 800));
        ASSERT_TRUE(client);
        quorvel::shell::AppShellState *shell = core.client->shell();
        ASSERT_TRUE(shell);
        // The shell must have reached its first place before the shortcut is pressed, or the
        // palette would open over a start still under way.
        ASSERT_TRUE(pumpUntil([&] { return shell->place().id == QStringLiteral("messages"); }));

        paletteCtrlK(client);
        brisomar::BrisomarCommandPalette *palette = paletteStanding(client);
        ASSERT_TRUE(palette);
        const QStringList all = paletteTitles(*palette);
        for (const char *place : {"Messages", "Contacts", "Archive", "Spaces", "Settings", "Plugins", "Keyboard shortcuts",
                                  "Start something new"})
            EXPECT_TRUE(all.contains(QString::fromLatin1(place))) << place << " in " << all.join(u',').toStdString();
        // Nowhere to go forward yet: shown, never the cursor's.
        const auto &matches = palette->matches();
        const auto forward = std::find_if(matches.begin(), matches.end(),
                                          [](const auto &m) { return m.command.title == QStringLiteral("Forward"); });
        // The iterator is read in the lines below, so it must not be the end. All of this happens
        // before any typing changes the list it points into.
        ASSERT_NE(forward, matches.end());
        EXPECT_TRUE(forward->command.disabled);
        EXPECT_EQ(forward->command.hint, QStringLiteral("Ctrl+]"));
        EXPECT_EQ(palette->cursor(), 0);

        // Typed words narrow it; Enter goes to the one under the cursor.
        QTest::keyClicks(palette->field(), QStringLiteral("cont"));
        // The comparison is exact: "cont" must leave Contacts alone in the list, so that Enter has
        // a single command to run.
        ASSERT_EQ(paletteTitles(*palette), QStringList{QStringLiteral("Contacts")});
        QTest::keyClick(palette->field(), Qt::Key_Return);
        // Both have to hold: the shell has given up its palette and the pane shows the new place.
        ASSERT_TRUE(pumpUntil([&] { return !shell->palette() && shell->place().showing.value_or(QString()) == QStringLiteral("contacts"); }, 5000));
        // The widget may outlive its route for a moment. It is waited out because the next palette
        // is found by the same name, and the old one could be taken for it.
        EXPECT_TRUE(pumpUntil([&] {
            return !client->findChild<brisomar::BrisomarCommandPalette *>(QStringLiteral("shell-command-palette"));
        }));

        // The arrows skip what cannot run and wrap; Escape closes, nothing runs.
        paletteCtrlK(client);
        palette = paletteStanding(client);
        ASSERT_TRUE(palette);
        QTest::keyClick(palette->field(), Qt::Key_End);
        // The cursor is used as an index next, and a cursor of -1 turned into size_t would be far
        // out of range.
        ASSERT_GE(palette->cursor(), 0);
        EXPECT_FALSE(palette->matches()[size_t(palette->cursor())].command.disabled);
        QTest::keyClick(palette->field(), Qt::Key_Down);
        // End stood on the last command that can run, so one step down has to wrap to the first.
        EXPECT_EQ(palette->cursor(), 0);
        QTest::keyClicks(palette->field(), QStringLiteral("nothing by this name"));
        EXPECT_TRUE(palette->matches().empty());
        // With nothing matched the cursor is -1, and the Enter that follows must leave the palette
        // open.
        EXPECT_EQ(palette->cursor(), -1);
        QTest::keyClick(palette->field(), Qt::Key_Return); // no cursor: nothing
        EXPECT_TRUE(shell->palette());
        QTest::keyClick(palette->field(), Qt::Key_Escape);
        ASSERT_TRUE(pumpUntil([&] { return !shell->palette(); }, 5000));
        // Contacts is still the place reached by the Enter of the first half, so neither the
        // second Enter nor Escape went anywhere.
        EXPECT_EQ(shell->place().showing.value_or(QString()), QStringLiteral("contacts"));
    });
}

// The palette's field is the design system's search box: its magnifier at
// the start and, once something is typed, a clear button that empties it
// and brings every command back.
TEST(StartedReach, ThePaletteFieldIsASearchBoxThatClears) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = paletteClientOpened(core, QSize(1200, 800));
        ASSERT_TRUE(client);
        quorvel::shell::AppShellState *shell = core.client->shell();
        ASSERT_TRUE(shell);
        ASSERT_TRUE(pumpUntil([&] { return shell->place().id == QStringLiteral("messages"); }));
        paletteCtrlK(client);
        brisomar::BrisomarCommandPalette *palette = paletteStanding(client);
        ASSERT_TRUE(palette);
        const QStringList all = paletteTitles(*palette);
        EXPECT_TRUE(palette->findChild<QWidget *>(QStringLiteral("brisomar-search-art")));
        // Before anything is typed the clear button must not exist at all, not merely be hidden.
        EXPECT_FALSE(palette->findChild<QWidget *>(QStringLiteral("brisomar-search-clear-button")));
        QTest::keyClicks(palette->field(), QStringLiteral("cont"));
        ASSERT_EQ(paletteTitles(*palette), QStringList{QStringLiteral("Contacts")});
        QWidget *clear = nullptr;
        // The click is aimed at the middle of the button's rect, so the button must have been laid
        // out to a real size first.
        ASSERT_TRUE(pumpUntil([&] {
            clear = palette->findChild<QWidget *>(QStringLiteral("brisomar-search-clear-button"));
            return clear && clear->isVisible() && !clear->size().isEmpty();
        }));
        EXPECT_EQ(clear->accessibleName(), QStringLiteral("Clear search"));
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        // The full list taken at the start is compared, so the commands must come back in the same
        // order too.
        EXPECT_TRUE(pumpUntil([&] { return palette->field()->text().isEmpty() && paletteTitles(*palette) == all; }));
        QTest::keyClick(palette->field(), Qt::Key_Escape);
        EXPECT_TRUE(pumpUntil([&] { return !shell->palette(); }, 5000));
    });
}

TEST(StartedReachGallery, TheCommandPaletteInEveryLook) {
    struct Look {
        const char *name;
        const char *theme;
        double ratio;
        int text;
        bool rtl;
    };
    const Look looks[] = {{"light", "light", 1, 100, false},
                          {"dark-2x", "dark", 2, 100, false},
                          {"light-150", "light", 1, 150, false},
                          {"dark-rtl", "dark", 1, 100, true}};
    for (const Look &look : looks) {
        const QSize size(1100, 760);
        brisomar::ViewData view;
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // The function holds view by reference, and view dies with this round of the loop. That is
        // why the source is set back to an empty one at the end of each round.
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            // Theme and text size are set on the state before the client is opened, so its first
            // layout already uses them.
            core.state->setTheme(QString::fromUtf8(look.theme));
            core.state->setTextPercent(look.text);
            QWidget *client = paletteClientOpened(core, size);
            ASSERT_TRUE(client);
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            const auto save = [&](const QString &name) {
                // The sheet stands still, every row of its list shown.
                EXPECT_TRUE(pumpUntil(
                    [&] {
                        stelvane::view::Route *sheet = core.client->shell()->palette();
                        auto *palette =
                            client->findChild<brisomar::BrisomarCommandPalette *>(QStringLiteral("shell-command-palette"));
                        if (!sheet || sheet->isAnimating() || !palette)
                            return false;
                        // Every match must have a visible row. With no matches, as in the last
                        // picture, the loop has nothing to check and only the standing sheet
                        // counts.
                        for (int i = 0; i < int(palette->matches().size()); ++i)
                            if (!palette->row(i) || !palette->row(i)->isVisible())
                                return false;
                        return true;
                    },
                    5000));
                // The image has size times ratio pixels: for "dark-2x" 1100 x 760 becomes 2200 x
                // 1520. With the device pixel ratio set to 2 the client still draws itself as 1100
                // x 760.
                QImage shot(size * look.ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(look.ratio);
                // A new QImage holds undefined pixels, so it is cleared before the client is drawn
                // into it.
                shot.fill(Qt::transparent);
                client->render(&shot);
                stelvane::testing::saveShot(shot, name + u'-' + QString::fromLatin1(look.name), client);
            };
            paletteCtrlK(client);
            brisomar::BrisomarCommandPalette *palette = paletteStanding(client);
            ASSERT_TRUE(palette);
            // One step down moves the cursor off the first row, so the picture shows it on a row
            // it was moved to.
            QTest::keyClick(palette->field(), Qt::Key_Down);
            save(QStringLiteral("reach-command-palette"));
            QTest::keyClicks(palette->field(), QStringLiteral("se"));
            save(QStringLiteral("reach-command-palette-typed"));
            // Typing adds to what the field holds: after "se" it reads "se nothing by this name at
            // all", which is meant to match no command.
            QTest::keyClicks(palette->field(), QStringLiteral(" nothing by this name at all"));
            save(QStringLiteral("reach-command-palette-none"));
            QTest::keyClick(palette->field(), Qt::Key_Escape);
            EXPECT_TRUE(pumpUntil([&] { return !core.client->shell()->palette(); }, 5000));
        });
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

} // namespace
} // namespace stelvane::admin
