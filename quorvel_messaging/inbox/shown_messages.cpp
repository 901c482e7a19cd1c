#include "quorvel_messaging/inbox/shown_messages.h"

#include <utility>

namespace quorvel {

using stelvane::Json;

namespace {

// How far past a changed or removed record the old ones are looked for.
constexpr size_t kLookAhead = 8;

} // namespace

QList<InboxMessage> ShownMessages::of(const QString &chatId, const Json *records, int revision,
                                      const Context &context, const Make &make) const {
    Chat &chat = _chats[chatId];
    if (chat.revision == revision)
        return chat.list;
    Json now = context ? context() : Json();
    std::vector<Json> oldRecords;
    QList<InboxMessage> oldList;
    if (now == chat.context) {
        oldRecords = std::move(chat.records);
        oldList = std::move(chat.list);
    }
    chat.records.clear();
    chat.list.clear();
    chat.context = std::move(now);
    chat.revision = revision;
    // A list no one else holds gives its messages up; a shared one copies them.
    const bool own = oldList.isDetached();

    std::vector<Json> kept;
    QList<InboxMessage> out;
    if (records && records->is_array()) {
        kept.reserve(records->size());
        out.reserve(qsizetype(records->size()));
        // Records mostly stay in order: a change, a removal or an insertion
        // moves the old ones by a step or two, found a few places ahead.
        size_t next = 0;
        for (const Json &record : *records) {
            if (!record.is_object())
                continue;
            size_t found = oldRecords.size();
            for (size_t at = next; at < oldRecords.size() && at < next + kLookAhead; ++at)
                if (oldRecords[at] == record) {
                    found = at;
                    break;
                }
            if (found < oldRecords.size()) {
                kept.push_back(std::move(oldRecords[found]));
                if (own)
                    out.append(std::move(oldList[qsizetype(found)]));
                else
                    out.append(oldList.at(qsizetype(found)));
                next = found + 1;
            } else {
                kept.push_back(record);
                out.append(make(record));
            }
        }
    }
    chat.records = std::move(kept);
    chat.list = out;
    return out;
}

} // namespace quorvel
