#pragma once

// The composer's rules that need no screen: how many texts a message makes,
// the field's hint, the pending message shown while one is on its way, when
// a stored row settles it, the schedule target and which messages may be
// edited.

#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::conversation {

// The most items that go with one message.
inline constexpr int kMostAttached = 5;

// What the thread is, as the composer and the sender see it.
struct ThreadShape {
    qint64 thread = 0;
    QList<Person> people;
    // A network group's id (found by the groups model or the record's tag).
    std::optional<QString> groupId;
    // A network group's closing text, when writing there is closed.
    std::optional<QString> closed;

    bool isQuorvel() const { return groupId.has_value(); }
    bool group() const { return people.size() >= 2; }
    bool byName() const;
    bool notes() const;
    QStringList addresses() const;
    // The first person's label, or fallback when there are none.
    QString label(const QString &fallback = QString()) const;
};

struct TextCount {
    int size = 0;
    int parts = 1;
    bool wide = false;
};

// The texts a message makes: encrypted, ceil((UTF-8 bytes of the trimmed
// text + 28) × 4 / 3) + 9 in 160-character parts; otherwise UTF-16 units
// in 160 (153 per part), or 70 (67) once a character is above 127.
TextCount countText(const QString &text, bool encrypted);
// "{size} · {parts} texts", "{parts} texts once encrypted", or none for one part.
std::optional<QString> countLine(const QString &text, bool encrypted);

// The field's hint while it is empty.
QString composerHint(const ThreadShape &shape, bool standalone, bool encrypted, bool picture);
// Whether the message goes as a picture message.
bool goesAsPicture(const ThreadShape &shape, int attached);

// One bar above the composer: who asks to be a friend, encryption offers
// and warnings.
struct ComposerBar {
    QString id;   // "friend-request", "friend-offer", "request-sent", "e2e-offer", "plain-warning", "e2e-pending"
    QString text;
    QString icon; // "user-plus", "user-check" or "lock"
    bool warning = false;
    QString button; // empty: none
    bool dismiss = false;
};
struct BarModes {
    bool paired = false;
    bool phoneBuild = false;
    bool offersFriend = false; // the friend offer's own rule
    bool e2eBannerOn = true;   // "e2e_banner_{thread id}"
};
// The bars, top to bottom.
QList<ComposerBar> composerBars(const ThreadShape &shape, const E2eState &e2e, const BarModes &modes);

// The pending message for a body and attached items, sent at nowUs
// (microseconds since the epoch).
Message pendingMessage(const QString &body, const QStringList &files, qint64 nowUs);
// The part id of the item at index i of a pending message sent at nowUs.
qint64 pendingPartId(qint64 nowUs, int i);
// The MIME type of a pending part of that item.
QString pendingPartType(const QString &item);
// Whether the pending message is done with: expired (120 s, 300 s with
// parts) or matched by a stored outgoing message of the same trimmed body
// dated no earlier than 60 s before it.
bool pendingSettled(const Message &pending, const QList<Message> &stored, const QDateTime &now);

// The schedule target of the thread, or none.
std::optional<ScheduleTarget> scheduleTarget(const ThreadShape &shape);

// An outgoing message with a body that is not on its way or downloading.
bool canEdit(const Message &message);
// Up edits the newest own message only from an empty field without modifiers.
bool upEditsLast(const QString &text, Qt::KeyboardModifiers modifiers);
// Among the messages that may be edited, the newest; the first of two of one date.
std::optional<Message> lastEditable(const QList<Message> &timeline);

// A failure's words as the user reads them: a leading "Bad state: " or
// "Exception: " taken off.
QString saidOf(const QString &text);

} // namespace quorvel::conversation
