#pragma once

// A small decoder of vector tiles (protocol buffers): layers, features,
// their string properties and their geometry as paths in tile units.

#include <QByteArray>
#include <QHash>
#include <QPainterPath>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel::world_map {

struct TileFeature {
    enum Type { unknown = 0, point = 1, line = 2, polygon = 3 };
    Type type = unknown;
    QHash<QString, QString> properties; // string, number and bool values as text
    QPainterPath path;                  // in tile units (0 .. extent)
};

struct TileLayer {
    QString name;
    quint32 extent = 4096;
    std::vector<TileFeature> features;
};

namespace vector_tile {
constexpr int mostLayers = 256;
constexpr int mostFeatures = 200000;
// The tile's layers; none when the bytes are not a well-formed tile.
std::optional<std::vector<TileLayer>> decode(const QByteArray &bytes);
// Only the named layers.
std::optional<std::vector<TileLayer>> decode(const QByteArray &bytes, const QStringList &wanted);

// Writing, for making tiles in tests and tools.
struct Writer {
    static QByteArray varint(quint64 v);
    static quint32 zigzag(qint32 v) { return (quint32(v) << 1) ^ quint32(v >> 31); }
    static QByteArray field(int number, int wireType);
    static QByteArray bytesField(int number, const QByteArray &payload);
    // A layer with one feature per entry (type, "kind" property, commands).
    struct Feature {
        TileFeature::Type type;
        QString kind;
        std::vector<quint32> geometry;
    };
    static QByteArray layer(const QString &name, const std::vector<Feature> &features, quint32 extent = 4096);
};
} // namespace vector_tile

} // namespace quorvel::world_map
