#include "quorvel_screens/chat_chrome/rail_math.h"

#include <algorithm>
#include <cmath>

namespace quorvel::chat_chrome {

namespace {
constexpr qint64 kBusyWindow = 300000; // five minutes
constexpr int kBusiest = 8;            // marks in the window that make a full tick
} // namespace

// Widens the span i to j around k, towards newer marks first, and stops at eight neighbours so a
// crowded chat costs few reads. Three neighbours weigh 3 / 8 = 0.375.
RailTick RailMarks::tick(int k) const {
    // The marks within five minutes either side; past eight the tick is full.
    const RailMark m = at(k);
    const int n = count();
    int i = k, j = k;
    while (i > 0 && j - i < kBusiest && timeAt(i - 1) - m.time <= kBusyWindow)
        --i;
    while (j + 1 < n && j - i < kBusiest && m.time - timeAt(j + 1) <= kBusyWindow)
        ++j;
    const double weight = std::clamp((j - i) / double(kBusiest), 0.0, 1.0);
    return {m.who, m.mine, weight, m.notice};
}

// The ticks are made from _marks, since the parameter has been moved from; this needs _marks
// declared before _ticks.
RailMarkList::RailMarkList(std::vector<RailMark> marks) : _marks(std::move(marks)), _ticks(rail::ticksOf(_marks)) {}

} // namespace quorvel::chat_chrome

namespace quorvel::chat_chrome::rail {

namespace {
constexpr qint64 kBusyWindow = 300000; // five minutes
}

// Both ends of the window move forward only, so the sweep is linear. That relies on times running
// newest first.
std::vector<RailTick> ticksOf(const std::vector<RailMark> &marks) {
    std::vector<RailTick> out;
    const int n = int(marks.size());
    out.reserve(size_t(n));
    int i = 0, j = 0;
    for (int k = 0; k < n; ++k) {
        const qint64 t = marks[size_t(k)].time;
        // Newest first: earlier indexes are later in time.
        while (i < k && marks[size_t(i)].time - t > kBusyWindow)
            ++i;
        // After a gap j can still be at k - 1; the window must hold at least k itself.
        j = std::max(j, k);
        while (j + 1 < n && t - marks[size_t(j) + 1].time <= kBusyWindow)
            ++j;
        const double weight = std::clamp((j - i) / 8.0, 0.0, 1.0);
        const RailMark &m = marks[size_t(k)];
        out.push_back({m.who, m.mine, weight, m.notice});
    }
    return out;
}

double erf(double x) {
    const double sign = x < 0 ? -1 : 1;
    x = std::abs(x);
    const double t = 1 / (1 + 0.3275911 * x);
    const double y =
        1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t *
                std::exp(-x * x);
    return sign * y;
}

double swollen(double d, double a) { return d + a * kLensReach * erf(d / kLensSpread); }

// 968 is 2 × 22², the square of kLensSpread, which makes this the slope of swollen: ticks part
// exactly as fast as they grow.
double scaleAt(double d, double a) { return 1 + 1.4 * a * std::exp(-(d * d) / 968); }

// A room of 1000 is capped at 680 and gives 113 slots, 678 px.
double railHeight(double room) {
    const double cap = std::min(room * 0.9, 680.0);
    return std::max(0.0, std::floor(cap / kSlot) * kSlot);
}

std::pair<double, double> ends(int count, double h) {
    const double content = count * kSlot;
    if (content < h) {
        const double fixed = -(h - content) / 2;
        return {fixed, fixed};
    }
    return {0, content - h};
}

// Undoes yOfLine. The lens has no simple inverse, so swollen is bisected; for strengths from 0 to
// 1 it shifts a point by less than kLensReach, so the bracket holds the answer.
double lineAt(double y, double h, double offset, std::optional<std::pair<double, double>> lens) {
    if (lens) {
        const auto [a, c] = *lens;
        const double d = y - c;
        double lo = d - (kLensReach + 1), hi = d + (kLensReach + 1);
        for (int step = 0; step < 40; ++step) {
            const double mid = (lo + hi) / 2;
            if (swollen(mid, a) < d)
                lo = mid;
            else
                hi = mid;
        }
        y = c + (lo + hi) / 2;
    }
    return (offset + h - y) / kSlot - 0.5;
}

// The speed is 12 at the band's inner border, 90 at the rail's end and at most 240 beyond it.
double rollSpeed(double p, double h) {
    if (h <= 0)
        return 0;
    if (p < kEdge) {
        const double t = (kEdge - p) / kEdge;
        return std::min(78 * t * t + 12, 240.0);
    }
    if (p > h - kEdge) {
        const double t = (p - (h - kEdge)) / kEdge;
        return -std::min(78 * t * t + 12, 240.0);
    }
    return 0;
}

// With count 0 the upper limit would fall below the lower one, which std::clamp does not allow;
// the max keeps them equal.
double clampLine(double line, int count) { return std::clamp(line, -0.499, std::max(-0.499, count - 0.501)); }

double easeOutCubic(double t) {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

} // namespace quorvel::chat_chrome::rail
