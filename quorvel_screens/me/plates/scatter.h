#pragma once

// The pseudo-random scatter of plates, frames and motifs: one id always
// draws the same picture, on every platform. splitmix64, seeded by the
// 64-bit FNV-1a hash of the id's UTF-8 bytes.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace quorvel::plates {

constexpr std::uint64_t fnv1a64(const char *data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= std::uint8_t(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

inline std::uint64_t idHash(const QString &id) {
    const QByteArray bytes = id.toUtf8();
    return fnv1a64(bytes.constData(), std::size_t(bytes.size()));
}

class Scatter {
public:
    explicit Scatter(std::uint64_t seed) : _state(seed) {}
    explicit Scatter(const QString &id, std::uint64_t mix = 0) : _state(idHash(id) ^ mix) {}

    std::uint64_t nextBits() {
        ++_draws;
        std::uint64_t z = (_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // A double in [0, 1).
    double next() { return double(nextBits() >> 11) * 0x1.0p-53; }
    // A double in [lo, hi).
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }
    // An integer in [0, n).
    int below(int n) { return n <= 0 ? 0 : int(next() * n); }
    bool chance(double p) { return next() < p; }

    // How many numbers were drawn so far.
    int draws() const { return _draws; }

private:
    std::uint64_t _state;
    int _draws = 0;
};

} // namespace quorvel::plates
