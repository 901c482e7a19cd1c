// The conversation list in the client's window over a real standalone store,
// driven by pointer and keys: a text puts its chat first, a chat read from
// the list keeps its place for a while, archive with Undo, snooze; and a
// gallery of the list, its menu and its snooze sheet through the client's
// real root (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/words.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/quorvel_logo.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/me/faces/activity_card.h"
#include "quorvel_screens/conversation_list/circle_row.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/conversation_list/list_notices.h"
#include "quorvel_screens/conversation_list/list_tabs_row.h"
#include "quorvel_screens/conversation_list/plugin_row.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"
#include "quorvel_screens/plugins/plugin_views.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/chat_settings/settings_fixture.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/navigator.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/circles/circle_invite_card.h"
#include "quorvel_screens/looks/accent.h"
#include "brisomar/src/components/retro_palette.h"
#include "stelvane_view/animation.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <QScrollArea>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>


#include "quorvel_messaging/wallet/pay_card.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using client_gallery::ClientShot;
using quorvel::conversation_list::ConversationRowView;
using quorvel::conversation_list::ConversationsScreen;

// 2026-03-04 is a Wednesday.
qint64 listLocalMs(int day, int h, int m) { return QDateTime(QDate(2026, 3, day), QTime(h, m)).toMSecsSinceEpoch(); }

// Runs fake time on by whole frames. Each pass moves the clock 16 ms, pumps the view's frame work
// and lets Qt deliver its events, so what a timer or animation starts in one frame can be handled
// before the next. The default 20 frames are 320 ms; the 30 many tests pass are 480 ms, long
// enough for sheets and toasts to finish moving.
void settleList(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A client's own store and phone link.
struct ListPhone {
    // Comes first because the store below opens on its files. Members are built in this order and
    // destroyed in reverse, so the phone link and the store let go before the folder goes.
    quorvel::testing::StoreFolder folder;
    // Shared because the phone link is made from the same store. Opening it here loads nothing a
    // test can count on yet; the constructor waits for the load.
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    std::unique_ptr<quorvel::Sms> phone;
    // Handed to the window by address. It is tied to the app's settings only in the tests that
    // call attach on it, which do so before the window opens.
    quorvel::Snoozed snoozed;
    // Read once, when services() is called. A test has to set it before it builds its ListWindow,
    // or the window opens without circles.
    quorvel::Circles *circles = nullptr; // the held circles, when a test has any

    // The store's load is awaited before the phone link is made on it, so the first text of a test
    // lands in a store that is ready. The link is then switched to standalone, which every test
    // here relies on.
    ListPhone() {
        testing::waitFor(store->loadAgain());
        phone = std::make_unique<quorvel::Sms>(store);
        phone->setStandalone(true);
    }
    // Stores one incoming text and gives the id of the thread it landed in, found by its sender. A
    // second text from the same address therefore returns the same id, which is how the tests move
    // a chat already in the list. The time passed is the message's own time, so chats can be aged
    // without moving the clock.
    qint64 textIn(const QString &from, const QString &body, qint64 at) {
        // Static, so it counts over every phone in the process: two tests, or two passes of one
        // gallery loop, can't produce the same message id.
        static int mid = 0;
        testing::waitFor(phone->netTextIn(from, body, at, QStringLiteral("mid-%1").arg(++mid)));
        return testing::waitFor(phone->threadFor({from}));
    }
    // Gathers plain pointers to this object's members; nothing is handed over. The ListPhone must
    // outlive any window opened with them, so the tests declare it before the ListWindow.
    ClientServices services() {
        ClientServices s;
        s.phone = phone.get();
        s.snoozed = &snoozed;
        s.circles = circles;
        return s;
    }
};

// An open client window with its main list, and the helpers that drive it. It borrows the shot
// (clock, settings, keys) and the services, and owns the window. Its waits run the shot's fake
// clock, so no real time passes for the list's own delays.
struct ListWindow {
    ClientShot &shot;
    ClientHost host;
    // Owned: the destructor deletes it. A test that hands the window to saveAndClose sets this to
    // null first, and deleting null does nothing, so the window isn't deleted twice.
    QWidget *window = nullptr;
    // The main list, not the archive's. It stays null when no such screen is found, and most
    // helpers use it unchecked; that is why the tests assert it, or wait on it through keys(),
    // before going on.
    ConversationsScreen *screen = nullptr;

    // The usual way in: the phone's own services, with nothing added. Tests that need plug-ins,
    // updates, voice or an inbox add them to the services first and use the other constructor.
    ListWindow(ClientShot &s, ListPhone &p) : ListWindow(s, p.services()) {}
    ListWindow(ClientShot &s, ClientServices services) : shot(s), host(&s.state, &s.keys, nullptr, std::move(services)) {
        window = host.open();
        // The opened page gets its first 20 frames before it is searched, so screens built during
        // start-up are there to be found.
        settleList(shot.clock);
        // The archive is a ConversationsScreen as well, so the type alone doesn't tell the two
        // apart; the screen that isn't archived is kept.
        for (auto *c : window->findChildren<ConversationsScreen *>())
            if (!c->archived())
                screen = c;
    }
    // The window goes first, then the deletes its widgets had put off are run at once. Both happen
    // while the host, a member, and the services declared earlier in the test still stand, so
    // nothing torn down here reaches for an object already gone.
    ~ListWindow() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the clock in frames until pred holds (the feed's catch-ups wait on it).
    bool until(const std::function<bool()> &pred, int frames = 200) {
        // Asks before each frame and stops as soon as the condition holds, after at most 200
        // frames by default, 3.2 s of fake time. It reports no failure of its own; the caller
        // asserts the result, or ignores it and compares afterwards to get a fuller message.
        for (int i = 0; i < frames && !pred(); ++i)
            settleList(shot.clock, 1);
        // Asked once more, also after the loop ended on success, so a condition must bear being
        // evaluated again. Several here set a local pointer as they search, which is fine because
        // the last run leaves the current one.
        return pred();
    }
    // The rows' keys from top to bottom, read from the screen's data and not from its widgets, so
    // rows without a widget count too. In these tests a text's key is "t:" and its thread id, a
    // circle's "c:" and its seed, an outside chat's "n:", its network and its id.
    QStringList keys() const {
        QStringList out;
        for (const auto &e : screen->rows())
            out << e.key;
        return out;
    }
    // The row's widget by the name the list gives it, or null when there is none at the moment.
    // Callers ask again after the list has changed instead of keeping the pointer.
    ConversationRowView *row(const QString &key) const {
        return window->findChild<ConversationRowView *>(QStringLiteral("conversation-row-") + key);
    }
    // Opens a row's menu as a secondary click would. The assert inside returns from this helper
    // alone, so a missing row fails here and the caller still goes on to its own check of the
    // sheet.
    void menuOn(const QString &key) {
        ConversationRowView *r = row(key);
        ASSERT_NE(r, nullptr);
        // The event is built by hand, so it has to carry the same spot twice: in the row's
        // coordinates and on the screen.
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), r->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(r, &e);
        settleList(shot.clock);
    }
    // The choice sheet on top of the root navigator, or null when the top page is something else.
    // Null is also how the tests tell that a sheet has closed: the closed sheet's widget may still
    // exist, but it is no longer the current page.
    quorvel::kit::ChoiceSheet *sheet() const {
        auto *nav = stelvane::view::Navigator::rootOf(screen);
        if (!nav || !nav->current())
            return nullptr;
        return qobject_cast<quorvel::kit::ChoiceSheet *>(nav->current()->page());
    }
    // Chooses the sheet's row whose texts hold label.
    bool choose(const QString &label) {
        // Finds a row by the exact text of one of its labels and chooses it. With no sheet open it
        // records a failure and returns false; with no matching row it returns false quietly, so
        // callers wrap it in an assert.
        quorvel::kit::ChoiceSheet *s = sheet();
        if (!s) {
            ADD_FAILURE() << "no sheet open; sheets made: " << window->findChildren<quorvel::kit::ChoiceSheet *>().size();
            return false;
        }
        // A copy of the sheet's rows. They are the pressable parts; the words are looked for under
        // each one's parent, which holds the rest of the row.
        const auto rows = s->rows();
        for (int i = 0; i < rows.size(); ++i)
            for (auto *l : rows[i]->parentWidget()->findChildren<QLabel *>())
                if (l->text() == label) {
                    // Returns straight after the choice. Choosing can close the sheet or put
                    // another in its place, so neither the row nor the sheet pointer is touched
                    // again.
                    s->choose(i);
                    settleList(shot.clock);
                    return true;
                }
        return false;
    }
    // The first toast whose message is exactly this text, or null. One that is on its way out
    // still matches, so a test that shows the same text twice has to tell them apart itself.
    brisomar::BrisomarToast *toast(const QString &text) const {
        for (auto *t : window->findChildren<brisomar::BrisomarToast *>())
            if (t->message()->text() == text)
                return t;
        return nullptr;
    }
    // The archived row's count as drawn, with its leading space and brackets, such as " (1)". A
    // label that is missing and one that is hidden both read as an empty string, so "no archived
    // row" needs one check, not two.
    QString archivedCount() const {
        auto *l = window->findChild<QLabel *>(QStringLiteral("archived-row-count"));
        // Asks whether the label would show if the window did, which covers a hidden parent row as
        // well as the label itself.
        return l && l->isVisibleTo(window) ? l->text() : QString();
    }
};

// Follows one chat through the list's ordering: read chats stand by time, an unread one goes above
// newer read ones, and a chat read from the list holds its place for a while before it sinks. Each
// stage compares the whole key order, so a chat that moved too early or too far shows up.
TEST(ConversationListScreen, ATextPutsItsChatFirstAndAChatReadHereKeepsItsPlaceForAWhile) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    // A fixed wall time makes the run the same on any day. It is set before "now" is read, since
    // every message time below is counted back from it.
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // The texts are 60, 50 and 40 seconds old, so by time alone the order is cy, bob, ann.
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), now - 50000);
    const qint64 cy = a.textIn(QStringLiteral("@cy"), QStringLiteral("see you"), now - 40000);
    // With all three read, nothing but time can decide the first order; an unread one would
    // already stand on top.
    for (qint64 t : {ann, bob, cy})
        testing::waitFor(a.phone->markRead(t));
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    const QString annKey = QStringLiteral("t:%1").arg(ann), bobKey = QStringLiteral("t:%1").arg(bob),
                  cyKey = QStringLiteral("t:%1").arg(cy);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 3; }));
    EXPECT_EQ(w.keys(), (QStringList{cyKey, bobKey, annKey}));

    // Bob's text lifts his chat above the newer read ones, with a badge.
    a.textIn(QStringLiteral("@bob"), QStringLiteral("are you there?"), now - 30000);
    // Cy's new text is 1 s old and Bob's is 30 s old, so Cy is the newer chat. Marking Cy read at
    // once leaves Bob as the only unread one, and his coming first then proves that unread counts
    // before time.
    a.textIn(QStringLiteral("@cy"), QStringLiteral("later"), now - 1000);
    testing::waitFor(a.phone->markRead(cy));
    ASSERT_TRUE(w.until([&] { return !w.keys().isEmpty() && w.keys().first() == bobKey; }));
    EXPECT_EQ(w.keys(), (QStringList{bobKey, cyKey, annKey}));
    ASSERT_NE(w.row(bobKey), nullptr);
    EXPECT_TRUE(w.row(bobKey)->props().unread);

    // Opened with a click and read there; back within 30 s it keeps its place.
    QTest::mouseClick(w.row(bobKey), Qt::LeftButton, {}, QPoint(40, 20));
    // The shell's place names the thread the click opened. A place without a thread reads as -1,
    // which is no thread id here, so the check fails plainly instead of reading an empty value.
    EXPECT_EQ(w.host.shell()->place().thread.value_or(-1), bob);
    // The test marks the chat read on the phone itself and doesn't depend on the conversation page
    // doing so.
    testing::waitFor(a.phone->markRead(bob));
    // 20 s is inside the hold. The wait that follows is for the badge to go, which shows the list
    // has taken in the read state; only then does Bob still being first mean anything.
    shot.clock.advance(20000);
    ASSERT_TRUE(w.until([&] { return w.row(bobKey) && !w.row(bobKey)->props().unread; }));
    EXPECT_EQ(w.keys().first(), bobKey);
    // 120 s untouched: it drops to its place among the read rows.
    for (int i = 0; i < 12; ++i)
        shot.clock.advance(10000);
    // The loop above ran 120 s in twelve steps of 10 s without pumping a frame; these frames let
    // the list act on the time that has passed.
    settleList(shot.clock);
    // Bob's last text is 30 s older than "now" was and Cy's 1 s, so once the hold ends Cy leads,
    // then Bob, then Ann, whose text is the oldest.
    EXPECT_EQ(w.keys(), (QStringList{cyKey, bobKey, annKey}));
}

// Under a right-to-left language a row's last message keeps its own
// direction: its preview is set apart as a run of its own.
TEST(ConversationListScreen, UnderARightToLeftLanguageAPreviewIsARunOfItsOwn) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("see you at 5!"), now - 60000);
    // Opened while the language still reads left to right, so the first preview can be checked
    // without any marks around it.
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    const QString key = QStringLiteral("t:%1").arg(ann);
    ASSERT_TRUE(w.until([&] { return w.row(key) != nullptr; }));
    // The baseline: no direction marks under a left-to-right language, so the marks seen below
    // come from the change of language alone.
    EXPECT_EQ(w.row(key)->props().preview.toStdString(), "see you at 5!");
    // Switches the direction for the whole process and puts it back in its destructor, also when
    // an assert leaves the test early. Without that, later tests would run right to left.
    struct RightToLeft {
        RightToLeft() { stelvane::words::setRightToLeft([] { return true; }); }
        ~RightToLeft() { stelvane::words::setRightToLeft({}); }
    } rtl;
    // A new text makes the list build this row's preview again, now under the right-to-left
    // language.
    a.textIn(QStringLiteral("@ann"), QStringLiteral("ok, at 5."), now - 1000);
    // U+2068 opens a run that takes its direction from its own first strong letter and U+2069
    // closes it. Within them the full stop of "ok, at 5." stays at the sentence's end in a
    // right-to-left row.
    const QString isolated = QChar(0x2068) + QStringLiteral("ok, at 5.") + QChar(0x2069);
    EXPECT_TRUE(w.until([&] { return w.row(key) && w.row(key)->props().preview == isolated; }))
        << (w.row(key) ? w.row(key)->props().preview.toStdString() : std::string("no row"));
}

// A wallet message shows in the list by its words, without the line that
// marks it as a card for the chat; other texts keep every line.
TEST(ConversationListScreen, AWalletMessagePreviewsWithoutItsCardsMarkerLine) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // One text, the address it comes from, and the preview the list should show for it.
    struct Case {
        QString address;
        QString text;
        QString preview;
    };
    // The first text is the wallet's own request, whose marker line must not be shown. The second
    // merely has a line that looks like one in an ordinary message; it keeps that line, and its
    // line break turns into a space.
    const Case cases[] = {
        {QStringLiteral("@ann"), quorvel::wallet::pay_card::kAddressAsk,
         QStringLiteral("What's your wallet address? I'd like to send you some coins.")},
        {QStringLiteral("@bob"), QStringLiteral("see you\nWallet ask: 1"), QStringLiteral("see you Wallet ask: 1")},
    };
    // Filled in the order of the cases, so threads[i] belongs to cases[i] in the checks below.
    QList<qint64> threads;
    // The list's size before each append spaces the times: 60 s old for the first text, 59 s for
    // the second.
    for (const Case &c : cases)
        threads << a.textIn(c.address, c.text, now - 60000 + threads.size() * 1000);
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    for (int i = 0; i < threads.size(); ++i) {
        ConversationRowView *row = w.row(QStringLiteral("t:%1").arg(threads[i]));
        ASSERT_NE(row, nullptr) << cases[i].preview.toStdString();
        EXPECT_EQ(row->props().preview.toStdString(), cases[i].preview.toStdString());
    }
}

// A reaction that came as a sentence, in a phone's wording or ours, shows in
// the list as one wording; the user's own keeps its "You: ". Other texts stay.
TEST(ConversationListScreen, AReactionTextPreviewsInOneWording) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // A reaction written as a sentence with the quoted message in it; the list should show it
    // reworded with the quote kept.
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("Loved \u201cLunch?\u201d"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("see you"), now - 50000);
    // A reaction the user sent, entered as an outgoing text after Bob's "see you" so that it is
    // the chat's newest message. It carries an id of its own because textIn's counter serves
    // incoming texts alone.
    testing::waitFor(a.phone->netTextOut(QStringLiteral("@bob"), QStringLiteral("Laughed at an image"), now - 40000,
                                         QStringLiteral("mid-out-1")));
    // Begins like a reaction but quotes nothing and names no picture, so it has to come through
    // unchanged. It guards against matching on the first word alone.
    const qint64 cy = a.textIn(QStringLiteral("@cy"), QStringLiteral("Loved it"), now - 30000);
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 3; }));
    // Pairs a thread with the preview expected in its row; the rows are looked up by key, so their
    // order in the list plays no part.
    struct Case {
        qint64 thread;
        QString preview;
    };
    for (const Case &c : {Case{ann, QStringLiteral("Reacted \u2764\ufe0f to \u201cLunch?\u201d")},
                          Case{bob, QStringLiteral("You: Reacted \U0001F602 to a picture")},
                          Case{cy, QStringLiteral("Loved it")}}) {
        ConversationRowView *row = w.row(QStringLiteral("t:%1").arg(c.thread));
        ASSERT_NE(row, nullptr) << c.preview.toStdString();
        EXPECT_EQ(row->props().preview.toStdString(), c.preview.toStdString());
    }
    shot.save(w.window, QStringLiteral("conversation-list-reaction-previews"), QSize(760, 520));
}

// Two stored settings put two notices above the rows. The test checks their order among the list's
// items, that a search hides them, and that dismissing one stores the choice and leaves the other
// in place.
TEST(ConversationListScreen, TheNoticesStandBeforeTheRowsUntilDismissed) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    // Both settings are on before the window opens, so the notices belong to the list's first
    // build.
    shot.state.set(QStringLiteral("words_later"), QStringLiteral("on"));
    shot.state.set(QStringLiteral("history_partial"), QStringLiteral("on"));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), now - 60000);
    a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), now - 50000);
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    // The lazy list's own description of its items: how many there are and the key of each.
    // Checking it covers items whose widgets haven't been built.
    const auto &o = w.screen->list()->options();
    // The words notice, the history notice, then the rows.
    ASSERT_EQ(o.count, 2 + 2);
    // Notices come before conversations, the words notice first. The first conversation is
    // therefore item 2.
    EXPECT_EQ(o.keyOf(0), "words-notice");
    EXPECT_EQ(o.keyOf(1), "history-part-notice");
    EXPECT_EQ(o.keyOf(2), QStringLiteral("conversation-row-") + w.keys().first());
    auto *words = w.window->findChild<quorvel::conversation_list::ListNotice *>(QStringLiteral("words-notice"));
    ASSERT_TRUE(words);
    // No recovery words page given: no link to one.
    EXPECT_FALSE(words->link()->isVisible());

    // A search, or the archive view, shows none.
    w.screen->setQuery(QStringLiteral("ann"));
    // The list is rebuilt for the search within these frames; what is asked next has to be the new
    // list.
    settleList(shot.clock);
    // Compares the first item's key, not the count: with "ann" searched, the first item is
    // something other than the notice.
    EXPECT_NE(w.screen->list()->options().keyOf(0), "words-notice");
    w.screen->setQuery(QString());
    settleList(shot.clock);
    // Clearing the search brings the notice back, which shows that searching hid it and did not
    // dismiss it.
    ASSERT_EQ(w.screen->list()->options().keyOf(0), "words-notice");

    // "Dismiss" stores "off", and the next build leaves the notice out.
    words = w.window->findChild<quorvel::conversation_list::ListNotice *>(QStringLiteral("words-notice"));
    ASSERT_TRUE(words);
    // A click on the notice's own button, so the stored choice and the rebuild below both follow
    // from the real control.
    words->dismiss()->click();
    settleList(shot.clock);
    EXPECT_EQ(shot.state.choice(QStringLiteral("words_later"), {}), "off");
    // One notice and two rows are left. The wait is needed because the list leaves the notice out
    // on its next build, not within the click.
    ASSERT_TRUE(w.until([&] { return w.screen->list()->options().count == 1 + 2; }));
    EXPECT_EQ(w.screen->list()->options().keyOf(0), "history-part-notice");
    EXPECT_EQ(w.screen->list()->options().keyOf(1), QStringLiteral("conversation-row-") + w.keys().first());
}

// The host side of updates, answering with the state the test sets.
class ListUpdateHost : public quorvel::updates::UpdateSource {
public:
    // The state the host answers with. A test fills it before the window opens, and may change it
    // or emit another state later.
    quorvel::UpdateState now;
    // Counts requests for a check, so a test can tell that a press reached the host.
    int checks = 0;
    // Answers at once with a copy of the current state; the caller gets a value of its own, and
    // later changes to the member don't reach it.
    QCoro::Task<quorvel::UpdateState> update() override {
        quorvel::UpdateState copy = now;
        co_return copy;
    }
    // The card's button is expected to ask for the update to be installed, not just looked for, so
    // a call without that flag fails the test here.
    QCoro::Task<void> updateCheck(bool install) override {
        EXPECT_TRUE(install);
        ++checks;
        co_return;
    }
    // Nothing to do in these tests; the task ends at once so that a caller awaiting it goes on.
    QCoro::Task<void> updateInstall() override { co_return; }
    QCoro::Task<void> updateOnPage() override { co_return; }
};

// A new version shows as a card under the main list's title (not over the
// archive); "Update now" asks the host, "Not now" keeps it away.
TEST(ConversationListScreen, ANewVersionsCardStandsOverTheMainListOnly) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // One archived chat gives the list its archived row, through which the archive is opened at
    // the end.
    testing::waitFor(a.phone->archive(a.textIn(QStringLiteral("@ann"), QStringLiteral("old"), now - 60000), true));
    a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), now - 50000);
    ListUpdateHost updateHost;
    // A version that is out but not installed on its own. The notice takes this state from the
    // host, so it is set before the notice is made.
    updateHost.now.phase = QStringLiteral("available");
    updateHost.now.available = QStringLiteral("0.13.63");
    updateHost.now.autoUpdate = false;
    // Built on the host's address and lent to the window by address, so both are declared before
    // the window and outlive it.
    quorvel::updates::UpdateNotice notice(&updateHost);
    ClientServices services = a.services();
    services.updates = &notice;
    ListWindow w(shot, std::move(services));
    ASSERT_NE(w.screen, nullptr);
    auto *card = w.screen->findChild<quorvel::updates::UpdateCard *>(QStringLiteral("update-card"));
    ASSERT_NE(card, nullptr);
    // Both conditions are needed: a card can count as showing while its height is still zero, and
    // the position checks below would then say nothing.
    ASSERT_TRUE(w.until([&] { return card->showing() && card->height() > 0; }));
    // Compared by its end, so the words before the version may differ without failing the test.
    EXPECT_TRUE(card->line().endsWith(QStringLiteral("0.13.63 is out"))) << card->line().toStdString();
    // Under the title where it shows (the shell's own bar stands for it),
    // above the search.
    auto *title = w.screen->findChild<QWidget *>(QStringLiteral("conversations-title"));
    auto *search = w.screen->findChild<QWidget *>(QStringLiteral("conversations-search"));
    ASSERT_TRUE(title && search);
    if (title->isVisible()) {
        EXPECT_GE(card->mapTo(w.screen, QPoint()).y(), title->mapTo(w.screen, QPoint()).y() + title->height());
    }
    EXPECT_LE(card->mapTo(w.screen, QPoint()).y() + card->height(), search->mapTo(w.screen, QPoint()).y());

    // A touch on "Update now" gives a light tap; a click asks the host.
    static QPointingDevice *finger = QTest::createTouchDevice();
    // The touch is sent to the window, so the button's middle has to be turned into window
    // coordinates.
    const QPoint onAct = card->actButton()->mapTo(w.window, card->actButton()->rect().center());
    // Clears what earlier steps played, so that a light impact found below can only come from this
    // tap.
    brisomar::hapticRecorder().clear();
    QTest::touchEvent(w.window, finger).press(0, onAct, w.window);
    QTest::touchEvent(w.window, finger).release(0, onAct, w.window);
    settleList(shot.clock);
    const auto &felt = brisomar::hapticRecorder().played();
    EXPECT_TRUE(std::any_of(felt.begin(), felt.end(), [](const brisomar::HapticRecorder::Played &p) {
        return p.signal == brisomar::HapticSignal::lightImpact;
    })) << "the act button gave no tap";
    // Taken after the touch, which may itself have asked the host. The mouse click is then judged
    // by the difference, exactly one more, and not by a total.
    const int checksBefore = updateHost.checks;
    QTest::mouseClick(card->actButton(), Qt::LeftButton);
    settleList(shot.clock);
    EXPECT_EQ(updateHost.checks, checksBefore + 1);

    // Its focus ring shows only for a focus from the keyboard.
    QWidget *act = card->actButton();
    // The next part needs a picture of the button without focus to compare against, and the click
    // above may have left the focus on it.
    act->clearFocus();
    settleList(shot.clock);
    // Rendered pixels are compared, not a flag, so the test holds however the ring is drawn.
    const QImage unfocused = act->grab().toImage();
    act->setFocus(Qt::MouseFocusReason);
    settleList(shot.clock);
    EXPECT_EQ(act->grab().toImage(), unfocused) << "a click's focus drew a ring";
    // Shift+Tab away and Tab back: the keys bring the ring.
    QTest::keyClick(act, Qt::Key_Tab, Qt::ShiftModifier);
    // Shift+Tab must have landed on some widget, because the next key press goes to whatever has
    // the focus.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settleList(shot.clock);
    ASSERT_TRUE(act->hasFocus());
    EXPECT_NE(act->grab().toImage(), unfocused) << "Tab's focus drew no ring";
    act->clearFocus();

    // A line longer than two lines ends the second with an ellipsis.
    quorvel::UpdateState wordy = updateHost.now;
    wordy.available = QStringLiteral("0.13.63 with the spring cleaning of the relay pages, the calls and the notes, "
                                     "and many more small mends to everything besides");
    // The host pushes a state by its signal, without being asked. The member keeps the short
    // version, ready to be sent again below.
    Q_EMIT updateHost.updates(wordy);
    settleList(shot.clock);
    auto *words = card->findChild<QLabel *>(QStringLiteral("update-card-words"));
    ASSERT_NE(words, nullptr);
    // At most one line break means at most two lines; the ellipsis at the end shows that the rest
    // was cut and not simply lost.
    EXPECT_LE(words->text().count(QLatin1Char('\n')), 1) << words->text().toStdString();
    EXPECT_TRUE(words->text().endsWith(QChar(0x2026))) << words->text().toStdString();
    // Back to the short version before the card is dismissed, since the stored dismissal is
    // checked against that version.
    Q_EMIT updateHost.updates(updateHost.now);
    settleList(shot.clock);

    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(w.until([&] { return !card->showing(); }));
    // What is stored is the version that was put away, not a plain yes. A different version would
    // not match it.
    EXPECT_EQ(shot.state.choice(QStringLiteral("update_dismissed"), {}), QStringLiteral("0.13.63"));

    // The archive, opened from its row, has no card.
    auto *archivedLabel = w.window->findChild<QLabel *>(QStringLiteral("archived-row-label"));
    ASSERT_NE(archivedLabel, nullptr);
    // The label is only part of the archived row, so the click goes to its parent, the row itself.
    QTest::mouseClick(archivedLabel->parentWidget(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(w.until([&] { return w.host.shell()->archiveOpen(); }));
    QWidget *archive = w.host.shell()->archivePage();
    ASSERT_NE(archive, nullptr);
    // No card exists in the archive at all, which is stricter than a hidden one. That matters
    // here: the card was dismissed a moment ago, so a hidden one would prove nothing.
    EXPECT_EQ(archive->findChild<quorvel::updates::UpdateCard *>(), nullptr);

}

// A plug-in's section claiming the texts that hold a word.
quorvel::ListSection wordSection(const char *key, const char *label, const char *icon, const char *word) {
    // Builds a section that claims a message when its text holds the word, compared with case.
    // "Lottery" therefore claims "Lottery draw tonight" but would pass over "lottery".
    quorvel::ListSection section;
    section.key = QString::fromUtf8(key);
    section.label = QString::fromUtf8(label);
    section.icon = QString::fromUtf8(icon);
    // The word is turned into a string the function owns, so the section can be kept and asked
    // long after this call without leaning on the caller's pointer.
    section.takes = [w = QString::fromUtf8(word)](const quorvel::MessageFacts &f, const quorvel::TagSet &,
                                                  const quorvel::PluginPrefs &) { return f.text.contains(w); };
    return section;
}

// A gas bill and a text from Ann; a plug-in "sorter" whose "bills" section
// takes the bill out of the main tab.
struct BillsPhone : ListPhone {
    // The two thread ids, from which the tests build their row keys; zero until the constructor
    // has stored the texts.
    qint64 bill = 0, ann = 0;
    // Shared, because the registry made in each test holds the same plug-in. A test adds its own
    // fills, sections or views here before it makes the registry.
    std::shared_ptr<quorvel::plugin_tests::MadePlugin> sorter =
        std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("sorter"));

    explicit BillsPhone(qint64 now) {
        bill = textIn(QStringLiteral("@gas"), QStringLiteral("Your bill is due"), now - 60000);
        ann = textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 50000);
        quorvel::ListSection bills = wordSection("bills", "Bills", "receipt", "bill");
        // Makes the section move its chats instead of copying them: a bill shows on the "Bills"
        // tab and no longer on the main one.
        bills.leavesMain = true;
        sorter->sectionList << bills;
    }
};

TEST(ConversationListScreen, APluginSectionTakesItsConversationsIntoATab) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    // Written by the button's action, which holds a reference to it. It stands above the registry
    // and the window so that it outlives both.
    QStringList pressedWith;
    // Adds a button to the list's header. The filling function is called with the list's place,
    // from which it reads the groups, and returns the action that the button runs.
    a.sorter->fills << quorvel::SlotFill::fillList(
        QStringLiteral("list.header"), [&pressedWith](const quorvel::ListPlace &place, const quorvel::PluginPrefs &) {
            quorvel::PluginAction a;
            a.label = QStringLiteral("Tidy");
            a.icon = QStringLiteral("brush-cleaning");
            // The groups' keys are copied while the action is being built. The place is only lent
            // for this call, whereas the action runs later, on the press.
            QStringList keys;
            for (const quorvel::ListGroup &g : place.groups)
                keys << g.key;
            a.run = [&pressedWith, keys](quorvel::PluginHost *) -> QCoro::Task<void> {
                pressedWith = keys;
                co_return;
            };
            return QList<quorvel::PluginAction>{a};
        });
    quorvel::PluginRegistry registry({a.sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    const QString billKey = QStringLiteral("t:%1").arg(a.bill), annKey = QStringLiteral("t:%1").arg(a.ann);
    // The result is ignored on purpose: if the wait runs out, the comparison on the next line
    // fails and prints the keys that were there.
    w.until([&] { return w.keys() == QStringList{annKey}; });
    EXPECT_EQ(w.keys(), QStringList{annKey}); // the bill left the main tab
    auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->isVisibleTo(w.window));
    // Tab 0 is the main one and tab 1 the plug-in's. The strip is a single widget, so a tab is
    // picked by clicking the middle of its rectangle.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    EXPECT_EQ(w.keys(), QStringList{billKey});
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center().toPoint());
    settleList(shot.clock);
    EXPECT_EQ(w.keys(), QStringList{annKey});
    // The plug-in's header button, told the list's groups.
    auto *tidy = w.window->findChild<QAbstractButton *>(QStringLiteral("list-plugin-Tidy"));
    ASSERT_NE(tidy, nullptr);
    QTest::mouseClick(tidy, Qt::LeftButton);
    settleList(shot.clock);
    // The group of the plug-in's section comes first, then the group for everything that no
    // section took.
    EXPECT_EQ(pressedWith.join(",").toStdString(), "bills,*other");
}

// The tabs and the filter button show their focus ring only when the focus
// came from the keyboard: a click on a tab focuses it without a ring, Tab
// onwards brings the filter button its ring.
TEST(ConversationListScreen, TheTabsAndFilterRingOnlyFromTheKeyboard) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    // A second section, marked as a kind to filter. It gives the filter button something to do,
    // without which there would be no button to reach with Tab.
    quorvel::ListSection promo = wordSection("promo", "Sales", "ticket", "sale");
    promo.filterKind = true;
    // Added before the registry is made from the plug-in, next to the "Bills" section that
    // BillsPhone already gave it.
    a.sorter->sectionList << promo;
    quorvel::PluginRegistry registry({a.sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // The pointer found serves as the condition: non-null ends the wait.
    w.until([&] { return w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs")); });
    auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    auto *filter = w.window->findChild<quorvel::plugin_cards::FilterButton *>(QStringLiteral("list-filter"));
    ASSERT_TRUE(tabs && filter);
    ASSERT_TRUE(tabs->isVisibleTo(w.window) && filter->isVisibleTo(w.window));
    settleList(shot.clock);
    // Both pictures are taken before anything is focused. Every later difference in them has to
    // come from the focus, as nothing else is changed.
    const QImage tabsAtRest = tabs->grab().toImage(), filterAtRest = filter->grab().toImage();
    // The main tab, already the one shown: only the focus could change it.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center().toPoint());
    settleList(shot.clock);
    // Without this check the next comparison would also pass for a click that never focused the
    // strip.
    ASSERT_TRUE(tabs->hasFocus());
    EXPECT_EQ(tabs->grab().toImage(), tabsAtRest) << "a click drew the ring";
    // Tab moves on from the strip, one stop per key press, for at most 40 stops. The bound ends
    // the loop when the button isn't in the Tab order, and the assert then says so.
    for (int i = 0; i < 40 && !filter->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(filter->hasFocus()) << "Tab never reached the filter button";
    EXPECT_NE(filter->grab().toImage(), filterAtRest) << "no ring from the keyboard";
}

// A quiet header button of a plug-in is muted in the look's faint ink, and
// follows a live change of look.
TEST(ConversationListScreen, AQuietHeaderButtonFollowsALiveChangeOfLook) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    a.sorter->fills << quorvel::SlotFill::fillList(
        QStringLiteral("list.header"), [](const quorvel::ListPlace &, const quorvel::PluginPrefs &) {
            quorvel::PluginAction a;
            a.label = QStringLiteral("Tidy");
            a.icon = QStringLiteral("brush-cleaning");
            // The flag under test: the button is drawn in the faint ink and not the usual one.
            a.quiet = true;
            a.run = [](quorvel::PluginHost *) -> QCoro::Task<void> { co_return; };
            return QList<quorvel::PluginAction>{a};
        });
    quorvel::PluginRegistry registry({a.sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // Looks the button up on every call and takes the visible one. A change of look may make it
    // again, and a pointer kept from before would then be of no use.
    const auto tidy = [&]() -> brisomar::IconTap * {
        for (auto *t : w.window->findChildren<brisomar::IconTap *>(QStringLiteral("list-plugin-Tidy")))
            if (t->isVisibleTo(w.window))
                return t;
        return nullptr;
    };
    // Reads the faint ink from the theme around the list at the moment of the call, so the same
    // function gives the light value first and the dark one later.
    const auto faint = [&]() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w.screen);
        return t ? t->color(QStringLiteral("app-ink-4")) : QColor();
    };
    ASSERT_TRUE(w.until([&] { return tidy() != nullptr; }));
    // Copied as a value before the theme changes, to be compared with both looks.
    const QColor light = faint();
    ASSERT_TRUE(tidy()->color());
    EXPECT_EQ(tidy()->color()->name(), light.name());
    shot.state.setTheme(QStringLiteral("dark"));
    settleList(shot.clock);
    // The two looks must differ in this ink. If they didn't, a button that never followed the
    // change would pass the last check too.
    ASSERT_NE(faint().name(), light.name());
    ASSERT_TRUE(tidy() && tidy()->color());
    EXPECT_EQ(tidy()->color()->name(), faint().name()) << "the button kept the light look's ink";
}

// Assistive technology reads each tab of the strip by its label (and its
// unread count) and knows which one is chosen.
TEST(ConversationListScreen, EachTabIsReadByItsLabelAndChosenState) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    quorvel::PluginRegistry registry({a.sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    w.until([&] { return w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs")); });
    auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    // What a screen reader gets for one tab: its spoken name and whether it is chosen. A tab
    // without an accessible node reads as an empty name and not chosen, so the comparison fails
    // instead of crashing.
    const auto read = [&](int i) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tabs->tabNodes().value(i));
        return node ? std::pair{node->text(QAccessible::Name), bool(node->state().selected)} : std::pair{QString(), false};
    };
    ASSERT_EQ(tabs->tabNodes().size(), 2);
    // The main tab is read by its label alone although Ann's text in it is unread, while the
    // plug-in's tab adds its count of one.
    EXPECT_EQ(read(0), std::pair(QStringLiteral("Messages"), true));
    EXPECT_EQ(read(1), std::pair(QStringLiteral("Bills, 1"), false));
    // The node presents itself as a tab, so assistive tools can announce it as one of a set.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs->tabNodes()[1])->role(), QAccessible::PageTab);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    // Both tabs are read again after the click. Checking that the first lost the mark matters as
    // much as the second gaining it.
    EXPECT_EQ(read(0).second, false);
    EXPECT_EQ(read(1).second, true);
}

// A plug-in's views for the place above the list stand before the rows.
TEST(ConversationListScreen, APluginsViewsStandAboveTheList) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    // Fills the place above the list. The function is asked for the tab the list is on and answers
    // with views, or with none.
    a.sorter->viewList << quorvel::ViewFill::at<quorvel::ListPlace>(
        QStringLiteral("list.above"), [](QWidget *, const quorvel::ListPlace &place, const quorvel::PluginPrefs &) {
            // Told the tab it stands over: the main tab only.
            if (place.tab)
                return quorvel::PluginViews{};
            return quorvel::PluginViews{stelvane::view::widget<QLabel>(
                QStringLiteral("above-note"), [](QLabel &l) { l.setText(QStringLiteral("Three bills are due")); })};
        });
    quorvel::PluginRegistry registry({a.sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // The visible label of that name. Others of the same name may exist hidden, so the first one
    // found isn't good enough.
    const auto note = [&]() -> QLabel * {
        for (auto *l : w.window->findChildren<QLabel *>(QStringLiteral("above-note")))
            if (l->isVisibleTo(w.window))
                return l;
        return nullptr;
    };
    ASSERT_TRUE(w.until([&] { return note() != nullptr; }));
    EXPECT_EQ(note()->text(), QStringLiteral("Three bills are due"));
    auto *row = w.row(QStringLiteral("t:%1").arg(a.ann));
    ASSERT_NE(row, nullptr);
    // Compared in screen coordinates, because the note and the row have different parents.
    EXPECT_LT(note()->mapToGlobal(QPoint()).y(), row->mapToGlobal(QPoint()).y()) << "the note stands over the rows";
}

// One chat belongs to a kind the filter can hide. Turning the kind off by its setting takes the
// chat off the main tab, counts it on the button, and puts a row under the list that leads to the
// hidden chats.
TEST(ConversationListScreen, TheFilterButtonCountsThePluginsHiddenKinds) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 sale = a.textIn(QStringLiteral("@shop"), QStringLiteral("Big sale today"), now - 60000);
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 50000);
    auto sorter = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("sorter"));
    quorvel::ListSection promo = wordSection("promo", "Sales", "ticket", "sale");
    // A filter kind isn't a tab of its own here: its chats stay on the main tab until the kind is
    // turned off, so both rows are there at first.
    promo.filterKind = true;
    sorter->sectionList << promo;
    quorvel::PluginRegistry registry({sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    const QString saleKey = QStringLiteral("t:%1").arg(sale), annKey = QStringLiteral("t:%1").arg(ann);
    w.until([&] { return w.keys().size() == 2; });
    auto *filter = w.window->findChild<quorvel::plugin_cards::FilterButton *>(QStringLiteral("list-filter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isVisibleTo(w.window)) << "the plug-in gives a kind to filter";
    // Nothing is hidden yet; the button is there because a kind could be.
    EXPECT_EQ(filter->count(), 0);
    // Hiding the kind, as its menu choice does: the sale leaves the main tab and is counted.
    shot.state.set(QStringLiteral("filter_promo"), QStringLiteral("off")); // the list follows its settings
    // The key checked is Ann's alone. The setting was changed from outside the list, so the list
    // has to notice it by itself within the wait.
    w.until([&] { return w.keys() == QStringList{annKey}; });
    EXPECT_EQ(w.keys(), QStringList{annKey});
    EXPECT_EQ(filter->count(), 1);
    EXPECT_EQ(filter->tip().toStdString(), "Filter · 1 hidden");
    // Under the rows, the hidden row leads to what the filter hides.
    QWidget *hiddenRow = nullptr;
    ASSERT_TRUE(w.until([&] {
        hiddenRow = w.window->findChild<QWidget *>(QStringLiteral("hidden-row"));
        return hiddenRow && hiddenRow->isVisibleTo(w.window);
    }));
    // The row's spoken name says how many chats are hidden and what a press does.
    EXPECT_EQ(hiddenRow->accessibleName().toStdString(), "1 hidden by the filter. Show them.");
    QTest::mouseClick(hiddenRow, Qt::LeftButton);
    settleList(shot.clock);
    // The hidden chats have a tab of their own that the strip doesn't need to offer; pressing the
    // row goes there.
    EXPECT_EQ(w.screen->tab(), quorvel::ListPlugins::hiddenTab);
    ASSERT_TRUE(w.until([&] { return w.keys() == QStringList{saleKey}; })) << w.keys().join(u' ').toStdString();
    auto *line = w.window->findChild<QLabel *>(QStringLiteral("filter-line-text"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "Hidden by the filter");
    hiddenRow = w.window->findChild<QWidget *>(QStringLiteral("hidden-row"));
    // Either no such row is left or it doesn't show. On the tab of hidden chats the row would lead
    // to where the user already is.
    EXPECT_FALSE(hiddenRow && hiddenRow->isVisibleTo(w.window)) << "the hidden row stays on the main tab";
}

// A sorting plug-in with one section kind to filter ("Sales") and one tab
// of its own ("Bills").
struct ListSorter {
    // Declared before the registry, which holds the same plug-in.
    std::shared_ptr<quorvel::plugin_tests::MadePlugin> plugin =
        std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("sorter"));
    // Made last in the constructor, once the plug-in has its sections.
    std::unique_ptr<quorvel::PluginRegistry> registry;
    ListSorter() {
        quorvel::ListSection promo;
        promo.key = QStringLiteral("promo");
        promo.label = QStringLiteral("Sales");
        promo.icon = QStringLiteral("ticket");
        // A sale stays on the main tab and can be turned off in the filter menu, under the setting
        // "filter_promo".
        promo.filterKind = true;
        promo.takes = [](const quorvel::MessageFacts &f, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
            return f.text.contains(QStringLiteral("sale"));
        };
        quorvel::ListSection bills;
        bills.key = QStringLiteral("bills");
        bills.label = QStringLiteral("Bills");
        bills.icon = QStringLiteral("receipt");
        // A bill leaves the main tab for its own.
        bills.leavesMain = true;
        bills.takes = [](const quorvel::MessageFacts &f, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
            return f.text.contains(QStringLiteral("bill"));
        };
        plugin->sectionList << promo << bills;
        registry = std::make_unique<quorvel::PluginRegistry>(QList<std::shared_ptr<quorvel::QuorvelPlugin>>{plugin});
    }
};

// The sheet's row by its key, and what it reads to assistive tools.
int sheetRowOf(quorvel::kit::ChoiceSheet *sheet, const QString &key) {
    // Gives -1 when there is no sheet or no row of that name, so the callers test for zero or more
    // before using the index. The name sits on the row's container, while the sheet's list holds
    // the pressable inside it.
    const auto rows = sheet ? sheet->rows() : QList<brisomar::BrisomarPressable *>();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->parentWidget()->objectName() == key)
            return i;
    return -1;
}
// The sheet's title, or an empty string when there is no sheet or it has no title, so a comparison
// fails with a readable message and no null is followed.
QString sheetTitleOf(quorvel::kit::ChoiceSheet *sheet) {
    auto *title = sheet ? sheet->findChild<QLabel *>(QStringLiteral("choice-sheet-title")) : nullptr;
    return title ? title->text() : QString();
}

// Through the client's start-up: the filter menu's rows flip their groups
// in place and keep the menu open; on a kind's tab the line under the row
// says so and "Show all" leads back.
TEST(ConversationListScreen, TheFilterMenuFlipsGroupsInPlaceAndShowAllLeadsBack) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 sale = a.textIn(QStringLiteral("@shop"), QStringLiteral("Big sale today"), now - 60000);
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 50000);
    const QString saleKey = QStringLiteral("t:%1").arg(sale), annKey = QStringLiteral("t:%1").arg(ann);
    ListSorter sorter;
    ClientServices services = a.services();
    // A plain pointer: the sorter keeps the registry, and it is declared before the window for
    // that reason.
    services.plugins = sorter.registry.get();
    ListWindow w(shot, services);
    QWidget *window = w.window;
    ASSERT_NE(w.screen, nullptr);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << w.keys().join(u' ').toStdString();

    auto *filter = window->findChild<quorvel::plugin_cards::FilterButton *>(QStringLiteral("list-filter"));
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->isVisibleTo(window));
    QTest::mouseClick(filter, Qt::LeftButton);
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(sheetTitleOf(w.sheet()).toStdString(), "Filter");
    // The row is found by its name and not by its place, so another group in the menu wouldn't
    // break the test.
    int sales = sheetRowOf(w.sheet(), QStringLiteral("filter-row-filter_promo"));
    ASSERT_GE(sales, 0);
    EXPECT_EQ(w.sheet()->rows()[sales]->semanticLabel().toStdString(), "Sales, shown");
    // Row 0 is "All". It is called shown while no group is hidden.
    EXPECT_EQ(w.sheet()->rows()[0]->semanticLabel().toStdString(), "All, shown");

    // Hiding "Sales": the menu stays, its row says hidden at half strength, the sale leaves the list.
    w.sheet()->choose(sales);
    // Frames after the toggle, in which a menu that closes on a choice would have gone; the next
    // line checks that it hasn't.
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr) << "a toggle closed the menu";
    EXPECT_EQ(shot.state.choice(QStringLiteral("filter_promo"), QString()).toStdString(), "off");
    // Looked up again, since the toggle may have rebuilt the menu's rows.
    sales = sheetRowOf(w.sheet(), QStringLiteral("filter-row-filter_promo"));
    ASSERT_GE(sales, 0);
    EXPECT_EQ(w.sheet()->rows()[sales]->semanticLabel().toStdString(), "Sales, hidden");
    // The faded look comes from a graphics effect on the row's container. The test checks that
    // there is one, not how strong it is.
    EXPECT_NE(w.sheet()->rows()[sales]->parentWidget()->graphicsEffect(), nullptr);
    // With one group hidden "All" is no longer read as shown; its bare name remains.
    EXPECT_EQ(w.sheet()->rows()[0]->semanticLabel().toStdString(), "All");
    ASSERT_TRUE(w.until([&] { return w.keys() == QStringList{annKey}; })) << w.keys().join(u' ').toStdString();
    EXPECT_EQ(filter->count(), 1);

    // "All" with a group hidden shows everything again; pressed again it hides everything.
    w.sheet()->choose(0);
    settleList(shot.clock);
    // Both settings are written as "on": the plug-in's kind and "filter_other", which stands for
    // the chats that no kind claims.
    EXPECT_EQ(shot.state.choice(QStringLiteral("filter_promo"), QString()).toStdString(), "on");
    EXPECT_EQ(shot.state.choice(QStringLiteral("filter_other"), QString()).toStdString(), "on");
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    // Now everything is shown, so the same row does the opposite and turns the groups off.
    w.sheet()->choose(0);
    settleList(shot.clock);
    EXPECT_EQ(shot.state.choice(QStringLiteral("filter_other"), QString()).toStdString(), "off");
    // A third press, from everything hidden, turns the groups on again, so the rest of the test
    // starts with nothing filtered.
    w.sheet()->choose(0);
    settleList(shot.clock);
    QTest::keyClick(w.sheet(), Qt::Key_Escape);
    // Half a second of frames lets the sheet finish closing before the test asks for it.
    settleList(shot.clock, 30);
    EXPECT_EQ(w.sheet(), nullptr);

    // On the kind's own tab the line says what is shown; "Show all" goes back to the main tab.
    auto *line = window->findChild<QLabel *>(QStringLiteral("filter-line-text"));
    ASSERT_NE(line, nullptr);
    // The line exists from the start but stays hidden while the list shows the main tab.
    EXPECT_FALSE(line->isVisibleTo(window));
    // Set on the screen itself, as this kind's tab is one the strip doesn't have to offer.
    w.screen->setTab(QStringLiteral("promo"));
    settleList(shot.clock);
    EXPECT_TRUE(line->isVisibleTo(window));
    EXPECT_EQ(line->text().toStdString(), "Only Sales");
    // On the kind's tab the chat is listed because it belongs to the kind, next to none of the
    // others.
    EXPECT_EQ(w.keys(), QStringList{saleKey});
    auto *showAll = window->findChild<QAbstractButton *>(QStringLiteral("filter-show-all"));
    ASSERT_NE(showAll, nullptr);
    {
        // Focus the program gives draws no ring around "Show all"; Tab's does.
        const QImage rest = showAll->grab().toImage();
        // Focus given by the program, with no key behind it; the picture must stay what it was.
        showAll->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(showAll->grab().toImage(), rest) << "a ring that no key put there";
        // Focus has to leave first: setting it on a button that already has it would change
        // nothing, and the Tab reason would go unseen.
        showAll->clearFocus();
        showAll->setFocus(Qt::TabFocusReason);
        EXPECT_NE(showAll->grab().toImage(), rest) << "no ring after Tab";
        // Leaves the button without focus before the click that follows.
        showAll->clearFocus();
    }
    QTest::mouseClick(showAll, Qt::LeftButton);
    settleList(shot.clock);
    // No tab set means the main one.
    EXPECT_EQ(w.screen->tab(), std::nullopt);
    EXPECT_FALSE(line->isVisibleTo(window));
}

// The drawn icon of the open sheet's row that reads label.
QString sheetIconOf(quorvel::kit::ChoiceSheet *sheet, const QString &label) {
    // Matches by the beginning of the spoken label because that label can carry a state after the
    // name, as in "All, shown". The first matching row wins, and an empty string means no sheet,
    // no row or no icon.
    const auto rows = sheet ? sheet->rows() : QList<brisomar::BrisomarPressable *>();
    for (auto *row : rows)
        if (row->semanticLabel().startsWith(label))
            if (auto *icon = row->parentWidget()->findChild<brisomar::AppIcon *>())
                return icon->icon().nameText();
    return {};
}

// Through the client's start-up: the filter menu's "All" wears the list
// filter, and a pinned conversation's "Unpin" the crossed-out pin.
TEST(ConversationListScreen, TheFilterAndRowMenusWearTheirIcons) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    a.textIn(QStringLiteral("@shop"), QStringLiteral("Big sale today"), now - 60000);
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 50000);
    // Pinned on the phone before the window opens, so the row's menu offers "Unpin" and not "Pin".
    testing::waitFor(a.phone->threadFlag(QStringLiteral("pinned"), ann, true));
    ListSorter sorter;
    ClientServices services = a.services();
    services.plugins = sorter.registry.get();
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << w.keys().join(u' ').toStdString();

    auto *filter = w.window->findChild<quorvel::plugin_cards::FilterButton *>(QStringLiteral("list-filter"));
    ASSERT_NE(filter, nullptr);
    QTest::mouseClick(filter, Qt::LeftButton);
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(sheetIconOf(w.sheet(), QStringLiteral("All")).toStdString(), "list-filter");
    QTest::keyClick(w.sheet(), Qt::Key_Escape);
    settleList(shot.clock, 30);
    // An assert, because menuOn below opens a second sheet and the checks after it must not be
    // reading the first.
    ASSERT_EQ(w.sheet(), nullptr);

    w.menuOn(QStringLiteral("t:%1").arg(ann));
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(sheetIconOf(w.sheet(), QStringLiteral("Unpin")).toStdString(), "pin-off");
    // Ann's text was never read, so the menu offers to mark it.
    EXPECT_EQ(sheetIconOf(w.sheet(), QStringLiteral("Mark as read")).toStdString(), "check-check");
    QTest::keyClick(w.sheet(), Qt::Key_Escape);
    settleList(shot.clock, 30);
    // The quick row over the list and the menu entry do the same thing, and the test holds them to
    // the same icon.
    auto *quick = w.window->findChild<quorvel::conversation_list::QuickRow *>(QStringLiteral("quick-mark-read"));
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->icon().nameText().toStdString(), "check-check");
    // The main tab's menu, from a secondary press on its tab.
    auto *tabs = w.window->findChild<QWidget *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    // Four pixels in from the strip's start, which falls on the first tab, the main one.
    QTest::mouseClick(tabs, Qt::RightButton, {}, QPoint(4, tabs->height() / 2));
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr) << "no tab menu";
    EXPECT_EQ(sheetIconOf(w.sheet(), QStringLiteral("Mark all as read")).toStdString(), "check-check");
}

// Through the client's start-up: a quick row over the list is labelled and
// named in the table's words, its count put in after the look-up.
TEST(ConversationListScreen, AQuickRowsWordsAreTheWordTables) {
    // Puts marks around every text that goes through the word table, so a text written straight
    // into the code would show up unmarked. It lives for the whole test and is made before the
    // window, so the start-up's words are marked as well.
    const stelvane::testing::MarkedWords marked;
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), shot.clock.nowMs() - 50000);
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    // Found inside the wait and used after it, once the row is visible and has counted the one
    // unread chat.
    quorvel::conversation_list::QuickRow *quick = nullptr;
    ASSERT_TRUE(w.until([&] {
        quick = w.window->findChild<quorvel::conversation_list::QuickRow *>(QStringLiteral("quick-mark-read"));
        return quick && quick->isVisibleTo(w.window) && quick->count() == 1;
    }));
    EXPECT_EQ(quick->label().toStdString(), "⟦Mark all read⟧");
    // Two look-ups, one inside the other: the label is looked up first, then set into a second
    // phrase with the count. The number sits inside the outer marks, so it was put in once the
    // phrase had been found.
    EXPECT_EQ(quick->accessibleName().toStdString(), "⟦⟦Mark all read⟧, 1 unread⟧");
}

// Through the client's start-up: "Mark all read"'s ground eases in under a
// press over the design's fast duration rather than standing there at once.
TEST(ConversationListScreen, AQuickRowsGroundEasesInUnderAPress) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), shot.clock.nowMs() - 50000);
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    QWidget *row = nullptr;
    // Enabled is part of the condition: the row can't be pressed while nothing is unread.
    ASSERT_TRUE(w.until([&] {
        row = w.window->findChild<QWidget *>(QStringLiteral("quick-mark-read"));
        return row && row->isVisibleTo(w.window) && row->isEnabled();
    })) << "no pressable Mark all read";
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(row);
    ASSERT_TRUE(t);
    // The ground expected under a press, taken from the theme and not written out as a colour.
    const QColor paper = t->color(QStringLiteral("app-paper-2"));
    const QPoint spot(row->width() / 2, 2); // above the words, inside the corners
    // A grabbed picture is in device pixels, so the spot in the widget's own units is multiplied
    // by the screen's ratio. At a ratio of 1 the two are the same.
    const auto groundAt = [&] { return row->grab().toImage().pixelColor(spot * row->devicePixelRatioF()); };
    // Allows 0.02 in each channel, about 5 steps of 255, for rounding while the colour is blended.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.redF() - b.redF()) < 0.02 && std::abs(a.greenF() - b.greenF()) < 0.02 &&
               std::abs(a.blueF() - b.blueF()) < 0.02;
    };
    // The colour before the press, needed three times: it has to differ from the pressed ground,
    // still be there right after the press, and come back at the end.
    const QColor rest = groundAt();
    ASSERT_FALSE(near(rest, paper)) << "the ground would not show against the list";
    // Pressed and held. No frame is pumped before the next check, so an eased ground must still be
    // at its start.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    EXPECT_TRUE(near(groundAt(), rest)) << "the ground stood there at once";
    settleList(shot.clock, 30); // 480 ms, past the fast duration
    EXPECT_TRUE(near(groundAt(), paper)) << "the ground did not come";
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(-5, -5)); // let go outside: nothing pressed
    settleList(shot.clock, 30);
    EXPECT_TRUE(near(groundAt(), rest)) << "the ground stayed after the press";
}

// Through the client's start-up: a secondary press on a tab opens its menu:
// the unread count in the title, "Select all" only with conversations, and
// "About" only on a plug-in's own tab; "Mark all as read" reads the tab.
TEST(ConversationListScreen, TheTabMenuReadsSelectsAndNamesItsPlugin) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // Three unread texts, of which one is a bill. The main tab therefore starts with two unread
    // and the "Bills" tab with one.
    const qint64 bill = a.textIn(QStringLiteral("@gas"), QStringLiteral("Your bill is due"), now - 60000);
    a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 50000);
    a.textIn(QStringLiteral("@bob"), QStringLiteral("yo"), now - 40000);
    ListSorter sorter;
    ClientServices services = a.services();
    services.plugins = sorter.registry.get();
    ListWindow w(shot, services);
    QWidget *window = w.window;
    ASSERT_NE(w.screen, nullptr);
    // Two rows on the main tab show that the bill has already been sorted away.
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << w.keys().join(u' ').toStdString();
    auto *tabs = window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->isVisibleTo(window));
    ASSERT_EQ(tabs->options().size(), 2); // "Messages", "Bills"

    QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(0).center().toPoint());
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr);
    // The title counts the unread chats of the tab that was pressed, not of the whole list.
    EXPECT_EQ(sheetTitleOf(w.sheet()).toStdString(), "Messages · 2 unread");
    ASSERT_GE(sheetRowOf(w.sheet(), QStringLiteral("tab-select-all")), 0);
    {
        // "Select all" carries the list-checks icon.
        const int at = sheetRowOf(w.sheet(), QStringLiteral("tab-select-all"));
        auto *icon = w.sheet()->rows()[at]->parentWidget()->findChild<brisomar::AppIcon *>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->icon().nameText().toStdString(), "list-checks");
    }
    // The main tab belongs to no plug-in, so its menu has nothing to tell about one.
    EXPECT_EQ(sheetRowOf(w.sheet(), QStringLiteral("tab-about-plugin")), -1);
    QTest::keyClick(w.sheet(), Qt::Key_Escape);
    settleList(shot.clock, 30);

    // The bill's tab, from its far edge: the last tab, never one past it.
    QTest::mouseClick(tabs, Qt::RightButton, {}, QPoint(tabs->width() - 1, tabs->height() / 2));
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(sheetTitleOf(w.sheet()).toStdString(), "Bills · 1 unread");
    // The same entry is there for the plug-in's own tab.
    EXPECT_GE(sheetRowOf(w.sheet(), QStringLiteral("tab-about-plugin")), 0);
    const int selectAll = sheetRowOf(w.sheet(), QStringLiteral("tab-select-all"));
    ASSERT_GE(selectAll, 0);
    // Selecting from a tab's menu has to switch to that tab first. The press was made while the
    // main tab was showing, so the two checks below cover the switch and the selection separately.
    w.sheet()->choose(selectAll);
    settleList(shot.clock);
    EXPECT_EQ(w.screen->tab(), QStringLiteral("bills"));
    EXPECT_EQ(w.screen->selected(), QSet<qint64>{bill});
    auto *stop = window->findChild<QAbstractButton *>(QStringLiteral("stop-selecting"));
    ASSERT_NE(stop, nullptr);
    // Ends the selection before the next menu is opened; rows and presses behave differently while
    // one is on.
    QTest::mouseClick(stop, Qt::LeftButton);
    settleList(shot.clock);

    QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    const int markAll = sheetRowOf(w.sheet(), QStringLiteral("tab-mark-all-read"));
    ASSERT_GE(markAll, 0);
    w.sheet()->choose(markAll);
    // The toast counts conversations, and the "Bills" tab holds one.
    ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("1 conversation marked as read")) != nullptr; }));
    // Asked by tab: the section's key gives that tab's unread texts, no key gives the main tab's.
    EXPECT_TRUE(w.screen->unreadTexts(QStringLiteral("bills")).isEmpty());
    EXPECT_EQ(w.screen->unreadTexts(std::nullopt).size(), 2); // the main tab's stay unread
    // With nothing unread the toast names the tab.
    QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    // The tab can still be asked for its menu when nothing is unread; the title says so in place
    // of a count.
    EXPECT_EQ(sheetTitleOf(w.sheet()).toStdString(), "Bills · nothing unread");
    w.sheet()->choose(sheetRowOf(w.sheet(), QStringLiteral("tab-mark-all-read")));
    ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("Nothing is unread in Bills")) != nullptr; }));
    settleList(shot.clock, 30);

    // "Mark all read" over the list counts the main tab's unread and reads them.
    w.screen->setTab(std::nullopt);
    // The list was left on the "Bills" tab by "Select all", so it is set back to the main tab and
    // given its frames before the quick row's count is read.
    settleList(shot.clock);
    auto *quick = window->findChild<quorvel::conversation_list::QuickRow *>(QStringLiteral("quick-mark-read"));
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(quick->isVisibleTo(window));
    // Bob and Ann. The bill was read above and isn't on this tab anyway.
    EXPECT_EQ(quick->count(), 2);
    EXPECT_EQ(quick->accessibleName().toStdString(), "Mark all read, 2 unread");
    QTest::mouseClick(quick, Qt::LeftButton);
    ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("2 conversations marked as read")) != nullptr; }));
    // Waited for on its own, because the toast can appear before the list has taken in the new
    // read state.
    ASSERT_TRUE(w.until([&] { return quick->count() == 0; }));
    EXPECT_FALSE(quick->isEnabled()); // nothing left to read
}

// Through the client's start-up: a conversation row slides to archive, to
// delete (which the phone does, so it stays) and to pin; while anything is
// selected it does not slide, and a tap toggles it instead of opening it.
TEST(ConversationListScreen, ARowSlidesToArchiveDeleteOrPinUnlessSelecting) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("yo"), now - 50000);
    const QString annKey = QStringLiteral("t:%1").arg(ann);
    ListWindow w(shot, a);
    // Both rows must be there before a slide, since the swipe is found through the row's widget.
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    // The sliding part is the row's parent widget. Null when there is no row or it isn't wrapped
    // in one.
    auto swipeOf = [&](const QString &key) -> quorvel::conversation::SwipeActions * {
        ConversationRowView *r = w.row(key);
        return r ? qobject_cast<quorvel::conversation::SwipeActions *>(r->parentWidget()) : nullptr;
    };
    // Drives a whole slide through the row's own drag calls: start, one move by the given
    // distance, end. What happens depends on the distance and its sign: -320 asks for delete, -100
    // archives, 120 pins. The frames after it let the row come to rest.
    auto slide = [&](const QString &key, double by) {
        auto *swipe = swipeOf(key);
        ASSERT_NE(swipe, nullptr) << key.toStdString();
        swipe->dragStart();
        swipe->dragBy(by);
        swipe->dragEnd();
        settleList(shot.clock, 30);
    };
    slide(annKey, -320);
    // Here the delete belongs to the phone, so the row answers with this notice and the chat
    // stays.
    EXPECT_NE(w.toast(QStringLiteral("Update Stelvane on your phone to delete from here.")), nullptr);
    EXPECT_TRUE(w.keys().contains(annKey));
    slide(annKey, 120);
    // Read from the screen's rows, because the pin is stored on the phone and comes back through
    // the list's next load.
    ASSERT_TRUE(w.until([&] {
        for (const auto &e : w.screen->rows())
            if (e.key == annKey)
                return e.pinned;
        return false;
    }));
    slide(annKey, -100);
    ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("Archived")) != nullptr; }));
    // The archive comes last of the three, as it takes the row away and there would be nothing
    // left to slide.
    ASSERT_TRUE(w.until([&] { return !w.keys().contains(annKey); })) << w.keys().join(u' ').toStdString();

    // Selecting: no slide, and a tap toggles.
    const QString bobKey = QStringLiteral("t:%1").arg(bob);
    // Selecting one chat puts the list into its selecting mode; the chat is now marked.
    w.screen->toggle(bob);
    settleList(shot.clock);
    slide(bobKey, -100);
    // The same -100 that archived Ann's chat leaves Bob's alone while something is selected.
    EXPECT_TRUE(w.keys().contains(bobKey));
    ConversationRowView *r = w.row(bobKey);
    ASSERT_NE(r, nullptr);
    // The tap takes away the only mark. An empty selection afterwards shows that the tap toggled
    // the row; a tap that opened it would have left the mark.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(60, 20));
    settleList(shot.clock);
    EXPECT_TRUE(w.screen->selected().isEmpty());
}

// A row being slid when the window loses the pointer hears no release: it
// lets go there, as a release would, and comes back to rest.
TEST(ConversationListScreen, ARowSlidWhenTheWindowLosesThePointerLetsGo) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), shot.clock.nowMs() - 60000);
    const QString annKey = QStringLiteral("t:%1").arg(ann);
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; }));
    // Kept for the whole test, which has a single row and stays on one list.
    ConversationRowView *r = w.row(annKey);
    auto *swipe = r ? qobject_cast<quorvel::conversation::SwipeActions *>(r->parentWidget()) : nullptr;
    ASSERT_NE(swipe, nullptr);
    // The row can lose the window's activation only if it had it, so the window is made active and
    // the test waits until the row sees that.
    QApplication::setActiveWindow(w.window);
    ASSERT_TRUE(w.until([&] { return swipe->isActiveWindow(); }));
    // Short of a stage: back to rest, nothing done.
    swipe->dragStart();
    // 40 pixels is short of the archive stage, so letting go here has nothing to carry out.
    swipe->dragBy(-40);
    // Takes the activation away in the middle of the slide. No dragEnd is sent: the row has to end
    // the slide by itself.
    QApplication::setActiveWindow(nullptr);
    settleList(shot.clock, 30);
    // Zero means that the row is drawn back at its resting place and isn't left hanging where the
    // pointer let go.
    EXPECT_EQ(swipe->track().shown(), 0);
    EXPECT_TRUE(w.keys().contains(annKey));
    // In the archive stage: the archive is done.
    QApplication::setActiveWindow(w.window);
    ASSERT_TRUE(w.until([&] { return swipe->isActiveWindow(); }));
    // The second slide starts from rest and reaches the archive stage, where a release would act.
    swipe->dragStart();
    swipe->dragBy(-100);
    // Checked before the window is deactivated, so a failure below can't be blamed on a slide that
    // was too short.
    ASSERT_EQ(swipe->track().stage(), quorvel::conversation::SwipeStage::archive);
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(w.until([&] { return w.toast(QStringLiteral("Archived")) != nullptr; }));
}

// A space's row slides as the start-up wires it: the long slide to the
// start asks before deleting the space, the slide to the end before leaving
// it, the short one archives it and its row goes to the archive.
TEST(ConversationListScreen, ASpaceRowSlidesToDeleteLeaveOrArchive) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    // Started on the same settings as the window and declared before it, since the window, its
    // host and the space pages hold its address.
    quorvel::Voice voice;
    testing::waitFor(voice.start(&shot.state));
    const quorvel::VoiceChannel tea =
        quorvel::VoiceChannel::make(QStringLiteral("Tea club"), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    // Gives the voice service the space as one that comes from a circle. The list finds it there;
    // no circle is set up for it.
    voice.setCircled({tea});
    ClientServices services = a.services();
    services.voice = &voice;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // Only the voice service is filled in; the slides tested here need no more than that.
    quorvel::hangout_screen::SpaceServices spaces; // the space pages, as start-up gives them
    spaces.voice = &voice;
    w.host.useBlends(spaces, {}, {});
    // The swipe around a space's row is named by the space's room, so it can be found without
    // going through the list's keys.
    const QString key = QStringLiteral("swipe-space-") + tea.room();
    // The visible swipe or null, asked again for every slide because the list may have made the
    // row anew in between.
    auto swipe = [&] {
        auto *s = w.window->findChild<quorvel::conversation::SwipeActions *>(key);
        return s && s->isVisibleTo(w.window) ? s : nullptr;
    };
    ASSERT_TRUE(w.until([&] { return swipe() != nullptr; }));
    auto slide = [&](double by) {
        auto *s = swipe();
        ASSERT_NE(s, nullptr);
        s->dragStart();
        s->dragBy(by);
        s->dragEnd();
        settleList(shot.clock, 30);
    };
    // The sheet that asks, by its one choice; closed again.
    auto asked = [&](const QString &choice) {
        // Tells whether the open sheet offers this choice, and closes it whatever the answer, so
        // the next slide starts from the list. With no sheet open there is nothing to close and
        // the answer is no.
        quorvel::kit::ChoiceSheet *sheet = w.sheet();
        if (!sheet)
            return false;
        bool found = false;
        for (auto *l : sheet->findChildren<QLabel *>())
            found = found || l->text() == choice;
        stelvane::view::Navigator::rootOf(w.screen)->pop();
        settleList(shot.clock, 30);
        return found;
    };
    slide(-320);
    EXPECT_TRUE(asked(QStringLiteral("Delete space")));
    slide(120);
    EXPECT_TRUE(asked(QStringLiteral("Leave space")));
    // Both sheets were closed without a choice. The space is still held and not archived, so
    // sliding alone did nothing that can't be taken back.
    ASSERT_EQ(voice.channels().size(), 1u);
    EXPECT_FALSE(voice.archived(tea));

    slide(-100);
    // The short slide acts at once, without asking.
    EXPECT_TRUE(voice.archived(tea));
    // The row leaves the main list in a later frame than the archive itself, hence the wait.
    EXPECT_TRUE(w.until([&] { return swipe() == nullptr; }));
}

// A space's row pressed, as the start-up wires it: while the call is
// elsewhere a space opens on the voice place, a files space as its files
// page.
TEST(ConversationListScreen, ASpaceRowOpensItsSpaceOrItsFiles) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    quorvel::Voice voice;
    testing::waitFor(voice.start(&shot.state));
    // Two spaces that differ in kind, since the kind decides which page a press opens.
    const quorvel::VoiceChannel tea =
        quorvel::VoiceChannel::make(QStringLiteral("Tea club"), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    const quorvel::VoiceChannel plans =
        quorvel::VoiceChannel::make(QStringLiteral("Plans"), quorvel::SpaceKind(quorvel::SpaceKind::Files), {});
    voice.setCircled({tea, plans});
    ClientServices services = a.services();
    services.voice = &voice;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // Gives the host its voice place, where the text space is expected to open. It comes before
    // the presses.
    w.host.useVoice(&voice);
    quorvel::hangout_screen::SpaceServices spaces;
    spaces.voice = &voice;
    w.host.useBlends(spaces, {}, {});
    // Waits for the space's row and presses it. The wait is expected and not asserted, so a
    // missing row is reported with the keys that were there, and the click is then left out.
    auto press = [&](const quorvel::VoiceChannel &space) {
        const QString key = quorvel::conversation_list::ListEntry::spaceKey(space.room());
        EXPECT_TRUE(w.until([&] { return w.row(key) != nullptr; }))
            << space.name.toStdString() << " among " << w.keys().join(u' ').toStdString();
        if (w.row(key))
            QTest::mouseClick(w.row(key), Qt::LeftButton, {}, QPoint(40, 20));
        settleList(shot.clock, 30);
    };

    press(tea);
    ASSERT_TRUE(voice.viewing().has_value());
    // The voice service has been told which space is being looked at, and the shell shows its
    // voice page.
    EXPECT_EQ(voice.viewing()->room(), tea.room());
    EXPECT_EQ(w.host.shell()->showing().value_or(QString()), QStringLiteral("voice"));

    // Back to the list before the second press, so that both start from the same place.
    w.host.shell()->go(QStringLiteral("messages"));
    settleList(shot.clock, 30);
    press(plans);
    // A files space opens as a page of its own, named by the space's seed and not by its room.
    EXPECT_EQ(w.host.shell()->showing().value_or(QString()), QStringLiteral("files:") + plans.seed);
    // Still the first space: opening files must not change which space the voice place shows.
    EXPECT_EQ(voice.viewing()->room(), tea.room()) << "a files space is no call to view";
}

// Two ways a chat leaves the list and comes back. Archive shows a toast whose "Undo" restores it
// at once; snooze hides it until the chosen time, after which it returns on top. The clock starts
// at 16:59 because the choices offered depend on the hour.
TEST(ConversationListScreen, ArchiveWithUndoAndSnoozeUntilTomorrow) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 16, 59));
    ListPhone a;
    // Ties the snoozed chats to the app's settings, and is done before the window opens on them.
    a.snoozed.attach(shot.state);
    const qint64 now = shot.clock.nowMs();
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), now - 50000);
    ListWindow w(shot, a);
    const QString annKey = QStringLiteral("t:%1").arg(ann), bobKey = QStringLiteral("t:%1").arg(bob);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    // With nothing archived there is no archived row, which archivedCount() gives as an empty
    // string.
    EXPECT_EQ(w.archivedCount(), QString());

    w.menuOn(annKey);
    ASSERT_TRUE(w.choose(QStringLiteral("Archive")));
    ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("Archived")) != nullptr; }));
    // Fetched after the wait and kept, because its button is pressed further down, once the
    // archive has been checked.
    brisomar::BrisomarToast *archived = w.toast(QStringLiteral("Archived"));
    ASSERT_NE(archived->actionButton(), nullptr);
    EXPECT_EQ(archived->actionButton()->text(), QStringLiteral("Undo"));
    ASSERT_TRUE(w.until([&] { return w.archivedCount() == QStringLiteral(" (1)"); }));
    EXPECT_EQ(w.keys(), QStringList{bobKey});
    // The toast's own button undoes the archive: both the row and the archived count have to go
    // back to how they were.
    archived->actionButton()->click();
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    EXPECT_TRUE(w.until([&] { return w.archivedCount().isEmpty(); }));

    // Snooze: five times at 16:59, and the toast names the wake day.
    w.menuOn(bobKey);
    ASSERT_TRUE(w.choose(QStringLiteral("Snooze\u2026")));
    // Choosing "Snooze…" replaces the row's menu with a second sheet, which has to be the one on
    // top now.
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(w.sheet()->rows().size(), 5);
    ASSERT_TRUE(w.choose(QStringLiteral("Until tomorrow (9 AM)")));
    EXPECT_NE(w.toast(QStringLiteral("Snoozed until Tomorrow 9:00 AM")), nullptr);
    // The chat is gone from the list but not archived. Ann's row, restored by "Undo" above, is
    // what is left.
    ASSERT_TRUE(w.until([&] { return w.keys() == QStringList{annKey}; }));
    // The clock passes 9:00 tomorrow: the chat comes back first.
    shot.clock.setWallMs(listLocalMs(5, 9, 0) + 1000);
    // The wall time was set to one second past nine. Running the clock on by 31 s gives the list's
    // timers the chance to fire and notice the new hour.
    shot.clock.advance(31000);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    // Bob's text was already the newer one, so the returned chat leads here.
    EXPECT_EQ(w.keys().first(), bobKey);
}

// The "Archived" toast's buttons: a touch on either gives a light tap, and
// the Undo shows its whole ring when the keyboard brings focus to it.
TEST(ConversationListScreen, TheArchivedToastsButtonsAreFeltAndUndoShowsItsWholeRing) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 16, 59));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), now - 50000);
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
    static QPointingDevice *finger = QTest::createTouchDevice();
    // Two chats, as each round archives one. The first round presses "Undo" and the second the
    // dismiss button.
    const struct {
        qint64 chat;
        bool onUndo;
    } cases[] = {{ann, true}, {bob, false}};
    for (const auto &c : cases) {
        w.menuOn(QStringLiteral("t:%1").arg(c.chat));
        ASSERT_TRUE(w.choose(QStringLiteral("Archive")));
        // The toast on screen, not one still leaving.
        auto current = [&]() -> brisomar::BrisomarToast * {
            // The first round's toast may still be sliding out when the second one appears, with
            // the same text. The item around a toast knows whether it is still meant to show.
            for (auto *t : w.window->findChildren<brisomar::BrisomarToast *>())
                if (auto *item = qobject_cast<brisomar::ToastItem *>(t->parentWidget());
                    item && item->showing() && t->message()->text() == QStringLiteral("Archived"))
                    return t;
            return nullptr;
        };
        // Waits for the button to be visible too, as the test goes on to focus it and to touch its
        // middle.
        ASSERT_TRUE(w.until([&] { return current() && current()->actionButton() && current()->actionButton()->isVisible(); }));
        brisomar::BrisomarToast *archived = current();
        // The two buttons have different types, so one of them is cast to the common base to give
        // both branches the same type.
        QWidget *button = c.onUndo ? static_cast<QWidget *>(archived->actionButton()) : archived->dismissButton();
        if (c.onUndo) {
            // Focus from the keyboard (Shift+Tab away, Tab back): a ring 2
            // wide, from 1 inside the button's box to 1 outside it.
            button->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(button, Qt::Key_Tab, Qt::ShiftModifier);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settleList(shot.clock);
            ASSERT_TRUE(button->hasFocus());
            // The ring's colour comes from the theme at the button, to be compared with the pixels
            // below.
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(button);
            ASSERT_TRUE(t);
            const QColor ring = t->color(QStringLiteral("brisomar-focus-ring"));
            // Painted onto a transparent picture, so a pixel that is opaque afterwards was drawn
            // by the button itself.
            QImage shot1(button->size(), QImage::Format_ARGB32_Premultiplied);
            shot1.fill(Qt::transparent);
            // Draws the button without the window's background, which would otherwise fill the
            // picture and hide a missing ring.
            button->render(&shot1, QPoint(), QRegion(), QWidget::DrawChildren);
            const int y = button->height() / 2;
            // One column in from each side at half height, where the ring's inner half lies.
            // Checking both sides catches a ring that is cut off at one of them.
            for (const int x : {1, button->width() - 2}) {
                const QColor seen = shot1.pixelColor(x, y);
                EXPECT_GT(seen.alpha(), 200) << "no ring at " << x;
                // The three channel differences together must stay under 60, which leaves room for
                // the smoothed edge of a thin line.
                EXPECT_LT(std::abs(seen.red() - ring.red()) + std::abs(seen.green() - ring.green()) +
                              std::abs(seen.blue() - ring.blue()),
                          60)
                    << "at " << x << ": " << seen.name().toStdString() << " for " << ring.name().toStdString();
            }
            // Takes the focus away so that the touch is tested on a button in its ordinary state.
            button->clearFocus();
        }
        // Touches are sent to the window, in its coordinates.
        const QPoint at = button->mapTo(w.window, button->rect().center());
        // Empties the record of played taps; whatever is in it below comes from this touch.
        brisomar::hapticRecorder().clear();
        QTest::touchEvent(w.window, finger).press(0, at, w.window);
        QTest::touchEvent(w.window, finger).release(0, at, w.window);
        settleList(shot.clock);
        const auto &felt = brisomar::hapticRecorder().played();
        EXPECT_TRUE(std::any_of(felt.begin(), felt.end(), [](const brisomar::HapticRecorder::Played &p) {
            return p.signal == brisomar::HapticSignal::lightImpact;
        })) << (c.onUndo ? "the Undo" : "the dismiss button") << " gave no tap";
    }
}

// In the client's window the archived row carries the unread archived
// chats; its menu marks them all read and the badge goes; "Select all"
// opens the archive with every chat selected. The Search key finds the
// list's field from the settings.
TEST(ConversationListScreen, TheArchivedRowsBadgeMarksAllReadAndSearchByKey) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("one"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("two"), now - 50000);
    // Cy's chat is read before it is archived. Three chats are archived and two of them unread, so
    // the count and the badge show different numbers and can't be mistaken for each other.
    const qint64 cy = a.textIn(QStringLiteral("@cy"), QStringLiteral("three"), now - 40000);
    a.textIn(QStringLiteral("@dee"), QStringLiteral("stays"), now - 30000);
    testing::waitFor(a.phone->markRead(cy));
    for (qint64 t : {ann, bob, cy})
        testing::waitFor(a.phone->archive(t, true));
    ListWindow w(shot, a);
    // The badge's text, or an empty string when it is missing or hidden.
    auto badge = [&]() -> QString {
        auto *l = w.window->findChild<QLabel *>(QStringLiteral("archived-row-unread"));
        return l && l->isVisibleTo(w.window) ? l->text() : QString();
    };
    ASSERT_TRUE(w.until([&] { return w.archivedCount() == QStringLiteral(" (3)") && badge() == QStringLiteral("2"); }))
        << w.archivedCount().toStdString() << " badge " << badge().toStdString();
    // The shell keeps the same number for its own badge; both have to agree.
    EXPECT_EQ(w.host.shell()->archiveBadge(), 2);

    QWidget *row = w.window->findChild<QLabel *>(QStringLiteral("archived-row-unread"))->parentWidget();
    // The event is kept in a variable because it is sent twice, once for each entry of the menu
    // that is tried.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(row, &menu);
    settleList(shot.clock);
    ASSERT_TRUE(w.choose(QStringLiteral("Mark all as read")));
    ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("2 marked as read")) != nullptr; }));
    EXPECT_TRUE(w.until([&] { return badge().isEmpty(); }));
    // Asks the phone for the archived chats directly. The badge could go without the chats having
    // been read, so the stored state is checked as well.
    const auto page = testing::waitFor(a.phone->conversationsPage(0, 0, false, true));
    ASSERT_EQ(page.items.size(), 3);
    // Each stored chat is read the way the list reads it, so "unread" means the same here as on
    // screen.
    for (const QVariantMap &m : page.items)
        EXPECT_FALSE(quorvel::conversation_list::ListConversation::from(m).unread);

    // "Select all" opens the archive with its three chats selected.
    QApplication::sendEvent(row, &menu);
    // The row pointer from before is used again; the archived row stays, because its chats are
    // still archived.
    settleList(shot.clock);
    ASSERT_TRUE(w.choose(QStringLiteral("Select all")));
    ASSERT_TRUE(w.host.shell()->archiveOpen());
    // The archive page is the same kind of screen as the main list, so its selection can be asked
    // directly.
    auto *archive = qobject_cast<ConversationsScreen *>(w.host.shell()->archivePage());
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(w.until([&] { return archive->selected().size() == 3; }));

    // Ctrl+F from the settings: the list comes back with its search focused.
    w.host.shell()->settings(QStringLiteral("appearance"));
    // The settings are now in front of the list, which is the state the search key has to lead out
    // of.
    settleList(shot.clock);
    // A key goes to the focused widget, or to the window when nothing has the focus, so the
    // shortcut is found either way.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.window, Qt::Key_F,
                    Qt::ControlModifier);
    settleList(shot.clock);
    EXPECT_FALSE(w.host.shell()->settingsOpen());
    auto *search = w.screen->findChild<QWidget *>(QStringLiteral("conversations-search"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The focus is on the field inside the search box, so the box is checked for holding it and
    // not for having it.
    EXPECT_TRUE(search->isAncestorOf(QApplication::focusWidget()));
}

// The archived row shows its focus ring when the keyboard brought the focus,
// never after a click.
TEST(ConversationListScreen, TheArchivedRowsRingShowsOnlyFromTheKeyboard) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    // One chat in the archive gives the list its archived row; the other one keeps the main list
    // from being empty.
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("one"), shot.clock.nowMs() - 60000);
    a.textIn(QStringLiteral("@dee"), QStringLiteral("stays"), shot.clock.nowMs() - 30000);
    testing::waitFor(a.phone->archive(ann, true));
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.archivedCount() == QStringLiteral(" (1)"); }));
    QWidget *row = w.window->findChild<QLabel *>(QStringLiteral("archived-row-label"))->parentWidget();
    // The ring is mixed in by a class template, which can't take part in Qt's own casts, so the
    // C++ cast finds it.
    auto *ringed = dynamic_cast<quorvel::kit::KeyRinged<QWidget> *>(row);
    ASSERT_NE(ringed, nullptr);
    // Draws the row over white, without the window's ground, so two pictures differ only where the
    // row itself does.
    const auto drawn = [&] {
        QImage image(row->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage rest = drawn();
    // The reason given with the focus says where it came from. A click's reason must leave both
    // the flag and the picture unchanged.
    row->setFocus(Qt::MouseFocusReason);
    settleList(shot.clock);
    ASSERT_TRUE(row->hasFocus());
    EXPECT_FALSE(ringed->ringShown());
    EXPECT_EQ(drawn(), rest) << "a ring after a click";
    row->clearFocus();
    QTest::keyClick(w.window, Qt::Key_Shift); // the keys are in use
    row->setFocus(Qt::TabFocusReason);
    settleList(shot.clock);
    // Both are checked: the flag says that the ring is wanted, the picture that it is really
    // drawn.
    EXPECT_TRUE(ringed->ringShown());
    EXPECT_NE(drawn(), rest) << "no ring from the keyboard";
}

// The archived row with its badge, wide and narrow (where the list keeps
// room for the places' pill), in both themes, at 150 % and right to left.
TEST(ConversationListGallery, TheArchivedRowAndThePillsRoom) {
    // One picture of this gallery: its name in the file, the theme, the text size in percent, the
    // direction and the window's size.
    struct Look {
        const char *name;
        const char *theme;
        int text;
        bool rtl;
        QSize size;
    };
    // The names are joined into the file names, so two looks with the same name would overwrite
    // each other's picture.
    const Look looks[] = {
        {"light-2x", "light", 100, false, {760, 560}},    {"dark-2x", "dark", 100, false, {760, 560}},
        {"light-150-2x", "light", 150, false, {760, 560}}, {"dark-rtl-2x", "dark", 100, true, {760, 560}},
        {"narrow-light-2x", "light", 100, false, {420, 640}}, {"narrow-dark-150-2x", "dark", 150, false, {420, 640}},
        {"narrow-light-rtl-2x", "light", 100, true, {420, 640}},
    };
    for (const Look &look : looks) {
        ClientShot shot({look.theme, 2, look.text, look.size});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        QList<qint64> gone;
        // 130 unread archived chats, well over 99, so that the badge is made to shorten its
        // number.
        for (int i = 0; i < 130; ++i)
            gone << a.textIn(QStringLiteral("@old%1").arg(i), QStringLiteral("archived %1").arg(i), now - 900000 - i);
        for (qint64 t : gone)
            testing::waitFor(a.phone->archive(t, true));
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow?"), now - 60000);
        a.textIn(QStringLiteral("@bob"), QStringLiteral("see you"), now - 50000);
        // The width decides which half of the checks below runs: the badge's text on a wide
        // window, the pill's room on a narrow one.
        const bool narrow = look.size.width() < 640;
        // On a narrow window the places' pill stands over the list's foot.
        for (int i = 0; narrow && i < 10; ++i)
            a.textIn(QStringLiteral("@friend%1").arg(i), QStringLiteral("message %1").arg(i), now - 70000 - i * 1000);
        ListWindow w(shot, a);
        // Resized after opening, so the layout is also taken through a change of width.
        w.window->resize(look.size);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The shell's count is the full 130, while the badge on the row below shows "99+": the
        // shortening belongs to the drawing.
        ASSERT_TRUE(w.until([&] { return w.host.shell()->archiveBadge() == 130; })) << look.name;
        settleList(shot.clock, 30);
        // The last row scrolled into view, above the pill on a narrow window.
        for (int i = 0; i < 2; ++i) // the second time after any late relayout
            if (auto *list = w.screen->list()) {
                // Scrolled to the far end, where the last row would lie under the pill if the list
                // kept no room for it.
                list->setOffset(list->maxOffset());
                settleList(shot.clock, 30);
            }
        // Rows that scrolling took out may still wait to be deleted. They are cleared away here,
        // so the search for the lowest row doesn't find them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!narrow) {
            auto *badge = w.window->findChild<QLabel *>(QStringLiteral("archived-row-unread"));
            ASSERT_NE(badge, nullptr) << look.name;
            EXPECT_TRUE(badge->isVisibleTo(w.window));
            EXPECT_EQ(badge->text(), QStringLiteral("99+"));
        } else {
            // Scrolled to its end, the last row stands clear above the pill.
            QWidget *rail = w.window->findChild<QWidget *>(QStringLiteral("shell-rail"));
            ASSERT_NE(rail, nullptr);
            const int pillTop = rail->mapTo(w.window, QPoint(0, 0)).y();
            // Ends as the bottom edge of the lowest visible row, in window coordinates. It stays
            // zero when there are no rows, which the next check refuses; otherwise "above the
            // pill" would hold for an empty list.
            int lowest = 0;
            for (auto *r : w.window->findChildren<ConversationRowView *>())
                if (r->isVisibleTo(w.window))
                    lowest = std::max(lowest, r->mapTo(w.window, QPoint(0, r->height())).y());
            EXPECT_GT(lowest, 0) << look.name;
            EXPECT_LE(lowest, pillTop) << look.name << " the last row stands above the pill";
            // The pill stands whole in the window, the text grown to 150 % on
            // the open window too.
            const auto pillWhole = [&](const char *when) {
                // Measured again on each call, since the pill's size changes with the text size.
                const QRect pill(rail->mapTo(w.window, QPoint(0, 0)), rail->size());
                EXPECT_GE(pill.left(), 0) << look.name << when << " the pill is cut at its start";
                // A QRect's right edge is its last pixel, left + width - 1. A pill that fills a
                // 420 px window ends at 419, so it is compared with the width less one.
                EXPECT_LE(pill.right(), w.window->width() - 1) << look.name << when << " the pill is cut at its end";
                // Besides the pill itself, every visible place in it has to lie within its bounds;
                // a pill that fits can still cut off its own contents.
                for (QWidget *place : rail->findChildren<QWidget *>())
                    if (place->objectName().startsWith(u"rail-") && place->isVisibleTo(rail)) {
                        EXPECT_TRUE(rail->rect().contains(place->geometry())) << look.name << when << " "
                                                                              << place->objectName().toStdString();
                    }
            };
            pillWhole("");
            // Looks that start at normal size are also grown while the window is open, which lays
            // the pill out anew instead of from the start. The size goes back to 100 afterwards,
            // so the saved picture matches the look's name.
            if (look.text == 100) {
                shot.state.setTextPercent(150);
                settleList(shot.clock, 30);
                pillWhole(" after 150 %");
                shot.state.setTextPercent(100);
                settleList(shot.clock, 30);
            }
        }
        // The rows follow what stands above them ("Mark all read" under the
        // search field) by the column's spacing, with no room left by a
        // state that has gone.
        auto *search = w.window->findChild<QWidget *>(QStringLiteral("conversations-search"));
        ASSERT_TRUE(search && w.screen->list()) << look.name;
        // The widget right above the list: the search field, or the quick row when that one shows.
        QWidget *above = search;
        if (auto *quick = w.window->findChild<QWidget *>(QStringLiteral("quick-mark-read")); quick && quick->isVisibleTo(w.window))
            above = quick;
        // The gap between the two. The bottom of a QRect is its last pixel, so one more is taken
        // off: a bottom of 99 and a list starting at 104 leave 4 px. More than 8 would mean room
        // kept for something that is no longer there.
        EXPECT_LE(w.screen->list()->y() - above->geometry().bottom() - 1, 8) << look.name;
        shot.save(w.window,
                  QStringLiteral("conversation-list-archived-row-") + QString::fromUtf8(look.name),
                  look.size);
    }
}

// The two notices above the rows, in both themes, at 150 % and right to left.
TEST(ConversationListGallery, TheNotices) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {{"light", "light", 100, false},
                          {"dark", "dark", 100, false},
                          {"light-150", "light", 150, false},
                          {"dark-rtl", "dark", 100, true}};
    for (const Look &look : looks) {
        // Narrow enough for the notices' words to wrap, which is where the larger text and the
        // right-to-left layout show.
        const QSize size(460, 640);
        ClientShot shot({look.theme, 2, look.text, size});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        // Set on this look's own state before the window opens. The shot is made anew for each
        // look, so nothing carries over.
        shot.state.set(QStringLiteral("words_later"), QStringLiteral("on"));
        shot.state.set(QStringLiteral("history_partial"), QStringLiteral("on"));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow?"), now - 60000);
        a.textIn(QStringLiteral("@bob"), QStringLiteral("see you"), now - 50000);
        ListWindow w(shot, a);
        w.window->resize(size);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << look.name;
        settleList(shot.clock, 30);
        // Focus as from the Tab key, so the picture can show the button with its ring.
        if (auto *words = w.window->findChild<quorvel::conversation_list::ListNotice *>(QStringLiteral("words-notice")))
            words->dismiss()->setFocus(Qt::TabFocusReason);
        settleList(shot.clock, 10);
        shot.save(w.window, QStringLiteral("conversation-list-notices-") + QString::fromUtf8(look.name), size);
    }
}

// A new version's card over the main list: light, dark, 150 % text and right
// to left, narrow (the short line); and a line too long for two lines.
TEST(ConversationListGallery, ANewVersionsCard) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {{"light", "light", 100, false},
                          {"dark", "dark", 100, false},
                          {"light-150", "light", 150, false},
                          {"dark-rtl", "dark", 100, true},
                          {"light-wordy", "light", 100, false}};
    // Collected over the looks and compared after the loop, because each look's window is gone by
    // then.
    QMap<QString, int> wordsPx; // the words' size by look
    for (const Look &look : looks) {
        const QSize size(460, 420);
        ClientShot shot({look.theme, 2, look.text, size});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow?"), now - 60000);
        ListUpdateHost updateHost;
        updateHost.now.phase = QStringLiteral("available");
        // The last look differs only in its version text, which is too long for two lines and so
        // shows the ellipsis.
        updateHost.now.available = QString::fromUtf8(look.name) == u"light-wordy"
                                       ? QStringLiteral("0.13.63 with the spring cleaning of the relay pages, the calls and "
                                                        "the notes, and many more small mends")
                                       : QStringLiteral("0.13.63");
        updateHost.now.autoUpdate = false;
        quorvel::updates::UpdateNotice notice(&updateHost);
        ClientServices services = a.services();
        services.updates = &notice;
        ListWindow w(shot, std::move(services));
        w.window->resize(size);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *card = w.window->findChild<quorvel::updates::UpdateCard *>(QStringLiteral("update-card"));
        ASSERT_NE(card, nullptr) << look.name;
        // Waits until the card has finished appearing; a picture taken earlier would catch it half
        // open.
        ASSERT_TRUE(w.until([&] { return card->showing() && !card->appearing(); })) << look.name;
        settleList(shot.clock, 30);
        // The size really used for drawing, in pixels, whatever unit the font was given in.
        if (auto *words = card->findChild<QLabel *>(QStringLiteral("update-card-words")))
            wordsPx.insert(QString::fromUtf8(look.name), QFontInfo(words->font()).pixelSize());
        shot.save(w.window, QStringLiteral("conversation-list-update-card-") + QString::fromUtf8(look.name), size);
    }
    // The words grow with the text size.
    ASSERT_GT(wordsPx.value(QStringLiteral("light")), 0);
    // A normal size of 14 px, say, should become 21 px at 150 %. One pixel either way is allowed
    // for rounding to whole pixels.
    EXPECT_NEAR(wordsPx.value(QStringLiteral("light-150")), wordsPx.value(QStringLiteral("light")) * 1.5, 1.0);
}

// The tabs row with a plug-in's tab, a kind hidden by the filter, and the
// filter menu; the same row on the kind's tab with its line; the tab menu.
TEST(ConversationListGallery, TabsFilterMenuAndTabMenu) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {{"light", "light", 100, false},
                          {"dark", "dark", 100, false},
                          {"light-150", "light", 150, false},
                          {"dark-rtl", "dark", 100, true}};
    for (const Look &look : looks) {
        const QSize size(460, 640);
        ClientShot shot({look.theme, 2, look.text, size});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        // One text for each group: a sale that can be filtered, a bill that has its own tab, and a
        // plain one.
        a.textIn(QStringLiteral("@shop"), QStringLiteral("Big sale today, everything must go"), now - 70000);
        a.textIn(QStringLiteral("@gas"), QStringLiteral("Your bill is due"), now - 60000);
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow?"), now - 50000);
        ListSorter sorter;
        ClientServices services = a.services();
        services.plugins = sorter.registry.get();
        ListWindow w(shot, services);
        w.window->resize(size);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The sale and Ann's text. The bill is on its own tab already.
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << look.name;
        shot.state.set(QStringLiteral("filter_promo"), QStringLiteral("off"));
        // Waits for the filter's effect before the first picture: Ann's chat alone, with the
        // hidden row under it.
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; })) << look.name;
        settleList(shot.clock, 30);
        // Every picture of a look is named by what it shows and then by the look, so one look's
        // four pictures don't overwrite each other.
        const auto save = [&](const char *what) {
            shot.save(w.window,
                      QStringLiteral("conversation-list-") + QString::fromUtf8(what) + u'-' + QString::fromUtf8(look.name),
                      size);
        };
        // The row with a kind hidden: the filter's count and the hidden row
        // under the rows, holding the keys' focus (the keys are in use).
        QTest::keyClick(w.window, Qt::Key_Shift);
        if (auto *hidden = w.window->findChild<QWidget *>(QStringLiteral("hidden-row")))
            hidden->setFocus(Qt::TabFocusReason);
        settleList(shot.clock, 10);
        save("hidden-row");
        auto *filter = w.window->findChild<quorvel::plugin_cards::FilterButton *>(QStringLiteral("list-filter"));
        ASSERT_NE(filter, nullptr);
        QTest::mouseClick(filter, Qt::LeftButton);
        settleList(shot.clock, 30);
        ASSERT_NE(w.sheet(), nullptr);
        // Puts the keyboard's focus on the third row if the menu has one, so the picture shows a
        // focused row and the Escape below starts from it.
        if (w.sheet()->rows().size() > 2)
            w.sheet()->rows()[2]->setFocus(Qt::TabFocusReason);
        settleList(shot.clock, 10);
        save("filter-menu");
        // Sent to the focused row and not to the sheet. The key must close the menu from there as
        // well.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.sheet(), Qt::Key_Escape);
        settleList(shot.clock, 30);
        EXPECT_EQ(w.sheet(), nullptr) << "Escape on a focused row left the filter menu open";
        // The closed sheet goes once deferred deletes run, as the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settleList(shot.clock, 5);

        w.screen->setTab(QStringLiteral("promo"));
        settleList(shot.clock, 30);
        if (auto *showAll = w.window->findChild<QWidget *>(QStringLiteral("filter-show-all")))
            showAll->setFocus(Qt::TabFocusReason);
        settleList(shot.clock, 10);
        save("filter-line");

        w.screen->setTab(std::nullopt);
        settleList(shot.clock, 30);
        auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
        ASSERT_NE(tabs, nullptr);
        // Opens the menu through the screen, without a press on the strip: the picture is of the
        // menu, and the press is covered by another test.
        w.screen->openTabMenu(QStringLiteral("bills"));
        settleList(shot.clock, 30);
        save("tab-menu");
    }
}

// The list loads again when it comes to the front more than a minute after its last load. Two
// short absences show that the minute isn't measured by the absence itself: the second one lasts 2
// s and still brings a load, because 61 s have gone by altogether.
TEST(ConversationListScreen, ComingBackAfterAMinuteReloadsOnce) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ListPhone a;
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    w.screen->setInFront(false);
    // Loads made at start-up are counted out; everything after is compared with this number.
    const int loads = w.screen->loads();
    // One second short of the minute, so coming back here must not load.
    shot.clock.advance(59000);
    w.screen->setInFront(true);
    EXPECT_EQ(w.screen->loads(), loads);
    w.screen->setInFront(false);
    // 59 s and 2 s make 61 s since the last load.
    shot.clock.advance(2000);
    w.screen->setInFront(true);
    // One more load and not two, although the list has come back twice.
    EXPECT_EQ(w.screen->loads(), loads + 1);
}

// Appends rules to the shipped sheet, as a look would.
brisomar::TokenSheetPtr listSheetWith(const char *declarations) {
    // A copy of the shipped sheet, so the shared one stays as it is for the other tests.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
    // The text is parsed as a sheet of its own and its rules are moved over one by one. The tests
    // write ":root" five times in their selectors, which makes them more specific, so they win
    // over plainer rules for the same names.
    for (brisomar::TokenRule r : brisomar::TokenSheet::parse(QString::fromUtf8(declarations)).rules) {
        // A high place in the order puts these rules after the shipped ones where two are equally
        // specific.
        r.order = 100000;
        sheet->rules.append(r);
    }
    // Needed because the rules were appended after the sheet was put in order; it has to be sorted
    // again before a theme uses it.
    sheet->sort();
    return sheet;
}

// A card row wears the look's subtle border, 2 px, under a look that draws
// rims; without one its edge is the card's own ground.
TEST(ConversationListScreen, ACardRowIsRimmedUnderALookThatDrawsRims) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    ListPhone a;
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 60000);
    ListWindow w(shot, a);
    // The client's root widget holds the theme whose sheet is swapped below.
    auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
    ASSERT_NE(app, nullptr);
    const QString key = QStringLiteral("t:%1").arg(ann);
    ASSERT_TRUE(w.until([&] { return w.row(key) != nullptr; }));
    // A set of rules and whether a card should have a rim under them.
    struct Case {
        const char *sheet;
        bool rimmed;
    };
    // The two sheets are the same but for the rim's token, which has a value in the first and is
    // left empty in the second. Pure red is the border's colour so that its pixels can't be taken
    // for anything else in the light look.
    for (const Case &c : {Case{":root:root:root:root:root { --app-rows: cards; --brisomar-border-subtle: #ff0000; "
                               "--app-bubble-rim: #00ff00; }",
                               true},
                          Case{":root:root:root:root:root { --app-rows: cards; --brisomar-border-subtle: #ff0000; "
                               "--app-bubble-rim: ; }",
                               false}}) {
        SCOPED_TRACE(c.sheet);
        // Changes the look of the open window, so the row has to follow it live.
        app->theme()->setSheet(listSheetWith(c.sheet));
        settleList(shot.clock);
        // Looked up after the change, as a new look may have made the rows anew.
        ConversationRowView *row = w.row(key);
        ASSERT_NE(row, nullptr);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(row);
        ASSERT_TRUE(t);
        // Checks the set-up before the drawing: the theme itself has to say whether this look has
        // rims. If it didn't, the pixels below would be judged against the wrong case.
        ASSERT_EQ(quorvel::backgrounds::lookRim(*t).has_value(), c.rimmed);
        const QImage picture = row->grab().toImage();
        // The middle of the top edge: the border's 2 px, then the ground.
        for (int y : {0, 1}) {
            // Mostly red and little else counts as the border. The test holds both ways: red is
            // required with a rim and refused without one.
            const QColor edge = picture.pixelColor(picture.width() / 2, y);
            EXPECT_EQ(edge.red() > 200 && edge.green() < 60 && edge.blue() < 60, c.rimmed) << y << " " << edge.name().toStdString();
        }
        // The fourth pixel down lies under a 2 px border. Red there would mean that the border is
        // too thick or that the whole card is filled.
        const QColor inside = picture.pixelColor(picture.width() / 2, 3);
        EXPECT_FALSE(inside.red() > 200 && inside.green() < 60) << inside.name().toStdString();
    }
}

// Under the bevelled look "Mark all read" still stands over the list, with
// what is unread.
TEST(ConversationListScreen, MarkAllReadStaysUnderTheBevelledLook) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 60000);
    ListWindow w(shot, a);
    auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
    ASSERT_NE(app, nullptr);
    // One token turns the chrome into its bevelled form; the rest of the shipped look stays.
    app->theme()->setSheet(listSheetWith(":root:root:root:root:root { --app-chrome-style: bevel; }"));
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; }));
    settleList(shot.clock);
    // Looked up after the change of look, so it is the row that belongs to the bevelled list.
    auto *quick = w.window->findChild<quorvel::conversation_list::QuickRow *>(QStringLiteral("quick-mark-read"));
    ASSERT_NE(quick, nullptr);
    EXPECT_TRUE(quick->isVisibleTo(w.window));
    EXPECT_EQ(quick->accessibleName(), QStringLiteral("Mark all read, 1 unread"));
    // The list keeps its own title under that look, in the shell too.
    auto *title = w.window->findChild<QLabel *>(QStringLiteral("conversations-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisibleTo(w.window));
    EXPECT_EQ(title->text(), QStringLiteral("Chat List"));
}

// A tab picked by the pointer: the thumb springs there on the kit's spring
// (the segmented control's "snappy"), and its corners are the kit's
// controls', square under the bevelled chrome.
TEST(ConversationListScreen, TheTabsThumbSpringsAndTakesTheLooksCorners) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    quorvel::PluginRegistry registry({a.sorter});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    w.until([&] { return w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs")); });
    auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_TRUE(tabs && tabs->isVisibleTo(w.window));
    settleList(shot.clock);
    // The thumb's place is counted in tabs: 0 on the first and 1 on the second, with fractions on
    // the way.
    ASSERT_EQ(tabs->thumbAt(), 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    // Mass 0.9, stiffness 520, damping 38, from rest.
    const stelvane::view::SpringSimulation snappy({0.9, 520, 38}, 0, 1, 0);
    // Three frames, 48 ms. The thumb has to lie between where the spring is after one frame and
    // after three, which allows for a start that is a frame or two late and still rules out a jump
    // or another curve.
    settleList(shot.clock, 3);
    EXPECT_GE(tabs->thumbAt(), snappy.x(0.016) - 0.01);
    EXPECT_LE(tabs->thumbAt(), snappy.x(0.048) + 0.01);
    // 60 more frames, nearly a second, by which the spring must have come to rest exactly on the
    // second tab.
    settleList(shot.clock, 60);
    EXPECT_DOUBLE_EQ(tabs->thumbAt(), 1);

    // The track's corner against its top edge: cut round in the hue look,
    // square under the bevel.
    const auto cornerLikeEdge = [&] {
        // Two pixels in from the corner is compared with the middle of the same row of pixels. On
        // a round corner the first one lies outside the track and differs; on a square one both
        // are track.
        const QImage img = tabs->grab().toImage();
        return img.pixelColor(2, 2) == img.pixelColor(img.width() / 2, 2);
    };
    EXPECT_FALSE(cornerLikeEdge()) << "the hue look's track has round corners";
    auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
    ASSERT_NE(app, nullptr);
    app->theme()->setSheet(listSheetWith(":root:root:root:root:root { --app-chrome-style: bevel; }"));
    settleList(shot.clock);
    // Found again because the old strip may have been replaced with the look; the function above
    // reads this same variable, so it then draws the new one.
    tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(cornerLikeEdge()) << "square under the bevelled chrome";
}

// Pictures of the list for every row style and look, with the row menu and the snooze sheet for
// two of the looks, and the empty list in both themes. The chats are chosen to fill the rows with
// difficult content: a long name, a long message, a draft, a pin and an old date.
TEST(ConversationListGallery, ListLooksMenuSnoozeAndEmpty) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {
        {"light-2x", "light", 100, false},
        {"dark-2x", "dark", 100, false},
        {"light-150-2x", "light", 150, false},
        {"dark-150-2x", "dark", 150, false},
        {"light-rtl-2x", "light", 100, true},
    };
    // Every style is drawn in every look, each with a store and window of its own, so the pictures
    // don't depend on their order.
    for (const client_gallery::RowsStyle &style : client_gallery::rowsStyles) {
        for (const Look &look : looks) {
            ClientShot shot({look.theme, 2, look.text, {760, 640}});
            shot.clock.setWallMs(listLocalMs(4, 16, 0));
            ListPhone a;
            const qint64 now = shot.clock.nowMs();
            a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow? I found a place near the river"), now - 600000);
            // A name and a message that are both too long for their lines, to show how the row
            // cuts them.
            const qint64 long1 = a.textIn(
                QStringLiteral("@a-friend-with-a-very-long-username-that-will-not-fit"),
                QStringLiteral("A very long message that goes on and on about the weekend plans, the weather, "
                               "the train times and what to bring, so that it needs two lines and then some more"),
                now - 3600000);
            const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("are you there?"), now - 120000);
            // Three days old, so the row has to show a day and not a time.
            a.textIn(QStringLiteral("@cy"), QStringLiteral("\u2764\ufe0f see you"), now - 86400000LL * 3);
            testing::waitFor(a.phone->markRead(long1));
            // Pinned, so that this hour-old chat stands above newer ones, with its pin mark.
            testing::waitFor(a.phone->threadFlag(QStringLiteral("pinned"), long1, true));
            testing::waitFor(a.phone->threadFlag(QStringLiteral("muted"), bob, false));
            // A draft on an unread chat: the row has to fit both the draft's words and the badge.
            testing::waitFor(a.phone->setDraft(bob, QStringLiteral("I'll call you")));
            ListWindow w(shot, a);
            w.window->resize(760, 640);
            // A style without rules uses the shipped look as it is.
            if (style.rules[0]) {
                auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
                ASSERT_NE(app, nullptr);
                app->theme()->setSheet(listSheetWith(style.rules));
            }
            w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            ASSERT_TRUE(w.until([&] { return w.keys().size() == 4; }));
            settleList(shot.clock, 30);
            const std::string base = std::string("conversation-list-") + style.name + "-" + look.name;
            // The row style that the look should lead to, by the style's name; names other than
            // these two mean cards.
            const auto wanted = QString::fromUtf8(style.name) == u"ruled"   ? quorvel::conversation_list::RowStyle::ruled
                                : QString::fromUtf8(style.name) == u"retro" ? quorvel::conversation_list::RowStyle::retro
                                                                           : quorvel::conversation_list::RowStyle::cards;
            // A picture can't fail by itself, so at least the style in use is checked before it is
            // taken.
            EXPECT_EQ(ConversationRowView::styleOf(w.screen), wanted) << base;
            auto render = [&](const std::string &name) {
                shot.save(w.window, QString::fromStdString(name), QSize(760, 640));
            };
            render(base);
            // The sheets are drawn at normal text size in left-to-right only.
            if (QString::fromUtf8(look.name) == QStringLiteral("light-2x") ||
                QString::fromUtf8(look.name) == QStringLiteral("dark-2x")) {
                // The row menu and the snooze sheet over the list.
                w.menuOn(w.keys().first());
                settleList(shot.clock, 30);
                render(base + "-menu");
                // Chosen from the open menu, which the snooze sheet then replaces; the frames
                // after it let it come up fully before the picture.
                ASSERT_TRUE(w.choose(QStringLiteral("Snooze\u2026")));
                settleList(shot.clock, 30);
                render(base + "-snooze");
                // Escape closes the sheet.
                QTest::keyClick(w.sheet(), Qt::Key_Escape);
                settleList(shot.clock, 30);
                // Closed before the window goes, and proof that the key reaches the sheet.
                EXPECT_EQ(w.sheet(), nullptr);
            }
        }
    }
    // Empty: no conversations at all, and a search that finds nothing.
    for (const char *theme : {"light", "dark"}) {
        ClientShot shot({theme, 2, 100, {760, 640}});
        // A phone without a single text, so the list has nothing to show.
        ListPhone a;
        ListWindow w(shot, a);
        w.window->resize(760, 640);
        settleList(shot.clock, 30);
        QWidget *window = w.window;
        // Hands the window over: saveAndClose takes care of it from here, and the null keeps the
        // ListWindow from deleting it again.
        w.window = nullptr;
        shot.saveAndClose(window, (std::string("conversation-list-empty-") + theme + "-2x").c_str());
    }
}

// The archive opened from the rail with nothing in it: its empty card holds
// its chip above the title and the text, each whole, once the page settled,
// and then stays (the page once rebuilt itself on every layout pass).
TEST(ConversationListEmpty, TheArchivesEmptyCardStacksItsChipTitleAndText)
{
    ClientShot shot({"dark", 1, 100, {1100, 720}});
    ListPhone a;
    ListWindow w(shot, a);
    w.window->resize(1100, 720);
    settleList(shot.clock, 30);
    // Goes to the archive by the shell, as the rail would.
    w.host.shell()->go(QStringLiteral("archive"));
    settleList(shot.clock, 60);
    QWidget *empty = nullptr;
    // Several screens may have an empty card, and hidden ones would do for a search by name alone.
    // The one wanted is visible, in an archive screen that is visible too.
    for (auto *c : w.window->findChildren<ConversationsScreen *>())
        if (c->archived() && c->isVisible())
            for (auto *e : c->findChildren<QWidget *>(QStringLiteral("conversations-empty")))
                if (e->isVisible())
                    empty = e;
    ASSERT_TRUE(empty);
    // The first label found in the card is taken for its title.
    auto *title = empty->findChild<QLabel *>();
    ASSERT_TRUE(title);
    QWidget *chip = nullptr;
    // The chip is the direct child that isn't a label; the texts are all labels.
    for (auto *c : empty->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel *>(c))
            chip = c;
    ASSERT_TRUE(chip);
    // The bottom of the chip may at most touch the title's top. If the card had been squeezed, the
    // two would overlap.
    EXPECT_LE(chip->geometry().bottom(), title->geometry().top()) << "the chip stands above the title";
    // A card whose text wraps needs more height the narrower it is, so it is asked for the height
    // at its present width. Without wrapping its size hint is enough.
    const int asked = empty->hasHeightForWidth() ? empty->heightForWidth(empty->width()) : empty->sizeHint().height();
    EXPECT_GE(empty->height(), asked) << "the card has the room its content asks";
    // No label may run past the card's lower edge, where its last lines would be cut off.
    for (auto *l : empty->findChildren<QLabel *>())
        EXPECT_LE(l->geometry().bottom(), empty->height()) << l->text().toStdString();
    // Settled, the page stays as it is: nothing asks for it again frame after frame.
    QPointer<QWidget> kept(empty);
    // Half a second in which nothing happens. A page that keeps rebuilding itself would throw this
    // card away and make a new one.
    settleList(shot.clock, 30);
    // The guarded pointer turns null when its widget is deleted, so a card made again is noticed
    // even if it looks the same.
    EXPECT_TRUE(kept && kept->isVisible()) << "the empty card was made again";
}

// Circles held on the device: a short one, one of two spaces with a long
// name, and one named right to left.
struct ListCircles {
    // The service the window is given, by address, through ListPhone's circles.
    quorvel::Circles service;
    // Copies of the circles in the order they were put in, so a test can name the seed and the
    // title it expects.
    QList<quorvel::Circle> held;
    // Makes one circle, or three when long names are wanted. The row counts in the tests follow
    // from that: three circles and one text are four rows, one circle and one text are two.
    explicit ListCircles(bool longNames) {
        // Builds a circle from one character, a name, a hue and its spaces' names, keeps a copy
        // and puts it into the service.
        auto make = [this](QChar seedChar, const QString &name, const QString &hue, const QStringList &spaces) {
            quorvel::Circle c;
            // The same character 64 times: easy to tell apart in a failure message, and different
            // for each circle as long as the character is.
            c.seed = QString(64, seedChar);
            c.manifest.name = name;
            c.manifest.hue = hue;
            for (int i = 0; i < spaces.size(); ++i) {
                quorvel::CircleSpace s = quorvel::CircleSpace::make(spaces[i], i, quorvel::SpaceKind(quorvel::SpaceKind::Text));
                // The letters a, b and so on, so ids are distinct within a circle. Two circles'
                // first spaces do share one.
                s.id = QString(64, QChar('a' + i));
                c.manifest.spaces.push_back(s);
            }
            held.append(c);
            // Goes in through the tests' own access to the service, without an invitation or an
            // exchange with anybody.
            quorvel::CirclesTestAccess::put(service, c);
        };
        make(QChar('1'), QStringLiteral("Tea club"), QStringLiteral("rose"), {QStringLiteral("Lounge")});
        if (longNames) {
            make(QChar('2'), QStringLiteral("The Northern Allotments Tea, Bread and Long Walks Society of the Valley"),
                 QStringLiteral("green"), {QStringLiteral("Lounge"), QStringLiteral("Hall")});
            // Has no spaces at all, which covers the count of zero, and a name that reads right to
            // left.
            make(QChar('3'), QStringLiteral("\u0646\u0627\u062f\u064a \u0627\u0644\u0634\u0627\u064a"), QStringLiteral("amber"), {});
        }
    }
};

// Through the client's start-up: without the rail the strip offers "Circles"
// with its count, which lists the circles in their order and has no menu;
// with the rail, nothing to tab and nothing held, there is no tabs row.
TEST(ConversationListScreen, TheCirclesTabStandsWhereTheRailDoesNot) {
    ClientShot shot({"light", 1, 100, {420, 760}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    ListCircles circles(true);
    // Set before the window is opened, because the services are collected at that moment.
    a.circles = &circles.service;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 600000);
    ListWindow w(shot, a);
    w.window->resize(420, 760);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 4; })) << w.keys().join(u' ').toStdString();
    // States the condition the test depends on: at this width the shell has no rail, so the strip
    // has to offer the circles.
    ASSERT_FALSE(quorvel::shell::AppShell::railOf(w.screen));
    auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->isVisibleTo(w.window));
    // Option 0 is the main tab, option 1 the circles; no plug-in adds another.
    const auto options = tabs->options();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[1].label.toStdString(), "Circles");
    EXPECT_EQ(options[1].count, 0); // no live space, no invitation
    // Without a plug-in there are no kinds to hide, so the button exists but doesn't show.
    EXPECT_FALSE(w.window->findChild<QWidget *>(QStringLiteral("list-filter"))->isVisibleTo(w.window));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    QStringList circleKeys;
    for (const quorvel::Circle &c : circles.held)
        circleKeys << QStringLiteral("c:") + c.seed;
    // Compared with the order in which they were put in: this tab doesn't sort circles by time or
    // name, and Ann's text isn't on it.
    EXPECT_EQ(w.keys(), circleKeys);
    QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    // A secondary press on a tab opens a menu elsewhere, so the test makes sure that it doesn't
    // here.
    EXPECT_EQ(w.sheet(), nullptr) << "the circles tab has no menu";
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center().toPoint());
    settleList(shot.clock);
    // The main tab still mixes the circles with the chats; choosing the circles tab didn't take
    // them away.
    EXPECT_EQ(w.keys().size(), 4);
}

// The strip with its "Circles" tab on a narrow window, and that tab chosen.
TEST(ConversationListGallery, TheCirclesTab) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {{"light", "light", 100, false},
                          {"dark", "dark", 100, false},
                          {"light-150", "light", 150, false},
                          {"dark-rtl", "dark", 100, true}};
    for (const Look &look : looks) {
        const QSize size(420, 700);
        ClientShot shot({look.theme, 2, look.text, size});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        ListCircles circles(true);
        a.circles = &circles.service;
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 600000);
        ListWindow w(shot, a);
        w.window->resize(size);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 4; })) << look.name;
        settleList(shot.clock, 30);
        const auto save = [&](const char *what) {
            shot.save(w.window,
                      QStringLiteral("conversation-list-") + QString::fromUtf8(what) + u'-' + QString::fromUtf8(look.name),
                      size);
        };
        // The strip is focused as if by Tab, so its ring is in the picture.
        if (auto *tabs = w.window->findChild<QWidget *>(QStringLiteral("section-tabs")))
            tabs->setFocus(Qt::TabFocusReason);
        settleList(shot.clock, 10);
        save("circles-strip");
        // The tab's reserved name, which the screen exports, and not its place in the strip.
        w.screen->setTab(quorvel::conversation_list::circlesTab);
        settleList(shot.clock, 30);
        save("circles-tab");
    }
}

// The opposite of the narrow case: with a rail for the circles, no plug-in and nothing hidden, the
// whole row of tabs must stay out of sight, so the list doesn't start with an empty strip.
TEST(ConversationListScreen, NoTabsRowWithTheRailAndNothingToFilter) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    ListCircles circles(false);
    a.circles = &circles.service;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 600000);
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << w.keys().join(u' ').toStdString();
    // Makes sure that the window is wide enough to have the rail; otherwise the row would be right
    // to show.
    ASSERT_TRUE(quorvel::shell::AppShell::railOf(w.screen));
    auto *row = w.window->findChild<QWidget *>(QStringLiteral("list-tabs-row"));
    ASSERT_NE(row, nullptr);
    // The row exists all the time and is only hidden, so its visibility is checked and not its
    // absence.
    EXPECT_FALSE(row->isVisibleTo(w.window));
}

// Through the client's start-up: each held circle is a row among the chats,
// keyed by its seed; a press opens it in the shell, a secondary click gives
// the circle menu, and a search that misses it leaves it out.
TEST(ConversationListScreen, CircleRowsOpenTheCircleAndItsMenu) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    ListCircles circles(true);
    a.circles = &circles.service;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 600000);
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 4; })) << w.keys().join(u' ').toStdString();
    // The circle with two spaces and the long name.
    const QString seed = circles.held[1].seed;
    EXPECT_TRUE(w.keys().contains(QStringLiteral("c:") + seed));
    auto *row = w.window->findChild<ConversationRowView *>(QStringLiteral("circle-row-") + seed);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->props().title, circles.held[1].manifest.name);
    EXPECT_EQ(row->props().preview, QStringLiteral("2 spaces"));
    // A circle's time comes from its newest message, and there is none.
    EXPECT_TRUE(row->props().time.isEmpty()); // nothing said yet
    // The circle's own face, not the letters' avatar.
    ASSERT_NE(row->face(), nullptr);
    // The cast fails for any other kind of face, which is what the test wants here.
    EXPECT_EQ(qobject_cast<quorvel::kit::Avatar *>(row->face()), nullptr);
    EXPECT_FALSE(row->face()->findChildren<QWidget *>().isEmpty()) << "the face took no look";
    // The third circle, which has no spaces, still gets a row and a count.
    auto *lone = w.window->findChild<ConversationRowView *>(QStringLiteral("circle-row-") + circles.held[2].seed);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->props().preview, QStringLiteral("0 spaces"));

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleList(shot.clock);
    auto *shell = quorvel::shell::AppShell::maybeOf(w.screen);
    ASSERT_NE(shell, nullptr);
    // The shell knows the open circle by its seed, the same string that is in the row's key.
    EXPECT_EQ(shell->openCircleSeed().value_or(QString()), seed);

    // The press changed the page, so the row is looked up again before the menu is opened on it.
    row = w.window->findChild<ConversationRowView *>(QStringLiteral("circle-row-") + seed);
    ASSERT_NE(row, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(row, &menu);
    settleList(shot.clock);
    ASSERT_NE(w.sheet(), nullptr);
    QTest::keyClick(w.sheet(), Qt::Key_Escape);
    settleList(shot.clock, 30);
    EXPECT_EQ(w.sheet(), nullptr);

    // Matches Ann's "Lunch?" whatever the case and no circle, so all three circle rows go.
    w.screen->setQuery(QStringLiteral("lunch"));
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; }));
    // The other way round: one circle and no chat. The long-named circle has "Tea" in its name
    // too, but not these two words together.
    w.screen->setQuery(QStringLiteral("tea club"));
    ASSERT_TRUE(w.until([&] { return w.keys() == QStringList{QStringLiteral("c:") + circles.held[0].seed}; }))
        << w.keys().join(u' ').toStdString();
}

// A press on a conversation row is felt, as every press of the list is; the
// row's own words (a draft's lead, its marks as they are read out) are the
// word table's.
TEST(ConversationListScreen, ARowsPressIsFeltAndItsWordsAreTheTables) {
    // Sets a small French table for the life of the test and takes it away at its end, even after
    // a failed assert. It comes first, so the window is built with it in place.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"Draft: ")
                    return QStringLiteral("Brouillon : ");
                if (text == u"Unread")
                    return QStringLiteral("Non lu");
                // Words that aren't in the table come back unchanged, so the rest of the window
                // stays in English.
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } french;
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), shot.clock.nowMs() - 50000);
    testing::waitFor(a.phone->setDraft(bob, QStringLiteral("I'll call you")));
    ListWindow w(shot, a);
    const QString key = QStringLiteral("t:%1").arg(bob);
    ASSERT_TRUE(w.until([&] { return w.row(key) && w.row(key)->props().draft; }));
    const QString spoken = w.row(key)->accessibleName();
    // The lead is translated and the draft itself is left as the user typed it.
    EXPECT_TRUE(spoken.contains(QStringLiteral("Brouillon : I'll call you"))) << spoken.toStdString();
    // The marks are read out after the words, and this chat's only mark is that it is unread.
    EXPECT_TRUE(spoken.endsWith(QStringLiteral("Non lu"))) << spoken.toStdString();

    // Counts feedback events, whatever their kind, between the two calls around the click.
    int felt = 0;
    const int listening = brisomar::addFeedbackListener([&felt](const brisomar::FeedbackEvent &) { ++felt; });
    QTest::mouseClick(w.row(key), Qt::LeftButton, {}, QPoint(40, 20));
    // Removed before the count goes out of scope, since the listener holds a reference to it.
    // Nothing that happens later is counted.
    brisomar::removeFeedbackListener(listening);
    EXPECT_EQ(felt, 1);
    EXPECT_EQ(w.host.shell()->place().thread.value_or(-1), bob);
}

// A circle row's summary speaks the language in use.
TEST(ConversationListScreen, CircleRowsSayTheirSpacesInTheLanguageInUse) {
    // A German table for the time of the test. One space has a phrase of its own; other counts,
    // zero included, share a phrase with a place for the number.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"1 space")
                    return QStringLiteral("1 Raum");
                // The place for the number is kept in the translation. The number is put in after
                // the look-up, so one entry serves every count.
                if (text == u"{count} spaces")
                    return QStringLiteral("{count} Räume");
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    ClientShot shot({"light", 1, 100, {760, 640}});
    shot.clock.setWallMs(listLocalMs(4, 16, 0));
    ListPhone a;
    ListCircles circles(true);
    a.circles = &circles.service;
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 3; })) << w.keys().join(u' ').toStdString();
    struct Case {
        int circle;
        QString preview;
    };
    // One, two and no spaces: the singular phrase, the plural and the zero, which takes the
    // plural.
    for (const Case &c : {Case{0, QStringLiteral("1 Raum")}, Case{1, QStringLiteral("2 Räume")}, Case{2, QStringLiteral("0 Räume")}}) {
        auto *row = w.window->findChild<ConversationRowView *>(QStringLiteral("circle-row-") + circles.held[size_t(c.circle)].seed);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->props().preview, c.preview);
    }
}

// Through the client's start-up: a waiting invite stands over the list as a
// card while nothing is searched; put aside it is a row under "Invites",
// and dismissed it is gone.
TEST(ConversationListScreen, InvitesStandOverTheListUntilSearchedOrDismissed) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    ListPhone a;
    ListCircles circles(false);
    a.circles = &circles.service;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 600000);
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; })) << w.keys().join(u' ').toStdString();
    auto *box = w.window->findChild<QWidget *>(QStringLiteral("list-invites"));
    ASSERT_NE(box, nullptr);
    // The box for invitations is part of the page from the start and stays hidden while it is
    // empty.
    EXPECT_FALSE(box->isVisible()) << "nothing waits";
    quorvel::Circle oak;
    oak.seed = QString(64, QChar('9'));
    oak.manifest.name = QStringLiteral("<b>Oak</b>");
    // Offers the circle as an invitation from Ann. The offer reports whether it was taken, which
    // the test needs before it looks for the card.
    ASSERT_TRUE(circles.service.offer(oak, QStringLiteral("Ann")));
    // The visible widget of that name, or null. It first lets the frames run and the deletes that
    // are due take place, so that a card just replaced isn't found any more. Calling it is
    // therefore also what brings the page up to date between steps.
    const auto shown = [&](const QString &key) {
        settleList(shot.clock);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto *x : w.window->findChildren<QWidget *>(key))
            if (x->isVisible())
                return x;
        return static_cast<QWidget *>(nullptr);
    };
    // Found by its seed, so the test follows one invitation through its forms: a card, then a row,
    // then nothing.
    QWidget *card = shown(QStringLiteral("circle-invite-card-") + oak.seed);
    ASSERT_NE(card, nullptr);
    EXPECT_LT(card->mapTo(w.window, QPoint()).y(), w.screen->list()->mapTo(w.window, QPoint()).y()) << "over the list";
    w.screen->setQuery(QStringLiteral("lunch"));
    EXPECT_EQ(shown(QStringLiteral("circle-invite-card-") + oak.seed), nullptr) << "a search shows what it found alone";
    // An empty search brings the card back: a search hides invitations and doesn't answer them.
    w.screen->setQuery({});
    ASSERT_NE(shown(QStringLiteral("circle-invite-card-") + oak.seed), nullptr);
    // "Not now", pressed: the row under "Invites".
    auto *later = w.window->findChild<quorvel::circle_invite_card::CircleInviteButton *>(QStringLiteral("circle-invite-later-") + oak.seed);
    ASSERT_NE(later, nullptr);
    // The button's pressable part takes the click, not the widget around it.
    QTest::mouseClick(later->press(), Qt::LeftButton, {}, later->press()->rect().center());
    EXPECT_NE(shown(QStringLiteral("circle-invites-heading")), nullptr);
    EXPECT_NE(shown(QStringLiteral("circle-invite-row-") + oak.seed), nullptr);
    // The card and the row never stand together: putting the invitation aside replaces the one
    // with the other.
    EXPECT_EQ(shown(QStringLiteral("circle-invite-card-") + oak.seed), nullptr);
    // Dismissed: nothing over the list.
    auto *cross = qobject_cast<quorvel::kit::RoundButton *>(shown(QStringLiteral("circle-invite-dismiss-") + oak.seed));
    ASSERT_NE(cross, nullptr);
    // The same for the round button, whose press is on the part inside it.
    QTest::mouseClick(cross->pressable(), Qt::LeftButton, {}, cross->pressable()->rect().center());
    EXPECT_EQ(shown(QStringLiteral("circle-invite-row-") + oak.seed), nullptr);
    EXPECT_FALSE(box->isVisible());
    // The page could merely have hidden the row, so the service is asked as well.
    EXPECT_TRUE(circles.service.invites().empty());
    // Many at once scroll by themselves in half the screen at most: the
    // conversations keep their room.
    for (int i = 0; i < 12; ++i) {
        quorvel::Circle c;
        // A letter per circle, a to l, so the twelve seeds differ and none is taken for another.
        c.seed = QString(64, QChar('a' + i));
        c.manifest.name = QStringLiteral("Circle %1").arg(i);
        circles.service.offer(c, QStringLiteral("Ann"));
    }
    settleList(shot.clock);
    auto *scroll = w.window->findChild<QWidget *>(QStringLiteral("list-invites-scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isVisible());
    // The box may take half the screen's height at most; beyond that its contents scroll.
    EXPECT_LE(scroll->height(), w.screen->height() / 2);
    // The list still has more than a quarter of the height for the conversations under twelve
    // invitations.
    EXPECT_GT(w.screen->list()->height(), w.screen->height() / 4);
}

// An invite card's overline names it in capitals, spaced, in the invited
// circle's own hue.
TEST(ConversationListScreen, AnInviteCardsOverlineIsInTheCirclesHue) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    ListPhone a;
    ListCircles circles(false);
    a.circles = &circles.service;
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return !w.keys().isEmpty(); }));
    quorvel::Circle fern;
    // A seed that none of the held circles has, so the offer is for a new one.
    fern.seed = QString(64, QChar('8'));
    fern.manifest.name = QStringLiteral("Fern");
    // A hue the held circle doesn't use; its own is rose. The overline can't get this colour from
    // it by accident.
    fern.manifest.hue = QStringLiteral("coral");
    ASSERT_TRUE(circles.service.offer(fern, QStringLiteral("Ann")));
    QLabel *over = nullptr;
    // The card is looked for again on each try, and its overline taken from the visible one.
    ASSERT_TRUE(w.until([&] {
        settleList(shot.clock);
        for (auto *card : w.window->findChildren<QWidget *>(QStringLiteral("circle-invite-card-") + fern.seed))
            if (card->isVisible())
                over = card->findChild<QLabel *>(QStringLiteral("circle-invite-overline"));
        return over != nullptr;
    }));
    EXPECT_EQ(over->text(), QStringLiteral("CIRCLE INVITE"));
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(over);
    ASSERT_TRUE(tokens);
    // Works out the hue as the card does: a theme scope for that hue, and in it the value of the
    // hue variable. The test so follows the theme and holds no fixed colour.
    const QColor coral = tokens->child({{QStringLiteral("hue"), QStringLiteral("coral")}})->colorOf(QStringLiteral("var(--hue)"));
    EXPECT_EQ(over->palette().color(QPalette::WindowText).rgb(), coral.rgb()) << "not in the circle's hue";
    // Spacing in pixels and not in percent; the number on the next line means something only for
    // this kind.
    EXPECT_EQ(over->font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(over->font().letterSpacing(), 0.6, 1.0 / 64); // fonts keep it in 64ths
    EXPECT_TRUE(over->font().bold());
}

// Under the bevelled retro chrome an invite card is a raised panel spaced
// alike on every side, without the hue strip, its words in the retro inks.
TEST(ConversationListScreen, AnInviteCardIsARaisedPanelUnderTheBevelledChrome) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    ListPhone a;
    ListCircles circles(false);
    a.circles = &circles.service;
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return !w.keys().isEmpty(); }));
    auto *theme = w.window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(theme, nullptr);
    // Starts from the attributes the app uses on a desktop and changes only the preset, so the
    // rest of the theme stays as it is in use.
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&shot.state, QStringLiteral("desktop"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    // Set before the invitation arrives, so its card is made under the bevelled chrome from the
    // start.
    theme->setAttrs(attrs);
    quorvel::Circle fern;
    fern.seed = QString(64, QChar('7'));
    fern.manifest.name = QStringLiteral("Fern");
    fern.manifest.hue = QStringLiteral("coral");
    ASSERT_TRUE(circles.service.offer(fern, QStringLiteral("Ann")));
    QWidget *card = nullptr;
    ASSERT_TRUE(w.until([&] {
        settleList(shot.clock);
        for (auto *c : w.window->findChildren<QWidget *>(QStringLiteral("circle-invite-card-") + fern.seed))
            if (c->isVisible())
                card = c;
        return card != nullptr;
    }));
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(card);
    // Checks that the preset really gave the card a bevelled chrome before anything is measured on
    // it.
    ASSERT_TRUE(t && brisomar::bevel::isBevelChrome(*t));
    const brisomar::DialupColors retro = brisomar::DialupColors::of(*t);
    const QMargins around = card->layout()->contentsMargins();
    // The theme's second spacing step, rounded to whole pixels as margins are.
    const int step2 = int(std::lround(t->space(2)));
    EXPECT_EQ(around, QMargins(step2, step2, step2, step2)) << "not spaced alike on every side";
    // The title is found by its exact text. The name stands between direction marks there, so a
    // bare "Fern" elsewhere isn't taken for it.
    for (auto *l : card->findChildren<QLabel *>())
        if (l->text() == u"\u2068Fern\u2069") {
            EXPECT_EQ(l->palette().color(QPalette::WindowText).rgb(), retro.ink.rgb()) << "the title's ink";
        }
    // The first item in the card's layout is the box the words stand in, where a strip in the hue
    // would be drawn along the top.
    QWidget *box = card->layout()->itemAt(0)->widget();
    ASSERT_TRUE(box);
    const QImage shot1 = box->grab().toImage();
    const QColor coral = t->child({{QStringLiteral("hue"), QStringLiteral("coral")}})->colorOf(QStringLiteral("var(--hue)"));
    // The middle of the box, two pixels down. Any colour other than the hue will do, since the
    // test is about the strip being absent.
    EXPECT_NE(shot1.pixelColor(shot1.width() / 2, 2).rgb(), coral.rgb()) << "the hue strip is still drawn";
}

// On the "Circles" tab the invitations lead, followed by the user's circles;
// a search there shows what it found alone.
TEST(ConversationListScreen, InvitesLeadTheCirclesTab) {
    ClientShot shot({"light", 1, 100, {420, 760}});
    ListPhone a;
    ListCircles circles(true);
    a.circles = &circles.service;
    ListWindow w(shot, a);
    // Narrow, so the strip offers the circles tab.
    w.window->resize(420, 760);
    ASSERT_TRUE(w.until([&] { return !w.keys().isEmpty(); }));
    quorvel::Circle oak;
    oak.seed = QString(64, QChar('9'));
    oak.manifest.name = QStringLiteral("Oak");
    ASSERT_TRUE(circles.service.offer(oak, QStringLiteral("Ann")));
    auto *tabs = w.window->findChild<quorvel::plugin_cards::SectionTabs *>(QStringLiteral("section-tabs"));
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The held circles alone. The invitation isn't a row of the list and must not appear among the
    // keys.
    QStringList circleKeys;
    for (const quorvel::Circle &c : circles.held)
        circleKeys << QStringLiteral("c:") + c.seed;
    EXPECT_EQ(w.keys(), circleKeys);
    QWidget *card = nullptr;
    for (auto *x : w.window->findChildren<QWidget *>(QStringLiteral("circle-invite-card-") + oak.seed))
        if (x->isVisible())
            card = x;
    ASSERT_NE(card, nullptr) << "the invitation stands on the circles tab";
    // The card stands above the list itself, so it leads without changing the rows' order.
    EXPECT_LT(card->mapTo(w.window, QPoint()).y(), w.screen->list()->mapTo(w.window, QPoint()).y());
    // The user's own circles follow under their heading, on this tab only.
    const auto yours = [&] {
        // Looks for a heading that is visible; a hidden one from another tab doesn't count.
        for (auto *x : w.window->findChildren<QWidget *>(QStringLiteral("circle-invites-yours")))
            if (x->isVisible())
                return true;
        return false;
    };
    // The heading stands for circles the user has, so there must be some for it to be expected.
    ASSERT_FALSE(circles.held.empty());
    EXPECT_TRUE(yours());
    // To the main tab and back: the heading has to go and come again with the tab.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center().toPoint());
    settleList(shot.clock);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(yours()) << "no heading over the main list";
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    settleList(shot.clock);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(yours());
    // The change of tabs may have made the card anew, so the earlier pointer is dropped and the
    // card looked up again.
    card = nullptr;
    for (auto *x : w.window->findChildren<QWidget *>(QStringLiteral("circle-invite-card-") + oak.seed))
        if (x->isVisible())
            card = x;
    ASSERT_NE(card, nullptr);
    // The search matches the invitation's own name, and the card is hidden all the same: on this
    // tab too a search shows what it found in the list and no invitations.
    w.screen->setQuery(QStringLiteral("oak"));
    settleList(shot.clock);
    EXPECT_FALSE(card->isVisible());
}

// The circle rows among the chats: light, dark, 150 % text, right to left,
// long names, and the cards, ruled and retro looks.
TEST(ConversationListGallery, CircleRows) {
    // A look with an optional sheet of rules. The text is empty for the shipped look, and its
    // first character tells the two apart.
    struct Look {
        const char *name;
        const char *theme;
        int text;
        bool rtl;
        const char *rules;
    };
    const Look looks[] = {
        {"light-2x", "light", 100, false, ""},
        {"dark-2x", "dark", 100, false, ""},
        {"light-150-2x", "light", 150, false, ""},
        {"dark-rtl-2x", "dark", 100, true, ""},
        {"retro-light-2x", "light", 100, false,
         ":root:root:root:root:root { --app-chrome-style: bevel; --brisomar-radius-scale: 0; }"},
    };
    for (const Look &look : looks) {
        ClientShot shot({look.theme, 2, look.text, {760, 640}});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        ListCircles circles(true);
        a.circles = &circles.service;
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow? I found a place near the river"),
                 shot.clock.nowMs() - 600000);
        ListWindow w(shot, a);
        w.window->resize(760, 640);
        if (look.rules[0]) {
            auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
            ASSERT_NE(app, nullptr);
            app->theme()->setSheet(listSheetWith(look.rules));
        }
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 4; }));
        settleList(shot.clock, 30);
        // The window is handed on and the pointer cleared, so it is closed once only.
        QWidget *window = w.window;
        w.window = nullptr;
        shot.saveAndClose(window, (std::string("conversation-list-circles-") + look.name).c_str());
    }
    // Invites over the list: a fresh one as a card, one put aside as a row.
    for (const Look &look : looks) {
        ClientShot shot({look.theme, 2, look.text, {760, 640}});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        ListCircles circles(false);
        a.circles = &circles.service;
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch tomorrow? I found a place near the river"),
                 shot.clock.nowMs() - 600000);
        // The first invitation: a long name, a space and a sender with a long name, to try the
        // card's wrapping.
        quorvel::Circle oak;
        oak.seed = QString(64, QChar('8'));
        oak.manifest.name = QStringLiteral("The Oak Street Allotment Growers, Seed Swappers and Jam Makers");
        oak.manifest.hue = QStringLiteral("green");
        oak.manifest.spaces = {quorvel::CircleSpace::make(QStringLiteral("General"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text))};
        circles.service.offer(oak, QStringLiteral("Bartholomew Featherstonehaugh"));
        quorvel::Circle tea;
        tea.seed = QString(64, QChar('7'));
        tea.manifest.name = QStringLiteral("\u0646\u0627\u062f\u064a \u0627\u0644\u0634\u0627\u064a");
        tea.manifest.hue = QStringLiteral("amber");
        // The second one has no sender's name.
        circles.service.offer(tea, {}, true);
        // Put aside before the window opens, so this invitation is drawn as a row and the first as
        // a card in the same picture.
        circles.service.laterInvite(tea.seed);
        ListWindow w(shot, a);
        w.window->resize(760, 640);
        if (look.rules[0]) {
            auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
            ASSERT_NE(app, nullptr);
            app->theme()->setSheet(listSheetWith(look.rules));
        }
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The held circle and Ann's text; the two invitations aren't counted.
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
        settleList(shot.clock, 30);
        QWidget *window = w.window;
        w.window = nullptr;
        shot.saveAndClose(window, (std::string("conversation-list-invites-") + look.name).c_str());
    }
    // The marks a circle row can carry, from stand-in spaces: unread and
    // mentions, people in voice, the newest message with its time.
    for (const Look &look : looks) {
        // The marks are drawn in the shipped looks only.
        if (look.rules[0])
            continue;
        ClientShot shot({look.theme, 2, look.text, {420, 640}});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListCircles circles(true);
        const qint64 now = shot.clock.nowMs();
        // Stands in for what the circles' spaces would report, so the marks can be chosen freely.
        // Circles are told apart by the first character of their seeds.
        quorvel::circle_row::RowSources src;
        // A newest message an hour old, in spaces called "Lounge" and in no other. The circle
        // without spaces therefore keeps its count as the preview.
        src.lastMessage = [now](const quorvel::VoiceChannel &space) -> std::optional<quorvel::HangoutMessage> {
            quorvel::HangoutMessage m;
            m.from = QStringLiteral("p2");
            m.name = QStringLiteral("Bartholomew Featherstonehaugh");
            m.text = QStringLiteral("Bring the long table and the urn, we start at seven sharp this time");
            m.at = now - 3600000;
            if (space.name == u"Lounge")
                return m;
            return std::nullopt;
        };
        // The user's own id gives "You", and any other a name made from the id.
        src.nameOf = [](const QString &id) { return id == u"me" ? QStringLiteral("You") : QStringLiteral("Ann ") + id; };
        src.inVoice = [](const quorvel::Circle &c) {
            // Four people in voice in the first circle, the user among them, and nobody elsewhere,
            // so the picture has a row with faces beside rows without.
            return c.seed.startsWith(u'1') ? QStringList{QStringLiteral("me"), QStringLiteral("p1"), QStringLiteral("p2"),
                                                         QStringLiteral("p3")}
                                           : QStringList();
        };
        // Twelve unread and one mention, both in the second circle, so the two marks have to share
        // a row.
        src.unread = [](const quorvel::Circle &c) { return c.seed.startsWith(u'2') ? 12 : 0; };
        src.mentions = [](const quorvel::Circle &c) { return c.seed.startsWith(u'2') ? 1 : 0; };
        ListPhone a;
        a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), now - 60000);
        // The list's own services and not the client's: this part shows the list screen alone,
        // without the shell around it, because the rows' sources are made up.
        quorvel::conversation_list::ConversationsServices s;
        s.phone = a.phone.get();
        s.snoozed = &a.snoozed;
        // Called by the list whenever it wants its circles. The circles are held by reference and
        // so must outlive the screen; the sources are copied into the function.
        s.circles = [&circles, src, now] {
            QList<quorvel::conversation_list::ListCircle> rows;
            for (const quorvel::Circle &c : circles.held)
                rows.append(quorvel::circle_row::circleRowOf(c, src, now));
            return rows;
        };
        // Makes the face for a circle found by its seed, or gives null for a seed it doesn't know.
        s.circleFace = [&circles](const QString &seed, double size) -> QWidget * {
            for (const quorvel::Circle &c : circles.held)
                if (c.seed == seed)
                    return quorvel::circleRowFace(c, size);
            return nullptr;
        };
        auto *list = new ConversationsScreen(s, false);
        // Takes the place of the client's window: it gives the list a themed root with this shot's
        // settings.
        client_gallery::HostedWindow hosted(&shot.state);
        auto *root = hosted.put(list);
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(420, 640);
        // The window is polished and laid out before it is shown, so the first frame already has
        // its final sizes.
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        // The same wait as ListWindow's, written out because there is no ListWindow here: up to
        // 200 frames until the three circles and one text are listed.
        for (int i = 0; i < 200 && list->rows().size() < 4; ++i)
            settleList(shot.clock, 1);
        settleList(shot.clock, 30);
        EXPECT_EQ(list->rows().size(), 4);
        shot.saveAndClose(root, (std::string("conversation-list-circle-marks-") + look.name).c_str());
    }

    // A single circle and nothing else.
    ClientShot shot({"light", 2, 100, {760, 640}});
    ListPhone a;
    // One circle and no text, the shortest list that isn't empty.
    ListCircles circles(false);
    a.circles = &circles.service;
    ListWindow w(shot, a);
    w.window->resize(760, 640);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; }));
    settleList(shot.clock, 30);
    QWidget *window = w.window;
    w.window = nullptr;
    shot.saveAndClose(window, "conversation-list-circles-one-light-2x");
}

// The chat settings page over the list: one person, several people, and a
// network group the user left.
TEST(ConversationListGallery, ChatSettingsPersonGroupAndLeftGroup) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {
        {"light-2x", "light", 100, false},    {"dark-2x", "dark", 100, false},
        {"light-150-2x", "light", 150, false}, {"dark-150-2x", "dark", 150, false},
        {"light-rtl-2x", "light", 100, true},
    };
    // Each of the three kinds is drawn in each of the five looks. The looks differ in theme, text
    // size and direction, the kinds in who is in the chat and whether there is a group behind it.
    for (const char *kind : {"person", "group", "left-group"}) {
        for (const Look &look : looks) {
            ClientShot shot({look.theme, 2, look.text, {760, 900}});
            shot.clock.setWallMs(listLocalMs(4, 16, 0));
            ListPhone a;
            const qint64 now = shot.clock.nowMs();
            const QString k = QString::fromUtf8(kind);
            QList<quorvel::Person> people;
            qint64 thread = 0;
            // Stays empty unless the kind needs it; the page then gets a null for its groups.
            std::unique_ptr<quorvel::Groups> groups;
            if (k == u"person") {
                thread = a.textIn(QStringLiteral("@ann-with-a-rather-long-username"), QStringLiteral("hi"), now - 60000);
                people = {{QStringLiteral("@ann-with-a-rather-long-username"),
                           QStringLiteral("Annabel Featherstonehaugh-Montgomery"), {}, {}}};
            } else {
                // The text comes from the first of the three numbers. The page is told who the
                // others are by the list passed to it.
                thread = a.textIn(QStringLiteral("+15550101"), QStringLiteral("hi"), now - 60000);
                people = {{QStringLiteral("+15550101"), QStringLiteral("Ann Lee"), {}, {}},
                          {QStringLiteral("+15550102"), QStringLiteral("Bo Park"), {}, {}},
                          {QStringLiteral("+15550103"), std::nullopt, {}, {}}};
                if (k == u"left-group") {
                    // Holds one group for the same thread as the text, which is how the page
                    // connects the two. It is set before the service starts and reads its groups.
                    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
                    port->groups = {quorvel::testing::heldGroup(thread, QStringLiteral("Weekend climbers"),
                                                                {QStringLiteral("Ann Lee"), QString()}, false, true)};
                    groups = std::make_unique<quorvel::Groups>(port);
                    // The page asks for the group when it opens, so the service is up before that.
                    testing::waitFor(groups->start());
                }
            }
            ListWindow w(shot, a);
            w.window->resize(760, 900);
            w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            // The page's own needs, all borrowed. They are declared in this pass and outlive the
            // page, which goes with the window at its end.
            quorvel::chat_settings::ChatSettingsDeps deps;
            deps.phone = a.phone.get();
            deps.groups = groups.get();
            deps.settings = &shot.state;
            auto *page = new quorvel::chat_settings::ChatSettingsScreen(deps, thread, people);
            // Pushed from the list's place in the window, so the page is shown through the
            // client's own navigation.
            quorvel::kit::common::push(w.screen, page);
            // The page loads its conversation by itself; until then it has nothing to draw.
            ASSERT_TRUE(w.until([&] { return page->conversation().has_value(); }));
            settleList(shot.clock, 40);
            // Nothing on the page is wider than the page.
            auto *scroll = page->findChild<QScrollArea *>();
            ASSERT_TRUE(scroll && scroll->widget());
            // The scroll area's contents must not be wider than what can be seen of them, or part
            // of each row would lie off the side.
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << kind << " " << look.name;
            std::string name = std::string("chat-settings-") + kind + "-" + look.name;
            if (k == u"person") {
                // Saved here without closing, because the same window is used for the next
                // picture.
                shot.save(w.window, QString::fromStdString(name));
                // "Export conversation": the format sheet over the page.
                page->exportRow();
                // The export row was just pressed by its function. The sheet shows up as a new
                // page on the navigator, so the wait is for the top page to be another one.
                auto *nav = stelvane::view::Navigator::rootOf(page);
                ASSERT_TRUE(w.until([&] { return nav && nav->current() && nav->current()->page() != page; }));
                settleList(shot.clock, 40);
                // The closing save below is then of the sheet. For the other two kinds the name is
                // unchanged and the page itself is saved there.
                name = std::string("chat-export-") + look.name;
            }
            QWidget *window = w.window;
            w.window = nullptr;
            shot.saveAndClose(window, name.c_str());
        }
    }
}

// A friend's chat settings in a 330 px column: a long name and a username
// without a break keep to the column at 150 % text, the whole of them in the
// row's tooltip and spoken name.
TEST(ConversationListGallery, ChatSettingsLongNameInANarrowColumn) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {
        {"light-150-2x", "light", 150, false},
        {"dark-150-2x", "dark", 150, false},
        {"light-150-rtl-2x", "light", 150, true},
        {"light-2x", "light", 100, false},
    };
    // The username has no spaces, so nothing in it offers a place to break a line.
    const QString address = QStringLiteral("@maximiliana_featherstonehaugh_montgomery");
    const QString name = QStringLiteral("Maximiliana Featherstonehaugh-Montgomery-Ashby");
    for (const Look &look : looks) {
        ClientShot shot({look.theme, 2, look.text, {330, 900}});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        const qint64 thread = a.textIn(address, QStringLiteral("hi"), shot.clock.nowMs() - 60000);
        ListWindow w(shot, a);
        w.window->resize(330, 900);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        quorvel::chat_settings::ChatSettingsDeps deps;
        deps.phone = a.phone.get();
        deps.settings = &shot.state;
        // The only person in the chat, with both the address and the name, so the page has two
        // long texts to place in one row.
        auto *page = new quorvel::chat_settings::ChatSettingsScreen(deps, thread, {{address, name, {}, {}}});
        quorvel::kit::common::push(w.screen, page);
        ASSERT_TRUE(w.until([&] { return page->conversation().has_value(); }));
        settleList(shot.clock, 40);
        auto *scroll = page->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll && scroll->widget());
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << look.name;
        // Every label of the person's row and of the background's row stays
        // inside its row, and the person's row names the whole of them.
        auto *people = page->findChild<QWidget *>(QStringLiteral("section-people"));
        ASSERT_TRUE(people);
        // The first row in the people's section, which is the friend's.
        auto *row = people->findChild<quorvel::kit::SettingRow *>();
        ASSERT_TRUE(row);
        auto *background = page->findChild<QWidget *>(QStringLiteral("chat-background"));
        ASSERT_TRUE(background);
        // Both rows get the same checks. One is cast to the plain widget type because the list
        // needs a single type.
        for (QWidget *each : {static_cast<QWidget *>(row), background})
            for (QLabel *label : each->findChildren<QLabel *>()) {
                // A label that is hidden or empty has no size worth checking.
                if (!label->isVisibleTo(each) || label->text().isEmpty())
                    continue;
                // The label's rectangle in its row's coordinates. It may sit several widgets deep,
                // so its own geometry wouldn't do.
                const QRect in(label->mapTo(each, QPoint(0, 0)), label->size());
                EXPECT_TRUE(each->rect().contains(in)) << look.name << " " << label->text().toStdString();
                // A line is never cut across; a word that wraps fits its label.
                const QFontMetrics fm(label->font());
                // At least one full line has to fit in height; less would cut the letters across.
                EXPECT_GE(label->contentsRect().height(), fm.height()) << look.name << " " << label->text().toStdString();
                if (label->wordWrap()) {
                    // Wrapping breaks between words, so a single word wider than the label would
                    // be cut. Each word is measured by itself.
                    for (const QString &word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        EXPECT_LE(fm.horizontalAdvance(word), label->contentsRect().width())
                            << look.name << " " << word.toStdString();
                }
            }
        // What can be shortened on screen is given in full elsewhere: the name is spoken whole,
        // and the tooltip holds both name and address.
        EXPECT_EQ(row->pressable()->semanticLabel(), name) << look.name;
        EXPECT_TRUE(row->toolTip().contains(name)) << look.name;
        EXPECT_TRUE(row->toolTip().contains(address)) << look.name;
        QWidget *window = w.window;
        w.window = nullptr;
        shot.saveAndClose(window, (std::string("chat-settings-narrow-") + look.name).c_str());
    }
}

// Activity cards as a profile shows them: a song playing, a song without a
// length, a game.
TEST(ConversationListGallery, ActivityCards) {
    for (const char *theme : {"light", "dark"}) {
        ClientShot shot({theme, 2, 100, {760, 420}});
        ListPhone a;
        ListWindow w(shot, a);
        w.window->resize(760, 420);
        // A fixed time, given to the cards as their clock as well. The time that has passed is
        // then the same in every picture.
        const qint64 now = 1'800'000'000'000;
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(16, 16, 16, 16);
        using quorvel::GameActivity;
        // Three cases. A song 65 s into its 200 s can show how far it has come; one without a
        // length can show only the time passed; a game has run for 61 minutes, just over the hour.
        const GameActivity acts[] = {
            {QStringLiteral("A song with a rather long title that will not fit on one line at all"), now - 65000, true,
             QStringLiteral("The Long Names Orchestra and Friends"), 200000},
            {QStringLiteral("Radio"), now - 65000, true, QString(), 0},
            {QStringLiteral("Chess"), now - 61 * 60000, false, QString(), 0},
        };
        for (const GameActivity &act : acts)
            col->addWidget(new quorvel::conversation_list::ActivityCard(act, [now] { return now; }));
        // Takes up the height that is left, so the cards keep their own size at the top.
        col->addStretch(1);
        // The page is handed to the client's navigation and goes with the window.
        quorvel::kit::common::push(w.screen, page);
        settleList(shot.clock, 40);
        QWidget *window = w.window;
        w.window = nullptr;
        shot.saveAndClose(window, (std::string("activity-cards-") + theme + "-2x").c_str());
    }
}

// Pulled past its top by more than 60 pixels and let go, the list loads
// again once; a shorter pull does nothing.
TEST(ConversationListScreen, APullPastSixtyPixelsRefreshesOnce) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ListPhone a;
    a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), shot.clock.nowMs() - 60000);
    ListWindow w(shot, a);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; }));
    // Wheel events are sent where a real one would arrive, at the list's viewport.
    QWidget *port = w.screen->list()->viewport();
    // One scroll towards the top of a list that is already there. The pixel distance is the pull;
    // the angle is set along with it at eight units a pixel. The event has no phase, so nothing
    // announces the end and a pause has to do it.
    auto pullBy = [&](int px) {
        const QPointF at(40, 40);
        QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(0, px), QPoint(0, px * 8), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &wheel);
        settleList(shot.clock, 30); // the pause that ends the pull
    };
    const int loads = w.screen->loads();
    // Ten short of the limit.
    pullBy(50);
    EXPECT_EQ(w.screen->loads(), loads);
    // One past it. The first pull was let go in between, so its 50 pixels don't count towards this
    // one.
    pullBy(61);
    EXPECT_EQ(w.screen->loads(), loads + 1);
    settleList(shot.clock, 30);
    // More time passes and no second load follows, so one pull asks once.
    EXPECT_EQ(w.screen->loads(), loads + 1);
}

// The shell's count is the main list's unread texts, snoozed ones too; the
// conversation open in the shell reads as read in its row before the phone
// says so.
TEST(ConversationListScreen, TheShellCountsEveryUnreadTextAndTheOpenOneReadsAsRead) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    // Needed for the snooze further down to be kept in the settings the window uses.
    a.snoozed.attach(shot.state);
    const qint64 now = shot.clock.nowMs();
    const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("one"), now - 60000);
    const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("two"), now - 50000);
    ListWindow w(shot, a);
    const QString annKey = QStringLiteral("t:%1").arg(ann);
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 2 && w.host.shell()->unread() == 2; }));
    // Snoozed for an hour, straight through the service. Bob's row goes from the list while his
    // text stays unread.
    a.snoozed.snooze(quorvel::Snoozed::text(bob), QDateTime::fromMSecsSinceEpoch(now + 3600000), QStringLiteral("bob"));
    ASSERT_TRUE(w.until([&] { return w.keys() == QStringList{annKey}; }));
    // Still two: the shell's number is about what is unread, not about what is listed.
    EXPECT_EQ(w.host.shell()->unread(), 2);

    ASSERT_NE(w.row(annKey), nullptr);
    EXPECT_TRUE(w.row(annKey)->props().unread);
    QTest::mouseClick(w.row(annKey), Qt::LeftButton, {}, QPoint(40, 20));
    settleList(shot.clock);
    ASSERT_EQ(w.host.shell()->place().thread.value_or(-1), ann);
    // The test never marks the text read on the phone. Opening the chat has to be enough for its
    // row to lose the mark.
    ASSERT_TRUE(w.until([&] { return w.row(annKey) && !w.row(annKey)->props().unread; }));
}

// The first non-empty text of each row, from top to bottom. That is the row's name, without any
// smaller line under it. No sheet gives an empty list.
QStringList sheetLabels(quorvel::kit::ChoiceSheet *s) {
    QStringList out;
    if (!s)
        return out;
    for (auto *r : s->rows())
        for (auto *l : r->parentWidget()->findChildren<QLabel *>())
            if (!l->text().isEmpty()) {
                out << l->text();
                break;
            }
    return out;
}

// A plug-in's section that dresses its conversations: a code as a big
// line, a note with an action, a copy button, and a tap that copies.
struct CodesSorter {
    // The plug-in whose functions point back to this object through their captured address. The
    // sorter must therefore stay where it is, and outlive the window and the registry.
    std::shared_ptr<quorvel::plugin_tests::MadePlugin> plugin =
        std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("codesorter"));
    // Every action adds its label here and does nothing else, so a test can tell which one a press
    // ran, and in what order.
    QStringList ran; // the actions run, by label
    CodesSorter() {
        quorvel::ListSection codes;
        codes.key = QStringLiteral("bankcodes");
        codes.label = QStringLiteral("Bank codes");
        codes.icon = QStringLiteral("key-round");
        codes.leavesMain = true;
        // Claims any text with "code" in it, so the chat leaves the main tab for this section's.
        codes.takes = [](const quorvel::MessageFacts &f, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
            return f.text.contains(QStringLiteral("code"));
        };
        // Gives the look of one row from its message. It is asked for the section's own tab.
        codes.row = [this](const quorvel::MessageFacts &f, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
            // Makes an action that records its own label. The label is copied into the function,
            // as the action it came from is a local.
            auto action = [this](const char *label, const char *icon) {
                quorvel::PluginAction a;
                a.label = QString::fromUtf8(label);
                a.icon = QString::fromUtf8(icon);
                a.run = [this, name = a.label](quorvel::PluginHost *) -> QCoro::Task<void> {
                    ran << name;
                    co_return;
                };
                return a;
            };
            quorvel::RowLook l;
            // The last six characters of the text. In "Your code is 123456" that is the code, so
            // the tests' texts end with theirs.
            l.value = f.text.right(6);
            l.caption = QStringLiteral("Expires in 10 minutes");
            // The small link in the row, beside the button at its end and the tap on the row as a
            // whole; the last two do the same thing.
            l.word = action("Not a code", "x");
            l.end = action("Copy", "copy");
            l.tap = action("Copy", "copy");
            return std::optional<quorvel::RowLook>(l);
        };
        plugin->sectionList << codes;
        // Adds an entry to the menu of every conversation, apart from the row's own actions.
        plugin->fills << quorvel::SlotFill::fill(
            QStringLiteral("list.conversation.menu"), [this](const quorvel::ConversationPlace &, const quorvel::PluginPrefs &) {
                quorvel::PluginAction a;
                a.label = QStringLiteral("Forget this code");
                a.icon = QStringLiteral("trash");
                a.run = [this](quorvel::PluginHost *) -> QCoro::Task<void> {
                    ran << QStringLiteral("Forget this code");
                    co_return;
                };
                return QList<quorvel::PluginAction>{a};
            });
    }
};

// On its section's tab a plug-in dresses its conversations: a tap runs its
// main action, the row's menu opens the conversation and holds the
// plug-in's choices; the main tab shows none of it.
TEST(ConversationListScreen, APluginDressesItsRowsOnItsOwnTab) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    const qint64 bank = a.textIn(QStringLiteral("@bank"), QStringLiteral("Your code is 123456"), now - 60000);
    a.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), now - 50000);
    CodesSorter sorter;
    quorvel::PluginRegistry registry({sorter.plugin});
    ClientServices services = a.services();
    services.plugins = &registry;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    const QString bankKey = QStringLiteral("t:%1").arg(bank);
    // The bank's text is on its section's tab, so Ann's alone is left.
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 1; }));
    EXPECT_EQ(w.screen->usagePage(), QStringLiteral("home"));
    w.screen->setTab(QStringLiteral("bankcodes"));
    settleList(shot.clock);
    ASSERT_EQ(w.keys(), QStringList{bankKey});
    // The name used for counting says that a plug-in's section is open and not which one.
    EXPECT_EQ(w.screen->usagePage(), QStringLiteral("home/section"));
    // A dressed row is another kind of widget with another name, so row() wouldn't find it.
    auto *row = w.window->findChild<quorvel::conversation_list::PluginRowView *>(QStringLiteral("plugin-row-") + bankKey);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->props().bigText, QStringLiteral("123456"));
    // Read out as the sender, the big line and then what a tap does.
    EXPECT_EQ(row->accessibleName().toStdString(), "@bank, 123456. Copy");
    // Near the row's start and top, away from the link and the button, so it counts as a tap on
    // the row.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 12));
    settleList(shot.clock);
    EXPECT_EQ(sorter.ran, QStringList{"Copy"});
    EXPECT_FALSE(w.host.shell()->place().thread.has_value()) << "the tap copies, it does not open";
    // The link is drawn within the row, so it is hit by clicking the middle of the area the row
    // gives for it.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->linkRect().center().toPoint());
    settleList(shot.clock);
    // The first entry is from the tap before. Only "Not a code" was added, so the link didn't also
    // run the row's own action.
    EXPECT_EQ(sorter.ran, (QStringList{"Copy", "Not a code"}));

    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(row, &menu);
    settleList(shot.clock);
    const QStringList labels = sheetLabels(w.sheet());
    ASSERT_GE(labels.size(), 3) << labels.join(u',').toStdString();
    // Opening comes first in this menu, because a tap on the row no longer does that.
    EXPECT_EQ(labels.mid(0, 2), (QStringList{"Open conversation", "Select"}));
    EXPECT_TRUE(labels.contains(QStringLiteral("Forget this code"))) << labels.join(u',').toStdString();
    ASSERT_TRUE(w.choose(QStringLiteral("Open conversation")));
    EXPECT_EQ(w.host.shell()->place().thread.value_or(-1), bank);

    // A conversation the section no longer claims: its tab gives way.
    testing::waitFor(a.phone->archive(bank, true));
    // Tells the list that something changed, with no particular thread. It loads again and finds
    // the section empty.
    Q_EMIT a.phone->changes(-1);
    // The tab has no chats left, so the list goes back to the main one instead of showing an empty
    // tab.
    ASSERT_TRUE(w.until([&] { return !w.screen->tab().has_value(); }));
}

// A plug-in that gives its rows a brand's face with a mark: the row's face
// draws the mark (in its share of the face), not the name's letter.
TEST(ConversationListScreen, APluginRowsBrandFaceDrawsItsMark) {
    // A shot's settings together with the direction and the name used for the file.
    struct Look {
        client_gallery::ClientShotLook look;
        bool rtl;
        const char *name;
    };
    const Look looks[] = {{{"light", 1, 100, {760, 520}}, false, "light"},
                          {{"dark", 2, 100, {760, 520}}, false, "dark-2x"},
                          {{"light", 1, 150, {760, 520}}, true, "light-150-rtl"}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        ClientShot shot(look.look);
        shot.clock.setWallMs(listLocalMs(4, 15, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        const qint64 bank = a.textIn(QStringLiteral("@bank"), QStringLiteral("Your code is 123456"), now - 60000);
        auto plugin = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("brandfaces"));
        quorvel::ListSection codes;
        codes.key = QStringLiteral("bankfaces");
        codes.label = QStringLiteral("Banks");
        codes.icon = QStringLiteral("key-round");
        codes.leavesMain = true;
        codes.takes = [](const quorvel::MessageFacts &f, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
            return f.text.contains(QStringLiteral("code"));
        };
        // The message isn't looked at: each chat in this section gets the same face and caption.
        codes.row = [](const quorvel::MessageFacts &, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
            quorvel::RowLook l;
            l.caption = QStringLiteral("From your bank");
            // A square mark, 16 by 16 in the 24 box.
            l.face = quorvel::RowFace{QStringLiteral("42 Bank"), 0x0a6fe0, {}, QStringLiteral("M4 4h16v16H4z")};
            return std::optional<quorvel::RowLook>(l);
        };
        plugin->sectionList << codes;
        quorvel::PluginRegistry registry({plugin});
        ClientServices services = a.services();
        services.plugins = &registry;
        ListWindow w(shot, services);
        ASSERT_NE(w.screen, nullptr);
        if (look.rtl)
            w.window->setLayoutDirection(Qt::RightToLeft);
        const QString bankKey = QStringLiteral("t:%1").arg(bank);
        // The faces are part of how the section dresses its rows, so they are looked for on its
        // tab.
        w.screen->setTab(QStringLiteral("bankfaces"));
        settleList(shot.clock);
        ASSERT_EQ(w.keys(), QStringList{bankKey});
        auto *row =
            w.window->findChild<quorvel::conversation_list::PluginRowView *>(QStringLiteral("plugin-row-") + bankKey);
        ASSERT_NE(row, nullptr);
        auto *face = row->findChild<quorvel::kit::BrandFace *>();
        ASSERT_NE(face, nullptr) << "no brand face on the row";
        // The side is set only when a mark is drawn. Without it the face would have fallen back on
        // the letter.
        ASSERT_TRUE(face->markSide().has_value()) << "the face draws the letter, not the mark";
        // The mark takes 56 % of the face, allowing about half a pixel for rounding. On a 50 px
        // face that would be 28 px.
        EXPECT_NEAR(*face->markSide(), 0.56 * face->width(), 0.56);
        // The mark is a bare shape, so the face is read out by the brand's name.
        EXPECT_EQ(face->accessibleName(), QStringLiteral("42 Bank"));
        // Right to left the list stands at the window's far side: all of it.
        shot.save(w.window, QStringLiteral("conversation-list-plugin-brand-mark-") + QString::fromUtf8(look.name),
                  look.rtl ? w.window->size() : look.look.size);
    }
}

// Typing a search from an empty field counts one "searched"; more typing
// counts none until the field is emptied again.
TEST(ConversationListScreen, ASearchBegunIsCountedOnce) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    ListPhone a;
    // Keeps the events in a queue the test can read. It is declared before the window that reports
    // to it.
    quorvel::QuietAnalytics counted;
    ClientServices services = a.services();
    services.analytics = &counted;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // Counts the queued events that are searches in the list of conversations. Each is kept as
    // JSON text, so the two fields are looked for as they are written there.
    auto searched = [&] {
        int n = 0;
        for (const QByteArray &r : counted.queue())
            n += r.contains("\"event\":\"searched\"") && r.contains("\"where\":\"conversations\"") ? 1 : 0;
        return n;
    };
    // Opening the window may have queued events already, so the difference is what counts.
    const int before = searched();
    // "a" begins the first search, and "an" and "ann" go on with it. The empty text ends it. The
    // blanks and "b" after that add one more between them, which makes two.
    for (const char *typed : {"a", "an", "ann", "", "  ", "b"})
        w.screen->setQuery(QString::fromUtf8(typed));
    EXPECT_EQ(searched() - before, 2);
}

// An outside network's chats through the client's inbox.
struct ListInboxNet : quorvel::inbox_testing::FakeNetwork {
    ListInboxNet() : FakeNetwork(QStringLiteral("chatter"), QStringLiteral("Chatter")) {
        // Signed in from the start, so its chats are listed without any sign-in.
        shownState = quorvel::InboxState::ready;
    }
    // Makes the menu of a single person's chat offer "Block".
    bool canBlock() const override { return true; }
};

// An inbox with one made-up network and two chats: Kim's, read, and a group called Crew with two
// unread messages. It is built on the app's settings, where the network keeps its own lists of
// pinned and archived chats.
struct ListInbox {
    // Points into the inbox, which owns the network. Tests use it to change the chats or read what
    // was asked for, as long as the inbox lives.
    ListInboxNet *net = nullptr;
    std::unique_ptr<quorvel::Inbox> inbox;
    ListInbox(quorvel::AppState &state, qint64 now) {
        auto n = std::make_unique<ListInboxNet>();
        // Taken before the network is moved into the inbox below, after which the unique pointer
        // is empty.
        net = n.get();
        // The age is subtracted from now, so Kim's chat, 10 s old, is newer than the crew's at 20
        // s.
        auto chat = [now](const char *id, const char *title, int unread, bool group, qint64 ago) {
            quorvel::InboxChat c = quorvel::inbox_testing::chatOf("chatter", id, title);
            c.unread = unread;
            c.group = group;
            c.last = QStringLiteral("hello");
            c.at = QDateTime::fromMSecsSinceEpoch(now - ago, Qt::UTC);
            return c;
        };
        net->chatList = {chat("kim", "Kim", 0, false, 10000), chat("crew", "Crew", 2, true, 20000)};
        quorvel::Inbox::Deps deps;
        deps.appState = &state;
        deps.networks.push_back(std::move(n));
        inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
        // The network needs the settings for its local lists; it is reached through the kept
        // pointer because the inbox has it now.
        net->useState(&state);
    }
};

// An outside network that signs in on its own and stays signing in.
struct StartingNet : quorvel::inbox_testing::FakeNetwork {
    StartingNet() : FakeNetwork(QStringLiteral("chatter"), QStringLiteral("Chatter")) {
        // Stays in this state for good, which is what gives the list its loading row.
        shownState = quorvel::InboxState::signingIn;
    }
    // Takes the settings and finishes without signing in. The state isn't touched, so the network
    // goes on saying that it is signing in.
    QCoro::Task<void> start(quorvel::AppState *appState) override {
        useState(appState);
        co_return;
    }
};

// Both notices, the lead section, 10 rows, 2 hidden by the filter, the
// archived row and the loading row of a network signing in: the lead
// section stands over the list, whose items are the notices, the rows (the
// first at index 2), the hidden, archived and loading rows, and whose end
// padding is the bottom spacer; 17 in all, the first row the fourth.
TEST(ConversationListScreen, NoticesRowsAndTailsTakeTheirPlacesInTheList) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    shot.state.set(QStringLiteral("words_later"), QStringLiteral("on"));
    shot.state.set(QStringLiteral("history_partial"), QStringLiteral("on"));
    // Hides the sales from the start, so the hidden row is there in the first list.
    shot.state.set(QStringLiteral("filter_promo"), QStringLiteral("off"));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // A second apart, the tenth text being the newest. All of them are newer than the two sales
    // and the archived one.
    for (int i = 0; i < 10; ++i)
        a.textIn(QStringLiteral("@p%1").arg(i), QStringLiteral("hello %1").arg(i), now - 100000 + i * 1000);
    a.textIn(QStringLiteral("@shop1"), QStringLiteral("Big sale today"), now - 200000);
    a.textIn(QStringLiteral("@shop2"), QStringLiteral("Another sale"), now - 190000);
    testing::waitFor(a.phone->archive(a.textIn(QStringLiteral("@old"), QStringLiteral("bye"), now - 300000), true));
    ListSorter sorter;
    // Made on its own and moved into the inbox. The test needs no pointer to it, as it does
    // nothing but keep signing in.
    auto net = std::make_unique<StartingNet>();
    quorvel::Inbox::Deps deps;
    deps.appState = &shot.state;
    deps.networks.push_back(std::move(net));
    quorvel::Inbox inbox(std::move(deps));
    ClientServices services = a.services();
    services.plugins = sorter.registry.get();
    services.inbox = &inbox;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    const auto &o = w.screen->list()->options();
    // Two notices, ten rows, the hidden row, the archived row and the loading row make 15 items.
    // The other two of the 17 places aren't items: the section above the list and the room at its
    // end.
    ASSERT_TRUE(w.until([&] { return w.keys().size() == 10 && w.screen->list()->options().count == 15; }))
        << w.keys().size() << " rows, " << o.count << " items";
    const QStringList heads{"words-notice", "history-part-notice", QStringLiteral("conversation-row-") + w.keys()[0]};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o.keyOf(i), heads[i]) << i;
    // Two notices first, so row n is item n + 2 and the last of the ten is item 11.
    EXPECT_EQ(o.keyOf(11), QStringLiteral("conversation-row-") + w.keys()[9]);
    EXPECT_EQ(o.keyOf(12), "hidden-row");
    EXPECT_EQ(o.keyOf(13), "archived-row");
    EXPECT_EQ(o.keyOf(14), "loading-row");
    // The room at the end is the list's padding, so it can be asked from the options without
    // scrolling there.
    EXPECT_GT(o.padding.bottom, 0) << "the bottom spacer";
    // The lead section (the tab row) stands over the list.
    ASSERT_TRUE(w.screen->tabsRow() && w.screen->tabsRow()->isVisibleTo(w.window));
    EXPECT_LT(w.screen->tabsRow()->mapTo(w.screen, QPoint(0, 0)).y(), w.screen->list()->mapTo(w.screen, QPoint(0, 0)).y());
    // While searching nothing signs in for the list.
    w.screen->setQuery(QStringLiteral("hello"));
    settleList(shot.clock);
    const auto &searched = w.screen->list()->options();
    // The last item of the list while searching; the loading row would stand there if it were
    // still shown.
    EXPECT_FALSE(searched.keyOf(searched.count - 1).startsWith(QStringLiteral("loading-row")));
}

// An outside chat's menu offers what fits the chat; its row slides to
// archive and to pin on its network, and the shell counts its unread.
TEST(ConversationListScreen, AnOutsideChatsMenuAndSwipeActOnItsNetwork) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    ListInbox in(shot.state, shot.clock.nowMs());
    ClientServices services = a.services();
    services.inbox = in.inbox.get();
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // An outside chat's key names its network first, so two networks may use the same id.
    const QString kim = QStringLiteral("n:chatter:kim"), crew = QStringLiteral("n:chatter:crew");
    ASSERT_TRUE(w.until([&] { return w.keys().contains(kim) && w.keys().contains(crew); }))
        << w.keys().join(u' ').toStdString();
    // One chat is unread. The crew's two unread messages count once.
    EXPECT_EQ(w.host.shell()->unread(), 1);

    // Opens an outside row's menu, reads its entries and closes it again, so that it can be called
    // for one chat after another. A missing row fails and gives an empty list.
    auto menuOf = [&](const QString &network, const QString &id) {
        QWidget *row = w.window->findChild<QWidget *>(QStringLiteral("inbox-") + network + u'-' + id);
        EXPECT_NE(row, nullptr);
        if (!row)
            return QStringList();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(row, &e);
        settleList(shot.clock);
        const QStringList labels = sheetLabels(w.sheet());
        stelvane::view::Navigator::rootOf(w.screen)->pop();
        settleList(shot.clock);
        return labels;
    };
    const QStringList one = menuOf(QStringLiteral("chatter"), QStringLiteral("kim"));
    // Kim's chat has nothing unread, so there is no entry for reading it, and a single person can
    // be blocked.
    EXPECT_EQ(one, (QStringList{"Open", "Pin", "Archive", "Block", "Delete"})) << one.join(u',').toStdString();
    const QStringList group = menuOf(QStringLiteral("chatter"), QStringLiteral("crew"));
    // The group has unread messages, and it offers its details where a person's chat has "Block".
    EXPECT_EQ(group, (QStringList{"Open", "Mark as read", "Pin", "Archive", "Group details", "Delete"}))
        << group.join(u',').toStdString();

    // Outside rows have their swipe named by network and id; the parent of a row's widget isn't
    // needed.
    auto swipeOf = [&](const QString &id) {
        return w.window->findChild<quorvel::conversation::SwipeActions *>(QStringLiteral("swipe-inbox-chatter-") + id);
    };
    auto slide = [&](const QString &id, double by) {
        auto *swipe = swipeOf(id);
        ASSERT_NE(swipe, nullptr) << id.toStdString();
        swipe->dragStart();
        swipe->dragBy(by);
        swipe->dragEnd();
        settleList(shot.clock, 30);
    };
    slide(QStringLiteral("crew"), 120);
    // The pin is written to the network's own list in the settings, so the network is asked for it
    // and not the phone.
    EXPECT_TRUE(w.until([&] { return in.net->localList(QStringLiteral("pinned")).contains(QStringLiteral("crew")); }));
    slide(QStringLiteral("kim"), -100);
    // Kim's chat leaves the main list once it is archived, although the network itself still has
    // it.
    ASSERT_TRUE(w.until([&] { return !w.keys().contains(kim); })) << w.keys().join(u' ').toStdString();
    EXPECT_TRUE(in.net->localList(QStringLiteral("archived")).contains(QStringLiteral("kim")));
    // The archived row counts outside chats too; no text has been archived in this test.
    EXPECT_TRUE(w.until([&] { return w.archivedCount() == QStringLiteral(" (1)"); })) << w.archivedCount().toStdString();

    // The network's own tab is named for usage counts until it signs out.
    EXPECT_EQ(w.screen->usagePage(), QStringLiteral("home"));
    // A network's tab is named by "*inbox-" and the network's id. The star sets it apart from the
    // tabs of plug-ins, which go by their section's key.
    w.screen->setTab(QStringLiteral("*inbox-chatter"));
    EXPECT_EQ(w.screen->usagePage(), QStringLiteral("home/chatter"));
    // Signs the network out under the open tab. The state is set first and then announced, so
    // whoever listens reads the new one.
    in.net->shownState = quorvel::InboxState::signedOut;
    in.net->notifyListeners();
    // The tab has lost its network, so the list falls back to the main tab, and with it the name
    // used for counting.
    ASSERT_TRUE(w.until([&] { return !w.screen->tab().has_value(); }));
    EXPECT_EQ(w.screen->usagePage(), QStringLiteral("home"));
}

// A plug-in with a section of its own, claiming texts that hold a word.
std::shared_ptr<quorvel::plugin_tests::MadePlugin> sectionPlugin(const char *id, const char *word) {
    // One name serves as the plug-in's id, the section's key and its label. The tab is therefore
    // opened by the same name.
    auto plugin = std::make_shared<quorvel::plugin_tests::MadePlugin>(QString::fromUtf8(id));
    quorvel::ListSection section = wordSection(id, id, "key-round", word);
    // The section's chats leave the main tab, as the codes and spam tabs need.
    section.leavesMain = true;
    plugin->sectionList << section;
    return plugin;
}

// Outside chats for the codes and spam tabs: a service's sign-in code, one
// the network warns of, a plain one; and a second network with none.
struct CodesInbox {
    // Both point to networks owned by the inbox and are taken before those are moved into it.
    ListInboxNet *net = nullptr;
    quorvel::inbox_testing::FakeNetwork *quiet = nullptr;
    std::unique_ptr<quorvel::Inbox> inbox;
    CodesInbox(quorvel::AppState &state, qint64 now) {
        auto n = std::make_unique<ListInboxNet>();
        net = n.get();
        // Every chat made here has one unread message; they differ in their words and in what is
        // set on them afterwards.
        auto chat = [now](const char *id, const char *title, const char *last, qint64 ago) {
            quorvel::InboxChat c = quorvel::inbox_testing::chatOf("chatter", id, title);
            c.last = QString::fromUtf8(last);
            c.unread = 1;
            c.at = QDateTime::fromMSecsSinceEpoch(now - ago, Qt::UTC);
            return c;
        };
        // The code is written with a space in its middle. Together with the official mark on the
        // next line it is what sends this chat to the codes tab.
        quorvel::InboxChat service = chat("service", "Chatter", "Your login code is 482 913. Don't share it.", 5000);
        service.official = true;
        quorvel::InboxChat prize = chat("prize", "Lucky Draw", "You won! Send a fee to claim your prize", 6000);
        // The network's own warning. It is all that marks this chat as spam, as no section's word
        // is in its text.
        prize.warning = QStringLiteral("Looks like a scam: a prize that costs a fee");
        net->chatList = {service, prize, chat("kim", "Kim", "hello", 7000)};
        auto q = std::make_unique<quorvel::inbox_testing::FakeNetwork>(QStringLiteral("quiet"), QStringLiteral("Quiet"));
        // Signed in but without chats, so its tab exists and is empty.
        q->shownState = quorvel::InboxState::ready;
        quiet = q.get();
        quorvel::Inbox::Deps deps;
        deps.appState = &state;
        deps.networks.push_back(std::move(n));
        deps.networks.push_back(std::move(q));
        inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
        // Each network gets the settings once the inbox has been made, through the kept pointers.
        net->useState(&state);
        quiet->useState(&state);
    }
};

// With the codes and spam plug-ins on, a service's sign-in code waits on
// the codes tab, where a tap copies it and reads the chat; a flagged chat
// waits on the spam tab until "Not spam" moves it back. A network with no
// chats says so on its own tab.
TEST(ConversationListScreen, CodesAndFlaggedOutsideChatsWaitOnTheirTabs) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {{"light-2x", "light", 100, false}, {"dark-rtl-2x", "dark", 100, true},
                          {"light-150-2x", "light", 150, false}};
    for (const Look &look : looks) {
        ClientShot shot({look.theme, 2, look.text, {760, 640}});
        shot.clock.setWallMs(listLocalMs(4, 15, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        // The texts give the two sections something of their own on their tabs, besides the
        // outside chats.
        a.textIn(QStringLiteral("@bank"), QStringLiteral("Your code is 123456"), now - 60000);
        a.textIn(QStringLiteral("@lotto"), QStringLiteral("Lottery draw tonight"), now - 61000);
        // The spam section claims a word the flagged chat does not hold: it
        // stands on the tab for its scam sign alone.
        quorvel::PluginRegistry registry({sectionPlugin("codes", "code"), sectionPlugin("spam", "Lottery")});
        CodesInbox in(shot.state, now);
        ClientServices services = a.services();
        services.plugins = &registry;
        services.inbox = in.inbox.get();
        ListWindow w(shot, services);
        ASSERT_NE(w.screen, nullptr);
        w.window->resize(760, 640);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto render = [&](const std::string &name) {
            settleList(shot.clock, 30);
            shot.save(w.window,
                      QStringLiteral("conversation-list-") + QString::fromUtf8(look.name) + QStringLiteral("-") +
                          QString::fromStdString(name),
                      QSize(760, 640));
        };
        const QString service = QStringLiteral("n:chatter:service"), prize = QStringLiteral("n:chatter:prize"),
                      kim = QStringLiteral("n:chatter:kim");
        // Waits for the plain chat, which belongs on the main tab. Once it is listed, the absence
        // of the other two means that they were sorted away and not that they hadn't come yet.
        ASSERT_TRUE(w.until([&] { return w.keys().contains(kim); })) << w.keys().join(u' ').toStdString();
        EXPECT_FALSE(w.keys().contains(service)) << "a code waits on its tab";
        EXPECT_FALSE(w.keys().contains(prize)) << "a flagged chat waits on its tab";

        w.screen->setTab(QStringLiteral("codes"));
        settleList(shot.clock);
        ASSERT_TRUE(w.keys().contains(service)) << w.keys().join(u' ').toStdString();
        EXPECT_FALSE(w.keys().contains(kim));
        auto *code = w.window->findChild<quorvel::conversation_list::PluginRowView *>(QStringLiteral("plugin-row-") + service);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->props().title, QStringLiteral("Chatter"));
        // "482 913" in the message becomes one number, the form a sign-in field takes.
        EXPECT_EQ(code->props().bigText, QStringLiteral("482913"));
        render("outside-codes");
        QTest::mouseClick(code, Qt::LeftButton, {}, QPoint(60, 12));
        settleList(shot.clock);
        // The tap puts the joined number on the clipboard.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("482913"));
        // The network keeps a record of what it was asked; reading the chat has to reach it and
        // not just clear the row.
        EXPECT_TRUE(in.net->asked.contains(QStringLiteral("markRead service"))) << in.net->asked.join(u',').toStdString();
        EXPECT_FALSE(w.host.shell()->showing().has_value()) << "a tap copies, it does not open";

        w.screen->setTab(QStringLiteral("spam"));
        settleList(shot.clock);
        ASSERT_TRUE(w.keys().contains(prize)) << w.keys().join(u' ').toStdString();
        auto *flagged = w.window->findChild<quorvel::conversation_list::PluginRowView *>(QStringLiteral("plugin-row-") + prize);
        ASSERT_NE(flagged, nullptr);
        // The row shows the network's reason as it was given, so the user can judge it.
        EXPECT_EQ(flagged->props().note, QStringLiteral("Looks like a scam: a prize that costs a fee"));
        EXPECT_EQ(flagged->props().linkLabel, QStringLiteral("Not spam"));
        render("outside-spam");
        // Presses the link and not the row, to say that the chat isn't spam.
        QTest::mouseClick(flagged, Qt::LeftButton, {}, flagged->linkRect().center().toPoint());
        ASSERT_TRUE(w.until([&] { return !w.keys().contains(prize); })) << w.keys().join(u' ').toStdString();
        // The answer is kept in the network's own list, so the chat isn't sorted away again at the
        // next load.
        EXPECT_TRUE(in.net->localList(QStringLiteral("notspam")).contains(QStringLiteral("prize")));
        w.screen->setTab(std::nullopt);
        settleList(shot.clock);
        EXPECT_TRUE(w.keys().contains(prize)) << "back among the others";

        w.screen->setTab(QStringLiteral("*inbox-quiet"));
        settleList(shot.clock);
        // An empty network's tab stays open, unlike a section's tab that has lost its chats.
        ASSERT_EQ(w.screen->tab(), QStringLiteral("*inbox-quiet"));
        QWidget *empty = w.window->findChild<QWidget *>(QStringLiteral("inbox-list-empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        // All of the empty card's texts, so the test needn't know which label holds which.
        QStringList texts;
        for (QLabel *l : empty->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("No chats yet"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Chats on Quiet appear here as they come.")))
            << texts.join(u'|').toStdString();
        render("outside-empty-tab");
    }
}

// The codes and spam tabs count and read the outside chats they show, a
// code and a flagged chat that no section claims among them.
TEST(ConversationListScreen, MarkAllReadOnTheCodesAndSpamTabsReadsTheChatsShownThere) {
    ClientShot shot({"light", 1, 100, {760, 640}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    const qint64 now = shot.clock.nowMs();
    // A text of each section's own keeps its tab; the outside chats hold
    // neither word.
    a.textIn(QStringLiteral("@zoo"), QStringLiteral("A zebra was born"), now - 60000);
    a.textIn(QStringLiteral("@lotto"), QStringLiteral("Lottery draw tonight"), now - 61000);
    // Other words than before: "zebra" for the codes section. The outside code and the flagged
    // chat are on their tabs by their own nature and not through a section's claim.
    quorvel::PluginRegistry registry({sectionPlugin("codes", "zebra"), sectionPlugin("spam", "Lottery")});
    CodesInbox in(shot.state, now);
    ClientServices services = a.services();
    services.plugins = &registry;
    services.inbox = in.inbox.get();
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    ASSERT_TRUE(w.until([&] { return w.keys().contains(QStringLiteral("n:chatter:kim")); }))
        << w.keys().join(u' ').toStdString();
    // The same quick row serves every tab, so it is looked up once and read again after each
    // change of tab.
    auto *quick = w.window->findChild<quorvel::conversation_list::QuickRow *>(QStringLiteral("quick-mark-read"));
    ASSERT_NE(quick, nullptr);
    // A tab, the outside chat expected on it, and the request its network should get.
    struct Case {
        const char *tab, *chat, *asked;
    };
    for (const Case &c : {Case{"codes", "n:chatter:service", "markRead service"},
                          Case{"spam", "n:chatter:prize", "markRead prize"}}) {
        SCOPED_TRACE(c.tab);
        w.screen->setTab(QString::fromUtf8(c.tab));
        settleList(shot.clock);
        ASSERT_TRUE(w.keys().contains(QString::fromUtf8(c.chat))) << w.keys().join(u' ').toStdString();
        ASSERT_TRUE(quick->isVisibleTo(w.window));
        // The section's own text and the outside chat: one of each on either tab.
        EXPECT_EQ(quick->accessibleName().toStdString(), "Mark all read, 2 unread");
        QTest::mouseClick(quick, Qt::LeftButton);
        ASSERT_TRUE(w.until([&] { return w.toast(QStringLiteral("2 conversations marked as read")) != nullptr; }));
        // The text is read on the phone and the chat on its network, so the toast's count alone
        // wouldn't show that the network was asked.
        EXPECT_TRUE(in.net->asked.contains(QString::fromUtf8(c.asked))) << in.net->asked.join(u',').toStdString();
        settleList(shot.clock, 30);
    }
}

// A plug-in's section claims outside chats as well as texts: a claimed chat
// leaves the main tab for the section's tab, keeps its network's tab, and
// counts in the tab's unread.
TEST(ConversationListScreen, APluginSectionTakesOutsideChatsIntoItsTab) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    BillsPhone a(shot.clock.nowMs());
    const qint64 now = shot.clock.nowMs();
    quorvel::PluginRegistry registry({a.sorter});
    ListInbox in(shot.state, now);
    // Changes the crew's message before the window opens, so that it holds the section's word.
    in.net->chatList[1].last = QStringLiteral("the water bill came");
    ClientServices services = a.services();
    services.plugins = &registry;
    services.inbox = in.inbox.get();
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    const QString billKey = QStringLiteral("t:%1").arg(a.bill), annKey = QStringLiteral("t:%1").arg(a.ann);
    const QString kim = QStringLiteral("n:chatter:kim"), crew = QStringLiteral("n:chatter:crew");
    // The tests here are about which chats a tab holds and not about their order, so the keys are
    // sorted. The expected lists are written in sorted order too, with "n:" before "t:".
    auto sortedKeys = [&] {
        QStringList k = w.keys();
        k.sort();
        return k;
    };
    // Both chats with "bill" in them are gone from the main tab, the text and the outside one
    // alike.
    ASSERT_TRUE(w.until([&] { return sortedKeys() == (QStringList{kim, annKey}); }))
        << w.keys().join(u' ').toStdString();
    w.screen->setTab(QStringLiteral("bills"));
    ASSERT_TRUE(w.until([&] { return sortedKeys() == (QStringList{crew, billKey}); }))
        << w.keys().join(u' ').toStdString();
    // The sorting's own numbers, from which the tabs get their counts.
    const auto sorted = w.screen->plugins()->sorted();
    ASSERT_TRUE(sorted);
    // The gas bill's text and the crew's chat.
    EXPECT_EQ(sorted->counts.value(QStringLiteral("bills")), 2);
    EXPECT_GE(sorted->unreadCounts.value(QStringLiteral("bills")), 1) << "the crew's two unread";
    // What is left for the main tab: Kim and Ann.
    EXPECT_EQ(sorted->others, 2);
    // Its network's own tab still holds every chat of the network.
    w.screen->setTab(QStringLiteral("*inbox-chatter"));
    // The section's claim doesn't reach the network's tab; both of its chats are there, the crew's
    // with the bill too.
    ASSERT_TRUE(w.until([&] { return sortedKeys() == (QStringList{crew, kim}); }))
        << w.keys().join(u' ').toStdString();
}

// Ann's outside chat and her own texts are linked into one person: the main
// tab shows the linked chat in their place; a plug-in's tab and her network's
// tab show her chat and her text on their own, and never the linked chat.
TEST(ConversationListScreen, TheLinkedChatStandsOnTheMainTabOnly) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    const qint64 now = shot.clock.nowMs();
    ListPhone a;
    const qint64 annText = a.textIn(QStringLiteral("+15550001"), QStringLiteral("the bill came"), now - 60000);
    auto sorter = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("sorter"));
    // This section doesn't take its chats from the main tab. What goes missing there is then
    // missing because of the link and not because of the plug-in.
    sorter->sectionList << wordSection("bills", "Bills", "receipt", "bill");
    quorvel::PluginRegistry registry({sorter});
    quorvel::ChatLinks links(&shot.state);
    // The merging needs both sides of a person: the stored links and the phone for the texts. The
    // inbox for the outside chats follows further down.
    quorvel::MergedChats::Deps linkedDeps;
    linkedDeps.links = &links;
    linkedDeps.phone = a.phone.get();
    quorvel::MergedChats linked(std::move(linkedDeps));
    auto n = std::make_unique<ListInboxNet>();
    ListInboxNet *net = n.get();
    quorvel::InboxChat ann = quorvel::inbox_testing::chatOf("chatter", "c1", "Ann");
    ann.last = QStringLiteral("the bill is paid");
    ann.at = QDateTime::fromMSecsSinceEpoch(now - 30000, Qt::UTC);
    net->chatList = {ann};
    quorvel::Inbox::Deps deps;
    deps.appState = &shot.state;
    deps.networks.push_back(std::move(n));
    // Gives the inbox the merged chats at its making, through a plain pointer; they are declared
    // before it and outlive it.
    deps.linked = &linked;
    quorvel::Inbox inbox(std::move(deps));
    net->useState(&shot.state);
    // The two need each other. The merged chats are made first and told about the inbox only now,
    // when it exists.
    linked.useInbox(&inbox);
    // Links the outside chat with the number's texts and gives the id of the person made from
    // them, which is the last part of the linked chat's key.
    const QString person = links.link(quorvel::ChatLinks::chat(QStringLiteral("chatter"), QStringLiteral("c1")),
                                      quorvel::ChatLinks::text(QStringLiteral("+15550001")));
    ClientServices services = a.services();
    services.plugins = &registry;
    services.inbox = &inbox;
    ListWindow w(shot, services);
    ASSERT_NE(w.screen, nullptr);
    // The three keys under which Ann could be listed: linked, by her outside chat and by her
    // texts.
    const QString linkedKey = QStringLiteral("n:linked:") + person, chatKey = QStringLiteral("n:chatter:c1"),
                  textKey = QStringLiteral("t:%1").arg(annText);
    // Waits for the linked chat and then checks that neither part stands beside it, which would
    // list her twice.
    ASSERT_TRUE(w.until([&] { return w.keys().contains(linkedKey); })) << w.keys().join(u' ').toStdString();
    EXPECT_FALSE(w.keys().contains(chatKey)) << w.keys().join(u' ').toStdString();
    EXPECT_FALSE(w.keys().contains(textKey)) << w.keys().join(u' ').toStdString();
    struct Case {
        const char *tab;
        QStringList shown;
    };
    // The plug-in's tab gets both parts, as "bill" is in both messages. The network's tab gets the
    // chat only: texts don't belong to it.
    for (const Case &c : {Case{"bills", {chatKey, textKey}}, Case{"*inbox-chatter", {chatKey}}}) {
        SCOPED_TRACE(c.tab);
        w.screen->setTab(QString::fromUtf8(c.tab));
        settleList(shot.clock);
        // Both lists are sorted before they are compared, since a thread's number and the order by
        // time don't matter here.
        QStringList keys = w.keys();
        keys.sort();
        QStringList shown = c.shown;
        shown.sort();
        EXPECT_EQ(keys, shown) << keys.join(u' ').toStdString();
    }
    // Back on the main tab the linked chat takes the parts' place again; the tabs visited in
    // between changed nothing.
    w.screen->setTab(std::nullopt);
    settleList(shot.clock);
    EXPECT_TRUE(w.keys().contains(linkedKey)) << w.keys().join(u' ').toStdString();
    EXPECT_FALSE(w.keys().contains(chatKey)) << w.keys().join(u' ').toStdString();
}

// A plug-in's dressed rows on its tab, and outside chats on the main tab
// with one chat's menu: light and dark, at 150 % and right to left.
TEST(ConversationListGallery, PluginRowsAndOutsideChats) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {{"light-2x", "light", 100, false},
                          {"dark-2x", "dark", 100, false},
                          {"light-150-2x", "light", 150, false},
                          {"dark-rtl-2x", "dark", 100, true}};
    for (const Look &look : looks) {
        ClientShot shot({look.theme, 2, look.text, {760, 640}});
        shot.clock.setWallMs(listLocalMs(4, 16, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        a.textIn(QStringLiteral("@bank"), QStringLiteral("Your code is 123456"), now - 60000);
        // A very long name and a message that also ends with six digits, since the section takes a
        // text's last six characters as its code.
        a.textIn(QStringLiteral("@a-shop-with-a-very-long-name-that-goes-on-and-on"),
                 QStringLiteral("Use this code to sign in; it is good for one sign-in only and expires soon: 908172"),
                 now - 7200000);
        a.textIn(QStringLiteral("@ann"), QStringLiteral("See you at eight"), now - 50000);
        CodesSorter sorter;
        quorvel::PluginRegistry registry({sorter.plugin});
        ListInbox in(shot.state, now);
        ClientServices services = a.services();
        services.plugins = &registry;
        services.inbox = in.inbox.get();
        ListWindow w(shot, services);
        w.window->resize(760, 640);
        w.window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // Ann's text and the two outside chats; the two code texts are on their own tab.
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 3; })) << w.keys().join(u' ').toStdString();
        settleList(shot.clock, 30);
        auto render = [&](const std::string &name) {
            shot.save(w.window, QString::fromStdString(name), QSize(760, 640));
        };
        const std::string base = std::string("conversation-list-") + look.name;
        render(base + "-outside-chats");
        // The group's row, whose menu has more entries than a single person's.
        QWidget *crew = w.window->findChild<QWidget *>(QStringLiteral("inbox-chatter-crew"));
        ASSERT_NE(crew, nullptr);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), crew->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(crew, &e);
        settleList(shot.clock, 30);
        render(base + "-outside-chat-menu");
        QTest::keyClick(w.sheet(), Qt::Key_Escape);
        settleList(shot.clock, 30);
        EXPECT_EQ(w.sheet(), nullptr);
        // The closed sheet goes when the loop would delete it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.screen->setTab(QStringLiteral("bankcodes"));
        // Twice the usual frames, so that the change of tab and what the closed sheet left have
        // both settled before the picture.
        settleList(shot.clock, 60);
        render(base + "-plugin-rows");
    }
}

// An outside network that lists one contact, Kim, whose chat it holds.
struct ComposeInboxNet : quorvel::inbox_testing::FakeNetwork {
    // Signed in, with one chat whose id is the same as the contact's below.
    ComposeInboxNet() : FakeNetwork(QStringLiteral("chatter"), QStringLiteral("Chatter")) {
        shownState = quorvel::InboxState::ready;
        chatList = {quorvel::inbox_testing::chatOf("chatter", "kim", "Kim")};
    }
    // The one person the new-message screen can find on this network.
    QList<quorvel::InboxContact> contacts() const override {
        quorvel::InboxContact kim;
        kim.network = QStringLiteral("chatter");
        kim.id = QStringLiteral("kim");
        kim.name = QStringLiteral("Kim");
        return {kim};
    }
    // Answers at once with the contact's id, which is also the id of the chat above, so the screen
    // that opens has a chat to show.
    QCoro::Task<std::optional<QString>> chatWith(quorvel::InboxContact contact) override {
        co_return contact.id;
    }
};

// The new-message screen's person of an outside network, found by name and
// pressed, opens their chat on that network.
TEST(ConversationListScreen, NewMessagesOutsidePersonOpensTheirChatThere) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(listLocalMs(4, 15, 0));
    ListPhone a;
    // The pointer is kept before the network is moved into the inbox, as the settings are given to
    // it afterwards.
    auto net = std::make_unique<ComposeInboxNet>();
    ComposeInboxNet *chatter = net.get();
    quorvel::Inbox::Deps deps;
    deps.appState = &shot.state;
    deps.networks.push_back(std::move(net));
    quorvel::Inbox inbox(std::move(deps));
    chatter->useState(&shot.state);
    ClientServices services = a.services();
    services.inbox = &inbox;
    // The people's screens handed over before the window opens, as start-up does.
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    quorvel::PeopleServices people;
    people.phone = a.phone.get();
    people.state = &shot.state;
    // Has to come before host.open(). A ListWindow opens its window in its constructor and leaves
    // no moment for this, so the test builds the host and the window itself.
    host.usePeople(people);
    // Declared after the host, so it is destroyed first, while the host still stands.
    std::unique_ptr<QWidget> window(host.open());
    settleList(shot.clock);
    // Just enough of a ListWindow for the waits below: the shot, the window and the same loop of
    // up to 200 frames.
    struct {
        ClientShot &shot;
        QWidget *window;
        bool until(const std::function<bool()> &pred) {
            for (int i = 0; i < 200 && !pred(); ++i)
                settleList(shot.clock, 1);
            return pred();
        }
    } w{shot, window.get()};
    // Opens the new-message page by its name in the shell.
    host.shell()->go(QStringLiteral("new"));
    quorvel::conversation::ComposeScreen *compose = nullptr;
    ASSERT_TRUE(w.until([&] {
        compose = w.window->findChild<quorvel::conversation::ComposeScreen *>();
        return compose && compose->isVisibleTo(w.window);
    }));
    auto *to = compose->findChild<brisomar::BrisomarInput *>(QStringLiteral("compose-to"));
    ASSERT_TRUE(to && to->lineEdit());
    // Typed key by key into the field itself, as the list of people follows the typing. Two
    // letters are enough to find her.
    QTest::keyClicks(to->lineEdit(), QStringLiteral("Ki"));
    QWidget *kim = nullptr;
    ASSERT_TRUE(w.until([&] {
        // Cleared at the start of each try. The suggestions are rebuilt while typing, and a
        // pointer from the try before could point to a row that is gone.
        kim = nullptr;
        for (QWidget *r : compose->findChildren<QWidget *>(QStringLiteral("on-chatter-kim")))
            if (r->isVisibleTo(w.window))
                kim = r;
        return kim != nullptr;
    }));
    // The row ends in the network's mark, not a bare letter.
    EXPECT_NE(kim->findChild<QWidget *>(QStringLiteral("inbox-mark-chatter")), nullptr);
    // The click goes to the pressable part when the row has one, and to the row itself when it
    // hasn't.
    auto *press = kim->findChild<brisomar::BrisomarPressable *>();
    QWidget *target = press ? static_cast<QWidget *>(press) : kim;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    // The chat screen of an outside network is a type of its own, so finding it visible shows that
    // the press didn't open a conversation by text.
    EXPECT_TRUE(w.until([&] {
        auto *chat = w.window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
        return chat && chat->isVisibleTo(w.window);
    })) << "no chat with Kim on Chatter";
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// In the wide layout the conversation open beside the list is marked (the
// card's 2 px ink border); in the narrow one, where the list is left for the
// conversation, nothing is.
TEST(ConversationListScreen, TheOpenConversationIsMarkedBesideTheListOnlyWhenWide) {
    // Run once in each layout. 1100 keeps the list beside the conversation, while 480 has room for
    // one of the two.
    for (const int width : {1100, 480}) {
        ClientShot shot({"light", 1, 100, {width, 720}});
        shot.clock.setWallMs(listLocalMs(4, 15, 0));
        ListPhone a;
        const qint64 now = shot.clock.nowMs();
        const qint64 ann = a.textIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), now - 60000);
        const qint64 bob = a.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), now - 50000);
        ListWindow w(shot, a);
        w.window->resize(width, 720);
        settleList(shot.clock);
        ASSERT_NE(w.screen, nullptr);
        const QString annKey = QStringLiteral("t:%1").arg(ann), bobKey = QStringLiteral("t:%1").arg(bob);
        ASSERT_TRUE(w.until([&] { return w.keys().size() == 2; }));
        // Nothing has been opened, so no row is marked in either layout.
        EXPECT_FALSE(w.row(annKey)->props().selected);
        EXPECT_FALSE(w.row(bobKey)->props().selected);
        QTest::mouseClick(w.row(bobKey), Qt::LeftButton, {}, QPoint(40, 20));
        // In both widths the click opens the chat; what differs is whether the list marks it.
        ASSERT_EQ(w.host.shell()->place().thread.value_or(-1), bob);
        settleList(shot.clock);
        if (width >= 1000) {
            ASSERT_TRUE(w.until([&] { return w.row(bobKey) && w.row(bobKey)->props().selected; })) << width;
            EXPECT_FALSE(w.row(annKey)->props().selected);
            // Marked as the open chat and not as chosen in a selection: the two are separate
            // states of a row.
            EXPECT_FALSE(w.row(bobKey)->props().selecting);
            // Another one opened moves the mark.
            QTest::mouseClick(w.row(annKey), Qt::LeftButton, {}, QPoint(40, 20));
            // The mark has to leave the old row as well as reach the new one, so both are asked in
            // the same moment.
            EXPECT_TRUE(w.until([&] { return w.row(annKey)->props().selected && !w.row(bobKey)->props().selected; }));
            // The pane beside stands in for the conversation here: a picture of the list only.
            if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty())
                shot.render(w.window).copy(0, 0, 440, 300).save(client_gallery::clientShotsFolder() +
                                                              QStringLiteral("/conversation-list-open-row.png"));
        } else {
            // A row may be missing here, since the list has made way for the conversation. Those
            // that are there must not be marked.
            for (const QString &key : {annKey, bobKey})
                if (ConversationRowView *r = w.row(key)) {
                    EXPECT_FALSE(r->props().selected) << width;
                }
        }
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// With nothing to list, the empty state carries the app's logo mark.
TEST(ConversationListScreen, TheEmptyListShowsTheLogoMark) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    // A phone without any texts, and no circles or networks in its services, so the list has
    // nothing to show.
    ListPhone a;
    ListWindow w(shot, a);
    ASSERT_NE(w.screen, nullptr);
    // The card appears once the list knows that it is empty, so the test waits for it to be
    // visible and not just to exist.
    ASSERT_TRUE(w.until([&] {
        auto *e = w.window->findChild<QWidget *>(QStringLiteral("conversations-empty"));
        return e && e->isVisibleTo(w.window);
    }));
    // Looked up by name and by type, so another picture under the same name would not pass.
    auto *logo = w.window->findChild<brisomar::QuorvelLogo *>(QStringLiteral("conversations-empty-logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isVisibleTo(w.window));
    shot.save(w.window, QStringLiteral("conversation-list-empty-logo"));
}

} // namespace
} // namespace stelvane::admin
