// Two clients with usernames on the project's relay on loopback, driven
// through the people screens by keys and pointer: a friend request, its
// acceptance, the conversation from a friend's row, texts each way and the
// safety numbers both sides compare.

#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_screens/tests/conversation/thread_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_screens/friends/add_friend_drawer.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/safety_sheet.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_screens/conversation/thread.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace relay_testing;

// Until done, with the frames run as the screens need them.
bool shown(const std::function<bool()> &done) {
    // Each check runs the pending frames first, so the condition sees what the screen shows after
    // them.
    return soon([&] {
        stelvane::view::pumpFrames();
        return done();
    });
}

// One side: its store of conversations and the network client over it.
struct Side {
    // The client takes link, and link takes the store's phone, so the three members must stay
    // declared in this order.
    explicit Side(const QString &name) : client(name, link) {}
    convtest::ThreadPhone store;
    std::shared_ptr<StoreRelayLink> link = std::make_shared<StoreRelayLink>(store.phone);
    RelayClient client;
};

// One client's window: its contacts screen over its own lists; a person's
// conversation opens over it on the client's store.
struct PeopleWindow {
    // Both the client and the store belong to the Side, which has to outlive this window: the
    // services point into it, and the callbacks read it later.
    explicit PeopleWindow(Side &side) : client(side.client), store(side.store) {
        RelayClient &c = client;
        auto *home = new QLabel(QStringLiteral("home"));
        nav = new stelvane::view::Navigator(home);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        s.buddies = c.list.get();
        s.friends = c.friends.get();
        s.groups = c.groups.get();
        s.phone = &c.phone;
        s.state = &c.state;
        const QString own = c.me().name;
        s.ownUsername = [own]() -> std::optional<QString> { return own; };
        // No phone contacts here, so the people listed come from the client's own friends and
        // lists.
        s.searchContacts = [](QString) -> QCoro::Task<ContactMaps> { co_return ContactMaps{}; };
        s.threadFor = [this](QStringList addresses) { return store.phone.threadFor(std::move(addresses)); };
        s.openThread = [this](QWidget *, qint64 thread, QStringList addresses) {
            opened << addresses;
            // The store's services with the relay client's friends and list set on top, so the
            // conversation works with the same client as the contacts screen.
            conversation::ThreadServices ts = store.services();
            ts.friends = client.friends.get();
            ts.buddies = client.list.get();
            QList<Person> people;
            for (const QString &a : addresses)
                people << convtest::person(a);
            chat = new ThreadScreen(conversation::ThreadInputs{thread, people, std::nullopt, false, {}}, ts);
            nav->push(chat, stelvane::view::Transition::instant());
        };
        screen = new ContactsScreen(s);
        nav->push(screen, stelvane::view::Transition::instant());
        ui.show();
    }
    QWidget *top() const { return nav->current()->page(); }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    template <typename T> T *find(const QString &name) const { return top()->findChild<T *>(name); }
    // A mouse press and release at the widget's centre, so the widget must be shown and have its
    // size.
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // The person row whose address is this.
    std::optional<Someone> rowOf(const QString &address) const {
        // Headings are passed over. The match is returned as a copy, so it holds after the rows
        // are rebuilt.
        for (const contacts_rows::Row &r : screen->rows())
            if (!r.heading && r.person.number == address)
                return r.person;
        return std::nullopt;
    }

    // Types into the open conversation's composer and sends with Return.
    void type(const QString &text) {
        // Needs an open conversation: chat is used without a check. The window is made active
        // first, since a widget gains keyboard focus just in the active window.
        MarkdownEdit *field = chat->composer()->field();
        QApplication::setActiveWindow(&ui.window);
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    bool chatShows(const QString &body, bool mine) const {
        if (!chat)
            return false;
        // The direction tells a sent text from a received one with the same words, so one's own
        // text cannot pass for the other side's.
        for (const Message &m : chat->state().timeline().messages)
            if (m.body == body && m.outgoing == mine)
                return true;
        return false;
    }

    RelayClient &client;
    convtest::ThreadPhone &store;
    // Turns null by itself when the screen is deleted, so the checks on chat hold after a page is
    // closed.
    QPointer<ThreadScreen> chat;
    brisomar::testing::Themed ui;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    PeopleServices s;
    ContactsScreen *screen = nullptr;
    QList<QStringList> opened;
};

// What a shown safety sheet's code reads as, through zbarimg.
QString codeRead(QWidget *panel) {
    // Twice the pixels at a device ratio of 2 keeps the layout and sharpens the code: a 300 by 200
    // panel becomes a 600 by 400 image. The white fill stands behind whatever the panel leaves
    // unpainted.
    QImage shot(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::white);
    panel->render(&shot);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("safety.png"));
    if (!shot.save(path))
        return QString();
    QProcess reader;
    // The raw option gives the bare contents without the code type in front, and -q keeps the
    // reader quiet. The line end is trimmed off below, and a read that finds no code comes back as
    // an empty string.
    reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    reader.waitForFinished(20000);
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

class PeopleOverRelay : public ::testing::Test {
protected:
    void SetUp() override {
        for (RelayClient *c : {&ana, &bob})
            c->phone.setStandalone(true);
        // The relay has to be up before the clients start, as each start is given its url.
        // introduce() comes in between, before either client is started.
        ASSERT_TRUE(relay.start());
        introduce({&ana, &bob});
        for (RelayClient *c : {&ana, &bob})
            c->start(relay.url);
        ASSERT_TRUE(soon([&] { return ana.hub()->signedIn() && bob.hub()->signedIn(); }));
    }
    void TearDown() override {
        // Runs even when SetUp stopped at a failed check, so clients that were not started are
        // left out. The relay goes last, after the clients have shut down.
        for (RelayClient *c : {&ana, &bob})
            if (c->started)
                waitFor(c->net.shutdown());
        relay.stop();
    }
    LoopbackRelay relay;
    Side anaSide{QStringLiteral("ana")};
    Side bobSide{QStringLiteral("bob")};
    RelayClient &ana = anaSide.client;
    RelayClient &bob = bobSide.client;
};

TEST_F(PeopleOverRelay, AddAcceptOpenTextAndCompareSafetyNumbers) {
    PeopleWindow a(anaSide), b(bobSide);

    // Ana: "add-friend", "@bob" typed key by key, one look-up after the last key, "Add".
    auto *add = a.screen->findChild<people_parts::RoundButton *>(QStringLiteral("add-friend"));
    ASSERT_TRUE(add);
    a.click(add->pressable());
    ASSERT_TRUE(shown([&] { return a.top()->findChild<AddFriendDrawer *>() != nullptr; }));
    auto *drawer = a.top()->findChild<AddFriendDrawer *>();
    auto *field = drawer->searchField()->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    QApplication::setActiveWindow(&a.ui.window);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("@bob"));
    // Four keys are in and no look-up has begun; a total of one once the result shows means the
    // keys were gathered into a single look-up, not one per key.
    EXPECT_EQ(drawer->lookups(), 0);
    ASSERT_TRUE(shown([&] { return drawer->result().has_value(); }));
    EXPECT_EQ(drawer->lookups(), 1);
    // The leading @ is taken off before the look-up.
    EXPECT_EQ(drawer->lookedUp(), QStringLiteral("bob"));
    auto *found = drawer->findChild<people_parts::PillButton *>(QStringLiteral("add-found"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->label(), QStringLiteral("Add"));
    a.click(found->pressable());
    ASSERT_TRUE(shown([&] { return a.lastToast() == QStringLiteral("Friend request sent to @bob"); }));
    // The search keeps the focus for the next name.
    EXPECT_TRUE(field->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                    : "no focus");

    // Bob: the request shows with "Accept"; accepted, each lists the other.
    QWidget *accept = nullptr;
    ASSERT_TRUE(shown([&] { return (accept = b.screen->findChild<QWidget *>(QStringLiteral("accept-ana"))) != nullptr; }));
    auto *acceptButton = qobject_cast<people_parts::PillButton *>(accept);
    ASSERT_TRUE(acceptButton);
    EXPECT_EQ(acceptButton->label(), QStringLiteral("Accept"));
    b.click(acceptButton->pressable());
    ASSERT_TRUE(shown([&] { return areFriends(ana, bob); }));
    // The friendship in the clients and the rows on the screens are waited for apart, since the
    // rows may follow a little later.
    ASSERT_TRUE(shown([&] { return a.rowOf(QStringLiteral("@bob")) && b.rowOf(QStringLiteral("@ana")); }));
    EXPECT_TRUE(a.rowOf(QStringLiteral("@bob"))->isFriend);
    EXPECT_TRUE(b.rowOf(QStringLiteral("@ana"))->isFriend);

    // Ana clicks Bob's row: his conversation opens; she writes, he opens
    // hers from his row and answers, each text shown on both screens.
    for (RelayClient *c : {&ana, &bob})
        waitFor(c->friends->refresh());
    // Each side opens the conversation before any text is sent, so both texts have a timeline to
    // land in on both screens.
    for (auto [w, them] : {std::pair{&a, QStringLiteral("@bob")}, std::pair{&b, QStringLiteral("@ana")}}) {
        people_parts::PressRow *row = nullptr;
        ASSERT_TRUE(shown([&] {
            return (row = w->screen->findChild<people_parts::PressRow *>(QStringLiteral("person-") + them)) != nullptr;
        }));
        w->click(row->pressable());
        // A conversation being there is not enough: its state must have finished loading before
        // the test types into it.
        ASSERT_TRUE(shown([&] { return w->chat && !w->chat->state().loading(); }));
        EXPECT_EQ(w->opened.first(), QStringList{them});
    }
    a.type(QStringLiteral("lunch?"));
    // The flag is the direction as seen by that window: Ana's text is incoming for Bob and
    // outgoing for her.
    ASSERT_TRUE(shown([&] { return b.chatShows(QStringLiteral("lunch?"), false); }));
    EXPECT_TRUE(a.chatShows(QStringLiteral("lunch?"), true));
    b.type(QStringLiteral("at one"));
    ASSERT_TRUE(shown([&] { return a.chatShows(QStringLiteral("at one"), false); }));

    // Both open the safety sheet: the same digits spoken, the same code read.
    QStringList spoken, read;
    for (PeopleWindow *w : {&a, &b}) {
        // Each window shows the sheet for the other person, so the two numbers are worked out from
        // opposite ends and must still agree.
        RelayClient &other = w == &a ? bob : ana;
        const Buddy record = *w->client.list->byId(other.me().id());
        ASSERT_TRUE(safety_number_ui::showFriendSafetyNumber(w->screen, w->s.safety(), record));
        ASSERT_TRUE(shown([&] { return qobject_cast<kit::ChoiceSheet *>(w->top()) != nullptr; }));
        auto *sheet = qobject_cast<kit::ChoiceSheet *>(w->top());
        auto *panel = sheet->findChild<FriendSafetyNumber *>();
        ASSERT_TRUE(panel);
        spoken << panel->findChild<QWidget *>(QStringLiteral("friend-safety-digits"))->accessibleName();
        // The reader is an optional program: without it, read stays empty and the loop at the end
        // checks no code.
        if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            read << codeRead(panel);
        ASSERT_EQ(sheet->rows().size(), 1);
        EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("They match: mark as verified"));
        w->click(sheet->rows()[0]);
        ASSERT_TRUE(shown([&] {
            return w->client.state.choice(QStringLiteral("safety_verified"), {}).contains(other.me().id());
        }));
    }
    EXPECT_EQ(spoken[0], spoken[1]);
    // Worked out once more from both ids and keys as the yardstick: 60 digits, which the code
    // carries after an 18-character prefix, 78 characters in all.
    const QString number = *SafetyNumber::of(ana.me().id(), ana.me().key(), bob.me().id(), bob.me().key());
    ASSERT_EQ(number.size(), 60);
    for (const QString &code : read)
        EXPECT_EQ(code, QStringLiteral("stelvane-safety:1:") + number);
}

// Ana's text to Bob, on her screen: an acknowledgement of its id from Cara,
// another friend of hers, leaves it "Sent" and its resends going; Bob's own
// turns the line to "Delivered".
class ReceiptsOverRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start());
        introduce({&ana, &bob, &cara});
        for (RelayClient *c : {&ana, &bob, &cara}) {
            c->phone.setStandalone(true);
            c->start(relay.url);
        }
        // Befriending waits until the three are signed in. Bob and Cara are not made friends of
        // each other; Ana is the one they share.
        ASSERT_TRUE(soon([&] { return ana.hub()->signedIn() && bob.hub()->signedIn() && cara.hub()->signedIn(); }));
        ASSERT_TRUE(befriend(ana, bob));
        ASSERT_TRUE(befriend(ana, cara));
        for (RelayClient *c : {&ana, &bob, &cara})
            waitFor(c->friends->refresh());
    }
    void TearDown() override {
        for (RelayClient *c : {&ana, &bob, &cara})
            if (c->started)
                waitFor(c->net.shutdown());
        relay.stop();
    }
    // The status under Ana's text, as her conversation shows it.
    static std::optional<QString> statusOf(const PeopleWindow &w, const QString &body) {
        // Null covers both no conversation and no outgoing row with these words; the test turns it
        // into an empty string, which matches neither Sent nor Delivered.
        if (!w.chat)
            return std::nullopt;
        for (const conversation::TimelineRow &r : w.chat->timeline()->rows())
            if (r.kind == conversation::TimelineRow::Kind::message && r.message.body == body && r.message.outgoing)
                return r.status;
        return std::nullopt;
    }
    LoopbackRelay relay;
    Side anaSide{QStringLiteral("ana")};
    Side bobSide{QStringLiteral("bob")};
    Side caraSide{QStringLiteral("cara")};
    RelayClient &ana = anaSide.client;
    RelayClient &bob = bobSide.client;
    RelayClient &cara = caraSide.client;
};

TEST_F(ReceiptsOverRelay, OnlyTheFriendATextWentToMarksItDelivered) {
    PeopleWindow a(anaSide);
    people_parts::PressRow *row = nullptr;
    ASSERT_TRUE(shown([&] {
        return (row = a.screen->findChild<people_parts::PressRow *>(QStringLiteral("person-@bob"))) != nullptr;
    }));
    a.click(row->pressable());
    ASSERT_TRUE(shown([&] { return a.chat && !a.chat->state().loading(); }));

    // Bob is away: the text waits for his device.
    waitFor(bob.hub()->stop());
    // Without this wait the text could still reach Bob and be acknowledged at once, and there
    // would be no Sent state to watch.
    ASSERT_TRUE(soon([&] { return !bob.hub()->signedIn(); }));
    const QString words = QStringLiteral("for bob only");
    a.type(words);
    ASSERT_TRUE(shown([&] { return statusOf(a, words).value_or(QString()).startsWith(QStringLiteral("Sent · ")); }));
    ASSERT_EQ(ana.friends->outbox().size(), 1);
    const QString id = ana.friends->outbox()[0].id;
    // Kept for the comparison further down, where a resend must have raised it.
    const int tries = ana.friends->outbox()[0].tries;

    // Cara holds the id and acknowledges it.
    const auto anaAtCara = cara.net.byId(ana.me().id());
    ASSERT_TRUE(anaAtCara);
    EnvelopeInit init;
    // The ack names Ana's text by its true id, so what sets it apart from a valid one is who sent
    // it.
    init.body = Json{{"i", stelvane::toStd(id)}};
    init.ack = false;
    SendOptions o;
    o.only = QSet<QString>{QStringLiteral("hub")};
    ASSERT_TRUE(waitFor(cara.net.send(*anaAtCara, Envelope::make(QStringLiteral("ack"), std::move(init)), o)).sent());
    // A text of hers sent after it comes in after it: the ack was heard.
    const std::pair<QString, QString> after{QStringLiteral("@cara"), QStringLiteral("after my ack")};
    EXPECT_TRUE(waitFor(cara.friends->sendText(QStringLiteral("@ana"), after.second)));
    ASSERT_TRUE(soon([&] { return ana.friendsLink->filedIn.contains(after); }));
    // A thing that must not happen needs a span of time to watch: 1500 ms with frames running. The
    // condition also turns true if the row vanishes, as an empty status does not start with Sent.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] {
        stelvane::view::pumpFrames();
        return !statusOf(a, words).value_or(QString()).startsWith(QStringLiteral("Sent · "));
    }, 1500));
    EXPECT_TRUE(ana.net.switchboard()->isUnacked(id));
    // The text is still sent again.
    waitFor(ana.friends->resend(true));
    // An entry still in the outbox with more tries than before shows that it was tried again and
    // that Cara's ack did not settle it.
    ASSERT_EQ(ana.friends->outbox().size(), 1);
    EXPECT_GT(ana.friends->outbox()[0].tries, tries);

    // Bob back, the next resend reaches him; his device's acknowledgement
    // settles it.
    waitFor(bob.hub()->start());
    // A resend before he is signed in could find him away again.
    ASSERT_TRUE(soon([&] { return bob.hub()->signedIn(); }));
    waitFor(ana.friends->resend(true));
    ASSERT_TRUE(shown([&] { return statusOf(a, words).value_or(QString()).startsWith(QStringLiteral("Delivered · ")); }));
    // Settled in three places: the line on the screen, the outbox and the switchboard's record of
    // unacknowledged ids.
    EXPECT_TRUE(ana.friends->outbox().isEmpty());
    EXPECT_FALSE(ana.net.switchboard()->isUnacked(id));
}

} // namespace
} // namespace quorvel
