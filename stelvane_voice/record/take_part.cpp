/*
 * Writes one stream of samples to a raw PCM file and meters it on the way. append() places each
 * block by its time, filling a gap with silence first, and write() stores and measures what it
 * gets, silence included. finish() pads to the wanted length and closes the file. write() and
 * silence() do not lock, since append() and finish() call them with the lock held.
 */
#include "stelvane_voice/record/take_part.h"

#include "stelvane_voice/record/pcm_mix.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <vector>

namespace stelvane::voice::record {

// Unaffected by changes to the wall clock; only differences between two values mean anything.
qint64 steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TakePart::TakePart(const QString &path, qint64 startUs) : _path(path), _file(path), _startUs(startUs)
{
    // Unbuffered: what was heard is in the file at once, so a take cut off
    // by the process's end can still be saved at the next start.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        _failed = true;
}

bool TakePart::failed() const
{
    std::lock_guard guard(_lock);
    return _failed;
}

qint64 TakePart::samples() const
{
    std::lock_guard guard(_lock);
    return _written;
}

int TakePart::peak() const
{
    std::lock_guard guard(_lock);
    return _peak;
}

void TakePart::write(const char *bytes, qint64 size)
{
    // Failure is final: after one short write nothing more is stored, metered or counted.
    if (_failed || _closed)
        return;
    if (_file.write(bytes, size) != size) {
        _failed = true;
        return;
    }
    const auto *samples = reinterpret_cast<const qint16 *>(bytes);
    for (qint64 i = 0; i < size / 2; ++i) {
        const qint16 v = samples[i];
        _recent[_recentAt] = v;
        _recentAt = (_recentAt + 1) % _recent.size();
        _tenthPeak = std::max(_tenthPeak, std::abs(int(v)));
        // The count carries over between calls, so blocks need not line up with tenths. A peak of
        // 16384 is stored as 0.5.
        if (++_tenthCount == 4800) {
            _tenths.push_back(_tenthPeak / 32768.0);
            _tenthPeak = 0;
            _tenthCount = 0;
        }
    }
    _written += size / 2;
}

std::vector<double> TakePart::takeTenths()
{
    std::lock_guard guard(_lock);
    std::vector<double> out;
    // The swap empties the store, so each finished tenth is handed out once.
    out.swap(_tenths);
    return out;
}

std::pair<double, double> TakePart::recentLevel() const
{
    std::lock_guard guard(_lock);
    int peak = 0;
    double sum = 0;
    for (qint16 v : _recent) {
        peak = std::max(peak, std::abs(int(v)));
        sum += double(v) * v;
    }
    return {peak / 32768.0, std::sqrt(sum / double(_recent.size())) / 32768.0};
}

void TakePart::silence(qint64 count)
{
    static const std::vector<char> zeros(kRecordingRate * 2, 0);
    // Goes out in blocks of at most one second: a gap of 2.5 seconds takes three writes.
    while (count > 0 && !_failed && !_closed) {
        const qint64 n = std::min<qint64>(count, kRecordingRate);
        write(zeros.data(), n * 2);
        count -= n;
    }
}

void TakePart::append(const qint16 *samples, qsizetype count, qint64 nowUs)
{
    std::lock_guard guard(_lock);
    // The block ends at nowUs, so its start lies count samples earlier. At 48,000 a second, 480
    // samples arriving one second in start at 47,520. Gaps within kSlackSamples are left unfilled.
    const qint64 startsAt = (nowUs - _startUs) * kRecordingRate / 1'000'000 - count;
    if (startsAt - _written > kSlackSamples)
        silence(startsAt - _written);
    for (qsizetype i = 0; i < count; ++i)
        _peak = std::max(_peak, std::abs(int(samples[i])));
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        write(reinterpret_cast<const char *>(samples), qint64(count) * 2);
    } else {
        std::vector<qint16> little(samples, samples + count);
        for (qint16 &s : little)
            s = qToLittleEndian(s);
        write(reinterpret_cast<const char *>(little.data()), qint64(count) * 2);
    }
}

void TakePart::finish(qint64 samples)
{
    std::lock_guard guard(_lock);
    // Only pads: a part already longer than this is not cut.
    if (_written < samples)
        silence(samples - _written);
    // A repeated call skips the flush, so it cannot mark a closed part as failed.
    if (!_closed && !_file.flush())
        _failed = true;
    _file.close();
    _closed = true;
}

} // namespace stelvane::voice::record
