#include "stelvane_base/p256.h"

#include "stelvane_base/p256_order.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <array>
#include <cstring>
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <memory>

namespace stelvane::p256 {

namespace {

struct BnFree { void operator()(BIGNUM *b) const { BN_free(b); } };
struct CtxFree { void operator()(BN_CTX *c) const { BN_CTX_free(c); } };
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

Bn bn() { return Bn(BN_new()); }
Bn bnHex(const char *hex)
{
    BIGNUM *b = nullptr;
    BN_hex2bn(&b, hex);
    return Bn(b);
}
Bn bnOf(const QByteArray &bytes)
{
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr));
}

struct Curve {
    Bn n = bnHex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    Bn b = bnHex("5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B");
    Bn gx = bnHex("6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
    Bn gy = bnHex("4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
};

const Curve &curve()
{
    static const Curve c;
    return c;
}

// ---- Verification arithmetic: public data only, so branches and tables on
// the values are fine. Field elements are four 64-bit limbs, least
// significant first, in Montgomery form (x·2^256 mod p).

using u128 = unsigned __int128;

struct Fe {
    uint64_t v[4] = {0, 0, 0, 0};
    bool isZero() const { return (v[0] | v[1] | v[2] | v[3]) == 0; }
    bool operator==(const Fe &o) const
    {
        return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
    }
};

constexpr uint64_t kP[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0, 0xFFFFFFFF00000001ull};
constexpr uint64_t kN[4] = {0xF3B9CAC2FC632551ull, 0xBCE6FAADA7179E84ull, 0xFFFFFFFFFFFFFFFFull,
                            0xFFFFFFFF00000000ull};

inline uint64_t addCarry(uint64_t a, uint64_t b, unsigned char &carry)
{
#if defined(__x86_64__)
    unsigned long long r;
    carry = _addcarry_u64(carry, a, b, &r);
    return r;
#else
    const u128 s = u128(a) + b + carry;
    carry = uint64_t(s >> 64) != 0;
    return uint64_t(s);
#endif
}

inline uint64_t subBorrow(uint64_t a, uint64_t b, unsigned char &borrow)
{
#if defined(__x86_64__)
    unsigned long long r;
    borrow = _subborrow_u64(borrow, a, b, &r);
    return r;
#else
    const u128 d = u128(a) - b - borrow;
    borrow = uint64_t(d >> 64) != 0;
    return uint64_t(d);
#endif
}

// r = t - p when that does not borrow (or when `carry` is set), else t.
inline void subPIfAbove(uint64_t r[4], const uint64_t t[4], uint64_t carry)
{
    unsigned char borrow = 0;
    const uint64_t s0 = subBorrow(t[0], kP[0], borrow);
    const uint64_t s1 = subBorrow(t[1], kP[1], borrow);
    const uint64_t s2 = subBorrow(t[2], kP[2], borrow);
    const uint64_t s3 = subBorrow(t[3], kP[3], borrow);
    subBorrow(carry, 0, borrow); // borrow now: the whole of carry:t is below p
    const uint64_t keep = uint64_t(0) - uint64_t(borrow);
    r[0] = (t[0] & keep) | (s0 & ~keep);
    r[1] = (t[1] & keep) | (s1 & ~keep);
    r[2] = (t[2] & keep) | (s2 & ~keep);
    r[3] = (t[3] & keep) | (s3 & ~keep);
}

inline void feAdd(Fe &r, const Fe &a, const Fe &b)
{
    uint64_t t[4];
    unsigned char c = 0;
    t[0] = addCarry(a.v[0], b.v[0], c);
    t[1] = addCarry(a.v[1], b.v[1], c);
    t[2] = addCarry(a.v[2], b.v[2], c);
    t[3] = addCarry(a.v[3], b.v[3], c);
    subPIfAbove(r.v, t, c);
}

inline void feSub(Fe &r, const Fe &a, const Fe &b)
{
    unsigned char borrow = 0;
    const uint64_t t0 = subBorrow(a.v[0], b.v[0], borrow);
    const uint64_t t1 = subBorrow(a.v[1], b.v[1], borrow);
    const uint64_t t2 = subBorrow(a.v[2], b.v[2], borrow);
    const uint64_t t3 = subBorrow(a.v[3], b.v[3], borrow);
    const uint64_t mask = uint64_t(0) - uint64_t(borrow); // add p back when below zero
    unsigned char c = 0;
    r.v[0] = addCarry(t0, kP[0] & mask, c);
    r.v[1] = addCarry(t1, kP[1] & mask, c);
    r.v[2] = addCarry(t2, kP[2] & mask, c);
    r.v[3] = addCarry(t3, kP[3] & mask, c);
}

inline void mulWide(uint64_t a, uint64_t b, uint64_t &hi, uint64_t &lo)
{
    const u128 p = u128(a) * b;
    hi = uint64_t(p >> 64);
    lo = uint64_t(p);
}

// Montgomery product a·b·2^-256 mod p, a row of a·b[i] then one reduction
// step at a time. -p^-1 mod 2^64 is 1, so each step's multiplier m is the low
// limb itself, and with p's limbs (2^64 - 1, 2^32 - 1, 0, 2^64 - 2^32 + 1)
// adding m·p and dropping the zero limb comes to adding m·2^32 at the
// bottom and m·(2^64 - 2^32 + 1) two limbs up.
__attribute__((always_inline)) inline void feMulPortable(Fe &r, const Fe &a, const Fe &b)
{
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const uint64_t bi = b.v[i];
        uint64_t h0, l0, h1, l1, h2, l2, h3, l3;
        mulWide(a.v[0], bi, h0, l0);
        mulWide(a.v[1], bi, h1, l1);
        mulWide(a.v[2], bi, h2, l2);
        mulWide(a.v[3], bi, h3, l3);
        unsigned char c = 0;
        t0 = addCarry(t0, l0, c);
        t1 = addCarry(t1, l1, c);
        t2 = addCarry(t2, l2, c);
        t3 = addCarry(t3, l3, c);
        t4 = addCarry(t4, 0, c);
        uint64_t t5 = c;
        c = 0;
        t1 = addCarry(t1, h0, c);
        t2 = addCarry(t2, h1, c);
        t3 = addCarry(t3, h2, c);
        t4 = addCarry(t4, h3, c);
        t5 += c;

        const uint64_t m = t0;
        uint64_t mh, ml;
        mulWide(m, kP[3], mh, ml);
        c = 0;
        t0 = addCarry(t1, m << 32, c);
        t1 = addCarry(t2, m >> 32, c);
        t2 = addCarry(t3, ml, c);
        t3 = addCarry(t4, mh, c);
        t4 = t5 + c;
    }
    const uint64_t t[4] = {t0, t1, t2, t3};
    subPIfAbove(r.v, t, t4);
}

#if defined(__x86_64__)
// The same product in the processor's own multiply and add-with-carry, which
// keeps every carry in the flag where the portable form spills it.
__attribute__((always_inline)) inline void feMul(Fe &r, const Fe &a, const Fe &b)
{
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5, x, y, lo, hi;
    __asm__(
        "movq 0(%[b]), %[x]\n\t"
        "movq 0(%[a]), %%rax\n\t mulq %[x]\n\t addq %%rax, %[t0]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 8(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 16(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 24(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t"
        "xorl %k[t5], %k[t5]\n\t addq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t0], %%rax\n\t mulq %[p3]\n\t"
        "movq %[t0], %[x]\n\t shlq $32, %[x]\n\t movq %[t0], %[y]\n\t shrq $32, %[y]\n\t"
        "addq %[x], %[t1]\n\t adcq %[y], %[t2]\n\t adcq %%rax, %[t3]\n\t adcq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t1], %[t0]\n\t movq %[t2], %[t1]\n\t movq %[t3], %[t2]\n\t movq %[t4], %[t3]\n\t movq %[t5], %[t4]\n\t"
        "movq 8(%[b]), %[x]\n\t"
        "movq 0(%[a]), %%rax\n\t mulq %[x]\n\t addq %%rax, %[t0]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 8(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 16(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 24(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t"
        "xorl %k[t5], %k[t5]\n\t addq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t0], %%rax\n\t mulq %[p3]\n\t"
        "movq %[t0], %[x]\n\t shlq $32, %[x]\n\t movq %[t0], %[y]\n\t shrq $32, %[y]\n\t"
        "addq %[x], %[t1]\n\t adcq %[y], %[t2]\n\t adcq %%rax, %[t3]\n\t adcq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t1], %[t0]\n\t movq %[t2], %[t1]\n\t movq %[t3], %[t2]\n\t movq %[t4], %[t3]\n\t movq %[t5], %[t4]\n\t"
        "movq 16(%[b]), %[x]\n\t"
        "movq 0(%[a]), %%rax\n\t mulq %[x]\n\t addq %%rax, %[t0]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 8(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 16(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 24(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t"
        "xorl %k[t5], %k[t5]\n\t addq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t0], %%rax\n\t mulq %[p3]\n\t"
        "movq %[t0], %[x]\n\t shlq $32, %[x]\n\t movq %[t0], %[y]\n\t shrq $32, %[y]\n\t"
        "addq %[x], %[t1]\n\t adcq %[y], %[t2]\n\t adcq %%rax, %[t3]\n\t adcq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t1], %[t0]\n\t movq %[t2], %[t1]\n\t movq %[t3], %[t2]\n\t movq %[t4], %[t3]\n\t movq %[t5], %[t4]\n\t"
        "movq 24(%[b]), %[x]\n\t"
        "movq 0(%[a]), %%rax\n\t mulq %[x]\n\t addq %%rax, %[t0]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 8(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 16(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
        "movq 24(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t"
        "xorl %k[t5], %k[t5]\n\t addq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t0], %%rax\n\t mulq %[p3]\n\t"
        "movq %[t0], %[x]\n\t shlq $32, %[x]\n\t movq %[t0], %[y]\n\t shrq $32, %[y]\n\t"
        "addq %[x], %[t1]\n\t adcq %[y], %[t2]\n\t adcq %%rax, %[t3]\n\t adcq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
        "movq %[t1], %[t0]\n\t movq %[t2], %[t1]\n\t movq %[t3], %[t2]\n\t movq %[t4], %[t3]\n\t movq %[t5], %[t4]\n\t"
        // t - p, kept unless it borrows
        "movq %[t0], %%rax\n\t movq %[t1], %%rdx\n\t movq %[t2], %[x]\n\t movq %[t3], %[y]\n\t"
        "subq $-1, %%rax\n\t sbbq %[p1], %%rdx\n\t sbbq $0, %[x]\n\t sbbq %[p3], %[y]\n\t sbbq $0, %[t4]\n\t"
        "cmovncq %%rax, %[t0]\n\t cmovncq %%rdx, %[t1]\n\t cmovncq %[x], %[t2]\n\t cmovncq %[y], %[t3]\n\t"
        : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [t4] "+&r"(t4), [t5] "=&r"(t5),
          [x] "=&r"(x), [y] "=&r"(y), "=&a"(lo), "=&d"(hi)
        : [a] "r"(a.v), [b] "r"(b.v), [p1] "m"(kP[1]), [p3] "m"(kP[3]), "m"(*reinterpret_cast<const uint64_t(*)[4]>(a.v)),
          "m"(*reinterpret_cast<const uint64_t(*)[4]>(b.v))
        : "cc");
    r.v[0] = t0;
    r.v[1] = t1;
    r.v[2] = t2;
    r.v[3] = t3;
}
#else
__attribute__((always_inline)) inline void feMul(Fe &r, const Fe &a, const Fe &b) { feMulPortable(r, a, b); }
#endif

inline void feSqr(Fe &r, const Fe &a) { feMul(r, a, a); }

// 32 big-endian bytes as limbs (plain form).
void limbsOf(const uint8_t *be, uint64_t out[4])
{
    for (int i = 0; i < 4; ++i) {
        uint64_t w = 0;
        for (int k = 0; k < 8; ++k)
            w = w << 8 | be[(3 - i) * 8 + k];
        out[i] = w;
    }
}

bool below(const uint64_t a[4], const uint64_t m[4])
{
    for (int i = 3; i >= 0; --i)
        if (a[i] != m[i])
            return a[i] < m[i];
    return false;
}

struct FieldConstants {
    Fe one, r2, b, three;
    uint64_t sqrtExp[4];
    FieldConstants()
    {
        // 2^256 mod p, doubled 256 times: 2^512 mod p.
        Fe x;
        x.v[0] = 1;
        x.v[1] = 0xFFFFFFFF00000000ull;
        x.v[2] = 0xFFFFFFFFFFFFFFFFull;
        x.v[3] = 0x00000000FFFFFFFEull;
        one = x;
        for (int i = 0; i < 256; ++i)
            feAdd(x, x, x);
        r2 = x;
        uint8_t be[32];
        BN_bn2binpad(curve().b.get(), be, 32);
        Fe plain;
        limbsOf(be, plain.v);
        feMul(b, plain, r2);
        Fe t;
        t.v[0] = 3;
        feMul(three, t, r2);
        // (p + 1) / 4
        // p's low limb is all ones: p + 1 carries into the second limb only.
        uint64_t e[4];
        e[0] = 0;
        e[1] = kP[1] + 1;
        e[2] = kP[2];
        e[3] = kP[3];
        for (int i = 0; i < 4; ++i)
            sqrtExp[i] = (e[i] >> 2) | (i < 3 ? e[i + 1] << 62 : 0);
    }
};

const FieldConstants &fc()
{
    static const FieldConstants c;
    return c;
}

Fe toMontFe(const uint64_t plain[4])
{
    Fe a, r;
    std::copy(plain, plain + 4, a.v);
    feMul(r, a, fc().r2);
    return r;
}

// a^e for a public exponent.
Fe fePow(const Fe &a, const uint64_t e[4])
{
    Fe r = fc().one;
    bool started = false;
    for (int i = 255; i >= 0; --i) {
        if (started)
            feSqr(r, r);
        if (e[i / 64] >> (i % 64) & 1) {
            if (started)
                feMul(r, r, a);
            else
                r = a;
            started = true;
        }
    }
    return r;
}

// r·r squared n times over.
inline void feSqrTimes(Fe &r, int n)
{
    for (int i = 0; i < n; ++i)
        feSqr(r, r);
}

// a^(p-2) = 1/a, with p - 2 = ffffffff 00000001 0^96 ffffffff ffffffff
// fffffffd (hex) made of runs of ones: 255 squarings and 13 products, the
// same steps for any a.
Fe feInverse(const Fe &a)
{
    Fe x2, x4, x8, x16, x32, t;
    feSqr(x2, a);
    feMul(x2, x2, a); // 2 ones
    x4 = x2;
    feSqrTimes(x4, 2);
    feMul(x4, x4, x2);
    x8 = x4;
    feSqrTimes(x8, 4);
    feMul(x8, x8, x4);
    x16 = x8;
    feSqrTimes(x16, 8);
    feMul(x16, x16, x8);
    x32 = x16;
    feSqrTimes(x32, 16);
    feMul(x32, x32, x16);
    t = x32; // ffffffff
    feSqrTimes(t, 32);
    feMul(t, t, a); // ffffffff 00000001
    feSqrTimes(t, 128);
    feMul(t, t, x32); // ... 0^96 ffffffff
    feSqrTimes(t, 32);
    feMul(t, t, x32); // ... ffffffff
    feSqrTimes(t, 16);
    feMul(t, t, x16);
    feSqrTimes(t, 8);
    feMul(t, t, x8);
    feSqrTimes(t, 4);
    feMul(t, t, x4);
    feSqrTimes(t, 2);
    feMul(t, t, x2); // ... 30 ones
    feSqrTimes(t, 2);
    feMul(t, t, a); // ... fffffffd
    return t;
}

// Jacobian point; Z = 0 is the point at infinity.
struct Jac {
    Fe x, y, z;
    bool atInfinity() const { return z.isZero(); }
};
struct Aff {
    Fe x, y;
};

Jac infinity()
{
    Jac j;
    j.x = fc().one;
    j.y = fc().one;
    return j;
}

// 2·a for a = -3, the same steps for any a. A point at infinity (X:Y:0)
// stays at Z = 0; P-256 has no point with y = 0.
void jDoubleSteps(Jac &r, const Jac &a)
{
    Fe delta, gamma, beta, alpha, t1, t2, x, y, z;
    feSqr(delta, a.z);
    feSqr(gamma, a.y);
    feMul(beta, a.x, gamma);
    feSub(t1, a.x, delta);
    feAdd(t2, a.x, delta);
    feMul(t1, t1, t2);
    feAdd(alpha, t1, t1);
    feAdd(alpha, alpha, t1);
    feSqr(x, alpha);
    feAdd(t1, beta, beta);
    feAdd(t1, t1, t1);     // 4 beta
    feAdd(t2, t1, t1);     // 8 beta
    feSub(x, x, t2);
    feAdd(t2, a.y, a.z);
    feSqr(z, t2);
    feSub(z, z, gamma);
    feSub(z, z, delta);
    feSub(t1, t1, x);
    feMul(y, alpha, t1);
    feSqr(t2, gamma);
    feAdd(t2, t2, t2);
    feAdd(t2, t2, t2);
    feAdd(t2, t2, t2);
    feSub(y, y, t2);
    r.x = x;
    r.y = y;
    r.z = z;
}

void jDouble(Jac &r, const Jac &a)
{
    if (a.atInfinity() || a.y.isZero()) {
        r = infinity();
        return;
    }
    jDoubleSteps(r, a);
}

// a + b, b in Jacobian form; r may be a.
void jAdd(Jac &r, const Jac &a, const Jac &b)
{
    if (a.atInfinity()) {
        r = b;
        return;
    }
    if (b.atInfinity()) {
        r = a;
        return;
    }
    Fe z1s, z2s, u1, u2, s1, s2, h, rr;
    feSqr(z1s, a.z);
    feSqr(z2s, b.z);
    feMul(u1, a.x, z2s);
    feMul(u2, b.x, z1s);
    feMul(s1, a.y, z2s);
    feMul(s1, s1, b.z);
    feMul(s2, b.y, z1s);
    feMul(s2, s2, a.z);
    feSub(h, u2, u1);
    feSub(rr, s2, s1);
    if (h.isZero()) {
        if (rr.isZero())
            jDouble(r, a);
        else
            r = infinity();
        return;
    }
    Fe h2, h3, u1h2, t, x, y, z;
    feSqr(h2, h);
    feMul(h3, h2, h);
    feMul(u1h2, u1, h2);
    feSqr(x, rr);
    feSub(x, x, h3);
    feAdd(t, u1h2, u1h2);
    feSub(x, x, t);
    feSub(t, u1h2, x);
    feMul(y, rr, t);
    feMul(t, s1, h3);
    feSub(y, y, t);
    feMul(z, a.z, b.z);
    feMul(z, z, h);
    r.x = x;
    r.y = y;
    r.z = z;
}

// a + b for an affine b (Z = 1): the same sums with Z2 = 1.
void jAddAffine(Jac &r, const Jac &a, const Aff &b)
{
    if (a.atInfinity()) {
        r.x = b.x;
        r.y = b.y;
        r.z = fc().one;
        return;
    }
    Fe z1s, u2, s2, h, rr;
    feSqr(z1s, a.z);
    feMul(u2, b.x, z1s);
    feMul(s2, b.y, z1s);
    feMul(s2, s2, a.z);
    feSub(h, u2, a.x);
    feSub(rr, s2, a.y);
    if (h.isZero()) {
        if (rr.isZero())
            jDouble(r, a);
        else
            r = infinity();
        return;
    }
    Fe h2, h3, u1h2, t, x, y, z;
    feSqr(h2, h);
    feMul(h3, h2, h);
    feMul(u1h2, a.x, h2);
    feSqr(x, rr);
    feSub(x, x, h3);
    feAdd(t, u1h2, u1h2);
    feSub(x, x, t);
    feSub(t, u1h2, x);
    feMul(y, rr, t);
    feMul(t, a.y, h3);
    feSub(y, y, t);
    feMul(z, a.z, h);
    r.x = x;
    r.y = y;
    r.z = z;
}

Fe feNeg(const Fe &a)
{
    Fe zero, r;
    feSub(r, zero, a);
    return r;
}

// The compressed key as an affine point (Montgomery form), or false.
bool decompressFast(const QByteArray &key, Aff &out)
{
    if (key.size() != 33 || (key[0] != 2 && key[0] != 3))
        return false;
    uint64_t xl[4];
    limbsOf(reinterpret_cast<const uint8_t *>(key.constData()) + 1, xl);
    if (!below(xl, kP))
        return false;
    const Fe x = toMontFe(xl);
    Fe c, t;
    feSqr(c, x);
    feMul(c, c, x);
    feMul(t, x, fc().three);
    feSub(c, c, t);
    feAdd(c, c, fc().b);
    Fe y = fePow(c, fc().sqrtExp);
    feSqr(t, y);
    if (!(t == c))
        return false;
    Fe one;
    one.v[0] = 1;
    Fe plainY;
    feMul(plainY, y, one);
    const bool odd = plainY.v[0] & 1;
    if (odd != (key[0] == 3))
        y = feNeg(y);
    out.x = x;
    out.y = y;
    return true;
}

// Width-w non-adjacent form of a 256-bit scalar: digits odd or zero, below
// 2^(w-1) in size, any w consecutive of them at most one non-zero. 257 digits,
// least significant first.
void wnaf(const uint64_t k[4], int w, int8_t out[257])
{
    uint64_t v[5] = {k[0], k[1], k[2], k[3], 0};
    const int64_t full = int64_t(1) << w, half = full >> 1;
    for (int i = 0; i < 257; ++i) {
        int d = 0;
        if (v[0] & 1) {
            d = int(int64_t(v[0] & uint64_t(full - 1)));
            if (d >= half)
                d -= int(full);
            // v -= d
            if (d > 0) {
                unsigned char borrow = 0;
                u128 s = u128(v[0]) - uint64_t(d);
                v[0] = uint64_t(s);
                borrow = uint64_t(s >> 64) != 0;
                for (int j = 1; j < 5 && borrow; ++j) {
                    s = u128(v[j]) - 1;
                    v[j] = uint64_t(s);
                    borrow = uint64_t(s >> 64) != 0;
                }
            } else {
                u128 c = u128(v[0]) + uint64_t(-d);
                v[0] = uint64_t(c);
                for (int j = 1; j < 5 && (c >> 64); ++j) {
                    c = u128(v[j]) + 1;
                    v[j] = uint64_t(c);
                }
            }
        }
        out[i] = int8_t(d);
        for (int j = 0; j < 4; ++j)
            v[j] = v[j] >> 1 | v[j + 1] << 63;
        v[4] >>= 1;
    }
}

constexpr int kGWidth = 7; // odd multiples 1·G .. 63·G, made once
constexpr int kQWidth = 5; // odd multiples 1·Q .. 15·Q, made per check

Aff affineOf(const Jac &p)
{
    const Fe zi = feInverse(p.z);
    Fe zi2, zi3;
    feSqr(zi2, zi);
    feMul(zi3, zi2, zi);
    Aff a;
    feMul(a.x, p.x, zi2);
    feMul(a.y, p.y, zi3);
    return a;
}

const std::array<Aff, 32> &gOdd()
{
    static const std::array<Aff, 32> table = [] {
        uint8_t be[32];
        uint64_t l[4];
        Aff g;
        BN_bn2binpad(curve().gx.get(), be, 32);
        limbsOf(be, l);
        g.x = toMontFe(l);
        BN_bn2binpad(curve().gy.get(), be, 32);
        limbsOf(be, l);
        g.y = toMontFe(l);
        std::array<Aff, 32> t;
        Jac p, twice;
        p.x = g.x;
        p.y = g.y;
        p.z = fc().one;
        jDouble(twice, p);
        t[0] = g;
        for (int i = 1; i < 32; ++i) {
            jAdd(p, p, twice);
            t[i] = affineOf(p);
        }
        return t;
    }();
    return table;
}

// u1·G + u2·Q, interleaved over the non-adjacent forms of both.
Jac bothTimesFast(const uint64_t u1[4], const uint64_t u2[4], const Aff &q)
{
    int8_t d1[257], d2[257];
    wnaf(u1, kGWidth, d1);
    wnaf(u2, kQWidth, d2);
    std::array<Jac, 8> qt;
    qt[0].x = q.x;
    qt[0].y = q.y;
    qt[0].z = fc().one;
    Jac twice;
    jDouble(twice, qt[0]);
    for (int i = 1; i < 8; ++i)
        jAdd(qt[i], qt[i - 1], twice);
    const auto &gt = gOdd();
    int top = 256;
    while (top >= 0 && d1[top] == 0 && d2[top] == 0)
        --top;
    Jac acc = infinity();
    for (int i = top; i >= 0; --i) {
        if (!acc.atInfinity())
            jDouble(acc, acc);
        if (const int d = d1[i]) {
            Aff a = gt[size_t((d > 0 ? d : -d) / 2)];
            if (d < 0)
                a.y = feNeg(a.y);
            jAddAffine(acc, acc, a);
        }
        if (const int d = d2[i]) {
            Jac b = qt[size_t((d > 0 ? d : -d) / 2)];
            if (d < 0)
                b.y = feNeg(b.y);
            jAdd(acc, acc, b);
        }
    }
    return acc;
}

// ---- Signing arithmetic: k·G for a secret k (the nonce, or the key when its
// public point is made), with no branch and no memory index on k. Projective
// points (X:Y:Z), x = X/Z, added by the complete formulas for a = -3: the same
// steps for any two points, doubling and the point at infinity (0:1:0)
// included. k·G is a sum of 64 entries of a comb of G's multiples, each
// entry taken by reading the whole row.

struct Proj {
    Fe x, y, z;
};

void pAdd(Proj &r, const Proj &p, const Proj &q)
{
    const Fe &b = fc().b;
    Fe t0, t1, t2, t3, t4, x3, y3, z3;
    feMul(t0, p.x, q.x);
    feMul(t1, p.y, q.y);
    feMul(t2, p.z, q.z);
    feAdd(t3, p.x, p.y);
    feAdd(t4, q.x, q.y);
    feMul(t3, t3, t4);
    feAdd(t4, t0, t1);
    feSub(t3, t3, t4);
    feAdd(t4, p.y, p.z);
    feAdd(x3, q.y, q.z);
    feMul(t4, t4, x3);
    feAdd(x3, t1, t2);
    feSub(t4, t4, x3);
    feAdd(x3, p.x, p.z);
    feAdd(y3, q.x, q.z);
    feMul(x3, x3, y3);
    feAdd(y3, t0, t2);
    feSub(y3, x3, y3);
    feMul(z3, b, t2);
    feSub(x3, y3, z3);
    feAdd(z3, x3, x3);
    feAdd(x3, x3, z3);
    feSub(z3, t1, x3);
    feAdd(x3, t1, x3);
    feMul(y3, b, y3);
    feAdd(t1, t2, t2);
    feAdd(t2, t1, t2);
    feSub(y3, y3, t2);
    feSub(y3, y3, t0);
    feAdd(t1, y3, y3);
    feAdd(y3, t1, y3);
    feAdd(t1, t0, t0);
    feAdd(t0, t1, t0);
    feSub(t0, t0, t2);
    feMul(t1, t4, y3);
    feMul(t2, t0, y3);
    feMul(y3, x3, z3);
    feAdd(y3, y3, t2);
    feMul(x3, t3, x3);
    feSub(x3, x3, t1);
    feMul(z3, t4, z3);
    feMul(t1, t3, t0);
    feAdd(z3, z3, t1);
    r.x = x3;
    r.y = y3;
    r.z = z3;
}

// (X:Y:Z) with x = X/Z, y = Y/Z as (XZ : YZ^2 : Z), x = X/Z^2, y = Y/Z^3;
// the point at infinity, Z = 0, as (1:1:0), chosen under a mask.
inline void jacobianOf(Jac &r, const Proj &p)
{
    Fe z2, x, y;
    feSqr(z2, p.z);
    feMul(x, p.x, p.z);
    feMul(y, p.y, z2);
    const uint64_t any = p.z.v[0] | p.z.v[1] | p.z.v[2] | p.z.v[3];
    const uint64_t none = ((any | (uint64_t(0) - any)) >> 63) - 1u; // all ones when Z = 0
    const Fe &one = fc().one;
    for (int l = 0; l < 4; ++l) {
        r.x.v[l] = (x.v[l] & ~none) | (one.v[l] & none);
        r.y.v[l] = (y.v[l] & ~none) | (one.v[l] & none);
    }
    r.z = p.z;
}

// Back: (XZ : Y : Z^3); at infinity (0 : Y : 0) with Y not zero.
inline void projectiveOf(Proj &r, const Jac &j)
{
    Fe z2;
    feSqr(z2, j.z);
    feMul(r.x, j.x, j.z);
    r.y = j.y;
    feMul(r.z, z2, j.z);
}

using Row = std::array<Proj, 16>;

// Digit i (0 the lowest) of 32 big-endian bytes read four bits at a time.
inline uint32_t digitOf(const uint8_t k[32], int i) { return (uint32_t(k[31 - i / 2]) >> (4 * (i & 1))) & 15u; }

// out = row[digit], every entry read and kept under a mask: no branch and
// no memory index on the digit.
inline void pickOf(Proj &out, const Row &row, uint32_t digit)
{
    out = Proj{};
    for (uint32_t j = 0; j < 16; ++j) {
        const uint64_t mask = uint64_t(0) - uint64_t(((j ^ digit) - 1u) >> 31);
        const Proj &e = row[j];
        for (int l = 0; l < 4; ++l) {
            out.x.v[l] |= e.x.v[l] & mask;
            out.y.v[l] |= e.y.v[l] & mask;
            out.z.v[l] |= e.z.v[l] & mask;
        }
    }
}

// comb[i][j] = j·16^i·G, made once from public values.
using Comb = std::array<Row, 64>;
const Comb &gComb()
{
    static const std::unique_ptr<Comb> comb = [] {
        auto c = std::make_unique<Comb>();
        const Aff &g = gOdd()[0];
        Proj base{g.x, g.y, fc().one};
        for (auto &row : *c) {
            row[0] = Proj{Fe{}, fc().one, Fe{}};
            row[1] = base;
            for (size_t j = 2; j < 16; ++j)
                pAdd(row[j], row[j - 1], base);
            pAdd(base, row[15], base); // 16 times the row's base
        }
        return c;
    }();
    return *comb;
}

// k·G for 32 big-endian bytes k, as an affine point in plain form (not
// Montgomery); k a multiple of n gives the point at infinity, x = y = 0.
void timesG(const uint8_t k[32], uint64_t x[4], uint64_t y[4])
{
    const Comb &comb = gComb();
    Proj acc{Fe{}, fc().one, Fe{}};
    for (int i = 0; i < 64; ++i) {
        Proj pick;
        pickOf(pick, comb[size_t(i)], digitOf(k, i));
        pAdd(acc, acc, pick);
    }
    // 1/Z as Z^(p-2): the exponent is public, every step a product.
    const Fe zi = feInverse(acc.z);
    Fe ax, ay, plainOne;
    plainOne.v[0] = 1;
    feMul(ax, acc.x, zi);
    feMul(ay, acc.y, zi);
    Fe px, py;
    feMul(px, ax, plainOne);
    feMul(py, ay, plainOne);
    std::copy(px.v, px.v + 4, x);
    std::copy(py.v, py.v + 4, y);
    OPENSSL_cleanse(&acc, sizeof acc);
    OPENSSL_cleanse(&ax, sizeof ax);
    OPENSSL_cleanse(&ay, sizeof ay);
}

void bytesOfLimbs(const uint64_t l[4], uint8_t out[32])
{
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k)
            out[(3 - i) * 8 + k] = uint8_t(l[i] >> (56 - 8 * k));
}

// X and Z of k·Q (projective) for 32 big-endian bytes k and a public point
// q, with no branch and no memory index on k: four bits at a time from the
// top, each step four doublings and the addition of row[digit], 0·Q to
// 15·Q, taken by reading the whole row. The additions are the complete ones
// and the doublings have no exception on this curve, so neither needs a case
// for the point at infinity, a digit of zero or k a multiple of n.
void timesPoint(const uint8_t k[32], const Aff &q, Fe &x, Fe &z)
{
    Row row;
    row[0] = Proj{Fe{}, fc().one, Fe{}};
    row[1] = Proj{q.x, q.y, fc().one};
    for (size_t j = 2; j < 16; ++j)
        pAdd(row[j], row[j - 1], row[1]);
    Proj sum, pick;
    Jac acc;
    pickOf(sum, row, digitOf(k, 63));
    for (int i = 62; i >= 0; --i) {
        // Doubled in Jacobian form, which costs less; added in projective.
        jacobianOf(acc, sum);
        jDoubleSteps(acc, acc);
        jDoubleSteps(acc, acc);
        jDoubleSteps(acc, acc);
        jDoubleSteps(acc, acc);
        projectiveOf(sum, acc);
        pickOf(pick, row, digitOf(k, i));
        pAdd(sum, sum, pick);
    }
    x = sum.x;
    z = sum.z;
    OPENSSL_cleanse(&acc, sizeof acc);
    OPENSSL_cleanse(&sum, sizeof sum);
    OPENSSL_cleanse(&pick, sizeof pick);
}

} // namespace

namespace {

// 1 when 0 < v < n for 32 big-endian bytes, without a branch or an index on v.
uint32_t inOrderRange(const uint8_t v[32])
{
    static constexpr uint8_t order[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                          0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
    uint32_t borrow = 0, any = 0;
    for (int i = 31; i >= 0; --i) {
        const uint32_t d = uint32_t(v[i]) - uint32_t(order[i]) - borrow;
        borrow = d >> 31;
        any |= v[i];
    }
    return borrow & ((any + 0xFF) >> 8);
}

// Memcheck, which the secret-branch checks run under with the secret marked
// undefined, is told that a value is public from here on: a signature once
// made, or whether a nonce candidate was thrown away.
void madePublic(void *p, std::size_t n)
{
#ifdef VALGRIND_MAKE_MEM_DEFINED
    VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// 32 big-endian bytes mod n; 2^256 < 2n, so one subtraction at most.
OrderNumber reducedNumber(const uint8_t bytes[32]) { return reducedOnce(orderNumberOf(bytes), 0); }

} // namespace

// k·G, r, k^-1 and s = k^-1 (e + r d) all in the constant-time arithmetic
// above, so neither the secret nor the nonce becomes one of OpenSSL's
// numbers, whose reading and trimming branch on their words.
QByteArray signDigest(const QByteArray &secret, const uint8_t digest[32], const NonceSource &nonces)
{
    if (secret.size() != 32)
        throw P256Error(QStringLiteral("a secret number that signs nothing"));
    OrderNumber d = reducedNumber(reinterpret_cast<const uint8_t *>(secret.constData()));
    const OrderNumber e = reducedNumber(digest);
    QByteArray out(64, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    uint8_t kb[32];
    bool made = false;
    while (!made && nonces(kb)) {
        // A candidate thrown away tells nothing of the one kept.
        uint32_t usable = inOrderRange(kb);
        madePublic(&usable, sizeof usable);
        if (!usable)
            continue;
        // r = x mod n; x < p < 2n, so one subtraction at most.
        uint64_t x[4], y[4];
        uint8_t xb[32];
        timesG(kb, x, y);
        bytesOfLimbs(x, xb);
        orderNumberBytes(reducedNumber(xb), o);
        OPENSSL_cleanse(x, sizeof x);
        OPENSSL_cleanse(y, sizeof y);
        OPENSSL_cleanse(xb, sizeof xb);
        // r is the signature's first half.
        madePublic(o, 32);
        uint8_t any = 0;
        for (int i = 0; i < 32; ++i)
            any |= o[i];
        if (any == 0)
            continue;
        OrderNumber kinv = orderInverse(orderNumberOf(kb));
        const OrderNumber sv = orderMul(kinv, orderAdd(e, orderMul(orderNumberOf(o), d)));
        OPENSSL_cleanse(&kinv, sizeof kinv);
        orderNumberBytes(sv, o + 32);
        // s is the second half, public once made; s = 0 (about 2^-256)
        // takes another nonce.
        madePublic(o + 32, 32);
        any = 0;
        for (int i = 32; i < 64; ++i)
            any |= o[i];
        made = any != 0;
    }
    OPENSSL_cleanse(kb, sizeof kb);
    OPENSSL_cleanse(&d, sizeof d);
    if (!made)
        throw P256Error(QStringLiteral("a secret number that signs nothing"));
    return out;
}

std::optional<QByteArray> scalarOf(const QByteArray &bytes)
{
    // Bytes above the 32 low ones (their count is public) must all be zero.
    const qsizetype extra = bytes.size() > 32 ? bytes.size() - 32 : 0;
    uint32_t high = 0;
    for (qsizetype i = 0; i < extra; ++i)
        high |= uint8_t(bytes[i]);
    QByteArray out(32, '\0');
    const qsizetype low = bytes.size() - extra;
    std::memcpy(out.data() + 32 - low, bytes.constData() + extra, size_t(low));
    uint32_t fits = inOrderRange(reinterpret_cast<const uint8_t *>(out.constData())) & (((high + 0xFF) >> 8) ^ 1u);
    madePublic(&fits, sizeof fits);
    if (!fits)
        return std::nullopt;
    return out;
}

bool verifyDigest(const QByteArray &publicKey, const uint8_t digest[32], const QByteArray &signature)
{
    if (publicKey.size() != 33 || signature.size() != 64)
        return false;
    const auto *sig = reinterpret_cast<const uint8_t *>(signature.constData());
    uint64_t r[4], s[4];
    limbsOf(sig, r);
    limbsOf(sig + 32, s);
    const uint64_t zero[4] = {0, 0, 0, 0};
    if (!below(zero, r) || !below(zero, s) || !below(r, kN) || !below(s, kN))
        return false;
    Aff q;
    if (!decompressFast(publicKey, q))
        return false;

    // The scalars mod n.
    thread_local Ctx ctx(BN_CTX_new());
    const Curve &c = curve();
    Bn e(BN_bin2bn(digest, 32, nullptr)), rb = bnOf(signature.left(32)), sb = bnOf(signature.mid(32));
    Bn w = bn(), u1 = bn(), u2 = bn();
    if (!BN_mod_inverse(w.get(), sb.get(), c.n.get(), ctx.get()))
        return false;
    BN_mod_mul(u1.get(), e.get(), w.get(), c.n.get(), ctx.get());
    BN_mod_mul(u2.get(), rb.get(), w.get(), c.n.get(), ctx.get());
    uint8_t be[32];
    uint64_t a1[4], a2[4];
    BN_bn2binpad(u1.get(), be, 32);
    limbsOf(be, a1);
    BN_bn2binpad(u2.get(), be, 32);
    limbsOf(be, a2);

    const Jac R = bothTimesFast(a1, a2, q);
    if (R.atInfinity())
        return false;
    // x mod n = r exactly when X = x'·Z² for x' = r or, below p, r + n: no
    // inversion needed.
    Fe z2, t;
    feSqr(z2, R.z);
    feMul(t, toMontFe(r), z2);
    if (t == R.x)
        return true;
    uint64_t rn[4];
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        carry = u128(r[i]) + kN[i] + uint64_t(carry >> 64);
        rn[i] = uint64_t(carry);
    }
    if ((carry >> 64) != 0 || !below(rn, kP))
        return false;
    feMul(t, toMontFe(rn), z2);
    return t == R.x;
}

// d mod n, then d·G in the constant-time arithmetic signing uses: no
// big-number call sees the secret.
QByteArray publicOf(const QByteArray &secret)
{
    static constexpr uint8_t order[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                          0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
    uint8_t d[32] = {};
    if (secret.size() <= 32) {
        std::memcpy(d + 32 - secret.size(), secret.constData(), size_t(secret.size()));
    } else {
        // Longer than any key: reduced as a number, not a secret anyone holds.
        Ctx ctx(BN_CTX_new());
        Bn wide = bnOf(secret);
        BN_nnmod(wide.get(), wide.get(), curve().n.get(), ctx.get());
        BN_bn2binpad(wide.get(), d, 32);
    }
    // 2^256 < 2n: one subtraction of n, kept only where d >= n.
    uint8_t less[32];
    uint32_t borrow = 0;
    for (int i = 31; i >= 0; --i) {
        const uint32_t t = uint32_t(d[i]) - uint32_t(order[i]) - borrow;
        less[i] = uint8_t(t);
        borrow = t >> 31;
    }
    const uint8_t keep = uint8_t(0u - borrow); // all ones when d < n
    uint8_t any = 0;
    for (int i = 0; i < 32; ++i) {
        d[i] = uint8_t((d[i] & keep) | (less[i] & ~keep));
        any |= d[i];
    }
    OPENSSL_cleanse(less, sizeof less);
    uint32_t none = ((uint32_t(any) + 0xFF) >> 8) ^ 1u;
    madePublic(&none, sizeof none); // a multiple of n has no key: that alone is told
    if (none) {
        OPENSSL_cleanse(d, sizeof d);
        throw P256Error(QStringLiteral("a secret number with no public key"));
    }
    uint64_t x[4], y[4];
    timesG(d, x, y);
    OPENSSL_cleanse(d, sizeof d);
    unsigned char out[33];
    out[0] = uint8_t(0x02 | (y[0] & 1));
    bytesOfLimbs(x, out + 1);
    OPENSSL_cleanse(x, sizeof x);
    OPENSSL_cleanse(y, sizeof y);
    madePublic(out, sizeof out);
    return QByteArray(reinterpret_cast<const char *>(out), sizeof out);
}

bool isKey(const QByteArray &bytes)
{
    Aff q;
    return decompressFast(bytes, q);
}

// The secret is read only by timesPoint and the inverse of Z, both the same
// steps for any value; the peer's key is public and checked as it is read.
std::optional<QByteArray> sharedX(const QByteArray &secret, const QByteArray &peerKey)
{
    if (secret.size() != 32)
        throw P256Error(QStringLiteral("a secret number that agrees nothing"));
    Aff q;
    if (!decompressFast(peerKey, q))
        return std::nullopt;
    Fe x, z;
    timesPoint(reinterpret_cast<const uint8_t *>(secret.constData()), q, x, z);
    // Z = 0 is the point at infinity, which has no x: that alone is told.
    const uint64_t any = z.v[0] | z.v[1] | z.v[2] | z.v[3];
    uint64_t none = ((any | (uint64_t(0) - any)) >> 63) ^ 1u;
    madePublic(&none, sizeof none);
    if (none) {
        OPENSSL_cleanse(&x, sizeof x);
        return std::nullopt;
    }
    Fe zi = feInverse(z), ax, plain, plainOne;
    plainOne.v[0] = 1;
    feMul(ax, x, zi);
    feMul(plain, ax, plainOne);
    QByteArray out(32, '\0');
    bytesOfLimbs(plain.v, reinterpret_cast<uint8_t *>(out.data()));
    OPENSSL_cleanse(&x, sizeof x);
    OPENSSL_cleanse(&zi, sizeof zi);
    OPENSSL_cleanse(&ax, sizeof ax);
    OPENSSL_cleanse(&plain, sizeof plain);
    return out;
}

} // namespace stelvane::p256
