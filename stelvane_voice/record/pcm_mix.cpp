/*
 * Adds raw mono parts into one track a second at a time, and measures the peaks of a single part.
 * mixPcm and mixPcmAt only open the files and choose each part's gain; both hand their MixedPart
 * list to mixInto, which reads, scales, sums, clamps and writes. File positions and gains stay in
 * MixedPart from one block to the next, so the mixer's memory does not grow with the recording's
 * length. pcmTenths stands apart and shares no state with the mixing.
 */
#include "stelvane_voice/record/pcm_mix.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>

namespace stelvane::voice::record {

namespace {

// 240 samples are 5 ms at 48 kHz; the gradual change keeps a jump in gain from being heard as a
// click.
constexpr double kRampStep = 1.0 / 240.0;

// One part being read with its gain moving along its curve.
struct MixedPart {
    std::unique_ptr<QFile> file;
    std::optional<GainCurve> curve;
    double gain = 1;
    double target = 1;
    size_t next = 0;
    bool done = false;

    // Call it once for each sample in rising order, and only with a curve set: next moves forward
    // only, and each call moves the gain by one step at most. The points must be sorted by sample;
    // of several due at once the last sets the target.
    double step(qint64 at)
    {
        while (next < curve->size() && (*curve)[next].sample <= at)
            target = (*curve)[next++].gain;
        // min and max stop the ramp exactly on the target: from 0.998 towards 1 the next value is
        // 1, not 1.0022.
        if (gain < target)
            gain = std::min(target, gain + kRampStep);
        else if (gain > target)
            gain = std::max(target, gain - kRampStep);
        return gain;
    }
};

void mixInto(std::vector<MixedPart> &inputs, const QString &output);

} // namespace

void mixPcm(const QStringList &parts, const QString &output, const std::vector<std::optional<GainCurve>> &curves)
{
    std::vector<MixedPart> inputs;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        MixedPart part;
        part.file = std::make_unique<QFile>(parts[i]);
        if (!part.file->open(QIODevice::ReadOnly))
            throw RecordingError(QStringLiteral("A track of the recording could not be read (%1).").arg(part.file->errorString()));
        // Parts past the end of curves are left without one and are added unscaled.
        if (size_t(i) < curves.size())
            part.curve = curves[size_t(i)];
        inputs.push_back(std::move(part));
    }
    mixInto(inputs, output);
}

void mixPcmAt(const QStringList &parts, const QString &output, const std::vector<double> &gains)
{
    std::vector<MixedPart> inputs;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        MixedPart part;
        part.file = std::make_unique<QFile>(parts[i]);
        if (!part.file->open(QIODevice::ReadOnly))
            throw RecordingError(QStringLiteral("A track of the recording could not be read (%1).").arg(part.file->errorString()));
        // The empty curve makes mixInto apply the gain at all; a part without a curve is added as
        // it is. With no points to change the target, and gain already equal to it, step returns
        // the same value throughout.
        part.curve = GainCurve{};
        part.gain = part.target = size_t(i) < gains.size() ? gains[size_t(i)] : 1.0;
        inputs.push_back(std::move(part));
    }
    mixInto(inputs, output);
}

namespace {

void mixInto(std::vector<MixedPart> &inputs, const QString &output)
{
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw RecordingError(QStringLiteral("The mixed track could not be written (%1).").arg(out.errorString()));

    std::vector<double> sum(kRecordingRate);
    QByteArray chunk;
    QByteArray written(kRecordingRate * 2, Qt::Uninitialized);
    for (qint64 start = 0;; start += kRecordingRate) {
        std::fill(sum.begin(), sum.end(), 0.0);
        qint64 longest = 0;
        for (MixedPart &part : inputs) {
            if (part.done)
                continue;
            chunk = part.file->read(qint64(kRecordingRate) * 2);
            if (chunk.isEmpty() && part.file->error() != QFileDevice::NoError)
                throw RecordingError(QStringLiteral("A track of the recording could not be read (%1).").arg(part.file->errorString()));
            const qint64 n = chunk.size() / 2;
            // A block shorter than a second is taken as the part's end; the part then counts as
            // silence while longer ones go on.
            if (n < kRecordingRate)
                part.done = true;
            longest = std::max(longest, n);
            const auto *samples = reinterpret_cast<const uchar *>(chunk.constData());
            for (qint64 i = 0; i < n; ++i) {
                // Built from bytes, low one first, so the machine's byte order does not matter.
                // start + i is the sample's place in the whole part, which is what the curve's
                // points are compared with.
                const double x = double(qint16(samples[2 * i] | (samples[2 * i + 1] << 8)));
                sum[size_t(i)] += part.curve ? x * part.step(start + i) : x;
            }
        }
        // Reached when the longest part ends exactly on a second, as only the next, empty read
        // shows its end. With no parts at all it leaves an empty file.
        if (longest == 0)
            break;
        auto *bytes = reinterpret_cast<uchar *>(written.data());
        for (qint64 i = 0; i < longest; ++i) {
            // Clamped only after all parts are summed: 30000 + 10000 - 15000 gives 25000, while
            // 30000 + 10000 gives 32767.
            const qint16 v = qint16(std::clamp<long>(std::lround(sum[size_t(i)]), -32768, 32767));
            bytes[2 * i] = uchar(v & 0xff);
            bytes[2 * i + 1] = uchar((v >> 8) & 0xff);
        }
        if (out.write(written.constData(), longest * 2) != longest * 2)
            throw RecordingError(QStringLiteral("The mixed track could not be written (%1).").arg(out.errorString()));
        if (longest < kRecordingRate)
            break;
    }
    if (!out.flush())
        throw RecordingError(QStringLiteral("The mixed track could not be written (%1).").arg(out.errorString()));
}

} // namespace

// The peak and the count carry over from one read to the next, so a tenth may span two reads.
// 10,000 samples give three values, the last from 400 samples; an empty file gives none.
std::vector<double> pcmTenths(const QString &part)
{
    QFile f(part);
    if (!f.open(QIODevice::ReadOnly))
        throw RecordingError(QStringLiteral("A track couldn't be read (%1).").arg(f.errorString()));
    constexpr qint64 kTenth = kRecordingRate / 10;
    std::vector<double> out;
    std::vector<qint16> block(size_t(kTenth) * 64);
    int peak = 0;
    qint64 inTenth = 0;
    while (true) {
        const qint64 got = f.read(reinterpret_cast<char *>(block.data()), qint64(block.size()) * 2);
        if (got < 0)
            throw RecordingError(QStringLiteral("A track couldn't be read (%1).").arg(f.errorString()));
        if (got < 2)
            break;
        for (qint64 i = 0; i < got / 2; ++i) {
            // Widened to int because 32768, the size of the lowest sample, does not fit in 16
            // bits; that sample gives exactly 1.0.
            peak = std::max(peak, std::abs(int(block[size_t(i)])));
            if (++inTenth == kTenth) {
                out.push_back(peak / 32768.0);
                peak = 0;
                inTenth = 0;
            }
        }
    }
    if (inTenth > 0)
        out.push_back(peak / 32768.0);
    return out;
}

} // namespace stelvane::voice::record
