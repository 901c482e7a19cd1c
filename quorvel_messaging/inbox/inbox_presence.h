#pragma once

// Presence on the outside networks of the unified inbox, as the app's
// presence display asks for it; the inbox answers it.

#include "quorvel_messaging/inbox/inbox_model.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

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
