/*
 * Turns screenshots, icon files and clipboard pictures into PNG bytes small enough to send.
 * Screenshots and icons go through readPicture, which sets the memory limit before decoding, and
 * then through drawn, which repaints the pixels and cleans the PNG. Both try sizes from large to
 * small and take the first result within the byte and PNG limits. Clipboard pictures are only
 * encoded, with no size limit applied here. Failures come back as an empty optional or a null
 * image.
 */
#include "quorvel_messaging/market/market_files.h"

#include "stelvane_plugin_kit/png_rules.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace quorvel::market {

using stelvane::plugin_kit::Png;

QList<QSize> MarketFiles::shotLadder(int width, int height)
{
    QList<QSize> out;
    if (width < 1 || height < 1)
        return out;
    const int longest = std::max(width, height);
    int lastWidth = 0;
    for (const int target : {2400, 1800, 1400, 1080, 800}) {
        // A 2560 × 1440 picture gives 2400 × 1350 first and 800 × 450 last; one that is already
        // smaller than the target keeps its size.
        const double scale = longest > target ? double(target) / double(longest) : 1.0;
        const int w = int(std::lround(width * scale));
        const int h = int(std::lround(height * scale));
        if (w < kLeast || h < kLeast)
            return out;
        // A 1000 × 500 picture comes out unchanged for the first four targets, so it is listed
        // once, followed by 800 × 400.
        if (w == lastWidth)
            continue;
        lastWidth = w;
        out << QSize(w, h);
    }
    return out;
}

std::optional<QByteArray> MarketFiles::drawn(const QImage &image, const QRectF &source, int w, int h)
{
    if (image.isNull() || w < 1 || h < 1)
        return std::nullopt;
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter's scope ends before the canvas is saved, so painting is finished by then.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, w, h), image, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    try {
        return Png::clean(png);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

int MarketFiles::decodeLimitMiB(QSize size, int bytesPerPixel)
{
    if (size.width() < 1 || size.height() < 1)
        return 0;
    // The reader holds the whole picture before it scales it, and room for
    // that up to the cap.
    const qint64 mib = (qint64(size.width()) * size.height() * std::max(1, bytesPerPixel) + (1 << 20) - 1) >> 20;
    if (mib > kDecodeMostMiB)
        return -1;
    return int(std::max<qint64>(mib + 1, 128));
}

QImage MarketFiles::readPicture(const QByteArray &bytes, std::optional<QSize> at)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Decoded in the reader's own format: a 16-bit PNG takes eight bytes a pixel.
    const QImage::Format format = reader.imageFormat();
    const int bits = format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
    const int limit = decodeLimitMiB(reader.size(), std::max(4, (bits + 7) / 8));
    if (limit < 0)
        return {};
    // With 0 the limit is left alone, because Qt takes an allocation limit of 0 as no limit at
    // all. The setting is static and holds for later readers too.
    if (limit > 0)
        reader.setAllocationLimit(limit);
    if (at)
        reader.setScaledSize(*at);
    return reader.read();
}

std::optional<QByteArray> MarketFiles::shrinkScreenshot(const QByteArray &bytes, QList<QSize> *decodedAt)
{
    QSize size;
    {
        QBuffer probe;
        probe.setData(bytes);
        QImageReader reader(&probe);
        size = reader.size();
    }
    for (const QSize &at : shotLadder(size.width(), size.height())) {
        // Each try decodes the original bytes again, so scaling losses don't add up from one size
        // to the next.
        const QImage frame = readPicture(bytes, at);
        if (decodedAt)
            *decodedAt << at;
        if (frame.isNull())
            return std::nullopt;
        const auto png = drawn(frame, QRectF(frame.rect()), frame.width(), frame.height());
        if (png && png->size() <= kShotBytes && !Png::problem(*png, kShotMost, kLeast, false))
            return png;
    }
    return std::nullopt;
}

QRectF MarketFiles::iconSquare(QSize size)
{
    const double s = std::min(size.width(), size.height());
    // For 300 × 200 this is the 200 × 200 square starting at x = 50.
    return QRectF((size.width() - s) / 2.0, (size.height() - s) / 2.0, s, s);
}

std::optional<QString> MarketFiles::pluginIconOf(const QByteArray &bytes)
{
    const QImage frame = readPicture(bytes);
    if (frame.isNull())
        return std::nullopt;
    const QRectF square = iconSquare(frame.size());
    for (const int side : {256, 192, 160, 128, 96, 64}) {
        // Unlike a screenshot, a small picture is scaled up here to the side being tried.
        const auto png = drawn(frame, square, side, side);
        if (!png)
            continue;
        const QString text = QString::fromLatin1(png->toBase64());
        if (png->size() > kIconBytes || text.size() > kIconChars)
            continue;
        if (!Png::problem(*png, 512, kLeast, true))
            return text;
    }
    return std::nullopt;
}

std::optional<QByteArray> MarketFiles::pastePicture(bool desktop)
{
    if (!desktop || !QGuiApplication::clipboard())
        return std::nullopt;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

} // namespace quorvel::market
