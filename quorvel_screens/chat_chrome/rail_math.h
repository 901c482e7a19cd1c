#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::chat_chrome {

// One message of a chat as its rail shows it.
struct RailMark {
    qint64 time = 0; // ms since the epoch
    QString who;     // "me", else the sender's address or name
    bool mine = false;
    QString text; // only tells marks apart; empty for notice lines
    bool notice = false;
    bool operator==(const RailMark &) const = default;
};

// One drawn tick: weight is how busy the five minutes around it were.
struct RailTick {
    QString who;
    bool mine = false;
    double weight = 0; // 0 … 1
    bool notice = false;
};

// The marks a rail reads, newest first: a list of its own, or the chat's
// own records read in place. Times run from the newest back.
class RailMarks {
public:
    virtual ~RailMarks() = default;
    virtual int count() const = 0;
    virtual RailMark at(int index) const = 0;
    // The time alone of a mark (what a tick's weight reads of its neighbours).
    virtual qint64 timeAt(int index) const { return at(index).time; }
    // The drawn tick of a mark, its weight read from its neighbours.
    virtual RailTick tick(int index) const;
};

// Marks kept in a list of their own, their ticks drawn once.
class RailMarkList : public RailMarks {
public:
    explicit RailMarkList(std::vector<RailMark> marks);
    int count() const override { return int(_marks.size()); }
    RailMark at(int index) const override { return _marks[std::size_t(index)]; }
    RailTick tick(int index) const override { return _ticks[std::size_t(index)]; }

private:
    std::vector<RailMark> _marks;
    std::vector<RailTick> _ticks;
};

// The rail's numbers, in logical pixels.
namespace rail {
constexpr double kSlot = 6;          // every tick's slot
constexpr double kColumn = 24;       // the ticks' column
constexpr double kWidth = 38;        // the strip, with 7 on each side: the list's end padding
constexpr double kLensReach = 38.602075429317395; // 1.4 × 22 × √(π/2)
constexpr double kLensSpread = 31.112698372208094; // 22 × √2
constexpr int kSpare = 8;            // ticks painted beyond each end of the window
constexpr double kEdge = 36;         // the edge roll's band
constexpr int kMinMarks = 12;
constexpr double kMinScroll = 40;

std::vector<RailTick> ticksOf(const std::vector<RailMark> &marks);
// The error function (Abramowitz–Stegun 7.1.26), odd.
double erf(double x);
// Where a point d from the lens centre is drawn under a lens of strength a:
// the integral of the lens's magnification, so ticks part as they grow.
double swollen(double d, double a);
// The scale of a tick d from the lens centre.
double scaleAt(double d, double a);
// The largest multiple of 6 within 90 % of the room and 680.
double railHeight(double room);
// The window offset's limits for count marks in a rail of height h; equal
// when the ticks are fewer than the rail holds (centred).
std::pair<double, double> ends(int count, double h);
// The y of line l (a fractional mark index).
inline double yOfLine(double line, double h, double offset) { return h - (line + 0.5) * kSlot + offset; }
// The line under y, through a lens of (amount, centre) when there is one.
double lineAt(double y, double h, double offset, std::optional<std::pair<double, double>> lens);
// The edge roll's speed in lines per second (positive: towards older).
double rollSpeed(double pointerY, double h);
// Lines run from −0.499 to count − 0.501.
double clampLine(double line, int count);
double easeOutCubic(double t);
} // namespace rail

} // namespace quorvel::chat_chrome
