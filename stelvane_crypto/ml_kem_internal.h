#pragma once

#include <array>
#include <cstdint>

// The polynomial arithmetic of ML-KEM, open to the tests of this library.
namespace stelvane::crypto::mlkem {

constexpr int kQ = 3329;
using Poly = std::array<uint16_t, 256>;

// Barrett reduction of any 0 <= x < 2^32; the final correction adds q to a
// negative value without a branch.
inline uint16_t reduce(int64_t x) {
    const int64_t t = (x * 1290167) >> 32;
    const int32_t r = int32_t(x - t * kQ - kQ);
    return uint16_t(r + ((r >> 31) & kQ));
}
void ntt(Poly &f);
void inverseNtt(Poly &f);
// The portable forms; ntt and inverseNtt may take a vector path instead.
void nttPortable(Poly &f);
void inverseNttPortable(Poly &f);
// acc += f o g in the NTT domain.
void multiplyAdd(Poly &acc, const Poly &f, const Poly &g);
// out = sum of f[j] o g[j] for j < count; dotPortable never takes a vector path.
void dot(Poly &out, const Poly *f, const Poly *g, int count);
void dotPortable(Poly &out, const Poly *f, const Poly *g, int count);
// round(x * 2^d / q) mod 2^d for x < q, by multiply and shift.
inline uint16_t compress(uint16_t x, int d) {
    const uint64_t scaled = (uint64_t(x) << d) + 1665;
    return uint16_t(((scaled * 1290167) >> 32) & ((1u << d) - 1));
}
inline uint16_t decompress(uint16_t y, int d) { return uint16_t((uint32_t(kQ) * y + (1u << (d - 1))) >> d); }
const std::array<uint16_t, 128> &gammas();

} // namespace stelvane::crypto::mlkem
