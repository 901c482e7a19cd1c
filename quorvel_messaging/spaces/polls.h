#pragma once

// Votes on space polls and their counting: one newest vote per person.

#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_base/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

struct PollVote {
    std::vector<int> choices;
    qint64 at = 0;

    static std::optional<PollVote> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    // The choices that name options, each once, sorted; only the first for
    // a single-choice poll.
    static std::vector<int> valid(const PollSpec &poll, const std::vector<int> &choices);
    bool operator==(const PollVote &) const = default;
};

struct PollTally {
    std::vector<int> counts;
    int voters = 0;
    std::vector<int> mine;
};

// Votes keyed by person id, in the order they were first recorded.
using PollVotes = std::vector<std::pair<QString, PollVote>>;

PollTally tallyPoll(const PollSpec &poll, const PollVotes &votes, const QString &me,
                    const std::function<QString(const QString &)> &personOf);

} // namespace quorvel
