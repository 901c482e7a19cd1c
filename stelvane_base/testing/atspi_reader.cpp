#include "stelvane_base/testing/atspi_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace stelvane::testing {

bool atSpiReaderTools()
{
    for (const char *tool : {"dbus-run-session", "xvfb-run", "Xvfb", "dbus-send"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool atSpiHelperRun() { return qEnvironmentVariable("STELVANE_ATSPI_HELPER") == u"1"; }

AtSpiReading readThroughAtSpi(const QByteArray &readerScript)
{
    AtSpiReading reading;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        reading.out = QStringLiteral("no temporary folder");
        return reading;
    }
    QFile script(dir.filePath(QStringLiteral("reader.py")));
    if (!script.open(QIODevice::WriteOnly) || script.write(readerScript) != readerScript.size()) {
        reading.out = QStringLiteral("the reader script could not be written");
        return reading;
    }
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its own home and runtime folder: nothing of the user's is read or written.
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
    env.insert(QStringLiteral("STELVANE_ATSPI_HELPER"), QStringLiteral("1"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("/usr/bin/python3"),
               script.fileName(), QCoreApplication::applicationFilePath()});
    reading.finished = run.waitForFinished(90000);
    if (!reading.finished) {
        run.kill();
        run.waitForFinished(5000);
    }
    reading.exitCode = run.exitCode();
    reading.out = QString::fromUtf8(run.readAll());
    return reading;
}

} // namespace stelvane::testing
