#pragma once

// The address of a relay hosted in someone's app.

#include <QString>

#include <optional>

namespace quorvel {

// The relay address form "quorvel-relay://<relay id>?n=..&via=..".
struct QuorvelRelayAddress {
    QString relay;
    std::optional<QString> n;
    std::optional<QString> via;

    static std::optional<QuorvelRelayAddress> parse(const QString &text);
    QString text() const;
    // A relay id: 32 lower-case hex digits.
    static bool isRelayId(const QString &text);
};

} // namespace quorvel
