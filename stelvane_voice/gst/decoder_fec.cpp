#include "stelvane_voice/gst/decoder_fec.h"

namespace stelvane::voice::gst {

bool DecoderFec::note(quint16 sequence, quint8 toc, qint64 nowMs)
{
    int lostNow = 0;
    if (!_started) {
        _started = true;
        _windowStart = nowMs;
    } else {
        const quint16 ahead = quint16(sequence - _next);
        // A late or repeated packet (behind the expected one) is no loss;
        // a jump of thousands is a restarted sender, not a loss either.
        if (ahead >= 0x8000u)
            return false;
        if (ahead < 1000u)
            lostNow = ahead;
    }
    _next = quint16(sequence + 1);
    if (nowMs - _windowStart >= kWindowMs) {
        _windowStart = nowMs;
        _lastSeen = _seen;
        _lastLost = _lost;
        _lastCarrying = _carrying;
        _seen = 0;
        _lost = 0;
        _carrying = 0;
    }
    ++_seen;
    _lost += lostNow;
    if (mayCarry(toc))
        ++_carrying;
    // The share lost over this window and the one before it.
    const int lost = _lost + _lastLost;
    const int expected = _seen + _lost + _lastSeen + _lastLost;
    if (lostNow > 0 && lost * 1000 >= kLossPerMille * expected)
        _lossAt = nowMs;
    // Most packets carry correction: a lost one is likely followed by one.
    const bool carries = 2 * (_carrying + _lastCarrying) >= _seen + _lastSeen;
    const bool lossy = _lossAt >= 0 && nowMs - _lossAt < kHoldMs;
    const bool next = carries && lossy;
    if (next == _on)
        return false;
    _on = next;
    return true;
}

} // namespace stelvane::voice::gst
