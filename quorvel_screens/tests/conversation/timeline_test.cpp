/*
 * Checks how a conversation's message list becomes what the reader sees: runs, day headings,
 * status and notice wording, rail marks and finished rows. Most tests hand small hand-made lists
 * to free functions; index 0 is the newest message there, so "first of a run" is the higher index.
 * The last test goes through live ThreadState objects fed by a ThreadPhone, and has to start each
 * one and wait until loading ends before its rows mean anything.
 */
#include "thread_fixture.h"

#include "quorvel_screens/conversation/timeline.h"
#include "quorvel_screens/kit/common.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation::timeline;
using conversation::ThreadInputs;
using conversation::ThreadState;
using conversation::TimelineRow;
using convtest::person;
using convtest::ThreadPhone;
using convtest::until;

// Leaves state, why, notice and edited unset, so a test sets just the field it examines. Without a
// notice the key comes out as "sms:" and the id, which the ordering test further down compares
// against.
Message msgAt(qint64 id, const QDateTime &at, bool outgoing = true, QString address = QStringLiteral("@ann")) {
    Message m;
    m.id = id;
    m.kind = QStringLiteral("sms");
    m.date = at;
    m.outgoing = outgoing;
    m.address = std::move(address);
    m.body = QStringLiteral("m%1").arg(id);
    return m;
}

// Newest first, as the timeline holds them.
TEST(ConversationTimeline, RunsJoinUnderThreeWholeMinutesOnOneDay) {
    const QDateTime noon(QDate(2026, 3, 4), QTime(12, 0));
    struct Case {
        const char *what;
        QDateTime older, newer;
        bool newerOutgoing;
        bool oneRun;
    };
    // One minute after 23:59:30 is 00:00:30 the next day. That gap is well under three minutes, so
    // the change of date alone has to split the pair.
    const QDateTime beforeMidnight(QDate(2026, 3, 4), QTime(23, 59, 30));
    // The limit is exclusive: 179 s still joins, 180 s splits. In the third case the gap is just
    // 10 s, so the change of direction does the splitting.
    for (const Case &c : {Case{"2:59", noon, noon.addSecs(179), true, true},
                          Case{"3:00", noon, noon.addSecs(180), true, false},
                          Case{"own and theirs", noon, noon.addSecs(10), false, false},
                          Case{"midnight", beforeMidnight, beforeMidnight.addSecs(60), true, false}}) {
        const QList<Message> list{msgAt(2, c.newer, c.newerOutgoing), msgAt(1, c.older)};
        EXPECT_EQ(!firstOfRun(list, 0), c.oneRun) << c.what;
        EXPECT_EQ(!lastOfRun(list, 1), c.oneRun) << c.what;
        // Nothing newer follows index 0 and nothing older precedes index 1, so these two ends hold
        // whether or not the pair joined.
        EXPECT_TRUE(lastOfRun(list, 0)) << c.what;
        EXPECT_TRUE(firstOfRun(list, 1)) << c.what;
    }
    // Across midnight a heading stands between them; the oldest always has one.
    const QList<Message> night{msgAt(2, beforeMidnight.addSecs(60)), msgAt(1, beforeMidnight)};
    EXPECT_TRUE(dayHeadingAbove(night, 0));
    EXPECT_TRUE(dayHeadingAbove(night, 1));
    // Ten minutes apart is too far for one run but still one day: a new run does not bring a
    // heading with it.
    const QList<Message> day{msgAt(2, noon.addSecs(600)), msgAt(1, noon)};
    EXPECT_FALSE(dayHeadingAbove(day, 0));

    // A notice line breaks a run.
    Message key = msgAt(3, noon.addSecs(20));
    // The outer messages are both outgoing and 40 s apart, with the notice 20 s from either. Time,
    // day and direction would all allow one run, so the notice is what breaks it.
    key.notice = QStringLiteral("key");
    const QList<Message> broken{msgAt(4, noon.addSecs(40)), key, msgAt(1, noon)};
    EXPECT_TRUE(firstOfRun(broken, 0));
    EXPECT_TRUE(lastOfRun(broken, 2));
    EXPECT_TRUE(isLine(key));
    Message lock = key;
    // Having a notice is not enough to be a line: an undecryptable message still counts as a
    // message.
    lock.notice = QStringLiteral("undecryptable");
    EXPECT_FALSE(isLine(lock));
}

TEST(ConversationTimeline, OnlyTheNewestOwnMessageShowsItsState) {
    // A fixed "now" is passed in, so the expected times do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 4), QTime(15, 0));
    const QDateTime at(QDate(2026, 3, 4), QTime(14, 5));
    // The four own messages lie 10 to 30 s apart and form one run, ids 5 down to 2; the friend's
    // message, id 1, stands before it as a run of its own.
    Message newest = msgAt(5, at.addSecs(60));
    newest.state = QStringLiteral("delivered");
    Message older = msgAt(4, at.addSecs(30));
    Message failed = msgAt(3, at.addSecs(20));
    failed.state = QStringLiteral("failed");
    failed.why = QStringLiteral("no signal");
    Message sending = msgAt(2, at.addSecs(10));
    sending.state = QStringLiteral("sending");
    Message theirs = msgAt(1, at, false);
    const QList<Message> list{newest, older, failed, sending, theirs};
    const auto own = newestOwnKey(list);
    EXPECT_EQ(own, newest.key());
    EXPECT_EQ(statusLine(list, 0, own, false, now), QStringLiteral("Delivered · ") + kit::common::messageWhen(newest.date, now));
    EXPECT_FALSE(statusLine(list, 1, own, false, now)); // inside its run
    // A failed message speaks up even in the middle of a run, where the ordinary one above it
    // stays silent. The fourth argument adds the invitation to retry and leaves the reason as it
    // was.
    EXPECT_EQ(statusLine(list, 2, own, false, now), QStringLiteral("Not sent: no signal"));
    EXPECT_EQ(statusLine(list, 2, own, true, now), QStringLiteral("Not sent: no signal. Tap to try again."));
    EXPECT_EQ(statusLine(list, 3, own, false, now), QStringLiteral("Sending…"));
    EXPECT_EQ(statusLine(list, 4, own, false, now), kit::common::messageWhen(theirs.date, now)); // last of its run

    struct Case {
        const char *state;
        const char *prefix;
    };
    // A state the wording does not know, here "other", falls back to "Sent". Only the start is
    // compared, since the full form with its time was checked for "delivered" above.
    for (const Case &c : {Case{"sent", "Sent · "}, Case{"read", "Read · "}, Case{"waiting", "Waiting for your phone"},
                          Case{"other", "Sent · "}}) {
        Message m = newest;
        m.state = QString::fromUtf8(c.state);
        EXPECT_TRUE(statusText(m, false, now).startsWith(QString::fromUtf8(c.prefix))) << c.state;
    }
    // With no reason given, the colon goes too, instead of leaving "Not sent: " with nothing after
    // it.
    Message bare = failed;
    bare.why.reset();
    EXPECT_EQ(notSent(bare, false), QStringLiteral("Not sent"));

    Message edited = older;
    edited.edited = true;
    EXPECT_EQ(editedLabel(edited, {}), QStringLiteral("Edited"));
    // The second argument holds message keys; finding the message's own key there adds the
    // correction note. A message that was not edited gets no label at all.
    EXPECT_EQ(editedLabel(edited, {edited.key()}), QStringLiteral("Edited · correction sent"));
    EXPECT_FALSE(editedLabel(older, {}));
}

TEST(ConversationTimeline, NoticeWordsAndRailMarks) {
    Message key = msgAt(1, QDateTime::currentDateTime(), false);
    key.notice = QStringLiteral("key");
    EXPECT_EQ(noticeWords(key, QStringLiteral("Ann")), QStringLiteral("Ann sent an encryption key"));
    // For a key notice the host wording closes with a full stop. The friend's lines below read the
    // same in both forms.
    EXPECT_EQ(hostWords(key, QStringLiteral("Ann")), QStringLiteral("Ann sent an encryption key."));
    key.outgoing = true;
    EXPECT_EQ(noticeWords(key, QStringLiteral("You")), QStringLiteral("You sent your encryption key"));
    Message bg = key;
    bg.notice = QStringLiteral("background");
    EXPECT_EQ(noticeWords(bg, QStringLiteral("You")), QStringLiteral("You changed the chat background"));

    // The friend's own lines.
    struct Case {
        const char *notice, *body, *words;
    };
    // For "device" the body is a count: "3" gives the plural, while "1" and the unreadable "many"
    // both give the singular. For "moved" and "contested" the body does not appear in the words.
    for (const Case &c : {Case{"device", "1", "Ann's account has a new device"},
                          Case{"device", "3", "Ann's account has 3 new devices"},
                          Case{"device", "many", "Ann's account has a new device"},
                          Case{"moved", "abc", "Ann started over with new keys. Messages now go to the new ones. "
                                               "Compare the safety number to be sure it's Ann."},
                          Case{"contested", "abc",
                               "Ann's old keys were moved twice, to two different new keys. One of them isn't Ann. "
                               "Check with Ann in person which is theirs. Until then nothing is sent to either."}}) {
        Message line = msgAt(9, QDateTime::currentDateTime(), false);
        line.notice = QString::fromUtf8(c.notice);
        line.body = QString::fromUtf8(c.body);
        EXPECT_TRUE(isLine(line)) << c.notice;
        EXPECT_EQ(noticeWords(line, QStringLiteral("Ann")), QString::fromUtf8(c.words)) << c.notice << " " << c.body;
        EXPECT_EQ(hostWords(line, QStringLiteral("Ann")), QString::fromUtf8(c.words)) << c.notice;
    }

    Message card = msgAt(2, QDateTime::fromMSecsSinceEpoch(5000));
    // The leading spaces and the second line must not reach the rail: the mark keeps just "📎 two
    // files".
    card.body = QStringLiteral("  📎 two files\nQuorvel file: abc");
    // By now key is outgoing and still a notice, so its mark is flagged as a line and carries no
    // text. Marks keep the order of the messages given.
    const auto marks = railMarks({card, key});
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].text, QStringLiteral("📎 two files"));
    EXPECT_EQ(marks[0].sender, QStringLiteral("me"));
    EXPECT_EQ(marks[0].atMs, 5000);
    EXPECT_TRUE(marks[1].line);
    EXPECT_EQ(marks[1].text, QString());
}

// Lines made here wait for the history they belong to, then take their
// place by time; an empty thread shows them all.
TEST(ConversationTimeline, DeviceAndMoveLinesTakeTheirPlaceByTime) {
    // The first number is the time that decides the place, the second the id that ends up in the
    // key. They differ in the second event (5000 and -5001) so that mixing them up would show.
    const QList<LineEvent> events{{1000, -1000, QStringLiteral("device"), QStringLiteral("3")},
                                  {5000, -5001, QStringLiteral("moved"), QStringLiteral("old-id")}};
    const QList<Message> loaded{msgAt(2, QDateTime::fromMSecsSinceEpoch(9000)),
                                msgAt(1, QDateTime::fromMSecsSinceEpoch(4000))};
    const auto keys = [](const QList<Message> &list) {
        QStringList out;
        for (const Message &m : list)
            out << m.key();
        return out;
    };
    // More history to read: the note at 1000 is older than the oldest loaded (4000).
    EXPECT_EQ(keys(mixLines(loaded, events, QStringLiteral("@ann"), false)),
              (QStringList{QStringLiteral("sms:2"), QStringLiteral("moved:-5001"), QStringLiteral("sms:1")}));
    // With the history read to its start, nothing older can still arrive, so the line at 1000 may
    // take its place after the message at 4000.
    EXPECT_EQ(keys(mixLines(loaded, events, QStringLiteral("@ann"), true)),
              (QStringList{QStringLiteral("sms:2"), QStringLiteral("moved:-5001"), QStringLiteral("sms:1"),
                           QStringLiteral("device:-1000")}));
    // With nothing loaded there is no oldest message to hold a line back, so both appear even
    // though the flag is false, newest first.
    const auto alone = mixLines({}, events, QStringLiteral("@ann"), false);
    ASSERT_EQ(alone.size(), 2);
    EXPECT_EQ(alone[0].notice, QStringLiteral("moved"));
    // An event names no address, so the line takes the one passed in. It counts as incoming and
    // already read.
    EXPECT_EQ(alone[1].address, QStringLiteral("@ann"));
    EXPECT_FALSE(alone[1].outgoing);
    EXPECT_TRUE(alone[1].read);
    EXPECT_EQ(keys(mixLines(loaded, {}, QStringLiteral("@ann"), true)), keys(loaded));
}

// An empty thread says hello; a full first page offers older messages; a
// group names the sender on the first of a run and shows the face on the last.
TEST(ConversationTimeline, RowsOfEmptyFullAndGroupThreads) {
    // Declared before the states built on its services, so that it is destroyed after them.
    ThreadPhone p;
    ThreadState fresh(ThreadInputs{-1, {person(QStringLiteral("@zed"))}, QString(), false, {}}, p.services());
    EXPECT_TRUE(conversation::timelineRows(fresh).isEmpty()); // loading: the page shows its placeholder
    fresh.start();
    ASSERT_TRUE(until([&] { return !fresh.loading(); }));
    const auto hello = conversation::timelineRows(fresh);
    // One greeting row, unlike the empty list during loading, lets the page tell an empty thread
    // from one not read yet.
    ASSERT_EQ(hello.size(), 1);
    EXPECT_EQ(hello[0].kind, TimelineRow::Kind::sayHello);
    EXPECT_EQ(hello[0].words, QStringLiteral("Say hello."));

    // One second apart, the 120 messages span 119 s from first to last, and no gap comes near the
    // three-minute limit.
    const qint64 base = 1'700'000'000'000;
    for (int i = 0; i < 120; ++i)
        p.in(QStringLiteral("@ann"), QStringLiteral("m%1").arg(i), base + i * 1000);
    const qint64 id = p.thread(QStringLiteral("@ann"));
    // The group screen opens first, while everything is unread.
    ThreadState group(ThreadInputs{id, {person(QStringLiteral("@ann"), QStringLiteral("Ann")), person(QStringLiteral("@bo"))},
                                   QString(), false, {}},
                      p.services());
    group.start();
    ASSERT_TRUE(until([&] { return !group.loading(); }));
    ThreadState full(ThreadInputs{id, {person(QStringLiteral("@ann"))}, QString(), false, {}}, p.services());
    full.start();
    ASSERT_TRUE(until([&] { return !full.loading(); }));
    auto rows = conversation::timelineRows(full);
    // 120 messages and one row at the old end for earlier ones: the oldest message is rows[119],
    // the loading words rows[120].
    ASSERT_EQ(rows.size(), 121);
    EXPECT_EQ(rows.last().words, QStringLiteral("Loading earlier messages…"));
    EXPECT_FALSE(rows[0].senderName); // one-to-one: no names, no faces
    EXPECT_FALSE(rows[0].showAvatar);
    EXPECT_TRUE(rows[119].dayHeading); // the oldest loaded, though more remain
    // Message rows come first, so row i stands for messages[i] and its key derives from that
    // message's key.
    EXPECT_EQ(rows[0].key, QStringLiteral("row-") + full.timeline().messages[0].key());

    // Asked for after the one-to-one screen has loaded the same thread; the group's divider must
    // still be there.
    rows = conversation::timelineRows(group);
    // All 120 are one run from Ann: the newest (row 0) is its last, the oldest its first.
    EXPECT_TRUE(rows[0].showAvatar);
    EXPECT_FALSE(rows[0].senderName);
    EXPECT_EQ(rows[119].senderName, QStringLiteral("Ann"));
    EXPECT_FALSE(rows[119].showAvatar);
    // The group's first unread carries the divider.
    int dividers = 0;
    // The count rules out a second divider; the check after it fixes the place. All 120 were
    // unread when the group loaded, so the first unread is the oldest, row 119.
    for (const TimelineRow &r : rows)
        dividers += r.newMessagesAbove ? 1 : 0;
    EXPECT_EQ(dividers, 1);
    EXPECT_TRUE(rows[119].newMessagesAbove);
}

} // namespace
} // namespace quorvel
