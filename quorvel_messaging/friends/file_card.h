#pragma once

// The text that carries pictures and files to a friend: its first line is
// what any client shows, the second names the sender's space for files sent
// to that friend and the files put there.

#include "quorvel_messaging/files/space_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class VoiceChannel;

class FileCard {
public:
    static constexpr int kMostFiles = 5;

    QString seed; // 64 lower-case hex digits
    QList<SpaceFile> files;

    // "📎 name (2 KB)" for one file, "📎 3 files" for more.
    QString line() const;
    // The line, a line feed and "Quorvel file: " with the card's JSON.
    QString words() const;
    stelvane::Json toJson() const;

    static std::optional<FileCard> fromJson(const stelvane::Json &json, std::optional<qint64> at = std::nullopt,
                                            const QString &by = QString());
    // The card a message carries; at and by are the message's time and sender.
    static std::optional<FileCard> of(const QString &text, std::optional<qint64> at, const QString &by);
    // What to show for a message: a card's first line, any other text as it came.
    static QString preview(const QString &text);

    // The seed of the space for files sent to one friend, from the account's
    // own key: each friend gets a space of their own, so a card shown to one
    // friend opens nothing sent to another.
    static QString seedOf(const QByteArray &key, const QString &friendId);
    static VoiceChannel channelOf(const QString &seed);
    // The thumbnail budget of each picture of a card of n files.
    static int thumbMost(int n);
};

} // namespace quorvel
