/*
 * Turns the JSON of a report sheet into a sealed abuse report and sends it. The function
 * reportSender() returns fills in the report through reportOfTarget(), decodes the reviewer keys
 * and hands both to sealAndSend(), which seals first and sends after.
 */
#include "quorvel_messaging/market/report_sender.h"

#include "stelvane_base/user_error.h"

#include <QDateTime>

#include <memory>

namespace quorvel::market {

namespace {

QCoro::Task<void> sealAndSend(MarketApi api, AbuseReport report, QList<QByteArray> keys) {
    // The reporter signs inside the seal: no identity, nothing goes.
    if (!api.signer())
        throw MarketError(QStringLiteral("no_identity"), MarketApi::reporting());
    auto sealing = abuse_report::seal(std::move(report), std::move(keys), api.signer());
    const QString sealed = co_await std::move(sealing);
    auto sending = api.reportPerson(sealed);
    co_await std::move(sending);
}

} // namespace

// Works on a copy of the target and overwrites the keys set below, so a sheet can't choose its own
// reporter or time. One message with "r" true makes the kind "message"; no messages, or none
// marked, makes it "person".
std::optional<AbuseReport> reportOfTarget(const stelvane::Json &target, const QString &reporter, qint64 at,
                                          const QString &platform, const QString &appVersion) {
    if (!target.is_object())
        return std::nullopt;
    stelvane::Json j = target;
    bool reported = false;
    if (const auto it = j.find("messages"); it != j.end() && it->is_array())
        for (const stelvane::Json &m : *it)
            reported = reported || (m.is_object() && m.value("r", false) == true);
    j["v"] = 1;
    j["kind"] = reported ? "message" : "person";
    j["reason"] = "other";
    j["note"] = "";
    j["by"] = stelvane::toStd(reporter);
    j["at"] = at;
    j["platform"] = stelvane::toStd(platform);
    j["app"] = stelvane::toStd(appVersion);
    return AbuseReport::fromJson(j);
}

std::function<QCoro::Task<void>(stelvane::Json report)> reportSender(ReportSenderSetup setup) {
    auto kept = std::make_shared<const ReportSenderSetup>(std::move(setup));
    // Not a coroutine itself: it runs through at the call, and sealAndSend() takes its arguments
    // by value, so nothing refers to the captures while sending waits. The two errors below are
    // therefore thrown by the call, while those of sealing and sending come when the task is
    // awaited.
    return [kept](stelvane::Json target) -> QCoro::Task<void> {
        // Time and name are asked for at each report, not when the sender is made.
        const qint64 at = kept->now ? kept->now() : QDateTime::currentMSecsSinceEpoch();
        const QString by = kept->reporter ? kept->reporter() : QString();
        std::optional<AbuseReport> report = reportOfTarget(target, by, at, kept->platform, kept->appVersion);
        if (!report)
            throw stelvane::UserError(QStringLiteral("The report couldn't be read."));
        if (!kept->api)
            throw stelvane::UserError(QStringLiteral("Reports can't be sent from here."));
        QList<QByteArray> keys;
        for (const QString &k : kept->reviewerKeys)
            keys << QByteArray::fromBase64(k.toLatin1());
        return sealAndSend(kept->api(), std::move(*report), std::move(keys));
    };
}

} // namespace quorvel::market
