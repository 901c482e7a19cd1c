// What a conversation's message carries, reached as the user reaches it on
// the started console: the client window opened, the conversation picked
// from the list, the pointer on the message.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "quorvel_screens/plugins/cards/embed_card.h"
#include "quorvel_screens/looks/custom_css.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/words.h"

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_selection.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/chat_chrome/who_card.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/effects/bubble_entrance.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "stelvane_view/chat_list_view.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/recordings/video_bubble.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_messaging/spaces/card_media.h"
#include "stelvane_voice/video/video_engine.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "quorvel_screens/analytics/usage.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/recordings/video_controls.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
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

#include <cmath>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace stelvane::admin {
namespace {

namespace bubbles = quorvel::conversation::bubbles;
namespace cc = quorvel::chat_chrome;

// The client host of the started console's window.
ClientHost *messageReachHost() {
    // The console's window is not handed to the test, so it is searched for: the top-level widget
    // that has a descendant named "admin-root" leads to the door, and the door to the host. A root
    // without a door, or a door whose host is not set, is passed over and the search goes on with
    // the next window.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    // Null when no window has such a root with a host behind it. Callers assert on the result
    // before they use it, as the next thing they do is open the client through it.
    return nullptr;
}

// The shown bubble of the message with these words in the window.
bubbles::BubbleRow *bubbleOf(QWidget *window, const QString &words) {
    // The comparison is on the whole body, so "hi" does not find "hi from ann".
    // isVisibleTo(window) asks about the widgets between the row and the window, and the width
    // test leaves out rows that have had no layout yet. The first match in the object tree wins,
    // so a test that needs one particular bubble must give its message words of its own.
    for (auto *row : window->findChildren<bubbles::BubbleRow *>())
        if (row->input().message.body == words && row->isVisibleTo(window) && row->width() > 0)
            return row;
    // Null also means "not yet": rows are made some time after a chat opens, so callers ask again
    // inside pumpUntil. Rows may also be built anew later, which is why tests look a bubble up
    // again instead of keeping the pointer over a long stretch.
    return nullptr;
}

// Opens the conversation with this thread from the client's list, as a click does.
bool openFromList(QWidget *client, qint64 thread) {
    // The row is found by the key made from the thread number, not by the name or the preview it
    // shows, so the search holds whatever the messages in the chat say.
    const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
    quorvel::conversation_list::ConversationRowView *row = nullptr;
    // The list may fill in after the window opens, so the rows are collected afresh on each turn.
    // The lambda leaves its find in row; once the wait has succeeded, row is set, and the click
    // below relies on that.
    const bool listed = stelvane::testing::pumpUntil([&] {
        for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
            if (r->props().key == key && r->isVisibleTo(client))
                row = r;
        return row != nullptr;
    });
    // A wait that ran out is given back as false instead of failing here: a fatal gtest assertion
    // needs a function that returns void. The caller wraps the call in ASSERT_TRUE and stops
    // there.
    if (!listed)
        return false;
    // The point is in the row's own coordinates, near its top left. QTest delivers the press and
    // the release before it returns, but the chat may be built after that, so a true result means
    // "clicked", and callers still have to wait for the bubble they want.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    return true;
}

// Acts out a pointer coming to rest on the widget without moving the real one. The first two
// positions are the widget's centre in its own coordinates, the third is the same point on the
// screen. sendEvent delivers at once, so an event on the stack is enough.
void enterWith(QWidget *w) {
    const QPointF at(w->rect().center());
    QEnterEvent enter(at, at, QPointF(w->mapToGlobal(w->rect().center())));
    QApplication::sendEvent(w, &enter);
}

// The card has no meta-object of its own: found by its name.
cc::WhoCard *shownWhoCard(QWidget *window) {
    // A template search by type needs Q_OBJECT in the class, hence the search for plain widgets by
    // name and the dynamic_cast after it. isVisible() is stricter than isVisibleTo(): it also
    // demands that the window itself is on show, so a card that was built but is hidden does not
    // count.
    for (auto *w : window->findChildren<QWidget *>(QStringLiteral("reaction-who")))
        if (auto *card = dynamic_cast<cc::WhoCard *>(w); card && card->isVisible())
            return card;
    // Tests read this null both ways: before the hover as "not here yet", and after the pointer
    // has left as "gone".
    return nullptr;
}

// A friend's reaction to a message comes in as their sentence: on the
// console it shows as a sticker on the message's bubble, the pointer resting
// on it shows who reacted, and pressing it lists the reactions.
// A message snoozed in a chat wakes while the chat is closed: opened from
// the list, the chat brings that message into view, once.
TEST(MessageReach, AMessageBackFromSnoozeIsShownWhenItsChatOpensOnTheStartedConsole) {
    // Declared outside the call so that it outlives the console: the folder is deleted with
    // everything in it when this object goes, and the console keeps its files in the "admin"
    // folder below it.
    QTemporaryDir dir;
    // The body runs inside the console's start-up helper, in a lambda that returns void. An ASSERT
    // that fails in it leaves the lambda, not the TEST, so the lines after it, the closing of the
    // window included, are skipped.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i <= 40; ++i)
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("line %1").arg(i),
                                                             now - 900'000 + i * 1000, QStringLiteral("s-%1").arg(i)));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        const QString key = stelvane::testing::waitFor(core.phone->messages(thread)).last().key(); // the oldest
        ASSERT_TRUE(core.snoozed);
        // The snooze store knows the chat by this text made from the thread number. Snoozing,
        // counting the reminders and taking the pending show must use the same text, or they would
        // speak of different chats.
        const QString chat = quorvel::Snoozed::text(thread);
        // The wake time lies one second in the past, so the snooze is due the moment it is made
        // and the test need not wait for a clock. The client window has not been opened yet, which
        // is the case under test: the message wakes while its chat is closed.
        core.snoozed->snoozeMessage(chat, key, QDateTime::fromMSecsSinceEpoch(now - 1000), QStringLiteral("@ann"),
                                    QStringLiteral("line 0"));
        core.snoozed->wakeDue(); // what the watch does when the time comes
        // Shows that the waking really left something for this chat. Without this check, a failure
        // further down could as well mean that the snooze had not come due.
        ASSERT_EQ(core.snoozed->remindersIn(chat).size(), 1);
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        // A QPointer turns null by itself if the window is destroyed under the test, where a plain
        // pointer would dangle. The delete at the end is then harmless too, as deleting null does
        // nothing.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        // A fixed size makes the layout, and so what is in view and where things stand, the same
        // from one run to the next.
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        quorvel::ThreadScreen *screen = nullptr;
        // The thread screen is made some time after the click, so it is looked up on each turn.
        // shownKey() names the message the screen has brought into view; the wait ends when that
        // is the key of the oldest line.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = client->findChild<quorvel::ThreadScreen *>();
            return screen && screen->state().shownKey() == key;
        })) << "the snoozed message was not brought into view";
        // Opening the chat has already taken the pending show, so asking for it now finds none.
        // Were it still there, the next opening would go to the same message again.
        EXPECT_FALSE(core.snoozed->takeShow(chat)) << "shown once";
        // The window is deleted while the core it shows still stands. Objects that asked for
        // deleteLater() on the way out wait for an event loop; sending the posted DeferredDelete
        // events with a null receiver destroys them here, before the lambda returns and the
        // console is taken down. The other tests end in the same way for the same reason.
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Follows two reactions from the sentences they arrive as to the places where they surface: the
// stickers on the bubble, the line that is read out, the card shown on hover and the sheet opened
// by a press. The hover steps come before the press, since the sheet would lie over the chat.
TEST(MessageReach, AFriendsReactionIsAStickerWithWhoReactedOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("hello there");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
        // The sentence is built from a message that has its body filled in and nothing else, no
        // key and no id. What ties the reaction to "hello there" when it arrives can therefore
        // only be those words, in the chat with the same person.
        quorvel::Message target;
        target.body = said;
        // The heart is given time 2000 and the thumb 3000, both after the message at 1000. The
        // stickers, the spoken line and the card are later expected in this same order, heart
        // first.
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
        // The assignment inside the condition keeps the found bubble for the lines below, while
        // the comparison with null tells the wait whether to go on.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (bubble = bubbleOf(client, said)) != nullptr; }));

        // Two emoji of one person each: two stickers, no badge, on the
        // bubble's lower edge; the row reads them out.
        QList<cc::ReactionSticker *> stickers;
        // The reactions may be put on the bubble after it is first shown, so its stickers are
        // collected again on each turn. The size is tested first: with fewer than two stickers the
        // lambda stops there and stickers[0] is not touched on an empty list.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            stickers = bubble->findChildren<cc::ReactionSticker *>();
            return stickers.size() == 2 && stickers[0]->isVisibleTo(client) && stickers[0]->width() > 0;
        }));
        EXPECT_EQ(stickers[0]->sticker(), (cc::ChosenSticker{QStringLiteral("❤️"), 1}));
        EXPECT_EQ(stickers[1]->sticker(), (cc::ChosenSticker{QStringLiteral("👍"), 1}));
        EXPECT_EQ(bubble->reactionsText(), QStringLiteral("2 reactions: ❤️ 👍"));
        // The centre of a sticker may lie at most one sticker's height above the bubble's bottom
        // edge. With a bottom edge at 100 and a sticker 24 high, the centre has to be lower than
        // 76; a sticker placed at the middle of a tall bubble would fail.
        const QRect box = bubble->bubbleRect();
        for (cc::ReactionSticker *s : stickers)
            EXPECT_GT(s->geometry().center().y(), box.bottom() - s->height()) << "hangs from the lower edge";
        // A touch on a sticker gives the light tap.
        for (cc::ReactionSticker *s : stickers)
            EXPECT_EQ(brisomar::hapticMarkAt(s).kind, std::optional(brisomar::HapticKind::light));

        // The pointer resting on a sticker brings the card of who reacted,
        // with every emoji of the message; leaving takes it away.
        enterWith(stickers[1]);
        // The hover is sent to the second sticker, yet the card must list the heart as well. That
        // is what tells a card about the message from a card about the one sticker under the
        // pointer.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownWhoCard(client) != nullptr; }));
        // Taken into a vector of the test's own, so the checks below do not depend on the card
        // staying on show between them.
        const std::vector<cc::WhoEntry> entries = shownWhoCard(client)->entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].emoji, QStringLiteral("❤️"));
        EXPECT_EQ(entries[0].names, QStringList{QStringLiteral("@ann")});
        EXPECT_EQ(entries[1].names, QStringList{QStringLiteral("@ann")});
        // The card stands over the sticker and follows it when the chat
        // moves it: turned right to left, the bubble goes to the other side.
        const auto cardOverSticker = [&] {
            // The card is looked up at each call and not captured, because it may have been
            // replaced or taken away when the layout turned. With no card, or a card without a
            // parent, the answer is false and the wait around it goes on.
            cc::WhoCard *card = shownWhoCard(client);
            QWidget *over = card ? card->parentWidget() : nullptr;
            if (!over)
                return false;
            // The middle of the sticker's top edge is carried into the coordinates of the card's
            // parent, as the card's geometry is given in those. mapTo requires that parent to be
            // an ancestor of the sticker.
            const QPoint top = stickers[1]->mapTo(over, QPoint(stickers[1]->width() / 2, 0));
            // Two pixels of play allow for rounding when a width is halved. With the sticker's
            // middle at x 215, the card's centre may lie from 213 to 217, and its bottom edge has
            // to be strictly above the sticker's top.
            return std::abs(card->geometry().center().x() - top.x()) <= 2 && card->geometry().bottom() < top.y();
        };
        EXPECT_TRUE(cardOverSticker());
        client->setLayoutDirection(Qt::RightToLeft);
        EXPECT_TRUE(stelvane::testing::pumpUntil(cardOverSticker)) << "the card stayed where the sticker was";
        // Turned back so that the card is seen to follow in both directions, and so that the
        // pictures below are taken in the usual left-to-right layout.
        client->setLayoutDirection(Qt::LeftToRight);
        EXPECT_TRUE(stelvane::testing::pumpUntil(cardOverSticker));
        reach::pictures(client, *core.state, reach::looks(),
                               QStringLiteral("conversation-reaction-stickers"));
        // No real pointer was ever there, so nothing would tell the sticker that it has gone; the
        // Leave event is made by hand as the counterpart of the enter event above.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(stickers[1], &leave);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownWhoCard(client) == nullptr; }));

        // Pressed, a sticker lists who reacted with what.
        stickers = bubbleOf(client, said)->findChildren<cc::ReactionSticker *>();
        // The stickers have just been looked up again from the bubble: the pictures are taken in
        // several looks, and a change of look can build the rows anew, which takes the earlier
        // sticker widgets with it.
        ASSERT_FALSE(stickers.isEmpty());
        QTest::mouseClick(stickers[0], Qt::LeftButton, {}, stickers[0]->rect().center());
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        // The sheet may belong to another top-level widget than the client window, so each of them
        // is searched. The visibility test keeps a sheet that exists but is not on show from
        // counting.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *s : top->findChildren<quorvel::kit::ChoiceSheet *>())
                    if (s->isVisible())
                        sheet = s;
            return sheet != nullptr;
        }));
        // One row for each pair of person and emoji: Ann reacted twice, so two rows, although she
        // is one person. The labels are joined only to make a failure readable.
        QStringList rows;
        for (auto *row : sheet->rows())
            rows << row->semanticLabel();
        EXPECT_EQ(rows.size(), 2) << rows.join(u'|').toStdString();
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The ground a bubble is painted in, just inside its start edge.
QColor paintedGround(bubbles::BubbleRow *bubble) {
    // bubbleRect() is in the coordinates of the row, which can be wider than the bubble itself, so
    // the sample has to start from this box and not from the row's own edge.
    const QRect box = bubble->bubbleRect();
    const QImage shot = bubble->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    // The box is in logical pixels and the grabbed image in device pixels, hence the factor. At a
    // ratio of 2, a box that starts at 100 is sampled at pixel column 210. Half the height keeps
    // the sample away from the rounded corners, and 5 pixels from the edge keeps it off the
    // outline.
    return shot.pixelColor(int((box.left() + 5) * dpr), int(box.center().y() * dpr));
}

// The user's own bubbles wear the colour chosen for every chat, or the
// one chosen for this chat, which comes first.
TEST(MessageReach, OwnBubblesWearTheChatsChosenColourOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi from ann"),
                                                         now - 60'000, QStringLiteral("c-1")));
        // Two messages, but only this outgoing one is sampled: the chosen colour belongs to the
        // user's own bubbles. The one from Ann makes the chat an ordinary two-sided one.
        stelvane::testing::waitFor(core.phone->netTextOut(QStringLiteral("@ann"), QStringLiteral("hi from me"),
                                                          now - 30'000, QStringLiteral("c-2"), QStringLiteral("delivered")));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        // A case holds the colour name chosen for all chats, the one chosen for this chat, and the
        // ground expected on the screen as red, green and blue without an alpha byte.
        struct Case {
            const char *every;
            const char *own;
            QRgb ground;
        };
        // In the first case the chat has no colour of its own and red shows. The second leaves red
        // in place and adds green for the chat, so finding green proves that the chat's own choice
        // comes first, and not merely that the last value set wins.
        const Case cases[] = {{"red", "", 0xDD3A30}, {"red", "green", 0x2A9D4B}};
        for (const Case &c : cases) {
            core.state->setBubble(QString::fromLatin1(c.every));
            // The chat's own choice is stored under a key with the thread number in it: for thread
            // 3 that is "bubble_3". A key with another number would leave this chat in the colour
            // for all chats.
            core.state->set(QStringLiteral("bubble_%1").arg(thread), QString::fromLatin1(c.own));
            QColor got;
            // A new colour may build the rows again, so the bubble is looked up on every turn. got
            // lives outside the lambda so that a failure can name the last colour seen; it is made
            // invalid when there is no bubble, which keeps an old sample from passing.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                bubbles::BubbleRow *mine = bubbleOf(client, QStringLiteral("hi from me"));
                got = mine ? paintedGround(mine) : QColor();
                // rgb() sets the top byte to the alpha value, so an opaque red reads 0xFFDD3A30.
                // The mask leaves 0xDD3A30, which is the form the cases are written in.
                return got.isValid() && (got.rgb() & 0xFFFFFF) == c.ground;
            })) << c.every << "/" << c.own << ": " << got.name().toStdString();
        }
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-own-bubble-colour"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The words a chat paints itself come from the app's word table: a message
// that came without its content, and the time of a message scheduled in
// the chat, with its name put in after the look-up.
TEST(MessageReach, AChatsPaintedWordsComeFromTheWordTableOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The scheduled store is reached through a pointer further down, so its absence has to
        // stop the test here.
        ASSERT_TRUE(core.scheduled);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi from ann"),
                                                         now - 60'000, QStringLiteral("w-1")));
        // A message with an empty body stands for one that came without its content. It is later
        // found by that same empty body, so no other message in this chat may be empty.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QString(), now - 30'000,
                                                         QStringLiteral("w-2")));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        // Static, because the translator below is a lambda without captures, which can use a
        // static but not an ordinary local. The entry for a scheduled message keeps its {label}
        // mark on both sides: the table is asked with the mark still in the sentence, and the time
        // is filled in afterwards.
        static const QHash<QString, QString> german{
            {QStringLiteral("Attachment"), QStringLiteral("Anhang")},
            {QStringLiteral("Today"), QStringLiteral("Heute")},
            {QStringLiteral("Tomorrow"), QStringLiteral("Morgen")},
            {QStringLiteral("Scheduled for {label}"), QStringLiteral("Geplant für {label}")},
        };
        // The translator is set for the whole process, so it is tied to an object: when the lambda
        // is left, even through a failed ASSERT, the destructor takes it out again and the next
        // test reads English. It stands before the window is opened so that the first painting
        // already uses it.
        struct Table {
            // value(text, text) hands back the text itself when the table has no entry, so the
            // words not listed above stay in English and do not turn empty.
            Table() { stelvane::words::setTranslator([](const QString &text) { return german.value(text, text); }); }
            ~Table() { stelvane::words::setTranslator({}); }
        } table;
        // One hour ahead keeps the message waiting for the length of the test. The hour may cross
        // midnight: at 23:30 it falls on the next day, which is why both "Heute" and "Morgen" are
        // in the table and both are accepted below.
        core.scheduled->add(quorvel::ScheduleTarget{QStringLiteral("text"), QStringLiteral("@ann"), QStringLiteral("@ann")},
                            QStringLiteral("see you soon"), QDateTime::currentDateTime().addSecs(3600));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        QStringList pills;
        // The bubble can stand before its pill has words, so the wait is for a list that is not
        // empty. pills keeps the last answer for the comparison, and an absent bubble resets it.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            bubbles::BubbleRow *empty = bubbleOf(client, QString());
            pills = empty ? empty->pillWords() : QStringList();
            return !pills.isEmpty();
        }));
        EXPECT_EQ(pills, QStringList{QStringLiteral("Anhang")});
        QLabel *when = nullptr;
        // More than one label may carry this name, for instance one that is built but hidden; the
        // last one visible within the window is kept.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *l : client->findChildren<QLabel *>(QStringLiteral("scheduled-when")))
                if (l->isVisibleTo(client))
                    when = l;
            return when != nullptr;
        }));
        // The label holds the day, then a comma, then the time. section() with 0 and 0 takes what
        // stands before the first ", ": "Heute, 15:00" gives "Heute". The time itself is not
        // checked, as it depends on when the test runs.
        const QString day = when->text().section(QStringLiteral(", "), 0, 0);
        EXPECT_TRUE(day == QStringLiteral("Heute") || day == QStringLiteral("Morgen")) << when->text().toStdString();
        // The spoken name sits on the label's parent, and it is put together from the translated
        // pattern, the label's text and the message. With the label above it reads "Geplant für
        // Heute, 15:00: see you soon", which shows that {label} was replaced after the look-up.
        EXPECT_EQ(when->parentWidget()->accessibleName(),
                  QStringLiteral("Geplant für ") + when->text() + QStringLiteral(": see you soon"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The foot of an own message marks how far it went: a clock while it
// goes, one check once sent, the double check once delivered or read.
TEST(MessageReach, AnOwnMessagesFootMarksHowFarItWentOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        namespace lucide = stelvane::icons::lucide;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The mark is held as the address of an icon, and it is later compared by address, so the
        // row has to use this very icon object and not one that looks the same.
        struct Case {
            const char *state;
            const stelvane::icons::LucideIcon *mark;
        };
        // Delivered and read share the double check, so the foot does not tell these two apart;
        // the test covers both to hold them to the same mark.
        const Case cases[] = {{"sent", &lucide::check}, {"delivered", &lucide::checkCheck}, {"read", &lucide::checkCheck}};
        int at = 0;
        // at counts up within the call, which places the messages 4, 3 and 2 hours back. The hour
        // between them ends each run of bubbles, so each gets a foot of its own. The state's name
        // goes into the words and the id as well, as in "went sent" and "f-sent", so each message
        // can be found again.
        for (const Case &c : cases)
            stelvane::testing::waitFor(core.phone->netTextOut(
                QStringLiteral("@ann"), QStringLiteral("went ") + QString::fromLatin1(c.state), now - 4 * 3'600'000 + 3'600'000 * at++, // each ends its own run
                QStringLiteral("f-") + QString::fromLatin1(c.state), QString::fromLatin1(c.state)));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        for (const Case &c : cases) {
            // The three cases share the lines below; the trace adds the state to a failure, which
            // would otherwise give just a line.
            SCOPED_TRACE(c.state);
            const QString words = QStringLiteral("went ") + QString::fromLatin1(c.state);
            bubbles::BubbleRow *row = nullptr;
            // The row is grabbed before its foot icons are read. A grab makes the widget paint, so
            // the wait does not depend on the window system having painted the row already, or on
            // the row being within the part of the list in view.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                row = bubbleOf(client, words);
                if (row)
                    row->grab();
                return row && !row->footIcons().isEmpty();
            }));
            // The mark is the last icon of the foot, which leaves room for others before it. The
            // count below rules out a foot that carries the right mark twice, for instance one
            // from an earlier state and one from the present.
            EXPECT_EQ(row->footIcons().back(), c.mark);
            EXPECT_EQ(std::count(row->footIcons().begin(), row->footIcons().end(), c.mark), 1) << "one mark";
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The shape a picture was drawn in is kept for the whole client: a chat
// opened after another, or opened again, waits for its pictures in the
// shapes any chat drew them in.
TEST(MessageReach, PictureShapesAreKeptAcrossChatsOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi from ann"),
                                                         now - 60'000, QStringLiteral("s-1")));
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@bob"), QStringLiteral("hi from bob"),
                                                         now - 50'000, QStringLiteral("s-2")));
        const qint64 ann = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        const qint64 bob = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@bob")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        // Opens a chat and hands back the shape store its bubble works with. It uses EXPECT and
        // not ASSERT because it returns a value; when the chat or the bubble does not come, the
        // result is null and the caller decides to stop.
        const auto shapesIn = [&](qint64 thread, const QString &words) {
            std::shared_ptr<bubbles::PictureShapes> shapes;
            EXPECT_TRUE(openFromList(client, thread));
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                bubbles::BubbleRow *row = bubbleOf(client, words);
                // The store is held by shared_ptr, so it stays valid for the test after the chat
                // it came from has been closed in favour of another.
                shapes = row ? row->shapes() : nullptr;
                return shapes != nullptr;
            })) << words.toStdString();
            return shapes;
        };
        const auto first = shapesIn(ann, QStringLiteral("hi from ann"));
        ASSERT_TRUE(first);
        // Notes that a picture under the number 7 was drawn 300 by 150 where 300 was the width to
        // fill. The number is made up; the messages here are plain words, so no real picture
        // writes over it.
        first->keep(7, QSizeF(300, 150), 300);
        // Two ways to come to a chat: Bob's is opened after another one, and Ann's is opened a
        // second time. The shape was written through the store of the first opening, so reading it
        // here shows that the chats share what was kept.
        for (const auto &[thread, words] : {std::pair{bob, QStringLiteral("hi from bob")},
                                            std::pair{ann, QStringLiteral("hi from ann")}}) {
            const auto later = shapesIn(thread, words);
            ASSERT_TRUE(later) << words.toStdString();
            // The kept shape is twice as wide as high. Fitted to a width of 200, the height is 200
            // × 150 / 300 = 100. The width asked for differs from the one stored on purpose, so
            // handing the old size back would fail.
            EXPECT_EQ(later->room(7, 200), QSizeF(200, 100)) << words.toStdString();
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A message with a screen effect plays it when the chat holds it, not
// while it is still being sent: words that could not go play nothing.
TEST(MessageReach, WordsThatCouldNotGoPlayNoEffectOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("are you there"),
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000,
                                                         QStringLiteral("e-1")));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        quorvel::ThreadScreen *screen = nullptr;
        quorvel::effects::EffectLayer *layer = nullptr;
        QPlainTextEdit *field = nullptr;
        // Three things have to be there before the test may type: the layer that counts the
        // effects, a composer that is on show, and the friend's message. They come up in their own
        // time after the click, so one wait covers them together.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = client->findChild<quorvel::ThreadScreen *>();
            layer = screen ? screen->findChild<quorvel::effects::EffectLayer *>(QStringLiteral("thread-effects")) : nullptr;
            for (auto *f : client->findChildren<QPlainTextEdit *>(QStringLiteral("composer-field")))
                if (f->isVisible())
                    field = f;
            return layer && field && bubbleOf(client, QStringLiteral("are you there"));
        }));
        // Sets the starting point: with nothing played so far, the 0 at the end says that the
        // failed message has played nothing, and not that a counter was reset.
        EXPECT_EQ(layer->plays(), 0) << "nothing plays on opening";
        // Ann is no friend of this console: the words cannot go.
        const QString words = QStringLiteral("happy day (sent with confetti)");
        // Typing needs the focus, so the window is activated and the field clicked first. The
        // click goes to the viewport, because a QPlainTextEdit takes its mouse events there, while
        // the keys go to the field itself.
        client->activateWindow();
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        QTest::keyClicks(field, words);
        QTest::keyClick(field, Qt::Key_Return);
        // A message that cannot go ends with the sender at rest and the words back in the field
        // for another try. The two are tested in one turn, and the field's text is printed if that
        // state does not come.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return !screen->sender()->sending() && field->toPlainText() == words; }))
            << field->toPlainText().toStdString();
        // The words name an effect, so a count of 1 here would mean that it played on the attempt
        // to send, before the chat held the message.
        EXPECT_EQ(layer->plays(), 0);
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A friend's words sent with a bubble effect come in with the effect's
// entrance while effects are on, and at rest while they are off.
TEST(MessageReach, ABubblesEntrancePlaysOnlyWhileEffectsAreOnOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The later messages are dated from this point on, at now + 1000 ms and up, so they are
        // newer than the first one at now - 60 000 and come in at the end of the chat.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("are you there"),
                                                         now - 60'000, QStringLiteral("fx-0")));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        // The chat has to stand with its first message before the others arrive. An entrance
        // belongs to words that come in while the chat is open, not to those found in it on
        // opening.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bubbleOf(client, QStringLiteral("are you there")); }));
        // Both cases use the same effect; what differs is the setting and the words. The words
        // have to differ so that the entrance of the second case is not mistaken for that of the
        // first.
        const struct {
            bool effects;
            const char *words;
        } cases[] = {{true, "loud one (sent with slam)"}, {false, "quiet one (sent with slam)"}};
        // One counter runs through both cases and moves twice in each: the first sends "plain 1"
        // as fx-1 and its effect words as fx-2, the second "plain 3" as fx-3 and its effect words
        // as fx-4. So no id or time comes twice.
        int n = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.words);
            // Set before the words arrive, since the setting has to be in force when their row is
            // made.
            core.state->setEffects(c.effects);
            // Plain words first, so the newest row is a plain bubble when the
            // words with the effect come.
            const QString plain = QStringLiteral("plain %1").arg(++n);
            stelvane::testing::waitFor(
                core.phone->netTextIn(QStringLiteral("@ann"), plain, now + 1000 * n, QStringLiteral("fx-%1").arg(n)));
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bubbleOf(client, plain); }));
            ++n;
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QString::fromUtf8(c.words),
                                                             now + 1000 * n, QStringLiteral("fx-%1").arg(n)));
            QPointer<quorvel::effects::BubbleEntrance> entrance;
            // An entrance is tied to its message through the bubble it carries. The cast gives
            // null for a bubble of another kind, which is skipped. The wait must succeed in both
            // cases: with effects off the entrance is there as well, but at rest.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                for (auto *e : client->findChildren<quorvel::effects::BubbleEntrance *>()) {
                    auto *row = qobject_cast<bubbles::BubbleRow *>(e->bubble());
                    if (row && row->input().message.body == QString::fromUtf8(c.words))
                        entrance = e;
                }
                return entrance != nullptr;
            })) << "no entrance for the words";
            // Its run takes 900 ms; at rest it stands at 1 from the start.
            const auto running = [&] { return entrance && entrance->value() < 1; };
            // The two sides need different waits. With effects on, one glimpse of a value below 1
            // is enough and ends the wait. With effects off, the value has to be watched for the
            // whole 900 ms, or an entrance that started late would go unnoticed. If the entrance
            // is destroyed, the condition reads false.
            if (c.effects)
                EXPECT_TRUE(stelvane::testing::pumpUntil(running, 900)) << "no entrance played";
            else
                EXPECT_TRUE(stelvane::testing::staysFalse(running, 900)) << "an entrance played";
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Words with bubble effects that come one after another each come in with
// their own entrance, the newest row taking the place of the one before.
TEST(MessageReach, EffectWordsInARowEachPlayTheirOwnEntranceOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("are you there"),
                                                         now - 60'000, QStringLiteral("row-0")));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bubbleOf(client, QStringLiteral("are you there")); }));
        // Turned on before the first words with an effect arrive, as this test relies on each of
        // them playing.
        core.state->setEffects(true);
        // Slam, then loud, then slam again: neighbours differ, so a row that kept the entrance of
        // the one before it would report the wrong effect, in the change to loud as well as in the
        // change back.
        const struct {
            const char *words;
            quorvel::effects::BubbleEffect effect;
        } cases[] = {{"first one (sent with slam)", quorvel::effects::BubbleEffect::slam},
                     {"second one (sent with loud)", quorvel::effects::BubbleEffect::loud},
                     {"third one (sent with slam)", quorvel::effects::BubbleEffect::slam}};
        int n = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.words);
            ++n;
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QString::fromUtf8(c.words),
                                                             now + 1000 * n, QStringLiteral("row-%1").arg(n)));
            QPointer<quorvel::effects::BubbleEntrance> entrance;
            // Starts from null on every call, so an entrance seen on an earlier turn is not taken
            // for a present one. The visibility test matters here because the newest row takes the
            // place of the last, and an entrance that is no longer on show may still be in the
            // tree.
            const auto found = [&] {
                entrance = nullptr;
                for (auto *e : client->findChildren<quorvel::effects::BubbleEntrance *>()) {
                    auto *row = qobject_cast<bubbles::BubbleRow *>(e->bubble());
                    if (row && row->input().message.body == QString::fromUtf8(c.words) && e->isVisible())
                        entrance = e;
                }
                return entrance != nullptr;
            };
            ASSERT_TRUE(stelvane::testing::pumpUntil(found)) << "no entrance for the words";
            // The entrance is looked up again on each turn before its value is read, so the check
            // follows the words if their row is built anew in mid-run. A value below 1 means that
            // the run is under way.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return found() && entrance->value() < 1; }, 900))
                << "no entrance played";
            EXPECT_EQ(entrance->effect(), c.effect);
            // At rest before the next words come.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return found() && entrance->value() == 1; }, 3000));
        }
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A notice line in a chat (a missed call) opens the message menu on a
// secondary click, as a message does, and offers its words to copy.
TEST(MessageReach, ANoticeLineOpensTheMessageMenuOnASecondaryClickOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("call me"),
                                                         now - 120'000, QStringLiteral("nl-1")));
        // The call note is a line the phone adds by itself, not a text from Ann. It is dated a
        // minute after her message, which makes it the newest line of the chat.
        stelvane::testing::waitFor(
            core.phone->callNote(QStringLiteral("@ann"), QStringLiteral("Missed call"), now - 60'000, false));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        bubbles::BubbleRow *line = nullptr;
        // Found by its kind, the notice "call", and not by its words, since it is the notice line
        // that is under test. The visibility and width tests are those of bubbleOf.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *row : client->findChildren<bubbles::BubbleRow *>())
                if (row->input().message.notice == QStringLiteral("call") && row->isVisibleTo(client) && row->width() > 0)
                    line = row;
            return line != nullptr;
        })) << "no call line";
        auto *screen = client->findChild<quorvel::ThreadScreen *>();
        ASSERT_NE(screen, nullptr);
        // The event goes to the list's viewport and not to the row, as that is where the list
        // takes a secondary click; which row is meant then follows from the position.
        QWidget *viewport = screen->timeline()->list()->viewport();
        // The row's centre is carried over by way of screen coordinates, which works whatever
        // widgets lie between the row and the viewport. The line is the newest in a short chat, so
        // the point falls inside the part in view.
        const QPoint at = viewport->mapFromGlobal(line->mapToGlobal(line->rect().center()));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
        quorvel::conversation::MessagePopover *popover = nullptr;
        // The popover may stand in a different top-level widget from the chat, so each one is
        // searched, and one that is not on show is passed over.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = top->findChild<quorvel::conversation::MessagePopover *>(); p && p->isVisible())
                    popover = p;
            return popover != nullptr;
        })) << "no menu on the notice line";
        // Copying is the choice that makes sense for a notice, so its row must be there. The
        // labels are printed on failure to show what the menu held instead.
        EXPECT_TRUE(popover->rowLabels().contains(QStringLiteral("Copy text"))) << popover->rowLabels().join(u'|').toStdString();
        // quick holds the reactions that the menu offers. A text message gets them; on a notice
        // line the list has to be empty.
        EXPECT_TRUE(popover->request().quick.isEmpty()) << "a notice takes no reactions";
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A blend invitation's address in a message reads as the invitation, the
// blend named, and a tap on it still opens it.
TEST(MessageReach, ABlendLinkReadsAsItsInvitationOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Filler ids of the lengths used here, 64 characters each and 66 for the owner with its
        // leading 02, so that link() can make a complete address. What is checked further down is
        // the name, which has to come out of that address again.
        quorvel::BlendInvite invite;
        invite.space = QString(64, u'a');
        invite.key = QString(64, u'b');
        invite.hostOwner = QStringLiteral("02") + QString(64, u'c');
        invite.name = QStringLiteral("Book club");
        const QString words = QStringLiteral("come in: ") + invite.link();
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), words, 1000, "b-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        bubbles::BubbleRow *bubble = nullptr;
        // bubbleOf compares the body as it was received, address included, so the full words are
        // the right thing to search for even though the bubble shows others. A bubble without its
        // text piece yet keeps the wait going.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (bubble = bubbleOf(client, words)) && bubble->text(); }));
        // The words before the address stay as they were, and the address as a whole gives way to
        // the invitation with the blend's name in it.
        EXPECT_EQ(bubble->text()->shownText().toStdString(), "come in: Invite into Book club");
        // What is read aloud has to say that this is a link, which the eye gets from the drawing.
        // So the spoken name carries the word "Link" in front of the same invitation.
        EXPECT_TRUE(bubble->text()->accessibleName().contains(QStringLiteral("Link: Invite into Book club")))
            << bubble->text()->accessibleName().toStdString();
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-blend-link"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The menu of a message opens as the popover beside its bubble: the column
// grows from 0.8 of its size and fades in with the page, and the "Effects"
// row moves the menu to the effects page over 160 ms, a one-pixel rule under
// the way back.
TEST(MessageReach, TheMessagePopoverGrowsInAndItsMenuMovesToTheEffectsPageOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("hello there");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        bubbles::BubbleRow *bubble = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (bubble = bubbleOf(client, said)) != nullptr; }));
        auto *screen = client->findChild<quorvel::ThreadScreen *>();
        ASSERT_NE(screen, nullptr);
        // A secondary click on the bubble, as the list's viewport takes it.
        QWidget *viewport = screen->timeline()->list()->viewport();
        // The centre of the bubble, not of the row: a row may reach across the list while its
        // bubble keeps to one side, and a click beside the bubble is not a click on the message.
        const QPoint at = viewport->mapFromGlobal(bubble->mapToGlobal(bubble->bubbleRect().center()));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
        quorvel::conversation::MessagePopover *popover = nullptr;
        std::vector<stelvane::view::Pose> seen;
        // The pose is noted in the same turn in which the popover is first found, so that seen
        // begins as near to the start of the growth as the test can get. The signal connected
        // below brings the later ones.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = top->findChild<quorvel::conversation::MessagePopover *>(); p && p->isVisible())
                    popover = p;
            if (popover)
                seen.push_back(popover->columnPose());
            return popover != nullptr;
        })) << "no popover";
        stelvane::view::Route *route = stelvane::view::Route::of(popover);
        ASSERT_NE(route, nullptr);
        // popover is given as the context object, so the connection ends together with it and the
        // pointer held by the lambda is not used after the popover has gone.
        QObject::connect(route, &stelvane::view::Route::moved, popover,
                         [&seen, popover] { seen.push_back(popover->columnPose()); });
        // The resting pose below can be read only after the route's movement is over; before that
        // it would be one of the poses in between.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !route->isAnimating(); }));
        ASSERT_FALSE(seen.empty());
        // The first pose noted may already be a frame or two into the movement, so it is not
        // expected to be exactly 0.8: 0.83, for example, satisfies both this and the lower bound
        // below. A scale of 1 would mean that the column stood at full size from the start.
        EXPECT_LT(seen.front().scale, 1.0) << "the column does not grow in";
        EXPECT_LT(seen.front().opacity, 1.0) << "the column does not fade in";
        EXPECT_GE(seen.front().scale, 0.8);
        // A default-made Pose is the column at rest. Comparing the whole pose catches anything
        // left over from the movement, not just the scale.
        EXPECT_EQ(popover->columnPose(), stelvane::view::Pose{}) << "not at rest once in";
        // The reactions fade into the pill's own paper, inside its curved ends.
        auto *pill = static_cast<quorvel::kit::SidewaysScroll *>(popover->pill());
        // pill() hands back a more general widget type, and the cast above it is unchecked, so
        // this test covers a missing pill and no more.
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->fadeGround().toStdString(), "app-paper-2");
        // The points lie one pixel in from two opposite corners. Rounded ends leave them out of
        // the mask. The centre is tested as well because a widget with no mask at all has an empty
        // region, which would pass both corner checks.
        EXPECT_FALSE(pill->mask().contains(QPoint(1, 1))) << "a square corner";
        EXPECT_FALSE(pill->mask().contains(QPoint(pill->width() - 2, pill->height() - 2))) << "a square corner";
        EXPECT_TRUE(pill->mask().contains(pill->rect().center()));

        // A choice's words stand spacing step 4 (16) in from the row's start.
        QWidget *first = nullptr;
        // Several pressables live in the popover, the reactions among them. The one wanted carries
        // the label of the first menu row, and the !first test keeps the first match when the
        // label comes more than once.
        for (auto *b : popover->findChildren<brisomar::BrisomarPressable *>())
            if (!first && b->isVisible() && b->property("label").toString() == popover->rowLabels().value(0))
                first = b;
        ASSERT_NE(first, nullptr) << popover->rowLabels().join(u'|').toStdString();
        {
            const QImage img = first->grab().toImage();
            // One pixel in from the left and halfway down there is ground and no letter yet. The
            // row's own ground is used for comparison and not a fixed colour, so the search works
            // in a light and in a dark look.
            const QColor ground = img.pixelColor(1, img.height() / 2);
            int ink = -1;
            // The outer loop goes by columns, so the first hit is the leftmost ink wherever it
            // stands in the height. A difference of 60 in lightness passes over the faint edge
            // pixels of smoothed letters. Both loops stop on ink >= 0; with no ink found it stays
            // -1 and the check below fails.
            for (int x = 0; x < img.width() / 2 && ink < 0; ++x)
                for (int y = 0; y < img.height() && ink < 0; ++y)
                    if (std::abs(img.pixelColor(x, y).lightness() - ground.lightness()) > 60)
                        ink = x;
            const QString label = first->property("label").toString();
            // A letter does not have to begin exactly at its origin: the left bearing is the gap
            // before its ink. With a bearing of 1.2 the ink is expected at 17.2. A negative
            // bearing is taken as 0.
            const double bearing = std::max(0.0, QFontMetricsF(first->font()).leftBearing(label.at(0)));
            // ink was counted in device pixels, so it is divided by the ratio: column 34 at a
            // ratio of 2 is 17. One pixel either way allows for smoothing and rounding.
            EXPECT_NEAR(ink / img.devicePixelRatio(), 16 + bearing, 1.0) << label.toStdString();
        }

        // A pressed reaction grows by a quarter over a moment, not at once,
        // and a release away from it takes nothing.
        brisomar::BrisomarPressable *react = nullptr;
        // The reaction buttons are recognised by what is read out for them, which begins with
        // "React ". The first one on show serves for them all.
        for (auto *b : popover->findChildren<brisomar::BrisomarPressable *>())
            if (!react && b->accessibleName().startsWith(QStringLiteral("React ")) && b->isVisible())
                react = b;
        ASSERT_NE(react, nullptr);
        // Measures how large the emoji is drawn by counting the strongly coloured pixels, those
        // with a saturation above 100 of 255. The paper around it is close to grey and does not
        // count, so the number grows with the area of the emoji.
        const auto inked = [react] {
            const QImage img = react->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += QColor::fromRgba(img.pixel(x, y)).hsvSaturation() > 100 ? 1 : 0;
            return n;
        };
        // The measure of the emoji at rest, to which the later ones are compared. The lower limit
        // makes sure there is an emoji at all, as ratios to nearly nothing would say nothing.
        const int atRest = inked();
        ASSERT_GT(atRest, 20) << "no emoji drawn";
        // A press without its release, so the button stays held down while it is measured.
        QTest::mousePress(react, Qt::LeftButton, {}, react->rect().center());
        // Measured directly after the press, before time has passed for the movement: the area
        // must still be within 15 percent of the one at rest.
        EXPECT_LT(inked(), atRest * 1.15) << "the reaction jumped to its pressed size";
        // A quarter larger in width and height is 1.25 × 1.25 = 1.56 times the area. The limit of
        // 1.4 lies under that, which leaves room for smoothed edges, and well above the 1.15
        // allowed at the start.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return inked() > atRest * 1.4; }, 2000))
            << "the pressed reaction did not grow: " << inked() << " against " << atRest;
        // The release lands at -40, -40, above and to the left of the button, which makes it a
        // press that was thought better of. The emoji has to shrink back and the popover has to
        // stay open, as no reaction was chosen.
        QTest::mouseRelease(react, Qt::LeftButton, {}, QPoint(-40, -40));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return inked() < atRest * 1.1; }, 2000));
        ASSERT_TRUE(popover->isVisible());

        // "Effects": the page is replaced at once, the menu's height moves.
        QWidget *effectsRow = nullptr;
        // Found by its full label, which holds the explanation after the colon too. A shorter text
        // would not match, as this is a test for equality.
        for (auto *b : popover->findChildren<brisomar::BrisomarPressable *>())
            if (b->property("label").toString() == QStringLiteral("Effects: react with one over the whole screen"))
                effectsRow = b;
        ASSERT_NE(effectsRow, nullptr) << popover->rowLabels().join(u'|').toStdString();
        const int before = popover->menu()->height();
        QTest::mouseClick(effectsRow, Qt::LeftButton, {}, effectsRow->rect().center());
        // Not waited for: the pages are exchanged within the click itself. The height, on the
        // other hand, must still be the old one at this moment, since it moves there over time.
        ASSERT_TRUE(popover->showsEffects());
        EXPECT_EQ(popover->menu()->height(), before) << "the menu jumped to its new size";
        int last = before;
        // The menu has come to rest when its height is the same on two turns and is no longer the
        // old one. For a menu that was 300 high, the readings 300, 340, 380, 380 end the wait at
        // the fourth; without the second condition it would end at the first, before anything had
        // moved.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            const int h = popover->menu()->height();
            const bool still = h == last && h != before;
            last = h;
            return still;
        }));
        EXPECT_GT(popover->menu()->height(), before) << "the effects page is the taller one";
        auto *rule = popover->findChild<QWidget *>(QStringLiteral("effects-rule"));
        ASSERT_NE(rule, nullptr) << "no rule under the way back";
        EXPECT_EQ(rule->height(), 1);
        // The way back is the second entry, index 1, of the labels on the effects page. value()
        // gives an empty text when there are fewer entries, so a short list fails the comparison
        // and does not stop the program.
        EXPECT_EQ(popover->rowLabels().value(1), QStringLiteral("Back to the menu"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A friend's words as the bubble draws them: a link keeps the words' ink,
// underlined in it; a quoted line stands at 72 % of the ink; a spoiler
// once revealed keeps a faint ground of the ink.
TEST(MessageReach, LinksQuotesAndRevealedSpoilersAreDrawnInTheWordsInkOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said =
            QStringLiteral("see https://example.org now ||the end|| or `https://code.example` \n> what she said");
        // One message holds the four kinds of piece at once: a link, a spoiler between double
        // bars, an address within code marks, and a quoted line that begins after the line break.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        quorvel::conversation::LinkedText *text = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            bubbles::BubbleRow *bubble = bubbleOf(client, said);
            text = bubble ? bubble->text() : nullptr;
            return text && text->isVisibleTo(client) && text->width() > 0;
        }));
        // Positions are taken from the words as shown, not as sent. The marks of the code and the
        // quote may be left out of them, so an index into the sent text could point at the wrong
        // letter.
        const QString shown = text->shownText();
        // The ink is read from the text's own palette, so the comparison holds in whatever look
        // the console was started with.
        const QColor ink = text->palette().color(QPalette::WindowText);
        const int link = int(shown.indexOf(QStringLiteral("example.org")));
        ASSERT_GE(link, 0) << shown.toStdString();
        // The format at the first letter of the address speaks for the link. The search text
        // occurs first in the real link; the address inside the code is spelled differently and is
        // looked for by its own words.
        const QTextCharFormat linked = text->formatAt(link);
        EXPECT_TRUE(linked.fontUnderline());
        EXPECT_EQ(linked.foreground().color().rgb(), ink.rgb()) << "a link in another colour than the words";
        // An address inside code is code, not a link.
        const int code = int(shown.indexOf(QStringLiteral("code.example")));
        ASSERT_GE(code, 0);
        EXPECT_FALSE(text->formatAt(code).fontUnderline()) << "an address inside code is drawn as a link";
        const int quoted = int(shown.indexOf(QStringLiteral("what she said")));
        ASSERT_GE(quoted, 0);
        // The quoted line has the ink's colour made partly transparent, so it is the alpha value
        // that is compared. The hundredth of play allows for alpha being kept in whole steps.
        EXPECT_NEAR(text->formatAt(quoted).foreground().color().alphaF(), 0.72, 0.01);
        const int spoiler = int(shown.indexOf(QStringLiteral("the end")));
        ASSERT_GE(spoiler, 0);
        // The tap is given by its place in the shown words, not by a point on the screen. The
        // format has to be read after it, since the spoiler's open ground exists only from then
        // on.
        text->tapAt(spoiler);
        const QTextCharFormat open = text->formatAt(spoiler);
        // An unset background would read as a default brush, so the property itself is asked for
        // first. The faintness below is then measured on a ground that is really there.
        ASSERT_TRUE(open.hasProperty(QTextFormat::BackgroundBrush)) << "no ground once revealed";
        EXPECT_NEAR(open.background().color().alphaF(), 0.1, 0.01);
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A friend's masked link «[docs](address)»: the bubble shows only "docs",
// underlined as a link, and a click on it opens the address.
// Ann's words in her chat on the started console, the window open on them.
void friendsWordsOpened(ClientCore &core, const QString &said, QPointer<QWidget> &client,
                        quorvel::conversation::LinkedText *&text) {
    // Shared opening of the link tests. It returns void so that it can use ASSERT, and hands its
    // results back through client and text. A failure in here leaves this function alone, so the
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
    const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
    ClientHost *host = messageReachHost();
    ASSERT_NE(host, nullptr);
    // Stored in the caller's pointer at once, before the checks, so the caller holds the window it
    // has to delete at the end.
    client = host->open();
    ASSERT_TRUE(client);
    client->resize(1100, 720);
    ASSERT_TRUE(openFromList(client, thread));
    // text belongs to the bubble's row and is good for as long as that row stands. The width test
    // makes sure that it has been laid out, since the search for a link point goes over its width
    // and height.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        bubbles::BubbleRow *bubble = bubbleOf(client, said);
        text = bubble ? bubble->text() : nullptr;
        return text && text->isVisibleTo(client) && text->width() > 0;
    }));
}

// Where the pointer finds a link on the words.
std::optional<QPoint> linkPointOn(quorvel::conversation::LinkedText *text) {
    // Asks the text itself at points two pixels apart, row by row from the top, so the first hit
    // is the highest one and the leftmost in its row. This finds the link wherever the line breaks
    // fall, without the test working out any letter positions.
    for (int y = 1; y < text->height(); y += 2)
        for (int x = 1; x < text->width(); x += 2)
            if (text->targetAt(QPointF(x, y)) == quorvel::conversation::LinkedText::Target::link)
                return QPoint(x, y);
    // No point of the words answers as a link. It is also the answer for a text without height or
    // width, as the loops then do not run.
    return std::nullopt;
}

TEST(MessageReach, AMaskedLinksLabelOpensItsAddressOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // setOpenLink belongs to the standalone kind of answerer, while calls() hands out the
        // general one, hence the cast. It gives null if the console runs on another kind, and the
        // test stops.
        auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
        ASSERT_TRUE(calls);
        // Held by shared_ptr and captured by value, because the opener is kept by the calls object
        // and can outlive the variables of this lambda.
        auto opened = std::make_shared<QStringList>();
        // Takes the place of the system's opening of links: the address is noted, and true says
        // that it was opened. The capture lives in the lambda object and not in the coroutine,
        // which is fine here, as it is used before the coroutine could be suspended.
        calls->setOpenLink([opened](QString url) -> QCoro::Task<bool> {
            opened->append(url);
            co_return true;
        });
        const QString said = QStringLiteral("read the [docs](https://example.org/guide) first");
        QPointer<QWidget> client;
        quorvel::conversation::LinkedText *text = nullptr;
        ASSERT_NO_FATAL_FAILURE(friendsWordsOpened(core, said, client, text));
        // The brackets and the address are gone from the words, so the click below lands on
        // "docs", and the address has to come from what the text remembers behind it.
        EXPECT_EQ(text->shownText(), QStringLiteral("read the docs first"));
        const int label = int(text->shownText().indexOf(QStringLiteral("docs")));
        EXPECT_TRUE(text->formatAt(label).fontUnderline()) << "the label is not drawn as a link";
        // Where the pointer finds the link on the words.
        const std::optional<QPoint> at = linkPointOn(text);
        ASSERT_TRUE(at) << "no point of the label opens a link";
        QTest::mouseClick(text, Qt::LeftButton, {}, *at);
        // The click sets off a call that answers later, so the list is waited for. The comparison
        // after it is on the whole list: the full address, and opened once.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !opened->isEmpty(); }));
        EXPECT_EQ(*opened, QStringList{QStringLiteral("https://example.org/guide")});
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A circle's join link in a friend's words is the app's to take: a click
// joins the circle and brings the window into it; the system opens nothing.
TEST(MessageReach, ACirclesJoinLinkInAFriendsWordsJoinsItOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
        ASSERT_TRUE(calls);
        auto opened = std::make_shared<QStringList>();
        calls->setOpenLink([opened](QString url) -> QCoro::Task<bool> {
            opened->append(url);
            co_return true;
        });
        // Sixty-four sevens as a seed made up for the test. It serves three times: in the link, in
        // the search for the joined circle, and in the name of the page.
        const QString seed = QString(64, QLatin1Char('7'));
        // The link ends with the circle's name in the URL form of base64. "Book club" is nine
        // bytes, three full groups of three, and becomes the twelve characters Qm9vayBjbHVi. The
        // padding is dropped by option, since "=" does not belong in this part of an address.
        const QString link = quorvel::siteOrigin() + QStringLiteral("/join/#c.") + seed + u'.' +
                             QString::fromLatin1(QByteArrayLiteral("Book club").toBase64(
                                 QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const QString said = QStringLiteral("come in: ") + link;
        QPointer<QWidget> client;
        quorvel::conversation::LinkedText *text = nullptr;
        ASSERT_NO_FATAL_FAILURE(friendsWordsOpened(core, said, client, text));
        const std::optional<QPoint> at = linkPointOn(text);
        ASSERT_TRUE(at) << "no point of the words opens the link";
        // Shows that the circle is not there before the click, so finding it afterwards is the
        // click's doing.
        EXPECT_EQ(core.circles->bySeed(seed), nullptr);
        QTest::mouseClick(text, Qt::LeftButton, {}, *at);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->bySeed(seed) != nullptr; }))
            << "the link joined no circle";
        // The name has made the whole way: written into the link, read out of it on joining, and
        // kept with the circle.
        EXPECT_EQ(core.circles->bySeed(seed)->manifest.name, QStringLiteral("Book club"));
        // Joining and showing are two steps, so the page gets its own wait. Its object name is
        // "circle-" followed by the seed, which tells it from the page of any other circle.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *page = client->findChild<QWidget *>(QStringLiteral("circle-") + seed);
            return page && page->isVisibleTo(client);
        })) << "the window did not come into the circle";
        // The opener above notes what would have gone to the system. An empty list at this point,
        // after the circle has been joined and shown, means that the app kept the link to itself.
        EXPECT_TRUE(opened->isEmpty()) << "the system was handed the circle's link";
        quorvel::CirclesTestAccess::drop(*core.circles);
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
        // Any field will do that can be typed into, so disabled and hidden ones are left out. The
        // search goes through the whole window and keeps the last one that fits.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *f : client->findChildren<brisomar::BrisomarFieldCore *>())
                if (f->isVisibleTo(client) && f->width() > 0 && !f->isDisabled())
                    field = f;
            return field != nullptr;
        }));
        QLineEdit *edit = field->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        // Typed and not set, so that the field takes the words the way it does from a user.
        // selectAll() then gives the toolbar something to cut or copy.
        QTest::keyClicks(edit, QStringLiteral("green tea"));
        edit->selectAll();
        // Looks the toolbar up anew at each call, as it comes and goes during the test. The return
        // type is written out because the two returns, a typed pointer and nullptr, would not
        // agree by themselves.
        const auto shownBar = [&]() -> brisomar::BrisomarTextSelectionToolbar * {
            for (auto *b : client->findChildren<brisomar::BrisomarTextSelectionToolbar *>())
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        // Sent straight to the line edit, which by itself would answer with a QMenu of its own.
        // That is the reason why the window is also searched for menus below.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, edit->rect().center(), edit->mapToGlobal(edit->rect().center()));
        QApplication::sendEvent(edit, &menu);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownBar() != nullptr; }));
        QStringList labels;
        for (const auto &e : shownBar()->entries())
            labels << e.label;
        EXPECT_TRUE(labels.contains(QStringLiteral("Cut")) && labels.contains(QStringLiteral("Copy")))
            << labels.join(u'|').toStdString();
        // The toolbar being there is half of it: the line edit's built-in menu must not have been
        // made next to it.
        EXPECT_TRUE(client->findChildren<QMenu *>().isEmpty());
        reach::pictures(client, *core.state, reach::looks(),
                               QStringLiteral("field-selection-toolbar"));
        // A press elsewhere puts it away; "Copy" copies.
        const auto copy = std::find_if(shownBar()->entries().begin(), shownBar()->entries().end(),
                                       [](const auto &e) { return e.label == QStringLiteral("Copy"); });
        ASSERT_NE(copy, shownBar()->entries().end());
        // Runs the action of the entry itself, without a click on the button, so what is tested is
        // what the entry does and not where it stands.
        copy->run();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("green tea"));

        const QPointF at(edit->rect().center());
        // A touch as it reaches a widget that does not take touch events: a mouse press marked as
        // synthesized by the system. That mark is what tells it from a real mouse press at the
        // same place.
        QMouseEvent touch(QEvent::MouseButtonPress, at, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, Qt::MouseEventSynthesizedBySystem, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(edit, &touch);
        // The release belongs to the press above. Its set of held buttons is empty, as the left
        // button is the one that has just gone up.
        QMouseEvent lift(QEvent::MouseButtonRelease, at, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier, Qt::MouseEventSynthesizedBySystem, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(edit, &lift);
        // Selected after the touch, because a press in a line edit clears the selection. From 0,
        // five letters long: that is "green". The handles are asked for directly afterwards,
        // without a wait.
        edit->setSelection(0, 5);
        ASSERT_TRUE(field->showsHandles());
        // One handle for each end of the selection. The first in the list is the left one, which
        // its object name confirms.
        ASSERT_EQ(field->handles().size(), 2);
        EXPECT_EQ(field->handles()[0]->objectName(), QStringLiteral("brisomar-handle-left"));
        EXPECT_TRUE(field->handles()[0]->isVisible());
        reach::pictures(client, *core.state, {reach::looks()[1], reach::looks()[3]},
                               QStringLiteral("field-selection-handles"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The user's own CSS puts the list in the retro chrome with emoji drawn as
// pixel art: typed into Appearance's Custom CSS and used, it turns the
// friend's last words in the conversation list into one line whose emoji,
// run by run, are drawn from small images.
// The selection's toolbar stands at the click that asked for it, and goes
// once one of its actions ran, or on Escape.
TEST(MessageReach, TheSelectionToolbarStandsAtItsClickAndGoesAfterAnActionOrEscape) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        brisomar::BrisomarFieldCore *field = nullptr;
        // Picks the widest field of the window. The test has to tell the start of the field from
        // its middle and its end, which needs room; the width is checked again below before any
        // position is measured.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *f : client->findChildren<brisomar::BrisomarFieldCore *>())
                if (f->isVisibleTo(client) && f->width() > 0 && !f->isDisabled() &&
                    (!field || f->width() > field->width()))
                    field = f;
            return field != nullptr;
        }));
        QLineEdit *edit = field->lineEdit();
        ASSERT_GT(edit->width(), 200);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClicks(edit, QStringLiteral("green tea and honey"));
        const auto shownBar = [&]() -> brisomar::BrisomarTextSelectionToolbar * {
            for (auto *b : client->findChildren<brisomar::BrisomarTextSelectionToolbar *>())
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        // Selects the words again before each request, since the action or the Escape that closed
        // the last toolbar may have changed the selection. It returns whether a toolbar came, so
        // that the caller can assert on it.
        const auto askAt = [&](QPoint at) {
            edit->selectAll();
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
            QApplication::sendEvent(edit, &menu);
            return stelvane::testing::pumpUntil([&] { return shownBar() != nullptr; });
        };
        // The centre is given in the window's coordinates for both the toolbar and the field, so
        // the two can be compared although they have different parents.
        const auto centreX = [&](QWidget *w) { return w->mapTo(client, w->rect().center()).x(); };

        // Asked at the edit's start, it stands there, not over the edit's middle.
        ASSERT_TRUE(askAt(QPoint(12, edit->height() / 2)));
        // Asked at 12 pixels from the start. In a field 240 wide that begins at 0, the centre lies
        // at 120, and the toolbar's centre has to be left of 80. A toolbar centred over the field
        // would fail by the whole 40.
        EXPECT_LT(centreX(shownBar()), centreX(edit) - 40);
        reach::pictures(client, *core.state, {reach::looks()[0], reach::looks()[6]},
                        QStringLiteral("selection-toolbar-at-click"));
        ASSERT_TRUE(shownBar());
        // A copy of the entries, and not the toolbar's own list: running the action puts the
        // toolbar away, and both copy and the end it is compared with have to stay good until
        // then.
        const auto entries = shownBar()->entries();
        const auto copy = std::find_if(entries.begin(), entries.end(),
                                       [](const auto &e) { return e.label == QStringLiteral("Copy"); });
        ASSERT_NE(copy, entries.end());
        copy->run();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("green tea and honey"));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownBar() == nullptr; }));

        // Escape puts it away too.
        ASSERT_TRUE(askAt(QPoint(edit->width() - 12, edit->height() / 2)));
        // The mirror of the first request: 12 pixels before the end, so the toolbar's centre has
        // to lie more than 40 to the right of the field's. Together the two rule out a toolbar
        // with one fixed place.
        EXPECT_GT(centreX(shownBar()), centreX(edit) + 40);
        // The key goes to the field, which has kept the focus; the toolbar does not have to hold
        // it to be closed from the keyboard.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownBar() == nullptr; }));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Goes the user's whole way: the list as it is, the appearance settings, the CSS typed and
// applied, and back to the list to see what became of the same row. The row is found by its key
// each time, since the new look may replace it.
TEST(MessageReach, OwnCssWithPixelEmojiDrawsTheListsPreviewOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("tea 🍵🍵 at four 🙂");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
        const auto rowShown = [&]() -> quorvel::conversation_list::ConversationRowView * {
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == key && r->isVisibleTo(client) && r->width() > 0)
                    return r;
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rowShown() != nullptr; }));
        // The state before the change. Without it, a row that was drawn in pixels from the start
        // would pass the rest of the test.
        EXPECT_EQ(rowShown()->pixelLine(), nullptr) << "the app's own look draws emoji as the font does";

        ASSERT_NE(host->shell(), nullptr);
        host->shell()->settings(QStringLiteral("appearance"));
        quorvel::kit::SettingRow *cssRow = nullptr;
        // A settings row may exist before its pressable part does, so the wait asks for both; the
        // click below goes to that part.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            cssRow = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("appearance-custom-css"));
            return cssRow && cssRow->isVisibleTo(client) && cssRow->pressable();
        }));
        QTest::mouseClick(cssRow->pressable(), Qt::LeftButton, {}, cssRow->pressable()->rect().center());
        quorvel::CustomCssEditor *editor = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            editor = client->findChild<quorvel::CustomCssEditor *>();
            return editor && editor->isVisibleTo(client) && editor->editor()->width() > 0;
        }));
        QPlainTextEdit *text = editor->editor();
        // The click gives the editor the focus for the keys that follow, and it goes to the
        // viewport, where a QPlainTextEdit takes the mouse.
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->viewport()->rect().center());
        // Two settings at once: the bevel chrome, which the row is to answer with the retro style,
        // and the pixel emoji. The preview's pixel line below is tested with both in force.
        QTest::keyClicks(text, QStringLiteral(":root { --app-chrome-style: bevel; --app-emoji: pixel; }"));
        quorvel::kit::SettingRow *use = nullptr;
        // The row that applies the text is waited for until it is enabled as well, so the click is
        // not spent on a button that would not take it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            use = editor->findChild<quorvel::kit::SettingRow *>(QStringLiteral("custom-css-apply"));
            return use && use->isVisibleTo(client) && use->pressable() && use->pressable()->isEnabled();
        }));
        QTest::mouseClick(use->pressable(), Qt::LeftButton, {}, use->pressable()->rect().center());
        // The click has done its work when the state says that the user's CSS is in force. Leaving
        // the page earlier could show the list in its old look.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return quorvel::CustomCss::on(*core.state); }));

        // Back to the messages: the retro row, its preview drawn in pixels.
        QAbstractButton *messages = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<QAbstractButton *>(QStringLiteral("rail-messages")))
                if (b->isVisibleTo(client))
                    messages = b;
            return messages != nullptr;
        }));
        QTest::mouseClick(messages, Qt::LeftButton, {}, messages->rect().center());
        // The row is first there in whatever state it was left, so the wait asks for the new
        // style, for the pixel line, and for that line having a width. On failure the number of
        // the style is printed, or -1 if there is no row.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *row = rowShown();
            return row && row->props().style == quorvel::conversation_list::RowStyle::retro && row->pixelLine() &&
                   row->pixelLine()->isVisibleTo(client) && row->pixelLine()->width() > 0;
        })) << (rowShown() ? int(rowShown()->props().style) : -1);
        // Writes the pieces in a form that can be compared in one go: a piece drawn from an image
        // is put in brackets, and a piece of text is left as it is.
        QStringList runs;
        for (const quorvel::TextPiece &piece : rowShown()->pixelLine()->pieces())
            runs << (piece.pixel ? QStringLiteral("[") + piece.pixel->emoji + QStringLiteral("]") : piece.text);
        // Two cups side by side make one piece, the single face another, and the spaces stay with
        // the words around them, so the line falls into four pieces whose texts together give the
        // message again.
        EXPECT_EQ(runs, (QStringList{"tea ", "[🍵🍵]", " at four ", "[🙂]"})) << runs.join(u'|').toStdString();
        // What is read aloud stays the message as Ann sent it, in one piece, however the line is
        // cut up for drawing.
        EXPECT_EQ(rowShown()->pixelLine()->accessibleName(), said);
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-row-pixel-emoji"));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Only emoji as pixel art, by the user's own CSS: in the conversation the
// friend's words keep their font, and each run of emoji in them is drawn
// from its small image.
TEST(MessageReach, OwnCssWithPixelEmojiDrawsTheWordsEmojiInTheConversationOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("tea 🍵🍵 at four 🙂");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_NE(host->shell(), nullptr);
        // Opens the page straight through the shell. The way there is not what this test is about;
        // the typing and applying that follow are.
        host->shell()->settings(QStringLiteral("appearance"));
        quorvel::kit::SettingRow *cssRow = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            cssRow = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("appearance-custom-css"));
            return cssRow && cssRow->isVisibleTo(client) && cssRow->pressable();
        }));
        QTest::mouseClick(cssRow->pressable(), Qt::LeftButton, {}, cssRow->pressable()->rect().center());
        quorvel::CustomCssEditor *editor = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            editor = client->findChild<quorvel::CustomCssEditor *>();
            return editor && editor->isVisibleTo(client) && editor->editor()->width() > 0;
        }));
        QPlainTextEdit *text = editor->editor();
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->viewport()->rect().center());
        // Only the emoji are asked for this time, and not the chrome. This shows that the pixel
        // emoji in the conversation do not depend on the retro look.
        QTest::keyClicks(text, QStringLiteral(":root { --app-emoji: pixel; }"));
        quorvel::kit::SettingRow *use = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            use = editor->findChild<quorvel::kit::SettingRow *>(QStringLiteral("custom-css-apply"));
            return use && use->isVisibleTo(client) && use->pressable() && use->pressable()->isEnabled();
        }));
        QTest::mouseClick(use->pressable(), Qt::LeftButton, {}, use->pressable()->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return quorvel::CustomCss::on(*core.state); }));
        QAbstractButton *messages = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<QAbstractButton *>(QStringLiteral("rail-messages")))
                if (b->isVisibleTo(client))
                    messages = b;
            return messages != nullptr;
        }));
        QTest::mouseClick(messages, Qt::LeftButton, {}, messages->rect().center());
        ASSERT_TRUE(openFromList(client, thread));
        // The bubble's words: two runs of emoji, each where it stands.
        const auto wordsShown = [&]() -> quorvel::conversation::LinkedText * {
            // A bubble can hold more than one piece of linked text, so the one whose shown words
            // are the message is picked. The lookup is repeated at each use, because a change of
            // look may have built the bubble again.
            bubbles::BubbleRow *bubble = bubbleOf(client, said);
            if (!bubble)
                return nullptr;
            for (auto *w : bubble->findChildren<quorvel::conversation::LinkedText *>())
                if (w->isVisibleTo(client) && w->width() > 0 && w->shownText() == said)
                    return w;
            return nullptr;
        };
        using Runs = std::vector<std::pair<int, int>>;
        // The runs can follow later than the words, so the wait is for the first time that there
        // are any.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wordsShown() && !wordsShown()->pixelRuns().empty(); }));
        // The pairs are the start and the end, the end not included, in the UTF-16 units of
        // QString, where each of these emoji takes two. "tea " fills 0 to 3, the two cups 4 to 7,
        // " at four " 8 to 16 and the face 17 and 18, which gives {4, 8} and {17, 19}.
        EXPECT_EQ(wordsShown()->pixelRuns(), (Runs{{4, 8}, {17, 19}}));
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-pixel-emoji"));
        // Without the user's CSS, the emoji are the font's again.
        quorvel::CustomCss::save(*core.state, quorvel::CustomCss::text(*core.state), false);
        // The CSS text is saved as it was, but switched off. The words have to be on show for this
        // to pass: a missing bubble also has no runs, and the first half of the condition keeps
        // that from counting.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return wordsShown() && wordsShown()->pixelRuns().empty(); }));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Stands in for the media player: every source is a 7 s clip that plays
// from 0:02 when told to.
class SevenSecondClip : public stelvane::voice::video::VideoEngine {
public:
    // The list of opened sources is shared with the test, so it can still be read after the player
    // has let its clip go.
    explicit SevenSecondClip(std::shared_ptr<QStringList> opened) : _opened(std::move(opened)) {}
    // Reports at once, without reading the source, that the clip is ready and 7 000 000
    // microseconds long. Position and playing stay at their defaults, so the player shows a length
    // and nothing is running.
    QCoro::Task<void> open(QString source) override {
        _opened->append(source);
        stelvane::voice::video::VideoNow n;
        n.ready = true;
        n.duration = stelvane::voice::video::Micros(7'000'000);
        publish(n);
        co_return;
    }
    // Goes to two seconds whatever the position was. The clip has no clock of its own, so this
    // fixed jump is what gives the tests a position to look for, 0:02 of 0:07.
    void play() override { moved(true, 2'000'000); }
    // Keeps the position, so a paused player goes on showing the time at which it stopped.
    void pause() override { moved(false, now().position.count()); }
    // Moves without starting or stopping: a clip that was paused is still paused at the new place.
    void seek(stelvane::voice::video::Micros at) override { moved(now().playing, at.count()); }
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }
    // Played to its end.
    void end() { moved(false, now().duration.count()); }

private:
    // Every change after opening goes through here. It starts from the present state, so ready and
    // the duration are kept, changes the two values that move, and publishes the whole. A state
    // made from nothing would tell the player that the clip is no longer ready.
    void moved(bool playing, qint64 at) {
        stelvane::voice::video::VideoNow n = now();
        n.playing = playing;
        n.position = stelvane::voice::video::Micros(at);
        publish(n);
    }
    std::shared_ptr<QStringList> _opened;
};

// A file of Ann's card, its copy already fetched into the console's files.
quorvel::SpaceFile fetchedFile(quorvel::FilesStore &files, int n, const QString &name, const QString &mime,
                               const QByteArray &bytes) {
    quorvel::SpaceFile f;
    // The number becomes the id in hexadecimal, filled up with zeros to 32 digits: 2 gives 31
    // zeros and a 2. Files in one test therefore need different numbers.
    f.id = QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
    f.name = name;
    // Taken from the bytes that are written below, so the record and the copy on disk agree.
    f.size = bytes.size();
    f.mime = mime;
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    f.uploader = QStringLiteral("ann");
    f.at = 5;
    // The path is asked for after the fields are filled, since it is made from this record. A file
    // already lying there is what makes the console take it as fetched, so the tests need no
    // server to load it from.
    const QString path = files.cachedPath(f);
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // EXPECT is used because the function returns a value. The file is closed when out goes at the
    // end of the function, so the bytes are written out before the caller sends a card that names
    // them.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    return f;
}

// A video's still: a 160 by 90 PNG of one colour.
QByteArray stillOf(const QColor &colour) {
    // 160 by 90 has the same 16 to 9 shape as the 1280 by 720 the videos claim. The bytes returned
    // are later compared with those that the bubble or the player was given.
    QImage frame(160, 90, QImage::Format_RGB32);
    frame.fill(colour);
    QByteArray still;
    QBuffer buffer(&still);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");
    return still;
}

// A friend's voice message and video come in as their cards of one sound
// and one video file: the conversation shows the voice bubble, which plays,
// pauses and goes back to its length at the end, and the video's still with
// its facts, which opens the player on a copy the player takes away again.
TEST(MessageReach, AFriendsVoiceMessageAndVideoPlayInTheirBubblesOnTheStartedConsole) {
    QTemporaryDir dir;
    // Both lists are shared because the factory at the end is kept by the core with its own copies
    // of these pointers. The clips are held by QPointer: the player owns them, so an entry turns
    // null when its player goes.
    auto opened = std::make_shared<QStringList>();
    auto clips = std::make_shared<std::vector<QPointer<SevenSecondClip>>>();
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.files);
        const QString seed(64, QLatin1Char('c'));
        // The voice message is a card with one sound and no other file, which is what lets it
        // appear as a voice bubble and not as a card of files.
        quorvel::FileCard heard{seed, {fetchedFile(*core.files, 1, QStringLiteral("hello.ogg"),
                                                   QStringLiteral("audio/ogg"), QByteArray("OggS voice"))}};
        quorvel::SpaceFile video = fetchedFile(*core.files, 2, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"),
                                               QByteArray("mp4 video bytes"));
        video.thumb = stillOf(QColor(0x33, 0x66, 0x99));
        video.width = 1280;
        video.height = 720;
        // Set after the small file has been written, so the card claims 2 345 678 bytes while 15
        // lie on the disk. The facts under the still have to come from the card, and this number
        // is what they show.
        video.size = 2345678;
        const quorvel::FileCard seen{seed, {video}};
        // A card that also holds a picture stays a card of files.
        quorvel::FileCard mixed = seen;
        mixed.files.append(fetchedFile(*core.files, 3, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), "jpg"));
        // The two checks draw the line: one video alone has one part that can be shown as a
        // bubble, and the same video next to a picture has none. They read the card from its
        // words, as the chat does.
        EXPECT_TRUE(quorvel::CardMedia::partsOf(mixed.words()).isEmpty());
        EXPECT_EQ(quorvel::CardMedia::partsOf(seen.words()).size(), 1);

        // A card travels as the words of an ordinary message, so no other way in is needed. The
        // two are dated 1000 and 2000, which puts the voice message before the video.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), heard.words(), 1000, "m-1"));
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), seen.words(), 2000, "m-2"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));

        // The voice message: its length once the player knows it. The rows
        // may be built again (a new look, a redraw), so the bubble is looked
        // up each time.
        const auto voiceShown = [&]() -> quorvel::recordings::VoiceBubble * {
            for (auto *v : client->findChildren<quorvel::recordings::VoiceBubble *>())
                if (v->isVisibleTo(client) && v->width() > 0)
                    return v;
            return nullptr;
        };
        // Every press of a bubble's button, or of the player's, gives a light tap.
        int felt = 0;
        // The listener writes to felt, a variable of this lambda, so it has to be removed before
        // felt goes. It is declared after felt and therefore destroyed first, also when an ASSERT
        // leaves the lambda early.
        struct Feeling {
            int id;
            ~Feeling() { brisomar::removeFeedbackListener(id); }
        } feeling{brisomar::addFeedbackListener([&felt](const brisomar::FeedbackEvent &) { ++felt; })};
        // Finds the bubble anew for each press, as it may have been rebuilt since the last. Its
        // ASSERT leaves this small lambda and not the test around it.
        const auto pressPlay = [&] {
            quorvel::recordings::VoiceBubble *player = voiceShown();
            ASSERT_NE(player, nullptr);
            const int before = felt;
            // 20 pixels from the start and halfway down is where the round button stands. The tap
            // is counted directly afterwards, so it has to come with the press and not when the
            // sound begins.
            QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(20, player->height() / 2));
            EXPECT_EQ(felt, before + 1) << "the voice bubble's press gave no tap";
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voiceShown() && voiceShown()->words() == QStringLiteral("0:07"); }))
            << (voiceShown() ? voiceShown()->words().toStdString() : std::string("no voice bubble"));
        // The first source that was opened is the copy already in the console's files: the voice
        // message is played from there and was not loaded again.
        EXPECT_EQ(opened->value(0), core.files->cachedPath(heard.files[0]));
        pressPlay();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voiceShown() && voiceShown()->playing(); }));
        EXPECT_EQ(voiceShown()->words(), QStringLiteral("0:02"));
        // Two of seven seconds is about 0.286. The tiny tolerance is there for the division of
        // floating-point numbers and for nothing else.
        EXPECT_NEAR(voiceShown()->progress(), 2.0 / 7.0, 1e-9);
        pressPlay();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voiceShown() && !voiceShown()->playing(); }));
        EXPECT_EQ(voiceShown()->words(), QStringLiteral("0:02")) << "paused where it was";
        // The last clip made is the voice bubble's, as no video has been opened up to here. Both
        // the list and the entry are checked, since the entry is null if its player has gone in
        // the meantime.
        ASSERT_FALSE(clips->empty());
        ASSERT_TRUE(clips->back());
        // Puts the clip at its end, stopped. The bubble answers by going back to the start: its
        // progress is 0 and it shows the full length again, not 0:07 of 0:07.
        clips->back()->end();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return voiceShown() && voiceShown()->progress() == 0.0; }));
        EXPECT_EQ(voiceShown()->words(), QStringLiteral("0:07"));
        // Played again from its start, as the pictures show it.
        pressPlay();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voiceShown() && voiceShown()->playing(); }));
        // The looks build the rows again, and a new bubble shows its length
        // until the player's next word.
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-voice-message"));

        // The video: its still and facts; pressed, the player opens.
        quorvel::recordings::VideoBubble *tile = nullptr;
        // The bubble comes first and its preview later, so the wait goes on until there is a
        // preview and a picture in it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            tile = client->findChild<quorvel::recordings::VideoBubble *>();
            return tile && tile->isVisibleTo(client) && tile->preview() && tile->preview()->picture;
        }));
        // The megabytes are counted in millions: 2 345 678 / 1 000 000 gives 2.3. Counted in steps
        // of 1024 it would come to 2.2, so the text also fixes which of the two is meant.
        EXPECT_EQ(quorvel::recordings::videoFacts(*tile->preview()), QStringLiteral("1280 × 720 · 2.3 MB"));
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-video-message"));
        // Built again for each look, the bubble has the still again.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            tile = client->findChild<quorvel::recordings::VideoBubble *>();
            return tile && tile->isVisibleTo(client) && tile->preview() && tile->preview()->picture;
        }));
        // Compared byte for byte with the still put into the card: the picture is handed through
        // as it is, not drawn and packed again.
        EXPECT_EQ(*tile->preview()->picture, *video.thumb);
        // Watches the bubble that is about to be pressed. The conversation can build its rows
        // again while the player is open, and this pointer then turns null where tile would
        // dangle.
        QPointer<quorvel::recordings::VideoBubble> pressed(tile);
        const int beforeTile = felt;
        // The still is 16 to 9, so its height is the width × 9 / 16, and its middle half of that,
        // the width × 9 / 32. On a bubble 320 wide the click lands at 160, 90.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->width() * 9 / 32));
        EXPECT_EQ(felt, beforeTile + 1) << "the video bubble's press gave no tap";
        quorvel::recordings::VideoScreen *page = nullptr;
        // The page may be on show before its copy is ready, so it counts only once it has a
        // source. The name of the copy is read from it directly below.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<quorvel::recordings::VideoScreen *>())
                    if (p->isVisible() && p->source())
                        page = p;
            return page != nullptr;
        }));
        const QString copy = *page->source();
        EXPECT_EQ(quorvel::usage::screenOf(stelvane::view::Route::of(page)), QStringLiteral("video"));
        // The player gets a copy of its own and not the cached file. That is what allows it to be
        // deleted at the end without losing the fetched one.
        EXPECT_NE(copy, core.files->cachedPath(video));
        QFile played(copy);
        ASSERT_TRUE(played.open(QIODevice::ReadOnly));
        EXPECT_EQ(played.readAll(), QByteArray("mp4 video bytes"));
        // Closed before the player is left, as some platforms do not delete a file that is still
        // open, and the deletion is checked below.
        played.close();
        // The conversation may build its rows again beneath the player.
        EXPECT_TRUE(!pressed || pressed->busy());
        // While busy its spinner turns.
        if (pressed) {
            // Two pictures of the bubble taken 300 ms apart have to differ if the spinner turns.
            // The wait uses a condition that is never true, so it simply runs the event loop for
            // that time. The pointer is tested again afterwards, because the bubble can be
            // replaced while events run.
            const QImage first = pressed->grab().toImage();
            stelvane::testing::pumpUntil([] { return false; }, 300);
            if (pressed) {
                EXPECT_NE(pressed->grab().toImage(), first) << "the bubble's spinner stands still";
            }
        }
        const auto *route = stelvane::view::Route::of(page);
        // While the page is still moving in, its button is not yet where it will be, so the click
        // waits for the end of the movement.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return route && !route->isAnimating(); }));
        // The player's own round button taps too.
        auto *dock = page->findChild<quorvel::recordings::VideoDock *>();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return dock && dock->playButton()->isVisibleTo(page); }));
        const int beforeDock = felt;
        QTest::mouseClick(dock->playButton(), Qt::LeftButton, {}, dock->playButton()->rect().center());
        EXPECT_EQ(felt, beforeDock + 1) << "the player's button gave no tap";
        page->back();
        // After the player has closed, the bubble is free for another press. It is looked up again
        // and may be a different one from the one pressed.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *shown = client->findChild<quorvel::recordings::VideoBubble *>();
            return shown && shown->isVisibleTo(client) && !shown->busy();
        }));
        // The removal can follow the closing by a moment, so it is waited for. The path was noted
        // while the page was there, since it could not be asked for now.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !QFileInfo::exists(copy); })) << "the copy is taken away";
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }, [opened, clips](ClientCore &core) {
        // Makes a new clip for each player. The weak pointer is noted before the ownership is
        // handed on, because after the move clip.get() would give null.
        core.videos = stelvane::voice::video::VideoEngines{[opened, clips] {
            auto clip = std::make_unique<SevenSecondClip>(opened);
            clips->push_back(clip.get());
            return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::move(clip));
        }};
    });
}

// The phone link's preview answers held back until let go; every other
// call goes straight through.
// The link holds its target through each call.
class HeldPreviews : public quorvel::SmsCalls {
public:
    explicit HeldPreviews(std::shared_ptr<quorvel::SmsCalls> inner) : _inner(std::move(inner)) {}
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method == QStringLiteral("videoPreview")) {
            // Counted before the holding begins, so a test can tell from asked that a request has
            // arrived while its answer is still kept back.
            ++asked;
            // Sleeps in steps of 10 ms by co_await, so the event loop goes on and the window stays
            // alive. When holding turns false, the request goes on within about one such step.
            while (holding)
                co_await stelvane::sleepFor(10);
        }
        // The two arguments are moved only here, after the name has been compared above. The
        // running call is kept in a local until its answer is there, so it is not destroyed while
        // it is waited for.
        auto answering = _inner->invokeMethod(std::move(method), std::move(arguments));
        co_return co_await std::move(answering);
    }
    // True from the start, so that the very first preview is held back, even one asked for before
    // the test has got around to anything else.
    bool holding = true;
    int asked = 0;
    // Gives the wrapped answerer back, so the test can put it in place again when it is done.
    std::shared_ptr<quorvel::SmsCalls> inner() const { return _inner; }

private:
    std::shared_ptr<quorvel::SmsCalls> _inner;
};

// A press on a video before its still came waits for the still, and the
// player opens on it as its poster.
TEST(MessageReach, AVideoPressedBeforeItsStillCameOpensThePlayerOnTheStill) {
    QTemporaryDir dir;
    auto opened = std::make_shared<QStringList>();
    auto clips = std::make_shared<std::vector<QPointer<SevenSecondClip>>>();
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.files);
        quorvel::SpaceFile video = fetchedFile(*core.files, 2, QStringLiteral("late.mp4"), QStringLiteral("video/mp4"),
                                               QByteArray("mp4 video bytes"));
        const QByteArray still = stillOf(QColor(0x99, 0x33, 0x66));
        video.thumb = still;
        video.width = 1280;
        video.height = 720;
        const QString seed(64, QLatin1Char('d'));
        const quorvel::FileCard card{seed, {video}};
        // Put between the phone and its answerer before the message comes in, so that no preview
        // can slip through before the holding is in force.
        auto held = std::make_shared<HeldPreviews>(core.phone->calls());
        core.phone->setCalls(held);
        // The console's own answerer is put back however the test ends.
        struct PutBack {
            quorvel::Sms &phone;
            std::shared_ptr<quorvel::SmsCalls> inner;
            ~PutBack() { phone.setCalls(inner); }
        } putBack{*core.phone, held->inner()};
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), card.words(), 2000, "m-late"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));

        // The rows settle first (they are built again once the chat is read).
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return held->asked > 0; }));
        // A plain wait with the event loop running, for the rows that are built again after the
        // chat has been read. The bubble is looked up after it, as one found earlier might be
        // replaced before the press.
        stelvane::testing::pumpUntil([] { return false; }, 500);
        QPointer<quorvel::recordings::VideoBubble> tile;
        for (auto *b : client->findChildren<quorvel::recordings::VideoBubble *>())
            if (b->isVisibleTo(client))
                tile = b;
        ASSERT_TRUE(tile);
        // The precondition of the test: with a preview already there, the press would open the
        // player at once and prove nothing.
        ASSERT_FALSE(tile->preview()) << "the still came before the press";
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->width() * 9 / 32));
        // Unlike the search in the test before, this does not ask for a source: a player that is
        // on show without anything to play would also have opened too early.
        const auto shownPage = []() -> quorvel::recordings::VideoScreen * {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<quorvel::recordings::VideoScreen *>())
                    if (p->isVisible())
                        return p;
            return nullptr;
        };
        // Gives a player that opens too soon the time to do so. The pressed bubble has to be the
        // same one afterwards, since the press and its waiting belong to it.
        stelvane::testing::pumpUntil([] { return false; }, 200);
        ASSERT_TRUE(tile) << "the pressed video was built again";
        EXPECT_TRUE(tile->busy());
        EXPECT_EQ(shownPage(), nullptr) << "the player opened before the still came";
        // Lets the held request go on to the real answerer. The bubble then gets its still, and
        // the press that was waiting is carried out.
        held->holding = false;
        quorvel::recordings::VideoScreen *page = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (page = shownPage()) != nullptr; }));
        // The player was given the still as its poster, byte for byte, so it shows the video's
        // picture before the first frame is there.
        EXPECT_EQ(page->given().poster, still);
        page->back();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *shown = client->findChild<quorvel::recordings::VideoBubble *>();
            return shown && shown->isVisibleTo(client) && !shown->busy();
        }));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }, [opened, clips](ClientCore &core) {
        core.videos = stelvane::voice::video::VideoEngines{[opened, clips] {
            auto clip = std::make_unique<SevenSecondClip>(opened);
            clips->push_back(clip.get());
            return std::unique_ptr<stelvane::voice::video::VideoEngine>(std::move(clip));
        }};
    });
}

// A friend's card of a video and a picture shows each as a tile; the
// video's tile carries its play mark's key where the mark is drawn, in the
// middle, 44 by 44; the picture's has none.
TEST(MessageReach, AVideoTileInAFriendsCardOfFilesCarriesItsPlayMark) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.files);
        const QString seed(64, QLatin1Char('c'));
        // A video and a picture together make a card of files, not a video bubble, so both appear
        // as tiles of one card.
        const quorvel::FileCard card{seed,
                                     {fetchedFile(*core.files, 4, QStringLiteral("walk.mp4"), QStringLiteral("video/mp4"),
                                                  QByteArray("mp4 video bytes")),
                                      fetchedFile(*core.files, 5, QStringLiteral("hills.jpg"),
                                                  QStringLiteral("image/jpeg"), QByteArray("jpg"))}};
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), card.words(), 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        // Tells the tiles apart by the name of their file, as both are widgets of the same class.
        const auto tileOf = [&](const QString &name) -> quorvel::ChatPicture * {
            for (auto *t : client->findChildren<quorvel::ChatPicture *>())
                if (t->isVisibleTo(client) && t->width() > 0 && t->file().name == name)
                    return t;
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return tileOf(QStringLiteral("walk.mp4")) != nullptr; }));
        quorvel::ChatPicture *video = tileOf(QStringLiteral("walk.mp4"));
        auto *mark = video->findChild<QWidget *>(QStringLiteral("space-chat-play"));
        ASSERT_TRUE(mark) << "the video's tile has no play mark";
        EXPECT_TRUE(mark->isVisibleTo(client));
        EXPECT_NEAR(mark->width(), 44, 1);
        EXPECT_NEAR(mark->height(), 44, 1);
        // The distance counts sideways and downwards together: a mark one pixel off in each
        // direction has a distance of 2 and still passes.
        EXPECT_LE((mark->geometry().center() - video->rect().center()).manhattanLength(), 2);
        quorvel::ChatPicture *picture = tileOf(QStringLiteral("hills.jpg"));
        ASSERT_TRUE(picture);
        // Both are right for a picture: no such widget at all, or one that is not on show. The
        // name is the same one under which the video's mark was found.
        auto *none = picture->findChild<QWidget *>(QStringLiteral("space-chat-play"));
        EXPECT_TRUE(!none || !none->isVisibleTo(client));
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A card of files that starts the day stands under the day's heading, as
// a bubble would, and the heading stands on its plate over a busy background.
TEST(MessageReach, ACardOfFilesThatStartsTheDayHasTheDaysHeadingAboveIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.files);
        const quorvel::FileCard card{QString(64, QLatin1Char('e')),
                                     {fetchedFile(*core.files, 6, QStringLiteral("plan.pdf"),
                                                  QStringLiteral("application/pdf"), QByteArray("pdf"))}};
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Dated a second back and the first message of the chat, so it is the one that starts the
        // day and has to carry the heading.
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), card.words(), now - 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        ASSERT_TRUE(openFromList(client, thread));
        using quorvel::conversation::bubbles::CardRow;
        // A row is taken once it has its card and a height. Both are needed below, where the
        // card's top edge is measured within the row.
        const auto cardRow = [&]() -> CardRow * {
            for (auto *r : client->findChildren<CardRow *>())
                if (r->isVisibleTo(client) && r->card() && r->height() > 0)
                    return r;
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return cardRow() != nullptr; }));
        CardRow *row = cardRow();
        EXPECT_EQ(row->dayWords().toStdString(), "Today");
        // The words stand above the card, which keeps its own place below them.
        const int cardTop = row->card()->geometry().top();
        // Starts out fully transparent, so a pixel with any cover in it must have been painted by
        // the row. That saves knowing the colours of the heading.
        QImage drawn(row->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        // The flags leave out the drawing of child widgets, so the card and anything else that is
        // a widget of its own stays out of the image. What remains is what the row paints itself.
        row->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // Counts the pixels with an alpha above 100 in the part above the card. More than 20 of
        // them is more than a stray edge would leave, yet few enough for a short word.
        int inked = 0;
        for (int y = 0; y < cardTop; ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 100;
        EXPECT_GT(inked, 20) << "no words above the card";
        // The card begins further down than one line of text is high, so the heading has room
        // above it and does not lie behind it.
        EXPECT_GT(cardTop, QFontMetrics(row->font()).height());
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Ann asks to be friends, and the chain gives her username to her account:
// her card, from a press on her request in Contacts, says so under
// her username, and the pill opens the claim on the explorer. The username
// watch has found her username with another account, and the card says
// that too.
TEST(MessageReach, ARequestersCardShowsTheirNameOnMonadOnTheStartedConsole) {
    QTemporaryDir dir;
    // Made before the console, as both lambdas use it: the one that prepares the friend list and
    // the chain's answer, and the one that tests. The same account id has to be in all of them.
    quorvel::friends_testing::TestAccount ann;
    ann.name = QStringLiteral("ann");
    auto opened = std::make_shared<QStringList>();
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.buddies);
        // The request comes from the friend list written before the start, so exactly one shows
        // that the list was read back.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->requests().size() == 1; }));
        ASSERT_TRUE(core.names && core.net);
        {
            // The username watch is given a finding instead of having to make one. The entry is
            // filed under Ann's account id and says that the username "ann" was seen with a
            // different account, the one made of thirty-two b.
            stelvane::Json x = stelvane::Json::object();
            x[stelvane::toStd(ann.id())] = stelvane::Json::array({"ann", std::string(32, 'b'), 1, "friend", nullptr});
            stelvane::Json relays = stelvane::Json::object();
            // The findings are kept by relay, so the entry has to stand under the address that
            // this console is connected to. Under another address it would not concern this Ann.
            relays[stelvane::toStd(core.net->hubUrl())] = stelvane::Json{{"x", x}};
            core.names->restore(QString::fromUtf8(stelvane::dumpJson(stelvane::Json{{"r", relays}})));
        }
        ClientHost *host = messageReachHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        QAbstractButton *rail = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<QAbstractButton *>(QStringLiteral("rail-contacts")))
                if (b->isVisibleTo(client))
                    rail = b;
            return rail != nullptr;
        }));
        QTest::mouseClick(rail, Qt::LeftButton, {}, rail->rect().center());
        quorvel::kit::PressRow *request = nullptr;
        // The row is named after the username in the request. The width test holds the click back
        // until the row has been laid out.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            request = client->findChild<quorvel::kit::PressRow *>(QStringLiteral("request-ann"));
            return request && request->isVisibleTo(client) && request->width() > 0;
        }));
        QTest::mouseClick(request->pressable(), Qt::LeftButton, {}, request->rect().center());
        quorvel::faces::NameOnMonadPill *pill = nullptr;
        // The pill is there before the chain's answer and is shown after it, so both are asked
        // for. The card may stand in another top-level widget than the client window.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<quorvel::faces::NameOnMonadPill *>())
                    if (p->isVisible() && p->shown())
                        pill = p;
            return pill != nullptr;
        })) << [&] {
            // Evaluated only when the wait has failed. It lists each pill with its state and
            // counts the profile heads, which tells a card that did not open from a pill that got
            // no answer.
            QString seen;
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<quorvel::faces::NameOnMonadPill *>())
                    seen += QStringLiteral("pill visible=%1 shown=%2 asked=%3; ").arg(p->isVisible()).arg(p->shown()).arg(p->askedKey());
            for (QWidget *top : QApplication::topLevelWidgets())
                seen += QStringLiteral("heads=%1 ").arg(top->findChildren<QWidget *>(QStringLiteral("profile-head")).size());
            return seen.toStdString();
        }();
        // "This account" depends on the holder in the proof being Ann's own id. The sentence
        // closes with what a press does, as it is the text that is read aloud.
        EXPECT_EQ(pill->sentence(),
                  QStringLiteral("@ann is held by this account on Monad. Open the transaction on Monadscan."));
        EXPECT_GT(pill->width(), 0);
        QLabel *changed = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *l : top->findChildren<QLabel *>(QStringLiteral("profile-name-changed")))
                if (l->isVisible())
                    changed = l;
        // The two statements stand side by side on purpose: the chain gives the name to this
        // account, while the relay has it with another. The card has to show both and not let one
        // hide the other.
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(changed->text(), QStringLiteral("@ann now belongs to another account on the relay. If @ann changed or "
                                                  "gave up their username, that's why. You're still talking to the "
                                                  "@ann you added."));
        EXPECT_GT(changed->height(), 0);
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("profile-card-name-on-monad"));
        // Cleared before the search is repeated. The pictures may have built the card again, and
        // with the old pointer left in place the wait would end at once on a widget that is gone.
        pill = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<quorvel::faces::NameOnMonadPill *>())
                    if (p->isVisible() && p->shown())
                        pill = p;
            return pill != nullptr;
        }));
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
        // The page is made from the transaction in the proof, 0xc1a1, by the txPage function
        // below. The list comparison also shows that one press opened one page.
        EXPECT_EQ(*opened, QStringList{QStringLiteral("https://testnet.monadscan.com/tx/0xc1a1")});
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }, [&](ClientCore &core) {
        // Her request, in the friend list the last run kept.
        quorvel::StandaloneFiles kept(dir.filePath("admin") + QStringLiteral("/account"));
        // The store has to be opened before its state can be written. It lies in the "account"
        // folder under the console's own, where the console looks for what an earlier run has
        // left.
        stelvane::testing::waitFor(kept.open());
        const stelvane::Json list =
            stelvane::Json::array({quorvel::friends_testing::recordOf(ann, QStringLiteral("invited")).toJson()});
        // The friend list is JSON inside JSON: it is turned into text first and stored as a string
        // under "buddies". Stored as an array, it would not have the form that is read back.
        kept.writeState(stelvane::dumpJson(stelvane::Json{{"prefs", stelvane::Json::object()},
                                                          {"buddies", stelvane::dumpJson(list).toStdString()}}));
        // The chain's answer for her name, as its nodes would give it.
        quorvel::faces::MonadLinks links;
        links.contractKnown = [] { return true; };
        // Says that no proof is known yet, so the card has to ask for one through proof. This
        // makes the test go through the asking and not through an answer already at hand.
        links.provenNow = [](const QString &) { return std::optional<quorvel::NameProof>(); };
        // Captures the id by value, since the function is kept by the core. Both the holder and
        // the place of the claim are set, and searched marks an answer that was looked for and not
        // just missing.
        links.proof = [id = ann.id()](QString) -> QCoro::Task<std::optional<quorvel::NameProof>> {
            quorvel::NameProof p;
            p.holder = id;
            p.since = 12;
            p.tx = QStringLiteral("0xc1a1");
            p.searched = true;
            co_return p;
        };
        // Notes the page instead of opening a browser; opened is shared with the test, which reads
        // it after the press.
        links.open = [opened](const QString &url) { opened->append(url); };
        links.txPage = [](const QString &hash) { return QStringLiteral("https://testnet.monadscan.com/tx/") + hash; };
        links.contractPage = [] { return std::optional<QString>(QStringLiteral("https://testnet.monadscan.com/address/0x1")); };
        core.monad = links;
    });
}


// An open chat on a window grown from 800 x 600 to 2560 x 1440: its latest
// messages stand in the grown timeline at once, not after the scroll-down
// button is pressed.
TEST(MessageReach, AnOpenChatShowsItsMessagesAfterTheWindowGrowsOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Three hundred lines a second apart, many more than either window size can show, so the
        // timeline has to choose which ones it lays out when it grows.
        for (int i = 0; i < 300; ++i)
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("line %1").arg(i),
                                                             1000 + i * 1000, QStringLiteral("m-%1").arg(i)));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = core.client;
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(800, 600);
        ASSERT_TRUE(openFromList(client, thread));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bubbleOf(client, QStringLiteral("line 299")) != nullptr; }));
        // The condition is false by its own making, so this passes each time and serves as a pause
        // of 300 ms in which the chat comes to rest at its end.
        EXPECT_TRUE(stelvane::testing::staysFalse([] { return false; }, 300));
        // Grown as a window manager grows it: a few sizes on the way.
        for (int step = 1; step <= 4; ++step) {
            // The four steps are 1240 × 810, 1680 × 1020, 2120 × 1230 and 2560 × 1440. Each is a
            // real change, so the timeline has to keep to its end through several layouts in a
            // row.
            client->resize(800 + (2560 - 800) * step / 4, 600 + (1440 - 600) * step / 4);
            // Lets each size be laid out before the next is set; otherwise the steps could run
            // together into one.
            QApplication::processEvents();
        }
        // Shown where the window shows it, within the timeline's view, drawn.
        const auto standsInView = [&](const QString &words) {
            bubbles::BubbleRow *row = bubbleOf(client, words);
            if (!row)
                return false;
            // visibleRegion() is what the widgets around the row leave of it, so a row that is
            // scrolled away has an empty one. Asking for at least the bubble's height rules out a
            // row that is cut off at the edge of the view.
            const QRect seen = row->visibleRegion().boundingRect();
            return !seen.isEmpty() && seen.height() >= row->bubbleRect().height();
        };
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return standsInView(QStringLiteral("line 299")); }, 3000));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return standsInView(QStringLiteral("line 270")); }, 3000));
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("conversation-grown-window"), client);
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}


// Back and Forward by their keys between a chat and a place of the rail,
// pressed where the keys are (the chat's composer once it is back).
TEST(MessageReach, CtrlBracketsStepBetweenAChatAndContactsOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"), 1000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = core.client;
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        // Keys go to the widget with the focus, and a window has to be active for one of its
        // widgets to have it.
        client->activateWindow();
        ASSERT_TRUE(openFromList(client, thread));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return bubbleOf(client, QStringLiteral("hi")) != nullptr; }));
        // Waits out 300 ms with the event loop running. A step between pages leaves no single
        // thing to wait for that would hold for all of them, so each step is followed by this
        // pause.
        const auto settle = [] { EXPECT_TRUE(stelvane::testing::staysFalse([] { return false; }, 300)); };
        settle();
        auto *contacts = client->findChild<QAbstractButton *>(QStringLiteral("rail-contacts"));
        ASSERT_NE(contacts, nullptr);
        QTest::mouseClick(contacts, Qt::LeftButton);
        settle();
        // showing() can be empty, for instance when a chat is open, and value_or turns that into
        // an empty text that fails the comparison.
        ASSERT_EQ(host->shell()->showing().value_or("").toStdString(), "contacts");
        // The key goes wherever the focus is at that moment, as it does for a user. After the
        // first step back this can be the composer, so the test also shows that the text field
        // does not keep the keys for itself. Without a focus the window gets them.
        const auto press = [&](Qt::Key key) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : client.data(), key, Qt::ControlModifier);
            settle();
        };
        press(Qt::Key_BracketLeft);
        // Back leads to the same chat and not merely to some chat, which is why the thread number
        // is compared.
        EXPECT_EQ(host->shell()->place().thread, std::optional<qint64>(thread));
        press(Qt::Key_BracketRight);
        EXPECT_EQ(host->shell()->showing().value_or("").toStdString(), "contacts")
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// A relay on loopback whose peek hands over one large picture, and a page
// with a title for any other link.
struct PicturePeek {
    stelvane::web::HttpServer relay;
    PicturePeek() {
        // Listening comes first, since the port that hub() puts into the address is known only
        // after it. The object has to outlive the console that connects to it, so the tests
        // declare it before they start one.
        relay.listen();
        QObject::connect(&relay, &stelvane::web::HttpServer::request, &relay, [](stelvane::web::HttpExchange *x) {
            // The target holds the path together with the query. Taking it as a URL gives the bare
            // path, so the comparisons below hold whatever link was asked about.
            const QUrl url(QString::fromUtf8(x->request().target));
            // An exact comparison, so "/peek/picture" does not end up here. Every link that is
            // asked about gets this same page with a title.
            if (url.path() == u"/peek") {
                x->respond(stelvane::web::HttpResponse::text(
                               200, "<html><head><title>Notes from the harbour</title></head></html>"),
                           true);
                return;
            }
            // Anything but the two known paths is answered with 404, so the console is not left
            // waiting for an answer.
            if (url.path() != u"/peek/picture") {
                x->respond(stelvane::web::HttpResponse::text(404, "no"), true);
                return;
            }
            // 2400 by 1600 is wider than the card will show it, which is what gives the size test
            // something to shrink. One plain colour keeps the PNG small.
            QImage big(2400, 1600, QImage::Format_RGB32);
            big.fill(QColor(0x2a, 0x7a, 0x9d));
            stelvane::web::HttpResponse r;
            r.headers.set("content-type", "image/png");
            // The buffer writes straight into the body of the answer, so r has to be complete
            // before respond() is called with it, and the header naming the type is set
            // beforehand.
            QBuffer out(&r.body);
            out.open(QIODevice::WriteOnly);
            big.save(&out, "PNG");
            x->respond(r, true);
        });
    }
    QString hub() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(relay.port()); }
};

// Ann's picture link in a chat opened from the client's list, once its
// preview's picture has come; none when it did not.
quorvel::plugin_cards::EmbedView *pictureLinkOpened(ClientCore &core, QPointer<QWidget> &client) {
    // Previews are switched on before the message arrives, so that its link gets a card when its
    // row is built.
    core.state->set(QStringLiteral("plugin_embeds"), QStringLiteral("on"));
    stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"),
                                                     QStringLiteral("look https://media.example/harbour.png"),
                                                     QDateTime::currentMSecsSinceEpoch() - 60'000, QStringLiteral("p-1")));
    const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
    ClientHost *host = messageReachHost();
    // Returns null where other tests would assert, as this function has a result. The callers
    // assert on it, and null covers each way of failing: no host, no row in the list, no picture
    // in time.
    if (!host)
        return nullptr;
    client = host->open();
    client->resize(1100, 720);
    if (!openFromList(client, thread))
        return nullptr;
    quorvel::plugin_cards::EmbedView *view = nullptr;
    // Up to ten seconds, because the picture is first packed by the relay, then sent, then
    // decoded. The result of the wait is not used; the state is asked for once more below.
    stelvane::testing::pumpUntil([&] {
        view = client->findChild<quorvel::plugin_cards::EmbedView *>();
        return view && view->picture() == quorvel::plugin_cards::EmbedView::Picture::shown;
    }, 10'000);
    // A view alone is not enough: after a wait that ran out there may be a card whose picture has
    // not come, and that counts as none.
    return view && view->picture() == quorvel::plugin_cards::EmbedView::Picture::shown ? view : nullptr;
}

// A picture link's preview is decoded no wider than the card shows it (the
// card's width times the screen's pixel ratio), however large the picture
// that the relay's peek hands over.
TEST(MessageReach, APictureLinksPreviewIsDecodedAtTheCardsWidthOnTheStartedConsole) {
    // Declared first and therefore destroyed last: the console is connected to this relay for as
    // long as it runs.
    PicturePeek peek;
    QTemporaryDir dir;
    aConsoleOn(
        dir.filePath("admin"),
        [](ClientCore &core) {
            QPointer<QWidget> client;
            auto *view = pictureLinkOpened(core, client);
            ASSERT_NE(view, nullptr) << "the preview's picture came through the relay";
            // The width of the card follows from the width of the window, and on a screen with a
            // ratio of 2 it takes twice as many pixels to fill it. Rounding comes after the
            // multiplication, so a fraction is not enlarged.
            const int wide = int(std::lround(quorvel::plugin_cards::EmbedView::widthFor(client->width()) *
                                             view->devicePixelRatioF()));
            // The height keeps the picture's shape: 1600 × wide / 2400, two thirds of the width. A
            // card 420 pixels wide gives 420 by 280, and not the 2400 by 1600 that the relay
            // handed over.
            EXPECT_EQ(view->pictureSize(), QSize(wide, int(std::lround(1600.0 * wide / 2400))));
            delete client.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        {}, peek.hub());
}

// The preview's spoken words come from the word table: a picture of no
// known source is read as "Picture" in the table's language.
TEST(MessageReach, APictureLinksPreviewIsReadInTheWordTablesLanguageOnTheStartedConsole) {
    PicturePeek peek;
    QTemporaryDir dir;
    aConsoleOn(
        dir.filePath("admin"),
        [](ClientCore &core) {
            struct Table {
                // Translates the single word and passes the others on unchanged. As an object it
                // takes the translator out again on the way out of the lambda, so the tests that
                // follow are not read in German.
                Table() {
                    stelvane::words::setTranslator(
                        [](const QString &text) { return text == u"Picture" ? QStringLiteral("Bild") : text; });
                }
                ~Table() { stelvane::words::setTranslator({}); }
            } table;
            QPointer<QWidget> client;
            auto *view = pictureLinkOpened(core, client);
            ASSERT_NE(view, nullptr);
            // The kind of preview comes first, from the word table, and the address follows it
            // untranslated. The table was in place before the chat was opened.
            EXPECT_EQ(view->accessibleName(), QStringLiteral("Bild: https://media.example/harbour.png"));
            delete client.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        {}, peek.hub());
}

// A link card's words stand in from its edge by the look's spacing step 3,
// so a look that widens the step (here the user's own CSS) widens the inset.
TEST(MessageReach, ALinkCardsWordsStandInByTheLooksSpacingOnTheStartedConsole) {
    PicturePeek peek;
    QTemporaryDir dir;
    aConsoleOn(
        dir.filePath("admin"),
        [](ClientCore &core) {
            // Saved and switched on before the chat is built, so the card takes its inset from the
            // widened step from its first layout on.
            quorvel::CustomCss::save(*core.state, QStringLiteral(":root { --brisomar-space-3: 24px; }"), true);
            core.state->set(QStringLiteral("plugin_embeds"), QStringLiteral("on"));
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"),
                                                             QStringLiteral("notes https://www.example.org/notes"),
                                                             QDateTime::currentMSecsSinceEpoch() - 60'000,
                                                             QStringLiteral("n-1")));
            const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
            ClientHost *host = messageReachHost();
            ASSERT_NE(host, nullptr);
            QPointer<QWidget> client = host->open();
            client->resize(1100, 720);
            ASSERT_TRUE(openFromList(client, thread));
            quorvel::plugin_cards::EmbedView *view = nullptr;
            // A height above 40 is asked for because the search below reads the rows from 8 to 39.
            // A card that is not yet laid out would be too low for that.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                view = client->findChild<quorvel::plugin_cards::EmbedView *>();
                return view && view->isVisible() && view->height() > 40;
            }, 10'000));
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(view);
            ASSERT_TRUE(t);
            // Makes sure that the setting has arrived where the card reads it. If this fails, the
            // position measured below would say nothing about the card.
            ASSERT_EQ(t->space(3), 24) << "the own CSS reached the card's look";
            const QColor paper = t->color(QStringLiteral("app-paper-2"));
            const QImage shot = view->grab().toImage();
            const double r = shot.devicePixelRatio();
            // The first inked column of the card's upper words, left of the middle.
            int first = -1;
            // Begins at 3 to pass the card's outline, and goes by columns, so the first hit is the
            // leftmost ink in the upper rows. The outer condition ends the search after a hit, and
            // the break leaves the column.
            for (int x = 3; x < view->width() / 2 && first < 0; ++x)
                for (int y = 8; y < 40; ++y) {
                    // x and y count logical pixels and the image holds device pixels, so both are
                    // multiplied by the ratio: 24 becomes 48 on a screen with a ratio of 2.
                    const QColor c = shot.pixelColor(int(x * r), int(y * r));
                    // Adds up the differences in red, green and blue. A limit of 90 passes over
                    // the faint pixels at the edges of smoothed letters, while the ink of the
                    // words is well beyond it.
                    if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                            std::abs(c.blue() - paper.blue()) > 90) {
                        first = x;
                        break;
                    }
                }
            // From 24 to 29: the step itself, and a few pixels for the gap that the first letter
            // has before its ink. If no ink was found, first is still -1 and fails here.
            EXPECT_GE(first, 24) << "the words begin at step 3 from the edge";
            EXPECT_LT(first, 30);
            delete client.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        {}, peek.hub());
}

} // namespace
} // namespace stelvane::admin
