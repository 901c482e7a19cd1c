/*
 * Converts between reactions sent as ordinary text, such as Loved "hi", and structured ones, and
 * folds them onto the messages they speak of. parseReaction reads the known forms and reactionText
 * writes them, both from the wordings() table. foldReactions parses each message, finds its target
 * through quoteMatches and collects the reactions under the target's key; foldCorrections pairs
 * "Correction: " texts with edited messages. Both folds look for targets at higher indexes, so
 * they need the list newest first, and they leave in place whatever finds no target.
 */
#include "quorvel_messaging/message_text/text_reactions.h"

#include "quorvel_messaging/message_text/text_cut.h"

#include <QRegularExpression>

#include <array>

namespace quorvel {

namespace {

// The joiner U+200D and the selector U+FE0F count, so a joined sequence passes point by point.
// Plain digits do not, so a keycap built on one fails.
bool isEmojiPoint(char32_t c) {
    return c >= 0x1F000 || (c >= 0x2190 && c <= 0x2BFF) || c == 0xA9 || c == 0xAE || c == 0x200D || c == 0x203C ||
           c == 0x2049 || c == 0x20E3 || c == 0xFE0F;
}

// `verb` and `noun` are what reactionText writes. The two Read lists are what parseReaction
// accepts, and must be in lower case because it compares them with lowered text.
struct Wording {
    const char16_t *emoji;
    const char *verb;
    QList<const char *> verbsRead;
    const char *noun;
    QList<const char *> nounsRead;
};

const std::array<Wording, 6> &wordings() {
    static const std::array<Wording, 6> table = {{
        {u"\u2764\uFE0F", "Loved", {"loved"}, "a heart", {"a heart"}},
        {u"\U0001F44D", "Liked", {"liked"}, "a like", {"a like"}},
        {u"\U0001F44E", "Disliked", {"disliked"}, "a dislike", {"a dislike"}},
        {u"\U0001F602", "Laughed at", {"laughed at"}, "a laugh", {"a laugh"}},
        {u"\u203C\uFE0F", "Emphasized", {"emphasized", "emphasised"}, "an exclamation",
         {"an exclamation", "an exclamation mark", "an emphasis"}},
        {u"\u2753", "Questioned", {"questioned"}, "a question mark", {"a question mark"}},
    }};
    return table;
}

const Wording *wordingOf(const QString &emoji) {
    // Compares exactly, so a heart without its U+FE0F has no wording and is written in the
    // "Reacted" form.
    for (const Wording &w : wordings())
        if (emoji == QStringView(w.emoji))
            return &w;
    return nullptr;
}

std::optional<QString> quoted(const QString &rest) {
    const QString t = rest.trimmed();
    // A lone quote mark would pass as both the opening and the closing one.
    if (t.size() < 2)
        return std::nullopt;
    static const QStringView opening = u"\"\u201C\u201D\u201E\u201F'\u2018\u2019";
    static const QStringView closing = u"\"\u201C\u201D\u201F'\u2018\u2019";
    // The two marks need not be a matching pair, but U+201E may only open.
    if (!opening.contains(t.front()) || !closing.contains(t.back()))
        return std::nullopt;
    return t.mid(1, t.size() - 2);
}

std::optional<ParsedReaction> target(const QString &emoji, const QString &rest, bool removed) {
    // Asking for a quote or a media noun keeps ordinary sentences out: "Loved that film" gives
    // nothing.
    if (const auto q = quoted(rest); q && !q->trimmed().isEmpty())
        return ParsedReaction{emoji, *q, false, removed};
    static const QRegularExpression mediaNoun(
        QStringLiteral("^(an? )(image|photo|picture|video|gif|attachment|movie|sticker|audio message|voice message)\\z"),
        QRegularExpression::CaseInsensitiveOption);
    if (mediaNoun.match(rest.trimmed()).hasMatch())
        return ParsedReaction{emoji, std::nullopt, true, removed};
    return std::nullopt;
}

// Levels curly and straight quotes, spacing and case, so a quote still fits its message when these
// differ.
QString norm(const QString &text) {
    QString t = text;
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if (u == 0x201C || u == 0x201D || u == 0x201E || u == 0x201F)
            c = u'"';
        else if (u == 0x2018 || u == 0x2019)
            c = u'\'';
    }
    return t.simplified().toLower();
}

QString bare(const QString &text) {
    QString out;
    for (const char32_t c : text.toUcs4())
        if (!isEmojiPoint(c))
            out += QString::fromUcs4(&c, 1);
    return out;
}

bool normMatches(const QString &q, const QString &b) {
    if (q.isEmpty() || b.isEmpty())
        return false;
    if (q == b)
        return true;
    // A quote cut short matches by its beginning: "hello wo..." fits "hello world". The stem needs
    // 3 characters, so "hi..." fits nothing but an identical text.
    QString stem;
    if (q.endsWith(QChar(0x2026)))
        stem = q.chopped(1).trimmed();
    else if (q.endsWith(QLatin1String("...")))
        stem = q.chopped(3).trimmed();
    else
        return false;
    return stem.size() >= 3 && b.startsWith(stem);
}

// Keeps the last ten digits, so an 11-digit number with a leading country code equals the same 10
// digits without it, however each is punctuated.
QString lastTenDigits(const QString &a) {
    QString d;
    for (const QChar c : a)
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            d += c;
    return d.size() > 10 ? d.right(10) : d;
}

// An empty string is the sender of outgoing messages, as personOf gives it, and equals only
// another empty one. If `a` has no digits, the two are compared as they stand.
bool samePerson(const QString &a, const QString &b) {
    if (a.isEmpty() || b.isEmpty())
        return a == b;
    const QString da = lastTenDigits(a);
    if (!da.isEmpty())
        return da == lastTenDigits(b);
    return a == b;
}

QString personOf(const Message &m) { return m.outgoing ? QString() : m.address; }

} // namespace

bool isEmojiRun(const QString &text, int max) {
    if (text.isEmpty())
        return false;
    int points = 0;
    // Counts code points, not visible emoji: a heart with its U+FE0F is two.
    for (const char32_t c : text.toUcs4())
        if (++points > max || !isEmojiPoint(c))
            return false;
    return true;
}

std::optional<ParsedReaction> parseReaction(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2000)
        return std::nullopt;
    const QString lower = t.toLower();
    // When target() refuses what follows a verb, the search goes on, so the later forms still get
    // their turn.
    for (const Wording &w : wordings())
        for (const char *verb : w.verbsRead) {
            const QString v = QString::fromLatin1(verb) + QLatin1Char(' ');
            if (lower.startsWith(v))
                if (auto r = target(QString::fromUtf16(w.emoji), t.mid(v.size()), false))
                    return r;
        }
    // The first group takes as little as it can before " to ", and isEmojiRun then refuses texts
    // like "Reacted badly to it". The dot matches newlines so that a quote may span lines.
    static const QRegularExpression reacted(QStringLiteral("^Reacted (.+?) to (.+)\\z"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = reacted.match(t); m.hasMatch() && isEmojiRun(m.captured(1)))
        if (auto r = target(m.captured(1), m.captured(2), false))
            return r;
    static const QRegularExpression removedForm(QStringLiteral("^Removed (.+?) from (.+)\\z"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = removedForm.match(t); m.hasMatch()) {
        const QString what = m.captured(1).toLower();
        std::optional<QString> emoji;
        // A noun such as "a heart" is turned back into its emoji; failing that, the emoji itself
        // may stand in its place.
        for (const Wording &w : wordings())
            for (const char *noun : w.nounsRead)
                if (!emoji && what == QLatin1String(noun))
                    emoji = QString::fromUtf16(w.emoji);
        if (!emoji && isEmojiRun(m.captured(1)))
            emoji = m.captured(1);
        if (emoji)
            if (auto r = target(*emoji, m.captured(2), true))
                return r;
    }
    // The form without a verb is tried last: an emoji without spaces, then " to " and the target.
    static const QRegularExpression bareForm(QStringLiteral("^([^\\s\\x{A0}\\x{2000}-\\x{200A}\\x{3000}]+) to (.+)\\z"),
                                             QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = bareForm.match(t); m.hasMatch() && isEmojiRun(m.captured(1)))
        if (auto r = target(m.captured(1), m.captured(2), false))
            return r;
    return std::nullopt;
}

QString reactionText(const QString &emoji, const Message &message, bool removed) {
    QString target;
    const QString body = message.body.trimmed();
    if (!body.isEmpty()) {
        // A body of 121 units or more is cut to 100 and given an ellipsis, which normMatches takes
        // as a prefix; one of 120 is quoted whole.
        const QString shown = body.size() > 120 ? cutUnits(body, 100).trimmed() + QChar(0x2026) : body;
        target = QChar(0x201C) + shown + QChar(0x201D);
    } else {
        const bool video = std::any_of(message.parts.begin(), message.parts.end(),
                                       [](const Attachment &a) { return a.type.startsWith(QLatin1String("video/")); });
        // target() knows both nouns, so parseReaction reads them back as media.
        target = video ? QStringLiteral("a video") : QStringLiteral("an image");
    }
    const Wording *w = wordingOf(emoji);
    if (removed)
        return QStringLiteral("Removed ") + (w ? QString::fromLatin1(w->noun) : emoji) + QStringLiteral(" from ") + target;
    if (w)
        return QString::fromLatin1(w->verb) + QLatin1Char(' ') + target;
    return QStringLiteral("Reacted ") + emoji + QStringLiteral(" to ") + target;
}

std::optional<QString> reactionSnippet(const QString &text) {
    const auto r = parseReaction(text);
    if (!r)
        return std::nullopt;
    // target() keeps a flag and not the noun, so every media reaction reads "a picture" here, a
    // video included.
    const QString target =
        r->media ? QStringLiteral("a picture") : QChar(0x201C) + r->quote.value_or(QString()) + QChar(0x201D);
    if (r->removed)
        return QStringLiteral("Removed ") + r->emoji + QStringLiteral(" from ") + target;
    return QStringLiteral("Reacted ") + r->emoji + QStringLiteral(" to ") + target;
}

bool quoteMatches(const QString &quote, const QString &body) {
    if (normMatches(norm(quote), norm(body)))
        return true;
    // The second try leaves emoji out on both sides, for quotes that lost or changed them. Two
    // characters must remain, so a quote of emoji alone can't match this way.
    const QString q = norm(bare(quote));
    return q.size() >= 2 && normMatches(q, norm(bare(body)));
}

// foldCorrections looks for this same prefix, so the two strings have to change together.
QString correctionText(const QString &text) { return QStringLiteral("Correction: ") + text; }

Folded foldReactions(const QList<Message> &messages) {
    Folded out;
    QSet<QString> folded;
    const int n = int(messages.size());
    // Goes from the oldest message to the newest, so a repeat or removal acts on what earlier
    // reactions left, and older reactions are already in `folded` when a target is sought.
    for (int i = n - 1; i >= 0; --i) {
        const Message &m = messages[i];
        if (!m.parts.isEmpty())
            continue;
        const auto r = parseReaction(m.body);
        if (!r)
            continue;
        const Message *target = nullptr;
        // Tries at most the 400 next older messages, nearest first, so a quote that fits several
        // goes to the latest of them.
        for (int j = i + 1; j < n && j <= i + 400 && !target; ++j) {
            const Message &c = messages[j];
            if (folded.contains(c.key()))
                continue;
            if (r->media ? !c.parts.isEmpty() : quoteMatches(r->quote.value_or(QString()), c.body))
                target = &c;
        }
        if (!target)
            continue;
        folded.insert(m.key());
        const QString person = personOf(m);
        QList<Reaction> &list = out.reactions[target->key()];
        // A person has each emoji once per message: a repeat replaces the old entry with a new
        // date, and a removal just drops it.
        list.removeIf([&](const Reaction &x) { return x.emoji == r->emoji && samePerson(x.from, person); });
        if (!r->removed)
            list.append(Reaction{r->emoji, person, m.date});
        // operator[] has made an entry even for a removal that found nothing, so an empty list is
        // taken out again. `list` must not be used after this.
        if (list.isEmpty())
            out.reactions.remove(target->key());
    }
    // Reactions carried by the message itself come without a sender, so they get "?" and are added
    // just when the list lacks that emoji.
    for (const Message &m : messages) {
        if (m.reactions.isEmpty() || folded.contains(m.key()))
            continue;
        QList<Reaction> &list = out.reactions[m.key()];
        for (const QString &e : m.reactions)
            if (std::none_of(list.begin(), list.end(), [&](const Reaction &x) { return x.emoji == e; }))
                list.append(Reaction{e, QStringLiteral("?"), m.date});
        if (list.isEmpty())
            out.reactions.remove(m.key());
    }
    for (const Message &m : messages)
        if (!folded.contains(m.key()))
            out.messages.append(m);
    return out;
}

EditFold foldCorrections(const QList<Message> &messages) {
    EditFold out;
    QSet<int> hidden;
    const QString prefix = QStringLiteral("Correction: ");
    for (int i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        if (!m.outgoing || !m.body.startsWith(prefix))
            continue;
        const QString now = m.body.mid(prefix.size()).trimmed();
        for (int j = i + 1; j < messages.size(); ++j) {
            const Message &c = messages[j];
            // A correction is hidden once an older edited message already shows the corrected
            // text, so nothing is lost from view. Each edited message answers for one correction;
            // a second with the same words needs another match or stays visible.
            if (c.outgoing && c.edited && !out.edited.contains(c.key()) && c.body.trimmed() == now) {
                hidden.insert(i);
                out.edited.insert(c.key());
                break;
            }
        }
    }
    for (int i = 0; i < messages.size(); ++i)
        if (!hidden.contains(i))
            out.messages.append(messages[i]);
    return out;
}

} // namespace quorvel
