#include "stelvane_base/p256_order.h"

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
OrderNumber reducedOnce(const OrderNumber &v, uint64_t high) {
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

OrderNumber orderAdd(const OrderNumber &a, const OrderNumber &b) {
    OrderNumber sum{};
    uint64_t carry = 0;
    for (int j = 0; j < 4; ++j) {
        const Wide t = Wide(a.w[j]) + b.w[j] + carry;
        sum.w[j] = uint64_t(t);
        carry = uint64_t(t >> 64);
    }
    return reducedOnce(sum, carry);
}

// -1/n modulo 2^64, by Newton's steps from n itself (n is odd).
static constexpr uint64_t orderInverseWord() {
    uint64_t inv = kOrder.w[0];
    for (int i = 0; i < 6; ++i)
        inv *= 2 - kOrder.w[0] * inv;
    return 0 - inv;
}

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
    return reducedOnce(OrderNumber{{t[0], t[1], t[2], t[3]}}, t[4]);
}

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

// a^(n-2) = 1/a mod n for 0 < a < n; the exponent is public, so its bits
// may steer the steps.
OrderNumber orderInverse(const OrderNumber &a) {
    static const OrderNumber square = orderMontgomerySquare();
    const OrderNumber base = orderMontgomery(a, square); // a·2^256
    OrderNumber exponent = kOrder;
    exponent.w[0] -= 2; // n is odd and its low word far above 2
    OrderNumber acc = orderMontgomery(OrderNumber{{1, 0, 0, 0}}, square); // 1·2^256
    for (int bit = 255; bit >= 0; --bit) {
        acc = orderMontgomery(acc, acc);
        if ((exponent.w[bit / 64] >> (bit % 64)) & 1)
            acc = orderMontgomery(acc, base);
    }
    return orderMontgomery(acc, OrderNumber{{1, 0, 0, 0}});
}

} // namespace stelvane::p256
