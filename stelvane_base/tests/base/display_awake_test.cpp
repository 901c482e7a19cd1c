// Keeping the display on, against a screen saver of the test's own on a
// message bus of its own (never the user's session).

#include "stelvane_base/display_awake.h"

#include "stelvane_base/testing/wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using stelvane::platform::DisplayAwake;
using stelvane::testing::pumpUntil;

// A dbus-daemon on a socket in a temporary folder.
class AwakeTestBus {
public:
    // Members go in reverse order, so the daemon is gone before the folder that holds its socket
    // and configuration.
    ~AwakeTestBus()
    {
        if (_daemon.state() == QProcess::NotRunning)
            return;
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000))
            _daemon.kill();
        // Collects the process after a kill. When the daemon has already ended on terminate(),
        // this returns at once.
        _daemon.waitForFinished(2000);
    }
    // The bus's address; empty when it did not start.
    QString start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty() || !_dir.isValid())
            return {};
        QFile config(_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return {};
        // One socket in the temporary folder, and a policy that lets any client own any name: the
        // test needs that to take the screen saver's name. The service folder is the temporary one
        // too, which holds no service files, so the bus cannot start a real screen saver by
        // itself.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:path=%1</listen><servicedir>%2</servicedir>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(_dir.filePath(QStringLiteral("bus")), _dir.path())
                         .toUtf8());
        // The daemon opens the file by its name, so the buffered text has to be on disk before it
        // starts.
        config.close();
        _daemon.setStandardErrorFile(QProcess::nullDevice());
        // With --nofork the daemon stays the direct child, which the destructor can stop;
        // --print-address=1 sends the address to standard output, where the loop below reads it.
        _daemon.start(exe, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(5000))
            return {};
        // Waits for a whole line, since a first read may bring only part of one. A timeout or an
        // early exit ends the loop as well; if nothing was printed, the address is empty and the
        // tests skip.
        while (!_daemon.canReadLine() && _daemon.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(_daemon.readLine()).trimmed();
    }

private:
    QTemporaryDir _dir;
    QProcess _daemon;
};

// The desktop's screen saver: what it was asked, cookies from 7 up.
class TestScreenSaver : public QDBusVirtualObject {
public:
    QStringList heard;
    QList<uint> held;

    QString introspect(const QString &) const override { return {}; }
    // Returning false marks the message as not handled, and QtDBus then answers the caller with an
    // error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != u"org.freedesktop.ScreenSaver")
            return false;
        if (message.member() == u"Inhibit") {
            const QVariantList args = message.arguments();
            // Argument 0 is the application's name and argument 1 the reason. value() gives an
            // empty variant when the argument is missing, so a malformed call shows up in heard
            // instead of stopping the test.
            heard << QStringLiteral("Inhibit %1").arg(args.value(1).toString());
            const uint cookie = _next++;
            held << cookie;
            // The cookie goes out as a uint, the D-Bus type this call's reply has; a plain int
            // would change the reply's signature.
            connection.send(message.createReply(QVariant::fromValue(cookie)));
            return true;
        }
        if (message.member() == u"UnInhibit") {
            const uint cookie = message.arguments().value(0).toUInt();
            heard << QStringLiteral("UnInhibit %1").arg(cookie);
            // An unknown cookie removes nothing, so a wrong UnInhibit leaves held filled and the
            // test's wait for it to empty runs out.
            held.removeOne(cookie);
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    uint _next = 7;
};

} // namespace

TEST(DisplayAwakeOnTheBus, AHoldInhibitsTheScreenSaverUntilItGoes)
{
    // Declared first so that it is destroyed last, after the connection, the saver and the awake
    // object that use the bus.
    AwakeTestBus bus;
    const QString address = bus.start();
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon here";
    QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("awake-test-desktop"));
    ASSERT_TRUE(desktop.isConnected());
    TestScreenSaver saver;
    // The object is registered before the name is taken, so whoever finds the name also finds
    // something that answers.
    ASSERT_TRUE(desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    const std::shared_ptr<DisplayAwake> awake = DisplayAwake::makeSystem(address);
    {
        auto hold = awake->hold(QStringLiteral("Playing a video"));
        // The saver is called from this thread's event loop, so the request reaches it only while
        // pumpUntil turns that loop.
        ASSERT_TRUE(pumpUntil([&] { return saver.held.size() == 1; }));
        EXPECT_EQ(saver.heard, QStringList{QStringLiteral("Inhibit Playing a video")});
    }
    ASSERT_TRUE(pumpUntil([&] { return saver.held.isEmpty(); })) << "the hold went, the inhibition stays";
    EXPECT_EQ(saver.heard.value(1), QStringLiteral("UnInhibit 7"));

    // Let go before the desktop answered: it is given back once the cookie comes.
    awake->hold(QStringLiteral("A short one")).reset();
    // Two entries come from the first hold and two from this one. Its cookie is 8, because _next
    // moved on when the first hold took 7.
    ASSERT_TRUE(pumpUntil([&] { return saver.heard.size() == 4; }));
    EXPECT_EQ(saver.heard.value(2), QStringLiteral("Inhibit A short one"));
    EXPECT_EQ(saver.heard.value(3), QStringLiteral("UnInhibit 8"));
    EXPECT_TRUE(saver.held.isEmpty());
    desktop.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    // Qt keeps connections in a table by name, and connecting again under a name still in use
    // would give back the old connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("awake-test-desktop"));
}

TEST(DisplayAwakeOnTheBus, ADesktopWithoutAScreenSaverHoldsNothingAndFailsNothing)
{
    AwakeTestBus bus;
    const QString address = bus.start();
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon here";
    const std::shared_ptr<DisplayAwake> awake = DisplayAwake::makeSystem(address);
    auto hold = awake->hold(QStringLiteral("Playing a video"));
    // Nobody owns the screen saver's name on this bus, yet the caller still gets a hold, so it
    // need not treat such a desktop as a special case.
    ASSERT_NE(hold, nullptr);
    hold.reset();
}
