/*
 * Lets the user pick one file and reads its first bytes, up to a limit, into memory.
 */
#include "quorvel_messaging/market/plugin_file.h"

#include <QFile>

#include <stdexcept>

namespace quorvel::market {

QByteArray PluginFile::readAtMost(const QString &path, qint64 n)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    QByteArray out;
    // A read may give less than asked for. At kMostRead, full pieces make four of 65,536 bytes and
    // a last one of 1.
    while (out.size() < n) {
        const QByteArray piece = f.read(std::min<qint64>(65536, n - out.size()));
        // Checked before the empty test, since a failed read also gives no bytes and would pass
        // for the end of the file.
        if (f.error() != QFileDevice::NoError)
            throw std::runtime_error(f.errorString().toStdString());
        if (piece.isEmpty())
            break;
        out += piece;
    }
    return out;
}

QCoro::Task<std::optional<PickedPluginFile>> PluginFile::pick(FilePlatformHost host)
{
    auto picking = FilePlatform::pickPaths(std::move(host), 1);
    const QStringList paths = co_await std::move(picking);
    if (paths.isEmpty())
        co_return std::nullopt;
    const QString path = paths.first();
    // The name after the last separator of either kind.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    PickedPluginFile file{readAtMost(path, kMostRead), cut < 0 ? path : path.mid(cut + 1), path};
    co_return file;
}

} // namespace quorvel::market
