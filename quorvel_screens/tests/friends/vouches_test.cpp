/*
 * Vouches are tested here from the single signed record, through the store that makes, holds and
 * prunes them, to three friends who pass them on, and finally to the menu, words and settings
 * section that show them. Time comes from a fake clock that tests advance by hand, so limits can
 * be checked to the millisecond. In the friend tests a statement made on one side reaches another
 * when it is delivered, and a further pass carries it on to that side's own friends. Interface
 * checks pump events until the change appears.
 */
#include "quorvel_messaging/tests/friends/friends_fixture.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/friends/vouches_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_view/screenshot.h"

#include "quorvel_messaging/friends/vouch_choices.h"
#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_messaging/me/me_error.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace friends_testing;
using stelvane::testing::waitFor;

constexpr qint64 kVouchStart = 1'700'000'000'000LL;

// The keys are copied into the closure, so the account may go away first. The closure itself must
// live until the task has finished, because a coroutine lambda reads its captures from the closure
// object.
Vouches::Signer signerOf(const TestAccount &p) {
    return [keys = p.keys](QByteArray bytes) -> QCoro::Task<QByteArray> { co_return NetCrypto::sign(keys, bytes); };
}

// The map stands before the store so that it exists when the store's callbacks are set up and
// outlives the store. Those callbacks hold this object's address, so tests copy prefs into a fresh
// VouchStore and never copy the whole struct.
struct VouchStore {
    QHash<QString, QString> prefs;
    Vouches store{[this](const QString &k) { return prefs.value(k); },
                  [this](const QString &k, const QString &t) { prefs.insert(k, t); }};
};

// The year is 365 times 86,400,000 ms, which is 31,536,000,000. Its end is exclusive: the last
// good moment is one millisecond earlier. The allowance for a vouch dated ahead of the reader's
// clock is inclusive, so exactly one day ahead passes and one millisecond more fails.
TEST(VouchRecord, IsGoodForAYearAndADayAhead) {
    Vouch v;
    v.t = kVouchStart;
    EXPECT_TRUE(v.goodAt(kVouchStart + 31'536'000'000LL - 1));
    EXPECT_FALSE(v.goodAt(kVouchStart + 31'536'000'000LL));
    EXPECT_TRUE(v.goodAt(kVouchStart - 86'400'000LL));
    EXPECT_FALSE(v.goodAt(kVouchStart - 86'400'001LL));
}

TEST(VouchRecord, ReadsOnlyWellFormedVouches) {
    const QString id(32, QLatin1Char('a'));
    const std::string sig64 = QByteArray(64, 'x').toBase64().toStdString();
    const Json good{{"b", stelvane::toStd(id)}, {"f", stelvane::toStd(id)}, {"t", 5}, {"s", sig64}};
    ASSERT_TRUE(Vouch::fromJson(good));
    EXPECT_TRUE(Vouch::fromJson(good)->yes);
    // Each row spoils one field of a good record, so a failure points to one check. In base64, 64
    // and 65 bytes both take 88 characters, so the size has to be judged on the decoded bytes and
    // not on the length of the text.
    struct Case {
        const char *what;
        const char *key;
        Json value;
    } cases[] = {
        {"signature of 63 bytes", "s", QByteArray(63, 'x').toBase64().toStdString()},
        {"signature of 65 bytes", "s", QByteArray(65, 'x').toBase64().toStdString()},
        {"signature of 101 characters", "s", std::string(101, 'A')},
        {"id in upper case", "b", std::string(32, 'A')},
        {"time of 0", "t", 0},
        {"time as text", "t", "5"},
    };
    for (const Case &c : cases) {
        Json m = good;
        m[c.key] = c.value;
        EXPECT_FALSE(Vouch::fromJson(m)) << c.what;
    }
    // Adding "x" turns the record into a taking back: it still parses, but yes becomes false.
    Json back = good;
    back["x"] = 1;
    EXPECT_FALSE(Vouch::fromJson(back)->yes);
    // A record without "f" names no subject. It is refused unless the caller supplies the subject
    // as the second argument.
    Json carried = good;
    carried.erase("f");
    EXPECT_FALSE(Vouch::fromJson(carried));
    EXPECT_EQ(Vouch::fromJson(carried, id)->subject, id);
}

TEST(VouchStoreTest, NewStatementsAreAlwaysLaterAndCheck) {
    stelvane::FakeClock clock{kVouchStart};
    TestAccount me, pal;
    VouchStore s;
    const Vouch first = waitFor(s.store.make(pal.id(), pal.key(), me.id(), true, signerOf(me)));
    EXPECT_EQ(first.t, kVouchStart);
    EXPECT_TRUE(first.checks(me.key(), pal.key()));
    // The voucher's key comes first and the subject's second, so giving the subject's key in both
    // places must fail.
    EXPECT_FALSE(first.checks(pal.key(), pal.key()));
    const Vouch second = waitFor(s.store.make(pal.id(), pal.key(), me.id(), false, signerOf(me)));
    // The clock has not moved since the first statement, so the second is dated one millisecond
    // later. This keeps the order of a vouch and its taking back clear even within one
    // millisecond.
    EXPECT_EQ(second.t, kVouchStart + 1);
    // A taking back leaves no running vouch.
    EXPECT_FALSE(s.store.givenFor(pal.id(), pal.key(), me.key()));
    clock.advance(10);
    const Vouch third = waitFor(s.store.make(pal.id(), pal.key(), me.id(), true, signerOf(me)));
    // Now the clock is ahead of the last statement, start + 10 against start + 1, so the clock's
    // own time is used.
    EXPECT_EQ(third.t, kVouchStart + 10);
    EXPECT_TRUE(s.store.givenFor(pal.id(), pal.key(), me.key()));

    // Stored, and read back for the same owner.
    VouchStore again;
    again.prefs = s.prefs;
    again.store.load(me.id(), me.key());
    ASSERT_TRUE(again.store.given().find(pal.id()));
    EXPECT_EQ(again.store.given().find(pal.id())->t, kVouchStart + 10);
    // A year later it is pruned away.
    clock.advance(31'536'000'000LL);
    // The third vouch is dated start + 10 and the clock now stands at exactly that plus a year,
    // the first millisecond at which it is no longer good.
    VouchStore later;
    later.prefs = s.prefs;
    later.store.load(me.id());
    EXPECT_TRUE(later.store.given().empty());
}

TEST(VouchStoreTest, OwnListIsTheNewestSixtyFour) {
    stelvane::FakeClock clock{kVouchStart};
    TestAccount me;
    VouchStore s;
    s.store.load(me.id(), me.key());
    // Each pass vouches for a new account one millisecond after the last, so the times run from
    // start + 0 to start + 69. The newest 64 are 69 down to 6, and the six oldest, 0 to 5, are
    // left out.
    for (int i = 0; i < 70; ++i) {
        TestAccount p;
        waitFor(s.store.make(p.id(), p.key(), me.id(), true, signerOf(me)));
        clock.advance(1);
    }
    const auto own = s.store.own();
    ASSERT_EQ(own.size(), 64u);
    EXPECT_EQ(own.front()["t"], kVouchStart + 69);
    EXPECT_EQ(own.back()["t"], kVouchStart + 6);
}

TEST(VouchStoreTest, CarriesHeldVouchesUnlessHiddenAndRecordsDrops) {
    stelvane::FakeClock clock{kVouchStart};
    TestAccount me, pal, other;
    VouchStore s;
    s.store.load(me.id(), me.key());
    Vouch v;
    v.voucher = pal.id();
    v.subject = me.id();
    v.t = kVouchStart;
    // The signed bytes cover both ids, the subject's key, the yes or no, and the time. Changing
    // any of them calls for a new signature, as the taking back further down shows.
    v.sig = NetCrypto::sign(pal.keys, Vouch::signedBytes(pal.id(), me.id(), me.key(), true, v.t));
    s.store.hold(v);
    EXPECT_EQ(s.store.carry().size(), 1u);
    // Noting who received the vouch is what lets forget() record a drop for that person later. The
    // check on the own id shows that someone it was not carried to gets none.
    s.store.carriedTo(other.id());
    EXPECT_TRUE(s.store.setHidden(true));
    EXPECT_TRUE(s.store.carry().empty());
    // The return value tells whether the setting changed, so hiding a second time gives false.
    EXPECT_FALSE(s.store.setHidden(true));
    s.store.setHidden(false);

    s.store.forget(pal.id());
    EXPECT_TRUE(s.store.held().empty());
    EXPECT_EQ(s.store.droppedFor(other.id()).size(), 1u);
    EXPECT_TRUE(s.store.droppedFor(me.id()).empty());

    // A taking back is carried only while its carry-until time runs.
    Vouch back = v;
    back.yes = false;
    back.t = kVouchStart + 5;
    back.sig = NetCrypto::sign(pal.keys, Vouch::signedBytes(pal.id(), me.id(), me.key(), false, back.t));
    s.store.hold(back);
    EXPECT_TRUE(s.store.carry().empty());
    s.store.carryUntil(pal.id(), kVouchStart + 1000);
    EXPECT_EQ(s.store.carry().size(), 1u);
    // The carry-until time is exclusive: at start + 1000 exactly, the taking back is no longer
    // carried.
    clock.advance(1000);
    EXPECT_TRUE(s.store.carry().empty());
    // Forgetting someone whose held statement is a taking back records no drop.
    TestAccount third;
    Vouch thirdBack = back;
    thirdBack.voucher = third.id();
    // The copy has a new voucher id, which is part of the signed bytes, so it is signed again with
    // the third account's keys.
    thirdBack.sig = NetCrypto::sign(third.keys, Vouch::signedBytes(third.id(), me.id(), me.key(), false, back.t));
    s.store.hold(thirdBack);
    s.store.forget(third.id());
    EXPECT_FALSE(s.store.dropped().find(third.id()));
}

// Three sides that are all friends with each other, under a clock declared first so that it is set
// before they are built. Each port is told of all three accounts before the first request goes out
// by name.
class VouchesAmongFriends : public ::testing::Test {
protected:
    stelvane::FakeClock clock{kVouchStart};
    Side maya{QStringLiteral("maya")};
    Side noor{QStringLiteral("noor")};
    Side ira{QStringLiteral("ira")};

    void SetUp() override {
        for (Side *s : {&maya, &noor, &ira})
            for (Side *t : {&maya, &noor, &ira})
                s->port->know(t->me());
        befriend(maya, noor);
        befriend(noor, ira);
        befriend(maya, ira);
    }
    // Each side has to hear the other before the next step: b accepts a record that exists only
    // once a's request has arrived, and a learns of the acceptance from the delivery back.
    void befriend(Side &a, Side &b) {
        waitFor(a.list->add(b.me().name, std::nullopt));
        deliver(a, b);
        waitFor(b.list->accept(*b.list->byId(a.me().id())));
        deliver(b, a);
    }
};

TEST_F(VouchesAmongFriends, AVouchIsCarriedAndCountsOnlyForTheVouchersFriends) {
    waitFor(maya.list->vouch(*maya.list->byId(noor.me().id()), true));
    ASSERT_TRUE(maya.list->vouchRunsOut(*maya.list->byId(noor.me().id())));
    EXPECT_EQ(maya.list->vouchRunsOut(*maya.list->byId(noor.me().id()))->toMSecsSinceEpoch(),
              kVouchStart + 31'536'000'000LL);
    deliver(maya, noor);
    ASSERT_EQ(noor.list->vouches().held().size(), 1u);
    // Passing no record asks for the user's own vouchers; passing a friend's record asks who
    // vouches for that friend.
    EXPECT_EQ(noor.list->vouchersOf(std::nullopt).size(), 1);

    // Noor carries it to Ira; Ira is Maya's friend too, so it counts there.
    waitFor(noor.list->carryNow());
    deliver(noor, ira);
    const QList<Buddy> vouchers = ira.list->vouchersOf(*ira.list->byId(noor.me().id()));
    ASSERT_EQ(vouchers.size(), 1);
    EXPECT_EQ(vouchers[0].id, maya.me().id());

    // Nothing changed: the next pass sends nothing.
    noor.port->sent.clear();
    waitFor(noor.list->carryNow());
    EXPECT_TRUE(noor.port->sent.empty());

    // Once Ira and Maya are no longer friends, Maya's vouch does not count for Ira.
    waitFor(ira.list->remove(*ira.list->byId(maya.me().id())));
    EXPECT_TRUE(ira.list->vouchersOf(*ira.list->byId(noor.me().id())).isEmpty());
}

TEST_F(VouchesAmongFriends, VouchingNeedsAFriendAndTheOwnIdentity) {
    try {
        waitFor(maya.list->vouch(recordOf(TestAccount{}, "invited"), true));
        // Reaching this line means that no error was thrown, which would otherwise let the test
        // pass without checking the sentence.
        ADD_FAILURE() << "vouched for a stranger";
    } catch (const MeError &e) {
        EXPECT_EQ(e.sentence(), "You can vouch only for a friend.");
    }
    maya.list->setOwn(std::nullopt);
    try {
        waitFor(maya.list->vouch(*maya.list->byId(noor.me().id()), true));
        ADD_FAILURE() << "vouched without an identity";
    } catch (const MeError &e) {
        EXPECT_EQ(e.sentence(), "Vouching is done on the device your friends are on.");
    }
}

TEST_F(VouchesAmongFriends, AForgedVouchIsDropped) {
    // Ira signs a vouch that claims to be Maya's.
    Vouch forged;
    forged.voucher = maya.me().id();
    forged.subject = noor.me().id();
    forged.t = kVouchStart;
    forged.sig = NetCrypto::sign(ira.me().keys, Vouch::signedBytes(forged.voucher, forged.subject, noor.me().key(),
                                                                     true, forged.t));
    Envelope e = Envelope::make(QStringLiteral("vouch"), EnvelopeInit{.body = forged.toJson()});
    // The same envelope is tried as coming from Maya and from Ira. Neither sender makes it good,
    // since the signature was not made with Maya's keys.
    EXPECT_FALSE(waitFor(noor.list->heard(receivedFrom(maya.me(), e))));
    EXPECT_FALSE(waitFor(noor.list->heard(receivedFrom(ira.me(), e))));
    EXPECT_TRUE(noor.list->vouches().held().empty());
}

TEST_F(VouchesAmongFriends, HidingTwiceWithinTheDelayMakesOneCarryPass) {
    waitFor(noor.list->hideVouches(true));
    EXPECT_TRUE(noor.list->carryPending());
    waitFor(noor.list->hideVouches(false));
    // What was sent before the delay ran out is cleared, so the count below belongs to the delayed
    // pass. At 180,000 ms, or three minutes, the pass is no longer pending.
    noor.port->sent.clear();
    clock.advance(180'000);
    EXPECT_FALSE(noor.list->carryPending());
    // One pass: one "vo" envelope to each of the two friends.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return noor.port->sent.size() >= 2; }, 5000));
    int vo = 0;
    // Other envelopes may be among those sent, so the matching ones are counted by adding the
    // comparison's 0 or 1.
    for (const Sent &x : noor.port->sent)
        vo += x.s() == QLatin1String("vo");
    EXPECT_EQ(vo, 2);
    noor.port->sent.clear();
    waitFor(noor.list->carryNow());
    EXPECT_TRUE(noor.port->sent.empty());
}

} // namespace
} // namespace quorvel


namespace quorvel {
namespace {

TEST_F(VouchesAmongFriends, TheMenuOffersOneOrTwoChoices) {
    // This copy is taken before any vouch and used throughout, so the changing choices come from
    // the list's state and not from the record.
    const Buddy noorRecord = *maya.list->byId(noor.me().id());
    auto first = vouch_choices::choicesFor(*maya.list, noorRecord);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].label, "Vouch for @noor");
    waitFor(maya.list->vouch(noorRecord, true));
    auto again = vouch_choices::choicesFor(*maya.list, noorRecord);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].label, "Vouch for @noor again");
    EXPECT_TRUE(again[0].detail.startsWith("Yours runs out "));
    EXPECT_EQ(again[1].label, "Take back your vouch for @noor");
    EXPECT_FALSE(again[1].yes);
    waitFor(maya.list->vouch(noorRecord, false));
    EXPECT_EQ(vouch_choices::choicesFor(*maya.list, noorRecord).size(), 1); // taken back: one choice
    EXPECT_TRUE(vouch_choices::choicesFor(*maya.list, recordOf(TestAccount{}, "asked")).isEmpty());
    EXPECT_EQ(vouch_choices::vouchDay(QDateTime(QDate(2026, 3, 5), QTime(12, 0))), "5 Mar 2026");
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The flag picks between wording about the user and wording about someone else. A name is the
// trimmed nickname, or the username without its "@" when the nickname is empty, and "and" stands
// before the last name without a comma.
TEST(VouchesWords, CountsAndNames) {
    EXPECT_EQ(vouches_ui::vouchedWords(3, true), "Vouched for by 3 of your friends");
    EXPECT_EQ(vouches_ui::vouchedWords(0, true), "No friends vouch for you yet");
    EXPECT_EQ(vouches_ui::vouchedWords(0, false), "None of your friends vouch for them yet");
    auto named = [](const char *nick, const char *user) {
        Buddy b;
        b.name = QString::fromUtf8(nick);
        b.username = QString::fromUtf8(user);
        return b;
    };
    const struct {
        QList<Buddy> friends;
        const char *names;
    } cases[] = {{{}, ""},
                 {{named("", "@ann")}, "ann"},
                 {{named("  Ann ", "ann"), named("", "bo")}, "Ann and bo"},
                 {{named("A", "a"), named("B", "b"), named("C", "c")}, "A, B and C"}};
    for (const auto &c : cases)
        EXPECT_EQ(vouches_ui::namesOf(c.friends), QString::fromUtf8(c.names));
}

TEST_F(VouchesAmongFriends, TheSectionCountsTheUsersVouchersAndItsSwitchHidesThem) {
    brisomar::testing::Themed ui;
    auto *section = ui.add(new VouchesSection(noor.list.get()));
    ui.show();
    // The row is looked up on each call, so the lambda can be polled while the section changes. A
    // missing row gives an empty string, which matches none of the expected titles.
    auto titleOf = [&] {
        auto *row = section->findChild<kit::SettingRow *>("vouches-mine");
        return row ? row->row().title + " | " + row->row().subtitle : QString();
    };
    EXPECT_EQ(titleOf(), "No friends vouch for you yet | ");
    waitFor(maya.list->vouch(*maya.list->byId(noor.me().id()), true));
    waitFor(ira.list->vouch(*ira.list->byId(noor.me().id()), true));
    deliver(maya, noor);
    deliver(ira, noor);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return titleOf().startsWith("Vouched"); }, 5000));
    // The expected names are built from the same list the section was given, so the check does not
    // depend on the order of the two vouchers.
    const QString names = vouches_ui::namesOf(noor.list->vouchersOf(std::nullopt));
    EXPECT_EQ(titleOf(), "Vouched for by 2 of your friends | " + names);
    EXPECT_TRUE(names.contains(" and "));
    ui.column->addStretch(1);
    ui.window.resize(460, 480);
    stelvane::view::saveScreenshot(&ui.window, QStringLiteral("vouches-section-light"));
    // The switch is on while the vouches show; off hides them.
    auto *show = section->findChild<brisomar::BrisomarSwitch *>("vouches-show");
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->value());
    show->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return noor.list->vouches().hidden(); }, 5000));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // The switch is looked up anew on each poll and must be visible and off, so the wait ends
        // on what the section shows after the store has changed.
        auto *again = section->findChild<brisomar::BrisomarSwitch *>("vouches-show");
        return again && again->isVisible() && !again->value();
    }, 5000));
}

} // namespace
} // namespace quorvel
