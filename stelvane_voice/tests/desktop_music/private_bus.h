/*
 * Runs a dbus-daemon of its own for a test and gives out its address. start() writes the
 * configuration, launches the daemon and reads the address from its output; offer() then adds
 * service files to the folder start() made, so it has to come second. The daemon lives as long as
 * the object.
 */
#pragma once

// A message bus of the test's own (never the user's): a dbus-daemon on a
// socket in a temporary folder, with a folder of services it could start.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace desktop_music_testing {

class PrivateBus {
public:
    PrivateBus() = default;
    // Asks the daemon to stop and kills it after five seconds. It ends before the members go, and
    // with them the folder that holds its socket.
    ~PrivateBus()
    {
        if (_daemon.state() == QProcess::NotRunning)
            return;
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000))
            _daemon.kill();
        _daemon.waitForFinished(2000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // The bus's address; empty when it did not start.
    QString start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty() || !_dir.isValid())
            return {};
        const QString services = _dir.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        QFile config(_dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                    "<servicedir>%2</servicedir>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(_dir.filePath(QStringLiteral("bus")), services)
                         .toUtf8());
        config.close();
        _daemon.setStandardErrorFile(QProcess::nullDevice());
        // Without forking, the daemon stays the child that QProcess can stop. It prints its
        // address to standard output.
        _daemon.start(exe, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(5000))
            return {};
        // Output may arrive in pieces, so this waits for a whole line. After five silent seconds
        // or the daemon's exit it gives up, and the address stays empty.
        while (!_daemon.canReadLine() && _daemon.waitForReadyRead(5000)) {
        }
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        return _address;
    }

    // A service the bus knows how to start (that never starts).
    void offer(const QString &name)
    {
        // The bus may notice the new file a moment later, so callers should poll.
        QFile file(_dir.filePath(QStringLiteral("services/%1.service").arg(name)));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/false\n").arg(name).toUtf8());
    }

    const QString &address() const { return _address; }

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
};

} // namespace desktop_music_testing
