/*
 * Starts a TURN server as a child process and sets up a call between two media sides that are
 * expected to use nothing but relay candidates. LoopbackTurn finds a free port, launches the
 * server and reports success only after it has answered a STUN request. The test then gives both
 * sides that port in their server entry, crosses their candidates through the event loop and waits
 * until both links are connected. Relay use is checked twice: in the candidates that crossed, and
 * in one side's own statistics.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

class RelayTestDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("relay-test");
        stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true volume=0.3"));
        co_return stream;
    }
};

// Debian's TURN server on 127.0.0.1, on a free port, with one user.
struct LoopbackTurn {
    // Holds the server's pid file and user database. It is declared before the process, so it is
    // removed after the process object is gone.
    QTemporaryDir dir;
    QProcess server;
    quint16 port = 0;

    // What the server has printed in the current attempt. startOnce() empties it and looks in it
    // for the start-up lines, and failure messages quote its tail.
    QByteArray seen;

    // Makes up to three attempts and stops the process after each failed one, because a QProcess
    // that is still running cannot be started again. A false return has already recorded a test
    // failure.
    bool start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        if (exe.isEmpty()) {
            ADD_FAILURE() << "turnserver is missing (Debian package coturn, in scripts/setup.sh)";
            return false;
        }
        // A port taken between the probe and the server's own bind shows in
        // its log; another port is tried then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce(exe))
                return true;
            stop();
        }
        ADD_FAILURE() << "turnserver did not answer: " << seen.right(1500).toStdString();
        return false;
    }

    bool startOnce(const QString &exe)
    {
        seen.clear();
        port = freePort();
        if (port == 0)
            return false;
        // Relay ports of its own, below the system's ephemeral range, so
        // that test programs running side by side do not take each other's.
        const int relayBase = 20000 + int(QRandomGenerator::global()->bounded(240)) * 50;
        // Error output is merged into standard output, so a bind failure is found whichever stream
        // carries it.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // The relay range is one block of 50 ports. A draw of 0 gives 20000 to 20049 and the
        // highest draw, 239, gives 31950 to 31999, so two programs share either a whole block or
        // no port.
        server.start(exe, {"-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1", QStringLiteral("--listening-port=%1").arg(port),
                           QStringLiteral("--min-port=%1").arg(relayBase), QStringLiteral("--max-port=%1").arg(relayBase + 49), "--lt-cred-mech", "--user=stel:s3cret", "--realm=loopback.test",
                           "--allow-loopback-peers", "--no-cli", "--no-tls", "--no-dtls", "--no-tcp-relay",
                           QStringLiteral("--pidfile=%1/turn.pid").arg(dir.path()), "--log-file=stdout", "--simple-log",
                           QStringLiteral("--userdb=%1/turn.db").arg(dir.path())});
        if (!server.waitForStarted(5000))
            return false;
        // A failed bind ends the wait too, so a taken port does not cost the full 10 s. That is
        // why the bind message is looked for again below, even when the wait succeeded.
        const bool up = pumpUntil([&] {
            seen += server.readAll();
            return seen.contains("IO method (admin thread)") || seen.contains("Cannot bind");
        }, 10000);
        if (!up || seen.contains("Cannot bind"))
            return false;
        return answersBinding();
    }

    // Free for both UDP and TCP on loopback: the server listens on both.
    static quint16 freePort()
    {
        // The system picks a UDP port and TCP then tries the same number. If TCP cannot have it,
        // both sockets close and a new pair is tried; after 20 misses the result is 0, which
        // startOnce() treats as failure. Both sockets are closed on return, so the port is only
        // likely to be free, not reserved.
        for (int i = 0; i < 20; ++i) {
            QUdpSocket udp;
            if (!udp.bind(QHostAddress::LocalHost, 0))
                continue;
            QTcpServer tcp;
            if (tcp.listen(QHostAddress::LocalHost, udp.localPort()))
                return udp.localPort();
        }
        return 0;
    }

    // A STUN binding request over UDP: the listener is up when it is answered.
    bool answersBinding()
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            return false;
        // A STUN header is 20 bytes: type, length, cookie and transaction id. The length stays
        // zero because no attributes follow.
        QByteArray request(20, '\0');
        request[1] = '\x01';
        const char cookie[] = {'\x21', '\x12', '\xA4', '\x42'};
        for (int i = 0; i < 4; ++i)
            request[4 + i] = cookie[i];
        // The transaction id is random and the reply must repeat it, so a datagram that belongs to
        // another exchange is not taken for the answer.
        for (int i = 8; i < 20; ++i)
            request[i] = char(QRandomGenerator::global()->bounded(256));
        // A datagram sent before the server listens is simply lost, so the same request goes out
        // up to 20 times, 500 ms apart, about 10 s in all. As the id does not change, a late reply
        // to an earlier try still counts.
        for (int tries = 0; tries < 20; ++tries) {
            probe.writeDatagram(request, QHostAddress::LocalHost, port);
            const bool answered = pumpUntil([&] { return probe.hasPendingDatagrams(); }, 500);
            seen += server.readAll();
            if (answered) {
                const QByteArray reply = probe.receiveDatagram().data();
                // The first datagram decides: it must be a binding success response with the same
                // id, and anything else ends the probe with false.
                return reply.size() >= 20 && reply[0] == '\x01' && reply[1] == '\x01' && reply.mid(8, 12) == request.mid(8, 12);
            }
        }
        return false;
    }

    // Asks the process to end, kills it after 3 s and waits again, so that a new attempt can reuse
    // the QProcess. With nothing running it returns at once, so the destructor can call it after
    // an earlier stop.
    void stop()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        if (!server.waitForFinished(3000))
            server.kill();
        server.waitForFinished(3000);
    }

    ~LoopbackTurn() { stop(); }
};

} // namespace

TEST(RelayOnly, SelectedCandidatesAreRelays)
{
    gst::requireElements(gst::callElements());
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    const auto devices = std::make_shared<RelayTestDevices>();
    LoopbackTurn turn;
    ASSERT_TRUE(turn.start());
    // Built after start(), which sets the port. The user name and credential must match the --user
    // argument given to the server.
    const QVariantMap entry{{"urls", QStringList{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(turn.port)}},
                            {"username", "stel"}, {"credential", "s3cret"}};
    {
        // Both sides live in this inner block, so they are destroyed before the server stops, also
        // when an assertion leaves the test early.
        RtcMedia a(devices, VoiceSettings{}, [entry] { return std::optional<QVariantMap>(entry); });
        RtcMedia b(devices, VoiceSettings{}, [entry] { return std::optional<QVariantMap>(entry); });
        waitFor(a.start(), 10000);
        waitFor(b.start(), 10000);
        QStringList candidates;
        // Declared ahead of both callbacks, which hold them by reference. pb is still null while
        // pa is being made; the queued call reads it only when the event loop runs.
        RtcPeer *pa = nullptr;
        RtcPeer *pb = nullptr;
        pa = a.peerWith("b", [&](QVariantMap c) {
            candidates << c.value("candidate").toString();
            QTimer::singleShot(0, &b, [&, c] { pb->addCandidate(c); });
        }, [] {}, true);
        pb = b.peerWith("a", [&](QVariantMap c) {
            candidates << c.value("candidate").toString();
            QTimer::singleShot(0, &a, [&, c] { pa->addCandidate(c); });
        }, [] {}, true);
        const QString offer = waitFor(pa->makeOffer(), 20000);
        const QString answer = waitFor(pb->takeOffer(offer), 20000);
        waitFor(pa->takeAnswer(answer), 20000);
        ASSERT_TRUE(pumpUntil([&] {
            return a.links().value("b", PeerLink::connecting) == PeerLink::connected
                && b.links().value("a", PeerLink::connecting) == PeerLink::connected;
        }, 30000)) << candidates.join("\n").toStdString() << "\n" << (turn.seen + turn.server.readAll()).right(1500).toStdString();

        // With no candidates the loop below would pass without checking anything; the count of
        // local candidates further down guards the statistics in the same way.
        ASSERT_FALSE(candidates.isEmpty());
        for (const QString &c : candidates)
            EXPECT_TRUE(c.contains(" typ relay")) << c.toStdString();
        // The connection's own view: every local candidate is a relay.
        const StatsReports reports = waitFor(a.peerStats("b"), 10000);
        int locals = 0;
        for (const StatsReport &r : reports) {
            if (r.type != u"local-candidate")
                continue;
            ++locals;
            // The type may stand under either spelling of the key; the hyphenated one is
            // preferred.
            const QString type = r.values.value("candidate-type", r.values.value("candidateType")).toString();
            EXPECT_EQ(type, QStringLiteral("relay"));
        }
        EXPECT_GT(locals, 0);
        waitFor(a.stop(), 10000);
        waitFor(b.stop(), 10000);
    }
}
