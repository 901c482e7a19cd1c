#pragma once

#include "stelvane_base/user_error.h"
#include "stelvane_voice/record/recording_mix.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace stelvane::voice::record {

// A recording file that could not be read, mixed or written.
class RecordingError : public UserError {
public:
    using UserError::UserError;
};

// Samples a second in every part and recording.
inline constexpr int kRecordingRate = 48000;

// Mixes raw 16-bit little-endian mono parts (48 kHz) into one, as long as
// the longest part. A part without a curve is added as it is; a part with a
// curve is scaled by a gain that starts at 1 and moves towards the curve's
// gain at each sample by at most 1/240, so a step from 0 to 1 is a
// 240-sample ramp. The sum is rounded and clamped to 16 bits. Throws
// RecordingError when a file cannot be read or written.
void mixPcm(const QStringList &parts, const QString &output, const std::vector<std::optional<GainCurve>> &curves);
// The same with one fixed gain per part, from the first sample on.
void mixPcmAt(const QStringList &parts, const QString &output, const std::vector<double> &gains);

// The level steps of a raw part: the peak of each tenth of a second (4,800
// samples) as 0..1, a shorter last tenth included. Throws RecordingError
// when the file cannot be read.
std::vector<double> pcmTenths(const QString &part);

} // namespace stelvane::voice::record
