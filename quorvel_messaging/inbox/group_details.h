#pragma once

// Group chats of the outside networks: the details a network reports for
// one, the change the app asks of it, and the networks' side that answers.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel {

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

struct GroupPerson {
    QString id;
    QString name;
    std::optional<QString> avatar;
    std::optional<QString> handle;
    bool admin = false;
    bool me = false;
};

struct GroupDetails {
    QString title;
    QString description;
    std::optional<QString> avatar;
    int timer = 0; // seconds, 0 when off
    QList<GroupPerson> people;
    QList<GroupPerson> pending;
    QList<GroupPerson> requesting;
    bool editInfoAdminsOnly = false;
    bool addPeopleAdminsOnly = false;
    bool announcementsOnly = false;
    std::optional<QString> inviteLink;
    QSet<GroupFeature> features;
    bool mayEditInfo = false;
    bool mayAdd = false;
    bool mayRemove = false;
    bool mayMakeAdmins = false;
    bool mayChangeRules = false;
    int total = 0;

    bool can(GroupFeature feature) const { return features.contains(feature); }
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

// One outside network as the group screens see it.
class InboxNetwork {
public:
    virtual ~InboxNetwork() = default;
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    // None when the network cannot give a chat's group details.
    virtual QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) = 0;
    // The new details, or none when the chat is no longer the user's group.
    virtual QCoro::Task<std::optional<GroupDetails>> changeGroup(QString chatId, GroupChange change) = 0;
};

namespace group_pages {
inline constexpr const char *kDrawer = "drawer/group";
inline constexpr const char *kNewGroup = "new/group";
} // namespace group_pages

namespace group_loading {
// What the drawer says when the network gives no details.
QString notAGroup(const QString &networkName);
// A failure's text without its leading kind: the drawer drops "Bad state",
// "Exception" and "StateError", the members list the first two.
QString drawerError(const QString &text);
QString membersError(const QString &text);
} // namespace group_loading

} // namespace quorvel
