// What a sign-in costs the relay in its signature check: P256::verify beside
// OpenSSL's ECDSA verify of the same key, message and signature, and the
// key check alone (decompression) that both include.
#include "quorvel_relay/hub/sign_in_words.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <vector>

using namespace quorvel::relay;

namespace {

struct SignedHello {
    QByteArray key, message, signature;
};

// Distinct accounts, as a relay sees them.
const std::vector<SignedHello> &hellos()
{
    static const std::vector<SignedHello> all = [] {
        std::vector<SignedHello> out;
        for (int i = 1; i <= 64; ++i) {
            QByteArray secret(32, char(i)), nonce(32, char(i + 100));
            secret[0] = 0x11;
            nonce[0] = 0x22;
            const QByteArray challenge = sha256::sha256(QByteArray::number(i));
            SignedHello h;
            h.key = P256::publicOf(secret);
            h.message = SignInWords::signedV1(challenge);
            h.signature = P256::sign(secret, h.message, nonce);
            out.push_back(h);
        }
        return out;
    }();
    return all;
}

void BM_RelayVerify(benchmark::State &state)
{
    const auto &all = hellos();
    size_t i = 0;
    for (auto _ : state) {
        const SignedHello &h = all[i++ % all.size()];
        if (!P256::verify(h.key, h.message, h.signature))
            state.SkipWithError("did not verify");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayVerify);

// The same work through OpenSSL: key decoded from its compressed form, the
// digest, and the check.
void BM_OpenSslVerify(benchmark::State &state)
{
    const auto &all = hellos();
    EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BN_CTX *ctx = BN_CTX_new();
    size_t i = 0;
    for (auto _ : state) {
        const SignedHello &h = all[i++ % all.size()];
        EC_POINT *q = EC_POINT_new(group);
        EC_KEY *key = EC_KEY_new();
        EC_KEY_set_group(key, group);
        EC_POINT_oct2point(group, q, reinterpret_cast<const unsigned char *>(h.key.constData()), size_t(h.key.size()), ctx);
        EC_KEY_set_public_key(key, q);
        const auto *sig = reinterpret_cast<const unsigned char *>(h.signature.constData());
        ECDSA_SIG *s = ECDSA_SIG_new();
        ECDSA_SIG_set0(s, BN_bin2bn(sig, 32, nullptr), BN_bin2bn(sig + 32, 32, nullptr));
        const QByteArray digest = sha256::sha256(h.message);
        const int ok = ECDSA_do_verify(reinterpret_cast<const unsigned char *>(digest.constData()), 32, s, key);
        ECDSA_SIG_free(s);
        EC_KEY_free(key);
        EC_POINT_free(q);
        if (ok != 1)
            state.SkipWithError("did not verify");
    }
    BN_CTX_free(ctx);
    EC_GROUP_free(group);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslVerify);

void BM_RelayIsKey(benchmark::State &state)
{
    const auto &all = hellos();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(P256::isKey(all[i++ % all.size()].key));
}
BENCHMARK(BM_RelayIsKey);

} // namespace

BENCHMARK_MAIN();
