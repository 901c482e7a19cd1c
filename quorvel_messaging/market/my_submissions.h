#pragma once

// The rules of the developer's submissions pages: one group per plug-in in
// the order the service lists them, the words of a plug-in's listing, and
// the version a new version sent from a submission starts at.

#include "quorvel_messaging/market/market_records.h"
#include "quorvel_messaging/market/market_review.h"

#include <optional>

namespace quorvel::market {

struct SubmissionGroup {
    QString plugin;
    std::optional<PluginState> state;
    QList<SubmissionView> submissions;

    // The first submission's name, else the plug-in id.
    QString name() const;
    // "Listed", "Approved, not listed" or "Not listed", and the state's note.
    QString subtitle() const;
};

struct MySubmissions {
    static QList<SubmissionGroup> groups(const MyMarket &market);
    static QString resubmitVersion(const SubmissionView &submission, const std::optional<QString> &current);
    // The status words call for attention.
    static bool alarming(const SubmissionView &submission);
    // "Bills 1.2.0", the plug-in id for an empty name.
    static QString title(const SubmissionView &submission);
};

} // namespace quorvel::market
