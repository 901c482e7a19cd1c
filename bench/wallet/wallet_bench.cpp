// The wallet's constant-time curve code against libsodium's: compare the
// ours/sodium pairs of each operation for the ratio.

#include "quorvel_messaging/wallet/wc/curve25519.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

using quorvel::wallet::Ed25519;
using quorvel::wallet::X25519;

// Ed25519 seed for the signing benchmarks and X25519 scalar for the multiplications, so both sides
// of a pair get the same input. It must stay 32 bytes: libsodium receives a bare pointer and reads
// that many without a length.
const QByteArray kBenchSeed(32, '\x42');
const QByteArray kBenchMessage(64, 'm');

void OursEd25519Sign(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Ed25519::sign(kBenchSeed, kBenchMessage));
}
BENCHMARK(OursEd25519Sign);

void SodiumEd25519Sign(benchmark::State &state) {
    // sodium_init returns 0 the first time and 1 when an earlier benchmark has already started the
    // library, so only a negative result is a failure.
    if (sodium_init() < 0)
        state.SkipWithError("libsodium did not start");
    unsigned char pk[32], sk[64], sig[64];
    // The key pair is expanded once, outside the timed loop, while OursEd25519Sign hands over the
    // bare seed on every iteration.
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(kBenchSeed.constData()));
    for (auto _ : state) {
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(kBenchMessage.constData()),
                             size_t(kBenchMessage.size()), sk);
        benchmark::DoNotOptimize(sig);
    }
}
BENCHMARK(SodiumEd25519Sign);

// There is no verification of our own: the wallet only signs. Signing is
// checked by libsodium's verifier, timed here for the ratio the brief asks.
void SodiumEd25519VerifyOfOurs(benchmark::State &state) {
    if (sodium_init() < 0)
        state.SkipWithError("libsodium did not start");
    // Key and signature are made before the loop, so the time covers libsodium's verification
    // alone.
    const QByteArray pub = Ed25519::publicKey(kBenchSeed);
    const QByteArray sig = Ed25519::sign(kBenchSeed, kBenchMessage);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(sig.constData()),
            reinterpret_cast<const unsigned char *>(kBenchMessage.constData()), size_t(kBenchMessage.size()),
            reinterpret_cast<const unsigned char *>(pub.constData())));
}
BENCHMARK(SodiumEd25519VerifyOfOurs);

void OursX25519(benchmark::State &state) {
    const QByteArray u = X25519::publicKey(QByteArray(32, '\x07'));
    for (auto _ : state)
        benchmark::DoNotOptimize(X25519::multiply(kBenchSeed, u));
}
BENCHMARK(OursX25519);

void SodiumX25519(benchmark::State &state) {
    if (sodium_init() < 0)
        state.SkipWithError("libsodium did not start");
    // The same fixed scalar as in OursX25519 gives the same point, so the two multiplications are
    // like for like.
    const QByteArray u = X25519::publicKey(QByteArray(32, '\x07'));
    unsigned char out[32];
    for (auto _ : state) {
        // A nonzero result means the product was all zeros, as a low-order point gives.
        if (crypto_scalarmult(out, reinterpret_cast<const unsigned char *>(kBenchSeed.constData()),
                              reinterpret_cast<const unsigned char *>(u.constData())) != 0)
            state.SkipWithError("no shared secret");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(SodiumX25519);

} // namespace

// Passing --benchmark_filter=X25519 runs just the OursX25519 and SodiumX25519 pair.
BENCHMARK_MAIN();
