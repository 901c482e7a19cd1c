/*
 * Holds the fixed list of report reasons and turns a filled-in report into JSON.
 */
#include "quorvel_messaging/market/plugin_report.h"

namespace quorvel::market {

// Built at the first call and kept until the program ends, so the reference stays valid for
// callers.
const QList<ReportReason> &ReportReason::all()
{
    static const QList<ReportReason> reasons{
        {QStringLiteral("misleading"), QStringLiteral("It's misleading")},
        {QStringLiteral("harmful"), QStringLiteral("It's harmful or abusive")},
        {QStringLiteral("spam"), QStringLiteral("It's spam")},
        {QStringLiteral("privacy"), QStringLiteral("It asks too much of my texts")},
        {QStringLiteral("broken"), QStringLiteral("It doesn't work")},
        {QStringLiteral("other"), QStringLiteral("Something else")},
    };
    return reasons;
}

// "spam" gives "It's spam"; a word that isn't in the list comes back unchanged, so a reason
// unknown here still shows.
QString ReportReason::wordsOf(const QString &wire)
{
    for (const ReportReason &r : all()) {
        if (r.wire == wire)
            return r.words;
    }
    return wire;
}

stelvane::Json PluginReport::toJson() const
{
    stelvane::Json out = stelvane::Json::object();
    out["plugin"] = stelvane::toStd(plugin);
    out["version"] = stelvane::toStd(version);
    out["reason"] = stelvane::toStd(reason);
    out["text"] = stelvane::toStd(text);
    // Without a username the key is left out, not sent as null.
    if (username)
        out["username"] = stelvane::toStd(*username);
    return out;
}

} // namespace quorvel::market
