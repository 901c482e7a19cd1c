#pragma once

// The hosted relay's limits as the app keeps them: "limits.json" in the relay
// folder (or the setting "relay_host_limits" without a folder). The relay
// library keeps its own record of the same JSON form; the two meet as JSON.

#include "quorvel_relay/accounts/host_limits.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::relay_host {

class HostLimits {
public:
    struct Fields {
        qint64 disk = 0;
        qint64 up = 0;
        qint64 down = 0;
        qint64 month = 0;
        int resetDay = 1;
        bool wifiOnly = false;
        QString drive;
        bool directWhenDown = false;
        bool isPublic = false;
        QMap<QString, qint64> shares;
    };
    // Every field given; the wizard supplies the starting values.
    explicit HostLimits(const Fields &fields);

    qint64 disk() const { return _v.disk; }
    qint64 up() const { return _v.up; }
    qint64 down() const { return _v.down; }
    qint64 month() const { return _v.month; }
    int resetDay() const { return _v.resetDay; }
    bool wifiOnly() const { return _v.wifiOnly; }
    const QString &drive() const { return _v.drive; }
    bool directWhenDown() const { return _v.directWhenDown; }
    bool isPublic() const { return _v.isPublic; }
    const QMap<QString, qint64> &shares() const { return _v.shares; }

    stelvane::Json toJson() const;
    QString encode() const;
    static std::optional<HostLimits> fromJson(const stelvane::Json &value);
    static std::optional<HostLimits> decode(const QString &text);
    static QMap<QString, qint64> sharesOf(const stelvane::Json &value);

    // A copy with some fields replaced; "public" always stays this record's.
    struct Changes {
        std::optional<bool> directWhenDown = std::nullopt;
        std::optional<qint64> disk = std::nullopt;
        std::optional<qint64> down = std::nullopt;
        std::optional<QString> drive = std::nullopt;
        std::optional<qint64> month = std::nullopt;
        std::optional<int> resetDay = std::nullopt;
        std::optional<QMap<QString, qint64>> shares = std::nullopt;
        std::optional<qint64> up = std::nullopt;
        std::optional<bool> wifiOnly = std::nullopt;
    };
    HostLimits copyWith(const Changes &changes) const;
    // The one way to change "public" (the public-share switch).
    HostLimits withPublic(bool on) const;

    // Byte budgets from the disk.
    qint64 keptBudget() const;
    qint64 heldBudget() const;
    qint64 filesBytes() const;
    qint64 weightOf(const QString &room) const;
    QMap<QString, qint64> shareBytes(const QStringList &rooms) const;

    // The relay library's record, read from this record's JSON form.
    relay::HostLimits forRelay() const;

    bool operator==(const HostLimits &other) const { return encode() == other.encode(); }
    bool operator!=(const HostLimits &other) const { return !(*this == other); }

private:
    explicit HostLimits(relay::HostLimits v) : _v(std::move(v)) {}
    relay::HostLimits _v;
};

size_t qHash(const HostLimits &limits, size_t seed = 0);

QString relayLimitsFile(const QString &folder);
QString relayUsageFile(const QString &folder);
// None when the file is missing or on any error.
std::optional<HostLimits> readRelayLimits(const QString &folder);
// Creates the folder and replaces "limits.json" whole; throws HostingError.
void writeRelayLimits(const QString &folder, const HostLimits &limits);

struct HostUsage {
    // The local date on which the usage month after the labelled one begins.
    static QDate nextReset(const QString &month, int resetDay);
};

} // namespace quorvel::relay_host
