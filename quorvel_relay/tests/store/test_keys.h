#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace quorvel::relay::testing {

// A P-256 key for signing test statements (OpenSSL).
class TestKey {
public:
    TestKey();
    ~TestKey();
    TestKey(TestKey &&) noexcept;
    TestKey &operator=(TestKey &&) noexcept;

    QByteArray publicKey() const; // 33-byte compressed point
    QString id() const;           // hex of the first 16 bytes of its SHA-256
    QByteArray sign(const QByteArray &message) const; // 64 bytes r then s

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

} // namespace quorvel::relay::testing
