/*
 * Turns a message record into the plain values a bubble is drawn from, without touching a widget.
 * wordsOf cuts the effect phrase off the body and settles which words are shown; bigEmojiRem takes
 * that result, so the words have to be worked out first and from the same message. The other
 * functions read the message, a part or the reactions directly. Nothing is kept between calls, so
 * layout, painting and click handling can ask again and get the same answer. foldReactions comes
 * before reactionsLabel, which sums up the folds.
 */
#include "quorvel_screens/conversation/bubbles/bubble_look.h"

#include "quorvel_screens/conversation/timeline.h"
#include "stelvane_base/words.h"

namespace quorvel::conversation::bubbles {

// The effects are stored before the undecryptable return, so a locked message still carries them,
// while its reply stays empty and a translation is ignored.
BubbleWords wordsOf(const Message &m, const std::optional<QString> &translated) {
    const effects::SentWith split = effects::sentWith(m.body);
    BubbleWords w;
    w.effect = split.bubble;
    w.screen = split.screen;
    if (m.notice && *m.notice == QLatin1String("undecryptable")) {
        w.undecryptable = true;
        w.shown = timeline::undecryptableWords();
        return w;
    }
    // The reply is kept even when a translation takes the place of its body, so the quote still
    // stands above translated words.
    w.reply = dmReplyOf(split.text);
    if (translated)
        w.shown = *translated;
    else if (w.reply)
        w.shown = w.reply->body;
    else
        w.shown = split.text;
    return w;
}

// An outgoing bubble that starts a run of several, with radii 16 and 4.8, gets topStart 16, topEnd
// 16, bottomEnd 4.8 and bottomStart 16.
Corners cornersOf(bool outgoing, bool startsRun, bool endsRun, double large, double small) {
    const double top = startsRun ? large : small;
    const double bottom = endsRun ? large : small;
    if (outgoing)
        return Corners{large, top, bottom, large};
    return Corners{top, large, large, bottom};
}

PartView partViewOf(const Attachment &part) {
    if (part.isImage()) {
        const QString name = part.name.value_or(QString());
        // The sticker test reads what follows the last slash, so "a/b/quorvel-sticker-1.png"
        // counts. It has to come before the picture test, which would take an image sticker as
        // well.
        if (name.section(QLatin1Char('/'), -1).startsWith(QLatin1String("quorvel-sticker")))
            return PartView::sticker;
    }
    if (part.type.startsWith(QLatin1String("image/")) || (part.untyped() && part.isImage()))
        return PartView::picture;
    if (part.type.startsWith(QLatin1String("video/")))
        return PartView::video;
    if (part.isAudio())
        return PartView::voice;
    return PartView::pill;
}

double bigEmojiRem(const Message &m, const BubbleWords &words, bool bigEmojiOn) {
    if (!bigEmojiOn || words.undecryptable || !m.parts.isEmpty() || words.shown.trimmed().isEmpty())
        return 0;
    // A count outside 1 to 3 falls through to 0, and the words go in a box.
    const int n = effects::emojiOnly(words.shown);
    if (n == 1)
        return 5;
    if (n == 2 || n == 3)
        return 4;
    return 0;
}

QString missingWords(const Message &m) {
    if (m.missing)
        return stelvane::words::t(QStringLiteral("{missing}: open it in Google Messages to see it"),
                                  {{QStringLiteral("missing"), *m.missing}});
    return stelvane::words::t(m.outgoing ? QStringLiteral("Picture or file, not kept on this phone")
                                         : QStringLiteral("Attachment"));
}

DeliveryMark deliveryMarkOf(const Message &m) {
    if (!m.outgoing || m.state == QLatin1String("failed"))
        return DeliveryMark::none;
    if (m.state == QLatin1String("sending") || m.state == QLatin1String("waiting"))
        return DeliveryMark::clock;
    if (m.state == QLatin1String("delivered") || m.state == QLatin1String("read"))
        return DeliveryMark::doubleCheck;
    // The single check is the fallback, so an outgoing state not named above shows it too.
    return DeliveryMark::check;
}

bool markIsAccent(const Message &m) { return m.state == QLatin1String("read"); }

QList<ReactionFold> foldReactions(const QList<Reaction> &reactions,
                                  const std::function<std::optional<QString>(const QString &from)> &nameOf) {
    QList<ReactionFold> out;
    // Maps an emoji to its index in out rather than to a pointer, since appending may move the
    // folds. Reactions ❤️, 👍, ❤️ give ❤️ with 2, then 👍 with 1.
    QHash<QString, qsizetype> at;
    for (const Reaction &r : reactions) {
        auto it = at.constFind(r.emoji);
        qsizetype i = 0;
        if (it == at.constEnd()) {
            i = out.size();
            at.insert(r.emoji, i);
            out.append(ReactionFold{r.emoji, 0, {}});
        } else {
            i = *it;
        }
        ++out[i].count;
        if (nameOf)
            if (const auto name = nameOf(r.from))
                out[i].names << *name;
    }
    return out;
}

QString reactionsLabel(const QList<ReactionFold> &folds) {
    // The total counts reactions, not folds: folds of 2 and 1 read as 3 reactions followed by two
    // emoji.
    int total = 0;
    QStringList emoji;
    for (const ReactionFold &f : folds) {
        total += f.count;
        emoji << f.emoji;
    }
    return QString::number(total) + (total == 1 ? QStringLiteral(" reaction: ") : QStringLiteral(" reactions: ")) +
           emoji.join(QLatin1Char(' '));
}

} // namespace quorvel::conversation::bubbles
