// The human check over a fake guarded network: a stranger's new chat is held
// and asked, a wrong answer asks once more, a right one lets it in; records
// kept in the settings and read back, letting in and blocking by hand.

#include "quorvel_messaging/inbox/human_check.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using inbox_testing::chatOf;
using inbox_testing::FakeNetwork;
using stelvane::testing::waitFor;

// A message for a fake chat, with its time in milliseconds. Messages are from the other side
// unless mine is set, which marks one the user wrote.
InboxMessage said(const char *id, qint64 at, const QString &text, bool mine = false) {
    InboxMessage m;
    m.id = QString::fromUtf8(id);
    m.at = QDateTime::fromMSecsSinceEpoch(at);
    m.text = text;
    m.mine = mine;
    return m;
}

// An inbox over two fake networks, of which only "signal" is guarded, with a check watching it.
// Members are destroyed in reverse order: the inbox goes before the check that its held callback
// asks, and the app state after both.
struct CheckRig {
    stelvane::FakeClock clock;
    Sms phone;
    AppState app{phone};
    FakeNetwork *signal = nullptr;
    FakeNetwork *telegram = nullptr;
    std::unique_ptr<HumanCheck> check;
    std::unique_ptr<Inbox> inbox;

    CheckRig() {
        Inbox::Deps deps;
        deps.appState = &app;
        auto s = std::make_unique<FakeNetwork>(QStringLiteral("signal"), QStringLiteral("Signal"));
        auto t = std::make_unique<FakeNetwork>(QStringLiteral("telegram"), QStringLiteral("Telegram"));
        // The plain pointers are taken before the networks move into the inbox, which owns them
        // from then on. They stay valid as long as the inbox does.
        signal = s.get();
        telegram = t.get();
        signal->shownState = telegram->shownState = InboxState::ready;
        deps.networks.push_back(std::move(t));
        deps.networks.push_back(std::move(s));
        // Looks the check up at each call instead of holding on to one object: the inbox is built
        // before there is a check, and makeCheck replaces it later. Until then nothing is held.
        deps.around.held = [this](const QString &id) { return check ? check->held(id) : QSet<QString>(); };
        inbox = std::make_unique<Inbox>(std::move(deps));
        signal->useState(&app);
        telegram->useState(&app);
        makeCheck();
    }
    // Read through the callback in makeCheck at each call, so a test can still switch it after the
    // rig is built.
    bool groupsToo = false;
    // Replaces the check with one that has only the settings to go by, as after a restart of the
    // app. It needs the inbox, so the constructor calls it last.
    void makeCheck() {
        HumanCheck::Deps d;
        d.guarded = [] { return std::optional(QSet<QString>{QStringLiteral("signal")}); };
        d.groupsToo = [this] { return groupsToo; };
        d.settings = &app;
        check = std::make_unique<HumanCheck>(std::move(d));
        check->watch(inbox.get());
    }
    // The network tells of a change and the check looks once it settles.
    void changed(FakeNetwork *net) {
        net->notifyListeners();
        // The check doesn't look within the notification but later, from the event loop. The
        // second turn gives work queued during the first its chance to run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    qint64 now() const { return stelvane::nowMs(); }
};

TEST(HumanCheckTest, AStrangerWaitsUntilTheRightAnswer) {
    CheckRig r;
    InboxChat old = chatOf("signal", "o1", "Old friend");
    // Dated before the check begins and already listed when it first looks, so this chat counts as
    // known and nobody is asked.
    old.at = QDateTime::fromMSecsSinceEpoch(r.now() - 1000);
    r.signal->chatList = {old};
    r.changed(r.signal); // the check begins: what is there stays
    EXPECT_TRUE(r.check->held(QStringLiteral("signal")).isEmpty());

    // Time moves on first, so that the stranger's chat is clearly newer than the moment the check
    // began.
    r.clock.advance(1000);
    InboxChat stranger = chatOf("signal", "s1", "Zed");
    stranger.at = QDateTime::fromMSecsSinceEpoch(r.now());
    r.signal->chatList.append(stranger);
    r.signal->messages[QStringLiteral("s1")] = {said("m1", r.now(), QStringLiteral("hello, buy this"))};
    r.changed(r.signal);
    EXPECT_EQ(r.check->held(QStringLiteral("signal")), QSet<QString>{QStringLiteral("s1")});
    // The fake network notes what it is asked to do as text, here "send", the chat's id and the
    // message. The sum itself varies, so only the fixed start is compared.
    ASSERT_EQ(r.signal->asked.size(), 1);
    EXPECT_TRUE(r.signal->asked[0].startsWith(
        QStringLiteral("send s1 Automatic check from my messaging app: I see messages from new people once they "
                       "answer this. What is ")));
    auto record = r.check->recordOf(QStringLiteral("signal"), QStringLiteral("s1"));
    ASSERT_TRUE(record && record->challenge);
    EXPECT_EQ(HumanCheck::heldWords(*record), QStringLiteral("Asked · waiting for an answer"));
    // Held out of the shown list, not out of the network's own.
    const auto shown = r.signal->shownChats();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, QStringLiteral("o1"));

    r.clock.advance(1000);
    // The answer is dated after the question. The stranger's first message was there before it and
    // must not count as an answer.
    r.signal->messages[QStringLiteral("s1")].append(said("m2", r.now(), QStringLiteral("banana")));
    r.changed(r.signal);
    // Read again because the wrong answer changed the record. The question compared below, and the
    // answer given after it, must come from the current challenge.
    record = r.check->recordOf(QStringLiteral("signal"), QStringLiteral("s1"));
    EXPECT_EQ(HumanCheck::heldWords(*record), QStringLiteral("Wrong once · asked again"));
    ASSERT_EQ(r.signal->asked.size(), 2);
    EXPECT_EQ(r.signal->asked[1],
              QStringLiteral("send s1 Automatic check, one more try: ") + record->challenge->q);

    r.clock.advance(1000);
    // The right answer with a full stop added: an answer is accepted with small marks around it,
    // as people type them.
    r.signal->messages[QStringLiteral("s1")].append(said("m3", r.now(), record->challenge->a[0] + QStringLiteral(".")));
    r.changed(r.signal);
    EXPECT_EQ(r.check->recordOf(QStringLiteral("signal"), QStringLiteral("s1"))->state, HoldState::passed);
    EXPECT_TRUE(r.check->held(QStringLiteral("signal")).isEmpty());
    EXPECT_EQ(r.signal->shownChats().size(), 2);

    // Kept: a new check reads the same records.
    r.makeCheck();
    EXPECT_EQ(r.check->recordOf(QStringLiteral("signal"), QStringLiteral("s1"))->state, HoldState::passed);
    // Records are kept per network under "humancheck_" and the network's id, as JSON text that
    // starts with the time the check began.
    EXPECT_TRUE(r.app.choice(QStringLiteral("humancheck_signal"), {}).startsWith(QStringLiteral("{\"since\":")));
}

TEST(HumanCheckTest, TwoWrongAnswersKeepItHeldAndContactsAreNeverAsked) {
    CheckRig r;
    // A first look at an empty list starts the check, so the chats added afterwards count as new.
    r.changed(r.signal);
    r.clock.advance(1000);
    InboxChat stranger = chatOf("signal", "s1", "Zed");
    stranger.at = QDateTime::fromMSecsSinceEpoch(r.now());
    InboxChat group = chatOf("signal", "g1", "Group");
    // A new group isn't held here, as groupsToo is off in the rig.
    group.group = true;
    group.at = stranger.at;
    InboxChat written = chatOf("signal", "w1", "Known");
    written.at = stranger.at;
    r.signal->chatList = {stranger, group, written};
    // A message of the user's own in the chat shows that they already write to this person, so the
    // chat is neither held nor asked, new as it is.
    r.signal->messages[QStringLiteral("w1")] = {said("x", r.now() - 5, QStringLiteral("hi"), true)};
    r.changed(r.signal);
    EXPECT_EQ(r.check->held(QStringLiteral("signal")), QSet<QString>{QStringLiteral("s1")});
    // Each text also serves as the message's id, so the two answers have different ids and the
    // second counts as a new message.
    for (const char *wrong : {"no", "still no"}) {
        r.clock.advance(1000);
        r.signal->messages[QStringLiteral("s1")].append(said(wrong, r.now(), QString::fromUtf8(wrong)));
        r.changed(r.signal);
    }
    const auto record = r.check->recordOf(QStringLiteral("signal"), QStringLiteral("s1"));
    EXPECT_EQ(record->state, HoldState::failed);
    EXPECT_EQ(HumanCheck::heldWords(*record), QStringLiteral("Answered wrong twice"));
    EXPECT_EQ(r.signal->asked.size(), 2); // asked, then one more try
    ASSERT_EQ(r.check->heldChats(*r.inbox).size(), 1);
    EXPECT_EQ(heldCount(r.check.get(), *r.inbox), 1);
    // Without a check nothing can be held, so a null pointer counts as 0 and callers needn't test
    // for it.
    EXPECT_EQ(heldCount(nullptr, *r.inbox), 0);
}

TEST(HumanCheckTest, ANewGroupWaitsOnlyWithGroupsToo) {
    for (const bool groupsToo : {false, true}) {
        SCOPED_TRACE(groupsToo);
        // A fresh rig for each round keeps the records and the sent questions of the first out of
        // the second.
        CheckRig r;
        r.groupsToo = groupsToo;
        r.changed(r.signal);
        r.clock.advance(1000);
        InboxChat group = chatOf("signal", "g1", "Deals");
        group.group = true;
        group.at = QDateTime::fromMSecsSinceEpoch(r.now());
        r.signal->chatList = {group};
        r.changed(r.signal);
        EXPECT_EQ(r.check->held(QStringLiteral("signal")).contains(QStringLiteral("g1")), groupsToo);
        // With the setting on, a group is asked just as a person is; with it off, nothing is sent
        // to it.
        EXPECT_EQ(r.signal->asked.size(), groupsToo ? 1 : 0);
    }
}

TEST(HumanCheckTest, StoredRecordsAreReadAsFarAsTheyMakeSense) {
    CheckRig r;
    // Mixes sound records with broken ones, because one bad entry must not cost the others.
    // "waiting" gives no held chat, "odd" is a list instead of a record, and h3 has a word where a
    // number belongs. Of the rest, "asked" and "unsent" hold their chats, while h4's "checking"
    // does not.
    r.app.set(QStringLiteral("humancheck_signal"),
              QStringLiteral(R"({"since":5.9,"known":["a",7],"chats":{
                  "h1":{"s":"asked","t":"Ann","c":{"q":"What is 2 + 2?","a":["4"]},"n":1,"at":10},
                  "bad":{"s":"waiting","at":1},
                  "odd":[1],
                  "h2":{"s":"unsent","at":20},
                  "h3":{"s":"checking","n":"two","at":30},
                  "h4":{"s":"checking","at":40}}})"));
    // The same records on an unguarded network hold nothing.
    r.app.set(QStringLiteral("humancheck_telegram"), QStringLiteral(R"({"chats":{"t1":{"s":"asked","at":1}}})"));
    // The rig's first check was made before these settings were written, so a new one is needed to
    // read them.
    r.makeCheck();
    EXPECT_EQ(r.check->held(QStringLiteral("signal")), (QSet<QString>{QStringLiteral("h1"), QStringLiteral("h2")}));
    EXPECT_TRUE(r.check->held(QStringLiteral("telegram")).isEmpty());
    const auto h1 = r.check->recordOf(QStringLiteral("signal"), QStringLiteral("h1"));
    ASSERT_TRUE(h1 && h1->challenge);
    // The stored challenge has no kind; reading it fills in "sum". Spaces around an answer don't
    // matter.
    EXPECT_EQ(h1->challenge->kind, QStringLiteral("sum"));
    EXPECT_TRUE(h1->challenge->accepts(QStringLiteral(" 4 ")));

    // Written back in the table's order, leaving out what is empty.
    r.check->release(r.signal, QStringLiteral("h2"));
    const auto kept = stelvane::parseJson(r.app.choice(QStringLiteral("humancheck_signal"), {}).toUtf8());
    ASSERT_TRUE(kept);
    // The released record keeps its time of 20 but has no title, challenge or count, so those keys
    // are absent instead of empty.
    EXPECT_EQ(stelvane::dumpJson((*kept)["chats"]["h2"]), "{\"s\":\"released\",\"at\":20}");
    // Values are tidied when read and saved that way: 5.9 becomes 5, and the number 7 among the
    // known ids becomes the text "7".
    EXPECT_EQ((*kept)["since"], 5);
    EXPECT_EQ((*kept)["known"], (stelvane::Json{"a", "7"}));
    EXPECT_EQ(stelvane::dumpJson((*kept)["chats"]["h1"]),
              R"({"s":"asked","t":"Ann","c":{"kind":"sum","q":"What is 2 + 2?","a":["4"]},"n":1,"at":10})");
    EXPECT_EQ(r.check->held(QStringLiteral("signal")), QSet<QString>{QStringLiteral("h1")});

    // Blocking a chat the network doesn't list, without a record, uses its id.
    waitFor(r.check->block(r.signal, QStringLiteral("zz")));
    EXPECT_TRUE(r.signal->isBlocked(QStringLiteral("zz")));
    // The list has to be non-empty before its first entry is read.
    ASSERT_FALSE(r.signal->blockedPeople().isEmpty());
    EXPECT_EQ(r.signal->blockedPeople()[0].name, QStringLiteral("zz"));
    waitFor(r.check->block(r.signal, QStringLiteral("h1")));
    // Blocking a held chat changes its record to blocked, and the chat leaves the held list, so it
    // no longer waits for a decision.
    EXPECT_EQ(r.check->recordOf(QStringLiteral("signal"), QStringLiteral("h1"))->state, HoldState::blocked);
    EXPECT_TRUE(r.check->held(QStringLiteral("signal")).isEmpty());
}

} // namespace
} // namespace quorvel
