#pragma once

// Small readers of the outside networks' JSON: a key's text, integer or
// truth value whatever its JSON kind, and a task run with nobody waiting.

#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::network_json {

using stelvane::Json;

// Texts as they are, numbers in decimal, other values as their JSON text;
// an empty text when the key is missing or null.
inline QString textOf(const Json &o, const char *key) {
    if (!o.is_object())
        return {};
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return {};
    if (it->is_string())
        return stelvane::toQString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number())
        return QString::number(qint64(it->get<double>()));
    return QString::fromUtf8(stelvane::dumpJson(*it));
}

// A key's text, none when it is missing or null; a value of another kind is
// refused.
inline std::optional<QString> textOrNone(const Json &o, const char *key) {
    if (!o.is_object() || !o.contains(key) || o[key].is_null())
        return std::nullopt;
    if (!o[key].is_string())
        throw stelvane::UserError(QStringLiteral("%1 is not a text").arg(QString::fromLatin1(key)));
    return textOf(o, key);
}

inline qint64 intOf(const Json &o, const char *key, qint64 fallback = 0) {
    if (!o.is_object())
        return fallback;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number())
        return fallback;
    return it->is_number_integer() ? it->get<qint64>() : qint64(it->get<double>());
}

inline bool isTrue(const Json &o, const char *key) {
    if (!o.is_object())
        return false;
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

inline std::string std8(const QString &s) { return stelvane::toStd(s); }

// A chat's messages back in "ts" order, oldest first (stable for equal times).
inline void sortByTs(Json &list) {
    std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) { return intOf(a, "ts") < intOf(b, "ts"); });
}

// Runs a task nobody waits for; its failure is only logged.
inline void detachedTask(QCoro::Task<void> task, QString what) {
    auto body = [](QCoro::Task<void> t, QString label) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", label + QStringLiteral(": ") + stelvane::errorText(e));
        }
    };
    auto running = body(std::move(task), std::move(what));
    Q_UNUSED(running);
}

// Fetches a file before anyone waits for it, through `fileOf` (called at
// once); a failure is only logged.
inline void fetchAhead(std::function<QCoro::Task<std::optional<QString>>()> fileOf, QString what) {
    auto getting = [](QCoro::Task<std::optional<QString>> fetching) -> QCoro::Task<void> {
        co_await std::move(fetching);
    };
    detachedTask(getting(fileOf()), std::move(what));
}

} // namespace quorvel::network_json
