#pragma once

// 64-bit little-endian lanes, as the Keccak state reads and writes them.

#include <bit>
#include <cstdint>
#include <cstring>

namespace stelvane::crypto::le {

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline void store64(uint8_t *p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

} // namespace stelvane::crypto::le
