// The contacts place of the client's window: the blocked people lead back
// to the contacts by their own Back; a person of an outside network shows
// that network's mark and handle, on the row and on the way to them. And
// the new-group place beside it, chosen from by keys.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/new_group_screen.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/tests/friends/people_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Drives the client's window on a fake clock and checks, through its widgets, what the contacts
// and new-group places show after clicks and keys. Each test sets up people services, hands them
// to the host, opens the window, goes to a place through the shell and looks widgets up by object
// name. Nothing moves by itself between steps: this helper advances the clock 40 times by 16 ms,
// 640 ms in all, and pumps frames after each advance. So it follows every action whose result is
// then looked up.
void settleBlockedWindow(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
}

// Returns the first button with that accessible name, or null if there is none. Visibility is
// judged relative to the page, so a Back button that is itself hidden, or sits in a hidden part of
// the page, is passed over.
QAbstractButton *backOn(QWidget *page) {
    for (auto *b : page->findChildren<QAbstractButton *>())
        if (b->accessibleName() == QStringLiteral("Back") && b->isVisibleTo(page))
            return b;
    return nullptr;
}

// Member order matters: the host takes the addresses of the state and the keys and is built from
// the services, so all three must be declared before it. Members go in reverse order, so they also
// outlive the host.
struct BlockedWindow {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    client_gallery::WindowServices real;
    ClientHost host{&state, &keys, nullptr, real.services({})};
    QPointer<QWidget> window;
    // The window goes first, while the host and the state behind it still exist. The pointer is a
    // QPointer, so a window already deleted elsewhere reads as null and the delete does nothing.
    // Objects waiting on deleteLater are then removed here, since no event loop runs between tests
    // to do it.
    ~BlockedWindow() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Walks the same path once per size, each time with a fresh window, so nothing from the wide round
// is left over in the narrow one.
TEST(ContactsBlocked, BackOnTheBlockedPageBringsTheContactsAgain) {
    // Wide (the pane stands beside the list) and narrow (the pane over it).
    for (const QSize size : {QSize(1100, 720), QSize(420, 760)}) {
        SCOPED_TRACE(size.width());
        BlockedWindow w;
        w.host.usePeople(w.real.people(&w.state));
        w.window = w.host.open();
        ASSERT_NE(w.window, nullptr);
        w.window->resize(size);
        w.window->show();
        settleBlockedWindow(w.clock);
        w.host.shell()->go(QStringLiteral("contacts"));
        settleBlockedWindow(w.clock);
        auto *contacts = w.window->findChild<quorvel::ContactsScreen *>();
        ASSERT_NE(contacts, nullptr);
        QWidget *blocked = contacts->findChild<QWidget *>(QStringLiteral("contacts-blocked"));
        ASSERT_NE(blocked, nullptr);
        auto *press = blocked->findChild<brisomar::BrisomarPressable *>();
        ASSERT_NE(press, nullptr);
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        settleBlockedWindow(w.clock);
        QWidget *page = w.window->findChild<QWidget *>(QStringLiteral("contacts-blocked-page"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        // The blocked page opens inside the contacts place: the shell still names the contacts as
        // the place showing, both here and after Back.
        EXPECT_EQ(w.host.shell()->showing().value_or(QString()), QStringLiteral("contacts"));
        QAbstractButton *back = backOn(page);
        ASSERT_NE(back, nullptr) << "the blocked page has no way back";
        back->click();
        settleBlockedWindow(w.clock);
        // A page closed through deleteLater stays in the widget tree until its event is delivered,
        // and findChild would still find it. Delivering it here lets the last check tell a page
        // that is gone from one merely on its way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Searched for anew, so the check holds whether the first screen was kept or another took
        // its place.
        auto *again = w.window->findChild<quorvel::ContactsScreen *>();
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isVisible());
        EXPECT_EQ(w.host.shell()->showing().value_or(QString()), QStringLiteral("contacts"));
        EXPECT_EQ(w.window->findChild<QWidget *>(QStringLiteral("contacts-blocked-page")), nullptr);
    }
}

// People reached only through an outside network: a known network shows
// its own mark on the row and leads the way to the person in the menu, with
// the handle as the detail; a network the inbox no longer knows shows the
// plain message icon.
TEST(ContactsPlace, AnOutsidePersonShowsTheNetworksMarkAndHandle) {
    BlockedWindow w;
    quorvel::PeopleServices people = w.real.people(&w.state);
    // The search finds nobody, so the three rows looked up below come from the network's own
    // contacts.
    people.searchContacts = [](QString) -> QCoro::Task<quorvel::ContactMaps> { co_return quorvel::ContactMaps{}; };
    people.networks = [] { return QList<quorvel::OutsideNetwork>{{QStringLiteral("tg"), QStringLiteral("Chatter")}}; };
    people.networkContacts = [](QString network) {
        if (network != QLatin1String("tg"))
            return QList<quorvel::InboxContact>{};
        // The three people cover the cases told apart below: a handle without an address, both an
        // address and a handle, and neither of them.
        return QList<quorvel::InboxContact>{
            quorvel::InboxContact{QStringLiteral("tg"), QStringLiteral("t1"), QStringLiteral("Cy Dee"), std::nullopt,
                                  std::nullopt, QStringLiteral("@cydee")},
            quorvel::InboxContact{QStringLiteral("tg"), QStringLiteral("t3"), QStringLiteral("Bo"),
                                  QStringLiteral("+15550107777"), std::nullopt, QStringLiteral("@bo")},
            quorvel::InboxContact{QStringLiteral("tg"), QStringLiteral("t2"), QStringLiteral("Ola Berg"), std::nullopt,
                                  std::nullopt, std::nullopt},
        };
    };
    w.host.usePeople(people);
    w.window = w.host.open();
    ASSERT_NE(w.window, nullptr);
    w.window->resize(1100, 720);
    w.window->show();
    settleBlockedWindow(w.clock);
    w.host.shell()->go(QStringLiteral("contacts"));
    settleBlockedWindow(w.clock);
    auto *screen = w.window->findChild<quorvel::ContactsScreen *>();
    ASSERT_NE(screen, nullptr);
    // The search answers through a coroutine, so fixed frames alone may not be enough; this pumps
    // until it has answered. The frames after it let the rows take shape.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    settleBlockedWindow(w.clock);

    struct Case {
        const char *row;    // the row's key: its address, else its name
        const char *detail; // the row's second line, empty: none
        const char *way;    // the way's detail in the menu
    };
    const Case cases[] = {
        {"Cy Dee", "@cydee", "@cydee"},            // no address: the handle
        {"+15550107777", "+15550107777", "@bo"},   // the address; the way names the handle first
        {"Ola Berg", "", "Ola Berg"},              // neither: the name on the way, no line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // Bo is found as "person-+15550107777", not by name, because he has an address; Cy Dee and
        // Ola Berg have none and are found by their names.
        QWidget *row = screen->findChild<QWidget *>(QStringLiteral("person-") + QString::fromUtf8(c.row));
        ASSERT_NE(row, nullptr);
        auto *detail = row->findChild<QLabel *>(QStringLiteral("person-detail"));
        // Tests the first character, so the empty string of Ola Berg takes the other branch. There
        // the label must not exist at all; an empty one would fail.
        if (*c.detail) {
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->text(), QString::fromUtf8(c.detail));
        } else {
            EXPECT_EQ(detail, nullptr);
        }
        auto *mark = row->findChild<quorvel::inbox_screens::InboxMark *>(QStringLiteral("person-mark-tg"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->networkId(), QStringLiteral("tg"));
        // The contacts carry only the id "tg"; the readable name comes from the networks list, so
        // this shows that the two were matched.
        EXPECT_EQ(mark->accessibleName(), QStringLiteral("Chatter"));

        // The menu gesture lists the way with the network's mark leading it.
        auto *press = row->findChild<brisomar::BrisomarPressable *>();
        ASSERT_NE(press, nullptr);
        QTest::mouseClick(press, Qt::RightButton, {}, press->rect().center());
        settleBlockedWindow(w.clock);
        QList<quorvel::inbox_screens::InboxMark *> marks;
        // The rows behind the menu keep their own marks, so marks inside the contacts screen are
        // left out and what remains belongs to the menu. Exactly one is expected: a second would
        // mean another way, or an earlier menu still open.
        for (auto *m : w.window->findChildren<quorvel::inbox_screens::InboxMark *>())
            if (m->isVisible() && !screen->isAncestorOf(m))
                marks << m;
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks[0]->networkId(), QStringLiteral("tg"));
        QStringList texts;
        // Climbs from the mark to the nearest ancestor that holds visible labels and stops there,
        // so the texts come from around the mark and not from the whole window.
        for (QWidget *up = marks[0]->parentWidget(); up && texts.isEmpty(); up = up->parentWidget())
            for (auto *l : up->findChildren<QLabel *>())
                if (l->isVisible())
                    texts << l->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.way))) << texts.join(u'|').toStdString();
        // Closes the menu before the next person's turn, as its mark would otherwise be counted
        // with the next one. The key goes to the window when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.window.data(), Qt::Key_Escape);
        settleBlockedWindow(w.clock);
    }
}

// The filter chips and the failed opening of a conversation speak the
// language in use, as the rest of the contacts place does.
TEST(ContactsPlace, ChipsAndAFailedOpeningSpeakTheLanguageInUse) {
    // The translator is global, so the destructor takes it out again even when an assertion leaves
    // the test early. It is declared before the window, so it is in place when the texts are made
    // and is removed only after the window is gone.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"All")
                    return QStringLiteral("Alle");
                if (text == u"Friends")
                    return QStringLiteral("Freunde");
                if (text == u", shown")
                    return QStringLiteral(", gewählt");
                if (text == u"Couldn't open that conversation: ")
                    return QStringLiteral("Das Gespräch ging nicht auf: ");
                // Words outside the table come back unchanged.
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    BlockedWindow w;
    quorvel::PeopleServices people = w.real.people(&w.state);
    people.searchContacts = [](QString) -> QCoro::Task<quorvel::ContactMaps> {
        quorvel::ContactMaps maps;
        maps.append({{QStringLiteral("address"), QStringLiteral("+15550104444")}, {QStringLiteral("name"), QStringLiteral("Dee")}});
        co_return maps;
    };
    people.threadFor = [](QStringList) -> QCoro::Task<qint64> {
        throw stelvane::UserError(QStringLiteral("no line"));
        // Never reached, but it makes the lambda a coroutine: the error then travels in the task
        // and surfaces where the task is awaited, not at the call itself.
        co_return 0;
    };
    people.networks = [] { return QList<quorvel::OutsideNetwork>{{QStringLiteral("tg"), QStringLiteral("Chatter")}}; };
    w.host.usePeople(people);
    w.window = w.host.open();
    ASSERT_NE(w.window, nullptr);
    w.window->resize(1100, 720);
    w.window->show();
    settleBlockedWindow(w.clock);
    w.host.shell()->go(QStringLiteral("contacts"));
    settleBlockedWindow(w.clock);
    auto *screen = w.window->findChild<quorvel::ContactsScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    settleBlockedWindow(w.clock);

    const auto chipSays = [&](const char *id) {
        QWidget *chip = screen->findChild<QWidget *>(QStringLiteral("chip-") + QString::fromUtf8(id));
        auto *press = chip ? chip->findChild<brisomar::BrisomarPressable *>() : nullptr;
        return press ? press->semanticLabel() : QStringLiteral("(no chip)");
    };
    // Two separately translated pieces make this label: "All" becomes "Alle" and ", shown" becomes
    // ", gewählt". The friends chip is not chosen and has only its name.
    EXPECT_EQ(chipSays("all").toStdString(), "Alle, gewählt"); // chosen at first
    EXPECT_EQ(chipSays("friends").toStdString(), "Freunde");
    EXPECT_EQ(chipSays("tg").toStdString(), "Chatter"); // a network's own name

    // The contact's only way is by its number: a tap opens it, and the
    // phone link's failure is told.
    QWidget *row = screen->findChild<QWidget *>(QStringLiteral("person-+15550104444"));
    ASSERT_NE(row, nullptr);
    auto *press = row->findChild<brisomar::BrisomarPressable *>();
    ASSERT_NE(press, nullptr);
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    QString said;
    // The failure arrives after the click, so the toast providers are asked again on each turn
    // until one holds a message.
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] {
            for (auto *p : w.window->findChildren<brisomar::BrisomarToastProvider *>())
                if (const auto e = p->current())
                    said = e->message;
            return !said.isEmpty();
        },
        5000));
    // The opening words are translated, while the error's own text, "no line", follows as it was
    // thrown.
    EXPECT_EQ(said.toStdString(), "Das Gespräch ging nicht auf: no line");
}

// Space on a friend's row of the new-group place chooses the friend and
// takes them out again; the focus stays on that row, its ring showing.
TEST(NewGroupPlace, SpaceOnAFriendKeepsTheFocusAndTheRingOnItsRow) {
    BlockedWindow w;
    auto link = std::make_shared<quorvel::friends_testing::FakeFriendsLink>();
    const QStringList addresses{QStringLiteral("+15550100001"), QStringLiteral("+15550100002"),
                                QStringLiteral("+15550100003")};
    for (const QString &address : addresses)
        link->list << quorvel::friends_testing::stateOf(
            address, quorvel::people_testing::PeopleGroupsPort::idFor(address), QStringLiteral("yes"));
    quorvel::Friends friends(link);
    // The friends, and below them the groups, have finished starting before the window opens, so
    // the place has its people from the beginning.
    stelvane::testing::waitFor(friends.start());
    quorvel::Groups groups(std::make_shared<quorvel::people_testing::PeopleGroupsPort>());
    stelvane::testing::waitFor(groups.start());
    quorvel::PeopleServices people = w.real.people(&w.state);
    people.friends = &friends;
    people.groups = &groups;
    w.host.usePeople(people);
    w.window = w.host.open();
    ASSERT_NE(w.window, nullptr);
    w.window->resize(1100, 720);
    w.window->show();
    w.window->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, and every
    // key below is sent to that widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    settleBlockedWindow(w.clock);
    w.host.shell()->go(QStringLiteral("new-group"));
    settleBlockedWindow(w.clock);
    auto *screen = w.window->findChild<quorvel::NewGroupScreen *>();
    ASSERT_NE(screen, nullptr);
    // The second of three friends has a neighbour on either side, so a focus that slips to the row
    // before or after would be noticed.
    const QString address = addresses[1];
    // Looks the row up at each call and never keeps the pointer, so the checks stay valid if
    // choosing a friend rebuilds the rows. Only a visible row counts.
    const auto rowPress = [&]() -> brisomar::BrisomarPressable * {
        for (auto *row : screen->findChildren<quorvel::kit::PressRow *>(QStringLiteral("group-friend-") + address))
            if (row->isVisible())
                return row->pressable();
        return nullptr;
    };
    ASSERT_NE(rowPress(), nullptr);
    // Gives Tab a known starting point. The walk stops after 20 presses, so a row that Tab cannot
    // reach ends in a failed check and not in an endless loop.
    QTest::mouseClick(screen->nameField()->lineEdit(), Qt::LeftButton);
    for (int i = 0; i < 20 && QApplication::focusWidget() != rowPress(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settleBlockedWindow(w.clock);
    }
    ASSERT_EQ(QApplication::focusWidget(), rowPress()) << "Tab never reached the friend's row";
    ASSERT_TRUE(rowPress()->pressState().focused);
    // Two rounds on the same row: the first Space must leave just this address chosen, the second
    // must leave nobody.
    for (const QStringList &chosen : {QStringList{address}, QStringList{}}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settleBlockedWindow(w.clock);
        EXPECT_EQ(screen->chosen(), chosen);
        ASSERT_NE(rowPress(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), rowPress()) << "the focus left the row";
        // Keyboard focus and the pressable's own focused state are checked apart, since a row
        // could hold the one without showing the other.
        EXPECT_TRUE(rowPress()->pressState().focused) << "no ring on the row";
    }
}

} // namespace
} // namespace stelvane::admin
