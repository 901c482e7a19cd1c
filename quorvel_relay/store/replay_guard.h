#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <deque>
#include <list>
#include <unordered_map>

namespace quorvel::relay {

// Ids of signed requests already accepted within a time window, so that a
// captured request cannot be played again. Memory is bounded in all and per
// sender place; the oldest go first.
class Replays {
public:
    static constexpr std::size_t kMost = 100000;
    static constexpr std::size_t kPerPlace = kMost / 5;

    explicit Replays(qint64 windowMs);

    bool has(const QString &id) const;
    void add(const QString &id, const QString &place, qint64 nowMs);
    void prune(qint64 nowMs);

    std::size_t size() const { return _seen.size(); }
    std::size_t heldBy(const QString &place) const;

private:
    struct Seen {
        QString id;
        qint64 at;
        QString place;
    };
    struct Place {
        QString place;
        std::deque<QString> ids;
    };

    void forget(const QString &id);
    void takeFromPlace(const QString &place, const QString &id);

    qint64 _window;
    std::list<Seen> _order; // oldest first
    std::unordered_map<QString, std::list<Seen>::iterator> _seen;
    std::list<Place> _placeOrder; // first added first
    std::unordered_map<QString, std::list<Place>::iterator> _byPlace;
};

// Failed signature checks per place in whole-minute turns: a place with too
// many failures is not checked again until the next minute.
class BadSignatures {
public:
    static constexpr int kPerTurn = 30;
    static constexpr int kUnknownPerTurn = 300;

    BadSignatures() = default;
    explicit BadSignatures(int perTurn) : _perTurn(perTurn) {}

    bool mayCheck(const QString &place, qint64 nowMs);
    void failed(const QString &place, qint64 nowMs);

private:
    void _turn(qint64 nowMs);
    static bool _unknown(const QString &place);

    int _perTurn = kPerTurn;
    QHash<QString, int> _counts;
    qint64 _turnNo = 0;
};

} // namespace quorvel::relay
