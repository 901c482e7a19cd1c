// A group chat's quoted name that is longer than the line cuts with an
// ellipsis inside the quote instead of widening it.

#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// Builds one group chat holding a single message whose quoted name is far too long, then checks
// the quote's text and geometry once in each layout direction, with a new window, network and
// screen per pass.
TEST(InboxFlatQuote, ALongQuotedNameIsCutToTheLine) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        brisomar::testing::Themed ui;
        inbox_screens_testing::ChatFake network;
        InboxChat chat;
        chat.network = QStringLiteral("bluesky");
        chat.id = QStringLiteral("g1");
        chat.title = QStringLiteral("Crew");
        chat.group = true;
        InboxMessage m = inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("on my way"),
                                                            QDateTime::currentDateTime().addSecs(-60), false);
        m.replyTo = QStringLiteral("i0");
        // Eight characters repeated 30 times make 240, and trimming the last space leaves 239, far
        // more than a 480 pixel window can show on one line.
        const QString longName = QStringLiteral("Annabel ").repeated(30).trimmed();
        m.quoteFrom = longName;
        m.quoteText = QStringLiteral("see you at noon");
        network.chatList = {chat};
        network.messages[chat.id] = {m};
        ui.window.setLayoutDirection(direction);
        auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{}));
        ui.window.resize(480, 720);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
        QWidget *quote = nullptr;
        QLabel *name = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            quote = screen->findChild<QWidget *>(QStringLiteral("inbox-quote-m1"));
            if (!quote || !quote->isVisible() || quote->width() <= 0)
                return false;
            // Matched by its start, because the end of the text is what the cut replaces.
            for (QLabel *l : quote->findChildren<QLabel *>())
                if (l->text().startsWith(QStringLiteral("Annabel")))
                    name = l;
            return name != nullptr;
        }));
        // The result is ignored on purpose: on a timeout the expectation below fails and prints
        // the length of the text. 0x2026 is the single ellipsis character, not three dots.
        stelvane::testing::pumpUntil([&] { return name->text().endsWith(QChar(0x2026)); });
        EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().size();
        EXPECT_LE(quote->width(), screen->width());
        // The label's corner is mapped into the quote's coordinates, so a name spilling past
        // either side fails, including a negative x in the right to left pass.
        const QRect inQuote(name->mapTo(quote, QPoint(0, 0)), name->size());
        EXPECT_TRUE(quote->rect().contains(inQuote));
    }
}

} // namespace
} // namespace quorvel::inbox_screens
