/*
 * Keeps one OpenSSL digest context alive across calls: add feeds it, and finish takes the digest
 * and starts it again, so one object can hash several messages in turn.
 */
#include "stelvane_crypto/sha256_stream.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace stelvane::crypto {

namespace {

void begin(EVP_MD_CTX *ctx)
{
    if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("the digest could not be started");
}

} // namespace

Sha256Stream::Sha256Stream() : _ctx(EVP_MD_CTX_new())
{
    if (!_ctx)
        throw std::bad_alloc();
    try {
        begin(_ctx);
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the context is
        // freed here.
        EVP_MD_CTX_free(_ctx);
        throw;
    }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(_ctx); }

void Sha256Stream::add(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (EVP_DigestUpdate(_ctx, bytes.data(), std::size_t(bytes.size())) != 1)
        throw std::runtime_error("the digest could not be taken");
    _length += std::uint64_t(bytes.size());
}

QByteArray Sha256Stream::finish()
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(_ctx, reinterpret_cast<unsigned char *>(out.data()), &len) != 1 || len != 32)
        throw std::runtime_error("the digest could not be taken");
    // A finalized context takes no more data until it is initialized again.
    begin(_ctx);
    _length = 0;
    return out;
}

} // namespace stelvane::crypto
