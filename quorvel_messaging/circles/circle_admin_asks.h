#pragma once

// The asks an owner gets when a member who held admin rights or signing
// roles moved to a new id: give the new id the same again.

#include "stelvane_base/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

struct CircleAdminAsk {
    QString seed;
    QString oldId;
    QString newId;
    QStringList roles;

    stelvane::Json toJson() const;
    static std::optional<CircleAdminAsk> fromJson(const stelvane::Json &value);
    bool operator==(const CircleAdminAsk &o) const {
        return seed == o.seed && oldId == o.oldId && newId == o.newId;
    }
};

class CircleAdminAsks {
public:
    // Stores the asks in the settings.
    explicit CircleAdminAsks(std::function<void(const stelvane::Json &asks)> store);

    void restore(const stelvane::Json &stored);
    std::vector<CircleAdminAsk> in(const QString &seed) const;
    // False when the ask is already held.
    bool add(const CircleAdminAsk &ask);
    void drop(const CircleAdminAsk &ask);

private:
    void save();

    std::function<void(const stelvane::Json &)> _store;
    std::vector<CircleAdminAsk> _asks;
};

} // namespace quorvel
