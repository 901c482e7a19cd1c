#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/name_watch.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTimer>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::crypto::NetKeys;

struct NameWatchHolder {
    QString id, key;
    static NameWatchHolder fresh()
    {
        const NetKeys k = NetKeys::generate();
        return {k.id(), QString::fromLatin1(k.publicKey().toBase64())};
    }
};

class NameWatchTest : public ::testing::Test {
protected:
    NameWatchTest()
    {
        // Midnight UTC, so times of day read plainly.
        clock.setWallMs(1'700'006'400'000LL - 1'700'006'400'000LL % 86400000);
    }
    std::unique_ptr<NameWatch> make()
    {
        NameWatchSetup s;
        s.ownId = [this] { return ownId; };
        s.ownName = [this] { return ownName; };
        s.friends = [this] { return friends; };
        s.whois = [this](QString name) -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
            asked << name;
            if (failWith)
                throw std::runtime_error(failWith->toStdString());
            const auto it = holders.find(name);
            if (it == holders.end())
                co_return std::nullopt;
            co_return std::pair<QString, QString>{it->id, it->key};
        };
        s.send = [this](QString to, Envelope e) -> QCoro::Task<void> {
            sent.emplace_back(to, e);
            co_return;
        };
        s.keep = [this](const QString &key, const QString &text) { prefs[key] = text; ++saves; };
        s.relay = [this] { return relay; };
        s.heldName = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> now = held; // co_return of a member would move it out
            co_return now;
        };
        s.share = [this] { return share; };
        s.budget = &budget;
        return std::make_unique<NameWatch>(std::move(s));
    }
    // Moves the clock on and lets the lookups it started finish.
    void pass(qint64 ms)
    {
        clock.advance(ms);
        stelvane::testing::pumpUntil([&] { return !watch || !watch->busy(); }, 2000);
    }
    Json stored() const { return *stelvane::parseJson(prefs.value(QStringLiteral("name_watch")).toUtf8()); }

    stelvane::FakeClock clock;
    LookupBudget budget;
    std::optional<QString> ownId = NetKeys::generate().id();
    std::optional<QString> ownName;
    std::vector<WatchedName> friends;
    QHash<QString, NameWatchHolder> holders;
    std::optional<QString> failWith;
    std::optional<QString> held;
    QString relay = QStringLiteral("wss://relay.example/hub");
    std::pair<int, int> share{0, 1};
    QStringList asked;
    std::vector<std::pair<QString, Envelope>> sent;
    QHash<QString, QString> prefs;
    int saves = 0;
    std::unique_ptr<NameWatch> watch;
};

TEST_F(NameWatchTest, EachFriendHasItsTimeOfDayAndDevicesShareTheDays)
{
    watch = make();
    const QString friendId = NameWatchHolder::fresh().id;
    const auto [offset, day] = watch->spread(friendId);
    EXPECT_LT(offset, 86400000);
    const qint64 now = clock.nowMs();
    const qint64 first = watch->turnAfter(friendId, now);
    EXPECT_GT(first, now);
    EXPECT_LE(first, now + 86400000);
    EXPECT_EQ((first - offset) % 86400000, 0);
    EXPECT_EQ(watch->turnAfter(friendId, first), first + 86400000); // a slot equal to the time is the next one
    // Two devices: each asks every second day, on different days.
    share = {0, 2};
    const qint64 zero = watch->turnAfter(friendId, now);
    share = {1, 2};
    const qint64 one = watch->turnAfter(friendId, now);
    EXPECT_EQ(std::abs(zero - one), 86400000);
    EXPECT_EQ(watch->turnAfter(friendId, one), one + 2 * 86400000);
    Q_UNUSED(day);
}

TEST_F(NameWatchTest, AFriendsNameGoingToAnotherAccountIsToldOnceADay)
{
    const auto ann = NameWatchHolder::fresh(), other = NameWatchHolder::fresh(), bob = NameWatchHolder::fresh();
    friends = {{QStringLiteral("@Ann"), ann.id}, {QStringLiteral("bob"), bob.id}};
    holders[QStringLiteral("ann")] = ann;
    holders[QStringLiteral("bob")] = other; // bob was never seen holding it here
    watch = make();
    int notified = 0;
    QObject::connect(watch.get(), &NameWatch::changed, [&] { ++notified; });
    watch->start();
    // Within a day each friend is asked once, a minute apart at least.
    for (int i = 0; i < 24 * 60; ++i)
        pass(60000);
    EXPECT_EQ(asked.count(QStringLiteral("ann")), 1);
    EXPECT_EQ(asked.count(QStringLiteral("bob")), 1);
    EXPECT_FALSE(watch->changeFor(bob.id)); // never seen with the name: no change
    EXPECT_EQ(notified, 0);

    // The name goes to another account: the user and the friend are told.
    holders[QStringLiteral("ann")] = other;
    for (int i = 0; i < 24 * 60 && asked.count(QStringLiteral("ann")) < 2; ++i)
        pass(60000);
    const auto change = watch->changeFor(ann.id);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->holder, other.id);
    EXPECT_EQ(change->name, QStringLiteral("ann"));
    EXPECT_EQ(change->kind, NameKind::friendName);
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, ann.id);
    EXPECT_EQ(sent[0].second.kind(), QStringLiteral("name"));
    EXPECT_EQ(sent[0].second.body(), (Json{{"u", "ann"}, {"i", stelvane::toStd(other.id)}, {"at", change->at}}));
    EXPECT_EQ(stored()["r"][stelvane::toStd(relay)]["x"][stelvane::toStd(ann.id)][3], "friend");
    // Asked again a day later, the same change: no new notice, and the friend
    // is told again only because a day has passed.
    const qsizetype before = asked.count(QStringLiteral("ann"));
    for (int i = 0; i < 25 * 60 && asked.count(QStringLiteral("ann")) == before; ++i)
        pass(60000);
    EXPECT_EQ(watch->changeFor(ann.id), change);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(sent.size(), 2u);
    // The user confirms the friend: the change goes.
    watch->confirmed(ann.id);
    EXPECT_FALSE(watch->changeFor(ann.id));
    // Another relay keeps records of its own.
    relay = QStringLiteral("wss://other.example/hub");
    EXPECT_TRUE(watch->changes().empty());
    EXPECT_EQ(watch->lastAsked(), 0);
}

TEST_F(NameWatchTest, RenamesComeFirstAndFailuresHoldTheWatch)
{
    const auto ann = NameWatchHolder::fresh();
    friends = {{QStringLiteral("ann"), ann.id}};
    holders[QStringLiteral("ann")] = ann;
    holders[QStringLiteral("anna")] = ann;
    watch = make();
    watch->confirmed(ann.id); // due in a day
    watch->start();
    watch->renamed(ann.id, QStringLiteral("Anna"));
    pass(0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("anna")});
    EXPECT_EQ(stored()["r"][stelvane::toStd(relay)]["n"][stelvane::toStd(ann.id)], "anna");

    // A failed lookup holds the watch for 10 minutes.
    failWith = QStringLiteral("the relay is away");
    watch->renamed(ann.id, QStringLiteral("annie"));
    pass(60000);
    ASSERT_EQ(asked.size(), 2);
    failWith.reset();
    watch->renamed(ann.id, QStringLiteral("anna"));
    pass(600000 - 60000 - 1); // ten minutes after the failure, less a millisecond
    EXPECT_EQ(asked.size(), 2);
    pass(60000);
    EXPECT_EQ(asked.size(), 2);
    pass(1);
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(NameWatchTest, TheOwnNameIsCheckedAgainstTheRecordAndSaidOnce)
{
    const auto self = NameWatchHolder::fresh(), taker = NameWatchHolder::fresh();
    ownId = self.id;
    ownName = QStringLiteral("Me.Myself");
    held = me::nameKeyOf(QStringLiteral("me.myself"));
    holders[QStringLiteral("me.myself")] = self;
    watch = make();
    watch->setTelling(true);
    std::vector<NameChange> notices;
    QObject::connect(watch.get(), &NameWatch::notice, [&](const NameChange &c) { notices.push_back(c); });
    watch->start();
    auto checkAgain = [&] {
        pass(600000);
        watch->ownCheckDue();
        pass(0);
    };
    watch->ownCheckDue();
    pass(0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("me.myself")});
    EXPECT_FALSE(watch->own()); // held by the user's own key
    EXPECT_EQ(stored()["h"].size(), 1u);

    // The relay gives the name to another account while the record says it is the user's.
    holders[QStringLiteral("me.myself")] = taker;
    checkAgain();
    ASSERT_TRUE(watch->own());
    EXPECT_EQ(watch->own()->kind, NameKind::contradicts);
    EXPECT_EQ(watch->own()->holder, taker.id);
    ASSERT_EQ(notices.size(), 1u);
    checkAgain();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(notices.size(), 1u); // said once
    // No name record now: another kind, but the same name and holder are not said again within 30 days.
    held.reset();
    checkAgain();
    ASSERT_TRUE(watch->own());
    EXPECT_EQ(watch->own()->kind, NameKind::none);
    EXPECT_EQ(notices.size(), 1u);
    clock.advance(2592000000LL);
    watch->ownCheckDue();
    pass(0);
    EXPECT_EQ(notices.size(), 2u); // 30 days on, it is said again

    // A friend tells the user: a notice for the user's name, kept 7 days.
    const QString friendId = NameWatchHolder::fresh().id;
    EnvelopeInit told;
    told.body = Json{{"u", "Me.Myself"}, {"i", stelvane::toStd(taker.id)}, {"at", clock.nowMs()}};
    EXPECT_TRUE(watch->heardFrom(friendId, Envelope::make(QStringLiteral("name"), told)));
    told.body["i"] = "not an id";
    EXPECT_FALSE(watch->heardFrom(friendId, Envelope::make(QStringLiteral("name"), told)));
    ASSERT_EQ(watch->toldMe().size(), 1u);
    EXPECT_EQ(watch->toldMe()[0].teller, friendId);
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices.back().kind, NameKind::told);
    clock.advance(604800000LL);
    EXPECT_TRUE(watch->toldMe().empty());
}

TEST_F(NameWatchTest, SavingForgetsAnotherAccountAndOldRelays)
{
    const auto ann = NameWatchHolder::fresh();
    friends = {{QStringLiteral("ann"), ann.id}};
    watch = make();
    for (int i = 0; i < 5; ++i) {
        relay = QStringLiteral("wss://r%1.example/hub").arg(i);
        clock.advance(1000);
        watch->confirmed(ann.id);
    }
    // Five relays asked in turn; the least recently asked other than the current goes.
    const Json r = stored()["r"];
    EXPECT_EQ(r.size(), 4u);
    EXPECT_FALSE(r.contains("wss://r0.example/hub"));
    EXPECT_TRUE(r.contains("wss://r4.example/hub"));
    EXPECT_EQ(stored()["me"], stelvane::toStd(*ownId));

    // The record reads back.
    auto again = make();
    again->restore(prefs.value(QStringLiteral("name_watch")));
    EXPECT_EQ(nlohmann::json::parse(again->toJson().dump()), nlohmann::json::parse(watch->toJson().dump()));

    // Another account on this device: what was learned for the last one goes.
    ownId = NetKeys::generate().id();
    watch->confirmed(ann.id);
    EXPECT_TRUE(stored()["r"].empty());
    EXPECT_EQ(stored()["me"], stelvane::toStd(*ownId));

    // Wiped: stored empty, and nothing more is kept.
    watch->wipe();
    EXPECT_EQ(prefs.value(QStringLiteral("name_watch")), QString());
    const int saved = saves;
    watch->confirmed(ann.id);
    watch->start();
    EXPECT_EQ(saves, saved);
    EXPECT_FALSE(watch->started());
}

} // namespace
} // namespace quorvel::testing
