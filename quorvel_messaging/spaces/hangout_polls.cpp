/*
 * Keeps the votes on polls in memory, in the store and in step with the other members. A vote,
 * whether cast here, heard from a peer or loaded from the store, goes through _takeVote, which
 * holds one vote per person and poll and lets the newer time win. Callers save and signal a change
 * afterwards, except loading, which does neither. The poll itself is an ordinary message and
 * leaves through the posts part.
 */
#include "quorvel_messaging/spaces/hangout_polls.h"

#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

// Needs a question that is not blank, at least two options and the right to write outside threads.
// Passing these is not the end: _postMine still runs automod and the paid stamp, and its refusal
// is returned as false.
bool HangoutPolls::sendPoll(const QString &question, const PollSpec &poll) {
    QString text = question.trimmed();
    if (text.isEmpty() || poll.options.size() < 2 || !_room._moderation->mayWriteIn(std::nullopt))
        return false;
    // Cuts without telling the user; the limit counts UTF-16 units, so a character outside the
    // basic plane uses two of the 300.
    text.truncate(300);
    HangoutMessage m;
    m.id = HangoutMessage::newId();
    m.from = _room.me();
    m.name = _room._myName;
    m.text = text;
    m.at = stelvane::nowMs();
    m.poll = poll;
    m.blend = _room._myBlendTag();
    return _room._posts->_postMine(std::move(m));
}

// Voting again replaces the user's earlier choices. This needs the right to comment, not the right
// to write.
bool HangoutPolls::vote(const HangoutMessage &message, const std::vector<int> &choices) {
    if (!message.poll || !_room._moderation->mayComment())
        return false;
    PollVote v;
    v.choices = PollVote::valid(*message.poll, choices);
    // A second vote within one millisecond must still be the newer one.
    qint64 previous = 0;
    for (const auto &[poll, votes] : _votes)
        if (poll == message.id)
            for (const auto &[person, old] : votes)
                if (person == _room.me())
                    previous = old.at;
    // _takeVote refuses an equal or older time, so the stamp must pass the previous one even if
    // the clock stood still or went back. With an old vote at 5000 and a clock at 4990, the new
    // one gets 5001.
    v.at = std::max(stelvane::nowMs(), previous + 1);
    _takeVote(message.id, _room.me(), v);
    // Sends the same time that was stored here, so that peers order this vote against the earlier
    // ones just as this device does.
    _room._courier->_say(Json{{"t", "vote"}, {"p", stelvane::toStd(message.id)}, {"c", v.choices}, {"at", v.at}}, true);
    _keepVotes();
    Q_EMIT _room.changed();
    return true;
}

// A poll nobody has voted on is still tallied, with an empty set of votes. A message without a
// poll gives an empty tally.
PollTally HangoutPolls::tally(const HangoutMessage &message) const {
    if (!message.poll)
        return {};
    PollVotes votes;
    for (const auto &[poll, v] : _votes)
        if (poll == message.id)
            votes = v;
    return tallyPoll(*message.poll, votes, _room.me(), [this](const QString &p) { return _personOf(p); });
}

QString HangoutPolls::_personOf(const QString &person) const {
    // One person per id after its moves, as the room's hook joins them; a
    // username is only what a peer says, so it joins nobody.
    return HangoutRoom::sameAs ? HangoutRoom::sameAs(person) : person;
}

// Returns true when the vote was taken and false when one at least as new is already held. With a
// vote at 100 held, another at 100 changes nothing and one at 101 replaces it, so hearing the same
// vote twice does no harm.
bool HangoutPolls::_takeVote(const QString &poll, const QString &person, const PollVote &vote) {
    auto it = std::find_if(_votes.begin(), _votes.end(), [&](const auto &e) { return e.first == poll; });
    if (it == _votes.end()) {
        _votes.emplace_back(poll, PollVotes{});
        // Adding to the vector may move its elements and leave the old iterator invalid, so the
        // new entry is looked up from the end.
        it = _votes.end() - 1;
    }
    PollVotes &votes = it->second;
    auto mine = std::find_if(votes.begin(), votes.end(), [&](const auto &e) { return e.first == person; });
    if (mine != votes.end() && mine->second.at >= vote.at)
        return false;
    if (mine != votes.end())
        mine->second = vote;
    else
        votes.emplace_back(person, vote);
    // Held as the stored copy is: polls for ids that name nothing must not
    // grow without end.
    if (int(_votes.size()) > HangoutRoom::mostPolls) {
        const std::vector<QString> keep = _votesKept();
        const QSet<QString> kept(keep.begin(), keep.end());
        std::erase_if(_votes, [&](const auto &e) { return !kept.contains(e.first); });
    }
    return true;
}

std::vector<QString> HangoutPolls::_votesKept() const {
    QSet<QString> present;
    for (const HangoutMessage &m : _room._history->_messages)
        present.insert(m.id);
    std::vector<QString> order;
    for (const auto &[poll, v] : _votes)
        if (present.contains(poll))
            order.push_back(poll);
    for (const auto &[poll, v] : _votes)
        if (!present.contains(poll))
            order.push_back(poll);
    std::reverse(order.begin(), order.end());
    if (int(order.size()) > HangoutRoom::mostPolls)
        order.resize(HangoutRoom::mostPolls);
    return order;
}

void HangoutPolls::_heardVote(const QString &from, const Json &m) {
    const auto p = stelvane::jsonText(m, "p");
    auto c = m.find("c");
    auto at = m.find("at");
    // A vote missing its poll id, choices or whole-number time is dropped silently before anything
    // is stored.
    if (!p || c == m.end() || !c->is_array() || at == m.end() || !stelvane::jsonInteger(*at))
        return;
    if (!_room._moderation->_roster.can(from, Perm::comment))
        return;
    PollVote v;
    v.at = *stelvane::jsonInteger(*at);
    int seen = 0;
    for (const Json &e : *c) {
        // Counts entries read, not entries accepted: with twelve entries of which the first two
        // are texts, at most eight choices come through.
        if (seen++ >= 10)
            break;
        // The range is checked before the cast, since a larger number would turn into some other
        // int.
        if (const auto i = stelvane::jsonInteger(e); i && *i >= INT_MIN && *i <= INT_MAX)
            v.choices.push_back(int(*i));
    }
    if (_takeVote(*p, from, v)) {
        _keepVotes();
        Q_EMIT _room.changed();
    }
}

// Reads an object of poll ids, each holding an object of person to vote, the shape _votesOf
// builds. A sender can hand over votes for their own person only, so nobody can vote in another's
// name this way.
void HangoutPolls::_heardVotes(const QString &from, const Json &value) {
    if (!value.is_object())
        return;
    bool changed = false;
    int polls = 0;
    // The counter also moves on for entries that are skipped, which bounds the work a single
    // message can cause.
    for (auto e = value.begin(); e != value.end() && polls < HangoutRoom::mostPolls; ++e, ++polls) {
        if (!e.value().is_object())
            continue;
        for (auto p = e.value().begin(); p != e.value().end(); ++p) {
            const QString person = stelvane::toQString(p.key());
            const auto v = PollVote::fromJson(p.value());
            if (!v || !HangoutRoom::samePerson(person, from) || !_room._reactions->_mayComment(person) ||
                !_room._moderation->_mayPost(person))
                continue;
            if (_takeVote(stelvane::toQString(e.key()), person, *v))
                changed = true;
        }
    }
    // One save and one signal cover the whole batch, and a batch with nothing new causes neither.
    if (changed) {
        _keepVotes();
        Q_EMIT _room.changed();
    }
}

Json HangoutPolls::_votesOf(const std::vector<HangoutMessage> &messages) const {
    Json out = Json::object();
    for (const HangoutMessage &m : messages) {
        if (!m.poll)
            continue;
        for (const auto &[poll, votes] : _votes) {
            if (poll != m.id || votes.empty())
                continue;
            Json pj = Json::object();
            for (const auto &[person, v] : votes)
                pj[stelvane::toStd(person)] = v.toJson();
            out[stelvane::toStd(poll)] = std::move(pj);
        }
    }
    return out;
}

// Writes the whole set for the room anew each time, limited to the polls _votesKept picks, in the
// shape _loadVotes reads back.
void HangoutPolls::_keepVotes() {
    Json out = Json::object();
    for (const QString &poll : _votesKept()) {
        for (const auto &[id, votes] : _votes) {
            if (id != poll)
                continue;
            Json pj = Json::object();
            for (const auto &[person, v] : votes)
                pj[stelvane::toStd(person)] = v.toJson();
            out[stelvane::toStd(poll)] = std::move(pj);
        }
    }
    _room._store->keepVotes(_room.roomId(), QString::fromUtf8(stelvane::dumpJson(out)));
}

void HangoutPolls::_loadVotes() {
    const QString text = _room._store->votesOf(_room.roomId()).value_or(QString());
    // A room with nothing stored, or an empty text, is read as an empty object. Text that does not
    // parse leaves the votes in memory as they are.
    const auto json = stelvane::parseJson((text.isEmpty() ? QStringLiteral("{}") : text).toUtf8());
    if (!json || !json->is_object())
        return;
    for (auto e = json->begin(); e != json->end(); ++e) {
        if (!e.value().is_object())
            continue;
        for (auto p = e.value().begin(); p != e.value().end(); ++p)
            if (const auto v = PollVote::fromJson(p.value()))
                _takeVote(stelvane::toQString(e.key()), stelvane::toQString(p.key()), *v);
    }
}

} // namespace quorvel
