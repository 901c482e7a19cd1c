/*
 * Runs a TURN server as a child process and reports it as up only once it answers. A start picks a
 * UDP port free on every host, writes a configuration with a fresh random secret, launches the
 * program and probes it with STUN requests; if it stays silent, the next free port is tried, up to
 * kStarts times. The secret, port and URLs are published only after that succeeds. Stopping ends
 * the child before removing its files, and runs both before each start and on destruction.
 */
#include "quorvel_messaging/relay_host/relay_turn.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <utility>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace quorvel::relay_host {

namespace {

const QString kTopic = QStringLiteral("relay-host");
const QString kConfig = QStringLiteral("turnserver.conf");
const QString kPid = QStringLiteral("turnserver.pid");
const QString kDb = QStringLiteral("turndb");
constexpr int kFirstRelayPort = 49152;
// Enough of the child's latest output to quote its last line in the log.
constexpr qint64 kTailBytes = 2048;

// Free for UDP on every host: nothing else holds it, shared or not.
bool udpFree(const QStringList &hosts, quint16 port)
{
    // Each probe gives the port back at the end of its turn, so the answer holds only for that
    // moment; start() moves on to another port if the server fails to come up.
    for (const QString &host : hosts) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(host), port, QAbstractSocket::DontShareAddress))
            return false;
    }
    return true;
}

std::optional<quint16> freePortFrom(const QStringList &hosts, int first, int count)
{
    // Counting in int lets the loop stop at 65535 instead of wrapping: from 65530 with a count of
    // 10 it looks at six ports.
    for (int p = first; p < first + count && p <= 65535; ++p)
        if (udpFree(hosts, quint16(p)))
            return quint16(p);
    return std::nullopt;
}

// A block of relay ports in the dynamic range that leaves out the listening port.
int relayBaseFor(quint16 port)
{
    // The 16384 ports from 49152 up are cut into equal blocks. At least two must fit, or a
    // listening port inside the only block would keep the loop below from ending.
    const int blocks = (65536 - kFirstRelayPort) / RelayTurn::kRelayPorts;
    for (;;) {
        const int base = kFirstRelayPort + int(QRandomGenerator::global()->bounded(blocks)) * RelayTurn::kRelayPorts;
        // A listening port below 49152 lies outside every block, so the first draw is then taken.
        if (port < base || port >= base + RelayTurn::kRelayPorts)
            return base;
    }
}

QByteArray bindingRequest(const QByteArray &transaction)
{
    // STUN Binding request: type, length 0, the magic cookie, the transaction.
    return QByteArray::fromHex("000100002112a442") + transaction;
}

// Accepts a Binding success response (type 0x0101) that echoes our transaction in bytes 8 to 19.
// The length test comes first, as the indexing needs a full 20-byte header.
bool answers(const QByteArray &datagram, const QByteArray &transaction)
{
    return datagram.size() >= 20 && quint8(datagram[0]) == 0x01 && quint8(datagram[1]) == 0x01 &&
           datagram.mid(8, 12) == transaction;
}

// An empty list gives false, and so does a host that isn't a valid address, so loopback peers are
// not allowed by accident.
bool loopbackOnly(const QStringList &hosts)
{
    for (const QString &h : hosts)
        if (!QHostAddress(h).isLoopback())
            return false;
    return !hosts.isEmpty();
}

} // namespace

RelayTurn::RelayTurn() = default;

RelayTurn::~RelayTurn()
{
    stop();
}

// The text holds the shared secret, so whoever writes it out must keep the file private.
QByteArray RelayTurn::configText(const QStringList &hosts, quint16 port, int relayBase, const QString &secret,
                                 const QString &folder)
{
    QStringList lines{QStringLiteral("listening-port=%1").arg(port)};
    for (const QString &h : hosts)
        lines << QStringLiteral("listening-ip=") + h;
    for (const QString &h : hosts)
        lines << QStringLiteral("relay-ip=") + h;
    // The port range is inclusive, hence the -1: a base of 49152 with 100 ports would end at
    // 49251.
    lines << QStringLiteral("min-port=%1").arg(relayBase) << QStringLiteral("max-port=%1").arg(relayBase + kRelayPorts - 1)
          << QStringLiteral("use-auth-secret") << QStringLiteral("static-auth-secret=") + secret
          << QStringLiteral("realm=quorvel-relay") << QStringLiteral("server-name=quorvel-relay")
          << QStringLiteral("no-cli") << QStringLiteral("no-tls") << QStringLiteral("no-dtls") << QStringLiteral("no-tcp")
          << QStringLiteral("no-tcp-relay") << QStringLiteral("no-rfc5780") << QStringLiteral("no-software-attribute")
          << QStringLiteral("fingerprint") << QStringLiteral("relay-threads=2") << QStringLiteral("no-multicast-peers")
          << QStringLiteral("denied-peer-ip=0.0.0.0-0.255.255.255");
    // Loopback peers only when nothing but this device can reach it;
    // otherwise they stay refused, so no one relays into this device's own
    // services.
    if (loopbackOnly(hosts))
        lines << QStringLiteral("allow-loopback-peers");
    // These paths use the same names as _clear(), which has to find the files again.
    lines << QStringLiteral("pidfile=") + QDir(folder).filePath(kPid) << QStringLiteral("userdb=") + QDir(folder).filePath(kDb)
          << QStringLiteral("log-file=stdout") << QStringLiteral("simple-log") << QStringLiteral("no-auth-pings")
          << QStringLiteral("no-dynamic-ip-list") << QStringLiteral("no-dynamic-realms");
    return (lines.join(u'\n') + u'\n').toUtf8();
}

QString RelayTurn::_file(const QString &name) const
{
    return QDir(_folder).filePath(name);
}

void RelayTurn::_clear()
{
    // With no folder set, the names would resolve against the current directory and files there
    // would be deleted.
    if (_folder.isEmpty())
        return;
    for (const QString &name : {kConfig, kPid, kDb})
        QFile::remove(_file(name));
}

QCoro::Task<bool> RelayTurn::start(TurnPlan plan)
{
    // The object may be destroyed while start() is suspended; this pointer turns null then and is
    // checked before any member is touched.
    QPointer<RelayTurn> self(this);
    stop();
    const QString program =
        plan.program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("turnserver")) : plan.program;
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        stelvane::devLog(kTopic, QStringLiteral("no TURN server beside the relay: turnserver is not installed"));
        co_return false;
    }
    if (plan.folder) {
        // A subfolder of its own, so that stop() can remove it without touching anything else in
        // the given folder.
        _folder = QDir(*plan.folder).filePath(QStringLiteral("turn"));
    } else {
        _temp = std::make_unique<QTemporaryDir>();
        _folder = _temp->path();
    }
    _clear(); // what a run cut off left
    if (!stelvane::durable::ensureOwnerOnlyDir(_folder)) {
        stelvane::devLog(kTopic, QStringLiteral("no TURN server beside the relay: its folder couldn't be made"));
        co_return false;
    }
    const QStringList hosts = plan.hosts.isEmpty() ? QStringList{QStringLiteral("127.0.0.1")} : plan.hosts;
    // The search begins just past plan.near: 5000 gives 5001. As an int, 65535 gives 65536, where
    // freePortFrom finds nothing, rather than wrapping to 0.
    int from = int(plan.near) + 1;
    for (int attempt = 0; attempt < kStarts; ++attempt) {
        const std::optional<quint16> port = freePortFrom(hosts, from, kPortsTried);
        if (!port)
            break;
        // The next attempt looks past this port, so a port that failed once isn't tried again in
        // the same start.
        from = *port + 1;
        // 32 random bytes make 64 hex digits, drawn anew for each attempt.
        const QString secret = QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(32).toHex());
        QString error;
        if (!stelvane::durable::writeAtomic(_file(kConfig), configText(hosts, *port, relayBaseFor(*port), secret, _folder),
                                            stelvane::durable::Access::OwnerOnly, &error)) {
            stelvane::devLog(kTopic, QStringLiteral("no TURN server beside the relay: ") + error);
            break;
        }
        auto *process = new QProcess(this);
        process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
        // Dies with the thread that started it (the relay's), and so with
        // this process however it ends.
        const pid_t parent = ::getpid();
        // This runs in the child between fork and exec, where only simple system calls are
        // permissible. If the parent died before prctl took effect, the signal would never come,
        // so the changed parent id is checked and the child exits by itself.
        process->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
        });
#endif
        connect(process, &QProcess::readyRead, this, [this, process] {
            _tail += process->readAll();
            if (_tail.size() > kTailBytes)
                _tail = _tail.right(kTailBytes);
        });
        _process = process;
        // Emptied for each attempt, so that a failure is not explained with output from the
        // previous child.
        _tail.clear();
        process->start(program, {QStringLiteral("-c"), _file(kConfig)});
        // A program that can't be launched at all won't do better on another port, so this gives
        // up instead of going round again.
        if (!process->waitForStarted(kReadyMs)) {
            stelvane::devLog(kTopic, QStringLiteral("no TURN server beside the relay: it would not start (%1)")
                                         .arg(process->errorString()));
            stop();
            co_return false;
        }
        auto ready = _ready(hosts, *port);
        const bool up = co_await std::move(ready);
        if (!self)
            co_return false;
        // The pointers are compared before process is dereferenced, since a stop() during the wait
        // would have deleted it.
        if (up && _process == process && process->state() == QProcess::Running) {
            _secret = secret;
            _port = *port;
            _up = true;
            for (const QString &h : hosts)
                _urls << QStringLiteral("turn:%1:%2?transport=udp").arg(h).arg(*port);
            // Connected only once the server is up, so it reports a child that ends by itself
            // later. _endChild() disconnects first, which keeps a deliberate stop out of the log.
            connect(process, &QProcess::finished, this, [this](int code) {
                if (!_up)
                    return;
                stelvane::devLog(kTopic, QStringLiteral("the TURN server beside the relay stopped (exit code %1)").arg(code));
            });
            stelvane::devLog(kTopic, QStringLiteral("TURN server beside the relay on UDP port %1").arg(*port));
            co_return true;
        }
        QString last = QString::fromUtf8(_tail).trimmed().section(u'\n', -1).trimmed();
        // The server's output may repeat its settings, so the secret is blanked out before the
        // line is logged.
        last.replace(secret, QStringLiteral("…"));
        stelvane::devLog(kTopic, QStringLiteral("the TURN server on port %1 did not come up: %2").arg(*port).arg(last));
        _endChild();
    }
    stelvane::devLog(kTopic, QStringLiteral("no TURN server beside the relay"));
    stop();
    co_return false;
}

// True once every host has answered within kReadyMs. A running process alone proves little, as the
// server may not have bound its sockets yet.
QCoro::Task<bool> RelayTurn::_ready(QStringList hosts, quint16 port)
{
    QPointer<RelayTurn> self(this);
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        co_return false;
    // One transaction serves all hosts; the sender's address tells the replies apart.
    const QByteArray transaction = stelvane::crypto::NetCrypto::randomBytes(12);
    QStringList waiting = hosts;
    QElapsedTimer clock;
    clock.start();
    while (!waiting.isEmpty() && clock.elapsed() < kReadyMs) {
        // A child that has already ended, for instance because its port was taken, can't answer,
        // so the rest of the wait is skipped.
        if (!_process || _process->state() != QProcess::Running)
            co_return false;
        // Requests go out again on each round to the hosts still silent, because UDP may drop them
        // and early ones may arrive before the server listens.
        for (const QString &h : waiting)
            socket.writeDatagram(bindingRequest(transaction), QHostAddress(h), port);
        // A real-time pause (not the app's clock, which tests may hold still),
        // with the event loop turning so that an ended child is seen.
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await std::move(pause);
        if (!self)
            co_return false;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            // The sender is turned into dotted IPv4 text and matched against the host strings, so
            // hosts must be written in exactly that form to be ticked off.
            if (d.senderPort() == port && answers(d.data(), transaction))
                waiting.removeAll(QHostAddress(d.senderAddress().toIPv4Address()).toString());
        }
    }
    co_return waiting.isEmpty();
}

void RelayTurn::_endChild()
{
    // _process is null before the waits below begin, so nothing called meanwhile takes the ending
    // child for a live one.
    if (QProcess *process = std::exchange(_process, nullptr)) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            // Asks politely, then kills. Each wait blocks this thread for up to 1.5 seconds, 3 in
            // all.
            if (!process->waitForFinished(1500)) {
                process->kill();
                process->waitForFinished(1500);
            }
        }
        delete process;
    }
}

// The order matters: the child ends before its files go, and _folder is cleared last because
// _clear() and rmdir need it. Calling this with nothing running is harmless.
void RelayTurn::stop()
{
    _up = false;
    _secret.clear();
    _urls.clear();
    _port = 0;
    _endChild();
    _clear();
    // rmdir removes only an empty folder, so one holding other files stays. A temporary folder is
    // removed by its own object instead.
    if (!_folder.isEmpty() && !_temp)
        QDir().rmdir(_folder);
    _temp.reset();
    _folder.clear();
}

bool RelayTurn::running() const
{
    // _up stays true when the child ends by itself, so the process state is checked as well.
    return _up && _process && _process->state() == QProcess::Running;
}

relay::TurnConfig RelayTurn::config() const
{
    if (!_up)
        return {};
    return relay::TurnConfig(_secret, _urls);
}

std::optional<TurnSeen> RelayTurn::seen() const
{
    if (!_up || !_process)
        return std::nullopt;
    return TurnSeen{_port, qint64(_process->processId()), _file(kConfig), _urls};
}

} // namespace quorvel::relay_host
