#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

// What a space is for; the name is its JSON and link form.
class SpaceKind {
public:
    enum Id { Voice, Text, Files, Open };
    constexpr SpaceKind(Id id = Voice) : _id(id) {}
    Id id() const { return _id; }
    QString name() const;
    QString label() const;
    QString description() const;
    // The kind of that name; voice for anything else.
    static SpaceKind of(const QString &name);
    static SpaceKind of(const stelvane::Json &value);
    bool operator==(const SpaceKind &o) const { return _id == o._id; }

private:
    Id _id;
};

// The identity of one space. Immutable; a changed space is a new value.
class VoiceChannel {
public:
    QString seed;     // 64 lower-case hex digits
    QString name;
    std::optional<QString> group;
    bool mine = false;
    QString ownerKey; // empty or 66 hex digits (compressed P-256 point)
    SpaceKind kind;
    std::optional<QString> circle;
    bool blended = false;
    std::optional<QString> adminKey;

    // A new space of the user's own, with a random seed.
    static VoiceChannel make(const QString &name, SpaceKind kind, const QString &ownerKey);
    // The call space of a group of friends: every member derives the same seed.
    static VoiceChannel ofGroup(const QString &groupId, const QString &name);

    stelvane::Json toJson() const;
    static std::optional<VoiceChannel> fromJson(const stelvane::Json &value);

    // The join link on the public site (without a relay mark).
    QString link() const;
    // The space read from a join link (a trailing "@relay" is ignored).
    static std::optional<VoiceChannel> fromLink(const QString &text);

    // Derivations of the seed, each computed once per process. A seed that
    // is not hex makes them throw CryptoFormatError "not hex".
    // The 32-byte space key (a fresh copy).
    QByteArray key() const;
    // 32 hex digits: the text room's id on the relay, also the key of its
    // stored state and the name of its history file.
    QString hangoutRoom() const;
    // 64 hex digits: opens the text room.
    QString chatToken() const;
    // 32 hex digits: the call room (changed by an admin key).
    QString room() const;
    QString adminsOnlyBase() const;
    // 64 hex digits: watches the call room.
    QString voiceToken() const;

    QByteArray _derive(const QString &label) const;
    QString _hexOf(const QString &label, std::optional<int> first = std::nullopt) const;
    QByteArray _seed() const;
};

} // namespace quorvel
