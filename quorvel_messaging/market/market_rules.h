#pragma once

// Small rules of the submit and review screens: the proposed next version,
// version order, and the line diff reviewers read.

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::market {

struct SubmitVersions {
    // The last part raised by one; a text that is no version stays as it is.
    static QString nextVersion(const QString &version);
    // Whether version is not above other; false when either is no version.
    static bool notNewer(const QString &version, const QString &other);
};

struct ReviewDiff {
    static constexpr int kMostEdits = 2000;
    // Every line marked "  " (both), "- " (old only) or "+ " (new only); none
    // when the texts differ by more than 2000 edits.
    static std::optional<QStringList> lineDiff(const QStringList &before, const QStringList &after);
};

} // namespace quorvel::market
