#pragma once

// The rules of a message bubble, free of widgets: the words it shows, its
// corners by its place in a run, which view each part becomes, big emoji,
// the pill of a message with nothing to show, the delivery mark, and the
// reactions folded for the stickers and their label.

#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel::conversation::bubbles {

// What a bubble says and how.
struct BubbleWords {
    QString shown;                          // the words drawn
    bool undecryptable = false;             // the lock row with its fixed sentence
    std::optional<DmReply> reply;           // a direct-message reply: its quote goes above
    std::optional<effects::BubbleEffect> effect;
    std::optional<effects::ScreenEffect> screen;
};

// The effect phrase is cut first; an undecryptable notice wins over a
// translation and a reply; then the translation, the reply, the body.
BubbleWords wordsOf(const Message &m, const std::optional<QString> &translated = std::nullopt);

// Corner radii by side: start is the side a bubble's row begins on (left in
// left to right), whatever side the bubble sits.
struct Corners {
    double topStart = 0, topEnd = 0, bottomEnd = 0, bottomStart = 0;
    bool operator==(const Corners &) const = default;
};
// The side facing the middle of the list is large; the other side's top is
// large only on the first of a run, its bottom only on the last.
Corners cornersOf(bool outgoing, bool startsRun, bool endsRun, double large, double small);

enum class PartView { sticker, picture, video, voice, pill };
PartView partViewOf(const Attachment &part);

// The text size in rem of a message drawn as big emoji (5 for one, 4 for two
// or three, before the text scale); 0 when it goes in a box.
double bigEmojiRem(const Message &m, const BubbleWords &words, bool bigEmojiOn);

// The words of the one pill a message with no part, text or quote shows.
QString missingWords(const Message &m);

enum class DeliveryMark { none, clock, check, doubleCheck };
// Outgoing messages that did not fail: a clock while sending or waiting, two
// checks once delivered or read, one otherwise.
DeliveryMark deliveryMarkOf(const Message &m);
bool markIsAccent(const Message &m); // read

// One emoji's reactions, in the order each emoji first occurs, with the names
// of those who have one (the unnamed are counted, not listed).
struct ReactionFold {
    QString emoji;
    int count = 0;
    QStringList names;
    bool operator==(const ReactionFold &) const = default;
};
QList<ReactionFold> foldReactions(const QList<Reaction> &reactions,
                                  const std::function<std::optional<QString>(const QString &from)> &nameOf = {});
// "3 reactions: ❤️ 👍"
QString reactionsLabel(const QList<ReactionFold> &folds);

} // namespace quorvel::conversation::bubbles
