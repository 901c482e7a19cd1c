#include "stelvane_notes/src/editor/looks/wisp_bend.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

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

// floor() as an int without a call, for places well within the int range.
inline int floorInt(double v) {
    const int i = int(v);
    return i - (v < i ? 1 : 0);
}

// A packed 12-bit component back to [-1, 1].
const std::array<double, 4096> &unpacked() {
    static const std::array<double, 4096> t = [] {
        std::array<double, 4096> out{};
        for (int i = 0; i < 4096; ++i)
            out[size_t(i)] = i / 4095.0 * 2 - 1;
        return out;
    }();
    return t;
}

// The gradients packed in the noise image: a pixel holds x and y in 12 bits each.
class Gradients {
public:
    explicit Gradients(const QImage &noise)
        : _noise(noise), _bits(noise.format() == QImage::Format_RGBA8888 ? noise.constBits() : nullptr),
          _line(noise.bytesPerLine()), _unpack(unpacked()) {}

    // The gradient of set (0 or 1) at lattice cell (x, y).
    QPointF at(int set, int x, int y) const {
        int r, g, b;
        if (_bits) {
            const uchar *p = _bits + qsizetype(y & 255) * _line + qsizetype(set * 256 + (x & 255)) * 4;
            r = p[0], g = p[1], b = p[2];
        } else {
            const QRgb p = _noise.pixel(set * 256 + (x & 255), y & 255);
            r = qRed(p), g = qGreen(p), b = qBlue(p);
        }
        return QPointF(_unpack[size_t((r << 4) | (g >> 4))], _unpack[size_t(((g & 15) << 8) | b)]);
    }

    // What a row of places shares: its lattice row and weight, and the
    // gradients at the corners of the last cell read (the noise is slow, so
    // neighbouring places mostly share a cell).
    struct Row {
        int iy;
        double ry, sy;
        int ix = std::numeric_limits<int>::min();
        QPointF corners[2][4] = {};
    };
    static Row row(double y) {
        const double fy = floorInt(y);
        const double ry = y - fy;
        return {int(fy), ry, ry * ry * (3 - 2 * ry)};
    }

    // What a column shares down the rows: its lattice column and weight.
    struct Column {
        int ix;
        double rx, sx;
    };
    static Column column(double x) {
        const double fx = floorInt(x);
        const double rx = x - fx;
        return {int(fx), rx, rx * rx * (3 - 2 * rx)};
    }

    // Both sets' noise at one place (the displacement's x and y): the cell and
    // its weights are shared.
    QPointF noise(double x, Row &r) const { return noise(column(x), r); }
    [[gnu::always_inline]] QPointF noise(const Column &c, Row &r) const {
        const int ix = c.ix;
        const double rx = c.rx, sx = c.sx;
        if (ix != r.ix) {
            r.ix = ix;
            for (int set = 0; set < 2; ++set)
                for (int k = 0; k < 4; ++k)
                    r.corners[set][k] = at(set, ix + (k & 1), r.iy + (k >> 1));
        }
        double out[2];
        for (int set = 0; set < 2; ++set) {
            auto corner = [&](int dx, int dy) {
                const QPointF &g = r.corners[set][dx + 2 * dy];
                return g.x() * (rx - dx) + g.y() * (r.ry - dy);
            };
            const double c00 = corner(0, 0), c10 = corner(1, 0), c01 = corner(0, 1), c11 = corner(1, 1);
            const double a = c00 + sx * (c10 - c00);
            const double b = c01 + sx * (c11 - c01);
            out[set] = a + r.sy * (b - a);
        }
        return QPointF(out[0], out[1]);
    }

private:
    const QImage &_noise;
    const uchar *_bits;
    qsizetype _line;
    const std::array<double, 4096> &_unpack;
};

// The picture's pixels read without a call per pixel.
struct Pixels {
    explicit Pixels(const QImage &image)
        : bits(image.constBits()), line(image.bytesPerLine()), w(image.width()), h(image.height()) {}
    const uchar *bits;
    qsizetype line;
    int w, h;
    const QRgb &at(int x, int y) const { return reinterpret_cast<const QRgb *>(bits + qsizetype(y) * line)[x]; }
};

QRgb sample(const Pixels &image, double x, double y) {
    const int x0 = floorInt(x), y0 = floorInt(y);
    // The four pixels around the place; outside the picture they are clear.
    QRgb taps[4];
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < image.w && y0 + 1 < image.h) {
        const QRgb *top = &image.at(x0, y0);
        const QRgb *under = &image.at(x0, y0 + 1);
        taps[0] = top[0], taps[1] = top[1], taps[2] = under[0], taps[3] = under[1];
    } else {
        for (int k = 0; k < 4; ++k) {
            const int xx = x0 + (k & 1), yy = y0 + (k >> 1);
            taps[k] = xx < 0 || yy < 0 || xx >= image.w || yy >= image.h ? 0 : image.at(xx, yy);
        }
    }
    if ((taps[0] | taps[1] | taps[2] | taps[3]) == 0)
        return 0;
    const double fx = x - x0, fy = y - y0;
    double acc[4] = {0, 0, 0, 0};
    for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx) {
            const QRgb p = taps[dx + 2 * dy];
            if (!p)
                continue;
            const double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            acc[0] += w * qRed(p), acc[1] += w * qGreen(p), acc[2] += w * qBlue(p), acc[3] += w * qAlpha(p);
        }
    auto c = [](double v) { return std::min(int(v + 0.5), 255); }; // v is never below 0
    return qRgba(c(acc[0]), c(acc[1]), c(acc[2]), c(acc[3]));
}

} // namespace

QPointF bendNoise(const QImage &noise, double x, double y) {
    const Gradients gradients(noise);
    Gradients::Row row = Gradients::row(y);
    return gradients.noise(x, row);
}

InkTable inkTableOf(const QImage &source) {
    const QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Pixels pixels(picture);
    InkTable t;
    const int pw = picture.width(), ph = picture.height();
    t.width = pw;
    t.height = ph;
    t.sums.assign(size_t(pw + 1) * size_t(ph + 1), 0);
    t.left = pw, t.top = ph;
    for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
            const int ink = qAlpha(pixels.at(x, y)) ? 1 : 0;
            if (ink) {
                t.left = std::min(t.left, x), t.right = std::max(t.right, x);
                t.top = std::min(t.top, y), t.bottom = y;
            }
            t.sums[size_t(y + 1) * (pw + 1) + size_t(x + 1)] = ink + t.sums[size_t(y) * (pw + 1) + size_t(x + 1)] +
                                                                t.sums[size_t(y + 1) * (pw + 1) + size_t(x)] -
                                                                t.sums[size_t(y) * (pw + 1) + size_t(x)];
        }
    }
    return t;
}

QImage bend(const std::array<float, 21> &u, const QImage &source, QSizeF region, const QImage &noise, double ratio,
            const InkTable *inkTable, QRect *inkedBox) {
    const QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, int(std::ceil(region.width() * ratio))), h = std::max(1, int(std::ceil(region.height() * ratio)));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (inkedBox)
        *inkedBox = QRect();
    if (noise.isNull() || picture.isNull())
        return out;
    const double scale = u[20];
    const Gradients gradients(noise);
    const Pixels pixels(picture);
    // The noise stays within ±1, so a place farther than the scale from any
    // inked pixel of the picture stays clear: a summed count of inked pixels
    // tells such places without reading the noise.
    InkTable own;
    if (!inkTable || inkTable->width != picture.width() || inkTable->height != picture.height()) {
        own = inkTableOf(picture);
        inkTable = &own;
    }
    const int pw = picture.width(), ph = picture.height();
    const std::vector<int> &inked = inkTable->sums;
    const int inkLeft = inkTable->left, inkRight = inkTable->right, inkTop = inkTable->top, inkBottom = inkTable->bottom;
    if (inkRight < 0)
        return out;
    // The noise of unit gradients stays within sqrt(2)/2 of zero; 0.75 leaves room for the table's rounding.
    const int reach = int(std::ceil(kBendNoiseBound * std::abs(scale) * ratio)) + 2;
    // A window [c - reach, c + reach] around a place that misses the inked
    // rows or columns holds no ink, so the place stays clear.
    const auto misses = [&](int c, int low, int high) { return c + reach < low || c - reach > high; };
    // The window [c - reach, c + reach] around a floor cell c, cut to the picture's n pixels.
    struct Window {
        int from, to;
    };
    const auto window = [&](int c, int n) {
        return Window{std::clamp(c - reach, 0, n), std::clamp(c + reach + 1, 0, n)};
    };
    // Whether the window around a place holds no ink: the summed count's rows
    // y0 and y1 of the place's row, and its columns.
    const auto clearAround = [&](const Window &xs, const int *y0, const int *y1) {
        return y1[xs.to] - y1[xs.from] - y0[xs.to] + y0[xs.from] == 0;
    };
    // A place's column is px plus a constant: only the columns near the ink
    // (one more each side for rounding) are looked at.
    const double shift = (u[0] - u[2]) * ratio;
    const int pxFrom = std::max(0, floorInt(inkLeft - reach - shift) - 2);
    const int pxTo = std::min(w, floorInt(inkRight + reach - shift) + 3);
    // What depends on the column alone, worked out once for every row.
    struct Place {
        double sx;
        Window xs;
        bool misses;
        Gradients::Column noise;
    };
    std::vector<Place> places;
    places.reserve(size_t(std::max(0, pxTo - pxFrom)));
    for (int px = pxFrom; px < pxTo; ++px) {
        const double sx = u[0] + (px + 0.5) / ratio;
        const double cx = (sx - u[2]) * ratio - 0.5;
        const int fx = floorInt(cx);
        const Window xs = window(fx, pw);
        places.push_back({sx, xs, misses(fx, inkLeft, inkRight) || xs.from >= xs.to,
                          Gradients::column(sx * u[6] + u[8])});
    }
    int boxLeft = w, boxRight = -1, boxTop = h, boxBottom = -1;
    for (int py = 0; py < h; ++py) {
        // The place in the span's frame, so neighbouring letters waver together.
        const double sy = u[1] + (py + 0.5) / ratio;
        const double cy = (sy - u[3]) * ratio - 0.5;
        const int fy = floorInt(cy);
        const Window ys = window(fy, ph);
        if (misses(fy, inkTop, inkBottom) || ys.from >= ys.to)
            continue;
        const int *y0 = inked.data() + size_t(ys.from) * (pw + 1), *y1 = inked.data() + size_t(ys.to) * (pw + 1);
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(py));
        Gradients::Row noiseRow = Gradients::row(sy * u[7] + u[9]);
        for (int px = pxFrom; px < pxTo; ++px) {
            const Place &place = places[size_t(px - pxFrom)];
            const double sx = place.sx;
            if (place.misses || clearAround(place.xs, y0, y1))
                continue;
            const QPointF n = gradients.noise(place.noise, noiseRow);
            const double dx = scale * n.x(), dy = scale * n.y();
            const double qx = (sx + dx - u[2]) * ratio - 0.5, qy = (sy + dy - u[3]) * ratio - 0.5;
            const QRgb p = sample(pixels, qx, qy);
            row[px] = p;
            if (qAlpha(p)) {
                boxLeft = std::min(boxLeft, px), boxRight = std::max(boxRight, px);
                boxTop = std::min(boxTop, py), boxBottom = py;
            }
        }
    }
    if (inkedBox && boxRight >= 0)
        *inkedBox = QRect(QPoint(boxLeft, boxTop), QPoint(boxRight, boxBottom));
    return out;
}

namespace {

// Whether an event loop can run deferred work.
bool loopRuns() { return !QCoreApplication::startingUp() && !QCoreApplication::closingDown(); }

// The image of the seed after the current frame, then the next seed's.
void makeFrom(LoadedKit *kit, std::weak_ptr<bool> kitAlive, size_t k, std::function<bool()> gone,
              std::function<void()> ready) {
    QTimer::singleShot(0, [=] {
        if (kitAlive.expired() || (gone && gone()))
            return;
        kit->make(WispTables::kSeeds[k]);
        if (k + 1 < WispTables::kSeeds.size())
            makeFrom(kit, kitAlive, k + 1, gone, ready);
        else if (ready && !(gone && gone()))
            ready();
    });
}

} // namespace

LoadedKit &processKit() {
    static LoadedKit kit;
    return kit;
}

void LoadedKit::load(std::span<const int> seeds) {
    _loaded = true;
    for (const int seed : seeds)
        _kit.table(seed);
}

std::optional<QImage> LoadedKit::tableNow(int seed) {
    if (!_loaded)
        return std::nullopt;
    if (auto made = _kit.tableNow(seed))
        return made;
    if (std::find(_asked.begin(), _asked.end(), seed) == _asked.end() && loopRuns()) {
        _asked.push_back(seed);
        QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(_alive), seed] {
            if (alive.expired())
                return;
            std::erase(_asked, seed);
            _kit.table(seed);
        });
    }
    return std::nullopt;
}

void WispTables::want(bool eager, std::function<bool()> gone, std::function<void()> ready) {
    if (_wanted)
        return;
    _wanted = true;
    if (eager) {
        _kit->load(kSeeds);
        if (ready && !(gone && gone()))
            ready();
        return;
    }
    _kit->load({});
    if (loopRuns())
        makeFrom(_kit, _kit->lifetime(), 0, std::move(gone), std::move(ready));
}

} // namespace stelvane::notes::looks
