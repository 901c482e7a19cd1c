#pragma once

// Mentions while a space message is written: keeping their spans in step
// with the text, placing a picked person, and who may be mentioned.

#include "quorvel_messaging/message_text/mentions.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

struct MentionRegion {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
    bool operator==(const MentionRegion &) const = default;
};

struct MentionEdit {
    std::vector<Mention> mentions;
    // Set when the change was widened to whole mentions.
    std::optional<QString> text;
    int caret = 0;

    // The region that changed; the selection and caret when known (-1: not).
    static MentionRegion region(const QString &oldText, const QString &newText, int newCaret, int oldEnd, int oldStart);
    static MentionEdit of(const std::vector<Mention> &mentions, const QString &newText, int newCaret,
                          const QString &oldText, int oldEnd, int oldStart);
};

// The name written after the at sign: white space runs as one space,
// trimmed, at most 80 units (79 when a pair would be cut).
QString writtenName(const QString &name);

// The text and mentions after picking person for the query; none when
// nothing changes.
struct MentionPick {
    QString text;
    std::vector<Mention> mentions;
    int caret = 0;
};
std::optional<MentionPick> pickMention(const QString &text, const std::vector<Mention> &mentions,
                                       const MentionQuery &query, const QString &id, const QString &name);

// The people the user may mention in the room, each person once: ids are
// joined only by the room's sameAs hook, never by a username a peer told.
QList<MentionPerson> mentionablePeople(const SpaceServices &s, const HangoutRoom &room);

} // namespace hangout_screen
} // namespace quorvel
