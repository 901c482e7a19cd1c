#pragma once

// When the text before a composer's caret asks for someone to mention, and
// whom to suggest.

#include "quorvel_messaging/message_text/message_format.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

struct MentionQuery {
    int start = 0; // the at sign, in UTF-16 units
    QString text;  // typed between the at sign and the caret

    // `placed`: the spans (start, start + length) of the mentions already in
    // the text; an at sign inside one asks for nothing.
    static std::optional<MentionQuery> at(const QString &text, int caret, const QList<TextSpan> &placed = {});

    // "MentionQuery(3 \"an\")".
    QString toString() const;
    bool operator==(const MentionQuery &) const = default;
};

inline size_t qHash(const MentionQuery &q, size_t seed = 0) { return qHashMulti(seed, q.start, q.text); }

// Someone who may be mentioned in a space.
struct MentionPerson {
    QString id;
    QString name;
    std::optional<QString> handle;
    bool present = false;  // in the space now
    qint64 lastMessage = 0; // time of their latest message there, 0 when none
};

// At most 8 people for the query, best first.
QList<MentionPerson> matchMentions(const QString &query, const QList<MentionPerson> &people);

} // namespace quorvel
