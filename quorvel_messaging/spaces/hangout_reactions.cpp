/*
 * Keeps the emoji reactions on messages and shares them with the room. A tap runs through react(),
 * which changes the local state, sends the change and stores it. Reactions from others come singly
 * through _takeReaction or in bulk through _heardReactions, and both ask _mayComment about the
 * sender. After a change the whole state is written to the store and changed() is emitted.
 */
#include "quorvel_messaging/spaces/hangout_reactions.h"

#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

void HangoutReactions::_heardReactions(const QString &from, const Json &m) {
    auto r = m.find("r");
    // The filter takes only entries under the sender's own identity, so one person's list does not
    // alter what others chose.
    if (r != m.end() && _reactions.takeAll(*r, [&](const QString &person) {
            return HangoutRoom::samePerson(person, from) && _mayComment(person);
        })) {
        _keepReactions();
        Q_EMIT _room.changed();
    }
}

bool HangoutReactions::_mayComment(const QString &person) const {
    return !_room._moderation->_roster.banned.count(person) &&
           !(_room.hooks.putOutOf && _room.hooks.putOutOf(person)) &&
           _room._moderation->_roster.can(person, Perm::comment);
}

bool HangoutReactions::mayReact() const {
    return !_room._moderation->_removedNote && _room._moderation->_roster.can(_room.me(), Perm::comment);
}

std::vector<ReactionRow> HangoutReactions::reactionsOn(const HangoutMessage &message) const {
    return _reactions.of(message.id, _room.me());
}

bool HangoutReactions::react(const HangoutMessage &message, const QString &emoji) {
    if (!mayReact())
        return false;
    // The message must still be in the room's list; one that has been cut or deleted takes no new
    // reaction.
    if (std::none_of(_room._history->_messages.begin(), _room._history->_messages.end(),
                     [&](const HangoutMessage &m) { return m.id == message.id; }))
        return false;
    bool on = true;
    for (const ReactionRow &row : reactionsOn(message))
        if (row.emoji == emoji && row.mine)
            on = false;
    // Two taps within one millisecond still take turns.
    const qint64 at = std::max(stelvane::nowMs(), _reactions.atOf(message.id, _room.me(), emoji) + 1);
    // If the last change was at 1000 and the clock also says 1000, `at` is 1001, so this change
    // counts as the later one.
    if (!_reactions.take(message.id, _room.me(), emoji, at, on))
        return false;
    if (_room.hooks.usage)
        _room.hooks.usage(QStringLiteral("reaction_added"), Json{{"chat", "space"}, {"on", on}});
    _room._courier->_sendReaction(Json{
        {"t", "react"}, {"id", stelvane::toStd(message.id)}, {"e", stelvane::toStd(emoji)}, {"on", on}, {"at", at}});
    _keepReactions();
    Q_EMIT _room.changed();
    return true;
}

void HangoutReactions::_takeReaction(const QString &from, const Json &m) {
    const auto id = stelvane::jsonText(m, "id");
    const auto e = stelvane::jsonText(m, "e");
    auto at = m.find("at");
    if (!id || !e || at == m.end() || !stelvane::jsonInteger(*at) || !_mayComment(from))
        return;
    if (_reactions.take(*id, from, *e, *stelvane::jsonInteger(*at), stelvane::jsonBool(m, "on"))) {
        _keepReactions();
        Q_EMIT _room.changed();
    }
}

void HangoutReactions::_heardReaction(const QString &from, const QByteArray &bytes) {
    // These packets do not pass through HangoutRoom::_heard, so the base-key test and the kind are
    // checked here, and _takeReaction covers bans through _mayComment.
    const auto plain = _room._courier->_open(bytes, from, true);
    if (!plain || _room._courier->_baseOpened)
        return;
    const auto m = stelvane::parseJson(*plain);
    if (!m || !m->is_object() || stelvane::jsonString(*m, "t") != u"react")
        return;
    _takeReaction(from, *m);
}

void HangoutReactions::_keepReactions() {
    _room._store->keepVotes(_room.roomId() + QStringLiteral(":r"),
                            QString::fromUtf8(stelvane::dumpJson(_reactions.toJson())));
}

void HangoutReactions::_loadReactions() {
    const QString text = _room._store->votesOf(_room.roomId() + QStringLiteral(":r")).value_or(QString());
    const auto json = stelvane::parseJson((text.isEmpty() ? QStringLiteral("{}") : text).toUtf8());
    // No filter is given, since the store holds what this class itself wrote. Text that does not
    // parse leaves the reactions empty.
    if (json)
        _reactions.takeAll(*json);
}

} // namespace quorvel
