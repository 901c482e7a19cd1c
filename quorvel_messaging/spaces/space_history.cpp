#include "quorvel_messaging/spaces/space_history.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace quorvel {

// One file's next text: given, or made once from its producer, on whichever
// thread asks first; a second asker waits for that one making.
class SpaceHistory::Text {
public:
    explicit Text(QString text) : _text(std::move(text)) {}
    explicit Text(std::function<QString()> make) : _make(std::move(make)) {}

    // None when the producer failed.
    std::optional<QString> get(const QString &name) {
        QMutexLocker lock(&_lock);
        if (_make) {
            std::function<QString()> make = std::exchange(_make, {});
            try {
                _text = make();
            } catch (const std::exception &) {
                stelvane::logCaught(u"spaces", QStringLiteral("history of %1 not made").arg(name));
            }
        }
        return _text;
    }

private:
    QMutex _lock;
    std::function<QString()> _make;
    std::optional<QString> _text;
};

SpaceHistory::SpaceHistory(QObject *parent) : QObject(parent) { _jobs.setMaxThreadCount(1); }

SpaceHistory::~SpaceHistory() {
    // What waits for the timer goes to disk too: an owner torn down without
    // the application quitting would otherwise lose the last changes.
    if (!_pending.isEmpty())
        _startBatch();
    _jobs.waitForDone();
}

void SpaceHistory::ready() {
    if (_started)
        return;
    _started = true;
    const auto dir = _places.keptDir(QStringLiteral("spaces"));
    if (!dir || !stelvane::durable::ensureDir(*dir)) {
        stelvane::devLog(u"spaces", QStringLiteral("no folder for space history; history is off"));
        return;
    }
    _folder = *dir;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                _startBatch();
        });
    }
    // Closing the window must not lose the last 600 ms of changes.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SpaceHistory::flushNow);
}

void SpaceHistory::useFolder(const QString &folder) {
    _started = true;
    if (stelvane::durable::ensureDir(folder))
        _folder = folder;
}

std::optional<QString> SpaceHistory::fileOf(const QString &name) const {
    // Anchored whole: a plain "$" would also let a final line feed through.
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{1,128}")));
    if (!_folder || !valid.match(name).hasMatch())
        return std::nullopt;
    return *_folder + QLatin1Char('/') + name + QStringLiteral(".json");
}

void SpaceHistory::write(const QString &name, const QString &text) {
    if (!fileOf(name))
        return;
    _pending.insert(name, std::make_shared<Text>(text));
    _schedule();
}

void SpaceHistory::writeLater(const QString &name, std::function<QString()> producer) {
    if (!fileOf(name))
        return;
    _pending.insert(name, std::make_shared<Text>(std::move(producer)));
    _schedule();
}

void SpaceHistory::_schedule() {
    if (!_timer) {
        _timer = stelvane::Clock::instance().createTimer(this);
        _timer->setSingleShot(true);
        connect(_timer, &stelvane::Timer::timeout, this, [this] { _startBatch(); });
    }
    if (!_timer->isActive())
        _timer->start(flushAfterMs);
}

QFuture<void> SpaceHistory::_startBatch() {
    if (_timer)
        _timer->stop();
    QHash<QString, std::shared_ptr<Text>> batch = std::exchange(_pending, {});
    std::vector<std::tuple<QString, QString, std::shared_ptr<Text>>> files;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        _writing.insert(it.key(), it.value());
        if (const auto path = fileOf(it.key()))
            files.emplace_back(it.key(), *path, it.value());
    }
    // Encoding and writing both happen here, off the UI thread; a change
    // meanwhile goes into a new text for the next batch.
    QFuture<void> job = QtConcurrent::run(&_jobs, [files = std::move(files)] {
        for (const auto &[name, path, text] : files) {
            const auto made = text->get(name);
            if (!made)
                continue;
            QString why;
            if (!stelvane::durable::writeAtomic(path, made->toUtf8(), stelvane::durable::Access::Normal, &why,
                                                QStringLiteral(".new")))
                stelvane::devLog(u"spaces", QStringLiteral("history not written, the old file stays: %1").arg(why));
        }
    });
    auto *watch = new QFutureWatcher<void>(this);
    connect(watch, &QFutureWatcherBase::finished, this, [this, watch, batch = std::move(batch)] {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            auto w = _writing.constFind(it.key());
            if (w != _writing.cend() && *w == it.value())
                _writing.remove(it.key());
        }
        watch->deleteLater();
        Q_EMIT flushed();
    });
    watch->setFuture(job);
    return job;
}

QCoro::Task<void> SpaceHistory::flush() {
    QFuture<void> job = _startBatch();
    co_await job;
}

void SpaceHistory::flushNow() {
    QFuture<void> job = _startBatch();
    job.waitForFinished();
}

std::optional<QString> SpaceHistory::read(const QString &name) {
    const auto path = fileOf(name);
    if (!path)
        return std::nullopt;
    // The queued text first, then the one being written; a text whose
    // producer failed gives way to the older one.
    if (auto it = _pending.constFind(name); it != _pending.cend())
        if (auto text = (*it)->get(name))
            return text;
    if (auto it = _writing.constFind(name); it != _writing.cend())
        if (auto text = (*it)->get(name))
            return text;
    if (!QFileInfo::exists(*path))
        return std::nullopt;
    const auto bytes = stelvane::durable::readAll(*path);
    if (!bytes) {
        // Kept aside, so that the next keep cannot overwrite what it held.
        stelvane::durable::setAside(*path, QStringLiteral("it cannot be read"), QStringLiteral("nothing of it"));
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

void SpaceHistory::setAside(const QString &name, const QString &why, const QString &kept) {
    const auto path = fileOf(name);
    if (!path || _pending.contains(name) || _writing.contains(name))
        return;
    stelvane::durable::setAside(*path, why, kept);
}

} // namespace quorvel
