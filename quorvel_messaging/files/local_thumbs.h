#pragma once

// Thumbnails made on this computer for pictures and videos that came
// without one, from the file's cached copy; kept in memory and beside the
// cache on disk, so later runs read them back.

#include "quorvel_messaging/files/file_digest.h"
#include "quorvel_messaging/files/space_file.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <optional>

namespace quorvel {

class FilesStore;

class LocalThumbs : public QObject {
    Q_OBJECT
public:
    // Makes the thumbnail of a local file (a video when video is true).
    using Maker = std::function<QCoro::Task<std::optional<Thumbnail>>(QString path, bool video)>;
    static constexpr int runningMost = 2;
    static constexpr qint64 pictureMost = 41943040; // 40 MiB

    LocalThumbs(FilesStore *store, Maker maker, QObject *parent = nullptr);

    // The file's thumbnail, when there is one; may start making it and
    // tells its listeners when it is ready.
    std::optional<QByteArray> of(const SpaceFile &file);
    int running() const { return _running; }
    // Where a file's kept thumbnail lives; none without a cache.
    std::optional<QString> keptPath(const SpaceFile &file) const;

Q_SIGNALS:
    void changed();

private:
    void _next();
    QCoro::Task<void> _make(SpaceFile file, QString path, bool video);

    QPointer<FilesStore> _store;
    Maker _maker;
    QHash<QString, std::optional<QByteArray>> _thumbnails;
    std::deque<SpaceFile> _queue;
    QSet<QString> _asked;
    int _running = 0;
};

} // namespace quorvel
