/*
 * Plays a sealed remote file through a small HTTP server on the local machine while it is still
 * being fetched, and turns the fetched pieces into a finished file. Pieces are read by range,
 * opened and appended in order of arrival to a ".stream" file, with a ".chunks" index telling
 * which slot holds which piece. Both open(), which returns the player's URL, and whole(), which
 * waits for the finished file, begin with _load(). Once no piece is missing, _assemble() puts them
 * in order, checks the hash and moves the result to the final path. Access to the cache files by
 * concurrent coroutines is queued through _lock(), and after a suspension the coroutines check
 * that the stream still exists.
 */
#include "quorvel_messaging/files/file_stream.h"

#include "quorvel_messaging/files/file_digest.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/files_error.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace quorvel {

using stelvane::Pending;
using stelvane::crypto::FileSeal;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::OpenRun;
using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

namespace {

const QString streamStopped = QStringLiteral("Stopped.");
const QString streamShort = QStringLiteral("The file came down short.");
const QString keptShort = QStringLiteral("A kept part of the file is short.");
const QString notKept = QStringLiteral("The file couldn't be kept here.");

// The index uses a fixed byte order, so it reads back the same on any machine. 258 becomes 02 01
// 00 00, and -1, the mark for a missing piece, becomes four ff bytes.
QByteArray littleEndian(qint32 v) {
    QByteArray b(4, '\0');
    const quint32 u = quint32(v);
    for (int i = 0; i < 4; ++i)
        b[i] = char((u >> (8 * i)) & 0xff);
    return b;
}

qint32 fromLittleEndian(const char *p) {
    quint32 u = 0;
    // The quint8 cast comes first because char may be signed: a byte such as 0x80 would otherwise
    // spread its sign over the higher bytes.
    for (int i = 0; i < 4; ++i)
        u |= quint32(quint8(p[i])) << (8 * i);
    return qint32(u);
}

// The file's media type as another member wrote it, when it is one plain
// header value; else the generic type.
QByteArray contentTypeOf(const QString &mime) {
    // Only printable ASCII passes, so a line break in the text can't start another header in the
    // reply.
    bool plain = !mime.isEmpty() && mime.size() <= 255 && mime.contains(QLatin1Char('/'));
    for (QChar c : mime)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    return plain ? mime.toLatin1() : QByteArray("application/octet-stream");
}

// Goes through all characters even after a difference, so the time taken doesn't show how much of
// the token matched.
bool sameText(const QString &a, const QString &b) {
    if (a.size() != b.size())
        return false;
    ushort diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

// Copies the pieces into file order; throws FilesError when a slot reads short.
void copyInOrder(const QString &from, const QString &to, std::vector<qint32> order, qint64 piece, qint64 size) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FilesError(keptShort, -2);
    // Output is written front to back while input jumps between slots. With 100-byte pieces and
    // order {2, 0, 1}, piece 0 is read from offset 200, piece 1 from 0 and piece 2 from 100.
    for (qint64 i = 0; i < qint64(order.size()); ++i) {
        const qint64 length = FileSeal::plainLength(i, size, piece);
        if (!in.seek(qint64(order[size_t(i)]) * piece))
            throw FilesError(keptShort, -2);
        const QByteArray bytes = in.read(length);
        if (bytes.size() != length || out.write(bytes) != length)
            throw FilesError(keptShort, -2);
    }
}

} // namespace

FileStream::FileStream(QString wholePath, QString cacheFolder, SpaceFile file, std::function<void()> gone,
                       std::function<void(QString)> assembled, RangeReader reader, QObject *parent)
    : QObject(parent), _wholePath(std::move(wholePath)), _cacheFolder(std::move(cacheFolder)), _file(std::move(file)),
      _gone(std::move(gone)), _assembled(std::move(assembled)), _reader(std::move(reader)) {
    // The piece size is used as a divisor in _readAhead() and _serve(), so it must be positive
    // from here on.
    if (_file.pieceSize <= 0)
        _file.pieceSize = FileSeal::kPieceSize;
}

// Running coroutines hold their own copy of the _alive pointer, so they can still read the flag
// after the object is gone and stop before touching a member.
FileStream::~FileStream() {
    *_alive = false;
    if (_server)
        _server->closeAll();
}

qint64 FileStream::pieces() const { return FileSeal::pieceCount(_file.size, _file.pieceSize); }

qint64 FileStream::plainLength(qint64 piece) const {
    return FileSeal::plainLength(piece, _file.size, _file.pieceSize);
}

QString FileStream::dataPath() const { return QDir(_cacheFolder).filePath(_file.id + QStringLiteral(".stream")); }

QString FileStream::indexPath() const { return QDir(_cacheFolder).filePath(_file.id + QStringLiteral(".chunks")); }

int FileStream::hold() { return _users++; }

// Each close() gives back one hold(); extra calls are ignored. The last one stops the server at
// once, but the cache files stay open while a whole() is still running.
void FileStream::close() {
    if (_users <= 0)
        return;
    if (--_users > 0)
        return;
    _shut = true;
    if (_server) {
        _server->stopListening();
        _server->closeAll();
    }
    _shutDown();
}

// Called both from close() and at the end of whole(), since either may be the last to finish.
// _goneTold makes sure the closing runs once.
void FileStream::_shutDown() {
    if (!_shut || _wholeUsers > 0 || _users > 0 || _goneTold)
        return;
    _goneTold = true;
    QPointer<FileStream> self(this);
    auto closing = [](QPointer<FileStream> s) -> QCoro::Task<void> {
        // Waiting for the lock keeps the files from being closed in the middle of another
        // coroutine's read, write or assembly.
        auto locking = s->_lock();
        auto release = co_await std::move(locking);
        if (!s) {
            release->complete(true);
            co_return;
        }
        s->_data.close();
        s->_index.close();
        release->complete(true);
        // Comes last, after the lock is released, because nothing here touches the stream
        // afterwards, so the callback may let go of it.
        if (s->_gone)
            s->_gone();
    };
    auto running = closing(self);
    Q_UNUSED(running);
}

// A queue made of a chain: each caller leaves its own Pending in _tail and waits for the one that
// was there before, so turns are taken in order of arrival. The caller must complete the returned
// Pending on every path, or all later callers wait forever. No member is used after the wait, so a
// caller whose stream is gone still gets its turn and can pass it on.
QCoro::Task<std::shared_ptr<Pending<bool>>> FileStream::_lock() {
    auto previous = _tail;
    auto mine = std::make_shared<Pending<bool>>();
    _tail = mine;
    if (previous && !previous->done) {
        auto waiting = previous->latch.wait();
        co_await std::move(waiting);
    }
    co_return mine;
}

void FileStream::_setError(const QString &text) {
    // The first error stays, since later ones are often just its consequences; the signal goes out
    // either way.
    if (!_error)
        _error = text;
    Q_EMIT changed();
}

// Joins neighbouring held pieces into spans given as fractions of the file. With 100-byte pieces,
// a size of 250 and slots {0, -1, 1}, the result is (0, 0.4) and (0.8, 1.0). The last end would be
// 1.2 because the final piece is short, hence the min.
std::vector<std::pair<double, double>> FileStream::held() const {
    std::vector<std::pair<double, double>> out;
    if (_slots.empty() || _file.size <= 0)
        return out;
    const double c = double(_file.pieceSize);
    const double z = double(_file.size);
    qint64 i = 0;
    const qint64 n = qint64(_slots.size());
    while (i < n) {
        if (_slots[size_t(i)] < 0) {
            ++i;
            continue;
        }
        qint64 b = i;
        while (b < n && _slots[size_t(b)] >= 0)
            ++b;
        out.emplace_back(std::min(1.0, double(i) * c / z), std::min(1.0, double(b) * c / z));
        i = b;
    }
    return out;
}

qint64 FileStream::haveBytes() const {
    qint64 sum = 0;
    for (qint64 i = 0; i < qint64(_slots.size()); ++i)
        if (_slots[size_t(i)] >= 0)
            sum += plainLength(i);
    return sum;
}

// Both ends of the result are inclusive. For a size of 1000, "bytes=0-499" gives 0 to 499,
// "bytes=900-" gives 900 to 999, and "bytes=500-2000" is clipped to 500 to 999. If several ranges
// are listed, only the first is used. Anything malformed, too large for 64 bits or starting past
// the end gives nothing, which _serve() answers with 416.
std::optional<std::pair<qint64, qint64>> FileStream::rangeOf(const QByteArray &value, qint64 size) {
    static const QRegularExpression pattern(
        QStringLiteral("^[ \\t]*bytes[ \\t]*=[ \\t]*([0-9]*)[ \\t]*-[ \\t]*([0-9]*)[ \\t]*(,.*)?\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = pattern.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return std::nullopt;
    const QString a = m.captured(1);
    const QString b = m.captured(2);
    if (a.isEmpty() && b.isEmpty())
        return std::nullopt;
    bool ok = false;
    if (!a.isEmpty()) {
        const qint64 first = a.toLongLong(&ok);
        if (!ok || first >= size)
            return std::nullopt;
        qint64 last = size - 1;
        if (!b.isEmpty()) {
            last = b.toLongLong(&ok);
            if (!ok || last < first)
                return std::nullopt;
        }
        return std::pair{first, std::min(last, size - 1)};
    }
    // Without a first number the value counts from the end: "bytes=-200" of 1000 gives 800 to 999.
    // A suffix longer than the file starts at 0, and a suffix of zero asks for nothing and is
    // refused.
    const qint64 suffix = b.toLongLong(&ok);
    if (!ok || suffix <= 0 || size <= 0)
        return std::nullopt;
    return std::pair{std::max<qint64>(size - suffix, 0), size - 1};
}

// Trims the cache folder by total size and by age. Names in keep are neither removed nor counted
// towards the budget.
void FileStream::evict(const QString &folder, const QSet<QString> &keep, qint64 budget) {
    const QDir dir(folder);
    if (!dir.exists())
        return;
    struct Candidate {
        QString base;
        QDateTime at;
        qint64 size;
    };
    std::vector<Candidate> candidates;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (name.endsWith(QStringLiteral(".chunks"))) {
            const QString base = name.chopped(7);
            // An index without its data file describes nothing, so it goes regardless of age or
            // budget.
            if (!QFileInfo::exists(dir.filePath(base + QStringLiteral(".stream"))))
                QFile::remove(info.filePath());
        } else if (name.endsWith(QStringLiteral(".stream"))) {
            const QString base = name.chopped(7);
            if (!keep.contains(base))
                candidates.push_back({base, info.lastModified(), info.size()});
        }
    }
    // Newest first, so the budget is spent on the most recently used files.
    std::sort(candidates.begin(), candidates.end(), [](const auto &x, const auto &y) { return x.at > y.at; });
    const QDateTime oldest = QDateTime::currentDateTime().addSecs(-cacheAgeSecs);
    qint64 total = 0;
    for (const auto &c : candidates) {
        // Removed files still count, so once the total passes the budget everything older goes
        // too. With a budget of 100 and sizes 60, 50 and 10, only the 60 stays, although the 10
        // would have fitted beside it.
        total += c.size;
        if (total <= budget && c.at >= oldest)
            continue;
        QFile::remove(dir.filePath(c.base + QStringLiteral(".stream")));
        QFile::remove(dir.filePath(c.base + QStringLiteral(".chunks")));
    }
}

QCoro::Task<void> FileStream::_load() {
    // _loading is set before _loadOnce() starts, because that coroutine runs at once and reads it.
    // Callers that arrive later find it set and share the same load instead of opening the files
    // twice.
    if (!_loading) {
        _loading = std::make_shared<Pending<bool>>();
        auto loading = _loadOnce();
        Q_UNUSED(loading);
    }
    auto waiting = stelvane::outcome(_loading);
    co_await std::move(waiting);
}

QCoro::Task<void> FileStream::_loadOnce() {
    QPointer<FileStream> self(this);
    auto loading = _loading;
    try {
        const qint64 n = pieces();
        // A finished file from an earlier run makes the piece cache unnecessary, so no cache files
        // are opened.
        if (QFileInfo(_wholePath).isFile()) {
            _useWhole(_wholePath);
            loading->complete(true);
            co_return;
        }
        QDir().mkpath(_cacheFolder);
        _slots.assign(size_t(n), -1);
        const QFileInfo indexInfo(indexPath());
        const QFileInfo dataInfo(dataPath());
        // The index holds four bytes for each piece, so ten pieces need exactly 40 bytes. Any
        // other size can't belong to this division of the file, and both cache files are dropped.
        if (indexInfo.isFile() && dataInfo.isFile() && indexInfo.size() == n * 4) {
            QFile index(indexPath());
            if (index.open(QIODevice::ReadOnly)) {
                const QByteArray raw = index.readAll();
                for (qint64 i = 0; i < n && raw.size() == n * 4; ++i) {
                    const qint32 e = fromLittleEndian(raw.constData() + i * 4);
                    // An entry counts only if the data file reaches the end of that piece. With
                    // 100-byte pieces and 250 bytes of data, a full piece in slot 2 would need
                    // 300, so it is treated as missing.
                    if (e >= 0 && dataInfo.size() >= qint64(e) * _file.pieceSize + plainLength(i))
                        _slots[size_t(i)] = e;
                }
            }
        } else {
            QFile::remove(indexPath());
            QFile::remove(dataPath());
        }
        _heldCount = std::count_if(_slots.begin(), _slots.end(), [](qint32 s) { return s >= 0; });
        qint32 largest = -1;
        for (qint32 s : _slots)
            largest = std::max(largest, s);
        // The largest slot decides, not the number held, because slots can have gaps: {3, -1, 0}
        // holds two pieces, but the next free slot is 4.
        _nextSlot = largest + 1;
        _data.setFileName(dataPath());
        _index.setFileName(indexPath());
        if (!_data.open(QIODevice::ReadWrite) || !_index.open(QIODevice::ReadWrite))
            throw FilesError(notKept, 0);
        if (_index.size() != n * 4) {
            _index.resize(0);
            QByteArray all;
            for (qint64 i = 0; i < n; ++i)
                all += littleEndian(_slots[size_t(i)]);
            _index.write(all);
            _index.flush();
        }
        // evict() goes by modification time, so touching the data file makes a file that is only
        // being replayed count as recently used.
        _data.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        const QString folder = _cacheFolder;
        const QString id = _file.id;
        // Runs later from the event loop, so opening doesn't wait for it. It captures copies
        // rather than this, so it still works if the stream is gone by then.
        QTimer::singleShot(0, [folder, id] { evict(folder, {id}, cacheBudget); });
        // Completed before any assembly, so those waiting for the load can go on without waiting
        // for the copy and the hash.
        loading->complete(true);
        Q_EMIT changed();
        // All pieces may have been fetched in an earlier run that ended before they were
        // assembled; no fetch would then come along to trigger it.
        if (_heldCount == n) {
            auto assembling = _assemble();
            co_await std::move(assembling);
        }
    } catch (const FilesError &e) {
        loading->fail(std::current_exception());
        if (self)
            _setError(e.text());
        if (self)
            _loading.reset();
    }
}

// Makes the finished file look like a cache whose piece i sits in slot i, so _chunkAt() reads both
// with the same arithmetic. It is opened read-only, and _wholeInUse keeps later runs from being
// written into it.
void FileStream::_useWhole(const QString &path) {
    _wholeInUse = path;
    const qint64 n = pieces();
    _slots.resize(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        _slots[size_t(i)] = qint32(i);
    _nextSlot = qint32(n);
    _heldCount = n;
    _data.close();
    _index.close();
    _data.setFileName(path);
    _data.open(QIODevice::ReadOnly);
}

// Returns something to wait on for piece i: already completed if the piece is held, the running
// fetch if one covers it, else a new fetch. The index must be loaded and i within it. want is only
// a hint for how far the new fetch may stretch.
std::shared_ptr<Pending<bool>> FileStream::_ensure(qint64 i, qint64 want) {
    if (_slots[size_t(i)] >= 0) {
        auto done = std::make_shared<Pending<bool>>();
        done->complete(true);
        return done;
    }
    if (const auto it = _pending.find(i); it != _pending.end())
        return it->second;
    const qint64 n = pieces();
    const qint64 until = std::max(i, want);
    qint64 count = 1;
    // Extends the run over neighbouring missing pieces so that one request brings several. With i
    // at 4, want at 9 and piece 7 held, the run is 4 to 6, as far as runMost allows. It stops at
    // pieces already being fetched, so none is asked for twice.
    while (count < runMost) {
        const qint64 next = i + count;
        if (next > until || next > n - 1 || _slots[size_t(next)] >= 0 || _pending.count(next))
            break;
        ++count;
    }
    auto done = std::make_shared<Pending<bool>>();
    // All pieces of the run share one Pending, entered before the fetch starts so that _fetchRun()
    // finds its own entries when it clears them.
    for (qint64 k = i; k < i + count; ++k)
        _pending[k] = done;
    auto fetching = _fetchRun(i, count, done);
    Q_UNUSED(fetching);
    return done;
}

QCoro::Task<QByteArray> FileStream::_fetchSealed(qint64 first, qint64 last) {
    const qint64 c = _file.pieceSize;
    const qint64 from = FileSeal::sealedOffset(first, c);
    // The range is inclusive, and a sealed piece is 16 bytes longer than its plain bytes. A
    // 1000-byte piece whose sealed form starts at S therefore ends at S + 1015.
    const qint64 to = FileSeal::sealedOffset(last, c) + plainLength(last) + 15;
    const qint64 e = to - from + 1;
    QPointer<FileStream> self(this);
    for (int attempt = 1;; ++attempt) {
        // Kept outside the try because C++ doesn't allow co_await inside a catch handler, and the
        // pause before the next attempt needs one.
        std::optional<FilesError> failed;
        try {
            auto reading = _reader(from, to);
            QByteArray bytes = co_await std::move(reading);
            if (bytes.size() != e)
                throw FilesError(streamShort, 0);
            co_return bytes;
        } catch (const FilesError &error) {
            failed = error;
        } catch (const std::exception &error) {
            failed = FilesError(QString::fromUtf8(error.what()), 0);
        }
        // Only status 0 is tried again, which includes short replies and unknown exceptions. There
        // are at most three attempts, with growing pauses between them, and none after the stream
        // is shut.
        if (!self || failed->status() != 0 || attempt >= 3 || _shut) {
            if (self)
                _setError(failed->text());
            throw *failed;
        }
        auto pause = stelvane::sleepFor(400 * attempt);
        co_await std::move(pause);
        if (!self)
            throw *failed;
    }
}

// Fetches, opens and keeps one run, then settles the Pending its waiters share. Exceptions are
// caught and handed on through done, because _ensure() drops the task and nobody would see them
// otherwise.
QCoro::Task<void> FileStream::_fetchRun(qint64 first, qint64 count, std::shared_ptr<Pending<bool>> done) {
    QPointer<FileStream> self(this);
    auto alive = _alive;
    std::exception_ptr failure;
    try {
        auto fetching = _fetchSealed(first, first + count - 1);
        QByteArray sealed = co_await std::move(fetching);
        if (!*alive)
            throw FilesError(streamStopped, -1);
        OpenRun run;
        run.fileKey = _file.key;
        run.noncePrefix = _file.noncePrefix;
        run.blobId = _file.id;
        run.total = _file.size;
        run.first = first;
        run.sealed = sealed;
        run.pieceSize = _file.pieceSize;
        std::optional<QByteArray> plain;
        // Larger runs are opened through runAside() so that decryption doesn't hold up this
        // thread; small ones aren't worth the detour. The lambda takes run by value, so it needs
        // nothing from the stream.
        if (sealed.size() > 65536) {
            auto opening = stelvane::runAside([run] { return FileSeal::openRun(run); });
            plain = co_await std::move(opening);
            if (!*alive)
                throw FilesError(streamStopped, -1);
        } else {
            plain = FileSeal::openRun(run);
        }
        // Not fetched again here: the retries belong to _fetchSealed(), which has already
        // delivered bytes of the right length.
        if (!plain) {
            const QString text = QStringLiteral("The file didn't open: it was changed on the way, or isn't whole.");
            _setError(text);
            throw FilesError(text, -2);
        }
        auto locking = _lock();
        auto release = co_await std::move(locking);
        bool kept = true;
        // When the finished file is in use it already contains these pieces, and with the cache
        // closed there is nowhere to put them. The run is then dropped without counting as a
        // failure.
        if (*alive && !_wholeInUse && _data.isOpen() && _index.isOpen())
            kept = _keepRun(first, count, *plain);
        release->complete(true);
        if (!*alive)
            throw FilesError(streamStopped, -1);
        if (!kept) {
            _setError(notKept);
            throw FilesError(notKept, 0);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        // Entries go before done is settled, so a waiter that asks again after a failure starts a
        // new fetch instead of getting the failed one back. The comparison leaves alone entries
        // that belong to another run.
        for (qint64 k = first; k < first + count; ++k)
            if (const auto it = _pending.find(k); it != _pending.end() && it->second == done)
                _pending.erase(it);
    }
    if (failure) {
        done->fail(failure);
        co_return;
    }
    done->complete(true);
    Q_EMIT changed();
    // Whichever run brings the last missing piece starts the assembly.
    if (_heldCount == pieces() && !_wholeInUse) {
        try {
            auto assembling = _assemble();
            co_await std::move(assembling);
        } catch (const FilesError &e) {
            // Logging is enough here, as _assembleOnce() has already recorded the error for the
            // user.
            stelvane::devLog(u"files", QStringLiteral("stream not assembled: %1").arg(e.text()));
        }
    }
}

// Pieces take slots in order of arrival, not file order. If pieces 5 and 6 come first they get
// slots 0 and 1, and the entry for piece 5 goes to byte 20 of the index. The caller must hold the
// lock.
bool FileStream::_keepRun(qint64 first, qint64 count, const QByteArray &plain) {
    // A piece counts as held only once its bytes and its index entry are on
    // disk; one that could not be written is fetched again when next wanted.
    qint64 at = 0;
    bool kept = true;
    for (qint64 i = first; i < first + count; ++i) {
        const qint64 length = plainLength(i);
        if (_slots[size_t(i)] < 0) {
            const qint32 slot = _nextSlot;
            const QByteArray entry = littleEndian(slot);
            // Data is written and flushed before the index entry, so an interruption in between
            // leaves an unused slot rather than an entry pointing at missing bytes.
            const bool written = _data.seek(qint64(slot) * _file.pieceSize) &&
                                 _data.write(plain.constData() + at, length) == length && _data.flush() &&
                                 _index.seek(i * 4) && _index.write(entry) == entry.size() && _index.flush();
            if (!written) {
                kept = false;
                break;
            }
            // Moves on only after a full write, so a failed one leaves the slot to be used again.
            ++_nextSlot;
            _slots[size_t(i)] = slot;
            ++_heldCount;
        }
        // Advances for pieces already held too, since plain contains the whole run.
        at += length;
    }
    return kept;
}

// Starts fetches for the window beginning at from without waiting for them. A window of 8 pieces
// from piece 3 covers 3 to 10, and a window smaller than one piece still covers one. After the
// last close() it does nothing unless a whole() still needs the pieces.
void FileStream::_readAhead(qint64 from) {
    if (_shut && _wholeUsers == 0)
        return;
    const qint64 n = pieces();
    const qint64 window = std::max<qint64>(1, readAheadBytes / _file.pieceSize);
    const qint64 end = std::min(n - 1, from + window - 1);
    for (qint64 i = from; i <= end; ++i) {
        if (_slots[size_t(i)] >= 0 || _pending.count(i))
            continue;
        // One call may start a run over several pieces; the following rounds find those in
        // _pending and skip them.
        auto pending = _ensure(i, end);
        Q_UNUSED(pending);
    }
}

// Returns the plain bytes of one piece, fetching it first if needed.
QCoro::Task<QByteArray> FileStream::_chunkAt(qint64 i, qint64 want) {
    QPointer<FileStream> self(this);
    {
        auto ensured = stelvane::outcome(_ensure(i, want));
        co_await std::move(ensured);
    }
    if (!self)
        throw FilesError(streamStopped, -1);
    auto locking = _lock();
    auto release = co_await std::move(locking);
    if (!self) {
        release->complete(true);
        throw FilesError(streamStopped, -1);
    }
    // The slot is looked up only under the lock, because an assembly finishing in the meantime may
    // have renumbered the slots and switched _data to the finished file.
    const qint64 length = plainLength(i);
    QByteArray bytes;
    if (_data.isOpen() && _data.seek(qint64(_slots[size_t(i)]) * _file.pieceSize))
        bytes = _data.read(length);
    release->complete(true);
    if (bytes.size() != length)
        throw FilesError(keptShort, -2);
    co_return bytes;
}

QCoro::Task<void> FileStream::_assemble() {
    // The same sharing as in _load(): whole(), _fetchRun() and _loadOnce() may all ask for the
    // assembly, and they join a single one.
    if (!_assembling) {
        _assembling = std::make_shared<Pending<bool>>();
        auto assembling = _assembleOnce();
        Q_UNUSED(assembling);
    }
    auto waiting = stelvane::outcome(_assembling);
    co_await std::move(waiting);
}

// Starts over with an empty cache after a failed assembly, so all pieces count as missing and are
// fetched again when wanted.
void FileStream::_resetCache() {
    QFile::remove(dataPath());
    QFile::remove(indexPath());
    std::fill(_slots.begin(), _slots.end(), -1);
    _nextSlot = 0;
    _heldCount = 0;
    _data.setFileName(dataPath());
    _index.setFileName(indexPath());
    // Four ff bytes are -1 in the index format, so this one block marks each piece as missing.
    if (_data.open(QIODevice::ReadWrite) && _index.open(QIODevice::ReadWrite))
        _index.write(QByteArray(pieces() * 4, char(0xff)));
}

QCoro::Task<void> FileStream::_assembleOnce() {
    QPointer<FileStream> self(this);
    auto alive = _alive;
    auto assembling = _assembling;
    // Held through the copying and hashing as well, so no read or write can meet the cache files
    // while they are closed or being moved.
    auto locking = _lock();
    auto release = co_await std::move(locking);
    // Built under a temporary name beside the target, so the final path never shows a file that is
    // still incomplete or unchecked.
    const QString building = _wholePath + QStringLiteral(".assembling");
    std::optional<FilesError> failed;
    try {
        if (!*alive)
            throw FilesError(streamStopped, -1);
        // Another path may have put the finished file in use while this waited for the lock; then
        // there is nothing left to do and it counts as success.
        if (!_wholeInUse) {
            _data.flush();
            _data.close();
            _index.close();
            QDir().mkpath(QFileInfo(_wholePath).absolutePath());
            QFile::remove(building);
            bool inOrder = true;
            for (qint64 i = 0; i < qint64(_slots.size()); ++i)
                inOrder = inOrder && _slots[size_t(i)] == qint32(i);
            // Pieces that arrived in file order already form the file, so it is cut to size and
            // renamed without a copy. A player that jumped around leaves them mixed, and
            // copyInOrder() has to sort them out.
            if (inOrder) {
                QFile data(dataPath());
                if (!data.resize(_file.size) || !data.rename(building))
                    throw FilesError(keptShort, -2);
            } else {
                // The lambda works on copies of the paths, order and sizes, so it can finish even
                // if the stream is destroyed meanwhile.
                auto copying = stelvane::runAside([from = dataPath(), to = building, order = _slots,
                                                   c = _file.pieceSize, z = _file.size] {
                    copyInOrder(from, to, order, c, z);
                });
                co_await std::move(copying);
                if (!*alive)
                    throw FilesError(streamStopped, -1);
                QFile::remove(dataPath());
            }
            // Checked before the rename, so a file that doesn't match never reaches the final
            // path. Without a recorded hash this step is skipped.
            if (!_file.sha256.isEmpty()) {
                auto hashing = stelvane::runAside([building] { return shaOfFile(building); });
                const QString sha = co_await std::move(hashing);
                if (!*alive)
                    throw FilesError(streamStopped, -1);
                if (sha != _file.sha256)
                    throw FilesError(QStringLiteral("The file came down different from what was added."), -2);
            }
            // QFile::rename doesn't replace an existing file, so an old one has to go first.
            QFile::remove(_wholePath);
            if (!QFile::rename(building, _wholePath))
                throw FilesError(notKept, 0);
            QFile::remove(indexPath());
            // The mark is set before _assembled() announces the path, so whoever is told about the
            // file finds it already marked.
            FilePlatform::markFromInternet(_wholePath);
            _useWhole(_wholePath);
            if (_assembled)
                _assembled(_wholePath);
            Q_EMIT changed();
        }
    } catch (const FilesError &e) {
        failed = e;
    } catch (const std::exception &e) {
        failed = FilesError(QString::fromUtf8(e.what()), 0);
    }
    // Released on success and failure alike, and before the _alive check, since other coroutines
    // may be queued behind it.
    release->complete(true);
    if (!*alive) {
        assembling->fail(std::make_exception_ptr(FilesError(streamStopped, -1)));
        co_return;
    }
    // The cached pieces are given up along with the half-built file: assembling the same pieces
    // again would end the same way. Clearing _assembling lets a later call start a new assembly.
    if (failed) {
        QFile::remove(building);
        _setError(failed->text());
        _resetCache();
        _assembling.reset();
        assembling->fail(std::make_exception_ptr(*failed));
        co_return;
    }
    assembling->complete(true);
}

QCoro::Task<QString> FileStream::open() {
    if (_shut)
        throw FilesError(streamStopped, -1);
    QPointer<FileStream> self(this);
    {
        auto loading = _load();
        co_await std::move(loading);
    }
    // The stream may have been destroyed or closed during the load, so the check at the top has to
    // be repeated.
    if (!self || _shut)
        throw FilesError(streamStopped, -1);
    if (!_server) {
        stelvane::web::HttpServerOptions options;
        options.idleTimeoutMs = 30000;
        _server = new stelvane::web::HttpServer(options, this);
        // Listens on the loopback address only, and port 0 lets the system choose a free port.
        if (!_server->listen(QHostAddress::LocalHost, 0))
            throw FilesError(QStringLiteral("The player's stream couldn't start."), 0);
        // 16 random bytes give 32 hex characters. _serve() expects them as the first part of the
        // path, so another local program can't fetch the file just by finding the port.
        _token = NetCrypto::hex(NetCrypto::randomBytes(16));
        connect(_server, &stelvane::web::HttpServer::request, this, [this](HttpExchange *exchange) {
            auto serving = _serve(QPointer<HttpExchange>(exchange));
            Q_UNUSED(serving);
        });
    }
    QString name = _file.name;
    // Separators become underscores so the name stays a single path part: "a/b.mp4" is served as
    // /token/b.mp4's equivalent "a_b.mp4". The name is only for the player to show; _serve() never
    // looks at it.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("file");
    // Token and name are filled in by one arg() call on purpose. An encoded name can contain text
    // such as "%20", which a further arg() call would take for a placeholder.
    co_return QStringLiteral("http://127.0.0.1:%1/%2/%3")
        .arg(_server->port())
        .arg(_token, QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

QCoro::Task<QString> FileStream::whole(std::function<void(qint64, qint64)> progress) {
    QPointer<FileStream> self(this);
    auto alive = _alive;
    // Counts as a user of its own, so a close() from the player meanwhile doesn't close the cache
    // under this download.
    ++_wholeUsers;
    std::exception_ptr failure;
    try {
        auto loading = _load();
        co_await std::move(loading);
        if (!*alive)
            throw FilesError(streamStopped, -1);
        if (progress)
            progress(haveBytes(), _file.size);
        const qint64 n = pieces();
        // Waits for the pieces in file order while _readAhead() keeps further runs going. The loop
        // also ends once the finished file is in use, which can happen during a wait when another
        // coroutine assembles it.
        for (qint64 i = 0; i < n && !_wholeInUse; ++i) {
            if (_slots[size_t(i)] >= 0)
                continue;
            _readAhead(i);
            auto ensured = stelvane::outcome(_ensure(i, n - 1));
            co_await std::move(ensured);
            if (!*alive)
                throw FilesError(streamStopped, -1);
            if (progress)
                progress(haveBytes(), _file.size);
        }
        if (!_wholeInUse) {
            auto assembling = _assemble();
            co_await std::move(assembling);
            if (!*alive)
                throw FilesError(streamStopped, -1);
        }
        if (progress)
            progress(_file.size, _file.size);
    } catch (...) {
        failure = std::current_exception();
    }
    // A close() may have come during the download and left the closing to this call, so
    // _shutDown() is tried again after the count drops.
    if (*alive) {
        --_wholeUsers;
        _shutDown();
    }
    if (failure)
        std::rethrow_exception(failure);
    const QString path = _wholePath;
    co_return path;
}

// Answers one request of the player. The exchange can vanish whenever this is suspended, so
// request is read only before the first co_await and the pointer is checked after each wait in the
// loop.
QCoro::Task<void> FileStream::_serve(QPointer<HttpExchange> exchange) {
    QPointer<FileStream> self(this);
    const auto &request = exchange->request();
    QString path = request.path();
    // The path starts with a slash, so part 0 is empty and part 1 is the token. An empty token is
    // refused outright, because it would match a path without one.
    const QString first = path.section(QLatin1Char('/'), 1, 1);
    if (!sameText(first, _token) || _token.isEmpty()) {
        exchange->respond(HttpResponse{404, {}, {}, {}});
        co_return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse refused{405, {}, {}, {}};
        refused.headers.set("allow", "GET, HEAD");
        exchange->respond(refused);
        co_return;
    }
    HttpResponse head;
    head.headers.set("accept-ranges", "bytes");
    head.headers.set("content-type", contentTypeOf(_file.mime));
    head.headers.set("cache-control", "no-store");
    const qint64 z = _file.size;
    qint64 from = 0;
    qint64 to = z - 1;
    const bool ranged = request.headers.has("range");
    if (ranged) {
        const auto range = rangeOf(request.header("range"), z);
        if (!range) {
            head.status = 416;
            head.headers.set("content-range", "bytes */" + QByteArray::number(z));
            head.headers.set("content-length", "0");
            exchange->respond(head);
            co_return;
        }
        from = range->first;
        to = range->second;
    }
    // For an empty file to is -1, and the length is set to 0 directly.
    const qint64 length = z == 0 ? 0 : to - from + 1;
    head.status = ranged ? 206 : 200;
    if (ranged)
        head.headers.set("content-range",
                         "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" + QByteArray::number(z));
    head.headers.set("content-length", QByteArray::number(length));
    // A HEAD request or an empty body needs no pieces, so it is answered without loading the
    // cache.
    if (request.method == "HEAD" || length == 0) {
        exchange->beginBody(head);
        exchange->endBody();
        co_return;
    }
    const qint64 c = _file.pieceSize;
    qint64 p = from / c;
    const qint64 q = to / c;
    // The head is held back until the first piece has been read, so a failure before that can
    // still be reported as a proper 502.
    bool begun = false;
    try {
        {
            auto loading = _load();
            co_await std::move(loading);
        }
        if (!self)
            co_return;
        for (qint64 at = from; at <= to;) {
            // Asks for a run of pieces at once, but not beyond the last piece the range needs.
            auto reading = _chunkAt(p, std::min(q, p + runMost - 1));
            const QByteArray piece = co_await std::move(reading);
            if (!self || !exchange)
                co_return;
            if (p + 1 < pieces())
                _readAhead(p + 1);
            if (!begun) {
                exchange->beginBody(head);
                begun = true;
            }
            // Cuts the wanted part out of each piece. With 100-byte pieces and the range 250 to
            // 420, piece 2 gives 50 bytes from offset 50, piece 3 all 100 and piece 4 the first
            // 21, which makes 171.
            const qint64 start = at - p * c;
            const qint64 take = std::min<qint64>(piece.size() - start, to - at + 1);
            if (!exchange->writeBody(piece.mid(start, take)))
                co_return;
            at += take;
            ++p;
            // The player's pace bounds what is held here.
            while (exchange && exchange->isConnected() && exchange->bodyBytesWaiting() > 2 * c) {
                auto pause = stelvane::sleepFor(5);
                co_await std::move(pause);
            }
            if (!self || !exchange)
                co_return;
        }
        exchange->endBody();
    } catch (const std::exception &e) {
        if (!exchange)
            co_return;
        // The status and length are already sent, so cutting the connection is the only way left
        // to show the player that the body is incomplete.
        if (begun) {
            exchange->cut();
            co_return;
        }
        const auto *fe = dynamic_cast<const FilesError *>(&e);
        HttpResponse failed{502, {}, {}, {}};
        failed.headers.set("content-type", "text/plain; charset=utf-8");
        failed.body = fe ? fe->text().toUtf8() : QByteArray("unavailable");
        exchange->respond(failed);
    }
}

} // namespace quorvel
