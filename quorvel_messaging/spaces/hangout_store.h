/*
 * Sets the contract between a room and its storage, and gives one implementation that lives in
 * memory. Messages and rosters travel as whole values, while votes, pins, about texts and automod
 * parts are plain strings that the memory version stores without looking inside. There, a keep
 * call replaces what was held under its key and the matching read returns it. The optional reads
 * tell a record that was not kept from one kept empty.
 */
#pragma once

// Where a space room keeps what must outlive it: its messages, its roster
// and small text records (votes, reactions, queues, documents).

#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/roster.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// Keys are room ids, or slot texts a room builds from its id.
class HangoutStore {
public:
    virtual ~HangoutStore() = default;

    // There is no separate sign for "nothing kept" here: a room without messages can only answer
    // with an empty vector, unlike the optional reads below.
    virtual std::vector<HangoutMessage> messages(const QString &room) = 0;
    virtual void keepMessages(const QString &room, const std::vector<HangoutMessage> &messages) = 0;
    virtual std::optional<Roster> roster(const QString &room) = 0;
    virtual void keepRoster(const QString &room, const Roster &roster) = 0;

    virtual std::optional<QString> votesOf(const QString &slot) = 0;
    virtual void keepVotes(const QString &slot, const QString &text) = 0;
    virtual std::optional<QString> pinOf(const QString &room) = 0;
    virtual void keepPin(const QString &room, const QString &text) = 0;
    virtual std::optional<QString> aboutOf(const QString &room) = 0;
    virtual void keepAbout(const QString &room, const QString &text) = 0;
    virtual std::optional<QString> automodOf(const QString &room, const QString &part) = 0;
    virtual void keepAutomod(const QString &room, const QString &part, const QString &text) = 0;
};

// Keeps everything in memory for as long as the room that holds it.
class MemoryHangoutStore : public HangoutStore {
public:
    std::vector<HangoutMessage> messages(const QString &room) override { return _messages.value(room); }
    // Replaces the whole list, so a caller adding one message must pass the earlier ones along
    // with it.
    void keepMessages(const QString &room, const std::vector<HangoutMessage> &messages) override {
        _messages.insert(room, messages);
    }
    std::optional<Roster> roster(const QString &room) override {
        auto it = _rosters.constFind(room);
        return it == _rosters.constEnd() ? std::nullopt : std::optional<Roster>(*it);
    }
    void keepRoster(const QString &room, const Roster &roster) override { _rosters.insert(room, roster); }

    std::optional<QString> votesOf(const QString &slot) override { return _find(_votes, slot); }
    void keepVotes(const QString &slot, const QString &text) override { _votes.insert(slot, text); }
    std::optional<QString> pinOf(const QString &room) override { return _find(_pins, room); }
    void keepPin(const QString &room, const QString &text) override { _pins.insert(room, text); }
    std::optional<QString> aboutOf(const QString &room) override { return _find(_about, room); }
    void keepAbout(const QString &room, const QString &text) override { _about.insert(room, text); }
    std::optional<QString> automodOf(const QString &room, const QString &part) override {
        // Room and part are joined into one key: room "r1" with part "words" is held as
        // "r1/words". keepAutomod must build the key the same way, or the text is not found.
        return _find(_automod, room + QLatin1Char('/') + part);
    }
    void keepAutomod(const QString &room, const QString &part, const QString &text) override {
        _automod.insert(room + QLatin1Char('/') + part, text);
    }

private:
    // Looks up with constFind instead of value(), so a text kept empty comes back as an empty
    // string and not as nullopt.
    static std::optional<QString> _find(const QHash<QString, QString> &map, const QString &key) {
        auto it = map.constFind(key);
        return it == map.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    QHash<QString, QString> _automod, _pins, _votes, _about;
    QHash<QString, std::vector<HangoutMessage>> _messages;
    QHash<QString, Roster> _rosters;
};

} // namespace quorvel
