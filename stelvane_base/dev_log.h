#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace stelvane {

// The developer log: one line per call, "topic: text". Never pass secrets.
void devLog(QStringView topic, const QString &line);

// Logs the exception being handled as "<what>: <why>" under the topic. Call
// it only inside a catch block: one line for every failure that goes no
// further.
void logCaught(QStringView topic, const QString &what);

// Where log lines go besides standard error; returns the previous sink.
using LogSink = std::function<void(const QString &line)>;
LogSink setLogSink(LogSink sink);

// Collects log lines while alive (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return _lines; }
    bool contains(QStringView part) const;
    int count(QStringView part) const;
    void clear() { _lines.clear(); }

private:
    QStringList _lines;
    LogSink _previous;
};

} // namespace stelvane
