/*
 * Lets a test hand the files layer a roster it built itself: one Roster is held by value and the
 * FilesRoster questions are answered from it. Many of them pass straight through, while owner
 * presence, bans, admins and grants are worked out here from the roster's fields. Nothing is
 * cached, so an answer reflects the roster as it stands at the call.
 */
#pragma once

// A space roster of the spaces service seen as the files layer asks it.

#include "quorvel_messaging/files/files_roster.h"
#include "quorvel_messaging/voice/roster.h"

#include <memory>

namespace quorvel::files_testing {

class RosterView : public FilesRoster {
public:
    explicit RosterView(Roster roster) : r(std::move(roster)) {}
    // The pointer is to const, so its holders can ask the view but not change the roster through
    // it.
    static std::shared_ptr<const FilesRoster> of(Roster roster) { return std::make_shared<RosterView>(std::move(roster)); }

    qint64 version() const override { return r.version; }
    bool hasOwner() const override { return !r.ownerKey.isEmpty(); }
    bool isBanned(const QString &p) const override { return r.banned.count(p) > 0; }
    bool isOwner(const QString &p) const override { return r.isOwner(p); }
    bool mayUpload(const QString &p) const override { return r.can(p, Perm::uploadFiles); }
    bool mayManageFiles(const QString &p) const override { return r.can(p, Perm::manageFiles); }
    bool canManage(const QString &p) const override { return r.canManage(p); }
    bool outranks(const QString &a, const QString &b) const override { return r.outranks(a, b); }
    std::optional<QString> signer() const override { return r.by; }
    std::optional<QString> signature() const override { return r.sig; }
    QByteArray signedBytes() const override { return r.signedBytes(); }
    bool trustedFor(const QString &ownerKey) const override { return r.trustedFor(ownerKey); }
    // Goes through the people with an assigned role but lets roleOf decide, so a person whose role
    // resolves to another id than "admin" is left out.
    QStringList admins() const override {
        QStringList out;
        for (const auto &[person, role] : r.assigned)
            if (r.roleOf(person).id == QLatin1String("admin"))
                out << person;
        return out;
    }
    // No grant on record gives nullopt, which a caller can tell apart from a grant that is an
    // empty string.
    std::optional<QString> grantFor(const QString &p) const override {
        const auto it = r.adminGrants.find(p);
        return it == r.adminGrants.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    stelvane::Json toJson() const override { return r.toJson(); }

    Roster r;
};

} // namespace quorvel::files_testing
