// The polynomial loops are written for the vectoriser; where the processor
// has AVX2 a clone built for it is chosen at load time.
#pragma GCC optimize("O3")
#include "stelvane_crypto/ml_kem.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/keccak.h"
#include "stelvane_crypto/little_endian.h"
#include "stelvane_crypto/ml_kem_internal.h"
#include "stelvane_crypto/net_crypto.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace stelvane::crypto {
namespace mlkem {
namespace {

// The module rank of ML-KEM-768: vectors hold three polynomials and the matrix three by three.
constexpr int kK = 3;
// 256 coefficients of 12 bits each make 3072 bits, or 384 bytes.
constexpr int kPolyBytes = 384;

// Adds q to a negative value without a branch.
inline int32_t lift(int32_t x) { return x + ((x >> 31) & kQ); }

// Reverses the low seven bits: 1 becomes 64 and 3 becomes 96. The transforms use their zetas in
// this order.
constexpr uint8_t bitRev7(int i) {
    uint8_t r = 0;
    for (int b = 0; b < 7; ++b)
        r |= uint8_t(((i >> b) & 1) << (6 - b));
    return r;
}

// r stays below q after each step, so the product never nears the 64-bit limit. An exponent of 0
// gives 1.
constexpr uint16_t powMod(int base, int exponent) {
    int64_t r = 1;
    for (int e = 0; e < exponent; ++e)
        r = r * base % kQ;
    return uint16_t(r);
}

// Constants shared by the portable and the AVX2 code: powers of 17, a 256th root of unity mod q =
// 3329, in the order the transforms read them.
struct Tables {
    std::array<uint16_t, 128> zetas{};
    std::array<uint16_t, 128> gammas{};
    // floor(zeta * 2^16 / q): the precomputed quotient of each zeta, so that
    // a product with it is reduced by 32-bit multiplies and one correction.
    std::array<uint16_t, 128> zetaQuotients{};
    // For the layers of length 8, 4 and 2 (rows 0, 1, 2): the zeta of the
    // block each coefficient lies in, forward and inverse, with quotients.
    alignas(32) uint16_t spreadZetas[2][3][256] = {};
    // First index 0 is forward and 1 is inverse, so shortLayer can index with its Inverse flag.
    alignas(32) uint16_t spreadQuotients[2][3][256] = {};
    Tables() {
        for (int i = 0; i < 128; ++i) {
            // zetas[1] is 17^64 mod 3329 = 1729, the single zeta of the first forward layer.
            zetas[i] = powMod(17, bitRev7(i));
            // The gammas are the odd powers of 17: gammas[0] = 17 and gammas[1] = 17^129 = 3312,
            // which is -17 mod q.
            gammas[i] = powMod(17, 2 * bitRev7(i) + 1);
            // For 1729 this is 113311744 / 3329 = 34037, rounded down. As each zeta is below q,
            // the quotient fits 16 bits.
            zetaQuotients[i] = uint16_t((uint32_t(zetas[i]) << 16) / kQ);
        }
        for (int row = 0; row < 3; ++row) {
            const int len = 8 >> row;
            for (int j = 0; j < 256; ++j) {
                const int block = j / (2 * len);
                // Gives the index that the counters in nttPortable and inverseNttPortable reach
                // for this block. For j = 40 and len = 8 the block is 2, so forward is 18 and
                // inverse is 31 - 2 = 29.
                const int forward = 128 / len + block, inverse = 256 / len - 1 - block;
                spreadZetas[0][row][j] = zetas[forward];
                spreadQuotients[0][row][j] = zetaQuotients[forward];
                spreadZetas[1][row][j] = zetas[inverse];
                spreadQuotients[1][row][j] = zetaQuotients[inverse];
            }
        }
    }
};

// Reduces 0 <= x < 2q to x mod q: when x < q, x - q wraps above x.
inline uint16_t fold(uint16_t x) { return std::min<uint16_t>(x, uint16_t(x - kQ)); }

// zeta * f mod q for f < 2^16, with quotient = floor(zeta * 2^16 / q): the
// estimate falls short of the true quotient by at most one, so the remainder
// is below 2q and 16-bit arithmetic (wrapping) computes it exactly.
inline uint16_t mulConst(uint16_t f, uint16_t zeta, uint16_t quotient) {
    // With f = 2, zeta = 1729 and quotient 34037 the estimate is 68074 >> 16 = 1, and the
    // remainder is 3458 - 3329 = 129.
    const uint16_t estimate = uint16_t((uint32_t(quotient) * f) >> 16);
    const uint16_t r = uint16_t(uint16_t(zeta * f) - uint16_t(estimate * kQ));
    return fold(r);
}

// 128 * 3303 = 422784 = 127 * 3329 + 1, so multiplying by 3303 divides by 128 mod q.
constexpr uint16_t kInverse128 = 3303;
constexpr uint16_t kInverse128Quotient = uint16_t((uint32_t(kInverse128) << 16) / kQ);

// Built on the first call. Initialisation of a function static is thread-safe, so threads may race
// to the first transform.
const Tables &tables() {
    static const Tables t;
    return t;
}

} // namespace

const std::array<uint16_t, 128> &gammas() { return tables().gammas; }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// With GCC on x86-64 the marked functions are built twice and one build is picked at load time.
// MLKEM_AVX2 also turns on the hand-written AVX2 functions, which are chosen at run time by
// hasAvx2. Other builds use the portable code alone.
#define MLKEM_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define MLKEM_AVX2 1
#else
#define MLKEM_CLONES
#endif

// Seven layers, from length 128 down to 2. It stops at pairs because q has no 512th root of unity,
// leaving 128 polynomials of degree one. Coefficients must come in below q, since fold takes off
// one q at most, and they leave below q.
void nttPortable(Poly &f) {
    const Tables &tb = tables();
    int i = 1;
    for (int len = 128; len >= 2; len >>= 1) {
        for (int start = 0; start < 256; start += 2 * len) {
            // i runs from 1 to 127 across all layers, one zeta per block, so the order of the
            // blocks is part of the transform.
            const uint16_t zeta = tb.zetas[i], quotient = tb.zetaQuotients[i];
            ++i;
            for (int j = start; j < start + len; ++j) {
                const uint16_t t = mulConst(f[j + len], zeta, quotient);
                const uint16_t a = f[j];
                // Adding q keeps the difference between 1 and 2q - 1, the range fold can handle;
                // without it a negative value would wrap.
                f[j + len] = fold(uint16_t(a - t + kQ));
                f[j] = fold(uint16_t(a + t));
            }
        }
    }
}

// Undoes nttPortable layer by layer, from length 2 up to 128, with the zetas read backwards.
void inverseNttPortable(Poly &f) {
    const Tables &tb = tables();
    int i = 127;
    for (int len = 2; len <= 128; len <<= 1) {
        for (int start = 0; start < 256; start += 2 * len) {
            const uint16_t zeta = tb.zetas[i], quotient = tb.zetaQuotients[i];
            --i;
            for (int j = start; j < start + len; ++j) {
                const uint16_t a = f[j], b = f[j + len];
                f[j] = fold(uint16_t(a + b));
                // The reversed order supplies the negated inverse zeta: block 0 of length 2 uses
                // zetas[64] forward and zetas[127] here, and their product is 17^128 = -1. Taking
                // b - a instead of a - b cancels that sign, so no table of inverses is needed. The
                // difference needs no fold, as mulConst takes any 16-bit f.
                f[j + len] = mulConst(uint16_t(b - a + kQ), zeta, quotient);
            }
        }
    }
    // Each of the seven layers leaves its values doubled, a factor of 128 in all, which this pass
    // removes.
    for (auto &c : f)
        c = mulConst(c, kInverse128, kInverse128Quotient);
}


#ifdef MLKEM_AVX2

// The same transforms over sixteen coefficients per step. Layers of 16 and
// more pair whole vectors; the layers of 8, 4 and 2 first regroup two vectors
// into their lower and upper halves, with the zetas spread to match.
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

AVX2_INLINE __m256i foldV(__m256i x, __m256i q) { return _mm256_min_epu16(x, _mm256_sub_epi16(x, q)); }

// mulConst on sixteen lanes: the high half of quotient * f is the estimate, and the low halves
// give the remainder modulo 2^16.
AVX2_INLINE __m256i mulConstV(__m256i f, __m256i zeta, __m256i quotient, __m256i q) {
    const __m256i estimate = _mm256_mulhi_epu16(quotient, f);
    return foldV(_mm256_sub_epi16(_mm256_mullo_epi16(zeta, f), _mm256_mullo_epi16(estimate, q)), q);
}

AVX2_INLINE void forward(__m256i &a, __m256i &b, __m256i zeta, __m256i quotient, __m256i q) {
    const __m256i t = mulConstV(b, zeta, quotient, q);
    b = foldV(_mm256_add_epi16(_mm256_sub_epi16(a, t), q), q);
    a = foldV(_mm256_add_epi16(a, t), q);
}

// a is overwritten last, because b still needs its old value.
AVX2_INLINE void backward(__m256i &a, __m256i &b, __m256i zeta, __m256i quotient, __m256i q) {
    const __m256i sum = foldV(_mm256_add_epi16(a, b), q);
    b = mulConstV(_mm256_add_epi16(_mm256_sub_epi16(b, a), q), zeta, quotient, q);
    a = sum;
}

// Lower halves of the blocks of v0 | v1 into a, upper halves into b.
template <int Len>
AVX2_INLINE void split(__m256i v0, __m256i v1, __m256i &a, __m256i &b) {
    // Each vector is one block of 16 coefficients, so its 128-bit halves are the lower and upper
    // parts. 0x20 collects the low halves of both vectors and 0x31 the high ones.
    if constexpr (Len == 8) {
        a = _mm256_permute2x128_si256(v0, v1, 0x20);
        b = _mm256_permute2x128_si256(v0, v1, 0x31);
    } else if constexpr (Len == 4) {
        // A block of 8 fills one 128-bit half. The result alternates between v0 and v1, which does
        // no harm because the butterfly works lane by lane and join restores the order.
        a = _mm256_unpacklo_epi64(v0, v1);
        b = _mm256_unpackhi_epi64(v0, v1);
    } else {
        // A block of 4 fills 64 bits. Reordering the 32-bit pieces to 0, 2, 1, 3 puts the lower
        // halves of two blocks side by side, after which the step for length 4 applies.
        const __m256i t0 = _mm256_shuffle_epi32(v0, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i t1 = _mm256_shuffle_epi32(v1, _MM_SHUFFLE(3, 1, 2, 0));
        a = _mm256_unpacklo_epi64(t0, t1);
        b = _mm256_unpackhi_epi64(t0, t1);
    }
}

// Inverse of split for the same Len; the permutes and unpacks used are their own inverses on such
// a pair.
template <int Len>
AVX2_INLINE void join(__m256i a, __m256i b, __m256i &v0, __m256i &v1) {
    if constexpr (Len == 8) {
        v0 = _mm256_permute2x128_si256(a, b, 0x20);
        v1 = _mm256_permute2x128_si256(a, b, 0x31);
    } else if constexpr (Len == 4) {
        v0 = _mm256_unpacklo_epi64(a, b);
        v1 = _mm256_unpackhi_epi64(a, b);
    } else {
        // Swapping the two middle 32-bit pieces is its own inverse, so split's shuffle is repeated
        // here, this time after the unpacking.
        v0 = _mm256_shuffle_epi32(_mm256_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        v1 = _mm256_shuffle_epi32(_mm256_unpackhi_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
}

// Unaligned access, so a Poly needs no 32-byte alignment.
AVX2_INLINE __m256i load(const uint16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
AVX2_INLINE void store(uint16_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

template <int Len, bool Inverse>
AVX2_INLINE void shortLayer(uint16_t *f, const Tables &tb, __m256i q) {
    constexpr int row = Len == 8 ? 0 : Len == 4 ? 1 : 2;
    const uint16_t *zs = tb.spreadZetas[Inverse][row], *ws = tb.spreadQuotients[Inverse][row];
    for (int base = 0; base < 256; base += 32) {
        __m256i a, b, za, zb, wa, wb;
        split<Len>(load(f + base), load(f + base + 16), a, b);
        // The zetas go through the same regrouping as the coefficients, so each lane of a and b
        // meets the zeta of its own block. Both halves of a block carry the same zeta, so za and
        // wa are enough for the butterfly.
        split<Len>(load(zs + base), load(zs + base + 16), za, zb);
        split<Len>(load(ws + base), load(ws + base + 16), wa, wb);
        if constexpr (Inverse)
            backward(a, b, za, wa, q);
        else
            forward(a, b, za, wa, q);
        __m256i v0, v1;
        join<Len>(a, b, v0, v1);
        store(f + base, v0);
        store(f + base + 16, v1);
    }
}

} // namespace

// Gives the same coefficients as nttPortable and has the same input range. It must run only where
// the processor has AVX2.
__attribute__((target("avx2"))) void nttAvx2(Poly &poly) {
    const Tables &tb = tables();
    uint16_t *f = poly.data();
    const __m256i q = _mm256_set1_epi16(kQ);
    int i = 1;
    // These four layers use zetas 1 to 15; the short layers take 16 to 127 from the spread tables.
    for (int len = 128; len >= 16; len >>= 1) {
        for (int start = 0; start < 256; start += 2 * len) {
            const __m256i zeta = _mm256_set1_epi16(short(tb.zetas[i]));
            const __m256i quotient = _mm256_set1_epi16(short(tb.zetaQuotients[i]));
            ++i;
            for (int j = start; j < start + len; j += 16) {
                __m256i a = load(f + j), b = load(f + j + len);
                forward(a, b, zeta, quotient, q);
                store(f + j, a);
                store(f + j + len, b);
            }
        }
    }
    shortLayer<8, false>(f, tb, q);
    shortLayer<4, false>(f, tb, q);
    shortLayer<2, false>(f, tb, q);
}

__attribute__((target("avx2"))) void inverseNttAvx2(Poly &poly) {
    const Tables &tb = tables();
    uint16_t *f = poly.data();
    const __m256i q = _mm256_set1_epi16(kQ);
    // The short layers come first here and in rising length, the reverse of nttAvx2.
    shortLayer<2, true>(f, tb, q);
    shortLayer<4, true>(f, tb, q);
    shortLayer<8, true>(f, tb, q);
    // Starts at 15: the short layers have used zetas 127 down to 16, and the layers of 16 to 128
    // take 8, 4, 2 and 1 more.
    int i = 256 / 16 - 1;
    for (int len = 16; len <= 128; len <<= 1) {
        for (int start = 0; start < 256; start += 2 * len) {
            const __m256i zeta = _mm256_set1_epi16(short(tb.zetas[i]));
            const __m256i quotient = _mm256_set1_epi16(short(tb.zetaQuotients[i]));
            --i;
            for (int j = start; j < start + len; j += 16) {
                __m256i a = load(f + j), b = load(f + j + len);
                backward(a, b, zeta, quotient, q);
                store(f + j, a);
                store(f + j + len, b);
            }
        }
    }
    const __m256i scale = _mm256_set1_epi16(short(kInverse128));
    const __m256i scaleQuotient = _mm256_set1_epi16(short(kInverse128Quotient));
    for (int j = 0; j < 256; j += 16)
        store(f + j, mulConstV(load(f + j), scale, scaleQuotient, q));
}

// The processor is asked once and the answer is kept. Running an AVX2 function without this check
// would stop the program on a processor that lacks the instructions.
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void ntt(Poly &f) {
    if (hasAvx2())
        nttAvx2(f);
    else
        nttPortable(f);
}

void inverseNtt(Poly &f) {
    if (hasAvx2())
        inverseNttAvx2(f);
    else
        inverseNttPortable(f);
}

#else

void ntt(Poly &f) { nttPortable(f); }
void inverseNtt(Poly &f) { inverseNttPortable(f); }

#endif

// Multiplies pair by pair modulo X^2 - gamma and adds the result to acc, where dot overwrites its
// output. In pair 0 gamma is 17, so (1, 2) times (3, 4) gives 3 + 8 * 17 = 139 and 4 + 6 = 10.
void multiplyAdd(Poly &acc, const Poly &f, const Poly &g) {
    const auto &gm = tables().gammas;
    for (int i = 0; i < 128; ++i) {
        const int64_t a0 = f[2 * i], a1 = f[2 * i + 1], b0 = g[2 * i], b1 = g[2 * i + 1];
        const int64_t c0 = a0 * b0 + int64_t(reduce(a1 * b1)) * gm[i];
        const int64_t c1 = a0 * b1 + a1 * b0;
        acc[2 * i] = reduce(acc[2 * i] + c0);
        acc[2 * i + 1] = reduce(acc[2 * i + 1] + c1);
    }
}

// x mod q for any 32-bit x: the same Barrett step as reduce, written with a
// widening 32-bit multiply so that it vectorises.
inline uint16_t reduce32(uint32_t x) {
    // 1290167 is 2^32 / 3329 rounded down, so t falls short of the true quotient by at most one
    // and a single fold finishes.
    const uint32_t t = uint32_t((uint64_t(x) * 1290167u) >> 32);
    return fold(uint16_t(x - t * kQ));
}

// out = sum over j of f[j] o g[j], reduced once per coefficient.
MLKEM_CLONES void dotPortable(Poly &out, const Poly *f, const Poly *g, int count) {
    const auto &gm = tables().gammas;
    for (int i = 0; i < 128; ++i) {
        // With inputs below q a term adds at most 2 * 3328^2 = 22,151,168. The three terms used
        // here reach 66,453,504, far below 2^32, so one reduction at the end is enough; a much
        // larger count would overflow.
        uint32_t c0 = 0, c1 = 0;
        for (int j = 0; j < count; ++j) {
            const uint32_t a0 = f[j][2 * i], a1 = f[j][2 * i + 1], b0 = g[j][2 * i], b1 = g[j][2 * i + 1];
            // a1 * b1 is reduced before gamma comes in, since a product of three values below q
            // can exceed 32 bits.
            c0 += a0 * b0 + uint32_t(reduce32(a1 * b1)) * gm[i];
            c1 += a0 * b1 + a1 * b0;
        }
        out[2 * i] = reduce32(c0);
        out[2 * i + 1] = reduce32(c1);
    }
}

#ifdef MLKEM_AVX2

namespace {

// x mod q in each 32-bit lane (x < 2^32), by the Barrett step of reduce.
AVX2_INLINE __m256i reduceLanes(__m256i x) {
    const __m256i m = _mm256_set1_epi32(1290167);
    const __m256i q = _mm256_set1_epi32(kQ);
    // The widening multiply reads only the even 32-bit lanes. The odd lanes are therefore shifted
    // down and multiplied apart, and the blend puts both sets of quotients back in place.
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), m); // high half lands in the odd lane
    const __m256i t = _mm256_blend_epi32(even, odd, 0xAA);
    const __m256i r = _mm256_sub_epi32(x, _mm256_mullo_epi32(t, q));
    // Vector form of fold: when r is below q, r - q wraps to a large value and the minimum keeps
    // r.
    return _mm256_min_epu32(r, _mm256_sub_epi32(r, q));
}

// Weights for a vector of products a0 b0, a1 b1, and so on: one multiplication leaves the even
// products alone and scales the odd ones by their gamma.
struct SpreadGammas {
    alignas(32) uint32_t values[256]; // 1 beside each gamma, pair by pair
    SpreadGammas() {
        for (int i = 0; i < 128; ++i) {
            values[2 * i] = 1;
            values[2 * i + 1] = tables().gammas[i];
        }
    }
};

} // namespace

// Four coefficient pairs per step in 32-bit lanes: even lanes carry a0 b0 and
// odd lanes a1 b1 (times gamma), summed pairwise; likewise the cross terms.
__attribute__((target("avx2"))) void dotAvx2(Poly &out, const Poly *f, const Poly *g, int count) {
    static const SpreadGammas spread;
    for (int k = 0; k < 256; k += 8) {
        const __m256i gamma = _mm256_load_si256(reinterpret_cast<const __m256i *>(spread.values + k));
        __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
        for (int j = 0; j < count; ++j) {
            // Eight 16-bit coefficients, four pairs, are widened to 32 bits so that products and
            // sums fit.
            const __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(f[j].data() + k)));
            const __m256i b = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(g[j].data() + k)));
            const __m256i straight = _mm256_mullo_epi32(reduceLanes(_mm256_mullo_epi32(a, b)), gamma);
            // 0xB1 swaps the two lanes of each pair, which turns a * b into a0 b1 and a1 b0.
            const __m256i cross = _mm256_mullo_epi32(a, _mm256_shuffle_epi32(b, 0xB1));
            // Adding the swapped copy leaves the pair's whole sum in both of its lanes, so c0 and
            // c1 can later be picked from whichever lane suits.
            acc0 = _mm256_add_epi32(acc0, _mm256_add_epi32(straight, _mm256_shuffle_epi32(straight, 0xB1)));
            acc1 = _mm256_add_epi32(acc1, _mm256_add_epi32(cross, _mm256_shuffle_epi32(cross, 0xB1)));
        }
        // c0 stays in the even lanes, c1 moves into the odd ones.
        const __m256i both = reduceLanes(_mm256_blend_epi32(acc0, _mm256_slli_epi64(acc1, 32), 0xAA));
        // Packing works within each 128-bit half, so the eight results end up in 64-bit quarters 0
        // and 2; 0x08 brings those together in the low half.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(both, both), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out.data() + k), _mm256_castsi256_si128(packed));
    }
}

void dot(Poly &out, const Poly *f, const Poly *g, int count) {
    if (hasAvx2())
        dotAvx2(out, f, g, count);
    else
        dotPortable(out, f, g, count);
}

#else

void dot(Poly &out, const Poly *f, const Poly *g, int count) { dotPortable(out, f, g, count); }

#endif

namespace {

using Vec = std::array<Poly, kK>;
using Matrix = std::array<Vec, kK>;

// ByteEncode_d and ByteDecode_d, least significant bit first, for the
// widths in use (12, 10 and 4).
void encode(const Poly &f, int d, uint8_t *out) {
    // Values must already fit in d bits, or they spill into their neighbours. A polynomial takes
    // 32 * d bytes: 384, 320 or 128.
    switch (d) {
    case 12:
        // Two values share three bytes: 0xABC and 0x123 are written as BC 3A 12.
        for (int i = 0; i < 256; i += 2, out += 3) {
            out[0] = uint8_t(f[i]);
            out[1] = uint8_t(f[i] >> 8 | f[i + 1] << 4);
            out[2] = uint8_t(f[i + 1] >> 4);
        }
        break;
    case 10:
        for (int i = 0; i < 256; i += 4, out += 5) {
            out[0] = uint8_t(f[i]);
            out[1] = uint8_t(f[i] >> 8 | f[i + 1] << 2);
            out[2] = uint8_t(f[i + 1] >> 6 | f[i + 2] << 4);
            out[3] = uint8_t(f[i + 2] >> 4 | f[i + 3] << 6);
            out[4] = uint8_t(f[i + 3] >> 2);
        }
        break;
    case 4:
        for (int i = 0; i < 256; i += 2)
            *out++ = uint8_t(f[i] | f[i + 1] << 4);
        break;
    }
}

// For d = 12 a value of q or more loses q once; other widths only mask.
void decode(const uint8_t *in, int d, Poly &f) {
    switch (d) {
    case 12:
        for (int i = 0; i < 256; i += 2, in += 3) {
            const int32_t a = in[0] | (in[1] & 0x0F) << 8;
            const int32_t b = in[1] >> 4 | in[2] << 4;
            // A 12-bit value is at most 4095, so taking off q leaves at most 766, and lift adds q
            // back where the result went negative.
            f[i] = uint16_t(lift(a - kQ));
            f[i + 1] = uint16_t(lift(b - kQ));
        }
        break;
    case 10:
        for (int i = 0; i < 256; i += 4, in += 5) {
            // The second byte also holds low bits of the next coefficient; the mask drops them.
            f[i] = uint16_t((in[0] | in[1] << 8) & 0x3FF);
            f[i + 1] = uint16_t((in[1] >> 2 | in[2] << 6) & 0x3FF);
            f[i + 2] = uint16_t((in[2] >> 4 | in[3] << 4) & 0x3FF);
            f[i + 3] = uint16_t((in[3] >> 6 | in[4] << 2) & 0x3FF);
        }
        break;
    case 4:
        for (int i = 0; i < 256; i += 2, ++in) {
            f[i] = in[0] & 0x0F;
            f[i + 1] = in[0] >> 4;
        }
        break;
    }
}

inline uint64_t loadLe(const uint8_t *p) { return le::load64(p); }
inline void storeLe(uint8_t *p, uint64_t v) { le::store64(p, v); }

// Two sponges of rate 136 run side by side over messages that take the same
// number of blocks: 32 bytes of output each. False when the counts differ.
bool twoSponges(const uint8_t *m1, size_t n1, uint8_t pad1, const uint8_t *m2, size_t n2, uint8_t pad2,
                uint8_t out1[32], uint8_t out2[32]) {
    constexpr size_t rate = 136;
    // Padding always takes part of a block, so a message of n bytes needs n / 136 + 1 blocks. 1184
    // and 1120 bytes both need 9.
    if (n1 / rate != n2 / rate)
        return false;
    // States 2 and 3 stay without input; they are permuted along and never read.
    uint64_t lanes[25][4] = {};
    const uint8_t *m[2] = {m1, m2};
    const size_t n[2] = {n1, n2};
    const uint8_t pad[2] = {pad1, pad2};
    const size_t blocks = n1 / rate + 1;
    for (size_t b = 0; b < blocks; ++b) {
        for (int s = 0; s < 2; ++s) {
            uint8_t last[rate];
            const uint8_t *block = m[s] + b * rate;
            if (b + 1 == blocks) {
                // May be 0, when the length is a multiple of the rate; the last block is then
                // padding alone.
                const size_t rest = n[s] - b * rate;
                std::memset(last, 0, rate);
                std::memcpy(last, block, rest);
                last[rest] ^= pad[s];
                last[rate - 1] ^= 0x80;
                block = last;
            }
            for (size_t i = 0; i < rate / 8; ++i)
                lanes[i][s] ^= loadLe(block + 8 * i);
        }
        Keccak::permute4(lanes);
    }
    for (int i = 0; i < 4; ++i) {
        storeLe(out1 + 8 * i, lanes[i][0]);
        storeLe(out2 + 8 * i, lanes[i][1]);
    }
    return true;
}

// Four SHAKE streams over inputs shorter than the rate, run side by side
// and read one rate block at a time.
class Shake4 {
public:
    // length must be below rate, because the domain byte goes right after the input in the same
    // block. The constructor already permutes, so the first output block can be read before any
    // call to next.
    Shake4(int rate, const uint8_t *const inputs[4], size_t length) : _rate(rate) {
        for (int s = 0; s < 4; ++s) {
            uint8_t block[168] = {};
            std::memcpy(block, inputs[s], length);
            block[length] ^= 0x1F;
            block[rate - 1] ^= 0x80;
            // Lanes beyond the rate are the capacity and start at zero.
            for (int i = 0; i < 25; ++i)
                _lanes[i][s] = i < rate / 8 ? loadLe(block + 8 * i) : 0;
        }
        Keccak::permute4(_lanes);
    }

    // Writes a full rate of bytes, so out needs 168 or 136 bytes whatever the caller uses of them.
    void block(int s, uint8_t *out) const {
        for (int i = 0; i < _rate / 8; ++i)
            storeLe(out + 8 * i, _lanes[i][s]);
    }
    // Moves all four streams on together; a block not read before this call is lost.
    void next() { Keccak::permute4(_lanes); }

private:
    uint64_t _lanes[25][4];
    int _rate;
};

// Rejection sampling of one block into taken[count..]; both candidates of a
// group are written and kept by advancing the count.
void sampleBlock(const uint8_t *block, uint16_t *taken, int &count) {
    // A block yields at most 112 values from its 56 groups, so a polynomial needs at least three
    // blocks. The count is tested once per group and can therefore reach 257.
    for (int p = 0; p + 3 <= 168 && count < 256; p += 3) {
        const uint16_t d1 = uint16_t(block[p] | (block[p + 1] & 0x0F) << 8);
        const uint16_t d2 = uint16_t(block[p + 1] >> 4 | block[p + 2] << 4);
        // A candidate of q or more leaves count where it is, and the next one overwrites it.
        taken[count] = d1;
        count += d1 < kQ;
        taken[count] = d2;
        count += d2 < kQ;
    }
}

// SampleNTT(rho | x | y) for up to four polynomials at once.
void sampleNtt4(const uint8_t rho[32], const uint8_t (*indexes)[2], Poly *const *out, int n) {
    uint8_t inputs[4][34];
    const uint8_t *ptrs[4];
    for (int s = 0; s < 4; ++s) {
        // Unused streams repeat the first index pair to fill the four states; their output is not
        // read.
        const int from = s < n ? s : 0;
        std::memcpy(inputs[s], rho, 32);
        inputs[s][32] = indexes[from][0];
        inputs[s][33] = indexes[from][1];
        ptrs[s] = inputs[s];
    }
    Shake4 xof(168, ptrs, 34);
    // Room beyond 256, since the last group may keep a second value that is not needed.
    uint16_t taken[4][256 + 2];
    int counts[4] = {};
    for (;;) {
        bool done = true;
        for (int s = 0; s < n; ++s) {
            // A finished stream is skipped while the slower ones go on, so its count and values
            // stay put.
            if (counts[s] < 256) {
                uint8_t block[168];
                xof.block(s, block);
                sampleBlock(block, taken[s], counts[s]);
            }
            done = done && counts[s] >= 256;
        }
        if (done)
            break;
        xof.next();
    }
    for (int s = 0; s < n; ++s)
        std::memcpy(out[s]->data(), taken[s], sizeof(Poly));
}

// A-hat[i][j] = SampleNTT(rho | j | i); transposed, entry [i][j] holds A-hat[j][i].
void matrix(const uint8_t rho[32], Matrix &a, bool transposed = false) {
    uint8_t indexes[9][2];
    Poly *out[9];
    for (int i = 0; i < kK; ++i)
        for (int j = 0; j < kK; ++j) {
            // The index bytes follow the column-then-row order of SampleNTT. Swapping them yields
            // the transposed matrix directly, whose rows lie together as dot needs them.
            indexes[3 * i + j][0] = uint8_t(transposed ? i : j);
            indexes[3 * i + j][1] = uint8_t(transposed ? j : i);
            out[3 * i + j] = &a[i][j];
        }
    // Nine polynomials go in batches of 4, 4 and 1.
    for (int first = 0; first < 9; first += 4)
        sampleNtt4(rho, indexes + first, out + first, std::min(4, 9 - first));
}

// CBD with eta = 2 of 128 bytes: two coefficients per byte.
void cbd(const uint8_t bytes[128], Poly &f) {
    for (int i = 0; i < 128; ++i) {
        const int v = bytes[i];
        // Two bits minus two bits gives -2 to 2, and lift maps negatives to q - 1 and q - 2. The
        // byte 0x1C gives x0 = -2, stored as 3327, and x1 = 1.
        const int32_t x0 = ((v >> 0) & 1) + ((v >> 1) & 1) - ((v >> 2) & 1) - ((v >> 3) & 1);
        const int32_t x1 = ((v >> 4) & 1) + ((v >> 5) & 1) - ((v >> 6) & 1) - ((v >> 7) & 1);
        f[2 * i] = uint16_t(lift(x0));
        f[2 * i + 1] = uint16_t(lift(x1));
    }
}

// out[k] = CBD(PRF(s, first + k)) for k < n, PRF(s, b) = SHAKE256(s | b)
// read to 128 bytes (one block), four at a time.
void noise(const uint8_t s[32], uint8_t first, Poly *out, int n) {
    for (int done = 0; done < n; done += 4) {
        uint8_t inputs[4][33];
        const uint8_t *ptrs[4];
        // All four states get input even in a short batch. For n = 7 the second batch computes
        // counters 4 to 7 and the last stream is dropped.
        for (int k = 0; k < 4; ++k) {
            std::memcpy(inputs[k], s, 32);
            inputs[k][32] = uint8_t(first + done + k);
            ptrs[k] = inputs[k];
        }
        Shake4 prf(136, ptrs, 33);
        for (int k = 0; k < 4 && done + k < n; ++k) {
            // 136 bytes because Shake4::block writes a full rate block; cbd reads the first 128.
            uint8_t bytes[136];
            prf.block(k, bytes);
            cbd(bytes, out[done + k]);
            OPENSSL_cleanse(bytes, sizeof bytes);
        }
        // The inputs hold copies of the secret seed.
        OPENSSL_cleanse(inputs, sizeof inputs);
    }
}

// SHA3-512 of a | b. Callers split the 64 bytes into two halves with separate uses.
void g(const uint8_t *a, size_t aLength, const uint8_t *b, size_t bLength, uint8_t out[64]) {
    Keccak h = Keccak::sha3_512();
    h.absorb(a, aLength);
    h.absorb(b, bLength);
    h.squeeze(out, 64);
}

void h(const uint8_t *data, size_t length, uint8_t out[32]) {
    Keccak k = Keccak::sha3_256();
    k.absorb(data, length);
    k.squeeze(out, 32);
}

// Both inputs must be below q; the sum less q then lies between -q and q - 2, and lift brings it
// back into range.
void addTo(Poly &a, const Poly &b) {
    for (int i = 0; i < 256; ++i)
        a[i] = uint16_t(lift(int32_t(a[i]) + b[i] - kQ));
}

// K-PKE.Encrypt.
// Expanding A-hat is most of an encryption, and a sender encrypts to the
// same few keys again and again (a decapsulation re-encrypts to its own):
// the last few transposed matrices made on this thread are kept by their
// seed. Public data only.
constexpr size_t kMatricesKept = 4;
// The reference points into this thread's cache. It outlives reordering, because the entries sit
// on the heap, but later calls with other seeds can reuse its entry, so it should not be held
// across them.
const Matrix &transposedMatrix(const uint8_t rho[32]) {
    struct Kept {
        std::array<uint8_t, 32> rho;
        Matrix at;
    };
    thread_local std::vector<std::unique_ptr<Kept>> kept; // the most recent last
    for (size_t i = 0; i < kept.size(); ++i)
        if (std::memcmp(kept[i]->rho.data(), rho, 32) == 0) {
            // A hit moves to the end, which keeps the list in order of use and the entry to
            // replace at the front.
            if (i + 1 != kept.size()) {
                auto hit = std::move(kept[i]);
                kept.erase(kept.begin() + std::ptrdiff_t(i));
                kept.push_back(std::move(hit));
            }
            return kept.back()->at;
        }
    std::unique_ptr<Kept> made;
    if (kept.size() >= kMatricesKept) {
        // The oldest entry's memory is reused. It is out of the list while it is rewritten, so no
        // half-made matrix can be found under a seed.
        made = std::move(kept.front());
        kept.erase(kept.begin());
    } else {
        made = std::make_unique<Kept>();
    }
    std::memcpy(made->rho.data(), rho, 32);
    matrix(rho, made->at, true);
    kept.push_back(std::move(made));
    return kept.back()->at;
}

// Fully determined by ek, m and r, which decapsulate depends on when it encrypts again to compare.
// c receives 3 * 320 + 128 = 1088 bytes.
void encrypt(const uint8_t *ek, const uint8_t m[32], const uint8_t r[32], uint8_t *c) {
    Vec t;
    // The key stores t already transformed, so it goes into dot without an ntt call.
    for (int i = 0; i < kK; ++i)
        decode(ek + kPolyBytes * i, 12, t[i]);
    const Matrix &at = transposedMatrix(ek + kPolyBytes * kK);
    // y, e1 and e2 from PRF(r, 0..6)
    Poly drawn[2 * kK + 1];
    // Seven polynomials with counters 0 to 6. Their order is fixed by the standard: three for y,
    // three for e1, one for e2.
    noise(r, 0, drawn, 2 * kK + 1);
    Vec y, e1;
    for (int i = 0; i < kK; ++i) {
        y[i] = drawn[i];
        e1[i] = drawn[kK + i];
    }
    const Poly &e2 = drawn[2 * kK];
    // Only y is transformed; e1 and e2 are added after the inverse transform and stay as drawn.
    for (auto &p : y)
        ntt(p);
    for (int i = 0; i < kK; ++i) {
        Poly u;
        dot(u, at[i].data(), y.data(), kK);
        inverseNtt(u);
        addTo(u, e1[i]);
        for (auto &x : u)
            x = compress(x, 10);
        encode(u, 10, c + 320 * i);
    }
    Poly v;
    dot(v, t.data(), y.data(), kK);
    inverseNtt(v);
    addTo(v, e2);
    for (int i = 0; i < 256; ++i) {
        const uint16_t bit = (m[i / 8] >> (i % 8)) & 1;
        // A set bit adds 1665, half of q rounded up, and a clear bit adds 0. The mask -bit does
        // this without branching on the message.
        v[i] = uint16_t(lift(int32_t(v[i]) + (-int32_t(bit) & 1665) - kQ));
        v[i] = compress(v[i], 4);
    }
    encode(v, 4, c + 320 * kK);
}

// K-PKE.Decrypt.
void decrypt(const uint8_t *dkPke, const uint8_t *c, uint8_t m[32]) {
    Vec u, s;
    for (int i = 0; i < kK; ++i) {
        decode(c + 320 * i, 10, u[i]);
        // Compression lost low bits, so u comes back only approximately; decryption absorbs the
        // error when it rounds each message bit.
        for (auto &x : u[i])
            x = decompress(x, 10);
        ntt(u[i]);
        decode(dkPke + kPolyBytes * i, 12, s[i]);
    }
    Poly w;
    dot(w, s.data(), u.data(), kK);
    inverseNtt(w);
    Poly v;
    decode(c + 320 * kK, 4, v);
    // The bits are ORed in below, so m must start at zero.
    std::memset(m, 0, 32);
    for (int i = 0; i < 256; ++i) {
        // v less s·u leaves the message bit times 1665 plus small noise. Rounding to one bit gives
        // 1 for 1700 and 0 for 3300, which is close to q and so to zero.
        const uint16_t diff = uint16_t(lift(int32_t(decompress(v[i], 4)) - w[i]));
        m[i / 8] |= uint8_t(compress(diff, 1) << (i % 8));
    }
}

} // namespace
} // namespace mlkem

using namespace mlkem;

namespace {

const uint8_t *bytesOf(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }
// data() on a non-const QByteArray detaches it, so writes through this pointer do not reach other
// copies.
uint8_t *bytesOf(QByteArray &b) { return reinterpret_cast<uint8_t *>(b.data()); }

// Checked before raw pointers are taken, since the code behind them reads fixed offsets without
// further bounds checks.
void expectSize(const QByteArray &b, int size, const char *what) {
    if (b.size() != size)
        throw CryptoArgumentError(QStringLiteral("an ML-KEM-768 %1 is %2 bytes, not %3")
                                      .arg(QLatin1String(what))
                                      .arg(size)
                                      .arg(b.size()));
}

// Every coefficient of the key's t-hat must be below q.
void checkModulus(const QByteArray &ek) {
    // Reads the packed pairs as decode does. The check has to look at the bytes themselves,
    // because decode would quietly take q off a value that is too large.
    const uint8_t *p = bytesOf(ek);
    for (int o = 0; o < kPolyBytes * kK; o += 3) {
        const uint16_t c1 = uint16_t(p[o] | (p[o + 1] & 0x0F) << 8);
        const uint16_t c2 = uint16_t(p[o + 1] >> 4 | p[o + 2] << 4);
        if (c1 >= kQ || c2 >= kQ)
            throw CryptoArgumentError(
                QStringLiteral("not an ML-KEM-768 encapsulation key: a coefficient near byte %1 is not below q").arg(o));
    }
}

// Shared by both decapsulation paths, so a damaged key gives the same error whichever one ran.
[[noreturn]] void hashCheckFailed() {
    throw CryptoArgumentError(QStringLiteral("not an ML-KEM-768 decapsulation key: its H(ek) is not its encapsulation key's"));
}

} // namespace

MlKemKeyPair MlKem768::Own::keyPair(const QByteArray &seed) {
    expectSize(seed, kSeedBytes, "seed");
    // The seed is d | z: d yields the key pair and z is kept for rejected ciphertexts. The same
    // seed gives the same pair.
    const uint8_t *d = bytesOf(seed), *z = d + 32;
    uint8_t rs[64];
    // The rank is hashed along with d as a single byte, as the standard asks, so another parameter
    // set would get other keys from the same d.
    const uint8_t k = kK;
    g(d, 32, &k, 1, rs);
    const uint8_t *rho = rs, *sigma = rs + 32;
    Matrix a;
    matrix(rho, a);
    Poly drawn[2 * kK];
    // Counters 0 to 2 give s and 3 to 5 give e.
    noise(sigma, 0, drawn, 2 * kK);
    Vec s, e;
    for (int i = 0; i < kK; ++i) {
        s[i] = drawn[i];
        e[i] = drawn[kK + i];
    }
    OPENSSL_cleanse(drawn, sizeof drawn);
    for (auto &p : s)
        ntt(p);
    // e is transformed too, because t = A s + e is computed and stored in transformed form.
    for (auto &p : e)
        ntt(p);

    MlKemKeyPair out;
    out.encapsulationKey = QByteArray(kEncapsulationKeyBytes, Qt::Uninitialized);
    out.decapsulationKey = QByteArray(kDecapsulationKeyBytes, Qt::Uninitialized);
    uint8_t *ek = bytesOf(out.encapsulationKey), *dk = bytesOf(out.decapsulationKey);
    for (int i = 0; i < kK; ++i) {
        Poly t;
        dot(t, a[i].data(), s.data(), kK);
        addTo(t, e[i]);
        encode(t, 12, ek + kPolyBytes * i);
        encode(s[i], 12, dk + kPolyBytes * i);
    }
    std::memcpy(ek + kPolyBytes * kK, rho, 32);
    // The decapsulation key is s (1152 bytes), the encapsulation key (1184), its hash (32) and z
    // (32). decapsulate finds the parts by these offsets.
    std::memcpy(dk + kPolyBytes * kK, ek, kEncapsulationKeyBytes);
    h(ek, kEncapsulationKeyBytes, dk + kPolyBytes * kK + kEncapsulationKeyBytes);
    std::memcpy(dk + kDecapsulationKeyBytes - 32, z, 32);
    OPENSSL_cleanse(rs, sizeof rs);
    OPENSSL_cleanse(s.data(), sizeof s);
    return out;
}

MlKemEncapsulation MlKem768::Own::encapsulate(const QByteArray &ek, const QByteArray &m) {
    expectSize(ek, kEncapsulationKeyBytes, "encapsulation key");
    expectSize(m, kMessageBytes, "message");
    checkModulus(ek);
    uint8_t hek[32], kr[64];
    h(bytesOf(ek), kEncapsulationKeyBytes, hek);
    // The first half of kr is the shared secret and the second the randomness for encrypt. As both
    // follow from m and the key's hash, whoever recovers m can rebuild the ciphertext.
    g(bytesOf(m), 32, hek, 32, kr);
    MlKemEncapsulation out;
    out.ciphertext = QByteArray(kCiphertextBytes, Qt::Uninitialized);
    encrypt(bytesOf(ek), bytesOf(m), kr + 32, bytesOf(out.ciphertext));
    out.sharedSecret = QByteArray(reinterpret_cast<const char *>(kr), 32);
    OPENSSL_cleanse(kr, sizeof kr);
    return out;
}

QByteArray MlKem768::Own::decapsulate(const QByteArray &dkBytes, const QByteArray &c) {
    expectSize(c, kCiphertextBytes, "ciphertext");
    expectSize(dkBytes, kDecapsulationKeyBytes, "decapsulation key");
    const uint8_t *dk = bytesOf(dkBytes);
    const uint8_t *ek = dk + kPolyBytes * kK;
    const uint8_t *storedHash = ek + kEncapsulationKeyBytes;
    const uint8_t *z = storedHash + 32;

    // H(ek) and J(z | c) = SHAKE256(z | c) side by side; J waits for its use.
    uint8_t hek[32], rejected[32];
    uint8_t zc[32 + kCiphertextBytes];
    std::memcpy(zc, z, 32);
    std::memcpy(zc + 32, c.constData(), kCiphertextBytes);
    // 1184 and 1120 bytes both take nine blocks, so one run of four-way permutations serves both
    // hashes. The fallback computes the same values one after the other.
    if (!twoSponges(ek, kEncapsulationKeyBytes, 0x06, zc, sizeof zc, 0x1F, hek, rejected)) {
        h(ek, kEncapsulationKeyBytes, hek);
        Keccak j = Keccak::shake256();
        j.absorb(zc, sizeof zc);
        j.squeeze(rejected, 32);
    }
    // Differences are gathered over all 32 bytes, and the key is refused before its secret part is
    // used.
    uint8_t diff = 0;
    for (int i = 0; i < 32; ++i)
        diff |= uint8_t(hek[i] ^ storedHash[i]);
    if (diff != 0)
        hashCheckFailed();

    uint8_t m[32], kr[64];
    decrypt(dk, bytesOf(c), m);
    g(m, 32, storedHash, 32, kr);

    uint8_t again[kCiphertextBytes];
    // Encrypting the recovered message again shows whether c was honestly made; a changed
    // ciphertext yields different bytes.
    encrypt(ek, m, kr + 32, again);
    // All bytes are compared without an early exit, so the time taken does not tell where the
    // first difference lies.
    uint8_t difference = 0;
    for (int i = 0; i < kCiphertextBytes; ++i)
        difference |= uint8_t(again[i] ^ uint8_t(c[i]));
    // mask is all ones exactly when the ciphertexts agree
    const uint8_t mask = uint8_t((uint32_t(difference) - 1) >> 8);
    QByteArray secret(32, Qt::Uninitialized);
    // Chooses without a branch. A difference of 0 wraps and gives mask 0xFF, so kr is taken; a
    // difference of 5 gives 4 >> 8 = 0, so rejected is taken. A bad ciphertext thus throws
    // nothing: the caller gets a secret that will not match the sender's.
    for (int i = 0; i < 32; ++i)
        secret[i] = char((kr[i] & mask) | (rejected[i] & uint8_t(~mask)));
    OPENSSL_cleanse(m, sizeof m);
    OPENSSL_cleanse(kr, sizeof kr);
    OPENSSL_cleanse(rejected, sizeof rejected);
    return secret;
}

// ---- the public operations: the core first when it is bound

MlKemGenerated MlKem768::generate() {
    MlKemGenerated out;
    // The seed is returned with the pair, because keyPairFromSeed can rebuild both keys from it.
    out.seed = NetCrypto::randomBytes(kSeedBytes);
    out.keyPair = keyPairFromSeed(out.seed);
    return out;
}

MlKemKeyPair MlKem768::keyPairFromSeed(const QByteArray &seed) {
    expectSize(seed, kSeedBytes, "seed");
    if (MlKemNative::available()) {
        MlKemKeyPair out{QByteArray(kEncapsulationKeyBytes, '\0'), QByteArray(kDecapsulationKeyBytes, '\0')};
        // Any code other than 0 falls through to Own, which starts again from the seed.
        if (MlKemNative::keyPair(seed, out.encapsulationKey, out.decapsulationKey) == 0)
            return out;
    }
    return Own::keyPair(seed);
}

MlKemEncapsulation MlKem768::encapsulateWith(const QByteArray &ek, const QByteArray &m) {
    expectSize(ek, kEncapsulationKeyBytes, "encapsulation key");
    expectSize(m, kMessageBytes, "message");
    if (MlKemNative::available()) {
        MlKemEncapsulation out{QByteArray(kCiphertextBytes, '\0'), QByteArray(kSecretBytes, '\0')};
        const int code = MlKemNative::encapsulate(ek, m, out.ciphertext, out.sharedSecret);
        if (code == 0)
            return out;
        // -1 is a verdict on the key and becomes an exception; other failures fall through to Own.
        if (code == -1)
            throw CryptoArgumentError(QStringLiteral("not an ML-KEM-768 encapsulation key: a coefficient is not below q"));
    }
    return Own::encapsulate(ek, m);
}

MlKemEncapsulation MlKem768::encapsulate(const QByteArray &ek) {
    expectSize(ek, kEncapsulationKeyBytes, "encapsulation key");
    if (MlKemNative::available()) {
        const QByteArray m = NetCrypto::randomBytes(kMessageBytes);
        MlKemEncapsulation out{QByteArray(kCiphertextBytes, '\0'), QByteArray(kSecretBytes, '\0')};
        const int code = MlKemNative::encapsulate(ek, m, out.ciphertext, out.sharedSecret);
        if (code == 0)
            return out;
        if (code == -1)
            throw CryptoArgumentError(QStringLiteral("not an ML-KEM-768 encapsulation key: a coefficient is not below q"));
    }
    // Refuses a bad key before randomness is drawn for it.
    checkModulus(ek);
    // Draws a new message, so nothing from a failed native attempt is carried over.
    return Own::encapsulate(ek, NetCrypto::randomBytes(kMessageBytes));
}

QByteArray MlKem768::decapsulate(const QByteArray &dk, const QByteArray &c) {
    expectSize(c, kCiphertextBytes, "ciphertext");
    expectSize(dk, kDecapsulationKeyBytes, "decapsulation key");
    if (MlKemNative::available()) {
        QByteArray secret(kSecretBytes, '\0');
        const int code = MlKemNative::decapsulate(dk, c, secret);
        if (code == 0)
            return secret;
        // Only a failed hash check is reported here; a bad ciphertext still yields a secret, as in
        // Own::decapsulate.
        if (code == -1)
            hashCheckFailed();
    }
    return Own::decapsulate(dk, c);
}

} // namespace stelvane::crypto
