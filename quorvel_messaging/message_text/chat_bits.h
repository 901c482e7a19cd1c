#pragma once

// Small pieces of the chat screens: replies that carry their quote as a
// first "> " line, texts waiting for a composer, the notes-to-self chat.

#include <QHash>
#include <QString>

#include <optional>

namespace quorvel {

struct DmReply {
    QString quote; // trimmed, not empty
    QString body;  // trimmed, not empty
    bool operator==(const DmReply &) const = default;
};

// The reply in a text that begins with "> " and a line, or none.
std::optional<DmReply> dmReplyOf(const QString &text);
// The reply's body, or the text itself when it is no reply.
QString dmReplyShown(const QString &text);
// The line that quotes a message: its shown text's first line, at most 80
// code units ("…" after 79 when longer), "A picture or a file" when empty.
QString dmReplyQuote(const QString &repliedTo);
// "> " quote, a line feed, then the reply.
QString dmReplyBody(const QString &repliedTo, const QString &reply);

// Texts waiting for a conversation's composer, under "text:<thread>",
// "space:<seed>" or "net:<network>:<chat>"; each composer takes its own when
// it opens. One per app, passed to the composers.
class ComposerHandoff {
public:
    void put(const QString &key, const QString &text) { _waiting.insert(key, text); }
    // Removes and returns the text waiting under the key.
    std::optional<QString> take(const QString &key);

private:
    QHash<QString, QString> _waiting;
};

// Whether a chat id names the notes-to-self chat ("@:notes").
bool isNotes(const QString &chatId);

} // namespace quorvel
