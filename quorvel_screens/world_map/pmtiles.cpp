/*
 * Reads single map tiles out of a PMTiles archive by byte ranges, without loading the whole
 * archive. PmTiles::open fetches the start, checks the header and keeps the decoded root
 * directory; PmTiles::tile then turns a tile's coordinates into an id, follows directory entries
 * down to the data and inflates it. Offsets and lengths from the archive are checked against their
 * section before a tile or leaf is requested, and bad input ends in PmTilesError. The encoding
 * functions write the same layout that the parsers read.
 */
#include "quorvel_screens/world_map/pmtiles.h"

#include "stelvane_base/web/http_client.h"

#include <QUrl>

#include <zlib.h>

#include <algorithm>

namespace quorvel::world_map {
namespace pmtiles {

namespace {

// Little-endian, so the loop starts at the highest byte. The cast to quint8 stops a negative char
// from spreading its sign over the upper bits. The caller makes sure that eight bytes are there.
quint64 u64At(const QByteArray &b, int at) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

void putU64(QByteArray &b, quint64 v) {
    for (int i = 0; i < 8; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// Reads numbers stored seven bits to a byte, lowest bits first, with the top bit set while more
// follow: 0xAC 0x02 is 44 + (2 << 7) = 300. It keeps a reference, so the bytes must outlive the
// reader.
struct VarintReader {
    const QByteArray &bytes;
    qsizetype at = 0;
    quint64 next() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= bytes.size())
                throw PmTilesError("directory ends in the middle of a number");
            const quint8 c = quint8(bytes[at++]);
            v |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                return v;
        }
        throw PmTilesError("directory number too long");
    }
};

void putVarint(QByteArray &b, quint64 v) {
    while (v >= 0x80) {
        b.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    b.append(char(v));
}

// Checks the range before the cast, so a Compression never holds a number outside 0 to 4. Whether
// the method can be decoded is decided later, in decompress.
Compression compressionOf(quint8 c) {
    if (c > 4)
        throw PmTilesError("unknown compression");
    return Compression(c);
}

// a + b <= limit, without wrapping.
bool fits(quint64 a, quint64 b, quint64 limit) { return a <= limit && b <= limit - a; }

} // namespace

Header parseHeader(const QByteArray &b) {
    if (b.size() < headerBytes || !b.startsWith("PMTiles"))
        throw PmTilesError("not a PMTiles archive");
    if (quint8(b[7]) != 3)
        throw PmTilesError("unsupported PMTiles version");
    Header h;
    h.rootOffset = u64At(b, 8);
    h.rootLength = u64At(b, 16);
    h.metadataOffset = u64At(b, 24);
    h.metadataLength = u64At(b, 32);
    h.leafOffset = u64At(b, 40);
    h.leafLength = u64At(b, 48);
    h.tileDataOffset = u64At(b, 56);
    h.tileDataLength = u64At(b, 64);
    h.addressedTiles = u64At(b, 72);
    h.tileEntries = u64At(b, 80);
    h.tileContents = u64At(b, 88);
    h.clustered = quint8(b[96]) == 1;
    h.internalCompression = compressionOf(quint8(b[97]));
    h.tileCompression = compressionOf(quint8(b[98]));
    h.tileType = quint8(b[99]);
    h.minZoom = quint8(b[100]);
    h.maxZoom = quint8(b[101]);
    if (h.minZoom > h.maxZoom || h.maxZoom > 31)
        throw PmTilesError("bad zoom range");
    // open cuts the root directory out of its first read, so the root has to end within those
    // bytes and may not overlap the header.
    if (!fits(h.rootOffset, h.rootLength, firstRead) || h.rootOffset < quint64(headerBytes))
        throw PmTilesError("root directory outside the first 16 KiB");
    // With the largest 64-bit number as limit, this only rules out sums that wrap. tile relies on
    // it when it adds an entry's offset to the start of a section.
    if (!fits(h.leafOffset, h.leafLength, ~quint64(0)) || !fits(h.tileDataOffset, h.tileDataLength, ~quint64(0)))
        throw PmTilesError("sections run past the end");
    return h;
}

// A directory is stored by column: first all ids, then all run lengths, all lengths and all
// offsets. That is why there are four passes over the entries, and their order can't change.
std::vector<Entry> parseDirectory(const QByteArray &bytes) {
    VarintReader r{bytes};
    const quint64 n = r.next();
    // Every entry takes at least four bytes.
    if (n > mostEntries || n > quint64(bytes.size()) / 4 + 1)
        throw PmTilesError("too many directory entries");
    std::vector<Entry> entries(n);
    quint64 last = 0;
    // Ids are stored as steps from the one before: 5, 1, 3 become 5, 6, 9. A zero step after the
    // first would repeat an id, and findEntry's binary search needs them strictly ascending.
    for (quint64 i = 0; i < n; ++i) {
        const quint64 delta = r.next();
        if (i > 0 && delta == 0)
            throw PmTilesError("directory ids out of order");
        if (delta > ~quint64(0) - last)
            throw PmTilesError("directory id too large");
        last += delta;
        entries[i].tileId = last;
    }
    for (auto &e : entries) {
        const quint64 v = r.next();
        if (v > 0xffffffffu)
            throw PmTilesError("run length too large");
        e.runLength = quint32(v);
    }
    for (auto &e : entries) {
        const quint64 v = r.next();
        if (v == 0 || v > 0xffffffffu)
            throw PmTilesError("bad entry length");
        e.length = quint32(v);
    }
    // Offsets are stored plus one, which frees zero to mean "right after the previous entry".
    // After an entry at 0 with length 100, a stored 0 gives 100 and a stored 1 gives 0 again.
    for (quint64 i = 0; i < n; ++i) {
        const quint64 v = r.next();
        if (v == 0) {
            if (i == 0)
                throw PmTilesError("first entry has no offset");
            entries[i].offset = entries[i - 1].offset + entries[i - 1].length;
        } else {
            entries[i].offset = v - 1;
        }
    }
    if (r.at != bytes.size())
        throw PmTilesError("bytes after the directory");
    return entries;
}

// Takes the last entry whose id is not above tileId. An entry with id 10 and run length 3 answers
// for 10, 11 and 12, while 13 falls in a gap and gives none. A run length of zero marks a leaf
// directory, so the caller has to look at runLength before using the offset.
std::optional<Entry> findEntry(const std::vector<Entry> &entries, quint64 tileId) {
    auto it = std::upper_bound(entries.begin(), entries.end(), tileId,
                               [](quint64 id, const Entry &e) { return id < e.tileId; });
    if (it == entries.begin())
        return std::nullopt;
    const Entry &e = *std::prev(it);
    if (e.runLength == 0)
        return e; // a leaf directory covers what follows
    // Subtracting can't wrap, as the entry's id is at most tileId; adding the run length to the id
    // could.
    if (tileId - e.tileId < e.runLength)
        return e;
    return std::nullopt;
}

// The id is the number of tiles in all lower zooms plus the tile's place on the Hilbert curve of
// its own zoom. At zoom 1 the base is 1, and (0,0), (0,1), (1,1), (1,0) get 1, 2, 3, 4. Up to zoom
// 31 the sum fits in 64 bits.
quint64 tileIdOf(int z, quint32 x, quint32 y) {
    if (z < 0 || z > 31)
        throw PmTilesError("zoom out of range");
    quint64 base = 0;
    for (int i = 0; i < z; ++i)
        base += quint64(1) << (2 * i);
    const quint64 n = quint64(1) << z;
    if (x >= n || y >= n)
        throw PmTilesError("tile outside its zoom");
    quint64 d = 0;
    quint64 tx = x, ty = y;
    // Each round settles one bit of x and y, from the highest down: it picks a quadrant and skips
    // the s * s tiles of each quadrant the curve visits before it.
    for (quint64 s = n / 2; s > 0; s /= 2) {
        const quint64 rx = (tx & s) ? 1 : 0;
        const quint64 ry = (ty & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        // In the two quadrants with ry 0 the curve runs turned, so the remaining low bits are
        // mirrored where needed and the axes swapped before the next round.
        if (ry == 0) {
            if (rx == 1) {
                tx = s - 1 - (tx & (s - 1));
                ty = s - 1 - (ty & (s - 1));
            }
            std::swap(tx, ty);
        }
    }
    return base + d;
}

// The limit applies to the output, so a small input can't grow without bound in memory.
// Uncompressed data is held to the same limit.
QByteArray decompress(const QByteArray &bytes, Compression compression, qint64 limit) {
    if (compression == Compression::none)
        return bytes.size() <= limit ? bytes : throw PmTilesError("data too large");
    if (compression != Compression::gzip)
        throw PmTilesError("unsupported compression");
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw PmTilesError("inflate failed");
    QByteArray out;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    char chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw PmTilesError("bad gzip data");
        }
        const qsizetype got = qsizetype(sizeof chunk - zs.avail_out);
        // Checked before the append, so out never passes the limit. Each throw after a successful
        // inflateInit2 is preceded by inflateEnd, which frees zlib's state.
        if (out.size() + got > limit) {
            inflateEnd(&zs);
            throw PmTilesError("inflated data too large");
        }
        out.append(chunk, got);
        // inflate can return Z_OK after eating the last input without giving output. The stream
        // then has no end to reach, so the loop has to stop here.
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw PmTilesError("gzip data cut short");
        }
    }
    inflateEnd(&zs);
    return out;
}

QByteArray gzip(const QByteArray &bytes) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so one deflate call with Z_FINISH
    // can complete the stream. It must come after deflateInit2, and the buffer is then cut to what
    // was written.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(bytes.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// The reverse of parseDirectory, column by column. Entries must come in ascending id order, or the
// unsigned step below wraps.
QByteArray encodeDirectory(const std::vector<Entry> &entries) {
    QByteArray b;
    putVarint(b, entries.size());
    quint64 last = 0;
    for (const auto &e : entries) {
        putVarint(b, e.tileId - last);
        last = e.tileId;
    }
    for (const auto &e : entries)
        putVarint(b, e.runLength);
    for (const auto &e : entries)
        putVarint(b, e.length);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length)
            putVarint(b, 0);
        else
            putVarint(b, entries[i].offset + 1);
    }
    return b;
}

// The field order mirrors the fixed positions in parseHeader: seven letters and the version byte
// fill 0 to 7, eleven 64-bit numbers reach 95, and six single bytes follow from 96. Zeros fill the
// rest up to headerBytes.
QByteArray encodeHeader(const Header &h) {
    QByteArray b("PMTiles");
    b.append(char(3));
    for (quint64 v : {h.rootOffset, h.rootLength, h.metadataOffset, h.metadataLength, h.leafOffset, h.leafLength,
                      h.tileDataOffset, h.tileDataLength, h.addressedTiles, h.tileEntries, h.tileContents})
        putU64(b, v);
    b.append(char(h.clustered ? 1 : 0));
    b.append(char(h.internalCompression));
    b.append(char(h.tileCompression));
    b.append(char(h.tileType));
    b.append(char(h.minZoom));
    b.append(char(h.maxZoom));
    b.append(QByteArray(headerBytes - b.size(), '\0'));
    return b;
}

} // namespace pmtiles

RangeFetch httpRangeFetch(QString url) {
    return [url](quint64 offset, quint64 length) -> QCoro::Task<QByteArray> {
        // A Range header names its last byte inclusively, so it can't express an empty range, and
        // length - 1 would wrap.
        if (length == 0)
            co_return QByteArray();
        stelvane::web::HttpRequest request;
        request.headers.set("Range", "bytes=" + QByteArray::number(offset) + '-' +
                                         QByteArray::number(offset + length - 1));
        stelvane::web::HttpClientOptions options;
        options.limits.bodyBytes = qint64(std::max<quint64>(length, pmtiles::firstRead)) + 1;
        options.timeoutMs = 20000;
        const stelvane::web::HttpResponse answer = co_await stelvane::web::httpFetch(QUrl(url), request, options);
        // 206 means the server honoured the range. A 200 would carry the archive from its start,
        // and those bytes would be taken for the ones at offset.
        if (answer.status != 206)
            throw PmTilesError("the tile archive answered " + std::to_string(answer.status));
        // A shorter body is let through, since the first read may reach past the end of a small
        // archive. The callers compare sizes themselves.
        if (quint64(answer.body.size()) > length)
            throw PmTilesError("the tile archive sent more than asked");
        co_return answer.body;
    };
}

QCoro::Task<std::shared_ptr<PmTiles>> PmTiles::open(RangeFetch fetch) {
    const QByteArray first = co_await fetch(0, pmtiles::firstRead);
    auto tiles = std::make_shared<PmTiles>();
    tiles->_header = pmtiles::parseHeader(first);
    const auto &h = tiles->_header;
    if (h.tileType != 1)
        throw PmTilesError("the archive does not hold vector tiles");
    // parseHeader only checked what the header claims; this compares it with the bytes that came.
    // Without it, mid would quietly return a shorter piece.
    if (quint64(first.size()) < h.rootOffset + h.rootLength)
        throw PmTilesError("root directory cut short");
    tiles->_root = pmtiles::parseDirectory(pmtiles::decompress(first.mid(qsizetype(h.rootOffset), qsizetype(h.rootLength)),
                                                               h.internalCompression,
                                                               pmtiles::mostInflatedDirectory));
    tiles->_fetch = std::move(fetch);
    co_return tiles;
}

// Gives none when the zoom or the tile isn't in the archive, and throws when the coordinates don't
// exist at that zoom or the data is bad. Members are read again after each await, so the object
// must stay alive until the task ends.
QCoro::Task<std::optional<QByteArray>> PmTiles::tile(int z, quint32 x, quint32 y) {
    if (z < _header.minZoom || z > _header.maxZoom)
        co_return std::nullopt;
    const quint64 id = pmtiles::tileIdOf(z, x, y);
    std::vector<pmtiles::Entry> directory = _root;
    // Each round either ends at a tile or replaces directory with the leaf it points to. The depth
    // limit stops an archive whose leaves point back to each other.
    for (int depth = 0; depth < pmtiles::mostDirectoryDepth; ++depth) {
        const auto entry = pmtiles::findEntry(directory, id);
        if (!entry)
            co_return std::nullopt;
        if (entry->runLength > 0) {
            // Checked before fetching, so an entry can neither ask for an oversized read nor reach
            // outside the tile section.
            if (entry->length > pmtiles::mostTileBytes ||
                !pmtiles::fits(entry->offset, entry->length, _header.tileDataLength))
                throw PmTilesError("tile outside the tile data");
            const QByteArray raw = co_await _fetch(_header.tileDataOffset + entry->offset, entry->length);
            if (quint64(raw.size()) != entry->length)
                throw PmTilesError("tile cut short");
            co_return pmtiles::decompress(raw, _header.tileCompression, pmtiles::mostInflatedTile);
        }
        if (entry->length > pmtiles::mostDirectoryBytes ||
            !pmtiles::fits(entry->offset, entry->length, _header.leafLength))
            throw PmTilesError("leaf directory outside its section");
        // Leaf offsets count from the start of the leaf section, whereas tile offsets count from
        // the start of the tile data.
        const QByteArray raw = co_await _fetch(_header.leafOffset + entry->offset, entry->length);
        if (quint64(raw.size()) != entry->length)
            throw PmTilesError("leaf directory cut short");
        directory = pmtiles::parseDirectory(
            pmtiles::decompress(raw, _header.internalCompression, pmtiles::mostInflatedDirectory));
    }
    throw PmTilesError("directories nested too deep");
}

} // namespace quorvel::world_map
