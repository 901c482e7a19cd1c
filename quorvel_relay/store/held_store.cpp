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

constexpr char kMagic[] = "QVHELD01";
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kHead = 8;

constexpr quint64 kSizeMask = 0x1FFFF;
constexpr quint64 kOffsetMask = (quint64(1) << 25) - 1;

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

void putU32(QByteArray &out, quint32 v) {
    for (int i = 3; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}
void putI64(QByteArray &out, qint64 v) {
    const quint64 u = quint64(v);
    for (int i = 7; i >= 0; --i)
        out.append(char((u >> (8 * i)) & 0xFF));
}
quint32 getU32(const char *p) {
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
    for (int i = 0; i < n; ++i) {
        const int hi = hexDigit(text[2 * i]);
        const int lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.append(char((hi << 4) | lo));
    }
    return true;
}

QString hexText(const char *p, int n) { return QString::fromLatin1(QByteArray(p, n).toHex()); }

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

enum class BodyKind { Mail, Kept, Drop };

struct Decoded {
    BodyKind kind;
    qint64 seq = 0;
    StoredHeld record; // not for drops
};

// Decodes one body; with wantBytes the frame is copied, else only its
// first byte, length and sender mark are taken.
std::optional<Decoded> decodeBody(const char *p, qsizetype n, bool wantBytes) {
    if (n < 9)
        return std::nullopt;
    Decoded d;
    d.seq = getI64(p + 1);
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
        const int dlen = (static_cast<unsigned char>(p[33]) << 8) | static_cast<unsigned char>(p[34]);
        if (35 + dlen > n)
            return std::nullopt;
        frameAt = 35 + dlen;
        std::optional<QString> byDevice;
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

// The sequence number of a queued record (0 for a segment's magic).
qint64 seqOfRecord(const QByteArray &record) {
    return record.size() >= kHead + 9 ? getI64(record.constData() + kHead + 1) : 0;
}

struct ReplayOutcome {
    bool damaged = false;
    qint64 stop = 0;
};

// Walks a segment's records in file order. After a bad record it looks
// for the next whole record (plausible length, matching CRC) and goes on
// from there, so damage loses only the records it hit. A cut-short last
// record is a torn tail, not damage.
ReplayOutcome replaySegment(const QByteArray &file, const std::function<void(const RecordAt &)> &visit) {
    ReplayOutcome out;
    const qsizetype n = file.size();
    if (n < kMagicSize) {
        out.stop = 0;
        return out;
    }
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
        if (zerosFrom(file, pos))
            break;
        const qint64 len = getU32(file.constData() + pos);
        const bool runsPastEnd = len >= 9 && len <= HeldStore::kLargestBody && pos + kHead + len > n;
        qsizetype next = -1;
        for (qsizetype q = pos + 1; q + kHead + 9 <= n; ++q) {
            qint64 s = 0;
            const qint64 l = getU32(file.constData() + q);
            if (l < 9 || l > HeldStore::kLargestBody)
                continue;
            if (recordAt(file, q, true, &s)) {
                next = q;
                break;
            }
        }
        if (next < 0) {
            if (!runsPastEnd)
                out.damaged = true;
            out.stop = pos;
            return out;
        }
        out.damaged = true;
        pos = next;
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

StoredHeld StoredHeld::withSeq(qint64 s) const {
    if (isMail())
        return mail(s, at, *to, byDevice, bytes);
    return kept(s, at, room.value_or(QString()), sender.value_or(QString()), bytes);
}

qint64 StoredHeld::senderOf(const QByteArray &bytes, qsizetype start) {
    if (bytes.size() < start + 17)
        return 0;
    qint64 v = 0;
    for (qsizetype i = start + 1; i <= start + 7; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// ---- HeldStore ----

HeldStore::HeldStore(QString folder) : _folder(std::move(folder)), _ctx(std::make_unique<QObject>()) {}

HeldStore::~HeldStore() {
    if (_open)
        _open->close();
}

quint32 HeldStore::crc32(const char *data, qsizetype size) {
    const auto &t = crcTable();
    quint32 c = 0xFFFFFFFFu;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

quint32 HeldStore::crc32(const QByteArray &bytes) { return crc32(bytes.constData(), bytes.size()); }

QString HeldStore::segmentName(int number) {
    return QStringLiteral("seg-%1.log").arg(number, 8, 10, QLatin1Char('0'));
}

QString HeldStore::segmentPath(int number) const { return _folder + QLatin1Char('/') + segmentName(number); }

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

QFuture<void> HeldStore::compactionStep() const {
    if (_step)
        return _step->future();
    return QtFuture::makeReadyFuture();
}

bool HeldStore::index(qint64 seq, int segment, qint64 offset, qint64 size) {
    if (!fits(segment, offset, size))
        return false;
    _index.insert(seq, pack(segment, offset, size));
    _segments[segment].live += 1;
    _liveBytes += size;
    return true;
}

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

void HeldStore::fail(const QString &reason) {
    if (_failed)
        return;
    _failed = true;
    _queue.clear();
    _queuedBytes = 0;
    stelvane::devLog(u"relay", QStringLiteral("what is held for people away is kept in memory only from now: ") + reason);
}

void HeldStore::stall(const QString &reason) {
    if (!_stalled)
        stelvane::devLog(u"relay",
                         QStringLiteral("what is held for people away is kept in memory only from now: ") + reason);
    _stalled = true;
    if (_open) {
        _open->close();
        _open.reset();
    }
    _openSegment = -1;
    armTimer(_retryTimer, kRetryMs, &HeldStore::flushNow);
}

// After a failed write the open segment may end in a torn record, and
// replay stops there: everything queued goes to a fresh segment instead,
// its index entries following it. Records the failed write did get out are
// then on disk twice, which replay takes as one.
void HeldStore::moveQueueToNewSegment() {
    std::vector<Queued> old;
    old.swap(_queue);
    _queuedBytes = 0;
    int highest = 0;
    for (const auto &[n, seg] : _segments)
        highest = std::max(highest, n);
    for (const Queued &q : old) {
        auto seg = _segments.find(q.segment);
        if (seg == _segments.end())
            continue;
        seg->second.size -= q.bytes.size();
    }
    _current = std::min(highest + 1, kLastSegment);
    startSegment();
    // Queued offsets, segment by segment, to find each record's entry.
    std::map<int, qint64> at;
    for (const Queued &q : old) {
        auto [start, fresh] = at.try_emplace(q.segment, 0);
        if (fresh)
            start->second = _segments.count(q.segment) ? _segments.at(q.segment).size : 0;
        const qint64 oldOffset = start->second;
        start->second += q.bytes.size();
        const qint64 seq = seqOfRecord(q.bytes);
        if (seq == 0 && q.bytes.size() == kMagicSize)
            continue;
        const auto [segment, offset] = queueRecord(q.bytes);
        auto it = _index.find(seq);
        if (it != _index.end() && segmentOf(it.value()) == q.segment && offsetOf(it.value()) == oldOffset) {
            _segments[q.segment].live -= 1;
            _segments[segment].live += 1;
            it.value() = pack(segment, offset, sizeOf(it.value()));
        }
    }
    // Segments the failed writes never made hold nothing now.
    for (auto it = _segments.begin(); it != _segments.end();) {
        if (it->first != _current && it->second.live == 0 && it->second.size <= 0 &&
            !QFileInfo::exists(segmentPath(it->first)))
            it = _segments.erase(it);
        else
            ++it;
    }
}

void HeldStore::startSegment() {
    Segment &seg = _segments[_current];
    seg.live = 0;
    seg.size = kMagicSize;
    _queue.push_back(Queued{QByteArray(kMagic, kMagicSize), _current});
    _queuedBytes += kMagicSize;
}

void HeldStore::load() {
    if (_loaded)
        return;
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
                QFile::remove(clean);
            }
        }
    }

    static const QRegularExpression pattern(QStringLiteral("^seg-(\\d{8})\\.log$"));
    std::vector<int> numbers;
    const QFileInfoList entries = QDir(_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const auto m = pattern.match(fi.fileName());
        if (m.hasMatch())
            numbers.push_back(m.captured(1).toInt());
    }
    std::sort(numbers.begin(), numbers.end());

    for (int number : numbers) {
        const QString path = segmentPath(number);
        const std::optional<QByteArray> bytes = stelvane::durable::readAll(path);
        Segment &seg = _segments[number];
        seg.live = 0;
        if (!bytes) {
            // Unreadable now: nothing of it is indexed and it is never deleted.
            seg.size = QFileInfo(path).size();
            seg.damaged = true;
            stelvane::devLog(u"relay", QStringLiteral("held segment ") + segmentName(number) +
                                           QStringLiteral(" could not be read; it is kept and not used"));
            continue;
        }
        seg.size = bytes->size();
        const ReplayOutcome outcome = replaySegment(*bytes, [&](const RecordAt &r) {
            const qint64 seq = r.decoded.seq;
            if (seq >= _nextSeq)
                _nextSeq = seq + 1;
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
    _current = numbers.empty() ? 1 : numbers.back() + 1;
    if (_current > kLastSegment + 1)
        _current = kLastSegment + 1;
    startSegment();
}

void HeldStore::armTimer(stelvane::Timer *&timer, qint64 ms, void (HeldStore::*fire)()) {
    if (!timer) {
        timer = stelvane::Clock::instance().createTimer(_ctx.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &stelvane::Timer::timeout, _ctx.get(), [this, fire] { (this->*fire)(); });
    }
    if (!timer->isActive())
        timer->start(ms);
}

std::pair<int, qint64> HeldStore::queueRecord(const QByteArray &record) {
    const qint64 size = record.size();
    auto cur = _segments.find(_current);
    const qint64 c = cur == _segments.end() ? 0 : cur->second.size;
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
    if (_queuedBytes >= kForceBytes && !_stalled) {
        flushNow();
    } else {
        armTimer(_timer, kGatherMs, &HeldStore::onTimer);
    }
    if (!_syncWrites)
        armTimer(_commitTimer, kCommitMs, &HeldStore::commit);
    return {segment, offset};
}

qint64 HeldStore::add(const QByteArray &body, qint64 seq, const QByteArray &frame) {
    QByteArray record;
    record.reserve(kHead + body.size());
    putU32(record, quint32(body.size()));
    putU32(record, crc32(body));
    record += body;
    _unflushed.insert(seq, frame);
    const auto [segment, offset] = queueRecord(record);
    index(seq, segment, offset, record.size());
    return seq;
}

qint64 HeldStore::addMail(const QString &to, qint64 at, const std::optional<QString> &byDevice,
                          const QByteArray &bytes) {
    if (!working() || bytes.size() > kLargestFrame || _current >= kLastSegment ||
        (_stalled && _queuedBytes >= kStallBytes))
        return 0;
    const QByteArray device = byDevice ? byDevice->toUtf8() : QByteArray();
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
    return add(body, _nextSeq++, bytes);
}

qint64 HeldStore::addKept(const QString &room, const QString &sender, qint64 at, const QByteArray &bytes) {
    if (!working() || bytes.size() > kLargestFrame || _current >= kLastSegment ||
        (_stalled && _queuedBytes >= kStallBytes))
        return 0;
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
    if (_failed || _queue.empty())
        return;
    if (_stalled) {
        if (_retryTimer)
            _retryTimer->stop();
        moveQueueToNewSegment();
    }
    QByteArray buffer;
    QString error;
    auto writeBuffer = [&]() -> bool {
        if (buffer.isEmpty())
            return true;
        if (!_open) {
            error = QStringLiteral("no open segment");
            return false;
        }
        if (stelvane::FileFaults::check(stelvane::FileOp::Append, _open->fileName())) {
            error = QStringLiteral("append failed (injected)");
            return false;
        }
        if (_open->write(buffer) != buffer.size() || !_open->flush()) {
            error = _open->errorString();
            return false;
        }
        buffer.clear();
        return true;
    };
    auto noteWritten = [&](int segment) {
        if (std::find(_unsynced.begin(), _unsynced.end(), segment) == _unsynced.end())
            _unsynced.push_back(segment);
    };
    // With synced writes a segment is synced before it is closed, and the
    // folder once a new segment file is in it.
    auto syncOpen = [&]() -> bool {
        if (!_syncWrites || !_open)
            return true;
        if (!stelvane::durable::syncFile(_open->fileName())) {
            error = QStringLiteral("the segment could not be synced");
            return false;
        }
        if (_folderUnsynced && !stelvane::durable::syncDir(_folder)) {
            error = QStringLiteral("the folder could not be synced");
            return false;
        }
        _folderUnsynced = false;
        _unsynced.clear();
        return true;
    };
    for (const Queued &q : _queue) {
        if (q.segment != _openSegment) {
            if (!writeBuffer() || !syncOpen()) {
                stall(QStringLiteral("could not write: ") + error);
                return;
            }
            if (_open)
                _open->close();
            const QString path = segmentPath(q.segment);
            if (!QFileInfo::exists(path))
                _folderUnsynced = true;
            ownerOnly(path);
            _open = std::make_unique<QFile>(path);
            if (!_open->open(QIODevice::WriteOnly | QIODevice::Append)) {
                error = _open->errorString();
                _open.reset();
                _openSegment = -1;
                stall(QStringLiteral("could not write: ") + error);
                return;
            }
            _openSegment = q.segment;
        }
        noteWritten(q.segment);
        buffer += q.bytes;
        if (buffer.size() >= kChunk && !writeBuffer()) {
            stall(QStringLiteral("could not write: ") + error);
            return;
        }
    }
    if (!writeBuffer() || !syncOpen()) {
        stall(QStringLiteral("could not write: ") + error);
        return;
    }
    if (_stalled) {
        _stalled = false;
        stelvane::devLog(u"relay", QStringLiteral("what is held for people away is written to disk again"));
        if (!_syncWrites)
            armTimer(_commitTimer, kCommitMs, &HeldStore::commit);
    }
    _queue.clear();
    _queuedBytes = 0;
    _unflushed.clear();
}

// Group commit: what the last second wrote, and the names of new segments,
// reach the disk together.
void HeldStore::commit() {
    if (_commitTimer)
        _commitTimer->stop();
    if (_failed)
        return;
    if (!_closed && !_queue.empty())
        flushNow();
    if (_stalled)
        return; // the retry writes, then commits
    bool ok = true;
    for (int n : _unsynced) {
        const QString path = segmentPath(n);
        if (QFileInfo::exists(path) && !stelvane::durable::syncFile(path))
            ok = false;
    }
    if (_folderUnsynced && !stelvane::durable::syncDir(_folder))
        ok = false;
    if (!ok) {
        stelvane::devLog(u"relay", QStringLiteral("held segments could not be synced; trying again"));
        armTimer(_commitTimer, kCommitMs, &HeldStore::commit);
        return;
    }
    _unsynced.clear();
    _folderUnsynced = false;
}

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
        // Records still queued are read from the queue's bytes.
        QByteArray file;
        if (auto bytes = stelvane::durable::readAll(segmentPath(number)))
            file = *bytes;
        QByteArray queued;
        for (const Queued &q : _queue)
            if (q.segment == number)
                queued += q.bytes;
        const qint64 queuedAt = _segments.count(number) ? _segments.at(number).size - queued.size() : 0;
        for (const auto &[offset, seq] : list) {
            const qint64 size = sizeOf(_index.value(seq));
            const char *p = nullptr;
            if (offset + size <= file.size())
                p = file.constData() + offset;
            else if (offset >= queuedAt && offset - queuedAt + size <= queued.size())
                p = queued.constData() + (offset - queuedAt);
            if (!p || getU32(p) != quint32(size - kHead))
                continue;
            auto d = decodeBody(p + kHead, size - kHead, false);
            if (!d || d->seq != seq || d->kind == BodyKind::Drop)
                continue;
            visit(d->record);
        }
    }
}

std::map<qint64, QByteArray> HeldStore::read(const std::vector<qint64> &seqs) {
    std::map<qint64, QByteArray> out;
    struct Want {
        qint64 offset;
        qint64 seq;
        qint64 size;
    };
    std::map<int, std::vector<Want>> want;
    for (qint64 seq : seqs) {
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
            std::size_t j = i + 1;
            while (j < list.size() && list[j].offset - end <= kReadGap &&
                   list[j].offset + list[j].size - start <= kReadSpan) {
                end = std::max(end, list[j].offset + list[j].size);
                ++j;
            }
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

void HeldStore::considerCompaction() {
    if (_compacting || !working() || _stalled)
        return;
    auto oldest = _segments.begin();
    if (oldest == _segments.end() || oldest->first == _current)
        return;
    if (oldest->second.live > 0 && diskBytes() <= 2 * _liveBytes + kSlack)
        return;
    _compacting = true;
    _step = std::make_shared<QPromise<void>>();
    _step->start();
    compactStep();
}

void HeldStore::compactStep() {
    // Runs as a coroutine; the store may be closed or dropped while it waits.
    [](HeldStore *self, QPointer<QObject> alive) -> QCoro::Task<> {
        auto finish = [&](bool again) {
            if (!alive)
                return;
            self->_compacting = false;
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
            if (!alive)
                co_return;
            if (!bytes || !self->working()) {
                finish(false);
                co_return;
            }
            const auto groups = self->bySegment();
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
                    const qint64 size = sizeOf(self->_index.value(seq));
                    const char *p = offset + size <= bytes->size() ? bytes->constData() + offset : nullptr;
                    if (!p || getU32(p) != quint32(size - kHead) || crc32(p + kHead, size - kHead) != getU32(p + 4)) {
                        // Damaged since it was read at start: it cannot be
                        // moved, and the segment is kept aside, not deleted.
                        self->_segments[candidate].damaged = true;
                        stelvane::devLog(u"relay", QStringLiteral("held record ") + QString::number(seq) +
                                                       QStringLiteral(" in ") + segmentName(candidate) +
                                                       QStringLiteral(" is damaged and is lost"));
                        self->unindex(seq);
                        continue;
                    }
                    const auto [segment, at] = self->queueRecord(QByteArray(p, size));
                    moved.push_back(Moved{seq, offset, segment, at});
                }
            }
            self->flushNow();
            if (self->_failed || self->_stalled) {
                finish(false);
                co_return;
            }
            for (const Moved &m : moved) {
                auto it = self->_index.find(m.seq);
                if (it == self->_index.end())
                    continue;
                if (segmentOf(it.value()) != candidate || offsetOf(it.value()) != m.oldOffset)
                    continue;
                const qint64 size = sizeOf(it.value());
                self->_segments[candidate].live -= 1;
                self->_segments[m.segment].live += 1;
                it.value() = pack(m.segment, m.offset, size);
            }
        }
        if (self->_segments[candidate].live > 0) {
            finish(false);
            co_return;
        }
        // Retire: make everything newer durable, then remove the segment
        // (a damaged one is set aside instead).
        std::vector<QString> newer;
        for (const auto &[n, seg] : self->_segments)
            if (n > candidate)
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
        finish(true);
    }(this, QPointer<QObject>(_ctx.get()));
}

void HeldStore::close(std::optional<qint64> since) {
    if (_closed || !_loaded)
        return;
    flushNow();
    _closed = true;
    if (_open) {
        _open->flush();
        _open->close();
        _open.reset();
        _openSegment = -1;
    }
    if (!_failed && !_stalled)
        commit();
    if (_retryTimer)
        _retryTimer->stop();
    if (since && !_failed && !_stalled) {
        stelvane::Json doc = stelvane::Json::object();
        doc["since"] = *since;
        const QString clean = _folder + QStringLiteral("/clean.json");
        stelvane::durable::writeAtomic(clean, stelvane::dumpJson(doc), stelvane::durable::Access::OwnerOnly);
    }
}

} // namespace quorvel::relay
