#pragma once

// Whether received Opus is decoded with its in-band error correction.
//
// Started with it, the decoder announces a fixed wait of the longest packet
// Opus allows (120 ms) and every sink waits that much longer. Switched on
// while playing it costs one packet's time instead, and only while it is
// on; and it pays only when packets go missing and most of them carry the
// correction. Speech and mixed-mode packets may hold it; music-mode packets
// never do, and on a clean link at the call's high fixed rate every packet
// is one. The far side's encoder turns to mixed mode as it hears of loss.

#include <QtGlobal>

namespace stelvane::voice::gst {

class DecoderFec {
public:
    // Loss is counted over windows of this length (the latest two).
    static constexpr qint64 kWindowMs = 5000;
    // Correction stays on this long after the last loss.
    static constexpr qint64 kHoldMs = 10000;
    // Lossy from this share of the packets up (per mille).
    static constexpr int kLossPerMille = 10;

    // A packet arrived: its RTP sequence number, the first byte of its
    // payload (the Opus table of contents) and the time in milliseconds.
    // True when on() changed.
    bool note(quint16 sequence, quint8 toc, qint64 nowMs);
    bool on() const { return _on; }

    // Speech (SILK) and mixed (hybrid) configurations: 0 to 15.
    static bool mayCarry(quint8 toc) { return (toc >> 3) < 16; }

private:
    bool _started = false;
    quint16 _next = 0;
    qint64 _windowStart = 0;
    int _seen = 0, _lost = 0, _carrying = 0;             // this window
    int _lastSeen = 0, _lastLost = 0, _lastCarrying = 0; // the one before
    qint64 _lossAt = -1;
    bool _on = false;
};

} // namespace stelvane::voice::gst
