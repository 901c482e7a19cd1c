/*
 * Drives a Friends port against FakeFriendsLink, which stands in for stored contacts, message
 * rows, prefs and the wire, and checks what the port sends, files, stores and reports. A test sets
 * fields on the link, calls the port, then reads the link back; a change to the link's list
 * reaches the port on start, on refresh or through statesChanged. Outgoing texts wait in the
 * outbox until an acknowledgement, a failure or a timeout settles them, while incoming envelopes
 * enter through heard. Time comes from a fake clock, so pauses of minutes or days pass at once.
 * Row changes may land after the call that caused them, hence the many pumpUntil waits.
 */
#include "fake_friends_link.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

using friends_testing::FakeFriendsLink;
using friends_testing::stateOf;

// Ids are 32 characters long, one letter repeated, so that a mix-up between two peers shows at a
// glance in a failure message.
const QString kAnaId(32, QLatin1Char('a'));
const QString kBoId(32, QLatin1Char('b'));

// Starts with two friends whose encryption is on: Ana, known by username, and Bo, known by phone
// number. Tests reshape the link afterwards and call refresh to make the port see it.
class FriendsPortTest : public ::testing::Test {
protected:
    // The clock is never handed to the port, yet moving it drives the port's resends. Declared
    // first, it is built before the port and destroyed after it.
    stelvane::FakeClock clock{1'700'000'000'000LL};
    std::shared_ptr<FakeFriendsLink> link = std::make_shared<FakeFriendsLink>();
    Friends port{link};

    void SetUp() override {
        // The list must be filled before start, which reads it; tests look friends up straight
        // away without a refresh.
        link->list = {stateOf("@ana", kAnaId, "yes"), stateOf("+1 (555) 010-2000", kBoId, "yes")};
        waitFor(port.start());
    }
};

TEST(FriendsPortWords, DigitsRefusalsAndPauses) {
    EXPECT_EQ(Friends::digits("  @Ana.B "), "@ana.b");
    // Punctuation and the leading country code 1 go, leaving ten digits. A short number such as
    // 12345 stays whole, and a name with no digits is only lowercased.
    EXPECT_EQ(Friends::digits("+1 (555) 010-2000"), "5550102000");
    EXPECT_EQ(Friends::digits("12345"), "12345");
    EXPECT_EQ(Friends::digits("Mum"), "mum");
    // The pause doubles from 20 s and is capped at 300 s: the fifth would be 320 s, so it becomes
    // 300 s and stays there. The count n starts at 1, hence pauses[n - 1].
    const qint64 pauses[] = {20'000, 40'000, 80'000, 160'000, 300'000, 300'000};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Friends::resendAfter(n), pauses[n - 1]) << n;
    // The first note names no refusal by the other side and is passed over; the second is returned
    // without its "hub: " prefix.
    EXPECT_EQ(Friends::refusalIn({"no route reaches them now", "hub: their relay would not take it"}),
              "their relay would not take it");
    // A relay that could not be reached is a connection failure, not a refusal, so there is no
    // value even though the note has the same prefix.
    EXPECT_FALSE(Friends::refusalIn({"hub: The relay server could not be reached"}));
    Delivery d;
    d.id = "e1";
    d.notes = QStringList{"a", "b"};
    EXPECT_EQ(deliveryText(d), "Delivery(e1 not sent: a; b)");
    // Setting via alone turns the text from "not sent" to sent. The notes "a" and "b" are still
    // there but no longer shown.
    d.via = "hub";
    d.handed = Handed::held;
    EXPECT_EQ(deliveryText(d), "Delivery(e1 via hub, held)");
}

// Several contacts can share one agreement id, and whoIs must pick one whatever the list order.
// Encryption that is on outranks friendship: "@zed", merely asked, beats "@abe", a friend whose
// state is pending. Among those that are on, a friend beats one only asked.
TEST(FriendsPortWords, OneContactStandsBehindEachAgreement) {
    const QString shared(32, QLatin1Char('c'));
    auto on = stateOf("@zed", shared, "asked");
    auto off = stateOf("@abe", shared, "yes", "pending");
    EXPECT_EQ(Friends::whoIs({off, on}, {}).value(shared), "@zed");
    auto friendOn = stateOf("@yan", shared, "yes");
    EXPECT_EQ(Friends::whoIs({on, friendOn}, {}).value(shared), "@yan");
    // With state and friendship equal, the address that sorts first wins in both ties here: "@abe"
    // before "@zed", then "5550102000" before "@abe", since '5' sorts below '@'.
    auto twin = stateOf("@abe", shared, "asked");
    EXPECT_EQ(Friends::whoIs({on, twin}, {}).value(shared), "@abe");
    auto phone = stateOf("5550102000", shared, "asked");
    EXPECT_EQ(Friends::whoIs({twin, phone}, {}).value(shared), "5550102000");
}

TEST_F(FriendsPortTest, LookupsFollowTheEncryptionState) {
    EXPECT_TRUE(port.isFriend("@ANA"));
    EXPECT_EQ(port.idOf("@ana"), kAnaId);
    // Ana's friend word stays "yes" here; only the encryption state changes. That alone must hide
    // her id, her friendship and her other ids, or a text could go to an agreement not yet in
    // force.
    link->list[0].state = "pending";
    link->list[0].others = QStringList{QString(32, QLatin1Char('d'))};
    waitFor(port.refresh());
    EXPECT_FALSE(port.idOf("@ana"));
    EXPECT_FALSE(port.isFriend("@ana"));
    EXPECT_FALSE(port.addressOf(QString(32, QLatin1Char('d'))));
    // With the state back on, an id listed under others leads to the same address as the main id.
    link->list[0].state = "on";
    waitFor(port.refresh());
    EXPECT_EQ(port.addressOf(QString(32, QLatin1Char('d'))), "@ana");
}

TEST_F(FriendsPortTest, ATextAcknowledgedAtOnceNeverWaits) {
    link->ackAtOnce = true;
    EXPECT_TRUE(waitFor(port.sendText("@ana", "hi")));
    EXPECT_EQ(link->rows.value(1), "delivered");
    EXPECT_TRUE(port.outbox().isEmpty());
    // An unknown address is turned down before a row is stored, so the row count stays at the one
    // from the first text.
    EXPECT_FALSE(waitFor(port.sendText("@nobody", "hi")));
    EXPECT_EQ(link->rows.size(), 1);
}

// The sender the chats, the payment cards and the files hold sends through
// the port, and gives false once the port is gone.
TEST(FriendTextSender, SendsThroughThePortAndRefusesOnceItIsGone) {
    stelvane::FakeClock clock{1'700'000'000'000LL};
    auto link = std::make_shared<FakeFriendsLink>();
    link->list = {stateOf("@ana", kAnaId, "yes")};
    link->ackAtOnce = true;
    // Held by pointer so that the test can destroy the port while the sender still exists.
    auto port = std::make_unique<Friends>(link);
    waitFor(port->start());
    // The sender gets a bare pointer, so it has to notice by itself that the port was destroyed;
    // calling it later must not touch the dead object.
    const auto send = friendTextSender(port.get());
    EXPECT_TRUE(waitFor(send("@ana", "hi")));
    EXPECT_EQ(link->rows.value(1), "delivered");
    port.reset();
    EXPECT_FALSE(waitFor(send("@ana", "again")));
    EXPECT_EQ(link->rows.size(), 1);
}

// A friend by username accepted while the app runs is texted at once, with
// no restart: the port reads the states again when the store says so.
TEST_F(FriendsPortTest, AFriendAcceptedWhileRunningIsTextedWithoutARestart) {
    const QString cyId(32, QLatin1Char('7'));
    EXPECT_FALSE(waitFor(port.sendText("@cy", "hi")));
    link->list.append(stateOf("@cy", cyId, "yes"));
    // Start must have set this callback. The assertion ends the test here rather than calling an
    // empty one.
    ASSERT_TRUE(link->statesChanged);
    link->statesChanged();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return port.isFriend("@cy"); }, 5000));
    EXPECT_TRUE(waitFor(port.sendText("@cy", "hi")));
    ASSERT_FALSE(link->sent.isEmpty());
    EXPECT_EQ(link->sent.back().first.id, cyId);
    // Once stopped, a change is left for the next start.
    port.stop();
    // The list is now empty, so a port that still listened would forget Cy. Friendship staying
    // true shows that the stopped port keeps the states it last read.
    link->list.clear();
    link->statesChanged();
    EXPECT_TRUE(port.isFriend("@cy"));
}

TEST_F(FriendsPortTest, AHeldTextIsKeptAndWakesAPhoneOnceInTenMinutes) {
    // Phone numbers are the port's own only where it runs over the phone's channel.
    link->native = true;
    waitFor(port.refresh());
    // A held text still counts as sent, so sendText gives true, but it stays in the outbox until
    // acknowledged.
    link->holds = true;
    EXPECT_TRUE(waitFor(port.sendText("+1 (555) 010-2000", "one")));
    EXPECT_TRUE(waitFor(port.sendText("+1 (555) 010-2000", "two")));
    EXPECT_TRUE(waitFor(port.sendText("@ana", "three")));
    // Three held texts make one wake: the second to Bo falls inside the ten minutes, as the clock
    // stands still, and Ana has no phone number to wake.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->sentOf("wake") == 1; }, 5000));
    EXPECT_EQ(link->sentOf("wake"), 1);
    EXPECT_EQ(link->rows.value(1), "sent");
    EXPECT_EQ(port.outbox().size(), 3);
    // The outbox keeps sending order, so entry 0 is "one", which went to Bo; his id is therefore
    // the one that may settle it. The entry leaves at once, while the row and the stored outbox
    // follow later.
    port.acked(port.outbox()[0].id, kBoId);
    EXPECT_EQ(port.outbox().size(), 2);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->rows.value(1) == "delivered"; }, 5000));
    EXPECT_TRUE(stelvane::parseJson(link->prefs.value("friends_out").toUtf8())->size() == 2);
}

// Another friend holding the id of a text to Ana cannot settle it.
TEST_F(FriendsPortTest, OnlyThePeerATextWentToMarksItDelivered) {
    ASSERT_TRUE(waitFor(port.sendText("@ana", "for ana")));
    const QString id = port.outbox()[0].id;
    port.acked(id, kBoId);
    port.acked(id, link->own); // nor the own account
    // The condition is never true, so this just runs the event loop for 50 ms, giving a wrongly
    // accepted acknowledgement time to change the row.
    stelvane::testing::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(link->rows.value(1), "sent");
    ASSERT_EQ(port.outbox().size(), 1);
    const int before = link->sentOf("text");
    // Exactly the first pause. A resend now proves that the two foreign acknowledgements did not
    // stop the schedule.
    clock.advance(20'000);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return link->sentOf("text") > before; }, 5000)); // resends go on
    port.acked(id, kAnaId);
    EXPECT_TRUE(port.outbox().isEmpty());
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return link->rows.value(1) == "delivered"; }, 5000));
}

TEST_F(FriendsPortTest, ResendsSpreadOutAndGiveUpAfterThreeDays) {
    ASSERT_TRUE(waitFor(port.sendText("@ana", "hi")));
    // The fake clock has not moved since the send, so this is also the time the text was sent.
    const qint64 first = clock.nowMs();
    QList<qint64> at;
    // Six resends need 900 s of pauses, or 90 steps of 10 s. The limit of 200 leaves room for
    // resends noticed up to a step late, yet still ends the loop if they stop coming.
    for (int step = 0; step < 200 && at.size() < 6; ++step) {
        const int before = link->sentOf("text");
        clock.advance(10'000);
        stelvane::testing::pumpUntil([&] { return link->sentOf("text") > before; }, 20);
        if (link->sentOf("text") > before)
            at.append(clock.nowMs() - first);
    }
    ASSERT_EQ(at.size(), 6);
    const qint64 gaps[] = {20'000, 40'000, 80'000, 160'000, 300'000, 300'000};
    qint64 last = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(at[i] - last, gaps[i]) << i;
        // Time moves in 10 s steps, so a resend may be seen up to 10'000 ms after it was due, but
        // never before.
        EXPECT_LT(at[i] - last, gaps[i] + 10'001) << i;
        last = at[i];
    }
    // A resend carries the first send's id and time.
    EXPECT_EQ(link->sent.last().second.id(), link->sent.first().second.id());
    EXPECT_EQ(link->sent.last().second.at(), link->sent.first().second.at());

    // One millisecond past 72 hours from the first send. The next resend pass then drops the text
    // and marks its row failed instead of sending again.
    clock.setWallMs(first + 72LL * 3'600'000 + 1);
    waitFor(port.resend(true));
    EXPECT_TRUE(port.outbox().isEmpty());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->rows.value(1) == "failed"; }, 5000));
}

TEST_F(FriendsPortTest, WhileTheRelayHoldsFramesResendsAreAnHourApart) {
    link->heldPeers.insert(kAnaId);
    ASSERT_TRUE(waitFor(port.sendText("@ana", "hi")));
    clock.advance(20'000);
    waitFor(port.resend(false));
    EXPECT_EQ(link->sentOf("text"), 2);
    // Without the hold, the pause after this first resend would be 40 s. Since the relay already
    // keeps the frames for Ana, repeating them that often would only pile up copies.
    EXPECT_EQ(port.outbox()[0].next, clock.nowMs() + 3'600'000);
}

TEST_F(FriendsPortTest, ATextForAnAgreementTheFriendLeftFails) {
    ASSERT_TRUE(waitFor(port.sendText("@ana", "hi")));
    // Ana now has a new agreement under the same address. The waiting text belongs to the old id,
    // so it fails rather than being sent on to the new one.
    link->list[0].id = QString(32, QLatin1Char('e'));
    waitFor(port.refresh());
    EXPECT_TRUE(port.outbox().isEmpty());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->rows.value(1) == "failed"; }, 5000));
}

TEST_F(FriendsPortTest, RefusedSendsDropTheRowAndSayWhy) {
    link->refuse = true;
    link->refusal = QStringList{"hub: their relay would not take it"};
    EXPECT_FALSE(waitFor(port.sendText("@ana", "hi")));
    EXPECT_EQ(port.lastRefusal(), "their relay would not take it");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return link->rows.isEmpty(); }, 5000));
}

// A delivery reads as where it went and how, or why it did not go; a friend
// text that did not go is logged with all its reasons.
TEST_F(FriendsPortTest, ADeliveryReadsAsWhereItWentOrWhyNot) {
    struct Case {
        std::optional<QString> via;
        Handed handed;
        bool acked;
        QStringList notes;
        const char *text;
    };
    // The first case has handed set to passed and still reads as not sent, because the missing via
    // decides.
    const Case cases[] = {
        {std::nullopt, Handed::passed, false, {"hub: no way", "lan: not linked"}, "Delivery(e1 not sent: hub: no way; lan: not linked)"},
        {QStringLiteral("hub"), Handed::passed, true, {}, "Delivery(e1 via hub, acked)"},
        {QStringLiteral("hub"), Handed::held, false, {}, "Delivery(e1 via hub, held)"},
        {QStringLiteral("lan"), Handed::passed, false, {}, "Delivery(e1 via lan)"},
    };
    for (const Case &c : cases) {
        Delivery d;
        d.id = QStringLiteral("e1");
        d.via = c.via;
        d.handed = c.handed;
        d.acked = c.acked;
        d.notes = c.notes;
        EXPECT_EQ(d.toString(), QString::fromUtf8(c.text));
    }
    // Capturing has to begin before the send, or the line would be missed. The log keeps every
    // note with its prefix, unlike lastRefusal, which gives one reason without it.
    stelvane::LogCapture log;
    link->refuse = true;
    link->refusal = QStringList{"hub: their relay would not take it", "lan: not linked"};
    EXPECT_FALSE(waitFor(port.sendText("@ana", "hi")));
    EXPECT_TRUE(log.contains(u" not sent: hub: their relay would not take it; lan: not linked)")) << log.lines().join('\n').toStdString();
}

// Bigger than the relay's 61440-byte packet before sealing: refused for its
// size, not as a lost connection, with nothing stored or sent.
TEST_F(FriendsPortTest, ATextBiggerThanTheRelayTakesIsRefusedForItsSize) {
    // The letters alone fill the 61440 bytes, so the envelope around them takes the text over the
    // limit.
    EXPECT_FALSE(waitFor(port.sendText("@ana", QString(61440, QLatin1Char('x')))));
    EXPECT_EQ(port.lastRefusal(), "too long to go through the relay. Send it in shorter parts");
    EXPECT_EQ(link->sentOf("text"), 0);
    EXPECT_TRUE(link->rows.isEmpty());
}

TEST_F(FriendsPortTest, AnAskThatDidNotGoOutIsAskedAgain) {
    // Cy has already asked, so add answers "yes" and the friendship stands at once, with no
    // further step from Cy.
    link->list.append(stateOf("@cy", QString(32, QLatin1Char('f')), "invited"));
    waitFor(port.refresh());
    waitFor(port.add("@cy"));
    EXPECT_EQ(port.of("@cy")->friendState, "yes");
    EXPECT_EQ(link->sent.last().second.bodyText("do"), "yes");

    // Without encryption: "want" first; the ask goes once encryption is on.
    waitFor(port.add("@dee"));
    EXPECT_EQ(link->friendSets.last(), std::make_pair(QString("@dee"), QString("want")));
    for (E2eState &s : link->list)
        if (s.address == "@dee") {
            s.state = "on";
            s.id = QString(32, QLatin1Char('9'));
        }
    // A lost ask must leave the state at "want", because that is what makes the next refresh try
    // again. Moving to "asked" early would leave the user waiting for an answer to something never
    // sent.
    link->refuse = true; // the ask is lost
    waitFor(port.refresh());
    EXPECT_EQ(port.of("@dee")->friendState, "want");
    link->refuse = false;
    waitFor(port.refresh());
    EXPECT_EQ(port.of("@dee")->friendState, "asked");
    EXPECT_EQ(link->sent.last().second.bodyText("do"), "ask");
    EXPECT_FALSE(port.offers(*port.of("@dee")));
}

// Ids of texts sent from here count as seen too, not just those heard.
TEST_F(FriendsPortTest, TheThousandAndFirstSeenIdPushesOutTheOldest) {
    link->ackAtOnce = true;
    for (int i = 0; i < 1001; ++i)
        waitFor(port.sendText("@:notes", QString::number(i)));
    EXPECT_EQ(port.seenIds().size(), 1000);
    // A thousand ids joined by commas hold 999 commas, so the stored list is capped like the one
    // in memory.
    EXPECT_EQ(link->prefs.value("friends_in").count(QLatin1Char(',')), 999);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Builds a friend step as if it had arrived from the given agreement id. The sealed flag can be
// turned off to test that unsealed ones are refused.
Received friendWord(const QString &from, const char *word, bool sealed = true) {
    Received r;
    r.peer.id = from;
    r.sealed = sealed;
    EnvelopeInit init;
    init.body = stelvane::Json{{"do", word}};
    r.envelope = Envelope::make(QStringLiteral("friend"), std::move(init));
    return r;
}

Received friendText(const QString &from, const char *text, bool sealed = true) {
    Received r;
    r.peer.id = from;
    r.sealed = sealed;
    EnvelopeInit init;
    init.body = stelvane::Json{{"t", text}};
    r.envelope = Envelope::make(QStringLiteral("text"), std::move(init));
    return r;
}

TEST_F(FriendsPortTest, TextsAreFiledOnceAndOnlyFromFriends) {
    const QString cyId(32, QLatin1Char('7'));
    link->list.append(stateOf("@cy", cyId, "asked"));
    waitFor(port.refresh());
    struct Case {
        const char *what;
        Received r;
    };
    // Each case breaks one condition and meets the others, so a failure names the check that was
    // lost.
    const Case dropped[] = {
        {"unsealed", friendText(kAnaId, "hi", false)},
        {"no agreement", friendText(QString(32, QLatin1Char('8')), "hi")},
        {"not a friend yet", friendText(cyId, "hi")},
        {"empty", friendText(kAnaId, "")},
    };
    for (const Case &c : dropped)
        EXPECT_FALSE(waitFor(port.heard(c.r))) << c.what;
    EXPECT_TRUE(link->filedIn.isEmpty());

    const Received hello = friendText(kAnaId, "hello there");
    EXPECT_TRUE(waitFor(port.heard(hello)));
    // The second hearing also gives true, since the text is already here, but the id is known and
    // nothing is filed again.
    EXPECT_TRUE(waitFor(port.heard(hello))); // a resend
    ASSERT_EQ(link->filedIn.size(), 1);
    EXPECT_EQ(link->filedIn[0], std::make_tuple(QStringLiteral("@ana"), QStringLiteral("hello there"), hello.envelope.id()));
    EXPECT_TRUE(port.seenIds().contains(hello.envelope.id()));
    EXPECT_TRUE(link->prefs.value("friends_in").contains(hello.envelope.id()));
}

// Takes a whole body rather than a flag, so that a test can also send an "on" that is not a
// boolean.
Received friendTyping(const QString &from, stelvane::Json body, bool sealed = true) {
    Received r;
    r.peer.id = from;
    r.sealed = sealed;
    EnvelopeInit init;
    init.body = std::move(body);
    init.ack = false;
    r.envelope = Envelope::make(QStringLiteral("typing"), std::move(init));
    return r;
}

// A typing sign is told under the friend's address, only from the friend's
// own agreement, sealed; "on" that is no flag counts as off.
TEST_F(FriendsPortTest, TypingSignsOnlyFromTheBoundFriend) {
    const QString cyId(32, QLatin1Char('7'));
    link->list.append(stateOf("@cy", cyId, "asked"));
    waitFor(port.refresh());
    QList<std::pair<QString, bool>> told;
    QObject::connect(&port, &Friends::typing, &port,
                     [&](const QString &address, bool on, qint64) { told.append({address, on}); });
    EXPECT_FALSE(waitFor(port.heard(friendTyping(kAnaId, {{"on", true}}, false)))) << "unsealed";
    EXPECT_FALSE(waitFor(port.heard(friendTyping(QString(32, QLatin1Char('8')), {{"on", true}})))) << "no agreement";
    EXPECT_FALSE(waitFor(port.heard(friendTyping(cyId, {{"on", true}})))) << "not a friend yet";
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(waitFor(port.heard(friendTyping(kAnaId, {{"on", true}}))));
    // The string "yes" is no flag: the sign is accepted and told, but as off.
    EXPECT_TRUE(waitFor(port.heard(friendTyping(kAnaId, {{"on", "yes"}}))));
    const QList<std::pair<QString, bool>> expected{{QStringLiteral("@ana"), true}, {QStringLiteral("@ana"), false}};
    EXPECT_EQ(told, expected);
}

TEST_F(FriendsPortTest, FriendStepsFromTheOtherSide) {
    const QString cyId(32, QLatin1Char('7'));
    link->list.append(stateOf("@cy", cyId, ""));
    waitFor(port.refresh());
    EXPECT_FALSE(waitFor(port.heard(friendWord(cyId, "ask", false))));
    EXPECT_FALSE(waitFor(port.heard(friendWord(QString(32, QLatin1Char('8')), "ask"))));
    // Without this refusal, anyone with an agreement could become a friend by sending "yes"
    // unasked. The same word is accepted below, once add has moved the state to "asked".
    EXPECT_FALSE(waitFor(port.heard(friendWord(cyId, "yes")))); // never asked
    EXPECT_TRUE(waitFor(port.heard(friendWord(cyId, "ask"))));
    EXPECT_EQ(port.of("@cy")->friendState, "invited");
    // An "end" withdraws the invitation, taking the state back to empty, from which a new request
    // can start.
    EXPECT_TRUE(waitFor(port.heard(friendWord(cyId, "end"))));
    EXPECT_EQ(port.of("@cy")->friendState, "");

    waitFor(port.add("@cy"));
    EXPECT_EQ(port.of("@cy")->friendState, "asked");
    EXPECT_TRUE(waitFor(port.heard(friendWord(cyId, "yes"))));
    EXPECT_TRUE(port.isFriend("@cy"));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(FriendsPortStart, AStepThatComesBeforeTheStartWaitsForIt) {
    stelvane::FakeClock clock{1'700'000'000'000LL};
    auto link = std::make_shared<FakeFriendsLink>();
    const QString cyId(32, QLatin1Char('7'));
    link->list = {stateOf("@cy", cyId, "")};
    Friends port{link};
    // The call runs until it has to wait for the start. Waiting for its result before start would
    // get nowhere, so the task is kept and awaited afterwards.
    auto early = port.heard(friendWord(cyId, "ask"));
    waitFor(port.start());
    EXPECT_TRUE(waitFor(std::move(early)));
    EXPECT_EQ(port.of("@cy")->friendState, "invited");
}

// While the port has not started, at most 400 envelopes wait for it; the
// 401st pushes out the oldest, and the rest are taken in the order they came.
TEST(FriendsPortStart, TheFourHundredAndFirstEarlyEnvelopePushesOutTheOldest) {
    stelvane::FakeClock clock{1'700'000'000'000LL};
    auto link = std::make_shared<FakeFriendsLink>();
    link->list = {stateOf("@ana", kAnaId, "yes")};
    Friends port{link};
    std::vector<QCoro::Task<bool>> early;
    for (int i = 1; i <= 401; ++i)
        early.push_back(port.heard(friendText(kAnaId, QByteArray::number(i).constData())));
    // The oldest is let go at once, not held until the start.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return early.front().isReady(); }, 5000));
    // Only the pushed-out envelope is finished; the second, now the oldest, still waits.
    EXPECT_FALSE(early[1].isReady());
    waitFor(port.start());
    EXPECT_FALSE(waitFor(std::move(early.front())));
    // Index i holds text i + 1, so early[1] is "2" and early[400] is "401": 400 texts filed, with
    // "1" missing.
    for (size_t i = 1; i < early.size(); ++i)
        EXPECT_TRUE(waitFor(std::move(early[i]))) << i + 1;
    ASSERT_EQ(link->filedIn.size(), 400);
    EXPECT_EQ(std::get<1>(link->filedIn.front()), "2");
    EXPECT_EQ(std::get<1>(link->filedIn.back()), "401");
    // Once started, nothing waits and nothing is pushed out.
    EXPECT_TRUE(waitFor(port.heard(friendText(kAnaId, "later"))));
    EXPECT_EQ(std::get<1>(link->filedIn.back()), "later");
}

} // namespace
} // namespace quorvel
