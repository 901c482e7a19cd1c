// The network base's local lists, shown lists and default answers, and the
// inbox's lookups, presence and switching.

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using inbox_testing::chatOf;
using inbox_testing::FakeNetwork;
using stelvane::testing::waitFor;

// Exercises the network base class through a fake network, then the inbox that holds several of
// them. The first rig ties one network to an app state, where archived, deleted and blocked ids
// are kept as strings under keys built from the network's id; the shown lists are filtered by
// them. The second rig gives an inbox two networks it owns and one it borrows, and checks lookup
// by name, presence by address and the saved on and off switches. Coroutines are run to their end
// with waitFor before their effects are checked.
struct BaseRig {
    Sms phone;
    AppState app{phone};
    FakeNetwork net{QStringLiteral("telegram"), QStringLiteral("Telegram")};
    BaseRig() { net.useState(&app); }
};

TEST(InboxNetworkTest, LocalListsKeepOrderAndIgnoreEmptyPieces) {
    BaseRig r;
    // The stored value is a lone separator, which splits into two empty pieces; neither may count
    // as an id.
    r.app.set(QStringLiteral("inbox_telegram_archived"), QString(kInboxListSep));
    EXPECT_TRUE(r.net.localList(QStringLiteral("archived")).isEmpty());
    r.net.setLocal(QStringLiteral("archived"), QStringLiteral("b"), true);
    r.net.setLocal(QStringLiteral("archived"), QStringLiteral("a"), true);
    // Adding "b" a second time leaves one entry, and the saved string is sorted: b, a, b is stored
    // as a, b.
    r.net.setLocal(QStringLiteral("archived"), QStringLiteral("b"), true);
    EXPECT_EQ(r.app.choice(QStringLiteral("inbox_telegram_archived"), {}),
              QStringLiteral("a") + kInboxListSep + QStringLiteral("b"));
    // Removing an id that was never in the list leaves the others as they were.
    r.net.setLocal(QStringLiteral("archived"), QStringLiteral("zz"), false);
    EXPECT_EQ(r.net.localList(QStringLiteral("archived")), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(InboxNetworkTest, ShownChatsHideArchivedDeletedBlockedAndHeld) {
    BaseRig r;
    QSet<QString> held;
    // The second callback gives the held chat ids. It captures the set by reference, so assigning
    // to it later changes what the next shownChats() hides.
    r.net.setAround({{}, [&](const QString &) { return held; }});
    r.net.chatList = {chatOf("telegram", "a"), chatOf("telegram", "b"), chatOf("telegram", "c"),
                      chatOf("telegram", "d")};
    EXPECT_EQ(r.net.shownChats().size(), 4);
    waitFor(r.net.archive(QStringLiteral("a"), true));
    waitFor(r.net.deleteChat(QStringLiteral("b")));
    held = {QStringLiteral("d")};
    // Of four chats, a is archived, b deleted and d held, so c alone remains. The archived one
    // moves to its own list instead of vanishing.
    const auto shown = r.net.shownChats();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, QStringLiteral("c"));
    ASSERT_EQ(r.net.archivedChats().size(), 1);
    EXPECT_EQ(r.net.archivedChats()[0].id, QStringLiteral("a"));

    r.net.messages[QStringLiteral("c")] = {InboxMessage{.id = QStringLiteral("m1")}, InboxMessage{.id = QStringLiteral("m2")}};
    // The message stays in the fake network's own data; the base hides it when it builds the shown
    // list.
    waitFor(r.net.deleteMessage(QStringLiteral("c"), QStringLiteral("m1"), false));
    ASSERT_EQ(r.net.shownMessages(QStringLiteral("c")).size(), 1);
    EXPECT_EQ(r.net.shownMessages(QStringLiteral("c"))[0].id, QStringLiteral("m2"));
}

TEST(InboxNetworkTest, BlockedNamesAndUnreadableNames) {
    BaseRig r;
    waitFor(r.net.block(QStringLiteral("p2"), QStringLiteral("zed"), true));
    waitFor(r.net.block(QStringLiteral("p1"), QString(), true));
    waitFor(r.net.block(QStringLiteral("p3"), QStringLiteral("Amy"), true));
    // Sorted by the name shown, not by the order of blocking; p1 takes part in the sort under its
    // id.
    auto people = r.net.blockedPeople();
    ASSERT_EQ(people.size(), 3);
    EXPECT_EQ(people[0].name, QStringLiteral("Amy"));
    EXPECT_EQ(people[1].name, QStringLiteral("p1")); // no name kept: the id
    EXPECT_EQ(people[2].name, QStringLiteral("zed"));
    // With the names unreadable, each person falls back to the id, so p1 now sorts first. Who is
    // blocked is kept apart from the names, so unblocking p3 still works.
    r.app.set(QStringLiteral("inbox_telegram_blocked_names"), QStringLiteral("{not json"));
    EXPECT_EQ(r.net.blockedPeople()[0].name, QStringLiteral("p1"));
    waitFor(r.net.block(QStringLiteral("p3"), QString(), false));
    EXPECT_FALSE(r.net.isBlocked(QStringLiteral("p3")));
}

TEST(InboxNetworkTest, UnofferedOperationsFailNamingTheNetwork) {
    BaseRig r;
    // A template lambda, because the operations return tasks of different result types. The
    // exception comes out of waitFor, where the task's result is taken.
    auto failure = []<typename T>(QCoro::Task<T> t) {
        try {
            waitFor(std::move(t));
        } catch (const InboxUnsupported &e) {
            return e.sentence();
        }
        return QStringLiteral("no failure");
    };
    EXPECT_EQ(failure(r.net.changeGroup(QStringLiteral("c"), {})), QStringLiteral("Telegram groups can't be changed from here"));
    EXPECT_EQ(failure(r.net.react(QStringLiteral("c"), QStringLiteral("m"), QStringLiteral("x"), false)),
              QStringLiteral("Telegram reactions can't be sent from here"));
    EXPECT_EQ(failure(r.net.editMessage({}, {}, {})), QStringLiteral("Telegram messages can't be changed from here"));
    EXPECT_EQ(failure(r.net.sendFiles({}, {}, {}, false, false)), QStringLiteral("Telegram can't send files here yet"));
    EXPECT_EQ(failure(r.net.sendFilesInThread({}, {}, {}, {})),
              QStringLiteral("Telegram can't send files into a thread yet"));
    EXPECT_FALSE(waitFor(r.net.groupDetails(QStringLiteral("c"))));
    // Without threads of its own, a network answers a thread reply with a plain send to the chat,
    // so the thread id does not appear in what was asked.
    waitFor(r.net.replyInThread(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("hey")));
    EXPECT_EQ(r.net.asked.last(), QStringLiteral("send c hey"));
    EXPECT_EQ(r.net.reactionChoices().size(), 9);
    EXPECT_EQ(r.net.reactionChoices().first(), QStringLiteral("\u2764\uFE0F"));
}

TEST(InboxNetworkTest, ContactAnswers) {
    InboxContact c{QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("Ann Lee"), QStringLiteral("+44 20 7946"),
                   std::nullopt, QStringLiteral("@annie")};
    struct Case {
        const char *query;
        bool yes;
    };
    // A lone "@" and blanks match nothing, though the contact has a username. Digits need more
    // than two: "20" is in the number yet fails, while "794" matches inside 7946.
    for (const Case &k : {Case{"ann", true}, Case{"@", false}, Case{"@nni", true}, Case{"20", false},
                          Case{"794", true}, Case{"  ", false}})
        EXPECT_EQ(contactAnswers(c, QString::fromUtf8(k.query)), k.yes) << k.query;
}

// The inbox owns the two networks; the raw pointers let a test set them up and stay valid as long
// as the inbox does. It is declared last, so it is destroyed before the app state and the linked
// network it points to.
struct InboxRig {
    Sms phone;
    AppState app{phone};
    FakeNetwork *telegram = nullptr;
    FakeNetwork *signal = nullptr;
    FakeNetwork linked{QStringLiteral("linked"), QStringLiteral("Linked chats")};
    QStringList forgotten;
    std::unique_ptr<Inbox> inbox;
    InboxRig() {
        Inbox::Deps d;
        d.appState = &app;
        auto t = std::make_unique<FakeNetwork>(QStringLiteral("telegram"), QStringLiteral("Telegram"));
        auto s = std::make_unique<FakeNetwork>(QStringLiteral("signal"), QStringLiteral("Signal"));
        telegram = t.get();
        signal = s.get();
        // Only this network names a helper, which is what disabling it should pass to
        // forgetHelper.
        signal->helper = QStringLiteral("signal");
        d.networks.push_back(std::move(t));
        d.networks.push_back(std::move(s));
        d.linked = &linked;
        d.forgetHelper = [this](QString helper) -> QCoro::Task<void> {
            forgotten.append(helper);
            co_return;
        };
        inbox = std::make_unique<Inbox>(std::move(d));
    }
};

TEST(InboxTest, NamedAndPresenceOfAddress) {
    InboxRig r;
    EXPECT_EQ(r.inbox->named(QStringLiteral("linked")), &r.linked);
    // An empty name finds no network, just like a name that was not given.
    EXPECT_EQ(r.inbox->named(QString()), nullptr);
    EXPECT_EQ(r.inbox->named(QStringLiteral("claude")), nullptr); // none given

    InboxPresence online{QStringLiteral("Signal"), true};
    r.telegram->byPerson[QStringLiteral("42")] = online;
    r.signal->byNumber[QStringLiteral("44123456")] = online;
    r.telegram->shownState = InboxState::signingIn;
    r.signal->shownState = InboxState::ready;
    // Signing in: the network's own address answers nothing, digits aside.
    EXPECT_FALSE(r.inbox->presenceOfAddress(QStringLiteral("telegram:44123456")));
    // A plain number is reduced to its digits, 44123456, and looked up on the network that is
    // ready. The six digits 441234, a mere beginning of that number, find nothing.
    EXPECT_EQ(r.inbox->presenceOfAddress(QStringLiteral("+44 12 34 56")), online);
    EXPECT_FALSE(r.inbox->presenceOfAddress(QStringLiteral("441234")));

    InboxPresence earlier{QStringLiteral("Telegram"), false, false, false, QDateTime::fromMSecsSinceEpoch(1000)};
    InboxPresence later{QStringLiteral("Signal"), false, false, false, QDateTime::fromMSecsSinceEpoch(5000)};
    r.telegram->shownState = InboxState::ready;
    r.telegram->byNumber[QStringLiteral("5550001")] = earlier;
    r.signal->byNumber[QStringLiteral("5550001")] = later;
    // Both networks know 5550001 and neither shows it online, so the later last seen time wins:
    // 5000 over 1000.
    EXPECT_EQ(r.inbox->presenceOfAddress(QStringLiteral("555-0001")), later);
}

TEST(InboxTest, EnableAndDisableSaveTheSwitch) {
    InboxRig r;
    r.telegram->startFails = true;
    // The start fails, yet the switch is saved as on and counted, because it records what the user
    // chose and not whether the network came up.
    waitFor(r.inbox->enable(r.telegram));
    EXPECT_EQ(r.app.choice(QStringLiteral("inbox_on_telegram"), {}), QStringLiteral("on"));
    EXPECT_EQ(r.inbox->switched(), 1);
    EXPECT_FALSE(r.app.choice(QStringLiteral("plugins_switched"), {}).isEmpty());

    waitFor(r.inbox->enable(r.signal));
    EXPECT_EQ(r.signal->state(), InboxState::ready);
    EXPECT_TRUE(r.signal->enabled());
    waitFor(r.inbox->disable(r.signal));
    // Disabling signs out, then leaves two marks: the switch is off, and a separate key says it
    // was turned off by hand.
    EXPECT_EQ(r.signal->asked, (QStringList{QStringLiteral("start"), QStringLiteral("signOut")}));
    EXPECT_EQ(r.app.choice(QStringLiteral("inbox_on_signal"), {}), QStringLiteral("off"));
    EXPECT_EQ(r.app.choice(QStringLiteral("inbox_off_signal"), {}), QStringLiteral("hand"));
    EXPECT_EQ(r.forgotten, QStringList{QStringLiteral("signal")});
    EXPECT_FALSE(r.signal->enabled());
    // Three switches in all: Telegram on, Signal on, Signal off. The failed start counts too.
    EXPECT_EQ(r.inbox->switched(), 3);
}

} // namespace
} // namespace quorvel
