/*
 * Answers thumbnail requests at once from what is already known and makes the rest in the
 * background. of() tries the record's own thumbnail, then memory, then the disk, and otherwise
 * queues the file. _next() starts queued work up to the running limit, and _make() stores the
 * result, emits changed() and calls _next() for the following file. A caller that got none asks
 * of() again after changed().
 */
#include "quorvel_messaging/files/local_thumbs.h"

#include "quorvel_messaging/files/files_store.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace quorvel {

LocalThumbs::LocalThumbs(FilesStore *store, Maker maker, QObject *parent)
    : QObject(parent), _store(store), _maker(std::move(maker)) {}

std::optional<QString> LocalThumbs::keptPath(const SpaceFile &file) const {
    if (!_store || _store->cacheFolder().isEmpty())
        return std::nullopt;
    // For id abc, a cached copy at /cache/x/photo.jpg gives /cache/abc.thumb.png: the first dir()
    // drops the file name, the second the folder x.
    const QDir cache = QFileInfo(_store->cachedPath(file)).dir();
    // The cached copy's folder sits in the cache folder; the thumbnail beside it.
    return QFileInfo(cache.absolutePath()).dir().filePath(file.id + QStringLiteral(".thumb.png"));
}

std::optional<QByteArray> LocalThumbs::of(const SpaceFile &file) {
    if (file.thumb)
        return file.thumb;
    // An empty entry marks a failed attempt: it answers none, and the file is not tried again
    // while this object lives.
    if (const auto it = _thumbnails.constFind(file.id); it != _thumbnails.constEnd())
        return *it;
    const FileKind kind = FileKind::of(file.name, file.mime);
    const bool picture = kind == FileKind::image;
    const bool video = kind == FileKind::video;
    if (!(picture && file.size <= pictureMost) && !video)
        return std::nullopt;
    if (_asked.contains(file.id))
        return std::nullopt;
    _asked.insert(file.id);
    // A kept file that is empty or no picture (cut short) counts as none:
    // the thumbnail is made again.
    if (const auto kept = keptPath(file))
        if (const std::optional<QByteArray> png = stelvane::durable::readAll(*kept);
            png && !png->isEmpty() && !QImage::fromData(*png).isNull()) {
            _thumbnails.insert(file.id, *png);
            return *png;
        }
    _queue.push_back(file);
    _next();
    return std::nullopt;
}

void LocalThumbs::_next() {
    while (_running < runningMost && !_queue.empty()) {
        const SpaceFile file = _queue.front();
        _queue.pop_front();
        const std::optional<QString> path = _store ? _store->cached(file) : std::nullopt;
        if (!path) {
            _asked.remove(file.id); // tried again once it has come down
            continue;
        }
        // Counted before the call, since a maker that finishes without suspending runs _make() to
        // its end, where the count drops and _next() is entered again.
        ++_running;
        auto making = _make(file, *path, FileKind::of(file.name, file.mime) == FileKind::video);
        Q_UNUSED(making);
    }
}

// The arguments are copies because the loop variables they come from may be gone before the maker
// finishes.
QCoro::Task<void> LocalThumbs::_make(SpaceFile file, QString path, bool video) {
    QPointer<LocalThumbs> self(this);
    std::optional<QByteArray> png;
    try {
        auto making = _maker(path, video);
        const std::optional<Thumbnail> made = co_await std::move(making);
        if (made)
            png = made->png;
    } catch (const std::exception &e) {
        stelvane::devLog(u"files", QStringLiteral("no local thumbnail: %1").arg(QString::fromUtf8(e.what())));
    }
    // The object may have been destroyed during the wait, so members are used only if it still
    // lives.
    if (!self)
        co_return;
    _thumbnails.insert(file.id, png);
    if (png) {
        // Whole or not at all; one that fails is made again next run.
        QString why;
        if (const auto kept = keptPath(file); kept && !stelvane::durable::writeAtomic(*kept, *png, {}, &why))
            stelvane::devLog(u"files", QStringLiteral("local thumbnail not kept: %1").arg(why));
    }
    Q_EMIT changed();
    --_running;
    _next();
}

} // namespace quorvel
