#pragma once

// Keeps a row that was just read from the list among the lit rows for a
// while, so the list does not jump under the user's hand: a hold begins when
// a lit row is read here within 30 s, and ends 120 s after the last touch,
// hover or wheel step with no pointer down, or at settle().

#include "quorvel_screens/conversation_list/list_entry.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace stelvane {
class Clock;
}

namespace quorvel::conversation_list {

class ListHold {
public:
    static constexpr qint64 holdForMs = 120000;
    static constexpr qint64 readWindowMs = 30000;

    // On the process clock unless one is given.
    explicit ListHold(stelvane::Clock *clock = nullptr);

    // Run on every gathering of the list; gives the keys lit although read.
    QSet<QString> follow(const QList<ListEntry> &entries);
    // Ends every hold; true when something was held.
    bool settle();
    void readHere(const QString &key);
    qint64 touch();
    void down();
    void up();
    // When the hold ends: none while nothing is held.
    std::optional<qint64> due() const;

    bool inFront = true;
    int pointers() const { return _pointers; }
    const QSet<QString> &held() const { return _held; }

private:
    qint64 now() const;

    stelvane::Clock *_clock;
    QSet<QString> _held;
    QSet<QString> _litBefore;
    QHash<QString, qint64> _readAt;
    QHash<QString, qint64> _seenAt;
    QSet<QString> _moved;
    std::optional<qint64> _lastTouch;
    int _pointers = 0;
};

} // namespace quorvel::conversation_list
