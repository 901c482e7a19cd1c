#pragma once

// Numbers modulo the P-256 group order n as four 64-bit words, least
// significant first, worked in constant time: no branch and no memory index
// depends on a value. Inputs are below n, and so is every result. The
// signer in p256.h makes k^-1 and s with them, so the secret never becomes
// a number of a library that branches on its value.

#include <cstdint>

namespace stelvane::p256 {

struct OrderNumber {
    uint64_t w[4];
};

// 32 big-endian bytes, and back.
OrderNumber orderNumberOf(const uint8_t bytes[32]);
void orderNumberBytes(const OrderNumber &v, uint8_t out[32]);
// v (with `high` its carry word, 0 or 1) less n once when v is at least n.
OrderNumber reducedOnce(const OrderNumber &v, uint64_t high);
OrderNumber orderAdd(const OrderNumber &a, const OrderNumber &b);
OrderNumber orderMul(const OrderNumber &a, const OrderNumber &b);
// 1/a mod n for 0 < a < n.
OrderNumber orderInverse(const OrderNumber &a);
// Any 32 bytes as a key in 1..n-1: their number mod (n-1), plus one.
OrderNumber keyNumberOf(const uint8_t bytes[32]);

} // namespace stelvane::p256
