// Downloads and the local cache: batches of sealed pieces fetched on a few
// ways at once, opened as they come and written in order to a partial file
// that a later attempt resumes; the whole file checked and moved into the
// cache under its name.

#include "quorvel_messaging/files/file_digest.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_messaging/files/files_store.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/sha256_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <map>

#include <cerrno>
#include <unistd.h>

namespace quorvel {

using stelvane::crypto::FileSeal;
using stelvane::crypto::OpenRun;

namespace {

const QString downNotConnected = QStringLiteral("Not connected to the relay yet.");
const QString downStopped = QStringLiteral("Stopped.");
const QString downShort = QStringLiteral("The file came down short.");

// A name such as "a/b:c" becomes "a_b_c", so it stays one file name and isn't read as a path. Two
// names may come out alike without a clash, since cachedPath gives each file id a folder of its
// own.
QString cacheName(const QString &name) {
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QLatin1Char('\\'), QLatin1Char('_'));
    out.replace(QLatin1Char(':'), QLatin1Char('_'));
    return out;
}

// What the ways of one download share.
struct DownRun {
    // Indexes into this list tie the run together: nextFetch is the next batch to ask for,
    // nextWrite the next one due in the part file. The batches before nextWrite are in the file,
    // and the others below nextFetch are being fetched, waiting in ready or being written.
    std::vector<std::pair<qint64, qint64>> batches; // first piece, count
    int ways = 0;
    std::map<int, QByteArray> ready;
    int nextFetch = 0;
    int nextWrite = 0;
    // Sealed bytes told so far, by batch; sum is their total and has to change together with them.
    std::map<int, qint64> got;
    qint64 sum = 0;
    std::exception_ptr failure;
    std::shared_ptr<stelvane::web::Latch> wakeUp = std::make_shared<stelvane::web::Latch>();
    QFile part;
    qint64 resumed = 0;
    // The running write: batches go to the part file in order on a worker,
    // through a descriptor of its own, at writeAt.
    bool writing = false;
    int fd = -1;
    qint64 writeAt = 0;
    // The digest of what was written, taken in order as it is written; none
    // for a resumed download, whose part is read again at the end instead.
    std::shared_ptr<stelvane::crypto::Sha256Stream> written;

    // Covers the paths that leave before _runDownload closes the descriptor itself; that code sets
    // fd to -1 so that it isn't closed twice.
    ~DownRun() {
        if (fd >= 0)
            ::close(fd);
    }

    void wake() {
        // The new latch is in place before the old one wakes, so a waiter that resumes, finds its
        // condition still unmet and waits again does so on a latch that hasn't been woken yet.
        auto was = std::exchange(wakeUp, std::make_shared<stelvane::web::Latch>());
        was->wake();
    }
    void fail(std::exception_ptr e) {
        // The first failure is kept; ways that fail after it don't replace the reason shown to the
        // user. The wake lets ways waiting for room see the failure and end.
        if (!failure)
            failure = std::move(e);
        wake();
    }
};

// Fetches, checks and opens one batch. told gets the batch's sealed bytes so far, not the
// increase, and may go back to 0 when a try is repeated.
QCoro::Task<QByteArray> fetchBatch(std::shared_ptr<FilesApi> client, SpaceFile file, std::shared_ptr<Transfer> t,
                                   qint64 first, qint64 count, std::function<void(qint64)> told) {
    const qint64 p = file.pieceSize;
    const qint64 last = first + count - 1;
    const qint64 from = FileSeal::sealedOffset(first, p);
    // The end is inclusive: the last piece's plain length and 16 more sealed bytes, less one. For
    // a single piece of 100 plain bytes, to is from + 115 and e is 116.
    const qint64 to = FileSeal::sealedOffset(last, p) + FileSeal::plainLength(last, file.size, p) + 15;
    const qint64 e = to - from + 1;
    QByteArray sealed;
    for (int attempt = 0;; ++attempt) {
        // The error is carried out of the handler because C++ allows no co_await inside a catch
        // block, and the pause before the next try needs one.
        std::optional<FilesError> failed;
        try {
            // Told as each piece of the answer comes; a stop or the whole
            // batch ends the read there.
            FilesApi::RangeTold gathered = [t, told, e](qint64 bytes) {
                if (t->cancelled)
                    return false;
                told(std::min<qint64>(bytes, e));
                return bytes < e;
            };
            auto reading = client->read(file.id, from, to, std::move(gathered));
            sealed = co_await std::move(reading);
            // A read ended by a stop also comes back short, so this is checked before the length;
            // otherwise it would be reported as a short file and tried again.
            if (t->cancelled)
                throw FilesError(downStopped, -1);
            told(std::min<qint64>(sealed.size(), e));
            if (sealed.size() < e)
                throw FilesError(downShort, 0);
            // The answer may run past the range asked for, and openRun must get exactly the
            // batch's sealed bytes.
            sealed.truncate(e);
        } catch (const FilesError &error) {
            failed = error;
        }
        if (!failed)
            break;
        // Only status 0, no answer or a short one, is tried again: three tries in all, with pauses
        // of 400 and then 800 between them. A stop (-1) or an HTTP status goes straight to the
        // caller.
        if (failed->status() != 0 || attempt >= 2 || t->cancelled)
            throw *failed;
        // Takes this batch's bytes back out of the shared sum, as the next try counts from
        // nothing.
        told(0);
        auto pause = stelvane::sleepFor((attempt + 1) * 400);
        co_await std::move(pause);
    }
    OpenRun run;
    run.fileKey = file.key;
    run.noncePrefix = file.noncePrefix;
    run.blobId = file.id;
    run.total = file.size;
    run.first = first;
    run.sealed = sealed;
    run.pieceSize = p;
    std::optional<QByteArray> plain;
    // A batch of more than 65536 sealed bytes is opened on a worker to keep the calling thread
    // free; a smaller one is opened in place.
    if (e > 65536) {
        auto opening = stelvane::runAside([run] { return FileSeal::openRun(run); });
        plain = co_await std::move(opening);
    } else {
        plain = FileSeal::openRun(run);
    }
    // This is past the retry loop, so a batch that doesn't open fails the download at once.
    if (!plain)
        throw FilesError(QStringLiteral("The file didn't open: it was changed on the way, or isn't whole."), -2);
    QByteArray out = *plain;
    co_return out;
}

// pwrite may take fewer bytes than asked, so the rest is written from where it ended. It takes its
// own offset, which matters because a descriptor made by dup shares the file position with the
// original. A result of 0 counts as failure, or the loop might never end.
bool writeAllAt(int fd, const QByteArray &bytes, qint64 at) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes what has come, strictly in order, one batch at a time on a worker
// (hashed there too); the ways go on fetching meanwhile.
QCoro::Task<void> writeReady(std::shared_ptr<DownRun> run) {
    // Each way calls this after its batch, but one writer at a time is enough: the running one
    // looks in ready again after each write and finds what the others have put there.
    if (run->writing)
        co_return;
    run->writing = true;
    while (!run->failure) {
        // Batches may arrive out of order. If 2 is ready while 1 is still being fetched, the
        // writer ends here, and the way that brings 1 starts it again for both.
        const auto it = run->ready.find(run->nextWrite);
        if (it == run->ready.end())
            break;
        const QByteArray bytes = std::move(it->second);
        run->ready.erase(it);
        // The job gets copies of what it needs and never touches run, which the ways go on
        // changing meanwhile. Since the next job starts only after this one is awaited, the digest
        // takes the bytes in file order.
        const int fd = run->fd;
        const qint64 at = run->writeAt;
        auto hasher = run->written;
        auto job = stelvane::runAside([fd, bytes, at, hasher] {
            if (hasher)
                hasher->add(bytes);
            return writeAllAt(fd, bytes, at);
        });
        const bool wrote = co_await std::move(job);
        if (!wrote) {
            run->fail(std::make_exception_ptr(FilesError(QStringLiteral("The file couldn't be written."), 0)));
            break;
        }
        // Moved on only after the write has succeeded, so nextWrite counts batches that are in the
        // file. The wake then gives a way waiting for room its turn.
        run->writeAt += bytes.size();
        ++run->nextWrite;
        run->wake();
    }
    // Cleared before the wake, because _runDownload waits on the same latch until writing is
    // false.
    run->writing = false;
    run->wake();
}

QCoro::Task<void> fetchWay(std::shared_ptr<DownRun> run, std::shared_ptr<FilesApi> client, SpaceFile file,
                           std::shared_ptr<Transfer> t, std::function<void()> moved) {
    const qint64 p = file.pieceSize;
    for (;;) {
        if (run->failure || t->cancelled || run->nextFetch >= int(run->batches.size()))
            co_return;
        // Keeps the batches fetched but not yet written to at most one per way, which bounds the
        // memory held. With 4 ways and batch 0 still unwritten, batches 1 to 3 may be fetched but
        // 4 has to wait.
        if (run->nextFetch - run->nextWrite >= run->ways) {
            auto latch = run->wakeUp;
            auto waiting = latch->wait();
            co_await std::move(waiting);
            continue;
        }
        // Nothing is awaited between the checks above and this step, so two ways can't take the
        // same batch.
        const int index = run->nextFetch++;
        const auto [first, count] = run->batches[size_t(index)];
        auto told = [run, t, index, p, moved](qint64 bytes) {
            // bytes is the batch's total so far, so only the difference is added: going from 200
            // to 300 adds 100, and a repeated try telling 0 takes all of it back.
            run->sum += bytes - run->got[index];
            run->got[index] = bytes;
            // Scales sealed bytes down to plain ones by leaving out each piece's tag, then adds
            // what an earlier attempt had left in the part file.
            const qint64 plain = run->sum * p / (p + FileSeal::kTag) + run->resumed;
            // Progress doesn't fall when a batch starts over, and is held one byte below the size
            // until the file has been checked and moved into the cache.
            t->bytesDone = std::min(t->size - 1, std::max(t->bytesDone, plain));
            moved();
        };
        try {
            auto fetching = fetchBatch(client, file, t, first, count, told);
            QByteArray plain = co_await std::move(fetching);
            run->ready[index] = std::move(plain);
            // Not awaited, so that this way fetches its next batch while the write runs. The task
            // goes on without its handle, and _runDownload waits for it through writing.
            auto writing = writeReady(run);
            Q_UNUSED(writing);
        } catch (...) {
            run->fail(std::current_exception());
            co_return;
        }
    }
}

} // namespace

QString FilesStore::cachedPath(const SpaceFile &file) const {
    return QDir(QDir(_ops.cacheFolder).filePath(file.id)).filePath(cacheName(file.name));
}

// Lies beside the file's cache folder and not in it, since cached() takes whatever file it finds
// in that folder for the whole one.
QString FilesStore::_partPath(const SpaceFile &file) const {
    return QDir(_ops.cacheFolder).filePath(file.id + QStringLiteral(".part"));
}

std::optional<QString> FilesStore::cached(const SpaceFile &file) {
    const QString path = cachedPath(file);
    if (QFileInfo(path).isFile())
        return path;
    const QDir folder(QDir(_ops.cacheFolder).filePath(file.id));
    if (!folder.exists())
        return std::nullopt;
    // The id is the same but the name isn't, as after a rename in the space: the copy held under
    // the old name is moved to the new one. If that fails, the old path still serves.
    const QStringList held = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (held.isEmpty())
        return std::nullopt;
    const QString old = folder.filePath(held.first());
    if (QFile::rename(old, path))
        return path;
    return old;
}

std::shared_ptr<Transfer> FilesStore::downloading(const SpaceFile &file) const {
    const auto it = downloads.find(file.id);
    return it == downloads.end() ? nullptr : it->second;
}

void FilesStore::_forgetCached(const SpaceFile &file) {
    // An empty path makes QDir mean the working directory, so without this check the removals
    // below would happen there.
    if (_ops.cacheFolder.isEmpty())
        return;
    const QDir cache(_ops.cacheFolder);
    QDir folder(cache.filePath(file.id));
    if (folder.exists() && !folder.removeRecursively())
        stelvane::devLog(u"files", QStringLiteral("cached copy not all forgotten"));
    for (const char *ending : {".part", ".stream", ".chunks"})
        QFile::remove(cache.filePath(file.id + QLatin1String(ending)));
    QFile::remove(cache.filePath(file.id + QStringLiteral(".thumb.png")));
}

int FilesStore::downloadWays() const {
    const int most = (_ops.inCall && _ops.inCall()) ? 2 : 4;
    // At least 2 ways, at most 4, or 2 during a call, with one thread left for the rest of the
    // program. Outside a call, 4 threads give 3 ways and 8 give 4.
    return std::max(2, std::min(most, QThread::idealThreadCount() - 1));
}

QCoro::Task<QString> FilesStore::fetch(FilesChannel channel, SpaceFile file) {
    if (const auto path = cached(file))
        co_return *path;
    std::shared_ptr<Transfer> t;
    // A second caller for the same id joins the running download and gets the same outcome.
    if (const auto it = downloads.find(file.id); it != downloads.end()) {
        t = it->second;
    } else {
        t = Transfer::_down(file, channel);
        // Registered before the start, as the coroutine runs at once up to its first wait and may
        // already reach _endDownload, which takes the entry out again.
        downloads[file.id] = t;
        transfers.push_back(t);
        Q_EMIT changed();
        const auto open = streams.find(file.id);
        if (open != streams.end() && open->second && !open->second->shut()) {
            // An open stream is already fetching this file, so the download asks it for the whole
            // instead of fetching twice. The lambda captures nothing: its object is gone while the
            // coroutine still runs, whereas parameters are kept in the coroutine's own frame.
            auto through = [](QPointer<FilesStore> self, QPointer<FileStream> s,
                              std::shared_ptr<Transfer> t) -> QCoro::Task<void> {
                s->hold();
                t->state = TransferState::running;
                std::optional<FilesError> failed;
                std::optional<QString> path;
                try {
                    auto getting = s->whole([self, t](qint64 held, qint64) {
                        t->bytesDone = held;
                        if (self)
                            self->_moved();
                    });
                    path = co_await std::move(getting);
                } catch (const FilesError &e) {
                    failed = e;
                } catch (const std::exception &e) {
                    failed = FilesError(QString::fromUtf8(e.what()), 0);
                }
                // Gives back the hold taken above, on success and failure alike, even if the store
                // has gone meanwhile.
                if (s)
                    s->close();
                if (!self)
                    co_return;
                if (path)
                    t->state = TransferState::done;
                self->_endDownload(t, failed, path);
            };
            auto running = through(QPointer<FilesStore>(this), open->second, t);
            Q_UNUSED(running);
        } else {
            auto running = _runDownload(t);
            Q_UNUSED(running);
        }
    }
    auto waiting = stelvane::outcome(t->downCompleter);
    QString path = co_await std::move(waiting);
    co_return path;
}

QCoro::Task<void> FilesStore::_runDownload(std::shared_ptr<Transfer> t) {
    QPointer<FilesStore> self(this);
    const SpaceFile file = *t->file;
    auto run = std::make_shared<DownRun>();
    std::optional<FilesError> failed;
    std::optional<QString> done;
    try {
        const auto client = api(t->channel);
        if (!client)
            throw FilesError(downNotConnected, 0);
        const QString partPath = _partPath(file);
        QDir().mkpath(QFileInfo(partPath).absolutePath());
        run->part.setFileName(partPath);
        // ReadWrite keeps what the file holds, and that is what makes resuming possible. Since
        // writes are in order, its length tells how far an earlier attempt got.
        if (!run->part.open(QIODevice::ReadWrite))
            throw FilesError(QStringLiteral("The file couldn't be written."), 0);
        const qint64 p = file.pieceSize;
        const qint64 n = FileSeal::pieceCount(file.size, p);
        // Only whole pieces count. With pieces of 100 bytes and a part of 250, b is 2: the file is
        // cut to 200 and fetching goes on at piece 2.
        qint64 b = run->part.size() / p;
        // A part that is already full still has its last piece fetched again, so there is a batch
        // to run and the usual checks follow.
        if (b >= n)
            b = n - 1;
        if (!run->part.resize(b * p) || (run->fd = ::dup(run->part.handle())) < 0)
            throw FilesError(QStringLiteral("The file couldn't be written."), 0);
        run->resumed = b * p;
        run->writeAt = b * p;
        if (run->resumed == 0)
            run->written = std::make_shared<stelvane::crypto::Sha256Stream>();
        t->bytesDone = b * p;
        t->state = TransferState::running;
        _moved();
        for (qint64 start = b; start < n; start += runPieces)
            run->batches.emplace_back(start, std::min(runPieces, n - start));
        run->ways = std::min(int(run->batches.size()), downloadWays());
        std::weak_ptr<bool> alive = _alive;
        // A way may report after the store has gone. QPointer is cleared only in the QObject
        // destructor, after the store's own members are destroyed, so the _alive flag is asked as
        // well.
        auto moved = [self, alive] {
            if (const auto a = alive.lock(); a && *a && self)
                self->_moved();
        };
        std::vector<QCoro::Task<void>> ways;
        for (int w = 0; w < run->ways; ++w) {
            // Each way starts running when it is made; the loop below only waits for them to end,
            // so they work side by side.
            auto way = fetchWay(run, client, file, t, moved);
            ways.push_back(std::move(way));
        }
        for (auto &way : ways)
            co_await std::move(way);
        // The ways can end while the last batches are still being written. The descriptor and
        // nextWrite may be used only after the writer has finished.
        while (run->writing) {
            auto latch = run->wakeUp;
            auto waiting = latch->wait();
            co_await std::move(waiting);
        }
        if (!self)
            co_return;
        if (run->failure)
            std::rethrow_exception(run->failure);
        if (t->cancelled)
            throw FilesError(downStopped, -1);
        if (run->nextWrite < int(run->batches.size()))
            throw FilesError(downShort, -2);
        run->part.flush();
        run->part.close();
        ::close(run->fd);
        // The number may be given to another file once closed, and ~DownRun must not close that
        // one.
        run->fd = -1;
        if (!file.sha256.isEmpty()) {
            QString sha;
            if (run->written) {
                sha = QString::fromLatin1(run->written->finish().toHex());
            } else {
                auto hashing = shaOfFileAside(partPath);
                sha = co_await std::move(hashing);
                if (!self)
                    co_return;
            }
            if (sha != file.sha256) {
                // A part with wrong bytes has to go, or each later attempt would resume from it
                // and fail the same way. After other failures it is kept for resuming.
                QFile::remove(partPath);
                throw FilesError(QStringLiteral("The file came down different from what was added."), -2);
            }
        }
        const QString to = cachedPath(file);
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::rename doesn't replace an existing file, so an old copy is removed first.
        QFile::remove(to);
        if (!QFile::rename(partPath, to))
            throw FilesError(QStringLiteral("The file couldn't be kept."), 0);
        FilePlatform::markFromInternet(to);
        t->state = TransferState::done;
        t->bytesDone = file.size;
        done = to;
    } catch (const FilesError &e) {
        failed = e;
    } catch (const std::exception &e) {
        failed = FilesError(QString::fromUtf8(e.what()), 0);
    }
    if (run->part.isOpen())
        run->part.close();
    if (!self)
        co_return;
    _endDownload(t, failed, done);
}

void FilesStore::_endDownload(const std::shared_ptr<Transfer> &t, std::optional<FilesError> error,
                              std::optional<QString> path) {
    if (t->file) {
        const auto it = downloads.find(t->file->id);
        // Erased only when the entry is still this transfer. It goes before the completer is told,
        // so a caller that tries again on failure starts a new download instead of joining the
        // ended one.
        if (it != downloads.end() && it->second == t)
            downloads.erase(it);
    }
    transfers.remove(t);
    Q_EMIT changed();
    if (!t->downCompleter || t->downCompleter->done)
        return;
    if (path)
        t->downCompleter->complete(*path);
    else
        t->downCompleter->fail(std::make_exception_ptr(error.value_or(FilesError(downShort, 0))));
}

FileStream *FilesStore::stream(const FilesChannel &channel, const SpaceFile &file) {
    if (const auto it = streams.find(file.id); it != streams.end() && it->second && !it->second->shut()) {
        it->second->hold();
        return it->second;
    }
    QPointer<FilesStore> self(this);
    const FilesChannel space = channel;
    const QString id = file.id;
    // The captured values are used only before the wait; after it the coroutine needs nothing but
    // its locals. The client is looked up for each read, so a stream opened earlier uses the one
    // api() gives now.
    auto reader = [self, space, id](qint64 first, qint64 last) -> QCoro::Task<QByteArray> {
        std::shared_ptr<FilesApi> client = self ? self->api(space) : nullptr;
        if (!client)
            throw FilesError(downNotConnected, 0);
        // A longer answer than the range is not read past its end.
        const qint64 wanted = last - first + 1;
        FilesApi::RangeTold upTo = [wanted](qint64 bytes) { return bytes <= wanted; };
        auto reading = client->read(id, first, last, std::move(upTo));
        QByteArray bytes = co_await std::move(reading);
        co_return bytes;
    };
    // gone is needed to build the stream but has to know which stream it speaks for, so it gets a
    // shared cell that is filled once the stream exists.
    auto cell = std::make_shared<QPointer<FileStream>>();
    // Told once the stream has shut: forgotten when it is still the one kept.
    auto gone = [self, cell, id] {
        const QPointer<FileStream> held = *cell;
        if (!self)
            return;
        const auto it = self->streams.find(id);
        // A new stream may have taken this id after the old one shut, and its entry must stay.
        if (it != self->streams.end() && it->second == held)
            self->streams.erase(it);
        // Deleted later and not here, because the stream may still be in the middle of the call
        // that told us.
        if (held)
            held->deleteLater();
    };
    auto assembled = [self](QString) {
        if (self)
            Q_EMIT self->changed();
    };
    auto *made = new FileStream(cachedPath(file), _ops.cacheFolder, file, gone, assembled, reader, this);
    *cell = made;
    const QPointer<FileStream> held(made);
    streams[id] = held;
    return made;
}

} // namespace quorvel
