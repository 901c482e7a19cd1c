#pragma once

// What the room's parts share: the parts themselves and a few small helpers
// for the message forms they read and write.

#include "quorvel_messaging/spaces/hangout_automod.h"
#include "quorvel_messaging/spaces/hangout_courier.h"
#include "quorvel_messaging/spaces/hangout_documents.h"
#include "quorvel_messaging/spaces/hangout_history.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_polls.h"
#include "quorvel_messaging/spaces/hangout_posts.h"
#include "quorvel_messaging/spaces/hangout_presence.h"
#include "quorvel_messaging/spaces/hangout_reactions.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QCoro/QCoroTask>

namespace quorvel::hangout {

using stelvane::Json;

inline const QString kSpaceLabel = QStringLiteral("space");

inline bool byTimeAndId(const HangoutMessage &a, const HangoutMessage &b) {
    return a.at != b.at ? a.at < b.at : a.id < b.id;
}

// The text form of a key's value ("id" of edits and deletes).
inline QString textForm(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end())
        return {};
    if (it->is_string())
        return stelvane::toQString(it->get<std::string>());
    return stelvane::toQString(it->dump());
}

inline bool isPlain(const HangoutMessage &m) { return !m.poll && !m.sticker && !m.note && !m.voice; }

inline qint64 stampOf(const HangoutMessage &m) { return m.edited.value_or(0); }

inline Json withKind(const char *kind, const Json &fields) {
    Json j{{"t", kind}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

// The first n code points of a text.
inline QString firstPoints(const QString &text, int n) {
    qsizetype i = 0;
    for (int points = 0; i < text.size() && points < n; ++points)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

// How many messages the cut takes off the front of a sorted list.
inline size_t cutCount(const std::vector<HangoutMessage> &list, qint64 now, int limit) {
    size_t drop = list.size() > size_t(limit) ? list.size() - size_t(limit) : 0;
    if (limit <= 300 || list.size() - drop <= 300)
        return drop;
    while (list.size() - drop > 300 && list[drop].at < now - HangoutRoom::oldAfterMs)
        ++drop;
    return drop;
}
// The objects of a stored queue whose "w" is an object; empty when unreadable.
inline std::vector<Json> queueOf(const std::optional<QString> &text) {
    std::vector<Json> out;
    const auto j = stelvane::parseJson(text.value_or(QStringLiteral("[]")).toUtf8());
    if (!j || !j->is_array())
        return out;
    for (const Json &e : *j)
        if (e.is_object() && e.contains("w") && e["w"].is_object())
            out.push_back(e);
    return out;
}
inline bool trueAt(const Json &e, const char *key) {
    return e.contains(key) && e[key].is_boolean() && e[key].get<bool>();
}
inline QCoro::Task<QString> grantSigned(std::shared_ptr<stelvane::crypto::NetSigner> signer, QString ownerKey,
                                        QString person) {
    auto signing = signer->sign(Roster::grantMessage(ownerKey, person));
    const QByteArray sig = co_await std::move(signing);
    co_return stelvane::crypto::NetCrypto::hex(sig);
}
template <typename Doc>
inline void keepWaiting(std::optional<Doc> &waiting, const Doc &doc) {
    if (doc.version > (waiting ? waiting->version : 0))
        waiting = doc;
}

// A JSON object of texts kept in one store slot; none when unreadable.
inline std::optional<Json> keptObject(HangoutStore &store, const QString &slot) {
    const auto text = store.votesOf(slot);
    if (!text)
        return std::nullopt;
    auto value = stelvane::parseJson(text->toUtf8());
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

} // namespace quorvel::hangout
