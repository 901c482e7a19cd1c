#pragma once

// The rules of an outside-network chat's message list, apart from any
// widget: who speaks, where runs of lines and bubbles start and end, where
// the "New" divider goes, and the small texts of media rows.

#include "quorvel_messaging/inbox/inbox_model.h"

#include <QList>
#include <QString>

#include <iterator>
#include <optional>

namespace quorvel::inbox_screens {

// The speaker of a message for grouping: "me", else the sender's id, else
// the sender's shown name.
QString whoOf(const InboxMessage &m);

// Whether two times fall on different calendar days (local).
bool otherDay(const QDateTime &a, const QDateTime &b);

// A chat's messages as the list shows them, newest first, read backwards
// from the oldest-first list the network keeps: shared with it, not copied.
class NewestFirst {
public:
    using const_iterator = std::reverse_iterator<QList<InboxMessage>::const_iterator>;
    NewestFirst() = default;
    explicit NewestFirst(QList<InboxMessage> oldestFirst) : _oldest(std::move(oldestFirst)) {}

    qsizetype size() const { return _oldest.size(); }
    bool isEmpty() const { return _oldest.isEmpty(); }
    const InboxMessage &at(qsizetype i) const { return _oldest.at(_oldest.size() - 1 - i); }
    const InboxMessage &operator[](qsizetype i) const { return at(i); }
    const InboxMessage &first() const { return _oldest.last(); }
    const InboxMessage &last() const { return _oldest.first(); }
    const_iterator begin() const { return const_iterator(_oldest.cend()); }
    const_iterator end() const { return const_iterator(_oldest.cbegin()); }
    const QList<InboxMessage> &oldestFirst() const { return _oldest; }

private:
    QList<InboxMessage> _oldest;
};

// The list runs newest first (index 0 at the foot); older is index + 1.
// Each rule takes the shown list or a plain newest-first list.
// A flat line opens a group: a new day, an event above, another speaker,
// more than 300 seconds apart, or the first new message.
bool flatFirst(const QList<InboxMessage> &newestFirst, int index, const std::optional<QString> &firstNewId);
bool flatFirst(const NewestFirst &rows, int index, const std::optional<QString> &firstNewId);
// A bubble opens its run towards the older neighbour (top) or closes it
// towards the newer one (bottom): an event, another side, sender or way,
// or more than 10 whole minutes apart.
bool bubbleTop(const QList<InboxMessage> &newestFirst, int index);
bool bubbleTop(const NewestFirst &rows, int index);
bool bubbleBottom(const QList<InboxMessage> &newestFirst, int index);
bool bubbleBottom(const NewestFirst &rows, int index);
// Whether the message opens a day (no older one, or another day).
bool opensDay(const QList<InboxMessage> &newestFirst, int index);
bool opensDay(const NewestFirst &rows, int index);

// The oldest unread incoming message at opening, by the unread count then.
std::optional<QString> findFirstNew(const QList<InboxMessage> &newestFirst, int unreadAtOpen);
std::optional<QString> findFirstNew(const NewestFirst &rows, int unreadAtOpen);

// In a group: the sender id of the newest own message that carries one.
QString myIdOf(const QList<InboxMessage> &newestFirst);
QString myIdOf(const NewestFirst &rows);

// The name a flat line shows: "You", the sender's name, the fallback title,
// else "Someone".
QString lineName(const InboxMessage &m, const std::optional<QString> &title);

// One media item with no words and no quote, a sticker.
bool isStickerAlone(const InboxMessage &m);

// Whether the user is mentioned in the message (the network's mentions, or
// "@handle" written in the words when there are none).
bool mentionsMe(const InboxMessage &m, const QString &myId, const QString &account);

// A mention in the words shown for a message: where it stands in them
// (UTF-16 units) and whom it names ("n:" + network id, or "u:" + handle).
struct ShownMention {
    int offset = 0;
    int length = 0;
    QString id;
};
// The network's mentions when the words are the message's own text and it
// carries some; otherwise the "@" handles written in the words (so a
// translation gets only those).
QList<ShownMention> mentionsIn(const InboxMessage &m, const QString &words);

// "m:ss"; minutes not limited.
QString clockText(int seconds);
// "N KB" (rounded up) below 1 MiB, else "N.N MB".
QString bytesText(qint64 bytes);
// The details under a sound or file: the clock and the size, " · " between.
QString mediaDetails(const InboxMedia &media);

// The box of a picture or a video in rem: 15 wide, the ratio kept within
// 0.5..2, 4:3 without dimensions.
QSizeF pictureBoxRem(int width, int height);
// A sticker's box in rem: 9 on its longer side, square without dimensions.
QSizeF stickerBoxRem(int width, int height);

// The paths of the picked ones taken while `attached` are already there,
// up to 10 in all.
QStringList filesToTake(const QStringList &picked, int attached);
inline constexpr int kMostFiles = 10;

// Whether an edit sends anything: words left and changed.
bool editSends(const QString &before, const QString &text);

// The quoted text shown: trimmed, or "A message".
QString quotedText(const std::optional<QString> &text);

} // namespace quorvel::inbox_screens
