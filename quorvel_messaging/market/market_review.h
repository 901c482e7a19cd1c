#pragma once

// What the service says about submissions: to their developer
// (SubmissionView, SubmissionNote), to a reviewer (ReviewRow, ReviewItem
// and its parts, ReviewQueue), and the pretty text reviewers read a pack in.
// Reading is tolerant: a field of the wrong type takes its default.

#include "stelvane_base/json.h"
#include "stelvane_plugin_kit/review.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::market {

struct SubmissionNote {
    qint64 at = 0;
    QString by = QStringLiteral("reviewer");
    QString text;
    std::optional<QString> status;

    static SubmissionNote fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct SubmissionView {
    QString sid;
    QString plugin;
    QString version;
    QString sha256;
    qint64 size = 0;
    QString status = QStringLiteral("submitted");
    QString name;
    QString tagline;
    QString description;
    QString symbol = QStringLiteral("puzzle");
    QString hue = QStringLiteral("slate");
    QString shelf = QStringLiteral("tools");
    QStringList labels;
    QStringList permissions;
    QStringList links;
    std::optional<QString> developer;
    std::optional<QString> support;
    std::optional<QString> whatsNew;
    std::optional<QString> minApp;
    qint64 submittedAt = 0;
    qint64 updatedAt = 0;
    QList<SubmissionNote> notes;
    QStringList shots; // SHA-256 digests, in order
    QString list = QStringLiteral("now");
    std::optional<QString> listing;
    std::optional<qint64> revokedAt;
    std::optional<QString> revokedWhy;

    // Still before a reviewer's last word.
    bool isOpen() const;
    bool withdrawnByReview() const { return revokedAt.has_value(); }

    static SubmissionView fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

// A queue row: the submission and what the service adds about it.
struct ReviewRow {
    SubmissionView view;
    QString developerId;
    bool verified = false;
    bool blocked = false;
    bool isUpdate = false;
    QStringList newPermissions;
    bool again = false;

    static ReviewRow fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

// The listed version a submission would replace.
struct PreviousVersion {
    QString version;
    QString sha256;
    QString package; // base64

    // None unless an object whose three fields are texts.
    static std::optional<PreviousVersion> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

// The earlier submission on which a reviewer asked for changes.
struct AskedBefore {
    QString sid;
    QString version;
    QString sha256;
    QString package;
    QString note;
    QString status = QStringLiteral("changes_requested");

    // None unless an object whose "package" is a text.
    static std::optional<AskedBefore> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct DeveloperView {
    QString id;
    std::optional<QString> username;
    bool blocked = false;
    qint64 plugins = 0;
    qint64 submissions = 0;
    qint64 firstAt = 0;

    static DeveloperView fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct ReviewItem {
    ReviewRow submission;
    QString package; // base64
    std::optional<PreviousVersion> previous;
    std::optional<AskedBefore> asked;
    QList<SubmissionView> history;
    DeveloperView developer;

    static ReviewItem fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct ReviewQueue {
    QList<ReviewRow> open;
    QList<ReviewRow> recent;
    QMap<QString, qint64> counts;

    qint64 count(const QString &name) const { return counts.value(name, 0); }
    // Submitted plus in review.
    qint64 waiting() const;

    static ReviewQueue fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct RetirementJson {
    static stelvane::Json toJson(const stelvane::plugin_kit::PackRetirement &r);
    // Throws std::invalid_argument "Not a retirement" unless the four fields
    // have their types.
    static stelvane::plugin_kit::PackRetirement fromJson(const stelvane::Json &value);
};

struct ReviewPretty {
    // A pack's decoded JSON as reviewers read it: keys sorted, two spaces a
    // level, the outermost icon as its size, and rule phrases with every
    // character outside printable ASCII escaped.
    static QString prettyPack(const stelvane::Json &value);
    // Strict UTF-8, then JSON, then prettyPack; none on any failure.
    static std::optional<QString> prettyOf(const QByteArray &bytes);
    // The byte count of a base64 text, or the text's length when it isn't base64.
    static qint64 iconBytes(const QString &text);
    // Standard base64 to bytes; empty for a text that isn't base64.
    static QByteArray decode(const QString &text);
};

} // namespace quorvel::market
