/*
 * Turns a pasted picture into the path of a file: on macOS by asking the host and re-encoding a
 * bitmap it names, elsewhere by writing out Qt's clipboard image. Both ways encode through one
 * helper, and an empty optional stands for no picture.
 */
#include "quorvel_screens/kit/mac_platform.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/user_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace quorvel::kit {

namespace {
std::optional<QString> savePng(const QImage &image, const QString &path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded wholly in memory first, so a null image or a failed encoding writes nothing to the
    // path.
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return std::nullopt;
    if (!stelvane::durable::writeAtomic(path, bytes, stelvane::durable::Access::OwnerOnly))
        return std::nullopt;
    return path;
}
} // namespace

MacPlatform::MacPlatform(QString pictureFolder, SystemChannel channel)
    : _folder(std::move(pictureFolder)), _channel(std::move(channel)) {}

std::optional<QString> MacPlatform::asPng(const QString &path) {
    if (!path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        return path;
    const QImage image(path, "BMP");
    // Only the last four characters change: "/a/Shot.BMP" gives "/a/Shot.png". An unreadable
    // bitmap is a null image here, which savePng turns into none.
    return savePng(image, path.left(path.size() - 4) + QStringLiteral(".png"));
}

std::optional<QString> MacPlatform::clipboardPicture(const QString &folder) {
    const QClipboard *clip = QGuiApplication::clipboard();
    if (!clip || folder.isEmpty())
        return std::nullopt;
    const QImage image = clip->image();
    // The image is tested first, so an empty clipboard does not get the folder made.
    if (image.isNull() || !stelvane::durable::ensureOwnerOnlyDir(folder))
        return std::nullopt;
    return savePng(image, folder + QStringLiteral("/pasted-") + QString::number(stelvane::nowMs()) +
                              QStringLiteral(".png"));
}

QCoro::Task<std::optional<QString>> MacPlatform::pasteImage() const {
#if defined(Q_OS_MACOS)
    // The host reads the clipboard and answers with a file. Held here: the
    // platform object may go while the host thinks.
    const SystemChannel channel = _channel;
    if (!channel)
        co_return std::nullopt;
    std::optional<QString> path;
    try {
        // The call stands inside the try along with the await, so a channel that throws before
        // handing back its task is caught too.
        auto asking = channel(QStringLiteral("pasteImage"));
        path = co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"paste", QStringLiteral("the host gave no picture: ") + stelvane::errorText(e));
        co_return std::nullopt;
    }
    if (!path || path->isEmpty())
        co_return std::nullopt;
    co_return asPng(*path);
#else
    // No host here: the clipboard is read in the app.
    co_return clipboardPicture(_folder);
#endif
}

} // namespace quorvel::kit
