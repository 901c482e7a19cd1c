// A bubble's quote, left to right and right to left: the quoted words show
// inside the quote's ground beside the name.

#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// Each turn of the loop builds its own window, fake network and screen, so nothing laid out for
// one direction carries over to the other. The trace line names the direction in a failure, since
// both turns run the same checks.
TEST(InboxQuote, TheQuotedWordsShowInBothDirections) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        brisomar::testing::Themed ui;
        inbox_screens_testing::ChatFake network;
        InboxChat chat;
        chat.network = QStringLiteral("bluesky");
        chat.id = QStringLiteral("c1");
        chat.title = QStringLiteral("Ann");
        InboxMessage m = inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("on my way"),
                                                            QDateTime::currentDateTime().addSecs(-60), true);
        // The fake holds no message "i0", only m itself, so the words expected below can only come
        // from the quote fields m carries.
        m.replyTo = QStringLiteral("i0");
        m.quoteFrom = QStringLiteral("Ann");
        m.quoteText = QStringLiteral("see you at noon");
        network.chatList = {chat};
        network.messages[chat.id] = {m};
        // The direction goes on the window before the screen is added, because child widgets
        // inherit it and the screen is then built under it.
        ui.window.setLayoutDirection(direction);
        auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{}));
        ui.window.resize(480, 720);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
        InboxText *text = nullptr;
        // A loaded screen may not be laid out yet. The quote is looked up again on each pass until
        // it has a width, as the geometry checks below would mean nothing on an empty rectangle.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            text = screen->findChild<InboxText *>(QStringLiteral("inbox-quote-text"));
            return text && text->isVisible() && text->width() > 0;
        }));
        QWidget *quote = screen->findChild<QWidget *>(QStringLiteral("inbox-quote"));
        ASSERT_NE(quote, nullptr);
        EXPECT_EQ(text->label()->text(), QStringLiteral("see you at noon"));
        EXPECT_TRUE(text->label()->isVisible());
        // Inside the quote, and wide enough for the words' first letters.
        const QRect inQuote(text->mapTo(quote, QPoint(0, 0)), text->size());
        // The text's rectangle is moved into the quote's own coordinates, so the same check serves
        // whichever side the quote stands on.
        EXPECT_TRUE(quote->rect().contains(inQuote)) << inQuote.x() << "," << inQuote.width() << " in " << quote->width();
        const QRect label(text->label()->mapTo(quote, QPoint(0, 0)), text->label()->size());
        // QLabel::text() gives the full words even when the label is squeezed to nothing, so its
        // size is measured too: wider than "see" in its own font, and at least one line high.
        EXPECT_GT(label.width(), text->label()->fontMetrics().horizontalAdvance(QStringLiteral("see")));
        EXPECT_GE(label.height(), text->label()->fontMetrics().height());
        EXPECT_TRUE(quote->rect().intersects(label));
    }
}

} // namespace
} // namespace quorvel::inbox_screens
