#pragma once

// Pictures and files sent to a friend: they go into the user's space for
// files sent to that friend, and the friend gets a text with the file card.

#include "quorvel_messaging/standalone/sms_records.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel {

class FilesStore;

class FriendFilesRefused : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

struct FriendFilesFriend {
    QString id;
    QString shown;
    bool beyond = false; // lives beyond this relay's network
};

// What the sending takes from the rest of the app.
class FriendFilesPort {
public:
    virtual ~FriendFilesPort() = default;
    virtual void usage(const QString &event, const stelvane::Json &props) = 0;
    // The first accepted friend, one per username, of that lower-case name.
    virtual std::optional<FriendFilesFriend> friendNamed(const QString &username) const = 0;
    virtual QCoro::Task<std::optional<QByteArray>> mineKey() = 0;
    virtual QCoro::Task<KeptFile> keepFile(QString uri) = 0;
    virtual FilesStore &store() = 0;
    virtual QString username() const = 0;
    virtual QCoro::Task<bool> sendText(QString handle, QString text) = 0;
    virtual std::optional<QString> lastRefusal() const = 0;
};

namespace friend_files {

// Completes when the card was sent; throws FriendFilesRefused otherwise.
QCoro::Task<void> sendFilesToFriend(FriendFilesPort &port, QString handle, QStringList paths);

} // namespace friend_files
} // namespace quorvel
