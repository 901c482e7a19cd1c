// The message menu, reacting and taking back, reports and effect cues.

#include "quorvel_screens/conversation/pieces/effect_cues.h"
#include "quorvel_screens/conversation/pieces/message_menu.h"
#include "quorvel_messaging/conversation/pieces/reactions.h"
#include "quorvel_messaging/conversation/pieces/report.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

// The date follows the id, one second for each step: id 3 is two seconds later than id 1. Lists
// that are newest first therefore run from high ids to low ones.
Message actMessage(qint64 id, const QString &body, bool outgoing = false, const QString &address = {}) {
    Message m;
    m.id = id;
    m.kind = QStringLiteral("sms");
    m.body = body;
    m.outgoing = outgoing;
    m.address = address;
    m.date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + id * 1000);
    return m;
}

// Flattens a menu to its labels in order, with "!" added to a dangerous entry. No menu at all and
// a menu without entries both come out as an empty list, so a test that must tell them apart calls
// choices itself.
QStringList menuLabels(const MessageMenuFacts &facts) {
    QStringList out;
    for (const kit::Choice &c : message_menu::choices(facts, {}).value_or(QList<kit::Choice>{}))
        out.append(c.label + (c.danger ? QStringLiteral("!") : QString()));
    return out;
}

TEST(MessageMenu, EntriesFollowTheMessageAndTheThread) {
    MessageMenuFacts facts;
    facts.message = actMessage(1, QStringLiteral("hello"));
    facts.hasPeople = true;
    facts.reportable = true;
    // The comparison covers order as well as content, so moving an entry in the menu fails here
    // too.
    EXPECT_EQ(menuLabels(facts), (QStringList{"Reply", "Copy text", "Report"}));
    EXPECT_EQ(message_menu::choices(facts, {})->last().icon.nameText(), QStringLiteral("flag"));

    // On the phone, a failed own message is edited and sent again, never replied to.
    facts.phone = true;
    // hasPeople and reportable are still set from above, yet Reply and Report disappear: the
    // message being the user's own failed one outweighs them.
    facts.canEdit = true;
    facts.canRetry = true;
    facts.message.outgoing = true;
    facts.message.state = QStringLiteral("failed");
    EXPECT_EQ(menuLabels(facts), (QStringList{"Copy text", "Edit and send again", "Send again", "Delete message!"}));
    EXPECT_TRUE(message_menu::offeredEffects(facts.message, true).isEmpty());

    // A notice line: no plug-ins, snooze or report.
    MessageMenuFacts notice;
    notice.message = actMessage(2, QStringLiteral("New device"));
    notice.message.notice = QStringLiteral("device");
    notice.hasPeople = true;
    notice.reportable = true;
    // A snooze entry is supplied so that its absence from the result is due to the notice, not to
    // a missing choice.
    notice.snooze = kit::Choice{QStringLiteral("Snooze…"), stelvane::icons::lucide::clock};
    EXPECT_EQ(menuLabels(notice), (QStringList{"Copy text"}));
    EXPECT_FALSE(isReactable(notice.message));

    // Edited with its first text known; an effect phrase; an empty text.
    MessageMenuFacts edited;
    edited.message = actMessage(3, QStringLiteral("happy birthday"));
    edited.message.edited = true;
    edited.message.original = QStringLiteral("happy bday");
    EXPECT_EQ(menuLabels(edited), (QStringList{"Copy text", "Show original", "Play effect"}));
    // The original text stays set while the edited flag is cleared, so "Show original" depends on
    // the flag. Without a body there is also nothing to copy and no phrase to play.
    edited.message.body.clear();
    edited.message.edited = false;
    EXPECT_EQ(menuLabels(edited), QStringList{});

    Message pending = actMessage(-1, QStringLiteral("x"));
    pending.kind = QStringLiteral("pending");
    // A message still on its way has no menu, which is std::nullopt and not an empty list.
    EXPECT_EQ(message_menu::choices({.message = pending}, {}), std::nullopt);
}

TEST(MessageMenu, TitlesPreviewsAndEffects) {
    // Eighty characters is the last length kept whole; the next line's 81 are cut to 80 with an
    // ellipsis added.
    EXPECT_EQ(message_menu::sheetTitle(QString(80, u'a')), QString(80, u'a'));
    EXPECT_EQ(message_menu::sheetTitle(QString(81, u'a')), QString(80, u'a') + QStringLiteral("…"));
    EXPECT_EQ(message_menu::snoozePreview(QString()), QStringLiteral("A picture or a file"));
    EXPECT_EQ(quickReactions().size(), 11);
    // The heart is two code points, the sign and the selector that asks for its emoji form.
    // Without the selector it is a different string and would not compare equal.
    EXPECT_EQ(quickReactions().first(), QStringLiteral("\u2764\uFE0F"));
    const Message m = actMessage(1, QStringLiteral("hi"));
    // The count and the last entry pin the list of effects, so adding or reordering effects means
    // changing these lines.
    EXPECT_EQ(message_menu::offeredEffects(m, true).size(), 20);
    EXPECT_EQ(message_menu::offeredEffects(m, true).last(), effects::ScreenEffect::spotlight);
    EXPECT_TRUE(message_menu::offeredEffects(m, false).isEmpty());
}

// A thread kept as the store keeps it: a reaction is a text that folds back.
struct FoldingThread {
    QList<Message> stored; // newest first
    // Starts well above the ids that tests give their own messages, so a sent text also gets a
    // later date than the message it reacts to.
    qint64 next = 100;
    // Folds afresh from the stored texts on each call, so a reaction exists only as far as those
    // texts say so.
    Folded folded() const { return foldReactions(stored); }
    // The send function keeps a pointer to this thread, so the thread must stay alive and in place
    // while the returned deps are used.
    ReactDeps deps() {
        ReactDeps d;
        d.send = [this](QString text) -> QCoro::Task<void> {
            Message sent = actMessage(next++, text, true);
            // Put in front to keep the newest-first order, which folding and the test's look at
            // the front entry rely on.
            stored.prepend(sent);
            co_return;
        };
        return d;
    }
};

TEST(Reacting, ASecondTapTakesTheReactionBack) {
    FoldingThread thread;
    thread.stored = {actMessage(1, QStringLiteral("hello"), false, QStringLiteral("@ann"))};
    QObject screen;
    int reloads = 0;
    ReactDeps deps = thread.deps();
    deps.reload = [&] { ++reloads; };
    // Each tap folds the thread again, so react sees the result of the tap before it. The reaction
    // texts fold away and leave "hello" in front, while the front of the stored list is the text
    // just sent, which is returned.
    const auto tap = [&](const QString &emoji) {
        const Folded f = thread.folded();
        const Message target = f.messages.front();
        stelvane::testing::waitFor(reactions::react(deps, target, f.reactions.value(target.key()), emoji, &screen));
        return thread.stored.front().body;
    };
    // The thumb has wording of its own for giving and taking back; the balloon further down uses
    // the general "Reacted … to" and "Removed … from" forms.
    EXPECT_EQ(tap(QStringLiteral("👍")), QStringLiteral("Liked “hello”"));
    EXPECT_EQ(thread.folded().reactions.value(thread.folded().messages.front().key()).size(), 1);
    EXPECT_EQ(tap(QStringLiteral("👍")), QStringLiteral("Removed a like from “hello”"));
    EXPECT_TRUE(thread.folded().reactions.value(thread.folded().messages.front().key()).isEmpty());
    EXPECT_EQ(tap(reactions::effectEmoji(effects::ScreenEffect::balloons)), QStringLiteral("Reacted 🎈 to “hello”"));
    EXPECT_EQ(tap(reactions::effectEmoji(effects::ScreenEffect::balloons)), QStringLiteral("Removed 🎈 from “hello”"));
    EXPECT_EQ(reloads, 4);

    // Someone else's 👍 only: a tap adds the user's.
    EXPECT_FALSE(reactions::takesBack({{QStringLiteral("👍"), QStringLiteral("@ann"), {}}}, QStringLiteral("👍")));
}

TEST(Reacting, AFailedSendToastsOnlyWhileTheScreenIsShown) {
    QStringList toasts;
    int reloads = 0;
    ReactDeps deps;
    deps.send = [](QString) -> QCoro::Task<void> {
        throw stelvane::UserError(QStringLiteral("Bad state: no connection. A group of friends needs the internet"));
        // Not reached, but it makes the lambda a coroutine: the error is kept in the task and
        // thrown where the task is awaited, not at the call to send.
        co_return;
    };
    deps.failed = [&](const QString &w) { toasts.append(w); };
    deps.reload = [&] { ++reloads; };
    // Held by pointer so that the test can destroy the screen halfway through.
    auto screen = std::make_unique<QObject>();
    stelvane::testing::waitFor(reactions::react(deps, actMessage(1, QStringLiteral("hi")), {}, QStringLiteral("🔥"),
                                                screen.get()));
    // The leading "Bad state: " is dropped and the rest of the error follows the card's own
    // opening words.
    EXPECT_EQ(toasts, QStringList{"Couldn't send the reaction: no connection. A group of friends needs the internet"});
    // A failed send still reloads.
    EXPECT_EQ(reloads, 1);
    // QPointer becomes null when its object is destroyed, so the second react is given a screen
    // that is gone. The toast count then stays at one.
    QPointer<QObject> gone(screen.get());
    screen.reset();
    stelvane::testing::waitFor(reactions::react(deps, actMessage(1, QStringLiteral("hi")), {}, QStringLiteral("🔥"), gone));
    EXPECT_EQ(toasts.size(), 1);
}

TEST(ReactorNames, StickersAndTheSheet) {
    ThreadPeople one;
    Person ann;
    ann.address = QStringLiteral("+15550001");
    ann.name = QStringLiteral("Ann");
    one.people = {ann};
    EXPECT_EQ(reactions::stickerName(QStringLiteral("?"), one), std::nullopt);
    EXPECT_EQ(reactions::stickerName(QString(), one), QStringLiteral("You"));
    // With one other person in the thread, an address that matches nobody is still taken to be
    // theirs on a sticker. The sheet shows the bare address instead.
    EXPECT_EQ(reactions::stickerName(QStringLiteral("+15559999"), one), QStringLiteral("Ann"));
    EXPECT_EQ(reactions::sheetName(QStringLiteral("+15559999"), one), QStringLiteral("+15559999"));
    EXPECT_EQ(reactions::sheetName(QStringLiteral("?"), one), QStringLiteral("Someone"));
    const QStringList rows =
        reactions::whoReacted({{QStringLiteral("👍"), QString(), {}}, {QStringLiteral("🔥"), QStringLiteral("?"), {}}}, one);
    ASSERT_EQ(rows.size(), 2);
    // The rows come out in the reverse of the order given: the thumb goes in first and is listed
    // last.
    EXPECT_EQ(rows[0], QStringLiteral("🔥   Someone"));
    EXPECT_EQ(rows[1], QStringLiteral("👍   You"));
}

TEST(Reports, ContextWritersAndTarget) {
    ReportFacts facts;
    Person bob;
    // The address has an "@" and capitals while the friend entry is "bob.smith", so finding id
    // "b7" needs the sign removed and case ignored.
    bob.address = QStringLiteral("@Bob.Smith");
    bob.name = QStringLiteral("Bob");
    facts.who.people = {bob};
    facts.friends = {{QStringLiteral("carol"), QStringLiteral("c1")}, {QStringLiteral("bob.smith"), QStringLiteral("b7")}};
    for (int i = 0; i < 40; ++i)
        facts.timeline.append(actMessage(40 - i, QStringLiteral("m%1").arg(i), i % 3 == 0));
    EXPECT_TRUE(report::reportable(facts.who.people, false));

    // The loop above gives ids 40 down to 1 and makes indexes 0, 3, 6 and so on the user's own.
    // Reporting index 2 takes the two messages before it, all there are, and five after it.
    const ReportTarget t = report::target(facts, facts.timeline[2]);
    EXPECT_EQ(t.username, QStringLiteral("bob.smith"));
    EXPECT_EQ(t.friendId, QStringLiteral("b7"));
    EXPECT_EQ(t.name, QStringLiteral("Bob"));
    EXPECT_EQ(t.whereName, QStringLiteral("Bob"));
    ASSERT_EQ(t.messages.size(), 8); // indexes 0 to 7
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.messages[i].reported, i == 2) << i;
    EXPECT_TRUE(t.messages[0].mine);
    EXPECT_EQ(t.messages[0].from, QStringLiteral("me")); // no user name of the user's own
    // These messages carry no address, so the sender is taken from the thread's one person,
    // spelled as in that person's address.
    EXPECT_EQ(t.messages[1].from, QStringLiteral("@Bob.Smith"));
    EXPECT_EQ(t.toJson()["messages"][2]["r"], true);
    EXPECT_EQ(t.toJson()["where"]["k"], "chat");

    facts.myUsername = QStringLiteral("ann");
    // Once the user name is known it replaces "me", with an "@" put before it.
    EXPECT_EQ(report::target(facts, facts.timeline[2]).messages[0].from, QStringLiteral("@ann"));

    // A message that left the list is sent alone, reported, not mine.
    const ReportTarget alone = report::target(facts, actMessage(999, QStringLiteral("gone")));
    ASSERT_EQ(alone.messages.size(), 1);
    EXPECT_TRUE(alone.messages[0].reported);
    EXPECT_FALSE(alone.messages[0].mine);
    EXPECT_EQ(alone.messages[0].from, QStringLiteral("@Bob.Smith"));

    // Long texts are cut to 1000; a nameless sender in a group is "They".
    QList<ReportedMessage> list = {{.from = {}, .name = {}, .at = 0, .text = QString(1001, u'x'), .reported = false, .mine = false}};
    // The cut leaves exactly 1000 characters, so no ellipsis is added beyond the limit.
    EXPECT_EQ(report::withContext(list, 0).front().text.size(), 1000);
    ReportFacts group;
    // Two entries are enough to make the sender unclear, even with the same person twice: a
    // message without an address can no longer be pinned to one of them.
    group.who.people = {bob, bob};
    group.groupName = QStringLiteral("Hikers");
    group.timeline = {actMessage(1, QStringLiteral("x"))};
    const ReportTarget g = report::target(group, group.timeline[0]);
    EXPECT_EQ(g.name, QStringLiteral("They"));
    EXPECT_EQ(g.whereName, QStringLiteral("Hikers"));

    Person phone;
    phone.address = QStringLiteral("+15550001");
    // A bare phone number is reportable only with the second argument set, while Bob's "@" address
    // above passed without it.
    EXPECT_FALSE(report::reportable({phone}, false));
    EXPECT_TRUE(report::reportable({phone}, true));
}

TEST(EffectCuesPlay, NewestMessagesAndFreshReactions) {
    EffectCues cues;
    const QList<Message> opened = {actMessage(2, QStringLiteral("happy birthday!"))};
    // The text holds a phrase that could play, but the first list only sets what counts as already
    // seen.
    EXPECT_EQ(cues.newest(opened, true), std::nullopt); // never on opening
    QList<Message> more = {actMessage(3, QStringLiteral("congrats"))};
    more += opened;
    // The new message stands in front of the old list, so it is the newest and has not been seen.
    EXPECT_TRUE(cues.newest(more, true));
    EXPECT_EQ(cues.lastPlayed(), more.front().key());
    QList<Message> failed = {actMessage(4, QStringLiteral("congrats"))};
    failed.front().state = QStringLiteral("failed");
    // The phrase is the one that just played and the message is new, so the failed state alone
    // holds it back.
    EXPECT_EQ(cues.newest(failed, true), std::nullopt);

    const qint64 now = 1'700'000'100'000LL;
    Folded f;
    f.messages = {actMessage(1, QStringLiteral("hi"))};
    // Reactions are looked up by the message's key, so the map has to use the key of the very
    // message in the list.
    const QString key = f.messages.front().key();
    const QString balloon = reactions::effectEmoji(effects::ScreenEffect::balloons);
    const QString heart = reactions::effectEmoji(effects::ScreenEffect::hearts);
    f.reactions[key] = {{balloon, QStringLiteral("@a"), QDateTime::fromMSecsSinceEpoch(now - 50'000)},
                        {heart, QStringLiteral("@b"), QDateTime::fromMSecsSinceEpoch(now - 30'000)},
                        {balloon, QStringLiteral("@c"), QDateTime::fromMSecsSinceEpoch(now - 20'000)}};
    // The three reactions are 50, 30 and 20 seconds old, and one call answers with a single
    // effect, the balloons, plus the text of the message reacted to. The next call gives nothing,
    // so the hearts are not kept waiting for a later turn.
    EXPECT_EQ(cues.reactions(f, now, true), (EffectCues::Play{effects::ScreenEffect::balloons, QStringLiteral("hi")}));
    EXPECT_EQ(cues.reactions(f, now, true), std::nullopt); // each once

    // A fresh object remembers no played reactions, so the empty answer can come only from the
    // false flag.
    EffectCues off;
    EXPECT_EQ(off.reactions(f, now, false), std::nullopt);
}

} // namespace
} // namespace quorvel::conversation
