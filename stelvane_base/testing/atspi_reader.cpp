/*
 * Builds and runs a Python script that reads this test program's window over the accessibility
 * bus. A caller checks the tools, takes the shared script start, appends its own reading steps and
 * passes the whole to the runner. The runner starts the script in nested bus and X sessions, and
 * the script starts this executable again as the helper. Output from both comes back in one text.
 */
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
    // Importing the module is the real test: it must work in the same interpreter that later runs
    // the script. A failed start, a timeout, a crash or a non-zero exit each count as missing.
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool atSpiHelperRun() { return qEnvironmentVariable("STELVANE_ATSPI_HELPER") == u"1"; }

QByteArray atSpiReaderStart(const char *helperTest, int depth)
{
    // The placeholders are replaced by plain, case-sensitive text search, so the lowercase depth
    // variable stays as it is. With a depth of 2, walk yields the root, its children and its
    // grandchildren.
    return QByteArray(R"PY(
import os, subprocess, sys, time
import pyatspi

# Tell applications that a screen reader listens, as a desktop would.
pyatspi.Registry.getDesktop(0)
subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '--type=method_call', '/org/a11y/bus',
                'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled',
                'variant:boolean:true'], check=False)
# The test program points its session bus away; it is given this private one back.
env = dict(os.environ, STELVANE_ATSPI_BUS=os.environ['DBUS_SESSION_BUS_ADDRESS'])
helper = subprocess.Popen([sys.argv[1], '--gtest_filter=HELPER'], env=env)
def walk(acc, depth=0):
    if acc is None or depth > DEPTH:
        return
    yield acc
    for i in range(acc.childCount):
        try:
            yield from walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            pass
)PY")
        .replace("HELPER", helperTest)
        .replace("DEPTH", QByteArray::number(depth));
}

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
    // Closing flushes the buffered text, so Python finds the whole script on disk.
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its own home and runtime folder: nothing of the user's is read or written.
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // Makes the helper's Qt draw on the X server xvfb-run provides, even if the caller chose
    // another platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
    env.insert(QStringLiteral("STELVANE_ATSPI_HELPER"), QStringLiteral("1"));
    // Declared after dir, so the process object is destroyed before the folder is removed.
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The last argument reaches the script as sys.argv[1], the program it starts as the helper.
    run.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("/usr/bin/python3"),
               script.fileName(), QCoreApplication::applicationFilePath()});
    reading.finished = run.waitForFinished(90000);
    if (!reading.finished) {
        run.kill();
        run.waitForFinished(5000);
    }
    // Output is kept after a timeout too; the exit code has meaning only when finished is true.
    reading.exitCode = run.exitCode();
    reading.out = QString::fromUtf8(run.readAll());
    return reading;
}

} // namespace stelvane::testing
