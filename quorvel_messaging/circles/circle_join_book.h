#pragma once

// The circles' record of joins: when the user joined each circle, the joins
// heard in each (the first of each member, and each member's latest), and
// the circles whose room should still hear that the user came in.

#include "stelvane_base/json.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class ChoiceStore;
class Circle;

class CircleJoinBook {
public:
    static constexpr int mostEach = 400;

    struct Setup {
        // The settings; none while the circles have not started.
        std::function<ChoiceStore *()> settings;
        // Stores a value in the settings, telling their listeners when notify.
        std::function<void(const QString &key, const stelvane::Json &value, bool notify)> store;
        // The seed of a circle by its stored key (its room id); empty when unknown.
        std::function<QString(const QString &key)> seedOf;
        std::function<qint64()> now;
    };
    explicit CircleJoinBook(Setup setup);

    // The start-up reads; a record of the wrong shape ends its step.
    void restoreLast();
    void restore();
    // Circles without a join time count as joined now.
    void recordTimes(const std::vector<Circle> &circles);

    // A member's join heard at the time: their latest kept when newer.
    void heardLast(const QString &seed, const QString &id, qint64 at);
    std::optional<qint64> lastOf(const QString &seed, const QString &id) const;
    // The first join heard of each member, in the order heard.
    bool heard(const QString &seed, const QString &id) const;
    void addFirst(const QString &seed, const QString &id, qint64 at);
    // Every id with a join heard in the circle.
    void idsIn(const QString &seed, QSet<QString> &out) const;

    // When the user joined the circle (the record of its rooms); the
    // fallback when none is kept.
    qint64 mineOr(const QString &seed, qint64 fallback) const;
    void joinedNow(const QString &seed);
    // The user came into the circle: joined now, and the room to be told.
    void cameInto(const QString &seed);
    bool toAnnounce(const QString &seed) const { return _announce.contains(seed); }
    void announced(const QString &seed);
    void saveAnnounce();

    // When the user's join was last confirmed (the "joined" record).
    void setJoined(const QString &seed);
    qint64 joinedAt(const QString &seed) const;

private:
    void saveLast();
    void saveFirst();
    void saveMine();

    Setup _setup;
    std::map<QString, std::map<QString, qint64>> _last;
    std::map<QString, qint64> _joinedCache;
    std::map<QString, qint64> _mine;
    std::map<QString, std::vector<std::pair<QString, qint64>>> _first; // insertion order
    QSet<QString> _announce;
};

} // namespace quorvel
