// The paged conversation feed on a phone link whose answers a test writes:
// page sizes, superseded loads, catch-ups and the loading indicator.

#include "quorvel_messaging/chat_helpers/conversation_feed.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace quorvel {
namespace {

// Runs a ConversationFeed over Sms against a phone whose thread list, delay and failures a test
// sets by hand. FeedRig records what the feed hands out: page sizes through the callback, then
// list size and the more flag at updated. Tests without a delay wait for load() to end; those
// about timing advance the fake clock in small steps and look at the feed in between. The phone's
// own records of the requests it got show how the feed split or joined its work.
QVariantMap threadMap(qint64 id, qint64 date) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("date"), date}, {QStringLiteral("pinned"), false}};
}

// The phone's threads 1..count, newest first (thread 1 newest); pages give
// the count so far as their next offset; each answer may wait a while.
class FeedPhone : public SmsCalls {
public:
    QList<QVariantMap> threads;
    QList<qint64> limits;     // of each page asked
    QList<qint64> singles;    // threads asked one by one
    qint64 delayMs = 0;
    int failures = 0;

    explicit FeedPhone(int count) {
        for (int i = 1; i <= count; ++i)
            threads.append(threadMap(i, 1'000'000 - i));
    }
    // The wait comes first, then the failure, then the answer. A request therefore shows up in
    // limits or singles when its delay is over, not when it is sent, and a failed one leaves no
    // record.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        const QVariantMap a = arguments.toMap();
        if (delayMs) {
            auto waiting = stelvane::sleepFor(delayMs);
            co_await std::move(waiting);
        }
        // Counts down, so failures = 1 breaks just the next call that gets here and later ones
        // succeed.
        if (failures > 0) {
            --failures;
            throw std::runtime_error("the phone went away");
        }
        if (method == u"conversationsPage") {
            const qint64 limit = a.value(QStringLiteral("limit")).toLongLong();
            const qint64 offset = a.value(QStringLiteral("offset")).toLongLong();
            limits.append(limit);
            // A limit of 0 means the whole list. Otherwise mid() stops at the end of the list:
            // offset 540 with limit 250 gives 160 of 700 threads.
            const QList<QVariantMap> items = limit == 0 ? threads : threads.mid(offset, limit);
            QVariantList list;
            for (const auto &c : items)
                list.append(c);
            QVariantMap page{{QStringLiteral("items"), list}};
            // With 700 threads, offset 290 gives 540 < 700 and so a next of 540; offset 540 gives
            // 790, so next is left out and the page is the last.
            if (limit != 0 && offset + limit < threads.size())
                page.insert(QStringLiteral("next"), offset + items.size());
            co_return page;
        }
        if (method == u"conversation") {
            const qint64 thread = a.value(QStringLiteral("thread")).toLongLong();
            singles.append(thread);
            for (const auto &c : threads)
                if (ConversationFeed::threadOf(c) == thread)
                    co_return c;
            // An invalid QVariant is the answer for a thread that the phone no longer has.
            co_return QVariant();
        }
        co_return QVariant();
    }
};

// Member order matters: the phone needs calls, and feed comes last so that the clock, phone and
// lists are there before it and outlive it. The callbacks hold this, so a rig must stay where it
// was made.
struct FeedRig {
    explicit FeedRig(int count, bool archived = false)
        : calls(std::make_shared<FeedPhone>(count)), phone(calls),
          feed(phone, archived, [this](const QList<QVariantMap> &page) { pages.append(int(page.size())); }) {
        QObject::connect(&feed, &ConversationFeed::updated, &feed, [this] {
            // -1 marks a notice that came while there was no list at all, as opposed to an empty
            // one.
            seen.append(feed.conversations() ? int(feed.conversations()->size()) : -1);
            mores.append(feed.more());
        });
    }
    stelvane::FakeClock clock;
    std::shared_ptr<FeedPhone> calls;
    Sms phone;
    QList<int> pages;
    QList<int> seen;
    QList<bool> mores;
    ConversationFeed feed;
    void run(qint64 ms) {
        // Events are processed after every 10 ms so that resumed work can run before time moves
        // on. A span that is no multiple of 10 is rounded up.
        for (qint64 t = 0; t < ms; t += 10) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }
};

TEST(ConversationFeed, SevenHundredComeInPagesOf40And250And250And160) {
    FeedRig r(700);
    stelvane::testing::waitFor(r.feed.load());
    EXPECT_EQ(r.calls->limits, (QList<qint64>{40, 250, 250, 250}));
    EXPECT_EQ(r.pages, (QList<int>{40, 250, 250, 160}));
    // Running totals: 40, then 40 + 250 = 290, 540, and 540 + 160 = 700. The list is shown as it
    // grows, not just at the end.
    EXPECT_EQ(r.seen, (QList<int>{40, 290, 540, 700}));
    EXPECT_EQ(r.mores, (QList<bool>{true, true, true, false}));
    EXPECT_EQ(r.feed.generation(), 1);
    EXPECT_FALSE(r.feed.loading());
    EXPECT_EQ(r.feed.floor(), std::nullopt);
}

TEST(ConversationFeed, AThreadGoneFromThePhoneLeavesAtTheLastPageOfTheNextLoad) {
    FeedRig r(300);
    stelvane::testing::waitFor(r.feed.load());
    r.calls->threads.removeAt(5);                              // thread 6 deleted
    // The old entry now sits at index 248 and the new one at 260, both in the second page (40 to
    // 289). The new date, 1,000,000, is above thread 1's 999,999, so thread 250 must come first.
    r.calls->threads.insert(260, threadMap(250, 1'000'000)); // thread 250 moved up and is listed twice
    r.seen.clear();
    r.feed.connect(&r.feed, &ConversationFeed::updated, &r.feed, [&] {
        const bool listed = std::any_of(r.feed.conversations()->begin(), r.feed.conversations()->end(),
                                        [](const QVariantMap &c) { return ConversationFeed::threadOf(c) == 6; });
        // While pages are outstanding, a missing thread may still come in a later page, so thread
        // 6 has to stay until the load has seen everything.
        if (r.feed.more()) {
            EXPECT_TRUE(listed);
        } else {
            EXPECT_FALSE(listed);
        }
    });
    stelvane::testing::waitFor(r.feed.load());
    const auto &list = *r.feed.conversations();
    EXPECT_EQ(list.size(), 299);
    EXPECT_EQ(ConversationFeed::threadOf(list.first()), 250); // its newer form, once
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const QVariantMap &c) { return ConversationFeed::threadOf(c) == 250; }), 1);
}

TEST(ConversationFeed, ASecondLoadWinsAndTheFirstsEndStepDoesNothing) {
    FeedRig r(100);
    r.calls->delayMs = 100;
    // The first load's page is due at 100 ms; the second load starts at 50 ms, while that request
    // is still out.
    auto first = r.feed.load();
    r.run(50);
    auto second = r.feed.load();
    r.run(1000);
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    // The first load's page was dropped: only the second's two pages were merged.
    EXPECT_EQ(r.pages, (QList<int>{40, 60}));
    // Two loads were started but one ran to its end, and the generation counts the latter.
    EXPECT_EQ(r.feed.generation(), 1);
    EXPECT_FALSE(r.feed.loading());
}

TEST(ConversationFeed, ThirteenRefreshedThreadsMakeOneFullLoadTwelveMakeSingleRequests) {
    for (const int count : {12, 13}) {
        FeedRig r(100);
        stelvane::testing::waitFor(r.feed.load());
        // Forgets the first load's pages, so that limits holds just what the refreshes cause.
        r.calls->limits.clear();
        for (int t = 1; t <= count; ++t)
            r.feed.refresh(t);
        r.run(100);
        if (count == 13) {
            // Thirteen threads cost two page requests this way: 40, then 250 for the remaining 60.
            EXPECT_EQ(r.calls->limits, (QList<qint64>{40, 250}));
            EXPECT_TRUE(r.calls->singles.isEmpty());
            EXPECT_EQ(r.feed.generation(), 2);
        } else {
            EXPECT_TRUE(r.calls->limits.isEmpty());
            EXPECT_EQ(r.calls->singles.size(), 12);
            EXPECT_EQ(r.feed.generation(), 1);
        }
    }
}

TEST(ConversationFeed, ARefreshDuringALoadIsServedRightAfterIt) {
    FeedRig r(100);
    r.calls->delayMs = 100;
    auto loading = r.feed.load();
    r.run(20);
    r.feed.refresh(7);
    // Now at 170 ms. The load's second page is due at about 200 ms, while a single request sent at
    // once at 20 ms would have been recorded by about 120 ms.
    r.run(150);
    EXPECT_TRUE(r.calls->singles.isEmpty()); // not alongside the load
    r.run(300);
    EXPECT_TRUE(loading.isReady());
    EXPECT_EQ(r.calls->singles, QList<qint64>{7});
}

TEST(ConversationFeed, TheIndicatorShowsAt350msUntilTheFirstPage) {
    FeedRig r(10);
    // The answer comes well after 350 ms, so the checks at 340, 360 and 560 ms fall before the
    // indicator, during it and after the page.
    r.calls->delayMs = 500;
    QList<bool> slows;
    QObject::connect(&r.feed, &ConversationFeed::updated, &r.feed, [&] { slows.append(r.feed.slow()); });
    auto loading = r.feed.load();
    r.run(340);
    EXPECT_FALSE(r.feed.slow());
    r.run(20);
    EXPECT_TRUE(r.feed.slow());
    r.run(200);
    EXPECT_TRUE(loading.isReady());
    EXPECT_FALSE(r.feed.slow());
    // Two notices in all: one when the indicator comes on, one for the page that turns it off.
    EXPECT_EQ(slows, (QList<bool>{true, false}));
}

TEST(ConversationFeed, AChangeWhenAllFitsInFortyDropsWhatIsGone) {
    FeedRig r(30);
    stelvane::testing::waitFor(r.feed.load());
    r.calls->threads.removeLast();
    r.feed.changed();
    r.run(300);
    // The first page has no next, so it stands for the whole list and thread 30 can go at once.
    EXPECT_EQ(r.feed.conversations()->size(), 29);
    EXPECT_EQ(r.feed.generation(), 2);
}

TEST(ConversationFeed, AFailedLoadKeepsTheListAndSaysWhy) {
    FeedRig r(10);
    r.calls->failures = 1;
    stelvane::testing::waitFor(r.feed.load());
    ASSERT_TRUE(r.feed.conversations());
    // A first load that fails still leaves a list, empty but present, and waiting for it does not
    // throw; the reason is found in error().
    EXPECT_TRUE(r.feed.conversations()->isEmpty());
    EXPECT_EQ(r.feed.error(), QStringLiteral("the phone went away"));
    stelvane::testing::waitFor(r.feed.load());
    EXPECT_EQ(r.feed.error(), std::nullopt);
    // A failed catch-up changes nothing and says nothing.
    r.calls->failures = 1;
    r.seen.clear();
    r.feed.refresh(3);
    r.run(100);
    EXPECT_TRUE(r.seen.isEmpty());
    EXPECT_EQ(r.feed.conversations()->size(), 10);
}

TEST(ConversationFeed, TheArchiveComesInOnePiece) {
    FeedRig r(300, true);
    stelvane::testing::waitFor(r.feed.load());
    // One request with limit 0, where the normal feed would have started with 40.
    EXPECT_EQ(r.calls->limits, QList<qint64>{0});
    EXPECT_EQ(r.feed.conversations()->size(), 300);
    r.feed.patch(2, [](QVariantMap c) {
        c.insert(QStringLiteral("read"), true);
        return c;
    });
    // Thread 2 is at index 1, and the patch reached it without another load.
    EXPECT_TRUE(r.feed.conversations()->at(1).value(QStringLiteral("read")).toBool());
    r.feed.remove({1, 2});
    EXPECT_EQ(r.feed.conversations()->size(), 298);
    r.feed.dispose();
    r.seen.clear();
    r.feed.changed();
    // After dispose() a change must cause no notice, even when its delay has had ample time to
    // pass.
    r.run(1100);
    EXPECT_TRUE(r.seen.isEmpty());
}

} // namespace
} // namespace quorvel
