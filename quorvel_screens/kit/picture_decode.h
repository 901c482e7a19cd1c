#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace quorvel::kit::picture_decode {

// The decoded bytes of a base64 picture text (standard or URL-safe), from a
// cache of the 96 most recently used; none for text that is not base64. The
// shared bytes must not be changed by callers. Safe on a worker.
std::optional<QByteArray> pictureBytes(const QString &text);
// A picture file's bytes, from a cache of the last 4 files read (keyed by
// path, size and modification time); none when it cannot be examined or read.
std::optional<QByteArray> fileBytes(const QString &path);

// Pixel widths at which to decode: a picture filling width (the screen's when
// not given), and a face of size, kept sharp at twice its pixels.
int fillWidthAt(std::optional<double> width, std::optional<double> screenWidth, std::optional<double> ratio);
int faceWidthAt(double size, std::optional<double> ratio);
int fillDecodeWidth(const QWidget *context, std::optional<double> width = std::nullopt);
int faceDecodeWidth(const QWidget *context, double size);

// Pictures from peers are untrusted: one whose header claims more pixels
// than this is refused before any decoding.
inline constexpr qint64 kMaxPictureFrom = 50'000'000;

// Decodes bytes no wider than width pixels (aspect kept); a null image for
// bytes that are no picture or claim more than maxPixels. Safe on a worker.
QImage decodeCapped(const QByteArray &bytes, int width, qint64 maxPixels = kMaxPictureFrom);

// A decoded picture of a base64 text at width, decoded on a worker and kept
// in a bounded cache of decoded images (the 64 most recently used); a null
// image when it does not decode (callers show their placeholder).
QCoro::Task<QImage> decodedPicture(QString text, int width);

// The picture scaled (smoothly) and cut to cover a square of side pixels,
// centred; and that square cut to the circle inside it, smoothed at the
// edge, transparent outside. Safe on a worker.
QImage coverSquare(const QImage &picture, int side);
QImage coverRound(const QImage &square);
// As decodedPicture, and also the picture covering a square of side pixels
// and its circle, made on the same worker: a face drawn at that size copies
// them as they are.
struct DecodedFace {
    QImage picture;
    QImage square;
    QImage round;
};
QCoro::Task<DecodedFace> decodedFace(QString text, int width, int side);
// The cached image when it was decoded before; null otherwise.
QImage cachedPicture(const QString &text, int width);

} // namespace quorvel::kit::picture_decode
