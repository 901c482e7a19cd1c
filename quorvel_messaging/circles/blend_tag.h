#pragma once

// The circle an author writes from in a blended space, as messages and
// greetings carry it ("i", "n", "h").

#include "stelvane_base/json.h"

#include <QString>

#include <optional>

namespace quorvel {

struct BlendTag {
    QString id;
    QString name;
    QString hue = QStringLiteral("indigo");

    stelvane::Json toJson() const;
    static std::optional<BlendTag> fromJson(const stelvane::Json &value);
    bool operator==(const BlendTag &) const = default;
};

} // namespace quorvel
