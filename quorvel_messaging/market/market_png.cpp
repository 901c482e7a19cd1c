/*
 * Decodes a PNG to RGBA without Qt's image readers. decode hands the work to a pool thread, where
 * decodeNow calls pixels and copies the result into a QImage. pixels checks the header and size,
 * gathers the chunks, and passes the data through inflate, unfilter and rgbaOf in that order. Each
 * step relies on the sizes checked by the one before it, and a failure in one of them ends the
 * whole decode with none. Nothing is shared between calls.
 */
#include "quorvel_messaging/market/market_png.h"

#include "stelvane_plugin_kit/png_rules.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace quorvel::market {

namespace {

constexpr qsizetype kSlice = 16384;

// Samples per pixel for the PNG colour types: grey, RGB, palette index, grey with alpha, RGBA. 0
// marks a type that pixels refuses.
int samplesOf(int colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// The bytes are widened before shifting, so a top byte of 128 or more doesn't run into the sign
// bit of an int. 00 00 01 00 reads as 256.
quint32 bigEndian32(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

std::optional<QByteArray> rgbaOf(const QByteArray &samples, int width, int height, int colourType,
                                 const QByteArray &palette, const QByteArray &trns)
{
    // samples must hold width × height pixels of the given type; pixels has made sure of that, and
    // this loop doesn't check again.
    const qsizetype count = qsizetype(width) * height;
    QByteArray out(count * 4, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    const auto *s = reinterpret_cast<const uchar *>(samples.constData());
    const auto *pal = reinterpret_cast<const uchar *>(palette.constData());
    const auto *t = reinterpret_cast<const uchar *>(trns.constData());
    for (qsizetype i = 0; i < count; ++i, o += 4) {
        switch (colourType) {
        case 0: {
            const uchar g = s[i];
            o[0] = o[1] = o[2] = g;
            // tRNS stores the transparent grey in two bytes. At 8 bits the high one must be 0, so
            // 00 80 makes exactly grey 128 transparent and leaves the others opaque.
            o[3] = trns.size() >= 2 && t[0] == 0 && t[1] == g ? 0 : 255;
            break;
        }
        case 2: {
            const uchar *p = s + i * 3;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            // The same for RGB with three two-byte values; all three samples must match for the
            // pixel to become transparent.
            o[3] = trns.size() >= 6 && t[0] == 0 && t[2] == 0 && t[4] == 0 && t[1] == p[0] && t[3] == p[1] &&
                           t[5] == p[2]
                       ? 0
                       : 255;
            break;
        }
        case 3: {
            const int index = s[i];
            // Index 5 needs palette bytes 15 to 17, so a palette of fewer than 18 bytes refuses
            // the picture instead of reading past its end.
            if (3 * index + 2 >= palette.size())
                return std::nullopt;
            o[0] = pal[3 * index];
            o[1] = pal[3 * index + 1];
            o[2] = pal[3 * index + 2];
            // tRNS may be shorter than the palette; colours beyond its end are opaque.
            o[3] = trns.size() > index ? t[index] : 255;
            break;
        }
        case 4: {
            const uchar *p = s + i * 2;
            o[0] = o[1] = o[2] = p[0];
            o[3] = p[1];
            break;
        }
        default: {
            const uchar *p = s + i * 4;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = p[3];
            break;
        }
        }
    }
    return out;
}

} // namespace

std::optional<QByteArray> MarketPng::inflate(const QByteArray &data, qint64 limit)
{
    // Zeroed fields make zlib use its own allocators and start without input.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    QByteArray out;
    // The reservation is capped at 64 MiB, so a large limit alone doesn't claim that much memory;
    // the array grows if more is needed.
    out.reserve(qsizetype(std::min<qint64>(limit, 64LL << 20)));
    bool over = false;
    bool ended = false;
    char piece[kSlice];
    for (qsizetype at = 0; at < data.size() && !over && !ended; at += kSlice) {
        const qsizetype n = std::min(kSlice, data.size() - at);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef *>(piece);
            z.avail_out = uInt(sizeof piece);
            const int rc = ::inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, for instance when the last
            // round filled the piece exactly and used up the input. Then nothing is made and the
            // loop moves on to the next slice.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                inflateEnd(&z);
                return std::nullopt;
            }
            const qsizetype made = qsizetype(sizeof piece) - z.avail_out;
            // Checked before appending, so out stays within the limit; unpacking goes at most one
            // piece beyond it.
            if (qint64(out.size()) + made > limit) {
                over = true;
                break;
            }
            out.append(piece, made);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    // A stream cut off before its end marker is refused, even if the bytes so far would fill the
    // picture.
    if (over || !ended)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> MarketPng::unfilter(const QByteArray &data, int width, int height, int samples)
{
    // A sample is one byte here. Every row in data has a filter byte in front: at width 2 with 3
    // samples a row is 6 bytes and the next one starts 7 bytes on.
    const qsizetype row = qsizetype(width) * samples;
    if (data.size() < qsizetype(height) * (row + 1))
        return std::nullopt;
    QByteArray out(row * height, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    const auto *in = reinterpret_cast<const uchar *>(data.constData());
    // Rows must run from top to bottom and bytes from left to right, because the filters add
    // neighbours already restored in out. Neighbours outside the picture count as 0.
    for (int y = 0; y < height; ++y) {
        const uchar filter = in[y * (row + 1)];
        const uchar *src = in + y * (row + 1) + 1;
        uchar *cur = o + y * row;
        const uchar *up = y > 0 ? cur - row : nullptr;
        switch (filter) {
        case 0:
            std::copy(src, src + row, cur);
            break;
        case 1:
            // Sums wrap at 256 as PNG wants: 250 with a left neighbour of 10 gives 4.
            for (qsizetype x = 0; x < row; ++x)
                cur[x] = uchar(src[x] + (x >= samples ? cur[x - samples] : 0));
            break;
        case 2:
            for (qsizetype x = 0; x < row; ++x)
                cur[x] = uchar(src[x] + (up ? up[x] : 0));
            break;
        case 3:
            for (qsizetype x = 0; x < row; ++x) {
                const int a = x >= samples ? cur[x - samples] : 0;
                const int b = up ? up[x] : 0;
                // The mean is taken in int, before any wrapping: 200 and 100 add 150.
                cur[x] = uchar(src[x] + ((a + b) >> 1));
            }
            break;
        case 4:
            for (qsizetype x = 0; x < row; ++x) {
                const int a = x >= samples ? cur[x - samples] : 0;
                const int b = up ? up[x] : 0;
                const int c = up && x >= samples ? up[x - samples] : 0;
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                // Takes the neighbour nearest to a + b - c, with ties going to a, then b. For a =
                // 10, b = 20, c = 12 the distances are 8, 2 and 6, so b is added.
                const int p = pa <= pb && pa <= pc ? a : (pc < pb ? c : b);
                cur[x] = uchar(src[x] + p);
            }
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::optional<QByteArray> MarketPng::pixels(const QByteArray &bytes, int most)
{
    using stelvane::plugin_kit::Png;
    if (Png::problem(bytes, most, 1, false))
        return std::nullopt;
    const auto info = Png::info(bytes);
    if (!info || info->bitDepth != 8 || info->interlace != 0)
        return std::nullopt;
    const int samples = samplesOf(info->colourType);
    if (samples == 0)
        return std::nullopt;
    const int width = int(info->width), height = int(info->height);
    QByteArray palette, trns, idat;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    // Starts behind the 8-byte signature. The 12 bytes around a chunk's data are its length, type
    // and CRC, so an IHDR of 13 bytes at 8 leads to the next chunk at 33.
    for (qsizetype at = 8; bytes.size() - at >= 12;) {
        const qint64 length = bigEndian32(b + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > bytes.size() - at - 12)
            return std::nullopt;
        const QByteArray data = bytes.mid(at + 8, qsizetype(length));
        if (type == "PLTE")
            palette = data;
        else if (type == "tRNS")
            trns = data;
        else if (type == "IDAT")
            idat += data;
        else if (type == "IEND")
            break;
        at += qsizetype(length) + 12;
    }
    if (info->colourType == 3 && (palette.isEmpty() || palette.size() % 3 != 0))
        return std::nullopt;
    // One filter byte a row and at most four samples a pixel: 2400 × 2400 may unpack to 23042400
    // bytes, enough for every colour type taken here.
    const qint64 limit = qint64(height) + 4LL * width * height;
    const auto raw = inflate(idat, limit);
    if (!raw || raw->size() < qsizetype(height) * (qsizetype(samples) * width + 1))
        return std::nullopt;
    const auto plain = unfilter(*raw, width, height, samples);
    if (!plain)
        return std::nullopt;
    return rgbaOf(*plain, width, height, info->colourType, palette, trns);
}

std::optional<QImage> MarketPng::decodeNow(const QByteArray &bytes, int most)
{
    const auto rgba = pixels(bytes, most);
    if (!rgba)
        return std::nullopt;
    const auto info = stelvane::plugin_kit::Png::info(bytes);
    // info can be used unchecked, since pixels has already read it from the same bytes.
    const int width = int(info->width), height = int(info->height);
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return std::nullopt;
    // Copied row by row through scanLine, so the image's own row layout is followed.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), rgba->constData() + qsizetype(y) * width * 4, size_t(width) * 4);
    return image;
}

QCoro::Task<std::optional<QImage>> MarketPng::decode(QByteArray bytes, int most)
{
    // The lambda holds its own copy of bytes, so the worker doesn't depend on the coroutine's
    // frame.
    QFuture<std::optional<QImage>> future = QtConcurrent::run([bytes, most] { return decodeNow(bytes, most); });
    std::optional<QImage> image = co_await future;
    co_return image;
}

} // namespace quorvel::market
