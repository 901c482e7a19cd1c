/*
 * Reads, writes and counts poll votes. A vote travels as a two-item array, the chosen option
 * numbers and then the time it was cast. Checking against the poll waits until counting: tallyPoll
 * first keeps the newest vote of each person, then passes its choices through PollVote::valid.
 */
#include "quorvel_messaging/spaces/polls.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;

std::optional<PollVote> PollVote::fromJson(const Json &value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_array())
        return std::nullopt;
    const auto at = stelvane::jsonInteger(value[1]);
    if (!at)
        return std::nullopt;
    PollVote v;
    v.at = *at;
    // An entry that is not an integer or does not fit an int is dropped by itself; the rest of the
    // vote stands.
    for (const Json &c : value[0])
        if (const auto i = stelvane::jsonInteger(c); i && *i >= INT_MIN && *i <= INT_MAX)
            v.choices.push_back(int(*i));
    return v;
}

Json PollVote::toJson() const { return Json::array({Json(choices), at}); }

std::vector<int> PollVote::valid(const PollSpec &poll, const std::vector<int> &choices) {
    std::vector<int> taken;
    for (int c : choices) {
        // With three options, {2, 5, 0, 2} gives {0, 2}, or {2} when the poll takes a single
        // choice.
        if (c < 0 || c >= int(poll.options.size()) || std::find(taken.begin(), taken.end(), c) != taken.end())
            continue;
        taken.push_back(c);
        if (!poll.multi)
            break;
    }
    std::sort(taken.begin(), taken.end());
    return taken;
}

PollTally tallyPoll(const PollSpec &poll, const PollVotes &votes, const QString &me,
                    const std::function<QString(const QString &)> &personOf) {
    std::vector<std::pair<QString, PollVote>> groups; // person key -> newest vote, first met first
    for (const auto &[person, vote] : votes) {
        const QString key = personOf ? personOf(person) : person;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == key; });
        if (it == groups.end())
            groups.emplace_back(key, vote);
        else if (vote.at > it->second.at)
            it->second = vote;
    }
    PollTally t;
    t.counts.assign(poll.options.size(), 0);
    const QString myKey = personOf ? personOf(me) : me;
    for (const auto &[key, vote] : groups) {
        const std::vector<int> chosen = PollVote::valid(poll, vote.choices);
        // An empty newest vote has already replaced any older one, so it withdraws the person from
        // the count.
        if (chosen.empty())
            continue;
        for (int c : chosen)
            ++t.counts[size_t(c)];
        ++t.voters;
        if (key == myKey)
            t.mine = chosen;
    }
    return t;
}

} // namespace quorvel
