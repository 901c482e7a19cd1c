#include "stelvane_notes/src/editor/looks/wisp_bend.h"

#include <cmath>

namespace stelvane::notes::looks {

double noise2(const art::Turbulence &t, double x, double y) {
    const auto &L = t.lattice();
    const double tx = x + 4096, ty = y + 4096;
    const int bx0 = int(std::floor(tx)), by0 = int(std::floor(ty));
    const double rx0 = tx - bx0, ry0 = ty - by0, rx1 = rx0 - 1, ry1 = ry0 - 1;
    const int i = L[size_t(bx0 & 255)], j = L[size_t((bx0 + 1) & 255)];
    const int b00 = L[size_t(i + (by0 & 255))], b10 = L[size_t(j + (by0 & 255))];
    const int b01 = L[size_t(i + ((by0 + 1) & 255))], b11 = L[size_t(j + ((by0 + 1) & 255))];
    const double sx = rx0 * rx0 * (3 - 2 * rx0), sy = ry0 * ry0 * (3 - 2 * ry0);
    auto dot = [&](int b, double rx, double ry) { return t.gradient(3, b & 255, 0) * rx + t.gradient(3, b & 255, 1) * ry; };
    double u = dot(b00, rx0, ry0), v = dot(b10, rx1, ry0);
    const double a = u + sx * (v - u);
    u = dot(b01, rx0, ry1);
    v = dot(b11, rx1, ry1);
    const double b = u + sx * (v - u);
    return a + sy * (b - a);
}

double turbulenceSum(const art::Turbulence &t, double x, double y, double fx, double fy) {
    double px = x * fx, py = y * fy, weight = 1, sum = 0;
    for (int octave = 0; octave < 2; ++octave) {
        sum += noise2(t, px, py) / weight;
        px *= 2;
        py *= 2;
        weight *= 2;
    }
    return sum;
}

std::array<float, 21> bendUniforms(QPointF origin, const QRectF &r, const WispSmoke &s) {
    return {float(origin.x()),     float(origin.y()),      float(r.left()),         float(r.top()),
            float(r.width()),      float(r.height()),      float(s.frequency.x()),  float(s.frequency.y()),
            float(s.drift.x()),    float(s.drift.y()),     float(s.clip.left()),    float(s.clip.top()),
            float(s.clip.right()), float(s.clip.bottom()), float(s.reach),          0.f,
            1.f,                   0.f,                    1.f,                     0.f,
            float(s.scale)};
}

namespace {

// A gradient of set c (0 or 1) at lattice cell (x, y) read back from the noise image.
QPointF gradientAt(const QImage &noise, int set, int x, int y) {
    const QRgb p = noise.pixel(set * 256 + (x & 255), y & 255);
    const int gx = (qRed(p) << 4) | (qGreen(p) >> 4);
    const int gy = ((qGreen(p) & 15) << 8) | qBlue(p);
    return QPointF(gx / 4095.0 * 2 - 1, gy / 4095.0 * 2 - 1);
}

double gradientNoise(const QImage &noise, int set, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const double rx = x - fx, ry = y - fy;
    const int ix = int(fx), iy = int(fy);
    auto corner = [&](int dx, int dy) {
        const QPointF g = gradientAt(noise, set, ix + dx, iy + dy);
        return g.x() * (rx - dx) + g.y() * (ry - dy);
    };
    const double sx = rx * rx * (3 - 2 * rx), sy = ry * ry * (3 - 2 * ry);
    const double a = corner(0, 0) + sx * (corner(1, 0) - corner(0, 0));
    const double b = corner(0, 1) + sx * (corner(1, 1) - corner(0, 1));
    return a + sy * (b - a);
}

QRgb sample(const QImage &image, double x, double y) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    double acc[4] = {0, 0, 0, 0};
    for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx) {
            const int xx = x0 + dx, yy = y0 + dy;
            if (xx < 0 || yy < 0 || xx >= image.width() || yy >= image.height())
                continue;
            const double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const QRgb p = reinterpret_cast<const QRgb *>(image.constScanLine(yy))[xx];
            acc[0] += w * qRed(p), acc[1] += w * qGreen(p), acc[2] += w * qBlue(p), acc[3] += w * qAlpha(p);
        }
    auto c = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return qRgba(c(acc[0]), c(acc[1]), c(acc[2]), c(acc[3]));
}

} // namespace

QImage bend(const std::array<float, 21> &u, const QImage &source, QSizeF region, const QImage &noise, double ratio) {
    const QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, int(std::ceil(region.width() * ratio))), h = std::max(1, int(std::ceil(region.height() * ratio)));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (noise.isNull() || picture.isNull())
        return out;
    const double scale = u[20];
    for (int py = 0; py < h; ++py) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(py));
        for (int px = 0; px < w; ++px) {
            // The place in the span's frame, so neighbouring letters waver together.
            const double sx = u[0] + (px + 0.5) / ratio, sy = u[1] + (py + 0.5) / ratio;
            const double nx = sx * u[6] + u[8], ny = sy * u[7] + u[9];
            const double dx = scale * gradientNoise(noise, 0, nx, ny);
            const double dy = scale * gradientNoise(noise, 1, nx, ny);
            const double qx = (sx + dx - u[2]) * ratio - 0.5, qy = (sy + dy - u[3]) * ratio - 0.5;
            row[px] = sample(picture, qx, qy);
        }
    }
    return out;
}

} // namespace stelvane::notes::looks
