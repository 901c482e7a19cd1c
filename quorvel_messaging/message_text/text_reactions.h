#pragma once

// Reactions and corrections that travel as plain sentences ("Loved “hi”",
// "Correction: …"), made, recognised and folded onto their messages.

#include "quorvel_messaging/standalone/sms_records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quorvel {

// Whether the text is non-empty, at most `max` code points, and all emoji.
bool isEmojiRun(const QString &text, int max = 12);

struct ParsedReaction {
    QString emoji;
    std::optional<QString> quote;
    bool media = false;
    bool removed = false;
    bool operator==(const ParsedReaction &) const = default;
};

struct Reaction {
    QString emoji;
    QString from; // empty for the user's own; "?" for those that came with the message
    QDateTime time;
    bool operator==(const Reaction &) const = default;
};

struct Folded {
    QList<Message> messages;
    QHash<QString, QList<Reaction>> reactions; // by message key
};

struct EditFold {
    QList<Message> messages;
    QSet<QString> edited; // keys of messages a correction was matched to
};

std::optional<ParsedReaction> parseReaction(const QString &text);
QString reactionText(const QString &emoji, const Message &target, bool removed);
std::optional<QString> reactionSnippet(const QString &text);
bool quoteMatches(const QString &quote, const QString &body);
QString correctionText(const QString &text);

// Messages newest first, as the conversation shows them.
Folded foldReactions(const QList<Message> &messages);
EditFold foldCorrections(const QList<Message> &messages);

} // namespace quorvel
