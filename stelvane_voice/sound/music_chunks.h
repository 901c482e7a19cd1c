#pragma once

// The lossless chunks of the call music as a capture makes them: 16-bit
// stereo at 48 kHz in PCM chunks of a fixed size, numbered by a 48-bit
// frame counter that runs on for the cutter's life.

#include <QByteArray>

#include <functional>
#include <mutex>
#include <vector>

namespace stelvane::voice {

class ChunkCutter {
public:
    static constexpr int frames = 1024;
    using Sink = std::function<void(QByteArray chunk)>;

    // Any thread. Once set returns, the sink it replaced is not called.
    void set(Sink sink);
    // Interleaved samples (count: twice the frames), from the capture's thread.
    void add(const qint16 *samples, qsizetype count);

    // One chunk: the 12-byte header (version 1, flags 0, frames, the 48-bit
    // frame position, the payload's length) and the samples as they are.
    static QByteArray chunkOf(qint64 position, const qint16 *stereo, int frames);

private:
    std::mutex _lock;
    Sink _sink;
    std::vector<qint16> _carry;
    qint64 _position = 0;
};

} // namespace stelvane::voice
