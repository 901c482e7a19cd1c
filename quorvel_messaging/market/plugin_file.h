#pragma once

// Picking a pack file on the computer and reading it with a bound, so that a
// wrong choice never lands whole in memory.

#include "quorvel_messaging/files/file_platform.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel::market {

struct PickedPluginFile {
    QByteArray bytes; // at most 262,145: one more than the largest pack
    QString name;
    QString path;
};

struct PluginFile {
    static constexpr qint64 kMostRead = 262145;
    // The first n bytes of the file; throws std::runtime_error with the file
    // system's reason.
    static QByteArray readAtMost(const QString &path, qint64 n);
    // None when nothing was picked.
    static QCoro::Task<std::optional<PickedPluginFile>> pick(FilePlatformHost host);
};

} // namespace quorvel::market
