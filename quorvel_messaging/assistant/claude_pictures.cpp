// Pictures and PDFs as content blocks the model reads.

#include "quorvel_messaging/assistant/claude_agent.h"
#include "quorvel_messaging/kinds/jpeg_writer.h"

#include "stelvane_base/worker.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;

namespace {

// Longest side in pixels; a larger picture starts out scaled to fit it.
constexpr int kLongest = 2576;
constexpr int kTile = 28;
// Limit on the 28-pixel tiles a picture covers, partly filled ones included. At 2576×2576 it would
// cover 92×92 = 8464, so the side limit alone is not enough.
constexpr int kMostTiles = 4784;
constexpr double kStep = 0.97;
// Ends the shrinking loop; it doesn't raise a scale that starts out lower.
constexpr double kLowest = 0.05;
// Counts raw bytes; base64 makes them a third longer, about 1.5 million characters at the limit.
constexpr qint64 kMostBytes = 1126400;
constexpr qint64 kMostPdf = 8388608;

QByteArray pngOf(const QImage &picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Goes by the leading bytes, so a wrong file extension doesn't matter. The casts to uchar are
// needed because a plain char may be signed and would then never equal 0x89 or 0xFF.
std::optional<QString> ClaudeAgent::mimeOf(const QByteArray &b) {
    if (b.size() > 8 && uchar(b[0]) == 0x89 && b.mid(1, 3) == "PNG")
        return QStringLiteral("image/png");
    if (b.size() > 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF)
        return QStringLiteral("image/jpeg");
    if (b.size() > 6 && b.startsWith("GIF"))
        return QStringLiteral("image/gif");
    // RIFF also opens other formats such as WAV, so the form name at offset 8 decides.
    if (b.size() > 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return std::nullopt;
}

std::optional<ClaudePicture> ClaudeAgent::readyPicture(const QByteArray &bytes) {
    const auto type = mimeOf(bytes);
    QImage picture;
    if (!picture.loadFromData(bytes) || picture.isNull())
        return std::nullopt;
    const int w = picture.width(), h = picture.height();
    double scale = std::min(1.0, double(kLongest) / std::max(w, h));
    // Shrinks by 3 % until the tiles fit. A 2576×2576 picture takes ten steps to about 0.737,
    // which gives 68×68 = 4624 tiles and 1900×1900 pixels.
    while (scale > kLowest) {
        const double tiles = std::ceil(w * scale / kTile) * std::ceil(h * scale / kTile);
        if (tiles <= kMostTiles)
            break;
        scale *= kStep;
    }
    // Original bytes pass through only when nothing has to change; a format that decodes but that
    // mimeOf doesn't know is encoded anew.
    if (scale == 1.0 && type && bytes.size() <= kMostBytes)
        return ClaudePicture{bytes, *type};
    if (scale < 1.0) {
        // A 100000×10 picture scales to 2576 by 0.26, which rounds to 0, so each side is held to
        // at least 1.
        const int nw = std::max(1, int(std::lround(w * scale)));
        const int nh = std::max(1, int(std::lround(h * scale)));
        picture = picture.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const bool alpha = picture.hasAlphaChannel();
    // PNG is tried first for these because it keeps sharp edges and transparency; other sources go
    // straight to JPEG.
    if (type == QLatin1String("image/png") || type == QLatin1String("image/gif") || alpha) {
        const QByteArray png = pngOf(picture);
        if (png.size() <= kMostBytes)
            return ClaudePicture{png, QStringLiteral("image/png")};
    }
    // JPEG has no alpha channel, so transparent parts are laid on white first.
    if (alpha) {
        QImage flat(picture.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = flat;
    }
    QByteArray jpeg = jpegOf(picture, 85, false);
    if (jpeg.size() <= kMostBytes)
        return ClaudePicture{jpeg, QStringLiteral("image/jpeg")};
    jpeg = jpegOf(picture, 70, true);
    if (jpeg.size() <= kMostBytes)
        return ClaudePicture{jpeg, QStringLiteral("image/jpeg")};
    // The last attempt is returned whatever its size.
    return ClaudePicture{jpegOf(picture, 55, true), QStringLiteral("image/jpeg")};
}

// The path is taken by value because a coroutine's reference parameter could dangle once it is
// suspended.
QCoro::Task<std::optional<Json>> ClaudeAgent::pictureBlock(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<ClaudePicture> ready;
    try {
        auto job = [bytes] { return readyPicture(bytes); };
        auto preparing = stelvane::runAside(job);
        ready = co_await std::move(preparing);
    } catch (const std::exception &) {
        co_return std::nullopt; // an unreadable picture is no picture
    }
    if (!ready)
        co_return std::nullopt;
    Json source = Json::object();
    source["type"] = "base64";
    source["media_type"] = stelvane::toStd(ready->type);
    source["data"] = ready->bytes.toBase64().toStdString();
    Json block = Json::object();
    block["type"] = "image";
    block["source"] = std::move(source);
    co_return block;
}

std::optional<Json> ClaudeAgent::pdfBlock(const QString &path) {
    const QFileInfo info(path);
    // The size is checked before reading, so an oversized file is never loaded.
    if (!info.isFile() || info.size() > kMostPdf)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 5 || !bytes.startsWith("%PDF-"))
        return std::nullopt;
    Json source = Json::object();
    source["type"] = "base64";
    source["media_type"] = "application/pdf";
    source["data"] = bytes.toBase64().toStdString();
    Json block = Json::object();
    block["type"] = "document";
    block["source"] = std::move(source);
    return block;
}

} // namespace quorvel
