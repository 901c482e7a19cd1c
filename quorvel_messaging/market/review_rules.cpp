#include "quorvel_messaging/market/review_rules.h"

#include "quorvel_messaging/market/market_words.h"
#include "stelvane_plugin_kit/kit_ids.h"


namespace quorvel::market {

bool ReviewRules::waiting(const SubmissionView &s) { return s.status == u"submitted" || s.status == u"in_review"; }

QStringList ReviewRules::shotShas(const ReviewItemState &s)
{
    if (const auto p = s.pack())
        return p->shots;
    return s.item ? s.item->submission.view.shots : QStringList();
}

std::optional<QString> ReviewRules::listingWrong(const ReviewItemState &s)
{
    const auto p = s.pack();
    if (!s.item || !p)
        return std::nullopt;
    const SubmissionView &v = s.item->submission.view;
    if (v.shots != p->shots || v.developer != p->developer || !s.pictureNotes.isEmpty())
        return QStringLiteral("The store's listing isn't the one this package names. Don't approve it.");
    return std::nullopt;
}

std::optional<QString> ReviewRules::approveWhy(const ReviewItemState &s, const ReviewKeyFacts &key)
{
    const QString problems = QStringLiteral("The plugin has problems.");
    if (!key.hasSigner)
        return QStringLiteral("This device has no Stelvane identity of its own: review from your phone.");
    if (!key.builtIn || key.retired)
        return QStringLiteral("This build doesn't trust this device's key for reviews: its approvals wouldn't install.");
    const auto p = s.pack();
    if (!s.item || !p)
        return problems;
    if (!s.parse->errors().isEmpty())
        return problems;
    const SubmissionView &v = s.item->submission.view;
    if (s.packageDigest != v.sha256 || !s.sentCanonical)
        return problems;
    if (p->id != v.plugin || p->version != v.version)
        return problems;
    if (!waiting(v))
        return QStringLiteral("It isn't waiting for a decision.");
    if (const auto wrong = listingWrong(s))
        return wrong;
    if (!s.picturesFailed.isEmpty())
        return QStringLiteral("A screenshot couldn't be loaded. Refresh to try again.");
    for (int i = 0; i < p->shots.size(); ++i) {
        if (!s.picturesDone.contains(i))
            return QStringLiteral("Its screenshots are still loading.");
    }
    for (int i = 0; i < p->shots.size(); ++i) {
        if (!s.pictures.contains(i))
            return QStringLiteral("A screenshot can't be shown on this device, so it can't be checked: ask for changes.");
    }
    return std::nullopt;
}

std::optional<QString> ReviewRules::idInPackage(const ReviewItemState &s)
{
    if (const auto p = s.pack())
        return p->id;
    const auto parsed = stelvane::parseJson(s.packageBytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto id = MarketRead::optionalText(*parsed, "id");
    if (!id || !stelvane::plugin_kit::KitIds::isPackId(*id))
        return std::nullopt;
    return id;
}

std::optional<QString> ReviewRules::revokeWhy(const ReviewItemState &s, const ReviewKeyFacts &key)
{
    if (!s.item)
        return QStringLiteral("It hasn't been read yet.");
    if (!key.hasSigner)
        return QStringLiteral("This device has no Stelvane identity of its own: review from your phone.");
    if (!key.builtIn)
        return QStringLiteral("This build doesn't trust this device's key: no app would take its withdrawal.");
    const QString notListed = QStringLiteral("This package isn't the one the store lists: it can't be withdrawn from here.");
    if (s.packageDigest != s.item->submission.view.sha256)
        return notListed;
    if (idInPackage(s) != s.item->submission.view.plugin)
        return notListed;
    return std::nullopt;
}

QStringList ReviewRules::diffShown(const QStringList &diff)
{
    QList<bool> shown(diff.size(), false);
    for (qsizetype i = 0; i < diff.size(); ++i) {
        if (diff[i].startsWith(QStringLiteral("  ")))
            continue;
        for (qsizetype j = std::max<qsizetype>(0, i - 2); j <= std::min(diff.size() - 1, i + 2); ++j)
            shown[j] = true;
    }
    QStringList out;
    bool skipped = false;
    for (qsizetype i = 0; i < diff.size(); ++i) {
        if (!shown[i]) {
            skipped = true;
            continue;
        }
        if (skipped && !out.isEmpty())
            out << QStringLiteral("…");
        skipped = false;
        out << diff[i];
    }
    return out;
}

QString ReviewRules::developerTitle(const DeveloperView &d, const std::optional<QString> &fallback)
{
    QStringList parts;
    parts << QStringLiteral("@") + d.username.value_or(fallback.value_or(QStringLiteral("?")));
    parts << QString::number(d.plugins) + (d.plugins == 1 ? QStringLiteral(" plugin") : QStringLiteral(" plugins"));
    parts << QString::number(d.submissions) +
                 (d.submissions == 1 ? QStringLiteral(" submission") : QStringLiteral(" submissions"));
    if (d.firstAt > 0)
        parts << QStringLiteral("first ") + MarketWords::date(d.firstAt);
    return parts.join(QStringLiteral(" · "));
}

} // namespace quorvel::market
