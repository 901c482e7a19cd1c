// What the account and the profile ask of the services around them: usage
// counts, the push registration, the kept lists and the plug-in sync.

#include "account_fixture.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/me/hidden_lists.h"
#include "quorvel_messaging/plugins/plugin_sync.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::testing;
using stelvane::Json;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

namespace {

// Runs the account, the profile and the plug-in sync against neighbours the tests control: a
// counter that logs its calls, a directory whose stored blobs and silences they set, and runs they
// script. The account tests boot a device, drive one step and then look at both the device and the
// call log. Where a step ends in a restart, the test plays it out with a shutdown and another
// boot, relying on what the device kept. Order matters in most of these checks, so hooks sample
// state while a call is in progress instead of after it.
const QString kNeighboursPassword = QStringLiteral("correct horse battery");

// Records every call; fails each of them when asked to.
class RecordedAnalytics : public Analytics {
public:
    // An entry is the event, a space and its properties as JSON, such as signed_in {}; a flush
    // adds the bare word. Both kinds share one list, so their order can be compared.
    QStringList calls;
    // The call is logged before the throw, so a failing counter leaves the same trace as a working
    // one.
    bool failing = false;
    // Runs inside flush, ahead of the throw, so a test can see what is still up at that moment
    // even when the counter fails.
    std::function<void()> onFlush;

    void capture(const QString &event, const Json &properties) override {
        calls << event + u' ' + QString::fromUtf8(stelvane::dumpJson(properties));
        if (failing)
            throw std::runtime_error("the counter is down");
    }
    void flush() override {
        calls << QStringLiteral("flush");
        if (onFlush)
            onFlush();
        if (failing)
            throw std::runtime_error("the counter is down");
    }
};

class AccountNeighbours : public DirectoryRelay {
protected:
    RecordedAnalytics analytics;
};

TEST_F(AccountNeighbours, CountsTheAccountStepsAndStopsPushAndCountingBeforeTheRestart) {
    // The second round takes a device of another name, so it doesn't start with the first one's
    // account. It repeats the steps with a throwing counter, which must not stop the account's own
    // work.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a failing counter" : "a working counter");
        analytics.calls.clear();
        analytics.failing = failing;
        Device &a = device(failing ? QStringLiteral("f") : QStringLiteral("a"));
        a.usage = &analytics;
        bootUp(a);
        // With this set, creating the account counts "password":false although the same password
        // is passed in. It has to be set before create.
        if (failing)
            a.state->set(QStringLiteral("acct_pw_auto"), QStringLiteral("yes"));
        // Kept for the whole round: the same words must lead back to the same address after the
        // sign-out.
        const QStringList words = AccountCrypto::newWords();
        const QString address = Account::keysOf(words).address;

        EXPECT_TRUE(waitFor(a.account->create(AccountDraft{words, address}, kNeighboursPassword)));
        EXPECT_EQ(analytics.calls, QStringList{failing ? QStringLiteral(R"(account_created {"password":false})")
                                                       : QStringLiteral(R"(account_created {"password":true})")});

        // Counting stops while the network still runs; push goes off before it stops.
        a.net->setPush(Json{{"token", "t-1"}});
        bool pushAtFlush = false;
        bool relayAtFlush = false;
        analytics.onFlush = [&] {
            pushAtFlush = a.net->push().has_value();
            relayAtFlush = a.net->hub() != nullptr;
        };
        EXPECT_TRUE(waitFor(a.account->signOut(false)));
        EXPECT_EQ(a.restarts, 1);
        // The flush is the last call logged, so nothing is counted once the sign-out has gone on
        // to drop push and the hub.
        EXPECT_EQ(analytics.calls.last(), QStringLiteral("flush"));
        EXPECT_TRUE(pushAtFlush);
        EXPECT_TRUE(relayAtFlush);
        EXPECT_FALSE(a.net->push().has_value());
        EXPECT_EQ(a.net->hub(), nullptr);

        // Back with the words: signed in, counted, flushed before the restart.
        a.shutdown();
        bootUp(a);
        // Cleared after the boot, so the exact comparison below sees just the calls of signing in.
        analytics.calls.clear();
        // The words alone give a restore; finish turns it into a signed-in account and asks for
        // the second restart.
        AccountRestore restore = waitFor(a.account->signInWithWords(words));
        EXPECT_TRUE(waitFor(a.account->finish(restore)));
        EXPECT_EQ(a.account->address(), address);
        EXPECT_EQ(a.restarts, 2);
        EXPECT_EQ(analytics.calls, (QStringList{QStringLiteral("signed_in {}"), QStringLiteral("flush")}));
        // The hook holds references to this round's locals, so it must go before they do.
        analytics.onFlush = nullptr;
    }
}

TEST_F(AccountNeighbours, EachGreetingPullsTheKeptListsAndSyncsThePlugins) {
    Device &d = device(QStringLiteral("p"));
    // This first boot is there to plant the kept key and the me_used flag; the second boot finds
    // them in place.
    d.boot(url, false);
    const QString hex(64, u'b');
    waitFor(d.phone.secretKeep(QStringLiteral("kept_key"), hex));
    d.state->setFlag(QStringLiteral("me_used"), true);
    d.shutdown();
    // The blob must be sealed with the key the device derives from kept_key, label included, or
    // the pull can't open it. The 64 digits unhex to 32 bytes.
    const QByteArray key = NetCrypto::derive(NetCrypto::unhex(hex), QStringLiteral("kept lists"));
    // The text under t2 and the number among msgs are there to be dropped: t1, t3, m1 and m2 come
    // through.
    const Json lists = Json::parse(R"({"inbox":[],"threads":{"t1":5,"t2":"x","t3":7},"msgs":["m1",2,"m2"]})");
    directory.blobs.insert(QStringLiteral("kept"),
                           QString::fromLatin1(NetCrypto::seal(key, stelvane::dumpJson(lists)).toBase64()));
    d.boot(url, false);
    int runs = 0;
    d.me->pluginSync.run = [&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    int handed = 0;
    QHash<QString, qint64> threads;
    QStringList msgs;
    d.me->keptLists.hand = [&](QHash<QString, qint64> t, QStringList m) -> QCoro::Task<bool> {
        ++handed;
        threads = std::move(t);
        msgs = std::move(m);
        co_return true;
    };
    ASSERT_TRUE(until([&] { return handed == 1 && runs == 1; }));
    EXPECT_EQ(threads, (QHash<QString, qint64>{{QStringLiteral("t1"), 5}, {QStringLiteral("t3"), 7}}));
    EXPECT_EQ(msgs, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_TRUE(d.me->keptLists.pulled);

    // A kept record that can't be read fails the pull, not the greeting.
    stelvane::LogCapture log;
    directory.blobs.insert(QStringLiteral("kept"), QStringLiteral("not base64 !"));
    // Redialling brings a new greeting. The plug-ins sync again, but handed stays at 1 because a
    // failed pull hands nothing on.
    d.hub()->redial(QStringLiteral("again"));
    ASSERT_TRUE(until([&] { return runs == 2 && log.contains(u"pulling the kept lists failed"); }));
    EXPECT_TRUE(until([&] { return d.me->greeted(); }));
    EXPECT_EQ(handed, 1);
}

TEST_F(AccountNeighbours, AnAskLeftWaitingWhenTheAccountGoesEndsUnreachable) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    // The directory still counts a silenced request, so the count shows that the ask arrived and
    // is now waiting for an answer.
    directory.silent.insert(QStringLiteral("acct-find"));
    auto asking = a.account->relay.ask(Json{{"dir", "acct-find"}, {"u", "alice"}});
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-find")) == 1; }));
    // The account goes first, so the ask wakes with its owner already destroyed and must still end
    // in an AccountError.
    a.account.reset();
    a.shutdown(); // the relay link goes and the waiting ask wakes
    EXPECT_THROW(waitFor(std::move(asking)), AccountError);
}

TEST(PluginSyncRuns, AsksWhileOneRunsFoldIntoOneMoreRun) {
    using Gate = stelvane::Pending<bool>;
    PluginSync sync;
    std::vector<std::shared_ptr<Gate>> gates;
    // Each run parks on a gate of its own, so the number of gates is the number of runs started
    // and the test decides when one ends.
    sync.run = [&gates]() -> QCoro::Task<void> {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        auto waiting = stelvane::outcome<bool>(gate);
        co_await std::move(waiting);
    };

    // A QCoro task starts when it is called, so the first run is already parked when the other two
    // asks come in.
    auto first = sync.sync();
    auto second = sync.sync();
    auto third = sync.sync();
    ASSERT_EQ(gates.size(), 1u);
    gates[0]->complete(true);
    // The three asks end with the first run; one more run follows it.
    waitFor(std::move(first));
    waitFor(std::move(second));
    waitFor(std::move(third));
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_TRUE(sync.running());
    gates[1]->complete(true);
    ASSERT_TRUE(until([&] { return !sync.running(); }));
    EXPECT_EQ(gates.size(), 2u);

    // A run that fails fails those waiting on it; the next ask starts afresh.
    sync.run = []() -> QCoro::Task<void> {
        // The co_return after it makes this lambda a coroutine, so the exception travels in the
        // task and reaches whoever awaits the sync.
        throw std::runtime_error("no plug-ins folder");
        co_return;
    };
    EXPECT_THROW(waitFor(sync.sync()), std::runtime_error);
    EXPECT_FALSE(sync.running());
}

} // namespace
