/*
 * Remembers, per id, the last activity that could be read and when it was heard, and signals
 * changed() when new word differs from what is held. An equal activity heard again just renews its
 * time, without a signal. Nothing expires on a timer: a stale entry goes when of() meets it, also
 * without a signal.
 */
#include "quorvel_messaging/spaces/game_activities.h"

#include <QDateTime>

namespace quorvel {

GameActivities::GameActivities(std::function<qint64()> now, QObject *parent) : QObject(parent), _now(std::move(now)) {}

qint64 GameActivities::now() const { return _now ? _now() : QDateTime::currentMSecsSinceEpoch(); }

void GameActivities::heard(const QString &id, const std::optional<stelvane::Json> &json) {
    if (id.isEmpty())
        return;
    const qint64 at = now();
    const std::optional<GameActivity> activity = json ? GameActivity::fromJson(*json, at) : std::nullopt;
    if (!activity) {
        if (_held.remove(id) > 0)
            Q_EMIT changed();
        return;
    }
    const auto held = _held.constFind(id);
    // Decided before the insert, which overwrites the entry this iterator points at.
    const bool differs = held == _held.constEnd() || !(held->first == *activity);
    _held.insert(id, {*activity, at});
    if (differs)
        Q_EMIT changed();
}

void GameActivities::heardAll(const stelvane::Json &map) {
    if (!map.is_object())
        return;
    const qint64 at = now();
    QHash<QString, std::pair<GameActivity, qint64>> next;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (auto activity = GameActivity::fromJson(it.value(), at))
            next.insert(stelvane::toQString(it.key()), {*activity, at});
    }
    // With equal sizes, checking one way is enough: held {a, b} against next {a, c} fails at c.
    bool differs = next.size() != _held.size();
    for (auto it = next.constBegin(); !differs && it != next.constEnd(); ++it) {
        const auto held = _held.constFind(it.key());
        differs = held == _held.constEnd() || !(held->first == it->first);
    }
    _held = std::move(next);
    if (differs)
        Q_EMIT changed();
}

std::optional<GameActivity> GameActivities::of(const QString &id) {
    const auto held = _held.constFind(id);
    if (held == _held.constEnd())
        return std::nullopt;
    // An age of 719,999 ms still counts; 720,000 is already too old.
    if (now() - held->second >= kFreshMs) {
        _held.remove(id);
        return std::nullopt;
    }
    return held->first;
}

} // namespace quorvel
