/*
 * Runs callFriend against a FriendCallRoad made of recording lambdas, so no real call is needed.
 * The outcome function handed to roadFor decides how placing ends: true, false or a thrown
 * UserError. What callFriend then does through the road lands in a CallRecord, which the tests
 * read once waitFor has run the task to its end.
 */
#include "quorvel_screens/conversation/thread_calls.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using conversation::FriendCallRoad;
using stelvane::testing::waitFor;

// What one call did: the words said, whether the voice page showed and
// whether the friend call was left.
struct CallRecord {
    // Words in the order they were said; a leading "!" marks those said with the danger flag.
    QStringList said;
    bool voice = false;
    int placed = 0;
    bool left = false;
};

// The road keeps a reference to r, so the record must outlive the road and the call. The outcome
// is copied into it.
FriendCallRoad roadFor(CallRecord &r, std::function<bool()> outcome, bool apart = false) {
    FriendCallRoad road;
    road.place = [&r, outcome](Buddy, bool) -> QCoro::Task<bool> {
        // Counted before the outcome runs, so an attempt that throws is counted as well.
        ++r.placed;
        co_return outcome();
    };
    road.apart = [apart](const Buddy &) { return apart; };
    road.relayOf = [](const Buddy &) { return QStringLiteral("relay.example"); };
    road.showVoice = [&r] { r.voice = true; };
    road.leaveFriendCall = [&r] { r.left = true; };
    road.say = [&r](QString words, bool danger) { r.said << (danger ? QStringLiteral("!") : QString()) + words; };
    return road;
}

// The outcomes are said in the language in use, the name in its place.
TEST(ConversationCalls, OutcomesAreSaidInTheLanguageInUse) {
    // The translator is shared state outside this test. Tying it to a local object resets it on
    // every way out, so later tests get the English words again.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                // The lookup text still holds {name}: translation comes first and the name is
                // filled in afterwards, which lets a language move it within the sentence.
                if (text == u"{name} can't be reached right now")
                    return QStringLiteral("{name} ist gerade nicht erreichbar");
                if (text == u"Couldn't call: ")
                    return QStringLiteral("Anruf ging nicht: ");
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    QWidget context;
    Buddy bob;
    bob.username = QStringLiteral("bob");
    CallRecord unreached;
    waitFor(conversation::callFriend(&context, bob, false, roadFor(unreached, [] { return false; })));
    EXPECT_EQ(unreached.said, QStringList{QStringLiteral("bob ist gerade nicht erreichbar")});
    CallRecord failed;
    // The return type must be written out: a lambda that just throws would be deduced as void and
    // not fit a function returning bool.
    waitFor(conversation::callFriend(&context, bob, false, roadFor(failed, []() -> bool {
        throw stelvane::UserError(QStringLiteral("no route"));
    })));
    // The prefix is translated, while the error's own text follows unchanged.
    EXPECT_EQ(failed.said, QStringList{QStringLiteral("!Anruf ging nicht: no route")});
}

TEST(ConversationCalls, OutcomesOfACallToAFriend) {
    QWidget context;
    Buddy bob;
    bob.username = QStringLiteral("bob");
    {
        CallRecord r;
        waitFor(conversation::callFriend(&context, bob, false, roadFor(r, [] { return true; })));
        EXPECT_TRUE(r.voice);
        EXPECT_TRUE(r.said.isEmpty());
        EXPECT_FALSE(r.left);
    }
    {
        CallRecord r;
        waitFor(conversation::callFriend(&context, bob, true, roadFor(r, [] { return false; })));
        EXPECT_FALSE(r.voice);
        ASSERT_EQ(r.said.size(), 1);
        EXPECT_EQ(r.said[0], bob.shown() + QStringLiteral(" can't be reached right now"));
        // The call joined for it is left again.
        EXPECT_TRUE(r.left);
    }
    {
        CallRecord r;
        waitFor(conversation::callFriend(&context, bob, false, roadFor(r, []() -> bool {
            throw stelvane::UserError(QStringLiteral("no route"));
        })));
        EXPECT_EQ(r.said, QStringList{QStringLiteral("!Couldn't call: no route")});
        EXPECT_FALSE(r.voice);
    }
    {
        // Beyond this relay's network: the words, and no call is tried.
        CallRecord r;
        // The outcome would be true here, so a call that was tried would count as placed and show
        // in the record.
        waitFor(conversation::callFriend(&context, bob, false, roadFor(r, [] { return true; }, true)));
        EXPECT_EQ(r.placed, 0);
        ASSERT_EQ(r.said.size(), 1);
        EXPECT_TRUE(r.said[0].contains(QStringLiteral("relay.example")));
        EXPECT_TRUE(r.said[0].contains(QStringLiteral("doesn't pass messages")));
    }
    {
        // The road says the user's relay passes messages on: writing still works.
        CallRecord r;
        auto road = roadFor(r, [] { return true; }, true);
        // roadFor leaves relayTalks unset; setting it changes the words said from those of the
        // case above.
        road.relayTalks = [] { return true; };
        waitFor(conversation::callFriend(&context, bob, false, std::move(road)));
        ASSERT_EQ(r.said.size(), 1);
        EXPECT_TRUE(r.said[0].contains(QStringLiteral("you can still write to each other")));
    }
    {
        // The screen went away while the call was placed: nothing is said.
        CallRecord r;
        auto *gone = new QWidget;
        QPointer<QWidget> watched(gone);
        auto road = roadFor(r, [gone] {
            // The widget dies in the middle of placing, and false is an outcome that otherwise has
            // words to say. The deletion is not guarded, so this road can place just one call.
            delete gone;
            return false;
        });
        // Passing the QPointer matters: it turns null when the widget is deleted, where a raw
        // pointer would dangle.
        waitFor(conversation::callFriend(watched, bob, false, road));
        EXPECT_TRUE(r.said.isEmpty());
    }
}

} // namespace
} // namespace quorvel
