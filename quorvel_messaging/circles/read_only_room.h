#pragma once

#include "stelvane_base/json.h"

#include <QString>

#include <map>
#include <optional>

namespace quorvel {

// The grant with which a member joins a circle's read-only space.
struct ReadOnlyRoom {
    QString room;
    QString base;
    QString owner;
    qint64 grantsVersion = 0;
    std::map<QString, QString> grants;
    std::optional<QString> grantsSig;

    // {"gv", "g", "gs" when signed}
    stelvane::Json grantsJson() const;
    // {"base", "owner"} followed by the grants.
    stelvane::Json join() const;
    bool operator==(const ReadOnlyRoom &) const = default;
};

} // namespace quorvel
