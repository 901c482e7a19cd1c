/*
 * Reads a PNG as a list of chunks and judges or rewrites it from that list, without decoding
 * pixels. chunks() is the base: it walks the bytes once and gives none at the first broken rule.
 * info() takes its fields from the first chunk, problem() turns what it finds into a sentence, and
 * clean() copies selected chunks.
 */
#include "stelvane_plugin_kit/png_rules.h"

#include <stdexcept>

namespace stelvane::plugin_kit {

namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

quint32 be32(const QByteArray &b, qsizetype at)
{
    // The casts to quint8 stop a byte of 0x80 or more from being sign-extended into the higher
    // bits. The caller makes sure that four bytes are there.
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

} // namespace

std::optional<QList<PngChunk>> Png::chunks(const QByteArray &bytes)
{
    if (!bytes.startsWith(kSignature))
        return std::nullopt;
    QList<PngChunk> out;
    qsizetype at = kSignature.size();
    while (at < bytes.size()) {
        if (bytes.size() - at < 12)
            return std::nullopt;
        const quint64 length = be32(bytes, at);
        // Comparing with what is left avoids a sum that could overflow. The 12 bytes are length,
        // type and check value: an IHDR at 8 with 13 bytes of data ends at 33.
        if (length > quint64(bytes.size() - at - 12))
            return std::nullopt;
        PngChunk c{bytes.mid(at + 4, 4), at, at + 12 + qsizetype(length)};
        if (out.isEmpty() && (c.type != "IHDR" || length != 13))
            return std::nullopt;
        out << c;
        at = c.end;
        if (c.type == "IEND")
            return at == bytes.size() ? std::optional(out) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<PngInfo> Png::info(const QByteArray &bytes)
{
    const auto list = chunks(bytes);
    if (!list)
        return std::nullopt;
    PngInfo i;
    // chunks() has guaranteed a first IHDR of 13 bytes, so these reads stay in range. The data
    // begins 8 past the chunk's start, after length and type.
    const qsizetype d = list->front().start + 8;
    i.width = be32(bytes, d);
    i.height = be32(bytes, d + 4);
    i.bitDepth = quint8(bytes[d + 8]);
    i.colourType = quint8(bytes[d + 9]);
    i.interlace = quint8(bytes[d + 12]);
    for (const PngChunk &c : *list)
        i.types << c.type;
    return i;
}

std::optional<QString> Png::problem(const QByteArray &bytes, int most, int least, bool square)
{
    const auto i = info(bytes);
    if (!i)
        return QStringLiteral("It isn't a PNG picture.");
    static const QList<QByteArray> allowed = {"IHDR", "PLTE", "tRNS", "sRGB", "gAMA", "pHYs", "IDAT", "IEND"};
    for (const QByteArray &t : i->types) {
        if (!allowed.contains(t))
            return QStringLiteral("It holds more than a picture (a \"%1\" part): save it again as a plain PNG.")
                .arg(QString::fromLatin1(t));
    }
    if (square && i->width != i->height)
        return QStringLiteral("It must be square: this one is %1 by %2.").arg(i->width).arg(i->height);
    if (i->width < quint32(least) || i->width > quint32(most) || i->height < quint32(least) || i->height > quint32(most))
        return QStringLiteral("Each side must be %1 to %2 pixels: this one is %3 by %4.")
            .arg(least).arg(most).arg(i->width).arg(i->height);
    return std::nullopt;
}

QByteArray Png::clean(const QByteArray &bytes)
{
    const auto list = chunks(bytes);
    if (!list)
        throw std::invalid_argument("Not a PNG");
    static const QList<QByteArray> kept = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
    QByteArray out = kSignature;
    // Dropping a chunk leaves the others' check values valid, as each covers only its own type and
    // data.
    for (const PngChunk &c : *list) {
        if (kept.contains(c.type))
            out += bytes.mid(c.start, c.end - c.start);
    }
    return out;
}

} // namespace stelvane::plugin_kit
