#pragma once

// The reactions of one room: one last-writer-wins state per message,
// person and emoji.

#include "stelvane_base/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace quorvel {

struct ReactionSay {
    bool on = false;
    qint64 at = 0;
};

struct ReactionRow {
    int count = 0;
    QString emoji;
    bool mine = false;
    QStringList who;
};

class SpaceReactions {
public:
    static constexpr int mostMessages = 400;
    static constexpr int mostEmojiEach = 20;

    // True when what is shown changed.
    bool take(const QString &id, const QString &person, const QString &emoji, qint64 at, bool on);
    bool takeAll(const stelvane::Json &json, const std::function<bool(const QString &)> &may = {});
    stelvane::Json toJson(const QSet<QString> *only = nullptr) const;
    std::vector<ReactionRow> of(const QString &id, const QString &me) const;
    bool empty() const { return _messages.empty(); }
    // The time of a person's state of an emoji; 0 when none.
    qint64 atOf(const QString &id, const QString &person, const QString &emoji) const;

private:
    using Emojis = std::vector<std::pair<QString, ReactionSay>>;
    using People = std::vector<std::pair<QString, Emojis>>;
    std::vector<std::pair<QString, People>> _messages; // least recently changed first
};

} // namespace quorvel
