/*
 * Sends developer log lines to standard error and to one process-wide sink that can be swapped at
 * run time. devLog copies the sink under the mutex and calls it after unlocking, so a sink that
 * swaps sinks itself does not deadlock. LogCapture puts itself in front of the sink it finds and
 * puts that one back when destroyed, so nested captures must end in reverse order of creation.
 */
#include "stelvane_base/dev_log.h"

#include "stelvane_base/user_error.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace stelvane {
namespace {

QMutex &sinkMutex() {
    static QMutex m;
    return m;
}

LogSink &sinkSlot() {
    static LogSink sink;
    return sink;
}

bool quiet() {
    static const bool q = qEnvironmentVariableIsSet("STELVANE_QUIET_LOG");
    return q;
}

} // namespace

void devLog(QStringView topic, const QString &line) {
    const QString full = topic.toString() + QStringLiteral(": ") + line;
    LogSink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = sinkSlot();
    }
    if (sink)
        sink(full);
    if (!quiet()) {
        const QByteArray bytes = full.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
}

void logCaught(QStringView topic, const QString &what) {
    // The bare throw raises the exception in flight again so that its type can be told apart here;
    // with none in flight it ends in std::terminate.
    const auto why = []() -> QString {
        try {
            throw;
        } catch (const std::exception &e) {
            return errorText(e);
        } catch (...) {
            return QStringLiteral("an unknown failure");
        }
    };
    devLog(topic, what + QStringLiteral(": ") + why());
}

LogSink setLogSink(LogSink sink) {
    QMutexLocker lock(&sinkMutex());
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    _previous = setLogSink([this](const QString &line) {
        _lines.append(line);
        if (_previous)
            _previous(line);
    });
}

LogCapture::~LogCapture() { setLogSink(std::move(_previous)); }

bool LogCapture::contains(QStringView part) const { return count(part) > 0; }

int LogCapture::count(QStringView part) const {
    int n = 0;
    for (const QString &l : _lines)
        if (l.contains(part))
            ++n;
    return n;
}

} // namespace stelvane
