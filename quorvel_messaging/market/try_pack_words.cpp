/*
 * Puts the result of trying a pack on a text into words for the user. trialLines gives the full
 * account of one trial and sampleOutcome a short form of it, and both stop early when the trial
 * didn't see the text. Both look up the section through sectionLabel, which can answer nothing,
 * and each handles that case in its own way. No state is kept here apart from the fixed list of
 * samples.
 */
#include "quorvel_messaging/market/try_pack_words.h"

namespace quorvel::market {

namespace {

// A tag with a value reads name=value and one without is the bare name, so amount with 45.20 and a
// valueless bill, joined by ", ", give "amount=45.20, bill".
QString tagWords(const QList<std::pair<QString, std::optional<QString>>> &tags, const QString &joint)
{
    QStringList out;
    for (const auto &[name, value] : tags)
        out << (value ? name + u'=' + *value : name);
    return out.join(joint);
}

QString slotWords(const QString &slot)
{
    if (slot == u"row")
        return QStringLiteral("On its row");
    if (slot == u"list.conversation.menu")
        return QStringLiteral("In a conversation's menu in the list");
    if (slot == u"conversation.header")
        return QStringLiteral("In a conversation's header");
    if (slot == u"conversation.message.menu")
        return QStringLiteral("In a message's menu");
    // A slot with no wording above is shown under its own name, so its buttons still get a line.
    return slot;
}

} // namespace

const QList<PackSample> &TryPackWords::samples()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays good. The rows give no sender, so each takes PackSample's default.
    static const QList<PackSample> all{
        {"s01", "Your bill is ready. Amount due: $45.20 by 3 Dec. Pay at https://pay.example.com/pay"},
        {"s02", "EnergyCo: your statement is ready to view online."},
        {"s03", "Thank you for your payment of \u00a330.00. It may take 2 days to show."},
        {"s04", "Payment of \u20ac12,50 received. Ref 88213."},
        {"s05", "Reminder: minimum payment due on your card."},
        {"s06", "Your council tax is due next week."},
        {"s07", "Your parcel has shipped! Tracking number: 1Z999AA10123456784"},
        {"s08", "Your order is out for delivery today."},
        {"s09", "We tried to deliver your parcel. Missed delivery, rebook at parcels.example.net"},
        {"s10", "Good news, your order has been dispatched."},
        {"s11", "Your new blue parcel has shipped. Tracking no. JD014600006295117"},
        {"s12", "Your code is 735160. Don\u2019t share it with anyone."},
        {"s13", "Are we still on for dinner on Friday?"},
        {"s14", "Your appointment is on March 5th at 3pm. Reply C to cancel."},
        {"s15", "Congratulations! You have won a $500 gift card. Claim now: http://prize.example.org/win"},
        {"s16", "Vote YES on Measure 12 this Tuesday. Paid for by Friends of the Park."},
    };
    return all;
}

std::optional<QString> TryPackWords::sectionLabel(const PluginPack &pack, const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    for (const PackSection &s : pack.sections) {
        if (s.key == *key)
            return s.label;
    }
    // No key at all and a key that no section has both end as nullopt.
    return std::nullopt;
}

QString TryPackWords::took(qint64 micros)
{
    // Dividing as a double keeps the fraction, so 1234 becomes 1.234 and then 1.2.
    return QStringLiteral("Took ") + QString::number(double(micros) / 1000.0, 'f', 1) + QStringLiteral(" ms");
}

QStringList TryPackWords::trialLines(const PluginPack &pack, const PackTrial &trial)
{
    // An unseen text gets this single line, without even the time taken.
    if (!trial.sees)
        return {QStringLiteral("It doesn't see this text: it reads texts from numbers not in your contacts, one to "
                               "one, and nothing else.")};
    QStringList lines;
    lines << (trial.tags.isEmpty() ? QStringLiteral("No tags") : QStringLiteral("Tags: ") + tagWords(trial.tags, QStringLiteral(", ")));
    // A key that matches no section is shown as it stands, so the line still names a destination.
    if (!trial.section)
        lines << QStringLiteral("It stays in Messages");
    else
        lines << QStringLiteral("It goes to ") + sectionLabel(pack, trial.section).value_or(*trial.section);
    // A look with neither value nor caption gets no line, as nothing would follow "Its row: ".
    if (trial.look && (trial.look->value || trial.look->caption)) {
        QStringList parts;
        if (trial.look->value)
            parts << *trial.look->value;
        if (trial.look->caption)
            parts << *trial.look->caption;
        lines << QStringLiteral("Its row: ") + parts.join(QStringLiteral(" · "));
    }
    for (const auto &[slot, labels] : trial.buttons) {
        if (!labels.isEmpty())
            lines << slotWords(slot) + QStringLiteral(": ") + labels.join(QStringLiteral(", "));
    }
    if (!trial.incoming.isEmpty()) {
        QStringList steps;
        // Any step other than "markread" is worded as taking the notification away, so a new kind
        // of step needs its own wording here.
        for (const auto &step : trial.incoming)
            steps << (step == QStringLiteral("markread") ? QStringLiteral("mark it read")
                                                         : QStringLiteral("take its notification away"));
        lines << QStringLiteral("As it comes: ") + steps.join(QStringLiteral(" and "));
    }
    if (trial.shadowedBy)
        lines << QStringLiteral("In this app, ") + *trial.shadowedBy + QStringLiteral(" takes this text first");
    lines << took(trial.timeUs);
    return lines;
}

QString TryPackWords::sampleOutcome(const PluginPack &pack, const PackTrial &trial)
{
    if (!trial.sees)
        return QStringLiteral("not seen");
    QStringList parts;
    // Unlike in trialLines, a key that matches no section adds nothing here, and without tags the
    // outcome is then "nothing".
    if (const auto label = sectionLabel(pack, trial.section))
        parts << *label;
    for (const auto &[name, value] : trial.tags)
        parts << (value ? name + u'=' + *value : name);
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(" · "));
}

} // namespace quorvel::market
