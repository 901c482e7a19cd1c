#include "stelvane_base/p256_order.h"

#include <openssl/crypto.h>

namespace stelvane::p256 {

namespace {
using Wide = unsigned __int128;
} // namespace

static constexpr OrderNumber kOrder = {
    {0xF3B9CAC2FC632551ULL, 0xBCE6FAADA7179E84ULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFF00000000ULL}};

OrderNumber orderNumberOf(const uint8_t bytes[32]) {
    OrderNumber out{};
    for (int i = 0; i < 32; ++i)
        out.w[3 - i / 8] = (out.w[3 - i / 8] << 8) | bytes[i];
    return out;
}

void orderNumberBytes(const OrderNumber &v, uint8_t out[32]) {
    for (int i = 0; i < 32; ++i)
        out[i] = uint8_t(v.w[3 - i / 8] >> (56 - 8 * (i % 8)));
}

// v (with `high` its carry word, 0 or 1) less n once when v is at least n.
// Inlined where the products call it, once a product.
[[gnu::always_inline]] static inline OrderNumber lessOrderOnce(const OrderNumber &v, uint64_t high) {
    OrderNumber less{};
    uint64_t borrow = 0;
    for (int j = 0; j < 4; ++j) {
        const Wide d = Wide(v.w[j]) - kOrder.w[j] - borrow;
        less.w[j] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    const uint64_t take = 0 - (high | (borrow ^ 1));
    OrderNumber out{};
    for (int j = 0; j < 4; ++j)
        out.w[j] = (less.w[j] & take) | (v.w[j] & ~take);
    return out;
}

OrderNumber reducedOnce(const OrderNumber &v, uint64_t high) { return lessOrderOnce(v, high); }

OrderNumber keyNumberOf(const uint8_t bytes[32]) {
    // v < 2^256 < 2(n-1), so one subtraction of n-1 reduces it.
    const OrderNumber v = orderNumberOf(bytes);
    OrderNumber less{};
    uint64_t borrow = 0;
    for (int j = 0; j < 4; ++j) {
        const Wide d = Wide(v.w[j]) - (kOrder.w[j] - (j == 0 ? 1 : 0)) - borrow;
        less.w[j] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    const uint64_t take = 0 - (borrow ^ 1);
    OrderNumber out{};
    uint64_t carry = 1; // the one added; below n-1 before it, so it never carries out
    for (int j = 0; j < 4; ++j) {
        const Wide t = Wide((less.w[j] & take) | (v.w[j] & ~take)) + carry;
        out.w[j] = uint64_t(t);
        carry = uint64_t(t >> 64);
    }
    return out;
}

OrderNumber orderAdd(const OrderNumber &a, const OrderNumber &b) {
    OrderNumber sum{};
    uint64_t carry = 0;
    for (int j = 0; j < 4; ++j) {
        const Wide t = Wide(a.w[j]) + b.w[j] + carry;
        sum.w[j] = uint64_t(t);
        carry = uint64_t(t >> 64);
    }
    return lessOrderOnce(sum, carry);
}

// -1/n modulo 2^64, by Newton's steps from n itself (n is odd).
static constexpr uint64_t orderInverseWord() {
    uint64_t inv = kOrder.w[0];
    for (int i = 0; i < 6; ++i)
        inv *= 2 - kOrder.w[0] * inv;
    return 0 - inv;
}

#if defined(__x86_64__)
// a·b/2^256 mod n (Montgomery's product, word by word), in the processor's
// own multiply and add-with-carry, which keep every carry in the flag where
// the portable form below spills it. Each round adds a·b[i], then m·n for
// the m that clears the low word, and drops that word.
static OrderNumber orderMontgomery(const OrderNumber &a, const OrderNumber &b) {
    static constexpr uint64_t n0 = orderInverseWord();
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5, y, m, lo, hi;
    for (int i = 0; i < 4; ++i) {
        __asm__(
            "movq 0(%[a]), %%rax\n\t mulq %[x]\n\t addq %%rax, %[t0]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
            "movq 8(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
            "movq 16(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
            "movq 24(%[a]), %%rax\n\t mulq %[x]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t"
            "xorl %k[t5], %k[t5]\n\t addq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
            "movq %[t0], %[m]\n\t imulq %[n0], %[m]\n\t"
            "movq %[m], %%rax\n\t mulq %[w0]\n\t addq %%rax, %[t0]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
            "movq %[m], %%rax\n\t mulq %[w1]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
            "movq %[m], %%rax\n\t mulq %[w2]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[y]\n\t"
            "movq %[m], %%rax\n\t mulq %[w3]\n\t addq %[y], %%rax\n\t adcq $0, %%rdx\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t"
            "addq %%rdx, %[t4]\n\t adcq $0, %[t5]\n\t"
            "movq %[t1], %[t0]\n\t movq %[t2], %[t1]\n\t movq %[t3], %[t2]\n\t movq %[t4], %[t3]\n\t movq %[t5], %[t4]\n\t"
            : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [t4] "+&r"(t4), [t5] "=&r"(t5),
              [y] "=&r"(y), [m] "=&r"(m), "=&a"(lo), "=&d"(hi)
            : [a] "r"(a.w), [x] "m"(b.w[i]), [n0] "m"(n0), [w0] "m"(kOrder.w[0]), [w1] "m"(kOrder.w[1]),
              [w2] "m"(kOrder.w[2]), [w3] "m"(kOrder.w[3]), "m"(*reinterpret_cast<const uint64_t(*)[4]>(a.w))
            : "cc");
    }
    return lessOrderOnce(OrderNumber{{t0, t1, t2, t3}}, t4);
}
#else
// a·b/2^256 mod n (Montgomery's product, word by word).
static OrderNumber orderMontgomery(const OrderNumber &a, const OrderNumber &b) {
    constexpr uint64_t n0 = orderInverseWord();
    uint64_t t[6] = {};
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const Wide v = Wide(a.w[j]) * b.w[i] + t[j] + carry;
            t[j] = uint64_t(v);
            carry = uint64_t(v >> 64);
        }
        Wide v = Wide(t[4]) + carry;
        t[4] = uint64_t(v);
        t[5] = uint64_t(v >> 64);
        const uint64_t m = t[0] * n0;
        v = Wide(m) * kOrder.w[0] + t[0];
        carry = uint64_t(v >> 64);
        for (int j = 1; j < 4; ++j) {
            v = Wide(m) * kOrder.w[j] + t[j] + carry;
            t[j - 1] = uint64_t(v);
            carry = uint64_t(v >> 64);
        }
        v = Wide(t[4]) + carry;
        t[3] = uint64_t(v);
        t[4] = t[5] + uint64_t(v >> 64);
    }
    return lessOrderOnce(OrderNumber{{t[0], t[1], t[2], t[3]}}, t[4]);
}
#endif

// 2^512 mod n, which turns a Montgomery product into a plain one.
static OrderNumber orderMontgomerySquare() {
    // 2^256 mod n = 2^256 - n, as n > 2^255; then doubled 256 times.
    OrderNumber r{};
    uint64_t borrow = 0;
    for (int j = 0; j < 4; ++j) {
        const Wide d = Wide(0) - kOrder.w[j] - borrow;
        r.w[j] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    for (int i = 0; i < 256; ++i)
        r = orderAdd(r, r);
    return r;
}

OrderNumber orderMul(const OrderNumber &a, const OrderNumber &b) {
    static const OrderNumber square = orderMontgomerySquare();
    return orderMontgomery(orderMontgomery(a, b), square);
}

// a^(n-2) = 1/a mod n for 0 < a < n, four bits of the exponent a step
// from a table of a^0..a^15; the exponent is public, so its digits may
// steer the steps and pick the entries.
OrderNumber orderInverse(const OrderNumber &a) {
    static const OrderNumber square = orderMontgomerySquare();
    OrderNumber powers[16];
    powers[0] = orderMontgomery(OrderNumber{{1, 0, 0, 0}}, square); // 1·2^256
    powers[1] = orderMontgomery(a, square);                           // a·2^256
    for (int i = 2; i < 16; ++i)
        powers[i] = orderMontgomery(powers[i - 1], powers[1]);
    OrderNumber exponent = kOrder;
    exponent.w[0] -= 2; // n is odd and its low word far above 2
    OrderNumber acc = powers[0];
    for (int digit = 63; digit >= 0; --digit) {
        if (digit != 63)
            for (int i = 0; i < 4; ++i)
                acc = orderMontgomery(acc, acc);
        if (const uint64_t d = (exponent.w[digit / 16] >> (4 * (digit % 16))) & 15)
            acc = orderMontgomery(acc, powers[d]);
    }
    const OrderNumber out = orderMontgomery(acc, OrderNumber{{1, 0, 0, 0}});
    OPENSSL_cleanse(powers, sizeof powers);
    OPENSSL_cleanse(&acc, sizeof acc);
    return out;
}

} // namespace stelvane::p256
