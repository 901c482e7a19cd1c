#pragma once

// A circle as one row of the conversation list: a conversation record with
// a summary line (who talks in voice, else the newest message), the unread
// and mention marks, the circle's face and its menu.

#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/conversation_list/list_entry.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

class Circle;
class Circles;
class HangoutMessage;
class Voice;
class VoiceChannel;

namespace circle_row {

// -1 minus the low 30 bits of the hash: never 0 or above.
qint64 recordIdOfHash(quint32 hash);
// A stable hash of the seed's text (FNV-1a over its UTF-8).
quint32 seedHash(const QString &seed);
qint64 recordId(const QString &seed);

// "1 space", "0 spaces", "3 spaces".
QString spaceCountText(int count);
// "You're talking", "Ann is talking", "Ann, Bo, Cy talking" (at most three).
QString talkText(const QStringList &names);

// What a row reads, each from the circles and spaces services.
struct RowSources {
    std::function<std::optional<HangoutMessage>(const VoiceChannel &)> lastMessage;
    // The user's own id in the space's room; none without one.
    std::function<std::optional<QString>(const VoiceChannel &)> myIdIn;
    std::function<QString(const QString &person)> nameOf;
    std::function<QStringList(const Circle &)> inVoice;
    std::function<int(const Circle &)> unread;
    std::function<int(const Circle &)> mentions;

    static RowSources of(QPointer<Circles> circles, QPointer<Voice> voice);
};

conversation_list::ListCircle circleRowOf(const Circle &circle, const RowSources &sources, qint64 nowMs);

// Fills the list's circle rows: every held circle, rebuilt when the
// circles or the spaces change, with the circle's face and the menu given.
void circleRowsInto(conversation_list::ConversationsServices &s, QPointer<Circles> circles, QPointer<Voice> voice,
                    std::function<void(QWidget *context, const Circle &circle)> menu);

} // namespace circle_row
} // namespace quorvel
