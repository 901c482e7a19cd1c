/*
 * Checks how friend requests and contacts turn into words and rows, first through plain functions
 * and then through live widgets in a PeopleWorld. The function tests pass records in and compare
 * strings; the widget tests push a page on the navigator, press rows, and wait for the list, a
 * thread or a toast to change. requestRecord() supplies the friend records for both kinds. Where a
 * widget test needs stored records or contacts to show, they are in place before the lines that
 * look for them.
 */
#include "people_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/friends_screens/contacts_screen.h"
#include "quorvel_messaging/friends_screens/friend_requests.h"
#include "quorvel_messaging/friends_screens/people_parts.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_messaging/kit/choices.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// The first argument is the username and nick the display name: ("bo", "invited", "ok", "Bo B")
// gives account bo shown as Bo B. States used below are "invited" for a received request, "asked"
// for a sent one and "yes" for a friend. Without a check argument the record counts as not yet
// checked with the relay.
Buddy requestRecord(const char *name, const char *state, const char *check = "", const char *nick = "",
                    const char *bio = "") {
    friends_testing::TestAccount a;
    a.name = QString::fromUtf8(name);
    Buddy b = friends_testing::recordOf(a, QString::fromUtf8(state));
    b.check = QString::fromUtf8(check);
    b.name = QString::fromUtf8(nick);
    b.bio = QString::fromUtf8(bio);
    return b;
}

TEST(FriendRequestsList, LinesAndHeadings) {
    struct Case {
        Buddy record;
        const char *line;
    };
    // With an "ok" check the line is made from what the record has: a nick brings in the username,
    // a bio follows it after a dot or stands alone, and with neither there is a fixed sentence.
    // The other checks put their warning beside the username.
    const Case cases[] = {
        {requestRecord("bo", "invited"), "@bo, not checked with the relay yet"},
        {requestRecord("bo", "invited", "ok", "Bo B", "Plays cello"), "@bo · Plays cello"},
        {requestRecord("bo", "invited", "ok", "Bo B"), "@bo"},
        {requestRecord("bo", "invited", "ok", "", "Plays cello"), "Plays cello"},
        {requestRecord("bo", "invited", "ok"), "Wants to be friends"},
        {requestRecord("bo", "invited", "nobody"), "@bo, a username this relay doesn't know"},
        {requestRecord("bo", "invited", "other"), "@bo, a username the relay gives to someone else"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(username_friends::requestLine(c.record), QString::fromUtf8(c.line));
    EXPECT_EQ(username_friends::heading(1), QStringLiteral("Friend request"));
    EXPECT_EQ(username_friends::heading(3), QStringLiteral("Friend requests · 3"));
}

TEST(FriendRequestsList, NoRoomWithoutRequestsThenReceivedAndSentRows) {
    PeopleWorld w;
    auto *block = new UsernameFriends(w.s);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(block);
    // The stretch takes the spare height, so the block is not pulled taller than it asks to be.
    col->addStretch(1);
    w.nav->push(page, stelvane::view::Transition::instant());
    w.ui.show();
    // With nothing stored the block must take no height at all, not just hide its text, or the
    // page would show a gap.
    EXPECT_EQ(block->sizeHint().height(), 0);
    EXPECT_FALSE(block->findChild<QLabel *>(QStringLiteral("requests-heading")));
    // Three records are received and one is sent, whatever their check says, so the first heading
    // counts 3 and fa stands under the second, which has no count.
    w.keepRecords({requestRecord("cy", "invited", "ok"), requestRecord("di", "invited"), requestRecord("ed", "invited"),
                   requestRecord("fa", "asked")});
    w.settle();
    QStringList headings;
    for (auto *h : block->findChildren<QLabel *>(QStringLiteral("requests-heading")))
        headings << h->text();
    EXPECT_EQ(headings, (QStringList{"Friend requests · 3", "Waiting for them"}));
    EXPECT_TRUE(block->findChild<QWidget *>(QStringLiteral("accept-cy")));
    EXPECT_TRUE(block->findChild<QWidget *>(QStringLiteral("sent-fa")));
    // Accepting turns the request into a friendship and the row leaves.
    auto *accept = block->findChild<people_parts::PillButton *>(QStringLiteral("accept-cy"));
    accept->pressable()->activate();
    // Accepting finishes later, so the test waits for the row itself to go. A failure prints the
    // last toast, which is where a failed accept gives its reason.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !block->findChild<QWidget *>(QStringLiteral("accept-cy")); }, 5000))
        << w.lastToast().toStdString();
    // findChild gives the first heading that matches, the one for received requests: 3 less cy
    // leaves di and ed.
    EXPECT_EQ(block->findChild<QLabel *>(QStringLiteral("requests-heading"))->text(), QStringLiteral("Friend requests · 2"));
    EXPECT_EQ(w.me.list->friends().size(), 1);
    // A relay that doesn't know the sender: the accept fails, the row stays.
    block->findChild<people_parts::PillButton *>(QStringLiteral("accept-di"))->pressable()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.lastToast().isEmpty(); }, 5000));
    EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // The request has to survive a failed accept, so the user can try again.
    EXPECT_TRUE(block->findChild<QWidget *>(QStringLiteral("accept-di")));
}

// The rows of the contacts list, from its sources.
TEST(ContactsRows, FriendsFirstUnderHeadingsOnePerUsername) {
    contacts_rows::Inputs in;
    PhoneContact mum{QStringLiteral("+1 555 010 2000"), QStringLiteral("Mum"), std::nullopt, QStringLiteral("mobile")};
    PhoneContact zoe{QStringLiteral("5550103000"), QStringLiteral("Zoe"), std::nullopt, std::nullopt};
    in.phone = {mum, zoe};
    Buddy bo = requestRecord("bo", "yes");
    Buddy bo2 = requestRecord("BO", "yes");
    Buddy al = requestRecord("al", "yes", "", "Al");
    // bo and BO are one username in two spellings, so a single row is left. al is passed last yet
    // expected first, which shows that build() orders the friends by name rather than by input.
    in.usernameFriends = Buddies::onePerUsername({bo, bo2, al});
    const QList<contacts_rows::Row> rows = contacts_rows::build(in);
    QStringList seen;
    // Headings get a "# " in front, so one list of strings checks the order and the kind of each
    // row together.
    for (const auto &r : rows)
        seen << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
    EXPECT_EQ(seen, (QStringList{"# On Stelvane", "Al", "bo", "# Contacts", "Mum", "Zoe"}));
    EXPECT_EQ(contacts_rows::kindsOf(rows[1].person), QStringList{"phone"});

    in.filter = QStringLiteral("friends");
    seen.clear();
    for (const auto &r : contacts_rows::build(in))
        seen << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
    // A single kind of people needs no headings, so both go along with the phone's contacts.
    EXPECT_EQ(seen, (QStringList{"Al", "bo"}));

    in.filter = QStringLiteral("all");
    // The at sign and the capital must not matter: "@B" finds bo and drops al. With no phone
    // contacts left, the Contacts heading goes too instead of standing over nothing.
    in.query = QStringLiteral("@B");
    in.phone.clear();
    seen.clear();
    for (const auto &r : contacts_rows::build(in))
        seen << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
    EXPECT_EQ(seen, (QStringList{"# On Stelvane", "bo"}));
}

TEST(ContactsRows, EmptyWords) {
    // Typed words come first and are quoted back. Without them the filter chooses the text, and
    // the third argument picks between wording about people added on Stelvane (true) and about the
    // phone's contacts (false).
    EXPECT_EQ(contacts_rows::emptyWords(QStringLiteral("zz"), QStringLiteral("all"), true, {}).text,
              QStringLiteral("No name or number in your contacts matches \"zz\"."));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("friends"), true, {}).title, QStringLiteral("No friends yet"));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("phone"), true, {}).text,
              QStringLiteral("People you add on Stelvane appear here."));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("all"), false, {}).text,
              QStringLiteral("People in the phone's contacts appear here."));
    // The last argument is the network's readable name, shown in place of the filter's id "tg".
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("tg"), false, QStringLiteral("Chatter")).text,
              QStringLiteral("Nobody in your Chatter contacts yet."));
}

TEST(ContactsScreenFlow, ReadsThenOpensAPersonsOnlyWayAndSearchesOncePerPause) {
    PeopleWorld w;
    w.contacts = {{{QStringLiteral("address"), QStringLiteral("5550102000")}, {QStringLiteral("name"), QStringLiteral("Mum")}}};
    w.keepRecords({requestRecord("bo", "yes")});
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    // answered() only says that the search has replied; settle() then gives the screen time to
    // swap its loading widget for rows.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    w.settle();
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("contacts-loading")));
    // Stops the test here if the count is off, because rows()[1] is read below and must be bo,
    // after the heading at 0.
    ASSERT_EQ(screen->rows().size(), 4); // On Stelvane, bo, Contacts, Mum
    // Standalone: no "Phone" chip; the footnote speaks of Stelvane friends.
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("chip-friends")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("chip-phone")));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("contacts-footnote"))->text(),
              QStringLiteral("Your friends on Stelvane. Add another by their username."));
    // bo can be reached in one way only, so no sheet asks which. The 77 shows that the id from
    // threadFor was carried on to openThread.
    screen->pressed(screen->rows()[1].person);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.threads.isEmpty(); }, 5000));
    EXPECT_EQ(w.threads, QList<qint64>{77});
    EXPECT_EQ(w.opened.last(), QStringList{"@bo"});

    // Opening the screen may have searched already, so only what is added after this point is
    // compared.
    const int before = int(w.searches.size());
    // The words come 100 ms apart, and each has to restart the pause. After "mum" the clock moves
    // 100 + 150 ms and then settle()'s 400, so one search goes out; an "m" or "mu" in the list
    // would mean that an earlier pause ran out.
    for (const char *typed : {"m", "mu", "mum"}) {
        screen->typed(QString::fromLatin1(typed));
        w.clock.advance(100);
    }
    w.clock.advance(150);
    w.settle();
    EXPECT_EQ(w.searches.mid(before), QStringList{"mum"});
}

TEST(ContactsScreenFlow, TwoWaysAskWhichAndNoWayToasts) {
    PeopleWorld w;
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    w.settle();
    Someone two;
    two.name = QStringLiteral("Kim");
    two.number = QStringLiteral("5550104000");
    // The person is made by hand with a phone number and a network contact, two ways to write to
    // the same Kim, so the screen has to ask.
    two.reaches = {Reach::ofNumber(QStringLiteral("5550104000")),
                   Reach::ofContact(InboxContact{QStringLiteral("tg"), QStringLiteral("k1"), QStringLiteral("Kim"), {}, {}})};
    screen->pressed(two);
    w.settle();
    // The sheet is a page on the navigator. The cast gives null if the contacts screen is still on
    // top, which the next line catches.
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("Text message"));
    EXPECT_EQ(sheet->rows()[1]->semanticLabel(), QStringLiteral("tg")); // a network the inbox doesn't know
    // Closes the sheet first, so that the next press acts on the contacts screen with nothing over
    // it.
    QTest::keyClick(sheet, Qt::Key_Escape);
    w.settle();
    // reaches stays empty, so there is neither a thread to open nor a choice to offer. The toast
    // is expected as soon as pressed() returns, with no settling.
    Someone none;
    none.name = QStringLiteral("Lee");
    screen->pressed(none);
    EXPECT_EQ(w.lastToast(), QStringLiteral("There's no way to message Lee from here yet"));
}

} // namespace
} // namespace quorvel
