/*
 * Cuts a stream of stereo samples into chunks of a fixed number of frames, each behind a 12-byte
 * little-endian header; set() and add() share one lock.
 */
#include "stelvane_voice/sound/music_chunks.h"

#include <QtEndian>

namespace stelvane::voice {

void ChunkCutter::set(Sink sink)
{
    std::lock_guard guard(_lock);
    _sink = std::move(sink);
    // Samples left from the old sink must not open the new one's first chunk; _position runs on.
    _carry.clear();
}

void ChunkCutter::add(const qint16 *samples, qsizetype count)
{
    std::lock_guard guard(_lock);
    if (!_sink)
        return;
    _carry.insert(_carry.end(), samples, samples + count);
    constexpr size_t perChunk = size_t(frames) * 2;
    size_t at = 0;
    for (; _carry.size() - at >= perChunk; at += perChunk) {
        _sink(chunkOf(_position, _carry.data() + at, frames));
        // Counts frames, not samples, and wraps at 48 bits, the width chunkOf() writes as 32 low
        // and 16 high bits.
        _position = (_position + frames) & ((qint64(1) << 48) - 1);
    }
    _carry.erase(_carry.begin(), _carry.begin() + qsizetype(at));
}

QByteArray ChunkCutter::chunkOf(qint64 position, const qint16 *stereo, int count)
{
    // The size of the samples is stored in 16 bits, so count can be at most 16383 (16383 * 4 =
    // 65532).
    QByteArray chunk(12 + count * 4, '\0');
    auto *out = reinterpret_cast<uchar *>(chunk.data());
    out[0] = 1;
    out[1] = 0;
    qToLittleEndian(quint16(count), out + 2);
    qToLittleEndian(quint32(position & 0xffffffff), out + 4);
    qToLittleEndian(quint16((position >> 32) & 0xffff), out + 8);
    qToLittleEndian(quint16(count * 4), out + 10);
    for (int i = 0; i < count * 2; ++i)
        qToLittleEndian(stereo[i], out + 12 + 2 * i);
    return chunk;
}

} // namespace stelvane::voice
