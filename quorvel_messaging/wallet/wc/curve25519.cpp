/*
 * Implements Ed25519 key derivation and signing, and X25519 key agreement, on one field arithmetic
 * mod 2^255 - 19. Ed25519 expands a seed by SHA-512, multiplies the base point with ptMul and does
 * its scalar arithmetic mod L in Wide; X25519 runs its own ladder on u-coordinates. The field
 * functions hand each other loosely reduced limbs, and feBytes gives the one canonical form, so
 * comparisons, parity and output go through it. Both ladders choose by masked swaps instead of
 * branches, because their scalars are secret.
 */
#include "quorvel_messaging/wallet/wc/curve25519.h"

#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvel::wallet {

using stelvane::crypto::CryptoArgumentError;

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;
constexpr u64 kMask51 = (u64(1) << 51) - 1;

// A field element mod 2^255 - 19 in five 51-bit limbs (loosely reduced).
struct Fe {
    // Limb i weighs 2^(51·i). The 13 spare bits in each word let feAdd and feSub work limb by limb
    // before they carry.
    u64 v[5];
};

Fe feSmall(u64 n) { return Fe{{n, 0, 0, 0, 0}}; }

// Moves each limb's excess upward. What leaves the top limb weighs 2^255, which equals 19 mod p,
// so it returns to limb 0 times 19. Limb 1 may end slightly above 51 bits, which the other
// functions allow for.
void feCarry(Fe &a) {
    for (int i = 0; i < 4; ++i) {
        a.v[i + 1] += a.v[i] >> 51;
        a.v[i] &= kMask51;
    }
    a.v[0] += 19 * (a.v[4] >> 51);
    a.v[4] &= kMask51;
    a.v[1] += a.v[0] >> 51;
    a.v[0] &= kMask51;
}

Fe feAdd(const Fe &a, const Fe &b) {
    Fe r;
    for (int i = 0; i < 5; ++i)
        r.v[i] = a.v[i] + b.v[i];
    feCarry(r);
    return r;
}

// a - b + 4p keeps every limb positive for loosely reduced inputs.
Fe feSub(const Fe &a, const Fe &b) {
    Fe r;
    r.v[0] = a.v[0] + 0x1FFFFFFFFFFFB4 - b.v[0];
    for (int i = 1; i < 5; ++i)
        r.v[i] = a.v[i] + 0x1FFFFFFFFFFFFC - b.v[i];
    feCarry(r);
    return r;
}

Fe feMul(const Fe &a, const Fe &b) {
    // Products whose limb indexes add up to 5 or more weigh at least 2^255 and wrap round times
    // 19. For example a1·b4 weighs 2^(51+204) = 2^255, so it lands in t[0] as 19·a1·b4.
    const u64 b1 = 19 * b.v[1], b2 = 19 * b.v[2], b3 = 19 * b.v[3], b4 = 19 * b.v[4];
    u128 t[5];
    t[0] = u128(a.v[0]) * b.v[0] + u128(a.v[1]) * b4 + u128(a.v[2]) * b3 + u128(a.v[3]) * b2 + u128(a.v[4]) * b1;
    t[1] = u128(a.v[0]) * b.v[1] + u128(a.v[1]) * b.v[0] + u128(a.v[2]) * b4 + u128(a.v[3]) * b3 +
           u128(a.v[4]) * b2;
    t[2] = u128(a.v[0]) * b.v[2] + u128(a.v[1]) * b.v[1] + u128(a.v[2]) * b.v[0] + u128(a.v[3]) * b4 +
           u128(a.v[4]) * b3;
    t[3] = u128(a.v[0]) * b.v[3] + u128(a.v[1]) * b.v[2] + u128(a.v[2]) * b.v[1] + u128(a.v[3]) * b.v[0] +
           u128(a.v[4]) * b4;
    t[4] = u128(a.v[0]) * b.v[4] + u128(a.v[1]) * b.v[3] + u128(a.v[2]) * b.v[2] + u128(a.v[3]) * b.v[1] +
           u128(a.v[4]) * b.v[0];
    Fe r;
    for (int i = 0; i < 4; ++i) {
        // The carry must go up before the next column is split, and t has to stay 128 bits wide,
        // since a column sums five products of over 100 bits.
        t[i + 1] += t[i] >> 51;
        r.v[i] = u64(t[i]) & kMask51;
    }
    r.v[4] = u64(t[4]) & kMask51;
    r.v[0] += 19 * u64(t[4] >> 51);
    r.v[1] += r.v[0] >> 51;
    r.v[0] &= kMask51;
    return r;
}

Fe feSq(const Fe &a) { return feMul(a, a); }

// Masked exchange: bit is 0 or 1.
void feSwap(Fe &a, Fe &b, u64 bit) {
    // 0 - 1 wraps to all ones and 0 - 0 stays zero, so the same instructions run whether or not
    // the values change places.
    const u64 mask = 0 - bit;
    for (int i = 0; i < 5; ++i) {
        const u64 t = mask & (a.v[i] ^ b.v[i]);
        a.v[i] ^= t;
        b.v[i] ^= t;
    }
}

// 32 little-endian bytes; the top bit is ignored, values above p are taken
// mod p.
Fe feFrom(const uint8_t *s) {
    u64 w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = 0;
        for (int j = 7; j >= 0; --j)
            w[i] = (w[i] << 8) | s[8 * i + j];
    }
    // Cuts four 64-bit words into 51-bit limbs: limb 1, for instance, takes the top 13 bits of
    // w[0] and the low 38 of w[1]. The last mask drops bit 255.
    return Fe{{w[0] & kMask51, ((w[0] >> 51) | (w[1] << 13)) & kMask51, ((w[1] >> 38) | (w[2] << 26)) & kMask51,
               ((w[2] >> 25) | (w[3] << 39)) & kMask51, (w[3] >> 12) & kMask51}};
}

// Canonical 32 bytes.
std::array<uint8_t, 32> feBytes(Fe a) {
    feCarry(a);
    feCarry(a);
    // a < 2p now; q = 1 exactly when a >= p, then a + 19q drops 2^255.
    u64 q = (a.v[0] + 19) >> 51;
    // Carries a + 19 through all limbs without storing it. For a = p, limb 0 gives 2^51 - 19 + 19
    // = 2^51, a carry of 1 that runs through the full limbs above, so q = 1 and the result becomes
    // 0.
    for (int i = 1; i < 5; ++i)
        q = (a.v[i] + q) >> 51;
    a.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        a.v[i + 1] += a.v[i] >> 51;
        a.v[i] &= kMask51;
    }
    a.v[4] &= kMask51;
    const u64 w[4] = {a.v[0] | (a.v[1] << 51), (a.v[1] >> 13) | (a.v[2] << 38), (a.v[2] >> 26) | (a.v[3] << 25),
                      (a.v[3] >> 39) | (a.v[4] << 12)};
    std::array<uint8_t, 32> out;
    for (int i = 0; i < 32; ++i)
        out[size_t(i)] = uint8_t(w[i / 8] >> (8 * (i % 8)));
    return out;
}

// a^e for a public exponent e (32 little-endian bytes).
Fe fePow(const Fe &a, const std::array<uint8_t, 32> &e) {
    Fe r = feSmall(1);
    for (int bit = 255; bit >= 0; --bit) {
        r = feSq(r);
        // This branch makes the running time depend on e, so a secret exponent must not be passed;
        // the base may be secret.
        if ((e[size_t(bit / 8)] >> (bit % 8)) & 1)
            r = feMul(r, a);
    }
    return r;
}

// Fills all bytes between the two ends with 0xFF. With 0xEB and 0x7F this is 2^255 - 21 = p - 2;
// 0xFB and 0x1F give 2^253 - 5 = (p - 1)/4; 0xFE and 0x0F give 2^252 - 2 = (p + 3)/8.
std::array<uint8_t, 32> exponent(uint8_t low, uint8_t high) {
    std::array<uint8_t, 32> e;
    e.fill(0xFF);
    e[0] = low;
    e[31] = high;
    return e;
}

// Fermat inverse, x^(p-2); the inverse of 0 is 0.
Fe feInv(const Fe &a) { return fePow(a, exponent(0xEB, 0x7F)); }

// Zero can be held as 0 or as p in loose limbs, so the test needs the canonical bytes.
bool feIsZero(const Fe &a) {
    const auto b = feBytes(a);
    uint8_t acc = 0;
    for (const uint8_t x : b)
        acc |= x;
    return acc == 0;
}

bool feOdd(const Fe &a) { return feBytes(a)[0] & 1; }

// Extended coordinates on -x^2 + y^2 = 1 + d x^2 y^2.
struct Point {
    // The affine point is x = X/Z, y = Y/Z, and T = X·Y/Z must hold, since ptAdd reads T instead
    // of computing it.
    Fe X, Y, Z, T;
};

struct Constants {
    Fe d2;
    Point base;
};

// Computed once, at first use. The initializer must not call ptAdd, which itself calls constants()
// and would re-enter the unfinished static.
const Constants &constants() {
    static const Constants c = [] {
        const Fe d = feMul(feSub(feSmall(0), feSmall(121665)), feInv(feSmall(121666)));
        const Fe sqrtM1 = fePow(feSmall(2), exponent(0xFB, 0x1F));
        // The base point: y = 4/5, x its even root.
        const Fe y = feMul(feSmall(4), feInv(feSmall(5)));
        const Fe yy = feSq(y);
        const Fe x2 = feMul(feSub(yy, feSmall(1)), feInv(feAdd(feMul(d, yy), feSmall(1))));
        // As p is 5 mod 8, this power squares to x2 or to -x2. In the second case multiplying by
        // the root of -1 corrects the sign.
        Fe x = fePow(x2, exponent(0xFE, 0x0F));
        if (!feIsZero(feSub(feSq(x), x2)))
            x = feMul(x, sqrtM1);
        if (feOdd(x))
            x = feSub(feSmall(0), x);
        return Constants{feAdd(d, d), Point{x, y, feSmall(1), feMul(x, y)}};
    }();
    return c;
}

// The formula also holds for equal points and for the neutral element, so ptMul doubles with it
// and can start from (0, 1) without special cases.
Point ptAdd(const Point &p, const Point &q) {
    const Fe a = feMul(feSub(p.Y, p.X), feSub(q.Y, q.X));
    const Fe b = feMul(feAdd(p.Y, p.X), feAdd(q.Y, q.X));
    const Fe c = feMul(feMul(p.T, constants().d2), q.T);
    const Fe zz = feMul(p.Z, q.Z);
    const Fe d = feAdd(zz, zz);
    const Fe e = feSub(b, a), f = feSub(d, c), g = feAdd(d, c), h = feAdd(b, a);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

void ptSwap(Point &a, Point &b, u64 bit) {
    feSwap(a.X, b.X, bit);
    feSwap(a.Y, b.Y, bit);
    feSwap(a.Z, b.Z, bit);
    feSwap(a.T, b.T, bit);
}

// k·P by a ladder over all 256 bits of the little-endian scalar.
Point ptMul(const uint8_t *k, const Point &p) {
    Point r0{feSmall(0), feSmall(1), feSmall(1), feSmall(0)};
    Point r1 = p;
    for (int bit = 255; bit >= 0; --bit) {
        const u64 b = (k[bit / 8] >> (bit % 8)) & 1;
        // Before and after each round r1 = r0 + P. For k = 5, bits 101, the pair (r0, r1) goes
        // from (0, P) to (P, 2P), (2P, 3P) and (5P, 6P). The sum is taken before the doubling
        // because it needs the old r0.
        ptSwap(r0, r1, b);
        r1 = ptAdd(r0, r1);
        r0 = ptAdd(r0, r0);
        ptSwap(r0, r1, b);
    }
    return r0;
}

QByteArray ptEncode(const Point &p) {
    const Fe zi = feInv(p.Z);
    auto y = feBytes(feMul(p.Y, zi));
    // A canonical y leaves bit 255 free, and it carries the parity of x, enough to tell x from -x.
    y[31] |= uint8_t(feOdd(feMul(p.X, zi)) << 7);
    return QByteArray(reinterpret_cast<const char *>(y.data()), 32);
}

// Scalars mod L = 2^252 + 27742317777372353535851937790883648493, as eight
// 64-bit little-endian limbs.
using Wide = std::array<u64, 8>;
constexpr Wide kL = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0, 0x1000000000000000, 0, 0, 0, 0};

Wide shifted(const Wide &a, int k) {
    Wide r{};
    const int words = k / 64, bits = k % 64;
    for (int i = 7; i >= words; --i) {
        u64 v = a[size_t(i - words)] << bits;
        // When bits is 0 the shift would be by 64, which is undefined in C++, so the lower word is
        // left out.
        if (bits && i - words - 1 >= 0)
            v |= a[size_t(i - words - 1)] >> (64 - bits);
        r[size_t(i)] = v;
    }
    return r;
}

// x mod L by masked subtraction of L·2^k for k = 259 down to 0.
Wide reduceL(Wide x) {
    // L is above 2^252, so any 512-bit x is below L·2^260. Each round halves that bound, down to x
    // < L after k = 0; L·2^259 still fits in 512 bits.
    for (int k = 259; k >= 0; --k) {
        const Wide m = shifted(kL, k);
        Wide t;
        u64 borrow = 0;
        for (size_t i = 0; i < 8; ++i) {
            const u128 d = u128(x[i]) - m[i] - borrow;
            t[i] = u64(d);
            // A negative difference wraps and sets the upper 64 bits, so the lowest of them is the
            // borrow.
            borrow = u64(d >> 64) & 1;
        }
        const u64 keep = 0 - borrow; // all ones: t went negative, keep x
        for (size_t i = 0; i < 8; ++i)
            x[i] = (x[i] & keep) | (t[i] & ~keep);
    }
    return x;
}

Wide wideFrom(const uint8_t *s, int n) {
    Wide w{};
    for (int i = 0; i < n; ++i)
        w[size_t(i / 8)] |= u64(s[i]) << (8 * (i % 8));
    return w;
}

QByteArray wideBytes32(const Wide &w) {
    QByteArray out(32, '\0');
    for (int i = 0; i < 32; ++i)
        out[i] = char(uint8_t(w[size_t(i / 8)] >> (8 * (i % 8))));
    return out;
}

const uint8_t *u8(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

QByteArray sha512(const QByteArray &data) {
    QByteArray out(64, '\0');
    SHA512(u8(data), size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

QByteArray hashMod(const QByteArray &data) { return wideBytes32(reduceL(wideFrom(u8(sha512(data)), 64))); }

struct Expanded {
    QByteArray a; // clamped scalar, 32 bytes
    // The digest's second half, hashed ahead of the message to derive the nonce r in sign.
    QByteArray prefix;
};

Expanded expand(const QByteArray &seed) {
    if (seed.size() != 32)
        throw CryptoArgumentError(QStringLiteral("An Ed25519 seed is 32 bytes"));
    QByteArray h = sha512(seed);
    // Clamping makes the scalar a multiple of 8, clears bit 255 and sets bit 254.
    h[0] = char(uint8_t(h[0]) & 0xF8);
    h[31] = char((uint8_t(h[31]) & 0x7F) | 0x40);
    return {h.left(32), h.mid(32)};
}

} // namespace

QByteArray Ed25519::publicKey(const QByteArray &seed) {
    return ptEncode(ptMul(u8(expand(seed).a), constants().base));
}

QByteArray Ed25519::sign(const QByteArray &seed, const QByteArray &message) {
    const Expanded ex = expand(seed);
    const QByteArray a = ptEncode(ptMul(u8(ex.a), constants().base));
    // The nonce comes from the seed and message alone, so signing needs no random source and
    // repeats exactly. Using one r for two different messages would reveal the private scalar.
    const QByteArray r = hashMod(ex.prefix + message);
    const QByteArray big = ptEncode(ptMul(u8(r), constants().base));
    const QByteArray h = hashMod(big + a + message);
    // s = r + h·a mod L
    const Wide hw = wideFrom(u8(h), 32), aw = wideFrom(u8(ex.a), 32);
    Wide s = wideFrom(u8(r), 32);
    for (size_t i = 0; i < 4; ++i) {
        u64 carry = 0;
        for (size_t j = 0; j < 4; ++j) {
            // Cannot overflow: (2^64 - 1)^2 plus two more values of at most 2^64 - 1 is exactly
            // 2^128 - 1.
            const u128 t = u128(hw[i]) * aw[j] + s[i + j] + carry;
            s[i + j] = u64(t);
            carry = u64(t >> 64);
        }
        for (size_t j = i + 4; j < 8; ++j) {
            const u128 t = u128(s[j]) + carry;
            s[j] = u64(t);
            carry = u64(t >> 64);
        }
    }
    return big + wideBytes32(reduceL(s));
}

QByteArray X25519::multiply(const QByteArray &scalar, const QByteArray &u) {
    if (scalar.size() != 32 || u.size() != 32)
        throw CryptoArgumentError(QStringLiteral("X25519 keys are 32 bytes"));
    uint8_t k[32];
    std::memcpy(k, scalar.constData(), 32);
    k[0] &= 0xF8;
    k[31] = (k[31] & 0x7F) | 0x40;
    const Fe x1 = feFrom(u8(u));
    const Fe a24 = feSmall(121665);
    Fe x2 = feSmall(1), z2 = feSmall(0), x3 = x1, z3 = feSmall(1);
    u64 swap = 0;
    for (int bit = 254; bit >= 0; --bit) {
        const u64 b = (k[bit / 8] >> (bit % 8)) & 1;
        // Exchanges only when this bit differs from the previous one: the swap back after one
        // round and the swap before the next are merged. For bits 1, 1 the second round leaves the
        // pairs as they are.
        swap ^= b;
        feSwap(x2, x3, swap);
        feSwap(z2, z3, swap);
        swap = b;
        const Fe a = feAdd(x2, z2), aa = feSq(a), bb0 = feSub(x2, z2), bb = feSq(bb0), e = feSub(aa, bb);
        const Fe c = feAdd(x3, z3), d = feSub(x3, z3), da = feMul(d, a), cb = feMul(c, bb0);
        x3 = feSq(feAdd(da, cb));
        // x2/z2 and x3/z3 belong to neighbouring multiples whose difference is the input point,
        // which is why x1 enters here.
        z3 = feMul(x1, feSq(feSub(da, cb)));
        x2 = feMul(aa, bb);
        z2 = feMul(e, feAdd(aa, feMul(a24, e)));
    }
    feSwap(x2, x3, swap);
    feSwap(z2, z3, swap);
    std::memset(k, 0, sizeof k);
    // A result at infinity has z2 = 0, whose inverse is 0 here, so it comes out as all zero bytes
    // and is refused below. Points of small order end this way because the clamped scalar is a
    // multiple of 8.
    const auto out = feBytes(feMul(x2, feInv(z2)));
    uint8_t any = 0;
    for (const uint8_t b : out)
        any |= b;
    if (any == 0)
        throw CryptoArgumentError(QStringLiteral("That key gives no shared secret."));
    return QByteArray(reinterpret_cast<const char *>(out.data()), 32);
}

QByteArray X25519::publicKey(const QByteArray &scalar) {
    QByteArray base(32, '\0');
    // The standard base point has u = 9, written little-endian.
    base[0] = 9;
    return multiply(scalar, base);
}

} // namespace quorvel::wallet
