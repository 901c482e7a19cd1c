#pragma once

// What each friend is playing or listening to, as last heard. Activities
// live in memory only; one counts for 12 minutes after it was heard.

#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

class GameActivities : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 720'000;

    // `now` gives the time in ms since the epoch; the wall clock when empty.
    explicit GameActivities(std::function<qint64()> now = {}, QObject *parent = nullptr);

    // One person's activity heard, or cleared when `json` is none or no
    // activity. An empty id is ignored.
    void heard(const QString &id, const std::optional<stelvane::Json> &json);
    // The whole set heard at once (a map from id to activity); anything but a
    // map is ignored, entries that don't read are skipped.
    void heardAll(const stelvane::Json &map);
    // The person's activity when heard within the last 12 minutes; an older
    // one is dropped.
    std::optional<GameActivity> of(const QString &id);

Q_SIGNALS:
    void changed();

private:
    qint64 now() const;

    std::function<qint64()> _now;
    QHash<QString, std::pair<GameActivity, qint64>> _held;
};

} // namespace quorvel
