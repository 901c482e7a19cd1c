#pragma once

#include <QFile>

#include <malloc.h>

// The process's resident high-water mark in MB; reset() starts it again from
// what is resident now.
struct PeakMemory {
    static long statusKb(const char *field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        const QByteArray key = QByteArray(field) + ':';
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
        return 0;
    }
    long baseKb = 0;
    void reset() {
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
        baseKb = statusKb("VmRSS");
    }
    double peakMb() const { return double(statusKb("VmHWM") - baseKb) / 1024; }
};

