/*
 * Checks the friend requests block, the function that builds the rows of the contacts list, and
 * the contacts screen that shows them. The builder tests fill contacts_rows::Inputs by hand and
 * compare the rows as flat strings. The screen tests push a ContactsScreen into a PeopleWorld,
 * settle or wait for its first search to answer, and then look at rows and widgets. Time comes
 * from the world's clock, so fades and typing pauses are stepped by hand. Some tests change the
 * contacts or friends between two searches and expect the next one to show it.
 */
#include "people_fixture.h"
#include "stelvane_base/web/stream_reader.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/friends/skeleton_people.h"

#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/friend_requests.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_screens/kit/choices.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// name is the username, held by the account, while nick becomes the name the person chose to show.
// An empty check stands for a request not yet checked with the relay.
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
    // The check decides first: empty, "nobody" and "other" each give a remark about the username,
    // whatever else is known. With "ok" the line is made of the username, if there is a nick, and
    // the bio, if there is one. With neither it falls back to "Wants to be friends".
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
    // A single request is headed without a count. From the cases here, 3 adds " · 3".
    EXPECT_EQ(username_friends::heading(1), QStringLiteral("Friend request"));
    EXPECT_EQ(username_friends::heading(3), QStringLiteral("Friend requests · 3"));
}

TEST(FriendRequestsList, NoRoomWithoutRequestsThenReceivedAndSentRows) {
    PeopleWorld w;
    auto *block = new UsernameFriends(w.s);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(block);
    col->addStretch(1);
    w.nav->push(page, stelvane::view::Transition::instant());
    w.ui.show();
    // The block sits in the page even when there is nothing to show, so it must ask for no height
    // and leave no gap.
    EXPECT_EQ(block->sizeHint().height(), 0);
    EXPECT_FALSE(block->findChild<QLabel *>(QStringLiteral("requests-heading")));
    // Three records are "invited", which is received, and one is "asked", which is sent. Of the
    // received ones only cy has passed the relay's check, which matters for the two accepts below.
    w.keepRecords({requestRecord("cy", "invited", "ok"), requestRecord("di", "invited"), requestRecord("ed", "invited"),
                   requestRecord("fa", "asked")});
    w.settle();
    QStringList headings;
    for (auto *h : block->findChildren<QLabel *>(QStringLiteral("requests-heading")))
        headings << h->text();
    // The count covers received requests alone: fa is listed under the second heading and not
    // counted in the 3.
    EXPECT_EQ(headings, (QStringList{"Friend requests · 3", "Waiting for them"}));
    EXPECT_TRUE(block->findChild<QWidget *>(QStringLiteral("accept-cy")));
    EXPECT_TRUE(block->findChild<QWidget *>(QStringLiteral("sent-fa")));
    // Accepting turns the request into a friendship and the row leaves.
    auto *accept = block->findChild<people_parts::PillButton *>(QStringLiteral("accept-cy"));
    accept->pressable()->activate();
    // Accepting takes several turns of the event loop, so the test pumps until the row is gone or
    // 5 seconds pass. If it times out, the last toast is printed to show why.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !block->findChild<QWidget *>(QStringLiteral("accept-cy")); }, 5000))
        << w.lastToast().toStdString();
    EXPECT_EQ(block->findChild<QLabel *>(QStringLiteral("requests-heading"))->text(), QStringLiteral("Friend requests · 2"));
    EXPECT_EQ(w.me.list->friends().size(), 1);
    // A relay that doesn't know the sender: the accept fails, the row stays.
    block->findChild<people_parts::PillButton *>(QStringLiteral("accept-di"))->pressable()->activate();
    // This waits for any toast at all, so it relies on the accept of cy having raised none.
    // Otherwise it would return at once and the tone would be read from the wrong toast.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.lastToast().isEmpty(); }, 5000));
    EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // The row must survive a failed accept, so that the request is not lost and can be accepted
    // later.
    EXPECT_TRUE(block->findChild<QWidget *>(QStringLiteral("accept-di")));
}

// A pill fades to 0.8 over 120 ms while pressed and back over 120 ms after.
TEST(FriendRequestsList, APillFadesToEightTenthsOver120MillisecondsWhilePressed) {
    PeopleWorld w;
    auto *pill = w.ui.add(new people_parts::PillButton(QStringLiteral("Accept"), [] {}, true, std::nullopt, 2.1));
    w.ui.show();
    QWidget *target = pill->pressable();
    QTest::mousePress(target, Qt::LeftButton, {}, target->rect().center());
    EXPECT_DOUBLE_EQ(pill->pressFade(), 1);
    // 60 ms is halfway through the 120 ms fade. The two checks ask for a value strictly between 1
    // and 0.8 and so leave the easing curve free.
    w.clock.advance(60);
    stelvane::view::pumpFrames();
    EXPECT_LT(pill->pressFade(), 1);
    EXPECT_GT(pill->pressFade(), 0.8);
    w.clock.advance(80); // frames come about every 16 ms: the first one past 120 ms ends the run
    stelvane::view::pumpFrames();
    EXPECT_DOUBLE_EQ(pill->pressFade(), 0.8);
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->rect().center());
    // 140 ms is more than the whole 120 ms fade, so one step brings the pill back to exactly 1.
    w.clock.advance(140);
    stelvane::view::pumpFrames();
    EXPECT_DOUBLE_EQ(pill->pressFade(), 1);
}

// A request row keeps its buttons beside the words where the name and its
// line fit there, and puts them under the words where they would be cut.
TEST(FriendRequestsList, ButtonsGoUnderTheWordsWhenBesideThemTheNameWouldBeCut) {
    PeopleWorld w;
    auto *block = new UsernameFriends(w.s);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(block);
    col->addStretch(1);
    w.nav->push(page, stelvane::view::Transition::instant());
    // Lifts the minimum size of nav, which could otherwise keep the window from shrinking to the
    // 340 used below.
    w.nav->setMinimumSize(0, 0);
    w.ui.show();
    w.keepRecords({requestRecord("esperanza_maria", "invited", "ok", "Esperanza María de los Ángeles", "Choir")});
    w.settle();
    auto *row = block->findChild<QWidget *>(QStringLiteral("request-esperanza_maria"));
    ASSERT_TRUE(row);
    // Resizes the window, waits for the row to follow, and returns where the name and the button
    // lie, both in the row's coordinates so they can be compared. A missing widget gives an empty
    // rectangle, because a lambda that returns a value can't use ASSERT and has to carry on after
    // a failed EXPECT.
    const auto partsAt = [&](int width) {
        w.ui.window.resize(width, 680);
        w.settle();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return row->width() <= width; }, 2000)) << width;
        QLabel *name = nullptr;
        for (auto *l : row->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Esperanza María de los Ángeles"))
                name = l;
        auto *accept = row->findChild<QWidget *>(QStringLiteral("accept-esperanza_maria"));
        EXPECT_TRUE(name && accept) << width;
        return std::pair{name ? QRect(name->mapTo(row, QPoint()), name->size()) : QRect(),
                         accept ? QRect(accept->mapTo(row, QPoint()), accept->size()) : QRect()};
    };
    const auto [wideName, wideAccept] = partsAt(1000);
    // A button whose top lies above the bottom of the name shares its height, which means it
    // stands beside it. The narrow case below asks for the opposite.
    EXPECT_LT(wideAccept.top(), wideName.bottom()) << "beside the words when there is room";
    const auto [narrowName, narrowAccept] = partsAt(340);
    EXPECT_GT(narrowAccept.top(), narrowName.bottom()) << "under the words in a narrow row";
    EXPECT_GT(narrowName.width(), 160) << "the name keeps more than a few letters";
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
    // "bo" and "BO" are the same username with case aside, so one of the two is dropped before the
    // rows are built.
    in.usernameFriends = Buddies::onePerUsername({bo, bo2, al});
    const QList<contacts_rows::Row> rows = contacts_rows::build(in);
    QStringList seen;
    for (const auto &r : rows)
        seen << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
    // People are sorted by name with case aside: Al comes before bo although bo was given first.
    EXPECT_EQ(seen, (QStringList{"# On Stelvane", "Al", "bo", "# Contacts", "Mum", "Zoe"}));
    // rows[1] is Al, since the heading takes index 0. A friend by username is of the kind "phone",
    // the same as the phone's own contacts.
    EXPECT_EQ(contacts_rows::kindsOf(rows[1].person), QStringList{"phone"});

    in.filter = QStringLiteral("friends");
    seen.clear();
    for (const auto &r : contacts_rows::build(in))
        seen << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
    // One kind of person is left under this filter, so the rows come without headings.
    EXPECT_EQ(seen, (QStringList{"Al", "bo"}));

    in.filter = QStringLiteral("all");
    in.query = QStringLiteral("@B");
    // The builder takes the phone's contacts as already searched and does not test them against
    // the query, so Mum and Zoe would stay in the list if they were left here.
    in.phone.clear();
    seen.clear();
    for (const auto &r : contacts_rows::build(in))
        seen << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
    EXPECT_EQ(seen, (QStringList{"# On Stelvane", "bo"}));
}

// A person made of outside contacts alone shows when a search finds their
// name, a part of their number of three digits or more, or their handle; an
// outside contact joined to a phone contact rides along with it.
TEST(ContactsRows, OutsidePeopleAnswerByNameNumberOrHandle) {
    contacts_rows::Inputs in;
    in.phone = {PhoneContact{QStringLiteral("+15550102000"), QStringLiteral("Mum"), std::nullopt, std::nullopt}};
    // Cy Dee has a number of his own and so two ways, the number and Signal. "M" has Mum's number
    // and joins her row, which makes two ways for Mum. Ola has no number and so one way.
    in.networkContacts = {
        InboxContact{QStringLiteral("signal"), QStringLiteral("s1"), QStringLiteral("Cy Dee"), QStringLiteral("+15550107777"),
                     std::nullopt, QStringLiteral("@cydee")},
        InboxContact{QStringLiteral("signal"), QStringLiteral("s2"), QStringLiteral("M"), QStringLiteral("+15550102000"),
                     std::nullopt, std::nullopt},
        InboxContact{QStringLiteral("tg"), QStringLiteral("t1"), QStringLiteral("Ola Berg"), std::nullopt, std::nullopt,
                     std::nullopt},
    };
    // Writes each person as name and count of ways, such as "Mum/2", and leaves headings out.
    auto names = [&](const char *query) {
        in.query = QString::fromUtf8(query);
        QStringList out;
        for (const auto &r : contacts_rows::build(in))
            if (!r.heading)
                out << r.person.name + QLatin1Char('/') + QString::number(r.person.reaches.size());
        return out;
    };
    // "cyd" is not in "Cy Dee" because of the space, so it can only match the handle @cydee.
    // "0107" lies inside +15550107777. Mum is in every answer because phone contacts are not
    // filtered here.
    const std::pair<const char *, QStringList> cases[] = {
        {"", {"Mum/2", "Cy Dee/2", "Ola Berg/1"}},
        {"cyd", {"Mum/2", "Cy Dee/2"}},   // the handle
        {"@cyd", {"Mum/2", "Cy Dee/2"}},
        {"0107", {"Mum/2", "Cy Dee/2"}},  // digits of the number
        {"77", {"Mum/2"}},                // two digits search no numbers
        {"berg", {"Mum/2", "Ola Berg/1"}},
        {"zz", {"Mum/2"}},                // the phone answered with Mum
    };
    for (const auto &[query, expected] : cases)
        EXPECT_EQ(names(query), expected) << query;
    // The contacts prepared once give the same rows.
    const people::Others others(in.networkContacts);
    // The inputs keep a plain pointer, so others has to outlive every build that uses it. The
    // contact list is cleared next to prove that the rows come from others.
    in.others = &others;
    in.networkContacts.clear();
    EXPECT_EQ(names("cyd"), (QStringList{"Mum/2", "Cy Dee/2"}));
}

TEST(ContactsRows, EmptyWords) {
    // A query wins over the filter, and its words are quoted in the text. The last argument is the
    // name shown for a network, so the filter "tg" reads as Chatter.
    EXPECT_EQ(contacts_rows::emptyWords(QStringLiteral("zz"), QStringLiteral("all"), true, {}).text,
              QStringLiteral("No name or number in your contacts matches \"zz\"."));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("friends"), true, {}).title, QStringLiteral("No friends yet"));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("phone"), true, {}).text,
              QStringLiteral("People you add on Stelvane appear here."));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("all"), false, {}).text,
              QStringLiteral("People in the phone's contacts appear here."));
    EXPECT_EQ(contacts_rows::emptyWords({}, QStringLiteral("tg"), false, QStringLiteral("Chatter")).text,
              QStringLiteral("Nobody in your Chatter contacts yet."));
}

TEST(ContactsScreenFlow, PeopleBonesStandUntilTheContactsAreRead) {
    PeopleWorld w;
    // The latch is shared between the test and the search function, so it lives as long as either
    // needs it. Until wake is called the search hangs, which keeps the screen in its loading
    // state.
    auto hold = std::make_shared<stelvane::web::Latch>();
    w.s.searchContacts = [hold](QString) -> QCoro::Task<ContactMaps> {
        auto waiting = hold->wait();
        co_await std::move(waiting);
        co_return ContactMaps{};
    };
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    w.settle();
    auto *bones = screen->findChild<SkeletonPeople *>(QStringLiteral("contacts-loading"));
    ASSERT_TRUE(bones);
    EXPECT_EQ(bones->findChildren<QWidget *>(QStringLiteral("skeleton-person")).size(), 12);
    EXPECT_EQ(bones->findChildren<kit::Bone *>().size(), 12 * 3); // a face and two bars a row
    hold->wake();
    // wake merely lets the search go on. Its answer arrives through the event loop, so the bones
    // are checked after answered turns true and the screen has settled.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    w.settle();
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("contacts-loading")));
}

TEST(ContactsScreenFlow, ReadsThenOpensAPersonsOnlyWayAndSearchesOncePerPause) {
    PeopleWorld w;
    w.contacts = {{{QStringLiteral("address"), QStringLiteral("5550102000")}, {QStringLiteral("name"), QStringLiteral("Mum")}}};
    w.keepRecords({requestRecord("bo", "yes")});
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    w.settle();
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("contacts-loading")));
    ASSERT_EQ(screen->rows().size(), 4); // On Stelvane, bo, Contacts, Mum
    EXPECT_EQ(usage::screenOfPage(screen), QStringLiteral("contacts"));
    // This screen is never pushed onto nav, so no parent would delete it and the unique_ptr has
    // to.
    std::unique_ptr<QWidget> blocked(blockedScreen(w.s, {}));
    EXPECT_EQ(usage::screenOfPage(blocked.get()), QStringLiteral("contacts/blocked"));
    // Standalone: no "Phone" chip; the footnote speaks of Stelvane friends.
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("chip-friends")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("chip-phone")));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("contacts-footnote"))->text(),
              QStringLiteral("Your friends on Stelvane. Add another by their username."));
    // Row 0 is the heading, so row 1 is bo. He has one way to be reached, so the thread opens
    // straight away with no sheet, addressed by his username as "@bo".
    screen->pressed(screen->rows()[1].person);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.threads.isEmpty(); }, 5000));
    EXPECT_EQ(w.threads, QList<qint64>{77});
    EXPECT_EQ(w.opened.last(), QStringList{"@bo"});

    // The screen has searched already when it opened, so later searches are counted from here.
    const int before = int(w.searches.size());
    // Each letter comes 100 ms after the one before, and after "mum" 100 + 150 = 250 ms go by. One
    // search for the whole word is expected and none for "m" or "mu".
    for (const char *typed : {"m", "mu", "mum"}) {
        screen->typed(QString::fromLatin1(typed));
        w.clock.advance(100);
    }
    w.clock.advance(150);
    w.settle();
    EXPECT_EQ(w.searches.mid(before), QStringList{"mum"});
}

// A row in sight that a search leaves in place is the same row; one whose
// person changed is made again.
TEST(ContactsScreenFlow, ARowInSightOutlivesASearchThatKeepsIt) {
    PeopleWorld w;
    w.contacts = {{{QStringLiteral("address"), QStringLiteral("5550102000")}, {QStringLiteral("name"), QStringLiteral("Mum")}},
                  {{QStringLiteral("address"), QStringLiteral("5550103000")}, {QStringLiteral("name"), QStringLiteral("Mo")}}};
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    w.settle();
    // A QPointer turns null when its widget is deleted. If a new row happened to get the old one's
    // address, the saved pointer would still not compare equal to it.
    auto rowOf = [&](const char *number) {
        return QPointer<QWidget>(screen->findChild<QWidget *>(QStringLiteral("person-") + QString::fromLatin1(number)));
    };
    const QPointer<QWidget> mum = rowOf("5550102000");
    ASSERT_TRUE(mum);
    auto looking = screen->search()->look(QStringLiteral("m"));
    w.settle();
    EXPECT_EQ(rowOf("5550102000"), mum);
    // Changes the source alone. The row on screen keeps the old name until the next search reads
    // the contacts again.
    w.contacts.first().insert(QStringLiteral("name"), QStringLiteral("Mother"));
    looking = screen->search()->look(QStringLiteral("mo"));
    w.settle();
    ASSERT_TRUE(rowOf("5550102000"));
    EXPECT_NE(rowOf("5550102000"), mum);
    // A new widget is not enough, as it could have been built from old data, so the labels are
    // read as well.
    QStringList texts;
    for (auto *label : rowOf("5550102000")->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Mother"))) << texts.join(u'|').toStdString();
}

// The whole list, kept for clearing a search, follows its sources: a friend
// accepted meanwhile shows under "On Stelvane" once the search is cleared.
TEST(ContactsScreenFlow, TheWholeListFollowsFriendsAfterASearch) {
    PeopleWorld w;
    w.contacts = {{{QStringLiteral("address"), QStringLiteral("+15550102000")}, {QStringLiteral("name"), QStringLiteral("Mum")}}};
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    w.settle();
    auto seen = [&] {
        QStringList out;
        for (const auto &r : screen->rows())
            out << (r.heading ? QStringLiteral("# ") + *r.heading : r.person.name);
        return out;
    };
    // Without friends there is one section, and it has no heading.
    EXPECT_EQ(seen(), QStringList{"Mum"});
    auto looking = screen->search()->look(QStringLiteral("m"));
    w.settle();
    // The friendship is made while the search for "m" is showing, so a whole list saved before
    // that search would be out of date by now.
    w.befriendByText({{QStringLiteral("+15550102000"), QStringLiteral("Mum")}});
    looking = screen->search()->look(QString());
    w.settle();
    // Mum moves under the friends' heading and is not listed a second time among the contacts.
    EXPECT_EQ(seen(), (QStringList{"# On Stelvane", "Mum"}));
}

// Searches that narrow and widen again show the rows a fresh search shows:
// a phone contact left out of an answer sets its outside contacts free (one
// stands alone and answers on its own, one joins another phone contact with
// the same number), and they join it again when it comes back.
TEST(ContactsScreenFlow, NarrowingThenWideningShowsWhatAFreshSearchShows) {
    PeopleWorld w;
    auto phone = [](const char *address, const char *name) {
        return QHash<QString, std::optional<QString>>{{QStringLiteral("address"), QString::fromUtf8(address)},
                                                      {QStringLiteral("name"), QString::fromUtf8(name)}};
    };
    // Mo Ek and Em Ok share a number on purpose: an outside contact with that number can join
    // either of them, depending on which one the search keeps.
    w.contacts = {phone("+15550102000", "Mo Ek"), phone("+15550102000", "Em Ok"), phone("+15550103000", "Mona Lee"),
                  phone("+15550104000", "Amos Ng")};
    // Moe is tied to phone contacts by number. The second has no number, and its name equals Mona
    // Lee's once case and the double space are set aside. Tomo Ra matches nobody on the phone and
    // stands alone throughout.
    const QList<InboxContact> outside{
        InboxContact{QStringLiteral("tg"), QStringLiteral("t1"), QStringLiteral("Moe"), QStringLiteral("+15550102000"), {}, {}},
        InboxContact{QStringLiteral("sig"), QStringLiteral("s1"), QStringLiteral("mona  lee"), {}, {}, {}},
        InboxContact{QStringLiteral("sig"), QStringLiteral("s2"), QStringLiteral("Tomo Ra"), {}, {}, QStringLiteral("@tomo")}};
    // The phone answers with the contacts whose name holds the query.
    auto answer = [&w](const QString &query) {
        ContactMaps out;
        for (const auto &m : w.contacts)
            if (m.value(QStringLiteral("name")).value_or(QString()).contains(query, Qt::CaseInsensitive))
                out << m;
        return out;
    };
    w.s.searchContacts = [answer](QString query) -> QCoro::Task<ContactMaps> { co_return answer(query); };
    w.s.networks = [] { return QList<OutsideNetwork>{{QStringLiteral("tg"), QStringLiteral("Chatter")},
                                                     {QStringLiteral("sig"), QStringLiteral("Relay")}}; };
    w.s.networkContacts = [outside](QString id) {
        QList<InboxContact> out;
        for (const InboxContact &c : outside)
            if (c.network == id)
                out << c;
        return out;
    };
    // Writes a person as name and ways in order, such as "Moe=+15550102000,tg:t1", so a contact
    // joined to the wrong person or a changed order shows up in the comparison.
    auto seen = [](const QList<contacts_rows::Row> &rows) {
        QStringList out;
        for (const auto &r : rows) {
            if (r.heading) {
                out << QStringLiteral("# ") + *r.heading;
                continue;
            }
            QStringList ways;
            for (const Reach &way : r.person.reaches)
                ways << (way.contact ? way.contact->network + QLatin1Char(':') + way.contact->id : *way.number);
            out << r.person.name + QLatin1Char('=') + ways.join(QLatin1Char(','));
        }
        return out;
    };
    // Builds the rows from nothing for one query, with no trace of the queries before it. This is
    // what the screen has to match after each step, whatever path led there.
    auto fresh = [&](const QString &query) {
        contacts_rows::Inputs in;
        for (const auto &m : answer(query))
            in.phone << PhoneContact{m.value(QStringLiteral("address")).value_or(QString()),
                                     m.value(QStringLiteral("name")).value_or(QString()), std::nullopt, std::nullopt};
        in.networkContacts = outside;
        in.query = query;
        return seen(contacts_rows::build(in));
    };
    auto *screen = new ContactsScreen(w.s);
    w.nav->push(screen, stelvane::view::Transition::instant());
    w.ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
    // An empty list here does not mean that no rows are expected. It means the step is compared
    // with the fresh build alone.
    const std::pair<const char *, QStringList> steps[] = {
        {"", {}}, {"m", {}}, {"mo", {}},
        {"moe", {"Moe=+15550102000,tg:t1"}},        // Mo Ek left out: Moe stands alone
        {"mo", {}},
        {"em", {"Em Ok=+15550102000,tg:t1"}},       // Moe joins the other contact of that number
        {"e", {}}, {"", {}}};
    for (const auto &[typed, expected] : steps) {
        const QString query = QString::fromUtf8(typed);
        auto looking = screen->search()->look(query);
        w.settle(80);
        EXPECT_EQ(seen(screen->rows()), fresh(query)) << typed;
        // The written rows guard against the screen and the fresh build being wrong in the same
        // way, since both may rest on the same builder.
        if (!expected.isEmpty()) {
            EXPECT_EQ(seen(screen->rows()), expected) << typed;
        }
    }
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
    // Two ways mean the screen cannot choose by itself, so pressing must bring up a sheet with one
    // row for each, in this order.
    two.reaches = {Reach::ofNumber(QStringLiteral("5550104000")),
                   Reach::ofContact(InboxContact{QStringLiteral("tg"), QStringLiteral("k1"), QStringLiteral("Kim"), {}, {}})};
    screen->pressed(two);
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("Text message"));
    EXPECT_EQ(sheet->rows()[1]->semanticLabel(), QStringLiteral("tg")); // a network the inbox doesn't know
    // Closes the sheet without a choice, so the next press starts from the contacts screen again.
    QTest::keyClick(sheet, Qt::Key_Escape);
    w.settle();
    // Someone with no reaches at all has nothing to open. The toast is expected at once, so there
    // is no settling between the press and the check.
    Someone none;
    none.name = QStringLiteral("Lee");
    screen->pressed(none);
    EXPECT_EQ(w.lastToast(), QStringLiteral("There's no way to message Lee from here yet"));
}

} // namespace
} // namespace quorvel
