#include "quorvel_messaging/ui/plates/grown_fill.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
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

} // namespace

bool paintGrownFill(QPainter &p, const QPainterPath &path, const QColor &colour, double width) {
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || path.isEmpty())
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || std::abs(t.m11() - t.m22()) > 1e-6 * t.m11())
        return false;
    const double radius = width / 2 * t.m11();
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
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    grown.setDevicePixelRatio(dpr);
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(x0 / dpr, y0 / dpr), grown);
    p.restore();
    return true;
}

} // namespace quorvel::plates
