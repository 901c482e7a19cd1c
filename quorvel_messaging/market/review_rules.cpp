/*
 * Answers the questions a review of one submission raises, as plain functions that change nothing
 * they are given. The approval and withdrawal checks return nothing when the act is possible, else
 * a sentence to show, and the first failing check decides which. They read the ReviewItemState as
 * it stands at the call, so an answer holds only until more of the item loads and must be asked
 * for again then. The rest turns packs, diffs and developer records into lines of text, which can
 * be compared between two versions as plain string lists.
 */
#include "quorvel_messaging/market/review_rules.h"

#include "quorvel_messaging/market/market_words.h"
#include "stelvane_plugin_kit/kit_ids.h"


namespace quorvel::market {

// Starting a review doesn't close the submission to a decision, so both statuses count; with any
// other status approveWhy refuses.
bool ReviewRules::waiting(const SubmissionView &s) { return s.status == u"submitted" || s.status == u"in_review"; }

QStringList ReviewRules::shotShas(const ReviewItemState &s)
{
    if (const auto p = s.pack())
        return p->shots;
    return s.item ? s.item->submission.view.shots : QStringList();
}

// None means that nothing wrong was found, not that the listing was checked: it is also the answer
// while the item or the pack is absent. approveWhy therefore rules out both absences before it
// asks here.
std::optional<QString> ReviewRules::listingWrong(const ReviewItemState &s)
{
    const auto p = s.pack();
    if (!s.item || !p)
        return std::nullopt;
    const SubmissionView &v = s.item->submission.view;
    // The lists compare in order, so the same screenshots in another order also count as a
    // mismatch. A single picture note is enough to fail the listing.
    if (v.shots != p->shots || v.developer != p->developer || !s.pictureNotes.isEmpty())
        return QStringLiteral("The store's listing isn't the one this package names. Don't approve it.");
    return std::nullopt;
}

// The order of the checks matters twice over: it picks the sentence shown, and later steps use the
// item, pack and parse that earlier ones established. A new check belongs after those it depends
// on.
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
    // A pack alone isn't enough, as its parse may still carry errors. The parse is dereferenced
    // without a test, so a pack from pack() has to mean that parse is set.
    if (!s.parse->errors().isEmpty())
        return problems;
    const SubmissionView &v = s.item->submission.view;
    // Ties the approval to the exact bytes: the digest of the package read here must equal the one
    // the submission names, and the package must have come in canonical form.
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
    // Goes by pictures fetched, not pictures shown. It has to run before the loop below, which
    // would otherwise report a picture still on its way as one that can't be shown. A pack without
    // screenshots passes both loops.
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
    // Without a usable pack the id is still sought in the raw JSON, so revokeWhy can match a
    // package that fails to parse as a pack. The text must pass isPackId before it is returned.
    const auto parsed = stelvane::parseJson(s.packageBytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto id = MarketRead::optionalText(*parsed, "id");
    if (!id || !stelvane::plugin_kit::KitIds::isPackId(*id))
        return std::nullopt;
    return id;
}

std::optional<SubmissionView> ReviewRules::listingView(const ReviewItemState &s)
{
    if (!s.item)
        return std::nullopt;
    if (s.item->submission.view.listing)
        return s.item->submission.view;
    for (const SubmissionView &h : s.item->history) {
        if (h.listing)
            return h;
    }
    return std::nullopt;
}

// Asks less than approveWhy: a retired key, a pack with problems or a submission already decided
// doesn't stop a withdrawal. What must hold is that the bytes and the id are the listed ones.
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
    // An absent id compares unequal to every plugin name, so a package without a readable id is
    // refused here too.
    if (idInPackage(s) != s.item->submission.view.plugin)
        return notListed;
    return std::nullopt;
}

QStringList ReviewRules::diffShown(const QStringList &diff)
{
    QList<bool> shown(diff.size(), false);
    for (qsizetype i = 0; i < diff.size(); ++i) {
        // Two leading spaces mark an unchanged line; whatever else a line starts with counts as a
        // change.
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
    // A time of zero or less counts as unknown and leaves the date out.
    if (d.firstAt > 0)
        parts << QStringLiteral("first ") + MarketWords::date(d.firstAt);
    return parts.join(QStringLiteral(" · "));
}

namespace {

QString quoted(const QString &text) { return u'"' + text + u'"'; }

// Adds nothing when there is no sender filter. An empty entry inside a filter is spelled out,
// since it would otherwise show as a gap between commas.
void fromLine(QStringList &out, const std::optional<PackWhen> &when, const QString &path)
{
    if (!when || when->from.isEmpty())
        return;
    QStringList entries;
    for (const QString &f : when->from)
        entries << (f.isEmpty() ? QStringLiteral("(an entry that matches no one)") : f);
    out << path + QStringLiteral(".from: only from ") + entries.join(QStringLiteral(", "));
}

} // namespace

// Each line starts with its path and index in the pack, so a reader can find the entry. The
// wording is also what lookChanges would compare, so rewording a line here makes it differ from
// one produced earlier.
QStringList ReviewRules::lookClosely(const PluginPack &pack)
{
    QStringList out;
    for (int i = 0; i < pack.tagRules.size(); ++i) {
        const PackTagRule &rule = pack.tagRules[i];
        const QString at = QStringLiteral("rules.tags[%1]").arg(i);
        fromLine(out, rule.when, at + QStringLiteral(".when"));
        const std::pair<const char *, const QList<stelvane::plugin_kit::Phrase> *> lists[] = {
            {"any", &rule.any}, {"all", &rule.all}, {"none", &rule.none}};
        for (const auto &[name, phrases] : lists) {
            for (int j = 0; j < phrases->size(); ++j) {
                if (!(*phrases)[j].anchor())
                    out << at + u'.' + QLatin1String(name) + QStringLiteral("[%1]: no anchor: ").arg(j) +
                               quoted((*phrases)[j].source());
            }
        }
    }
    for (int i = 0; i < pack.sections.size(); ++i)
        fromLine(out, pack.sections[i].takes, QStringLiteral("rules.sections[%1].takes").arg(i));
    for (int i = 0; i < pack.buttons.size(); ++i) {
        const PackAction &b = pack.buttons[i];
        const QString at = QStringLiteral("rules.actions[%1]").arg(i);
        fromLine(out, b.when, at + QStringLiteral(".when"));
        if (b.verb == u"write" || b.verb == u"copy")
            out << at + QStringLiteral(" (") + b.verb + QStringLiteral(", ") + quoted(b.label) + QStringLiteral("): ") +
                       quoted(b.text);
        else if (b.verb == u"link")
            out << at + QStringLiteral(" (link, ") + quoted(b.label) + QStringLiteral("): opens ") +
                       b.url.value_or(pack.links.isEmpty() ? QString() : pack.links.first());
    }
    for (int i = 0; i < pack.incoming.size(); ++i) {
        const PackIncoming &in = pack.incoming[i];
        const QString at = QStringLiteral("rules.incoming[%1]").arg(i);
        fromLine(out, in.when, at + QStringLiteral(".when"));
        QStringList verbs;
        for (const QString &v : in.verbs)
            verbs << (v == u"markread" ? QStringLiteral("marks read") : QStringLiteral("silences"));
        // Shows the section's label, or the bare key when no section has that key.
        QString section = in.in;
        for (const PackSection &s : pack.sections) {
            if (s.key == in.in) {
                section = s.label;
                break;
            }
        }
        out << at + QStringLiteral(": ") + verbs.join(QStringLiteral(" and ")) + u' ' + section +
                   QStringLiteral(" texts as they come, once ") + quoted(in.setting) + QStringLiteral(" is on");
    }
    for (int i = 0; i < pack.links.size(); ++i)
        out << QStringLiteral("links[%1]: ").arg(i) + pack.links[i];
    return out;
}

// Compares whole lines by membership, so a pure reordering is no change. A line that carries an
// index does change when its entry moves: putting y before x in links gives "+ links[0]: y", "+
// links[1]: x" and "- links[0]: x".
QStringList ReviewRules::lookChanges(const QStringList &now, const QStringList &before)
{
    // The list keeps the order for the output and drops repeats, so a vanished line is reported
    // once; the set serves the lookups.
    QStringList earlier;
    QSet<QString> earlierSet;
    for (const QString &l : before) {
        if (!earlierSet.contains(l)) {
            earlierSet.insert(l);
            earlier << l;
        }
    }
    const QSet<QString> nowSet(now.begin(), now.end());
    QStringList out;
    for (const QString &l : now) {
        if (!earlierSet.contains(l))
            out << QStringLiteral("+ ") + l;
    }
    for (const QString &l : earlier) {
        if (!nowSet.contains(l))
            out << QStringLiteral("- ") + l;
    }
    return ifNone(out);
}

QStringList ReviewRules::ifNone(const QStringList &lines)
{
    return lines.isEmpty() ? QStringList{QStringLiteral("No change among these.")} : lines;
}

} // namespace quorvel::market
