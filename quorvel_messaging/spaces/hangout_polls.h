#pragma once

// The votes on the room's polls.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutPolls {
public:
    explicit HangoutPolls(HangoutRoom &room) : _room(room) {}
    HangoutPolls(const HangoutPolls &) = delete;
    HangoutPolls &operator=(const HangoutPolls &) = delete;

    bool sendPoll(const QString &question, const PollSpec &poll);
    bool vote(const HangoutMessage &message, const std::vector<int> &choices);
    PollTally tally(const HangoutMessage &message) const;
    size_t pollsHeld() const { return _votes.size(); }

    // Within the room.
    // Polls.
    bool _takeVote(const QString &poll, const QString &person, const PollVote &vote);
    void _heardVote(const QString &from, const stelvane::Json &m);
    void _heardVotes(const QString &from, const stelvane::Json &value);
    void _keepVotes();
    void _loadVotes();
    std::vector<QString> _votesKept() const;
    stelvane::Json _votesOf(const std::vector<HangoutMessage> &messages) const;
    QString _personOf(const QString &person) const;

    // State, read by the room's other parts.
    std::vector<std::pair<QString, PollVotes>> _votes; // poll id -> votes, in order of the first vote

private:
    HangoutRoom &_room;
};

} // namespace quorvel
