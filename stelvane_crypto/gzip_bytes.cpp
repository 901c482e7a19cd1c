#include "stelvane_crypto/gzip_bytes.h"

#include <openssl/crypto.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace stelvane::crypto {

namespace {

constexpr int kGzipWindow = 16 + 15; // zlib: a gzip wrapper around a 32 KiB window

// zlib's window and tables hold the text it read or wrote: they are wiped
// before they go back to the heap. Each block keeps its size in front.
constexpr size_t kBlockHead = alignof(std::max_align_t);

voidpf wipedAlloc(voidpf, uInt items, uInt size) {
    const size_t n = size_t(items) * size_t(size);
    auto *block = static_cast<unsigned char *>(std::malloc(n + kBlockHead));
    if (!block)
        return Z_NULL;
    std::memcpy(block, &n, sizeof n);
    return block + kBlockHead;
}

void wipedFree(voidpf, voidpf address) {
    if (!address)
        return;
    auto *block = static_cast<unsigned char *>(address) - kBlockHead;
    size_t n = 0;
    std::memcpy(&n, block, sizeof n);
    OPENSSL_cleanse(address, n);
    std::free(block);
}

void useWipedBlocks(z_stream &zs) {
    zs.zalloc = wipedAlloc;
    zs.zfree = wipedFree;
    zs.opaque = Z_NULL;
}

// Grows the output to size bytes in a new buffer, wiping the old one.
void growWiped(QByteArray &out, qsizetype used, qsizetype size) {
    QByteArray bigger(size, Qt::Uninitialized);
    std::memcpy(bigger.data(), out.constData(), size_t(used));
    OPENSSL_cleanse(out.data(), size_t(out.size()));
    out = std::move(bigger);
}

} // namespace

QByteArray gzipBytes(const QByteArray &data, int level) {
    if (quint64(data.size()) > UINT32_MAX)
        return {}; // zlib counts in 32 bits
    z_stream zs{};
    useWipedBlocks(zs);
    if (deflateInit2(&zs, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        rc = deflate(&zs, Z_FINISH);
        if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0)) {
            const qsizetype used = out.size();
            growWiped(out, used, used * 2);
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
            zs.avail_out = uInt(out.size() - used);
            rc = Z_OK;
        }
    }
    const qsizetype written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(written);
    return out;
}

std::optional<QByteArray> gunzipBytes(const QByteArray &data, qsizetype maxOutput) {
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    // One member, deflate, no reserved flag bits; zlib checks the rest of the
    // header (its CRC too when one is flagged), the trailer CRC and length.
    if (data.size() < 18 || quint64(data.size()) > UINT32_MAX || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 ||
        (p[3] & 0xe0) != 0)
        return std::nullopt;
    z_stream zs{};
    useWipedBlocks(zs);
    if (inflateInit2(&zs, kGzipWindow) != Z_OK)
        return std::nullopt;
    QByteArray out(qBound<qsizetype>(256, data.size() * 4, maxOutput), Qt::Uninitialized);
    zs.next_in = const_cast<Bytef *>(p);
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = Z_OK;
    for (;;) {
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            break;
        if (zs.avail_out == 0) {
            const qsizetype used = out.size();
            if (used >= maxOutput) {
                rc = Z_BUF_ERROR;
                break;
            }
            growWiped(out, used, qMin(used * 2, maxOutput));
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
            zs.avail_out = uInt(out.size() - used);
        } else if (zs.avail_in == 0 || rc == Z_BUF_ERROR) {
            break; // the stream stops short
        }
    }
    const qsizetype produced = qsizetype(zs.total_out);
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0; // nothing after the member
    inflateEnd(&zs);
    if (!whole) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

} // namespace stelvane::crypto
