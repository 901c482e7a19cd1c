#pragma once

// Reporting someone else's message in a chat over the network: who wrote
// it, where, and the message with up to five on either side for context.

#include "quorvel_messaging/conversation/pieces/reactions.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include "stelvane_base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel::conversation {

struct ReportedMessage {
    QString from; // "f"
    QString name; // "n"
    qint64 at = 0; // "a", ms since the epoch
    QString text; // "t"
    bool reported = false; // "r"
    bool mine = false;     // "m"
    stelvane::Json toJson() const;
    bool operator==(const ReportedMessage &) const = default;
};

struct ReportTarget {
    QString friendId; // who "i"
    QString username; // who "u"
    QString name;     // who "n"
    QString whereName; // where "n"
    QString whereKind = QStringLiteral("chat"); // where "k": "chat" or "space"
    QList<ReportedMessage> messages;
    stelvane::Json toJson() const;
};

struct ReportFacts {
    QList<Message> timeline; // newest first, as shown
    ThreadPeople who;
    QString myUsername; // the account's, may be empty
    // Friend records of any state: user name and id.
    QList<std::pair<QString, QString>> friends;
    std::optional<QString> conversationName;
    std::optional<QString> groupName;
};

namespace report {
// A chat of people all reached by user name, or a group of friends.
bool reportable(const QList<Person> &people, bool group);
// The messages from index − 5 to index + 5, texts cut to 1000 characters.
QList<ReportedMessage> withContext(QList<ReportedMessage> list, int index);
ReportTarget target(const ReportFacts &facts, const Message &message);
} // namespace report

} // namespace quorvel::conversation
