/*
 * Keeps, for each message, person and emoji, the latest word on whether the reaction is on, with
 * its time. Single changes and whole JSON records both go through take, which lets the newer time
 * win, so records can arrive in any order or more than once. Reactions taken back stay as off
 * entries, because their time is what turns away an older "on". The message list runs from the
 * least to the most recently changed and is trimmed at the front.
 */
#include "quorvel_messaging/spaces/space_reactions.h"

#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <algorithm>
#include <map>

namespace quorvel {

using stelvane::Json;

namespace {
// The pointer leads into the vector, so it is valid only until an entry is added or removed.
template <typename V>
V *findIn(std::vector<std::pair<QString, V>> &list, const QString &key) {
    for (auto &e : list)
        if (e.first == key)
            return &e.second;
    return nullptr;
}
} // namespace

bool SpaceReactions::take(const QString &id, const QString &person, const QString &emoji, qint64 at, bool on) {
    if (id.isEmpty() || person.isEmpty() || !isEmojiRun(emoji, 12))
        return false;
    auto msg = std::find_if(_messages.begin(), _messages.end(), [&](const auto &e) { return e.first == id; });
    // The work is done on a copy, so the early returns below leave the stored record and its place
    // in the order as they were.
    People people = msg != _messages.end() ? msg->second : People{};
    Emojis *emojis = findIn(people, person);
    if (!emojis) {
        people.emplace_back(person, Emojis{});
        emojis = &people.back().second;
    }
    ReactionSay *say = findIn(*emojis, emoji);
    // Equal times lose too: with an entry at 100, another at 100 is ignored whatever it says, and
    // one at 101 is taken.
    if (say && say->at >= at)
        return false;
    // Off entries count toward this limit as well; an emoji already in the list can still be
    // switched on.
    if (!say && on && int(emojis->size()) >= mostEmojiEach)
        return false;
    // Tells whether the visible state changed, not whether something was stored: "on" at 9 over
    // "on" at 5 updates the time and still returns false.
    const bool changed = !say || say->on != on;
    if (say)
        *say = {on, at};
    else
        emojis->emplace_back(emoji, ReactionSay{on, at});
    if (msg != _messages.end())
        _messages.erase(msg);
    // Added again at the end, which makes the front the message left unchanged longest, the one
    // the loop below drops first.
    _messages.emplace_back(id, std::move(people));
    while (int(_messages.size()) > mostMessages)
        _messages.erase(_messages.begin());
    return changed;
}

bool SpaceReactions::takeAll(const Json &json, const std::function<bool(const QString &)> &may) {
    if (!json.is_object())
        return false;
    bool changed = false;
    int messages = 0;
    // Skipped entries count too, so the limit bounds the work done on the input, not only what is
    // taken from it.
    for (auto m = json.begin(); m != json.end() && messages < mostMessages; ++m, ++messages) {
        if (!m.value().is_object())
            continue;
        const QString id = stelvane::toQString(m.key());
        for (auto p = m.value().begin(); p != m.value().end(); ++p) {
            const QString person = stelvane::toQString(p.key());
            // An empty may lets everybody through.
            if (!p.value().is_object() || (may && !may(person)))
                continue;
            int emojis = 0;
            for (auto e = p.value().begin(); e != p.value().end() && emojis < mostEmojiEach; ++e, ++emojis) {
                const Json &v = e.value();
                if (!v.is_array() || v.size() != 2 || !stelvane::jsonInteger(v[1]))
                    continue;
                // Anything other than the integer 1 means off, so [0, 50] and [null, 50] both
                // record a removal at 50.
                const bool on = stelvane::jsonInteger(v[0]) == 1;
                if (take(id, person, stelvane::toQString(e.key()), *stelvane::jsonInteger(v[1]), on))
                    changed = true;
            }
        }
    }
    return changed;
}

Json SpaceReactions::toJson(const QSet<QString> *only) const {
    Json out = Json::object();
    for (const auto &[id, people] : _messages) {
        if (only && !only->contains(id))
            continue;
        Json pj = Json::object();
        for (const auto &[person, emojis] : people) {
            Json ej = Json::object();
            for (const auto &[emoji, say] : emojis)
                ej[stelvane::toStd(emoji)] = Json::array({say.on ? 1 : 0, say.at});
            pj[stelvane::toStd(person)] = std::move(ej);
        }
        out[stelvane::toStd(id)] = std::move(pj);
    }
    return out;
}

qint64 SpaceReactions::atOf(const QString &id, const QString &person, const QString &emoji) const {
    for (const auto &[mid, people] : _messages) {
        if (mid != id)
            continue;
        for (const auto &[p, emojis] : people)
            if (p == person)
                for (const auto &[e, say] : emojis)
                    if (e == emoji)
                        return say.at;
    }
    // 0 stands for no entry; an off entry still gives its time.
    return 0;
}

std::vector<ReactionRow> SpaceReactions::of(const QString &id, const QString &me) const {
    std::vector<ReactionRow> rows;
    auto msg = std::find_if(_messages.begin(), _messages.end(), [&](const auto &e) { return e.first == id; });
    if (msg == _messages.end())
        return rows;
    std::vector<std::pair<qint64, ReactionRow>> byEmoji; // earliest time, row; in record order
    for (const auto &[person, emojis] : msg->second) {
        for (const auto &[emoji, say] : emojis) {
            if (!say.on)
                continue;
            auto it = std::find_if(byEmoji.begin(), byEmoji.end(), [&](const auto &e) { return e.second.emoji == emoji; });
            if (it == byEmoji.end()) {
                byEmoji.push_back({say.at, ReactionRow{0, emoji, false, {}}});
                // push_back may move the vector's storage, so the iterator is taken anew.
                it = byEmoji.end() - 1;
            }
            // The row is placed by its earliest reaction still on. With 👍 at 30, ❤ at 20 and
            // another 👍 at 10, 👍 comes first with a count of 2. The stable sort below leaves ties
            // in record order.
            it->first = std::min(it->first, say.at);
            it->second.count += 1;
            it->second.who << person;
            if (HangoutRoom::samePerson(person, me))
                it->second.mine = true;
        }
    }
    std::stable_sort(byEmoji.begin(), byEmoji.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &e : byEmoji)
        rows.push_back(std::move(e.second));
    return rows;
}

} // namespace quorvel
