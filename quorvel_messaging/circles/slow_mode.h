#pragma once

#include <QList>
#include <QString>

namespace quorvel {

class CircleSpace;

// The slow-mode steps of a space, in seconds; 0 is off.
const QList<int> &slowModeSteps();
int slowModeOf(const CircleSpace &space);
QString slowModeLabel(int seconds);
// The countdown until a member may write again, "m:ss".
QString slowModeLeft(qint64 leftMs);

} // namespace quorvel
