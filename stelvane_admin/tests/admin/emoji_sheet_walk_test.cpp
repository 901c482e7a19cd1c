// The emoji sheet of a conversation in the started console: its cells draw
// the emoji at 1.6 rem, a touch on one gives the light tap, and a pick plays
// the selection tick and lands in the composer.

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::admin {
namespace {

// Walks a started console from an incoming message to the emoji tools of its conversation, using
// mouse and key events as a user would. This helper finds the host through the door on the
// "admin-root" widget, and gives null when no top-level window has one. Each test then puts in a
// text from @ann, opens a client window, clicks the row whose key matches the thread and waits for
// the thread's screen. From there one test picks an emoji, one types a shortcode and one uses the
// sheet's tabs. The order matters, since every step waits for widgets that the step before brings
// up.
ClientHost *emojiWalkHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// Gives the first match that is not hidden within its own window, or null. isVisibleTo asks about
// the chain of parents up to that window, so the answer does not depend on the window itself being
// on screen. Without a name, a T of any name will do.
template <typename T> T *emojiWalkShown(QWidget *in, const QString &name = {}) {
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisibleTo(in->window()))
            return w;
    return nullptr;
}

TEST(EmojiSheetWalk, ACellDrawsAtItsSizeTapsAndAPickTicksIntoTheComposer) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The text comes first because it gives the list a conversation to show; it is dated
        // 60,000 ms, one minute, before now.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"),
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = emojiWalkHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        // Rows are matched by this key, built from the thread's number, and not by their place in
        // the list or their words.
        const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
        quorvel::conversation_list::ConversationRowView *row = nullptr;
        // The list may fill after the window opens, so the rows are looked up afresh on every poll
        // until the right one shows.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == key && r->isVisibleTo(client))
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        QPointer<quorvel::ThreadScreen> chat;
        brisomar::IconTap *button = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            chat = emojiWalkShown<quorvel::ThreadScreen>(client);
            // Looked for inside the thread's screen, so a button of the same name elsewhere in the
            // window cannot be taken for it.
            button = chat ? emojiWalkShown<brisomar::IconTap>(chat, QStringLiteral("composer-emoji")) : nullptr;
            return button != nullptr;
        }));
        QPlainTextEdit *field = emojiWalkShown<QPlainTextEdit>(chat);
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

        quorvel::chat_chrome::EmojiSheet *sheet = nullptr;
        QWidget *cells = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            sheet = emojiWalkShown<quorvel::chat_chrome::EmojiSheet>(client);
            // The sheet can be shown before its table has loaded. Looking for cells waits until
            // loading is over and the grid has a widget to search.
            if (!sheet || sheet->content().loading || !sheet->grid()->widget())
                return false;
            cells = emojiWalkShown<QWidget>(sheet->grid()->widget(), QStringLiteral("emoji-cells"));
            // A width above 0 means the cells have been laid out, which the click at a fixed point
            // further down relies on.
            return cells && cells->width() > 0;
        })) << "no emoji sheet with its table";

        // The emoji at 1.6 rem, whatever the text size.
        const double rem = brisomar::BrisomarTheme::maybeOf(sheet)->lenOf(QStringLiteral("1rem"));
        // Worked out from the theme's own rem, so the check holds at other text sizes: with a rem
        // of 16 px, 1.6 times 16 is 25.6, which rounds to 26.
        EXPECT_EQ(cells->font().pixelSize(), int(std::lround(1.6 * rem)));
        // A touch on a cell gives the light tap.
        const brisomar::HapticMark mark = brisomar::hapticMarkAt(cells);
        EXPECT_TRUE(mark.found && mark.kind == brisomar::HapticKind::light);

        // Emptied just before the pick, so that whatever the clicks on the row and the button
        // played is not counted.
        brisomar::hapticRecorder().clear();
        // The cells are clicked as one widget, so the point decides which emoji is picked; (6, 6)
        // lies just inside the top left corner.
        QTest::mouseClick(cells, Qt::LeftButton, {}, QPoint(6, 6));
        int ticks = 0;
        // Only selection ticks are counted. Other signals played by the same click, such as a
        // light tap, do not upset the result, but a second tick does.
        for (const auto &p : brisomar::hapticRecorder().played())
            ticks += p.signal == brisomar::HapticSignal::selectionClick ? 1 : 0;
        EXPECT_EQ(ticks, 1) << "a pick plays the selection tick";
        // Any text will do here: the test does not tie itself to which emoji stands first in the
        // table.
        EXPECT_FALSE(field->toPlainText().isEmpty()) << "the pick reached the composer";
        EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open after a pick";
        // Deleted last, while the core is still there; the plain pointers to the sheet, cells and
        // field must not be used after this.
        delete client;
    });
}

// Typing ":gr" in a conversation's composer offers emoji in the panel above
// it: each offered row is a node of its own, named and keyed for its
// shortcode, that taps lightly on touch and never takes the focus.
TEST(EmojiSheetWalk, ShortcodeSuggestionsAreRowsNamedForTheirEmoji) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"),
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = emojiWalkHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
        quorvel::conversation_list::ConversationRowView *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == key && r->isVisibleTo(client))
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        QPointer<quorvel::ThreadScreen> chat;
        QPlainTextEdit *field = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            chat = emojiWalkShown<quorvel::ThreadScreen>(client);
            field = chat ? emojiWalkShown<QPlainTextEdit>(chat) : nullptr;
            return field != nullptr;
        }));
        // A QPlainTextEdit is a scroll area and takes its mouse events on the viewport, so the
        // click that gives it the focus goes there.
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        // The word and space in front put the shortcode in the middle of a text, so it must be
        // recognised away from the field's start as well.
        QTest::keyClicks(field, QStringLiteral("so :gr"));
        quorvel::chat_chrome::EmojiSuggestions *panel = nullptr;
        quorvel::chat_chrome::EmojiShortcodeSuggester *suggester = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            panel = emojiWalkShown<quorvel::chat_chrome::EmojiSuggestions>(chat);
            suggester = chat->findChild<quorvel::chat_chrome::EmojiShortcodeSuggester *>();
            // Waiting for a list that is not empty also makes sure the loop below checks at least
            // one row.
            return panel && suggester && !suggester->found().isEmpty();
        })) << "no suggestions for :gr";
        const QList<quorvel::ShortcodeMatch> found = suggester->found();
        for (const quorvel::ShortcodeMatch &m : found) {
            SCOPED_TRACE(m.shortcode.toStdString());
            // Every match must have its row, found by shortcode: "grinning" would be looked up as
            // "emoji-suggestion-grinning".
            auto *line = panel->findChild<QWidget *>(QStringLiteral("emoji-suggestion-") + m.shortcode);
            ASSERT_NE(line, nullptr);
            // The spoken name is the emoji's name, then the shortcode between colons: an entry
            // "grinning face" with shortcode "grinning" must read "grinning face, :grinning:".
            EXPECT_EQ(line->accessibleName().toStdString(),
                      (m.entry.name + QStringLiteral(", :") + m.shortcode + u':').toStdString());
            // Compared as an optional, so a row without a haptic mark fails here too.
            EXPECT_EQ(brisomar::hapticMarkAt(line).kind, std::optional(brisomar::HapticKind::light));
            EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
        }
        // Asks the window for its own focus widget, which Qt keeps even when the window is not the
        // active one.
        EXPECT_EQ(client->focusWidget(), field) << "the focus stays in the field";
        delete client;
    });
}

// The sheet's tabs: after a pick the "Recent" tab leads with the icon set's
// clock, and a tap on a category's tab brings its heading to the top of the
// grid.
TEST(EmojiSheetWalk, TheRecentTabWearsTheClockAndATabBringsItsHeadingToTheTop) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"),
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = emojiWalkHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
        quorvel::conversation_list::ConversationRowView *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == key && r->isVisibleTo(client))
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        QPointer<quorvel::ThreadScreen> chat;
        brisomar::IconTap *button = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            chat = emojiWalkShown<quorvel::ThreadScreen>(client);
            button = chat ? emojiWalkShown<brisomar::IconTap>(chat, QStringLiteral("composer-emoji")) : nullptr;
            return button != nullptr;
        }));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        quorvel::chat_chrome::EmojiSheet *sheet = nullptr;
        QWidget *cells = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            sheet = emojiWalkShown<quorvel::chat_chrome::EmojiSheet>(client);
            if (!sheet || sheet->content().loading || !sheet->grid()->widget())
                return false;
            cells = emojiWalkShown<QWidget>(sheet->grid()->widget(), QStringLiteral("emoji-cells"));
            return cells && cells->width() > 0;
        }));
        // This pick is what the Recent tab needs: the wait below expects the tab to show once an
        // emoji has been used.
        QTest::mouseClick(cells, Qt::LeftButton, {}, QPoint(6, 6));
        QWidget *recent = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The name is "emoji-tab-" followed by the tab's number, so the double dash is the
            // number -1, which stands for Recent.
            recent = emojiWalkShown<QWidget>(sheet, QStringLiteral("emoji-tab--1"));
            return recent != nullptr;
        })) << "no Recent tab after a pick";
        auto *clock = recent->findChild<brisomar::AppIcon *>();
        // Checks the icon by name and its size hint of 18 by 18, so a tab that draws its sign some
        // other way fails.
        EXPECT_TRUE(clock && clock->icon().nameText() == u"clock" && clock->sizeHint() == QSize(18, 18))
            << "the Recent tab draws a clock of its own";

        QWidget *animals = emojiWalkShown<QWidget>(sheet, QStringLiteral("emoji-tab-3"));
        ASSERT_NE(animals, nullptr);
        QTest::mouseClick(animals, Qt::LeftButton, {}, animals->rect().center());
        QWidget *heading = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            heading = sheet->grid()->widget()->findChild<QWidget *>(QStringLiteral("emoji-heading-3"));
            // Measured against the viewport, so scrolling changes it: a heading 900 px down the
            // content stands at y 900 before any scrolling and at 0 once the grid has scrolled by
            // 900. Exactly 0 is wanted; a heading merely in view does not pass.
            return heading && heading->mapTo(sheet->grid()->viewport(), QPoint(0, 0)).y() == 0;
        })) << "the heading stands at "
            << (heading ? heading->mapTo(sheet->grid()->viewport(), QPoint(0, 0)).y() : -1);
        delete client;
    });
}

} // namespace
} // namespace stelvane::admin
