/*
 * Reads a space's slow-mode delay as one of a fixed list of steps, and words delays and countdowns
 * for display.
 */
#include "quorvel_messaging/circles/slow_mode.h"

#include "quorvel_messaging/circles/circle.h"

namespace quorvel {

const QList<int> &slowModeSteps() {
    static const QList<int> steps{0, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    return steps;
}

int slowModeOf(const CircleSpace &space) {
    auto slow = space.extra.find("slow");
    if (slow == space.extra.end())
        return 0;
    const auto s = jsonInteger(*slow);
    // Compared as read: a value beyond int must not wrap onto a step.
    for (int step : slowModeSteps())
        if (s && *s == step)
            return step;
    // A value between the steps, such as 7, counts as off and is not rounded.
    return 0;
}

QString slowModeLabel(int s) {
    if (s < 1)
        return QStringLiteral("Off");
    if (s < 60)
        return QStringLiteral("%1 seconds").arg(s);
    if (s > 3599)
        return s == 3600 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(s / 3600);
    if (s == 60)
        return QStringLiteral("1 minute");
    return QStringLiteral("%1 minutes").arg(s / 60);
}

QString slowModeLeft(qint64 ms) {
    // A started second counts as whole: 61001 ms gives 62 and reads "1:02", so "0:00" shows only
    // when no time is left.
    const qint64 secs = ms / 1000 + (ms % 1000 >= 1 ? 1 : 0);
    return QStringLiteral("%1:%2").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0'));
}

} // namespace quorvel
