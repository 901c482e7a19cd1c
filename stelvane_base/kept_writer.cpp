/*
 * Gathers bursts of save requests into few writes and reads such files back. save() sets a timer,
 * go() takes the data of that moment and queues it, and pumpWrites() stores the queue in order
 * through put(). read() checks the seal before parsing and sets aside a file it cannot use.
 */
#include "stelvane_base/kept_writer.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/worker.h"

#include <QFileInfo>

#include <deque>

namespace stelvane {

// The writes queued for one file, run one after another. Shared with the
// running pump so that it outlives its writer.
struct KeptWriter::Chain {
    struct Write {
        QString path;
        Json data;
        std::optional<QByteArray> text; // written as it stands, when given
        bool put() const { return text ? KeptWriter::put(path, *text) : KeptWriter::put(path, data); }
    };
    std::deque<Write> queued;
    bool running = false;
};

namespace {

// The chain is taken by value so that the coroutine's frame owns it across co_await, even after
// the writer is gone.
QCoro::Task<void> pumpWrites(std::shared_ptr<KeptWriter::Chain> chain) {
    chain->running = true;
    while (!chain->queued.empty()) {
        auto write = std::make_shared<const KeptWriter::Chain::Write>(std::move(chain->queued.front()));
        chain->queued.pop_front();
        bool done = false;
        try {
            auto writing = runAside([write] { return write->put(); });
            done = co_await std::move(writing);
        } catch (const std::exception &e) {
            devLog(u"kept", QStringLiteral("writing aside failed: %1").arg(errorText(e)));
        }
        // Reached after an exception as well as a plain failure: the write is tried once more
        // right here, and after a second failure it is logged and dropped while the queue goes on.
        if (!done && !write->put())
            devLog(u"kept", QStringLiteral("could not write %1").arg(write->path));
    }
    // Nothing suspends between the empty check and this line, so a write queued on this thread is
    // either seen by the loop or starts a new pump.
    chain->running = false;
}

} // namespace

KeptWriter::KeptWriter(FileSource file, DataSource data, qint64 quietMs, qint64 longestMs)
    : _file(std::move(file)), _data(std::move(data)), _quietMs(quietMs), _longestMs(longestMs),
      _chain(std::make_shared<Chain>()) {}

KeptWriter::KeptWriter(FileSource file, TextSource text, qint64 quietMs, qint64 longestMs)
    : _file(std::move(file)), _text(std::move(text)), _quietMs(quietMs), _longestMs(longestMs),
      _chain(std::make_shared<Chain>()) {}

// Drops a save still waiting for its timer; writes already queued go on.
KeptWriter::~KeptWriter() { cancel(); }

void KeptWriter::save() {
    const qint64 now = Clock::instance().monotonicMs();
    if (!_firstUnsaved)
        _firstUnsaved = now;
    if (_timer)
        _timer->stop();
    else {
        _timer = Clock::instance().createTimer(&_context);
        _timer->setSingleShot(true);
        QObject::connect(_timer, &Timer::timeout, &_context, [this] { go(); });
    }
    // Each save() restarts the quiet time, but the delay is cut at the longest wait since the
    // first unsaved one. With 500 and 2000 ms, a save 1800 ms after the first waits 200, not 500.
    const qint64 rest = _longestMs - (now - *_firstUnsaved);
    const qint64 delay = rest < _quietMs ? std::max<qint64>(rest, 0) : _quietMs;
    _timer->start(delay);
}

void KeptWriter::cancel() {
    if (_timer)
        _timer->stop();
    _firstUnsaved.reset();
}

bool KeptWriter::writing() const { return _chain->running || !_chain->queued.empty(); }

void KeptWriter::go() {
    if (_timer)
        _timer->stop();
    _firstUnsaved.reset();
    Chain::Write write{_file(), Json(), std::nullopt};
    try {
        if (_text)
            write.text = _text();
        else
            write.data = _data();
    } catch (const std::exception &e) {
        // No retry is scheduled here; the next save() starts a fresh wait.
        devLog(u"kept", QStringLiteral("nothing to write this turn: %1").arg(errorText(e)));
        return;
    }
    _chain->queued.push_back(std::move(write));
    // A running pump takes the new write itself; a second pump would let two writes overlap.
    if (!_chain->running) {
        auto pump = pumpWrites(_chain);
        Q_UNUSED(pump);
    }
}

bool KeptWriter::put(const QString &path, const Json &data) { return put(path, dumpJson(data)); }

bool KeptWriter::put(const QString &path, const QByteArray &text) {
    if (!durable::ensureDir(QFileInfo(path).absolutePath()))
        return false;
    // An array, or an object followed by a newline, is stored without a seal.
    const bool object = text.startsWith('{') && text.endsWith('}');
    return durable::writeAtomic(path, object ? durable::sealed(text) : text);
}

std::optional<Json> KeptWriter::read(const QString &path, const Parse &parse) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::optional<QByteArray> bytes = durable::readAll(path);
    if (!bytes) {
        durable::setAside(path, QStringLiteral("it cannot be read"));
        return std::nullopt;
    }
    const durable::Seal seal = durable::sealOf(*bytes);
    if (seal == durable::Seal::Damaged) {
        durable::setAside(path, QStringLiteral("its check fails"), QStringLiteral("nothing of it"));
        return std::nullopt;
    }
    std::optional<Json> value;
    try {
        value = parse ? parse(*bytes) : parseJson(*bytes);
    } catch (const std::exception &) {
        logCaught(u"kept", QStringLiteral("reading ") + path);
        value.reset();
    }
    if (!value || !value->is_object()) {
        durable::setAside(path, QStringLiteral("it is not one JSON object"), QStringLiteral("nothing of it"));
        return std::nullopt;
    }
    // A ck member is taken out only under a whole seal; otherwise it stays in the value.
    if (seal == durable::Seal::Whole)
        value->erase("ck");
    return value;
}

} // namespace stelvane
