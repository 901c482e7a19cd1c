#pragma once

// SHA-256 over bytes fed in pieces (a file read block by block); the digest
// equals NetCrypto::sha256 of the pieces joined.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

struct evp_md_ctx_st;

namespace stelvane::crypto {

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void add(QByteArrayView bytes);
    // The 32-byte digest; the stream starts over after it.
    QByteArray finish();
    std::uint64_t length() const { return _length; }

private:
    evp_md_ctx_st *_ctx = nullptr;
    std::uint64_t _length = 0;
};

} // namespace stelvane::crypto
