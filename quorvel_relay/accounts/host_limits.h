#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::relay {

// The relay's copy of the host's limits: disk, rates, the monthly cap and
// how the disk is shared among circles.
struct HostLimits {
    static constexpr qint64 kLeastDisk = 1000000000;

    qint64 disk = kLeastDisk;
    qint64 up = 0;        // bytes per second sent; 0 unlimited
    qint64 down = 0;      // bytes per second received; 0 unlimited
    qint64 month = 0;     // bytes a month may carry; 0 no cap
    int resetDay = 1;     // 1..28
    bool wifiOnly = false;
    QString drive;
    bool directWhenDown = false;
    bool isPublic = false;
    QMap<QString, qint64> shares; // share key -> weight; absent keys weigh 1

    static std::optional<HostLimits> fromJson(const stelvane::Json &value);
    static QMap<QString, qint64> sharesOf(const stelvane::Json &value);

    stelvane::Json toJson() const;
    QByteArray encode() const;

    qint64 weightOf(const QString &key) const;
    // Divides disk among the keys by weight; the parts add up to disk.
    std::vector<std::pair<QString, qint64>> shareBytes(const QStringList &keys) const;

    bool operator==(const HostLimits &other) const { return encode() == other.encode(); }
    bool operator!=(const HostLimits &other) const { return !(*this == other); }
};

size_t qHash(const HostLimits &limits, size_t seed = 0);

} // namespace quorvel::relay
