#pragma once

// Pictures the submit screen sends: a screenshot (at most 2400 pixels a
// side and 1 MiB) and the plug-in's icon (a square PNG of 64 to 256 pixels
// as base64). Both are drawn anew and keep only the plain PNG chunks.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace quorvel::market {

struct MarketFiles {
    static constexpr int kLeast = 64;
    static constexpr int kShotMost = 2400;
    static constexpr qint64 kShotBytes = 1048576;
    static constexpr qint64 kIconBytes = 36000;
    static constexpr qint64 kIconChars = 48000;
    // The most a picture may take decoded whole (a 16384 × 16384 picture).
    static constexpr qint64 kDecodeMostMiB = 1024;

    // The reader's allocation limit for a picture of that size, in MiB: at
    // least Qt's own 128, enough for the whole picture at its bytes a pixel
    // (eight for a 16-bit PNG); -1 past the cap, 0 for a size the reader
    // doesn't know.
    static int decodeLimitMiB(QSize size, int bytesPerPixel = 4);
    // The picture decoded, at a size when given; a null image when it can't
    // be read or would take more than the cap.
    static QImage readPicture(const QByteArray &bytes, std::optional<QSize> at = std::nullopt);

    // The sizes a width × height picture is tried at, largest first; a
    // picture never grows, and a size below 64 ends the list (and the try).
    static QList<QSize> shotLadder(int width, int height);
    // None when no size fits or the picture can't be read. decodedAt, when
    // given, gathers each size the picture was decoded at.
    static std::optional<QByteArray> shrinkScreenshot(const QByteArray &bytes, QList<QSize> *decodedAt = nullptr);
    // The largest centred square of a picture of that size.
    static QRectF iconSquare(QSize size);
    static std::optional<QString> pluginIconOf(const QByteArray &bytes);
    // The source rectangle drawn at w × h, as a cleaned PNG.
    static std::optional<QByteArray> drawn(const QImage &image, const QRectF &source, int w, int h);
    // The picture on the clipboard as PNG bytes; none off the desktop or without one.
    static std::optional<QByteArray> pastePicture(bool desktop);
};

} // namespace quorvel::market
