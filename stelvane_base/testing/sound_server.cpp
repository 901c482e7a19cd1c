/*
 * Runs a private PulseAudio daemon as a child process and points this process's client library at
 * settings of its own. start() prepares the temporary folder, launches the daemon and waits for
 * its socket, then returns the address; the destructor stops the daemon. Clients have to connect
 * after start(), which sets the PULSE_ variables they read.
 */
#include "stelvane_base/testing/sound_server.h"

#include "stelvane_base/testing/wait.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace stelvane::testing {

SoundServer::~SoundServer()
{
    if (_server.state() == QProcess::NotRunning)
        return;
    // The daemon is stopped here because _dir is removed after this body, and it should not lose
    // its folder while running. It gets 5 seconds to end by itself before the kill.
    _server.terminate();
    if (!_server.waitForFinished(5000))
        _server.kill();
    _server.waitForFinished(2000);
}

QString SoundServer::start()
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (!_dir.isValid() || exe.isEmpty()) {
        _why = QStringLiteral("pulseaudio is missing (Debian package pulseaudio, in scripts/setup.sh)");
        return {};
    }
    QFile(_dir.filePath(QStringLiteral("client.conf"))).open(QIODevice::WriteOnly);
    qputenv("PULSE_CLIENTCONFIG", _dir.filePath(QStringLiteral("client.conf")).toUtf8());
    qputenv("PULSE_COOKIE", _dir.filePath(QStringLiteral("cookie")).toUtf8());
    const QString socket = _dir.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    _server.setProcessEnvironment(env);
    _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n skips the default startup script, so only the two modules named here are loaded. Without
    // daemonizing, the daemon stays the child process that _server can stop.
    _server.start(exe, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--log-level=error"),
                        QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                        QStringLiteral("--load=module-null-sink sink_name=%1 rate=48000").arg(sink)});
    // A started process need not be listening yet; the socket file shows that the protocol module
    // is up.
    if (!_server.waitForStarted(5000) || !pumpUntil([&] { return QFile::exists(socket); }, 10000)) {
        _why = QStringLiteral("the sound server did not start");
        return {};
    }
    _address = QStringLiteral("unix:") + socket;
    return _address;
}

} // namespace stelvane::testing
