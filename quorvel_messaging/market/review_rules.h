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
    // The submission when its listing is set, else the first earlier one with a listing.
    static std::optional<SubmissionView> listingView(const ReviewItemState &s);
    // The screenshots to show: the pack's, else the submission's.
    static QStringList shotShas(const ReviewItemState &s);
    static bool waiting(const SubmissionView &s);
    // Changed lines with two lines of context either side, "…" for what is left out between.
    static QStringList diffShown(const QStringList &diff);
    // One line per thing in a pack that acts on texts or reaches outside the
    // app: sender filters, phrases without an anchor, write, copy and link
    // buttons, incoming rules and links.
    static QStringList lookClosely(const PluginPack &pack);
    // The new lines, "+ " each, then the earlier lines gone, "- " each;
    // "No change among these." when both are the same.
    static QStringList lookChanges(const QStringList &now, const QStringList &before);
    static QStringList ifNone(const QStringList &lines);
    // "@name · 1 plugin · 2 submissions · first 5 Mar 2025".
    static QString developerTitle(const DeveloperView &d, const std::optional<QString> &fallback);
};

} // namespace quorvel::market
