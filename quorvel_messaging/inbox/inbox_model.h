#pragma once

// The plain records in which every outside network hands its chats,
// messages, people, presence and groups to the rest of the app. Records are
// values: a network replaces one with a changed copy, never edits it.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

enum class InboxState { unavailable, signedOut, signingIn, ready };
enum class InboxStep { none, phone, code, password, credentials, elsewhere };
enum class GroupFeature {
    title,
    description,
    photo,
    timer,
    addPeople,
    removePeople,
    admins,
    announcementsOnly,
    editInfoRule,
    addPeopleRule,
    inviteLink,
    leave
};
inline size_t qHash(GroupFeature f, size_t seed = 0) { return ::qHash(int(f), seed); }
enum class WorkspaceChatKind { channel, privateChannel, dm, group };
enum class WorkspaceFeature { search, people, browse, newChannel, topic, purpose, pins, emoji, dms, signInEach, chooseSynced };

struct InboxChat {
    QString network;
    QString id;
    QString title;
    QDateTime at = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); // UTC: no zone look-up per record made
    QString last;
    int unread = 0;
    bool group = false;
    std::optional<QString> avatar = {};
    bool mine = false;
    bool pinned = false;
    bool official = false;
    bool stranger = false;
    bool reportOffered = false;
    std::optional<QString> warning = {};
    bool muted = false;

    // The same for display (network, official, stranger, reportOffered and
    // warning aside).
    bool sameShown(const InboxChat &o) const;
};

struct InboxMedia {
    QString kind; // "photo", "sticker", "video", "audio", "file"
    qint64 id = 0;
    std::optional<QString> path;
    std::optional<QString> name;
    qint64 size = 0;
    int width = 0;
    int height = 0;
    int duration = 0;
    std::optional<qint64> thumb;
    std::optional<QString> thumbPath;

    static QString kindOf(const QString &mime, bool sticker = false);
    bool operator==(const InboxMedia &) const = default;
};

struct InboxReaction {
    QString emoji;
    int count = 0;
    bool mine = false;
    bool operator==(const InboxReaction &) const = default;
};

struct InboxCardField {
    QString title;
    QString value;
    bool isShort = false;
    bool operator==(const InboxCardField &) const = default;
};

struct InboxCardButton {
    QString text;
    QString url;
    bool operator==(const InboxCardButton &) const = default;
};

struct InboxCard {
    std::optional<quint32> color; // ARGB, opaque
    QString pretext;
    QString author;
    QString title;
    QString text;
    QString footer;
    std::optional<QString> link;
    QList<InboxCardField> fields;
    std::optional<QDateTime> at;
    QList<InboxCardButton> buttons;
    bool operator==(const InboxCard &) const = default;

    // Throws std::invalid_argument when "fields", "buttons" or "ts" has the
    // wrong JSON type.
    static InboxCard of(const nlohmann::ordered_json &object);
    // Null: none; a list: the cards of its objects, other items skipped.
    static QList<InboxCard> listOf(const nlohmann::ordered_json &value);
};

struct InboxMention {
    int offset = 0; // UTF-16 units
    int length = 0;
    QString user;
    QString username;
    bool operator==(const InboxMention &) const = default;
    QString toString() const;
};
size_t qHash(const InboxMention &m, size_t seed = 0);

struct InboxMessage {
    QString id;
    std::optional<QString> via = {};
    QList<InboxCard> cards = {};
    bool cardsOnly = false;
    std::optional<QString> thread = {};
    QList<InboxMention> mentions = {};
    QString from = {};
    bool edited = false;
    QStringList versions = {};
    bool event = false;
    QList<InboxReaction> reactions = {};
    std::optional<QString> replyTo = {};
    std::optional<QString> quoteText = {};
    std::optional<QString> quoteFrom = {};
    QString text = {};
    QDateTime at = {};
    bool mine = false;
    QList<InboxMedia> media = {};
    QString sender = {};
    QString state = QStringLiteral("sent");

    QString shownText() const { return cardsOnly && !cards.isEmpty() ? QString() : text; }
    std::optional<QString> original() const {
        return versions.isEmpty() ? std::nullopt : std::optional<QString>(versions.first());
    }
};

// A person known on one network.
struct InboxContact {
    QString network;
    QString id;
    QString name = QStringLiteral("Someone");
    std::optional<QString> number = {}; // "+" and digits
    std::optional<QString> avatar = {};
    std::optional<QString> handle = {}; // "@" and the username
    bool operator==(const InboxContact &) const = default;
};

struct InboxPresence {
    QString network; // where it was seen, by shown name ("Telegram", "Stelvane")
    bool online = false;
    bool away = false;
    bool busy = false;
    std::optional<QDateTime> lastSeen = {};
    std::optional<QString> lastSeenText = {}; // "recently", when no time is known
    bool operator==(const InboxPresence &) const = default;

    // "busy", "online", "away", "last seen ..." or none.
    std::optional<QString> words(const QDateTime &now) const;
};

struct InboxProfile {
    QString user;
    QString name;
    QString username;
    QString bio;
    QString status;
    std::optional<QString> avatar;
    QString phone;
    bool bot = false;
    QString presence;
};

struct GroupPerson {
    QString id;
    QString name = QStringLiteral("Someone");
    std::optional<QString> number = {};
    bool admin = false;
    bool owner = false;
    bool me = false;
};

struct GroupDetails {
    QString title;
    QString description;
    std::optional<QString> avatar;
    int timer = 0;
    QList<GroupPerson> people;
    QList<GroupPerson> pending;
    QList<GroupPerson> requesting;
    bool editInfoAdminsOnly = false;
    bool addPeopleAdminsOnly = false;
    bool announcementsOnly = false;
    std::optional<QString> inviteLink;
    QSet<GroupFeature> features;
    bool canEditInfo = false;
    bool canAddPeople = false;
    bool canRemovePeople = false;
    bool canMakeAdmins = false;
    bool canSetRules = false;
    std::optional<int> total;

    bool can(GroupFeature f) const { return features.contains(f); }
    static QSet<GroupFeature> everyFeature();
};

struct GroupChange {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> photo;
    std::optional<int> timer;
    QStringList add;
    QStringList remove;
    QStringList admin;
    QStringList unadmin;
    std::optional<bool> announcementsOnly;
    std::optional<bool> editInfoAdminsOnly;
    std::optional<bool> addPeopleAdminsOnly;
    bool leave = false;

    bool isEmpty() const;
};

// A chat's choice shown above its messages (the assistant's model, ...).
struct InboxPick {
    QString id;
    QString title;
    QString value;
    QList<std::pair<QString, QString>> options; // value, label
    std::function<void(QString)> action;
};

struct InboxFilter {
    QString id;
    QString label;
    int count = 0;
};

} // namespace quorvel
