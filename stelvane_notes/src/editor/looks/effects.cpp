#include "stelvane_notes/src/editor/looks/effects.h"

#include "stelvane_notes/src/editor/looks/smoke.h"

#include "stelvane_notes/src/editor/looks/wisp_bend.h"
#include "stelvane_view/blur_mask.h"

#include <QMutex>
#include <QPainter>

#include <array>
#include <cmath>
#include <list>
#include <unordered_map>

#include <QHash>

namespace stelvane::notes::looks {

namespace {
double theClock = 0;
} // namespace

double motionClock() { return theClock; }
void setMotionClock(double seconds) { theClock = seconds; }

Fx Fx::_of(const QString &piece) {
    const QStringList parts = piece.split(u'@');
    Fx fx;
    fx.name = parts.value(0);
    bool ok = false;
    const double v = parts.value(1).toDouble(&ok);
    fx.value = ok ? v : 0;
    fx.spanId = parts.value(2);
    const int i = parts.value(3).toInt(&ok);
    fx.index = ok ? i : 0;
    return fx;
}

std::vector<Fx> Fx::parse(const QString &text) {
    std::vector<Fx> out;
    for (const QString &piece : text.split(u'|', Qt::SkipEmptyParts))
        out.push_back(_of(piece));
    return out;
}

double _turn(double d, double period, double t) {
    const double x = std::fmod(t * 1000 - d, period);
    return (x < 0 ? x + period : x) / period;
}

double _ease(double x) {
    x = std::clamp(x, 0.0, 1.0);
    // The cubic Bézier (0.42, 0, 0.58, 1): find the parameter whose x is x, then its y.
    auto bx = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    auto by = [](double s) { return 3 * (1 - s) * s * s + s * s * s; };
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bx(mid) < x ? lo : hi) = mid;
    }
    return by((lo + hi) / 2);
}

double waveLift(double d, double t) {
    const double u = _turn(std::round(d), 1600, t);
    if (u < 0.25)
        return -0.14 * _ease(u / 0.25);
    if (u >= 0.75)
        return 0.1 * (1 - _ease((u - 0.75) / 0.25));
    return 0.24 * _ease((u - 0.25) / 0.5) - 0.14;
}

double hauntFade(double d, double t) {
    const double u = _turn(std::round(d), 4400, t);
    return u < 0.5 ? _ease(u / 0.5) : 1 - _ease((u - 0.5) / 0.5);
}

double shimmerGlint(double d, double t) {
    const double u = _turn(std::round(d), 3200, t);
    return u >= 0.805 && u < 0.925 ? 1 : 0;
}

namespace {
double round4(double x) { return std::round(x * 1e4) / 1e4; }
double round2(double x) { return std::round(x * 100) / 100; }
} // namespace

HeatParams heatFilter(bool reduced, double t, double baseSize, double strength) {
    const double b = std::max(baseSize / 16, 0.5);
    const QPointF f0(round4(0.02 / b), round4(0.085 / b));
    const QPointF f1(round4(0.028 / b), round4(0.12 / b));
    HeatParams p;
    if (!reduced) {
        const double l = std::fmod(t, 2.4) / 2.4;
        const double m = l < 0.5 ? 2 * l : 2 - 2 * l;
        p.frequency = f0 + (f1 - f0) * m;
        p.seed = 7 + std::clamp(int(std::floor(std::fmod(t, 0.9) / 0.15)), 0, 5);
    } else {
        p.frequency = f0;
        p.seed = 7;
    }
    p.scale = round2(5.5 * b * strength);
    p.blur = round2(0.6 * b * strength);
    return p;
}

FrostParams frostFilter(bool reduced, double t, double baseSize) {
    const double b = std::max(baseSize / 16, 0.5);
    FrostParams p;
    p.radius = 1.4 * b;
    p.seed = 3;
    if (!reduced) {
        const double e = std::fmod(t, 7) / 7;
        if (e < 0.45)
            p.radius *= e * 0.5 / 0.45 + 0.5;
        else if (e >= 0.8)
            p.radius *= 1 - (e - 0.8) * 0.5 / 0.2;
        p.seed = 3 + std::clamp(int(std::floor(std::fmod(t, 4.8) / 1.2)), 0, 3);
    }
    p.blur = 0.35 * b;
    p.frequency = 0.55 / b;
    return p;
}

double chromiumBlur(double s, double ratio) {
    const double d = std::floor(s * ratio * 3 * std::sqrt(2 * M_PI) / 4 + 0.5);
    const double variance = int(d) % 2 == 1 ? 3 * (d * d - 1) / 12
                                             : 2 * (d * d - 1) / 12 + ((d + 1) * (d + 1) - 1) / 12;
    return d > 1 ? std::sqrt(variance) / ratio : 0;
}

void blurImage(QImage &image, double sigma) {
    if (sigma <= 0.01 || image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    // Premultiplied channels blur apart and alike: one alpha plane each,
    // blurred with zero edges; a plane that is empty stays empty.
    // Planes in the pixel's byte order (alpha, red, green, blue from the top byte down).
    std::array<QImage, 4> planes;
    for (QImage &plane : planes)
        plane = QImage(w, h, QImage::Format_Alpha8);
    QRgb any = 0; // every pixel ORed: which channels hold ink anywhere
    for (int y = 0; y < h; ++y) {
        const QRgb *__restrict row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *__restrict a = planes[0].scanLine(y), *__restrict r = planes[1].scanLine(y),
                          *__restrict g = planes[2].scanLine(y), *__restrict b = planes[3].scanLine(y);
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            a[x] = uchar(p >> 24), r[x] = uchar(p >> 16), g[x] = uchar(p >> 8), b[x] = uchar(p);
            any |= p;
        }
    }
    for (size_t c = 0; c < 4; ++c)
        if ((any >> (24 - 8 * c)) & 0xff)
            ::stelvane::view::blurAlpha(planes[c], sigma);
    for (int y = 0; y < h; ++y) {
        QRgb *__restrict row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *__restrict a = planes[0].constScanLine(y), *__restrict r = planes[1].constScanLine(y),
                                *__restrict g = planes[2].constScanLine(y), *__restrict b = planes[3].constScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = QRgb(a[x]) << 24 | QRgb(std::min(r[x], a[x])) << 16 | QRgb(std::min(g[x], a[x])) << 8 |
                     QRgb(std::min(b[x], a[x]));
    }
}

QImage dilateImage(const QImage &source, int radius) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return image;
    const int w = image.width(), h = image.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int best = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(yy));
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int xx = x + dx;
                    if (xx >= 0 && xx < w)
                        best = std::max(best, qAlpha(row[xx]));
                }
            }
            dst[x] = qRgba(0, 0, 0, best);
        }
    }
    return out;
}

namespace {

struct GrainKey {
    int seed;
    double frequency, ratio;
    bool operator==(const GrainKey &) const = default;
};
size_t qHash(const GrainKey &k, size_t seed = 0) { return ::qHashMulti(seed, k.seed, k.frequency, k.ratio); }

struct Grain {
    QImage image; // Alpha8
    QSizeF size;  // logical px
};

QImage makeGrain(int seed, QSizeF size, double frequency, double ratio) {
    const int w = int(std::ceil(size.width() * ratio)), h = int(std::ceil(size.height() * ratio));
    QImage image(std::max(1, w), std::max(1, h), QImage::Format_Alpha8);
    image.fill(0);
    const art::Turbulence noise(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double sum = turbulenceSum(noise, (x + 0.5) / ratio + 0.5, (y + 0.5) / ratio + 0.5, frequency, frequency);
            const double n = std::clamp((sum + 1) / 2, 0.0, 1.0);
            const double a = std::clamp(5 * n - 1.9, 0.0, 1.0);
            row[x] = uchar(std::lround(a * 255));
        }
    }
    return image;
}

} // namespace

QImage frostGrain(int seed, QSizeF need, double frequency, double ratio) {
    static QMutex lock;
    static QHash<GrainKey, Grain> _grains;
    const GrainKey key{seed, frequency, ratio};
    const QMutexLocker locked(&lock);
    const auto it = _grains.constFind(key);
    if (it != _grains.cend() && it->size.width() >= need.width() && it->size.height() >= need.height())
        return it->image;
    const auto step = [](double have, double want) { return std::max(have, std::ceil(std::max(0.0, want) / 48) * 48); };
    const QSizeF size(step(it != _grains.cend() ? it->size.width() : 96, need.width()),
                      step(it != _grains.cend() ? it->size.height() : 48, need.height()));
    Grain made{makeGrain(seed, size, frequency, ratio), {}};
    made.size = QSizeF(made.image.width() / ratio, made.image.height() / ratio);
    _grains.insert(key, made);
    return made.image;
}

void grainOut(QImage &image, const QImage &grain, QPointF origin, QPointF frame, double ratio) {
    if (image.isNull() || grain.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int gw = grain.width(), gh = grain.height();
    const auto wrap = [](long v, int n) { return int(((v % n) + n) % n); };
    const long x0 = std::lround(std::floor((origin.x() + frame.x()) * ratio));
    const long y0 = std::lround(std::floor((origin.y() + frame.y()) * ratio));
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *g = grain.constScanLine(wrap(y0 + y, gh));
        for (int x = 0; x < image.width(); ++x) {
            const int a = g[wrap(x0 + x, gw)];
            if (a == 255)
                continue;
            const QRgb p = row[x];
            const auto scaled = [a](int c) { return (c * a + 127) / 255; };
            row[x] = qRgba(scaled(qRed(p)), scaled(qGreen(p)), scaled(qBlue(p)), scaled(qAlpha(p)));
        }
    }
}

void tint(QImage &image, const QColor &color) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
}

QImage inkedPart(const QImage &image, int margin) {
    if (image.isNull())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = argb.width(), h = argb.height();
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        int x = 0;
        while (x < w && qAlpha(row[x]) == 0)
            ++x;
        if (x == w)
            continue;
        int end = w - 1;
        while (qAlpha(row[end]) == 0)
            --end;
        left = std::min(left, x);
        right = std::max(right, end);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return {};
    return inkedPart(argb, QRect(QPoint(left, top), QPoint(right, bottom)), margin);
}

QImage inkedPart(const QImage &image, const QRect &inked, int margin) {
    if (image.isNull() || inked.isEmpty())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect cut = inked.adjusted(-margin, -margin, margin, margin) & argb.rect();
    QImage part = argb.copy(cut);
    part.setDevicePixelRatio(image.devicePixelRatio());
    part.setOffset(image.offset() + cut.topLeft());
    return part;
}

void drawInked(QPainter &canvas, QPointF at, const QImage &image) {
    if (image.isNull())
        return;
    const double ratio = image.devicePixelRatio();
    const QPointF topLeft = at + QPointF(image.offset()) / ratio;
    const QTransform device = canvas.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio) {
        canvas.drawImage(topLeft, image);
        return;
    }
    // The pixels land one to one on the device's: blitted in device
    // coordinates rather than scaled. The view shares the pixels.
    const QImage flat(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    const QTransform world = canvas.worldTransform();
    canvas.setWorldTransform(device.inverted() * world);
    canvas.drawImage(device.map(topLeft), flat);
    canvas.setWorldTransform(world);
}

namespace {

QColor mixColor(const QColor &a, const QColor &b, double f) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

// The letter alone, in a colour, on a transparent picture of the region at the ratio.
// The phase (device px) moves the letter within the picture, for a picture
// that lands on whole device pixels to keep the letter where the words are.
QImage letterPicture(const LetterBrenik &form, const QRectF &region, double ratio, const QColor &color,
                     QPointF phase = {}) {
    QImage image(std::max(1, int(std::ceil(region.width() * ratio))), std::max(1, int(std::ceil(region.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(phase);
    p.scale(ratio, ratio);
    p.translate(-region.topLeft());
    p.setPen(color);
    form.painter().draw(&p, QPointF(0, 0));
    return image;
}


// The frost colour matrix on 0-255 channels.
void frostMatrix(QImage &image) {
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            if (!a)
                continue;
            // Work on straight colour, then premultiply again.
            const double k = 255.0 / a;
            auto ch = [&](int v, double m, double off) {
                return std::clamp(int(std::lround((v * k * m + off) * a / 255.0)), 0, a);
            };
            row[x] = qRgba(ch(qRed(row[x]), 0.82, 5.1), ch(qGreen(row[x]), 0.92, 10.2), ch(qBlue(row[x]), 1, 25.5), a);
        }
    }
}

} // namespace

namespace {

struct KeptPictures {
    std::list<std::pair<QString, QImage>> order; // oldest first
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> byKey;
    qint64 bytes = 0;
    QHash<QString, std::shared_ptr<QImage>> ahead; // made ahead of the paint, not kept yet
};

KeptPictures &keptPictures() {
    static KeptPictures k;
    return k;
}

} // namespace

const QImage &WispKept::image(const QString &key, const std::function<QImage()> &make) {
    KeptPictures &k = keptPictures();
    if (const auto it = k.byKey.find(key); it != k.byKey.end()) {
        k.order.splice(k.order.end(), k.order, *it);
        return k.order.back().second;
    }
    QImage image;
    if (const auto ready = k.ahead.find(key); ready != k.ahead.end()) {
        image = std::move(**ready);
        k.ahead.erase(ready);
    } else {
        image = make();
    }
    k.bytes += image.sizeInBytes();
    k.order.emplace_back(key, std::move(image));
    k.byKey.insert(key, std::prev(k.order.end()));
    while (k.bytes > kBudget && k.order.size() > 1) {
        k.bytes -= k.order.front().second.sizeInBytes();
        k.byKey.remove(k.order.front().first);
        k.order.pop_front();
    }
    return k.order.back().second;
}

void WispKept::prepare(const QString &key, const std::function<QImage()> &base, std::function<QImage(QImage)> finish,
                       PaintWork &work) {
    KeptPictures &k = keptPictures();
    if (k.byKey.contains(key) || k.ahead.contains(key))
        return;
    if (k.ahead.size() > 4096)
        k.ahead.clear(); // asked for and never drawn
    auto slot = std::make_shared<QImage>();
    k.ahead.insert(key, slot);
    work.add([slot, picture = base(), finish = std::move(finish)]() mutable { *slot = finish(std::move(picture)); });
}

qint64 WispKept::bytes() { return keptPictures().bytes; }
int WispKept::count() { return int(keptPictures().order.size()); }
void WispKept::forgetAll() {
    keptPictures().order.clear();
    keptPictures().byKey.clear();
    keptPictures().bytes = 0;
    keptPictures().ahead.clear();
}

std::optional<double> EffectLetter::_of(const QString &name) const {
    for (const Fx &f : fx)
        if (f.name == name)
            return f.value;
    return std::nullopt;
}

bool EffectLetter::moves() const {
    if (reducedMotion)
        return false;
    for (const Fx &f : fx)
        if (f.name == u"wave" || f.name == u"shimmer" || f.name == u"haunt" || f.name == u"heat" ||
            f.name == u"haze" || f.name == u"frost")
            return true;
    return false;
}

namespace {

// Whether every pixel is the colour at its own coverage (a letter drawn in
// it, not a colour glyph), to a rounding.
bool inOneColour(const QImage &image, const QColor &color) {
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            const auto near = [a](int channel, int full) { return std::abs(channel - full * a / 255) <= 2; };
            if (a && !(near(qRed(row[x]), color.red()) && near(qGreen(row[x]), color.green()) &&
                       near(qBlue(row[x]), color.blue())))
                return false;
        }
    }
    return true;
}

// A picture in one colour blurred through its coverage alone, then coloured
// again: a quarter of the work of blurring every channel. Other pictures
// blur every channel.
void blurOneColour(QImage &image, double sigma, QColor color) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !inOneColour(image, color)) {
        blurImage(image, sigma);
        return;
    }
    QImage coverage = image.convertToFormat(QImage::Format_Alpha8);
    ::stelvane::view::blurAlpha(coverage, sigma);
    QImage out = coverage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    color.setAlpha(255); // the coverage holds the colour's own alpha
    tint(out, color);
    out.setOffset(image.offset());
    out.setDevicePixelRatio(image.devicePixelRatio());
    image = out;
}

// What a heat letter's bend reads: equal keys give equal pictures.
struct BentKey {
    const LetterBrenik *form = nullptr;
    double ratio = 0;
    std::array<float, 21> uniforms{};
    int seed = 0;
    double blur = 0;
    bool operator==(const BentKey &) const = default;
};

struct BentKeyHash {
    size_t operator()(const BentKey &k) const {
        size_t h = ::qHashMulti(0, quintptr(k.form), k.ratio, k.seed, k.blur);
        return ::qHashBits(k.uniforms.data(), sizeof(k.uniforms), h);
    }
};

// Everything one bend needs, taken on the UI thread.
struct BendInputs {
    BentKey key;
    QRectF region; // the bend's region, relative to the letter's origin
    QImage picture, noise;
    std::shared_ptr<const InkTable> ink;
    QColor color;
    double blur = 0; // logical px
};

// Where a letter picture is inked, worked out once per picture.
std::shared_ptr<const InkTable> inkOf(const QImage &picture) {
    static QHash<qint64, std::shared_ptr<const InkTable>> tables;
    if (const auto it = tables.constFind(picture.cacheKey()); it != tables.cend())
        return *it;
    if (tables.size() > 2 * LetterBrenik::kKept)
        tables.clear(); // mostly pictures remade or forms gone
    auto table = std::make_shared<const InkTable>(inkTableOf(picture));
    tables.insert(picture.cacheKey(), table);
    return table;
}

// The bend's inputs, or none while the kit or the seed's noise is not ready.
std::optional<BendInputs> bendInputs(LetterBrenik &form, QPointF offset, const HeatParams &hp, double ratio) {
    const auto noise = processKit().tableNow(hp.seed);
    if (!noise)
        return std::nullopt;
    BendInputs in;
    in.picture = form.image(ratio); // made first: it sets the picture's rectangle
    // Displacements reach about the scale: the picture's rectangle grown by it is enough.
    const double pad = hp.scale + 3 * hp.blur + 1;
    in.region = form.bounds().adjusted(-pad, -pad, pad, pad);
    WispSmoke smoke;
    smoke.seed = hp.seed;
    smoke.frequency = hp.frequency;
    smoke.scale = hp.scale;
    smoke.blur = hp.blur;
    in.key = {&form, ratio, bendUniforms(offset + in.region.topLeft(), form.bounds().translated(offset), smoke), hp.seed,
              hp.blur};
    in.noise = *noise;
    in.ink = inkOf(in.picture);
    in.color = form.color();
    in.blur = chromiumBlur(hp.blur, ratio);
    return in;
}

// The bent letter, cut to its ink and softened; reads nothing but its inputs.
QImage bentPicture(const BendInputs &in) {
    const double ratio = in.key.ratio;
    // Only the inked part is blurred and drawn; the margin holds the blur's reach.
    QRect inked;
    const QImage whole = bend(in.key.uniforms, in.picture, in.region.size(), in.noise, ratio, in.ink.get(), &inked);
    QImage bent = inkedPart(whole, inked, in.blur >= 0.05 ? int(std::ceil(in.blur * ratio * 3)) + 2 : 1);
    if (bent.isNull())
        return bent;
    if (in.blur >= 0.05)
        blurOneColour(bent, in.blur * ratio, in.color);
    bent.setDevicePixelRatio(ratio);
    return bent;
}

// Bent pictures made ahead of a line's paint, each taken by its letter's draw.
struct BentAhead {
    std::shared_ptr<LetterBrenik> keep; // its address stays the key's
    QImage image;
};
using BentMap = std::unordered_map<BentKey, std::shared_ptr<BentAhead>, BentKeyHash>;
BentMap &bentAhead() {
    static BentMap map;
    return map;
}

void prepareBend(const std::shared_ptr<LetterBrenik> &form, QPointF offset, const HeatParams &hp, double ratio,
                 PaintWork &work) {
    auto in = bendInputs(*form, offset, hp, ratio);
    if (!in)
        return;
    BentMap &ahead = bentAhead();
    if (ahead.size() > 4096)
        ahead.clear(); // letters asked for and never drawn
    auto &slot = ahead[in->key];
    if (slot)
        return;
    slot = std::make_shared<BentAhead>();
    slot->keep = form;
    work.add([slot = slot, in = std::move(*in)] { slot->image = bentPicture(in); });
}

// Heat bends the letter's picture by the noise of its seed, in the line's
// frame so that neighbouring letters waver together. Until the noise is
// made the letter is drawn softened in place.
// The letter's other effects (a tint, a haunting blur) change the bent
// picture through filter before it is drawn.
void drawBentLetter(QPainter &canvas, LetterBrenik &form, QPointF offset, const HeatParams &hp, double ratio,
                    const std::function<void(QImage &)> &filter) {
    const auto in = bendInputs(form, offset, hp, ratio);
    if (!in) {
        QImage soft = form.image(ratio);
        const double blur = chromiumBlur(hp.blur, ratio);
        if (blur >= 0.05)
            blurOneColour(soft, blur * ratio, form.color());
        if (filter)
            filter(soft);
        soft.setDevicePixelRatio(ratio);
        drawInked(canvas, form.bounds().topLeft(), soft);
        return;
    }
    QImage bent;
    BentMap &ahead = bentAhead();
    if (const auto it = ahead.find(in->key); it != ahead.end()) {
        bent = std::move(it->second->image);
        ahead.erase(it);
    } else {
        bent = bentPicture(*in);
    }
    if (filter && !bent.isNull()) {
        filter(bent);
        bent.setDevicePixelRatio(ratio);
    }
    drawInked(canvas, in->region.topLeft(), bent);
}

// The frost's rime: the letter grown by the radius, tinted icy, kept only
// where the grain (laid in the line's frame, so it runs on across the
// letters) is dense, then softened.
QImage rimeOf(const QImage &layer, const FrostParams &fp, QPointF origin, QPointF frame, double ratio, bool dark) {
    QImage rime = dilateImage(layer, int(std::lround(fp.radius * ratio)));
    tint(rime, dark ? QColor(0xcd, 0xea, 0xff, 242) : QColor(0x5a, 0xa6, 0xda, 242));
    const QSizeF need(origin.x() + layer.width() / ratio + frame.x(), origin.y() + layer.height() / ratio + frame.y());
    grainOut(rime, frostGrain(fp.seed, need, fp.frequency, ratio), origin, frame, ratio);
    const double blur = chromiumBlur(fp.blur, ratio);
    if (blur >= 0.05)
        blurImage(rime, blur * ratio);
    return rime;
}

// The shimmer's glow under a letter on a dark ground.
void drawGlow(QPainter &p, const QImage &layer, double glint, double em, double ratio, bool dark) {
    if (glint > 0 && dark) {
        for (const auto &[k, a] : {std::pair{0.6, 0.55}, std::pair{0.28, 1.0}}) {
            QImage glow = layer;
            blurImage(glow, k * em / 2 * ratio);
            p.setOpacity(glint * a);
            p.drawImage(0, 0, glow);
        }
        p.setOpacity(1);
    }
}

} // namespace

double EffectLetter::heatValue() const {
    double heat = 0;
    for (const Fx &f : fx)
        if ((f.name == u"heat" || f.name == u"haze") && f.value > heat)
            heat = f.value;
    return heat;
}

// What a letter's effects ask of one paint, at the clock's time.
struct LetterPlan {
    double em = 16, ratio = 1;
    QRectF region; // every filter's reach around the letter
    QColor color;
    double heat = 0, opacity = 1, hauntBlur = 0, glint = 0;
    bool frost = false;
    FrostParams fp;
    QPointF frame; // where the letter stands in its line, in eighths of a px: the frost grain's frame
    // A kept picture lands on whole device pixels at drawnAt, the letter's
    // quarter-pixel phase (device px) drawn inside it.
    QPointF phase, drawnAt;
    // Nothing to filter: the letter itself, moved and faded.
    bool plain() const { return glint <= 0 && !frost && hauntBlur <= 0.01; }
};

namespace {

// Where the kept picture of a letter drawn with this world transform lands.
void placeKept(LetterPlan &plan, const QTransform &world) {
    const KeptPlacement k = keptPlacement(world, plan.region, plan.ratio, true);
    plan.phase = k.phase;
    plan.drawnAt = k.drawnAt;
}

// The filtered letter from its picture; reads nothing but its inputs.
QImage filteredLetter(const LetterPlan &plan, QImage layer, const QColor &background, bool dark) {
    const double ratio = plan.ratio;
    QImage out(layer.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    drawGlow(p, layer, plan.glint, plan.em, ratio, dark);
    if (plan.frost)
        p.drawImage(0, 0, rimeOf(layer, plan.fp, plan.region.topLeft(), plan.frame, ratio, dark));
    if (plan.glint > 0 && !dark)
        tint(layer, mixColor(plan.color, mixColor(background, plan.color, 0.32), plan.glint));
    else if (plan.frost)
        frostMatrix(layer);
    p.drawImage(0, 0, layer);
    p.end();
    if (plan.hauntBlur > 0.01)
        blurImage(out, plan.hauntBlur * ratio);
    out.setDevicePixelRatio(ratio);
    return inkedPart(out);
}

// What lies under a bent letter: the shimmer's glow and the frost's rime.
QImage underBent(const LetterPlan &plan, const QImage &layer, bool dark) {
    QImage out(layer.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    drawGlow(p, layer, plan.glint, plan.em, plan.ratio, dark);
    if (plan.frost)
        p.drawImage(0, 0, rimeOf(layer, plan.fp, plan.region.topLeft(), plan.frame, plan.ratio, dark));
    p.end();
    out.setDevicePixelRatio(plan.ratio);
    return inkedPart(out);
}

} // namespace

LetterPlan EffectLetter::planOf(QSizeF size, QPointF offset, const RunLook &run, double ratio, double t) const {
    LetterPlan plan;
    plan.em = run.size;
    plan.ratio = ratio;
    // The letter region: wide enough for every filter's reach (the wider
    // region of the bend is the heat path's own).
    const double reach = 0.6 * plan.em + 0.15 * plan.em + 3 * std::max(0.35, 0.6) * std::max(baseSize / 16, 0.5) + 2;
    plan.region = QRectF(-reach, -reach, size.width() + 2 * reach, size.height() + 2 * reach);
    plan.color = run.color;
    // Heat (or haze above heat): the strongest value above 0.
    plan.heat = heatValue();
    plan.frost = _of(QStringLiteral("frost")).has_value();
    if (plan.frost) {
        plan.fp = frostFilter(reducedMotion, t, baseSize);
        plan.frame = QPointF(std::round(offset.x() * 8), std::round(offset.y() * 8)) / 8;
    }
    // Haunt: fade and soften the whole letter.
    if (const auto haunt = _of(QStringLiteral("haunt"))) {
        if (reducedMotion) {
            plan.opacity = 0.55;
        } else {
            const double g = hauntFade(*haunt, t);
            plan.opacity = 1 - 0.7 * g;
            plan.hauntBlur = 0.05 * plan.em * g;
        }
    }
    if (const auto shimmer = _of(QStringLiteral("shimmer")); shimmer && !reducedMotion)
        plan.glint = shimmerGlint(*shimmer, t);
    return plan;
}

// Filtered letters are kept as pictures by their quantised parameters.
QString EffectLetter::keptKey(const LetterPlan &plan, const RunLook &run) const {
    // Built by appending: a paint builds one for every filtered letter.
    QString key;
    key.reserve(text.size() + 64);
    const auto field = [&key](qint64 n) {
        key.append(u'|');
        key.append(QString::number(n));
    };
    key.append(u"fx|");
    key.append(text);
    field(qint64(qHash(run.style)));
    field(plan.color.rgba());
    key.append(u'|');
    key.append(QString::number(plan.ratio));
    field(std::lround(plan.glint * 8));
    field(plan.frost ? std::lround(plan.fp.radius * plan.ratio) : -1);
    // The rime's grain, by its seed and where it is laid.
    field(plan.frost ? plan.fp.seed : -1);
    field(plan.frost ? std::lround(plan.frame.x() * 8) : 0);
    field(plan.frost ? std::lround(plan.frame.y() * 8) : 0);
    field(std::lround(plan.hauntBlur * plan.ratio * 8));
    field(dark ? 1 : 0);
    field(std::lround(plan.phase.x() * 4));
    field(std::lround(plan.phase.y() * 4));
    return key;
}

void EffectLetter::prepareLetter(const QPainter &canvas, const std::shared_ptr<LetterBrenik> &form, QPointF offset,
                                 const RunLook &run, PaintWork &work) const {
    const double t = motionClock(), ratio = paintPixelRatio(canvas);
    LetterPlan plan = planOf(form->size(), offset, run, ratio, t);
    if (plan.heat > 0) {
        prepareBend(form, offset, heatFilter(reducedMotion, t, baseSize, plan.heat), ratio, work);
        return;
    }
    if (plan.plain())
        return;
    // The transform drawLetter will see: moved to the letter, and by its wave.
    QTransform world = canvas.worldTransform();
    world.translate(offset.x(), offset.y());
    if (const auto wave = _of(QStringLiteral("wave")); wave && !reducedMotion)
        world.translate(0, waveLift(*wave, t) * plan.em);
    placeKept(plan, world);
    WispKept::prepare(
        keptKey(plan, run), [&] { return letterPicture(*form, plan.region, ratio, plan.color, plan.phase); },
        [plan, background = background, dark = dark](QImage layer) {
            return filteredLetter(plan, std::move(layer), background, dark);
        },
        work);
}

// A bent letter with the effects it shares: the glow and rime under it, its
// tint (shimmer's, else frost's) and the haunting blur.
void EffectLetter::drawHeated(QPainter &canvas, LetterBrenik &form, QPointF offset, const LetterPlan &plan,
                              const RunLook &run) const {
    const double ratio = plan.ratio;
    if ((plan.glint > 0 && dark) || plan.frost) {
        const QImage &under = WispKept::image(keptKey(plan, run) + QStringLiteral("|under"), [&] {
            return underBent(plan, letterPicture(form, plan.region, ratio, plan.color), dark);
        });
        drawInked(canvas, plan.region.topLeft(), under);
    }
    const QColor glintInk = mixColor(plan.color, mixColor(background, plan.color, 0.32), plan.glint);
    const bool tinted = plan.glint > 0 && !dark;
    std::function<void(QImage &)> filter;
    if (tinted || plan.frost || plan.hauntBlur > 0.01)
        filter = [&plan, tinted, glintInk, ratio](QImage &image) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (tinted)
                tint(image, glintInk);
            else if (plan.frost)
                frostMatrix(image);
            if (plan.hauntBlur > 0.01)
                blurImage(image, plan.hauntBlur * ratio);
        };
    drawBentLetter(canvas, form, offset, heatFilter(reducedMotion, motionClock(), baseSize, plan.heat), ratio, filter);
}

void EffectLetter::drawLetter(QPainter &canvas, LetterBrenik &form, QPointF offset, QSizeF size, const RunLook &run) const {
    const double t = motionClock();
    const double ratio = paintPixelRatio(canvas);
    const LetterPlan plan = planOf(size, offset, run, ratio, t);
    canvas.save();
    if (const auto wave = _of(QStringLiteral("wave")); wave && !reducedMotion)
        canvas.translate(0, waveLift(*wave, t) * plan.em);
    canvas.setOpacity(canvas.opacity() * plan.opacity);
    if (plan.heat > 0) {
        drawHeated(canvas, form, offset, plan, run);
        canvas.restore();
        return;
    }
    if (plan.plain()) {
        canvas.setPen(plan.color);
        form.painter().draw(&canvas, QPointF(0, 0));
        canvas.restore();
        return;
    }
    LetterPlan placed = plan;
    placeKept(placed, canvas.worldTransform());
    const QImage &kept = WispKept::image(keptKey(placed, run), [&] {
        return filteredLetter(placed, letterPicture(form, placed.region, ratio, placed.color, placed.phase), background,
                              dark);
    });
    drawInked(canvas, placed.drawnAt, kept);
    canvas.restore();
}

const LookSheetRef &_effectTheme() {
    static const LookSheetRef sheet = [] {
        auto sheet = std::make_shared<LookSheet>();
        sheet->rules.push_back(
            LookRule{false, QStringLiteral("cm-effect-heat"), 2, {}, [](Props &p, const LookEnv &) { p.weight = 700; }, {}});
        sheet->rules.push_back(LookRule{
            false, QStringLiteral("cm-effectLetter"), 2, {}, {}, [](Props &p, const LookEnv &env) {
                const QString text = p.element.attrs.value(QStringLiteral("data-text"));
                const QString fx = p.element.attrs.value(QStringLiteral("data-fx"));
                const bool reduced = env.tokens->rootTokens()->reducedMotion() || env.tokens->reducedMotion();
                p.paint = MarkPaint::add(p.paint, std::make_shared<EffectLetter>(text, Fx::parse(fx), reduced, env.dark,
                                                                                 env.size,
                                                                                 env.tokens->color(QStringLiteral("brisomar-bg"))));
            }});
        return sheet;
    }();
    return sheet;
}

} // namespace stelvane::notes::looks
