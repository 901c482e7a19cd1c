#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace stelvane::voice {

// Decodes one whole FLAC frame of the narrow kind the lossless music stream
// carries: fixed block size given in 16 bits after the header, 48 kHz, 16-bit,
// two channels (independent, left/side, side/right or mid/side), constant,
// verbatim or fixed-predictor subframes with 4-bit Rice parameters. Anything
// else, a wrong CRC or trailing bytes give nothing. No state between calls.
class Flac {
public:
    // Interleaved left, right samples: 2 x blockSize values, or nothing when
    // the frame is broken or of another kind.
    static std::optional<std::vector<int16_t>> read(const QByteArray &frame, int blockSize);

    // The format's CRC-8 (0x07) and CRC-16 (0x8005) of the first count bytes:
    // MSB first, initial value 0, no final inversion.
    static uint8_t crc8(const uint8_t *bytes, int count);
    static uint16_t crc16(const uint8_t *bytes, int count);
};

} // namespace stelvane::voice
