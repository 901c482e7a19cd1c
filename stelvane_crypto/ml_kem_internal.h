#pragma once

#include <array>
#include <cstdint>

// The polynomial arithmetic of ML-KEM, open to the tests of this library.
namespace stelvane::crypto::mlkem {

constexpr int kQ = 3329;
using Poly = std::array<uint16_t, 256>;

uint16_t reduce(int64_t x); // Barrett, any 0 <= x < 2^32
void ntt(Poly &f);
void inverseNtt(Poly &f);
// acc += f o g in the NTT domain.
void multiplyAdd(Poly &acc, const Poly &f, const Poly &g);
uint16_t compress(uint16_t x, int d);
uint16_t decompress(uint16_t y, int d);
const std::array<uint16_t, 128> &gammas();

} // namespace stelvane::crypto::mlkem
