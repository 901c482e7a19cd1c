#include "quorvel_screens/me/plates/grown_fill.h"

#include <QImage>
#include <QPaintDevice>

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quorvel::plates {

namespace {

struct Tap {
    qsizetype offset; // in the coverage picture's bytes
    double reach;     // the radius less the tap's distance
};

// Every whole-pixel offset that can still reach (within radius + 1, at
// most `margin` away), nearest first: a covered neighbour settles a pixel
// early.
std::vector<Tap> tapsOf(double radius, int margin, qsizetype stride) {
    std::vector<Tap> taps;
    for (int dy = -margin; dy <= margin; ++dy)
        for (int dx = -margin; dx <= margin; ++dx) {
            const double d = std::hypot(double(dx), double(dy));
            if (d < radius + 1)
                taps.push_back({dy * stride + dx, radius - d});
        }
    std::sort(taps.begin(), taps.end(), [](const Tap &a, const Tap &b) { return a.reach > b.reach; });
    return taps;
}

// The grown coverage of a pixel: along a straight edge a tap's coverage
// places the edge within its pixel, so coverage + radius - distance is the
// grown edge's coverage here; the best tap wins. Empty taps say nothing.
double grownAt(const uchar *at, const std::vector<Tap> &taps) {
    double best = 0;
    for (const Tap &t : taps) {
        if (t.reach + 1 <= best)
            break; // sorted: no later tap can do better
        const int a = at[t.offset];
        if (a == 0)
            continue;
        best = std::max(best, std::min(1.0, a / 255.0 + t.reach));
        if (best >= 1)
            break;
    }
    return best;
}

// The device pixels per logical one of a painter that only scales evenly
// and moves; none for a turned, slanted or uneven one, or another blending.
std::optional<double> evenScale(const QPainter &p) {
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || std::abs(t.m11() - t.m22()) > 1e-6 * t.m11())
        return std::nullopt;
    return t.m11();
}

// Draws a picture of device pixels whose top left is at (x0, y0).
void drawDevicePicture(QPainter &p, QImage picture, int x0, int y0) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    picture.setDevicePixelRatio(dpr);
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(x0 / dpr, y0 / dpr), picture);
    p.restore();
}

double segmentDistance(QPointF c, QPointF a, QPointF b) {
    const QPointF ab = b - a, ac = c - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ac, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = ac - t * ab;
    return std::sqrt(QPointF::dotProduct(d, d));
}

} // namespace

bool paintRoundStroke(QPainter &p, const QPainterPath &path, const QBrush &brush, double width) {
    const std::optional<double> scale = evenScale(p);
    if (!scale || path.isEmpty() || brush.style() == Qt::NoBrush)
        return false;
    const double radius = width / 2 * *scale;
    if (!(radius > 0.3 && radius < 24))
        return false;
    const QTransform t = p.deviceTransform();
    const QList<QPolygonF> lines = t.map(path).toSubpathPolygons();
    QRectF b;
    for (const QPolygonF &l : lines)
        b |= l.boundingRect().adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2);
    if (!b.isValid() || b.width() * b.height() > 4e6)
        return false;
    const int x0 = int(std::floor(b.left())), y0 = int(std::floor(b.top()));
    const int w = int(std::ceil(b.right())) - x0, h = int(std::ceil(b.bottom())) - y0;
    // Each segment's reach, boxed; many long slanted ones: leave it to Qt.
    struct Box {
        QPointF a, b;
        int left, top, right, bottom;
    };
    std::vector<Box> boxes;
    double work = 0;
    for (const QPolygonF &l : lines)
        for (qsizetype i = 0; i + 1 < l.size(); ++i) { // a lone point draws nothing, as in Qt
            const QPointF a = l[i] - QPointF(x0, y0), e = l[i + 1] - QPointF(x0, y0);
            const QRectF r = QRectF(a, e).normalized().adjusted(-radius - 1, -radius - 1, radius + 1, radius + 1);
            Box box{a, e, std::max(0, int(std::floor(r.left()))), std::max(0, int(std::floor(r.top()))),
                    std::min(w, int(std::ceil(r.right()))), std::min(h, int(std::ceil(r.bottom())))};
            work += double(std::max(0, box.right - box.left)) * std::max(0, box.bottom - box.top);
            boxes.push_back(box);
        }
    if (boxes.empty() || work > 4.0 * w * h + 20000)
        return false;
    std::vector<float> nearest(size_t(w) * size_t(h), std::numeric_limits<float>::infinity());
    for (const Box &box : boxes)
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                float &d = nearest[size_t(y) * size_t(w) + size_t(x)];
                d = std::min(d, float(segmentDistance(QPointF(x + 0.5, y + 0.5), box.a, box.b)));
            }
    // The brush as it would lie, then each pixel kept by its cover.
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter q(&picture);
        const QTransform toPicture = t * QTransform::fromTranslate(-x0, -y0);
        q.setTransform(toPicture);
        q.fillRect(toPicture.inverted().mapRect(QRectF(0, 0, w, h)), brush);
    }
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double k = std::clamp(radius + 0.5 - nearest[size_t(y) * size_t(w) + size_t(x)], 0.0, 1.0);
            const QRgb c = row[x];
            row[x] = k >= 1 ? c
                            : qRgba(int(qRed(c) * k + 0.5), int(qGreen(c) * k + 0.5), int(qBlue(c) * k + 0.5),
                                    int(qAlpha(c) * k + 0.5));
        }
    }
    drawDevicePicture(p, std::move(picture), x0, y0);
    return true;
}

bool paintGrownFill(QPainter &p, const QPainterPath &path, const QColor &colour, double width) {
    const std::optional<double> scale = evenScale(p);
    if (!scale || path.isEmpty())
        return false;
    const QTransform t = p.deviceTransform();
    const double radius = width / 2 * *scale;
    if (!(radius > 0.3 && radius < 24))
        return false;
    QPainterPath device = t.map(path);
    device.setFillRule(Qt::WindingFill);
    const QRectF b = device.boundingRect().adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2);
    if (!b.isValid() || b.width() * b.height() > 4e6)
        return false;
    const int x0 = int(std::floor(b.left())), y0 = int(std::floor(b.top()));
    const int w = int(std::ceil(b.right())) - x0, h = int(std::ceil(b.bottom())) - y0;
    // The coverage with a margin all round, so no tap reads outside it.
    const int m = int(std::ceil(radius + 1));
    QImage cover(w + 2 * m, h + 2 * m, QImage::Format_Alpha8);
    cover.fill(0);
    {
        QPainter c(&cover);
        c.setRenderHint(QPainter::Antialiasing);
        c.translate(m - x0, m - y0);
        c.fillPath(device, Qt::black);
    }
    const qsizetype stride = cover.bytesPerLine();
    const std::vector<Tap> taps = tapsOf(radius, m, stride);
    const QRgb ink = colour.rgba();
    QImage grown(w, h, QImage::Format_ARGB32_Premultiplied);
    const uchar *bits = cover.constBits();
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(grown.scanLine(y));
        const uchar *row = bits + (y + m) * stride + m;
        for (int x = 0; x < w; ++x) {
            const double k = row[x] == 255 ? 1.0 : grownAt(row + x, taps);
            out[x] = k <= 0 ? 0 : qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), int(qAlpha(ink) * k + 0.5)));
        }
    }
    // One device pixel a pixel, under the painter's clip.
    drawDevicePicture(p, std::move(grown), x0, y0);
    return true;
}

} // namespace quorvel::plates
