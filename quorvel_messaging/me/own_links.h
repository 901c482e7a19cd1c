#pragma once

// The user's own web links on the profile: what a good link is, tidying
// what was typed, and reading lists safely from stored or friends' JSON.

#include "stelvane_base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

struct OwnLink {
    static constexpr int kMostLinks = 5;
    static constexpr int kMostLabel = 24;
    static constexpr int kMostAddress = 200;

    QString label;
    QString address;

    static QString tidyLabel(const QString &text);
    static QString tidyAddress(const QString &text);
    static std::optional<QString> problemOf(const QString &label, const QString &address);
    static std::optional<QList<OwnLink>> listOf(const stelvane::Json &json);

    QString shortForm() const;
    QString host() const;
    stelvane::Json toJson() const;
    bool operator==(const OwnLink &other) const = default;
};

} // namespace quorvel
