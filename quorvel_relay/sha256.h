#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

struct evp_md_ctx_st;

namespace quorvel::relay::sha256 {

// SHA-256 of a message held whole in memory.
QByteArray sha256(const QByteArray &message);
// The same over a sequence of values, each taken modulo 256.
QByteArray sha256(const std::vector<int> &values);

// Lower-case hex, two digits per byte.
QString hexOf(const QByteArray &bytes);

// Thrown by a hasher used after close().
class StateError : public std::logic_error {
public:
    StateError() : std::logic_error("closed") {}
};

// SHA-256 fed in pieces as they arrive; the digest equals sha256() of the
// pieces joined. Hashed through OpenSSL's EVP.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &other);
    Sha256 &operator=(const Sha256 &other);

    // Throws StateError once closed.
    void add(const char *bytes, std::size_t n);
    void add(const QByteArray &bytes) { add(bytes.constData(), std::size_t(bytes.size())); }
    // The 32-byte digest; the hasher is closed after it. Throws StateError
    // when called again.
    QByteArray close();

    std::uint64_t length() const { return _length; }

private:
    evp_md_ctx_st *_ctx = nullptr;
    std::uint64_t _length = 0;
    bool _closed = false;
};

} // namespace quorvel::relay::sha256
