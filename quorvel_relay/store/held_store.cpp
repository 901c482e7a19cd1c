/*
 * Appends mail and kept frames as records to numbered segment files, and finds them again through
 * an index from sequence number to segment, offset and size. Adding or dropping queues a record; a
 * flush appends the queue to the files, and a sync, per flush or by group commit, makes it
 * durable. Until that sync a copy stays in memory, to serve reads and to write a file again after
 * a failure. load() must come first: it replays the segments in number order, where the latest
 * record for a sequence number decides. Compaction copies live records out of the oldest segment
 * and then retires that file, while close() flushes and syncs a last time.
 */
#include "quorvel_relay/store/held_store.h"

#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/store/store_files.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/json.h"
#include "stelvane_base/worker.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace quorvel::relay {

using namespace quorvel::relay::store;

namespace {

// The array has nine chars with its closing NUL, which kMagicSize leaves out, so a segment's first
// record sits at offset 8.
constexpr char kMagic[] = "QVHELD01";
constexpr qsizetype kMagicSize = 8;
// Bytes in front of a record's body: its length, then its CRC, four bytes each and high byte
// first.
constexpr qsizetype kHead = 8;

// An index entry is one quint64: the size in bits 0 to 16, the offset in bits 17 to 41, the
// segment from bit 42 up. A size thus reaches 131071 at most and an offset 33554431.
constexpr quint64 kSizeMask = 0x1FFFF;
constexpr quint64 kOffsetMask = (quint64(1) << 25) - 1;

// Nothing is masked here, so the parts must already be in the ranges fits() tests: a size of
// 131072 would spill into the offset. Segment 3, offset 8 and size 48 give (3 << 42) | 1048576 |
// 48.
quint64 pack(int segment, qint64 offset, qint64 size) {
    return (quint64(segment) << 42) | (quint64(offset) << 17) | quint64(size);
}
int segmentOf(quint64 loc) { return int(loc >> 42); }
qint64 offsetOf(quint64 loc) { return qint64((loc >> 17) & kOffsetMask); }
qint64 sizeOf(quint64 loc) { return qint64(loc & kSizeMask); }
bool fits(int segment, qint64 offset, qint64 size) {
    return segment >= 0 && segment < (1 << 20) && offset >= 0 && quint64(offset) <= kOffsetMask && size > 0 &&
           quint64(size) <= kSizeMask;
}

// High byte first whatever the machine's own order, so 300 goes out as 00 00 01 2C.
void putU32(QByteArray &out, quint32 v) {
    for (int i = 3; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}
// Shifting the unsigned form keeps negative values well defined; getI64 turns the same bits back
// into the signed value.
void putI64(QByteArray &out, qint64 v) {
    const quint64 u = quint64(v);
    for (int i = 7; i >= 0; --i)
        out.append(char((u >> (8 * i)) & 0xFF));
}
quint32 getU32(const char *p) {
    // Plain char may be signed, and a byte such as 0xFF would then be sign-extended over the
    // higher bytes of the result.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}
qint64 getI64(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | u[i];
    return qint64(v);
}

int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Exactly 2n hex digits of either case, as n bytes.
bool putHex(QByteArray &out, QStringView text, int n) {
    if (text.size() != 2 * n)
        return false;
    // A bad digit midway leaves the bytes before it in out, so a caller must give up the whole
    // body when this returns false.
    for (int i = 0; i < n; ++i) {
        const int hi = hexDigit(text[2 * i]);
        const int lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.append(char((hi << 4) | lo));
    }
    return true;
}

// Gives lower case, so an id handed in with upper-case digits reads back from disk in lower case.
QString hexText(const char *p, int n) { return QString::fromLatin1(QByteArray(p, n).toHex()); }

// Lookup table for the reflected CRC-32, built on first use and shared from then on. Entry 128
// shows the loop: seven shifts bring it down to 1, and the eighth step yields 0xEDB88320.
const std::array<quint32, 256> &crcTable() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Stored as the first byte of a body: 1 for Mail, 2 for Kept, 3 for Drop. These numbers are the
// file format, not the enum's own values.
enum class BodyKind { Mail, Kept, Drop };

// One body taken apart. A drop carries just the sequence number it cancels.
struct Decoded {
    BodyKind kind;
    qint64 seq = 0;
    StoredHeld record; // not for drops
};

// Decodes one body; with wantBytes the frame is copied, else only its
// first byte, length and sender mark are taken.
std::optional<Decoded> decodeBody(const char *p, qsizetype n, bool wantBytes) {
    // Nine bytes, the type and the sequence number, are the least a body can have, and exactly
    // what a drop has.
    if (n < 9)
        return std::nullopt;
    Decoded d;
    d.seq = getI64(p + 1);
    // Numbers start above zero, since 0 is what addMail and addKept return for a refusal.
    if (d.seq <= 0)
        return std::nullopt;
    const int type = static_cast<unsigned char>(p[0]);
    if (type == 3) {
        if (n != 9)
            return std::nullopt;
        d.kind = BodyKind::Drop;
        return d;
    }
    const qint64 at = getI64(p + 9);
    qsizetype frameAt = 0;
    if (type == 1) {
        if (n < 35)
            return std::nullopt;
        // Mail body: type, seq, time, 16-byte recipient, two-byte device length, device, frame. A
        // 10-byte device puts the frame at 45; a length that reaches past the body rejects the
        // record.
        const int dlen = (static_cast<unsigned char>(p[33]) << 8) | static_cast<unsigned char>(p[34]);
        if (35 + dlen > n)
            return std::nullopt;
        frameAt = 35 + dlen;
        std::optional<QString> byDevice;
        // Length zero reads back as no device, so an empty device name and a missing one are the
        // same on disk.
        if (dlen > 0)
            byDevice = QString::fromUtf8(p + 35, dlen);
        d.kind = BodyKind::Mail;
        d.record.to = hexText(p + 17, 16);
        d.record.byDevice = byDevice;
    } else if (type == 2) {
        if (n < 66)
            return std::nullopt;
        frameAt = 66;
        d.kind = BodyKind::Kept;
        const QString room = hexText(p + 18, 16);
        // The read-only mark is a flag byte on disk; addKept strips the "ro:" prefix and it is put
        // back here.
        d.record.room = p[17] == 1 ? QStringLiteral("ro:") + room : room;
        d.record.sender = hexText(p + 34, 32);
    } else {
        return std::nullopt;
    }
    d.record.seq = d.seq;
    d.record.at = at;
    const qsizetype frameLen = n - frameAt;
    d.record.length = frameLen;
    d.record.first = frameLen > 0 ? static_cast<unsigned char>(p[frameAt]) : 0;
    if (wantBytes) {
        d.record.bytes = QByteArray(p + frameAt, frameLen);
        d.record.from = 0;
    } else if (d.kind == BodyKind::Mail) {
        // fromRawData wraps the bytes without copying them, which holds because senderOf just
        // reads them while p is still valid. A frame under 17 bytes has no sender mark and gives
        // 0.
        d.record.from = frameLen >= 17 ? StoredHeld::senderOf(QByteArray::fromRawData(p + frameAt, frameLen)) : 0;
    }
    return d;
}

struct RecordAt {
    qint64 offset;
    qint64 size;
    Decoded decoded;
};

// A whole record at pos: plausible length, within the file, matching CRC,
// decodable body.
std::optional<Decoded> recordAt(const QByteArray &file, qsizetype pos, bool check, qint64 *size) {
    if (pos + kHead > file.size())
        return std::nullopt;
    const char *p = file.constData() + pos;
    const qint64 len = getU32(p);
    // The length is tested before the CRC is computed, as a damaged one could otherwise lead the
    // CRC past the end of the file.
    if (len < 9 || len > HeldStore::kLargestBody || pos + kHead + len > file.size())
        return std::nullopt;
    if (check && HeldStore::crc32(p + kHead, len) != getU32(p + 4))
        return std::nullopt;
    auto d = decodeBody(p + kHead, len, false);
    if (d)
        *size = kHead + len;
    return d;
}

// Bytes that never reached the disk read back as zeros: such a tail, or a
// whole file of them, is torn, not damaged.
bool zerosFrom(const QByteArray &file, qsizetype from) {
    return std::all_of(file.cbegin() + from, file.cend(), [](char c) { return c == 0; });
}

// Where the zeros that run to the end of the file begin (its size when it
// ends in another byte).
qsizetype zeroTailFrom(const QByteArray &file) {
    qsizetype at = file.size();
    while (at > 0 && file[at - 1] == 0)
        --at;
    return at;
}

// The sequence number of a queued record (0 for a segment's magic).
qint64 seqOfRecord(const QByteArray &record) {
    // The smallest record is 17 bytes, 8 of head and 9 of body, and its sequence number starts at
    // byte 9, after the type.
    return record.size() >= kHead + 9 ? getI64(record.constData() + kHead + 1) : 0;
}

struct ReplayOutcome {
    bool damaged = false;
    qint64 stop = 0;
};

// Walks a segment's records in file order. A record whose length still
// holds but whose check or body was hit is passed over whole, and the walk
// goes on with the record right after it, so damage loses only the record
// it hit. Nothing is ever looked for inside a record: its frame is a
// sender's bytes, and a record shaped there must not be taken for one. A
// bad length ends the walk. A last record cut short, or running into zeros
// that go on to the end of the file, is a torn tail, not damage.
ReplayOutcome replaySegment(const QByteArray &file, const std::function<void(const RecordAt &)> &visit) {
    ReplayOutcome out;
    const qsizetype n = file.size();
    if (n < kMagicSize) {
        out.stop = 0;
        return out;
    }
    // A wrong magic marks the segment damaged, but the walk still starts at offset 8, so intact
    // records behind it are recovered.
    if (std::memcmp(file.constData(), kMagic, kMagicSize) != 0) {
        if (zerosFrom(file, 0)) {
            out.stop = 0;
            return out;
        }
        out.damaged = true;
    }
    qsizetype pos = kMagicSize;
    while (pos + kHead <= n) {
        qint64 size = 0;
        if (auto d = recordAt(file, pos, true, &size)) {
            visit(RecordAt{pos, size, std::move(*d)});
            pos += size;
            continue;
        }
        // Zeros up to the end are a torn tail. This must be asked before the length is judged, as
        // a length of 0 would otherwise count as damage.
        if (zerosFrom(file, pos))
            break;
        const qint64 len = getU32(file.constData() + pos);
        const bool plausible = len >= 9 && len <= HeldStore::kLargestBody;
        const qsizetype after = pos + kHead + len;
        // Torn: the record runs past the end, or into zeros that go on to
        // the end (pages that never reached the disk).
        if (plausible && (after > n || zeroTailFrom(file) < after)) {
            out.stop = pos;
            return out;
        }
        out.damaged = true;
        qint64 next = 0;
        // The length of the bad record is believed only if a whole, valid record starts right
        // where it says; two damaged records in a row therefore end the walk.
        if (plausible && recordAt(file, after, true, &next)) {
            pos = after;
            continue;
        }
        out.stop = pos;
        return out;
    }
    out.stop = pos;
    return out;
}

} // namespace

// ---- StoredHeld ----

StoredHeld StoredHeld::mail(qint64 seq, qint64 at, const QString &to, const std::optional<QString> &byDevice,
                            const QByteArray &bytes, std::optional<int> first, qint64 from,
                            std::optional<qint64> length) {
    StoredHeld h;
    h.seq = seq;
    h.at = at;
    h.to = to;
    h.byDevice = byDevice;
    h.bytes = bytes;
    // An explicit first or length lets a record describe a frame whose bytes are not loaded;
    // without them both come from bytes.
    h.first = first ? *first : (bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]));
    h.length = length ? *length : bytes.size();
    h.from = from;
    return h;
}

StoredHeld StoredHeld::kept(qint64 seq, qint64 at, const QString &room, const QString &sender,
                            const QByteArray &bytes, std::optional<int> first, std::optional<qint64> length) {
    StoredHeld h;
    h.seq = seq;
    h.at = at;
    h.room = room;
    h.sender = sender;
    h.bytes = bytes;
    h.first = first ? *first : (bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]));
    h.length = length ? *length : bytes.size();
    return h;
}

// Makes the same record under another number. Only the bytes are handed on, not first, length or
// from.
StoredHeld StoredHeld::withSeq(qint64 s) const {
    if (isMail())
        return mail(s, at, *to, byDevice, bytes);
    return kept(s, at, room.value_or(QString()), sender.value_or(QString()), bytes);
}

qint64 StoredHeld::senderOf(const QByteArray &bytes, qsizetype start) {
    if (bytes.size() < start + 17)
        return 0;
    qint64 v = 0;
    // Reads bytes 1 to 7 after start, high byte first, skipping byte 0. Seven bytes make at most
    // 56 bits, so the result is never negative.
    for (qsizetype i = start + 1; i <= start + 7; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// ---- HeldStore ----

HeldStore::HeldStore(QString folder) : _folder(std::move(folder)), _ctx(std::make_unique<QObject>()) {}

// Queued records are not written here; close() has to run before this for them to reach the files.
HeldStore::~HeldStore() {
    if (_open)
        _open->close();
}

// Starts from all ones and inverts at the end, so no bytes at all give 0. This covers the body
// alone, not the length in front of it.
quint32 HeldStore::crc32(const char *data, qsizetype size) {
    const auto &t = crcTable();
    quint32 c = 0xFFFFFFFFu;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

quint32 HeldStore::crc32(const QByteArray &bytes) { return crc32(bytes.constData(), bytes.size()); }

// Padded to eight digits, so 12 becomes seg-00000012.log, which is the form load() looks for.
QString HeldStore::segmentName(int number) {
    return QStringLiteral("seg-%1.log").arg(number, 8, 10, QLatin1Char('0'));
}

QString HeldStore::segmentPath(int number) const { return _folder + QLatin1Char('/') + segmentName(number); }

// Counts queued bytes too, since a segment's size grows when a record is queued, not when it is
// written.
qint64 HeldStore::diskBytes() const {
    qint64 sum = 0;
    for (const auto &[n, seg] : _segments)
        sum += seg.size;
    return sum;
}

std::vector<int> HeldStore::segmentNumbers() const {
    std::vector<int> out;
    for (const auto &[n, seg] : _segments)
        out.push_back(n);
    return out;
}

// The future completes when the running compaction step ends; with none running it is already
// complete.
QFuture<void> HeldStore::compactionStep() const {
    if (_step)
        return _step->future();
    return QtFuture::makeReadyFuture();
}

// Does not look for an earlier entry under the same number: the counts would keep both, so load()
// calls unindex first.
bool HeldStore::index(qint64 seq, int segment, qint64 offset, qint64 size) {
    if (!fits(segment, offset, size))
        return false;
    _index.insert(seq, pack(segment, offset, size));
    _segments[segment].live += 1;
    _liveBytes += size;
    return true;
}

// The record's bytes stay in the file as dead weight until its segment is compacted. A number that
// is not indexed is ignored, so a second call does no harm.
void HeldStore::unindex(qint64 seq) {
    auto it = _index.find(seq);
    if (it == _index.end())
        return;
    const quint64 loc = it.value();
    _index.erase(it);
    auto seg = _segments.find(segmentOf(loc));
    if (seg != _segments.end())
        seg->second.live -= 1;
    _liveBytes -= sizeOf(loc);
}

// Final, unlike stall(): the queue is thrown away and nothing retries.
void HeldStore::fail(const QString &reason) {
    if (_failed)
        return;
    _failed = true;
    _queue.clear();
    _queuedBytes = 0;
    stelvane::devLog(u"relay", QStringLiteral("what is held for people away is kept in memory only from now: ") + reason);
}

// Temporary: the queue and the unsynced copies are kept, and the retry timer tries the flush
// again. The message is logged once per stall, not once per retry.
void HeldStore::stall(const QString &reason) {
    if (!_stalled)
        stelvane::devLog(u"relay",
                         QStringLiteral("what is held for people away is kept in memory only from now: ") + reason);
    _stalled = true;
    // Closing makes the next try open the file afresh, and prepareOpen then measures what really
    // landed in it.
    if (_open) {
        _open->close();
        _open.reset();
    }
    _openSegment = -1;
    armTimer(_retryTimer, kRetryMs, &HeldStore::onTimer);
}

bool HeldStore::pendingRewrite() const {
    return std::any_of(_segments.begin(), _segments.end(), [](const auto &e) { return e.second.rewrite; });
}

// Speaks of bytes already handed to the files; records still in the queue are not counted, so a
// flush has to come first.
bool HeldStore::allSynced() const {
    return !_folderUnsynced && _unsyncedTotal == 0 && !pendingRewrite();
}

// Once durable, the frames no longer need their copies in _unflushed, and read() takes them from
// the file. The magic yields number 0, which no record has.
void HeldStore::markSynced(Segment &seg) {
    for (const QByteArray &record : seg.unsynced)
        _unflushed.remove(seqOfRecord(record));
    seg.synced += seg.unsyncedBytes;
    _unsyncedTotal -= seg.unsyncedBytes;
    seg.unsynced.clear();
    seg.unsyncedBytes = 0;
}

// Opens a segment for appending, syncing the one open before (with synced
// writes) first.
bool HeldStore::openSegment(int number, QString *error) {
    if (_open && _openSegment == number)
        return true;
    if (_open) {
        if (!syncOpen(error))
            return false;
        _open->close();
        _open.reset();
        _openSegment = -1;
    }
    const QString path = segmentPath(number);
    // A new file's name is durable only after its folder is synced too, so the folder is marked
    // here and synced later by syncOpen or commit.
    if (!QFileInfo::exists(path))
        _folderUnsynced = true;
    ownerOnly(path);
    auto file = std::make_unique<QFile>(path);
    // Unbuffered, so a failed write shows at once and the file's size tells how much of it landed.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = file->errorString();
        return false;
    }
    _open = std::move(file);
    _openSegment = number;
    return true;
}

// The open segment must end where its last written record ends: after a
// failed write it is cut back to that record, and after a failed sync to
// what was last synced, the rest written again from memory.
bool HeldStore::prepareOpen(QString *error) {
    Segment &seg = _segments[_openSegment];
    const qint64 size = _open->size();
    if (!seg.rewrite && size == seg.written())
        return true;
    // Example with 100 bytes synced and 50 written after them. A file of 170 bytes has a partial
    // write at its end and is cut to 150. With a failed sync, or just 120 bytes in the file, it is
    // cut to 100 and the 50 are appended again from memory.
    const bool again = seg.rewrite || size < seg.written();
    const qint64 cut = again ? seg.synced : seg.written();
    if (size != cut) {
        if (stelvane::FileFaults::check(stelvane::FileOp::Truncate, _open->fileName())) {
            *error = QStringLiteral("truncate failed (injected)");
            return false;
        }
        if (!_open->resize(cut)) {
            *error = _open->errorString();
            return false;
        }
    }
    if (again && seg.unsyncedBytes > 0) {
        QByteArray all;
        all.reserve(seg.unsyncedBytes);
        for (const QByteArray &record : seg.unsynced)
            all += record;
        seg.rewrite = true; // until the whole of it is back
        if (!appendOpen(all, error))
            return false;
    }
    seg.rewrite = false;
    return true;
}

bool HeldStore::appendOpen(const QByteArray &bytes, QString *error) {
    if (bytes.isEmpty())
        return true;
    const QString path = _open->fileName();
    if (stelvane::FileFaults::check(stelvane::FileOp::Append, path)) {
        *error = QStringLiteral("append failed (injected)");
        return false;
    }
    // A simulated full disk still writes the part that fits before it reports the error, so the
    // partial-write path in flushNow is exercised as well.
    const qint64 room = stelvane::FileFaults::room(path, bytes.size());
    const QByteArray part = room < bytes.size() ? bytes.left(room) : bytes;
    if (!part.isEmpty() && _open->write(part) != part.size()) {
        *error = _open->errorString();
        return false;
    }
    if (room < bytes.size()) {
        *error = QStringLiteral("no space left on the device (injected)");
        return false;
    }
    return true;
}

// With synced writes the open segment is synced after each flush and before
// it is closed, and the folder once a new segment file is in it.
bool HeldStore::syncOpen(QString *error) {
    if (!_syncWrites)
        return true;
    if (_open) {
        Segment &seg = _segments[_openSegment];
        if (!stelvane::durable::syncFile(_open->fileName())) {
            // After a failed sync the system may drop the unwritten pages and report success next
            // time, so syncing again proves nothing; the bytes have to be written again.
            seg.rewrite = seg.unsyncedBytes > 0;
            _syncFailing = true;
            *error = QStringLiteral("the segment could not be synced");
            return false;
        }
        markSynced(seg);
    }
    if (_folderUnsynced) {
        if (!stelvane::durable::syncDir(_folder)) {
            _syncFailing = true;
            *error = QStringLiteral("the folder could not be synced");
            return false;
        }
        _folderUnsynced = false;
    }
    _syncFailing = false;
    return true;
}

// The magic goes through the queue like a record, so it is written, retried and synced the same
// way. The size is 8 from the start, so the first record's offset is right before the file exists.
void HeldStore::startSegment() {
    Segment &seg = _segments[_current];
    seg = Segment{};
    seg.size = kMagicSize;
    _queue.push_back(Queued{QByteArray(kMagic, kMagicSize), _current});
    _queuedBytes += kMagicSize;
}

void HeldStore::load() {
    if (_loaded)
        return;
    // Set before the work, so a folder that could not be made is not tried again by a later call.
    _loaded = true;
    QString error;
    if (!makeFolder(_folder, &error)) {
        fail(QStringLiteral("could not make ") + _folder + QStringLiteral(": ") + error);
        return;
    }
    const QString clean = _folder + QStringLiteral("/clean.json");
    if (QFileInfo::exists(clean)) {
        if (auto bytes = stelvane::durable::readAll(clean)) {
            auto doc = stelvane::parseJson(*bytes);
            if (doc && doc->is_object() && doc->contains("since") && (*doc)["since"].is_number_integer()) {
                _since = (*doc)["since"].get<qint64>();
                // Removed once read, so the note speaks for one start: a run that ends without
                // close() leaves none behind.
                QFile::remove(clean);
            }
        }
    }

    // Exactly eight digits, and \z rather than $, which would also accept a name ending in a line
    // break.
    static const QRegularExpression pattern(QStringLiteral("^seg-(\\d{8})\\.log\\z"));
    std::vector<int> numbers;
    const QFileInfoList entries = QDir(_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const auto m = pattern.match(fi.fileName());
        if (m.hasMatch())
            numbers.push_back(m.captured(1).toInt());
    }
    // The directory's order is not relied on: a drop or a moved copy must be replayed after the
    // older record it overrides.
    std::sort(numbers.begin(), numbers.end());

    for (int number : numbers) {
        const QString path = segmentPath(number);
        const std::optional<QByteArray> bytes = stelvane::durable::readAll(path);
        Segment &seg = _segments[number];
        seg.live = 0;
        seg.loaded = true;
        if (!bytes) {
            // Unreadable now: nothing of it is indexed and it is never deleted.
            seg.size = QFileInfo(path).size();
            seg.synced = seg.size;
            seg.damaged = true;
            stelvane::devLog(u"relay", QStringLiteral("held segment ") + segmentName(number) +
                                           QStringLiteral(" could not be read; it is kept and not used"));
            continue;
        }
        seg.size = bytes->size();
        seg.synced = seg.size;
        const ReplayOutcome outcome = replaySegment(*bytes, [&](const RecordAt &r) {
            const qint64 seq = r.decoded.seq;
            // Drops count as well, so a number is not given out again while a trace of it is in
            // the log: with 41 the highest seen, the next is 42.
            if (seq >= _nextSeq)
                _nextSeq = seq + 1;
            // The latest record wins. If a run ended after compaction copied a record but before
            // the old segment went, both copies are replayed and the newer one stays indexed,
            // counted once.
            unindex(seq);
            if (r.decoded.kind != BodyKind::Drop)
                index(seq, number, r.offset, r.size);
        });
        if (outcome.damaged) {
            _segments[number].damaged = true;
            stelvane::devLog(u"relay", QStringLiteral("held segment ") + segmentName(number) +
                                           QStringLiteral(" is damaged; the records around the damage are kept"));
        }
    }
    // Writing starts in a new segment, so files of earlier runs, torn tails included, are not
    // appended to. From kLastSegment on, addMail and addKept refuse.
    _current = numbers.empty() ? 1 : numbers.back() + 1;
    if (_current > kLastSegment + 1)
        _current = kLastSegment + 1;
    startSegment();
}

// The timer is made on first use, and fire is bound then; a later call with another method for the
// same timer would have no effect.
void HeldStore::armTimer(stelvane::Timer *&timer, qint64 ms, void (HeldStore::*fire)()) {
    if (!timer) {
        timer = stelvane::Clock::instance().createTimer(_ctx.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &stelvane::Timer::timeout, _ctx.get(), [this, fire] { (this->*fire)(); });
    }
    // A running timer keeps its deadline. Restarting it here would let a steady stream of records
    // put the flush off without end.
    if (!timer->isActive())
        timer->start(ms);
}

std::pair<int, qint64> HeldStore::queueRecord(const QByteArray &record) {
    const qint64 size = record.size();
    auto cur = _segments.find(_current);
    const qint64 c = cur == _segments.end() ? 0 : cur->second.size;
    // A segment holding nothing but its magic takes the record whatever its size, so a large
    // record cannot open one empty segment after another.
    if (c > kMagicSize && c + size > kSegmentBytes) {
        _current += 1;
        startSegment();
    }
    Segment &seg = _segments[_current];
    const qint64 offset = seg.size;
    _queue.push_back(Queued{record, _current});
    seg.size += size;
    _queuedBytes += size;
    const int segment = _current;
    // While stalled, a full queue does not force a flush, or each added record would hit the
    // failing disk; the timers do the retrying.
    if (_queuedBytes >= kForceBytes && !_stalled) {
        flushNow();
    } else {
        armTimer(_timer, kGatherMs, &HeldStore::onTimer);
    }
    if (!_syncWrites)
        armTimer(_commitTimer, kCommitMs, &HeldStore::commit);
    return {segment, offset};
}

// A record is length, CRC and body: a 40-byte body makes 48 bytes, and it is these 48 that the
// index and _liveBytes count.
qint64 HeldStore::add(const QByteArray &body, qint64 seq, const QByteArray &frame) {
    QByteArray record;
    record.reserve(kHead + body.size());
    putU32(record, quint32(body.size()));
    putU32(record, crc32(body));
    record += body;
    // Must come before queueRecord, which may flush and sync at once; markSynced then removes this
    // entry, and one inserted afterwards would stay in memory.
    _unflushed.insert(seq, frame);
    const auto [segment, offset] = queueRecord(record);
    index(seq, segment, offset, record.size());
    return seq;
}

qint64 HeldStore::addMail(const QString &to, qint64 at, const std::optional<QString> &byDevice,
                          const QByteArray &bytes) {
    if (!working() || bytes.size() > kLargestFrame || _current >= kLastSegment || memoryFull())
        return 0;
    const QByteArray device = byDevice ? byDevice->toUtf8() : QByteArray();
    // The device length has two bytes in the body, so 65535 is the longest that can be stored.
    if (device.size() > 65535)
        return 0;
    QByteArray body;
    body.reserve(35 + device.size() + bytes.size());
    body.append(char(1));
    putI64(body, _nextSeq);
    putI64(body, at);
    if (!putHex(body, to, 16))
        return 0;
    body.append(char((device.size() >> 8) & 0xFF));
    body.append(char(device.size() & 0xFF));
    body += device;
    body += bytes;
    // Replay takes no longer body; such a record would never come back.
    if (body.size() > kLargestBody)
        return 0;
    // The number is used up only here, after the last refusal, and equals the one already written
    // into body.
    return add(body, _nextSeq++, bytes);
}

qint64 HeldStore::addKept(const QString &room, const QString &sender, qint64 at, const QByteArray &bytes) {
    if (!working() || bytes.size() > kLargestFrame || _current >= kLastSegment || memoryFull())
        return 0;
    // Kept body: type, seq, time, read-only flag, 16-byte room, 32-byte sender, then the frame at
    // byte 66.
    const bool readOnly = room.startsWith(QStringLiteral("ro:"));
    const QStringView bare = readOnly ? QStringView(room).mid(3) : QStringView(room);
    QByteArray body;
    body.reserve(66 + bytes.size());
    body.append(char(2));
    putI64(body, _nextSeq);
    putI64(body, at);
    body.append(char(readOnly ? 1 : 0));
    if (!putHex(body, bare, 16) || !putHex(body, sender, 32))
        return 0;
    body += bytes;
    if (body.size() > kLargestBody)
        return 0;
    return add(body, _nextSeq++, bytes);
}

void HeldStore::drop(qint64 seq) {
    if (seq <= 0 || !_index.contains(seq))
        return;
    // The record is forgotten in memory first, even when the store can no longer write the drop.
    unindex(seq);
    _unflushed.remove(seq);
    if (!working())
        return;
    QByteArray body;
    body.append(char(3));
    putI64(body, seq);
    QByteArray record;
    putU32(record, quint32(body.size()));
    putU32(record, crc32(body));
    record += body;
    queueRecord(record);
}

void HeldStore::flushNow() {
    if (_timer)
        _timer->stop();
    // A stalled store goes on with an empty queue, since a pass without errors is what ends the
    // stall.
    if (_failed || (_queue.empty() && !_stalled && !pendingRewrite()))
        return;
    if (_retryTimer)
        _retryTimer->stop();
    QString error;
    bool ok = true;
    // Segments whose sync failed are written again first.
    for (auto &[number, seg] : _segments) {
        if (seg.rewrite && !(ok = openSegment(number, &error) && prepareOpen(&error)))
            break;
    }
    std::size_t done = 0; // queued records written
    while (ok && done < _queue.size()) {
        const int number = _queue[done].segment;
        if (!(ok = openSegment(number, &error) && prepareOpen(&error)))
            break;
        Segment &seg = _segments[number];
        while (done < _queue.size() && _queue[done].segment == number) {
            QByteArray buffer;
            std::size_t end = done;
            // Gathers whole records until the buffer reaches kChunk, so the last one may carry it
            // past that size.
            while (end < _queue.size() && _queue[end].segment == number && buffer.size() < kChunk)
                buffer += _queue[end++].bytes;
            const qint64 start = seg.written();
            std::size_t landed = end;
            ok = appendOpen(buffer, &error);
            if (!ok) {
                // What reached the file whole counts as written; the next
                // try cuts off the rest.
                const qint64 now = _open->size();
                // Example: writing starts at 100 with records of 40, 60 and 50, and the file ends
                // at 170. The first ends at 140 and counts; the second would end at 200, so it and
                // the third stay queued, and prepareOpen later cuts the file back to 140.
                qint64 at = start;
                for (landed = done; landed < end && at + _queue[landed].bytes.size() <= now; ++landed)
                    at += _queue[landed].bytes.size();
            }
            for (; done < landed; ++done) {
                const qint64 size = _queue[done].bytes.size();
                // Written is not yet durable, so the bytes move to the segment's unsynced list,
                // from which they can be written again.
                seg.unsynced.push_back(std::move(_queue[done].bytes));
                seg.unsyncedBytes += size;
                _unsyncedTotal += size;
                _queuedBytes -= size;
            }
            if (!ok)
                break;
        }
    }
    // Entries before done have had their bytes moved out; what failed keeps its place at the
    // front, so order on disk holds.
    _queue.erase(_queue.begin(), _queue.begin() + qsizetype(done));
    if (ok)
        ok = syncOpen(&error);
    if (!_syncWrites && !allSynced())
        armTimer(_commitTimer, kCommitMs, &HeldStore::commit);
    if (!ok) {
        stall(QStringLiteral("could not write: ") + error);
        return;
    }
    if (_stalled) {
        _stalled = false;
        stelvane::devLog(u"relay", QStringLiteral("what is held for people away is written to disk again"));
    }
}

// Group commit: what the last second wrote, and the names of new segments,
// reach the disk together. A segment whose sync fails is written again from
// memory before it is synced again.
void HeldStore::commit() {
    if (_commitTimer)
        _commitTimer->stop();
    if (_failed)
        return;
    if (!_closed && (!_queue.empty() || pendingRewrite()))
        flushNow();
    bool ok = true;
    for (auto &[number, seg] : _segments) {
        // A segment awaiting a rewrite is skipped: syncing it could succeed and mark lost bytes as
        // durable.
        if (seg.unsyncedBytes == 0 || seg.rewrite)
            continue;
        if (!stelvane::durable::syncFile(segmentPath(number))) {
            seg.rewrite = true;
            ok = false;
            continue;
        }
        markSynced(seg);
    }
    if (_folderUnsynced) {
        if (stelvane::durable::syncDir(_folder))
            _folderUnsynced = false;
        else
            ok = false;
    }
    if (!ok && !_syncFailing)
        stelvane::devLog(u"relay", QStringLiteral("held segments could not be synced; writing them again"));
    _syncFailing = !ok;
    // Rearmed until everything is durable, so a failed sync is retried even when no new records
    // arrive.
    if (!allSynced() && !_closed)
        armTimer(_commitTimer, kCommitMs, &HeldStore::commit);
}

// Sorted by offset within each segment, so readers go through a file from front to back.
std::map<int, std::vector<std::pair<qint64, qint64>>> HeldStore::bySegment() const {
    std::map<int, std::vector<std::pair<qint64, qint64>>> out;
    for (auto it = _index.cbegin(); it != _index.cend(); ++it)
        out[segmentOf(it.value())].emplace_back(offsetOf(it.value()), it.key());
    for (auto &[n, list] : out)
        std::sort(list.begin(), list.end());
    return out;
}

void HeldStore::each(const std::function<void(const StoredHeld &)> &visit) {
    const auto groups = bySegment();
    for (const auto &[number, list] : groups) {
        // What is not yet synced, or not yet written, is read from memory.
        QByteArray memory;
        auto seg = _segments.find(number);
        // Memory takes over where the synced bytes end, and unsynced followed by queued records
        // has the same layout as the file. With 100 bytes synced, the record at offset 140 starts
        // at byte 40 of memory.
        const qint64 memoryAt = seg != _segments.end() ? seg->second.synced : 0;
        if (seg != _segments.end())
            for (const QByteArray &record : seg->second.unsynced)
                memory += record;
        for (const Queued &q : _queue)
            if (q.segment == number)
                memory += q.bytes;
        QByteArray file;
        if (memoryAt > 0)
            if (auto bytes = stelvane::durable::readAll(segmentPath(number)))
                file = *bytes;
        for (const auto &[offset, seq] : list) {
            const qint64 size = sizeOf(_index.value(seq));
            const char *p = nullptr;
            if (offset >= memoryAt && offset - memoryAt + size <= memory.size())
                p = memory.constData() + (offset - memoryAt);
            else if (offset + size <= file.size())
                p = file.constData() + offset;
            // An entry whose length, number or kind does not match the index is passed over.
            // Visited records come without their frame; read() fetches those.
            if (!p || getU32(p) != quint32(size - kHead))
                continue;
            auto d = decodeBody(p + kHead, size - kHead, false);
            if (!d || d->seq != seq || d->kind == BodyKind::Drop)
                continue;
            visit(d->record);
        }
    }
}

// Numbers that are unknown, or whose record cannot be read or fails its check, are simply missing
// from the result.
std::map<qint64, QByteArray> HeldStore::read(const std::vector<qint64> &seqs) {
    std::map<qint64, QByteArray> out;
    struct Want {
        qint64 offset;
        qint64 seq;
        qint64 size;
    };
    std::map<int, std::vector<Want>> want;
    for (qint64 seq : seqs) {
        // Asked first, because an unsynced record may not be in the file yet, or may be cut off
        // and written again.
        auto u = _unflushed.constFind(seq);
        if (u != _unflushed.cend()) {
            out[seq] = u.value();
            continue;
        }
        auto it = _index.constFind(seq);
        if (it == _index.cend())
            continue;
        want[segmentOf(it.value())].push_back(Want{offsetOf(it.value()), seq, sizeOf(it.value())});
    }
    for (auto &[number, list] : want) {
        QFile f(segmentPath(number));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        std::sort(list.begin(), list.end(), [](const Want &a, const Want &b) { return a.offset < b.offset; });
        std::size_t i = 0;
        while (i < list.size()) {
            const qint64 start = list[i].offset;
            qint64 end = start + list[i].size;
            // Joins close neighbours into one read. Records at 1000 (200 bytes) and 1300 (100
            // bytes) have a gap of 100 and span 400, so they share a read if kReadGap and
            // kReadSpan allow that much. The first record is taken whatever its size.
            std::size_t j = i + 1;
            while (j < list.size() && list[j].offset - end <= kReadGap &&
                   list[j].offset + list[j].size - start <= kReadSpan) {
                end = std::max(end, list[j].offset + list[j].size);
                ++j;
            }
            // A failed seek or read gives up the rest of this segment; other segments are still
            // read.
            if (!f.seek(start))
                break;
            const QByteArray run = f.read(end - start);
            if (f.error() != QFileDevice::NoError)
                break;
            for (std::size_t k = i; k < j; ++k) {
                const Want &w = list[k];
                const qint64 rel = w.offset - start;
                if (w.size < 17 || rel + w.size > run.size())
                    continue;
                const char *p = run.constData() + rel;
                const qint64 len = getU32(p);
                // The length is compared with the index first, which keeps the CRC within the
                // bytes just read.
                if (len != w.size - kHead || crc32(p + kHead, len) != getU32(p + 4))
                    continue;
                auto d = decodeBody(p + kHead, len, true);
                if (!d || d->seq != w.seq || d->kind == BodyKind::Drop)
                    continue;
                out[w.seq] = d->record.bytes;
            }
            i = j;
        }
    }
    return out;
}

void HeldStore::onTimer() {
    flushNow();
    considerCompaction();
}

// While writes or syncs fail nothing can be moved, but an oldest segment
// with nothing live in it still goes, which frees room for what waits.
void HeldStore::considerCompaction() {
    if (_compacting || !working())
        return;
    // Only the oldest segment is taken. A drop in it can cancel just records that came before it,
    // so removing it brings nothing back to life.
    auto oldest = _segments.begin();
    if (oldest == _segments.end() || oldest->first == _current)
        return;
    const Segment &seg = oldest->second;
    if (seg.size != seg.written())
        return; // records of it still wait to be written
    if (seg.live > 0) {
        if (_stalled || _syncFailing || seg.rewrite)
            return;
        // Copying pays only once dead bytes outweigh live ones: with 10 MB live, the files must
        // exceed 20 MB plus kSlack. A segment with nothing live skips this test, as it costs no
        // copying.
        if (diskBytes() <= 2 * _liveBytes + kSlack)
            return;
    }
    // Both are set before compactStep, which can reach its end without suspending and clears them
    // there.
    _compacting = true;
    _step = std::make_shared<QPromise<void>>();
    _step->start();
    compactStep();
}

// Copies the live records of segment candidate, read as bytes, to the
// newest segment and points the index at the copies once they are written;
// false when the writing failed. A damaged record is lost, and its segment
// marked to be set aside.
bool HeldStore::moveLive(int candidate, const QByteArray &bytes) {
    // Grouped after the file was read, so records dropped during that wait are not copied.
    const auto groups = bySegment();
    auto mine = groups.find(candidate);
    struct Moved {
        qint64 seq;
        qint64 oldOffset;
        int segment;
        qint64 offset;
    };
    std::vector<Moved> moved;
    if (mine != groups.end()) {
        for (const auto &[offset, seq] : mine->second) {
            const qint64 size = sizeOf(_index.value(seq));
            const char *p = offset + size <= bytes.size() ? bytes.constData() + offset : nullptr;
            if (!p || getU32(p) != quint32(size - kHead) || crc32(p + kHead, size - kHead) != getU32(p + 4)) {
                // Damaged since it was read at start: it cannot be
                // moved, and the segment is kept aside, not deleted.
                _segments[candidate].damaged = true;
                stelvane::devLog(u"relay", QStringLiteral("held record ") + QString::number(seq) +
                                               QStringLiteral(" in ") + segmentName(candidate) +
                                               QStringLiteral(" is damaged and is lost"));
                unindex(seq);
                continue;
            }
            const auto [segment, at] = queueRecord(QByteArray(p, size));
            moved.push_back(Moved{seq, offset, segment, at});
        }
    }
    // The index keeps pointing at the old copies until the new ones are written, so a failure here
    // loses nothing.
    flushNow();
    if (_failed || _stalled)
        return false;
    for (const Moved &m : moved) {
        auto it = _index.find(m.seq);
        if (it == _index.end())
            continue;
        // Repointed only if the entry still names the place that was copied.
        if (segmentOf(it.value()) != candidate || offsetOf(it.value()) != m.oldOffset)
            continue;
        const qint64 size = sizeOf(it.value());
        // Only the counts per segment move; the size is the same, so _liveBytes stays as it is.
        _segments[candidate].live -= 1;
        _segments[m.segment].live += 1;
        it.value() = pack(m.segment, m.offset, size);
    }
    return true;
}

void HeldStore::compactStep() {
    // Runs as a coroutine; the store may be closed or dropped while it waits.
    [](HeldStore *self, QPointer<QObject> alive) -> QCoro::Task<> {
        // Ends the step in one place. The alive check comes first because self must not be touched
        // once the store is gone.
        auto finish = [&](bool again) {
            if (!alive)
                return;
            self->_compacting = false;
            // Taken out before considerCompaction, which may start a new step with its own
            // promise; the old one is finished last.
            auto step = std::move(self->_step);
            self->_step.reset();
            if (again && !self->_closed)
                self->considerCompaction();
            if (step)
                step->finish();
        };
        auto oldest = self->_segments.begin();
        const int candidate = oldest->first;
        if (oldest->second.live > 0) {
            // Shows a failing disk before a whole segment is read for nothing.
            self->flushNow();
            if (self->_failed || self->_stalled) {
                finish(false);
                co_return;
            }
            const QString path = self->segmentPath(candidate);
            // Tasks are made in their own statement: g++ 12 destroys
            // temporaries of a co_await expression twice.
            auto reading = stelvane::runAside([path] { return stelvane::durable::readAll(path); });
            std::optional<QByteArray> bytes = co_await std::move(reading);
            // The store may have been destroyed during the wait, and its _ctx with it, so this
            // check must follow each co_await before self is used.
            if (!alive)
                co_return;
            if (!bytes || !self->working()) {
                finish(false);
                co_return;
            }
            if (!self->moveLive(candidate, *bytes)) {
                finish(false);
                co_return;
            }
        }
        if (self->_segments[candidate].live > 0) {
            finish(false);
            co_return;
        }
        // Retire: make everything newer durable, then remove the segment
        // (a damaged one is set aside instead). What this run wrote is
        // synced here by the group commit, so that a failed sync is written
        // again; segments of earlier runs are only synced, aside.
        self->commit();
        if (!self->allSynced()) {
            finish(false);
            co_return;
        }
        // A moved copy or a drop in a newer segment must be on disk before the old segment goes;
        // otherwise a power cut could lose the record or its cancellation.
        std::vector<QString> newer;
        for (const auto &[n, seg] : self->_segments)
            if (n > candidate && seg.loaded)
                newer.push_back(self->segmentPath(n));
        const QString path = self->segmentPath(candidate);
        const bool damaged = self->_segments[candidate].damaged;
        auto syncing = stelvane::runAside([newer] {
            for (const QString &p : newer)
                if (QFileInfo::exists(p) && !stelvane::durable::syncFile(p))
                    return false;
            return true;
        });
        const bool synced = co_await std::move(syncing);
        if (!alive)
            co_return;
        if (!synced || self->_closed || self->_failed) {
            finish(false);
            co_return;
        }
        const QString folder = self->_folder;
        auto removing = stelvane::runAside([path, damaged, folder] {
            // A missing file counts as removed. This lets a step succeed on the next try when the
            // removal worked but the folder sync after it failed.
            if (!QFileInfo::exists(path))
                return true;
            if (damaged)
                return !stelvane::durable::setAside(path).isEmpty();
            if (!QFile::remove(path))
                return false;
            return stelvane::durable::syncDir(folder);
        });
        const bool removed = co_await std::move(removing);
        if (!alive)
            co_return;
        if (!removed) {
            finish(false);
            co_return;
        }
        self->_segments.erase(candidate);
        // Looks at the next oldest segment right away, so one trigger can retire several in a row.
        finish(true);
    }(this, QPointer<QObject>(_ctx.get()));
}

// Does nothing before load() or on a second call. Compaction waiting in the background sees
// _closed when it resumes and stops.
void HeldStore::close(std::optional<qint64> since) {
    if (_closed || !_loaded)
        return;
    flushNow();
    if (!_failed)
        commit(); // a failed sync is written again and synced once more
    if (!_failed && pendingRewrite())
        commit();
    // Set after the commits, because commit() no longer flushes once this is true.
    _closed = true;
    if (_open) {
        _open->close();
        _open.reset();
        _openSegment = -1;
    }
    for (stelvane::Timer *t : {_timer, _commitTimer, _retryTimer})
        if (t)
            t->stop();
    // The note is written only when everything is durable, so finding it at the next start means
    // this run left nothing unsaved.
    if (since && !_failed && !_stalled && allSynced()) {
        stelvane::Json doc = stelvane::Json::object();
        doc["since"] = *since;
        const QString clean = _folder + QStringLiteral("/clean.json");
        stelvane::durable::writeAtomic(clean, stelvane::dumpJson(doc), stelvane::durable::Access::OwnerOnly);
    }
}

} // namespace quorvel::relay
