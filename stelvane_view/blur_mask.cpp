#include "stelvane_view/blur_mask.h"

#include <QCache>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <array>
#include <cmath>
#include <list>
#include <vector>

namespace stelvane::view {
namespace {

constexpr int kCacheEntries = 96;
constexpr qint64 kCacheBytes = 24 * 1024 * 1024;

struct Cache {
    struct Entry {
        QByteArray key;
        BlurredMask mask;
    };
    std::list<Entry> order; // most recent first
    QHash<QByteArray, std::list<Entry>::iterator> index;
    qint64 bytes = 0;
    int hits = 0;
    int misses = 0;

    const BlurredMask *find(const QByteArray &key) {
        auto it = index.find(key);
        if (it == index.end()) {
            ++misses;
            return nullptr;
        }
        ++hits;
        order.splice(order.begin(), order, it.value());
        return &order.front().mask;
    }
    const BlurredMask &put(const QByteArray &key, BlurredMask mask) {
        bytes += mask.alpha.sizeInBytes();
        order.push_front({key, std::move(mask)});
        index.insert(key, order.begin());
        while (order.size() > 1 && (int(order.size()) > kCacheEntries || bytes > kCacheBytes)) {
            bytes -= order.back().mask.alpha.sizeInBytes();
            index.remove(order.back().key);
            order.pop_back();
        }
        return order.front().mask;
    }
};

Cache &cache() {
    static Cache c;
    return c;
}

// The blur loops in wider vectors where the processor has them: the same
// operations in the same order, so the same bytes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define STELVANE_BLUR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define STELVANE_BLUR_CLONES
#endif

int padFor(double sigma) { return sigma > 0 ? int(std::ceil(sigma * 3)) + 1 : 1; }

// The shape relative to the mask's whole-pixel origin, the blur and the
// kind: equal keys give equal masks.
QByteArray keyFor(char kind, const QPainterPath &path, QPoint origin, double sigma, QPointF offset) {
    QByteArray key;
    key.reserve(32 + path.elementCount() * 20);
    auto add = [&key](double v) {
        const qint32 q = qint32(std::lround(v * 256));
        key.append(reinterpret_cast<const char *>(&q), sizeof q);
    };
    key.append(kind);
    key.append(char(path.fillRule()));
    add(sigma);
    add(offset.x());
    add(offset.y());
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        key.append(char(e.type));
        add(e.x - origin.x());
        add(e.y - origin.y());
    }
    return key;
}

QRect maskRect(const QPainterPath &path, double sigma) {
    const int pad = padFor(sigma);
    return path.boundingRect().toAlignedRect().adjusted(-pad, -pad, pad, pad);
}

QImage tint(const QImage &alpha, const QColor &color) {
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(color);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
    p.end();
    return out;
}

// Masks in a colour, for the masks in the cache (shadows repeat colours);
// emptied when full.
// Tinted copies, least recently used out first, bounded in bytes: a frame
// of many plates tints more masks than a count of entries would hold.
QImage colored(const QImage &alpha, const QColor &color) {
    static QCache<QPair<qint64, QRgb>, QImage> tinted(8 * 1024 * 1024);
    const auto key = qMakePair(alpha.cacheKey(), color.rgba());
    if (const QImage *held = tinted.object(key))
        return *held;
    QImage out = tint(alpha, color);
    const qsizetype bytes = out.sizeInBytes();
    tinted.insert(key, new QImage(out), bytes);
    return out;
}

double deviceScale(const QPainter &painter) {
    return std::sqrt(std::abs(painter.deviceTransform().determinant()));
}

} // namespace

std::vector<float> gaussianKernel(double sigma) {
    const int r = int(std::ceil(sigma * 3));
    std::vector<float> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        const double v = std::exp(-(i * i) / (2 * sigma * sigma));
        k[size_t(i + r)] = float(v);
        sum += v;
    }
    for (auto &v : k)
        v = float(v / sum);
    return k;
}

namespace {

// Exact kernel, for small blurs where it is cheap. Each pass adds one tap
// at a time over a whole row of sums (the terms of every pixel in the same
// order as a per-pixel sum, so the result does not depend on the loops'
// shape), which the compiler turns into vector code.
STELVANE_BLUR_CLONES void gaussianBlur(QImage &alpha, double sigma) {
    const auto k = gaussianKernel(sigma);
    const int r = int(k.size() / 2);
    const int w = alpha.width(), h = alpha.height();
    std::vector<float> tmp(size_t(w) * h);
    std::vector<float> sums(static_cast<size_t>(w)), values(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const uchar *__restrict src = alpha.constScanLine(y);
        float *__restrict row = values.data();
        for (int x = 0; x < w; ++x)
            row[x] = float(src[x]);
        float *__restrict acc = tmp.data() + size_t(y) * w;
        for (int i = -r; i <= r; ++i) {
            const float kv = k[size_t(i + r)];
            const int from = std::max(0, -i), to = std::min(w, w - i);
            for (int x = from; x < to; ++x)
                acc[x] += kv * row[x + i];
        }
    }
    for (int y = 0; y < h; ++y) {
        float *__restrict acc = sums.data();
        std::fill(acc, acc + w, 0.0f);
        for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i) {
            const float kv = k[size_t(i + r)];
            const float *__restrict in = tmp.data() + size_t(y + i) * w;
            for (int x = 0; x < w; ++x)
                acc[x] += kv * in[x];
        }
        // The sums are never negative: adding a half and cutting rounds
        // halves up, as lround does.
        uchar *__restrict dst = alpha.scanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = uchar(std::min(255.0, double(acc[x]) + 0.5));
    }
}

// Radii of three box blurs whose sum of variances is sigma squared (box
// widths are odd; the first m take the smaller width).
std::array<int, 3> boxRadii(double sigma) {
    const double ideal = std::sqrt(4 * sigma * sigma + 1); // 12 s^2 / 3 + 1
    int small = int(std::floor(ideal));
    if (small % 2 == 0)
        --small;
    const double m = std::round((12 * sigma * sigma - 3.0 * small * small - 12.0 * small - 9) / (-4.0 * small - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[size_t(i)] = ((i < m ? small : small + 2) - 1) / 2;
    return radii;
}

// Box passes on 8-bit rows, rounded at each pass. Along a row, each pixel is
// the difference of two prefix sums; down the columns an accumulator per
// column, so the memory is read in order and the inner loops vectorise.
struct BoxScale {
    explicit BoxScale(int r) : mul(quint32((65536.0 + double(2 * r + 1) / 2) / double(2 * r + 1))) {}
    quint32 mul;
};

STELVANE_BLUR_CLONES void boxRows(const uchar *src, uchar *dst, int w, int h, qsizetype stride, int r,
                                  std::vector<quint32> &prefix) {
    const quint32 mul = BoxScale(r).mul;
    prefix.resize(size_t(w) + 1);
    quint32 *__restrict p = prefix.data();
    for (int y = 0; y < h; ++y) {
        const uchar *__restrict in = src + y * stride;
        uchar *__restrict out = dst + y * stride;
        p[0] = 0;
        for (int x = 0; x < w; ++x)
            p[x + 1] = p[x] + in[x];
        // Pixel x sums [x - r, x + r] cut to the row.
        const int left = std::min(r, w), right = std::max(left, w - r);
        for (int x = 0; x < left; ++x)
            out[x] = uchar(std::min<quint32>(255, ((p[std::min(w, x + r + 1)] - p[0]) * mul + 32768) >> 16));
        for (int x = left; x < right; ++x)
            out[x] = uchar(std::min<quint32>(255, ((p[x + r + 1] - p[x - r]) * mul + 32768) >> 16));
        for (int x = right; x < w; ++x)
            out[x] = uchar(std::min<quint32>(255, ((p[w] - p[std::max(0, x - r)]) * mul + 32768) >> 16));
    }
}

STELVANE_BLUR_CLONES void boxColumns(const uchar *src, uchar *dst, int w, int h, qsizetype stride, int r,
                                     std::vector<quint32> &acc) {
    const quint32 mul = BoxScale(r).mul;
    acc.assign(size_t(w), 0);
    quint32 *__restrict a = acc.data();
    for (int i = 0; i <= std::min(r, h - 1); ++i) {
        const uchar *__restrict in = src + i * stride;
        for (int x = 0; x < w; ++x)
            a[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar *__restrict out = dst + y * stride;
        for (int x = 0; x < w; ++x)
            out[x] = uchar(std::min<quint32>(255, (a[x] * mul + 32768) >> 16));
        if (y + r + 1 < h) {
            const uchar *__restrict in = src + (y + r + 1) * stride;
            for (int x = 0; x < w; ++x)
                a[x] += in[x];
        }
        if (y - r >= 0) {
            const uchar *__restrict in = src + (y - r) * stride;
            for (int x = 0; x < w; ++x)
                a[x] -= in[x];
        }
    }
}

void boxBlur(QImage &alpha, double sigma) {
    const int w = alpha.width(), h = alpha.height();
    const qsizetype stride = alpha.bytesPerLine();
    QImage spare(alpha.size(), QImage::Format_Alpha8);
    if (spare.bytesPerLine() != stride)
        spare = alpha.copy();
    std::vector<quint32> acc;
    uchar *a = alpha.bits(), *b = spare.bits();
    for (int r : boxRadii(sigma)) {
        boxRows(a, b, w, h, stride, r, acc);
        boxColumns(b, a, w, h, stride, r, acc);
    }
}

} // namespace

void blurAlpha(QImage &alpha, double sigma) {
    if (sigma <= 0 || alpha.isNull())
        return;
    Q_ASSERT(alpha.format() == QImage::Format_Alpha8);
    // Three box passes match a Gaussian closely and cost the same for any
    // radius; small blurs take the exact kernel.
    if (sigma < 2.5)
        gaussianBlur(alpha, sigma);
    else
        boxBlur(alpha, sigma);
}

BlurredMask outerMask(const QPainterPath &path, double sigma) {
    if (path.isEmpty())
        return {};
    const QRect rect = maskRect(path, sigma);
    const QByteArray key = keyFor('o', path, rect.topLeft(), sigma, {});
    // The key holds the shape, not where it is: a hit goes where this one is.
    if (const BlurredMask *hit = cache().find(key))
        return {hit->alpha, rect.topLeft()};
    BlurredMask mask{QImage(rect.size(), QImage::Format_Alpha8), rect.topLeft()};
    mask.alpha.fill(0);
    {
        QPainter p(&mask.alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-rect.topLeft());
        p.fillPath(path, Qt::black);
    }
    blurAlpha(mask.alpha, sigma);
    return cache().put(key, std::move(mask));
}

BlurredMask insetMask(const QPainterPath &path, double sigma, QPointF offset) {
    if (path.isEmpty())
        return {};
    const QRect rect = maskRect(path, sigma);
    const QByteArray key = keyFor('i', path, rect.topLeft(), sigma, offset);
    if (const BlurredMask *hit = cache().find(key))
        return {hit->alpha, rect.topLeft()};
    // Everything is shadow except the moved shape; the margin around the
    // image counts as outside, so the shadow runs in from every edge.
    BlurredMask mask{QImage(rect.size(), QImage::Format_Alpha8), rect.topLeft()};
    mask.alpha.fill(255);
    {
        QPainter p(&mask.alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.translate(-rect.topLeft() + offset);
        p.fillPath(path, Qt::black);
    }
    blurAlpha(mask.alpha, sigma);
    return cache().put(key, std::move(mask));
}

// A world transform under which painting lands on device pixels as given:
// the inverse of what the system adds (the pixel ratio, and the offset of a
// child widget painted into its window's backing store or a render()).
static QTransform toDevice(const QPainter &painter) {
    return painter.deviceTransform().inverted() * painter.worldTransform();
}

void fillBlurred(QPainter &painter, const QPainterPath &path, const QColor &color, double sigma) {
    if (sigma <= 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, color);
        painter.restore();
        return;
    }
    const QTransform device = painter.deviceTransform();
    const BlurredMask mask = outerMask(device.map(path), sigma * deviceScale(painter));
    if (mask.alpha.isNull())
        return;
    painter.save();
    painter.setWorldTransform(toDevice(painter));
    painter.drawImage(mask.origin, colored(mask.alpha, color));
    painter.restore();
}

void fillInsetBlurred(QPainter &painter, const QPainterPath &path, const QColor &color, double sigma,
                      QPointF offset) {
    const QTransform device = painter.deviceTransform();
    const QPainterPath shape = device.map(path);
    const QPointF moved = device.map(offset) - device.map(QPointF());
    const BlurredMask mask = insetMask(shape, std::max(0.0, sigma * deviceScale(painter)), moved);
    if (mask.alpha.isNull())
        return;
    painter.save();
    painter.setWorldTransform(toDevice(painter));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.drawImage(mask.origin, colored(mask.alpha, color));
    painter.restore();
}

QImage coloredMask(const QImage &alpha, const QColor &color) { return colored(alpha, color); }

BlurCacheStats blurCacheStats() {
    auto &c = cache();
    return {int(c.order.size()), c.hits, c.misses};
}

void clearBlurCache() {
    auto &c = cache();
    c.order.clear();
    c.index.clear();
    c.bytes = 0;
    c.hits = c.misses = 0;
}

} // namespace stelvane::view
