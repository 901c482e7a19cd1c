/*
 * Takes SHA-256 digests through OpenSSL, either of a whole message at once or in parts with a
 * Sha256 object. Such an object owns its context, takes any number of add calls and gives its
 * digest once through close. Failures are thrown, so a caller never gets a partly filled digest.
 */
#include "quorvel_relay/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace quorvel::relay::sha256 {

namespace {

// Fetched once; OpenSSL keeps it for the process.
const EVP_MD *digestKind()
{
    static EVP_MD *kind = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // If the fetch fails, the built-in SHA-256 is used instead.
    return kind ? kind : EVP_sha256();
}

EVP_MD_CTX *freshContext()
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, digestKind(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        throw std::bad_alloc();
    }
    return ctx;
}

} // namespace

Sha256::Sha256() : _ctx(freshContext()) {}

Sha256::~Sha256() { EVP_MD_CTX_free(_ctx); }

Sha256::Sha256(const Sha256 &other) : _length(other._length), _closed(other._closed)
{
    _ctx = EVP_MD_CTX_new();
    // Freed by hand on failure, because a constructor that throws never gets its destructor run.
    if (!_ctx || EVP_MD_CTX_copy_ex(_ctx, other._ctx) != 1) {
        EVP_MD_CTX_free(_ctx);
        throw std::bad_alloc();
    }
}

Sha256 &Sha256::operator=(const Sha256 &other)
{
    if (this != &other) {
        // Copies first and swaps after, so a failed copy leaves this object unchanged; the old
        // context is freed with the temporary.
        Sha256 copy(other);
        std::swap(_ctx, copy._ctx);
        _length = copy._length;
        _closed = copy._closed;
    }
    return *this;
}

void Sha256::add(const char *bytes, std::size_t n)
{
    if (_closed)
        throw StateError();
    // An empty part skips OpenSSL, so a null pointer with n of 0 is fine.
    if (n && EVP_DigestUpdate(_ctx, bytes, n) != 1)
        throw std::runtime_error("the digest could not be taken");
    _length += n;
}

QByteArray Sha256::close()
{
    if (_closed)
        throw StateError();
    // Set before the digest is taken, so even after a failure the object refuses further use.
    _closed = true;
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(_ctx, reinterpret_cast<unsigned char *>(out.data()), &len) != 1 || len != 32)
        throw std::runtime_error("the digest could not be taken");
    return out;
}

QByteArray sha256(const QByteArray &message)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(message.constData(), std::size_t(message.size()), reinterpret_cast<unsigned char *>(out.data()),
                   &len, digestKind(), nullptr)
            != 1
        || len != 32)
        throw std::runtime_error("the digest could not be taken");
    return out;
}

QByteArray sha256(const std::vector<int> &values)
{
    QByteArray bytes(qsizetype(values.size()), Qt::Uninitialized);
    for (size_t i = 0; i < values.size(); ++i)
        bytes[qsizetype(i)] = char(values[i] & 0xff);
    return sha256(bytes);
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace quorvel::relay::sha256
