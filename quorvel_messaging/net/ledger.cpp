/*
 * Empties the ledger's stored entries: the index read from "ldg" is turned into a list of names,
 * and each one that holds text is overwritten with an empty string.
 */
#include "quorvel_messaging/net/ledger.h"

#include "stelvane_base/json.h"

namespace quorvel {

QStringList Ledger::keptIn(const QString &index)
{
    QStringList names;
    const stelvane::Json j = stelvane::Json::parse(index.toStdString(), nullptr, false);
    if (j.is_object() && j.contains("f") && j["f"].is_array()) {
        for (const stelvane::Json &item : j["f"]) {
            if (item.is_string())
                names << QStringLiteral("ldg.") + QString::fromStdString(item.get<std::string>());
        }
    }
    // The index itself comes after the entries it lists, so a run that fails midway can still find
    // the rest next time; an unreadable index yields just these two.
    names << QStringLiteral("ldg") << QStringLiteral("ldg_relay");
    return names;
}

QCoro::Task<void> Ledger::forget(std::shared_ptr<stelvane::crypto::FsStore> store)
{
    if (!store)
        co_return;
    auto reading = store->read(QStringLiteral("ldg"));
    const std::optional<QString> index = co_await std::move(reading);
    for (const QString &name : keptIn(index.value_or(QString()))) {
        auto looking = store->read(name);
        const std::optional<QString> value = co_await std::move(looking);
        if (value && !value->isEmpty()) {
            auto emptying = store->write(name, QString());
            co_await std::move(emptying);
        }
    }
}

} // namespace quorvel
