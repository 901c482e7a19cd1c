/*
 * Builds seeded gradient noise and packs it into images, and separately turns highlight colour
 * names into CSS. A seed is brought into range, then drives one random sequence that fills the
 * gradients first and shuffles the lattice afterwards, so the number and order of draws fix the
 * result. The kit caches the packed table per seed.
 */
#include "stelvane_notes/src/art/turbulence.h"

#include <QHash>

#include <cmath>

namespace stelvane::notes::art {

namespace {

constexpr int kModulus = 2147483647; // 2^31 - 1
constexpr int kSeedMax = 2147483646;

// Computes 16807 * r mod kModulus without overflowing int, since 127773 and 2836 are the quotient
// and remainder of kModulus / 16807. For r = 127773 the difference is -2836, which wraps to
// 2147480811. r must not be 0: that gives kModulus, which then repeats forever.
int randomStep(int r) {
    int next = 16807 * (r % 127773) - 2836 * (r / 127773);
    if (next <= 0)
        next += kModulus;
    return next;
}

const QStringList &markColours() {
    static const QStringList names{"blue", "red", "amber", "green", "teal", "purple", "gray"};
    return names;
}

} // namespace

// Maps any int into 1..kSeedMax: 0 becomes 1, -5 becomes 6, and 2147483647 is capped.
int Turbulence::setupSeed(int seed) {
    if (seed <= 0)
        return 1 - (seed % kSeedMax);
    return std::min(seed, kSeedMax);
}

Turbulence::Turbulence(int seed) : _seed(setupSeed(seed)) {
    int r = _seed;
    std::array<int, 256> permutation{};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 256; ++i) {
            permutation[size_t(i)] = i;
            r = randomStep(r);
            const int a = r;
            r = randomStep(r);
            const int b = r;
            double x = double((a % 512) - 256) / 256, y = double((b % 512) - 256) / 256;
            const double length = std::sqrt(x * x + y * y);
            // Both components can be zero, and dividing by that length would give NaN.
            if (length == 0) {
                x = y = 0;
            } else {
                x /= length;
                y /= length;
            }
            _gradients[size_t((k * 256 + i) * 2)] = x;
            _gradients[size_t((k * 256 + i) * 2 + 1)] = y;
        }
    }
    // The partner comes from all 256 slots, not just those up to i; narrowing it would change
    // every table.
    for (int i = 255; i >= 1; --i) {
        r = randomStep(r);
        std::swap(permutation[size_t(i)], permutation[size_t(r % 256)]);
    }
    // The repeat lets i + lattice[k], at most 510, be used as an index without wrapping.
    for (int i = 0; i < 514; ++i)
        _lattice[size_t(i)] = static_cast<unsigned char>(permutation[size_t(i % 256)]);
}

// Maps -1 to 0, 0 to 2048 and 1 to 4095.
int packComponent(double g) {
    return std::clamp(int(std::round((g + 1) / 2 * 4095)), 0, 4095);
}

QByteArray wispNoiseTable(const Turbulence &t) {
    QByteArray bytes(512 * 256 * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    const auto &lattice = t.lattice();
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 256; ++k) {
                const int point = lattice[size_t(i + lattice[size_t(k)])];
                const int qx = packComponent(t.gradient(j, point, 0));
                const int qy = packComponent(t.gradient(j, point, 1));
                unsigned char *px = out + (size_t(i) * 512 + size_t(j * 256 + k)) * 4;
                // Two 12-bit values fill three bytes: 0xABC and 0xDEF become AB, CD, EF.
                px[0] = static_cast<unsigned char>(qx >> 4);
                px[1] = static_cast<unsigned char>(((qx & 15) << 4) | (qy >> 8));
                px[2] = static_cast<unsigned char>(qy & 255);
                px[3] = 255;
            }
        }
    }
    return bytes;
}

const QImage &WispKit::table(int seed) {
    auto it = _images.find(seed);
    if (it == _images.end()) {
        const QByteArray pixels = wispNoiseTable(Turbulence(seed));
        ++_made;
        QImage image(reinterpret_cast<const uchar *>(pixels.constData()), 512, 256, 512 * 4,
                     QImage::Format_RGBA8888);
        // The image only borrows the bytes of pixels, which die with this block, so a deep copy is
        // stored.
        it = _images.insert(seed, image.copy());
    }
    return *it;
}

// Lookup only: a seed not yet made gives nullopt.
std::optional<QImage> WispKit::tableNow(int seed) const {
    const auto it = _images.constFind(seed);
    if (it == _images.cend())
        return std::nullopt;
    return *it;
}

bool isMarkColour(const QString &name) {
    return markColours().contains(name);
}

QString washFor(const QString &name) {
    const QString t = name.trimmed().toLower();
    if (!isMarkColour(t))
        return QString();
    // The design system's step 9 of the named scale; where a token set has no
    // such scale, a step of that hue, so the wash still shows.
    static const QHash<QString, int> hues{{"blue", 250}, {"red", 25}, {"amber", 75}, {"green", 150},
                                          {"teal", 190}, {"purple", 300}, {"gray", 250}};
    // A name missing from hues would silently get hue 0, so keep it in step with markColours().
    const QString step = QStringLiteral("oklch(0.64 %1 %2)").arg(t == u"gray" ? "0.012" : "0.15").arg(hues.value(t));
    return QStringLiteral("color-mix(in oklch, var(--brisomar-%1-9, %2) 34%, transparent)").arg(t, step);
}

std::optional<QString> highlightTint(const QString &name) {
    const QString w = washFor(name);
    if (w.isEmpty())
        return std::nullopt;
    return QStringLiteral("background: %1; box-shadow: 0 0 0 0.12em %1;").arg(w);
}

} // namespace stelvane::notes::art
