/*
 * Checks poll cards from their plain words up to votes travelling between two rooms. The first
 * test calls the word and choice helpers directly. The others set up an owner and a member on one
 * relay, let the owner send a poll and press answers on the member's card. Each then waits until
 * the owner's side shows the change, because a vote reaches the other room only after a trip over
 * the relay. The tally in the owner's room is also read directly, to check counts behind the
 * words.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "stelvane_base/testing/marked_words.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::toStd;

TEST(SpacePollCardWords, VotersPercentAndChoices) {
    EXPECT_EQ(pollVotersLine(0), "No votes yet");
    EXPECT_EQ(pollVotersLine(1), "1 vote");
    EXPECT_EQ(pollVotersLine(2), "2 votes");
    // Shares are rounded to the nearest whole percent with halves going up: 0.125 is 12.5 and
    // gives 13. A share above 1 is held at 100.
    EXPECT_EQ(pollPercent(2.0 / 3), 67);
    EXPECT_EQ(pollPercent(0.125), 13);
    EXPECT_EQ(pollPercent(1.5), 100);
    struct Case {
        std::vector<int> mine;
        int pressed;
        bool multi;
        std::vector<int> after;
    };
    // With single choice a press replaces the old answer, or empties the list if it was the same
    // one. With multi, a press adds or removes just that answer: {0, 2} with 0 pressed leaves {2}.
    // The expected lists are in ascending order.
    const Case cases[] = {
        {{}, 1, false, {1}}, {{1}, 1, false, {}}, {{0}, 1, false, {1}},
        {{0}, 2, true, {0, 2}}, {{0, 2}, 0, true, {2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pollChoicesAfter(c.mine, c.pressed, c.multi), c.after) << c.pressed << " " << c.multi;
}

class SpacePollCardRoom : public spaces_testing::SpaceRoomRelay {
protected:
    // Both clients connect before they enter, and the owner's public key is written into the space
    // before either gets it, so both rooms know the same owner.
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = VoiceChannel::make(QStringLiteral("General"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
    }
    RoomClient owner{QStringLiteral("Owner")};
    RoomClient member{QStringLiteral("Member")};
    VoiceChannel space;
};

// Follows one vote from the member's card to the owner's and back out again.
TEST_F(SpacePollCardRoom, AVoteShowsOnBothAndASecondPressTakesItBack) {
    ASSERT_TRUE(owner.room->sendPoll(QStringLiteral("Tea or coffee?"), *PollSpec::of({"Tea", "Coffee"}, false)));
    const HangoutMessage poll = owner.room->messages().back();
    // The member's card is built from the member's own copy of the message, so that copy must have
    // arrived first.
    ASSERT_TRUE(roomUntil([&] { return member.message(poll.id); }));
    brisomar::testing::Themed ui;
    auto *theirs = ui.add(new PollCard(member.room.get(), *member.message(poll.id)));
    auto *mine = ui.add(new PollCard(owner.room.get(), poll));
    ui.show();
    // Looks the label up on every call and gives an empty string if it is missing, so the waits
    // below can poll it without holding a pointer to a label that may be replaced.
    auto foot = [&](PollCard *card) {
        auto *l = card->findChild<QLabel *>("poll-" + poll.id + "-voters");
        return l ? l->text() : QString();
    };
    EXPECT_EQ(foot(theirs), "No votes yet");
    auto *head = theirs->findChild<QLabel *>("poll-" + poll.id + "-head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->text(), "Poll · choose one");
    auto *tea = theirs->findChild<PollAnswer *>("poll-" + poll.id + "-option-0");
    ASSERT_TRUE(tea);
    tea->click();
    ASSERT_TRUE(roomUntil([&] { return foot(mine) == "1 vote"; }));
    EXPECT_EQ(foot(theirs), "1 vote");
    auto *owners = mine->findChild<PollAnswer *>("poll-" + poll.id + "-option-0");
    ASSERT_TRUE(owners);
    // The accessible name carries the answer and its count, so the result can also be read without
    // seeing the card.
    EXPECT_EQ(owners->accessibleName(), "Tea, 1 vote");
    EXPECT_EQ(owner.room->tally(poll).counts, (std::vector<int>{1, 0}));
    // Pressed again, the only answer is taken back.
    theirs->findChild<PollAnswer *>("poll-" + poll.id + "-option-0")->click();
    // An empty choice must travel as well: the owner's count goes back to none instead of keeping
    // the last vote heard.
    ASSERT_TRUE(roomUntil([&] { return foot(mine) == "No votes yet"; }));
}

// The card's words are the table's, a number or an answer put in after the
// look-up.
TEST_F(SpacePollCardRoom, ItsWordsAreTheTables) {
    // While this lives, words from the table come back inside ⟦ and ⟧. The marks enclosing "1
    // vote" as a whole show that the number went into a looked-up sentence, and was not glued to a
    // looked-up word.
    stelvane::testing::MarkedWords marked;
    ASSERT_TRUE(owner.room->sendPoll(QStringLiteral("Tea or coffee?"), *PollSpec::of({"Tea", "Coffee"}, true)));
    const HangoutMessage poll = owner.room->messages().back();
    ASSERT_TRUE(roomUntil([&] { return member.message(poll.id); }));
    brisomar::testing::Themed ui;
    auto *theirs = ui.add(new PollCard(member.room.get(), *member.message(poll.id)));
    auto *mine = ui.add(new PollCard(owner.room.get(), poll));
    ui.show();
    auto text = [&](PollCard *card, const QString &name) {
        auto *l = card->findChild<QLabel *>("poll-" + poll.id + name);
        return l ? l->text() : QString();
    };
    EXPECT_EQ(text(theirs, "-head"), u"\u27E6Poll · choose any\u27E7");
    EXPECT_EQ(text(theirs, "-voters"), u"\u27E6No votes yet\u27E7");
    theirs->findChild<PollAnswer *>("poll-" + poll.id + "-option-0")->click();
    ASSERT_TRUE(roomUntil([&] { return text(mine, "-voters") == u"\u27E61 vote\u27E7"; }));
    EXPECT_EQ(mine->findChild<PollAnswer *>("poll-" + poll.id + "-option-0")->accessibleName(), u"\u27E6Tea, 1 vote\u27E7");
    EXPECT_EQ(mine->findChild<PollAnswer *>("poll-" + poll.id + "-option-1")->accessibleName(), u"\u27E6Coffee, 0 votes\u27E7");
    // The member's new list replaces the earlier {0}. The member now holds two answers and the
    // owner one, yet the line says 2 votes: it counts voters, not the three choices.
    member.room->vote(*member.message(poll.id), {0, 1});
    owner.room->vote(poll, {1});
    ASSERT_TRUE(roomUntil([&] { return text(mine, "-voters") == u"\u27E62 votes\u27E7"; }));
}

// A username is only what a peer tells: two people telling the same one
// stay two voters.
TEST_F(SpacePollCardRoom, ATaleOfOneUsernameJoinsNoVotes) {
    ASSERT_TRUE(owner.room->sendPoll(QStringLiteral("Tea or coffee?"), *PollSpec::of({"Tea", "Coffee"}, false)));
    const HangoutMessage poll = owner.room->messages().back();
    const QString pat = QString(32, QLatin1Char('e')), sam = QString(32, QLatin1Char('f'));
    // Two different ids announce the same name and username, which is all a reader could tell them
    // apart by.
    for (const QString &who : {pat, sam})
        owner.hear(who, Json{{"t", "hi"}, {"n", "Olive"}, {"u", "olive"}});
    // Waiting for the second of the two is enough, as they are heard in order.
    ASSERT_TRUE(roomUntil([&] { return owner.room->person(sam) != nullptr; }));
    ASSERT_EQ(owner.room->usernameOf(pat), owner.room->usernameOf(sam));
    owner.hear(pat, Json{{"t", "vote"}, {"p", toStd(poll.id)}, {"c", {0}}, {"at", 10}});
    owner.hear(sam, Json{{"t", "vote"}, {"p", toStd(poll.id)}, {"c", {1}}, {"at", 20}});
    const PollTally t = owner.room->tally(poll);
    // Votes are kept by sender id. Were they joined by username, the later vote at 20 would
    // replace the one at 10 and leave a single voter with counts {0, 1}.
    EXPECT_EQ(t.voters, 2);
    EXPECT_EQ(t.counts, (std::vector<int>{1, 1}));
}

} // namespace
} // namespace quorvel::hangout_screen
