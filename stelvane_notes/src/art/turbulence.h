#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>
#include <optional>

namespace stelvane::notes::art {

// A seeded gradient-noise generator set up as the turbulence noise of the
// filter primitive of that name: its random steps, lattice and gradients.
class Turbulence {
public:
    explicit Turbulence(int seed);
    static int setupSeed(int seed);

    int seed() const { return _seed; }
    const std::array<unsigned char, 514> &lattice() const { return _lattice; }
    // Set k (0..3), lattice point i (0..255): x then y.
    double gradient(int set, int point, int axis) const { return _gradients[size_t((set * 256 + point) * 2 + axis)]; }

private:
    int _seed;
    std::array<unsigned char, 514> _lattice{};
    std::array<double, 2048> _gradients{};
};

// 512 x 256 RGBA bytes: gradient sets 0 and 1 as two 12-bit numbers per pixel.
QByteArray wispNoiseTable(const Turbulence &turbulence);
// A gradient component as the 12-bit number the table stores.
int packComponent(double g);

// The noise images of the wisp look, made once per seed.
class WispKit {
public:
    const QImage &table(int seed);
    std::optional<QImage> tableNow(int seed) const;
    int made() const { return _made; }

private:
    QHash<int, QImage> _images;
    int _made = 0;
};

// Highlight colours: the seven names, and the wash a highlight mark writes.
bool isMarkColour(const QString &name);
QString washFor(const QString &name);
std::optional<QString> highlightTint(const QString &name);

} // namespace stelvane::notes::art
