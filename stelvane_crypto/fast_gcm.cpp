/*
 * Encrypts and authenticates byte arrays with AES-GCM, either through OpenSSL's GCM or with its
 * own GHASH on carry-less multiply instructions, chosen when a FastGcm is built. On the second
 * path the constructor prepares the AES key and the powers of the hash key; seal and open then run
 * counter mode and GHASH in one stitched pass where the processor and key size allow it, else one
 * after the other. Each call keeps its running hash, or its OpenSSL context, inside the object, so
 * two calls must not run on one object at the same time. Sealed data is the ciphertext followed by
 * a 16-byte tag, and a tag that does not match gives none, not an exception.
 */
#include "stelvane_crypto/fast_gcm.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/secret_bytes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards all x86 vector code below. Without it hasCarryless answers false, so the constructor
// settles on the library path or refuses an explicit request for the carry-less one.
#define STELVANE_GCM_CLMUL 1
#endif

namespace stelvane::crypto {
namespace {

// At 16 bytes a block this makes each of ctr's two stack buffers 4096 bytes, and it keeps the byte
// count handed to the library's int parameter small.
constexpr size_t kBatchBlocks = 256; // counter blocks encrypted per cipher call

// The copy through memcpy allows any alignment; callers read from arbitrary offsets in byte
// buffers.
inline uint64_t loadBe64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void storeBe64(uint8_t *p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline void storeBe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t loadBe32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

const uint8_t *bytesOf(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

#ifdef STELVANE_GCM_CLMUL

// The instructions are enabled function by function, so the rest of the program can be built for a
// plain processor. In return, code carrying this target may run only after the matching run-time
// check, and the always-inline helpers may be called only from functions whose target includes
// theirs.
#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#define CLMUL_INLINE __attribute__((target("pclmul,sse4.1"), always_inline)) inline

// Reverses the 16 bytes. GHASH numbers its bits from the first byte on, and after the reversal a
// register holds the block in the order the multiply and reduce steps expect. Applying it twice
// gives the original block back.
CLMUL_INLINE __m128i reflect(__m128i v) {
    const __m128i mask = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(v, mask);
}

// Unreduced 256-bit carry-less product, accumulated into lo/hi.
CLMUL_INLINE void mulAdd(__m128i a, __m128i b, __m128i &lo, __m128i &mid, __m128i &hi) {
    // Both cross products carry the same weight, x^64, so they share mid. Addition in this field
    // is XOR, which lets any number of products pile up in lo, mid and hi before a single reduce.
    lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(a, b, 0x00));
    hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(a, b, 0x11));
    mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(a, b, 0x10));
    mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(a, b, 0x01));
}

// Folds the middle term in, shifts the product left by one (the operands are
// bit-reflected) and reduces modulo x^128 + x^7 + x^2 + x + 1.
CLMUL_INLINE __m128i reduce(__m128i lo, __m128i mid, __m128i hi) {
    lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
    hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));

    // There is no instruction that shifts a whole 128-bit register by one bit, so the top bit of
    // each 32-bit lane is saved and moved up one lane. The top bit of lo has to cross into the
    // lowest bit of hi, which is what across carries.
    __m128i carryLo = _mm_srli_epi32(lo, 31);
    __m128i carryHi = _mm_srli_epi32(hi, 31);
    lo = _mm_slli_epi32(lo, 1);
    hi = _mm_slli_epi32(hi, 1);
    const __m128i across = _mm_srli_si128(carryLo, 12);
    carryHi = _mm_slli_si128(carryHi, 4);
    carryLo = _mm_slli_si128(carryLo, 4);
    lo = _mm_or_si128(lo, carryLo);
    hi = _mm_or_si128(hi, carryHi);
    hi = _mm_or_si128(hi, across);

    // The counts 31, 30 and 25 are 32 minus 1, 2 and 7: they catch the bits that the right shifts
    // below lose at lane edges. The lowest lane of these goes into the top of lo first and the
    // others wait in spill, so lo must be updated before u is computed from it.
    __m128i t1 = _mm_slli_epi32(lo, 31);
    __m128i t2 = _mm_slli_epi32(lo, 30);
    __m128i t3 = _mm_slli_epi32(lo, 25);
    t1 = _mm_xor_si128(t1, _mm_xor_si128(t2, t3));
    const __m128i spill = _mm_srli_si128(t1, 4);
    t1 = _mm_slli_si128(t1, 12);
    lo = _mm_xor_si128(lo, t1);

    __m128i u = _mm_srli_epi32(lo, 1);
    u = _mm_xor_si128(u, _mm_srli_epi32(lo, 2));
    u = _mm_xor_si128(u, _mm_srli_epi32(lo, 7));
    u = _mm_xor_si128(u, spill);
    lo = _mm_xor_si128(lo, u);
    return _mm_xor_si128(hi, lo);
}

CLMUL_INLINE __m128i gfmul(__m128i a, __m128i b) {
    __m128i lo = _mm_setzero_si128(), mid = _mm_setzero_si128(), hi = _mm_setzero_si128();
    mulAdd(a, b, lo, mid, hi);
    return reduce(lo, mid, hi);
}

// Fills powers[i] with H^(i+1), so powers[0] is H and powers[7] is H^8. They are stored already
// byte-reversed, which is why the users of this table load them without a shuffle.
CLMUL_TARGET void clmulPowers(const uint8_t h[16], uint8_t powers[8][16]) {
    const __m128i h1 = reflect(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h)));
    __m128i p = h1;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(powers[0]), p);
    for (int i = 1; i < 8; ++i) {
        p = gfmul(p, h1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(powers[i]), p);
    }
}

// Absorbs data (the last block possibly short, zero-padded) into the state,
// eight blocks per reduction where it can.
CLMUL_TARGET void clmulHash(uint64_t &stateHi, uint64_t &stateLo, const uint8_t powers[8][16], const uint8_t *data,
                            size_t length) {
    // The state travels between calls as two big-endian halves and is turned into register form
    // here and back at the end. A call with no data leaves it unchanged.
    const __m128i mask = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    alignas(16) uint8_t s[16];
    storeBe64(s, stateHi);
    storeBe64(s + 8, stateLo);
    __m128i y = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(s)), mask);
    const auto *p = reinterpret_cast<const __m128i *>(powers);
    const __m128i h1 = _mm_loadu_si128(p);

    if (length >= 128) {
        __m128i hp[8];
        for (int i = 0; i < 8; ++i)
            hp[i] = _mm_loadu_si128(p + i);
        while (length >= 128) {
            const auto *in = reinterpret_cast<const __m128i *>(data);
            __m128i lo = _mm_setzero_si128(), mid = _mm_setzero_si128(), hi = _mm_setzero_si128();
            // Eight single steps unrolled: the old state and the first block are multiplied by
            // H^8, the next block by H^7, and so on down to H for the last. The sum equals eight
            // rounds of multiply-and-add, with one reduction in place of eight. Only the first
            // block takes the state; adding it elsewhere would change the hash.
            mulAdd(_mm_xor_si128(y, _mm_shuffle_epi8(_mm_loadu_si128(in), mask)), hp[7], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 1), mask), hp[6], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 2), mask), hp[5], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 3), mask), hp[4], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 4), mask), hp[3], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 5), mask), hp[2], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 6), mask), hp[1], lo, mid, hi);
            mulAdd(_mm_shuffle_epi8(_mm_loadu_si128(in + 7), mask), hp[0], lo, mid, hi);
            y = reduce(lo, mid, hi);
            data += 128;
            length -= 128;
        }
    }
    while (length >= 16) {
        y = gfmul(_mm_xor_si128(y, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data)), mask)),
                  h1);
        data += 16;
        length -= 16;
    }
    // The padding happens at the end of each call, so data split over several calls must be cut at
    // multiples of 16 bytes. For 150 bytes, 128 go through the wide loop, 16 through the
    // single-block loop, and the last 6 are padded here with ten zeros.
    if (length > 0) {
        alignas(16) uint8_t last[16] = {};
        std::memcpy(last, data, length);
        y = gfmul(_mm_xor_si128(y, _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(last)), mask)),
                  h1);
    }
    _mm_store_si128(reinterpret_cast<__m128i *>(s), _mm_shuffle_epi8(y, mask));
    stateHi = loadBe64(s);
    stateLo = loadBe64(s + 8);
}

// Counter blocks J0 with the last word counter+1, counter+2, ... (big-endian).
CLMUL_TARGET void clmulCounters(const uint8_t j0[16], uint32_t counter, uint8_t *out, size_t blocks) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(j0));
    for (size_t b = 0; b < blocks; ++b) {
        // The counter is raised before use. With J0 ending in 1 the first data block is encrypted
        // under 2, which leaves J0 itself for masking the tag. Only the last word changes, so a
        // wrap at 2^32 does not carry into the nonce.
        block = _mm_insert_epi32(block, int(__builtin_bswap32(++counter)), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * b), block);
    }
}

CLMUL_TARGET void clmulXor(const uint8_t *in, const uint8_t *stream, uint8_t *out, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i *>(stream + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_xor_si128(a, k));
    }
    for (; i < n; ++i)
        out[i] = in[i] ^ stream[i];
}


#define AESNI_TARGET __attribute__((target("aes,sse4.1")))
#define AESNI_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline

// Each 32-bit word ends up as the XOR of itself and all words below it: w0, w0^w1, w0^w1^w2,
// w0^w1^w2^w3. That is the chaining of words within one step of the AES key schedule.
AESNI_INLINE __m128i spreadWords(__m128i k) {
    k = _mm_xor_si128(k, _mm_slli_si128(k, 4));
    k = _mm_xor_si128(k, _mm_slli_si128(k, 4));
    return _mm_xor_si128(k, _mm_slli_si128(k, 4));
}

// The AES-256 key schedule: 15 round keys.
AESNI_TARGET void aesniExpand256(const uint8_t key[32], __m128i rk[15]) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(key));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(key + 16));
    rk[0] = a;
    rk[1] = b;
// One use makes two round keys. The first takes the rotated, substituted last word of b with the
// round constant (shuffle 0xFF); the second takes the last word of a substituted but not rotated
// (shuffle 0xAA), as AES-256 requires. The constant must be a literal because the instruction
// encodes it, hence a macro and not a loop.
#define AES256_ROUND_PAIR(i, rcon)                                                                              \
    a = _mm_xor_si128(spreadWords(a), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(b, rcon), 0xFF));           \
    rk[i] = a;                                                                                                 \
    if (i + 1 < 15) {                                                                                          \
        b = _mm_xor_si128(spreadWords(b), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(a, 0), 0xAA));          \
        rk[i + 1] = b;                                                                                         \
    }
    AES256_ROUND_PAIR(2, 0x01)
    AES256_ROUND_PAIR(4, 0x02)
    AES256_ROUND_PAIR(6, 0x04)
    AES256_ROUND_PAIR(8, 0x08)
    AES256_ROUND_PAIR(10, 0x10)
    AES256_ROUND_PAIR(12, 0x20)
    a = _mm_xor_si128(spreadWords(a), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(b, 0x40), 0xFF));
    rk[14] = a;
#undef AES256_ROUND_PAIR
}

// AES-256 has 14 rounds: the first key is XORed in, keys 1 to 13 go through full rounds, and key
// 14 through the last round, which has no column mixing. The schedule must come from
// aesniExpand256; shorter keys have fewer rounds and cannot use this.
AESNI_INLINE __m128i aesniEncrypt(__m128i x, const __m128i rk[15]) {
    x = _mm_xor_si128(x, rk[0]);
#pragma GCC unroll 13
    for (int r = 1; r < 14; ++r)
        x = _mm_aesenc_si128(x, rk[r]);
    return _mm_aesenclast_si128(x, rk[14]);
}

AESNI_TARGET void aesniBlocks(const __m128i rk[15], const uint8_t *in, uint8_t *out, size_t count) {
    for (size_t b = 0; b < count; ++b) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * b), aesniEncrypt(x, rk));
    }
}

// Counter mode: eight counter blocks encrypted side by side and XORed into
// the input; the last block may be short.
AESNI_TARGET void aesniCtr(const __m128i rk[15], const uint8_t j0[16], const uint8_t *in, size_t length,
                           uint8_t *out) {
    // The base block stays fixed and only its last word is replaced for each counter. The eight
    // blocks depend on nothing but their own counter, so their rounds can overlap in the
    // processor's pipeline.
    const __m128i base = _mm_loadu_si128(reinterpret_cast<const __m128i *>(j0));
    uint32_t counter = loadBe32(j0 + 12);
    while (length >= 128) {
        __m128i x[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            x[i] = _mm_xor_si128(_mm_insert_epi32(base, int(__builtin_bswap32(counter + 1 + uint32_t(i))), 3), rk[0]);
        counter += 8;
#pragma GCC unroll 13
        for (int r = 1; r < 14; ++r) {
            const __m128i k = rk[r];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                x[i] = _mm_aesenc_si128(x[i], k);
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            x[i] = _mm_aesenclast_si128(x[i], rk[14]);
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * i), _mm_xor_si128(p, x[i]));
        }
        in += 128;
        out += 128;
        length -= 128;
    }
    // Finishes what is left below 128 bytes. With J0 ending in 1 and 150 bytes of input, the loop
    // above uses counters 2 to 9, this one uses 10 for the next 16 bytes and 11 for the final 6.
    while (length > 0) {
        const __m128i k = aesniEncrypt(_mm_insert_epi32(base, int(__builtin_bswap32(++counter)), 3), rk);
        if (length >= 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(p, k));
            in += 16;
            out += 16;
            length -= 16;
        } else {
            // The key stream goes through a buffer so that no byte beyond the end of in is read or
            // beyond the end of out is written.
            alignas(16) uint8_t stream[16];
            _mm_store_si128(reinterpret_cast<__m128i *>(stream), k);
            for (size_t i = 0; i < length; ++i)
                out[i] = in[i] ^ stream[i];
            length = 0;
        }
    }
}

#define STITCH_TARGET __attribute__((target("aes,pclmul,avx")))

// GHASH state in the reflected register form and back.
STITCH_TARGET __m128i loadState(uint64_t hi, uint64_t lo) {
    alignas(16) uint8_t s[16];
    storeBe64(s, hi);
    storeBe64(s + 8, lo);
    return reflect(_mm_load_si128(reinterpret_cast<const __m128i *>(s)));
}

STITCH_TARGET void storeState(__m128i y, uint64_t &hi, uint64_t &lo) {
    alignas(16) uint8_t s[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(s), reflect(y));
    hi = loadBe64(s);
    lo = loadBe64(s + 8);
}

// One 128-byte stride of counter mode, with eight blocks at `hashed` (or
// none) absorbed into y in the same pass: the AES rounds and the carry-less
// products use different units, so side by side they cost little more than
// the rounds alone. One reduction per eight blocks, with H^8..H^1.
__attribute__((target("aes,pclmul,avx"), always_inline)) inline void
strideCtrHash(const __m128i rk[15], const __m128i hp[8], __m128i base, uint32_t counter, const uint8_t *in,
              uint8_t *out, const uint8_t *hashed, __m128i &y) {
    const __m128i mask = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i x[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        x[i] = _mm_xor_si128(_mm_insert_epi32(base, int(__builtin_bswap32(counter + 1 + uint32_t(i))), 3), rk[0]);
    __m128i lo = _mm_setzero_si128(), mid = _mm_setzero_si128(), hi = _mm_setzero_si128();
    const auto *h = reinterpret_cast<const __m128i *>(hashed);
#pragma GCC unroll 13
    for (int r = 1; r < 14; ++r) {
        const __m128i k = rk[r];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            x[i] = _mm_aesenc_si128(x[i], k);
        // Rounds 1 to 8 each absorb one block, with hp[8 - r] giving H^8 in round 1 and H in round
        // 8; rounds 9 to 13 only encrypt. The blocks at hashed are all read before this stride
        // writes its output, so they must already hold finished ciphertext.
        if (hashed && r <= 8) {
            __m128i block = _mm_shuffle_epi8(_mm_loadu_si128(h + (r - 1)), mask);
            if (r == 1)
                block = _mm_xor_si128(block, y);
            mulAdd(block, hp[8 - r], lo, mid, hi);
        }
    }
    if (hashed)
        y = reduce(lo, mid, hi);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        x[i] = _mm_aesenclast_si128(x[i], rk[14]);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * i), _mm_xor_si128(p, x[i]));
    }
}

#define WIDE_TARGET __attribute__((target("aes,pclmul,avx2,vaes,vpclmulqdq")))
#define WIDE_INLINE __attribute__((target("aes,pclmul,avx2,vaes,vpclmulqdq"), always_inline)) inline

// The same stride on 256-bit registers, two blocks to an instruction, where
// the processor has the vector forms of the AES and carry-less instructions.
WIDE_INLINE void wideStride(const __m256i rk[15], const __m256i hp[4], __m128i base, uint32_t counter,
                            const uint8_t *in, uint8_t *out, const uint8_t *hashed, __m128i &y) {
    const __m256i mask = _mm256_broadcastsi128_si256(_mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    __m256i x[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        // Counters are placed in pairs, the lower one in the low half: for counter 1, x[0] holds
        // blocks 2 and 3, and x[3] holds blocks 8 and 9. This matches the byte order of the
        // 32-byte loads and stores further down.
        const __m128i a = _mm_insert_epi32(base, int(__builtin_bswap32(counter + 1 + uint32_t(2 * i))), 3);
        const __m128i b = _mm_insert_epi32(base, int(__builtin_bswap32(counter + 2 + uint32_t(2 * i))), 3);
        x[i] = _mm256_xor_si256(_mm256_set_m128i(b, a), rk[0]);
    }
    __m256i lo = _mm256_setzero_si256(), mid = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    const auto *h = reinterpret_cast<const __m256i *>(hashed);
#pragma GCC unroll 13
    for (int r = 1; r < 14; ++r) {
        const __m256i k = rk[r];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            x[i] = _mm256_aesenc_epi128(x[i], k);
        if (hashed && r <= 4) {
            __m256i block = _mm256_shuffle_epi8(_mm256_loadu_si256(h + (r - 1)), mask);
            // The state belongs to the first of the eight blocks only, so it is widened with zeros
            // in the upper half, which leaves the second block of the pair untouched.
            if (r == 1)
                block = _mm256_xor_si256(block, _mm256_zextsi128_si256(y));
            const __m256i p = hp[r - 1];
            lo = _mm256_xor_si256(lo, _mm256_clmulepi64_epi128(block, p, 0x00));
            hi = _mm256_xor_si256(hi, _mm256_clmulepi64_epi128(block, p, 0x11));
            mid = _mm256_xor_si256(mid, _mm256_clmulepi64_epi128(block, p, 0x10));
            mid = _mm256_xor_si256(mid, _mm256_clmulepi64_epi128(block, p, 0x01));
        }
    }
    if (hashed) {
        // The two halves hold separate partial sums over different blocks. XORing them gives the
        // sum over all eight, so the 128-bit reduce can finish the stride.
        const __m128i l = _mm_xor_si128(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
        const __m128i m = _mm_xor_si128(_mm256_castsi256_si128(mid), _mm256_extracti128_si256(mid, 1));
        const __m128i u = _mm_xor_si128(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
        y = reduce(l, m, u);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        x[i] = _mm256_aesenclast_epi128(x[i], rk[14]);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32 * i), _mm256_xor_si256(p, x[i]));
    }
}

WIDE_TARGET void wideStrides(const __m128i rk128[15], const uint8_t powers[8][16], __m128i base, uint32_t counter,
                             const uint8_t *in, uint8_t *out, size_t strides, bool sealing, __m128i &y) {
    __m256i rk[15], hp[4];
    // Both blocks in a register use the same round key, so every key is copied into both halves.
    for (int r = 0; r < 15; ++r)
        rk[r] = _mm256_broadcastsi128_si256(rk128[r]);
    for (int k = 0; k < 4; ++k) // blocks 2k and 2k+1 of a stride take H^(8-2k) and H^(7-2k)
        hp[k] = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(powers[6 - 2 * k])),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(powers[7 - 2 * k])));
    // Needs at least one stride, since the first is encrypted unconditionally. When sealing there
    // is no ciphertext to hash yet in stride 0, and each later stride hashes the one before it, so
    // the last stride stays unhashed and the caller must absorb it.
    if (sealing) {
        wideStride(rk, hp, base, counter, in, out, nullptr, y);
        for (size_t s = 1; s < strides; ++s)
            wideStride(rk, hp, base, counter + uint32_t(8 * s), in + 128 * s, out + 128 * s, out + 128 * (s - 1), y);
    } else {
        for (size_t s = 0; s < strides; ++s)
            wideStride(rk, hp, base, counter + uint32_t(8 * s), in + 128 * s, out + 128 * s, in + 128 * s, y);
    }
    // Clears the upper register halves, because leaving them in use can slow down older SSE code
    // that runs afterwards.
    _mm256_zeroupper();
}

bool hasWideVectors() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vaes") &&
                            __builtin_cpu_supports("vpclmulqdq");
    return has;
}

// Does not ask for the AES instructions. Both callers test the native flag first, and that flag is
// set only after the AES check.
bool hasStitchVectors() {
    static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("pclmul");
    return has;
}

// Counter mode over the whole 128-byte strides of `in`, hashing the
// ciphertext as it goes: when sealing the ciphertext is the output, hashed a
// stride behind; when opening it is the input, hashed in step. Returns the
// bytes done; the caller finishes the tail, whose counter follows on.
STITCH_TARGET size_t stitchedCtr(const __m128i rk[15], const uint8_t powers[8][16], const uint8_t j0[16],
                                 const uint8_t *in, size_t length, uint8_t *out, bool sealing, bool wide,
                                 uint64_t &stateHi, uint64_t &stateLo) {
    const size_t strides = length / 128;
    if (strides == 0)
        return 0;
    __m128i hp[8];
    for (int i = 0; i < 8; ++i)
        hp[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(powers[i]));
    const __m128i base = _mm_loadu_si128(reinterpret_cast<const __m128i *>(j0));
    // The counter word is read once and each stride adds 8 for each stride before it: with J0
    // ending in 1, stride 0 covers counters 2 to 9 and stride 1 covers 10 to 17.
    const uint32_t counter = loadBe32(j0 + 12);
    __m128i y = loadState(stateHi, stateLo);
    if (wide) {
        wideStrides(rk, powers, base, counter, in, out, strides, sealing, y);
    } else if (sealing) {
        strideCtrHash(rk, hp, base, counter, in, out, nullptr, y);
        for (size_t s = 1; s < strides; ++s)
            strideCtrHash(rk, hp, base, counter + uint32_t(8 * s), in + 128 * s, out + 128 * s,
                          out + 128 * (s - 1), y);
    } else {
        for (size_t s = 0; s < strides; ++s)
            strideCtrHash(rk, hp, base, counter + uint32_t(8 * s), in + 128 * s, out + 128 * s, in + 128 * s, y);
    }
    // The state has to be back in its integer form before clmulHash continues from it. With three
    // strides sealed, the loop has hashed strides 0 and 1, and the call below adds stride 2.
    storeState(y, stateHi, stateLo);
    if (sealing) // the last stride's ciphertext
        clmulHash(stateHi, stateLo, powers, out + 128 * (strides - 1), 128);
    return 128 * strides;
}

#endif // STELVANE_GCM_CLMUL

} // namespace

namespace {

// Two tags compared in a time that does not depend on where they differ.
bool tagsDiffer(const uint8_t *a, const uint8_t *b) {
    // Differences are gathered over all 16 bytes with no early exit; leaving at the first mismatch
    // would let the running time tell how much of a tag was right.
    uint8_t diff = 0;
    for (int i = 0; i < 16; ++i)
        diff |= uint8_t(a[i] ^ b[i]);
    return diff != 0;
}

} // namespace

// The AES block in the encryption direction, through the library's ECB mode so
// that many counter blocks go through one call.
struct FastGcm::Aes {
    EVP_CIPHER_CTX *ctx = nullptr;
#ifdef STELVANE_GCM_CLMUL
    bool native = false; // AES instructions with an AES-256 schedule of our own
    __m128i roundKeys[15];
#endif
    ~Aes() {
        if (ctx)
            EVP_CIPHER_CTX_free(ctx);
#ifdef STELVANE_GCM_CLMUL
        wipe(roundKeys, sizeof roundKeys);
#endif
    }

    void blocks(const uint8_t *in, uint8_t *out, size_t count) {
#ifdef STELVANE_GCM_CLMUL
        if (native) {
            aesniBlocks(roundKeys, in, out, count);
            return;
        }
#endif
        int written = 0;
        // ECB keeps no state between blocks, so one keyed context serves every call. Padding is
        // switched off when it is set up, so the output length must equal the input length, and
        // anything else is treated as a failure.
        if (EVP_EncryptUpdate(ctx, out, &written, in, int(count * 16)) != 1 || written != int(count * 16))
            throw CryptoStateError(QStringLiteral("the AES block cipher failed"));
    }
};

// The crypto library's own GCM, one context per direction, each keyed once.
struct FastGcm::Library {
    EVP_CIPHER_CTX *sealing = nullptr;
    EVP_CIPHER_CTX *opening = nullptr;
    ~Library() {
        EVP_CIPHER_CTX_free(sealing);
        EVP_CIPHER_CTX_free(opening);
    }
};

namespace {

// Any size other than 16 or 24 falls through to AES-256, so the key size must have been checked
// before; the constructor does that first.
const EVP_CIPHER *gcmCipher(qsizetype keySize) {
    return keySize == 16 ? EVP_aes_128_gcm() : keySize == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
}

[[noreturn]] void libraryFailed() { throw CryptoStateError(QStringLiteral("the AES-GCM cipher failed")); }

std::atomic<bool> wideAllowed{true};

bool hasAesInstructions() {
#ifdef STELVANE_GCM_CLMUL
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

} // namespace

// Applies to the whole process, but only to objects built afterwards: the constructor copies the
// decision into _wide. Relaxed order is enough because the flag guards no other data.
void FastGcm::allowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

bool FastGcm::hasCarryless() {
#ifdef STELVANE_GCM_CLMUL
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

FastGcm::FastGcm(const QByteArray &key, Ghash ghash) : _aes(std::make_unique<Aes>()) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw CryptoArgumentError(QStringLiteral("an AES key is 16, 24 or 32 bytes"));
    // Auto is resolved before the check below, so only an explicit request for Carryless can throw
    // on a processor that lacks it.
    if (ghash == Ghash::Auto)
        ghash = hasCarryless() ? Ghash::Carryless : Ghash::Library;
    if (ghash == Ghash::Carryless && !hasCarryless())
        throw CryptoArgumentError(QStringLiteral("this processor has no carry-less multiplication"));
    _ghash = ghash;
    if (_ghash == Ghash::Library) {
        _library = std::make_unique<Library>();
        _library->sealing = EVP_CIPHER_CTX_new();
        _library->opening = EVP_CIPHER_CTX_new();
        if (!_library->sealing || !_library->opening ||
            EVP_EncryptInit_ex(_library->sealing, gcmCipher(key.size()), nullptr, bytesOf(key), nullptr) != 1 ||
            EVP_DecryptInit_ex(_library->opening, gcmCipher(key.size()), nullptr, bytesOf(key), nullptr) != 1)
            libraryFailed();
        return;
    }
#ifdef STELVANE_GCM_CLMUL
    // Only 32-byte keys get the native schedule, and with it the stitched pass. Keys of 16 or 24
    // bytes still use the carry-less hash, but take their AES blocks from OpenSSL and run cipher
    // and hash separately.
    if (key.size() == 32 && hasAesInstructions()) {
        aesniExpand256(bytesOf(key), _aes->roundKeys);
        _aes->native = true;
        _wide = wideAllowed.load(std::memory_order_relaxed) && hasWideVectors();
    }
#endif
    if (!_aes->native) {
        // Without AES instructions, the library's block cipher (looked up only
        // then: the native path loads no cipher library).
        const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_ecb()
                                   : key.size() == 24 ? EVP_aes_192_ecb()
                                                      : EVP_aes_256_ecb();
        _aes->ctx = EVP_CIPHER_CTX_new();
        if (!_aes->ctx || EVP_EncryptInit_ex(_aes->ctx, cipher, nullptr, bytesOf(key), nullptr) != 1)
            throw CryptoStateError(QStringLiteral("the AES block cipher failed"));
        EVP_CIPHER_CTX_set_padding(_aes->ctx, 0);
    }
    // Must come last, since it encrypts a block and so needs either the round keys or the context
    // to be ready.
    hashKey();
}

FastGcm::~FastGcm() = default;

// H = AES(0), kept only as its powers for the carry-less path.
void FastGcm::hashKey() {
#ifdef STELVANE_GCM_CLMUL
    uint8_t zero[16] = {}, h[16];
    _aes->blocks(zero, h, 1);
    clmulPowers(h, _powers);
    wipe(h, sizeof h);
#endif
}

void FastGcm::hash(const uint8_t *data, size_t length) {
#ifdef STELVANE_GCM_CLMUL
    clmulHash(_stateHi, _stateLo, _powers, data, length);
#else
    Q_UNUSED(data);
    Q_UNUSED(length);
#endif
}

// Hashes from a fresh state in the order GCM fixes: AAD, then ciphertext, each padded to whole
// blocks by its own call. When sealing, it must run after ctr, because it reads the finished
// ciphertext.
void FastGcm::tag(const uint8_t j0[16], const uint8_t *aad, size_t aadLength, const uint8_t *ct, size_t ctLength,
                  uint8_t out[16]) {
    _stateHi = 0;
    _stateLo = 0;
    hash(aad, aadLength);
    hash(ct, ctLength);
    finishTag(j0, aadLength, ctLength, out);
}

void FastGcm::finishTag(const uint8_t j0[16], size_t aadLength, size_t ctLength, uint8_t out[16]) {
    // The closing block holds both lengths in bits, so 20 bytes of AAD are entered as 160. It
    // keeps apart inputs that look the same once padded with zeros.
    uint8_t lengths[16];
    storeBe64(lengths, uint64_t(aadLength) * 8);
    storeBe64(lengths + 8, uint64_t(ctLength) * 8);
    hash(lengths, 16);
    uint8_t mask[16];
    // The hash is masked with the encryption of J0, the one counter block that the data skips by
    // starting one higher.
    _aes->blocks(j0, mask, 1);
    storeBe64(out, _stateHi);
    storeBe64(out + 8, _stateLo);
    for (int i = 0; i < 16; ++i)
        out[i] ^= mask[i];
}

void FastGcm::ctr(const uint8_t j0[16], const uint8_t *in, size_t length, uint8_t *out) {
#ifdef STELVANE_GCM_CLMUL
    if (_aes->native) {
        aesniCtr(_aes->roundKeys, j0, in, length, out);
        return;
    }
#endif
    alignas(16) uint8_t counters[kBatchBlocks * 16];
    alignas(16) uint8_t stream[kBatchBlocks * 16];
    uint32_t counter = loadBe32(j0 + 12);
#ifdef STELVANE_GCM_CLMUL
    const bool vector = true; // only the carry-less path comes here
#endif
    while (length > 0) {
        // For 5000 bytes and J0 ending in 1, the first turn takes 256 blocks (4096 bytes, counters
        // 2 to 257). The second takes 57 blocks for the remaining 904 bytes, with the unused end
        // of the key stream dropped.
        const size_t blocks = std::min(kBatchBlocks, (length + 15) / 16);
        const size_t n = std::min(length, blocks * 16);
#ifdef STELVANE_GCM_CLMUL
        if (vector) {
            clmulCounters(j0, counter, counters, blocks);
            counter += uint32_t(blocks);
            _aes->blocks(counters, stream, blocks);
            clmulXor(in, stream, out, n);
            in += n;
            out += n;
            length -= n;
            continue;
        }
#endif
        for (size_t b = 0; b < blocks; ++b) {
            std::memcpy(counters + 16 * b, j0, 12);
            storeBe32(counters + 16 * b + 12, ++counter);
        }
        _aes->blocks(counters, stream, blocks);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t a, k;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&k, stream + i, 8);
            a ^= k;
            std::memcpy(out + i, &a, 8);
        }
        for (; i < n; ++i)
            out[i] = in[i] ^ stream[i];
        in += n;
        out += n;
        length -= n;
    }
}

// Counter mode and GHASH of the ciphertext in one pass over the data (AES
// instructions only); the tag's state starts from the AAD already hashed.
bool FastGcm::stitched(const uint8_t j0[16], const uint8_t *aad, size_t aadLength, const uint8_t *in, size_t length,
                       uint8_t *out, bool sealing, uint8_t tagOut[16]) {
#ifdef STELVANE_GCM_CLMUL
    // False means that nothing was written and the caller has to run ctr and tag itself. True
    // means that both the output and the tag are complete.
    if (!_aes->native || !hasStitchVectors())
        return false;
    _stateHi = 0;
    _stateLo = 0;
    hash(aad, aadLength);
    const size_t done = stitchedCtr(_aes->roundKeys, _powers, j0, in, length, out, sealing, _wide, _stateHi,
                                    _stateLo);
    uint8_t tail[16];
    std::memcpy(tail, j0, 12);
    // The tail continues the counter sequence. For 300 bytes, two strides do 256 bytes or 16
    // blocks; with J0 ending in 1 the tail's word becomes 17, and aesniCtr starts at 18, just
    // after the last one used.
    storeBe32(tail + 12, loadBe32(j0 + 12) + uint32_t(done / 16));
    // GHASH always runs over ciphertext: when opening that is the input, available at once, but
    // when sealing it exists only after aesniCtr has written it. Whole strides are multiples of 16
    // bytes, so only this tail can need padding.
    if (!sealing)
        hash(in + done, length - done);
    aesniCtr(_aes->roundKeys, tail, in + done, length - done, out + done);
    if (sealing)
        hash(out + done, length - done);
    finishTag(j0, aadLength, length, tagOut);
    return true;
#else
    Q_UNUSED(j0);
    Q_UNUSED(aad);
    Q_UNUSED(aadLength);
    Q_UNUSED(in);
    Q_UNUSED(length);
    Q_UNUSED(out);
    Q_UNUSED(sealing);
    Q_UNUSED(tagOut);
    return false;
#endif
}

namespace {

// For a 96-bit nonce GCM defines J0 as the nonce followed by a 32-bit 1. Other lengths would need
// a hash to form it and are refused with an exception. A nonce must not be used twice for sealing
// under the same key, or the key stream repeats.
void preCounter(const QByteArray &nonce, uint8_t j0[16]) {
    if (nonce.size() != 12)
        throw CryptoArgumentError(QStringLiteral("a 96-bit nonce"));
    std::memcpy(j0, nonce.constData(), 12);
    j0[12] = 0;
    j0[13] = 0;
    j0[14] = 0;
    j0[15] = 1;
}

// A null out means that the input is AAD, which is authenticated but produces no output. An empty
// input makes no library call and counts as success.
bool updateAll(EVP_CIPHER_CTX *ctx, bool sealing, uint8_t *out, const uint8_t *in, size_t length) {
    // The library takes int lengths: big inputs go in pieces.
    constexpr size_t kPiece = size_t(1) << 30;
    while (length > 0) {
        const int n = int(std::min(length, kPiece));
        int written = 0;
        const int ok = sealing ? EVP_EncryptUpdate(ctx, out, &written, in, n)
                               : EVP_DecryptUpdate(ctx, out, &written, in, n);
        if (ok != 1)
            return false;
        if (out)
            out += written;
        in += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

QByteArray FastGcm::seal(const QByteArray &nonce, const QByteArray &aad, const QByteArray &plaintext) {
    uint8_t j0[16];
    preCounter(nonce, j0);
    if (_library) {
        EVP_CIPHER_CTX *ctx = _library->sealing;
        const size_t n = size_t(plaintext.size());
        QByteArray out(qsizetype(n + 16), Qt::Uninitialized);
        auto *o = reinterpret_cast<uint8_t *>(out.data());
        int tail = 0;
        // Cipher and key are passed as null, so the context keeps those from the constructor and
        // takes only the new nonce. The AAD must go in before the text, and the tag can be fetched
        // only after the final call.
        if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, bytesOf(nonce)) != 1 ||
            !updateAll(ctx, true, nullptr, bytesOf(aad), size_t(aad.size())) ||
            !updateAll(ctx, true, o, bytesOf(plaintext), n) || EVP_EncryptFinal_ex(ctx, o + n, &tail) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + n) != 1)
            libraryFailed();
        return out;
    }
    const size_t n = size_t(plaintext.size());
    QByteArray out(qsizetype(n + 16), Qt::Uninitialized);
    auto *o = reinterpret_cast<uint8_t *>(out.data());
    // The tag is written straight behind the ciphertext, which is why the buffer has 16 bytes more
    // than the text.
    if (stitched(j0, bytesOf(aad), size_t(aad.size()), bytesOf(plaintext), n, o, true, o + n))
        return out;
    ctr(j0, bytesOf(plaintext), n, o);
    tag(j0, bytesOf(aad), size_t(aad.size()), o, n, o + n);
    return out;
}

std::optional<QByteArray> FastGcm::open(const QByteArray &nonce, const QByteArray &aad, const QByteArray &sealed) {
    // Too short to hold even a tag, so the answer is none before the nonce is looked at. Exactly
    // 16 bytes is valid input and opens to an empty text if the tag matches.
    if (sealed.size() < 16)
        return std::nullopt;
    uint8_t j0[16];
    preCounter(nonce, j0);
    const size_t n = size_t(sealed.size()) - 16;
    const uint8_t *in = bytesOf(sealed);
    if (_library) {
        EVP_CIPHER_CTX *ctx = _library->opening;
        QByteArray out(qsizetype(n), Qt::Uninitialized);
        auto *o = reinterpret_cast<uint8_t *>(out.data());
        uint8_t tagBytes[16];
        std::memcpy(tagBytes, in + n, 16);
        int tail = 0;
        if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, bytesOf(nonce)) != 1 ||
            !updateAll(ctx, false, nullptr, bytesOf(aad), size_t(aad.size())) || !updateAll(ctx, false, o, in, n) ||
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tagBytes) != 1)
            libraryFailed();
        // The library has decrypted before it can judge the tag, so on a mismatch the text is
        // wiped and none is returned. A failure in the earlier calls is a broken cipher, not a bad
        // seal, and throws.
        if (EVP_DecryptFinal_ex(ctx, o + n, &tail) != 1) {
            OPENSSL_cleanse(out.data(), size_t(out.size()));
            return std::nullopt;
        }
        return out;
    }
    uint8_t expected[16];
#ifdef STELVANE_GCM_CLMUL
    // Repeats the condition at the top of stitched, so its result needs no check here. The two
    // conditions must change together, or expected could be compared without having been filled.
    if (_aes->native && hasStitchVectors()) {
        // Decrypted while hashed; the text is wiped when the tag fails.
        QByteArray out(qsizetype(n), Qt::Uninitialized);
        stitched(j0, bytesOf(aad), size_t(aad.size()), in, n, reinterpret_cast<uint8_t *>(out.data()), false, expected);
        if (tagsDiffer(expected, in + n)) {
            wipe(out.data(), size_t(out.size()));
            return std::nullopt;
        }
        return out;
    }
#endif
    // Here the tag is checked before anything is decrypted, so a mismatch leaves no text to wipe.
    tag(j0, bytesOf(aad), size_t(aad.size()), in, n, expected);
    if (tagsDiffer(expected, in + n))
        return std::nullopt;
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    ctr(j0, in, n, reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// Gives _work a function that loads OpenSSL's configuration and starts AES-256-GCM without key or
// nonce, just to have the cipher looked up. The results are ignored, since nothing but the time of
// a later first use depends on them.
CipherAhead::CipherAhead()
    : _work(QStringLiteral("cipher set-up"), [] {
          OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
          // The first use of a cipher looks its methods up in the providers.
          const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> ctx(EVP_CIPHER_CTX_new(),
                                                                               EVP_CIPHER_CTX_free);
          if (ctx)
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
      }) {}

} // namespace stelvane::crypto
