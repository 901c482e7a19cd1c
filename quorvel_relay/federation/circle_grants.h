#pragma once

#include "stelvane_base/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel::relay::fed {

// One circle room's grant to this relay, as the circle side made and signed
// it; only its form is checked here.
struct CircleGrant {
    static constexpr int kMostText = 6144;

    stelvane::Json object;
    qint64 until = 0;

    static std::optional<CircleGrant> shape(const stelvane::Json &value);
};

// The grants file the relay host writes ({"grants": [...]} or a bare list);
// read again only when its modification time changes.
class CircleGrantsFile {
public:
    static constexpr int kMostGrants = 32;

    explicit CircleGrantsFile(QString file) : _file(std::move(file)) {}

    // Whether the list of grants changed.
    bool reload();
    const std::vector<stelvane::Json> &grants() const { return _grants; }
    const QString &file() const { return _file; }

private:
    QString _file;
    std::optional<QDateTime> _modified;
    bool _read = false;
    std::vector<stelvane::Json> _grants;
};

} // namespace quorvel::relay::fed
