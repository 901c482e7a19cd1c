/*
 * Drives ThreadState, the logic behind one conversation, without building widgets. A typical test
 * seeds messages through ThreadPhone, builds a state from ThreadInputs and the phone's services,
 * calls start() and runs the event loop in until() until loading() ends. What the state did is
 * then read from two sides: its own getters, and the log in p.calls, where each request to the
 * store is found by name with its arguments. That log and the memory of held page sizes belong to
 * the ThreadPhone, so they outlive a state and also show what its destruction did. Hooks, failures
 * and stored drafts have to be in place before start(), because the first load already uses them.
 */
#include "thread_fixture.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/groups.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using conversation::ThreadInputs;
using conversation::ThreadState;
using convtest::person;
using convtest::ThreadPhone;
using convtest::until;
using stelvane::testing::waitFor;

// A fixed time in milliseconds. Tests add offsets to it, so the order of messages follows from the
// numbers and not from the clock: kBase + 1000 is one second later.
const qint64 kBase = 1'700'000'000'000;

// The page size asked of the store follows the held count, never under 120.
TEST(ConversationState, PageSizeFollowsTheHeldCount) {
    // An empty held means that nothing was remembered for the thread, which is a different case
    // from a small remembered count.
    struct Case {
        std::optional<qint64> held;
        qint64 asked;
    };
    // A held 420 is asked for as it is, a held 50 is raised to the floor of 120, and with nothing
    // held the floor alone decides.
    for (const Case &c : {Case{420, 420}, Case{50, 120}, Case{std::nullopt, 120}}) {
        ThreadPhone p;
        p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
        const qint64 id = p.thread(QStringLiteral("@ann"));
        // The memory is keyed by the same "sms:<thread>" string that spot() gives, so the count
        // has to be held under it before the state starts.
        if (c.held)
            p.memory.hold(QStringLiteral("sms:%1").arg(id), *c.held);
        ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
        s.start();
        ASSERT_TRUE(until([&] { return !s.loading(); }));
        // Only the first request matters here, since a later reload could ask again. The assertion
        // before first() keeps an empty log from being dereferenced.
        const auto asks = p.calls->of(QStringLiteral("messages"));
        ASSERT_FALSE(asks.isEmpty());
        EXPECT_EQ(asks.first().value(QStringLiteral("limit")).toLongLong(), c.asked) << c.held.value_or(-1);
    }
}

// Leaving keeps the grown page as the held count for the next screen.
TEST(ConversationState, LeavingHoldsThePageAndReadingOlderGrowsIt) {
    ThreadPhone p;
    // Five messages more than the first page of 120, so the first load has to report more, and one
    // growth is enough to reach the end.
    for (int i = 0; i < 125; ++i)
        p.in(QStringLiteral("@ann"), QStringLiteral("m%1").arg(i), kBase + i * 1000);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    {
        ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
        s.start();
        ASSERT_TRUE(until([&] { return !s.loading(); }));
        EXPECT_TRUE(s.hasMore());
        EXPECT_EQ(s.timeline().messages.size(), 120);
        s.nearOldest(1200); // far from the top: nothing
        EXPECT_EQ(s.limit(), 120);
        // The argument is a distance from the oldest end: 1200 left the limit alone, while 899 is
        // near enough to add 300, from 120 to 420. The limit changes at once, before the older
        // messages have been read, so the test waits for readingOlder() to end before it looks at
        // the list.
        s.nearOldest(899);
        EXPECT_EQ(s.limit(), 420);
        ASSERT_TRUE(until([&] { return !s.readingOlder(); }));
        // The store returned 125 messages for a limit of 420, a short page, so nothing older is
        // left.
        EXPECT_FALSE(s.hasMore());
        EXPECT_EQ(s.timeline().messages.size(), 125);
        s.leave();
    }
    // The limit is what is held, not the 125 messages that were there to show. It is read after
    // the state is destroyed, so the destructor must not overwrite what leave() held.
    EXPECT_EQ(p.memory.of(QStringLiteral("sms:%1").arg(id))->held, 420);
}

// Covers one full load: a reaction text folded onto its target, the divider key, the read mark and
// the open mark, then the same thread loaded with folding switched off.
TEST(ConversationState, LoadFoldsMarksReadAndTakesTheFirstUnread) {
    ThreadPhone p;
    p.out(QStringLiteral("@ann"), QStringLiteral("hello"), kBase);
    p.in(QStringLiteral("@ann"), QStringLiteral("one"), kBase + 1000);
    // The quoted words equal the body of the outgoing message above. That match is what ties this
    // text to a message it can fold onto.
    p.in(QStringLiteral("@ann"), QStringLiteral("Liked “hello”"), kBase + 2000);
    p.in(QStringLiteral("@ann"), QStringLiteral("two"), kBase + 3000);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
    EXPECT_TRUE(s.loading());
    s.start();
    ASSERT_TRUE(until([&] { return !s.loading(); }));
    // The reaction folds onto its message; newest first.
    QStringList bodies;
    for (const Message &m : s.timeline().messages)
        bodies << m.body;
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("hello")}));
    // The list is newest first, so last() is "hello". The raw list still holds the reaction: two,
    // Liked, one, hello, which puts the oldest unread message, "one", at index 2 there.
    const QString helloKey = s.timeline().messages.last().key();
    ASSERT_EQ(s.timeline().reactions.value(helloKey).size(), 1);
    // The oldest unread incoming message marks the divider, and the thread is read.
    EXPECT_EQ(s.firstUnread(), s.raw()->at(2).key());
    EXPECT_EQ(p.calls->of(QStringLiteral("markRead")).size(), 1);
    EXPECT_EQ(p.calls->of(QStringLiteral("setOpenThread")).first().value(QStringLiteral("thread")).toLongLong(), id);

    // Switching folding off reloads with the reaction as a plain message.
    AppState state(p.phone);
    // A second state is built with its own copy of the services, because only this one should
    // listen to the flag.
    auto services = p.services();
    services.state = &state;
    ThreadState t(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, services);
    t.start();
    ASSERT_TRUE(until([&] { return !t.loading(); }));
    EXPECT_EQ(t.timeline().messages.size(), 3);
    state.setFlag(QStringLiteral("fold_reactions"), false);
    // The flag change triggers a reload that ends later, hence the wait. The three folded messages
    // become four once the reaction stands as a message of its own.
    ASSERT_TRUE(until([&] { return t.timeline().messages.size() == 4; }));
    EXPECT_TRUE(t.timeline().reactions.isEmpty());
}

// Two reasons not to mark a thread as read meet here: it holds nothing incoming, and the
// application is not in front. The second half adds an incoming message and then brings the
// application forward.
TEST(ConversationState, OwnMessagesOnlyAreNotMarkedReadAndABackgroundOpenWaits) {
    ThreadPhone p;
    p.out(QStringLiteral("@bob"), QStringLiteral("hello"), kBase);
    const qint64 id = p.thread(QStringLiteral("@bob"));
    AppSeen seen;
    // Must come before start(), as the first open mark sent is checked below and has to reflect
    // the background already.
    seen.apply(Qt::ApplicationInactive); // behind another window
    auto services = p.services();
    services.seen = &seen;
    ThreadState s(ThreadInputs{id, {person(QStringLiteral("@bob"))}, QString(), false, {}}, services);
    s.start();
    ASSERT_TRUE(until([&] { return !s.loading(); }));
    EXPECT_TRUE(p.calls->of(QStringLiteral("markRead")).isEmpty());
    // Not in front: the open mark is "none" (sent as -1).
    EXPECT_EQ(p.calls->of(QStringLiteral("setOpenThread")).first().value(QStringLiteral("thread")).toLongLong(), -1);
    EXPECT_FALSE(s.firstUnread());

    // A message arrives while behind; the first-unread key waits for the front.
    p.in(QStringLiteral("@bob"), QStringLiteral("back"), kBase + 5000);
    // The new message is loaded even in the background; only the divider and the read mark wait.
    // The streamed counts tell a reload that never happened from one that returned too little.
    ASSERT_TRUE(until([&] { return s.timeline().messages.size() == 2; }))
        << p.calls->of(QStringLiteral("messages")).size() << " " << s.timeline().messages.size() << " " << s.raw()->size();
    EXPECT_FALSE(s.firstUnread());
    seen.apply(Qt::ApplicationActive);
    ASSERT_TRUE(until([&] { return s.firstUnread().has_value(); }));
    // The newest message is "back". The other one is outgoing and so cannot be the first unread.
    EXPECT_EQ(*s.firstUnread(), s.timeline().messages.first().key());
    ASSERT_TRUE(until([&] { return !p.calls->of(QStringLiteral("markRead")).isEmpty(); }));
}

// A screen may open with a thread id and no people, for which title() is empty. Loading looks the
// people up from the thread, and what depends on knowing them, such as byName() and the e2e
// request, follows after that.
TEST(ConversationState, AScreenWithoutPeopleIsNamedThenGetsThem) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    ThreadState s(ThreadInputs{id, {}, QString(), false, {}}, p.services());
    EXPECT_EQ(s.title(), QString());
    s.start();
    ASSERT_TRUE(until([&] { return !s.people().isEmpty(); }));
    EXPECT_EQ(s.people().first().address, QStringLiteral("@ann"));
    EXPECT_TRUE(s.byName());
    // The e2e request needs an address, so it can only go out once the person has been found.
    ASSERT_TRUE(until([&] { return !p.calls->of(QStringLiteral("e2e")).isEmpty(); }));
}

TEST(ConversationState, AThreadChangeOfMinusOneReloadsEveryScreen) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
    p.in(QStringLiteral("@bob"), QStringLiteral("yo"), kBase);
    const qint64 a = p.thread(QStringLiteral("@ann")), b = p.thread(QStringLiteral("@bob"));
    ThreadState one(ThreadInputs{a, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
    ThreadState two(ThreadInputs{b, {person(QStringLiteral("@bob"))}, QString(), false, {}}, p.services());
    one.start();
    two.start();
    ASSERT_TRUE(until([&] { return !one.loading() && !two.loading(); }));
    // Counts the reads of both states together, since they share one call log.
    const auto reads = [&] { return p.calls->of(QStringLiteral("messages")).size(); };
    const qsizetype before = reads();
    Q_EMIT p.phone.changes(-1);
    // The id -1 stands for a change not tied to one thread, so each of the two states reads once
    // more: before + 2.
    ASSERT_TRUE(until([&] { return reads() == before + 2; }));
    // A change of another thread reloads neither.
    Q_EMIT p.phone.changes(b + a + 100);
    // Gives a wrongly started reload the chance to run before the count is compared; without it
    // the check could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), before + 2);
}

// A failed read must not look like an empty thread, so loading() stays true and the values that
// depend on the other failing calls keep their defaults.
TEST(ConversationState, AFailingReadKeepsTheLoadingState) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    // Set before the state exists, so that the very first load fails. Failing calls are still
    // logged, which is why the test can wait for the "messages" entry.
    p.calls->failing = {QStringLiteral("messages"), QStringLiteral("e2e"), QStringLiteral("conversation"),
                        QStringLiteral("mmsStatus")};
    ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
    s.start();
    ASSERT_TRUE(until([&] { return p.calls->of(QStringLiteral("messages")).size() == 1; }));
    // The request is logged before its failure reaches the state; this lets the failure be
    // delivered first.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.loading());
    EXPECT_EQ(s.e2e().state, QStringLiteral("none"));
    EXPECT_FALSE(s.conversationName());
}

// follow() hands a thread to the opener only when the state has none of its own. It returns
// whether it did, so a refusal leaves the opener uncalled.
TEST(ConversationState, FollowMovesOnlyAnEmptyScreenWithoutAThread) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    std::optional<qint64> opened;
    // With thread -1 there is nothing to read, yet loading still has to end.
    ThreadState fresh(ThreadInputs{-1, {person(QStringLiteral("@zed"))}, QString(), false, {}}, p.services());
    fresh.setOpener([&](qint64 t, QList<Person> people) {
        opened = t;
        EXPECT_EQ(people.size(), 1);
    });
    fresh.start();
    ASSERT_TRUE(until([&] { return !fresh.loading(); }));
    // Neither 0 nor -1 names a real thread, so both are refused even by a state that is free to
    // move.
    EXPECT_FALSE(fresh.follow(0));
    EXPECT_FALSE(fresh.follow(-1));
    EXPECT_TRUE(fresh.follow(id));
    // Checked without waiting: the opener runs inside follow(), and receives the one person the
    // state was opened with.
    EXPECT_EQ(opened, id);

    // Cleared so that the last check can only see a call made by the second state.
    opened.reset();
    ThreadState loaded(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
    loaded.setOpener([&](qint64 t, QList<Person>) { opened = t; });
    loaded.start();
    ASSERT_TRUE(until([&] { return !loaded.loading(); }));
    EXPECT_FALSE(loaded.follow(id + 1)); // a thread of its own already
    EXPECT_FALSE(opened);
}

// Numbers match when their digits agree from the end, whatever the punctuation or country prefix:
// +1 (555) 123-4567 gives 15551234567, which ends in 5551234567. Names starting with @ are
// compared exactly, so a different case is a different person.
TEST(ConversationState, SamePhoneNumbers) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    for (const Case &c : {Case{"+1 (555) 123-4567", "5551234567", true}, Case{"0044 20 7946 0958", "2079460958", true},
                          Case{"555-1234", "5551234", true}, Case{"5551234567", "5551234568", false},
                          Case{"@ann", "@ann", true}, Case{"@ann", "@Ann", false}})
        EXPECT_EQ(ThreadState::same(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " " << c.b;
}

TEST(ConversationState, KindsAndUsagePages) {
    ThreadPhone p;
    // These states are never started, so thread 7 need not exist; the answers come from the inputs
    // alone. ThreadState is a QObject and cannot be copied, hence the unique_ptr, which lives
    // until the end of the checking statement.
    const auto kinds = [&](QList<Person> people) {
        return std::make_unique<ThreadState>(ThreadInputs{7, std::move(people), QString(), false, {}}, p.services());
    };
    EXPECT_TRUE(kinds({person(QStringLiteral("@ann"))})->byName());
    // One name among several people is not enough: byName() needs a single person, and an empty
    // list does not qualify either.
    EXPECT_FALSE(kinds({person(QStringLiteral("@ann")), person(QStringLiteral("+15551234567"))})->byName());
    EXPECT_FALSE(kinds({})->byName());
    EXPECT_TRUE(kinds({person(QStringLiteral("@:notes"))})->notes());
    EXPECT_TRUE(kinds({person(QStringLiteral("+1")), person(QStringLiteral("+2"))})->group());
    EXPECT_EQ(kinds({})->spot(), QStringLiteral("sms:7"));

    EXPECT_EQ(ThreadState::usagePage({person(QStringLiteral("@a")), person(QStringLiteral("@b"))}),
              QStringLiteral("conversation/group"));
    EXPECT_EQ(ThreadState::usagePage({person(QStringLiteral("@a"))}), QStringLiteral("conversation/friend"));
    EXPECT_EQ(ThreadState::usagePage({person(QStringLiteral("+1555"))}), QStringLiteral("conversation/text"));
    // With no people known yet the page falls back to the text one.
    EXPECT_EQ(ThreadState::usagePage({}), QStringLiteral("conversation/text"));
}

// Why nobody may write, and the header words of each kind.
TEST(ConversationState, ClosedTitleAndSubtitle) {
    auto port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    port->groups = {quorvel::testing::heldGroup(40, QStringLiteral("Hikers"), {QStringLiteral("Ann"), QStringLiteral("Bo")},
                                                false, false),
                    quorvel::testing::heldGroup(41, QStringLiteral("Old"), {QStringLiteral("Cy")}, false, true)};
    // heldGroup is given no text id, so the second group gets its own here, before start() reads
    // the list.
    port->groups[1]["id"] = "g2";
    Groups groups(port);
    // The groups must be loaded first, because the states below are asked for titles and reasons
    // without being started.
    waitFor(groups.start());

    ThreadPhone desk;
    Sms phoneBuild; // the native channel: the phone build
    // Builds a state on either link with just the phone and the groups as services. The earlier
    // flag is passed on to ThreadInputs and marks a thread of old notes.
    const auto state = [&](Sms &link, qint64 thread, QList<Person> people, bool earlier = false) {
        conversation::ThreadServices s;
        s.phone = &link;
        s.groups = &groups;
        return std::make_unique<ThreadState>(ThreadInputs{thread, std::move(people), QString(), earlier, {}}, s);
    };
    // No people are passed, so the title and the member count can only come from the group whose
    // thread is 40. Two names were given to heldGroup, and the subtitle counts three members.
    const auto three = state(desk.phone, 40, {});
    EXPECT_EQ(three->closed(), QStringLiteral("Write in this group from your phone for now."));
    EXPECT_EQ(three->subtitle(), QStringLiteral("3 members"));
    EXPECT_EQ(three->title(), QStringLiteral("Hikers"));
    EXPECT_EQ(three->sendRoad(), conversation::SendRoad::none);
    // The same group is open on the native channel, so the reason above depends on the link and
    // not on the group.
    EXPECT_FALSE(state(phoneBuild, 40, {})->closed());
    EXPECT_EQ(state(phoneBuild, 41, {})->closed(), QStringLiteral("You are no longer in this group."));
    // Having left the group outranks the advice to write from the phone, which would be useless
    // here.
    EXPECT_EQ(state(desk.phone, 41, {})->closed(), QStringLiteral("You are no longer in this group."));
    // The earlier flag in turn outranks the group: thread 41 is still the group that was left, but
    // both the reason and the title are those of the old notes.
    EXPECT_EQ(state(desk.phone, 41, {}, true)->closed(),
              QStringLiteral("Written before Notes became one note. Write in Notes now."));
    EXPECT_EQ(state(desk.phone, 41, {}, true)->title(), QStringLiteral("Earlier notes"));
    EXPECT_FALSE(state(desk.phone, 9, {person(QStringLiteral("+15551234567"))})->closed());

    // Phone threads: a named contact shows the number under the name.
    const auto named = state(desk.phone, 9, {person(QStringLiteral("+15551234567"), QStringLiteral("Ann"))});
    EXPECT_EQ(named->title(), QStringLiteral("Ann"));
    EXPECT_EQ(named->subtitle(), QStringLiteral("+15551234567"));
    // Without a contact name the number is already the title, so there is no subtitle to repeat
    // it.
    const auto bare = state(desk.phone, 9, {person(QStringLiteral("+15551234567"))});
    EXPECT_EQ(bare->title(), QStringLiteral("+15551234567"));
    EXPECT_FALSE(bare->subtitle());
    // Above one person the subtitle is a count, and the title joins each person's name, or the
    // address where there is no name.
    const auto four = state(desk.phone, 9,
                            {person(QStringLiteral("+1"), QStringLiteral("Ann")), person(QStringLiteral("+2")),
                             person(QStringLiteral("+3")), person(QStringLiteral("+4"))});
    EXPECT_EQ(four->subtitle(), QStringLiteral("4 people"));
    EXPECT_EQ(four->title(), QStringLiteral("Ann, +2, +3, +4"));
    EXPECT_FALSE(four->callable());
}

TEST(ConversationState, NamingRules) {
    ThreadPhone p;
    p.in(QStringLiteral("+15551234567"), QStringLiteral("hi"), kBase);
    p.in(QStringLiteral("+15557654321"), QStringLiteral("yo"), kBase + 1000);
    const qint64 id = waitFor(p.phone.threadFor({QStringLiteral("+15551234567")}));
    // Two people are in this thread, so a message without an address cannot be pinned on either of
    // them.
    ThreadState g(ThreadInputs{id,
                               {person(QStringLiteral("(555) 123-4567"), QStringLiteral("Ann")),
                                person(QStringLiteral("+15550000000"))},
                               QString(), false, {}},
                  p.services());
    Message own;
    own.outgoing = true;
    // Neither outgoing nor carrying an address: the case in which the names have to fall back on
    // who is in the thread.
    Message anon;
    EXPECT_EQ(g.writerOf(own), QStringLiteral("yourself"));
    EXPECT_EQ(g.lineName(own), QStringLiteral("You"));
    EXPECT_EQ(g.writerOf(anon), QStringLiteral("them"));
    EXPECT_EQ(g.lineName(anon), QStringLiteral("They"));
    EXPECT_EQ(g.fromOf(anon), QString());
    EXPECT_EQ(g.typistName(QStringLiteral("x")), QStringLiteral("Someone"));

    // With a single other person there is no doubt, so the same empty message, and even an unknown
    // typist, resolve to Ann.
    ThreadState one(ThreadInputs{id, {person(QStringLiteral("@ann"), QStringLiteral("Ann"))}, QString(), false, {}},
                    p.services());
    EXPECT_EQ(one.writerOf(anon), QStringLiteral("Ann"));
    EXPECT_EQ(one.fromOf(anon), QStringLiteral("@ann"));
    EXPECT_EQ(one.typistName(QStringLiteral("x")), QStringLiteral("Ann"));
    // An address that belongs to nobody in the thread is shown as it stands rather than as "They".
    Message stranger;
    stranger.address = QStringLiteral("+15559999999");
    EXPECT_EQ(g.lineName(stranger), QStringLiteral("+15559999999"));
}

TEST(ConversationState, DraftIsStoredAfterAPauseAndTakenWhenTheComposerIsEmpty) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    // This is itself a logged setDraft call, which is why the wait further down asks for two.
    waitFor(p.phone.setDraft(id, QStringLiteral("kept words")));
    std::optional<QString> taken;
    {
        // A nullopt draft asks the state to read the stored one. The two hooks are set before
        // start() because the draft is handed over during loading, and only to an empty composer.
        ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, std::nullopt, false, {}}, p.services());
        s.composerText = [] { return QString(); };
        s.takeDraft = [&](QString d) { taken = d; };
        s.start();
        ASSERT_TRUE(until([&] { return taken.has_value(); }));
        EXPECT_EQ(*taken, QStringLiteral("kept words"));
        s.textChanged(QStringLiteral("new"));
        s.textChanged(QStringLiteral("newer"));
        // The seeded call plus one more. Had "new" been stored on its own it would be the second
        // call, and the check for "newer" would fail, so this also shows that a later change
        // replaces the one still waiting.
        ASSERT_TRUE(until([&] { return !p.calls->of(QStringLiteral("setDraft")).isEmpty() &&
                                       p.calls->of(QStringLiteral("setDraft")).size() >= 2; }));
        EXPECT_EQ(p.calls->of(QStringLiteral("setDraft")).last().value(QStringLiteral("text")).toString(),
                  QStringLiteral("newer"));
    }
    // A given draft: the stored one is not read.
    taken.reset();
    // Taken after the first state is gone, so that its own read of the draft is not counted
    // against the next one.
    const qsizetype drafts = p.calls->of(QStringLiteral("draft")).size();
    ThreadState given(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QStringLiteral("from the opener"), false, {}},
                      p.services());
    given.takeDraft = [&](QString d) { taken = d; };
    given.start();
    ASSERT_TRUE(until([&] { return !given.loading(); }));
    EXPECT_EQ(p.calls->of(QStringLiteral("draft")).size(), drafts);
    EXPECT_FALSE(taken);
}

TEST(ConversationState, AFailedDeleteBringsTheMessageBack) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("keep me"), kBase);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
    s.start();
    ASSERT_TRUE(until([&] { return !s.loading(); }));
    QSignalSpy toasts(&s, &ThreadState::toast);
    p.calls->failing = {QStringLiteral("deleteMessage")};
    // A copy, since deleting changes the list that a reference would point into.
    const Message m = s.timeline().messages.first();
    s.puff(m.key());
    EXPECT_TRUE(s.puffing().contains(m.key()));
    // puff() marks the message as on its way out, and gone() clears that mark before it returns
    // its task. Only the outcome of the delete itself is waited for.
    auto t = s.gone(m);
    EXPECT_FALSE(s.puffing().contains(m.key()));
    waitFor(std::move(t));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("Couldn't delete: the store is locked"));
    EXPECT_EQ(s.raw()->size(), 1);
    EXPECT_EQ(s.timeline().messages.size(), 1);
}

// Leaving: the open mark goes, a recording is cancelled and playback
// stopped; while a message is edited the draft stored before stays, and
// neither the edited text nor a draft still waiting for its pause is kept.
TEST(ConversationState, LeavingWhileEditingKeepsTheStoredDraftAndEndsTheVoiceNotes) {
    ThreadPhone p;
    p.in(QStringLiteral("@ann"), QStringLiteral("hi"), kBase);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    waitFor(p.phone.setDraft(id, QStringLiteral("kept words")));
    // Counted after seeding, so that any further setDraft call shows up as a difference.
    const qsizetype drafts = p.calls->of(QStringLiteral("setDraft")).size();
    bool recording = true;
    {
        ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
        s.composerText = [] { return QStringLiteral("hi, edited"); };
        // The hook is asked while the state is being destroyed, so the flag it refers to is
        // declared outside the block and outlives the state.
        s.recordingNow = [&] { return recording; };
        s.start();
        ASSERT_TRUE(until([&] { return !s.loading(); }));
        // The order matters: this draft is still waiting for its pause when editing begins, and
        // leaving has to drop it together with the edited text.
        s.textChanged(QStringLiteral("typed before the edit"));
        s.setEditing(true);
    }
    // Nothing calls leave() here; the end of the block destroys the state, and that alone has to
    // send these calls.
    ASSERT_TRUE(until([&] { return !p.calls->of(QStringLiteral("voiceStop")).isEmpty(); }));
    EXPECT_EQ(p.calls->of(QStringLiteral("voiceCancel")).size(), 1);
    EXPECT_EQ(p.calls->of(QStringLiteral("setOpenThread")).last().value(QStringLiteral("thread")).toLongLong(), -1);
    QCoreApplication::processEvents();
    // That a call is not made can only be shown by outlasting the delay; a timer that survived the
    // state would have fired by now.
    QTest::qWait(600); // past the draft's pause
    EXPECT_EQ(p.calls->of(QStringLiteral("setDraft")).size(), drafts);
    EXPECT_EQ(waitFor(p.phone.draft(id)), std::optional<QString>(QStringLiteral("kept words")));

    // Not recording: only playback is stopped.
    recording = false;
    {
        ThreadState s(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
        s.recordingNow = [&] { return recording; };
        s.start();
        ASSERT_TRUE(until([&] { return !s.loading(); }));
    }
    // The log covers both states: one stop from each gives two, while the cancel count stays at
    // the one from the first.
    ASSERT_TRUE(until([&] { return p.calls->of(QStringLiteral("voiceStop")).size() == 2; }));
    EXPECT_EQ(p.calls->of(QStringLiteral("voiceCancel")).size(), 1);
}

// To the background and back: the open mark goes and comes back, and the
// thread is loaded again, marked read, with its picture-message status.
TEST(ConversationState, BackFromTheBackgroundTheThreadIsReloadedAndMarkedRead) {
    ThreadPhone p;
    p.in(QStringLiteral("@bob"), QStringLiteral("hello"), kBase);
    const qint64 id = p.thread(QStringLiteral("@bob"));
    AppSeen seen;
    seen.apply(Qt::ApplicationActive);
    auto services = p.services();
    services.seen = &seen;
    ThreadState s(ThreadInputs{id, {person(QStringLiteral("@bob"))}, QString(), false, {}}, services);
    s.start();
    // Waiting for the read mark as well lets the first load settle, so that the counts taken next
    // are a baseline and do not grow by themselves.
    ASSERT_TRUE(until([&] { return !s.loading() && !p.calls->of(QStringLiteral("markRead")).isEmpty(); }));
    const qsizetype reads = p.calls->of(QStringLiteral("markRead")).size();
    const qsizetype loads = p.calls->of(QStringLiteral("messages")).size();
    const qsizetype mms = p.calls->of(QStringLiteral("mmsStatus")).size();

    seen.apply(Qt::ApplicationHidden);
    ASSERT_TRUE(until([&] {
        return p.calls->of(QStringLiteral("setOpenThread")).last().value(QStringLiteral("thread")).toLongLong() == -1;
    }));
    p.in(QStringLiteral("@bob"), QStringLiteral("while away"), kBase + 1000);
    seen.apply(Qt::ApplicationActive);
    // Compared with "more than" and not an exact number, because the message that arrived while
    // hidden may cause a load of its own.
    ASSERT_TRUE(until([&] {
        return p.calls->of(QStringLiteral("markRead")).size() > reads &&
               p.calls->of(QStringLiteral("mmsStatus")).size() > mms;
    }));
    EXPECT_EQ(p.calls->of(QStringLiteral("setOpenThread")).last().value(QStringLiteral("thread")).toLongLong(), id);
    EXPECT_GT(p.calls->of(QStringLiteral("messages")).size(), loads);
    EXPECT_EQ(s.timeline().messages.first().body, QStringLiteral("while away"));
}

} // namespace
} // namespace quorvel
