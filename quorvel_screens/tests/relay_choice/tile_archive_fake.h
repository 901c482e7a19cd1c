/*
 * Builds a two-tile PMTiles archive in memory and serves its bytes over loopback HTTP, so a reader
 * can be tested without a file or an outside server. MadeArchive lays out header, root directory,
 * leaf directory and tile data, and keeps the first tile uncompressed for comparison. Its bytes
 * are handed to RangeServer, which cuts out what each request asks for and logs the Range headers
 * in order of arrival.
 */
#pragma once

// A small vector-tile archive made in memory, and a loopback server that
// hands it out by Range requests, for the world map's tests.

#include "quorvel_screens/world_map/pmtiles.h"
#include "quorvel_screens/world_map/vector_tile.h"
#include "stelvane_base/web/http_server.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorvel::world_map::tile_fakes {

using vector_tile::Writer;

// A small archive: two vector tiles at zoom 0..1, the second behind a leaf.
struct MadeArchive {
    QByteArray bytes;
    QByteArray tileZero;
    // Corners are written as zigzag steps from the point before: from 0,0 right by size, down by
    // size, back left by size, then closed without repeating the start.
    static QByteArray landTile(int size) {
        const std::vector<quint32> square{9, 0, 0, 26, Writer::zigzag(size), 0, 0, Writer::zigzag(size),
                                          Writer::zigzag(-size), 0, 15};
        return Writer::layer("earth", {{TileFeature::polygon, {}, square}});
    }
    // The lie lengthens the first tile in the root directory alone; the header keeps the true
    // total. With 10, the entry claims 10 bytes more than the tile has.
    explicit MadeArchive(quint64 tileLengthLie = 0) {
        tileZero = landTile(4096);
        const QByteArray a = pmtiles::gzip(tileZero), b = pmtiles::gzip(landTile(2048));
        // The second tile's data begins where the first ends, hence the offset a.size(). In the
        // root, a run length of 0 marks the entry for id 3 as a pointer to this leaf.
        const QByteArray leaf = pmtiles::gzip(pmtiles::encodeDirectory({{3, quint64(a.size()), quint32(b.size()), 1}}));
        const QByteArray root = pmtiles::gzip(pmtiles::encodeDirectory(
            {{0, 0, quint32(a.size() + tileLengthLie), 1}, {3, 0, quint32(leaf.size()), 0}}));
        pmtiles::Header h;
        h.rootOffset = pmtiles::headerBytes;
        h.rootLength = quint64(root.size());
        // Each section starts where the one before ends, so these sums must follow the order in
        // which the bytes are joined below.
        h.leafOffset = h.rootOffset + h.rootLength;
        h.leafLength = quint64(leaf.size());
        h.tileDataOffset = h.leafOffset + h.leafLength;
        h.tileDataLength = quint64(a.size() + b.size());
        h.internalCompression = pmtiles::Compression::gzip;
        h.tileCompression = pmtiles::Compression::gzip;
        h.tileType = 1;
        h.maxZoom = 1;
        h.addressedTiles = h.tileEntries = h.tileContents = 2;
        bytes = pmtiles::encodeHeader(h) + root + leaf + a + b;
    }
};

// Serves bytes with Range requests on loopback through the project's server.
struct RangeServer {
    stelvane::web::HttpServer server;
    QByteArray bytes;
    QStringList ranges;
    explicit RangeServer(QByteArray b) : bytes(std::move(b)) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            const QString range = QString::fromLatin1(x->request().header("Range"));
            ranges << range;
            static const QRegularExpression re(QStringLiteral("^bytes=(\\d+)-(\\d+)$"));
            const auto m = re.match(range);
            if (!m.hasMatch()) {
                x->respond(stelvane::web::HttpResponse::text(200, QString::fromLatin1(bytes)));
                return;
            }
            const qint64 from = m.captured(1).toLongLong(), to = m.captured(2).toLongLong();
            if (from >= bytes.size()) {
                x->respond(stelvane::web::HttpResponse::text(416, "out of range"));
                return;
            }
            stelvane::web::HttpResponse r;
            r.status = 206;
            // The end of a range is inclusive, hence the + 1, and is cut to the last byte. Of 10
            // bytes, 8-20 gives the 2 bytes at 8 and 9.
            r.body = bytes.mid(from, std::min<qint64>(to, bytes.size() - 1) - from + 1);
            x->respond(r);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/world.pmtiles").arg(server.port()); }
};

} // namespace quorvel::world_map::tile_fakes
