#pragma once

// What the review of one submission decides on this device: whether it may
// be approved or withdrawn from here, whether its listing matches its
// package, and which diff lines are shown.

#include "quorvel_messaging/market/review_loads.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::market {

struct ReviewKeyFacts {
    bool hasSigner = false;
    bool builtIn = false; // the signer's key is one of this build's review keys
    bool retired = false;
};

struct ReviewRules {
    // Approving is possible: none; else why not.
    static std::optional<QString> approveWhy(const ReviewItemState &s, const ReviewKeyFacts &key);
    static std::optional<QString> revokeWhy(const ReviewItemState &s, const ReviewKeyFacts &key);
    static std::optional<QString> listingWrong(const ReviewItemState &s);
    static std::optional<QString> idInPackage(const ReviewItemState &s);
    // The screenshots to show: the pack's, else the submission's.
    static QStringList shotShas(const ReviewItemState &s);
    static bool waiting(const SubmissionView &s);
    // Changed lines with two lines of context either side, "…" for what is left out between.
    static QStringList diffShown(const QStringList &diff);
    // "@name · 1 plugin · 2 submissions · first 5 Mar 2025".
    static QString developerTitle(const DeveloperView &d, const std::optional<QString> &fallback);
};

} // namespace quorvel::market
