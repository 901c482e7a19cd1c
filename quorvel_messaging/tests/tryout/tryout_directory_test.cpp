// The try-out network's directories behind the project's relay on loopback:
// devices sign in by phone with the code it prints, claim usernames and find
// each other, and a directory started again on the same file knows them.

#include "quorvel_messaging/tests/tryout/tryout_directory.h"

#include "quorvel_messaging/tests/account/account_fixture.h"
#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::testing::waitFor;

class TryoutNetwork : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start() {
        directory = std::make_unique<TryoutDirectory>(tmp.filePath(QStringLiteral("directory.json")));
        directory->printCode = [this](const QString &number, const QString &name, const QString &code) {
            printed.insert(number, code);
            names.insert(number, name);
        };
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        o.directory = [this](const QString &account, const stelvane::Json &m) { return directory->said(account, m); };
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
        Net::setHomeHub(url);
    }
    void stop() {
        devices.clear();
        listener->close();
        hub->stop();
        Net::setHomeHub(QString());
    }

    Device &device(const QString &name) {
        devices.push_back(std::make_unique<Device>(tmp.path() + u'/' + name));
        Device &d = *devices.back();
        boot(d);
        return d;
    }
    void boot(Device &d) {
        d.boot(url);
        auto t = d.net->want(QStringLiteral("test"), true);
        Q_UNUSED(t);
        EXPECT_TRUE(until([&] { return d.hub() && d.hub()->signedIn() && d.hub()->state() == CarrierState::up; }));
    }
    // A sign-in finished, then the app started again on the account's identity.
    bool finish(Device &d, const AccountRestore &restore) {
        if (!waitFor(d.account->finish(restore, std::nullopt)))
            return false;
        d.shutdown();
        boot(d);
        return d.account->signedIn();
    }

    // The sign-in screen's way: a code asked for, then the sign-in with it.
    std::optional<AccountRestore> byPhone(Device &d, const QString &name, const QString &number,
                                          std::optional<QString> code = std::nullopt) {
        waitFor(d.account->textCode(name, number));
        return waitFor(d.account->signInWithPassword(name, QString(), code.value_or(printed.value(number)), number));
    }

    // The sentence a failed step ends with.
    template <typename Task>
    static QString refusal(Task task) {
        try {
            waitFor(std::move(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no refusal)");
    }

    QTemporaryDir tmp;
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<TryoutDirectory> directory;
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
    QHash<QString, QString> printed, names;
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(TryoutNetwork, ANewNumberSignsInWithThePrintedCodeAndWrongInputIsRefused) {
    Device &ana = device(QStringLiteral("ana"));
    // No account yet: a code to the new number makes one.
    EXPECT_FALSE(directory->knows(QStringLiteral("ana")));
    waitFor(ana.account->textCode(QStringLiteral("Ana"), QStringLiteral("+1 555 0100")));
    ASSERT_TRUE(printed.contains(QStringLiteral("+15550100")));
    EXPECT_EQ(printed.value(QStringLiteral("+15550100")).size(), 6);
    EXPECT_EQ(names.value(QStringLiteral("+15550100")), "ana");

    // A wrong code, then none: the account's sentence; the right one opens it.
    const QString needsCode = QStringLiteral("A code texted to the account's number is needed.");
    const QString wrong = printed.value(QStringLiteral("+15550100")) == u"000000" ? QStringLiteral("111111")
                                                                                  : QStringLiteral("000000");
    EXPECT_EQ(refusal(ana.account->signInWithPassword(QStringLiteral("ana"), QString(), wrong,
                                                      QStringLiteral("+15550100"))),
              needsCode);
    EXPECT_EQ(refusal(ana.account->signInWithPassword(QStringLiteral("ana"), QString(), std::nullopt, std::nullopt)),
              needsCode);
    const AccountRestore restore = waitFor(ana.account->signInWithPassword(
        QStringLiteral("ana"), QString(), printed.value(QStringLiteral("+15550100")), QStringLiteral("+15550100")));
    EXPECT_TRUE(restore.kept);
    ASSERT_TRUE(finish(ana, restore));
    // The name typed is the account's username, as the console needs one.
    EXPECT_TRUE(until([&] { return ana.me->username() == std::optional<QString>(QStringLiteral("ana")); }));
    // A code is good once.
    EXPECT_EQ(refusal(ana.account->signInWithPassword(QStringLiteral("ana"), QString(),
                                                      printed.value(QStringLiteral("+15550100")),
                                                      QStringLiteral("+15550100"))),
              needsCode);

    // The name is ana's: another number under it is refused, so is ana's
    // number under another name, and a name no one holds is not found.
    Device &ben = device(QStringLiteral("ben"));
    EXPECT_EQ(refusal(ben.account->textCode(QStringLiteral("ana"), QStringLiteral("+15550199"))),
              "That username is someone else's.");
    EXPECT_EQ(refusal(ben.account->textCode(QStringLiteral("ben"), QStringLiteral("+15550100"))),
              "That number signs in under another username.");
    EXPECT_EQ(refusal(ben.account->textCode(QStringLiteral("no spaces, please"), QStringLiteral("+15550199"))),
              "That username can't be used.");
    EXPECT_EQ(refusal(ben.account->signInWithPassword(QStringLiteral("nobody"), QString(), std::nullopt,
                                                      std::nullopt)),
              "No account has that username.");
}

TEST_F(TryoutNetwork, UsernamesAreClaimedAndFoundAndARestartKeepsEverything) {
    Device &ana = device(QStringLiteral("ana"));
    ASSERT_TRUE(finish(ana, *byPhone(ana, QStringLiteral("ana"), QStringLiteral("+15550100"))));
    Device &ben = device(QStringLiteral("ben"));
    ASSERT_TRUE(finish(ben, *byPhone(ben, QStringLiteral("ben"), QStringLiteral("+15550101"))));

    waitFor(ana.me->claimUsername(QStringLiteral("ana_k")));
    EXPECT_EQ(ana.me->username().value_or(QString()), "ana_k");
    // Ben can't take ana's username, nor the name she signs in with.
    for (const char *taken : {"ana_k", "ana"})
        EXPECT_EQ(refusal(ben.me->claimUsername(QString::fromLatin1(taken))), u'@' + QString::fromLatin1(taken) +
                                                                                 QStringLiteral(" is taken."));
    EXPECT_EQ(ben.me->username(), std::optional<QString>(QStringLiteral("ben")));
    const auto found = waitFor(ben.me->whois(QStringLiteral("ana_k")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, ana.identityId());
    const QString anaId = ana.identityId();
    const QString anaAddress = ana.account->address().value_or(QString());
    ASSERT_FALSE(anaAddress.isEmpty());

    // Started again on its file: the accounts, the names and the keys stay.
    stop();
    printed.clear();
    start();
    EXPECT_TRUE(directory->knows(QStringLiteral("ana")));
    EXPECT_TRUE(directory->knows(QStringLiteral("ana_k")));
    EXPECT_EQ(directory->base.keys.value(anaId).isEmpty(), false);
    Device &again = device(QStringLiteral("ana-again"));
    const auto back = byPhone(again, QStringLiteral("ana_k"), QStringLiteral("+15550100"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->address, anaAddress);
    const auto found2 = waitFor(again.me->whois(QStringLiteral("ana_k")));
    ASSERT_TRUE(found2.has_value());
    EXPECT_EQ(found2->first, anaId);
}

// A friend accepted on one home is in what the directory keeps within
// seconds, whatever the day: a fresh home signing in to the account the
// same day finds the friend (it found none before).
TEST_F(TryoutNetwork, AFriendAcceptedHereComesBackOnAFreshHomeTheSameDay) {
    // A seal that never comes has ended quietly: what the account and its
    // relay link logged says why.
    const stelvane::LogCapture logged;
    const auto why = [&logged] { return logged.lines().join(u'\n').toStdString(); };
    Device &ana = device(QStringLiteral("ana"));
    ASSERT_TRUE(finish(ana, *byPhone(ana, QStringLiteral("ana"), QStringLiteral("+15550100"))));
    // The start's check seals once a day; it has, today.
    // Generous waits: a loaded machine takes long over the seal and its put.
    ASSERT_TRUE(until([&] { return !ana.account->store().choice(QStringLiteral("acct_refreshed"), QString()).isEmpty(); },
                      60000))
        << why();

    const stelvane::Json ben{{"u", "ben"}, {"i", std::string(32, 'b')}, {"k", "a2V5"}, {"n", "Ben"}, {"s", "yes"}};
    std::vector<stelvane::Json> friends;
    ana.account->profiles.lists.friends = [&friends] { return friends; };
    const int puts = directory->base.count(QStringLiteral("acct-put"));
    friends.push_back(ben);
    ana.account->listsChanged();
    ASSERT_TRUE(until([&] { return directory->base.count(QStringLiteral("acct-put")) > puts; }, 60000)) << why();
    // The start's own seal may land late and count above: once this change
    // is surely sealed, the count from there on.
    waitFor(ana.account->inStep());
    const int sealed = directory->base.count(QStringLiteral("acct-put"));
    // Nothing new: a second change that leaves the friends as they are seals nothing.
    ana.account->listsChanged();
    waitFor(ana.account->inStep());
    EXPECT_EQ(directory->base.count(QStringLiteral("acct-put")), sealed);

    Device &fresh = device(QStringLiteral("ana-fresh"));
    const auto restore = byPhone(fresh, QStringLiteral("ana"), QStringLiteral("+15550100"));
    ASSERT_TRUE(restore.has_value());
    ASSERT_EQ(restore->backup.friends().size(), 1u);
    EXPECT_EQ(restore->backup.friends().front().value("i", std::string()), std::string(32, 'b'));
}

} // namespace
} // namespace quorvel::testing
