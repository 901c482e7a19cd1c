#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

namespace stelvane::voice {

// Cuts a running stream of microphone samples (16 kHz mono, signed 16-bit
// little-endian) into spoken phrases at pauses. Works in 20 ms frames of 320
// samples: a frame is voiced when its RMS is above 450. A phrase starts with
// up to 250 ms from before its first voiced frame and ends after 550 ms of
// pause or at 4 s; phrases with less than 250 ms of voiced frames are dropped.
class PhraseCutter {
public:
    PhraseCutter();

    // The phrases completed by these bytes (often none), as 16-bit LE bytes.
    // A trailing odd byte is ignored; a part-filled frame waits for more.
    QList<QByteArray> add(const QByteArray &bytes);
    // Drops everything buffered; a phrase under way is lost.
    void reset();

    bool speaking() const { return _speaking; }

private:
    void frameDone(QList<QByteArray> &out);

    std::vector<int16_t> _preRoll;
    std::vector<int16_t> _phrase;
    std::vector<int16_t> _frame;
    bool _speaking = false;
    int _silenceRun = 0;
    int _voiced = 0;
};

} // namespace stelvane::voice
