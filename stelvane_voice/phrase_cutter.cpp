/*
 * Turns arbitrary chunks of sample bytes into whole frames and runs each through a two-state
 * machine, waiting or speaking. While waiting, frames feed a short rolling pre-roll; the first
 * voiced frame turns that into the phrase, which then grows until a pause or the length cap closes
 * it. State carries over between calls, so chunk borders do not matter.
 */
#include "stelvane_voice/phrase_cutter.h"

#include <cmath>

namespace stelvane::voice {

namespace {

constexpr int kFrame = 320;         // 20 ms
constexpr int kPreRoll = 4000;      // 250 ms
constexpr int kPause = 8800;        // 550 ms
constexpr int kLongest = 64000;     // 4 s
constexpr int kLeastVoiced = 4000;  // 250 ms
constexpr double kVoicedRms = 450.0;

QByteArray bytesOf(const std::vector<int16_t> &samples)
{
    QByteArray out;
    out.reserve(int(samples.size() * 2));
    for (int16_t s : samples) {
        out.append(char(uint16_t(s) & 0xFF));
        out.append(char(uint16_t(s) >> 8));
    }
    return out;
}

} // namespace

PhraseCutter::PhraseCutter()
{
    _frame.reserve(kFrame);
}

void PhraseCutter::reset()
{
    _preRoll.clear();
    _phrase.clear();
    _frame.clear();
    _speaking = false;
    _silenceRun = 0;
    _voiced = 0;
}

QList<QByteArray> PhraseCutter::add(const QByteArray &bytes)
{
    QList<QByteArray> out;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const int samples = int(bytes.size() / 2);
    for (int i = 0; i < samples; ++i) {
        _frame.push_back(int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8))));
        if (int(_frame.size()) == kFrame)
            frameDone(out);
    }
    return out;
}

void PhraseCutter::frameDone(QList<QByteArray> &out)
{
    double sum = 0;
    for (int16_t s : _frame)
        sum += double(s) * double(s);
    const bool voiced = std::sqrt(sum / kFrame) > kVoicedRms;

    if (_speaking) {
        _phrase.insert(_phrase.end(), _frame.begin(), _frame.end());
        if (voiced) {
            _voiced += kFrame;
            _silenceRun = 0;
        } else {
            _silenceRun += kFrame;
        }
        // Lengths move in steps of 320, so limits are met at the next full frame: the pause at 28
        // unvoiced frames (8960 samples), the least voiced amount at 13 frames (4160).
        if (_silenceRun >= kPause || int(_phrase.size()) >= kLongest) {
            if (_voiced >= kLeastVoiced)
                out.append(bytesOf(_phrase));
            _phrase.clear();
            _speaking = false;
            _silenceRun = 0;
            _voiced = 0;
        }
    } else {
        _preRoll.insert(_preRoll.end(), _frame.begin(), _frame.end());
        if (int(_preRoll.size()) > kPreRoll)
            _preRoll.erase(_preRoll.begin(), _preRoll.end() - kPreRoll);
        if (voiced) {
            _speaking = true;
            // The pre-roll already holds this voiced frame, so it is not appended again.
            _phrase = std::move(_preRoll);
            _preRoll.clear();
            _voiced = kFrame;
            _silenceRun = 0;
        }
    }
    _frame.clear();
}

} // namespace stelvane::voice
