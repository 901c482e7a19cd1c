#include "stelvane_crypto/gzip_bytes.h"

#include <boost/beast/zlib/deflate_stream.hpp>
#include <boost/beast/zlib/inflate_stream.hpp>

#include <array>
#include <cstdint>

namespace stelvane::crypto {

namespace {

namespace zlib = boost::beast::zlib;

uint32_t crc32Of(const QByteArray &data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ uint8_t(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putLe32(QByteArray &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

uint32_t getLe32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

QByteArray gzipBytes(const QByteArray &data, int level) {
    zlib::deflate_stream ds;
    ds.reset(level, 15, 8, zlib::Strategy::normal);
    QByteArray body(qsizetype(ds.upper_bound(size_t(data.size()))) + 64, Qt::Uninitialized);
    zlib::z_params zs;
    zs.next_in = data.constData();
    zs.avail_in = size_t(data.size());
    zs.next_out = body.data();
    zs.avail_out = size_t(body.size());
    for (;;) {
        boost::beast::error_code ec;
        ds.write(zs, zlib::Flush::finish, ec);
        if (ec == zlib::error::end_of_stream)
            break;
        if (ec && ec != zlib::error::need_buffers)
            return {};
        if (zs.avail_out == 0) {
            const qsizetype used = body.size();
            body.resize(used * 2);
            zs.next_out = body.data() + used;
            zs.avail_out = size_t(body.size() - used);
        }
    }
    body.resize(qsizetype(zs.total_out));

    QByteArray out;
    out.reserve(body.size() + 18);
    const char head[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
    out.append(head, 10);
    out.append(body);
    putLe32(out, crc32Of(data));
    putLe32(out, uint32_t(data.size()));
    return out;
}

std::optional<QByteArray> gunzipBytes(const QByteArray &data, qsizetype maxOutput) {
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const qsizetype n = data.size();
    if (n < 18 || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8)
        return std::nullopt;
    const uint8_t flags = p[3];
    qsizetype at = 10;
    if (flags & 0x04) { // extra field
        if (at + 2 > n)
            return std::nullopt;
        at += 2 + (qsizetype(p[at]) | qsizetype(p[at + 1]) << 8);
    }
    for (uint8_t bit : {uint8_t(0x08), uint8_t(0x10)}) { // name, comment
        if (!(flags & bit))
            continue;
        while (at < n && p[at] != 0)
            ++at;
        ++at;
    }
    if (flags & 0x02)
        at += 2;
    if (at + 8 > n)
        return std::nullopt;

    zlib::inflate_stream is;
    is.reset(15);
    QByteArray out(qMax<qsizetype>(256, (n - at) * 4), Qt::Uninitialized);
    zlib::z_params zs;
    zs.next_in = p + at;
    zs.avail_in = size_t(n - at - 8);
    zs.next_out = out.data();
    zs.avail_out = size_t(out.size());
    for (;;) {
        boost::beast::error_code ec;
        is.write(zs, zlib::Flush::sync, ec);
        if (ec == zlib::error::end_of_stream)
            break;
        if (ec && ec != zlib::error::need_buffers)
            return std::nullopt;
        if (zs.avail_out == 0) {
            const qsizetype used = out.size();
            if (used >= maxOutput)
                return std::nullopt;
            out.resize(qMin(used * 2, maxOutput));
            zs.next_out = out.data() + used;
            zs.avail_out = size_t(out.size() - used);
        } else if (ec == zlib::error::need_buffers || zs.avail_in == 0) {
            return std::nullopt; // the stream stops short
        }
    }
    out.resize(qsizetype(zs.total_out));
    const qsizetype tail = at + qsizetype(zs.total_in);
    if (tail + 8 > n)
        return std::nullopt;
    if (getLe32(p + tail) != crc32Of(out) || getLe32(p + tail + 4) != uint32_t(out.size()))
        return std::nullopt;
    return out;
}

} // namespace stelvane::crypto
