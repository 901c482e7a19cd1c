#pragma once

#include "stelvane_base/work_ahead.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace stelvane::crypto {

// AES-GCM with 96-bit nonces and 128-bit tags. Every seal of the system goes
// through it. An instance keeps its key schedule and GHASH key; it may seal
// and open any number of messages, one caller at a time.
class FastGcm {
public:
    // How GHASH multiplies: carry-less multiplication where the processor
    // has it, else the whole of GCM is left to the crypto library (no
    // key-dependent tables here). Both give the same bytes.
    enum class Ghash { Auto, Library, Carryless };

    // Key of 16, 24 or 32 bytes; anything else throws CryptoArgumentError.
    explicit FastGcm(const QByteArray &key, Ghash ghash = Ghash::Auto);
    ~FastGcm();
    FastGcm(const FastGcm &) = delete;
    FastGcm &operator=(const FastGcm &) = delete;

    // Ciphertext followed by the 16-byte tag. A nonce other than 12 bytes
    // throws CryptoArgumentError "a 96-bit nonce".
    QByteArray seal(const QByteArray &nonce, const QByteArray &aad, const QByteArray &plaintext);
    // The plaintext, or none when the tag does not match or the input is
    // shorter than a tag.
    std::optional<QByteArray> open(const QByteArray &nonce, const QByteArray &aad, const QByteArray &sealed);

    // Whether this processor can take the carry-less path.
    static bool hasCarryless();
    // Whether instances made from now on may use 256-bit AES and carry-less
    // instructions where the processor has them (the default); off, they
    // keep to 128-bit ones. For tests and benchmarks of both forms.
    static void allowWideVectors(bool allow);
    // The path this instance uses.
    Ghash ghash() const { return _ghash; }

private:
    struct Aes;
    struct Library;
    void hashKey();
    void hash(const uint8_t *data, size_t length);
    void tag(const uint8_t j0[16], const uint8_t *aad, size_t aadLength, const uint8_t *ct, size_t ctLength,
             uint8_t out[16]);
    void finishTag(const uint8_t j0[16], size_t aadLength, size_t ctLength, uint8_t out[16]);
    bool stitched(const uint8_t j0[16], const uint8_t *aad, size_t aadLength, const uint8_t *in, size_t length,
                  uint8_t *out, bool sealing, uint8_t tagOut[16]);
    void ctr(const uint8_t j0[16], const uint8_t *in, size_t length, uint8_t *out);

    std::unique_ptr<Aes> _aes;
    std::unique_ptr<Library> _library; // the Library path
    Ghash _ghash;
    bool _wide = false; // 256-bit strides
    uint64_t _stateHi = 0;
    uint64_t _stateLo = 0;
    alignas(16) uint8_t _powers[8][16] = {}; // H^1..H^8, byte-reflected, for the carry-less path
};

// The crypto library's set-up (its configuration, error texts and the
// AES-GCM ciphers' methods), done on a thread of its own from construction,
// so the first seal need not wait for all of it. The destructor waits.
class CipherAhead {
public:
    CipherAhead();

private:
    WorkAhead _work;
};

} // namespace stelvane::crypto
