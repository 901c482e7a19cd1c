// The friend port and the user's own devices: copies of sent texts, read
// marks, catch-up asks with their spacing and resends, and what the port
// takes from, and answers to, the other devices.

#include "fake_friends_link.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using friends_testing::FakeFriendsLink;
using friends_testing::stateOf;
using stelvane::Json;
using stelvane::testing::waitFor;

const QString kOwnAnaId(32, QLatin1Char('a'));
constexpr qint64 kOwnStart = 1'700'000'000'000LL;
constexpr qint64 kDayMs = 86'400'000LL;

// Text that does not parse gives a null Json, so a comparison with an object fails as an ordinary
// expectation.
Json ownPref(const FakeFriendsLink &link, const char *key) {
    const auto parsed = stelvane::parseJson(link.prefs.value(QLatin1String(key)).toUtf8());
    return parsed ? *parsed : Json();
}

// Sets only the fields these tests turn on: who sent it, the envelope and the seal. The peer's key
// and the way it came stay at their defaults.
Received ownReceived(const QString &from, const QString &kind, Json body, bool sealed = true) {
    Received r;
    r.peer.id = from;
    EnvelopeInit init;
    init.body = std::move(body);
    r.envelope = Envelope::make(kind, std::move(init));
    r.sealed = sealed;
    return r;
}

class FriendsOwnTest : public ::testing::Test {
protected:
    stelvane::FakeClock clock{kOwnStart};
    // Declared before port, so the port is destroyed first, while the link and the clock still
    // exist.
    std::shared_ptr<FakeFriendsLink> link = std::make_shared<FakeFriendsLink>();
    std::unique_ptr<Friends> port;

    void SetUp() override {
        // One friend is listed by handle and one by phone number, because only texts to the handle
        // are copied to the own devices.
        link->list = {stateOf("@ana", kOwnAnaId, "yes"), stateOf("+1 (555) 010-2000", QString(32, 'b'), "yes")};
    }
    // May be called more than once in a test: the new port reads whatever preferences the link
    // holds at that moment, which is how stored state and restarts are set up.
    void start() {
        port = std::make_unique<Friends>(link);
        waitFor(port->start());
    }
    // Counts from 0 and includes answers as well as asks, since both travel as "mine-since".
    Json since(int n) const { return link->mineOf("mine-since").at(n).body(); }
};

TEST_F(FriendsOwnTest, TextsByHandleAndNotesAreCopiedAndAnAckEndsTheCopy) {
    start();
    ASSERT_TRUE(waitFor(port->sendText("@ana", "lunch?")));
    ASSERT_TRUE(waitFor(port->sendText("+1 (555) 010-2000", "by phone")));
    ASSERT_TRUE(waitFor(port->sendText("@:notes", "buy tea")));

    const QList<Envelope> copies = link->mineOf("mine");
    ASSERT_EQ(copies.size(), 2); // none for the phone number
    const Envelope &text = link->sent.at(0).second;
    const Json &body = copies[0].body();
    // Compared as text, so the order of the keys matters too. The copy carries the id and time of
    // the text that went to the friend, not those of its own envelope.
    EXPECT_EQ(body.dump(), R"({"a":"@ana","t":"lunch?","i":")" + stelvane::toStd(text.id()) +
                               R"(","at":)" + std::to_string(text.at()) + R"(,"o":true})");
    EXPECT_EQ(copies[1].body().at("a"), "@:notes");
    EXPECT_EQ(link->mine.at(link->mine.size() - 1).second, "kept");

    // Passed on but not acknowledged: both wait, and are kept.
    ASSERT_EQ(port->copies().size(), 2);
    // The attempt made while sending counts as the first try, though no device has acknowledged
    // it.
    EXPECT_EQ(port->copies()[0].tries, 1);
    EXPECT_EQ(ownPref(*link, "copies_out").size(), 2u);
    EXPECT_TRUE(port->watching());

    port->acked(copies[0].id(), link->own);
    port->acked(copies[1].id(), link->own);
    EXPECT_TRUE(port->copies().isEmpty());
    // The stored list is emptied along with the one in memory; otherwise a restart would send
    // acknowledged copies again.
    EXPECT_EQ(link->prefs.value("copies_out"), "");
}

TEST_F(FriendsOwnTest, ACopyTooLongForOneEnvelopeIsDroppedUnsent) {
    start();
    // The copy's envelope without its text, to size the text to the limit.
    EnvelopeInit probe;
    // The placeholder id has 16 characters, as the other message ids in these tests do, so that
    // the measured size matches a real copy's.
    probe.body = Json{{"a", "@ana"}, {"t", ""}, {"i", std::string(16, '0')}, {"at", kOwnStart}, {"o", true}};
    const qsizetype bare = Envelope::make(QStringLiteral("mine"), probe).encode().size();

    // Each x adds one byte. If the bare envelope took 200 bytes, 59'192 characters would make
    // exactly 59'392, which still goes; one more character is over the limit. sendText() succeeds
    // both times, as only the copy is dropped.
    ASSERT_TRUE(waitFor(port->sendText("@ana", QString(59392 - bare, QLatin1Char('x')))));
    EXPECT_EQ(link->mineOf("mine").size(), 1);
    ASSERT_TRUE(waitFor(port->sendText("@ana", QString(59393 - bare, QLatin1Char('x')))));
    EXPECT_EQ(link->mineOf("mine").size(), 1);
    EXPECT_EQ(port->copies().size(), 1);
}

TEST_F(FriendsOwnTest, APassOfFailingCopiesStopsAfterTwoAndTheNextBeginsWithTheThird) {
    start();
    link->mineUp = false;
    for (const char *t : {"one", "two", "three"})
        ASSERT_TRUE(waitFor(port->sendText("@ana", t)));
    ASSERT_EQ(port->copies().size(), 3);
    // The link records failed attempts as well, so this shows which copies a pass tried and in
    // what order.
    auto textsTried = [&] {
        QStringList out;
        for (const Envelope &e : link->mineOf("mine"))
            out << e.bodyText("t");
        return out;
    };
    // Clears the attempts made by sendText() itself, so that only those of the pass below are
    // counted.
    link->mine.clear();
    waitFor(port->sendCopies());
    EXPECT_EQ(textsTried(), (QStringList{"one", "two"}));
    link->mine.clear();
    waitFor(port->sendCopies());
    // The pass picks up at "three", where the last one stopped, and wraps round to "one".
    // Beginning at the front each time would keep "three" from ever being tried while sends fail.
    EXPECT_EQ(textsTried(), (QStringList{"three", "one"}));

    // Held by the relay for the devices: the copies are done.
    link->mineUp = true;
    // Holding by the relay is enough to finish a copy; no acknowledgement follows here.
    link->mineHeld = true;
    waitFor(port->sendCopies());
    EXPECT_TRUE(port->copies().isEmpty());
}

TEST_F(FriendsOwnTest, ReadMarksGoTogetherAfterAPauseInChunksOf400) {
    start();
    port->noteRead("@ana", 5000);
    port->noteRead("@ana", 4000); // earlier: ignored
    port->noteRead("s:seed1", 7000);
    port->noteRead("room:x", 9000); // neither a handle nor a space
    port->noteRead("@bo", 0);
    // The marks are stored before anything is sent, so a stop during the pause does not lose them.
    // The zero time for "@bo" was not taken.
    EXPECT_EQ(ownPref(*link, "read_out"), (Json{{"@ana", 5000}, {"s:seed1", 7000}}));
    EXPECT_TRUE(link->mineOf("mine-read").isEmpty());
    // At 399 ms nothing has gone; at 400 ms both marks leave in one envelope.
    clock.advance(399);
    EXPECT_TRUE(link->mineOf("mine-read").isEmpty());
    clock.advance(1);
    ASSERT_EQ(link->mineOf("mine-read").size(), 1);
    EXPECT_EQ(link->mineOf("mine-read")[0].body(), (Json{{"r", {{"@ana", 5000}, {"s:seed1", 7000}}}}));
    EXPECT_EQ(link->mine.last().second, "kept");

    // Acknowledged: nothing is left to send.
    port->acked(link->mineOf("mine-read")[0].id(), link->own);
    EXPECT_TRUE(port->marksInFlight().isEmpty());
    EXPECT_EQ(link->prefs.value("read_out"), "");

    link->mine.clear();
    // A held envelope needs no acknowledgement, so the marks below are done as soon as their
    // chunks are sent.
    link->mineHeld = true;
    // Padding gives a thousand distinct handles, @p0000 to @p0999, which split into 400, 400 and
    // 200.
    for (int i = 0; i < 1000; ++i)
        port->noteRead(QStringLiteral("@p%1").arg(i, 4, 10, QLatin1Char('0')), 10'000 + i);
    clock.advance(400);
    const QList<Envelope> chunks = link->mineOf("mine-read");
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].body().at("r").size(), 400u);
    EXPECT_EQ(chunks[1].body().at("r").size(), 400u);
    EXPECT_EQ(chunks[2].body().at("r").size(), 200u);
    EXPECT_TRUE(port->marksOut().isEmpty());
}

TEST_F(FriendsOwnTest, UnansweredMarksAreRetriedWithGrowingPausesAndFailedOnesKept) {
    start();
    port->noteRead("@ana", 5000);
    clock.advance(400);
    ASSERT_EQ(link->mineOf("mine-read").size(), 1);
    // Covers 1'000 seconds. The five pauses add up to 600, and to less than 650 with the slack of
    // each tick, so over 300 seconds remain in which a sixth retry would show.
    for (int step = 0; step < 100; ++step)
        clock.advance(10'000);
    QList<qint64> at;
    for (int i = 0; i < link->mine.size(); ++i)
        if (link->mine[i].first.kind() == QLatin1String("mine-read"))
            at << link->mineAt[i];
    // The first send and five retries; then nothing is put in flight.
    ASSERT_EQ(at.size(), 6);
    // The pause doubles from 20 seconds up to 160, then stops at 300 where doubling would give
    // 320.
    const qint64 pauses[] = {20'000, 40'000, 80'000, 160'000, 300'000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(at[i + 1] - at[i], pauses[i]) << i;
        EXPECT_LT(at[i + 1] - at[i], pauses[i] + 10'000) << i; // taken at the watch's next tick
    }
    EXPECT_TRUE(port->marksInFlight().isEmpty());

    // A send that does not go out keeps the marks for the next read.
    link->mineUp = false;
    // Later than the 5000 already sent, or it would be ignored as an earlier mark.
    port->noteRead("@ana", 6000);
    clock.advance(400);
    EXPECT_EQ(port->marksOut().value("@ana"), 6000);
    EXPECT_EQ(ownPref(*link, "read_out"), (Json{{"@ana", 6000}}));
}

// The ask starts two minutes before the last message taken, but never more than thirty days back.
// For an hour ago that is 3'600'000 + 120'000 = 3'720'000 ms before now; forty days ago is cut to
// thirty. s0 carries the thirty-day limit in every case.
TEST_F(FriendsOwnTest, TheAskReachesBackToTheLastTakenMessageOrThirtyDays) {
    const struct {
        const char *what;
        QString last;
        qint64 since;
    } cases[] = {
        {"nothing taken yet", QString(), kOwnStart - 30 * kDayMs},
        {"not a number", QStringLiteral("soon"), kOwnStart - 30 * kDayMs},
        {"an hour ago", QString::number(kOwnStart - 3'600'000), kOwnStart - 3'600'000 - 120'000},
        {"forty days ago", QString::number(kOwnStart - 40 * kDayMs), kOwnStart - 30 * kDayMs},
    };
    for (const auto &c : cases) {
        // The preferences must be in place before start(), which reads them and sends the ask. A
        // new link also keeps each case's count at one.
        link = std::make_shared<FakeFriendsLink>();
        link->prefs.insert("since_last", c.last);
        start();
        ASSERT_EQ(link->mineOf("mine-since").size(), 1) << c.what;
        const Json body = since(0);
        EXPECT_EQ(body.at("s"), c.since) << c.what;
        EXPECT_EQ(body.at("s0"), kOwnStart - 30 * kDayMs) << c.what;
        EXPECT_EQ(body.at("d"), "d1") << c.what;
        EXPECT_EQ(body.at("v"), 2) << c.what;
        EXPECT_EQ(body.at("n").get<std::string>().size(), 16u) << c.what; // 12 bytes, URL-safe base64
        EXPECT_EQ(link->mine.last().second, "kept") << c.what;
    }
}

TEST_F(FriendsOwnTest, AsksAreSpacedTenMinutesUnlessForcedOrFromScratch) {
    link->mineHeld = true; // kept by the relay: no resends in between
    link->prefs.insert("since_last", QString::number(kOwnStart - 1000));
    link->prefs.insert("since_by", R"({"d2":1500,"d3":"x","d4":-1})");
    start();
    ASSERT_EQ(link->mineOf("mine-since").size(), 1);
    // Only d2 has a usable mark: the text for d3 and the negative number for d4 are left out.
    EXPECT_EQ(since(0).at("by"), (Json{{"d2", 1500}}));

    waitFor(port->askSince());
    EXPECT_EQ(link->mineOf("mine-since").size(), 1);
    // The clock has not moved since the first ask, so it is the force alone that gets this one
    // past the spacing.
    waitFor(port->askSince(true));
    EXPECT_EQ(link->mineOf("mine-since").size(), 2);

    // From scratch: the marks are cleared, and the ask says so.
    port->catchUpAgain();
    ASSERT_EQ(link->mineOf("mine-since").size(), 3);
    EXPECT_EQ(since(2).at("g"), 1);
    EXPECT_FALSE(since(2).contains("by"));
    // With since_last cleared, the ask falls back to the full thirty days instead of starting near
    // the message of a second ago.
    EXPECT_EQ(since(2).at("s"), kOwnStart - 30 * kDayMs);
    EXPECT_EQ(link->prefs.value("since_last"), "");
    EXPECT_EQ(link->prefs.value("since_reset"), QString::number(kOwnStart));
    EXPECT_EQ(link->prefs.value("since_again"), "");

    // Back after the link was down: asked as soon as the spacing allows.
    port->reconnected();
    EXPECT_EQ(link->mineOf("mine-since").size(), 3);
    // The spacing has to be exceeded, not just reached: after exactly 600'000 ms there are still
    // three asks, and one millisecond more brings the fourth.
    clock.advance(600'000);
    EXPECT_EQ(link->mineOf("mine-since").size(), 3);
    clock.advance(1);
    EXPECT_EQ(link->mineOf("mine-since").size(), 4);
}

TEST_F(FriendsOwnTest, AnAskTheRelayKeepsHoldsBackOthersOnThatRelayOnly) {
    link->mineHeld = true;
    start();
    ASSERT_EQ(port->askings().size(), 1);
    EXPECT_EQ(port->askings()[0].state, Friends::AskState::kept);
    // Past the ten-minute spacing, so what holds the next ask back is the one the relay keeps.
    clock.advance(601'000);
    waitFor(port->askSince());
    EXPECT_EQ(link->mineOf("mine-since").size(), 1);
    link->hub = QStringLiteral("wss://two.example.org/hub");
    waitFor(port->askSince());
    EXPECT_EQ(link->mineOf("mine-since").size(), 2);

    // Five forced asks on top of two make seven, one more than the six that are stored, so the
    // list now begins with the second.
    for (int i = 0; i < 5; ++i)
        waitFor(port->askSince(true));
    const Json kept = ownPref(*link, "since_asks");
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept[0].at("n"), since(1).at("n")); // the first ask was pushed out
    EXPECT_EQ(kept[5].at("st"), "kept");
    EXPECT_EQ(kept[5].at("r"), "wss://two.example.org/hub");
}

TEST_F(FriendsOwnTest, AnUnansweredAskIsResentThreeTimesAndAGotOneOnceMore) {
    start();
    ASSERT_EQ(port->askings().size(), 1);
    EXPECT_EQ(port->askings()[0].state, Friends::AskState::sent);
    // Runs for 600 seconds, while three pauses with their slack take under 170, so a fourth resend
    // would have time to appear.
    for (int step = 0; step < 60; ++step)
        clock.advance(10'000);
    QList<qint64> at;
    for (int i = 0; i < link->mine.size(); ++i)
        if (link->mine[i].first.kind() == QLatin1String("mine-since"))
            at << link->mineAt[i];
    ASSERT_EQ(at.size(), 4); // the first and three resends
    const qint64 pauses[] = {20'000, 40'000, 80'000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(at[i + 1] - at[i], pauses[i]) << i;
        EXPECT_LT(at[i + 1] - at[i], pauses[i] + 10'000) << i;
    }
    const QList<Envelope> sent = link->mineOf("mine-since");
    // A resend is the same envelope with its first id and time, which is why an acknowledgement of
    // sent[0] settles the ask below however often it went out.
    EXPECT_EQ(sent[3].id(), sent[0].id());
    EXPECT_EQ(sent[3].at(), sent[0].at());

    // A device acknowledged it: one forced ask 150 seconds on, no more.
    port->acked(sent[0].id(), link->own);
    EXPECT_EQ(port->askings()[0].state, Friends::AskState::got);
    EXPECT_TRUE(port->watching());
    // The follow-up ask is acknowledged as it goes out, so it needs no resends of its own and the
    // total stops at five.
    link->mineAcked = true;
    for (int step = 0; step < 60; ++step)
        clock.advance(10'000);
    EXPECT_EQ(link->mineOf("mine-since").size(), 5);
}

// The clock stands still between the two asks. The second goes out because the failed one is not
// recorded and so starts no ten-minute spacing.
TEST_F(FriendsOwnTest, AnAskThatDidNotGoOutDoesNotHoldBackTheNext) {
    link->mineUp = false;
    start();
    EXPECT_TRUE(port->askings().isEmpty());
    link->mineUp = true;
    waitFor(port->askSince());
    EXPECT_EQ(port->askings().size(), 1);
}

TEST_F(FriendsOwnTest, CopiesAndMarksComeOnlyFromTheOwnAccount) {
    start();
    const Json body{{"a", "@ana"}, {"t", "from my phone"}, {"i", "00aa11bb22cc33dd"}, {"at", kOwnStart - 5000}, {"o", true}};
    const Received copy = ownReceived(link->own, "mine", body);
    EXPECT_TRUE(waitFor(port->heard(copy)));
    EXPECT_TRUE(waitFor(port->heard(copy))); // the same copy by a second way
    Json theirs = body;
    // A new message id, since the old one would be dropped as a repeat. With "o" false the text is
    // filed as incoming instead of outgoing.
    theirs["i"] = "99aa11bb22cc33dd";
    theirs["o"] = false;
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine", theirs))));
    ASSERT_EQ(link->filedOut.size(), 1);
    EXPECT_EQ(link->filedOut[0], std::make_tuple(QStringLiteral("@ana"), QStringLiteral("from my phone"),
                                                 QStringLiteral("00aa11bb22cc33dd")));
    ASSERT_EQ(link->filedIn.size(), 1);
    EXPECT_EQ(std::get<1>(link->filedIn[0]), "from my phone");
    // Taking a copy moves the catch-up mark to the message's own time, not to the time it arrived.
    EXPECT_EQ(link->prefs.value("since_last"), QString::number(kOwnStart - 5000));

    // Forged: another account, or not sealed.
    Json forged = body;
    // An id not seen before, so the refusals below come from the sender or the missing seal and
    // not from the repeat check.
    forged["i"] = "77aa11bb22cc33dd";
    EXPECT_FALSE(waitFor(port->heard(ownReceived(kOwnAnaId, "mine", forged))));
    EXPECT_FALSE(waitFor(port->heard(ownReceived(link->own, "mine", forged, false))));
    EXPECT_FALSE(waitFor(port->heard(ownReceived(kOwnAnaId, "mine-read", Json{{"r", {{"@ana", 9}}}}))));
    EXPECT_EQ(link->filedOut.size(), 1);
    EXPECT_EQ(port->readThere("@ana"), 0);

    // A mark from another device is taken and not sent back.
    QSignalSpy marks(port.get(), &Friends::readElsewhere);
    // The negative time for "s:x" is left out, so one signal comes from two entries.
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-read", Json{{"r", {{"@ana", 9000}, {"s:x", -4}}}}))));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0][0].toString(), "@ana");
    EXPECT_EQ(port->readThere("@ana"), 9000);
    // The same time as the mark from the other device is not news to it, so nothing is queued.
    // Otherwise devices could pass one mark back and forth.
    port->noteRead("@ana", 9000);
    EXPECT_TRUE(port->marksOut().isEmpty());
}

TEST_F(FriendsOwnTest, AnAskOfAnotherDeviceIsAnsweredWithWhatItMissed) {
    start();
    ASSERT_TRUE(waitFor(port->sendText("@ana", "old")));
    clock.advance(60'000);
    ASSERT_TRUE(waitFor(port->sendText("@ana", "new")));
    for (const Friends::Copy &c : port->copies())
        if (c.body.at("t") == "new")
            port->acked(c.envelopeId, link->own); // "new" reached the devices once already
    ASSERT_EQ(port->copies().size(), 1);
    link->mine.clear();

    // Reaches back to one second before "old" was sent, so both texts fall within the ask and the
    // time cannot be what leaves "old" out.
    const Json ask{{"n", "nonceofd2aaaaaaa"}, {"d", "d2"}, {"s", kOwnStart - 1000}, {"v", 2},
                   {"s0", kOwnStart - 30 * kDayMs}};
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-since", ask))));
    // "old" still waits as a copy, so only "new" goes again, passed on.
    ASSERT_EQ(link->mineOf("mine").size(), 1);
    EXPECT_EQ(link->mineOf("mine")[0].bodyText("t"), "new");
    EXPECT_EQ(link->mineOf("mine")[0].body().at("p"), 1);
    EXPECT_EQ(link->mine[0].second, "");
    ASSERT_EQ(link->mineOf("mine-since").size(), 1);
    const Json answer = link->mineOf("mine-since")[0].body();
    EXPECT_EQ(answer.at("re"), "nonceofd2aaaaaaa");
    EXPECT_EQ(answer.at("d"), "d1");
    // The answer says up to when it holds: this device's present time, 60 seconds after the start.
    EXPECT_EQ(answer.at("u"), kOwnStart + 60'000);

    // The same ask again, or this device's own, is not answered.
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-since", ask))));
    Json own = ask;
    // A new nonce, as the one already answered would be ignored whatever device it named. Here the
    // device id alone must stop the answer.
    own["n"] = "nonceofd1aaaaaaa";
    own["d"] = "d1";
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-since", own))));
    EXPECT_EQ(link->mineOf("mine-since").size(), 1);

    // An answer to this device's ask moves its mark for that device.
    const QString nonce = port->askings().last().nonce;
    Json back{{"re", stelvane::toStd(nonce)}, {"d", "d2"}, {"u", kOwnStart + 1234}};
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-since", back))));
    EXPECT_EQ(ownPref(*link, "since_by"), (Json{{"d2", kOwnStart + 1234}}));
    EXPECT_EQ(port->askings().last().state, Friends::AskState::end);
    // The ask records when the answer was heard by the local clock, while since_by takes the time
    // the other device gave.
    EXPECT_EQ(port->askings().last().heardAt, kOwnStart + 60'000);
}

// The account's id for this device, not the network's, names it to the
// user's other devices: in its asks, in its answers, and to know its own.
TEST_F(FriendsOwnTest, TheAccountsIdForThisDeviceNamesItInAsksAndAnswers) {
    // Must be set before start(), because the first ask goes out during it and already carries the
    // id.
    link->accountDev = QStringLiteral("acctdevice");
    start();
    ASSERT_EQ(link->mineOf("mine-since").size(), 1);
    EXPECT_EQ(since(0).at("d"), "acctdevice");

    Json own{{"n", "nonceofmineaaaaa"}, {"d", "acctdevice"}, {"s", kOwnStart - 1000}, {"v", 2},
             {"s0", kOwnStart - 30 * kDayMs}};
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-since", own))));
    EXPECT_EQ(link->mineOf("mine-since").size(), 1);

    // Differs from the ignored ask in its nonce and device id only, so the answer shows that the
    // device id made the difference.
    Json other = own;
    other["n"] = "nonceofd2aaaaaaa";
    other["d"] = "d2";
    EXPECT_TRUE(waitFor(port->heard(ownReceived(link->own, "mine-since", other))));
    ASSERT_EQ(link->mineOf("mine-since").size(), 2);
    EXPECT_EQ(since(1).at("re"), "nonceofd2aaaaaaa");
    EXPECT_EQ(since(1).at("d"), "acctdevice");
}

TEST_F(FriendsOwnTest, WhatWaitedForTheOwnDevicesComesBackAfterARestart) {
    start();
    link->mineUp = false;
    // Succeeds although the own devices cannot be reached: the friend's text goes out, and only
    // the copy is left waiting.
    ASSERT_TRUE(waitFor(port->sendText("@ana", "kept for later")));
    port->noteRead("@ana", 5000);
    // Lets the pause end so that the marks are tried and fail. They must then still be stored, not
    // dropped as sent.
    clock.advance(400);
    port->stop();
    port.reset();

    link->mineUp = true;
    link->mine.clear();
    // The new port shares nothing with the old one but the link, so the copy and the mark sent now
    // can only have come from its stored preferences.
    start();
    ASSERT_EQ(link->mineOf("mine").size(), 1);
    EXPECT_EQ(link->mineOf("mine")[0].bodyText("t"), "kept for later");
    ASSERT_EQ(link->mineOf("mine-read").size(), 1);
    EXPECT_EQ(link->mineOf("mine-read")[0].body().at("r"), (Json{{"@ana", 5000}}));
}

} // namespace
} // namespace quorvel
