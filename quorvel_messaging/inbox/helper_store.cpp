/*
 * Finds the helper program for a service and downloads the pinned one when no local candidate
 * exists. locate() tries the given paths, then ensure(), which lets callers for the same service
 * share one run(). run() accepts a stored file whose hash matches, or has download() fetch, check
 * and rename a new one before older versions are pruned. _checked remembers paths already
 * verified, while _errors and _progress hold what the getters report.
 */
#include "quorvel_messaging/inbox/helper_store.h"

#include "quorvel_messaging/files/fetch_file.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/worker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>

#include <utility>

namespace quorvel {

namespace {

const QString kWrongFile = QStringLiteral("What came was not the file this version of Stelvane asks for");
const QString kNoDownload = QStringLiteral("Couldn't download it. Check the connection and try again.");

// What came is not the pinned file.
class WrongFile : public stelvane::UserError {
public:
    WrongFile() : UserError(kWrongFile) {}
};

// A missing file gives -1, which can't equal a pinned size, because pin() lets through sizes above
// zero alone. An empty file gives 0 and fails the same way.
qint64 fileSize(const QString &path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

} // namespace

// The result of one run, shared by everyone who asked for that service. Waiters hold the
// shared_ptr themselves, so it outlives its removal from _flights.
struct HelperStore::Flight {
    stelvane::Pending<std::optional<QString>> pending;
};

HelperStore::HelperStore(Deps deps, QObject *parent) : stelvane::Notifier(parent), _deps(std::move(deps)) {
    if (_deps.pins.isEmpty())
        _deps.pins = builtPins();
    if (_deps.platform.isEmpty())
        _deps.platform = here();
}

HelperStore::~HelperStore() = default;

QHash<QString, HelperPin> HelperStore::builtPins() {
    // Keys join platform and service: "windows-x64/slack" gets "slack-sidecar.exe", "mac-x64/gm"
    // gets "gmsidecar". Blank digests and zero sizes make pin() return none.
    QHash<QString, HelperPin> pins;
    // Each desktop platform's row names the file as that platform runs it.
    for (const auto &[platform, suffix] : {std::pair{"windows-x64", ".exe"}, std::pair{"linux-x64", ""},
                                           std::pair{"mac-arm64", ""}, std::pair{"mac-x64", ""}}) {
        const QString prefix = QString::fromLatin1(platform) + QLatin1Char('/');
        const QString ending = QString::fromLatin1(suffix);
        for (const char *service : {"discord", "instagram", "messenger", "slack", "twitter"})
            pins.insert(prefix + QString::fromLatin1(service),
                        HelperPin{QString::fromLatin1(service) + QStringLiteral("-sidecar") + ending, {}, {}, 0});
        pins.insert(prefix + QStringLiteral("gm"), HelperPin{QStringLiteral("gmsidecar") + ending, {}, {}, 0});
    }
    return pins;
}

QString HelperStore::here() {
#ifdef Q_OS_WIN
    // Either source naming arm64 is enough. builtPins() has no windows-arm64 row, so with the
    // built table such a machine is offered nothing.
    return QSysInfo::kernelVersion().contains(QLatin1String("arm64")) ||
                   QSysInfo::currentCpuArchitecture().contains(QLatin1String("arm64"))
               ? QStringLiteral("windows-arm64")
               : QStringLiteral("windows-x64");
#elif defined(Q_OS_MACOS)
    return QSysInfo::currentCpuArchitecture() == QLatin1String("arm64") ? QStringLiteral("mac-arm64")
                                                                         : QStringLiteral("mac-x64");
#else
    return QSysInfo::currentCpuArchitecture() == QLatin1String("arm64") ? QStringLiteral("linux-arm64")
                                                                         : QStringLiteral("linux-x64");
#endif
}

std::optional<QString> HelperStore::helperPlace(const QString &name) {
#ifdef Q_OS_WIN
    const QString file = name + QStringLiteral(".exe");
#else
    const QString file = name;
#endif
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(file);
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

std::optional<HelperPin> HelperStore::pin(const QString &service) const {
    const auto it = _deps.pins.constFind(_deps.platform + QLatin1Char('/') + service);
    // Checking a file takes both digest and size, so a row lacking either counts as no row.
    // offers(), kept() and run() all rely on this test.
    if (it == _deps.pins.cend() || it->sha256.isEmpty() || it->size <= 0)
        return std::nullopt;
    return *it;
}

QString HelperStore::pinnedPath(const QString &service, const HelperPin &pin) const {
    return QDir(_deps.root).filePath(service + QLatin1Char('/') + pin.sha256 + QLatin1Char('/') + pin.file);
}

std::optional<QString> HelperStore::kept(const QString &service) const {
    const auto p = pin(service);
    if (!p)
        return std::nullopt;
    const QString path = pinnedPath(service, *p);
    // Compares the size alone, which is cheap but says nothing about the content. run() makes sure
    // of the hash before it hands the path out.
    if (fileSize(path) != p->size)
        return std::nullopt;
    return path;
}

std::optional<QString> HelperStore::error(const QString &service) const {
    const auto it = _errors.constFind(service);
    return it == _errors.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<double> HelperStore::progress(const QString &service) const {
    const auto it = _progress.constFind(service);
    return it == _progress.cend() ? std::nullopt : std::optional<double>(*it);
}

QString HelperStore::sha256Of(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw stelvane::UserError(QStringLiteral("%1 can't be read: %2").arg(path, f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end. toHex() writes lower-case digits, the form the pins use,
    // because digests are compared as plain strings.
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<std::optional<QString>> HelperStore::locate(QString service, QStringList candidates) {
    // The first existing file wins, in the caller's order, and is returned without a size or hash
    // check. Folders and empty entries are passed over.
    for (const QString &c : candidates)
        if (!c.isEmpty() && QFileInfo(c).isFile())
            co_return c;
    if (!offers(service))
        co_return std::nullopt;
    auto ensuring = ensure(service);
    auto path = co_await std::move(ensuring);
    co_return path;
}

QCoro::Task<std::optional<QString>> HelperStore::ensure(QString service) {
    if (const auto it = _flights.constFind(service); it != _flights.cend()) {
        auto flight = *it;
        auto waiting = flight->pending.latch.wait();
        co_await std::move(waiting);
        auto shared = flight->pending.value.value_or(std::nullopt);
        co_return shared;
    }
    auto flight = std::make_shared<Flight>();
    // Registered before run() starts, because a QCoro task runs at once up to its first
    // suspension, and a notify() in there may bring another call for the same service.
    _flights.insert(service, flight);
    QPointer<HelperStore> self(this);
    auto running = run(service);
    const auto path = co_await std::move(running);
    if (self) {
        // Gone before waiters resume, so one who asks again gets a new run.
        _flights.remove(service);
        _progress.remove(service);
        notify();
    }
    // Runs even when the store is gone: this coroutine holds the flight, and its waiters would
    // otherwise never resume.
    flight->pending.complete(path);
    co_return path;
}

QCoro::Task<std::optional<QString>> HelperStore::run(QString service) {
    QPointer<HelperStore> self(this);
    // Two rounds allow one repair. If round 0 finds a file of the right size with the wrong hash,
    // it deletes it, and round 1 downloads afresh. A failed download returns at once and isn't
    // repeated.
    for (int round = 0; round < 2; ++round) {
        const auto p = pin(service);
        if (!p || _deps.root.isEmpty())
            co_return std::nullopt;
        _errors.remove(service);
        const QString path = pinnedPath(service, *p);
        if (kept(service)) {
            if (_checked.contains(path))
                co_return path;
            auto hashing = stelvane::runAside([path] { return sha256Of(path); });
            QString digest;
            try {
                digest = co_await std::move(hashing);
            } catch (const std::exception &e) {
                stelvane::devLog(u"inbox", QStringLiteral("helpers: %1").arg(stelvane::errorText(e)));
            }
            if (!self)
                co_return std::nullopt;
            // After a read error the digest is still empty, so an unreadable file is treated like
            // a damaged one.
            if (digest == p->sha256) {
                _checked.insert(path);
                co_return path;
            }
            QFile::remove(path);
            continue; // downloads it again
        }
        // While the store lives, download() either leaves a verified file at path or throws.
        // WrongFile is caught first so that its own sentence reaches error(), while other failures
        // show the general connection message.
        try {
            auto fetching = download(service, *p, path);
            co_await std::move(fetching);
            if (!self)
                co_return std::nullopt;
            _checked.insert(path);
            // Older versions go last, once the new file is verified and in place, so a failed
            // download doesn't cost the copies already there.
            prune(service, p->sha256);
            co_return path;
        } catch (const WrongFile &e) {
            if (self)
                _errors.insert(service, e.sentence());
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", QStringLiteral("helpers: %1 did not download: %2")
                                           .arg(service, stelvane::errorText(e)));
            if (self)
                _errors.insert(service, kNoDownload);
        }
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<void> HelperStore::download(QString service, HelperPin pin, QString path) {
    QPointer<HelperStore> self(this);
    const QString part = path + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(path).absolutePath());
    _progress.insert(service, 0);
    _lastNotice = 0;
    notify();

    // A ".part" that is already whole was cut off before its rename: check it
    // rather than ask the server for bytes past its end.
    if (fileSize(part) >= pin.size) {
        auto checking = stelvane::runAside([part, pin, path] {
            const qint64 have = fileSize(part);
            return have == pin.size && sha256Of(part) == pin.sha256;
        });
        const bool whole = co_await std::move(checking);
        if (whole) {
            // QFile::rename() won't replace an existing file, so the target has to go first.
            QFile::remove(path);
            if (QFile::rename(part, path))
                co_return;
        }
        QFile::remove(part); // wrong or too long: start over
    }

    const QUrl url(_deps.base.toString() + QLatin1Char('/') + service + QLatin1Char('/') + pin.sha256 +
                   QLatin1Char('/') + pin.file);
    // One open request, resumed after what the ".part" holds. Progress is
    // the share of the pinned size, told at most every 200 ms; bytes past
    // that size can't be the file, so the download stops there.
    const auto came = std::make_shared<qint64>(0);
    const auto got = [self, came, service, size = pin.size](qint64 received, std::optional<qint64>) {
        *came = received;
        if (!self)
            return;
        self->_progress.insert(service, size > 0 ? std::clamp(double(received) / double(size), 0.0, 1.0) : 0.0);
        const qint64 mono = stelvane::Clock::instance().monotonicMs();
        if (self->_lastNotice == 0 || mono - self->_lastNotice > 200) {
            self->_lastNotice = mono;
            self->notify();
        }
    };
    // The limit is strictly more than the pinned size, so a file of exactly that size can finish:
    // with 100 pinned, 100 goes on and 101 stops. A destroyed store ends the download too.
    const auto stop = [self, came, size = pin.size] { return !self || *came > size; };
    auto fetching = fetchFileInto(url.toString(), path, got, stop);
    co_await std::move(fetching);
    if (!self)
        co_return;
    // Worker jobs hand back values: an exception would lose its type there.
    auto checking = stelvane::runAside([part, pin] {
        return fileSize(part) == pin.size && sha256Of(part) == pin.sha256;
    });
    const bool right = co_await std::move(checking);
    if (!right) {
        // Left in place, the bad bytes would be what the next attempt resumes from.
        QFile::remove(part);
        throw WrongFile();
    }
    QFile::remove(path);
    if (!QFile::rename(part, path))
        throw stelvane::UserError(QStringLiteral("%1 can't be renamed").arg(part));
}

void HelperStore::prune(const QString &service, const QString &digest) const {
    const QDir dir(QDir(_deps.root).filePath(service));
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!entry.absoluteFilePath().endsWith(digest))
            QDir(entry.absoluteFilePath()).removeRecursively();
}

QCoro::Task<void> HelperStore::forget(QString service) {
    // An empty service would name the root itself, and the removal would take the other services'
    // files along.
    if (!_deps.root.isEmpty() && !service.isEmpty()) {
        QDir(QDir(_deps.root).filePath(service)).removeRecursively();
        // Slashes on both sides match a whole folder name, so "slack" doesn't touch "slack2".
        const QString inside = QLatin1Char('/') + service + QLatin1Char('/');
        // These paths must lose their checked mark, or a file later put there would be accepted by
        // its size alone.
        for (auto it = _checked.begin(); it != _checked.end();)
            it = it->contains(inside) ? _checked.erase(it) : std::next(it);
    }
    notify();
    co_return;
}

} // namespace quorvel
