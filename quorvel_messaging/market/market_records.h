#pragma once

// The records the marketplace service speaks, and the small readers every
// one of them uses, so that bad input is treated the same way everywhere.
// Records are plain values; a missing or mistyped optional field takes its
// default, a missing required one fails with std::invalid_argument.

#include "quorvel_messaging/plugins/pack/plugin_pack.h"
#include "stelvane_base/json.h"
#include "stelvane_plugin_kit/review.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::market {

struct MarketRead {
    static qint64 integer(const stelvane::Json &value, qint64 fallback = 0);
    static std::optional<qint64> maybeInteger(const stelvane::Json &value);
    static QStringList texts(const stelvane::Json &value);
    static QList<stelvane::Json> maps(const stelvane::Json &value);
    static QString text(const stelvane::Json &obj, const char *key, const QString &fallback = {});
    static std::optional<QString> optionalText(const stelvane::Json &obj, const char *key);
    static bool flag(const stelvane::Json &obj, const char *key);
    // CR LF and lone CR become LF; trimmed at both ends.
    static QString marketWords(const QString &text);
};

// Whole-text patterns of the ids the service hands out.
struct MarketIds {
    static bool isSha256(const QString &text);      // 64 lower-case hex digits
    static bool isSid(const QString &text);         // 24
    static bool isRid(const QString &text);         // 16
    static bool isDeveloperId(const QString &text); // 32
};

struct MarketApproval {
    static stelvane::plugin_kit::PackApproval fromJson(const stelvane::Json &value);
    static stelvane::Json toJson(const stelvane::plugin_kit::PackApproval &a);
    // Lower-case hex SHA-256 of key, sig and the approval's words.
    static QString fingerprint(const stelvane::plugin_kit::PackApproval &a);
};

struct MarketRevocation {
    static stelvane::plugin_kit::PackRevocation fromJson(const stelvane::Json &value);
    static stelvane::Json toJson(const stelvane::plugin_kit::PackRevocation &r);
};

struct CatalogEntry {
    QString id;
    QString version;
    QString sha256;
    stelvane::plugin_kit::PackApproval approval;
    qint64 size = 0;
    std::optional<qint64> listedAt;
    qint64 updatedAt = 0;

    static CatalogEntry fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct Catalog {
    qint64 v = 1;
    qint64 at = 0;
    QList<CatalogEntry> plugins;
    std::optional<QString> etag;

    static Catalog fromJson(const stelvane::Json &value, std::optional<QString> etag = std::nullopt);
    stelvane::Json toJson() const;
};

// The revoked-list answer, held whole.
struct RevokedList {
    stelvane::Json answer;
    QList<stelvane::Json> revoked() const;
    QList<stelvane::Json> retired() const;
};

struct MarketIssue {
    static PackIssue fromJson(const stelvane::Json &value);
    static stelvane::Json toJson(const PackIssue &issue);
};

struct PluginState {
    QString id;
    QString listing = QStringLiteral("none");
    std::optional<QString> current;
    std::optional<QString> by;
    std::optional<QString> note;
    std::optional<qint64> noteAt;

    static PluginState fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct MyMarket {
    bool blocked = false;
    // Submission views, as the service wrote them.
    QList<stelvane::Json> submissions;
    QList<PluginState> plugins;

    static MyMarket fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct ReportView {
    QString rid;
    QString plugin;
    QString version;
    QString reason = QStringLiteral("other");
    QString text;
    std::optional<QString> username;
    bool verified = false;
    qint64 at = 0;
    bool done = false;
    std::optional<qint64> doneAt;

    static ReportView fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
};

struct SealedReportRow {
    QString rid;
    QString sealed;
    qint64 at = 0;
    bool done = false;

    static std::optional<SealedReportRow> fromJson(const stelvane::Json &value);
};

} // namespace quorvel::market
