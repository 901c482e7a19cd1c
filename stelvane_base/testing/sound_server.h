#pragma once

// A sound server of the test's own: a private server with one null sink
// "musictest" at 48 kHz in a temporary folder, reached on its socket only.
// The client library's cookie and settings point into the folder too.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace stelvane::testing {

class SoundServer {
public:
    SoundServer() = default;
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // Empty when the server did not start; why() says why.
    QString start();
    const QString &why() const { return _why; }
    QString address() const { return _address; }

    static inline const QString sink = QStringLiteral("musictest");

private:
    QTemporaryDir _dir;
    QProcess _server;
    QString _address, _why;
};

} // namespace stelvane::testing
