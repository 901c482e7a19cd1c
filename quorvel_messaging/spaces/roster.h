#pragma once

// A space's signed roster of roles: who owns the space, which roles exist,
// who holds which, who is banned or muted, and what a newcomer gets.

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quorvel {

enum class Perm {
    speak,
    video,
    chat,
    invite,
    muteOthers,
    removeMembers,
    ban,
    manageMessages,
    uploadFiles,
    manageFiles,
    comment,
};

QString toString(Perm p); // "Perm.speak"

namespace perms {
using Set = std::set<Perm>;
const std::vector<Perm> &all();
QString nameOf(Perm p);
std::optional<Perm> named(const QString &name);
// The permissions a space of that kind has.
Set of(SpaceKind kind);
// Without comment when chat is there.
Set tidy(Set set);
// chat at the top level, comment inside a thread.
Perm toWrite(const std::optional<QString> &thread);
} // namespace perms

class Role {
public:
    QString id;
    QString name;
    perms::Set perms;
    QStringList otherPerms;
    qint64 rank = 0;
    std::optional<QString> color;
    stelvane::Json extra = stelvane::Json::object();

    stelvane::Json toJson() const;
    static std::optional<Role> fromJson(const stelvane::Json &value);
    std::optional<QString> shownColor() const;

    static std::vector<Role> defaultsFor(SpaceKind kind);
    static const std::vector<Role> &defaults();

    bool operator==(const Role &o) const;
};

class Roster {
public:
    QString ownerKey;
    qint64 version = 0;
    std::vector<Role> roles;
    std::map<QString, QString> assigned;
    std::map<QString, QString> adminGrants;
    std::set<QString> banned;
    std::set<QString> muted;
    QString newcomer = QStringLiteral("member");
    std::optional<QString> by;
    std::optional<QString> key;
    std::optional<QString> sig;

    // Version 0 of the space's own making: default roles, nothing else.
    static Roster fresh(const QString &ownerKey, SpaceKind kind);

    static std::optional<Roster> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    QByteArray signedBytes() const;

    struct Changes {
        std::optional<std::map<QString, QString>> adminGrants;
        std::optional<std::map<QString, QString>> assigned;
        std::optional<std::set<QString>> banned;
        std::optional<std::set<QString>> muted;
        std::optional<QString> newcomer;
        std::optional<std::vector<Role>> roles;
    };
    Roster next(const Changes &changes) const;
    // The same content signed by the signer; `sign` gets signedBytes().
    QCoro::Task<Roster> signedBy(QString signerId, QByteArray publicKey,
                                 std::function<QCoro::Task<QByteArray>(QByteArray)> sign) const;

    bool trustedFor(const QString &spaceOwnerKey) const;
    bool isOwner(const QString &person) const;
    QString ownerId() const;
    std::optional<Role> roleById(const QString &id) const;
    Role roleOf(const QString &person) const;
    bool can(const QString &person, Perm perm) const;
    bool canManage(const QString &person) const;
    bool outranks(const QString &a, const QString &b) const;
    std::vector<Role> ranked() const;
    bool isSigned() const { return by && key && sig; }

    static QByteArray grantMessage(const QString &ownerKey, const QString &person);
    bool _granted(const QString &person) const;
    const std::vector<Role> &_roles() const;

private:
    stelvane::Json _body() const;
};

} // namespace quorvel
