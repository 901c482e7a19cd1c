#pragma once

// A user's report about a plug-in: its reasons, in the order the report
// sheet lists them, and the record sent to the Marketplace.

#include "stelvane_base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel::market {

struct ReportReason {
    QString wire;  // what the report's "reason" carries
    QString words; // what the user reads

    static const QList<ReportReason> &all();
    // The words of the reason with that wire word, else the word itself.
    static QString wordsOf(const QString &wire);
};

struct PluginReport {
    QString plugin;
    QString version;
    QString reason;
    QString text;
    std::optional<QString> username;

    stelvane::Json toJson() const;
};

} // namespace quorvel::market
