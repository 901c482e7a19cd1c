#pragma once

// A helper network's chats as the chat screen reads them, kept per message:
// a message is made again only when its record changed, or when what every
// message reads beside its record (names, numbers, the user's id, the files
// at hand) did. A chat of thousands of messages then costs one comparison
// per record after a change, not a new message each.

#include "quorvel_messaging/inbox/inbox_model.h"

#include "stelvane_base/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace quorvel {

class ShownMessages {
public:
    using Make = std::function<InboxMessage(const stelvane::Json &record)>;
    using Context = std::function<stelvane::Json()>;

    // The shown messages of `records` (the chat's list; none when it is
    // missing or not a list; items that are not objects are passed over).
    // Nothing is looked at again while `revision` stands; `context` gives all
    // that `make` reads outside the record.
    QList<InboxMessage> of(const QString &chatId, const stelvane::Json *records, int revision, const Context &context,
                           const Make &make) const;
    // Forgets every made message: for when what making one leaves behind
    // (the media it registers) was cleared.
    void clear() const { _chats.clear(); }

private:
    struct Chat {
        int revision = -1;
        stelvane::Json context;
        std::vector<stelvane::Json> records; // what each of `list` was made from
        QList<InboxMessage> list;
    };
    mutable QHash<QString, Chat> _chats;
};

} // namespace quorvel
