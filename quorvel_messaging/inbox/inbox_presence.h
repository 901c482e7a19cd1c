#pragma once

// Presence on the outside networks of the unified inbox. The inbox's own
// source answers none for every address until the inbox core fills it.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

struct InboxPresence {
    QString network;
    bool online = false;
    bool away = false;
    bool busy = false;
    std::optional<QDateTime> lastSeen;
    std::optional<QString> lastSeenText;
    bool operator==(const InboxPresence &) const = default;
};

class InboxPresences : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // address: a network name, ":" and that network's id, or any other text.
    virtual std::optional<InboxPresence> presenceOfAddress(const QString &address) const {
        Q_UNUSED(address);
        return std::nullopt;
    }

Q_SIGNALS:
    void presenceChanges();
};

} // namespace quorvel
