// The crypto core beside OpenSSL, in one run: AES-256-GCM seal and open,
// SHA3-256, ML-KEM-768, deterministic P-256 signatures and P-256 agreement.
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/keccak.h"
#include "stelvane_crypto/ml_kem.h"
#include "stelvane_crypto/net_crypto.h"

#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

using namespace stelvane::crypto;

namespace {

// 32 bytes make an AES-256 key, and the nonce below has GCM's usual 12 bytes. Both stay fixed so
// that the two implementations work on equal input. Repeating a nonce under one key is only
// acceptable here because the sealed output is thrown away.
const QByteArray kKey(32, '\x42');
const QByteArray kNonce(12, '\x24');
const QByteArray kAad("quorvel-net-v1");

// Views the bytes as the unsigned type OpenSSL takes. Nothing is copied, so the pointer holds only
// while the array lives unchanged.
const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// Each seal keys a fresh instance, as the system's callers do.
void FastGcmSeal(benchmark::State &state) {
    const QByteArray plain(state.range(0), 'p');
    for (auto _ : state) {
        FastGcm gcm(kKey);
        benchmark::DoNotOptimize(gcm.seal(kNonce, kAad, plain));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void FastGcmOpen(benchmark::State &state) {
    // Sealed once, outside the loop, so only keying and opening are timed.
    const QByteArray sealed = FastGcm(kKey).seal(kNonce, kAad, QByteArray(state.range(0), 'p'));
    for (auto _ : state) {
        FastGcm gcm(kKey);
        benchmark::DoNotOptimize(gcm.open(kNonce, kAad, sealed));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same with 128-bit strides only, as on processors without the 256-bit
// AES and carry-less instructions.
void FastGcmSealNarrow(benchmark::State &state) {
    // The switch is static and so outlives this function. Without the reset to true afterwards,
    // benchmarks that run later would be measured with narrow strides too.
    FastGcm::allowWideVectors(false);
    FastGcmSeal(state);
    FastGcm::allowWideVectors(true);
}

void FastGcmOpenNarrow(benchmark::State &state) {
    // Set before the call, so the seal that prepares the input runs narrow as well, though only
    // the opening is timed.
    FastGcm::allowWideVectors(false);
    FastGcmOpen(state);
    FastGcm::allowWideVectors(true);
}

void OpenSslGcmSeal(benchmark::State &state) {
    const QByteArray plain(state.range(0), 'p');
    for (auto _ : state) {
        // A new context for each pass puts the key setup inside the timing, matching the fresh
        // FastGcm of the other side.
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        // Leaves 16 bytes after the ciphertext for the tag, giving the layout ciphertext then tag.
        // Skipping initialization avoids timing a fill that is overwritten anyway.
        QByteArray out(plain.size() + 16, Qt::Uninitialized);
        auto *o = reinterpret_cast<unsigned char *>(out.data());
        int n = 0;
        // No nonce length is set because OpenSSL's default for GCM is already 12 bytes.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(kKey), u(kNonce));
        // A null output marks the input as associated data, which has to be fed before any
        // plaintext.
        EVP_EncryptUpdate(ctx, nullptr, &n, u(kAad), int(kAad.size()));
        EVP_EncryptUpdate(ctx, o, &n, u(plain), int(plain.size()));
        // GCM writes no bytes here, but the tag can be read only after this call has finished the
        // computation.
        EVP_EncryptFinal_ex(ctx, o + plain.size(), &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + plain.size());
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void OpenSslGcmOpen(benchmark::State &state) {
    // The input comes from FastGcm, so this loop also shows that OpenSSL accepts its output.
    const QByteArray sealed = FastGcm(kKey).seal(kNonce, kAad, QByteArray(state.range(0), 'p'));
    // The last 16 bytes are the tag: a 64-byte plaintext is sealed to 80 bytes, and length is 64
    // again.
    const int length = int(sealed.size() - 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        QByteArray out(length, Qt::Uninitialized);
        auto *o = reinterpret_cast<unsigned char *>(out.data());
        int n = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(kKey), u(kNonce));
        EVP_DecryptUpdate(ctx, nullptr, &n, u(kAad), int(kAad.size()));
        EVP_DecryptUpdate(ctx, o, &n, u(sealed), length);
        // The expected tag must be in place before the final call, which compares it. The cast
        // drops const only because the control call takes a plain void pointer.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char *>(u(sealed)) + length);
        // Anything but 1 means that authentication failed; the run is then reported as an error
        // instead of a time.
        const bool ok = EVP_DecryptFinal_ex(ctx, o + length, &n) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!ok)
            state.SkipWithError("tag mismatch");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// At 64 bytes the per-call key setup weighs most, and at 256 KiB the bulk throughput does.
void GcmSizes(benchmark::internal::Benchmark *b) {
    for (int size : {64, 1024, 64 * 1024, 256 * 1024})
        b->Arg(size);
}

BENCHMARK(FastGcmSeal)->Apply(GcmSizes);
BENCHMARK(OpenSslGcmSeal)->Apply(GcmSizes);
BENCHMARK(FastGcmOpen)->Apply(GcmSizes);
BENCHMARK(OpenSslGcmOpen)->Apply(GcmSizes);
// These two sizes also appear in GcmSizes, so each narrow result has a wide one to compare with.
BENCHMARK(FastGcmSealNarrow)->Arg(64 * 1024)->Arg(256 * 1024);
BENCHMARK(FastGcmOpenNarrow)->Arg(64 * 1024)->Arg(256 * 1024);

void KeccakSha3_256(benchmark::State &state) {
    // SHA3-256 absorbs 136 bytes per permutation, so 16,384 bytes take 120 full blocks and a
    // padded last one, 121 in all.
    const QByteArray data(16 * 1024, 'k');
    for (auto _ : state)
        benchmark::DoNotOptimize(Keccak::sha3_256Of(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void OpenSslSha3_256(benchmark::State &state) {
    const QByteArray data(16 * 1024, 'k');
    // Fetched once, so the provider lookup stays out of the timing; the reference is released
    // after the loop.
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA3-256", nullptr);
    unsigned char out[32];
    for (auto _ : state) {
        unsigned int n = 0;
        EVP_Digest(data.constData(), size_t(data.size()), out, &n, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_free(md);
    state.SetBytesProcessed(state.iterations() * data.size());
}

BENCHMARK(KeccakSha3_256);
BENCHMARK(OpenSslSha3_256);

void MlKemKeyGen(benchmark::State &state) {
    // ML-KEM key generation consumes two 32-byte seeds, hence 64 bytes. A fixed seed gives the
    // same key pair on each pass.
    const QByteArray seed(64, '\x11');
    for (auto _ : state)
        benchmark::DoNotOptimize(MlKem768::Own::keyPair(seed));
}

void MlKemEncaps(benchmark::State &state) {
    const MlKemKeyPair pair = MlKem768::Own::keyPair(QByteArray(64, '\x11'));
    // The 32-byte message is passed in instead of drawn at random, so each pass does the same
    // work.
    const QByteArray m(32, '\x22');
    for (auto _ : state)
        benchmark::DoNotOptimize(MlKem768::Own::encapsulate(pair.encapsulationKey, m));
}

void MlKemDecaps(benchmark::State &state) {
    const MlKemKeyPair pair = MlKem768::Own::keyPair(QByteArray(64, '\x11'));
    // Made for the matching key, so decapsulation follows its accepting path and not the implicit
    // rejection of a bad ciphertext.
    const QByteArray c = MlKem768::Own::encapsulate(pair.encapsulationKey, QByteArray(32, '\x22')).ciphertext;
    for (auto _ : state)
        benchmark::DoNotOptimize(MlKem768::Own::decapsulate(pair.decapsulationKey, c));
}

BENCHMARK(MlKemKeyGen)->Unit(benchmark::kMicrosecond);
BENCHMARK(MlKemEncaps)->Unit(benchmark::kMicrosecond);
BENCHMARK(MlKemDecaps)->Unit(benchmark::kMicrosecond);

void P256SignDeterministic(benchmark::State &state) {
    // The key pair differs from run to run, but is made before the loop and isn't timed.
    const NetKeys keys = NetKeys::generate();
    const QByteArray message(100, 'm');
    for (auto _ : state)
        benchmark::DoNotOptimize(NetCrypto::sign(keys, message));
}

void OpenSslP256Sign(benchmark::State &state) {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    const QByteArray message(100, 'm');
    // A DER-encoded P-256 signature takes at most 72 bytes, so 80 are enough.
    unsigned char sig[80];
    for (auto _ : state) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // Carries the buffer's capacity in and the signature's length out, so it has to be reset
        // on each pass.
        size_t n = sizeof sig;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
        EVP_DigestSign(ctx, sig, &n, u(message), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(sig);
    }
    EVP_PKEY_free(key);
}

BENCHMARK(P256SignDeterministic)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslP256Sign)->Unit(benchmark::kMicrosecond);

// A signature checked against a key seen before, as a signer's envelopes come.
void P256Verify(benchmark::State &state) {
    const NetKeys keys = NetKeys::generate();
    const QByteArray message(100, 'm');
    const QByteArray sig = NetCrypto::sign(keys, message);
    for (auto _ : state)
        benchmark::DoNotOptimize(NetCrypto::verify(keys.publicKey(), message, sig));
}
BENCHMARK(P256Verify)->Unit(benchmark::kMicrosecond);

// An agreement of the account's own key with a peer's, as sealing to a
// friend makes one, beside OpenSSL's ECDH on a key of its own.
void P256Agree(benchmark::State &state) {
    const NetKeys own = NetKeys::generate(), peer = NetKeys::generate();
    // The peer's publicKey() call sits inside the loop, so its cost counts towards the agreement.
    for (auto _ : state)
        benchmark::DoNotOptimize(NetCrypto::agree(own, peer.publicKey()));
}

void OpenSslP256Derive(benchmark::State &state) {
    EVP_PKEY *own = EVP_EC_gen("P-256");
    EVP_PKEY *peer = EVP_EC_gen("P-256");
    // The shared secret is the x coordinate of a P-256 point, 32 bytes.
    unsigned char shared[32];
    for (auto _ : state) {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(own, nullptr);
        size_t n = sizeof shared;
        // The order is fixed: initialize, set the peer, then derive. The context is made anew on
        // each pass, so its setup is part of the measured time.
        EVP_PKEY_derive_init(ctx);
        EVP_PKEY_derive_set_peer(ctx, peer);
        EVP_PKEY_derive(ctx, shared, &n);
        EVP_PKEY_CTX_free(ctx);
        benchmark::DoNotOptimize(shared);
    }
    EVP_PKEY_free(peer);
    EVP_PKEY_free(own);
}

BENCHMARK(P256Agree)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslP256Derive)->Unit(benchmark::kMicrosecond);

} // namespace

// The library's own main is enough, since this code uses Qt only for byte arrays and needs no
// application object.
BENCHMARK_MAIN();
