/*
 * Works out how a chat's messages are grouped, labelled and measured before they are drawn. The
 * grouping rules read a list with the newest message at index 0, so i + 1 is the older neighbour
 * and i - 1 the newer one. Each rule is a template, with one overload for a plain list and one for
 * NewestFirst, so both give the same answer. Mentions, durations, sizes and boxes are computed
 * from the message or numbers passed in, and nothing is kept between calls.
 */
#include "quorvel_screens/inbox/inbox_rows.h"

#include "quorvel_screens/kit/flat_line.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quorvel::inbox_screens {

// Own messages all map to one key, so a run of them holds together even when some lack a from id.
QString whoOf(const InboxMessage &m) {
    if (m.mine)
        return QStringLiteral("me");
    return m.from.isEmpty() ? m.sender : m.from;
}

// Days are compared in local time, so a day line falls at the reader's midnight, not at UTC's.
bool otherDay(const QDateTime &a, const QDateTime &b) { return a.toLocalTime().date() != b.toLocalTime().date(); }

namespace {

template <typename List>
bool opensDayIn(const List &list, int i) {
    if (i + 1 >= list.size())
        return true;
    return otherDay(list[i].at, list[i + 1].at);
}

// i must be a valid index, as list[i] may be read before any bounds check. The first unread
// message starts a new block even in the middle of one sender's run.
template <typename List>
bool flatFirstIn(const List &list, int i, const std::optional<QString> &firstNewId) {
    if (firstNewId && list[i].id == *firstNewId)
        return true;
    if (i + 1 >= list.size())
        return true;
    const InboxMessage &m = list[i], &older = list[i + 1];
    if (otherDay(m.at, older.at) || older.event || whoOf(m) != whoOf(older))
        return true;
    return kit::flat_line::apart(older.at, m.at);
}

// The order of arguments matters: swapped, the seconds turn negative and a time gap would never
// break the run. Whole minutes are compared, so 659 seconds (10) still joins and 660 (11) breaks.
bool breaksRun(const InboxMessage &earlier, const InboxMessage &later) {
    if (earlier.event || earlier.mine != later.mine || earlier.sender != later.sender || earlier.via != later.via)
        return true;
    return earlier.at.secsTo(later.at) / 60 > 10;
}

template <typename List>
bool bubbleTopIn(const List &list, int i) {
    return i + 1 >= list.size() || breaksRun(list[i + 1], list[i]);
}

template <typename List>
bool bubbleBottomIn(const List &list, int i) {
    if (i <= 0)
        return true;
    const InboxMessage &newer = list[i - 1];
    // breaksRun looks at the event flag of the earlier message only, so the newer one is tested
    // here.
    return newer.event || breaksRun(list[i], newer);
}

// Walks from the newest message back, counting only incoming ones: with 2 unread, the second
// incoming message met is the first new one.
template <typename List>
std::optional<QString> findFirstNewIn(const List &list, int unreadAtOpen) {
    if (unreadAtOpen < 1 || list.isEmpty())
        return std::nullopt;
    int incoming = 0;
    std::optional<QString> oldestIncoming;
    for (const InboxMessage &m : list) {
        if (m.mine)
            continue;
        oldestIncoming = m.id;
        if (++incoming == unreadAtOpen)
            return m.id;
    }
    // With fewer incoming messages loaded than unread, the oldest incoming one is taken; with none
    // at all, the oldest message in the list.
    return oldestIncoming ? oldestIncoming : std::optional<QString>(list.last().id);
}

template <typename List>
QString myIdOfIn(const List &list) {
    for (const InboxMessage &m : list)
        if (m.mine && !m.from.isEmpty())
            return m.from;
    return {};
}

} // namespace

bool opensDay(const QList<InboxMessage> &list, int i) { return opensDayIn(list, i); }
bool opensDay(const NewestFirst &rows, int i) { return opensDayIn(rows, i); }
bool flatFirst(const QList<InboxMessage> &list, int i, const std::optional<QString> &firstNewId) {
    return flatFirstIn(list, i, firstNewId);
}
bool flatFirst(const NewestFirst &rows, int i, const std::optional<QString> &firstNewId) {
    return flatFirstIn(rows, i, firstNewId);
}
bool bubbleTop(const QList<InboxMessage> &list, int i) { return bubbleTopIn(list, i); }
bool bubbleTop(const NewestFirst &rows, int i) { return bubbleTopIn(rows, i); }
bool bubbleBottom(const QList<InboxMessage> &list, int i) { return bubbleBottomIn(list, i); }
bool bubbleBottom(const NewestFirst &rows, int i) { return bubbleBottomIn(rows, i); }
std::optional<QString> findFirstNew(const QList<InboxMessage> &list, int unreadAtOpen) {
    return findFirstNewIn(list, unreadAtOpen);
}
std::optional<QString> findFirstNew(const NewestFirst &rows, int unreadAtOpen) { return findFirstNewIn(rows, unreadAtOpen); }
QString myIdOf(const QList<InboxMessage> &list) { return myIdOfIn(list); }
QString myIdOf(const NewestFirst &rows) { return myIdOfIn(rows); }

QString lineName(const InboxMessage &m, const std::optional<QString> &title) {
    if (m.mine)
        return QStringLiteral("You");
    if (!m.sender.isEmpty())
        return m.sender;
    return title ? *title : QStringLiteral("Someone");
}

bool isStickerAlone(const InboxMessage &m) {
    return m.media.size() == 1 && m.media.first().kind == QLatin1String("sticker") && m.text.trimmed().isEmpty() &&
           !m.replyTo;
}

namespace {

// The "@handle" mentions written in the words.
QList<ShownMention> handleMentions(const QString &words) {
    QList<ShownMention> out;
    if (!words.contains(QLatin1Char('@')))
        return out;
    // The lookbehind keeps the "@" inside a mail address from counting as a mention.
    static const QRegularExpression handle(QStringLiteral("(?<![A-Za-z0-9_.@])@([A-Za-z0-9_][A-Za-z0-9_.-]*)"));
    for (auto it = handle.globalMatch(words); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        QString h = found.captured(1);
        // Punctuation that ends a sentence is not part of the handle: "@ann." gives "u:ann" with
        // length 4, the "@" included. The first character can't be a dot or hyphen, so the handle
        // never becomes empty.
        while (h.endsWith(QLatin1Char('.')) || h.endsWith(QLatin1Char('-')))
            h.chop(1);
        out.append({int(found.capturedStart(0)), int(h.size()) + 1, QStringLiteral("u:") + h});
    }
    return out;
}

QStringList mentionIdsOf(const InboxMessage &m) {
    QStringList ids;
    for (const ShownMention &x : mentionsIn(m, m.text))
        ids << x.id;
    return ids;
}

} // namespace

QList<ShownMention> mentionsIn(const InboxMessage &m, const QString &words) {
    QList<ShownMention> out;
    // Stored offsets fit only the message's own text; other words, such as a translation, are
    // searched for handles instead.
    if (words == m.text && !m.mentions.isEmpty()) {
        for (const InboxMention &x : m.mentions)
            if (x.length > 0 && (!x.user.isEmpty() || !x.username.isEmpty()))
                out.append({x.offset, x.length,
                            !x.user.isEmpty() ? QStringLiteral("n:") + x.user : QStringLiteral("u:") + x.username});
        return out;
    }
    return handleMentions(words);
}

// Network ids must match exactly, while user names match without regard to case and only when the
// account starts with "@".
bool mentionsMe(const InboxMessage &m, const QString &myId, const QString &account) {
    if (m.mine)
        return false;
    const QString acc = account.toLower();
    for (const QString &id : mentionIdsOf(m)) {
        if (id.startsWith(QLatin1String("n:"))) {
            if (!myId.isEmpty() && id == QStringLiteral("n:") + myId)
                return true;
        } else if (acc.startsWith(QLatin1Char('@')) && id.toLower() == QStringLiteral("u:") + acc.mid(1)) {
            return true;
        }
    }
    return false;
}

// Minutes are not folded into hours: 65 gives "1:05" and 3700 gives "61:40".
QString clockText(int seconds) {
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString bytesText(qint64 bytes) {
    // Kilobytes round up, so a single byte shows as "1 KB" and 1500 bytes as "2 KB".
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / 1048576.0, 'f', 1));
}

QString mediaDetails(const InboxMedia &media) {
    QStringList parts;
    if (media.duration > 0)
        parts << clockText(media.duration);
    if (media.size > 0)
        parts << bytesText(media.size);
    return parts.join(QStringLiteral(" · "));
}

// The width is fixed at 15 and the height stays between 7.5 and 30; an unknown size gets 4:3, so
// 11.25.
QSizeF pictureBoxRem(int width, int height) {
    const double ratio = width < 1 || height < 1 ? 4.0 / 3.0 : std::clamp(double(width) / height, 0.5, 2.0);
    return {15.0, 15.0 / ratio};
}

// The longer side is 9: a 100 by 200 sticker gets 4.5 by 9, and an unknown size a square.
QSizeF stickerBoxRem(int width, int height) {
    const double ratio = width < 1 || height < 1 ? 1.0 : std::clamp(double(width) / height, 0.5, 2.0);
    return ratio >= 1 ? QSizeF(9.0, 9.0 / ratio) : QSizeF(9.0 * ratio, 9.0);
}

QStringList filesToTake(const QStringList &picked, int attached) {
    // Kept from going negative, since mid with a length of -1 returns the whole list.
    const int room = std::max(0, kMostFiles - attached);
    return picked.mid(0, room);
}

bool editSends(const QString &before, const QString &text) { return !text.trimmed().isEmpty() && text != before; }

QString quotedText(const std::optional<QString> &text) {
    const QString t = text.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("A message") : t;
}

} // namespace quorvel::inbox_screens
