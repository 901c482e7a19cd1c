#pragma once

#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/store/linked_map.h"

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel::relay {

// The canonical form of a relay's WebSocket address, or none.
std::optional<QString> canonicalHub(const QString &text);

// One address of a home record: a relay URL, or a relay id with the URL of
// the relay through which it is reached.
struct HomeAddress {
    std::optional<QString> hub;
    std::optional<QString> relay;
    std::optional<QString> via;

    static std::optional<HomeAddress> parse(const QString &text);
};

// An account's signed statement of the relay it lives on.
struct HomeRead;

class HomeRecord {
public:
    static constexpr qint64 kLifeMs = 2592000000LL;
    static constexpr qint64 kAheadMs = 300000;

    // Checks shape, name, addresses, count, time and age; with verify also
    // that it is not from the future and that the signature holds.
    using Read = HomeRead;
    static HomeRead read(const stelvane::Json &value, qint64 nowMs, bool verify = true);
    static QByteArray signedBytes(const QString &name, const QStringList &addressTexts, qint64 count, qint64 time);
    static int order(const HomeRecord &a, const HomeRecord &b);

    bool newerThan(const HomeRecord &other) const { return order(*this, other) > 0; }
    qint64 ends() const { return _time + kLifeMs; }
    bool goodAt(qint64 nowMs) const { return nowMs < ends(); }
    stelvane::Json toJson() const;
    const std::vector<HomeAddress> &addresses() const;

    const QString &name() const { return _name; }
    const QByteArray &key() const { return _key; }
    const QStringList &addressTexts() const { return _addressTexts; }
    qint64 count() const { return _count; }
    qint64 time() const { return _time; }
    const QByteArray &sig() const { return _sig; }

private:
    QString _name;
    QByteArray _key;
    QStringList _addressTexts;
    qint64 _count = 0;
    qint64 _time = 0;
    QByteArray _sig;
    mutable std::shared_ptr<std::vector<HomeAddress>> _addresses;
};

// What HomeRecord::read gives: the record, or the reason word ("shape",
// "name", "addresses", "count", "time", "future", "old", "signature").
struct HomeRead {
    QString why; // empty when a record was read
    std::optional<HomeRecord> record;
};

// The relay's book of home records: its own accounts' records kept on disk
// through a kept log, records of accounts elsewhere in memory only. Both
// are bounded at 1000 entries.
class HomeBook {
public:
    static constexpr std::size_t kMost = 1000;

    explicit HomeBook(std::optional<QString> file);

    void load();
    bool keep(const HomeRecord &record, bool own);
    std::optional<HomeRecord> of(const QString &name);
    bool holds(const QString &name, qint64 count, const QByteArray &sig) const;
    bool isOwn(const QString &name) const { return _own.contains(name); }
    std::optional<qint64> ownSince(const QString &name) const;

    QFuture<bool> save();
    void saveNow();

    bool hasFile() const { return bool(_log); }
    bool changed() const { return _changed; }
    std::size_t ownCount() const { return _own.size(); }
    std::size_t otherCount() const { return _others.size(); }
    KeptLog *log() { return _log.get(); }

private:
    void _letGoOwn(const QString &name);
    void _keptOwn(const QString &name);
    stelvane::Json _entry(const QString &name) const;
    KeptMap _all() const;

    std::optional<QString> _file;
    std::unique_ptr<KeptLog> _log;
    store::LinkedMap<HomeRecord> _own;
    store::LinkedMap<HomeRecord> _others;
    QHash<QString, qint64> _since;
    bool _changed = false;
};

} // namespace quorvel::relay
