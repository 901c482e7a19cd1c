// The people screens through the client's real root: contacts with their
// chips and requests, each add-friend step, a new group, the safety sheet, a
// profile's vouches and the choice of ways, in light and dark at 2x, at
// 150 % text and right to left, with long and empty content
// (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/friends/add_friend_drawer.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/friends/group_members.h"
#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/friends/new_group_screen.h"
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_base/web/stream_reader.h"
#include "quorvel_screens/friends/person_block.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/friends/profile_head.h"
#include "quorvel_screens/friends/safety_sheet.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/friends/people_fixture.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

using quorvel::friends_testing::Side;

// One way of showing the same screens. The PeopleRoot constructor feeds theme and textPercent to
// the app state and ratio to the view data, while rtl waits until open() has a root to turn. The
// name ends each shot's file name, so two looks with the same name would give the same shot names.
struct PeopleLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Each test walks the whole table, so a new row adds a full set of pictures to all of them. Right
// to left is paired with dark and large text with light, which covers both without drawing every
// combination.
const PeopleLook kPeopleLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// Runs 30 frames of 16 ms, so 480 ms pass on the fake clock and none need pass in real time. The
// clock moves first, then the frames due at that time run, then Qt handles the events they posted.
// Anything that lasts longer than 480 ms of clock time is still under way when this returns.
void settlePeople(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The client's root around one people screen, on in-memory services.
struct PeopleRoot {
    // 5 March 2026, noon.
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    // Returned for whatever widget asks, since the source set in the constructor ignores its
    // argument. Change it here and later queries see the change.
    brisomar::ViewData view;
    std::shared_ptr<quorvel::people_testing::PeoplePhone> calls = std::make_shared<quorvel::people_testing::PeoplePhone>();
    quorvel::Sms phone{calls};
    quorvel::AppState state{phone};
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    Side me{QStringLiteral("ana")};
    Side noor{QStringLiteral("noor")};
    std::shared_ptr<quorvel::friends_testing::FakeFriendsLink> link =
        std::make_shared<quorvel::friends_testing::FakeFriendsLink>();
    quorvel::Friends friends{link};
    std::shared_ptr<quorvel::people_testing::PeopleGroupsPort> groupsPort =
        std::make_shared<quorvel::people_testing::PeopleGroupsPort>();
    quorvel::Groups groups{groupsPort};
    quorvel::PeopleServices s;
    quorvel::ContactMaps contacts;
    // The user's own username, read afresh on each ownUsername() call and written by
    // claimUsername(). Empty means none has been chosen, the state AddFriendSteps starts from.
    std::optional<QString> username = QStringLiteral("ana");
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    // Null until open() has run. save() and draw() use it unchecked, so open() must come first.
    RovorirAdezizariApp *root = nullptr;
    QSize size{420, 760};
    double ratio = 2;

    // Builds the services and, when full, their content, but no window; that is left to open().
    // The services hold pointers to this object's members and lambdas that capture it, so a
    // PeopleRoot has to stay where it was constructed.
    PeopleRoot(const PeopleLook &look, bool full) : ratio(look.ratio) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // A static setting that captures this root. While several roots are alive the one built
        // last answers for all of them, which is harmless only because roots alive together share
        // one look.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        phone.setStandalone(true);
        s.buddies = me.list.get();
        s.friends = &friends;
        s.groups = &groups;
        s.phone = &phone;
        s.state = &state;
        s.ownUsername = [this] { return username; };
        // Accepts whatever name it is given, with no check for one already taken, and finishes
        // without suspending.
        s.claimUsername = [this](QString name) -> QCoro::Task<void> {
            username = name;
            co_return;
        };
        // Ignores the query and answers with all contacts as they are at the time of the call.
        // That is why fill() may set them after this lambda is stored. The copy keeps the answer
        // apart from the member.
        s.searchContacts = [this](QString) -> QCoro::Task<quorvel::ContactMaps> {
            quorvel::ContactMaps copy = contacts;
            co_return copy;
        };
        s.threadFor = [](QStringList) -> QCoro::Task<qint64> { co_return qint64(1); };
        // Four calls: each side's port is told of both accounts, its own included. The adding and
        // accepting in fill() go in both directions, so neither port can be left out.
        for (Side *a : {&me, &noor})
            for (Side *b : {&me, &noor})
                a->port->know(b->me());
        // Both services are started before any content exists, so fill() has to refresh friends
        // itself for the new list to be seen.
        stelvane::testing::waitFor(friends.start());
        stelvane::testing::waitFor(groups.start());
        if (full)
            fill();
        _rtl = look.rtl;
    }
    // The window goes first, while the state, the notice and the services it was given still
    // exist. Widgets handed to deleteLater() would otherwise wait for an event loop, so their
    // deletion is forced here, before the members are destroyed. The view data source is cleared
    // last because its lambda points at this object.
    ~PeopleRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Expects both friends and groups to be started and the two sides to know each other, as the
    // constructor arranges. Several tests rely on the exact names, numbers and ids set here, so a
    // change to them has to be followed there.
    void fill() {
        // Requests either way, then a friend by username who is vouched for
        // and phone contacts with long names.
        QList<quorvel::Buddy> extra;
        // These three are made known to the port as well as stored, so a username search can find
        // them; AddFriendSteps looks up cyrus this way.
        for (const char *n : {"cyrus", "dilnoza", "esperanza_maria_long"}) {
            quorvel::friends_testing::TestAccount a;
            a.name = QString::fromUtf8(n);
            me.port->know(a);
            extra << quorvel::friends_testing::recordOf(a, QStringLiteral("invited"));
        }
        // Index 2 is the third name of the loop, esperanza_maria_long. Adding a name ahead of it
        // would move these long texts to another record; felix is appended afterwards and so does
        // not shift it.
        extra[2].name = QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran");
        extra[2].check = QStringLiteral("ok");
        extra[2].bio = QStringLiteral("Choir on Thursdays, bread on Sundays, long walks in between");
        quorvel::friends_testing::TestAccount asked;
        asked.name = QStringLiteral("felix");
        extra << quorvel::friends_testing::recordOf(asked, QStringLiteral("asked"));
        // The four requests go in as stored JSON and come back through load(), so the list gets
        // them by its ordinary reading path. Noor is not among them; her record comes from the
        // exchange that follows.
        stelvane::Json list = stelvane::Json::array();
        for (const quorvel::Buddy &b : extra)
            list.push_back(b.toJson());
        me.port->stored = QString::fromUtf8(stelvane::dumpJson(list));
        stelvane::testing::waitFor(me.list->load());
        // The friendship is made by a real exchange, and the order matters: me adds, the request
        // is delivered, noor accepts, the answer is delivered back, and only then does me vouch.
        // Each byId() result is dereferenced unchecked, so the record must have arrived by that
        // step.
        stelvane::testing::waitFor(me.list->add(noor.me().name, std::nullopt));
        quorvel::friends_testing::deliver(me, noor);
        stelvane::testing::waitFor(noor.list->accept(*noor.list->byId(me.me().id())));
        quorvel::friends_testing::deliver(noor, me);
        stelvane::testing::waitFor(me.list->vouch(*me.list->byId(noor.me().id()), true));
        // One number is written with a country code and spaces, the other as bare digits without a
        // label, so the screens meet both forms.
        contacts = {{{QStringLiteral("address"), QStringLiteral("+1 555 010 2000")}, {QStringLiteral("name"), QStringLiteral("Mum")},
                     {QStringLiteral("label"), QStringLiteral("mobile")}},
                    {{QStringLiteral("address"), QStringLiteral("5550103000")},
                     {QStringLiteral("name"), QStringLiteral("Bartholomew Kristoffersen-Ngata of the Northern Allotments")}}};
        QList<quorvel::E2eState> texts;
        for (int i = 0; i < 4; ++i) {
            // The index is padded to four digits: 1 becomes 0001 and the address +15550200001. The
            // contacts and group tests use this address, and the one for 3, as literals.
            const QString address = QStringLiteral("+1555020%1").arg(i, 4, 10, QLatin1Char('0'));
            quorvel::E2eState e = quorvel::friends_testing::stateOf(
                address, quorvel::people_testing::PeopleGroupsPort::idFor(address), QStringLiteral("yes"));
            e.person = quorvel::Person{address, i == 1 ? QStringLiteral("Wenceslas Abernathy-Okonkwo the Younger")
                                                       : QStringLiteral("Text friend %1").arg(i),
                                       std::nullopt, std::nullopt};
            texts << e;
        }
        // The link has to hold the new list before refresh() asks for it; what friends read at its
        // start was still without these four.
        link->list = texts;
        stelvane::testing::waitFor(friends.refresh());
    }
    // Puts the screen in a window at the fixed logical size and brings it to rest. Direction and
    // size are set before the layout is activated and shown, so the first pass already has the
    // final geometry and is not a mirrored or resized leftover.
    void open(QWidget *home) {
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, ClientServices{&notice, &counted});
        root = hosted->put(home);
        root->setLayoutDirection(_rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        settlePeople(clock);
    }
    // Brings the root to rest on the fake clock, then saves the picture under the given name.
    // turnAfterShot() gets a callback instead of an image, so each further picture it asks for is
    // rested and drawn anew after whatever it has changed.
    void save(const QString &name) {
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        // The image is sized in device pixels: 420 by 760 at ratio 2 gives 840 by 1520. Setting
        // the same ratio on it lets render() go on painting in logical coordinates. A new QImage
        // has undefined content, so it is filled before anything is drawn.
        settlePeople(clock);
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
    // Kept from the look because the direction can be applied only once open() has made the root.
    bool _rtl = false;
};

// Joins the parts into one name, such as people-contacts-long-light-2x. All three go through a
// single arg() call, so a percent sign within one part is not taken for a place marker.
QString peopleShot(const char *what, const char *content, const PeopleLook &look) {
    return QStringLiteral("people-%1-%2-%3").arg(QString::fromUtf8(what), QString::fromUtf8(content), QString::fromUtf8(look.name));
}

// An outside network whose contacts a test gives.
class GalleryContacts : public quorvel::inbox_testing::FakeNetwork {
public:
    // Marked ready from the start, so a test only has to fill in people. It must do so before
    // moving the network into an inbox, since the owning pointer is given up there.
    GalleryContacts(QString id = QStringLiteral("chatter"), QString name = QStringLiteral("Chatter"))
        : FakeNetwork(std::move(id), std::move(name)) {
        shownState = quorvel::InboxState::ready;
    }
    QList<quorvel::InboxContact> contacts() const override { return people; }
    QList<quorvel::InboxContact> people;
};

// The empty round stops after the contacts picture: the later steps need Noor in the list, and
// only fill() puts her there. A failed ASSERT leaves the whole test, so the remaining looks are
// not drawn either.
TEST(PeopleGallery, ContactsRequestsAndWays) {
    for (const PeopleLook &look : kPeopleLooks)
        for (const bool full : {true, false}) {
            const char *content = full ? "long" : "empty";
            PeopleRoot g(look, full);
            auto *screen = new quorvel::ContactsScreen(g.s);
            g.open(screen);
            // The contact search is a coroutine, so the screen can be up before its answer is in.
            // Waiting for it keeps a loading state out of the picture.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->search()->answered(); }, 5000));
            g.save(peopleShot("contacts", content, look));
            if (!full)
                continue;
            // A person with two ways to be reached, by plain number and on Chatter, so pressing
            // them has something to choose between. The number is the same in both, spelled once
            // with spaces and once without.
            quorvel::Someone two;
            two.name = QStringLiteral("Mum");
            two.number = QStringLiteral("+1 555 010 2000");
            two.reaches = {quorvel::Reach::ofNumber(*two.number),
                           quorvel::Reach::ofContact(quorvel::InboxContact{QStringLiteral("chatter"), QStringLiteral("m1"),
                                                                           QStringLiteral("Mum"), {}, QStringLiteral("+15550102000")})};
            screen->pressed(two);
            g.save(peopleShot("reach-choices", content, look));
            // Each sheet is popped and the frames run out before the next one opens, so a picture
            // holds one sheet over the contacts screen and no trace of the last.
            g.root->navigator()->pop();
            settlePeople(g.clock);
            // Met by a text friend's number, which is a Chatter contact's too.
            quorvel::Inbox::Deps deps;
            deps.appState = &g.state;
            auto chatter = std::make_unique<GalleryContacts>();
            chatter->people = {quorvel::InboxContact{QStringLiteral("chatter"), QStringLiteral("w1"),
                                                     QStringLiteral("Wenceslas Abernathy-Okonkwo the Younger"), QStringLiteral("+15550200001"),
                                                     std::nullopt, QStringLiteral("@wenceslas_the_younger")}};
            deps.networks.push_back(std::move(chatter));
            // The same person on a second network: a way there, with its mark.
            auto postbox = std::make_unique<GalleryContacts>(QStringLiteral("postbox"), QStringLiteral("Postbox"));
            // The shared number +15550200001 ties this contact to the Chatter one and to text
            // friend 1. The name here is shorter and the handle differs, so neither could do it.
            postbox->people = {quorvel::InboxContact{QStringLiteral("postbox"), QStringLiteral("p1"),
                                                     QStringLiteral("Wenceslas"), QStringLiteral("+15550200001"),
                                                     std::nullopt, QStringLiteral("@wen.post")}};
            deps.networks.push_back(std::move(postbox));
            // Lives only for this round and is destroyed before the root, which was declared
            // earlier. The sheet that works with it is therefore popped before the round ends.
            quorvel::Inbox inbox(std::move(deps));
            // A copy, so the inbox and the network lookups reach only the block sheet; the
            // contacts screen keeps the services it was built with.
            quorvel::PeopleServices withInbox = g.s;
            withInbox.inbox = &inbox;
            withInbox.networks = [] {
                return QList<quorvel::OutsideNetwork>{{QStringLiteral("chatter"), QStringLiteral("Chatter")},
                                                      {QStringLiteral("postbox"), QStringLiteral("Postbox")}};
            };
            withInbox.wayMark = [](const QString &id, const QString &name, double size) -> QWidget * {
                return new quorvel::inbox_screens::InboxMark(id, name, size, false);
            };
            // An id that names no network gives an empty list, not a null dereference.
            withInbox.networkContacts = [&inbox](QString id) {
                quorvel::InboxNetwork *n = inbox.named(id);
                return n ? n->contacts() : QList<quorvel::InboxContact>();
            };
            // The task ends once the sheet is up and does not wait for an answer to it; otherwise
            // the wait could not return, as the sheet is popped only after its picture.
            stelvane::testing::waitFor(quorvel::person_block::showPersonBlock(
                screen, withInbox, {QStringLiteral("chatter"), QStringLiteral("w1"), QStringLiteral("Wenceslas Abernathy-Okonkwo the Younger")}));
            g.save(peopleShot("block-sheet", content, look));
            g.root->navigator()->pop();
            settlePeople(g.clock);
            // The question before blocking a friend by username.
            quorvel::blocking::askBlockQuorvel(screen, g.me.list.get(), *g.me.list->byId(g.noor.me().id()));
            g.save(peopleShot("block-friend", content, look));
            g.root->navigator()->pop();
            settlePeople(g.clock);
        }
}

// Walks one drawer through its states without closing it: no username yet, a claim that fails, a
// person found and nobody found. Each picture depends on the step before.
TEST(PeopleGallery, AddFriendSteps) {
    for (const PeopleLook &look : kPeopleLooks) {
        PeopleRoot g(look, true);
        // Cleared before the screen and the drawer are built, so the drawer finds no username and
        // opens on the step that asks for one.
        g.username.reset();
        auto *home = new quorvel::ContactsScreen(g.s);
        g.open(home);
        quorvel::add_friend_drawer::showAddFriendDrawer(home, g.s);
        g.save(peopleShot("add-friend-username", "empty", look));
        auto *drawer = g.root->findChild<quorvel::AddFriendDrawer *>();
        ASSERT_TRUE(drawer);
        stelvane::testing::waitFor(drawer->claim()); // nothing typed: the problem line
        g.save(peopleShot("add-friend-username", "problem", look));
        // The username is set directly, not claimed through the drawer, since the claim above was
        // there to fail. From here on the drawer is used for searching.
        g.username = QStringLiteral("ana");
        // setValue() puts the text in the field for the picture, and typed() hands the same text
        // to the drawer's search. Both are given so that what is shown and what is looked up
        // agree.
        drawer->searchField()->setValue(QStringLiteral("@cyrus"));
        drawer->typed(QStringLiteral("@cyrus"));
        // Nothing but the test moves the fake clock, so a delay counted on it would never run out
        // by itself. pumpUntil() then covers the lookup, which may take several turns of the event
        // loop.
        g.clock.advance(350);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->result().has_value(); }, 5000));
        g.save(peopleShot("add-friend-found", "request", look));
        // No account by this name was ever made known to the port, unlike cyrus.
        drawer->searchField()->setValue(QStringLiteral("@nobody_here"));
        drawer->typed(QStringLiteral("@nobody_here"));
        g.clock.advance(350);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->result().has_value(); }, 5000));
        g.save(peopleShot("add-friend-found", "nobody", look));
    }
}

TEST(PeopleGallery, NewGroupSafetyAndVouches) {
    for (const PeopleLook &look : kPeopleLooks)
        for (const bool full : {true, false}) {
            const char *content = full ? "long" : "empty";
            PeopleRoot g(look, full);
            auto *screen = new quorvel::NewGroupScreen(g.s);
            g.open(screen);
            if (full) {
                // Friends 1 and 3 of the four text friends, chosen by address. One has the long
                // name and the other a short one, and the two left between and before them show
                // the unchosen state.
                screen->toggle(QStringLiteral("+15550200001"));
                screen->toggle(QStringLiteral("+15550200003"));
            }
            g.save(peopleShot("new-group", content, look));
            if (!full)
                continue;
            const quorvel::Buddy noor = *g.me.list->byId(g.noor.me().id());
            ASSERT_TRUE(quorvel::safety_number_ui::showFriendSafetyNumber(screen, g.s.safety(), noor));
            g.save(peopleShot("safety-sheet", content, look));
            g.root->navigator()->pop();
            settlePeople(g.clock);
            // The card with the friend's own links, one long; then the
            // opener of the long one.
            quorvel::Buddy linked = noor;
            // Only the local copy gets the links; the record in the list stays as it was.
            linked.own = {{QStringLiteral("Portfolio"), QStringLiteral("https://noor.example.com/")},
                          {QStringLiteral("The shop by the old mill"),
                           QStringLiteral("https://shop.example.org/collections/summer/hand-thrown-bowls-and-cups")}};
            quorvel::showProfileSheet(screen, g.me.list.get(), linked, {});
            g.save(peopleShot("vouches", content, look));
            // The count is checked before last() is used, and last() is the long link because it
            // stands second in the list above. The profile sheet stays open, so the opener is
            // drawn over it.
            const auto links = g.root->findChildren<quorvel::kit::PressRow *>(QStringLiteral("profile-own-link"));
            ASSERT_EQ(links.size(), 2);
            links.last()->tap();
            settlePeople(g.clock);
            g.save(peopleShot("link-opener", content, look));
        }
}

// A friend whose old keys two new ones claim: the choice between the
// claims, then the safety number of the first in its choosing form.
TEST(PeopleGallery, ContestedFriendChoiceAndChoosingSafetySheet) {
    // Needs the full content, since the moves start from Noor's keys and she has to be a friend
    // already. The order is fixed: both statements are taken, then folded into the list, and only
    // then is the screen built.
    for (const PeopleLook &look : kPeopleLooks) {
        PeopleRoot g(look, true);
        quorvel::friends_testing::TestAccount claimed, other;
        quorvel::Moves &moves = g.me.port->movesBook;
        const quorvel::friends_testing::TestAccount &noor = g.noor.me();
        ASSERT_NE(moves.take(quorvel::MoveStatement::make(noor.keys, claimed.keys, 1'700'000'000'000LL)),
                  quorvel::MoveTake::refused);
        ASSERT_NE(moves.take(quorvel::MoveStatement::make(noor.keys, other.keys, 1'700'000'000'001LL)),
                  quorvel::MoveTake::refused);
        // Two statements but one result: both claim the same old keys, so a single friend is
        // affected. A 2 here would mean that the claims were treated as separate people.
        ASSERT_EQ(stelvane::testing::waitFor(g.me.list->foldMoves()), 1);
        auto *screen = new quorvel::ContactsScreen(g.s);
        g.open(screen);
        std::optional<quorvel::Buddy> record = g.me.list->byId(noor.id());
        ASSERT_TRUE(record);
        // Lengthens the name on the copy handed to the sheet, while the contacts screen beneath
        // keeps the stored one.
        record->name = QStringLiteral("Noor Al-Hashimi Oyelaran-Kristoffersen of the Old Mill");
        ASSERT_TRUE(quorvel::safety_number_ui::showContestedFriend(screen, g.s.safety(), *record));
        g.save(peopleShot("contested", "long", look));
        auto *choice = qobject_cast<quorvel::kit::ChoiceSheet *>(g.root->navigator()->current()->page());
        ASSERT_TRUE(choice);
        // One row for each of the two claims. Activating the first leads on to its safety number.
        ASSERT_EQ(choice->rows().size(), 2);
        choice->rows()[0]->activate();
        settlePeople(g.clock);
        auto *compare = qobject_cast<quorvel::kit::ChoiceSheet *>(g.root->navigator()->current()->page());
        // Both steps use the same sheet class, so the cast alone would also pass if the first
        // sheet were still on top. Comparing the pointers shows that a second page was opened.
        ASSERT_TRUE(compare && compare != choice);
        g.save(peopleShot("contested-compare", "long", look));
    }
}

// The invite sheet of a circle: the list, choices with a typed number, the
// confirmation, and the link's code.
TEST(PeopleGallery, InviteSheetAndConfirmation) {
    for (const PeopleLook &look : kPeopleLooks)
        for (const bool full : {true, false}) {
            const char *content = full ? "long" : "empty";
            PeopleRoot g(look, full);
            auto *home = new quorvel::ContactsScreen(g.s);
            g.open(home);
            quorvel::Circle circle;
            circle.seed = QString(64, QLatin1Char('7'));
            circle.manifest.name = full ? QStringLiteral("Northern Allotments plot holders and the winter rota")
                                        : QStringLiteral("Tea club");
            // Set on the services before the invite sheet is shown, since the sheet is given them
            // at that point.
            g.s.circleFace = [](const quorvel::Circle &c) -> QWidget * { return quorvel::CircleFace::of(c, 40); };
            quorvel::invite_people::showCircleInvitePeople(home, g.s, circle);
            auto *sheet = g.root->findChild<quorvel::InvitePeopleSheet *>();
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return sheet->loaded(); }, 5000));
            // The mark of a friend on the app stands beside their name, in
            // either direction, not across the row by the check.
            for (QWidget *mark : sheet->findChildren<QWidget *>(QStringLiteral("invite-on-app"))) {
                const QWidget *row = mark->parentWidget();
                const QRect at(mark->mapTo(row, QPoint(0, 0)), mark->size());
                // Starts far above any real distance, so a row where no label shares the mark's
                // line fails the check below and does not pass for want of a name.
                int gap = 1 << 20;
                for (const QLabel *name : row->findChildren<QLabel *>()) {
                    if (name->objectName() == u"invite-detail" || name->text().isEmpty())
                        continue;
                    const QRect n(name->mapTo(row, QPoint(0, 0)), name->size());
                    // Labels entirely above or below the mark are on another line of the row and
                    // say nothing about the distance to the name.
                    if (n.top() > at.bottom() || n.bottom() < at.top())
                        continue;
                    // A label can be wider than its text, so the gap is measured from where the
                    // words end, not from the label's edge. Left to right, a label at 60 that is
                    // 200 wide with 80 px of text ends its ink at 140; a mark starting at 148
                    // gives a gap of 8. Right to left the same is counted from the right edge.
                    // Text too long for its label is cut to the label's width.
                    const int fit = name->fontMetrics().horizontalAdvance(name->text());
                    const int ink = look.rtl ? n.right() - std::min(fit, n.width()) : n.left() + std::min(fit, n.width());
                    gap = std::min(gap, look.rtl ? ink - at.right() : at.left() - ink);
                }
                // EXPECT, not ASSERT, so one misplaced mark is reported and the remaining rows and
                // pictures still follow.
                EXPECT_LE(gap, 12) << look.name << ": the mark stands " << gap << " px from the name";
            }
            g.save(peopleShot("invite", content, look));
            if (!full)
                continue;
            // Row keys carry their kind: b: with a friend's id, n: with a phone number's digits.
            // Mum's +1 555 010 2000 is keyed as 5550102000, without the country code and spaces.
            sheet->toggle(QStringLiteral("b:") + g.noor.me().id());
            sheet->toggle(QStringLiteral("n:5550102000"));
            // This number belongs to no contact, so it has to be typed before its row can be
            // chosen. Its key drops the space: 555 0199 becomes n:5550199.
            sheet->typed(QStringLiteral("555 0199"));
            sheet->toggle(QStringLiteral("n:5550199"));
            g.save(peopleShot("invite-chosen", content, look));
            // The search text is cleared before going on, so the confirmation comes from the
            // choices made and not from a filtered list.
            sheet->typed(QString());
            stelvane::testing::waitFor(sheet->go());
            g.save(peopleShot("invite-confirm", content, look));
            sheet->back();
            sheet->toggleQr();
            g.save(peopleShot("invite-qr", content, look));
            // Nobody matches: the note at the list's foot.
            sheet->toggleQr();
            // No name in the content contains this text as a whole, although Okonkwo alone occurs
            // in text friend 1's. The spaces around it put the trimming of the query to use as
            // well.
            sheet->typed(QStringLiteral("  Zebedee Quartermaine-Okonkwo "));
            g.save(peopleShot("invite-nobody", content, look));
        }
}

// An outside network with one long group chat.
class GalleryGroups : public quorvel::inbox_testing::FakeNetwork {
public:
    GalleryGroups() : FakeNetwork(QStringLiteral("chatter"), QStringLiteral("Chatter")) {}
    // Answers for g1 alone. Any other id gives no details, which is how the drawer test gets its
    // picture of a group that cannot be read.
    QCoro::Task<std::optional<quorvel::GroupDetails>> groupDetails(QString chatId) override {
        if (chatId != QLatin1String("g1"))
            co_return std::nullopt;
        quorvel::GroupDetails d;
        d.title = QStringLiteral("Northern Allotments — plot holders, seed swaps and the long winter rota");
        d.description = QStringLiteral("Seeds on Saturdays.");
        d.timer = 604800;
        auto person = [](const char *id, const char *name, std::optional<QString> number = std::nullopt) {
            quorvel::GroupPerson p{QString::fromUtf8(id), QString::fromUtf8(name)};
            p.number = std::move(number);
            return p;
        };
        d.people = {person("p1", "Ana"), person("p2", "Bartholomew Kristoffersen-Ngata", QStringLiteral("+1 555 010 3000")),
                    person("p3", "Cyrus")};
        // The roles are set by position: Ana is the user, Bartholomew an admin with a number,
        // Cyrus the owner and an admin. The member menu test opens people[1], so reordering the
        // list would change whose menu it shows.
        d.people[0].me = true;
        d.people[1].admin = true;
        d.pending = {person("p4", "Dilnoza")};
        d.people[2].owner = true;
        d.people[2].admin = true;
        d.features = {quorvel::GroupFeature::title,   quorvel::GroupFeature::description,
                      quorvel::GroupFeature::timer,   quorvel::GroupFeature::leave,
                      quorvel::GroupFeature::addPeople, quorvel::GroupFeature::admins,
                      quorvel::GroupFeature::announcementsOnly, quorvel::GroupFeature::addPeopleRule,
                      quorvel::GroupFeature::photo, quorvel::GroupFeature::inviteLink};
        d.inviteLink = QStringLiteral("https://chatter.example/join/AbCdEfGhIjKlMnOpQrStUvWxYz0123456789");
        // Far more than the three people listed, so the details stand for a large group of which
        // only some members are given.
        d.total = 212;
        d.canEditInfo = true;
        d.canAddPeople = true;
        d.canMakeAdmins = true;
        d.addPeopleAdminsOnly = true;
        // The feature and the permission are switched on together. The flag is read at each call,
        // so it must be set before a drawer asks for the details.
        if (removes) {
            d.features << quorvel::GroupFeature::removePeople;
            d.canRemovePeople = true;
        }
        co_return d;
    }
    // Every change is answered with no new details, so pressing something in a drawer cannot alter
    // the group a picture shows.
    QCoro::Task<std::optional<quorvel::GroupDetails>> changeGroup(QString, quorvel::GroupChange) override {
        co_return std::nullopt;
    }
    bool removes = false; // the user may remove people too
};

TEST(PeopleGallery, GroupDrawerAndMembers) {
    // A local of the whole test, so it is in place before both loading pictures are saved; their
    // names carry the word skeleton that is given here.
    const stelvane::testing::ShotException noWords(stelvane::testing::ShotRule::textSizeIgnored,
        "a loading skeleton holds no words to grow", 1, "skeleton");
    for (const PeopleLook &look : kPeopleLooks) {
        // For none the network returns no details, yet loaded() must still become true: it tells
        // that an answer came, not that there is a group.
        for (const char *chat : {"g1", "none"}) {
            PeopleRoot g(look, false);
            auto *home = new quorvel::ContactsScreen(g.s);
            g.open(home);
            auto net = std::make_shared<GalleryGroups>();
            quorvel::group_drawer::showGroupDrawer(home, net, QString::fromLatin1(chat));
            auto *drawer = g.root->findChild<quorvel::GroupDrawer *>();
            ASSERT_TRUE(drawer);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
            g.save(peopleShot("group-drawer", chat, look));
            // The question before leaving, over the drawer.
            if (auto *leave = drawer->findChild<quorvel::kit::PressRow *>(QStringLiteral("group-leave"))) {
                leave->tap();
                g.save(peopleShot("group-leave", chat, look));
            }
        }
        {
            // A member's menu, for a user who may make admins and remove people.
            PeopleRoot g(look, false);
            auto *home = new quorvel::ContactsScreen(g.s);
            g.open(home);
            auto net = std::make_shared<GalleryGroups>();
            // Set before the drawer is shown, so that the first details it loads already allow
            // removing people.
            net->removes = true;
            quorvel::group_drawer::showGroupDrawer(home, net, QStringLiteral("g1"));
            auto *drawer = g.root->findChild<quorvel::GroupDrawer *>();
            ASSERT_TRUE(drawer);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
            // details() is dereferenced, so this has to stay after the wait for loading. The
            // person chosen is an admin other than the user.
            drawer->personMenu(drawer->details()->people[1]);
            g.save(peopleShot("group-person-menu", "g1", look));
        }
        // The members drawer, and the placeholder rows of both while they load.
        PeopleRoot g(look, false);
        auto *home = new quorvel::ContactsScreen(g.s);
        g.open(home);
        auto net = std::make_shared<GalleryGroups>();
        quorvel::group_members::showGroupMembers(home, net, QStringLiteral("g1"), {},
                                                 QStringLiteral("Northern Allotments — plot holders"));
        auto *list = g.root->findChild<quorvel::GroupMembersList *>();
        ASSERT_TRUE(list);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return list->loaded(); }, 5000));
        g.save(peopleShot("group-members", "g1", look));
        PeopleRoot loading(look, false);
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        // The two widgets are placed directly in one box, without their show functions, and
        // nothing waits for loaded() before the picture. The stretch after them keeps both at the
        // top at their own height.
        col->addWidget(new quorvel::GroupDrawer(net, QStringLiteral("g1")));
        col->addWidget(new quorvel::GroupMembersList(net, QStringLiteral("g1")));
        col->addStretch(1);
        loading.open(box);
        loading.save(peopleShot("group-loading", "skeleton", look));
        // The contacts screen until the phone's contacts are read.
        PeopleRoot reading(look, false);
        // Keeps the contact search suspended for as long as the picture needs it. The lambda
        // shares ownership, so the latch lives on while either the services or the test hold it.
        // It has to replace the ordinary search before the screen is built, or the screen could
        // get its answer at once.
        auto hold = std::make_shared<stelvane::web::Latch>();
        reading.s.searchContacts = [hold](QString) -> QCoro::Task<quorvel::ContactMaps> {
            auto waiting = hold->wait();
            co_await std::move(waiting);
            co_return quorvel::ContactMaps{};
        };
        auto *contacts = new quorvel::ContactsScreen(reading.s);
        reading.open(contacts);
        reading.save(peopleShot("contacts-loading", "skeleton", look));
        // Releases the search after the picture and waits for its answer, so no coroutine is left
        // suspended when the screen and its services are destroyed.
        hold->wake();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return contacts->search()->answered(); }, 5000));
    }
}

} // namespace
} // namespace stelvane::admin
