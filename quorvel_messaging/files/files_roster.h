#pragma once

// A space's signed roster of roles as the files layer asks it; the spaces
// service gives it for its own rosters.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class FilesRoster {
public:
    virtual ~FilesRoster() = default;
    virtual qint64 version() const = 0;
    virtual bool hasOwner() const = 0;
    virtual bool isBanned(const QString &person) const = 0;
    virtual bool isOwner(const QString &person) const = 0;
    virtual bool mayUpload(const QString &person) const = 0;
    virtual bool mayManageFiles(const QString &person) const = 0;
    virtual bool canManage(const QString &person) const = 0;
    virtual bool outranks(const QString &a, const QString &b) const = 0;
    virtual std::optional<QString> signer() const = 0;
    virtual std::optional<QString> signature() const = 0;
    virtual QByteArray signedBytes() const = 0;
    virtual bool trustedFor(const QString &ownerKey) const = 0;
    // Everyone whose role is "admin".
    virtual QStringList admins() const = 0;
    virtual std::optional<QString> grantFor(const QString &person) const = 0;
    virtual stelvane::Json toJson() const = 0;
};

} // namespace quorvel
