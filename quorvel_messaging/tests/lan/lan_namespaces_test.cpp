/*
 * Runs two copies of the lan_peer program in separate network namespaces and checks that they link
 * over a bridge and pass one acknowledged envelope. BridgedPair builds the network by calling the
 * ip tool step by step through runIp, and its destructor takes it down again. The test skips
 * without root or when the network cannot be built, so a pass is reported only after both programs
 * have really run. The verdict comes from their exit codes and from the lines they print.
 */
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using stelvane::crypto::NetCrypto;

namespace {

bool runIp(const QStringList &args, QString *why)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    // Not starting, running past ten seconds, crashing and a non-zero exit all count as failure.
    // The reason is written to why only then, so a caller can reuse one string across many steps.
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        *why = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
               QString::fromUtf8(ip.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

// Two namespaces with one address each on 10.213.0.0/24, joined by a bridge
// in a third; all of it goes with the namespaces.
struct BridgedPair {
    // The process id keeps names of parallel runs apart, and the remainder keeps them short: at
    // most five digits, so an interface such as qvqla12345 has 10 characters, within Linux's limit
    // of 15. It must stay declared before the names built from it.
    QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
    QString a = QStringLiteral("qla") + tag, b = QStringLiteral("qlb") + tag, hub = QStringLiteral("qlh") + tag;
    QString problem;

    bool make()
    {
        const QStringList h{QStringLiteral("-n"), hub};
        QList<QStringList> steps{
            {"netns", "add", a},
            {"netns", "add", b},
            {"netns", "add", hub},
            h + QStringList{"link", "add", "br0", "type", "bridge"},
            h + QStringList{"link", "set", "br0", "up"},
        };
        const std::pair<QString, QString> sides[] = {{a, QStringLiteral("10.213.0.1/24")},
                                                     {b, QStringLiteral("10.213.0.2/24")}};
        for (const auto &[ns, address] : sides) {
            // Each side gets one veth pair: the qv end goes into the device's namespace and the qw
            // end into the hub, where it becomes a port of br0.
            const QString end = QStringLiteral("qv") + ns, far = QStringLiteral("qw") + ns;
            // The order matters: a pair is created in the current namespace, and commands with -n
            // find an end only after it has been moved. Addresses come after the move because
            // changing namespace drops them.
            steps << QStringList{"link", "add", end, "type", "veth", "peer", "name", far}
                  << QStringList{"link", "set", end, "netns", ns} << QStringList{"link", "set", far, "netns", hub}
                  << h + QStringList{"link", "set", far, "master", "br0"} << h + QStringList{"link", "set", far, "up"}
                  << QStringList{"-n", ns, "addr", "add", address, "dev", end}
                  << QStringList{"-n", ns, "link", "set", end, "up"};
        }
        // The first failing step ends the build and leaves its message in problem; the destructor
        // still runs for whatever was made.
        for (const QStringList &step : steps) {
            if (!runIp(step, &problem))
                return false;
        }
        return true;
    }
    ~BridgedPair()
    {
        QString ignored;
        // All three names are tried even after a partial build, so deleting one that was never
        // created may fail, and that message is dropped.
        for (const QString &ns : {a, b, hub})
            runIp({QStringLiteral("netns"), QStringLiteral("del"), ns}, &ignored);
    }
};

} // namespace

TEST(LanNamespaces, TwoDevicesOnABridgeFindEachOtherByBeaconAndCarryAnAcknowledgedEnvelope)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making network namespaces needs root; this test runs where it may (CI runs as root)";
    BridgedPair pair;
    if (!pair.make())
        GTEST_SKIP() << "network namespaces cannot be made here: " << pair.problem.toStdString();

    const QString idA = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QString idB = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QString key = NetCrypto::hex(NetCrypto::randomBytes(32));
    const QString peer = QStringLiteral(QUORVEL_LAN_PEER);
    // Declared after pair and so destroyed first: if an ASSERT returns early, a child still
    // running is killed before its namespace is deleted.
    QProcess answering, sending;
    // Both get the same key, with own id and friend id swapped.
    answering.start(QStringLiteral("ip"), {"netns", "exec", pair.a, peer, idA, idB, key, "answer"});
    sending.start(QStringLiteral("ip"), {"netns", "exec", pair.b, peer, idB, idA, key, "send"});
    // The program gives up by itself after 40 seconds, so 60 leaves room for it to report its own
    // failure.
    ASSERT_TRUE(sending.waitForFinished(60000));
    ASSERT_TRUE(answering.waitForFinished(60000));
    const QString said = QString::fromUtf8(sending.readAllStandardOutput());
    const QString heard = QString::fromUtf8(answering.readAllStandardOutput());
    EXPECT_EQ(sending.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(answering.exitCode(), 0) << heard.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("linked"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("acknowledged"))) << said.toStdString();
    EXPECT_TRUE(heard.contains(QStringLiteral("got across the bridge via lan"))) << heard.toStdString();
}
