/*
 * Finds the mention being typed before a composer's caret and ranks the people to suggest for it.
 * MentionQuery::at scans back from the caret and lets the nearest at sign decide, giving its
 * position and the text typed after it, which suits matchMentions as a query. Neither keeps state
 * between calls, so both can be run again whenever the text or caret changes.
 */
#include "quorvel_messaging/message_text/mentions.h"

#include <algorithm>

namespace quorvel {

namespace {

// A letter, digit, "_", ".", "@", "/", ":", "+" or "-": part of a word, an
// address or a link.
bool joinsWord(char32_t c) {
    return QChar::isLetter(c) || QChar::isNumber(c) || c == U'_' || c == U'.' || c == U'@' || c == U'/' ||
           c == U':' || c == U'+' || c == U'-';
}

} // namespace

std::optional<MentionQuery> MentionQuery::at(const QString &text, int caret, const QList<TextSpan> &placed) {
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    // Looks at no more than 41 units, so the typed text holds at most 40; an at sign farther back
    // counts as absent.
    for (int i = caret - 1; i >= 0 && i >= caret - 41; --i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r')
            return std::nullopt;
        if (c != u'@')
            continue;
        if (i > 0) {
            char32_t before = text.at(i - 1).unicode();
            if (i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate())
                before = QChar::surrogateToUcs4(text.at(i - 2), text.at(i - 1));
            // Keeps "a@b" from opening a query, since the "a" joins the sign to a word.
            if (joinsWord(before))
                return std::nullopt;
        }
        const QString typed = text.mid(i + 1, caret - i - 1);
        // A space right after the sign ends the query, but later ones are allowed: "@ann li" gives
        // "ann li".
        if (!typed.isEmpty() && typed.front().isSpace())
            return std::nullopt;
        for (const auto &[s, e] : placed)
            if (i >= s && i < e)
                return std::nullopt;
        return MentionQuery{i, typed};
    }
    return std::nullopt;
}

QString MentionQuery::toString() const { return QStringLiteral("MentionQuery(%1 \"%2\")").arg(start).arg(text); }

QList<MentionPerson> matchMentions(const QString &query, const QList<MentionPerson> &people) {
    const QString q = query.toLower();
    struct Ranked {
        int rank;
        QString name;
        const MentionPerson *person;
    };
    std::vector<Ranked> ranked;
    for (const MentionPerson &p : people) {
        if (p.name.isEmpty())
            continue;
        const QString name = p.name.toLower();
        const QString handle = p.handle.value_or(QString()).toLower();
        int rank = -1;
        if (q.isEmpty() || name.startsWith(q)) {
            rank = 0;
        } else {
            // The start of the whole name has already failed here, so the later words are tried:
            // for "li", "Ann Lin" ranks 1 and "Julia" 2.
            const QStringList words = name.split(QLatin1Char(' '));
            const bool laterWord =
                std::any_of(words.begin() + 1, words.end(), [&](const QString &w) { return w.startsWith(q); });
            if ((p.handle && handle.startsWith(q)) || laterWord)
                rank = 1;
            else if (q.size() >= 2 && (name.contains(q) || (p.handle && handle.contains(q))))
                rank = 2;
        }
        if (rank >= 0)
            ranked.push_back({rank, name, &p});
    }
    // Within a rank, people present come first, then the latest message, then the name; the id
    // settles what is still equal.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.person->present != b.person->present)
            return a.person->present;
        if (a.person->lastMessage != b.person->lastMessage)
            return a.person->lastMessage > b.person->lastMessage;
        if (a.name != b.name)
            return a.name < b.name;
        return a.person->id < b.person->id;
    });
    QList<MentionPerson> out;
    for (const Ranked &r : ranked) {
        if (out.size() == 8)
            break;
        out.append(*r.person);
    }
    return out;
}

} // namespace quorvel
