/*
 * Keeps the mentions of a draft, held as start, length and id over plain text, in step with
 * typing, and works out who can be mentioned. MentionEdit::of takes a text change, has region find
 * the replaced stretch, then keeps, moves or drops each mention. pickMention swaps a typed query
 * for a written name and adds its mention, shifting the later ones the same way. Positions and
 * lengths count UTF-16 units, as QString does.
 */
#include "quorvel_screens/spaces/space_mentions.h"

#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel::hangout_screen {

MentionRegion MentionEdit::region(const QString &oldText, const QString &newText, int d, int b, int a) {
    const int oldLength = int(oldText.size()), newLength = int(newText.size());
    if (a >= 0 && b >= 0 && d >= 0 && a <= b && b <= oldLength && d <= newLength) {
        // The caret tells places apart that a plain comparison cannot, as when an a is typed into
        // aaa, but it is believed only if the texts agree around it. Backspace from 5 has a and b
        // at 5 and d at 4, so lead is 4 and the region is {4, 5, 4}.
        const int lead = std::min(a, d);
        if (newLength - d == oldLength - b && QStringView(newText).left(lead) == QStringView(oldText).left(lead) &&
            QStringView(newText).mid(d) == QStringView(oldText).mid(b))
            return {lead, b, d};
        // Forward delete leaves the caret where it was, so the lost length lies after it.
        if (a == b && b == d && newLength < oldLength) {
            const int n = oldLength - newLength;
            if (QStringView(newText).left(a) == QStringView(oldText).left(a) &&
                QStringView(newText).mid(a) == QStringView(oldText).mid(a + n))
                return {a, a + n, a};
        }
    }
    const int shorter = std::min(oldLength, newLength);
    int i = 0;
    while (i < shorter && oldText[i] == newText[i])
        ++i;
    // Bounded by what the prefix left over, so the two never overlap: aa to a gives {1, 2, 1}.
    int j = 0;
    while (j < shorter - i && oldText[oldLength - 1 - j] == newText[newLength - 1 - j])
        ++j;
    return {i, oldLength - j, newLength - j};
}

MentionEdit MentionEdit::of(const std::vector<Mention> &mentions, const QString &newText, int newCaret,
                            const QString &oldText, int oldEnd, int oldStart) {
    MentionEdit out;
    out.caret = newCaret;
    if (mentions.empty() || newText == oldText) {
        out.mentions = mentions;
        return out;
    }
    const MentionRegion r = region(oldText, newText, newCaret, oldEnd, oldStart);
    std::vector<Mention> touched;
    // Strict on both sides, so typing right at a mention's edge does not touch it.
    for (const Mention &m : mentions)
        if (m.start < r.oldEnd && m.start + m.length > r.start)
            touched.push_back(m);
    const bool removedOnly = r.newEnd == r.start && r.start < r.oldEnd;
    const bool cuts = std::any_of(touched.begin(), touched.end(), [&](const Mention &m) {
        return m.start < r.start || m.start + m.length > r.oldEnd;
    });
    // A deletion that bites into a mention takes all of it. In "hi @Ann x" a backspace after the
    // last n gives {6, 7, 6}; the mention at 3 to 7 widens that to lo 3 and hi 7, and later
    // mentions move back by 4. Only this case sets out.text.
    if (removedOnly && cuts) {
        int lo = r.start, hi = r.oldEnd;
        for (const Mention &m : touched) {
            lo = std::min(lo, m.start);
            hi = std::max(hi, m.start + m.length);
        }
        out.text = oldText.left(lo) + oldText.mid(hi);
        for (const Mention &m : mentions) {
            if (m.start + m.length <= lo)
                out.mentions.push_back(m);
            else if (m.start >= hi)
                out.mentions.push_back(m.moved(-(hi - lo)));
        }
        out.caret = lo;
        return out;
    }
    // A mention that the edit overlaps fits neither branch and is dropped, so typing inside one
    // leaves its words as plain text.
    const int shift = int(newText.size()) - int(oldText.size());
    for (const Mention &m : mentions) {
        if (m.start + m.length <= r.start)
            out.mentions.push_back(m);
        else if (m.start >= r.oldEnd)
            out.mentions.push_back(m.moved(shift));
    }
    return out;
}

QString writtenName(const QString &name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString w = QString(name).replace(blanks, QStringLiteral(" ")).trimmed();
    if (w.size() > 80) {
        // A cut at 80 could leave half of a surrogate pair, so it then falls at 79.
        const bool pair = w[79].isHighSurrogate() && w[80].isLowSurrogate();
        w.truncate(pair ? 79 : 80);
        while (w.endsWith(QLatin1Char(' ')))
            w.chop(1);
    }
    return w;
}

std::optional<MentionPick> pickMention(const QString &text, const std::vector<Mention> &mentions,
                                       const MentionQuery &query, const QString &id, const QString &name) {
    const QString written = writtenName(name);
    if (written.isEmpty())
        return std::nullopt;
    // The 1 is the @ sign. For "hi @an" a is 3, q is 2 and c is 6; picking Ann writes "@Ann" and a
    // space, shift is 2 and the caret lands at 8. A text that ends before c gives no pick.
    const int a = query.start, q = int(query.text.size()), c = a + q + 1;
    if (text.size() < c)
        return std::nullopt;
    const QString mention = QLatin1Char('@') + written;
    const QString separator = QStringView(text).mid(c).startsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ");
    MentionPick out;
    const int shift = int(mention.size() + separator.size()) - q - 1;
    for (const Mention &m : mentions) {
        if (m.start + m.length <= a)
            out.mentions.push_back(m);
        else if (m.start >= c)
            out.mentions.push_back(m.moved(shift));
    }
    out.mentions.push_back(Mention{a, int(mention.size()), id});
    std::sort(out.mentions.begin(), out.mentions.end(), [](const Mention &x, const Mention &y) { return x.start < y.start; });
    out.text = text.left(a) + mention + separator + text.mid(c);
    out.caret = a + int(mention.size() + separator.size());
    return out;
}

QList<MentionPerson> mentionablePeople(const SpaceServices &s, const HangoutRoom &room) {
    const PeopleSources people{s.voice, s.circles};
    QHash<QString, qint64> lastSpoke;
    for (const HangoutMessage &m : room.messages())
        lastSpoke.insert(m.from, m.at);
    QStringList ids;
    QSet<QString> seen;
    // The first sight of an id fixes its place: people by role, then message authors, then circle
    // members.
    auto add = [&](const QString &id) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    };
    for (const auto &[role, list] : spacePeopleByRole(people, room))
        for (const QString &id : list)
            add(id);
    for (const HangoutMessage &m : room.messages())
        add(m.from);
    for (const QString &id : spaceCircleMembers(people, room))
        add(id);
    const QString me = room.me();
    QList<MentionPerson> out;
    QHash<QString, int> byPerson; // the room's one person for an id -> entry
    for (const QString &id : ids) {
        if (id == me || room.roster().banned.count(id) || HangoutRoom::samePerson(id, me))
            continue;
        MentionPerson p;
        p.id = id;
        p.name = _nameOf(people, room, id);
        const HangoutPerson *present = room.person(id);
        const QString handle = present && !present->username.isEmpty() ? present->username : room.usernameOf(id);
        if (!handle.isEmpty())
            p.handle = handle;
        p.present = present != nullptr;
        p.lastMessage = lastSpoke.value(id, 0);
        // Ids the room joins (moves of one person) give one entry: the one
        // here now, else the one that spoke last.
        const QString person = HangoutRoom::sameAs ? HangoutRoom::sameAs(id) : id;
        if (auto it = byPerson.constFind(person); it != byPerson.constEnd()) {
            MentionPerson &earlier = out[*it];
            // The newcomer takes over the earlier entry's slot, so the indexes in byPerson stay
            // right; on a tie the first one stays.
            if ((p.present && !earlier.present) || (p.present == earlier.present && p.lastMessage > earlier.lastMessage))
                earlier = p;
            continue;
        }
        byPerson.insert(person, int(out.size()));
        out << p;
    }
    // Claude's entry comes last, standing for its id alone.
    if (s.claudeMention)
        if (auto claude = s.claudeMention(room.channel())) {
            // Removal shifts the entries and makes the byPerson indexes stale, so this has to
            // follow the loop.
            out.removeIf([&](const MentionPerson &p) { return p.id == claude->id; });
            out << *claude;
        }
    return out;
}

} // namespace hangout_screen
