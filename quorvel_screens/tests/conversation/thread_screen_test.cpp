/*
 * Runs the conversation screen as a user would and checks what comes of it. Texts are written into
 * a test phone's store, a ThreadScreen over that phone is put in a Navigator and shown, and mouse,
 * key, touch and context events go to its widgets. Results are then read back from the timeline's
 * rows, the sender, the store or the log of calls made to the phone. Loading, storing and closing
 * pages finish later than the call that starts them, so tests wait with until or waitFor before
 * reading an outcome. ScreenRig holds the shared pieces and tears them down in order; a test whose
 * screen needs something else around it, or something done before the first load, builds the
 * screen itself.
 */
#include "brisomar/src/components/toast.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/kit/choices.h"
#include "thread_fixture.h"

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_screens/conversation/pieces/report_sheet.h"
#include "quorvel_screens/conversation/pieces/selection_toolbar.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/recordings/video_bubble.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_screens/spaces/space_live_bar.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QInputMethodEvent>
#include <QImage>
#include <QTemporaryDir>

#include <QClipboard>
#include <QGuiApplication>

#include "brisomar/src/tokens/app_icon.h"

#include "brisomar/src/haptics/haptics.h"

#include "quorvel_screens/chat_chrome/chat_rail.h"

#include "brisomar/src/components/sibling_backdrop.h"

#include <QLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel {
namespace {

using namespace conversation;
using convtest::person;
using convtest::until;
using stelvane::testing::waitFor;

// The friend port's link with its rows in the phone link's store, as the
// running app has it.
class StoreFriendsLink : public friends_testing::FakeFriendsLink {
public:
    // The link does not own the phone. ScreenRig declares its phone before the link, so the phone
    // is still there whenever the link writes to it.
    explicit StoreFriendsLink(Sms &phone) : phone(&phone) {}
    QPointer<Sms> phone;
    // Writes the outgoing text as a row in the state "sending" and gives the row's id back, which
    // is what rowState later takes to change that state. The change signal goes out after the
    // await, so whoever rereads the store on it finds the row already there; emitted earlier, the
    // reread could come back without the text.
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString id,
                                 std::optional<QString>) override {
        auto t = phone->netTextOut(address, text, at, id, QStringLiteral("sending"));
        const qint64 row = co_await std::move(t);
        Q_EMIT phone->changes(-1);
        co_return row;
    }
    // Passes the new state on to the stored row. Unlike storeOut, this override sends no change
    // signal of its own.
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        auto t = phone->netTextState(row, state);
        co_await std::move(t);
    }
};

// The screen on a thread phone, with a running friend port over its store.
struct ScreenRig {
    // The order of these members matters: the link is built from the phone and the friend port
    // from the link, and C++ destroys them the other way round, so the port goes before the link
    // and the link before the phone.
    convtest::ThreadPhone t;
    std::shared_ptr<StoreFriendsLink> link = std::make_shared<StoreFriendsLink>(t.phone);
    Friends friends{link};
    // Once the navigator is built over the screen, both pointers lead to the same screen, because
    // the navigator deletes its page. One of the two has to let go before the navigator is
    // destroyed, which is why the destructor and the tests that open a second thread release the
    // screen first.
    std::unique_ptr<ThreadScreen> screen;
    std::unique_ptr<stelvane::view::Navigator> nav;

    // Given before open: the navigator sits under the shipped light theme,
    // as sheets need one above them.
    std::unique_ptr<brisomar::BrisomarTheme> theme;

    // The friend port is run to the end of its start here, so a screen that gets it through open
    // has a started port from its first load on.
    ScreenRig() { waitFor(friends.start()); }
    // Takes the widgets down from the outermost owner. With a theme, the theme holds the navigator
    // and the navigator holds the screen, so both pointers are given up and one reset deletes the
    // lot. Without one, the navigator deletes the screen, and with no navigator the screen is
    // deleted directly. Leaving out a release would delete the same widget twice. A test that sets
    // a theme must therefore also hand it the navigator with setContent, or neither is deleted.
    ~ScreenRig() {
        if (theme) {
            (void)screen.release();
            (void)nav.release();
            theme.reset();
        }
        if (nav)
            (void)screen.release(); // the navigator's page
        nav.reset();
        screen.reset();
        // Widgets queued with deleteLater are deleted now, while the phone and the friend port
        // still exist; the members are destroyed after this body has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Builds a thread with one person, shows it and returns once its first load is over. The
    // callback runs after the default services are filled in and before the screen is constructed,
    // so it can add to them or replace them. A finished load does not mean that rows have been
    // laid out, so callers still wait for the row or box they need. The load is checked with
    // EXPECT because ASSERT returns without a value, which a function returning a reference cannot
    // do.
    ThreadScreen &open(const QString &address, const std::function<void(ThreadServices &)> &more = {}) {
        ThreadServices s = t.services();
        s.friends = &friends;
        if (more)
            more(s);
        const qint64 thread = t.thread(address);
        screen = std::make_unique<ThreadScreen>(ThreadInputs{thread, {person(address)}, std::nullopt, false, {}}, s);
        nav = std::make_unique<stelvane::view::Navigator>(screen.get());
        if (theme) {
            // The theme becomes the window when there is one, otherwise the navigator does. Both
            // get the same 480 by 640, so tests that count on far rows lying outside the view see
            // the same amount of list either way.
            theme->setContent(nav.get());
            theme->resize(480, 640);
            theme->show();
        } else {
            nav->resize(480, 640);
            nav->show();
        }
        EXPECT_TRUE(until([&] { return !screen->state().loading(); }));
        return *screen;
    }
};

// Looks through the state's messages, not the timeline's rows, for an exact body. An empty kind
// matches every kind, so asking for "buy milk" with no kind is true for a pending bubble as well
// as for a stored note; callers that need the stored one also ask that no "pending" one is left.
bool shows(const ThreadState &state, const QString &body, const QString &kind) {
    for (const Message &m : state.timeline().messages)
        if (m.body == body && (kind.isEmpty() || m.kind == kind))
            return true;
    return false;
}

// Typed into the notes and entered: the note is stored, shown from the
// store, and its pending bubble is gone; the field is empty again.
TEST(ThreadScreenComposer, ANoteTypedAndEnteredIsStoredShownAndSettled) {
    ScreenRig rig;
    ThreadScreen &screen = rig.open(QString::fromLatin1(UsernameChats::kNotes));
    ASSERT_NE(screen.composer(), nullptr);
    EXPECT_EQ(screen.composer()->parentWidget(), screen.composerSlot());
    MarkdownEdit *field = screen.composer()->field();
    field->setFocus();
    // Each character goes in as its own key press, and the sender's text is compared right after
    // the last one without waiting, so the sender has to follow the field at every change.
    QTest::keyClicks(field, QStringLiteral("buy milk"));
    EXPECT_EQ(screen.sender()->text(), QStringLiteral("buy milk"));
    QTest::keyClick(field, Qt::Key_Return);
    // The field empties on Return itself, before the note has been stored.
    EXPECT_EQ(field->toPlainText(), QString());

    // The pending bubble has the same body as the stored note, so the first half of this condition
    // may hold as soon as Return is pressed. The second half makes the wait last until the stored
    // note has taken the bubble's place.
    ASSERT_TRUE(until([&] {
        return shows(screen.state(), QStringLiteral("buy milk"), QString()) &&
               !shows(screen.state(), QStringLiteral("buy milk"), QStringLiteral("pending"));
    }));
    // The sender and the screen's state each keep a list of pending texts, and both have to be
    // empty. One stored message then shows that the note was not written twice on its way.
    EXPECT_TRUE(screen.sender()->pending().isEmpty());
    EXPECT_TRUE(screen.state().pending().isEmpty());
    const QList<Message> stored = waitFor(rig.t.phone.messages(screen.thread()));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().body, QStringLiteral("buy milk"));
    EXPECT_TRUE(stored.first().outgoing);
}

// Gives the index of the first message row with exactly this body, or -1; rows of other kinds are
// skipped. With two equal bodies the first one wins. The index holds until the rows change, so
// tests that expect a message to come or go ask for it again.
int rowOf(const ThreadScreen &screen, const QString &body) {
    const auto &rows = screen.timeline()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind == TimelineRow::Kind::message && rows[i].message.body == body)
            return i;
    return -1;
}

// Sends a context menu event to the middle of the message's bubble and returns the popover that
// opened. The box is in the timeline's coordinates and the event goes to the list's viewport, so
// the point is mapped between the two. The result is null if the message has no row, if its row
// has no box yet, or if another kind of page is on top. It works through rig.nav, so it does not
// serve tests that make their own navigator.
MessagePopover *menuOn(ScreenRig &rig, const QString &body) {
    ThreadScreen &screen = *rig.screen;
    const int i = rowOf(screen, body);
    if (i < 0)
        return nullptr;
    const auto box = screen.timeline()->boxOf(i);
    if (!box)
        return nullptr;
    QWidget *viewport = screen.timeline()->list()->viewport();
    const QPoint at = viewport->mapFrom(screen.timeline(), box->center());
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &e);
    return rig.nav->current() ? qobject_cast<MessagePopover *>(rig.nav->current()->page()) : nullptr;
}

// A secondary click on a message opens the popover over its bubble, with
// the quick reactions; Reply starts the composer's reply; a 👍 goes out as
// "Liked “…”", which the store's fold puts on the message, and a second tap
// takes it back.
TEST(ThreadScreenComposer, TheMessageMenuRepliesAndReactsThroughTheStore) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    // Stored before the screen opens, so the first load already brings it. The time lies a minute
    // back, which puts the reaction sent later in this test after it.
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("hello"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                   QStringLiteral("n-1"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    // A row can be in the list before it has been laid out. The menu needs the bubble's box, so
    // both are waited for.
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("hello")) >= 0 && screen.timeline()->boxOf(0); }));

    MessagePopover *pop = menuOn(rig, QStringLiteral("hello"));
    ASSERT_NE(pop, nullptr);
    // The hole is the part of the screen the popover leaves for the message. Its size has to be
    // the bubble's, and its width more than 40 pixels under the timeline's: with a timeline of 480
    // that means below 440, which a hole over the full row would not pass.
    const QRectF hole = pop->request().message;
    const QRect box = *screen.timeline()->boxOf(rowOf(screen, QStringLiteral("hello")));
    EXPECT_EQ(hole.size(), QSizeF(box.size())); // the bubble, not the whole row
    EXPECT_LT(hole.width(), screen.timeline()->width() - 40);
    EXPECT_EQ(screen.state().shownKey(), screen.timeline()->rows()[rowOf(screen, QStringLiteral("hello"))].message.key());
    EXPECT_FALSE(pop->request().quick.isEmpty());
    const auto reply = std::find_if(pop->request().choices.begin(), pop->request().choices.end(),
                                    [](const kit::Choice &c) { return c.label == QLatin1String("Reply"); });
    ASSERT_NE(reply, pop->request().choices.end());
    reply->action();
    ASSERT_TRUE(screen.sender()->replyTo());
    EXPECT_EQ(screen.sender()->replyTo()->body, QStringLiteral("hello"));
    // The reaction travels as an ordinary text: the store then holds two messages, newest first,
    // and the first reads Liked “hello”. The timeline folds that text into the message it quotes,
    // so the row gains a reaction and the list gains no row.
    pop->request().onReact(QStringLiteral("👍"));
    ASSERT_TRUE(until([&] {
        const int i = rowOf(screen, QStringLiteral("hello"));
        return i >= 0 && !screen.timeline()->rows()[i].reactions.isEmpty();
    }));
    const QList<Message> stored = waitFor(rig.t.phone.messages(screen.thread()));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.first().body, QStringLiteral("Liked “hello”"));
    EXPECT_EQ(rowOf(screen, QStringLiteral("Liked “hello”")), -1); // folded, no row of its own
    pop->close();

    MessagePopover *again = menuOn(rig, QStringLiteral("hello"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->request().mine.contains(QStringLiteral("👍")));
    // Giving the same reaction again takes it back by sending one more text. The newest stored
    // body is now the removal, while the row's reactions are empty again.
    again->request().onReact(QStringLiteral("👍"));
    ASSERT_TRUE(until([&] {
        const int i = rowOf(screen, QStringLiteral("hello"));
        return i >= 0 && screen.timeline()->rows()[i].reactions.isEmpty();
    }));
    EXPECT_EQ(waitFor(rig.t.phone.messages(screen.thread())).first().body,
              QStringLiteral("Removed a like from “hello”"));

    // An effect picked in the popover goes out as its reaction and plays.
    again->close();
    // Closing takes a while, and until it is over the old popover may still be the page on top.
    // Depth 1 means that the thread is alone again, so the next menu is a new one.
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));
    auto *layer = screen.findChild<effects::EffectLayer *>(QStringLiteral("thread-effects"));
    ASSERT_NE(layer, nullptr);
    MessagePopover *third = menuOn(rig, QStringLiteral("hello"));
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(third->request().effects.contains(effects::ScreenEffect::balloons));
    third->request().onEffect(effects::ScreenEffect::balloons);
    ASSERT_TRUE(until([&] { return layer->effect() == effects::ScreenEffect::balloons; }));
}

// Finds a menu entry by its label, or gives null, which tests also use to show that an entry is
// not offered. The pointer leads into the popover's own request, so it is good for as long as the
// popover lives; callers that close the menu first copy the action out beforehand.
const kit::Choice *choiceIn(const MessagePopover *pop, const QString &label) {
    for (const kit::Choice &c : pop->request().choices)
        if (c.label == label)
            return &c;
    return nullptr;
}

// In a chat by user name, someone else's message offers "Report": the sheet
// sends the message marked, with its neighbours, and who wrote it; the
// user's own message and a phone number's chat offer none. A message that
// came with a screen effect plays it, and "Play effect" plays it again.
TEST(ThreadScreenMenu, ReportsByUserNameAndPlaysAMessagesEffect) {
    ScreenRig rig;
    QList<stelvane::Json> reports;
    // The sending function records the report instead of passing it on, so its content can be read
    // below. The user is called "ann" here, and the report writes that as "@ann" for the user's
    // own message.
    const auto reporting = [&](ThreadServices &s) {
        s.sendReport = [&reports](stelvane::Json j) -> QCoro::Task<void> {
            reports.append(j);
            co_return;
        };
        s.myUsername = QStringLiteral("ann");
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The three texts lie 10 seconds apart, with the user's own in the middle. The last one is
    // reported, so its neighbours are the two before it, and the report should hold three
    // messages.
    rig.t.in(QStringLiteral("@Bob"), QStringLiteral("hi there"), now - 90'000);
    rig.t.out(QStringLiteral("@Bob"), QStringLiteral("hello"), now - 80'000);
    rig.t.in(QStringLiteral("@Bob"), QStringLiteral("spam spam"), now - 70'000);
    ThreadScreen &screen = rig.open(QStringLiteral("@Bob"), reporting);
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("spam spam")) >= 0 && screen.timeline()->boxOf(0); }));

    MessagePopover *own = menuOn(rig, QStringLiteral("hello"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(choiceIn(own, QStringLiteral("Report")), nullptr);
    own->close();
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));

    MessagePopover *pop = menuOn(rig, QStringLiteral("spam spam"));
    ASSERT_NE(pop, nullptr);
    const kit::Choice *report = choiceIn(pop, QStringLiteral("Report"));
    ASSERT_NE(report, nullptr);
    // The action is copied before the popover closes, because the choice belongs to the popover.
    // It runs once the thread is alone again, so the next page to appear on top is the report
    // sheet.
    const auto act = report->action;
    pop->close();
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));
    act();
    ReportSheet *sheet = nullptr;
    ASSERT_TRUE(until([&] {
        sheet = rig.nav->current() ? qobject_cast<ReportSheet *>(rig.nav->current()->page()) : nullptr;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->title(), QStringLiteral("Report message"));
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !reports.isEmpty(); }));
    const stelvane::Json &j = reports.first();
    // The address "@Bob" goes into the report as "bob": without its sign and in lower case.
    EXPECT_EQ(j["who"]["u"], "bob");
    EXPECT_EQ(j["where"]["k"], "chat");
    ASSERT_EQ(j["messages"].size(), 3u);
    // Counting the marked entries catches both ways to get this wrong: a report that marks none of
    // the three, and one that marks a neighbour as well as the reported text.
    int marked = 0;
    for (const auto &m : j["messages"]) {
        if (m["r"].get<bool>()) {
            ++marked;
            EXPECT_EQ(m["t"], "spam spam");
        }
        if (m["m"].get<bool>()) {
            EXPECT_EQ(m["f"], "@ann");
        }
    }
    EXPECT_EQ(marked, 1);

    // A new message with its effect plays it over the body.
    auto *layer = screen.findChild<effects::EffectLayer *>(QStringLiteral("thread-effects"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->plays(), 0); // nothing on opening
    // The effect is named at the end of the body. The layer plays it over "happy day" alone, while
    // the row keeps the whole body, so the lookups below search for the text with its ending.
    rig.t.in(QStringLiteral("@Bob"), QStringLiteral("happy day (sent with confetti)"), now - 1000);
    ASSERT_TRUE(until([&] { return layer->plays() == 1 && layer->effect(); }));
    EXPECT_EQ(layer->effect(), effects::ScreenEffect::confetti);
    EXPECT_EQ(layer->text(), QStringLiteral("happy day"));
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("happy day (sent with confetti)")) >= 0; }));
    // The row arrives before its layout does, and a menu on it needs its box, so the box is waited
    // for separately.
    ASSERT_TRUE(until([&] { return screen.timeline()->boxOf(rowOf(screen, QStringLiteral("happy day (sent with confetti)"))).has_value(); }));
    MessagePopover *again = menuOn(rig, QStringLiteral("happy day (sent with confetti)"));
    ASSERT_NE(again, nullptr);
    const kit::Choice *play = choiceIn(again, QStringLiteral("Play effect"));
    ASSERT_NE(play, nullptr);
    play->action();
    // Read right after the action with no wait, so choosing "Play effect" has to start the effect
    // within the call.
    EXPECT_EQ(layer->plays(), 2);
}

// A phone number's chat offers no report, even where reports can be sent.
TEST(ThreadScreenMenu, APhoneNumbersChatHasNoReport) {
    ScreenRig rig;
    rig.t.in(QStringLiteral("+15550001234"), QStringLiteral("spam spam"), QDateTime::currentMSecsSinceEpoch() - 60'000);
    // A way to send reports is given here too, so that a menu without "Report" comes from the kind
    // of chat and not from having nowhere to send one.
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001234"), [](ThreadServices &s) {
        s.sendReport = [](stelvane::Json) -> QCoro::Task<void> { co_return; };
    });
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("spam spam")) >= 0 && screen.timeline()->boxOf(0); }));
    MessagePopover *pop = menuOn(rig, QStringLiteral("spam spam"));
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(choiceIn(pop, QStringLiteral("Report")), nullptr);
}

// A plug-in's button in a phone thread's header writes into the composer.
TEST(ThreadScreenHeader, APluginsHeaderButtonWritesIntoTheComposer) {
    ScreenRig rig;
    rig.t.in(QStringLiteral("+15550001234"), QStringLiteral("your bill is due"), QDateTime::currentMSecsSinceEpoch() - 60'000);
    auto helper = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("helper"));
    // The plug-in fills the header's slot with a single action. The screen makes a button for it
    // whose object name ends in the action's label, so "Pay" is found below as
    // "thread-plugin-Pay".
    helper->fills << SlotFill::fill(QStringLiteral("conversation.header"), [](const ConversationPlace &, const PluginPrefs &) {
        PluginAction a;
        a.label = QStringLiteral("Pay");
        a.icon = QStringLiteral("wallet");
        a.run = [](PluginHost *host) -> QCoro::Task<void> {
            host->write(QStringLiteral("Paid, thanks"));
            co_return;
        };
        return QList<PluginAction>{a};
    });
    PluginRegistry registry({helper});
    AppState settings;
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001234"), [&](ThreadServices &s) {
        s.plugins = &registry;
        s.state = &settings;
    });
    auto *pay = screen.findChild<QAbstractButton *>(QStringLiteral("thread-plugin-Pay"));
    ASSERT_NE(pay, nullptr);
    QTest::mouseClick(pay, Qt::LeftButton);
    ASSERT_NE(screen.composer(), nullptr);
    // Compared straight after the click: the action does not suspend, so its text is in the field
    // before mouseClick returns.
    EXPECT_EQ(screen.composer()->field()->toPlainText().toStdString(), "Paid, thanks");
}

// A plug-in's host in a phone thread reaches the phone link and the clipboard,
// and files only the thread on screen.
TEST(ThreadScreenHeader, APluginsHostCopiesOpensLinksMarksReadAndFilesItsThread) {
    ScreenRig rig;
    rig.t.in(QStringLiteral("+15550001234"), QStringLiteral("code 4411"), QDateTime::currentMSecsSinceEpoch() - 60'000);
    const qint64 thread = rig.t.thread(QStringLiteral("+15550001234"));
    rig.t.calls->answers.insert(QStringLiteral("openLink"), true);
    auto helper = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("helper"));
    // The steps of this action run strictly one after the other, since both the link and the read
    // mark are awaited. Once the call to mark the thread read shows up, the copy and the link are
    // therefore done, but the filing may still be to come; that is why the checks below wait for
    // the filing separately.
    helper->fills << SlotFill::fill(QStringLiteral("conversation.header"), [thread](const ConversationPlace &, const PluginPrefs &) {
        PluginAction a;
        a.label = QStringLiteral("Tidy");
        a.icon = QStringLiteral("wallet");
        a.run = [thread](PluginHost *host) -> QCoro::Task<void> {
            host->copy(QStringLiteral("4411"), QStringLiteral("Code copied"));
            auto opening = host->openLink(QStringLiteral("https://example.org/pay"));
            co_await std::move(opening);
            auto reading = host->markRead(thread);
            co_await std::move(reading);
            host->move(thread + 1, QStringLiteral("bills")); // another thread: not this screen's to file
            host->move(thread, QStringLiteral("bills"));
        };
        return QList<PluginAction>{a};
    });
    PluginRegistry registry({helper});
    AppState settings;
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001234"), [&](ThreadServices &s) {
        s.plugins = &registry;
        s.state = &settings;
    });
    auto *tidy = screen.findChild<QAbstractButton *>(QStringLiteral("thread-plugin-Tidy"));
    ASSERT_NE(tidy, nullptr);
    // Loading the thread has already made calls to the phone. Clearing the log here makes the
    // counts below start at the click.
    rig.t.calls->calls.clear();
    QTest::mouseClick(tidy, Qt::LeftButton);
    // Counts the logged calls to one method. It goes through the log afresh each time, so it can
    // be used inside a wait while calls are still being added.
    auto asked = [&](const char *method) {
        return std::count_if(rig.t.calls->calls.begin(), rig.t.calls->calls.end(),
                             [&](const auto &c) { return c.first == QLatin1String(method); });
    };
    ASSERT_TRUE(until([&] { return asked("markRead") > 0; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "4411");
    ASSERT_EQ(asked("openLink"), 1);
    const auto open = std::find_if(rig.t.calls->calls.begin(), rig.t.calls->calls.end(),
                                   [](const auto &c) { return c.first == QLatin1String("openLink"); });
    EXPECT_EQ(open->second.value(QStringLiteral("url")).toString().toStdString(), "https://example.org/pay");
    EXPECT_TRUE(until([&] { return settings.choice(QStringLiteral("plugins_filed"), QString()).contains(QStringLiteral(":bills")); }));
    // The whole setting is compared, not just searched. For a thread with the id 5 it must read
    // "5:bills"; had the action's first move, for thread 6, been accepted too, there would be more
    // in it.
    EXPECT_EQ(settings.choice(QStringLiteral("plugins_filed"), QString()).toStdString(), QString::number(thread).toStdString() + ":bills");
}

// The same host speaks in the thread's toasts, presents a plug-in's sheet
// while the thread is shown, and deletes the thread through the phone link.
TEST(ThreadScreenHeader, APluginsHostSaysPresentsAndDeletesTheThread) {
    ScreenRig rig;
    rig.t.in(QStringLiteral("+15550001234"), QStringLiteral("Your bill is ready"), QDateTime::currentMSecsSinceEpoch() - 60'000);
    const qint64 thread = rig.t.thread(QStringLiteral("+15550001234"));
    bool presented = false;
    auto helper = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("helper"));
    helper->fills << SlotFill::fill(QStringLiteral("conversation.header"), [thread, &presented](const ConversationPlace &, const PluginPrefs &) {
        PluginAction a;
        a.label = QStringLiteral("Clear");
        a.icon = QStringLiteral("wallet");
        a.run = [thread, &presented](PluginHost *host) -> QCoro::Task<void> {
            host->say(QStringLiteral("Cleared the bill"));
            host->present([&presented] { presented = true; });
            auto deleting = host->deleteThread(thread);
            co_await std::move(deleting);
        };
        return QList<PluginAction>{a};
    });
    PluginRegistry registry({helper});
    AppState settings;
    ThreadServices s = rig.t.services();
    s.friends = &rig.friends;
    s.plugins = &registry;
    s.state = &settings;
    // The toasts need their provider around the navigator, which open does not put there, so the
    // screen and the navigator are made here. The rig's own pointers to them stay empty and its
    // destructor leaves these two alone.
    auto *screen = new ThreadScreen(ThreadInputs{thread, {person(QStringLiteral("+15550001234"))}, std::nullopt, false, {}}, s);
    auto *nav = new stelvane::view::Navigator(screen);
    brisomar::BrisomarToastProvider toasts(nav);
    toasts.resize(480, 640);
    // The qualified name picks the widget's own show, which puts the window on screen, whatever
    // the provider itself declares under that name.
    toasts.QWidget::show();
    ASSERT_TRUE(until([&] { return !screen->state().loading(); }));
    auto *clear = screen->findChild<QAbstractButton *>(QStringLiteral("thread-plugin-Clear"));
    ASSERT_NE(clear, nullptr);
    rig.t.calls->calls.clear();
    QTest::mouseClick(clear, Qt::LeftButton);
    // Searches the log again at each call rather than keeping an iterator, as the log grows while
    // the test waits and a kept iterator could point into memory given up since.
    const auto deleted = [&] {
        return std::find_if(rig.t.calls->calls.begin(), rig.t.calls->calls.end(),
                            [](const auto &c) { return c.first == QLatin1String("deleteThreads"); });
    };
    ASSERT_TRUE(until([&] { return deleted() != rig.t.calls->calls.end(); }));
    EXPECT_EQ(deleted()->second.value(QStringLiteral("threads")).toList(), QVariantList{thread});
    // The action speaks and presents before it deletes, so by the time the delete call is in the
    // log the toast and the sheet's flag must both be there, and no further wait is needed.
    ASSERT_TRUE(toasts.current().has_value());
    EXPECT_EQ(toasts.current()->message.toStdString(), "Cleared the bill");
    EXPECT_TRUE(presented);
}

// A phone's text services that know one Spanish sentence.
class SpanishPhoneText : public DeviceTextHost {
public:
    QString language() const override { return QStringLiteral("en"); }
    // Answers at once with the state "done" and Spanish as the source. The one known sentence
    // comes back in English and other text comes back as it was. Each request is counted, which
    // lets a test tell a translation that was kept from one that was asked for again.
    QCoro::Task<DeviceTranslation> translate(QString text, QStringList, QString, bool) override {
        ++asked;
        DeviceTranslation t;
        t.state = QStringLiteral("done");
        t.from = QStringLiteral("es");
        t.text = text == QString::fromUtf8("¿Sigues viniendo a la cena?") ? QStringLiteral("Are you still coming to dinner?")
                                                                          : text;
        co_return t;
    }
    int asked = 0;
};

// Looks for a bubble that speaks exactly these words, or these words followed by a comma and its
// foot line. Asking for the comma keeps a longer message from matching: "hi" finds "hi, Delivered"
// but not "hill". It sees what is shown, so for a translated message it finds the translation,
// whereas rowOf still finds the original body.
bool aBubbleSays(const ThreadScreen &screen, const QString &words) {
    const QList<bubbles::BubbleRow *> rows = screen.findChildren<bubbles::BubbleRow *>();
    // Spoken as its words, then its foot line.
    return std::any_of(rows.begin(), rows.end(), [&](const bubbles::BubbleRow *r) {
        return r->accessibleName() == words || r->accessibleName().startsWith(words + QStringLiteral(", "));
    });
}

// An incoming text in another language shows translated, with the card that
// names the translation over it; flipped, the words as they came; and the
// message's menu holds the plug-in's "Translate", which asks again.
TEST(ThreadScreenShown, ATranslationTakesTheWordsPlaceWithItsCardAndTranslateAsksAgain) {
    ScreenRig rig;
    const QString spanish = QString::fromUtf8("¿Sigues viniendo a la cena?");
    rig.t.in(QStringLiteral("+15550001234"), spanish, QDateTime::currentMSecsSinceEpoch() - 60'000);
    SpanishPhoneText phoneText;
    // The plug-in and the store of shown texts need each other. The plug-in goes into the
    // registry, the store is built on the registry, and the plug-in is then told of the store;
    // this has to be complete before the screen opens and its texts are looked at.
    auto translate = std::make_shared<TranslatePlugin>(&phoneText);
    PluginRegistry registry({translate});
    AppState settings;
    ShownStore shown(&registry, &phoneText);
    translate->setShown(&shown);
    QStringList cards;
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001234"), [&](ThreadServices &s) {
        s.plugins = &registry;
        s.state = &settings;
        s.shown = &shown;
        // Notes each card that is asked for and returns a plain label under a known name. The same
        // message may get a card more than once as its row is rebuilt, so the checks look at the
        // last note in the list and not at how many there are.
        s.shownCard = [&cards](const QWidget *, const QString &, const ShownText &text, bool flipped, double,
                               bool) -> QWidget * {
            cards << text.note + (flipped ? QStringLiteral(" (flipped)") : QString());
            auto *card = new QLabel(text.note);
            card->setObjectName(QStringLiteral("shown-card"));
            return card;
        };
    });
    ASSERT_TRUE(until([&] { return aBubbleSays(screen, QStringLiteral("Are you still coming to dinner?")); }));
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.last(), QStringLiteral("Translated from Spanish"));
    // Cards that were replaced may still wait for their deferred deletion and would be found as
    // children. Deleting them now leaves the card in use, so that the count of one means
    // something.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QLabel *> shownCards = screen.findChildren<QLabel *>(QStringLiteral("shown-card"));
    ASSERT_EQ(shownCards.size(), 1);
    EXPECT_TRUE(shownCards.first()->isVisibleTo(&screen));
    EXPECT_GT(shownCards.first()->height(), 0);
    // The bubble may have been built several times by now, yet the phone was asked once, so the
    // translation is kept and not fetched for each build.
    EXPECT_EQ(phoneText.asked, 1);

    // Flipped to the words as they came.
    const int i = rowOf(screen, spanish);
    // The row keeps the Spanish body although the bubble shows English, so the message is still
    // found by the words it came with. Its key names it to the store of shown texts, and flipping
    // that key twice leads back to the translation.
    ASSERT_GE(i, 0);
    const QString key = screen.timeline()->rows()[i].message.key();
    shown.flip(key);
    ASSERT_TRUE(until([&] { return aBubbleSays(screen, spanish); }));
    EXPECT_EQ(cards.last(), QStringLiteral("Translated from Spanish (flipped)"));
    shown.flip(key);
    ASSERT_TRUE(until([&] { return aBubbleSays(screen, QStringLiteral("Are you still coming to dinner?")); }));

    // "Translate" from the menu asks the phone again.
    ASSERT_TRUE(until([&] { return screen.timeline()->boxOf(i).has_value(); }));
    MessagePopover *pop = menuOn(rig, spanish);
    ASSERT_NE(pop, nullptr);
    const kit::Choice *again = choiceIn(pop, QStringLiteral("Translate"));
    ASSERT_NE(again, nullptr);
    // A translation is already held for this message, and the count still goes from 1 to 2:
    // choosing the entry asks anew instead of showing what is there.
    again->action();
    ASSERT_TRUE(until([&] { return phoneText.asked == 2; }));
    EXPECT_TRUE(translate->asked()->contains(key));
}

// A message being deleted goes up in its cloud over its row, the row kept
// in place unpainted; once the cloud is gone the message is deleted.
TEST(ThreadScreenDelete, TheRowPuffsAwayThenTheMessageIsDeleted) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("keep"), now - 90'000, QStringLiteral("k-1"),
                                   QStringLiteral("delivered")));
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("drop me"), now - 60'000, QStringLiteral("k-2"),
                                   QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ThreadTimeline *tl = screen.timeline();
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("drop me")) >= 0 && tl->boxOf(0); }));
    const int i = rowOf(screen, QStringLiteral("drop me"));
    // Works out where the cloud should lie before the deletion starts, while the row is still in
    // place. The row's rectangle is rounded outwards to whole pixels and moved from the viewport's
    // coordinates into the timeline's, where the clouds lie.
    const QRect rowAt = tl->list()->rowRect(i)->toAlignedRect().translated(tl->list()->viewport()->mapTo(tl, QPoint()));
    screen.state().puff(tl->rows()[i].message.key());
    ASSERT_TRUE(until([&] { return tl->poofs().size() == 1; }));
    auto *cloud = qobject_cast<Poof *>(tl->poofs().first());
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->geometry(), rowAt);
    // The row stays in the list, so that its neighbours do not move while the cloud runs, and a
    // graphics effect on its widget keeps it from being painted.
    EXPECT_NE(tl->list()->rowWidget(i)->graphicsEffect(), nullptr);
    // The store is read again at each pass until one message is left. The cloud has to be finished
    // at that moment, which shows that the deletion waits for the animation and does not start
    // along with it.
    ASSERT_TRUE(until([&] { return waitFor(rig.t.phone.messages(screen.thread())).size() == 1; }));
    EXPECT_TRUE(cloud->finished());
    EXPECT_EQ(waitFor(rig.t.phone.messages(screen.thread())).first().body, QStringLiteral("keep"));
    // The row and the cloud leave on their own once the timeline has learned of the deletion, so
    // both are waited for.
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("drop me")) < 0 && tl->poofs().isEmpty(); }));
}

// The cloud is the same light grey in the dark look as in the light one.
TEST(ThreadScreenDelete, TheCloudIsLightGreyInEveryLook) {
    for (const char *look : {"light", "dark"}) {
        // Each look gets its own rig, so the thread, the store and the theme start afresh. The
        // look is written after each check in the loop that could fail for one look and pass for
        // the other.
        ScreenRig rig;
        rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                              brisomar::TokenAttrs{{"theme", look}});
        const QString notes = QString::fromLatin1(UsernameChats::kNotes);
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("drop me"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                       QStringLiteral("k-1"), QStringLiteral("delivered")));
        ThreadScreen &screen = rig.open(notes);
        ThreadTimeline *tl = screen.timeline();
        ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("drop me")) >= 0 && tl->boxOf(0); })) << look;
        screen.state().puff(tl->rows()[rowOf(screen, QStringLiteral("drop me"))].message.key());
        ASSERT_TRUE(until([&] { return tl->poofs().size() == 1; })) << look;
        auto *cloud = qobject_cast<Poof *>(tl->poofs().first());
        ASSERT_NE(cloud, nullptr);
        // One fixed colour is expected in both passes, so a cloud that took its grey from the
        // theme's tokens would fail as soon as the two looks differ.
        EXPECT_EQ(cloud->colour(), QColor(228, 231, 236)) << look;
        ASSERT_TRUE(until([&] { return tl->poofs().isEmpty(); })) << look;
    }
}

// Under the bevelled retro chrome a deleted row goes without its cloud:
// the message is deleted, and no cloud ever runs.
TEST(ThreadScreenDelete, UnderTheRetroChromeTheRowGoesWithoutACloud) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                          brisomar::TokenAttrs{{"theme", "light"}, {"theme-preset", "dialup"}});
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("drop me"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                   QStringLiteral("k-1"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ThreadTimeline *tl = screen.timeline();
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("drop me")) >= 0 && tl->boxOf(0); }));
    screen.state().puff(tl->rows()[rowOf(screen, QStringLiteral("drop me"))].message.key());
    // Keeps the furthest progress that a cloud has reached at any pass of the wait. A cloud object
    // may exist for a moment, but it must not move on from 0 before the message is gone from the
    // store.
    double ran = 0;
    ASSERT_TRUE(until([&] {
        for (QWidget *w : tl->poofs())
            if (auto *cloud = qobject_cast<Poof *>(w))
                ran = std::max(ran, cloud->progress());
        return waitFor(rig.t.phone.messages(screen.thread())).isEmpty();
    }));
    EXPECT_EQ(ran, 0) << "a cloud ran under the retro chrome";
}

// The looks the field's first line draws with, "start-end:look" per stretch:
// b(old), u(nderline), d(im).
std::string fieldLooks(const MarkdownEdit &field) {
    // Reads the formats laid over the first line's layout, not those stored in the document's
    // text, so it sees live highlighting that leaves the text itself plain. Positions are
    // characters, with the end not included, and each stretch is followed by a space: "**hi**"
    // with dimmed markers gives "0-2:d 2-4:b 4-6:d ". A line without such formats gives an empty
    // string. Further lines of the field are not looked at.
    std::string out;
    for (const QTextLayout::FormatRange &r : field.document()->firstBlock().layout()->formats()) {
        out += std::to_string(r.start) + '-' + std::to_string(r.start + r.length) + ':';
        // A weight of 700 or more counts as bold, and a text colour that has been set with less
        // than half opacity counts as dim. Several marks can stand on one stretch, as in "3-4:bu".
        if (r.format.fontWeight() >= 700)
            out += 'b';
        if (r.format.fontUnderline())
            out += 'u';
        if (r.format.hasProperty(QTextFormat::ForegroundBrush) && r.format.foreground().color().alphaF() < 0.5)
            out += 'd';
        out += ' ';
    }
    return out;
}

// The conversation's composer driven by keys: markup shows live with dim
// markers where the other side reads it, a composing stretch in a bold word
// is underlined, and ":thumbsup:" turns into its emoji at the closing colon
// when typed, not when pasted. A phone thread shows the markup as typed.
TEST(ThreadScreenComposer, TypedMarkupShowsLiveWhereItIsReadAndShortcodesConvertAsTyped) {
    {
        ScreenRig rig;
        // The emoji table is one tab-separated line whose last field is the shortcode typed below.
        // It comes from a coroutine, as a loaded table would.
        const EmojiTableLoader table([](QString) -> QCoro::Task<QByteArray> {
            co_return QByteArray("\xf0\x9f\x91\x8d\t1\t0.6\tthumbs up\t\t\tthumbsup\n");
        });
        ThreadScreen &screen = rig.open(QStringLiteral("@Bob"), [&](ThreadServices &s) { s.emoji = table; });
        MarkdownEdit *field = screen.composer()->field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("**hi**"));
        EXPECT_EQ(fieldLooks(*field), "0-2:d 2-4:b 4-6:d ");
        QTextCursor caret = field->textCursor();
        // The caret goes between "h" and "i". The composed "y" is not in the document yet, but the
        // layout counts it, so the line is seven characters long for now: "h" at 2-3, "y"
        // underlined at 3-4, "i" at 4-5, and the closing markers move to 5-7.
        caret.setPosition(3);
        field->setTextCursor(caret);
        QInputMethodEvent composing(QStringLiteral("y"), {});
        QCoreApplication::sendEvent(field, &composing);
        EXPECT_EQ(fieldLooks(*field), "0-2:d 2-3:b 3-4:bu 4-5:b 5-7:d ");
        // Committing ends the composition and puts the "y" into the document. The underline goes
        // and the three letters join into one bold stretch, 2-5.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("y"));
        QCoreApplication::sendEvent(field, &commit);
        EXPECT_EQ(field->toPlainText(), QStringLiteral("**hyi**"));
        EXPECT_EQ(fieldLooks(*field), "0-2:d 2-5:b 5-7:d ");

        field->clear();
        QTest::keyClicks(field, QStringLiteral("ok :thumbsup"));
        // The conversion is checked right after the closing colon, with no wait, so the table has
        // to be loaded before that key is pressed. Up to then the shortcode stays as it was typed.
        ASSERT_TRUE(until([&] { return table.loaded() != nullptr; }));
        EXPECT_EQ(field->toPlainText(), QStringLiteral("ok :thumbsup"));
        QTest::keyClicks(field, QStringLiteral(":"));
        EXPECT_EQ(field->toPlainText(), QStringLiteral("ok \U0001F44D"));
        // Inserted in one piece, as a paste is. The text has both colons and the table is loaded,
        // yet it stays as it is, because the conversion hangs on typing the colon.
        field->insertPlainText(QStringLiteral(" :thumbsup:"));
        EXPECT_EQ(field->toPlainText(), QStringLiteral("ok \U0001F44D :thumbsup:"));
    }
    ScreenRig rig;
    // The same keys in a phone number's chat give the same text and no formats at all, as that
    // side gets the markers as plain characters.
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001234"));
    MarkdownEdit *field = screen.composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("**hi**"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("**hi**"));
    EXPECT_EQ(fieldLooks(*field), "");
}

// A secondary click in the field of a chat by user name: over a selection
// the toolbar offers the markup items, and Bold wraps the selection.
TEST(ThreadScreenComposer, TheFieldsSelectionToolbarStylesTheSelection) {
    ScreenRig rig;
    ThreadScreen &screen = rig.open(QStringLiteral("@Bob"));
    ASSERT_NE(screen.composer(), nullptr);
    MarkdownEdit *field = screen.composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hello world"));
    field->selectAll();
    // The field's own signal is sent by hand, at a point inside it, which leaves the selection as
    // it is.
    Q_EMIT field->customContextMenuRequested(QPoint(10, 10));
    auto *bar = screen.findChild<SelectionToolbar *>(QStringLiteral("thread-selection-toolbar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // Entries in front of "Bold" are left out of the comparison, so it pins the markup items and
    // their order and nothing else. If "Bold" were not offered, the index would be -1, mid would
    // return the full list, and the comparison would fail.
    EXPECT_EQ(bar->labels().mid(bar->labels().indexOf(QStringLiteral("Bold"))),
              (QStringList{"Bold", "Italic", "Code", "Strikethrough", "Spoiler", "Quote"}));
    bar->trigger(QStringLiteral("Bold"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("**hello world**"));
    EXPECT_FALSE(bar->isVisible());
}

// While the first read runs the thread shows the placeholder conversation:
// sixteen bubbles, or flat lines under the dial-up chrome.
TEST(ThreadScreenLoading, ThePlaceholderIsTheChatSkeletonInTheLooksForm) {
    // Each look is paired with the form the placeholder must have in it: bubbles in the plain
    // light theme, flat lines with the dial-up preset.
    const struct {
        brisomar::TokenAttrs attrs;
        bool flat;
    } looks[] = {{{{"theme", "light"}}, false}, {{{"theme", "light"}, {"theme-preset", "dialup"}}, true}};
    for (const auto &look : looks) {
        ScreenRig rig;
        rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), look.attrs);
        rig.t.calls->failing.insert(QStringLiteral("messages")); // the first read never ends
        ThreadServices s = rig.t.services();
        s.friends = &rig.friends;
        const QString address = QStringLiteral("+15550001111");
        // The screen is put together here because open waits for the first load to end, and in
        // this test it must not. The navigator goes into the theme by hand, as open would have
        // done it.
        rig.screen = std::make_unique<ThreadScreen>(
            ThreadInputs{rig.t.thread(address), {person(address)}, std::nullopt, false, {}}, s);
        rig.nav = std::make_unique<stelvane::view::Navigator>(rig.screen.get());
        rig.theme->setContent(rig.nav.get());
        rig.theme->resize(480, 640);
        rig.theme->show();
        bubbles::SkeletonChat *bones = nullptr;
        // The form is part of the wait: a placeholder that is visible in the other look's form
        // does not count as found.
        ASSERT_TRUE(until([&] {
            bones = rig.screen->findChild<bubbles::SkeletonChat *>(QStringLiteral("skeleton-chat"));
            return bones && bones->isVisible() && bones->options().flat == look.flat;
        })) << look.flat;
        EXPECT_EQ(bones->options().count, 16);
        EXPECT_EQ(bones->options().label, QStringLiteral("Loading messages…"));
        EXPECT_FALSE(bones->options().group);
        EXPECT_TRUE(rig.screen->state().loading());
    }
}

// The header's buttons by kind: a group of friends the user is in offers
// its voice space and a group call, the label counting who is in it; a
// group the user left, a friend chat and a desktop phone thread do not; no
// "Call" to dial off the phone build.
// A press on the header (or its settings button) opens the chat's settings,
// and once they close the encryption state is read again; the chat's
// background lies under everything in the body, as large as it.
TEST(ThreadScreenHeader, APressOpensTheChatsSettingsAndTheBackgroundLiesUnderTheBody) {
    ScreenRig rig;
    QList<std::pair<qint64, int>> made; // thread, people
    QPointer<QWidget> ground;
    // Both services are factories that the screen calls: the settings page is noted with its
    // thread and number of people each time it is made, and the background is remembered through a
    // QPointer, which goes null by itself when the widget is deleted.
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001111"), [&](ThreadServices &s) {
        s.settingsPage = [&made](qint64 thread, QList<Person> people) -> QWidget * {
            made.append({thread, int(people.size())});
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("settings-page"));
            return page;
        };
        s.background = [&ground](QWidget *parent, qint64) -> QWidget * { return ground = new QWidget(parent); };
    });
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->objectName(), QStringLiteral("thread-background"));
    QWidget *body = ground->parentWidget();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->objectName(), QStringLiteral("thread-body"));
    EXPECT_EQ(ground->geometry(), body->rect());
    // Qt keeps a widget's children in stacking order with the lowest first, so the first direct
    // child is the one that lies under the others.
    EXPECT_EQ(body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(), ground.data())
        << "under the timeline, bars and effects";
    EXPECT_TRUE(ground->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The size was right on opening; the resize shows that the background also follows its parent
    // afterwards.
    rig.nav->resize(400, 600);
    EXPECT_TRUE(until([&] { return ground->geometry() == body->rect(); }));

    auto *press = screen.findChild<brisomar::BrisomarPressable *>(QStringLiteral("thread-header-press"));
    ASSERT_TRUE(press);
    EXPECT_TRUE(press->focusPolicy() & Qt::TabFocus);
    // The number of reads of the encryption state is taken before the settings open. It must still
    // be the same while they are shown and has to grow after they close, which ties the new read
    // to the closing.
    const qsizetype asked = rig.t.calls->of(QStringLiteral("e2e")).size();
    press->activate();
    ASSERT_TRUE(until([&] { return rig.nav->current()->page() != &screen; }));
    EXPECT_EQ(rig.nav->current()->page()->objectName(), QStringLiteral("settings-page"));
    EXPECT_EQ(made, (QList<std::pair<qint64, int>>{{screen.thread(), 1}}));
    EXPECT_EQ(rig.t.calls->of(QStringLiteral("e2e")).size(), asked);
    rig.nav->pop();
    EXPECT_TRUE(until([&] { return rig.t.calls->of(QStringLiteral("e2e")).size() > asked; }));
    auto *button = screen.findChild<QAbstractButton *>(QStringLiteral("thread-settings"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    // The button takes the same way as the header itself: the factory is called a second time.
    button->click();
    EXPECT_TRUE(until([&] { return made.size() == 2; }));
}

// Someone with the app whose encryption is on is offered as a friend above
// the composer; "Add friend" asks through the friend port, says so and reads
// the encryption state again.
TEST(ThreadScreenOffers, AddFriendOnTheBarAsksThroughTheFriendPort) {
    ScreenRig rig;
    const QString ann = QStringLiteral("+15550001113");
    // The answer is set before the screen opens, because the encryption state is read as the
    // thread comes up and the offer depends on it.
    rig.t.calls->answers.insert(QStringLiteral("e2e"), QVariantMap{{QStringLiteral("address"), ann},
                                                                   {QStringLiteral("state"), QStringLiteral("on")},
                                                                   {QStringLiteral("hasQuorvel"), true}});
    ThreadScreen &screen = rig.open(ann);
    brisomar::BrisomarPressable *add = nullptr;
    // Goes through the bars with this name and takes the visible one, since a bar can be in the
    // tree without being shown. The part that reacts is the pressable inside the button, not the
    // button's outer widget.
    ASSERT_TRUE(until([&] {
        for (QWidget *bar : screen.findChildren<QWidget *>(QStringLiteral("bar-friend-offer")))
            if (bar->isVisible())
                if (QWidget *button = bar->findChild<QWidget *>(QStringLiteral("bar-button")))
                    add = button->findChild<brisomar::BrisomarPressable *>();
        return add != nullptr;
    }));
    const qsizetype asked = rig.t.calls->of(QStringLiteral("e2e")).size();
    add->activate();
    EXPECT_TRUE(until([&] {
        // The link notes each change that the friend port asks for. This pair shows that the press
        // went through the port as a wish to be friends with this address.
        return rig.link->friendSets.contains(std::pair<QString, QString>{ann, QStringLiteral("want")});
    }));
    EXPECT_TRUE(until([&] { return rig.t.calls->of(QStringLiteral("e2e")).size() > asked; }));
}

// The offer bar presses as a whole: its ground turns to the third paper
// while pressed; its "Not now" is an x button after the action.
TEST(ThreadScreenOffers, TheOfferBarPressesAsAWholeAndNotNowIsAnX) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    const QString ann = QStringLiteral("+15550001114");
    rig.t.calls->answers.insert(QStringLiteral("e2e"), QVariantMap{{QStringLiteral("address"), ann},
                                                                   {QStringLiteral("state"), QStringLiteral("on")},
                                                                   {QStringLiteral("hasQuorvel"), true}});
    ThreadScreen &screen = rig.open(ann);
    QWidget *bar = nullptr;
    // Frames are pumped at each pass so that the bar can reach its place on screen. The wait asks
    // for a real width and a height above 12, as colours are read from a picture of the bar below.
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        for (QWidget *b : screen.findChildren<QWidget *>(QStringLiteral("bar-friend-offer")))
            if (b->isVisible() && b->width() > 0 && b->height() > 12)
                bar = b;
        return bar != nullptr;
    }));
    auto *later = bar->findChild<brisomar::IconTap *>(QStringLiteral("bar-dismiss"));
    ASSERT_NE(later, nullptr) << "\"Not now\" is not an icon button";
    EXPECT_EQ(later->accessibleName(), QStringLiteral("Not now"));
    QWidget *action = bar->findChild<QWidget *>(QStringLiteral("bar-button"));
    ASSERT_NE(action, nullptr);
    // "After" depends on the reading direction: in a right-to-left layout the x has to stand to
    // the left of the action.
    const bool rtl = bar->layoutDirection() == Qt::RightToLeft;
    EXPECT_TRUE(rtl ? later->x() < action->x() : later->x() > action->x()) << "the x comes after the action";

    const QPoint spot(4, bar->height() / 2);
    // The grabbed picture is in device pixels and the spot in logical ones, so the spot is scaled:
    // at a ratio of 2, x = 4 is read at pixel 8. The bar is painted anew at each call, so the same
    // function serves the pressed and the released state.
    const auto groundAt = [&] { return bar->grab().toImage().pixelColor(spot * bar->devicePixelRatioF()); };
    // Two colours count as equal if their red, green and blue differences add up to 12 at most.
    // Differences of 4, 3 and 4 make 11 and pass; 5, 4 and 4 make 13 and do not.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    const QColor paper2 = rig.theme->tokens()->color(QStringLiteral("app-paper-2"));
    const QColor paper3 = rig.theme->tokens()->color(QStringLiteral("app-paper-3"));
    EXPECT_TRUE(near(groundAt(), paper2)) << groundAt().name().toStdString();
    QTest::mousePress(bar, Qt::LeftButton, {}, spot);
    EXPECT_TRUE(near(groundAt(), paper3)) << "pressed: " << groundAt().name().toStdString();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, spot);
    EXPECT_TRUE(near(groundAt(), paper2));

    // The action's ground is the ink, and the second ink while it is held.
    auto *press = action->findChild<brisomar::BrisomarPressable *>();
    ASSERT_NE(press, nullptr);
    const QPoint top(action->width() / 2, 3);
    // Measured 3 pixels below the top edge in the middle of the button, where its ground is seen.
    const auto actionAt = [&] { return action->grab().toImage().pixelColor(top * action->devicePixelRatioF()); };
    const QColor ink = rig.theme->tokens()->color(QStringLiteral("app-ink"));
    const QColor ink2 = rig.theme->tokens()->color(QStringLiteral("app-ink-2"));
    EXPECT_TRUE(near(actionAt(), ink)) << actionAt().name().toStdString();
    QTest::mousePress(press, Qt::LeftButton, {}, top);
    EXPECT_TRUE(near(actionAt(), ink2)) << "pressed: " << actionAt().name().toStdString();
    QTest::mouseRelease(press, Qt::LeftButton, {}, QPoint(-5, -5)); // let go away: no action
}

// The rail beside a long conversation: a finger taking hold of it gives
// the selection tick, as the screen hands the rail its haptic.
TEST(ThreadScreenRail, AFingerTakingHoldOfTheRailTicks) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Forty messages, one minute apart: the first lies 60 minutes back and the last 21. They make
    // the list long enough for the rail to show at this window size.
    for (int i = 0; i < 40; ++i)
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("line %1").arg(i), now - 3'600'000 + i * 60'000,
                                       QStringLiteral("n-%1").arg(i), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    chat_chrome::ChatRail *rail = screen.timeline()->rail();
    ASSERT_NE(rail, nullptr);
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        return rail->railShown();
    })) << "no rail beside forty messages";
    int ticks = 0;
    // The listener counts into a local variable and is registered outside this test, so it has to
    // be removed before the test ends. The check in between uses EXPECT, which goes on after a
    // failure; an ASSERT would return with the listener still in place.
    const int listening = brisomar::addFeedbackListener([&ticks](const brisomar::FeedbackEvent &) { ++ticks; });
    const double y = rail->yOfMark(3);
    // The finger goes down on a mark and stays there. The rail takes hold after a long press, so
    // the test waits for that before it lets go.
    rail->touchDown(1, y);
    EXPECT_TRUE(until([&] { return rail->pressing(); })) << "the long press did not take hold";
    rail->touchUp(1, y);
    brisomar::removeFeedbackListener(listening);
    EXPECT_GE(ticks, 1) << "no tick when the finger took hold";
}

// The composer stands on the page's ground with a one-pixel rule along its
// top.
TEST(ThreadScreenFoot, TheComposersGroundHasAOnePixelRuleOnTop) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    ThreadScreen &screen = rig.open(QString::fromLatin1(UsernameChats::kNotes));
    QWidget *foot = nullptr;
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        foot = screen.findChild<QWidget *>(QStringLiteral("thread-foot"));
        return foot && foot->isVisible() && foot->height() > 8;
    }));
    const QImage drawn = foot->grab().toImage();
    const double dpr = drawn.devicePixelRatio();
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    const QColor ground = rig.theme->tokens()->color(QStringLiteral("brisomar-bg"));
    // The rule as it shows over the ground (the token carries an alpha).
    const QColor line = rig.theme->tokens()->color(QStringLiteral("app-rule"));
    // Mixes the rule's colour over the ground by its opacity, channel by channel. With an opacity
    // of 0.1, a ground of 1.0 and a line of 0.0, the channel comes to 0.9. Comparing with the
    // token itself would fail, as the picture holds the mixed colour.
    const double a = line.alphaF();
    const QColor rule = QColor::fromRgbF(ground.redF() * (1 - a) + line.redF() * a, ground.greenF() * (1 - a) + line.greenF() * a,
                                         ground.blueF() * (1 - a) + line.blueF() * a);
    // The top row of pixels must show the rule and the fourth row the plain ground, so a thicker
    // rule would fail the second check. The points are scaled to device pixels, as in the picture.
    const QColor top = drawn.pixelColor(QPoint(4, 0) * dpr);
    const QColor below = drawn.pixelColor(QPoint(4, 3) * dpr);
    EXPECT_TRUE(near(top, rule)) << top.name().toStdString() << " for " << rule.name().toStdString();
    EXPECT_TRUE(near(below, ground)) << below.name().toStdString() << " for " << ground.name().toStdString();
}

// Without a settings page the header only shows and its button is hidden.
TEST(ThreadScreenHeader, WithoutASettingsPageTheHeaderDoesNotPress) {
    ScreenRig rig;
    ThreadScreen &screen = rig.open(QStringLiteral("+15550001112"));
    auto *button = screen.findChild<QAbstractButton *>(QStringLiteral("thread-settings"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isHidden());
    // With no factory for a settings page the screen leaves its opening function empty, which
    // other code can test for, and with no background factory it makes no background widget.
    EXPECT_FALSE(screen.openSettings);
    EXPECT_FALSE(screen.findChild<QWidget *>(QStringLiteral("thread-background")));
}

// In the phone build "Delete message" is felt as a light tap as the row
// starts to go.
TEST(ThreadScreenPhone, DeletingAMessageFromItsMenuTapsLightly) {
    ScreenRig rig;
    // Giving the phone link a channel makes it able to act, which is what the screen goes by as
    // the phone build. It is done before the screen opens, and can() confirms it.
    rig.t.phone.setChannel(rig.t.calls);
    ASSERT_TRUE(rig.t.phone.can());
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    const QString ann = QStringLiteral("@ann");
    rig.t.in(ann, QStringLiteral("drop me"), QDateTime::currentMSecsSinceEpoch() - 60'000);
    ThreadScreen &screen = rig.open(ann);
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("drop me")) >= 0; }));
    MessagePopover *pop = menuOn(rig, QStringLiteral("drop me"));
    ASSERT_NE(pop, nullptr);
    const kit::Choice *remove = choiceIn(pop, QStringLiteral("Delete message"));
    ASSERT_NE(remove, nullptr);
    // Copied out because the popover that holds the choice is closed before the action runs.
    const auto act = remove->action;
    pop->close();
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));
    // Whether the motor is on is a setting shared by the whole process, so it is kept, switched on
    // for this check and put back at the end. No ASSERT stands in between that could leave before
    // it is restored.
    const bool motor = brisomar::haptics::motorOn();
    brisomar::haptics::setMotorOn(true);
    brisomar::hapticRecorder().clear();
    act();
    // Read straight after the action with no wait: the tap belongs to the start of the deletion,
    // not to its end.
    const auto &felt = brisomar::hapticRecorder().played();
    EXPECT_TRUE(std::any_of(felt.begin(), felt.end(), [](const brisomar::HapticRecorder::Played &p) {
        return p.signal == brisomar::HapticSignal::lightImpact;
    })) << "the delete gave no tap";
    brisomar::haptics::setMotorOn(motor);
}

// The phone build is the link on its native channel (here a stand-in
// phone): the plus button takes the phone's picked pictures and the sticker
// button opens the sticker sheet; on the console both stay off.
TEST(ThreadScreenPhone, PicturesAndStickersComeFromThePhoneOnlyInThePhoneBuild) {
    const QString ann = QStringLiteral("+15550001112");
    {
        // Without a channel both buttons are there but disabled. The block ends this first screen
        // and its rig before the phone one is set up.
        ScreenRig rig;
        AppState settings;
        ThreadScreen &screen = rig.open(ann, [&](ThreadServices &s) { s.state = &settings; });
        auto *stickers = screen.findChild<QAbstractButton *>(QStringLiteral("composer-stickers"));
        ASSERT_TRUE(stickers);
        EXPECT_FALSE(stickers->isEnabled());
        EXPECT_FALSE(screen.findChild<QAbstractButton *>(QStringLiteral("composer-plus"))->isEnabled());
    }
    ScreenRig rig;
    rig.t.phone.setChannel(rig.t.calls);
    ASSERT_TRUE(rig.t.phone.can());
    // A real picture is written to a directory that goes away with the test, so the path that the
    // phone's picker answers with leads to a readable file.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("cat.png"));
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    rig.t.calls->answers.insert(QStringLiteral("pickImages"), QStringList{picture});
    rig.t.calls->answers.insert(QStringLiteral("sendSticker"), QVariantMap{{QStringLiteral("thread"), 1}});
    AppState settings;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    ThreadScreen &screen = rig.open(ann, [&](ThreadServices &s) { s.state = &settings; });

    auto *plus = screen.findChild<QAbstractButton *>(QStringLiteral("composer-plus"));
    ASSERT_TRUE(plus && plus->isEnabled());
    plus->click();
    ASSERT_TRUE(until([&] { return screen.sender()->attached() == QStringList{picture}; }));

    // The picked picture is taken out of the composer before the stickers are tried. The sticker
    // button is looked up again at each pass and has to be enabled, so the click does not land on
    // one that is not ready.
    screen.sender()->removeAttached(0);
    ASSERT_TRUE(until([&] {
        auto *b = screen.findChild<QAbstractButton *>(QStringLiteral("composer-stickers"));
        return b && b->isEnabled();
    }));
    screen.findChild<QAbstractButton *>(QStringLiteral("composer-stickers"))->click();
    chat_chrome::StickerSheet *sheet = nullptr;
    // The sheet is searched for among the application's widgets, so it is found wherever in the
    // widget tree it is shown. The pointer is cleared at each pass, so one seen earlier is not
    // kept after it has gone.
    ASSERT_TRUE(until([&] {
        sheet = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *found = qobject_cast<chat_chrome::StickerSheet *>(w); found && found->isVisible())
                sheet = found;
        return sheet != nullptr;
    }));
    // The shipped packs load; the first sticker's tap sends it to Ann.
    QAbstractButton *first = nullptr;
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        first = sheet->findChild<QAbstractButton *>(QStringLiteral("sticker-1"));
        return first && first->isVisible();
    }));
    first->click();
    // The sheet gives its choice once it has slid away.
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        return !rig.t.calls->of(QStringLiteral("sendSticker")).isEmpty();
    }));
    const QVariantMap sent = rig.t.calls->of(QStringLiteral("sendSticker")).first();
    EXPECT_EQ(sent.value(QStringLiteral("addresses")).toStringList(), QStringList{ann});
    EXPECT_FALSE(sent.value(QStringLiteral("picture")).toByteArray().isEmpty());
}

// In the phone build, an edit started from the menu while words are typed
// takes back the typing notice that was out, and the message's words never
// become the thread's draft; "Stop editing" brings the typed words back.
TEST(ThreadScreenPhone, AnEditTakesBackTheTypingNoticeAndLeavesTheDraftAsTyped) {
    const QString ann = QStringLiteral("+15550001112");
    QList<bool> told; // outlives the screen, which takes its notice back as it goes
    ScreenRig rig;
    rig.t.phone.setChannel(rig.t.calls);
    ASSERT_TRUE(rig.t.phone.can());
    waitFor(rig.t.phone.netTextOut(ann, QStringLiteral("first words"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                   QStringLiteral("e-1"), QStringLiteral("delivered")));
    AppState settings;
    ThreadScreen &screen = rig.open(ann, [&](ThreadServices &s) { s.state = &settings; });
    // Typing notices are recorded from here on. Five keys are pressed for "draft" and the list
    // holds a single true, so the notice goes out once and not for each key.
    screen.state().sendTyping = [&told](bool on) { told << on; };
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("first words")) >= 0 && screen.timeline()->boxOf(0); }));
    MarkdownEdit *field = screen.composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("draft"));
    ASSERT_EQ(told, QList<bool>{true});

    MessagePopover *pop = menuOn(rig, QStringLiteral("first words"));
    ASSERT_NE(pop, nullptr);
    const kit::Choice *edit = choiceIn(pop, QStringLiteral("Edit"));
    ASSERT_NE(edit, nullptr) << pop->rowLabels().join(u'|').toStdString();
    // Starting the edit puts the message's words into the field within the call. The notice list
    // then gains a false, so the other side no longer sees typing while the field holds the old
    // words.
    edit->action();
    ASSERT_TRUE(screen.sender()->editing());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("first words"));
    EXPECT_EQ(told, (QList<bool>{true, false})) << "the typing notice stays out";
    // Longer than the 500 ms a draft waits.
    const auto storedAsDraft = [&] {
        for (const QVariantMap &c : rig.t.calls->of(QStringLiteral("setDraft")))
            if (c.value(QStringLiteral("text")).toString() == QStringLiteral("first words"))
                return true;
        return false;
    };
    // Shows that something does not happen, so it has to watch for a while: 1500 ms is three times
    // the wait after which a draft would be stored.
    EXPECT_TRUE(stelvane::testing::staysFalse(storedAsDraft, 1500)) << "the edited words became the draft";
    QAbstractButton *stop = nullptr;
    ASSERT_TRUE(until([&] { return (stop = screen.findChild<QAbstractButton *>(QStringLiteral("thread-editing-stop"))); }));
    // Stopping the edit gives back what was in the field before it, so the typed words were kept
    // aside and not overwritten.
    stop->click();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("draft"));
}

TEST(ThreadScreenHeader, GroupVoiceButtonsOnlyWhileInTheGroupAndNoDialOnTheDesktop) {
    // Two groups are set up, on threads 40 and 41: one the user is in and one the user has left,
    // which differ in the last argument. The second gets an id of its own, so that what is known
    // about the one is not taken for the other.
    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    port->groups = {quorvel::testing::heldGroup(40, QStringLiteral("Hikers"),
                                                {QStringLiteral("Ann"), QStringLiteral("Bo")}, false, false),
                    quorvel::testing::heldGroup(41, QStringLiteral("Old"), {QStringLiteral("Cy")}, false, true)};
    port->groups[1]["id"] = "g2";
    Groups groups(port);
    waitFor(groups.start());
    Voice voice;
    ScreenRig rig;
    // Tells whether a part would be seen within the screen. A part that does not exist and one
    // that is hidden both give false, so the checks do not depend on which way the screen leaves a
    // button out.
    const auto visible = [&](const char *key) {
        auto *w = rig.screen->findChild<QWidget *>(QString::fromLatin1(key));
        return w && w->isVisibleTo(rig.screen.get());
    };
    // Opens another thread in the same rig. The old screen is released first because the old
    // navigator deletes it as its page; assigning a new screen over it instead would delete it a
    // second time. Groups get no people of their own, so what is shown about them comes from the
    // group.
    const auto opening = [&](qint64 thread, QList<Person> people) -> ThreadScreen & {
        ThreadServices s = rig.t.services();
        s.groups = &groups;
        s.voice = &voice;
        if (rig.nav)
            (void)rig.screen.release();
        rig.nav.reset();
        rig.screen = std::make_unique<ThreadScreen>(ThreadInputs{thread, std::move(people), std::nullopt, false, {}}, s);
        rig.nav = std::make_unique<stelvane::view::Navigator>(rig.screen.get());
        rig.nav->resize(480, 640);
        rig.nav->show();
        EXPECT_TRUE(until([&] { return !rig.screen->state().loading(); }));
        return *rig.screen;
    };
    ThreadScreen &hikers = opening(40, {});
    EXPECT_TRUE(visible("thread-join-voice"));
    EXPECT_TRUE(visible("thread-call-group"));
    EXPECT_EQ(hikers.findChild<QWidget *>(QStringLiteral("thread-join-voice"))->accessibleName(),
              QStringLiteral("Join voice"));
    EXPECT_FALSE(visible("thread-dial"));
    EXPECT_FALSE(visible("call-friend"));
    // Joining on a spaces model with no relay: no voice page.
    int voicePages = 0;
    // The page would be opened through this function. After the click the pending events are
    // processed once, so that a late call would still be counted before the check.
    hikers.openVoice = [&] { ++voicePages; };
    QTest::mouseClick(hikers.findChild<QAbstractButton *>(QStringLiteral("thread-join-voice")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(voicePages, 0);

    opening(41, {});
    EXPECT_FALSE(visible("thread-join-voice"));
    EXPECT_FALSE(visible("thread-call-group"));
    opening(rig.t.thread(QStringLiteral("+15551234567")), {person(QStringLiteral("+15551234567"))});
    EXPECT_FALSE(visible("thread-join-voice"));
    EXPECT_FALSE(visible("thread-dial"));
}

// A group's members typing show above the composer by name, and go when
// they stop; the live voice bar's place is there only while the user is in
// the group.
TEST(ThreadScreenTyping, AMembersTypingShowsAboveTheComposerAndTheLiveBarFollowsTheGroup) {
    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    port->groups = {quorvel::testing::heldGroup(40, QStringLiteral("Hikers"),
                                                {QStringLiteral("Ann"), QStringLiteral("Bo")}, false, false),
                    quorvel::testing::heldGroup(41, QStringLiteral("Old"), {QStringLiteral("Cy")}, false, true)};
    port->groups[1]["id"] = "g2";
    Groups groups(port);
    waitFor(groups.start());
    Voice voice;
    Typing typing;
    ScreenRig rig;
    const auto opening = [&](qint64 thread) -> ThreadScreen & {
        ThreadServices s = rig.t.services();
        s.groups = &groups;
        s.voice = &voice;
        s.liveBar = &hangout_screen::liveBarOf;
        s.typing = &typing;
        if (rig.nav)
            (void)rig.screen.release();
        rig.nav.reset();
        rig.screen = std::make_unique<ThreadScreen>(ThreadInputs{thread, {}, std::nullopt, false, {}}, s);
        rig.nav = std::make_unique<stelvane::view::Navigator>(rig.screen.get());
        rig.nav->resize(480, 640);
        rig.nav->show();
        EXPECT_TRUE(until([&] { return !rig.screen->state().loading(); }));
        return *rig.screen;
    };
    ThreadScreen &hikers = opening(40);
    auto *line = hikers.findChild<effects::TypingLine *>(QStringLiteral("thread-typing"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->shows());
    // The number 1 padded with zeros to 32 digits, which is the form of id under which the group's
    // member Ann is known here. The words below can name her only if the id matches.
    const QString ann = QStringLiteral("%1").arg(1, 32, 10, QLatin1Char('0'));
    typing.heard(Typing::groupChat(QStringLiteral("g1")), ann, true);
    EXPECT_TRUE(until([&] { return line->words() == QStringLiteral("Ann is typing\u2026"); }));
    // Another group's sign is not this one's.
    typing.heard(Typing::groupChat(QStringLiteral("g2")), QStringLiteral("someone"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(line->words(), QStringLiteral("Ann is typing\u2026"));
    typing.heard(Typing::groupChat(QStringLiteral("g1")), ann, false);
    EXPECT_TRUE(until([&] { return !line->shows(); }));
    auto *live = hikers.findChild<QWidget *>(QStringLiteral("thread-live-slot"));
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isVisibleTo(&hikers));
    EXPECT_NE(live->findChild<hangout_screen::SpaceLiveBar *>(), nullptr);

    // A group the user left: no live bar's place.
    ThreadScreen &old = opening(41);
    auto *gone = old.findChild<QWidget *>(QStringLiteral("thread-live-slot"));
    // Either way is accepted: the place for the live bar may not be built, or may be there and
    // hidden.
    EXPECT_TRUE(!gone || !gone->isVisibleTo(&old));
}

// The live bar's pill is glass: the bars over the chat keep the chat under
// them blurred, and the pill, once someone is in the call, asks for it.
TEST(ThreadScreenTyping, TheLiveBarsPillShowsTheChatUnderItBlurred) {
    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    port->groups = {quorvel::testing::heldGroup(40, QStringLiteral("Hikers"),
                                                {QStringLiteral("Ann"), QStringLiteral("Bo")}, false, false)};
    Groups groups(port);
    waitFor(groups.start());
    Voice voice;
    ScreenRig rig;
    ThreadServices s = rig.t.services();
    s.groups = &groups;
    s.voice = &voice;
    s.liveBar = &hangout_screen::liveBarOf;
    rig.screen = std::make_unique<ThreadScreen>(ThreadInputs{40, {}, std::nullopt, false, {}}, s);
    rig.nav = std::make_unique<stelvane::view::Navigator>(rig.screen.get());
    // The screen shows a group thread, which open does not cover, so the pieces are joined here.
    // The theme is placed in the rig and given the navigator, which is the arrangement that the
    // rig's destructor expects.
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    rig.theme->setContent(rig.nav.get());
    rig.theme->resize(480, 640);
    rig.theme->show();
    ASSERT_TRUE(until([&] { return !rig.screen->state().loading(); }));
    auto *slot = rig.screen->findChild<QWidget *>(QStringLiteral("thread-live-slot"));
    ASSERT_NE(slot, nullptr);
    QWidget *bars = slot->parentWidget();
    ASSERT_NE(bars, nullptr);
    // Only direct children are searched, so a backdrop deeper inside one of the bars would not
    // pass for the one that serves them together.
    auto *backdrop = bars->findChild<brisomar::SiblingBackdrop *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(backdrop, nullptr) << "nothing keeps the chat under the bars";
    // Someone in the space's call.
    delete slot->findChild<hangout_screen::SpaceLiveBar *>();
    hangout_screen::LiveBarSource source;
    source.inChannel = [](const VoiceChannel &) { return QStringList{QStringLiteral("a1")}; };
    source.nameOf = [](const QString &) { return QStringLiteral("Ann"); };
    slot->layout()->addWidget(new hangout_screen::SpaceLiveBar(source, VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers")), {}));
    ASSERT_TRUE(until([&] { return !backdrop->behind().isNull() && !backdrop->image().isNull(); }))
        << "the pill never showed the chat under it";
    // The kept picture has to cover the bars in device pixels: bars of 480 by 60 at a ratio of 2
    // need 960 by 120.
    EXPECT_EQ(backdrop->image().size(), (QSizeF(bars->size()) * bars->devicePixelRatioF()).toSize());
}

// The line look: each message a line under its day's "*** … ***" line, the
// menu's hole on the message's line; back to the given painter after.
TEST(ThreadScreenLines, TheLineLookShowsDayLinesAndOpensTheMenuOnTheLine) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Thirty hours back always falls on an earlier day, whatever the time now; at 03:00 it is
    // 21:00 two days before. So the two messages stand under different day lines.
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("from yesterday"), now - 30 * 3'600'000,
                                   QStringLiteral("l-1"), QStringLiteral("delivered")));
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("and now (sent with confetti)"), now - 60'000,
                                   QStringLiteral("l-2"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ThreadTimeline *tl = screen.timeline();
    tl->setLineLook(true);
    const int older = rowOf(screen, QStringLiteral("from yesterday"));
    const int newer = rowOf(screen, QStringLiteral("and now (sent with confetti)"));
    // Both rows must have been rebuilt as line rows before they are read, as the look is switched
    // while the thread is open. The messages stay the same, so the two indexes found before are
    // still right.
    ASSERT_TRUE(until([&] {
        return older >= 0 && qobject_cast<LineRow *>(tl->list()->rowWidget(older)) &&
               qobject_cast<LineRow *>(tl->list()->rowWidget(newer));
    }));
    auto *row = qobject_cast<LineRow *>(tl->list()->rowWidget(older));
    ASSERT_FALSE(row->texts().isEmpty());
    EXPECT_EQ(row->texts().first(), line_look::dayLine(QDateTime::currentDateTime().addSecs(-30 * 3600)));
    ASSERT_NE(row->line(), nullptr);
    // The newest own message's status rides at the end of its line, once.
    auto *newest = qobject_cast<LineRow *>(tl->list()->rowWidget(newer));
    ASSERT_TRUE(newest->line()->fields().status);
    EXPECT_TRUE(newest->line()->fields().status->startsWith(QStringLiteral("Delivered · ")));
    // Its day line and its words; no second status line under it.
    EXPECT_EQ(newest->texts().size(), 2) << newest->texts().join(QStringLiteral(" | ")).toStdString();
    // The box is that of the message's line alone. The row is higher because it also holds the day
    // line, and a box as high as the row would open the menu's hole over both.
    const QRect box = *tl->boxOf(older);
    EXPECT_EQ(box.size(), row->line()->size()); // the line, below its day line
    EXPECT_LT(box.height(), row->height());
    MessagePopover *pop = menuOn(rig, QStringLiteral("from yesterday"));
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->request().message.size(), QSizeF(box.size()));
    pop->close();
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));
    tl->setLineLook(false);
    ASSERT_TRUE(until([&] { return tl->list()->rowWidget(older) && !qobject_cast<LineRow *>(tl->list()->rowWidget(older)); }));
}

// A click on a reply's quote brings the quoted message, far up the list,
// into view and highlights it; the highlight goes 2 s later.
TEST(ThreadScreenJump, AClickOnAReplysQuoteShowsTheQuotedMessage) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("the ferry leaves at nine"), now - 900'000,
                                   QStringLiteral("j-0"), QStringLiteral("delivered")));
    for (int i = 1; i <= 40; ++i)
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("filler %1").arg(i), now - 800'000 + i * 1000,
                                       QStringLiteral("j-%1").arg(i), QStringLiteral("delivered")));
    // The reply quotes by its text: a first line with "> " and the quoted words, then the answer.
    // With forty fillers in between, the quoted message lies far outside the view.
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("> the ferry leaves at nine\nor ten?"), now - 60'000,
                                   QStringLiteral("j-99"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ThreadTimeline *tl = screen.timeline();
    const QString reply = QStringLiteral("> the ferry leaves at nine\nor ten?");
    ASSERT_TRUE(until([&] { return rowOf(screen, reply) >= 0 && tl->list()->rowWidget(rowOf(screen, reply)); }));
    const int quoted = rowOf(screen, QStringLiteral("the ferry leaves at nine"));
    ASSERT_GE(quoted, 0);
    // The list builds the rows near the view, so the quoted one has no rectangle yet. The jump
    // therefore has to find a row whose place is not known beforehand.
    EXPECT_FALSE(tl->list()->rowRect(quoted)); // far up: not built
    const QString key = tl->rows()[quoted].message.key();
    // The link from the reply to the quoted message is worked out from the messages themselves,
    // and it has to give the key that the click is to show.
    EXPECT_EQ(repliedToKey(screen.state().timeline().messages, tl->rows()[rowOf(screen, reply)].message.key()), key);

    // The row's widget publishes the place of its quote as a property. The middle of it is mapped
    // to the viewport, which gets the click as it would from a user.
    QWidget *row = tl->list()->rowWidget(rowOf(screen, reply));
    const QRect quote = row->property("quote").toRect();
    ASSERT_FALSE(quote.isEmpty());
    QTest::mouseClick(tl->list()->viewport(), Qt::LeftButton, {},
                      row->mapTo(tl->list()->viewport(), quote.center()));
    // The key is set within the click, while the scrolling goes on after it. The row is therefore
    // waited for, looked up again at each pass, until its middle lies inside the view.
    EXPECT_EQ(screen.state().shownKey(), key);
    ASSERT_TRUE(until([&] {
        const auto r = tl->list()->rowRect(rowOf(screen, QStringLiteral("the ferry leaves at nine")));
        return r && tl->list()->viewport()->rect().contains(r->center().toPoint());
    }));
    EXPECT_TRUE(tl->rows()[rowOf(screen, QStringLiteral("the ferry leaves at nine"))].highlighted);
    ASSERT_TRUE(until([&] { return !screen.state().shownKey(); }));
}

// A message that comes in while the quoted one is being brought into view
// moves every row up by its own: the glide follows, and the quoted message
// still ends in the middle of the view.
TEST(ThreadScreenJump, AMessageComingInWhileTheQuoteIsBroughtIntoViewLeavesItInTheMiddle) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 1; i <= 20; ++i) // older ones, so that it can stand in the middle
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("older %1").arg(i), now - 1'000'000 + i * 1000,
                                       QStringLiteral("o-%1").arg(i), QStringLiteral("delivered")));
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("the ferry leaves at nine"), now - 900'000,
                                   QStringLiteral("k-0"), QStringLiteral("delivered")));
    for (int i = 1; i <= 40; ++i)
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("filler %1").arg(i), now - 800'000 + i * 1000,
                                       QStringLiteral("k-%1").arg(i), QStringLiteral("delivered")));
    const QString reply = QStringLiteral("> the ferry leaves at nine\nor ten?");
    waitFor(rig.t.phone.netTextOut(notes, reply, now - 60'000, QStringLiteral("k-99"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ThreadTimeline *tl = screen.timeline();
    stelvane::view::ChatListView *list = tl->list();
    ASSERT_TRUE(until([&] { return rowOf(screen, reply) >= 0 && list->rowWidget(rowOf(screen, reply)); }));
    // From here on the animation's time is moved by hand, so the message can be made to arrive at
    // a known point of the glide. The clock is set up after the thread has loaded.
    stelvane::FakeClock clock;
    // Moves time on in steps of 16 ms with one round of frames each: 48 gives three steps and 400
    // gives twenty-five. A single large step would skip the frames in which the glide corrects its
    // course.
    const auto frames = [&](int ms) {
        for (int t = 0; t < ms; t += 16) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
    };
    QWidget *row = list->rowWidget(rowOf(screen, reply));
    const QRect quote = row->property("quote").toRect();
    ASSERT_FALSE(quote.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row->mapTo(list->viewport(), quote.center()));
    // The glide is known by its length of 250 ms among the list's animations. It starts only when
    // the row has been found, so up to 200 single frames are allowed for the search before it.
    const auto gliding = [&] {
        for (auto *a : list->findChildren<stelvane::view::AnimationController *>())
            if (a->duration() == 250 && a->isAnimating())
                return true;
        return false;
    };
    for (int i = 0; i < 200 && !gliding(); ++i)
        frames(16);
    ASSERT_TRUE(gliding()) << "found, it glides into the middle";
    frames(48);
    ASSERT_TRUE(gliding());
    // The scroll position and the number of rows are taken in mid-glide. The wait below asks for
    // both a new row and a changed position, so the arrival has really shifted the list before the
    // glide is left to finish.
    const double before = list->pixels();
    const int rows = int(tl->rows().size());
    rig.t.out(notes, QStringLiteral("and one more, just now"), now);
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        return int(tl->rows().size()) > rows && list->pixels() != before;
    })) << "the rows stay where they stood";
    // About 48 ms of the 250 were used up before the message came in, so 400 more are enough for
    // the glide to end. The row is then looked up again, as the new message may have changed its
    // index.
    frames(400);
    const int quoted = rowOf(screen, QStringLiteral("the ferry leaves at nine"));
    const auto r = list->rowRect(quoted);
    ASSERT_TRUE(r);
    // The middle of the row must lie within one pixel of the middle of the viewport. A glide that
    // kept its first target would miss by the height of the new row.
    EXPECT_NEAR(r->center().y(), list->viewport()->height() / 2.0, 1);
}

// A thread opened from a snooze reminder shows that message once, after the
// first load, highlighted.
TEST(ThreadScreenJump, ASnoozedMessageIsShownOnceAfterTheFirstLoad) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i <= 40; ++i)
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("note %1").arg(i), now - 900'000 + i * 1000,
                                       QStringLiteral("s-%1").arg(i), QStringLiteral("delivered")));
    const qint64 thread = rig.t.thread(notes);
    // The store gives the newest message first, so the last one is "note 0". It is furthest from
    // where the thread opens, so it comes into view only if the screen really scrolls to it.
    const QString key = waitFor(rig.t.phone.messages(thread)).last().key(); // the oldest
    ThreadServices s = rig.t.services();
    s.friends = &rig.friends;
    rig.screen = std::make_unique<ThreadScreen>(ThreadInputs{thread, {person(notes)}, std::nullopt, false, {}}, s);
    // The key has to be in place before the first load is over, because the screen takes it up
    // then. That is why the screen is made here and not with open, which returns after the load.
    rig.screen->state().setSnoozedShow(key);
    rig.nav = std::make_unique<stelvane::view::Navigator>(rig.screen.get());
    rig.nav->resize(480, 640);
    rig.nav->show();
    ThreadScreen &screen = *rig.screen;
    ASSERT_TRUE(until([&] { return screen.state().shownKey() == key; }));
    ThreadTimeline *tl = screen.timeline();
    ASSERT_TRUE(until([&] {
        const int i = rowOf(screen, QStringLiteral("note 0"));
        const auto r = i >= 0 ? tl->list()->rowRect(i) : std::nullopt;
        return r && tl->list()->viewport()->rect().contains(r->center().toPoint());
    }));
    EXPECT_FALSE(screen.state().takeSnoozedShow()); // taken: later loads do not scroll again
}

// Sends a move with no button held, as a hover is, straight to the viewport. The device decides
// how it is taken: the default is the primary pointer, and the hover test passes a touch screen to
// show that a finger is treated differently.
void moveOver(QWidget *viewport, QPoint at, const QPointingDevice *device = QPointingDevice::primaryPointingDevice()) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier, device);
    QApplication::sendEvent(viewport, &e);
}

// One hover bar floats over the timeline: it shows after the mouse rested
// 500 ms on a message, at its bubble, with the first three reactions, Reply
// and More; it follows the bubble while the list scrolls, goes 120 ms after
// the mouse left, never shows for a touch, and Reply starts the reply.
TEST(ThreadScreenHover, TheBarRestsOnTheBubbleFollowsItAndNeverShowsOnTouch) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 30; ++i)
        waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("note %1").arg(i), now - 600'000 + i * 1000,
                                       QStringLiteral("n-%1").arg(i), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("note 29")) >= 0 && screen.timeline()->boxOf(0); }));
    // The clock is taken over after loading, so the delays below pass when the test says so and
    // can be checked to the millisecond.
    stelvane::FakeClock clock;
    ThreadTimeline *tl = screen.timeline();
    QWidget *viewport = tl->list()->viewport();
    HoverLayer *hover = tl->hover();
    const int row = rowOf(screen, QStringLiteral("note 28"));
    const QRect box = *tl->boxOf(row);
    const QPoint on = viewport->mapFrom(tl, box.center());

    moveOver(viewport, on);
    // Stops one millisecond short of the 500 and then adds it, so a shorter delay fails the first
    // check and a longer one the second. The delay of 120 ms for leaving is tested in the same
    // way, with 119 and 1.
    clock.advance(499);
    EXPECT_FALSE(hover->barShown());
    clock.advance(1);
    ASSERT_TRUE(hover->barShown());
    EXPECT_EQ(hover->key(), tl->rows()[row].key);
    EXPECT_EQ(hover->buttonLabels(), (QStringList{"React ❤️", "React 👍", "React 👎", "Reply", "More"}));
    // Centred on the bubble's top edge, overlapping it.
    QRect bar = hover->bar()->geometry();
    // Takes half the height from the top instead of QRect's center, which counts the last pixel as
    // the bottom edge: for a height of 32 this gives top + 16, where center would give top + 15.
    const auto middle = [](QRect r) { return r.top() + r.height() / 2; };
    EXPECT_EQ(middle(bar), box.top());
    EXPECT_TRUE(bar.intersects(box));

    // The list scrolls: the bar moves with the bubble.
    tl->list()->jumpTo(tl->list()->pixels() + 30);
    // The scroll reaches the rows with the next layout, so the test waits until the bubble's box
    // has moved. The bar must then be centred on the new top edge, with its x unchanged.
    ASSERT_TRUE(until([&] { return tl->boxOf(row) && tl->boxOf(row)->top() != box.top(); }));
    const QRect moved = *tl->boxOf(row);
    EXPECT_EQ(middle(hover->bar()->geometry()), moved.top());
    EXPECT_EQ(hover->bar()->x(), bar.x());

    // Off the messages: gone 120 ms later.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    clock.advance(119);
    EXPECT_TRUE(hover->barShown());
    clock.advance(1);
    EXPECT_FALSE(hover->barShown());

    // A finger resting on a message never shows it.
    QPointingDevice touch(QStringLiteral("screen"), 78, QInputDevice::DeviceType::TouchScreen,
                          QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    // The same spot that would show the bar for a mouse is touched for 600 ms, longer than the 500
    // a mouse needs.
    moveOver(viewport, viewport->mapFrom(tl, moved.center()), &touch);
    clock.advance(600);
    EXPECT_FALSE(hover->barShown());

    // Reply from the bar: the bar goes, the composer replies to the message.
    moveOver(viewport, viewport->mapFrom(tl, moved.center()));
    clock.advance(500);
    ASSERT_TRUE(hover->barShown());
    // The bar's buttons carry their label as a property. The search goes over the direct children
    // and keeps the one labelled "Reply".
    auto *reply = hover->bar()->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *b : hover->bar()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->property("label").toString() == QLatin1String("Reply"))
            reply = b;
    ASSERT_NE(reply, nullptr);
    QTest::mouseClick(reply, Qt::LeftButton);
    EXPECT_FALSE(hover->barShown());
    ASSERT_TRUE(screen.sender()->replyTo());
    EXPECT_EQ(screen.sender()->replyTo()->body, QStringLiteral("note 28"));
}

// Gives the bubble of a message, whether the list's row is the bubble itself or a widget around
// it. It is null when the message has no row or its row is not built, so tests wait for it before
// using it.
bubbles::BubbleRow *bubbleOf(const ThreadScreen &screen, const QString &body) {
    const int i = rowOf(screen, body);
    QWidget *w = i < 0 ? nullptr : screen.timeline()->list()->rowWidget(i);
    if (!w)
        return nullptr;
    if (auto *b = qobject_cast<bubbles::BubbleRow *>(w))
        return b;
    return w->findChild<bubbles::BubbleRow *>();
}

// What the page on top of the navigator reads, in its labels.
QString topTexts(stelvane::view::Navigator &nav) {
    if (!nav.current() || !nav.current()->page())
        return {};
    QStringList out;
    for (const QLabel *l : nav.current()->page()->findChildren<QLabel *>())
        out << l->text();
    return out.join(QLatin1Char('\n'));
}

// Takes the top page off if there is one above the thread, then waits until the thread is alone.
// It may be called when nothing is open, and it never pops the thread itself.
bool backToThread(ScreenRig &rig) {
    if (rig.nav->depth() > 1)
        rig.nav->pop();
    return until([&] { return rig.nav->depth() == 1; });
}

// The names by a bubble's reaction stickers: none for "?", "You" for the
// user, a known person's label, and in a chat with one person that person
// for an address that matches nobody.
TEST(ThreadScreenBubbles, TheStickersNameTheReactors) {
    ScreenRig rig;
    const QString ann = QStringLiteral("@ann");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    rig.t.in(ann, QStringLiteral("hello"), now - 120'000);
    // This text quotes the first one and is folded into it as a heart, so the bubble gets its
    // reaction from the store like a received one.
    rig.t.in(ann, QStringLiteral("Loved “hello”"), now - 110'000);
    ThreadScreen &screen = rig.open(ann);
    ASSERT_TRUE(until([&] {
        return bubbleOf(screen, QStringLiteral("hello")) && !bubbleOf(screen, QStringLiteral("hello"))->reactionsText().isEmpty();
    }));
    // The function that the screen gave the bubble for naming reactors is called here directly. An
    // address that matches nobody still gives Ann's label, since she is the one other person in
    // this chat; an empty address stands for the user.
    const auto &name = bubbleOf(screen, QStringLiteral("hello"))->input().reactorName;
    ASSERT_TRUE(name);
    const QString annLabel = person(ann).label();
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("?"), std::nullopt},
        {QString(), QStringLiteral("You")},
        {ann, annLabel},
        {QStringLiteral("@someone-else"), annLabel},
    };
    for (const auto &[from, want] : cases)
        EXPECT_EQ(name(from), want) << from.toStdString();
}

// The bubbles themselves: a secondary press opens the popover over the
// bubble once (the context event that follows opens no second one); the
// bubble is a Tab stop with its ring, and the menu key opens the same menu;
// a tap under the reactions lists who reacted; a tap on "Edited" (or Enter
// on the focused bubble) shows the text first sent.
TEST(ThreadScreenBubbles, MenusWhoReactedAndTheEarlierWordingByPointerAndKeys) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    const QString ann = QStringLiteral("@ann");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    rig.t.in(ann, QStringLiteral("hello"), now - 120'000);
    rig.t.in(ann, QStringLiteral("Loved “hello”"), now - 110'000);
    const qint64 edited = rig.t.in(ann, QStringLiteral("see you at noon"), now - 60'000);
    // Adds fields to the stored row, by its id, when the phone is asked for it: the message is
    // marked as edited and keeps its first wording. It has to be set before the screen opens and
    // reads the thread.
    rig.t.calls->patch.insert(edited, {{QStringLiteral("edited"), true}, {QStringLiteral("original"), QStringLiteral("see you at 11")}});
    ThreadScreen &screen = rig.open(ann);
    ASSERT_TRUE(until([&] {
        return bubbleOf(screen, QStringLiteral("hello")) && bubbleOf(screen, QStringLiteral("see you at noon")) &&
               !bubbleOf(screen, QStringLiteral("hello"))->reactionsText().isEmpty();
    }));
    bubbles::BubbleRow *hello = bubbleOf(screen, QStringLiteral("hello"));
    EXPECT_EQ(hello->reactionsText(), QStringLiteral("1 reaction: ❤️"));

    // Pointer: the press opens it, the context event after it does nothing more.
    const QPoint mid = hello->bubbleRect().center();
    // The press and the context event are what one secondary click brings. The depth of 2
    // afterwards shows a single popover; a second one opened by the context event would make it 3.
    QTest::mousePress(hello, Qt::RightButton, {}, mid);
    QContextMenuEvent context(QContextMenuEvent::Mouse, mid, hello->mapToGlobal(mid));
    QApplication::sendEvent(hello, &context);
    ASSERT_EQ(rig.nav->depth(), 2);
    auto *pop = qobject_cast<MessagePopover *>(rig.nav->current()->page());
    ASSERT_NE(pop, nullptr);
    const QRect box = *screen.timeline()->boxOf(rowOf(screen, QStringLiteral("hello")));
    EXPECT_EQ(pop->request().message.size(), QSizeF(box.size()));
    EXPECT_NE(choiceIn(pop, QStringLiteral("Reply")), nullptr);
    QTest::mouseRelease(hello, Qt::RightButton, {}, mid);
    ASSERT_TRUE(backToThread(rig));

    // Keys: the bubble takes focus by Tab and shows its ring; the menu key
    // (and Shift+F10) open the menu.
    EXPECT_EQ(hello->focusPolicy(), Qt::TabFocus);
    // A widget gets the keyboard focus only in an active window, so the window is made active
    // before the focus checks.
    QApplication::setActiveWindow(hello->window());
    hello->clearFocus(); // the closed popover handed the focus back: no ring
    // The ring is checked by comparing pictures: without focus, with focus given as by Tab, and
    // again without. No colour or width of the ring is fixed here.
    const QImage handedBack = hello->grab().toImage();
    hello->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(until([&] { return hello->hasFocus(); }));
    const QImage ringed = hello->grab().toImage();
    EXPECT_NE(ringed, handedBack);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, mid, hello->mapToGlobal(mid));
    QApplication::sendEvent(hello, &menuKey);
    ASSERT_EQ(rig.nav->depth(), 2);
    EXPECT_NE(qobject_cast<MessagePopover *>(rig.nav->current()->page()), nullptr);
    ASSERT_TRUE(backToThread(rig));
    hello->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hello, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(rig.nav->depth(), 2);
    ASSERT_TRUE(backToThread(rig));
    hello->clearFocus();
    ASSERT_TRUE(until([&] { return !hello->hasFocus(); }));
    EXPECT_NE(hello->grab().toImage(), ringed); // the ring goes with the focus

    // Under the bubble, on its reactions: who reacted.
    QTest::mouseClick(hello, Qt::LeftButton, {}, QPoint(mid.x(), hello->bubbleRect().bottom() + 6));
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 2; }));
    EXPECT_TRUE(topTexts(*rig.nav).contains(QStringLiteral("Reactions")));
    EXPECT_TRUE(topTexts(*rig.nav).contains(QStringLiteral("❤️")));
    ASSERT_TRUE(backToThread(rig));

    // "Edited", by pointer and by Enter: the earlier wording; the menu offers it too.
    bubbles::BubbleRow *later = bubbleOf(screen, QStringLiteral("see you at noon"));
    ASSERT_TRUE(later->input().editedText.has_value());
    // The foot line with "Edited" lies below the bubble, so the click goes ten pixels under its
    // edge, in the middle of the row.
    QTest::mouseClick(later, Qt::LeftButton, {}, QPoint(later->width() / 2, later->bubbleRect().bottom() + 10));
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 2; }));
    EXPECT_TRUE(topTexts(*rig.nav).contains(QStringLiteral("see you at 11")));
    ASSERT_TRUE(backToThread(rig));
    later->setFocus(Qt::TabFocusReason);
    QTest::keyClick(later, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 2; }));
    EXPECT_TRUE(topTexts(*rig.nav).contains(QStringLiteral("First sent as:")));
    ASSERT_TRUE(backToThread(rig));
    QTest::mousePress(later, Qt::RightButton, {}, later->bubbleRect().center());
    ASSERT_EQ(rig.nav->depth(), 2);
    auto *laterMenu = qobject_cast<MessagePopover *>(rig.nav->current()->page());
    ASSERT_NE(laterMenu, nullptr);
    const kit::Choice *original = choiceIn(laterMenu, QStringLiteral("Show original"));
    ASSERT_NE(original, nullptr);
}

// The field that had the keys when the app went behind takes them again
// once it is back in front.
TEST(ThreadScreenLifecycle, TheFieldTakesTheKeysAgainBackInFront) {
    ScreenRig rig;
    AppSeen seen;
    seen.apply(Qt::ApplicationActive);
    ThreadScreen &screen = rig.open(QString::fromLatin1(UsernameChats::kNotes), [&](ThreadServices &s) { s.seen = &seen; });
    QApplication::setActiveWindow(rig.nav.get());
    QWidget *field = screen.composer()->field();
    field->setFocus();
    ASSERT_TRUE(until([&] { return field->hasFocus(); }));
    // The order counts: the field still has the focus when the app is reported hidden, which is
    // when the screen can note it. The focus is taken away after that, and coming back to the
    // front has to restore it without a click.
    seen.apply(Qt::ApplicationHidden);
    field->clearFocus(); // the system takes the keys away
    seen.apply(Qt::ApplicationActive);
    EXPECT_TRUE(until([&] { return field->hasFocus(); }));
}

// A blend invitation from a friend: its card under the bubble, whose
// button goes to the blend flow the screen was given.
TEST(ThreadScreenBubbles, ABlendInvitationCarriesItsCardToTheFlow) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    // The values are repeated letters in the lengths the link needs, 64 characters for two fields
    // and 66 for the third. The link built from them has to be recognised inside a longer text for
    // the card to appear.
    BlendInvite invite;
    invite.space = QString(64, u'a');
    invite.key = QString(64, u'b');
    invite.hostOwner = QStringLiteral("02") + QString(64, u'c');
    invite.name = QStringLiteral("Book club");
    const QString words = QStringLiteral("come in: ") + invite.link();
    rig.t.in(QStringLiteral("@ann"), words, QDateTime::currentMSecsSinceEpoch() - 60'000);
    QStringList flowed;
    ThreadScreen &screen = rig.open(QStringLiteral("@ann"), [&](ThreadServices &s) {
        // Records the link that the screen hands to the flow. The message has words in front of
        // it, and the comparison at the end shows that the link is passed on without them.
        s.blendInvite = [&](QString link) -> QCoro::Task<bool> {
            flowed << link;
            co_return true;
        };
    });
    ASSERT_TRUE(until([&] { return bubbleOf(screen, words) && bubbleOf(screen, words)->blendCard(); }));
    auto *button = bubbleOf(screen, words)->blendCard()->findChild<kit::SettingsWord *>(QStringLiteral("blend-link-card-open"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button->pressable(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !flowed.isEmpty(); }));
    EXPECT_EQ(flowed, QStringList{invite.link()});
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// In the phone build a voice part plays in its bubble as the phone reports
// its playback, and a video part shows its still, its length and its facts,
// and opens the player when pressed.
TEST(ThreadScreenPhone, AVoicePartPlaysAndAVideoPartOpensThePlayerInTheirBubbles) {
    const QString ann = QStringLiteral("+15550001113");
    ScreenRig rig;
    rig.t.phone.setChannel(rig.t.calls);
    const qint64 voice = rig.t.in(ann, QStringLiteral("listen"), 1000);
    const qint64 video = rig.t.in(ann, QStringLiteral("watch"), 2000);
    // The parts are added to the stored rows by their ids before the screen opens. The ids 7 and 8
    // are what the phone is asked for later, and the types decide which bubble each part gets.
    rig.t.calls->patch.insert(voice, {{QStringLiteral("parts"), QVariantList{QVariantMap{
                                          {QStringLiteral("id"), 7}, {QStringLiteral("type"), QStringLiteral("audio/ogg")}}}}});
    rig.t.calls->patch.insert(video, {{QStringLiteral("parts"),
                                       QVariantList{QVariantMap{{QStringLiteral("id"), 8},
                                                                {QStringLiteral("type"), QStringLiteral("video/mp4")},
                                                                {QStringLiteral("name"), QStringLiteral("clip.mp4")}}}}});
    QByteArray still;
    {
        // Makes a small picture and writes it as PNG into the byte array. The buffer works
        // directly on that array, and the block ends it before the bytes are handed over as the
        // preview.
        QImage frame(160, 90, QImage::Format_RGB32);
        frame.fill(QColor(0x33, 0x66, 0x99));
        QBuffer buffer(&still);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "PNG");
    }
    rig.t.calls->answers.insert(QStringLiteral("voiceLength"), qint64(7000));
    rig.t.calls->answers.insert(QStringLiteral("voicePlay"), QVariant());
    // The preview gives two sizes: that of the still picture, 160 by 90, and that of the video
    // itself, 1280 by 720. The facts in the bubble have to use the second.
    rig.t.calls->answers.insert(QStringLiteral("videoPreview"),
                                QVariantMap{{QStringLiteral("picture"), still},
                                            {QStringLiteral("millis"), 65000},
                                            {QStringLiteral("width"), 160},
                                            {QStringLiteral("height"), 90},
                                            {QStringLiteral("videoWidth"), 1280},
                                            {QStringLiteral("videoHeight"), 720},
                                            {QStringLiteral("bytes"), 2345678}});
    rig.t.calls->answers.insert(QStringLiteral("videoFile"), QVariant());
    AppState settings;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    ThreadScreen &screen = rig.open(ann, [&](ThreadServices &s) { s.state = &settings; });

    // The voice bubble, not a pill: its length once the phone tells it.
    recordings::VoiceBubble *player = nullptr;
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        player = screen.findChild<recordings::VoiceBubble *>();
        return player && player->isVisible() && player->words() == QStringLiteral("0:07");
    })) << (player ? player->words().toStdString() : std::string("no voice bubble"));
    EXPECT_EQ(player->part(), 7);
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(20, player->height() / 2));
    ASSERT_TRUE(until([&] { return !rig.t.calls->of(QStringLiteral("voicePlay")).isEmpty(); }));
    EXPECT_EQ(rig.t.calls->of(QStringLiteral("voicePlay")).first().value(QStringLiteral("part")).toLongLong(), 7);
    // The play call has gone out, but the bubble changes when the phone reports playback and not
    // before, so a phone that does not start leaves it as it was.
    EXPECT_FALSE(player->playing()) << "it waits for the phone's word";
    // The report names part 7, a position of 2000 ms and a length of 7000. The bubble shows "0:02"
    // in place of its length, and its progress is 2/7, about 0.286.
    Q_EMIT rig.t.phone.voicePlayback(VoicePlayback{7, std::chrono::milliseconds(2000), std::chrono::milliseconds(7000), true});
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->words(), QStringLiteral("0:02"));
    EXPECT_NEAR(player->progress(), 2.0 / 7.0, 1e-9);
    // Another part playing puts this one back to its length.
    Q_EMIT rig.t.phone.voicePlayback(VoicePlayback{9, std::chrono::milliseconds(500), std::chrono::milliseconds(3000), true});
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->words(), QStringLiteral("0:07"));

    // The video bubble shows its still and length; pressed, the player opens.
    recordings::VideoBubble *clip = nullptr;
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        clip = screen.findChild<recordings::VideoBubble *>();
        return clip && clip->isVisible() && clip->preview() && clip->preview()->length.count() == 65000;
    }));
    // The size is counted in millions of bytes: 2,345,678 gives 2.3 MB, where counting by 1024
    // twice would give 2.2.
    EXPECT_EQ(recordings::videoFacts(*clip->preview()), QStringLiteral("1280 × 720 · 2.3 MB"));
    EXPECT_GT(clip->height(), clip->width() / 2) << "the tile and its facts";
    // Aims at the middle of a 16 to 9 tile at the top of the bubble: its height is 9/16 of the
    // width, half of that is 9/32. At a width of 320 the click lands at y = 90, above the line
    // with the facts.
    QTest::mouseClick(clip, Qt::LeftButton, {}, QPoint(clip->width() / 2, clip->width() * 9 / 32));
    recordings::VideoScreen *page = nullptr;
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        page = rig.nav->findChild<recordings::VideoScreen *>();
        return page != nullptr;
    }));
    // The bubble stays busy for as long as the player is open, and closing the player has to clear
    // that.
    EXPECT_TRUE(clip->busy());
    rig.nav->pop();
    EXPECT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        return !clip->busy();
    }));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Joining the group's voice space on a spaces model with no relay fails:
// the screen says so in a danger toast.
TEST(ThreadScreenHeader, AFailedJoinSaysCouldntJoinInTheDangerTone) {
    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    port->groups = {quorvel::testing::heldGroup(40, QStringLiteral("Hikers"),
                                                {QStringLiteral("Ann"), QStringLiteral("Bo")}, false, false)};
    Groups groups(port);
    waitFor(groups.start());
    Voice voice;
    ScreenRig rig;
    ThreadServices s = rig.t.services();
    s.groups = &groups;
    s.voice = &voice;
    // Made by hand for the toasts' sake: the provider stands around the navigator, and what the
    // screen says is read from it.
    auto *screen = new ThreadScreen(ThreadInputs{40, {}, std::nullopt, false, {}}, s);
    auto *nav = new stelvane::view::Navigator(screen);
    brisomar::BrisomarToastProvider toasts(nav);
    toasts.resize(480, 640);
    toasts.QWidget::show();
    ASSERT_TRUE(until([&] { return !screen->state().loading(); }));
    auto *join = screen->findChild<QAbstractButton *>(QStringLiteral("thread-join-voice"));
    ASSERT_NE(join, nullptr);
    QTest::mouseClick(join, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return toasts.current().has_value(); }));
    // The reason follows the colon and comes from the voice space, so the start of the message is
    // compared and the whole text is printed if it differs.
    EXPECT_TRUE(toasts.current()->message.startsWith(QStringLiteral("Couldn't join: "))) << toasts.current()->message.toStdString();
    EXPECT_EQ(toasts.current()->tone, brisomar::BrisomarToastTone::danger);
}

// Calling the group where nobody can be rung, then failing to join its
// space: both toasts are in the language in use.
TEST(ThreadScreenHeader, TheGroupCallsToastsAreInTheLanguageInUse) {
    // The translator is set for the whole process, so it is tied to a local object: leaving the
    // test, also early through an ASSERT, puts the plain words back. As the first object declared
    // it is the last to go, after the screen that uses it. Texts are matched exactly, with the
    // space after the colon, and others are returned as they are.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"Couldn't join: ")
                    return QStringLiteral("Beitreten ging nicht: ");
                if (text == u"Nobody could be rung right now. You're in the group's space for them.")
                    return QStringLiteral("Niemand war erreichbar. Du bist für sie im Raum der Gruppe.");
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    port->groups = {quorvel::testing::heldGroup(40, QStringLiteral("Hikers"),
                                                {QStringLiteral("Ann"), QStringLiteral("Bo")}, false, false)};
    Groups groups(port);
    waitFor(groups.start());
    Voice voice;
    ScreenRig rig;
    ThreadServices s = rig.t.services();
    s.groups = &groups;
    s.voice = &voice;
    auto *screen = new ThreadScreen(ThreadInputs{40, {}, std::nullopt, false, {}}, s);
    auto *nav = new stelvane::view::Navigator(screen);
    brisomar::BrisomarToastProvider toasts(nav);
    toasts.resize(480, 640);
    toasts.QWidget::show();
    ASSERT_TRUE(until([&] { return !screen->state().loading(); }));
    auto *call = screen->findChild<QAbstractButton *>(QStringLiteral("thread-call-group"));
    ASSERT_NE(call, nullptr);
    QTest::mouseClick(call, Qt::LeftButton);
    // Searches all the toasts and not just the current one, since two are expected and either may
    // be in front. The start is compared because the join message goes on with its reason.
    const auto said = [&](const QString &words) {
        return std::any_of(toasts.entries().begin(), toasts.entries().end(),
                           [&](const brisomar::BrisomarToastProvider::Entry &e) { return e.message.startsWith(words); });
    };
    EXPECT_TRUE(until([&] { return said(QStringLiteral("Niemand war erreichbar. Du bist für sie im Raum der Gruppe.")); }));
    EXPECT_TRUE(until([&] { return said(QStringLiteral("Beitreten ging nicht: ")); }));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A message's menu offers "Snooze…": a wake time chosen there keeps the
// message under the chat's key, and its menu then offers "Unsnooze".
TEST(ThreadScreenMenu, AMessageSnoozesFromItsMenuAndUnsnoozesAgain) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    Snoozed snoozed;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("water the ferns"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                   QStringLiteral("n-snooze"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes, [&](ThreadServices &s) { s.snoozed = &snoozed; });
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("water the ferns")) >= 0 && screen.timeline()->boxOf(0); }));
    MessagePopover *pop = menuOn(rig, QStringLiteral("water the ferns"));
    ASSERT_NE(pop, nullptr);
    const kit::Choice *snooze = choiceIn(pop, QStringLiteral("Snooze…"));
    ASSERT_NE(snooze, nullptr);
    const QString key = screen.timeline()->rows()[rowOf(screen, QStringLiteral("water the ferns"))].message.key();
    // The action is copied as a function of its own before the menu closes, since the choice lives
    // in the popover. The key is read now too, while the row is known to be there.
    const std::function<void()> act = snooze->action;
    pop->close();
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));
    act();
    kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        sheet = nullptr;
        for (auto *s : QApplication::allWidgets())
            if (auto *c = qobject_cast<kit::ChoiceSheet *>(s); c && c->isVisible())
                sheet = c;
        return sheet != nullptr;
    }));
    ASSERT_FALSE(sheet->rows().isEmpty());
    sheet->choose(0); // "For an hour"
    // The wake time is kept under the chat and the message together. It is waited for, as the
    // sheet's choice need not be stored at once, and the sheet has to be gone before the menu is
    // opened again.
    ASSERT_TRUE(until([&] { return snoozed.messageUntil(Snoozed::text(screen.thread()), key).has_value(); }));
    ASSERT_TRUE(until([&] { return rig.nav->depth() == 1; }));
    MessagePopover *again = menuOn(rig, QStringLiteral("water the ferns"));
    ASSERT_NE(again, nullptr);
    // The two entries exclude each other, so the menu reads the snooze each time it is opened.
    EXPECT_NE(choiceIn(again, QStringLiteral("Unsnooze")), nullptr);
    EXPECT_EQ(choiceIn(again, QStringLiteral("Snooze…")), nullptr);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The popover's boxes stand on the raised paper (app-paper-2), and a
// reaction already given is ringed in the chosen colour.
TEST(ThreadScreenMenu, ThePopoversBoxesAreOnTheRaisedPaper) {
    ScreenRig rig;
    rig.theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("paper please"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                   QStringLiteral("n-paper"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("paper please")) >= 0 && screen.timeline()->boxOf(0); }));
    MessagePopover *pop = menuOn(rig, QStringLiteral("paper please"));
    ASSERT_NE(pop, nullptr);
    // At rest: the column grows and fades in with the page first.
    ASSERT_TRUE(until([&] {
        stelvane::view::pumpFrames();
        const stelvane::view::Route *route = stelvane::view::Route::of(pop);
        return pop->pill() && pop->pill()->isVisible() && route && !route->isAnimating();
    }));
    // The popover is drawn into a clear image, so the thread behind it does not show through. The
    // image has one pixel for each logical one, so the positions below need no scaling, unlike
    // those in a grabbed picture.
    QImage drawn(pop->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    pop->render(&drawn);
    // Saves the picture for looking at when the variable names a directory. The checks do not
    // depend on it.
    if (const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT"); !out.isEmpty())
        drawn.save(out + QStringLiteral("/message-popover-paper.png"));
    const QRect pill = QRect(pop->pill()->mapTo(pop, QPoint()), pop->pill()->size());
    // Between the pill's rim and its first reaction.
    const QColor at = drawn.pixelColor(pill.center().x(), pill.top() + 2);
    const QColor want = rig.theme->tokens()->color(QStringLiteral("app-paper-2"));
    EXPECT_LE(std::abs(at.red() - want.red()) + std::abs(at.green() - want.green()) + std::abs(at.blue() - want.blue()), 12)
        << at.name().toStdString() << " for " << want.name().toStdString();
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A report that could not go is told in the danger tone, as every failed
// action of the screen is.
TEST(ThreadScreenMenu, AReportThatCannotGoIsToldInTheDangerTone) {
    ScreenRig rig;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    rig.t.in(QStringLiteral("@Bob"), QStringLiteral("spam spam"), now - 70'000);
    ThreadServices s = rig.t.services();
    s.friends = &rig.friends;
    // The co_return after the throw is not reached but makes this function a coroutine. The error
    // is then kept in the task and comes out where the screen awaits it; in a plain function it
    // would be thrown at the call itself.
    s.sendReport = [](stelvane::Json) -> QCoro::Task<void> {
        throw stelvane::UserError(QStringLiteral("the reviewer isn't there"));
        co_return;
    };
    auto *screen = new ThreadScreen(ThreadInputs{rig.t.thread(QStringLiteral("@Bob")), {person(QStringLiteral("@Bob"))},
                                                 std::nullopt, false, {}},
                                    s);
    auto *nav = new stelvane::view::Navigator(screen);
    brisomar::BrisomarToastProvider toasts(nav);
    toasts.resize(480, 640);
    toasts.QWidget::show();
    ASSERT_TRUE(until([&] { return !screen->state().loading() && screen->timeline()->boxOf(0); }));
    ASSERT_TRUE(until([&] { return rowOf(*screen, QStringLiteral("spam spam")) >= 0; }));
    QWidget *viewport = screen->timeline()->list()->viewport();
    const auto box = screen->timeline()->boxOf(rowOf(*screen, QStringLiteral("spam spam")));
    ASSERT_TRUE(box);
    // The steps of menuOn are written out, because that helper works on the rig's navigator and
    // this test has one of its own. The box is checked before it is used for the point.
    const QPoint at = viewport->mapFrom(screen->timeline(), box->center());
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &e);
    auto *pop = nav->current() ? qobject_cast<MessagePopover *>(nav->current()->page()) : nullptr;
    ASSERT_NE(pop, nullptr);
    const kit::Choice *report = choiceIn(pop, QStringLiteral("Report"));
    ASSERT_NE(report, nullptr);
    const auto act = report->action;
    pop->close();
    ASSERT_TRUE(until([&] { return nav->depth() == 1; }));
    act();
    ReportSheet *sheet = nullptr;
    ASSERT_TRUE(until([&] {
        sheet = nav->current() ? qobject_cast<ReportSheet *>(nav->current()->page()) : nullptr;
        return sheet != nullptr;
    }));
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return toasts.current().has_value(); }));
    // The message is the screen's own words followed by the text carried by the UserError, so a
    // reason meant for the user reaches the toast unchanged.
    EXPECT_EQ(toasts.current()->message.toStdString(), "Couldn't send the report: the reviewer isn't there");
    EXPECT_EQ(toasts.current()->tone, brisomar::BrisomarToastTone::danger);
}

} // namespace
} // namespace quorvel
