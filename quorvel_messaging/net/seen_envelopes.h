#pragma once

// The kept record of envelopes already taken, day by day, for 40 days.

#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <map>
#include <memory>
#include <set>

namespace stelvane {
class Timer;
}

namespace quorvel {

using stelvane::crypto::Seen;

class SeenEnvelopes : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDayMs = 86'400'000;
    static constexpr qint64 kTooOldMs = 2'678'400'000; // 31 days
    static constexpr qint64 kTooNewMs = 86'400'000;    // one day
    static constexpr qint64 kKeepDays = 40;
    static constexpr qint64 kSaveDelayMs = 2000;

    explicit SeenEnvelopes(std::shared_ptr<stelvane::crypto::FsStore> store, QObject *parent = nullptr);

    // Reads the kept record once; a bad record leaves it empty but loaded.
    QCoro::Task<void> load();
    bool loaded() const { return _loaded; }

    // Tests a "<sender>:<envelope id>" key; a fresh one is remembered today.
    Seen take(const QString &key, qint64 at, bool checkTime);
    // Writes what changed now.
    QCoro::Task<void> flush();
    // Forgets every taken envelope and empties the kept entries.
    QCoro::Task<void> wipe();

    bool savePlanned() const;
    static qint64 dayOf(qint64 ms);
    // The first 8 bytes of SHA-256 of the key's UTF-8, as 16 hex digits.
    static QString shortKey(const QString &key);

private:
    void plan();
    static QString dayKey(qint64 day);

    std::shared_ptr<stelvane::crypto::FsStore> _store;
    std::map<qint64, QSet<QString>> _days;
    std::set<qint64> _dirty;
    bool _loaded = false;
    bool _loading = false;
    bool _indexChanged = false;
    stelvane::Timer *_saveTimer = nullptr;
};

} // namespace quorvel
