#pragma once

// The report sheet's sender: the report a sheet hands over (who, where and
// the messages) becomes an abuse report by this user, sealed on this device
// to the network's reviewer keys and handed to the marketplace, signed by
// the reporter.

#include "quorvel_messaging/market/abuse_report.h"
#include "quorvel_messaging/market/market_api.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel::market {

// A sheet's report (its target's JSON) as an abuse report by reporter, at
// a time; kind "message" when one of its messages is the reported one, else
// "person". None when the JSON doesn't read as a report's target.
std::optional<AbuseReport> reportOfTarget(const stelvane::Json &target, const QString &reporter, qint64 at,
                                          const QString &platform, const QString &appVersion);

struct ReportSenderSetup {
    // The marketplace client of the moment (the relay in use, its signer).
    std::function<MarketApi()> api;
    // The reviewer keys reports are sealed to: compressed P-256, base64.
    QStringList reviewerKeys;
    // The user's username, when they have one.
    std::function<QString()> reporter;
    QString platform;
    QString appVersion;
    // Wall time in ms; the process clock when unset.
    std::function<qint64()> now;
};

// Sends one report; throws with the reason (an unreadable report, no
// identity, the marketplace's refusal).
std::function<QCoro::Task<void>(stelvane::Json report)> reportSender(ReportSenderSetup setup);

} // namespace quorvel::market
