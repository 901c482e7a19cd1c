// A stand-in for the native core library: ML-KEM-768 entry points answered
// by the own implementation, with a switch for the answer codes and a call
// counter, so tests can see that a call went through the core; and the Tor
// and VPN entry points, answering with a proxy port of their own.
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/ml_kem.h"

#include <algorithm>
#include <cstdint>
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

// The Tor engine and the VPN: a proxy port, a state and a problem to read,
// and what they were started with, for the way out's and the VPN's tests.

namespace {

QByteArray torState, torCache, vpnConfig, vpnUser;
int torStarts = 0, vpnStarts = 0, vpnStops = 0, vpnStateIs = 0;

int32_t written(const char *text, char *buffer, int32_t capacity) {
    const int32_t n = int32_t(std::strlen(text));
    std::memcpy(buffer, text, size_t(std::min(n, capacity)));
    return n;
}

} // namespace

FAKE_EXPORT int32_t quorvel_tor_start(const char *state, const char *cache) {
    ++torStarts;
    torState = state;
    torCache = cache;
    return 39151;
}
FAKE_EXPORT int32_t quorvel_tor_state() { return torStarts > 0 ? 1 : 0; }
FAKE_EXPORT int32_t quorvel_tor_progress() { return 42; }
FAKE_EXPORT int32_t quorvel_tor_problem(char *buffer, int32_t capacity) { return written("", buffer, capacity); }
FAKE_EXPORT void quorvel_tor_stop() { torStarts = 0; }
FAKE_EXPORT const char *quorvel_fake_tor_state_dir() { return torState.constData(); }

FAKE_EXPORT int32_t quorvel_vpn_start(const char *config, const char *user) {
    ++vpnStarts;
    vpnConfig = config;
    vpnUser = user;
    vpnStateIs = 2;
    return 39152;
}
FAKE_EXPORT int32_t quorvel_vpn_state() { return vpnStateIs; }
FAKE_EXPORT int32_t quorvel_vpn_stats(uint64_t *sent, uint64_t *received) {
    *sent = 0;
    *received = 0;
    return 0;
}
FAKE_EXPORT int32_t quorvel_vpn_problem(char *buffer, int32_t capacity) { return written("", buffer, capacity); }
FAKE_EXPORT void quorvel_vpn_stop() {
    ++vpnStops;
    vpnStateIs = 0;
}
FAKE_EXPORT const char *quorvel_fake_vpn_config() { return vpnConfig.constData(); }
FAKE_EXPORT const char *quorvel_fake_vpn_user() { return vpnUser.constData(); }
FAKE_EXPORT int quorvel_fake_vpn_starts() { return vpnStarts; }
FAKE_EXPORT int quorvel_fake_vpn_stops() { return vpnStops; }
