#pragma once

// A PNG reader of the app's own for pictures of submitted plug-ins: plain,
// non-interlaced, 8 bits a sample, sizes bounded before anything is
// allocated. Whatever it doesn't take gives no picture, never an error.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>

#include <optional>

namespace quorvel::market {

struct MarketPng {
    // Width × height × 4 bytes of straight RGBA, rows top to bottom.
    static std::optional<QByteArray> pixels(const QByteArray &bytes, int most = 2400);
    // Decoded away from the event loop's thread.
    static QCoro::Task<std::optional<QImage>> decode(QByteArray bytes, int most = 2400);
    static std::optional<QImage> decodeNow(const QByteArray &bytes, int most = 2400);

    static std::optional<QByteArray> inflate(const QByteArray &data, qint64 limit);
    static std::optional<QByteArray> unfilter(const QByteArray &data, int width, int height, int samples);
};

} // namespace quorvel::market
