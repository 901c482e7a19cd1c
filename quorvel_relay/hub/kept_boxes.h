#pragma once

#include "quorvel_relay/hub/hub_records.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::relay {

class Keeping;

// Kept boxes: the kept frames and reactions of rooms, for members who join
// later, a box per room under the room's token hash, within the budgets of
// each box and place, of the relay and of memory.
class KeptBoxes {
public:
    KeptBoxes(Keeping &keeping, qint64 budget);

    // Keeps the frame in the room's box; a box kept under another token
    // hash goes first.
    void keep(const QString &key, const QString &hash, quint64 place, const QByteArray &frame);
    // The token hash the room's box is kept under, when it has one.
    std::optional<QString> hashOf(const QString &key) const;
    // What a joiner with this token hash is given: the frames within 30 days
    // after `after` (a time), else the last 300; none from a box kept under
    // another hash.
    std::vector<HeldPtr> forJoiner(const QString &key, const QString &hash, qint64 now,
                                   const nlohmann::ordered_json &after) const;
    // The kept frames the store held at start, as the budgets allow.
    void load(std::map<QString, std::vector<HeldPtr>> rooms);
    // Frames kept at or before the cutoff go.
    void sweep(qint64 cutoff);
    // Trims the biggest boxes until the budgets of the relay and of memory hold.
    void trim();

    int count() const { return int(_keptCount); }
    qint64 bytes() const { return _keptBytes; }
    // Bytes kept by room name: a read-only room's box counts to its room.
    QHash<QString, qint64> bytesByRoom() const;
    // The time of the oldest kept frame; none when nothing is kept.
    std::optional<qint64> oldest() const;

private:
    using Order = std::list<std::pair<QString, KeptBoxPtr>>;

    void _trimRoom(const QString &key);
    void _keptIn(const KeptBoxPtr &box, const HeldPtr &held);
    void _keptOut(const KeptBoxPtr &box, size_t count, size_t start = 0);
    void _keptBoxGone(const QString &key);

    Keeping &_keeping;
    qint64 _keptBudget;
    Order _keptOrder; // oldest box first
    QHash<QString, Order::iterator> _keptBoxes;
    qint64 _keptBytes = 0;
    qint64 _keptCount = 0;
    qint64 _keptInMemory = 0;
};

} // namespace quorvel::relay
