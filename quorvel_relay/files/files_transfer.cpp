#include "quorvel_relay/files/files.h"

#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/files/files_parts.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/sha256.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/signal_wait.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/worker.h"

#include "stelvane_base/signal_wait.h"
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <optional>

#include <cerrno>
#include <unistd.h>

namespace quorvel::relay {

using stelvane::Json;
using stelvane::web::HttpExchange;
using stelvane::web::HttpRequest;
using stelvane::web::HttpResponse;

namespace {

// Bytes handled at a time: written, hashed, throttled and sent.
constexpr qint64 kBlock = 1'048'576;
// Body bytes let wait on a slow reader before sending more.
constexpr qint64 kSendAhead = 1'048'576;
// A piece whose next block does not come for this long has broken off.
constexpr qint64 kBlockWaitMs = 30'000;
// A piece without a hash proves itself only at its end, so it must come at
// least this fast on average once its first 30 s are over: at most about
// 17.5 minutes for a piece of 8 MiB.
constexpr qint64 kUnprovedGraceMs = 30'000;
constexpr qint64 kUnprovedLeastRate = 8'192; // bytes a second
// How long a piece signed from its head waits for a piece without a hash it
// broke off to let the file go.
constexpr qint64 kBreakWaitMs = 5'000;

std::optional<qint64> wholeNumber(const QByteArray &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

qint64 contentLengthOf(const HttpRequest &request)
{
    if (request.headers.has("content-length"))
        return wholeNumber(request.header("content-length")).value_or(-1);
    return qint64(request.body.size());
}

Json refusalMap(const QString &text)
{
    return Json{{"err", stelvane::toStd(text)}};
}

// Cuts the part file back to what was proved and lets it go.
void cutBack(QFile &part, qint64 offset)
{
    if (!part.isOpen())
        return;
    if (!part.resize(offset))
        stelvane::devLog(u"files", QStringLiteral("%1 could not be cut back").arg(part.fileName()));
    part.close();
}

// Where a piece's blocks go, away from the event loop: its hasher and a
// descriptor of the part file of its own.
struct PieceSink {
    sha256::Sha256 hasher;
    int fd = -1;
    PieceSink() = default;
    PieceSink(const PieceSink &) = delete;
    PieceSink &operator=(const PieceSink &) = delete;
    ~PieceSink()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAt(int fd, const QByteArray &block, qint64 at)
{
    qint64 done = 0;
    while (done < block.size()) {
        const ssize_t n = ::pwrite(fd, block.constData() + done, std::size_t(block.size() - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Hashes one block and writes it at `at` on a worker; false when the write failed.
QCoro::Task<bool> sinkBlock(std::shared_ptr<PieceSink> sink, QByteArray block, qint64 at)
{
    auto job = stelvane::runAside([sink, block, at] {
        sink->hasher.add(block);
        return writeAt(sink->fd, block, at);
    });
    const bool ok = co_await std::move(job);
    co_return ok;
}

struct PieceTaken {
    qint64 got = 0;
    bool tooLong = false;
    std::exception_ptr failure;
};

// Takes a piece's body as it comes, at most `most` bytes, each block hashed
// and written aside while the next is read.
QCoro::Task<PieceTaken> takeBody(QPointer<HttpExchange> exchange, QPointer<Files> self, QPointer<Traffic> traffic,
                                 QString spaceId, std::shared_ptr<PieceSink> sink, qint64 offset, qint64 most,
                                 bool unproved)
{
    PieceTaken taken;
    std::optional<QCoro::Task<bool>> inFlight;
    const qint64 began = stelvane::Clock::instance().monotonicMs();
    try {
        for (;;) {
            auto reading = stelvane::web::readBody(exchange, kBlock, kBlockWaitMs);
            const std::optional<QByteArray> block = co_await std::move(reading);
            if (!self)
                throw std::runtime_error("the file service went away");
            if (!block) {
                if (exchange && exchange->bodyFailure() == 413) {
                    taken.tooLong = true;
                    break;
                }
                throw std::runtime_error("the piece did not come whole");
            }
            const qint64 n = block->size();
            if (n == 0)
                break;
            if (unproved) {
                const qint64 late = stelvane::Clock::instance().monotonicMs() - began - kUnprovedGraceMs;
                if (late > 0 && taken.got + n < late * kUnprovedLeastRate / 1000)
                    throw std::runtime_error("a piece without a hash came too slowly");
            }
            if (taken.got + n > most) {
                taken.tooLong = true;
                break;
            }
            if (traffic) {
                const qint64 waitUs = traffic->inWait(n);
                if (waitUs > 0) {
                    auto pause = stelvane::sleepFor((waitUs + 999) / 1000);
                    co_await std::move(pause);
                    if (!self)
                        throw std::runtime_error("the file service went away");
                }
                if (traffic) {
                    traffic->kind(TrafficKind::files, n);
                    traffic->room(spaceId, 0, n);
                }
            }
            if (inFlight) {
                auto writing = std::move(*inFlight);
                inFlight.reset();
                const bool wrote = co_await std::move(writing);
                if (!wrote)
                    throw std::runtime_error("the upload could not be written");
            }
            auto writing = sinkBlock(sink, *block, offset + taken.got);
            inFlight.emplace(std::move(writing));
            taken.got += n;
        }
    } catch (...) {
        taken.failure = std::current_exception();
    }
    // The last block is written before anything is decided.
    if (inFlight) {
        auto writing = std::move(*inFlight);
        inFlight.reset();
        const bool wrote = co_await std::move(writing);
        if (!wrote && !taken.failure)
            taken.failure = std::make_exception_ptr(std::runtime_error("the upload could not be written"));
    }
    co_return taken;
}

} // namespace

// The refusals of a piece that need neither its body nor its signature; the
// head check answers them before the body is taken.
std::optional<Files::Answer> Files::_pieceRefusal(const HttpRequest &request, const FilesBlob &blob) const
{
    const auto offset = wholeNumber(request.query().queryItemValue(QStringLiteral("offset")).toLatin1());
    if (blob.done)
        return Answer{409, Json{{"err", "Already finished."}, {"have", blob.have}, {"done", true}}};
    const QString hash = QString::fromLatin1(request.header("x-quorvel-body-sha256")).trimmed().toLower();
    // A piece that says its hash may take the file from one that does not
    // (once its signature has checked, _writeBlob).
    const bool mayBreakIn = blob.busy && blob.breakUnproved && !hash.isEmpty();
    if (!offset || *offset != blob.have || (blob.busy && !mayBreakIn))
        return Answer{409, Json{{"err", "Send from where it has got to."}, {"have", blob.have}}};
    const qint64 length = contentLengthOf(request);
    if (length > _config.maxPiece)
        return Answer{413, refusalMap(QStringLiteral("A piece is at most %1 bytes.").arg(_config.maxPiece))};
    if (hash.isEmpty()) {
        if (blob.pre)
            return Answer{403, refusalMap(QStringLiteral("Say the piece's hash first."))};
        const auto key = QByteArray::fromBase64Encoding(request.header("x-quorvel-key").trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        if (!key || key.decoded.isEmpty() || Hub::nameOf(key.decoded) != blob.by)
            return Answer{403, refusalMap(QStringLiteral("Not yours."))};
        return std::nullopt;
    }
    // Without a declared length the request's own stands in (none sent: an
    // empty body).
    const auto declared = request.headers.has("x-quorvel-body-length")
                              ? wholeNumber(request.header("x-quorvel-body-length"))
                              : std::optional<qint64>(length);
    if (!_hex(hash, 64) || !declared || *declared < 0 || *declared != length)
        return Answer{400, refusalMap(QStringLiteral("The body's hash and length don't match the request."))};
    if (*offset + *declared > blob.size)
        return Answer{413, refusalMap(QStringLiteral("More than the file was said to be."))};
    return std::nullopt;
}

bool Files::streamsBody(const HttpRequest &head)
{
    if (head.method != "PUT" || !isFilesPath(head.path()))
        return false;
    const QStringList s = head.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return s.size() == 4 && s[2] == QLatin1String("blobs");
}

bool Files::_pieceMayCome(HttpExchange *exchange, const FilesBlob &blob, const QString &declared)
{
    // A piece that says its hash is signed over it: checked from the head,
    // before a byte of its body is taken.
    if (!declared.isEmpty()) {
        const auto who = _who(exchange, declared);
        if (!who) {
            _unsigned(exchange, true);
            return false;
        }
        if (who->by != blob.by) {
            _refuseUnread(exchange, 403, QStringLiteral("Not yours."));
            return false;
        }
    }
    if (!_allowed(blob.by)) {
        _refuse(exchange, 429, QStringLiteral("Slow down."));
        return false;
    }
    return true;
}

bool Files::_pieceProved(HttpExchange *exchange, const FilesBlob &blob, const QString &declared, const QString &digest)
{
    if (!declared.isEmpty())
        return digest == declared;
    std::optional<FilesWho> who;
    if (exchange)
        who = _who(exchange, digest);
    return who && who->by == blob.by;
}

// Signed from its head by the file's adder: a piece that can prove itself
// only at its end gives way (it is cut off, and cut back as any broken
// piece), so a stranger holding the token cannot hold the file. True when
// this piece may go on; else it was answered.
QCoro::Task<bool> Files::_breakIn(QPointer<HttpExchange> exchange, FilesBlobPtr blob)
{
    QPointer<Files> self(this);
    const std::shared_ptr<stelvane::web::Latch> ended = blob->pieceEnded;
    if (auto breakOff = blob->breakUnproved)
        breakOff();
    if (ended && !ended->isWoken()) {
        auto waiting = stelvane::untilSignal(ended.get(), &stelvane::web::Latch::woke, kBreakWaitMs);
        co_await std::move(waiting);
    }
    if (!self || !exchange)
        co_return false;
    auto refusal = _pieceRefusal(exchange->request(), *blob);
    if (!refusal && blob->busy)
        refusal = Answer{409, Json{{"err", "Send from where it has got to."}, {"have", blob->have}}};
    if (refusal) {
        _answer(exchange, refusal->status, refusal->map, refusal->status != 409);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> Files::_writeBlob(QPointer<HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob)
{
    const HttpRequest &request = exchange->request();
    if (auto refusal = _pieceRefusal(request, *blob)) {
        // Only the 409s leave the connection for more.
        _answer(exchange, refusal->status, refusal->map, refusal->status != 409);
        co_return;
    }
    const QString declared = QString::fromLatin1(request.header("x-quorvel-body-sha256")).trimmed().toLower();
    if (!_pieceMayCome(exchange, *blob, declared))
        co_return;
    if (blob->busy) {
        auto breaking = _breakIn(exchange, blob);
        if (!(co_await std::move(breaking)))
            co_return;
    }
    const qint64 offset = blob->have;

    // The body goes to the part file block by block as it comes, hashed on
    // the way on a worker while the next block is read; the part file is cut
    // back to the offset unless it proves.
    blob->busy = true;
    const std::shared_ptr<stelvane::web::Latch> ended(new stelvane::web::Latch,
                                                      [](stelvane::web::Latch *l) { l->deleteLater(); });
    blob->pieceEnded = ended;
    if (declared.isEmpty()) {
        QPointer<HttpExchange> writer = exchange;
        blob->breakUnproved = [writer] {
            if (writer)
                writer->cut();
        };
    }
    // However the piece ends, the file is free again.
    auto release = [&blob, &ended] {
        blob->busy = false;
        blob->breakUnproved = nullptr;
        if (blob->pieceEnded == ended)
            blob->pieceEnded.reset();
        ended->wake();
    };
    QFile part(_blobFile(space->id, blob->id, true));
    auto sink = std::make_shared<PieceSink>();
    PieceTaken taken;
    if (!part.open(QIODevice::ReadWrite) || !part.resize(offset) || (sink->fd = ::dup(part.handle())) < 0) {
        taken.failure = std::make_exception_ptr(std::runtime_error("the upload could not be opened"));
    } else {
        auto taking = takeBody(exchange, QPointer<Files>(this), _traffic, space->id, sink, offset,
                               std::min(_config.maxPiece, blob->size - offset), declared.isEmpty());
        taken = co_await std::move(taking);
    }
    if (taken.failure) {
        cutBack(part, offset);
        release();
        std::rethrow_exception(taken.failure);
    }
    const bool tooLong = taken.tooLong;
    const qint64 got = taken.got;
    const bool proved = !tooLong && _pieceProved(exchange, *blob, declared, sha256::hexOf(sink->hasher.close()));
    if (!proved) {
        cutBack(part, offset);
        release();
        if (tooLong)
            _refuseUnread(exchange, 413, QStringLiteral("More than the file was said to be."));
        else if (declared.isEmpty())
            _unsigned(exchange);
        else
            _refuse(exchange, 400, QStringLiteral("The body isn't what its hash said."));
        co_return;
    }
    if (!part.flush()) {
        cutBack(part, offset);
        release();
        throw std::runtime_error("the upload could not be written");
    }
    part.close();
    release();
    const FilesBlobPtr *still = space->blobs.find(blob->id);
    if (space->gone || !still || *still != blob) {
        _refuse(exchange, 404, QStringLiteral("No such file."));
        co_return;
    }
    blob->have = offset + got;
    blob->at = stelvane::nowMs();
    _syncSoon(space, blob);
    _answer(exchange, 200, Json{{"have", blob->have}});
}

void Files::_syncSoon(const FilesSpacePtr &space, const FilesBlobPtr &blob)
{
    if (blob->done || blob->syncing)
        return;
    if (blob->have <= blob->synced) {
        _saveSoon(space);
        return;
    }
    if (blob->have - blob->synced >= kSyncEvery) {
        auto syncing = _syncPart(space, blob);
        Q_UNUSED(syncing);
        return;
    }
    if (!blob->syncTimer) {
        blob->syncTimer = stelvane::Clock::instance().createTimer(this);
        blob->syncTimer->setSingleShot(true);
        std::weak_ptr<FilesSpace> weakSpace = space;
        std::weak_ptr<FilesBlob> weakBlob = blob;
        stelvane::Timer *timer = blob->syncTimer;
        connect(timer, &stelvane::Timer::timeout, this, [this, weakSpace, weakBlob, timer] {
            const auto s = weakSpace.lock();
            const auto b = weakBlob.lock();
            if (!s || !b || s->gone || b->done) {
                timer->deleteLater();
                return;
            }
            if (b->syncing || b->have <= b->synced)
                return;
            auto syncing = _syncPart(s, b);
            Q_UNUSED(syncing);
        });
    }
    blob->syncTimer->start(kSyncIdleMs);
}

QCoro::Task<> Files::_syncPart(FilesSpacePtr space, FilesBlobPtr blob)
{
    QPointer<Files> self(this);
    blob->syncing = true;
    if (blob->syncTimer)
        blob->syncTimer->stop();
    // Whatever is written after this point may or may not be in the sync.
    const qint64 target = blob->have;
    const QString path = _blobFile(space->id, blob->id, true);
    auto syncing = stelvane::runAside([path] { return stelvane::durable::syncFile(path); });
    const bool ok = co_await std::move(syncing);
    if (!self)
        co_return;
    blob->syncing = false;
    const FilesBlobPtr *still = space->blobs.find(blob->id);
    if (space->gone || !still || *still != blob || blob->done)
        co_return;
    if (!ok) {
        // The record keeps its last synced length; the next piece tries again.
        stelvane::devLog(u"files", QStringLiteral("%1 could not be synced").arg(path));
        _saveSoon(space);
        co_return;
    }
    blob->synced = std::max(blob->synced, target);
    _saveNow(*space);
    if (!blob->busy)
        _syncSoon(space, blob);
}

void Files::_rangeRefused(HttpExchange *exchange, qint64 size)
{
    if (!exchange || exchange->isAnswered())
        return;
    HttpResponse r;
    r.status = 416;
    r.headers.set("Content-Range", "bytes */" + QByteArray::number(size));
    exchange->respond(r);
}

QCoro::Task<> Files::_readBlob(QPointer<HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob)
{
    if (!blob->done) {
        _refuse(exchange, 409, QStringLiteral("Not all of it is here yet."));
        co_return;
    }
    const bool placed = blob->chunks.has_value();
    // Held by the connection until its last span is sent.
    const auto file = std::make_shared<QFile>(_blobFile(space->id, blob->id));
    qint64 size = blob->size;
    if (!placed) {
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw std::runtime_error("a finished file is missing");
        size = file->size();
    }
    qint64 first = 0;
    qint64 last = size - 1;
    const bool ranged = exchange->request().headers.has("range");
    if (ranged) {
        static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)\\z"));
        const auto m = form.match(QString::fromLatin1(exchange->request().header("range")).trimmed());
        bool ok = m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty());
        if (ok && m.captured(1).isEmpty()) {
            const auto n = wholeNumber(m.captured(2).toLatin1());
            ok = n.has_value();
            if (ok) {
                first = std::max<qint64>(size - *n, 0);
                last = size - 1;
            }
        } else if (ok) {
            const auto a = wholeNumber(m.captured(1).toLatin1());
            const auto b = m.captured(2).isEmpty() ? std::optional<qint64>(size - 1)
                                                    : wholeNumber(m.captured(2).toLatin1());
            ok = a && b;
            if (ok) {
                first = *a;
                last = std::min(*b, size - 1);
            }
        }
        if (!ok || first >= size || last < first) {
            _rangeRefused(exchange, size);
            co_return;
        }
    }
    HttpResponse head;
    head.status = ranged ? 206 : 200;
    head.headers.set("Content-Type", "application/octet-stream");
    head.headers.set("Accept-Ranges", "bytes");
    head.headers.set("Cache-Control", "no-store");
    head.headers.set("X-Content-Type-Options", "nosniff");
    head.headers.set("Content-Disposition", "attachment");
    head.headers.set("Content-Security-Policy", "default-src 'none'; sandbox");
    head.headers.set("Content-Length", QByteArray::number(std::max<qint64>(0, last - first + 1)));
    if (ranged)
        head.headers.set("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                              + QByteArray::number(size));
    if (exchange->request().method == "HEAD") {
        exchange->beginBody(head);
        exchange->endBody();
        co_return;
    }
    if (placed) {
        auto sending = _readPlaced(exchange, space, blob, first, last, head);
        co_await std::move(sending);
        co_return;
    }
    exchange->beginBody(head);
    QPointer<Traffic> traffic = _traffic;
    for (qint64 at = first; at <= last && exchange && exchange->isConnected();) {
        const qint64 n = std::min(kBlock, last - at + 1);
        if (traffic) {
            auto waiting = traffic->out(n);
            co_await std::move(waiting);
            if (traffic) {
                traffic->kind(TrafficKind::files, n);
                traffic->room(space->id, n, 0);
            }
        }
        if (!exchange || !exchange->isConnected())
            break;
        // Sent from the file; a file shorter than it was cannot give the
        // length promised, so the answer is broken off.
        if (!exchange->writeBodyFile(file, at, n)) {
            if (exchange && exchange->isConnected())
                exchange->cut();
            co_return;
        }
        at += n;
        auto drained = _drained(exchange);
        if (!(co_await std::move(drained)))
            co_return;
    }
    if (exchange)
        exchange->endBody();
}

// Waits while more than a block of the body waits on the reader. A reader
// that takes nothing for the drain wait is given up: its connection is
// dropped, so its socket and the file it reads are let go. One that takes a
// little is slow, not gone: room for a whole block may take longer than the
// wait to come, but its system acknowledges what it takes. False when the
// answer is over.
QCoro::Task<bool> Files::_drained(QPointer<HttpExchange> exchange) const
{
    const qint64 waitMs = _config.drainWaitMs;
    while (exchange && exchange->isConnected() && exchange->bodyBytesWaiting() > kSendAhead) {
        const qint64 takenBefore = exchange->bytesTaken();
        auto written = stelvane::untilSignal(exchange.data(), &HttpExchange::bodyWritten, waitMs);
        if (co_await std::move(written))
            continue;
        if (exchange && exchange->isConnected() && takenBefore >= 0 && exchange->bytesTaken() > takenBefore)
            continue;
        if (exchange && exchange->isConnected()) {
            stelvane::devLog(u"files", QStringLiteral("a download whose reader took nothing was given up"));
            exchange->cut();
        }
        co_return false;
    }
    co_return exchange && exchange->isConnected();
}

std::optional<QByteArray> Files::_fetchChunk(const FilesSpace &space, const FilesChunk &chunk) const
{
    for (const QString &relay : chunk.relays) {
        if (!relay.isEmpty())
            continue;
        QFile file(_chunkFile(space.id, chunk.hash));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (sha256::hexOf(sha256::sha256(bytes)) == chunk.hash)
            return bytes;
    }
    return std::nullopt;
}

QCoro::Task<> Files::_readPlaced(QPointer<HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob,
                                 qint64 first, qint64 last, HttpResponse head)
{
    const auto &chunks = *blob->chunks;
    std::size_t i = std::size_t(first / kChunk);
    std::optional<QByteArray> bytes;
    if (i < chunks.size())
        bytes = _fetchChunk(*space, chunks[i]);
    if (!bytes) {
        head.headers.remove("Content-Length");
        head.headers.remove("content-range");
        head.headers.remove("accept-ranges");
        head.headers.set("Content-Type", "application/json; charset=utf-8");
        head.status = 503;
        head.body = stelvane::dumpJson(
            refusalMap(QStringLiteral("That file is kept on its circle's relays, and none of them can be reached now.")));
        exchange->respond(head);
        co_return;
    }
    exchange->beginBody(head);
    for (; i < chunks.size() && qint64(i) * kChunk <= last; ++i) {
        const qint64 start = qint64(i) * kChunk;
        if (!bytes)
            bytes = _fetchChunk(*space, chunks[i]);
        if (!bytes || !exchange) {
            // The client holds fewer bytes than announced and a broken
            // connection.
            stelvane::devLog(u"files", QStringLiteral("a chunk could not be had"));
            if (exchange)
                exchange->cut();
            co_return;
        }
        const qint64 from = std::max<qint64>(first - start, 0);
        const qint64 to = std::min<qint64>(bytes->size(), last - start + 1);
        if (to > from && !exchange->writeBody(bytes->mid(from, to - from))) {
            exchange->cut();
            co_return;
        }
        bytes.reset();
        auto drained = _drained(exchange);
        if (!(co_await std::move(drained)))
            co_return;
    }
    if (exchange)
        exchange->endBody();
}

} // namespace quorvel::relay
