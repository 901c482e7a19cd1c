#include "quorvel_messaging/inbox/curl_sync.h"

#include "quorvel_messaging/me/me.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QPointer>

#include <cmath>

namespace quorvel {

CurlSync::CurlSync(Reader reader) : _reader(std::move(reader)) {}

CurlSync CurlSync::of(Me *me)
{
    QPointer<Me> profile(me);
    return CurlSync([profile]() -> QCoro::Task<std::optional<Record>> {
        if (!profile)
            co_return std::nullopt;
        auto reading = profile->curlKept(false);
        auto record = co_await std::move(reading);
        co_return record;
    });
}

std::optional<CurlEntry> CurlSync::entryIn(const Record &record, const QString &network)
{
    if (!record.is_object())
        return std::nullopt;
    const auto v = record.find("v");
    if (v == record.end() || !v->is_number() || v->get<double>() != 1)
        return std::nullopt;
    const auto entries = record.find("entries");
    if (entries == record.end() || !entries->is_object())
        return std::nullopt;
    const auto entry = entries->find(stelvane::toStd(network));
    if (entry == entries->end() || !entry->is_object())
        return std::nullopt;
    const auto cookies = entry->find("cookies");
    if (cookies == entry->end() || !cookies->is_object() || cookies->empty())
        return std::nullopt;
    CurlEntry out;
    for (const auto &[name, value] : cookies->items()) {
        out.cookies.insert(stelvane::toQString(name), value.is_string() ? stelvane::toQString(value.get<std::string>())
                                                                        : QString::fromUtf8(stelvane::dumpJson(value)));
    }
    const auto at = entry->find("at");
    if (at != entry->end()) {
        if (!at->is_number())
            return std::nullopt;
        const double ms = at->get<double>();
        out.at = std::isfinite(ms) ? qint64(std::trunc(ms)) : 0;
    }
    return out;
}

QCoro::Task<std::optional<CurlEntry>> CurlSync::entryOf(QString network) const
{
    if (!_reader)
        co_return std::nullopt;
    std::optional<Record> record;
    try {
        auto reading = _reader();
        record = co_await std::move(reading);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("the kept sign-ins could not be read: %1").arg(stelvane::errorText(e)));
        co_return std::nullopt;
    }
    if (!record)
        co_return std::nullopt;
    auto entry = entryIn(*record, network);
    co_return entry;
}

} // namespace quorvel
