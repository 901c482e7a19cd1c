// A stand-in for the native core library: ML-KEM-768 entry points answered
// by the own implementation, with a switch for the answer codes and a call
// counter, so tests can see that a call went through the core.
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/ml_kem.h"

#include <cstring>

using stelvane::crypto::CryptoArgumentError;
using stelvane::crypto::MlKem768;

namespace {

int mode = 0; // 0 answers, 1 answers 7, 2 answers -1
int calls = 0;

QByteArray in(const uint8_t *p, int n) { return QByteArray(reinterpret_cast<const char *>(p), n); }
void out(uint8_t *p, const QByteArray &b) { std::memcpy(p, b.constData(), size_t(b.size())); }

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void quorvel_fake_set_mode(int m) { mode = m; }
FAKE_EXPORT int quorvel_fake_calls() { return calls; }

FAKE_EXPORT int32_t quorvel_mlkem768_keypair(const uint8_t *seed, uint8_t *ek, uint8_t *dk) {
    ++calls;
    if (mode == 1)
        return 7;
    const auto pair = MlKem768::Own::keyPair(in(seed, 64));
    out(ek, pair.encapsulationKey);
    out(dk, pair.decapsulationKey);
    return 0;
}

FAKE_EXPORT int32_t quorvel_mlkem768_encaps(const uint8_t *ek, const uint8_t *m, uint8_t *c, uint8_t *k) {
    ++calls;
    if (mode == 1)
        return 7;
    if (mode == 2)
        return -1;
    try {
        const auto e = MlKem768::Own::encapsulate(in(ek, 1184), in(m, 32));
        out(c, e.ciphertext);
        out(k, e.sharedSecret);
        return 0;
    } catch (const CryptoArgumentError &) {
        return -1;
    }
}

#ifndef FAKE_CORE_WITHOUT_DECAPS
FAKE_EXPORT int32_t quorvel_mlkem768_decaps(const uint8_t *dk, const uint8_t *c, uint8_t *k) {
    ++calls;
    if (mode == 1)
        return 7;
    if (mode == 2)
        return -1;
    try {
        out(k, MlKem768::Own::decapsulate(in(dk, 2400), in(c, 1088)));
        return 0;
    } catch (const CryptoArgumentError &) {
        return -1;
    }
}
#endif
