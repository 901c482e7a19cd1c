// Uploads: the transfer queue, its pump and back-off, one upload from hash
// to log op, and the queue file that lets a killed run resume its blobs.

#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/file_digest.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_store.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::FileSeal;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::SealRun;

namespace {

const QString waitingForRelay = QStringLiteral("Waiting for the relay");
const QString changedOnTheWay = QStringLiteral("The file changed while it was going up. Add it again.");
const QString notConnectedYet = QStringLiteral("Not connected to the relay yet.");
// Offsets on the service count sealed bytes, so a piece takes its plain size plus its tag there.
// resumeAt divides by this, and using the plain size instead would land on the wrong piece from
// the second one on.
constexpr qint64 sealedPiece = FileSeal::kPieceSize + FileSeal::kTag;

// The local file could not be read, or it changed under the upload.
class UploadFileError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// Compared for plain equality in _uploadFits and _closeUpload, so a step backwards in time counts
// as a change just as a step forwards does.
qint64 modifiedMs(const QString &path) {
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

// Scales sealed bytes to plain ones, since the service counts the former and the progress bar is
// measured against the file's own size. With 500 of 1000 sealed bytes held and a size of 900 it
// gives 450. An empty total gives 0 instead of a division by zero.
qint64 share(qint64 held, qint64 sealed, qint64 size) {
    if (sealed <= 0)
        return 0;
    return std::min(size, qint64(std::llround(double(held) / double(sealed) * double(size))));
}

// Nothing is left of a name once control characters, and dots and blanks
// at its ends, are gone.
bool cleansToNothing(const QString &name) {
    QString kept;
    for (QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            kept += c;
    kept = kept.trimmed();
    // Dots and blanks may alternate at the end, so they are peeled off one at a time: ". ." goes
    // to nothing, while ".a" keeps its leading dot and counts as a name.
    while (!kept.isEmpty() && (kept.back() == QLatin1Char('.') || kept.back().isSpace()))
        kept.chop(1);
    return kept.isEmpty();
}

QString lastPart(const QString &path) {
    // Both kinds of slash count, whichever comes last. With neither, both searches give -1 and the
    // cut at 0 returns the whole text; a path that ends in a slash gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

std::optional<QString> textAt(const Json &j, const char *key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

// A whole number kept under `key`; none for anything else, so a damaged
// entry reads as absent rather than throwing.
std::optional<qint64> wholeAt(const Json &j, const char *key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    return stelvane::jsonInteger(*it);
}

// Lengths are not looked at here; restoreQueue checks the key and the nonce prefix itself.
std::optional<QByteArray> bytesAt(const Json &j, const char *key) {
    const auto text = textAt(j, key);
    if (!text)
        return std::nullopt;
    return stelvane::base64Strict(text->toStdString());
}

// The fallback form when no channelToJson hook is set. It leaves out the kind and the circle,
// which _queueEntry adds for both forms and plainChannelOf reads back.
Json plainChannelJson(const FilesChannel &c) {
    Json j = Json::object();
    j["s"] = stelvane::toStd(c.seed);
    j["n"] = stelvane::toStd(c.name);
    if (!c.ownerKey.isEmpty())
        j["o"] = stelvane::toStd(c.ownerKey);
    return j;
}

std::optional<FilesChannel> plainChannelOf(const Json &j) {
    const auto seed = textAt(j, "s");
    // The seed must be 64 lowercase hex digits. Without a good one the channel can't be rebuilt,
    // and restoreQueue skips the entry.
    if (!seed || !stelvane::isLowerHex(QStringView(*seed), 64))
        return std::nullopt;
    FilesChannel c;
    c.seed = *seed;
    c.name = textAt(j, "n").value_or(QString());
    c.ownerKey = textAt(j, "o").value_or(QString());
    c.circle = textAt(j, "ci");
    // A missing "k" compares unequal to the text, so such a channel reads as not of the files
    // kind.
    c.filesKind = textAt(j, "k") == QStringLiteral("files");
    return c;
}

// Reads `want` plain bytes of the file from `at`; a short read means the
// file changed under the upload.
QByteArray readPlain(const QString &path, qint64 at, qint64 want) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UploadFileError(QStringLiteral("The file couldn't be read."));
    if (!file.seek(at))
        throw UploadFileError(QStringLiteral("The file changed while it was going up."));
    QByteArray plain = file.read(want);
    if (plain.size() < want)
        throw UploadFileError(QStringLiteral("The file changed while it was going up."));
    return plain;
}

// Reads and seals the run of up to 16 pieces from piece d. A longer run is
// cut into slices, each read and sealed on a worker straight into its place
// in the run's sealed bytes.
QCoro::Task<QByteArray> sealRunAt(SealRun run, QString path, qint64 d, int workers) {
    const qint64 pieces = FileSeal::pieceCount(run.total);
    const qint64 count = std::min(FilesStore::runPieces, pieces - d);
    // The last piece may be short, so the run's plain length is capped by what is left of the
    // file. With P the piece size, a total of 2.5 P in 3 pieces and d at 1, count is 2 and want is
    // 1.5 P, not 2 P.
    const qint64 want = std::min(count * FileSeal::kPieceSize, run.total - d * FileSeal::kPieceSize);
    run.first = d;
    // A run this small is read and sealed on the calling thread, with no worker involved.
    if (want <= 65536) {
        run.plain = readPlain(path, d * FileSeal::kPieceSize, want);
        co_return FileSeal::sealRun(run);
    }
    const int w = int(std::min<qint64>(workers, count));
    // Rounded up, so the slices cover the run with at most w jobs. For 16 pieces and 4 workers
    // each takes 4; for 5 pieces and 4 workers the slice is 2, giving three jobs of 2, 2 and 1.
    // With one worker the whole run is a single job.
    const qint64 slice = w >= 2 ? (count + w - 1) / w : count;
    // Sized in advance for the plain bytes plus one tag per piece and left unfilled, because the
    // jobs overwrite it. The pointer is taken once, before any job starts, and the jobs write to
    // ranges that don't overlap.
    auto sealed = std::make_shared<QByteArray>(want + count * FileSeal::kTag, Qt::Uninitialized);
    char *into = sealed->data();
    std::vector<QCoro::Task<void>> jobs;
    for (qint64 at = 0; at < count; at += slice) {
        SealRun part = run;
        part.first = d + at;
        const qint64 from = at * FileSeal::kPieceSize;
        // The last slice gets what remains, which may be less than a full slice.
        const qint64 length = std::min(slice * FileSeal::kPieceSize, want - from);
        // Each piece before this slice has added a tag, so the place is further along than the
        // plain offset: slice start 4 lies 4 pieces and 4 tags into the run.
        char *place = into + from + at * FileSeal::kTag;
        auto job = stelvane::runAside([part, path, from, length, d, place]() mutable {
            part.plain = readPlain(path, d * FileSeal::kPieceSize + from, length);
            const QByteArray out = FileSeal::sealRun(part);
            std::memcpy(place, out.constData(), std::size_t(out.size()));
        });
        jobs.push_back(std::move(job));
    }
    // Every job is waited for, so none writes into the run after a failure.
    std::exception_ptr failure;
    for (auto &job : jobs) {
        try {
            co_await std::move(job);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return *sealed;
}

// A sealed run and the digest its request is signed over.
struct SealedRun {
    QByteArray bytes;
    // Covers the whole of bytes. Once the front of a run is cut off, this digest no longer matches
    // and must not be sent with it.
    QString sha;
};

// A run sealed while the one before it is on the wire.
struct SealedAhead {
    // No resume point has a negative piece, so an empty SealedAhead matches none and the sending
    // loop seals afresh.
    qint64 piece = -1;
    std::shared_ptr<stelvane::Pending<SealedRun>> pending;
};

// Nobody awaits this task, so its result and its failure both leave through the Pending. The
// arguments are taken by value because the caller goes on while it runs.
QCoro::Task<void> sealInto(std::shared_ptr<stelvane::Pending<SealedRun>> into, SealRun run, QString path, qint64 d,
                           int workers) {
    try {
        auto sealing = sealRunAt(std::move(run), std::move(path), d, workers);
        SealedRun sealed;
        sealed.bytes = co_await std::move(sealing);
        const QByteArray bytes = sealed.bytes;
        auto hashing = stelvane::runAside([bytes] { return NetCrypto::hex(NetCrypto::sha256(bytes)); });
        sealed.sha = co_await std::move(hashing);
        into->complete(std::move(sealed));
    } catch (...) {
        into->fail(std::current_exception());
    }
}

// Starts sealing piece d's run without waiting for it. Dropping the task object doesn't stop the
// coroutine, which holds its own copies of the run and the path; the caller picks up the result
// from the Pending.
SealedAhead startSealing(const SealRun &run, const QString &path, qint64 d, int workers) {
    SealedAhead ahead;
    ahead.piece = d;
    ahead.pending = std::make_shared<stelvane::Pending<SealedRun>>();
    auto sealing = sealInto(ahead.pending, run, path, d, workers);
    Q_UNUSED(sealing);
    return ahead;
}

// A thumbnail is optional, so an ordinary exception is logged and completes the Pending with
// nothing. _closeUpload can therefore wait on it without failing the upload for want of a picture.
QCoro::Task<void> thumbInto(std::shared_ptr<stelvane::Pending<std::optional<QByteArray>>> into, QString path,
                            int most, file_thumbs::VideoFrameFn frame) {
    std::optional<QByteArray> png;
    try {
        auto making = file_thumbs::thumbnailOfFile(path, true, most, frame);
        const auto made = co_await std::move(making);
        if (made)
            png = made->png;
    } catch (const std::exception &e) {
        stelvane::devLog(u"files", QStringLiteral("no video thumbnail: %1").arg(QString::fromUtf8(e.what())));
    }
    into->complete(png);
}

// Deletes a blob left behind on the service, not waited for.
void dropBlobQuietly(std::shared_ptr<FilesApi> client, QString blob) {
    // The client and the id are passed as parameters, not captured: a coroutine's frame keeps its
    // parameters, but a lambda's captures go away with the lambda, which is gone before the answer
    // arrives.
    auto dropping = [](std::shared_ptr<FilesApi> c, QString id) -> QCoro::Task<void> {
        try {
            auto asking = c->deleteBlob(id);
            co_await std::move(asking);
        } catch (const FilesError &e) {
            stelvane::devLog(u"files", QStringLiteral("blob left on the service: %1").arg(e.text()));
        }
    };
    auto going = dropping(std::move(client), std::move(blob));
    Q_UNUSED(going);
}

} // namespace

double Transfer::progress() const {
    // An empty file has no share to work out, so it stands at 0 until it is done and then at 1.
    // The clamp keeps the result in range whatever bytesDone says.
    if (size > 0)
        return std::clamp(double(bytesDone) / double(size), 0.0, 1.0);
    return state == TransferState::done ? 1.0 : 0.0;
}

// Changes the transfer only. Callers follow it with _settle, which saves the queue and passes the
// failure on to a chat upload that is waiting for it.
void Transfer::_fail(const QString &text, bool canRetry) {
    state = TransferState::failed;
    note.reset();
    error = text;
    retryable = canRetry;
}

// Waiting is not a failure: the transfer stays listed until _backOff queues it again. The count
// raised here sets the length of the next pause, and retry puts it back to 0.
void Transfer::_wait(const QString &text) {
    state = TransferState::waiting;
    note.reset();
    error = text;
    ++waits;
}

std::shared_ptr<Transfer> Transfer::_up(const QString &mime, const QString &name, bool owned, const QString &path,
                                        qint64 size, const FilesChannel &channel,
                                        const std::optional<QString> &folder) {
    auto t = std::make_shared<Transfer>();
    // The path keeps apart different files added in the same millisecond. This id is the key of
    // _pendingHashes, so two live uploads must not share one.
    t->id = channel.seed + QLatin1Char(':') + QString::number(stelvane::nowMs() * 1000) + QLatin1Char(':') + path;
    t->up = true;
    t->channel = channel;
    t->seed = channel.seed;
    t->path = path;
    t->name = name;
    t->size = size;
    t->mime = mime;
    t->folder = folder;
    t->owned = owned;
    return t;
}

std::shared_ptr<Transfer> Transfer::_down(const SpaceFile &file, const FilesChannel &channel) {
    auto t = std::make_shared<Transfer>();
    t->id = channel.seed + QLatin1Char(':') + file.id;
    t->up = false;
    t->channel = channel;
    t->seed = channel.seed;
    t->file = file;
    t->name = file.name;
    t->size = file.size;
    t->mime = file.mime;
    t->folder = file.folder;
    // Made together with the transfer, so whoever waits for the download has something to wait on
    // from the start; cancel fails it with "Stopped.".
    t->downCompleter = std::make_shared<stelvane::Pending<QString>>();
    return t;
}

qint64 FilesStore::backOffMs(int waits) {
    // The pause doubles from 5 seconds and is held to a minute: waits of 1, 2, 3 and 4 give 5, 10,
    // 20 and 40 seconds, and from 5 on the 80 that the shift yields is cut to 60. A count of 0 is
    // treated like 1.
    const int step = std::min(std::max(waits - 1, 0), 4);
    return std::min<qint64>(60, 5LL << step) * 1000;
}

FilesStore::ResumePoint FilesStore::resumeAt(qint64 offset) {
    // Splits an offset in sealed bytes into a whole piece and the bytes of it already held. With S
    // the sealed piece size, 3 S + 10 gives piece 3 and a skip of 10.
    return {offset / sealedPiece, offset % sealedPiece};
}

int FilesStore::sealWorkers() const {
    // Sealing is held to two workers during a call and four otherwise, and one thread is left for
    // the rest of the program. Eight threads outside a call give 4, two threads give 1, and the
    // result is at least 1.
    const int most = (_ops.inCall && _ops.inCall()) ? 2 : 4;
    return std::min(most, std::max(QThread::idealThreadCount() - 1, 1));
}

QString FilesStore::queuePath() const { return QDir(_ops.dataFolder).filePath(QStringLiteral("queue.json")); }

void FilesStore::upload(const FilesChannel &channel, const QStringList &paths, std::optional<QString> folder,
                        bool owned, bool synced) {
    // Files that come from syncing are not counted as shared by the user.
    if (!synced && _ops.usage)
        _ops.usage(QStringLiteral("file_shared"), Json{{"chat", "files"}, {"count", paths.size()}});
    const std::optional<QString> clean = folder ? SpaceFile::cleanFolder(*folder) : std::nullopt;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const QString raw = lastPart(path);
        QString name = SpaceFile::cleanName(raw);
        // The raw name is tested as well as the cleaned one, so a name such as "..." goes up as
        // "File" whatever cleanName makes of it.
        if (name.isEmpty() || cleansToNothing(raw))
            name = QStringLiteral("File");
        transfers.push_back(Transfer::_up(FileKind::mimeOf(name), name, owned, path, info.size(), channel, clean));
    }
    Q_EMIT changed();
    // The queue is written before the pump is called, so the new entries are handed to the queue
    // file before their uploads begin.
    _saveQueue();
    _pump();
}

// Sends one chat attachment and answers once it is stored or has failed for good; waiting for the
// relay does not end it. Calling it again for the same OutgoingFile picks up where the last
// transfer stood.
QCoro::Task<SpaceFile> FilesStore::uploadFor(FilesChannel channel, std::shared_ptr<OutgoingFile> file,
                                             QString uploader, std::function<void()> onChange, int thumbBudget) {
    // An attachment that already went up is answered from its transfer, with no second upload.
    if (file->transfer && file->transfer->stored) {
        SpaceFile stored = *file->transfer->stored;
        co_return stored;
    }
    auto completer = std::make_shared<stelvane::Pending<SpaceFile>>();
    std::shared_ptr<Transfer> t = file->transfer;
    // A transfer that is still listed, such as a failed one, is queued again and keeps its key,
    // blob and digest, so its pieces resume. One that was cancelled has left the list, and a new
    // transfer takes its place.
    if (t && std::find(transfers.begin(), transfers.end(), t) != transfers.end()) {
        t->state = TransferState::queued;
        t->error.reset();
        t->waits = 0;
    } else {
        t = Transfer::_up(file->mime, file->name, file->owned, file->path, file->size, channel);
        t->forChat = true;
        t->uploader = uploader;
        transfers.push_back(t);
        file->transfer = t;
    }
    t->thumbMost = thumbBudget;
    // Set before the pump is called, because _pump can run the upload's first steps, even a
    // failure, before it returns.
    t->upCompleter = completer;
    // The watcher lives in a signal connection, so it holds weak pointers and doesn't keep the
    // transfer or the attachment alive.
    std::weak_ptr<Transfer> weakT = t;
    std::weak_ptr<OutgoingFile> weakFile = file;
    // Runs on every changed signal, whichever transfer caused it, and copies this transfer's
    // standing to the attachment. The wait note goes as soon as the state is no longer waiting.
    auto watch = [weakT, weakFile, onChange] {
        const auto tt = weakT.lock();
        const auto f = weakFile.lock();
        if (!tt || !f)
            return;
        f->progress = tt->progress();
        if (tt->state == TransferState::waiting)
            f->waitNote = tt->error.value_or(waitingForRelay);
        else
            f->waitNote.reset();
        f->retryable = tt->retryable;
        if (onChange)
            onChange();
    };
    auto watcher = connect(this, &FilesStore::changed, this, watch);
    Q_EMIT changed();
    _pump();
    // The store may be destroyed during the wait, so it is looked at again before the watcher is
    // disconnected.
    QPointer<FilesStore> self(this);
    std::exception_ptr failure;
    std::optional<SpaceFile> stored;
    try {
        auto waiting = stelvane::outcome(completer);
        stored = co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (stored) {
        file->progress = 1;
        file->waitNote.reset();
    } else {
        // _settle fails the completer before it emits changed, so the watcher may not have seen
        // the final state yet. Copying it here makes retryable right before the caller gets the
        // exception.
        watch();
    }
    if (self)
        disconnect(watcher);
    if (failure)
        std::rethrow_exception(failure);
    SpaceFile answer = *stored;
    co_return answer;
}

// Queues an upload again by hand. Its digest, key and blob are kept, so what the service already
// holds need not be sent again, and its pauses start over at 5 seconds.
void FilesStore::retry(const std::shared_ptr<Transfer> &t) {
    if (!t || !t->up)
        return;
    t->state = TransferState::queued;
    t->error.reset();
    t->waits = 0;
    Q_EMIT changed();
    _pump();
}

void FilesStore::drop(const OutgoingFile &file) {
    if (file.transfer)
        cancel(file.transfer);
}

void FilesStore::cancel(const std::shared_ptr<Transfer> &t) {
    if (!t)
        return;
    // A running upload is not interrupted; it looks at this flag after its waits and stops there.
    // The flag is set before anything else so that it is in place whenever the coroutine next
    // resumes.
    t->cancelled = true;
    transfers.remove(t);
    Q_EMIT changed();
    if (!t->up) {
        if (t->file)
            QFile::remove(_partPath(*t->file));
        if (t->downCompleter)
            t->downCompleter->fail(std::make_exception_ptr(FilesError(QStringLiteral("Stopped."), -1)));
        if (t->file) {
            const auto it = downloads.find(t->file->id);
            // The entry is removed only if it is still this transfer, since another download of
            // the same file may have taken its place.
            if (it != downloads.end() && it->second == t)
                downloads.erase(it);
        }
        return;
    }
    if (t->upCompleter)
        t->upCompleter->fail(std::make_exception_ptr(FilesError(QStringLiteral("Stopped."), -1)));
    // Written after the transfer has left the list, so the cancelled upload doesn't come back with
    // the next run.
    _saveQueue();
    _pendingHashes.erase(t->id);
    // The pieces already sent would stay on the service, so the blob is deleted when a client is
    // at hand. The answer isn't waited for.
    if (t->blob) {
        if (const auto client = api(t->channel))
            dropBlobQuietly(client, *t->blob);
    }
    // An owned file is the store's to delete. A file that isn't owned belongs to the user and
    // stays where it is.
    if (t->owned && t->path)
        QFile::remove(*t->path);
}

void FilesStore::_pump() {
    // One loop runs at a time, so uploads go one after another. A call made meanwhile can return
    // at once because the loop searches the list again after each upload.
    if (pumping)
        return;
    pumping = true;
    auto loop = _pumpLoop();
    Q_UNUSED(loop);
}

QCoro::Task<void> FilesStore::_pumpLoop() {
    QPointer<FilesStore> self(this);
    for (;;) {
        std::shared_ptr<Transfer> next;
        // The search starts from the front each time, so an earlier transfer that was queued again
        // goes before later ones. The shared pointer keeps it alive even if it leaves the list
        // while it runs.
        for (const auto &t : transfers)
            if (t->up && t->state == TransferState::queued && !t->cancelled) {
                next = t;
                break;
            }
        if (!next)
            break;
        try {
            auto running = _runUpload(next);
            co_await std::move(running);
        } catch (const std::exception &e) {
            // Errors that _runUpload doesn't turn into a state end the loop. The flag is cleared
            // so that a later _pump can start a new one.
            if (self)
                pumping = false;
            stelvane::devLog(u"files", QStringLiteral("upload pump stopped: %1").arg(QString::fromUtf8(e.what())));
            co_return;
        }
        if (!self)
            co_return;
    }
    pumping = false;
    // Nothing is queued at this point, so what is left waiting gets its timer now.
    _backOff();
}

// Puts the waiting uploads on one shared timer. Its length comes from the first of them: with
// counts of 2 and 1, both come back after 10 seconds. backingOff marks those already on a timer,
// so a second pass doesn't add another for them.
void FilesStore::_backOff() {
    std::vector<std::weak_ptr<Transfer>> group;
    int firstWaits = 0;
    for (const auto &t : transfers)
        if (t->up && t->state == TransferState::waiting && !t->backingOff) {
            if (group.empty())
                firstWaits = t->waits;
            t->backingOff = true;
            group.push_back(t);
        }
    if (group.empty())
        return;
    stelvane::Clock::instance().singleShot(backOffMs(firstWaits), this, [this, group] {
        for (const auto &weak : group)
            if (const auto t = weak.lock()) {
                t->backingOff = false;
                // The transfer may have been retried or cancelled during the pause, so it is
                // queued again only if it is still waiting.
                if (t->state == TransferState::waiting && !t->cancelled)
                    t->state = TransferState::queued;
            }
        _pump();
    });
}

// Makes one attempt at an upload and turns its outcome into a state: waiting for trouble that may
// pass, failed for the rest. Success is settled further down, in _sendUpload or _recordUpload.
QCoro::Task<void> FilesStore::_runUpload(std::shared_ptr<Transfer> t) {
    QPointer<FilesStore> self(this);
    const auto client = api(t->channel);
    // With no client for the channel the upload waits for its back-off and has used up nothing of
    // the file yet.
    if (!client) {
        t->_wait(waitingForRelay);
        Q_EMIT changed();
        co_return;
    }
    if (!t->path || !QFileInfo(*t->path).isFile()) {
        t->_fail(QStringLiteral("The file isn't there any more."));
        _settle(t);
        co_return;
    }
    t->state = TransferState::running;
    t->error.reset();
    Q_EMIT changed();
    // Errors are only set aside in the handlers, so that the check for a destroyed store or a
    // cancelled transfer comes before any of them is written to the transfer.
    std::optional<FilesError> failed;
    std::optional<QString> unreadable;
    try {
        auto sending = _sendUpload(t, client);
        co_await std::move(sending);
    } catch (const FilesError &e) {
        failed = e;
    } catch (const UploadFileError &e) {
        unreadable = e.sentence();
    } catch (const FileReadError &e) {
        unreadable = e.sentence();
    }
    if (!self || t->cancelled)
        co_return;
    if (failed) {
        const int status = failed->status();
        // A space the service doesn't know is marked as not ensured and the upload waits, so the
        // next attempt passes through _ensure with that mark cleared. A 404 with other words is an
        // ordinary failure.
        if (status == 404 && failed->text() == QStringLiteral("No such space.")) {
            if (const auto it = spaces.find(t->seed); it != spaces.end())
                it->second->ensured = false;
        }
        const bool missing = status == 404 && failed->text() == QStringLiteral("No such space.");
        // Status 0, server errors and a missing space lead to a wait; a full store, 507, does not.
        // So 503 waits and is tried again by itself, while 403 falls through to the last branch
        // and fails with the service's own words.
        if (status == 0 || (status >= 500 && status != 507) || missing) {
            t->_wait(failed->text());
        } else if (status == 413) {
            const auto it = spaces.find(t->seed);
            // The limit is known only once the space's info has been fetched. Without it, or with
            // a limit of 0, the message names no size.
            const qint64 most = (it != spaces.end() && it->second->info) ? it->second->info->maxFile : 0;
            if (most > 0)
                t->_fail(QStringLiteral("Too big: files can be up to ") + file_kinds::fileSize(most) +
                             QStringLiteral(" each."),
                         false);
            else
                t->_fail(QStringLiteral("Too big for this space."), false);
            _settle(t);
        } else if (status == 507 && failed->text().contains(QStringLiteral("This space"))) {
            t->_fail(QStringLiteral("Not enough room left in this space."), false);
            _settle(t);
        } else {
            t->_fail(failed->text());
            _settle(t);
        }
        Q_EMIT changed();
    } else if (unreadable) {
        t->_fail(unreadable->isEmpty() ? QStringLiteral("The file couldn't be read.") : *unreadable);
        _settle(t);
    }
}

namespace {
// The note of a transfer being hashed, with its share read so far, shown
// each time the whole percent changes.
template <typename T>
ToldFn hashingTold(QPointer<FilesStore> self, const std::shared_ptr<T> &t, QString words) {
    std::weak_ptr<T> weak = t;
    // Starting at -1 lets 0% be shown too. It is shared because copies of the callback must agree
    // on the percent last shown.
    auto last = std::make_shared<int>(-1);
    return [self, weak, last, words](qint64 read) {
        const auto tt = weak.lock();
        if (!self || !tt || tt->size <= 0)
            return;
        // Held to 99, as the note is taken away when the digest is in and a full 100% would stand
        // there while work goes on. Reading 50 of 200 bytes gives 25.
        const int n = int(std::clamp<qint64>(read * 100 / tt->size, 0, 99));
        if (n == *last)
            return;
        *last = n;
        tt->note = words + QStringLiteral(" · %1%").arg(n);
        Q_EMIT self->changed();
    };
}
} // namespace

namespace {
const QString gettingReady = QStringLiteral("Getting it ready");

// The note of the digest's work goes once the digest is in.
void readyNoteDone(FilesStore *store, const std::shared_ptr<Transfer> &t) {
    // The note is recognised by its opening words, so one set by another step, such as the check
    // before going on, is left in place.
    if (!t->note || !t->note->startsWith(gettingReady))
        return;
    t->note.reset();
    Q_EMIT store->changed();
}
} // namespace

// The file's digest is worked out beside the sending; its note shows until
// it is in, with the share read for a large file.
void FilesStore::_startHash(const std::shared_ptr<Transfer> &t) {
    auto pending = std::make_shared<stelvane::Pending<QString>>();
    // Entered before the work starts, because _hashKnown finds the digest here and a failure
    // erases this very entry.
    _pendingHashes[t->id] = pending;
    t->note = gettingReady;
    Q_EMIT changed();
    const ToldFn told = t->size >= showHashingFrom ? hashingTold(QPointer<FilesStore>(this), t, gettingReady) : ToldFn();
    // Like the blob deletion, this takes parameters in place of captures so that they outlive the
    // lambda. The transfer is held weakly, so a dropped upload isn't kept alive by its digest.
    auto run = [](QPointer<FilesStore> self, std::weak_ptr<Transfer> weak, QString path, ToldFn told,
                  std::shared_ptr<stelvane::Pending<QString>> into) -> QCoro::Task<void> {
        try {
            auto hashing = shaOfFileAside(path, told);
            const QString sha = co_await std::move(hashing);
            const auto tt = weak.lock();
            if (self && tt && !tt->cancelled) {
                tt->sha256 = sha;
                readyNoteDone(self, tt);
                // Saved as soon as it is known: a blob restored without its file digest is given
                // up by _firstSend, so until this is written a killed run would have to start
                // over.
                self->_saveQueue();
            }
            into->complete(sha);
        } catch (...) {
            // A failed digest is worked out again by the next attempt.
            if (const auto tt = weak.lock(); self && tt) {
                // With neither a digest nor an entry here, _sendUpload takes the _firstSend path
                // again. A step already waiting holds the Pending itself and still gets the
                // exception below.
                self->_pendingHashes.erase(tt->id);
                readyNoteDone(self, tt);
            }
            into->fail(std::current_exception());
        }
    };
    auto hashing = run(QPointer<FilesStore>(this), t, *t->path, told, pending);
    Q_UNUSED(hashing);
}

// On a normal return sha256 is set, which _unchanged and _storedOf count on.
QCoro::Task<void> FilesStore::_hashKnown(std::shared_ptr<Transfer> t) {
    if (t->sha256)
        co_return;
    const auto it = _pendingHashes.find(t->id);
    // No digest and no work in progress means that the work failed and erased its entry.
    if (it == _pendingHashes.end())
        throw UploadFileError(QStringLiteral("The file couldn't be read."));
    auto pending = it->second;
    auto waiting = stelvane::outcome(pending);
    const QString sha = co_await std::move(waiting);
    t->sha256 = sha;
}

// Tells whether the file is still the one whose pieces the service holds, by hashing all of it
// again and comparing with the first digest. An owned file is taken as unchanged without being
// read.
QCoro::Task<bool> FilesStore::_unchanged(std::shared_ptr<Transfer> t) {
    if (t->owned)
        co_return true;
    QPointer<FilesStore> self(this);
    {
        // The first digest must be in before there is something to compare with, and it may still
        // be under way beside the sending.
        auto hashing = _hashKnown(t);
        co_await std::move(hashing);
        if (!self)
            co_return false;
    }
    const bool big = t->size >= showHashingFrom;
    if (big)
        t->note = QStringLiteral("Checking it before going on");
    Q_EMIT changed();
    const ToldFn told = big ? hashingTold(self, t, QStringLiteral("Checking it before going on")) : ToldFn();
    auto hashing = shaOfFileAside(*t->path, told);
    const QString sha = co_await std::move(hashing);
    t->note.reset();
    co_return sha == t->sha256;
}

// Runs the steps of one upload in order. When a step answers false or nothing, it has already
// settled the failure, or the transfer was cancelled or the store is gone, so returning quietly is
// enough.
QCoro::Task<void> FilesStore::_sendUpload(std::shared_ptr<Transfer> t, std::shared_ptr<FilesApi> client) {
    QPointer<FilesStore> self(this);
    const FilesChannel channel = t->channel;
    const QString path = *t->path;
    {
        auto ensuring = of(channel)._ensure(client);
        co_await std::move(ensuring);
    }
    if (!self || t->cancelled)
        co_return;
    // The service counts sealed bytes, so its limits and offsets are compared with this and not
    // with the file's size.
    const qint64 sealedSize = FileSeal::sealedSize(t->size);
    const std::optional<qint64> time = _uploadFits(t, path, sealedSize);
    if (!time)
        co_return;
    // No digest, known or under way, marks a first attempt. A later attempt skips this and keeps
    // its key, nonce prefix and blob, which the pieces already sent depend on.
    if (!t->sha256 && !_pendingHashes.count(t->id)) {
        auto preparing = _firstSend(t, client, path);
        if (!co_await std::move(preparing))
            co_return;
    }
    auto asking = _uploadPoint(t, client, sealedSize);
    const std::optional<qint64> point = co_await std::move(asking);
    if (!point)
        co_return;
    auto sending = _sendPieces(t, client, path, *point);
    if (!co_await std::move(sending))
        co_return;
    auto closing = _closeUpload(t, client, path, *time);
    if (!co_await std::move(closing))
        co_return;
    const SpaceFile stored = _storedOf(*t);
    // A chat upload ends here: its SpaceFile goes to the caller of uploadFor and nothing is added
    // to the space's log. Keeping it on the transfer lets a repeated call be answered at once.
    if (t->forChat) {
        _keepLocal(*t, stored);
        t->state = TransferState::done;
        t->bytesDone = t->size;
        t->stored = stored;
        if (t->upCompleter)
            t->upCompleter->complete(stored);
        _settle(t);
        co_return;
    }
    auto recording = _recordUpload(t, client, stored);
    co_await std::move(recording);
}

std::optional<qint64> FilesStore::_uploadFits(const std::shared_ptr<Transfer> &t, const QString &path, qint64 sealedSize) {
    const std::optional<FilesInfo> limits = of(t->channel).info;
    if (limits && limits->maxFile > 0 && sealedSize > limits->maxFile) {
        t->_fail(QStringLiteral("Too big: files can be up to ") + file_kinds::fileSize(limits->maxFile) +
                     QStringLiteral(" each."),
                 false);
        _settle(t);
        return std::nullopt;
    }
    // Measured only before the transfer has a blob; a resumed one isn't held against the quota
    // again. With a quota of 100 and 90 used, 10 sealed bytes fit and 11 don't. A quota of 0 sets
    // no limit here.
    if (!t->blob && limits && limits->quota > 0 && limits->used + sealedSize > limits->quota) {
        t->_fail(QStringLiteral("Not enough room left in this space."), false);
        _settle(t);
        return std::nullopt;
    }
    const qint64 time = modifiedMs(path);
    // A known digest ties the transfer to the file as it was, so a different time or size ends it
    // before anything is sent. A restored entry that has a digest but no recorded time fails here
    // as well.
    if (t->sha256 && (t->modified != time || QFileInfo(path).size() != t->size)) {
        t->_fail(changedOnTheWay);
        _settle(t);
        return std::nullopt;
    }
    // This time is kept with the queue for later attempts and also returned, so that _closeUpload
    // can compare it once the pieces are up.
    t->modified = time;
    return time;
}

QCoro::Task<bool> FilesStore::_firstSend(std::shared_ptr<Transfer> t, std::shared_ptr<FilesApi> client, QString path) {
    QPointer<FilesStore> self(this);
    // A blob of an earlier run whose file digest was never recorded
    // can't be shown to hold this file: it starts again.
    if (t->blob) {
        dropBlobQuietly(client, *t->blob);
        t->blob.reset();
        t->restored = false;
    }
    _startHash(t);
    // An earlier attempt's key and nonce prefix are kept. The lengths, 32 and 8 bytes, are the
    // ones restoreQueue insists on when it reads them back.
    if (!t->key)
        t->key = NetCrypto::randomBytes(32);
    if (!t->noncePrefix)
        t->noncePrefix = NetCrypto::randomBytes(8);
    // By the file's kind: its ending first, as the files screens see it.
    const FileKind kind = FileKind::of(t->name, t->mime);
    const bool picture = kind == FileKind::image;
    const bool video = kind == FileKind::video;
    // A picture's thumbnail is waited for here, since it also gives the width and height, and
    // pictures above the limit go without. A video's is made beside the sending and collected in
    // _closeUpload.
    if (picture && t->size <= thumbPictureMost) {
        auto making = file_thumbs::thumbnailOfFile(path, false, t->thumbMost, _ops.videoFrame);
        const auto made = co_await std::move(making);
        if (!self || t->cancelled)
            co_return false;
        if (made) {
            t->thumb = made->png;
            t->width = made->width;
            t->height = made->height;
        }
    } else if (video) {
        auto pending = std::make_shared<stelvane::Pending<std::optional<QByteArray>>>();
        // Keyed by the transfer's address, which _closeUpload uses to find it; it must be the same
        // object in both places.
        _pendingThumbs[t.get()] = pending;
        auto making = thumbInto(pending, path, t->thumbMost, _ops.videoFrame);
        Q_UNUSED(making);
    }
    // Puts the key and the nonce prefix on disk before a blob is made for them.
    _saveQueue();
    co_return true;
}

// Finds the sealed offset to send from, making a blob if there is none. Nothing is returned when
// the upload should stop.
QCoro::Task<std::optional<qint64>> FilesStore::_uploadPoint(std::shared_ptr<Transfer> t, std::shared_ptr<FilesApi> client,
                                                            qint64 sealedSize) {
    QPointer<FilesStore> self(this);
    // Where the service stands.
    qint64 point = 0;
    if (t->blob) {
        try {
            auto asking = client->state(*t->blob);
            const FilesApi::BlobState state = co_await std::move(asking);
            // A blob the service has already closed counts as fully held, so _sendPieces has
            // nothing to send and the upload goes straight on to closing.
            point = state.done ? sealedSize : state.have;
        } catch (const FilesError &e) {
            // Only a blob the service no longer knows leads to a new one, starting from 0. Other
            // errors go up to _runUpload, which decides between waiting and failing.
            if (e.status() != 404)
                throw;
            t->blob.reset();
            point = 0;
        }
        if (!self || t->cancelled)
            co_return std::nullopt;
    }
    if (!t->blob) {
        auto making = client->newBlob(sealedSize);
        const QString blob = co_await std::move(making);
        if (!self || t->cancelled)
            co_return std::nullopt;
        t->blob = blob;
    }
    // The blob's id is saved before its first piece goes out, so a killed run can find it and ask
    // how far it got.
    _saveQueue();

    // Part of the blob came from an earlier attempt. Adding pieces of a changed file would mix two
    // files in one blob, so the file is checked before the first new piece is sent.
    if (point > 0) {
        t->bytesDone = share(point, sealedSize, t->size);
        if (t->size >= showHashingFrom)
            t->note = QStringLiteral("Checking it before going on");
        Q_EMIT changed();
        auto checking = _unchanged(t);
        const bool same = co_await std::move(checking);
        if (!self || t->cancelled)
            co_return std::nullopt;
        if (!same) {
            t->_fail(changedOnTheWay, false);
            _settle(t);
            co_return std::nullopt;
        }
    }
    // The digest's note stays while it is worked out.
    if (t->sha256 || !_pendingHashes.count(t->id))
        t->note.reset();
    co_return point;
}

// Sends the sealed bytes from point on, run by run. The offset o follows what the service says it
// holds, not what was sent, and one run is sealed ahead while another is on the wire.
QCoro::Task<bool> FilesStore::_sendPieces(std::shared_ptr<Transfer> t, std::shared_ptr<FilesApi> client, QString path,
                                          qint64 point) {
    QPointer<FilesStore> self(this);
    const qint64 sealedSize = FileSeal::sealedSize(t->size);
    const qint64 pieces = FileSeal::pieceCount(t->size);
    SealRun base;
    base.fileKey = *t->key;
    base.noncePrefix = *t->noncePrefix;
    base.blobId = *t->blob;
    base.total = t->size;
    base.pieceSize = FileSeal::kPieceSize;
    const int workers = sealWorkers();
    qint64 o = std::min(point, sealedSize);
    SealedAhead ahead;
    while (o < sealedSize && !t->cancelled) {
        // The offset may fall inside a piece, and a piece is sealed as a whole. So the run starts
        // at that piece's first byte and the part already held is cut off afterwards.
        const ResumePoint at = resumeAt(o);
        SealedRun run;
        {
            SealedAhead now;
            // The run sealed ahead is of use only if it starts at the piece needed now. If the
            // service's answer moved the offset elsewhere, that run is dropped and the right one
            // is sealed.
            if (ahead.piece == at.piece)
                now = std::exchange(ahead, SealedAhead{});
            else {
                ahead = SealedAhead{};
                now = startSealing(base, path, at.piece, workers);
            }
            // Only one run is prepared beyond the current one, which bounds the memory used. With
            // 40 pieces in runs of 16 they start at 0, 16 and 32; after the last, next is 40 and
            // nothing more is started.
            const qint64 next = at.piece + std::min(runPieces, pieces - at.piece);
            if (next < pieces)
                ahead = startSealing(base, path, next, workers);
            auto sealing = stelvane::outcome(now.pending);
            run = co_await std::move(sealing);
        }
        if (!self || t->cancelled)
            co_return false;
        std::optional<QString> sha = run.sha;
        // For an offset 10 bytes into a piece, the first 10 bytes are cut and the rest is put at
        // o. The digest covered the uncut run, so the request goes without one.
        if (at.skip > 0) {
            run.bytes = run.bytes.mid(at.skip);
            sha.reset();
        }
        std::optional<qint64> conflict;
        try {
            auto putting = client->put(*t->blob, o, run.bytes, sha);
            const qint64 held = co_await std::move(putting);
            if (!self || t->cancelled)
                co_return false;
            t->bytesDone = share(held, sealedSize, t->size);
            _moved();
            o = held;
        } catch (const FilesError &e) {
            // A 409 that says how much the service holds is a disagreement about the offset and
            // can be mended here. Other errors end the attempt.
            if (e.status() != 409 || !e.have()) {
                ahead = SealedAhead{};
                throw;
            }
            conflict = *e.have();
        }
        if (!conflict)
            continue;
        if (!self || t->cancelled)
            co_return false;
        // The service holds less than was sent: the rest comes again from
        // the same file, once it is known to be the same.
        if (*conflict < o) {
            auto checking = _unchanged(t);
            const bool same = co_await std::move(checking);
            if (!self || t->cancelled)
                co_return false;
            if (!same)
                throw UploadFileError(changedOnTheWay);
        }
        o = *conflict;
    }
    co_return !t->cancelled;
}

// Waits for the digest, compares the file, closes the blob and then collects a video's thumbnail.
// The comparison comes before done, so a file that changed on the way isn't closed as a finished
// blob.
QCoro::Task<bool> FilesStore::_closeUpload(std::shared_ptr<Transfer> t, std::shared_ptr<FilesApi> client, QString path,
                                           qint64 time) {
    QPointer<FilesStore> self(this);
    {
        auto hashing = _hashKnown(t);
        co_await std::move(hashing);
        if (!self || t->cancelled)
            co_return false;
        // Read while its pieces went up: it must not have changed meanwhile.
        if (modifiedMs(path) != time || QFileInfo(path).size() != t->size)
            throw UploadFileError(changedOnTheWay);
    }
    {
        auto closing = client->done(*t->blob);
        co_await std::move(closing);
    }
    if (!self || t->cancelled)
        co_return false;
    if (const auto it = _pendingThumbs.find(t.get()); it != _pendingThumbs.end()) {
        // The Pending is taken out and its entry erased before the wait, because the map may
        // change, or go away with the store, while this is suspended.
        auto pending = it->second;
        _pendingThumbs.erase(it);
        auto waiting = stelvane::outcome(pending);
        const std::optional<QByteArray> png = co_await std::move(waiting);
        if (!self || t->cancelled)
            co_return false;
        if (png)
            t->thumb = *png;
    }
    co_return true;
}

// Needs the blob, digest, key and nonce prefix to be set, as they are read without a check.
// _closeUpload returning true comes before it for that reason.
SpaceFile FilesStore::_storedOf(const Transfer &t) {
    SpaceFile stored;
    stored.id = *t.blob;
    stored.name = t.name;
    stored.size = t.size;
    stored.mime = t.mime;
    stored.sha256 = *t.sha256;
    stored.key = *t.key;
    stored.noncePrefix = *t.noncePrefix;
    stored.folder = t.folder;
    stored.thumb = t.thumb;
    stored.width = t.width;
    stored.height = t.height;
    stored.pieceSize = FileSeal::kPieceSize;
    const auto signer = _signerOf(t.channel);
    stored.by = signer ? signer->id() : QString();
    // A chat upload carries the name its caller gave; a space upload takes the user's own name
    // from the hook, or none if there is no hook.
    if (t.forChat)
        stored.uploader = t.uploader.value_or(QString());
    else
        stored.uploader = _ops.myName ? _ops.myName() : QString();
    stored.at = stelvane::nowMs();
    stored.verified = false;
    return stored;
}

// Adds the stored file to the space's log, keeps a local copy, refreshes the space and settles the
// transfer. Chat uploads don't come through here.
QCoro::Task<void> FilesStore::_recordUpload(std::shared_ptr<Transfer> t, std::shared_ptr<FilesApi> client, SpaceFile stored) {
    QPointer<FilesStore> self(this);
    const FilesChannel channel = t->channel;
    qint64 position = 0;
    bool logged = false;
    if (t->restored) {
        // A run killed between the log's answer and the queue's rewrite
        // already added this blob; it is not added twice.
        auto refreshing = of(channel).refresh();
        co_await std::move(refreshing);
        if (!self || t->cancelled)
            co_return;
        // The file's id in the log is its blob's id, so an op that got through before the run was
        // killed is found by it, and the position is then taken from the refreshed space.
        logged = of(channel).list.files.find(stored.id) != nullptr;
        position = of(channel).seq;
    }
    if (!logged) {
        auto appending = _append(channel, client, &of(channel), FileOp::add(stored));
        position = co_await std::move(appending);
    }
    if (!self)
        co_return;
    _keepLocal(*t, stored);
    {
        auto refreshing = of(channel).refresh();
        co_await std::move(refreshing);
    }
    if (!self)
        co_return;
    t->state = TransferState::done;
    t->bytesDone = t->size;
    _ping(channel, position);
    // A drive gets no notice. Elsewhere an uploader without a name is announced as "Someone".
    if (!Drive::isDrive(channel) && _ops.sayInSpace) {
        const QString who = stored.uploader.isEmpty() ? QStringLiteral("Someone") : stored.uploader;
        _ops.sayInSpace(channel, who + QStringLiteral(" added ") + stored.name + QStringLiteral(" (") +
                                     file_kinds::fileSize(stored.size) + QStringLiteral(")"));
    }
    _settle(t);
}

void FilesStore::_settle(const std::shared_ptr<Transfer> &t) {
    _saveQueue();
    // Tells the waiting uploadFor that its file failed. A failure worth another try is passed on
    // with status 0 and a final one with 413; a completer that is already done is left alone.
    if (t->forChat && t->state == TransferState::failed && t->upCompleter && !t->upCompleter->done) {
        const QString text = t->error.value_or(QStringLiteral("It didn't go up."));
        t->upCompleter->fail(std::make_exception_ptr(FilesError(text, t->retryable ? 0 : 413)));
    }
    Q_EMIT changed();
    // A failed transfer stays in the list, where retry can queue it again and the queue file keeps
    // it.
    if (t->state != TransferState::done)
        return;
    _pendingHashes.erase(t->id);
    // _keepLocal normally moved an owned file into the cache already; this removes one that is
    // still in its old place.
    if (t->owned && t->path && QFileInfo::exists(*t->path))
        QFile::remove(*t->path);
    std::weak_ptr<Transfer> weak = t;
    // A finished transfer stays visible for 3 seconds. The timer holds it weakly, so one that has
    // gone by then is simply passed over.
    stelvane::Clock::instance().singleShot(3000, this, [this, weak] {
        if (const auto tt = weak.lock()) {
            transfers.remove(tt);
            Q_EMIT changed();
        }
    });
}

// Puts the uploaded file where a download would be cached. A failure here is only logged, since
// the upload itself has succeeded.
void FilesStore::_keepLocal(const Transfer &t, const SpaceFile &stored) {
    if (!t.path)
        return;
    const QString to = cachedPath(stored);
    QDir().mkpath(QFileInfo(to).absolutePath());
    // Neither QFile::rename nor QFile::copy replaces an existing file, so an old copy has to go
    // first.
    QFile::remove(to);
    // An owned file is moved, whatever its size. The user's own file must stay in place, so it is
    // copied, and only up to a size limit.
    if (t.owned) {
        if (!QFile::rename(*t.path, to))
            stelvane::devLog(u"files", QStringLiteral("upload not kept in the cache"));
    } else if (t.size <= keptCopyMost) {
        if (!QFile::copy(*t.path, to))
            stelvane::devLog(u"files", QStringLiteral("upload not copied into the cache"));
    }
}

// Writes what restoreQueue needs to go on with an upload. Optional values are left out when unset,
// and their absence is read back as none.
Json FilesStore::_queueEntry(const Transfer &t) const {
    Json c = _ops.channelToJson ? _ops.channelToJson(t.channel) : plainChannelJson(t.channel);
    // This "k" is the channel's kind; the entry's own "k" further down is the file key. It is set
    // after the hook has run, so it holds for either form of the channel.
    c["k"] = "files";
    if (t.channel.circle)
        c["ci"] = stelvane::toStd(*t.channel.circle);
    Json j = Json::object();
    j["c"] = c;
    if (t.path)
        j["p"] = stelvane::toStd(*t.path);
    else
        j["p"] = nullptr;
    j["n"] = stelvane::toStd(t.name);
    j["z"] = t.size;
    j["m"] = stelvane::toStd(t.mime);
    if (t.folder)
        j["d"] = stelvane::toStd(*t.folder);
    if (t.owned)
        j["own"] = 1;
    if (t.sha256)
        j["h"] = stelvane::toStd(*t.sha256);
    if (t.key)
        j["k"] = stelvane::toStd(QString::fromLatin1(t.key->toBase64()));
    if (t.noncePrefix)
        j["x"] = stelvane::toStd(QString::fromLatin1(t.noncePrefix->toBase64()));
    if (t.blob)
        j["b"] = stelvane::toStd(*t.blob);
    if (t.modified)
        j["mt"] = *t.modified;
    if (t.thumb)
        j["th"] = stelvane::toStd(QString::fromLatin1(t.thumb->toBase64()));
    if (t.width > 0)
        j["w"] = t.width;
    if (t.height > 0)
        j["ht"] = t.height;
    // Of the states, only failure is recorded. An upload that was running or waiting when the run
    // ended comes back as a fresh transfer and is taken up by the pump.
    if (t.state == TransferState::failed) {
        if (t.error)
            j["err"] = stelvane::toStd(*t.error);
        if (!t.retryable)
            j["nr"] = 1;
    }
    return j;
}

void FilesStore::_saveQueue() {
    if (_ops.dataFolder.isEmpty())
        return;
    Json list = Json::array();
    // Chat uploads are left out, as their waiting caller doesn't outlive the run; finished and
    // cancelled ones have nothing left to resume.
    for (const auto &t : transfers)
        if (t->up && !t->forChat && t->state != TransferState::done && !t->cancelled)
            list.push_back(_queueEntry(*t));
    QDir().mkpath(_ops.dataFolder);
    // Through "queue.json.tmp", which then replaces the last queue whole (a
    // plain rename does not replace a file on every system).
    QString why;
    if (!stelvane::durable::writeAtomic(queuePath(), QByteArray::fromStdString(list.dump()),
                                        stelvane::durable::Access::Normal, &why))
        stelvane::devLog(u"files", QStringLiteral("queue not saved: %1").arg(why));
}

void FilesStore::restoreQueue() {
    QFile in(queuePath());
    if (!in.open(QIODevice::ReadOnly))
        return;
    // A file that doesn't parse, or isn't a list, restores nothing. Below, a damaged entry is
    // skipped by itself and the others are still taken.
    const auto list = stelvane::parseJson(in.readAll());
    if (!list || !list->is_array())
        return;
    bool any = false;
    for (const Json &j : *list) {
        if (!j.is_object() || !j.contains("c"))
            continue;
        std::optional<FilesChannel> channel =
            _ops.channelFromJson ? _ops.channelFromJson(j["c"]) : plainChannelOf(j["c"]);
        const auto path = textAt(j, "p");
        const auto name = textAt(j, "n");
        const std::optional<qint64> size = wholeAt(j, "z");
        if (!channel || !path || !name || !size || *size < 0)
            continue;
        // An upload of the same path to the same space may already be listed, added by the user or
        // by an earlier entry, and must not go up twice.
        const bool known = std::any_of(transfers.begin(), transfers.end(), [&](const auto &t) {
            return t->up && t->path == *path && t->seed == channel->seed;
        });
        if (known)
            continue;
        auto t = Transfer::_up(textAt(j, "m").value_or(QStringLiteral("application/octet-stream")), *name,
                               wholeAt(j, "own") == 1, *path, *size, *channel, textAt(j, "d"));
        t->sha256 = textAt(j, "h");
        t->key = bytesAt(j, "k");
        t->noncePrefix = bytesAt(j, "x");
        // A key or nonce prefix of the wrong length is dropped as if it had not been stored, and
        // the check below then decides what else must go with it.
        if (t->key && t->key->size() != 32)
            t->key.reset();
        if (t->noncePrefix && t->noncePrefix->size() != 8)
            t->noncePrefix.reset();
        t->blob = textAt(j, "b");
        // Makes _recordUpload look for the blob in the log before adding it. _firstSend clears the
        // mark when it gives the blob up.
        t->restored = t->blob.has_value();
        t->modified = wholeAt(j, "mt");
        t->thumb = bytesAt(j, "th");
        // Clamped before narrowing, so a negative or oversized number in a damaged file can't wrap
        // round into a false size.
        t->width = int(std::clamp<qint64>(wholeAt(j, "w").value_or(0), 0, std::numeric_limits<int>::max()));
        t->height = int(std::clamp<qint64>(wholeAt(j, "ht").value_or(0), 0, std::numeric_limits<int>::max()));
        // Without its key the blob's sealed bytes can't be continued.
        if (t->sha256 && (!t->key || !t->noncePrefix)) {
            t->sha256.reset();
            t->blob.reset();
        }
        // An upload that had failed comes back failed with its old words, so the pump passes it by
        // until it is retried. "nr" set to 1 keeps it marked as not worth another try.
        if (const auto err = textAt(j, "err")) {
            t->_fail(*err, wholeAt(j, "nr") != 1);
        }
        transfers.push_back(t);
        any = true;
    }
    if (!any)
        return;
    Q_EMIT changed();
    _pump();
}

} // namespace quorvel
