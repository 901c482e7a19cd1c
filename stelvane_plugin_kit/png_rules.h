#pragma once

// PNG files of packs as a chunk list: checks and cleaning.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace stelvane::plugin_kit {

struct PngChunk {
    QByteArray type;
    qsizetype start = 0; // the chunk's length field
    qsizetype end = 0;   // past its check value
};

struct PngInfo {
    quint32 width = 0;
    quint32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    QList<QByteArray> types;
};

struct Png {
    // None unless signature, IHDR of 13 first, every chunk whole, and IEND
    // ending exactly at the end. Check values are not tested.
    static std::optional<QList<PngChunk>> chunks(const QByteArray &bytes);
    static std::optional<PngInfo> info(const QByteArray &bytes);
    // A sentence for the user, or none when acceptable.
    static std::optional<QString> problem(const QByteArray &bytes, int most, int least, bool square);
    // Only the picture chunks, each copied whole; throws
    // std::invalid_argument("Not a PNG").
    static QByteArray clean(const QByteArray &bytes);
};

} // namespace stelvane::plugin_kit
