#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <QHash>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFile;
class QObject;

namespace stelvane {
class Timer;
}

namespace quorvel::relay {

// One held frame: mail when `to` is set, a room's kept frame otherwise.
struct StoredHeld {
    qint64 seq = 0;
    qint64 at = 0;
    std::optional<QString> to;       // mail: recipient id, 32 hex digits
    std::optional<QString> byDevice; // mail: optional short text
    std::optional<QString> room;     // kept: 32 hex digits, maybe after "ro:"
    std::optional<QString> sender;   // kept: 64 hex digits
    QByteArray bytes;                // empty in the light records of each()
    int first = 0;
    qint64 length = 0;
    qint64 from = 0; // mail, light records: bytes 1..7 of the frame

    bool isMail() const { return to.has_value(); }

    static StoredHeld mail(qint64 seq, qint64 at, const QString &to, const std::optional<QString> &byDevice,
                           const QByteArray &bytes, std::optional<int> first = {}, qint64 from = 0,
                           std::optional<qint64> length = {});
    static StoredHeld kept(qint64 seq, qint64 at, const QString &room, const QString &sender,
                           const QByteArray &bytes, std::optional<int> first = {},
                           std::optional<qint64> length = {});
    StoredHeld withSeq(qint64 seq) const;
    static qint64 senderOf(const QByteArray &bytes, qsizetype start = 0);
};

// Held frames on disk: numbered segment files "seg-NNNNNNNN.log" of records
// [length u32][CRC-32 u32][body], appended in gathered writes. Drops are
// records too; old segments are compacted into the newest and retired.
// What is written reaches the disk within a second (group commit); until it
// is synced it is also kept in memory, and written again after a failed sync.
// After a failed write what is queued waits in memory; each retry cuts the
// segment back to its last whole record and writes on from there, as much as
// fits. Runs on the relay's event loop; only retirement is asynchronous.
class HeldStore {
public:
    static constexpr qint64 kSegmentBytes = 8388608;
    static constexpr qint64 kGatherMs = 200;
    static constexpr qint64 kForceBytes = 4194304;
    static constexpr qint64 kChunk = 1048576;
    static constexpr qint64 kSlack = 16777216;
    static constexpr qint64 kLargestFrame = 65600;
    static constexpr qint64 kLargestBody = 66112;
    static constexpr qint64 kReadGap = 65536;
    static constexpr qint64 kReadSpan = 1048576;
    static constexpr int kLastSegment = 0xFFFFF;
    // Written segments and new segment names reach the disk this long after
    // a write at the latest (group commit).
    static constexpr qint64 kCommitMs = 1000;
    // After a failed write, how often writing is tried again, and how much
    // may wait in memory meanwhile before adding gives 0.
    static constexpr qint64 kRetryMs = 500;
    static constexpr qint64 kStallBytes = 67108864;

    explicit HeldStore(QString folder);
    ~HeldStore();
    HeldStore(const HeldStore &) = delete;
    HeldStore &operator=(const HeldStore &) = delete;

    void load();
    std::optional<qint64> since() const { return _since; }

    bool loaded() const { return _loaded; }
    bool closed() const { return _closed; }
    bool failed() const { return _failed; }
    // A write failed; what is queued waits in memory and is written where
    // it belongs once there is room again.
    bool stalled() const { return _stalled; }
    bool working() const { return _loaded && !_closed && !_failed; }
    const QString &folder() const { return _folder; }

    void each(const std::function<void(const StoredHeld &)> &visit);
    // The record's sequence number, or 0 when it was not stored.
    qint64 addMail(const QString &to, qint64 at, const std::optional<QString> &byDevice, const QByteArray &bytes);
    qint64 addKept(const QString &room, const QString &sender, qint64 at, const QByteArray &bytes);
    std::map<qint64, QByteArray> read(const std::vector<qint64> &seqs);
    void drop(qint64 seq);
    void flushNow();
    void close(std::optional<qint64> since);

    qint64 diskBytes() const;
    qint64 liveBytes() const { return _liveBytes; }
    qint64 liveCount() const { return qint64(_index.size()); }
    static quint32 crc32(const QByteArray &bytes);
    static quint32 crc32(const char *data, qsizetype size);

    // Syncs the open segment after every gathered write (slower, nothing
    // held is lost at a power cut).
    void setSyncWrites(bool on) { _syncWrites = on; }
    // Compaction: considered after each timed flush; callable directly.
    void considerCompaction();
    bool compacting() const { return _compacting; }
    // Completes when the compaction step in flight (if any) ends.
    QFuture<void> compactionStep() const;
    std::vector<int> segmentNumbers() const;
    static QString segmentName(int number);

private:
    struct Segment {
        qint64 size = 0; // written and queued
        qint64 live = 0;
        bool damaged = false; // never deleted; set aside when retired
        bool loaded = false;  // found at start: never written by this run
        qint64 synced = 0;    // bytes known to be on the disk
        // Written since the last good sync, kept to write again when a sync
        // fails (the kernel may have dropped the pages).
        std::vector<QByteArray> unsynced;
        qint64 unsyncedBytes = 0;
        bool rewrite = false; // a sync failed: cut back to `synced` and write again
        qint64 written() const { return synced + unsyncedBytes; }
    };
    struct Queued {
        QByteArray bytes;
        int segment;
    };

    qint64 add(const QByteArray &body, qint64 seq, const QByteArray &frame);
    std::pair<int, qint64> queueRecord(const QByteArray &record);
    void startSegment();
    bool index(qint64 seq, int segment, qint64 offset, qint64 size);
    void unindex(qint64 seq);
    void fail(const QString &reason);
    void stall(const QString &reason);
    bool openSegment(int number, QString *error);
    bool prepareOpen(QString *error);
    bool appendOpen(const QByteArray &bytes, QString *error);
    bool syncOpen(QString *error);
    void markSynced(Segment &seg);
    bool pendingRewrite() const;
    bool allSynced() const;
    void armTimer(stelvane::Timer *&timer, qint64 ms, void (HeldStore::*fire)());
    void commit();
    void onTimer();
    // While writes or syncs fail, what waits in memory is bounded.
    bool memoryFull() const {
        return (_stalled || _syncFailing) && _queuedBytes + _unsyncedTotal >= kStallBytes;
    }
    void compactStep();
    bool moveLive(int candidate, const QByteArray &bytes);
    QString segmentPath(int number) const;
    std::map<int, std::vector<std::pair<qint64, qint64>>> bySegment() const; // segment -> (offset, seq)

    QString _folder;
    QHash<qint64, quint64> _index;
    std::map<int, Segment> _segments;
    qint64 _liveBytes = 0;
    QHash<qint64, QByteArray> _unflushed;
    std::vector<Queued> _queue;
    qint64 _queuedBytes = 0;
    qint64 _unsyncedTotal = 0; // written, not yet synced, kept in memory
    qint64 _nextSeq = 1;
    int _current = 0;
    std::unique_ptr<QFile> _open;
    int _openSegment = -1;
    std::unique_ptr<QObject> _ctx;
    stelvane::Timer *_timer = nullptr;
    stelvane::Timer *_commitTimer = nullptr;
    stelvane::Timer *_retryTimer = nullptr;
    bool _folderUnsynced = false; // a segment file was made since then
    bool _stalled = false;
    bool _syncFailing = false;
    bool _loaded = false;
    bool _closed = false;
    bool _failed = false;
    bool _compacting = false;
    bool _syncWrites = false;
    std::optional<qint64> _since;
    std::shared_ptr<QPromise<void>> _step; // the compaction step in flight
};

} // namespace quorvel::relay
