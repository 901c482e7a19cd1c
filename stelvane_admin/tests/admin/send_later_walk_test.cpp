// Writing now and sending later from a conversation of the started console:
// the send button's menu, "Pick a time…", then "Schedule" on the time page.

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/chat_chrome/schedule_page.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/kit/choices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Looks through the top-level windows for the console's root widget and takes the host from its
// door. Gives null when no root has a door with a host, so the caller has to check.
ClientHost *laterHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// Gives the first match that is visible relative to the client, or null. Hidden pages and sheets
// may still be in the widget tree, so finding a child alone proves nothing. The default name is a
// null string, which findChildren takes as any name.
template <typename T> T *laterShownIn(QWidget *client, const QString &name = {}) {
    for (T *w : client->findChildren<T *>(name))
        if (w->isVisibleTo(client))
            return w;
    return nullptr;
}

// Compares only the start, because the rest of the message depends on the time picked.
bool laterToastStarting(const QString &start) {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *provider : top->findChildren<brisomar::BrisomarToastProvider *>())
            for (const auto &e : provider->entries())
                if (e.message.startsWith(start))
                    return true;
    return false;
}

// Walks the whole way by mouse and keyboard. Each step changes the widgets only after some turns
// of the event loop, so the test pumps until the next target is there before it clicks.
TEST(SendLaterWalk, APickedTimeOnTheTimePageSchedulesTheComposersWords) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.scheduled);
        // A text that came in a minute ago gives the conversation list a row to open.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("dinner?"),
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = laterHost();
        ASSERT_NE(host, nullptr);
        // A QPointer turns null if the window is destroyed, so a later use can't reach a dead
        // widget unnoticed.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(460, 720);
        // Rows are told apart by the key made from the thread's id, not by the words they show.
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
        // The screen alone isn't enough: its sender and its text field must be there too before
        // anything can be typed.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            chat = laterShownIn<quorvel::ThreadScreen>(client);
            return chat && chat->sender() && laterShownIn<QPlainTextEdit>(chat);
        }));
        QPlainTextEdit *field = laterShownIn<QPlainTextEdit>(chat);
        // In a scroll area the viewport is what receives mouse presses, so the click goes there
        // and not to the field itself.
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        QTest::keyClicks(field, QStringLiteral("see you at eight"));

        // The send button's menu gesture opens "Send later".
        brisomar::IconTap *send = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            send = laterShownIn<brisomar::IconTap>(chat, QStringLiteral("composer-send"));
            return send != nullptr;
        }));
        // The event is built by hand with both the local and the global point of the button's
        // centre. sendEvent delivers it before returning, so a local object will do.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, send->rect().center(), send->mapToGlobal(send->rect().center()));
        QApplication::sendEvent(send, &menu);
        brisomar::BrisomarPressable *pick = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *sheet = laterShownIn<quorvel::kit::ChoiceSheet>(client);
            // back() on an empty list would be undefined, so a sheet still without rows counts as
            // not ready.
            if (!sheet || sheet->rows().isEmpty())
                return false;
            // The time picker is expected as the last choice; the label check below catches a
            // change of order.
            pick = sheet->rows().back();
            return pick->isVisibleTo(client);
        })) << "no send-later menu";
        EXPECT_EQ(pick->semanticLabel(), QStringLiteral("Pick a time…"));
        QTest::mouseClick(pick, Qt::LeftButton, {}, pick->rect().center());

        // The time page: its first time is the next whole hour, ahead of now.
        QWidget *confirm = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *page = laterShownIn<quorvel::chat_chrome::ScheduleTimePage>(client);
            confirm = page ? page->findChild<QWidget *>(QStringLiteral("schedule-confirm")) : nullptr;
            // A width above zero means the button has been laid out, so the click at its centre
            // can land on it.
            return confirm && confirm->isVisibleTo(client) && confirm->isEnabled() && confirm->width() > 0;
        })) << "no time page";
        // Its day chips tap lightly on touch.
        auto *page = laterShownIn<quorvel::chat_chrome::ScheduleTimePage>(client);
        ASSERT_TRUE(page);
        // Eight chips, named schedule-day-0 to schedule-day-7, must all exist. The index is
        // printed with a failure to show which one it was.
        for (int i = 0; i < 8; ++i) {
            QWidget *chip = page->findChild<QWidget *>(QStringLiteral("schedule-day-%1").arg(i));
            ASSERT_NE(chip, nullptr) << i;
            EXPECT_EQ(brisomar::hapticMarkAt(chip).kind, std::optional(brisomar::HapticKind::light)) << i;
        }
        // Confirmed without touching a chip, so the time the page itself offers is the one
        // scheduled.
        QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());

        // Exactly one item: a confirm that scheduled twice would fail here as well.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.scheduled->items().size() == 1; }))
            << "the picked time scheduled nothing";
        const quorvel::ScheduledMessage held = core.scheduled->items().first();
        EXPECT_EQ(held.text, QStringLiteral("see you at eight"));
        // Both sides are milliseconds since the epoch.
        EXPECT_GT(held.at, QDateTime::currentMSecsSinceEpoch());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return laterToastStarting(QStringLiteral("Scheduled for ")); }));
        // The words move from the composer to the schedule; if they stayed, they could easily be
        // sent a second time.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return field->toPlainText().isEmpty(); }))
            << "the composer kept the scheduled words";
        EXPECT_FALSE(laterShownIn<quorvel::chat_chrome::ScheduleTimePage>(client));
        // The strip above the composer lists it; its row taps lightly on touch.
        QWidget *listed = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The row's object name ends in the message's id, which ties it to this very item.
            listed = laterShownIn<QWidget>(chat, QStringLiteral("scheduled-") + held.id);
            return listed != nullptr;
        })) << "the strip does not list the scheduled message";
        EXPECT_EQ(brisomar::hapticMarkAt(listed).kind, std::optional(brisomar::HapticKind::light));
        // Cancelled while the strip is still shown, so no message is left waiting when the console
        // ends.
        core.scheduled->cancel(held.id);
        // The window goes before the callback returns, while the core it was opened from is still
        // alive.
        delete client;
    });
}

} // namespace
} // namespace stelvane::admin
