// Conversation summaries: what is given to the summariser, the stored
// records, the queue, and a summariser that fails.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/chat_helpers/summaries.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel {
namespace {

// Follows a summary from raw messages to its stored record. First conversationFor is tested alone,
// cutting out the newest incoming run and putting a name on each line. Then the rig supplies
// messages and answers through coroutines: want queues a conversation, the answer is stored under
// "summary_" and the conversation's id, and of reads it back. The record starts with the last
// message it was made for, which tells whether it is still current. The work is asynchronous, so
// tests pump events until working turns false.
Message incoming(const QString &address, const QString &body) {
    Message m;
    m.address = address;
    m.body = body;
    return m;
}

Person person(const QString &address, std::optional<QString> name) {
    Person p;
    p.address = address;
    p.name = std::move(name);
    return p;
}

// The walk goes from the newest message back to the user's own reply, so "before" is out of reach.
// The blank text is dropped, the line break inside "third\nline" becomes a space, and the rest is
// turned round to read oldest first.
TEST(SummaryText, TheRunOfIncomingTextsSinceTheLastReply) {
    Message mine = incoming(QStringLiteral("+1"), QStringLiteral("my reply"));
    mine.outgoing = true;
    // Newest first.
    const QList<Message> three = {incoming(QStringLiteral("+2"), QStringLiteral("third\nline")),
                                  incoming(QStringLiteral("+1"), QStringLiteral("  ")),
                                  incoming(QStringLiteral("+1"), QStringLiteral("second")),
                                  incoming(QStringLiteral("+3"), QStringLiteral(" first ")), mine,
                                  incoming(QStringLiteral("+1"), QStringLiteral("before"))};
    // Ana's name is trimmed. The empty name of +2 and the missing entry for +3 both end up as
    // "Them".
    const QList<Person> people = {person(QStringLiteral("+1"), QStringLiteral(" Ana ")), person(QStringLiteral("+2"), QString())};
    EXPECT_EQ(Summaries::conversationFor(three, people), QStringLiteral("Them: first\nAna: second\nThem: third line"));
    // One person: their name for every line.
    EXPECT_EQ(Summaries::conversationFor(three, {person(QStringLiteral("+9"), QStringLiteral("Bo"))}),
              QStringLiteral("Bo: first\nBo: second\nBo: third line"));
    // A single text needs 180 characters.
    EXPECT_EQ(Summaries::conversationFor({incoming(QStringLiteral("+1"), QString(179, u'a'))}, people), std::nullopt);
    // The limit counts the text itself and not the line made from it: with "Ana: " in front, the
    // 179 characters above would already be 184.
    EXPECT_EQ(Summaries::conversationFor({incoming(QStringLiteral("+1"), QString(180, u'a'))}, people),
              QStringLiteral("Ana: ") + QString(180, u'a'));
    // The newest message is the user's own, so the run is empty and there is nothing to sum up.
    EXPECT_EQ(Summaries::conversationFor({mine}, people), std::nullopt);
}

// The coroutines below reach into this struct, so the fields they use are declared before the
// summaries object, which makes them exist earlier and live longer than it does.
struct SummaryRig {
    AppState state;
    QStringList asked;
    QList<qint64> threads;
    std::function<std::optional<QString>(const QString &)> answer = [](const QString &t) {
        return std::optional(QStringLiteral("sum of ") + QString::number(t.size()));
    };
    qint64 thinkMs = 0; // how long the summariser takes
    Summaries summaries{[this] {
        Summaries::Deps d;
        d.messages = [this](qint64 thread, qint64 limit) -> QCoro::Task<QList<Message>> {
            threads << thread;
            // EXPECT and not ASSERT, because ASSERT leaves by a plain return, which a coroutine
            // may not contain.
            EXPECT_EQ(limit, 20);
            // Newest first, so the text that is asked about has a before b.
            co_return QList<Message>{incoming(QStringLiteral("+1"), QStringLiteral("b")), incoming(QStringLiteral("+1"), QStringLiteral("a"))};
        };
        d.summarize = [this](QString text) -> QCoro::Task<std::optional<QString>> {
            asked << text;
            if (thinkMs) {
                auto thinking = stelvane::sleepFor(thinkMs);
                co_await std::move(thinking);
            }
            co_return answer(text);
        };
        return d;
    }()};
    QSignalSpy told{&summaries, &Summaries::changed};
    SummaryRig() {
        summaries.attach(state);
        // Until someone sets it the status is "unknown", as the last test shows.
        summaries.setStatus(QStringLiteral("available"));
    }
};

Summaries::Conversation unread(qint64 id, qint64 last) { return {id, last, true, {person(QStringLiteral("+1"), QStringLiteral("Ana"))}}; }

// Goes through one record's life: made for message 100, reused for the same message, hidden once
// the chat is read, and out of date as soon as the last message is 101.
TEST(Summaries, MadeOncePerLastMessageAndShownOnlyWhileUnread) {
    SummaryRig r;
    r.summaries.want(unread(1, 100));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !r.summaries.working(); }));
    EXPECT_EQ(r.asked, QStringList{QStringLiteral("Ana: a\nAna: b")});
    // The text asked about is "Ana: a", a line break and "Ana: b", 6 + 1 + 6 = 13 characters.
    EXPECT_EQ(r.summaries.of(unread(1, 100)), QStringLiteral("sum of 13"));
    EXPECT_EQ(r.state.choice(QStringLiteral("summary_1"), {}), QStringLiteral("100\tsum of 13"));
    EXPECT_EQ(r.told.count(), 1);
    r.summaries.want(unread(1, 100));
    EXPECT_EQ(r.asked.size(), 1);
    Summaries::Conversation read = unread(1, 100);
    read.unread = false;
    EXPECT_EQ(r.summaries.of(read), std::nullopt);
    // A newer message: gone until the new one is made.
    EXPECT_EQ(r.summaries.of(unread(1, 101)), std::nullopt);
    // The flag off: nothing shown or queued, the record stays.
    r.state.setFlag(QStringLiteral("summaries"), false);
    // The record for 100 matches again here, so it is the flag alone that hides it.
    EXPECT_EQ(r.summaries.of(unread(1, 100)), std::nullopt);
    r.summaries.want(unread(1, 101));
    EXPECT_EQ(r.asked.size(), 1);
    EXPECT_TRUE(r.state.has(QStringLiteral("summary_1")));
}

TEST(Summaries, StoredRecords) {
    // The record field says whether the stored text counts as one. It needs a number, then a tab:
    // an empty or non-numeric start, or no tab, makes it no record, and a summary is asked for.
    // "100\t" is a record with nothing to show, which still stops the asking.
    struct Case {
        const char *stored;
        bool record;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"\tsum", false, std::nullopt}, {"x1\tsum", false, std::nullopt}, {"100", false, std::nullopt},
        {"100\t", true, std::nullopt},  {"100\tsum", true, QStringLiteral("sum")},
    };
    for (const Case &c : cases) {
        SummaryRig r;
        r.state.set(QStringLiteral("summary_4"), QString::fromUtf8(c.stored));
        // The value was set after attach, so it is read when asked for and not just at the start.
        EXPECT_EQ(r.summaries.of(unread(4, 100)), c.text) << c.stored;
        r.summaries.want(unread(4, 100));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !r.summaries.working(); }));
        // A record, even one without a summary, is current: none is made.
        EXPECT_EQ(r.asked.isEmpty(), c.record) << c.stored;
    }
}

// An answer of blanks is trimmed to nothing and stored as "50\t", so message 50 is not asked about
// again. There is nothing new to show, so no change is told.
TEST(Summaries, NothingFromTheSummariserIsKeptWithoutTelling) {
    SummaryRig r;
    r.answer = [](const QString &) { return std::optional<QString>(QStringLiteral("   ")); };
    r.summaries.want(unread(2, 50));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !r.summaries.working(); }));
    EXPECT_EQ(r.state.choice(QStringLiteral("summary_2"), {}), QStringLiteral("50\t"));
    EXPECT_EQ(r.told.count(), 0);
}

TEST(Summaries, ASummariserFailureIsLoggedAndTheQueueGoesOn) {
    SummaryRig r;
    int calls = 0;
    r.answer = [&calls](const QString &) -> std::optional<QString> {
        // The summariser is given text and no conversation id, so the failure is picked by call
        // number: the first throws and later ones answer.
        if (++calls == 1)
            throw std::runtime_error("model crashed");
        return QStringLiteral("fine");
    };
    // With an answer that takes time, the first request is still running when the second is
    // queued, so the failure happens with work waiting behind it.
    r.thinkMs = 5;
    stelvane::LogCapture log;
    // Both wait in the queue when the first one fails.
    r.summaries.want(unread(1, 10));
    r.summaries.want(unread(2, 20));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !r.summaries.working(); }));
    EXPECT_EQ(r.summaries.of(unread(2, 20)), QStringLiteral("fine"));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("summaries: "))) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("model crashed")));
    // The failed one may be asked again.
    r.summaries.want(unread(1, 10));
    // This goes through because the failure left no record; even an empty one would have counted
    // as current and stopped the request.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !r.summaries.working(); }));
    EXPECT_EQ(r.summaries.of(unread(1, 10)), QStringLiteral("fine"));
}

TEST(Summaries, WithoutTheModelNothingIsMade) {
    AppState state;
    // None of the functions are set, so want has to stop before it calls one.
    Summaries summaries(Summaries::Deps{});
    summaries.attach(state);
    EXPECT_EQ(summaries.status(), QStringLiteral("unknown"));
    summaries.want(unread(1, 10));
    EXPECT_FALSE(summaries.working());
    EXPECT_EQ(summaries.of(unread(1, 10)), std::nullopt);
}

} // namespace
} // namespace quorvel
