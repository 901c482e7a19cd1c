#pragma once
// What the screen benchmarks read: the process's resident memory, the 95th
// percentile of a run of frame times, and a wheel turn sent to a viewport.

#include <QApplication>
#include <QFile>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace bench_common {

// Resident memory as the kernel's status file reports it (VmRSS).
inline double vmRssMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Resident pages from statm, at 4 KiB a page.
inline double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// The time at 95 % of the count, the last one at most.
inline double p95OfCount(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

// The time at 95 % of the way from the first to the last.
inline double p95OfSpan(std::vector<double> ms) {
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[size_t(double(ms.size() - 1) * 0.95)];
}

// One wheel notch (or delta) over the viewport's corner.
inline void wheelOnce(QWidget *port, int delta) {
    QWheelEvent e(QPointF(100, 100), port->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &e);
}

} // namespace bench_common
