/*
 * Groups a developer's submissions by plug-in and words them for the pages. groups() builds the
 * records that name() and subtitle() then read; the other functions work on one submission.
 */
#include "quorvel_messaging/market/my_submissions.h"

#include "quorvel_messaging/market/market_rules.h"

namespace quorvel::market {

QString SubmissionGroup::name() const
{
    if (!submissions.isEmpty() && !submissions.front().name.isEmpty())
        return submissions.front().name;
    return plugin;
}

// Without a state, or with another listing word, it reads "Not listed". An "unlisted" state with
// the note "paused" gives "Approved, not listed · paused".
QString SubmissionGroup::subtitle() const
{
    const QString listing = state ? state->listing : QString();
    QString out = listing == u"listed"     ? QStringLiteral("Listed")
                  : listing == u"unlisted" ? QStringLiteral("Approved, not listed")
                                           : QStringLiteral("Not listed");
    if (state && state->note && !state->note->isEmpty())
        out += QStringLiteral(" · ") + *state->note;
    return out;
}

QList<SubmissionGroup> MySubmissions::groups(const MyMarket &market)
{
    QList<SubmissionGroup> out;
    // Holds positions in `out`, not pointers, because appending may move the groups. Plug-ins A,
    // B, A give A with two submissions, then B with one.
    QHash<QString, qsizetype> at;
    for (const stelvane::Json &json : market.submissions) {
        const SubmissionView s = SubmissionView::fromJson(json);
        auto it = at.constFind(s.plugin);
        if (it == at.constEnd()) {
            SubmissionGroup g;
            g.plugin = s.plugin;
            for (const PluginState &p : market.plugins) {
                if (p.id == s.plugin) {
                    g.state = p;
                    break;
                }
            }
            // Must come before the append: the size now is the position the new group gets.
            at.insert(s.plugin, out.size());
            out << g;
            it = at.constFind(s.plugin);
        }
        out[*it].submissions << s;
    }
    return out;
}

// An approved version is used up, so the start is the one after it; otherwise the same version is
// offered again. If that is not newer than `current`, the version after `current` is taken.
QString MySubmissions::resubmitVersion(const SubmissionView &submission, const std::optional<QString> &current)
{
    const QString start =
        submission.status == u"approved" ? SubmitVersions::nextVersion(submission.version) : submission.version;
    if (!current)
        return start;
    if (SubmitVersions::notNewer(start, *current))
        return SubmitVersions::nextVersion(*current);
    return start;
}

bool MySubmissions::alarming(const SubmissionView &submission)
{
    return submission.status == u"changes_requested" || submission.withdrawnByReview();
}

QString MySubmissions::title(const SubmissionView &submission)
{
    return (submission.name.isEmpty() ? submission.plugin : submission.name) + u' ' + submission.version;
}

} // namespace quorvel::market
