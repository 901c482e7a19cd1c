#pragma once

// The people present, what their greetings tell (name, call, music, picture,
// game, tag), and what the room remembers of them beyond their presence.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutPresence {
public:
    explicit HangoutPresence(HangoutRoom &room) : _room(room) {}
    HangoutPresence(const HangoutPresence &) = delete;
    HangoutPresence &operator=(const HangoutPresence &) = delete;

    const std::vector<HangoutPerson> &people() const { return _people; }
    const HangoutPerson *person(const QString &id) const;
    bool heard(const QString &person) const;
    void sayMe(std::optional<bool> inVoice = std::nullopt);
    void sayPicture(bool camera, bool screen);
    void sayMusic(const QString &title);
    void sayTyping(bool on);
    QString typingChat() const;

    // What a person wears in this space, remembered beyond their presence.
    Cosmetics wornBy(const QString &person) const;
    // Everyone's remembered wear, oldest change first.
    const std::vector<std::pair<QString, Cosmetics>> &remembered() const { return _worn; }

    // The remembered username of a person, empty when none.
    QString usernameOf(const QString &person) const;

    // The person's profile picture: kept, else asked for; none when they
    // have none or nobody answered in 6 s.
    QCoro::Task<std::optional<QString>> pictureOf(QString person);
    bool mentionsMe(const HangoutMessage &message) const;
    std::optional<QString> musicInCall() const;

    // Within the room.
    void _heardHi(const QString &from, const stelvane::Json &m);
    void _heardPictureAsk(const QString &from);
    void _hi(bool ask = false, std::optional<QString> to = std::nullopt);
    void _greet(const QString &person);
    void _setPerson(HangoutPerson person);
    // A person come (again) before their greeting: the name and handle last
    // heard from them, so a dropped link or a reconnect does not blank them.
    HangoutPerson _cameBack(const QString &id) const;

    // Presence.
    void _heardUsername(const QString &person, const QString &username);
    void _heardWorn(const QString &person, const Cosmetics &worn);
    void _loadUsernames();
    void _loadWorn();
    void _heardPicture(const QString &from, const stelvane::Json &m);

    // State, read by the room's other parts.
    std::vector<HangoutPerson> _people;
    QHash<QString, BlendTag> _blendTags;
    QHash<QString, qint64> _greeted;
    bool _inVoice = false;
    QString _music;
    QString _showing;
    std::vector<std::pair<QString, QString>> _usernames; // oldest change first
    std::vector<std::pair<QString, Cosmetics>> _worn;    // oldest change first
    std::vector<std::pair<QString, QString>> _names;     // last heard, oldest change first
    std::map<QString, std::shared_ptr<stelvane::Pending<std::optional<QString>>>> _pictureAsks;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
