#pragma once

#include "quorvel_relay/accounts/drive_space.h"
#include "quorvel_relay/accounts/host_limits.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane { class Timer; }

namespace quorvel::relay {

enum class TrafficKind { messages, files, hops, history };
enum class TrafficSpan { minute, hour, day };

// Lower-case hex SHA-256 of the room name's UTF-8.
QString roomHashOf(const QString &name);

// Paces bytes: rate bytes per second, a balance that may run into debt.
class TokenBucket {
public:
    // Microseconds since the epoch.
    using Now = std::function<qint64()>;

    explicit TokenBucket(Now now = {});

    qint64 rate() const { return _rate; }
    void setRate(qint64 v);
    // Takes n bytes; gives the microseconds to wait before they may pass.
    qint64 reserve(qint64 n);

    double tokens = 0;

private:
    void refill();
    Now _now;
    qint64 _rate = 0;
    qint64 _at = 0;
};

struct RoomUsage {
    qint64 up = 0;
    qint64 down = 0;
    qint64 disk = 0;
};

// One accounting month: its totals and each usage key's part.
class HostUsage {
public:
    static constexpr int kMostKeys = 5000;

    explicit HostUsage(QString month = {}, qint64 up = 0, qint64 down = 0) : month(std::move(month)), up(up), down(down) {}

    // The month key ("2027-03") of a local time, months starting on resetDay.
    static QString monthOf(qint64 ms, int resetDay);

    stelvane::Json toJson() const;
    static std::optional<HostUsage> fromJson(const stelvane::Json &value);
    static std::optional<HostUsage> decode(const QByteArray &text);

    // The key's usage, made zero when absent (callers check the key bound).
    RoomUsage &room(const QString &key);
    const RoomUsage *find(const QString &key) const;
    bool has(const QString &key) const { return _index.contains(key); }
    int keyCount() const { return int(_rooms.size()); }
    const std::vector<std::pair<QString, RoomUsage>> &byRoom() const { return _rooms; }
    std::vector<std::pair<QString, RoomUsage>> &byRoom() { return _rooms; }

    QString month;
    qint64 up = 0;
    qint64 down = 0;

private:
    std::vector<std::pair<QString, RoomUsage>> _rooms;
    QHash<QString, int> _index;
};

// Meters what the hosted relay sends and receives against the host's
// limits: pacing, the month's totals in usage.json, the cap's throttle,
// rolling series, per-circle disk shares and the drive's free space.
class Traffic : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCappedRate = 16384;
    static constexpr int kSaveEvery = 10;  // ticks
    static constexpr int kDriveEvery = 30; // ticks

    using DriveOf = std::function<QCoro::Task<std::optional<DriveSpace>>(QString)>;
    using Pair = std::pair<qint64, qint64>;

    Traffic(std::optional<QString> folder, HostLimits limits, std::optional<QString> usageFile,
            QObject *parent = nullptr);
    ~Traffic() override;

    // Test and host hooks: the wall clock (milliseconds) and the drive lookup.
    void setClock(std::function<qint64()> nowMs);
    void setDriveOf(DriveOf driveOf) { _driveOf = std::move(driveOf); }

    void start();
    void close();
    void tick();
    QCoro::Task<> lookAtDrive();
    // False when a write was due and failed (the usage stays due).
    bool save();
    void setLimits(const HostLimits &limits);

    // Count n bytes received / to send; the microseconds to wait.
    qint64 inWait(qint64 n);
    qint64 outWait(qint64 n);
    QCoro::Task<> out(qint64 n);

    void room(const QString &name, qint64 up = 0, qint64 down = 0);
    void kind(TrafficKind kind, qint64 n);
    void roomsKeep(const std::vector<std::pair<QString, qint64>> &kept);
    void circles(const std::vector<std::pair<QString, QSet<QString>>> &map);
    QString keyOf(const QString &name) const;
    bool mayKeep(const QString &name, qint64 n) const;

    qint64 keptAll() const;
    qint64 keptBy(const QString &key) const;
    QStringList shareKeys() const;
    std::vector<std::pair<QString, qint64>> shares() const;
    bool capped() const;
    Pair rate() const;
    std::array<qint64, 4> kinds() const;
    std::vector<Pair> series(TrafficSpan span) const;

    const HostUsage &usage() const { return _usage; }
    const HostLimits &limits() const { return _limits; }
    const std::optional<DriveSpace> &drive() const { return _drive; }
    bool driveLow() const { return _driveLow; }
    bool dirty() const { return _dirty; }
    bool closed() const { return _closed; }
    qint64 ticks() const { return _ticks; }
    const std::optional<QString> &usageFile() const { return _usageFile; }
    TokenBucket &upBucket() { return _up; }
    TokenBucket &downBucket() { return _down; }

private:
    qint64 count(qint64 n, bool up);
    void rates();
    void rollMonth();
    void spanOf(const QString &key);
    std::optional<HostUsage> read() const;
    qint64 nowMs() const;

    std::optional<QString> _usageFile;
    std::optional<QString> _folder;
    DriveOf _driveOf;
    std::function<qint64()> _clock;
    HostLimits _limits;
    TokenBucket _up;
    TokenBucket _down;
    HostUsage _usage;
    stelvane::Timer *_timer = nullptr;
    bool _dirty = false;
    bool _closed = false;
    qint64 _upNow = 0;
    qint64 _downNow = 0;
    qint64 _second = 0;
    std::deque<Pair> _seconds, _minutes, _quarters;
    qint64 _minuteUp = 0, _minuteDown = 0;
    int _minuteSeconds = 0;
    qint64 _quarterUp = 0, _quarterDown = 0;
    int _quarterMinutes = 0;
    QHash<QString, QString> _circleOf;
    QStringList _circleKeys;
    std::array<qint64, 4> _kindBytes{0, 0, 0, 0};
    std::optional<DriveSpace> _drive;
    bool _driveLow = false;
    qint64 _ticks = 0;
    qint64 _monthFrom = 1; // the span in which now has usage's month; empty when unknown
    qint64 _monthUntil = 0;
};

} // namespace quorvel::relay
