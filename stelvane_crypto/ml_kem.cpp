#include "stelvane_crypto/ml_kem.h"

#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/keccak.h"
#include "stelvane_crypto/ml_kem_internal.h"
#include "stelvane_crypto/net_crypto.h"

#include <openssl/crypto.h>

#include <cstring>

namespace stelvane::crypto {
namespace mlkem {
namespace {

constexpr int kK = 3;
constexpr int kPolyBytes = 384;

// Adds q to a negative value without a branch.
inline int32_t lift(int32_t x) { return x + ((x >> 31) & kQ); }

constexpr uint8_t bitRev7(int i) {
    uint8_t r = 0;
    for (int b = 0; b < 7; ++b)
        r |= uint8_t(((i >> b) & 1) << (6 - b));
    return r;
}

constexpr uint16_t powMod(int base, int exponent) {
    int64_t r = 1;
    for (int e = 0; e < exponent; ++e)
        r = r * base % kQ;
    return uint16_t(r);
}

struct Tables {
    std::array<uint16_t, 128> zetas{};
    std::array<uint16_t, 128> gammas{};
    Tables() {
        for (int i = 0; i < 128; ++i) {
            zetas[i] = powMod(17, bitRev7(i));
            gammas[i] = powMod(17, 2 * bitRev7(i) + 1);
        }
    }
};

const Tables &tables() {
    static const Tables t;
    return t;
}

} // namespace

uint16_t reduce(int64_t x) {
    const int64_t t = (x * 1290167) >> 32;
    return uint16_t(lift(int32_t(x - t * kQ - kQ)));
}

const std::array<uint16_t, 128> &gammas() { return tables().gammas; }

void ntt(Poly &f) {
    const auto &z = tables().zetas;
    int i = 1;
    for (int len = 128; len >= 2; len >>= 1) {
        for (int start = 0; start < 256; start += 2 * len) {
            const int64_t zeta = z[i++];
            for (int j = start; j < start + len; ++j) {
                const int32_t t = reduce(zeta * f[j + len]);
                f[j + len] = uint16_t(lift(int32_t(f[j]) - t));
                f[j] = uint16_t(lift(int32_t(f[j]) + t - kQ));
            }
        }
    }
}

void inverseNtt(Poly &f) {
    const auto &z = tables().zetas;
    int i = 127;
    for (int len = 2; len <= 128; len <<= 1) {
        for (int start = 0; start < 256; start += 2 * len) {
            const int64_t zeta = z[i--];
            for (int j = start; j < start + len; ++j) {
                const int32_t t = f[j];
                f[j] = uint16_t(lift(t + f[j + len] - kQ));
                f[j + len] = reduce(zeta * lift(int32_t(f[j + len]) - t));
            }
        }
    }
    for (auto &c : f)
        c = reduce(int64_t(c) * 3303);
}

void multiplyAdd(Poly &acc, const Poly &f, const Poly &g) {
    const auto &gm = tables().gammas;
    for (int i = 0; i < 128; ++i) {
        const int64_t a0 = f[2 * i], a1 = f[2 * i + 1], b0 = g[2 * i], b1 = g[2 * i + 1];
        const int64_t c0 = a0 * b0 + int64_t(reduce(a1 * b1)) * gm[i];
        const int64_t c1 = a0 * b1 + a1 * b0;
        acc[2 * i] = reduce(acc[2 * i] + c0);
        acc[2 * i + 1] = reduce(acc[2 * i + 1] + c1);
    }
}

uint16_t compress(uint16_t x, int d) {
    const uint64_t scaled = (uint64_t(x) << d) + 1665;
    return uint16_t(((scaled * 1290167) >> 32) & ((1u << d) - 1));
}

uint16_t decompress(uint16_t y, int d) { return uint16_t((uint32_t(kQ) * y + (1u << (d - 1))) >> d); }

namespace {

using Vec = std::array<Poly, kK>;
using Matrix = std::array<Vec, kK>;

// ByteEncode_d, least significant bit first.
void encode(const Poly &f, int d, uint8_t *out) {
    uint64_t acc = 0;
    int bits = 0;
    for (int i = 0; i < 256; ++i) {
        acc |= uint64_t(f[i]) << bits;
        bits += d;
        while (bits >= 8) {
            *out++ = uint8_t(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
}

void decode(const uint8_t *in, int d, Poly &f) {
    uint64_t acc = 0;
    int bits = 0;
    const uint32_t mask = (1u << d) - 1;
    for (int i = 0; i < 256; ++i) {
        while (bits < d) {
            acc |= uint64_t(*in++) << bits;
            bits += 8;
        }
        uint32_t v = uint32_t(acc) & mask;
        acc >>= d;
        bits -= d;
        if (d == 12)
            v = uint32_t(lift(int32_t(v) - kQ));
        f[i] = uint16_t(v);
    }
}

// SampleNTT over SHAKE128(rho | j | i), one rate block at a time.
void sampleNtt(const uint8_t rho[32], uint8_t j, uint8_t i, Poly &f) {
    Keccak xof = Keccak::shake128();
    xof.absorb(rho, 32);
    xof.absorbByte(j);
    xof.absorbByte(i);
    uint8_t block[168];
    int taken = 0;
    while (taken < 256) {
        xof.squeeze(block, sizeof block);
        for (int p = 0; p + 3 <= 168 && taken < 256; p += 3) {
            const uint16_t d1 = uint16_t(block[p] | (block[p + 1] & 0x0F) << 8);
            const uint16_t d2 = uint16_t(block[p + 1] >> 4 | block[p + 2] << 4);
            if (d1 < kQ)
                f[taken++] = d1;
            if (d2 < kQ && taken < 256)
                f[taken++] = d2;
        }
    }
}

void matrix(const uint8_t rho[32], Matrix &a) {
    for (int i = 0; i < kK; ++i)
        for (int j = 0; j < kK; ++j)
            sampleNtt(rho, uint8_t(j), uint8_t(i), a[i][j]);
}

// CBD with eta = 2 over PRF(s, b) = SHAKE256(s | b) read to 128 bytes.
void noise(const uint8_t s[32], uint8_t b, Poly &f) {
    Keccak prf = Keccak::shake256();
    prf.absorb(s, 32);
    prf.absorbByte(b);
    uint8_t bytes[128];
    prf.squeeze(bytes, sizeof bytes);
    for (int i = 0; i < 128; ++i) {
        const int v = bytes[i];
        const int32_t x0 = ((v >> 0) & 1) + ((v >> 1) & 1) - ((v >> 2) & 1) - ((v >> 3) & 1);
        const int32_t x1 = ((v >> 4) & 1) + ((v >> 5) & 1) - ((v >> 6) & 1) - ((v >> 7) & 1);
        f[2 * i] = uint16_t(lift(x0));
        f[2 * i + 1] = uint16_t(lift(x1));
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
}

void g(const uint8_t *a, size_t aLength, const uint8_t *b, size_t bLength, uint8_t out[64]) {
    Keccak h = Keccak::sha3_512();
    h.absorb(a, aLength);
    h.absorb(b, bLength);
    h.squeeze(out, 64);
}

void h(const uint8_t *data, size_t length, uint8_t out[32]) {
    Keccak k = Keccak::sha3_256();
    k.absorb(data, length);
    k.squeeze(out, 32);
}

void addTo(Poly &a, const Poly &b) {
    for (int i = 0; i < 256; ++i)
        a[i] = uint16_t(lift(int32_t(a[i]) + b[i] - kQ));
}

// K-PKE.Encrypt.
void encrypt(const uint8_t *ek, const uint8_t m[32], const uint8_t r[32], uint8_t *c) {
    Vec t;
    for (int i = 0; i < kK; ++i)
        decode(ek + kPolyBytes * i, 12, t[i]);
    Matrix a;
    matrix(ek + kPolyBytes * kK, a);
    Vec y, e1;
    Poly e2;
    uint8_t n = 0;
    for (int i = 0; i < kK; ++i)
        noise(r, n++, y[i]);
    for (int i = 0; i < kK; ++i)
        noise(r, n++, e1[i]);
    noise(r, n++, e2);
    for (auto &p : y)
        ntt(p);
    for (int i = 0; i < kK; ++i) {
        Poly u{};
        for (int j = 0; j < kK; ++j)
            multiplyAdd(u, a[j][i], y[j]);
        inverseNtt(u);
        addTo(u, e1[i]);
        for (auto &x : u)
            x = compress(x, 10);
        encode(u, 10, c + 320 * i);
    }
    Poly v{};
    for (int j = 0; j < kK; ++j)
        multiplyAdd(v, t[j], y[j]);
    inverseNtt(v);
    addTo(v, e2);
    for (int i = 0; i < 256; ++i) {
        const uint16_t bit = (m[i / 8] >> (i % 8)) & 1;
        v[i] = uint16_t(lift(int32_t(v[i]) + (-int32_t(bit) & 1665) - kQ));
        v[i] = compress(v[i], 4);
    }
    encode(v, 4, c + 320 * kK);
}

// K-PKE.Decrypt.
void decrypt(const uint8_t *dkPke, const uint8_t *c, uint8_t m[32]) {
    Poly w{};
    for (int i = 0; i < kK; ++i) {
        Poly u, s;
        decode(c + 320 * i, 10, u);
        for (auto &x : u)
            x = decompress(x, 10);
        ntt(u);
        decode(dkPke + kPolyBytes * i, 12, s);
        multiplyAdd(w, s, u);
    }
    inverseNtt(w);
    Poly v;
    decode(c + 320 * kK, 4, v);
    std::memset(m, 0, 32);
    for (int i = 0; i < 256; ++i) {
        const uint16_t diff = uint16_t(lift(int32_t(decompress(v[i], 4)) - w[i]));
        m[i / 8] |= uint8_t(compress(diff, 1) << (i % 8));
    }
}

} // namespace
} // namespace mlkem

using namespace mlkem;

namespace {

const uint8_t *bytesOf(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }
uint8_t *bytesOf(QByteArray &b) { return reinterpret_cast<uint8_t *>(b.data()); }

void expectSize(const QByteArray &b, int size, const char *what) {
    if (b.size() != size)
        throw CryptoArgumentError(QStringLiteral("an ML-KEM-768 %1 is %2 bytes, not %3")
                                      .arg(QLatin1String(what))
                                      .arg(size)
                                      .arg(b.size()));
}

// Every coefficient of the key's t-hat must be below q.
void checkModulus(const QByteArray &ek) {
    const uint8_t *p = bytesOf(ek);
    for (int o = 0; o < kPolyBytes * kK; o += 3) {
        const uint16_t c1 = uint16_t(p[o] | (p[o + 1] & 0x0F) << 8);
        const uint16_t c2 = uint16_t(p[o + 1] >> 4 | p[o + 2] << 4);
        if (c1 >= kQ || c2 >= kQ)
            throw CryptoArgumentError(
                QStringLiteral("not an ML-KEM-768 encapsulation key: a coefficient near byte %1 is not below q").arg(o));
    }
}

[[noreturn]] void hashCheckFailed() {
    throw CryptoArgumentError(QStringLiteral("not an ML-KEM-768 decapsulation key: its H(ek) is not its encapsulation key's"));
}

} // namespace

MlKemKeyPair MlKem768::Own::keyPair(const QByteArray &seed) {
    expectSize(seed, kSeedBytes, "seed");
    const uint8_t *d = bytesOf(seed), *z = d + 32;
    uint8_t rs[64];
    const uint8_t k = kK;
    g(d, 32, &k, 1, rs);
    const uint8_t *rho = rs, *sigma = rs + 32;
    Matrix a;
    matrix(rho, a);
    Vec s, e;
    uint8_t n = 0;
    for (auto &p : s)
        noise(sigma, n++, p);
    for (auto &p : e)
        noise(sigma, n++, p);
    for (auto &p : s)
        ntt(p);
    for (auto &p : e)
        ntt(p);

    MlKemKeyPair out;
    out.encapsulationKey = QByteArray(kEncapsulationKeyBytes, Qt::Uninitialized);
    out.decapsulationKey = QByteArray(kDecapsulationKeyBytes, Qt::Uninitialized);
    uint8_t *ek = bytesOf(out.encapsulationKey), *dk = bytesOf(out.decapsulationKey);
    for (int i = 0; i < kK; ++i) {
        Poly t = e[i];
        for (int j = 0; j < kK; ++j)
            multiplyAdd(t, a[i][j], s[j]);
        encode(t, 12, ek + kPolyBytes * i);
        encode(s[i], 12, dk + kPolyBytes * i);
    }
    std::memcpy(ek + kPolyBytes * kK, rho, 32);
    std::memcpy(dk + kPolyBytes * kK, ek, kEncapsulationKeyBytes);
    h(ek, kEncapsulationKeyBytes, dk + kPolyBytes * kK + kEncapsulationKeyBytes);
    std::memcpy(dk + kDecapsulationKeyBytes - 32, z, 32);
    OPENSSL_cleanse(rs, sizeof rs);
    OPENSSL_cleanse(s.data(), sizeof s);
    return out;
}

MlKemEncapsulation MlKem768::Own::encapsulate(const QByteArray &ek, const QByteArray &m) {
    expectSize(ek, kEncapsulationKeyBytes, "encapsulation key");
    expectSize(m, kMessageBytes, "message");
    checkModulus(ek);
    uint8_t hek[32], kr[64];
    h(bytesOf(ek), kEncapsulationKeyBytes, hek);
    g(bytesOf(m), 32, hek, 32, kr);
    MlKemEncapsulation out;
    out.ciphertext = QByteArray(kCiphertextBytes, Qt::Uninitialized);
    encrypt(bytesOf(ek), bytesOf(m), kr + 32, bytesOf(out.ciphertext));
    out.sharedSecret = QByteArray(reinterpret_cast<const char *>(kr), 32);
    OPENSSL_cleanse(kr, sizeof kr);
    return out;
}

QByteArray MlKem768::Own::decapsulate(const QByteArray &dkBytes, const QByteArray &c) {
    expectSize(c, kCiphertextBytes, "ciphertext");
    expectSize(dkBytes, kDecapsulationKeyBytes, "decapsulation key");
    const uint8_t *dk = bytesOf(dkBytes);
    const uint8_t *ek = dk + kPolyBytes * kK;
    const uint8_t *storedHash = ek + kEncapsulationKeyBytes;
    const uint8_t *z = storedHash + 32;

    uint8_t hek[32];
    h(ek, kEncapsulationKeyBytes, hek);
    uint8_t diff = 0;
    for (int i = 0; i < 32; ++i)
        diff |= uint8_t(hek[i] ^ storedHash[i]);
    if (diff != 0)
        hashCheckFailed();

    uint8_t m[32], kr[64], rejected[32];
    decrypt(dk, bytesOf(c), m);
    g(m, 32, storedHash, 32, kr);
    Keccak j = Keccak::shake256();
    j.absorb(z, 32);
    j.absorb(bytesOf(c), kCiphertextBytes);
    j.squeeze(rejected, 32);

    uint8_t again[kCiphertextBytes];
    encrypt(ek, m, kr + 32, again);
    uint8_t difference = 0;
    for (int i = 0; i < kCiphertextBytes; ++i)
        difference |= uint8_t(again[i] ^ uint8_t(c[i]));
    // mask is all ones exactly when the ciphertexts agree
    const uint8_t mask = uint8_t((uint32_t(difference) - 1) >> 8);
    QByteArray secret(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        secret[i] = char((kr[i] & mask) | (rejected[i] & uint8_t(~mask)));
    OPENSSL_cleanse(m, sizeof m);
    OPENSSL_cleanse(kr, sizeof kr);
    OPENSSL_cleanse(rejected, sizeof rejected);
    return secret;
}

// ---- the public operations: the core first when it is bound

MlKemGenerated MlKem768::generate() {
    MlKemGenerated out;
    out.seed = NetCrypto::randomBytes(kSeedBytes);
    out.keyPair = keyPairFromSeed(out.seed);
    return out;
}

MlKemKeyPair MlKem768::keyPairFromSeed(const QByteArray &seed) {
    expectSize(seed, kSeedBytes, "seed");
    if (MlKemNative::available()) {
        MlKemKeyPair out{QByteArray(kEncapsulationKeyBytes, '\0'), QByteArray(kDecapsulationKeyBytes, '\0')};
        if (MlKemNative::keyPair(seed, out.encapsulationKey, out.decapsulationKey) == 0)
            return out;
    }
    return Own::keyPair(seed);
}

MlKemEncapsulation MlKem768::encapsulateWith(const QByteArray &ek, const QByteArray &m) {
    expectSize(ek, kEncapsulationKeyBytes, "encapsulation key");
    expectSize(m, kMessageBytes, "message");
    if (MlKemNative::available()) {
        MlKemEncapsulation out{QByteArray(kCiphertextBytes, '\0'), QByteArray(kSecretBytes, '\0')};
        const int code = MlKemNative::encapsulate(ek, m, out.ciphertext, out.sharedSecret);
        if (code == 0)
            return out;
        if (code == -1)
            throw CryptoArgumentError(QStringLiteral("not an ML-KEM-768 encapsulation key: a coefficient is not below q"));
    }
    return Own::encapsulate(ek, m);
}

MlKemEncapsulation MlKem768::encapsulate(const QByteArray &ek) {
    expectSize(ek, kEncapsulationKeyBytes, "encapsulation key");
    if (MlKemNative::available()) {
        const QByteArray m = NetCrypto::randomBytes(kMessageBytes);
        MlKemEncapsulation out{QByteArray(kCiphertextBytes, '\0'), QByteArray(kSecretBytes, '\0')};
        const int code = MlKemNative::encapsulate(ek, m, out.ciphertext, out.sharedSecret);
        if (code == 0)
            return out;
        if (code == -1)
            throw CryptoArgumentError(QStringLiteral("not an ML-KEM-768 encapsulation key: a coefficient is not below q"));
    }
    checkModulus(ek);
    return Own::encapsulate(ek, NetCrypto::randomBytes(kMessageBytes));
}

QByteArray MlKem768::decapsulate(const QByteArray &dk, const QByteArray &c) {
    expectSize(c, kCiphertextBytes, "ciphertext");
    expectSize(dk, kDecapsulationKeyBytes, "decapsulation key");
    if (MlKemNative::available()) {
        QByteArray secret(kSecretBytes, '\0');
        const int code = MlKemNative::decapsulate(dk, c, secret);
        if (code == 0)
            return secret;
        if (code == -1)
            hashCheckFailed();
    }
    return Own::decapsulate(dk, c);
}

} // namespace stelvane::crypto
