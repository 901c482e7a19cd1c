/*
 * Turns levels, categories and verdicts into the English words shown to people. A refusal is built
 * in steps: the verdict's first reason is cut down to a category, the category is looked up as a
 * label, and the label goes into the sentence. The cut relies on how reasons are worded, so the
 * two must change together.
 */
#include "quorvel_messaging/automod/automod_words.h"

#include <QHash>

namespace quorvel::automod_screens {

QString automodLevelLabel(AutomodRules::Level level) {
    switch (level) {
    case AutomodRules::Level::off:
        return QStringLiteral("Off");
    case AutomodRules::Level::relaxed:
        return QStringLiteral("Relaxed");
    case AutomodRules::Level::standard:
        return QStringLiteral("Standard");
    case AutomodRules::Level::strict:
        return QStringLiteral("Strict");
    }
    return QStringLiteral("Standard");
}

QString automodCategoryLabel(const QString &category) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("slur"), QStringLiteral("Slur")},
        {QStringLiteral("hate"), QStringLiteral("Hate")},
        {QStringLiteral("threat"), QStringLiteral("Threat")},
        {QStringLiteral("selfharm"), QStringLiteral("Self-harm")},
        {QStringLiteral("harassment"), QStringLiteral("Abuse")},
        {QStringLiteral("sexual"), QStringLiteral("Sexual")},
        {QStringLiteral("profanity"), QStringLiteral("Swearing")},
        {QStringLiteral("spam"), QStringLiteral("Spam or scam")},
        {QStringLiteral("word"), QStringLiteral("Your own word")},
    };
    // The second argument is the fallback, so a category without a label is shown by its raw name.
    return labels.value(category, category);
}

QString automodCategoryOf(const QString &reason) {
    // The word lists give 'blocked word "x"' and 'held word "x"'.
    if (reason.startsWith(QLatin1String("blocked word")) || reason.startsWith(QLatin1String("held word")))
        return QStringLiteral("word");
    // Other reasons start with their category, and the text up to the first space is it: "spam
    // 0.9" gives "spam". A reason without a space comes back whole.
    return reason.section(QLatin1Char(' '), 0, 0);
}

// Only the first reason is named, however many there are. A verdict without reasons is put down to
// the rule's own words.
QString automodRefusalWords(const AutomodVerdict &verdict) {
    const QString why = verdict.reasons.isEmpty() ? automodCategoryLabel(QStringLiteral("word"))
                                                  : automodCategoryLabel(automodCategoryOf(verdict.reasons.front()));
    return QStringLiteral("Not sent: the automod blocks this here (%1). Change it and send again.").arg(why);
}

} // namespace quorvel::automod_screens
