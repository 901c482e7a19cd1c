/*
 * Turns a thread's loaded messages into the rows of the chat list and words their statuses and
 * notices. Message lists here run newest first, so index + 1 is the older neighbour and index - 1
 * the newer one; runs, day headings and reply lookup all rest on that order. timelineRows walks
 * the list once, asks the helpers about each message and its neighbours, and appends any extra
 * rows at the oldest end. The helpers work on their arguments alone, while timelineRows reads the
 * thread state.
 */
#include "quorvel_screens/conversation/timeline.h"

#include "quorvel_screens/friends/people_parts.h"
#include "stelvane_base/words.h"

#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_messaging/message_text/chat_bits.h"

#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/kit/common.h"

#include <algorithm>

namespace quorvel::conversation {
namespace timeline {

QString undecryptableWords() {
    return stelvane::words::t(QStringLiteral("Encrypted message that can't be opened on this phone"));
}

// Having a notice is not enough: one outside this list, such as "undecryptable", is still laid out
// as an ordinary message, with runs, status and sender.
bool isLine(const Message &m) {
    if (!m.notice)
        return false;
    static const QStringList lines{QStringLiteral("key"),    QStringLiteral("background"), QStringLiteral("group"),
                                   QStringLiteral("call"),   QStringLiteral("device"),     QStringLiteral("moved"),
                                   QStringLiteral("contested")};
    return lines.contains(*m.notice);
}

// Symmetric in its two messages, so firstOfRun and lastOfRun agree on where a run breaks. A line
// joins nothing, which makes it a run of its own.
bool joins(const Message &m, const Message *neighbour) {
    if (!neighbour || isLine(*neighbour) || isLine(m))
        return false;
    if (m.outgoing != neighbour->outgoing || m.address != neighbour->address)
        return false;
    // Whole minutes, truncated: 2 min 59 s still joins.
    const qint64 minutes = std::abs(m.date.msecsTo(neighbour->date)) / 60'000;
    return minutes < 3;
}

// Compared in local time, so headings change at the reader's midnight and not at UTC's.
bool sameDay(const QDateTime &a, const QDateTime &b) { return a.toLocalTime().date() == b.toLocalTime().date(); }

bool firstOfRun(const QList<Message> &messages, int index) {
    const Message &m = messages.at(index);
    const Message *older = index + 1 < messages.size() ? &messages.at(index + 1) : nullptr;
    // joins is false for a null neighbour, so older->date is read only when there is one. The day
    // test splits a run over midnight: 23:59 and 00:01 are close enough to join, yet a heading
    // falls between them.
    return !joins(m, older) || !sameDay(m.date, older->date);
}

bool lastOfRun(const QList<Message> &messages, int index) {
    const Message &m = messages.at(index);
    const Message *newer = index > 0 ? &messages.at(index - 1) : nullptr;
    return !joins(m, newer) || !sameDay(m.date, newer->date);
}

bool dayHeadingAbove(const QList<Message> &messages, int index) {
    if (index + 1 >= messages.size())
        return true; // the oldest loaded
    return !sameDay(messages.at(index).date, messages.at(index + 1).date);
}

// The first match is the newest, given the list's order. Lines are passed over, so a key notice
// sent by the user does not take the status away from their last real message.
std::optional<QString> newestOwnKey(const QList<Message> &messages) {
    for (const Message &m : messages)
        if (m.outgoing && !isLine(m))
            return m.key();
    return std::nullopt;
}

// Older messages that went out normally show no status of their own; failed, sending and waiting
// ones do wherever they stand, so a stuck message is not overlooked further up.
bool showsStatus(const Message &m, const std::optional<QString> &newestOwn) {
    if (!m.outgoing)
        return false;
    return (newestOwn && *newestOwn == m.key()) || m.state == QLatin1String("failed") ||
           m.state == QLatin1String("sending") || m.state == QLatin1String("waiting");
}

QString notSent(const Message &m, bool canRetry) {
    QString words = m.why && !m.why->isEmpty() ? QStringLiteral("Not sent: ") + *m.why : QStringLiteral("Not sent");
    if (canRetry)
        words += QStringLiteral(". Tap to try again.");
    return words;
}

QString statusText(const Message &m, bool canRetry, const QDateTime &now) {
    const QString &s = m.state;
    if (s == QLatin1String("sending"))
        return QStringLiteral("Sending…");
    if (s == QLatin1String("waiting"))
        return QStringLiteral("Waiting for your phone");
    if (s == QLatin1String("failed"))
        return notSent(m, canRetry);
    // The states handled above carry no time. A state not named in this function ends up as
    // "Sent".
    const QString when = kit::common::messageWhen(m.date, now);
    if (s == QLatin1String("read"))
        return QStringLiteral("Read · ") + when;
    if (s == QLatin1String("delivered"))
        return QStringLiteral("Delivered · ") + when;
    return QStringLiteral("Sent · ") + when;
}

std::optional<QString> statusLine(const QList<Message> &messages, int index, const std::optional<QString> &newestOwn,
                                  bool canRetry, const QDateTime &now) {
    const Message &m = messages.at(index);
    // Status goes before time: a failed message in the middle of a run still gets its line, while
    // other messages show a plain time only at the end of their run.
    if (showsStatus(m, newestOwn))
        return statusText(m, canRetry, now);
    if (lastOfRun(messages, index))
        return kit::common::messageWhen(m.date, now);
    return std::nullopt;
}

std::optional<QString> editedLabel(const Message &m, const QSet<QString> &corrected) {
    if (!m.edited)
        return std::nullopt;
    return corrected.contains(m.key()) ? QStringLiteral("Edited · correction sent") : QStringLiteral("Edited");
}

QString noticeWords(const Message &m, const QString &name) {
    const QString n = m.notice.value_or(QString());
    if (n == QLatin1String("device")) {
        bool ok = false;
        // The body holds the number of new devices: "3" gives "has 3 new devices", and a body that
        // is no number counts as one.
        int count = m.body.toInt(&ok);
        if (!ok)
            count = 1;
        // The arg call binds to the literal before the name is added, so a "%1" inside a name
        // stays as it is.
        return count == 1 ? name + QStringLiteral("'s account has a new device")
                          : name + QStringLiteral("'s account has %1 new devices").arg(count);
    }
    // Translated with the name in its place.
    if (n == QLatin1String("moved"))
        return people_parts::tf("{name} started over with new keys. Messages now go to the new ones. Compare the "
                                "safety number to be sure it's {name}.",
                                name);
    if (n == QLatin1String("contested"))
        return people_parts::tf("{name}'s old keys were moved twice, to two different new keys. One of them isn't "
                                "{name}. Check with {name} in person which is theirs. Until then nothing is sent to "
                                "either.",
                                name);
    if (n == QLatin1String("key"))
        return m.outgoing ? QStringLiteral("You sent your encryption key") : name + QStringLiteral(" sent an encryption key");
    if (n == QLatin1String("background"))
        return name + QStringLiteral(" changed the chat background");
    // The "group" and "call" lines come through here, their body already being the words to show.
    return m.body;
}

QString pressedWords(const Message &m, const QString &words) {
    if (m.notice == QLatin1String("device"))
        return words + QStringLiteral(". Press to compare the safety number");
    return words;
}

QString hostWords(const Message &m, const QString &name) {
    const QString n = m.notice.value_or(QString());
    // The wording of these two has no closing full stop, so one is added here.
    if (n == QLatin1String("key") || n == QLatin1String("background"))
        return noticeWords(m, name) + QLatin1Char('.');
    if (n == QLatin1String("device") || n == QLatin1String("moved") || n == QLatin1String("contested"))
        return noticeWords(m, name);
    return m.body;
}

QList<Message> mixLines(QList<Message> messages, const QList<LineEvent> &events, const QString &address,
                        bool atStart) {
    std::optional<qint64> oldest;
    // The last message is the oldest loaded. With no messages there is no limit, and every event
    // is kept.
    if (!messages.isEmpty())
        oldest = messages.last().date.toMSecsSinceEpoch();
    QList<Message> lines;
    for (const LineEvent &e : events) {
        // An event older than the loaded part would stand at the top as if nothing lay between, so
        // it waits until older messages are loaded or the start is reached. With the oldest
        // message at 5000, an event at 4999 is left out and one at 5000 is kept.
        if (!atStart && oldest && e.atMs < *oldest)
            continue;
        Message m;
        m.id = e.id;
        m.kind = e.notice;
        m.address = address;
        m.body = e.body;
        m.date = QDateTime::fromMSecsSinceEpoch(e.atMs);
        m.state = QStringLiteral("sent");
        m.notice = e.notice;
        lines << m;
    }
    if (lines.isEmpty())
        return messages;
    messages += lines;
    // The lines were appended after the messages and the sort is stable, so at equal times the
    // message keeps its place before the line, that is, on the newer side.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message &a, const Message &b) { return a.date > b.date; });
    return messages;
}

QList<RailMark> railMarks(const QList<Message> &messages) {
    QList<RailMark> marks;
    marks.reserve(messages.size());
    for (const Message &m : messages) {
        RailMark r;
        r.atMs = m.date.toMSecsSinceEpoch();
        r.sender = m.outgoing ? QStringLiteral("me") : m.address;
        r.outgoing = m.outgoing;
        r.line = isLine(m);
        // Lines keep an empty text; their mark has only time, sender and side.
        if (!r.line) {
            QString body = m.body;
            qsizetype lead = 0;
            while (lead < body.size() && body.at(lead).isSpace())
                ++lead;
            const QString trimmed = body.mid(lead);
            // A file message is cut before its marker line: "📎 plan.pdf" followed by a "Quorvel
            // file: " line leaves "📎 plan.pdf". Both signs must be there, otherwise the whole body
            // is kept, leading spaces included.
            const qsizetype file = trimmed.indexOf(QStringLiteral("\nQuorvel file: "));
            if (trimmed.startsWith(QStringLiteral("📎 ")) && file >= 0)
                r.text = trimmed.left(file);
            else
                r.text = body;
        }
        marks << r;
    }
    return marks;
}

// These three are the notices whose rows timelineRows keys by kind and time instead of by message
// key.
bool opensMenu(const Message &message) {
    const QString n = message.notice.value_or(QString());
    return n != QLatin1String("device") && n != QLatin1String("moved") && n != QLatin1String("contested");
}

} // namespace timeline

QList<TimelineRow> timelineRows(const ThreadState &state, const QDateTime &now, bool lineLook) {
    using namespace timeline;
    QList<TimelineRow> rows;
    const QList<Message> &messages = state.timeline().messages;
    const auto newestOwn = newestOwnKey(messages);
    const bool group = state.group();
    // Two more than the messages, for the extra rows that can follow them at the oldest end.
    rows.reserve(messages.size() + 2);
    for (int i = 0; i < messages.size(); ++i) {
        const Message &m = messages.at(i);
        TimelineRow r;
        r.message = m;
        r.key = QStringLiteral("row-") + m.key();
        r.firstOfRun = firstOfRun(messages, i);
        r.lastOfRun = lastOfRun(messages, i);
        if (dayHeadingAbove(messages, i))
            r.dayHeading = m.date;
        // Set before the branch for lines, so notice rows carry the puffing and highlight flags
        // and the day heading too.
        r.puffing = state.puffing().contains(m.key());
        r.highlighted = state.shownKey() && *state.shownKey() == m.key();
        if (isLine(m)) {
            r.kind = TimelineRow::Kind::notice;
            const QString n = m.notice.value_or(QString());
            // The friend's own lines name the thread's first person.
            const bool friendLine =
                n == QLatin1String("device") || n == QLatin1String("moved") || n == QLatin1String("contested");
            // Replaces the key set above with one made of the notice and its time, for example
            // "moved-line-1000" for a date 1000 ms after the epoch.
            if (friendLine)
                r.key = n + QStringLiteral("-line-") + QString::number(m.date.toMSecsSinceEpoch());
            const QString name = friendLine ? (state.people().isEmpty() ? QString() : state.people().first().label())
                                            : state.lineName(m);
            r.words = noticeWords(m, name);
            rows << r;
            continue;
        }
        r.words = m.notice && *m.notice == QLatin1String("undecryptable") ? undecryptableWords() : m.body;
        // Only group chats get this mark, and only above a message that is not a line, since lines
        // have left the loop by now.
        if (group && state.firstUnread() && *state.firstUnread() == m.key())
            r.newMessagesAbove = true;
        // In a group the name stands at the oldest message of a run and the avatar at the newest;
        // a sender who is not known is named by address.
        if (group && !m.outgoing) {
            if (r.firstOfRun) {
                const auto it = state.senders().constFind(m.address);
                r.senderName = it != state.senders().constEnd() ? it->label() : m.address;
            }
            r.showAvatar = r.lastOfRun;
        }
        // Retrying is the phone build's (the sending side decides it there).
        r.status = statusLine(messages, i, newestOwn, false, now);
        r.edited = editedLabel(m, state.corrected());
        r.reactions = state.timeline().reactions.value(m.key());
        rows << r;
    }
    // An empty list while still loading gets no greeting, so it does not flash up before the
    // messages arrive.
    if (messages.isEmpty() && !state.loading()) {
        TimelineRow hello;
        hello.kind = TimelineRow::Kind::sayHello;
        hello.key = QStringLiteral("say-hello");
        hello.words = QStringLiteral("Say hello.");
        rows << hello;
    } else if (lineLook && !messages.isEmpty() && !state.hasMore()) {
        // This row has no words, unlike the greeting whose kind it shares; it appears only once
        // nothing older is left to load.
        TimelineRow top;
        top.kind = TimelineRow::Kind::sayHello;
        top.key = QStringLiteral("thread-start");
        rows << top;
    }
    if (state.hasMore()) {
        TimelineRow more;
        more.kind = TimelineRow::Kind::loadingEarlier;
        more.key = QStringLiteral("loading-earlier");
        more.words = QStringLiteral("Loading earlier messages…");
        rows << more;
    }
    return rows;
}

// A reply carries the quoted text and no key, so the original is found by comparing quotes.
// Nothing comes back when the reply is not loaded, is not a reply, or quotes something outside the
// loaded messages.
std::optional<QString> repliedToKey(const QList<Message> &newestFirst, const QString &replyKey) {
    qsizetype i = 0;
    while (i < newestFirst.size() && newestFirst[i].key() != replyKey)
        ++i;
    if (i == newestFirst.size())
        return std::nullopt;
    const auto reply = dmReplyOf(newestFirst[i].body);
    if (!reply)
        return std::nullopt;
    // The search starts just past the reply and goes towards older messages, so if two of them
    // said "ok" the one nearest the reply is taken. Each body goes through sentWith first, so that
    // the quote is made from its text part alone.
    for (qsizetype j = i + 1; j < newestFirst.size(); ++j)
        if (!newestFirst[j].notice && dmReplyQuote(effects::sentWith(newestFirst[j].body).text) == reply->quote)
            return newestFirst[j].key();
    return std::nullopt;
}

} // namespace quorvel::conversation
