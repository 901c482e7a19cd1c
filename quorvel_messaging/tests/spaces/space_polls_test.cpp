/*
 * Checks poll votes from the counting rules up to rooms that exchange them. The first test calls
 * the vote reader and the tally directly with made-up votes. The room tests then send a poll
 * between clients over the relay, change and withdraw votes, and feed in messages by hand to see
 * whose votes a room accepts. The last one floods a room with votes for unknown polls and checks
 * that both its memory and its store stay bounded.
 */
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/polls.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;

PollSpec pollOf(int options, bool multi) {
    QStringList o;
    for (int i = 0; i < options; ++i)
        o << QStringLiteral("o%1").arg(i);
    // Dereferenced unchecked, so callers must ask for a number of options that PollSpec::of
    // accepts.
    return *PollSpec::of(o, multi);
}

TEST(SpacePollVotes, ValidChoicesAndTheCount) {
    // With a single choice the first one given wins, not the lowest: {2, 0} gives {2}.
    EXPECT_EQ(PollVote::valid(pollOf(3, false), {2, 0}), (std::vector<int>{2}));
    // With several choices allowed the result is sorted and free of duplicates: 9 is out of range
    // for four options, the second 3 goes, and {1, 3} is left.
    EXPECT_EQ(PollVote::valid(pollOf(4, true), {3, 1, 3, 9}), (std::vector<int>{1, 3}));
    EXPECT_TRUE(PollVote::valid(pollOf(3, false), {7}).empty());

    const PollSpec poll = pollOf(3, true);
    const PollVotes votes{{"old-id", {{0}, 10}}, {"new-id", {{1, 2}, 20}}, {"pat", {{7}, 5}}, {"me", {{2}, 1}}};
    auto personOf = [](const QString &p) { return p.endsWith(u"-id") ? QStringLiteral("u:ann") : p; };
    const PollTally t = tallyPoll(poll, votes, "me", personOf);
    EXPECT_EQ(t.counts, (std::vector<int>{0, 1, 2})); // Ann once, with her newer vote; option 7 counts nothing
    // old-id and new-id are both Ann, so her vote at 20 replaces the one at 10. With "me" that
    // makes two voters; pat's only choice is out of range, so pat is not one.
    EXPECT_EQ(t.voters, 2);
    EXPECT_EQ(t.mine, std::vector<int>{2});
    // A vote with no choices is how a vote is withdrawn, and it makes no voter.
    EXPECT_EQ(tallyPoll(poll, {{"me", {{}, 2}}}, "me", {}).voters, 0);

    EXPECT_FALSE(PollVote::fromJson(Json::array({1, 2})));
    // Entries that are not numbers are skipped and the rest of the vote is kept, but a vote whose
    // first element is not a list is refused whole.
    EXPECT_EQ(PollVote::fromJson(Json::array({Json::array({1, "x", 2}), 5}))->choices, (std::vector<int>{1, 2}));
}

class SpacePollRoom : public spaces_testing::SpaceRoomRelay {};

TEST_F(SpacePollRoom, APollAndItsVotesReachTheOtherClient) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("P"), SpaceKind(SpaceKind::Text), {});
    ann.enter(space);
    bob.enter(space);
    // Built directly, not through PollSpec::of, so sendPoll itself has to refuse the single
    // option.
    EXPECT_FALSE(ann.room->sendPoll(QStringLiteral("one option?"), PollSpec{{"only"}, false}));
    ASSERT_TRUE(ann.room->sendPoll(QString(301, 'q'), pollOf(3, false)));
    const HangoutMessage poll = ann.room->messages().back();
    EXPECT_EQ(poll.text.size(), 300);
    ASSERT_TRUE(roomUntil([&] { return bob.message(poll.id); }));
    ASSERT_TRUE(bob.message(poll.id)->poll);

    ASSERT_TRUE(bob.room->vote(*bob.message(poll.id), {2, 0}));
    // Bob's own vote counts in his room at once, with no wait for the relay.
    EXPECT_EQ(bob.room->tally(*bob.message(poll.id)).mine, std::vector<int>{2});
    ASSERT_TRUE(roomUntil([&] { return ann.room->tally(poll).voters == 1; }));
    EXPECT_EQ(ann.room->tally(poll).counts, (std::vector<int>{0, 0, 1}));
    ASSERT_TRUE(bob.room->vote(*bob.message(poll.id), {})); // withdrawn
    ASSERT_TRUE(roomUntil([&] { return ann.room->tally(poll).voters == 0; }));

    // a "votes" answer carrying someone else's vote gives only the sender's
    const QString pat = QString(32, QLatin1Char('e'));
    // Laid out as poll id, then voter id, then the choices and the time of the vote.
    Json v = Json::object();
    v[stelvane::toStd(poll.id)][stelvane::toStd(pat)] = Json::array({Json::array({0}), 100});
    v[stelvane::toStd(poll.id)][stelvane::toStd(bob.id())] = Json::array({Json::array({1}), 100});
    ann.hear(pat, Json{{"t", "votes"}, {"to", stelvane::toStd(ann.id())}, {"v", v}});
    EXPECT_EQ(ann.room->tally(poll).counts, (std::vector<int>{1, 0, 0}));

    // a late joiner counts Bob's newest vote, and not Pat's, which only
    // Pat could pass on
    ASSERT_TRUE(bob.room->vote(*bob.message(poll.id), {1}));
    // Option 0 is Pat's vote and option 1 is Bob's new one.
    ASSERT_TRUE(roomUntil([&] { return ann.room->tally(poll).counts == std::vector<int>{1, 1, 0}; }));
    RoomClient cy(QStringLiteral("Cy"));
    cy.connect(url);
    cy.enter(space);
    ASSERT_TRUE(roomUntil([&] { return cy.message(poll.id) && cy.room->tally(*cy.message(poll.id)).voters == 1; }));
    EXPECT_EQ(cy.room->tally(*cy.message(poll.id)).counts, (std::vector<int>{0, 1, 0}));

    // barred by the circle's rules, Bob cannot vote: the others would drop it
    const QString bobId = bob.id();
    // Set in Bob's room only. The refused vote leaves his earlier choice of option 1 standing.
    bob.room->hooks.mayPost = [bobId](const QString &person) { return person != bobId; };
    EXPECT_FALSE(bob.room->vote(*bob.message(poll.id), {0}));
    EXPECT_EQ(bob.room->tally(*bob.message(poll.id)).mine, std::vector<int>{1});
}

TEST_F(SpacePollRoom, VotesForPollsThatNameNothingStayBounded) {
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    ann.enter(VoiceChannel::make(QStringLiteral("P"), SpaceKind(SpaceKind::Text), {}));
    const QString pat = QString(32, QLatin1Char('e'));
    for (int i = 0; i < 1000; ++i)
        ann.hear(pat, Json{{"t", "vote"}, {"p", stelvane::toStd(QStringLiteral("fake%1").arg(i))}, {"c", {0}}, {"at", 1}});
    // Votes for polls the room has never seen are held, but for 200 polls at most. Of the 1000 fed
    // in, the newest, fake999, is among those kept.
    EXPECT_EQ(ann.room->pollsHeld(), 200u);
    const auto stored = stelvane::parseJson(ann.store->votesOf(ann.room->roomId()).value_or("").toUtf8());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 200u);
    EXPECT_TRUE(stored->contains("fake999"));
}

} // namespace
} // namespace quorvel
