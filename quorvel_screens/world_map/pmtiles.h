#pragma once

// A reader of PMTiles (version 3) archives: the header, the directories and
// the tiles, read by byte ranges through a fetch the caller gives. Every
// offset and length from the archive is checked against its section, and
// gzip data is inflated only up to a fixed size.

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorvel::world_map {

struct PmTilesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace pmtiles {

enum class Compression : quint8 { unknown = 0, none = 1, gzip = 2, brotli = 3, zstd = 4 };

constexpr int headerBytes = 127;
// The first read: the header and the root directory lie in it.
constexpr quint64 firstRead = 16384;
constexpr quint64 mostDirectoryBytes = 1 << 20;      // as stored
constexpr qint64 mostInflatedDirectory = 8 << 20;    // inflated
constexpr quint64 mostTileBytes = 2 << 20;           // as stored
constexpr qint64 mostInflatedTile = 8 << 20;         // inflated
constexpr int mostDirectoryDepth = 4;                // root and three leaf levels
constexpr quint64 mostEntries = 1 << 20;

struct Header {
    quint64 rootOffset = 0, rootLength = 0;
    quint64 metadataOffset = 0, metadataLength = 0;
    quint64 leafOffset = 0, leafLength = 0;
    quint64 tileDataOffset = 0, tileDataLength = 0;
    quint64 addressedTiles = 0, tileEntries = 0, tileContents = 0;
    bool clustered = false;
    Compression internalCompression = Compression::unknown;
    Compression tileCompression = Compression::unknown;
    quint8 tileType = 0; // 1: vector tiles
    int minZoom = 0, maxZoom = 0;
};

struct Entry {
    quint64 tileId = 0;
    quint64 offset = 0;
    quint32 length = 0;
    quint32 runLength = 0; // 0: a leaf directory
};

// The header of an archive's first bytes; throws PmTilesError.
Header parseHeader(const QByteArray &bytes);
// A directory as inflated; throws PmTilesError.
std::vector<Entry> parseDirectory(const QByteArray &bytes);
// The entry that holds a tile id, if any (entries sorted by id).
std::optional<Entry> findEntry(const std::vector<Entry> &entries, quint64 tileId);
// The id of tile (z, x, y) along the Hilbert curve.
quint64 tileIdOf(int z, quint32 x, quint32 y);
// Inflates gzip (or takes none) up to limit bytes; throws PmTilesError.
QByteArray decompress(const QByteArray &bytes, Compression compression, qint64 limit);

// Writing, for making small archives (tests, tools).
QByteArray gzip(const QByteArray &bytes);
QByteArray encodeDirectory(const std::vector<Entry> &entries);
QByteArray encodeHeader(const Header &header);

} // namespace pmtiles

// Gives `length` bytes at `offset` of the archive, or throws.
using RangeFetch = std::function<QCoro::Task<QByteArray>(quint64 offset, quint64 length)>;

// A range fetch over HTTP (Range requests) from url; answers other than 206
// with exactly the bytes asked are refused.
RangeFetch httpRangeFetch(QString url);

class PmTiles {
public:
    // Reads the header and the root directory; throws PmTilesError or the
    // fetch's error.
    static QCoro::Task<std::shared_ptr<PmTiles>> open(RangeFetch fetch);

    const pmtiles::Header &header() const { return _header; }
    // The tile's bytes, inflated; none when the archive has no such tile.
    QCoro::Task<std::optional<QByteArray>> tile(int z, quint32 x, quint32 y);

private:
    RangeFetch _fetch;
    pmtiles::Header _header;
    std::vector<pmtiles::Entry> _root;
};

} // namespace quorvel::world_map
