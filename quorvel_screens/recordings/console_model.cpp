/*
 * Holds the console's calculations as plain functions, so widgets and painting share the same
 * rules for gain, time, zoom and colour. Gains are linear factors here and become decibels only
 * for the fader's scale and its words. Readings are worked out from the desk at each call and
 * nothing is kept, while MixedLevels keeps its finished steps and adds only the new ones.
 */
#include "quorvel_screens/recordings/console_model.h"

#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"

#include <algorithm>
#include <cmath>

namespace quorvel::recordings::console {

namespace rec = stelvane::voice::record;

namespace {

constexpr double kBottomDb = -42;
constexpr double kZeroAt = 0.75;
// Turns a step's index into a sample position on a gain curve; with ten steps a second, curves are
// counted at 48,000 samples a second.
constexpr qint64 kSamplesPerStep = 4800;

} // namespace

// About 6.02 dB, chosen so that the top of the fader is a gain of exactly 2.
double topDb() {
    static const double top = 20 * std::log10(2.0);
    return top;
}

double gainAt(double place) {
    if (place <= 0.01)
        return 0;
    const double db = place >= kZeroAt ? (place - kZeroAt) / 0.25 * topDb() : (1 - place / kZeroAt) * kBottomDb;
    return std::pow(10.0, db / 20);
}

// Reverses gainAt between its limits: gain 0.5 is -6.02 dB and lands at about 0.64. Gains above 2
// stay at the top, and only a gain of zero or less gives place 0.
double placeOf(double gain) {
    if (gain <= 0)
        return 0;
    const double db = 20 * std::log10(gain);
    if (db >= 0)
        return std::clamp(db / topDb() * 0.25 + kZeroAt, 0.0, 1.0);
    return std::clamp((1 - db / kBottomDb) * kZeroAt, 0.01, kZeroAt);
}

QString gainWords(double gain) {
    if (gain <= 0)
        return QStringLiteral("off");
    const double db = 20 * std::log10(gain);
    const double size = std::abs(db);
    // Catches values that would round to zero, which would otherwise read \"+0.0\" or \"-0.0\".
    if (size < 0.05)
        return QStringLiteral("0.0");
    const QString sign = db > 0 ? QStringLiteral("+") : QStringLiteral("-");
    return sign + QString::number(size, 'f', size >= 10 ? 0 : 1);
}

QString timecode(qint64 micros) {
    const qint64 ms = std::max<qint64>(0, micros) / 1000;
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 / 100);
}

QString shortTime(qint64 micros) {
    const qint64 s = std::max<qint64>(0, micros) / 1'000'000;
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString minuteSeconds(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

double zoomIn(double pxPerSec) { return std::min(160.0, pxPerSec * 1.5); }
double zoomOut(double pxPerSec) { return std::max(4.0, pxPerSec / 1.5); }

int labelEvery(double pxPerSec) {
    // Takes the first interval that puts labels at least 56 px apart: at 24 px a second, 2 s gives
    // 48 and fails, 5 s gives 120.
    for (int every : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600})
        if (every * pxPerSec >= 56)
            return every;
    return 1200;
}

// Must divide the interval labelEvery picks, since paintRuler puts labels only on ticks: at 4 px a
// second labels come every 15 s and ticks every 5.
int tickEvery(double pxPerSec) { return pxPerSec >= 6 ? 1 : pxPerSec >= 2 ? 5 : 10; }

int stepsOf(const QMap<QString, std::vector<double>> &levels) {
    size_t most = 0;
    for (const auto &l : levels)
        most = std::max(most, l.size());
    return int(most);
}

const std::vector<double> &MixedLevels::update(const rec::RecordingMeter &meter, const rec::RecordingMix &mix, bool live) {
    const QMap<QString, std::vector<double>> &all = meter.levels();
    const size_t n = size_t(stepsOf(all));
    // Finished steps are reused unless the mix has changed or the levels have become shorter, as
    // with a new take. live isn't compared, so a caller should keep to one value per object.
    if (mix.changes() != changes || n < levels.size()) {
        levels.clear();
        changes = mix.changes();
    }
    levels.reserve(n);
    for (size_t i = levels.size(); i < n; ++i) {
        double sum = 0;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it->size() <= i)
                continue;
            const auto curve = mix.curves().constFind(it.key());
            // While live, a track without a curve counts at full gain.
            const double g = !live ? mix.gain(it.key())
                             : curve == mix.curves().cend() ? 1.0
                                                            : rec::gainAt(*curve, qint64(i) * kSamplesPerStep);
            sum += (*it)[i] * g;
        }
        // Levels simply add up and are capped: 0.7 and 0.5 at gain 1 give 1, not 1.2.
        levels.push_back(std::min(1.0, sum));
    }
    return levels;
}

// back counts seconds from the newest end. With length 60 and seen 20, back 5 gives 35 and back
// 100 stops at 0; a take shorter than the window also starts at 0.
double liveLeft(double length, double seen, double back) {
    const double most = std::max(0.0, length - seen);
    return std::max(0.0, length - seen - std::clamp(back, 0.0, most));
}

double followedStart(double start, double position, double seen, double length, bool playing) {
    // The view jumps once the playhead passes 92 % of the window or lies before it, and puts it 10
    // % in: with seen 20 and start 0, position 18.5 moves the start to 16.5. The clamp below may
    // hold it earlier near the end.
    if (playing && (position < start || position > start + 0.92 * seen))
        start = std::max(0.0, position - 0.1 * seen);
    return std::clamp(start, 0.0, std::max(0.0, length - seen));
}

Reading trackNow(rec::RecordingDesk &desk, const QString &key, bool live) {
    if (key == mixKey())
        return mixNow(desk);
    const auto now = desk.meter().now().constFind(key);
    if (!live || now == desk.meter().now().cend())
        return {};
    const double g = desk.mix().gain(key);
    return {std::min(1.0, now->peak * g), std::min(1.0, now->rms * g)};
}

// Peaks add as if they all fell together, while rms values add as powers: 0.3 and 0.4 give a peak
// of 0.7 but an rms of 0.5. Tracks that have left or have no reading are passed over.
Reading mixNow(rec::RecordingDesk &desk) {
    double peak = 0, power = 0;
    for (const rec::DeskTrack &t : desk.tracks()) {
        const auto now = desk.meter().now().constFind(t.key);
        if (!t.live || now == desk.meter().now().cend())
            continue;
        const double g = desk.mix().gain(t.key);
        peak += now->peak * g;
        power += (now->rms * g) * (now->rms * g);
    }
    return {std::min(1.0, peak), std::min(1.0, std::sqrt(power))};
}

QColor colourOf(const brisomar::Tokens *tokens, const QString &key) {
    if (key == mixKey())
        return Palette::green();
    if (key == QLatin1String("me"))
        return Palette::violet();
    if (!tokens)
        return Palette::secondary();
    // Always resolved under the dark theme, because the console's own palette stays dark whatever
    // theme surrounds it.
    const brisomar::TokensPtr dark =
        tokens->child({{QStringLiteral("theme"), QStringLiteral("dark")}, {QStringLiteral("hue"), kit::common::hueFor(key)}});
    return dark->colorOf(QStringLiteral("var(--hue, var(--app-ink))"));
}

} // namespace quorvel::recordings::console
