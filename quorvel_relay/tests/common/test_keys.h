#pragma once

#include <QByteArray>

#include <memory>

// P-256 keys made and used through OpenSSL, as an independent signer and
// verifier for the relay's own code.
namespace quorvel::relay::testing {

class TestKey {
public:
    TestKey();
    ~TestKey();
    TestKey(TestKey &&) noexcept;
    TestKey &operator=(TestKey &&) noexcept;

    QByteArray publicKey() const;     // 33-byte compressed
    QByteArray publicKeyLong() const; // 65-byte uncompressed
    QByteArray secret() const;        // 32 bytes
    QString account() const;          // the relay's account id of the key
    // ECDSA over SHA-256 of message, as 64 bytes r then s.
    QByteArray sign(const QByteArray &message) const;
    // OpenSSL's verdict on a 64-byte r-then-s signature.
    bool verify(const QByteArray &message, const QByteArray &signature) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace quorvel::relay::testing
