#pragma once

#include <QFile>
#include <QString>

#include <array>
#include <mutex>
#include <vector>

namespace stelvane::voice::record {

// One person's sound during a take: raw 16-bit little-endian mono PCM at
// 48 kHz, appended from a streaming thread. Every part starts where the take
// did: sound that arrives after a gap (the person came later, their link
// stalled) is placed after as much silence as the gap lasted.
class TakePart {
public:
    // startUs: the take's start on the clock that append's nowUs reads.
    TakePart(const QString &path, qint64 startUs);

    const QString &path() const { return _path; }
    bool failed() const;
    // nowUs: when the last of the samples arrived.
    void append(const qint16 *samples, qsizetype count, qint64 nowUs);
    qint64 samples() const;
    // The loudest sample so far, 0..32768.
    int peak() const;
    // For the meter: the peaks (0..1) of the tenths of a second (4,800
    // samples) finished since the last call, and the peak and RMS (0..1)
    // of the last 50 ms.
    std::vector<double> takeTenths();
    std::pair<double, double> recentLevel() const;
    // Silence up to that many samples, then the file is closed.
    void finish(qint64 samples);

    // A gap shorter than this is jitter, not silence.
    static constexpr qint64 kSlackSamples = 4800;

private:
    void write(const char *bytes, qint64 size);
    void silence(qint64 count);

    mutable std::mutex _lock;
    QString _path;
    QFile _file;
    qint64 _startUs = 0;
    qint64 _written = 0;
    int _peak = 0;
    std::vector<double> _tenths;
    int _tenthPeak = 0;
    qint64 _tenthCount = 0;
    std::array<qint16, 2400> _recent{};
    size_t _recentAt = 0;
    bool _failed = false;
    bool _closed = false;
};

// Steady time in microseconds, the clock of the sound taps.
qint64 steadyMicros();

} // namespace stelvane::voice::record
