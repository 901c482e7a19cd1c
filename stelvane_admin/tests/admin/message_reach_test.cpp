// What a conversation's message carries, reached as the user reaches it on
// the started console: the client window opened, the conversation picked
// from the list, the pointer on the message.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_selection.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/chat_chrome/reaction_widgets.h"
#include "quorvel_messaging/chat_chrome/who_card.h"
#include "quorvel_messaging/conversation/bubbles/bubble_row.h"
#include "quorvel_messaging/conversation_list/conversation_row.h"
#include "quorvel_messaging/conversation_list/list_entry.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace stelvane::admin {
namespace {

namespace bubbles = quorvel::conversation::bubbles;
namespace cc = quorvel::chat_chrome;

// The client host of the started console's window.
ClientHost *messageReachHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// The shown bubble of the message with these words in the window.
bubbles::BubbleRow *bubbleOf(QWidget *window, const QString &words) {
    for (auto *row : window->findChildren<bubbles::BubbleRow *>())
        if (row->input().message.body == words && row->isVisibleTo(window) && row->width() > 0)
            return row;
    return nullptr;
}

// Opens the conversation with this thread from the client's list, as a click does.
bool openFromList(QWidget *client, qint64 thread) {
    const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
    quorvel::conversation_list::ConversationRowView *row = nullptr;
    const bool listed = stelvane::testing::pumpUntil([&] {
        for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
            if (r->props().key == key && r->isVisibleTo(client))
                row = r;
        return row != nullptr;
    });
    if (!listed)
        return false;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    return true;
}

void enterWith(QWidget *w) {
    const QPointF at(w->rect().center());
    QEnterEvent enter(at, at, QPointF(w->mapToGlobal(w->rect().center())));
    QApplication::sendEvent(w, &enter);
}

// The card has no meta-object of its own: found by its name.
cc::WhoCard *shownWhoCard(QWidget *window) {
    for (auto *w : window->findChildren<QWidget *>(QStringLiteral("reaction-who")))
        if (auto *card = dynamic_cast<cc::WhoCard *>(w); card && card->isVisible())
            return card;
    return nullptr;
}

// A friend's reaction to a message comes in as their sentence: on the
// console it shows as a sticker on the message's bubble, the pointer resting
// on it shows who reacted, and pressing it lists the reactions.
TEST(MessageReach, AFriendsReactionIsAStickerWithWhoReactedOnTheStartedConsole) {
    const stelvane::testing::ShotException tabFrames(stelvane::testing::ShotRule::unseenEdge,
        "the composer stands in the update and feedback tabs' frames, which the check takes for its box", 7);
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("hello there");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
        quorvel::Message target;
        target.body = said;
        for (const auto &[emoji, at, mid] : {std::tuple{"❤️", 2000, "m-2"}, std::tuple{"👍", 3000, "m-3"}})
            stelvane::testing::waitFor(core.phone->netTextIn(
                QStringLiteral("@ann"), quorvel::reactionText(QString::fromUtf8(emoji), target, false), at, mid));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        bubbles::BubbleRow *bubble = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (bubble = bubbleOf(client, said)) != nullptr; }));

        // Two emoji of one person each: two stickers, no badge, on the
        // bubble's lower edge; the row reads them out.
        QList<cc::ReactionSticker *> stickers;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            stickers = bubble->findChildren<cc::ReactionSticker *>();
            return stickers.size() == 2 && stickers[0]->isVisibleTo(client) && stickers[0]->width() > 0;
        }));
        EXPECT_EQ(stickers[0]->sticker(), (cc::ChosenSticker{QStringLiteral("❤️"), 1}));
        EXPECT_EQ(stickers[1]->sticker(), (cc::ChosenSticker{QStringLiteral("👍"), 1}));
        EXPECT_EQ(bubble->reactionsText(), QStringLiteral("2 reactions: ❤️ 👍"));
        const QRect box = bubble->bubbleRect();
        for (cc::ReactionSticker *s : stickers)
            EXPECT_GT(s->geometry().center().y(), box.bottom() - s->height()) << "hangs from the lower edge";

        // The pointer resting on a sticker brings the card of who reacted,
        // with every emoji of the message; leaving takes it away.
        enterWith(stickers[1]);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownWhoCard(client) != nullptr; }));
        const std::vector<cc::WhoEntry> entries = shownWhoCard(client)->entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].emoji, QStringLiteral("❤️"));
        EXPECT_EQ(entries[0].names, QStringList{QStringLiteral("@ann")});
        EXPECT_EQ(entries[1].names, QStringList{QStringLiteral("@ann")});
        reach::pictures(client, *core.state, reach::looks(),
                               QStringLiteral("conversation-reaction-stickers"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(stickers[1], &leave);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownWhoCard(client) == nullptr; }));

        // Pressed, a sticker lists who reacted with what.
        stickers = bubbleOf(client, said)->findChildren<cc::ReactionSticker *>();
        ASSERT_FALSE(stickers.isEmpty());
        QTest::mouseClick(stickers[0], Qt::LeftButton, {}, stickers[0]->rect().center());
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *s : top->findChildren<quorvel::kit::ChoiceSheet *>())
                    if (s->isVisible())
                        sheet = s;
            return sheet != nullptr;
        }));
        QStringList rows;
        for (auto *row : sheet->rows())
            rows << row->semanticLabel();
        EXPECT_EQ(rows.size(), 2) << rows.join(u'|').toStdString();
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A field of the started console: words selected, its context menu is the
// design system's selection toolbar (not the line edit's own menu), and a
// touch shows the selection's handles.
TEST(MessageReach, AFieldsSelectionShowsTheToolbarAndHandlesOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        brisomar::BrisomarFieldCore *field = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *f : client->findChildren<brisomar::BrisomarFieldCore *>())
                if (f->isVisibleTo(client) && f->width() > 0 && !f->isDisabled())
                    field = f;
            return field != nullptr;
        }));
        QLineEdit *edit = field->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClicks(edit, QStringLiteral("green tea"));
        edit->selectAll();
        const auto shownBar = [&]() -> brisomar::BrisomarTextSelectionToolbar * {
            for (auto *b : client->findChildren<brisomar::BrisomarTextSelectionToolbar *>())
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        QContextMenuEvent menu(QContextMenuEvent::Mouse, edit->rect().center(), edit->mapToGlobal(edit->rect().center()));
        QApplication::sendEvent(edit, &menu);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownBar() != nullptr; }));
        QStringList labels;
        for (const auto &e : shownBar()->entries())
            labels << e.label;
        EXPECT_TRUE(labels.contains(QStringLiteral("Cut")) && labels.contains(QStringLiteral("Copy")))
            << labels.join(u'|').toStdString();
        EXPECT_TRUE(client->findChildren<QMenu *>().isEmpty());
        reach::pictures(client, *core.state, reach::looks(),
                               QStringLiteral("field-selection-toolbar"));
        // A press elsewhere puts it away; "Copy" copies.
        const auto copy = std::find_if(shownBar()->entries().begin(), shownBar()->entries().end(),
                                       [](const auto &e) { return e.label == QStringLiteral("Copy"); });
        ASSERT_NE(copy, shownBar()->entries().end());
        copy->run();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("green tea"));

        const QPointF at(edit->rect().center());
        QMouseEvent touch(QEvent::MouseButtonPress, at, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, Qt::MouseEventSynthesizedBySystem, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(edit, &touch);
        QMouseEvent lift(QEvent::MouseButtonRelease, at, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier, Qt::MouseEventSynthesizedBySystem, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(edit, &lift);
        edit->setSelection(0, 5);
        ASSERT_TRUE(field->showsHandles());
        ASSERT_EQ(field->handles().size(), 2);
        EXPECT_EQ(field->handles()[0]->objectName(), QStringLiteral("brisomar-handle-left"));
        EXPECT_TRUE(field->handles()[0]->isVisible());
        reach::pictures(client, *core.state, {reach::looks()[1], reach::looks()[3]},
                               QStringLiteral("field-selection-handles"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

} // namespace
} // namespace stelvane::admin
