#pragma once

// The timeline's rules, free of widgets: notice lines, runs, day headings,
// status words, and the rows a chat list shows (row 0 the newest, at the
// bottom). A row painter turns each row into its view.

#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel::conversation {

class ThreadState;

namespace timeline {

// Notices drawn as one-line notices instead of bubbles.
bool isLine(const Message &m);
// Neighbours join a run: no notice line, same side and address, under 3 whole minutes apart.
bool joins(const Message &m, const Message *neighbour);
bool sameDay(const QDateTime &a, const QDateTime &b);
// In a newest-first list.
bool firstOfRun(const QList<Message> &messages, int index);
bool lastOfRun(const QList<Message> &messages, int index);
bool dayHeadingAbove(const QList<Message> &messages, int index);
// The first outgoing message that is no notice line.
std::optional<QString> newestOwnKey(const QList<Message> &messages);
bool showsStatus(const Message &m, const std::optional<QString> &newestOwn);
QString notSent(const Message &m, bool canRetry);
QString statusText(const Message &m, bool canRetry, const QDateTime &now = QDateTime::currentDateTime());
// The status line, else the time on the last of a run, else nothing.
std::optional<QString> statusLine(const QList<Message> &messages, int index, const std::optional<QString> &newestOwn,
                                  bool canRetry, const QDateTime &now = QDateTime::currentDateTime());
std::optional<QString> editedLabel(const Message &m, const QSet<QString> &corrected);
// Words of a notice line in the bubble look ({name}: the line name).
QString noticeWords(const Message &m, const QString &name);
// The same in the line look (a "Host:" line).
QString hostWords(const Message &m, const QString &name);
// A friend's line that presses: a device line names what its press does.
QString pressedWords(const Message &m, const QString &words);
QString undecryptableWords(); // "Encrypted message that can't be opened on this phone"

// A line made on this device (a friend's new devices, a key move) at a time.
struct LineEvent {
    qint64 atMs = 0;
    qint64 id = 0;   // the line message's id
    QString notice;  // "device", "moved" or "contested"
    QString body;    // the count of devices, or the id concerned
};
// Mixes the lines into newest-first messages by date. Unless the whole
// history is loaded (atStart), a line older than the oldest loaded message
// waits for it to be read.
QList<Message> mixLines(QList<Message> messages, const QList<LineEvent> &events, const QString &address,
                        bool atStart);

// One mark per message for the chat rail.
struct RailMark {
    qint64 atMs = 0;
    QString sender; // "me" or the address
    bool outgoing = false;
    QString text;
    bool line = false;
};
QList<RailMark> railMarks(const QList<Message> &messages);

// Whether a row's message opens the message menu: every message and every
// stored notice line. A friend's device and move lines are made on this
// device from what it saw, and have none.
bool opensMenu(const Message &message);

} // namespace timeline

// One row of the chat list.
struct TimelineRow {
    enum class Kind { message, notice, sayHello, loadingEarlier };
    Kind kind = Kind::message;
    QString key; // "row-" + message key; "say-hello", "loading-earlier"
    Message message;
    bool firstOfRun = false;
    bool lastOfRun = false;
    std::optional<QDateTime> dayHeading; // a heading above the row
    bool newMessagesAbove = false;        // the divider of a group's first unread
    std::optional<QString> senderName;    // groups: first of an incoming run
    bool showAvatar = false;              // groups: last of an incoming run
    std::optional<QString> status;        // status line or time
    std::optional<QString> edited;
    QList<Reaction> reactions;
    QString words; // notice words, or the message's text
    bool highlighted = false;
    bool puffing = false;
};

// The message a reply quotes: the newest one older than the reply whose
// quote is the reply's first "> " line; none when it is no reply or the
// quoted one is not loaded.
std::optional<QString> repliedToKey(const QList<Message> &newestFirst, const QString &replyKey);

// The rows of the bubble look, newest first: one per timeline message,
// then "Say hello." when empty, then the loading row while more exist.
// The line look (lineLook) tops a chat read to its start with the room's
// lines, a row of the "Say hello." kind, also when it holds messages.
QList<TimelineRow> timelineRows(const ThreadState &state, const QDateTime &now = QDateTime::currentDateTime(),
                                bool lineLook = false);

} // namespace quorvel::conversation
