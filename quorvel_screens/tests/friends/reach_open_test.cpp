/*
 * Presses people on the contacts screen and picks rows on the block sheet, with a fake outside
 * network behind a real Inbox, and checks which chat opens or which toast shows. The fake logs
 * each request and can hold, refuse or fail chatWith, so a test sets both the moment and the
 * outcome of the answer. InboxWorld records the chats handed to openInboxChat and shows none.
 * Presses and choices run on as coroutines, so the tests settle before they read the lists.
 */
#include "people_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/person_block.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include <QCoro/QCoroSignal>
#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// Holds every chatWith until released, then answers what it was told.
class ChatGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // An emission wakes the calls already waiting and is not remembered, so a test has to settle
    // until chatWith is waiting before it emits.
    void open();
};

class ChattyNetwork : public inbox_testing::FakeNetwork {
public:
    ChattyNetwork(QString id, QString name) : FakeNetwork(std::move(id), std::move(name)) { shownState = InboxState::ready; }
    QList<InboxContact> contacts() const override { return people; }
    // The request is logged before anything can hold or fail it, so a call that never finishes is
    // counted too. answer and fails are read after the gate opens, so the values at release are
    // the ones that matter.
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override {
        asked.append(QStringLiteral("chatWith ") + contact.id);
        if (held)
            co_await qCoro(&gate, &ChatGate::open);
        if (fails)
            throw std::runtime_error("the helper stopped");
        co_return answer;
    }
    QCoro::Task<void> block(QString personId, QString name, bool on) override {
        // The flag is written as a number: blocking k1 named Kim gives "block k1 Kim 1".
        asked.append(QStringLiteral("block %1 %2 %3").arg(personId, name).arg(on));
        co_return;
    }
    QList<InboxContact> people;
    // Empty means the network has no chat to give, which differs from fails, where the call
    // throws.
    std::optional<QString> answer;
    bool fails = false;
    bool held = false;
    ChatGate gate;
};

InboxContact chatterContact(const char *network, const char *id, const char *name, std::optional<QString> number = {}) {
    InboxContact c;
    c.network = QString::fromUtf8(network);
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.number = std::move(number);
    // The face is made from the id, so m1 gets "face-m1" and a test can tell whether the contact's
    // picture reached the new chat.
    c.avatar = QStringLiteral("face-") + c.id;
    return c;
}

// The people world with an inbox of one ready network, "Chatter".
struct InboxWorld : PeopleWorld {
    // Not owned: the network belongs to the inbox below, so this pointer is good for as long as
    // the inbox lives.
    ChattyNetwork *chatter = nullptr;
    std::unique_ptr<Inbox> inbox;
    QList<InboxChat> chatsOpened;
    InboxWorld() {
        Inbox::Deps d;
        d.appState = &state;
        auto n = std::make_unique<ChattyNetwork>(QStringLiteral("chatter"), QStringLiteral("Chatter"));
        // The plain pointer has to be taken before the next line moves the network away, as n is
        // null after that.
        chatter = n.get();
        d.networks.push_back(std::move(n));
        inbox = std::make_unique<Inbox>(std::move(d));
        s.inbox = inbox.get();
        // This function and the two after it capture this, so an InboxWorld must stay where it was
        // built and not be copied or moved.
        s.networks = [this] { return QList<OutsideNetwork>{{QStringLiteral("chatter"), QStringLiteral("Chatter")}}; };
        s.networkContacts = [this](QString) { return chatter->people; };
        s.openInboxChat = [this](QWidget *, InboxNetwork *network, InboxChat chat) {
            EXPECT_EQ(network, chatter);
            chatsOpened << chat;
        };
    }
    ContactsScreen *contacts() {
        auto *screen = new ContactsScreen(s);
        nav->push(screen, stelvane::view::Transition::instant());
        ui.show();
        settle();
        return screen;
    }
};

TEST(ReachOpening, AContactsChatOpensListedMadeOrToasts) {
    struct Case {
        const char *what;
        std::optional<QString> answer;
        bool fails;
        const char *title; // of the chat opened; none: nothing opened
        const char *toast;
    };
    // c1 is in the network's chat list, so the listed title wins over the contact's name. c9 is
    // not, so a record is made and titled after the person. The last two cases open nothing and
    // differ in their toast.
    const Case cases[] = {
        {"listed", QStringLiteral("c1"), false, "Mum and the garden", ""},
        {"not listed yet", QStringLiteral("c9"), false, "Mum", ""},
        {"no chat", std::nullopt, false, nullptr, "Couldn't start a chat with Mum on Chatter"},
        {"failed", std::nullopt, true, nullptr, "Couldn't start that chat: the helper stopped"},
    };
    for (const Case &c : cases) {
        InboxWorld w;
        w.chatter->chatList = {inbox_testing::chatOf("chatter", "c1", "Mum and the garden")};
        w.chatter->answer = c.answer;
        w.chatter->fails = c.fails;
        auto *screen = w.contacts();
        Someone mum;
        mum.name = QStringLiteral("Mum");
        mum.reaches = {Reach::ofContact(chatterContact("chatter", "m1", "Mum"))};
        // Moves the clock a minute past the moment the screen was shown, so a time taken earlier
        // than the press would not equal pressedAt.
        w.clock.advance(60'000);
        const qint64 pressedAt = stelvane::nowMs();
        screen->pressed(mum);
        w.settle();
        EXPECT_TRUE(w.chatter->asked.contains(QStringLiteral("chatWith m1"))) << c.what;
        // The flag has to drop after a refusal and an exception as well as after a success.
        EXPECT_FALSE(screen->opening()) << c.what;
        if (!c.title) {
            EXPECT_TRUE(w.chatsOpened.isEmpty()) << c.what;
            EXPECT_EQ(w.lastToast(), QString::fromUtf8(c.toast)) << c.what;
            continue;
        }
        ASSERT_EQ(w.chatsOpened.size(), 1) << c.what;
        const InboxChat &opened = w.chatsOpened.first();
        EXPECT_EQ(opened.network, QStringLiteral("chatter")) << c.what;
        EXPECT_EQ(opened.id, *c.answer) << c.what;
        EXPECT_EQ(opened.title, QString::fromUtf8(c.title)) << c.what;
        if (*c.answer == u"c9") {
            // A new record: the contact's face, the time now, nothing unread.
            EXPECT_EQ(opened.avatar, std::optional<QString>(QStringLiteral("face-m1")));
            EXPECT_EQ(opened.at.toMSecsSinceEpoch(), pressedAt);
            EXPECT_EQ(opened.unread, 0);
        }
    }
}

// One opening at a time: a second press while the network thinks asks nothing,
// and a screen closed meanwhile opens nothing.
TEST(ReachOpening, OneOpeningAtATimeAndNoneAfterTheScreenCloses) {
    InboxWorld w;
    w.chatter->held = true;
    w.chatter->answer = QStringLiteral("c2");
    auto *screen = w.contacts();
    const Reach way = Reach::ofContact(chatterContact("chatter", "m1", "Mum"));
    Someone mum;
    mum.name = QStringLiteral("Mum");
    mum.reaches = {way};
    // Both presses come before any settling, so the second one arrives while the first is still
    // under way.
    screen->pressed(mum);
    screen->pressed(mum);
    w.settle();
    EXPECT_EQ(w.chatter->asked.count(QStringLiteral("chatWith m1")), 1);
    EXPECT_TRUE(screen->opening());
    Q_EMIT w.chatter->gate.open();
    w.settle();
    EXPECT_EQ(w.chatsOpened.size(), 1);
    EXPECT_FALSE(screen->opening());

    // Called directly, not through a press, with the screen as the widget it depends on. held is
    // still true, so this call waits at the gate as well.
    auto opening = person_reach::openReach(screen, w.s.reachOpeners(), QStringLiteral("Mum"), way);
    w.nav->pop();
    w.settle();
    // The screen has to be gone before the gate opens: the coroutine then resumes without its
    // widget, and the count of opened chats must stay at 1.
    delete screen;
    Q_EMIT w.chatter->gate.open();
    w.settle();
    EXPECT_EQ(w.chatsOpened.size(), 1);
}

QStringList sheetRowLabels(kit::ChoiceSheet *sheet) {
    QStringList out;
    for (brisomar::BrisomarPressable *row : sheet->rows())
        out << row->semanticLabel();
    return out;
}

// Compares the whole text of each label, so a label that merely contains the words does not count.
bool sheetShows(QWidget *sheet, const QString &text) {
    for (QLabel *l : sheet->findChildren<QLabel *>())
        if (l->text() == text)
            return true;
    return false;
}

// Met by number, the same number a friend's and a Chatter contact's: a chat
// on Stelvane and on Chatter, never a text; then blocking the number.
TEST(PersonBlockSheet, OtherWaysFirstThenBlockWhereTheyWereMet) {
    InboxWorld w;
    const QString number = QStringLiteral("+15550104000");
    w.befriendByText({{number, QStringLiteral("Kim")}});
    // Kim shares the friend's number. Zed is a bystander who must not turn up on the sheet.
    w.chatter->people = {chatterContact("chatter", "k1", "Kim", number), chatterContact("chatter", "z1", "Zed")};
    w.contacts();
    auto showing = person_block::showPersonBlock(w.top(), w.s, {std::nullopt, QStringLiteral("(555) 010-4000"), QStringLiteral("Kim")});
    // The task ends once the sheet is up, not when a row is chosen, which is why the test can wait
    // for it here and choose afterwards.
    stelvane::testing::waitFor(std::move(showing));
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheetShows(sheet, QStringLiteral("Kim · (555) 010-4000")));
    // They were met by number, so the number is not offered again although it is a friend's. That
    // leaves Chatter as the one other way.
    EXPECT_EQ(sheetRowLabels(sheet), (QStringList{QStringLiteral("New chat on Chatter"), QStringLiteral("Block"),
                                             QStringLiteral("Cancel")}));
    w.chatter->answer = QStringLiteral("k-chat");
    sheet->choose(0);
    w.settle();
    ASSERT_EQ(w.chatsOpened.size(), 1);
    EXPECT_EQ(w.chatsOpened.first().id, QStringLiteral("k-chat"));

    // Met on Chatter: the friend's number as a chat on Stelvane; blocking asks Chatter.
    auto again = person_block::showPersonBlock(w.top(), w.s, {QStringLiteral("chatter"), QStringLiteral("k1"), QStringLiteral("Kim")});
    stelvane::testing::waitFor(std::move(again));
    w.settle();
    sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheetShows(sheet, QStringLiteral("Kim · Chatter")));
    EXPECT_EQ(sheetRowLabels(sheet).first(), QStringLiteral("New chat on Stelvane"));
    // Block and Cancel close the list, so the second row from the end is Block however many ways
    // stand above it. With three rows that is index 1.
    sheet->choose(int(sheet->rows().size()) - 2);
    w.settle();
    EXPECT_TRUE(w.chatter->asked.contains(QStringLiteral("block k1 Kim 1")));

    // Nobody found: the block choice stands alone, and blocks the number.
    auto alone = person_block::showPersonBlock(w.top(), w.s, {std::nullopt, QStringLiteral("+15550109999"), QStringLiteral("Nobody")});
    stelvane::testing::waitFor(std::move(alone));
    w.settle();
    sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheetRowLabels(sheet), (QStringList{QStringLiteral("Block"), QStringLiteral("Cancel")}));
    sheet->choose(0);
    w.settle();
    // Someone met by number is blocked through the account's own calls. Someone met on a network
    // is blocked through that network, as with k1 above.
    EXPECT_TRUE(w.calls->calls.contains(QStringLiteral("setBlocked")));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Nobody is blocked"));
}

} // namespace
} // namespace quorvel

#include "reach_open_test.moc"
