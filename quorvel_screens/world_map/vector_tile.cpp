/*
 * Turns the protocol buffer bytes of a vector tile into layers of features with text properties
 * and painter paths, and builds such bytes the other way round. Decoding walks nested messages
 * with a small cursor whose error flag sticks, so the loops end at the first malformed field. Each
 * layer is read in two passes, its tables first and its features after, because features refer to
 * the layer's keys and values by index.
 */
#include "quorvel_screens/world_map/vector_tile.h"

#include <QStringList>

#include <cstring>

namespace quorvel::world_map::vector_tile {

namespace {

// A cursor over bytes it does not own: the buffer behind it must outlive it and the readers that
// sub() hands out. Once bad is set atEnd() is true, so a loop ends on broken input as it does on
// the last byte, and bad tells the two apart.
struct Reader {
    const char *p;
    const char *end;
    bool bad = false;

    bool atEnd() const { return p >= end || bad; }
    // Seven bits a byte, lowest group first, the high bit set on all but the last: 0x96 0x01 gives
    // 22 + (1 << 7) = 150. A run of more than ten bytes, or one cut off by the end, sets bad.
    quint64 varint() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) {
                bad = true;
                return 0;
            }
            const quint8 c = quint8(*p++);
            v |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                return v;
        }
        bad = true;
        return 0;
    }
    // A length-delimited payload.
    Reader sub() {
        const quint64 n = varint();
        // The length is compared with what remains before any pointer is moved, so a huge n cannot
        // carry p past the end. The reader returned on failure is already bad, so a loop over it
        // does nothing.
        if (bad || n > quint64(end - p)) {
            bad = true;
            return {end, end, true};
        }
        Reader r{p, p + n};
        p += n;
        return r;
    }
    // Steps over a field the caller does not use, by wire type alone. Types without a case here
    // count as malformed, since their length is unknown.
    void skip(int wireType) {
        switch (wireType) {
        case 0: varint(); break;
        case 1: p + 8 <= end ? void(p += 8) : void(bad = true); break;
        case 2: sub(); break;
        case 5: p + 4 <= end ? void(p += 4) : void(bad = true); break;
        default: bad = true;
        }
    }
    QByteArray bytes() {
        Reader r = sub();
        return bad ? QByteArray() : QByteArray(r.p, r.end - r.p);
    }
};

// A later field replaces an earlier one. A message with no known field gives an empty string,
// which still takes its place in the values list, so the indexes after it hold.
QString valueText(Reader r) {
    QString text;
    while (!r.atEnd()) {
        const quint64 key = r.varint();
        const int field = int(key >> 3), wire = int(key & 7);
        if (field == 1 && wire == 2) {
            text = QString::fromUtf8(r.bytes());
        } else if (field == 2 && wire == 5 && r.p + 4 <= r.end) {
            float f;
            std::memcpy(&f, r.p, 4);
            r.p += 4;
            text = QString::number(f);
        } else if (field == 3 && wire == 1 && r.p + 8 <= r.end) {
            double d;
            std::memcpy(&d, r.p, 8);
            r.p += 8;
            text = QString::number(d);
        } else if ((field == 4 || field == 5) && wire == 0) {
            text = field == 4 ? QString::number(qint64(r.varint())) : QString::number(r.varint());
        } else if (field == 6 && wire == 0) {
            const quint64 v = r.varint();
            // Zigzag, with the sign in the low bit: 3 becomes 1 ^ -1 = -2, and 4 becomes 2.
            text = QString::number(qint64(v >> 1) ^ -qint64(v & 1));
        } else if (field == 7 && wire == 0) {
            text = r.varint() ? QStringLiteral("true") : QStringLiteral("false");
        } else {
            r.skip(wire);
        }
    }
    return text;
}

std::vector<quint32> packed(Reader r) {
    std::vector<quint32> out;
    while (!r.atEnd())
        out.push_back(quint32(r.varint()));
    return out;
}

qint32 unzig(quint32 v) { return qint32(v >> 1) ^ -qint32(v & 1); }

// Geometry commands to a path; false when they are malformed.
bool geometryPath(const std::vector<quint32> &cmds, TileFeature::Type type, QPainterPath &path) {
    // Each pair is a step from the point before, across commands and parts. The sums are 64 bits
    // wide, so adding up many 32-bit steps does not overflow.
    qint64 x = 0, y = 0;
    size_t i = 0;
    bool open = false;
    while (i < cmds.size()) {
        // The low three bits are the command, the rest its count: 9 is one move, 18 two lines, 15
        // one close.
        const quint32 id = cmds[i] & 7, count = cmds[i] >> 3;
        ++i;
        if (id == 1 || id == 2) {
            // A point takes two numbers. Halving what is left, rather than doubling count, keeps a
            // huge count from wrapping round.
            if (count == 0 || count > (cmds.size() - i) / 2)
                return false;
            for (quint32 k = 0; k < count; ++k) {
                x += unzig(cmds[i++]);
                y += unzig(cmds[i++]);
                if (id == 1) {
                    path.moveTo(double(x), double(y));
                    open = true;
                } else {
                    if (!open)
                        return false;
                    path.lineTo(double(x), double(y));
                }
            }
        } else if (id == 7) {
            if (count != 1 || !open || type != TileFeature::polygon)
                return false;
            // Closing leaves x and y alone, so the next ring's move counts from the last point
            // given, not from the ring's start.
            path.closeSubpath();
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// An empty list of names lets every layer through.
std::optional<std::vector<TileLayer>> decode(const QByteArray &bytes) { return decode(bytes, {}); }

std::optional<std::vector<TileLayer>> decode(const QByteArray &bytes, const QStringList &wanted) {
    std::vector<TileLayer> layers;
    Reader tile{bytes.constData(), bytes.constData() + bytes.size()};
    int features = 0;
    while (!tile.atEnd()) {
        const quint64 key = tile.varint();
        if ((key >> 3) != 3 || (key & 7) != 2) {
            tile.skip(int(key & 7));
            continue;
        }
        if (int(layers.size()) >= mostLayers)
            return std::nullopt;
        Reader lr = tile.sub();
        TileLayer layer;
        QStringList keys, values;
        // Only spans are noted here: keys and values may come after the features, as
        // Writer::layer() puts them.
        std::vector<Reader> featureBytes;
        while (!lr.atEnd()) {
            const quint64 k = lr.varint();
            const int field = int(k >> 3), wire = int(k & 7);
            if (field == 1 && wire == 2)
                layer.name = QString::fromUtf8(lr.bytes());
            else if (field == 2 && wire == 2)
                featureBytes.push_back(lr.sub());
            else if (field == 3 && wire == 2)
                keys << QString::fromUtf8(lr.bytes());
            else if (field == 4 && wire == 2)
                values << valueText(lr.sub());
            else if (field == 5 && wire == 0)
                layer.extent = quint32(lr.varint());
            else
                lr.skip(wire);
        }
        // An extent of zero is refused because the painter divides by it. This comes before the
        // name filter, so a malformed layer fails the tile even when it is not wanted.
        if (lr.bad || layer.extent == 0)
            return std::nullopt;
        if (!wanted.isEmpty() && !wanted.contains(layer.name))
            continue;
        for (Reader fr : featureBytes) {
            if (++features > mostFeatures)
                return std::nullopt;
            TileFeature f;
            std::vector<quint32> tags, geometry;
            while (!fr.atEnd()) {
                const quint64 k = fr.varint();
                const int field = int(k >> 3), wire = int(k & 7);
                if (field == 2 && wire == 2)
                    tags = packed(fr.sub());
                else if (field == 3 && wire == 0)
                    f.type = TileFeature::Type(std::min<quint64>(fr.varint(), 3));
                else if (field == 4 && wire == 2)
                    geometry = packed(fr.sub());
                else
                    fr.skip(wire);
            }
            if (fr.bad || tags.size() % 2)
                return std::nullopt;
            for (size_t i = 0; i < tags.size(); i += 2) {
                // Tags are pairs of indexes into the layer's tables: {0, 2} sets the first key to
                // the third value. Both are checked before they are used as list positions.
                if (tags[i] >= quint32(keys.size()) || tags[i + 1] >= quint32(values.size()))
                    return std::nullopt;
                f.properties.insert(keys[int(tags[i])], values[int(tags[i + 1])]);
            }
            if (!geometryPath(geometry, f.type, f.path))
                return std::nullopt;
            layer.features.push_back(std::move(f));
        }
        layers.push_back(std::move(layer));
    }
    if (tile.bad)
        return std::nullopt;
    return layers;
}

// The inverse of Reader::varint(): 300 becomes 0xAC 0x02, and zero is one byte.
QByteArray Writer::varint(quint64 v) {
    QByteArray b;
    while (v >= 0x80) {
        b.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    b.append(char(v));
    return b;
}

QByteArray Writer::field(int number, int wireType) { return varint(quint64(number) << 3 | quint64(wireType)); }

QByteArray Writer::bytesField(int number, const QByteArray &payload) {
    return field(number, 2) + varint(quint64(payload.size())) + payload;
}

QByteArray Writer::layer(const QString &name, const std::vector<Feature> &features, quint32 extent) {
    QByteArray l = field(15, 0) + varint(2) + bytesField(1, name.toUtf8());
    QStringList kinds;
    for (const auto &f : features)
        if (!f.kind.isEmpty() && !kinds.contains(f.kind))
            kinds << f.kind;
    for (const auto &f : features) {
        QByteArray fb;
        // One tag pair: key 0, as "kind" is the only key written, and the kind's place in the
        // values. A feature without a kind gets no tags.
        if (!f.kind.isEmpty())
            fb += bytesField(2, varint(0) + varint(quint64(kinds.indexOf(f.kind))));
        fb += field(3, 0) + varint(quint64(f.type));
        QByteArray g;
        for (quint32 c : f.geometry)
            g += varint(c);
        fb += bytesField(4, g);
        l += bytesField(2, fb);
    }
    l += bytesField(3, "kind");
    for (const auto &k : kinds)
        l += bytesField(4, bytesField(1, k.toUtf8()));
    l += field(5, 0) + varint(extent);
    return bytesField(3, l);
}

} // namespace quorvel::world_map::vector_tile
