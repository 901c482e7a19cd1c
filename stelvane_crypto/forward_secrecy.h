#pragma once

#include "stelvane_base/json.h"
#include "stelvane_crypto/fs_bundle.h"
#include "stelvane_crypto/fs_store.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace stelvane {
class Timer;
}

namespace stelvane::crypto {

// A map that remembers insertion order; the oldest entry is first.
template <typename V>
class InsertionMap {
public:
    InsertionMap() = default;
    InsertionMap(InsertionMap &&) noexcept = default;
    InsertionMap &operator=(InsertionMap &&) noexcept = default;
    // A copy indexes its own entries.
    InsertionMap(const InsertionMap &other) {
        for (const auto &[k, v] : other._items)
            set(k, v);
    }
    InsertionMap &operator=(const InsertionMap &other) {
        if (this != &other) {
            clear();
            for (const auto &[k, v] : other._items)
                set(k, v);
        }
        return *this;
    }

    bool contains(const QString &key) const { return _index.count(key) != 0; }
    V *find(const QString &key) {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->second;
    }
    const V *find(const QString &key) const {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->second;
    }
    // Sets the value; a new key goes last, an existing one keeps its place.
    void set(const QString &key, V value) {
        if (V *v = find(key)) {
            *v = std::move(value);
            return;
        }
        _items.emplace_back(key, std::move(value));
        _index.emplace(key, std::prev(_items.end()));
    }
    bool remove(const QString &key) {
        auto it = _index.find(key);
        if (it == _index.end())
            return false;
        _items.erase(it->second);
        _index.erase(it);
        return true;
    }
    void removeOldest() {
        if (_items.empty())
            return;
        _index.erase(_items.front().first);
        _items.pop_front();
    }
    template <typename Pred>
    bool removeIf(Pred pred) {
        bool any = false;
        for (auto it = _items.begin(); it != _items.end();) {
            if (pred(it->first, it->second)) {
                _index.erase(it->first);
                it = _items.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }
    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    void clear() {
        _items.clear();
        _index.clear();
    }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }
    auto begin() { return _items.begin(); }
    auto end() { return _items.end(); }

private:
    struct Hash {
        size_t operator()(const QString &s) const { return qHash(s); }
    };
    std::list<std::pair<QString, V>> _items;
    std::unordered_map<QString, typename std::list<std::pair<QString, V>>::iterator, Hash> _index;
};

enum class FsResult { opened, replay, notForThisDevice, noPrekey, bad };

struct FsOpened {
    FsResult result = FsResult::bad;
    std::optional<QByteArray> plaintext;
};

// Where this device's entry sits in a sealed input.
struct FsLookup {
    qsizetype at = 0;
    qsizetype headLength = 0;
    bool pq = false;
    std::optional<FsPrekey> prekey;
    std::optional<FsResult> result; // set when the lookup failed
};

// A job for the sealing worker. It carries everything it needs: the worker
// shares nothing with the UI thread.
struct FsSealJob {
    QString from;
    QString to;
    QByteArray conversationKey;
    QByteArray plaintext;
    std::vector<Json> bundles;
    bool pq = false;
    bool second = false;
};

struct FsOpenJob {
    QByteArray prekeyScalar;
    // The prekey's public key when the caller holds it (derived otherwise).
    QByteArray prekeyPublic;
    QString device;
    QString from;
    QString to;
    QByteArray conversationKey;
    QByteArray sealed;
    qsizetype at = 0;
    qsizetype headLength = 0;
    std::optional<QByteArray> decapsulationKey;
};

struct FsJob {
    enum class Kind { seal, open, other } kind = Kind::other;
    FsSealJob seal;
    FsOpenJob open;
};

// Forward secrecy for direct messages: this device's prekeys, the bundles
// heard from other identities' devices, the forward-secret seal and its
// opening, and the records of opened and passed-on seals.
class ForwardSecrecy : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRotateMs = 21'599'999;       // a new prekey past 6 hours
    static constexpr qint64 kPrekeyLifeMs = 3'283'199'999; // dropped past 38 days
    static constexpr qint64 kFutureMs = 86'400'000;
    static constexpr qint64 kPeerLifeMs = 604'799'999;     // bundles past 7 days are dropped
    static constexpr int kDevicesPerIdentity = 8;
    static constexpr qint64 kReplacedAnnouncedMs = 2'592'000'000;
    static constexpr qint64 kOldBuildMs = 604'799'999;
    static constexpr qint64 kOldBuildRewriteMs = 3'600'000;
    static constexpr qint64 kOldBuildsCopiedUntil = 1'797'724'800'000; // 2026-12-20 00:00 UTC
    static constexpr qint64 kSaveDelayMs = 2000;
    static constexpr int kSeenMax = 5000;
    static constexpr int kPassedMax = 1000;

    using NewBundle = std::function<void(const QString &identity, const FsBundle &bundle, bool unnamedOld)>;
    using OldBuild = std::function<void(const QString &identity)>;

    // The device id must be 32 lower-case hex digits, else
    // CryptoArgumentError "a device is named by 32 hex digits".
    ForwardSecrecy(QString deviceId, std::shared_ptr<FsStore> settings, std::shared_ptr<FsStore> secrets,
                   QObject *parent = nullptr);
    ~ForwardSecrecy() override;

    void setPostQuantum(bool on) { _pq = on; }
    bool postQuantum() const { return _pq; }
    void setReplaced(QString device, qint64 atMs) {
        _replaced = std::move(device);
        _replacedAt = atMs;
    }
    const QString &replaced() const { return _replaced; }
    qint64 replacedAt() const { return _replacedAt; }
    void setCallbacks(NewBundle onNewBundle, OldBuild onOldBuild) {
        _onNewBundle = std::move(onNewBundle);
        _onOldBuild = std::move(onOldBuild);
    }

    const QString &deviceId() const { return _device; }

    QCoro::Task<bool> tryLoad();
    QCoro::Task<void> load();
    bool loaded() const { return _loaded; }
    bool due() const;
    QCoro::Task<void> refresh();

    std::optional<FsBundle> bundleFor(const QString &peer, const QString &own);
    bool heard(const QString &peer, const Json &bundle);
    std::vector<FsBundle> targets(const QString &identity);
    bool pqWith(const QString &peer, const QString &own);
    bool pqReady(const QString &peer, const std::vector<FsBundle> &targets, const QString &own);
    bool readsNew(const QString &identity);
    bool needsOld(const QString &identity) const;
    void sawOld(const QString &identity, const QString &device);

    QCoro::Task<void> flush();
    QCoro::Task<void> wipe();

    // The sealed form.
    static QByteArray seal(bool second, const QByteArray &plaintext, const QString &from,
                           const QByteArray &conversationKey, bool pq, const std::vector<FsBundle> &bundles,
                           const QString &to);
    static QCoro::Task<QByteArray> sealAway(bool second, QByteArray plaintext, QString from,
                                            QByteArray conversationKey, bool pq, std::vector<FsBundle> bundles,
                                            QString to);
    static qsizetype pqSize(qsizetype devices, qsizetype plaintextLength) {
        return devices * 1168 + plaintextLength + 64;
    }
    QCoro::Task<FsOpened> openAway(QString from, QByteArray conversationKey, QByteArray sealed, QString to);
    bool wouldOpen(const QString &from, const QByteArray &conversationKey, const QByteArray &sealed,
                   const QString &to) const;
    static QStringList devicesIn(const QByteArray &sealed);
    // The replay key of a sealed input: hex of 8 bytes of SHA-256 over its
    // ephemeral key; empty when the input has no layout.
    static QString replayKey(const QByteArray &sealed);

    bool markPassed(const QString &key);
    bool passAgain(const QString &key);
    bool wasPassed(const QString &key) const;

    // The worker's job runner.
    static std::optional<QByteArray> work(const FsJob &job);
    static std::optional<QByteArray> unwrap(const FsOpenJob &job);

    // Read-only views for the network layer and tests.
    const std::vector<FsPrekey> &prekeys() const { return _prekeys; }
    const InsertionMap<QString> &seen() const { return _seen; }
    const InsertionMap<int> &passed() const { return _passed; }

Q_SIGNALS:
    void refreshEnded();

private:
    struct RefreshRun;

    FsLookup find(const QByteArray &sealed) const;
    QCoro::Task<void> runRefresh();
    const FsPrekey *newest() const;
    void writePeers();
    void writeOld();
    void startSave();
    Json peersJson() const;
    Json oldJson() const;

    QString _device;
    std::shared_ptr<FsStore> _settings;
    std::shared_ptr<FsStore> _secrets;
    QString _replaced;
    qint64 _replacedAt = 0;
    bool _pq = true;
    NewBundle _onNewBundle;
    OldBuild _onOldBuild;

    std::vector<FsPrekey> _prekeys;
    InsertionMap<InsertionMap<FsBundle>> _peers;
    InsertionMap<QString> _seen;
    InsertionMap<int> _passed;
    InsertionMap<InsertionMap<qint64>> _old;

    bool _loaded = false;
    std::shared_ptr<RefreshRun> _refresh;
    Timer *_saveTimer = nullptr;
};

} // namespace stelvane::crypto
