/*
 * Keeps two kinds of files on disk: an append-only log of sealed JSON lines (KeptLog) and a single
 * JSON document replaced as a whole (KeptWhole). In the log, set and remove queue lines, flush
 * turns them into a job, and one coroutine, pump, runs the jobs in order; rewrites and compactions
 * go to a worker, appends run on the calling thread. State is held by shared_ptr, so a job in
 * flight outlives its log object. The file lock is what keeps a synchronous flush and a worker
 * apart. Call load before the first flush, since it decides whether the file may be written at
 * all.
 */
#include "quorvel_relay/store/kept_log.h"

#include "quorvel_relay/store/store_files.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/worker.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>

#include <deque>

namespace quorvel::relay {

using stelvane::Json;
using namespace quorvel::relay::store;

namespace {

std::string utf8(const QString &s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Without indentation the dump is one line, and JSON escapes line breaks inside strings, so an
// entry can't spill over into a second log line. Invalid UTF-8 becomes the replacement character
// instead of making dump throw.
QByteArray dumpCompact(const Json &j) {
    const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QFuture<bool> readyFuture(bool value) { return QtFuture::makeReadyFuture(value); }

using Promise = std::shared_ptr<QPromise<bool>>;

Promise makePromise() {
    auto p = std::make_shared<QPromise<bool>>();
    p->start();
    return p;
}

// A null promise is accepted, so callers can pass one that was never asked for or was already
// handed on.
void fulfil(const Promise &p, bool ok) {
    if (!p)
        return;
    p->addResult(ok);
    p->finish();
}

// Calls fn for every line of text; breaks are "\n", "\r\n" or "\r".
template <typename Fn>
void eachLine(const QByteArray &text, Fn fn) {
    // "a\r\nb" gives "a" and "b", while "a\n\nb" also gives the empty line between them, so fn
    // must cope with a length of 0. A last line without a break is still given.
    const char *p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\n' || c == '\r') {
            fn(p + start, i - start);
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        fn(p + start, n - start);
}

// One set line per key, in map order, so replaying the text yields the same map in the same order.
// count may be null.
QByteArray wholeText(const KeptMap &all, qint64 *count) {
    QByteArray text;
    qint64 n = 0;
    for (const auto &[key, value] : all) {
        text += KeptLog::setLine(key, value);
        text += '\n';
        ++n;
    }
    if (count)
        *count = n;
    return text;
}

struct CompactResult {
    bool ok = false;
    qint64 lines = 0;
    QString error;
};

// Worker side of a compaction: only the path and the file lock.
CompactResult compactFile(const QString &path, const std::shared_ptr<QMutex> &lock) {
    CompactResult r;
    // No file means nothing to compact, which counts as success with 0 lines.
    if (!QFileInfo::exists(path)) {
        r.ok = true;
        return r;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        r.error = in.errorString();
        return r;
    }
    // Reading and replaying happen without the lock, so a synchronous flush doesn't have to wait
    // for the slow part.
    const QByteArray bytes = in.readAll();
    in.close();
    KeptMap map;
    KeptLog::replay(bytes, map);
    qint64 keys = 0;
    QByteArray text = wholeText(map, &keys);

    // Held from the size check through the rename. An append landing between the two would go into
    // the old file and vanish when that is replaced.
    QMutexLocker hold(lock.get());
    // Lines appended by a synchronous flush while we read are carried over.
    const qint64 now = QFileInfo(path).size();
    qint64 tailLines = 0;
    // Appends only make the file longer: if 500 bytes were read and it now has 560, the 60 bytes
    // from offset 500 are new and are copied as they stand.
    if (now > bytes.size()) {
        QFile again(path);
        if (!again.open(QIODevice::ReadOnly) || !again.seek(bytes.size())) {
            r.error = again.errorString();
            return r;
        }
        const QByteArray tail = again.readAll();
        tailLines = tail.count('\n');
        text += tail;
    }
    const QString tmp = path + QStringLiteral(".tmp");
    if (!writeSyncedTemp(tmp, path, text, &r.error))
        return r;
    // Until this rename the old file is untouched, so a failure before it costs no data.
    if (!renameSynced(tmp, path, &r.error)) {
        QFile::remove(tmp);
        return r;
    }
    r.ok = true;
    // Counts lines, not keys: 300 keys and 2 carried lines give 302, even if those 2 set keys
    // already among the 300.
    r.lines = keys + tailLines;
    return r;
}

// An empty result means success, so each failure path must return some text, even when the helper
// gave none.
QString writeWholeFile(const QString &path, const QByteArray &text, const std::shared_ptr<QMutex> &lock) {
    QString error;
    if (!makeFolder(QFileInfo(path).absolutePath(), &error))
        return error.isEmpty() ? QStringLiteral("could not make the folder") : error;
    QMutexLocker hold(lock.get());
    const QString tmp = path + QStringLiteral(".tmp");
    if (!writeSyncedTemp(tmp, path, text, &error))
        return error.isEmpty() ? QStringLiteral("write failed") : error;
    if (!renameSynced(tmp, path, &error)) {
        QFile::remove(tmp);
        return error.isEmpty() ? QStringLiteral("rename failed") : error;
    }
    return {};
}

} // namespace

// ---- KeptMap ----

void KeptMap::set(const QString &key, Json value) {
    // The old entry goes first, so the key ends up last: with a, b in the map, setting a gives b,
    // a. List iterators stay valid while other entries come and go, which is what lets _at hold
    // them.
    auto it = _at.find(key);
    if (it != _at.end()) {
        _entries.erase(it->second);
        _at.erase(it);
    }
    _entries.emplace_back(key, std::move(value));
    _at.emplace(key, std::prev(_entries.end()));
}

bool KeptMap::remove(const QString &key) {
    auto it = _at.find(key);
    if (it == _at.end())
        return false;
    _entries.erase(it->second);
    _at.erase(it);
    return true;
}

// The pointer is into the entry itself and dies when that key is set again or removed.
const Json *KeptMap::find(const QString &key) const {
    auto it = _at.find(key);
    return it == _at.end() ? nullptr : &it->second->second;
}

QString ownerOnly(const QString &file) {
    if (!QFileInfo::exists(file)) {
        makeFolder(QFileInfo(file).absolutePath(), nullptr);
        // Append mode keeps the open from emptying a file that appeared after the check.
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            f.close();
        }
    }
    return file;
}

// ---- KeptLog ----

struct KeptLog::State {
    // Append adds text to the end, Whole replaces the file with text, and Compact carries no text
    // because its worker reads the file itself.
    enum class Kind { Append, Whole, Compact };
    struct Job {
        Kind kind;
        QByteArray text;
        qint64 lines = 0;
        Promise promise;
    };

    QString file;
    // Sealed lines without their breaks, not yet part of any job.
    std::vector<QByteArray> pending;
    // Lines in the file plus those in queued appends; compared with live to decide on a
    // compaction.
    qint64 lines = 0;
    // Number of keys, as load found it or as the owner last gave it to a flush.
    int live = 0;
    // The file should be replaced by the owner's full state at the next flush that brings a source
    // for it.
    bool wholeWanted = false;
    // Set by load, and nothing here clears it again; both flushes then return false without
    // writing.
    bool blocked = false;
    bool needBreak = false; // the file ends without a line break
    std::deque<Job> jobs;
    bool pumping = false;
    // Set from the moment a compaction is queued until it ends, not just while its worker runs.
    Promise compacting;
    // Shared by all flushes that bring lines during a compaction; handed to the append that
    // follows it.
    Promise afterCompaction;
    // Future of the newest job, returned by a flush that has nothing to add.
    QFuture<bool> last = readyFuture(true);
    // Shared, because the workers hold their own reference and never touch State.
    std::shared_ptr<QMutex> fileLock = std::make_shared<QMutex>();

    // Futures of jobs that never ran finish with false instead of leaving their holders waiting.
    ~State() {
        for (Job &j : jobs)
            fulfil(j.promise, false);
        fulfil(afterCompaction, false);
    }

    void reportWrite(const QString &error) {
        stelvane::devLog(u"relay", file + QStringLiteral(" could not be written (") + firstLine(error) +
                                       QStringLiteral(")"));
    }

    // Appends on the calling thread, under the file lock.
    bool append(const QByteArray &text, qint64 count) {
        QString error;
        bool ok = makeFolder(QFileInfo(file).absolutePath(), &error);
        if (ok) {
            QMutexLocker hold(fileLock.get());
            // If the file ends in a torn {"s":"a", the leading break leaves that piece on a line
            // of its own, and the new line stays readable.
            const QByteArray bytes = needBreak ? QByteArray("\n") + text : text;
            ok = appendSynced(file, bytes, &error);
        }
        if (ok) {
            needBreak = false;
            return true;
        }
        if (error.isEmpty())
            error = QStringLiteral("append failed");
        reportWrite(error);
        // Not on disk: queue the lines again ahead of newer ones, make sure a
        // torn piece cannot glue onto the next line, and rewrite whole when
        // the owner next gives its state.
        std::vector<QByteArray> again;
        eachLine(text, [&](const char *p, qsizetype n) {
            if (n > 0)
                again.emplace_back(p, n);
        });
        // Lines that did reach the disk will be written a second time. That is harmless: replaying
        // the same run twice, in order, ends in the same map.
        pending.insert(pending.begin(), again.begin(), again.end());
        // The caller has already added count, and queuing the lines again will add it once more.
        lines -= count;
        needBreak = true;
        wholeWanted = true;
        return false;
    }

    // Counterpart of runWhole on the calling thread. The pending lines were dropped when the text
    // was made, so after a failure wholeWanted is what gets their content written later.
    bool writeWholeNow(const QByteArray &text, qint64 count) {
        const QString error = writeWholeFile(file, text, fileLock);
        if (!error.isEmpty()) {
            reportWrite(error);
            wholeWanted = true;
            return false;
        }
        lines = count;
        needBreak = false;
        return true;
    }
};

namespace {

using State = KeptLog::State;

// Declared early because enqueue starts it and it calls queuePending, which enqueues in turn.
QCoro::Task<> pump(std::shared_ptr<State> s);

QFuture<bool> enqueue(const std::shared_ptr<State> &s, State::Kind kind, QByteArray text, qint64 lines,
                      Promise promise = {}) {
    if (!promise)
        promise = makePromise();
    // Taken before the pump starts: the pump runs at once up to its first wait, so an append on an
    // idle queue is finished before this function returns.
    QFuture<bool> f = promise->future();
    s->jobs.push_back(State::Job{kind, std::move(text), lines, promise});
    s->last = f;
    // Must be set before the pump starts, as the pump clears it when the job is done.
    if (kind == State::Kind::Compact)
        s->compacting = promise;
    // A running pump finds the new job in its loop; a second one would let two jobs overlap.
    if (!s->pumping)
        pump(s);
    return f;
}

// Appends what is pending; the promise, when given, is the one to keep.
QFuture<bool> queuePending(const std::shared_ptr<State> &s, Promise promise = {}) {
    QByteArray text;
    for (const QByteArray &line : s->pending) {
        text += line;
        text += '\n';
    }
    const qint64 n = qint64(s->pending.size());
    // Counting and clearing come before enqueue, because a failing append runs inside that call,
    // takes the count back and refills pending.
    s->lines += n;
    s->pending.clear();
    QFuture<bool> f = enqueue(s, State::Kind::Append, std::move(text), n, std::move(promise));
    if (s->lines > s->live + KeptLog::kSlack && !s->compacting)
        return enqueue(s, State::Kind::Compact, {}, 0);
    return f;
}

// The worker gets copies of the path, text and lock; State is touched only outside it. Parameters
// are by value because the coroutine outlives its caller's scope.
QCoro::Task<bool> runWhole(std::shared_ptr<State> s, QByteArray text, qint64 lines) {
    const QString file = s->file;
    const auto lock = s->fileLock;
    // Tasks are made in their own statement: g++ 12 destroys temporaries of
    // a co_await expression twice.
    auto task = stelvane::runAside([file, text, lock]() -> QString {
        // An exception on the worker becomes an error text and takes the same path as a failed
        // write.
        try {
            return writeWholeFile(file, text, lock);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    });
    const QString error = co_await std::move(task);
    if (!error.isEmpty()) {
        s->reportWrite(error);
        s->wholeWanted = true;
        co_return false;
    }
    s->lines = lines;
    s->needBreak = false;
    co_return true;
}

QCoro::Task<bool> runCompact(std::shared_ptr<State> s) {
    const QString file = s->file;
    const auto lock = s->fileLock;
    auto task = stelvane::runAside([file, lock]() -> CompactResult {
        try {
            return compactFile(file, lock);
        } catch (const std::exception &e) {
            CompactResult failed;
            failed.error = QString::fromUtf8(e.what());
            return failed;
        }
    });
    const CompactResult r = co_await std::move(task);
    // wholeWanted stays as it was: the uncompacted log still holds all the data, and a later flush
    // over the limit asks again.
    if (!r.ok) {
        stelvane::devLog(u"relay", file + QStringLiteral(" could not be compacted (") + firstLine(r.error) +
                                       QStringLiteral(")"));
        co_return false;
    }
    s->lines = r.lines;
    s->needBreak = false;
    co_return true;
}

QCoro::Task<> pump(std::shared_ptr<State> s) {
    s->pumping = true;
    while (!s->jobs.empty()) {
        State::Job job = std::move(s->jobs.front());
        // Taken off the queue before it runs, so flushNow, which drains the same queue, sees only
        // jobs that haven't started.
        s->jobs.pop_front();
        bool ok = false;
        if (job.kind == State::Kind::Append) {
            ok = s->append(job.text, job.lines);
        } else if (job.kind == State::Kind::Whole) {
            auto task = runWhole(s, job.text, job.lines);
            ok = co_await std::move(task);
        } else {
            auto task = runCompact(s);
            ok = co_await std::move(task);
            // Cleared before the promise is fulfilled, so a caller that flushes in response no
            // longer finds a compaction under way.
            s->compacting.reset();
            fulfil(job.promise, ok);
            // Emptied so that the common fulfil at the end of the loop does nothing for this job;
            // a promise is finished once.
            job.promise.reset();
            // Lines queued meanwhile are written now; their callers hold
            // the promise of this append.
            Promise after = std::move(s->afterCompaction);
            s->afterCompaction.reset();
            // pending may be empty here even though someone waits, when flushNow wrote the lines
            // during the compaction.
            if (!s->pending.empty() && !s->blocked)
                queuePending(s, after);
            else
                fulfil(after, true);
        }
        fulfil(job.promise, ok);
    }
    s->pumping = false;
}

} // namespace

KeptLog::KeptLog(QString file) : _s(std::make_shared<State>()) { _s->file = std::move(file); }

KeptLog::~KeptLog() = default;

const QString &KeptLog::file() const { return _s->file; }
qint64 KeptLog::lines() const { return _s->lines; }
int KeptLog::live() const { return _s->live; }
bool KeptLog::wholeWanted() const { return _s->wholeWanted; }
bool KeptLog::compacting() const { return bool(_s->compacting); }
bool KeptLog::blocked() const { return _s->blocked; }
// Lines already handed to a job no longer count, so false doesn't mean they are on disk; the
// future from flush tells that.
bool KeptLog::dirty() const { return !_s->pending.empty() || _s->wholeWanted; }

// The seal added here is what replay checks before it parses the line.
QByteArray KeptLog::setLine(const QString &key, const Json &value) {
    Json line = Json::object();
    line["s"] = utf8(key);
    line["x"] = value;
    return stelvane::durable::sealed(dumpCompact(line));
}

QByteArray KeptLog::dropLine(const QString &key) {
    Json line = Json::object();
    line["d"] = utf8(key);
    return stelvane::durable::sealed(dumpCompact(line));
}

// Lines apply in order: set a, set b, drop a leaves just b. map isn't cleared first, so the text
// is applied on top of what it holds.
int KeptLog::replay(const QByteArray &text, KeptMap &map) {
    int damaged = 0;
    eachLine(text, [&](const char *p, qsizetype n) {
        if (n == 0)
            return;
        // A line with a check must match it; lines written before checks
        // were kept read as they are.
        if (stelvane::durable::sealOf(QByteArrayView(p, n)) == stelvane::durable::Seal::Damaged) {
            ++damaged;
            return;
        }
        // Parsing without exceptions gives a discarded value for bad JSON, so one bad line doesn't
        // stop the rest.
        Json line = Json::parse(p, p + n, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            ++damaged;
            return;
        }
        auto s = line.find("s");
        // "s" is looked at before "d", so a line with both sets the key. A missing "x" stores null
        // rather than counting as damage.
        if (s != line.end() && s->is_string()) {
            auto x = line.find("x");
            map.set(stelvane::toQString(s->get_ref<const std::string &>()), x == line.end() ? Json() : *x);
            return;
        }
        auto d = line.find("d");
        // Dropping a key that isn't there is no damage.
        if (d != line.end() && d->is_string())
            map.remove(stelvane::toQString(d->get_ref<const std::string &>()));
        else
            ++damaged;
    });
    return damaged;
}

KeptMap KeptLog::load(const WholeReader &whole) {
    State &s = *_s;
    KeptMap map;
    s.lines = 0;
    if (!QFileInfo::exists(s.file))
        return map;
    const std::optional<QByteArray> read = stelvane::durable::readAll(s.file);
    if (!read) {
        // Nothing of it can be used now; move it out of the way before the
        // next rewrite, or write nothing at all.
        const QString aside = stelvane::durable::setAside(s.file, QStringLiteral("it cannot be read"),
                                                          QStringLiteral("nothing of it"));
        if (aside.isEmpty()) {
            s.blocked = true;
            stelvane::devLog(u"relay", s.file + QStringLiteral(" could not be read nor set aside: nothing is "
                                                               "written to it until it is put right"));
        }
        s.wholeWanted = true;
        s.live = 0;
        return map;
    }
    const QByteArray &bytes = *read;
    // The owner may supply a reader for a file that is one JSON document instead of a log.
    if (whole) {
        qsizetype i = 0;
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r'))
            ++i;
        // A log of two or more lines has a line starting with "{" after a break, so it is ruled
        // out here; a log of one line is told apart below by its "s" or "d".
        if (i < bytes.size() && bytes[i] == '{' && !bytes.contains("\n{")) {
            Json doc = Json::parse(bytes.constData() + i, bytes.constData() + bytes.size(), nullptr, false);
            if (!doc.is_discarded() && doc.is_object() && !doc.contains("s") && !doc.contains("d")) {
                try {
                    for (auto &[key, value] : whole(doc))
                        map.set(key, std::move(value));
                    // The file is still a single document, so it has to be replaced before it can
                    // serve as a log.
                    s.wholeWanted = true;
                    s.live = int(map.size());
                    return map;
                } catch (const std::exception &) {
                    // The reader may have thrown halfway; its partial result is dropped and the
                    // file is replayed as a log.
                    map = KeptMap();
                }
            }
        }
    }
    const int damaged = replay(bytes, map);
    // Counts the breaks in the file, so overwritten keys, drops and damaged lines are included:
    // they are what a compaction removes.
    s.lines = bytes.count('\n');
    if (damaged > 0) {
        // The whole lines are kept; a copy of the file as it was goes aside
        // before the rewrite drops the damaged ones.
        const QString copy = stelvane::durable::setAside(
            s.file, QStringLiteral("%1 damaged line(s)").arg(damaged), QStringLiteral("%1 key(s)").arg(map.size()),
            stelvane::durable::Aside::Copy);
        if (copy.isEmpty()) {
            s.blocked = true;
            stelvane::devLog(u"relay", s.file + QStringLiteral(" is damaged and no copy could be kept: nothing is "
                                                               "written to it until it is put right"));
        }
        s.wholeWanted = true;
    }
    if (!bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r') {
        // A torn last line: keep it when it is whole JSON (only its break is
        // missing), else cut it off so that the next append starts clean.
        const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        const QByteArray tail = bytes.mid(lastBreak + 1);
        Json parsed = Json::parse(tail.constData(), tail.constData() + tail.size(), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            s.needBreak = true;
            // The count above went by breaks and missed this line.
            s.lines += 1;
        } else if (!s.blocked) {
            QString error;
            if (!truncateTo(s.file, lastBreak + 1, &error))
                s.needBreak = true;
        }
    }
    s.live = int(map.size());
    return map;
}

// The value is turned into text at once, so later changes to it don't reach the log. Nothing is
// written until a flush.
void KeptLog::set(const QString &key, const Json &value) { _s->pending.push_back(setLine(key, value)); }

void KeptLog::remove(const QString &key) { _s->pending.push_back(dropLine(key)); }

QFuture<bool> KeptLog::flush(int live, const AllSource &all) {
    const std::shared_ptr<State> &s = _s;
    s->live = live;
    if (s->blocked)
        return readyFuture(false);
    // Lines stay in pending during a compaction and go out in one append after it. With nothing
    // pending, the caller gets the compaction's own future.
    if (s->compacting) {
        if (s->pending.empty())
            return s->compacting->future();
        if (!s->afterCompaction)
            s->afterCompaction = makePromise();
        return s->afterCompaction->future();
    }
    // The result of all() replaces the pending lines, so it must already reflect each set and
    // remove made so far. Without a source the lines are appended as usual and wholeWanted stays
    // set.
    if (s->wholeWanted && all) {
        // Cleared before the write; a failed write sets it again.
        s->wholeWanted = false;
        s->pending.clear();
        qint64 n = 0;
        QByteArray text = wholeText(all(), &n);
        return enqueue(s, State::Kind::Whole, std::move(text), n);
    }
    // That job may be long finished, or still queued; before the first job this is a ready true.
    if (s->pending.empty())
        return s->last;
    return queuePending(s);
}

bool KeptLog::flushNow(const AllSource &all, int live) {
    State &s = *_s;
    s.live = live;
    if (s.blocked)
        return false;
    bool ok = true;
    // Work that earlier flushes queued and that has not started runs first,
    // in order; a worker that has started holds the file lock.
    while (!s.jobs.empty()) {
        State::Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        // A queued compaction is dropped, not run, and its promise gets true: it would save space,
        // not data. lines stays over the limit, so a later append asks for it again.
        bool done = true;
        if (job.kind == State::Kind::Append)
            done = s.append(job.text, job.lines);
        else if (job.kind == State::Kind::Whole)
            done = s.writeWholeNow(job.text, job.lines);
        else
            s.compacting.reset();
        ok = ok && done;
        fulfil(job.promise, done);
    }
    if (s.wholeWanted && all) {
        s.wholeWanted = false;
        s.pending.clear();
        qint64 n = 0;
        const QByteArray text = wholeText(all(), &n);
        // The write stands left of the && so that it runs even when an earlier job failed; the
        // same goes for the append below.
        ok = s.writeWholeNow(text, n) && ok;
        if (ok)
            s.lines = live;
    } else if (!s.pending.empty()) {
        QByteArray text;
        for (const QByteArray &line : s.pending) {
            text += line;
            text += '\n';
        }
        const qint64 n = qint64(s.pending.size());
        s.pending.clear();
        s.lines += n;
        ok = s.append(text, n) && ok;
    }
    // While a worker is still compacting, the pump owns this promise and settles it afterwards.
    if (!s.compacting) {
        fulfil(s.afterCompaction, ok);
        s.afterCompaction.reset();
    }
    return ok;
}

// ---- KeptWhole ----

struct KeptWhole::State {
    QString file;
    // Number of the newest request. A request whose own number differs has been overtaken and must
    // not replace the file.
    qint64 turn = 0;
    std::optional<QFuture<bool>> last;

    void report(const QString &error) {
        stelvane::devLog(u"relay", file + QStringLiteral(" could not be written: ") + firstLine(error));
    }
};

namespace {

QCoro::Task<> runSoon(std::shared_ptr<KeptWhole::State> s, qint64 mine, std::optional<QFuture<bool>> previous,
                      KeptWhole::Producer produce, Promise promise) {
    // Waiting for the previous request keeps two of them from using the same temporary at once.
    if (previous && !previous->isFinished())
        co_await *previous;
    // Three quick requests: the first starts producing at once, the other two wait. The first
    // finds turn at 3 after encoding and gives up, the second does so here, and the third writes.
    // An overtaken request reports true, which means taken over, not yet on disk.
    if (s->turn != mine) {
        fulfil(promise, true);
        co_return;
    }
    bool ok = false;
    try {
        // Called as late as possible, so the document shows the state at this moment, not at the
        // time of the request. It runs outside the worker; encoding and writing run on it.
        Json doc = produce();
        auto encode =
            stelvane::runAside([doc = std::move(doc)] { return stelvane::durable::sealed(dumpCompact(doc)); });
        const QByteArray text = co_await std::move(encode);
        if (s->turn != mine) {
            fulfil(promise, true);
            co_return;
        }
        const QString file = s->file;
        // A different name from the one writeOwnerOnly uses, so now() can write while this worker
        // is busy with its temporary.
        const QString tmp = file + QStringLiteral(".async.tmp");
        auto write = stelvane::runAside([file, tmp, text] {
            QString why;
            if (!makeFolder(QFileInfo(file).absolutePath(), &why))
                return why.isEmpty() ? QStringLiteral("could not make the folder") : why;
            if (!writeSyncedTemp(tmp, file, text, &why))
                return why.isEmpty() ? QStringLiteral("write failed") : why;
            return QString();
        });
        const QString error = co_await std::move(write);
        if (!error.isEmpty()) {
            s->report(error);
        } else if (s->turn != mine) {
            ok = true; // a newer write owns the file; the temporary is reused
        } else {
            QString why;
            // Nothing suspends between the turn check and this rename, so a now() on this thread
            // can't come between them and be replaced by older content.
            ok = renameSynced(tmp, file, &why);
            if (!ok)
                s->report(why.isEmpty() ? QStringLiteral("rename failed") : why);
        }
    } catch (const std::exception &e) {
        s->report(QString::fromUtf8(e.what()));
    }
    // Failures end here too: the next request may be waiting for this future.
    fulfil(promise, ok);
}

} // namespace

KeptWhole::KeptWhole(QString file) : _s(std::make_shared<State>()) { _s->file = std::move(file); }

KeptWhole::~KeptWhole() {
    ++_s->turn; // requests still in flight give up before producing
}

const QString &KeptWhole::file() const { return _s->file; }

QFuture<bool> KeptWhole::soon(Producer produce) {
    const qint64 mine = ++_s->turn;
    std::optional<QFuture<bool>> previous = _s->last;
    Promise promise = makePromise();
    QFuture<bool> f = promise->future();
    // Each request waits for the one before it, so this must be the newest future.
    _s->last = f;
    runSoon(_s, mine, std::move(previous), std::move(produce), promise);
    return f;
}

bool KeptWhole::now(const Json &document) {
    // Raised first, so that a request still in flight finds itself overtaken and leaves this
    // document in place.
    ++_s->turn;
    try {
        writeOwnerOnly(_s->file, stelvane::durable::sealed(dumpCompact(document)));
        return true;
    } catch (const StoreError &e) {
        _s->report(e.sentence());
        return false;
    }
}

void KeptWhole::writeOwnerOnly(const QString &file, const QByteArray &text) {
    QString error;
    if (!makeFolder(QFileInfo(file).absolutePath(), &error))
        throw StoreError(error);
    // The temporary lies in the same folder as the file, so the rename stays within one file
    // system.
    const QString tmp = file + QStringLiteral(".tmp");
    if (!writeSyncedTemp(tmp, file, text, &error))
        throw StoreError(error.isEmpty() ? QStringLiteral("write failed") : error);
    if (!renameSynced(tmp, file, &error)) {
        QFile::remove(tmp);
        throw StoreError(error.isEmpty() ? QStringLiteral("rename failed") : error);
    }
}

} // namespace quorvel::relay
