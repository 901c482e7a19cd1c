/*
 * Runs Tor behind one set of five calls, taken either from a loaded core library or from a tor
 * program run as a child process. The first complete set found is remembered for the whole
 * process, and TorCore turns its plain numbers into ports, states and user errors. For the child
 * process, start launches it and a timer then drives a control connection on the loopback address.
 * Replies there, log lines and the end of the process update the state, progress and problem
 * fields, which the calls read back. Starting returns before Tor is ready, so callers have to
 * watch the state.
 */
#include "quorvel_messaging/net/tor_core.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/ml_kem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvel {

namespace {

// The flag is kept apart from the calls so that a search that found nothing is remembered too.
struct Opened {
    bool tried = false;
    std::shared_ptr<TorCalls> calls;
};

Opened &opened() {
    static Opened o;
    return o;
}

bool complete(const TorCalls &c) { return c.start && c.state && c.progress && c.problem && c.stop; }

using TorStartFn = int32_t (*)(const char *stateDir, const char *cacheDir);
using TorNumberFn = int32_t (*)();
using TorProblemFn = int32_t (*)(char *buffer, int32_t capacity);
using TorStopFn = void (*)();

// The five Tor exports of one core library, or none when one is missing.
// The calls hold the library, so it stays loaded while they live.
std::shared_ptr<TorCalls> torCallsOf(const std::shared_ptr<QLibrary> &library) {
    const auto start = reinterpret_cast<TorStartFn>(library->resolve("quorvel_tor_start"));
    const auto state = reinterpret_cast<TorNumberFn>(library->resolve("quorvel_tor_state"));
    const auto progress = reinterpret_cast<TorNumberFn>(library->resolve("quorvel_tor_progress"));
    const auto problem = reinterpret_cast<TorProblemFn>(library->resolve("quorvel_tor_problem"));
    const auto stop = reinterpret_cast<TorStopFn>(library->resolve("quorvel_tor_stop"));
    // One missing export rejects the whole library, so the lambdas below never hold a null
    // function.
    if (!start || !state || !progress || !problem || !stop)
        return nullptr;
    auto c = std::make_shared<TorCalls>();
    // QByteArray keeps a NUL after its bytes: the core reads C texts.
    c->start = [library, start](const QByteArray &s, const QByteArray &k) {
        return int(start(s.constData(), k.constData()));
    };
    c->state = [library, state] { return int(state()); };
    c->progress = [library, progress] { return int(progress()); };
    c->problem = [library, problem](char *buffer, int capacity) { return int(problem(buffer, capacity)); };
    c->stop = [library, stop] { stop(); };
    return c;
}

// A port the system has free just now on the loopback address.
quint16 freePort() {
    // Port 0 lets the system choose. A result of 0 means listening failed, which TorProgram::start
    // reports as -2.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Returns a changeable reference, so the search itself can be replaced. A replacement counts only
// for an open() that still has to search: before the first one, or after forgetOpened().
std::function<std::vector<std::shared_ptr<TorCalls>>()> &TorCore::candidates() {
    static std::function<std::vector<std::shared_ptr<TorCalls>>()> fn = [] {
        std::vector<std::shared_ptr<TorCalls>> out;
        // The core libraries beside the program first, in their order.
        for (const std::shared_ptr<QLibrary> &library : stelvane::crypto::coreLibraries())
            if (auto calls = torCallsOf(library))
                out.push_back(std::move(calls));
        const QString program = TorProgram::find();
        if (!program.isEmpty()) {
            // Made once and never deleted, because its calls hold a bare pointer to it. Later
            // searches reuse this object with the path found first.
            static auto *core = new TorProgram(program);
            out.push_back(core->calls());
        }
        return out;
    };
    return fn;
}

// Searches once and keeps the first complete set. Null is kept as well, so later calls return it
// without searching again.
std::shared_ptr<TorCalls> TorCore::open() {
    Opened &o = opened();
    if (o.tried)
        return o.calls;
    o.tried = true;
    for (const auto &c : candidates()())
        if (c && complete(*c)) {
            o.calls = c;
            break;
        }
    return o.calls;
}

void TorCore::forgetOpened() { opened() = Opened{}; }

QCoro::Task<quint16> TorCore::start() {
    const std::optional<QString> dir = _places.keptDir(QStringLiteral("tor"));
    if (!dir)
        throw stelvane::UserError(QStringLiteral("no folder to keep Tor's state in"));
    const QString state = QDir(*dir).filePath(QStringLiteral("state"));
    const QString cache = QDir(*dir).filePath(QStringLiteral("cache"));
    QDir().mkpath(state);
    QDir().mkpath(cache);
    // One number carries both outcomes: 9050 is returned as the port, -1 and -2 have their own
    // messages, and anything else, such as 0, falls through to the problem text.
    const int port = _calls->start(QDir::toNativeSeparators(state).toUtf8(), QDir::toNativeSeparators(cache).toUtf8());
    if (port >= 1 && port <= 65535)
        co_return quint16(port);
    if (port == -1)
        throw stelvane::UserError(QStringLiteral("Tor was given a folder it can't use"));
    if (port == -2)
        throw stelvane::UserError(QStringLiteral("Tor's proxy couldn't open on this device"));
    QString why = problem();
    if (why.isEmpty())
        why = QStringLiteral("Tor couldn't be set up");
    throw stelvane::UserError(why);
}

// Numbers other than 1, 2 and 3 count as off, including the 0 that TorProgram uses after a stop.
TorState TorCore::state() const {
    switch (_calls->state()) {
    case 1: return TorState::starting;
    case 2: return TorState::ready;
    case 3: return TorState::failed;
    }
    return TorState::off;
}

int TorCore::progress() const { return std::clamp(_calls->progress(), 0, 100); }

QString TorCore::problem() const {
    std::vector<char> buffer(512);
    // The result is the text's full length, which can exceed the buffer: for 600 bytes n is 600,
    // but only 512 were copied, hence the min below. The decoder holds back a character cut in
    // half at the end.
    const int n = _calls->problem(buffer.data(), 512);
    if (n < 1)
        return QString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(QByteArrayView(buffer.data(), std::min(n, 512)));
}

void TorCore::stop() { _calls->stop(); }

// The tor program.

TorProgram::TorProgram(QString program, QStringList extraArgs, QObject *parent)
    : QObject(parent), _program(std::move(program)), _extra(std::move(extraArgs)) {}

TorProgram::~TorProgram() { stop(); }

QString TorProgram::find() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("tor"));
    // The folders named here are tried only when the search path has no tor; an empty result means
    // there is none.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("tor"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return found;
}

// The lambdas capture this without owning it, so the object must outlive every copy of the set.
std::shared_ptr<TorCalls> TorProgram::calls() {
    auto c = std::make_shared<TorCalls>();
    c->start = [this](const QByteArray &s, const QByteArray &k) {
        return start(QString::fromUtf8(s), QString::fromUtf8(k));
    };
    c->state = [this] { return state(); };
    c->progress = [this] { return progress(); };
    c->problem = [this](char *buffer, int capacity) {
        const QByteArray text = _problem.toUtf8();
        // Copies no more than fits and adds no closing NUL; the returned full length tells the
        // reader where the text ends.
        const int n = int(std::min<qsizetype>(text.size(), capacity));
        std::copy_n(text.constData(), n, buffer);
        return int(text.size());
    };
    c->stop = [this] { stop(); };
    return c;
}

// A process still starting counts as running.
bool TorProgram::running() const { return _process && _process->state() != QProcess::NotRunning; }
qint64 TorProgram::pid() const { return _process ? _process->processId() : 0; }

int TorProgram::start(const QString &stateDir, const QString &cacheDir) {
    // A second start replaces the running process, and its ports and state begin anew.
    stop();
    const QString state = QDir::fromNativeSeparators(stateDir), cache = QDir::fromNativeSeparators(cacheDir);
    if (!QDir().mkpath(state) || !QDir().mkpath(cache))
        return -1;
    // Tor refuses a data folder others can read.
    QFile::setPermissions(state, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const quint16 socks = freePort();
    _controlPort = freePort();
    // Each probe closes before the next opens, so the system may hand out the same number twice;
    // Tor needs two different ones.
    if (!socks || !_controlPort || socks == _controlPort)
        return -2;
    _stateDir = state;
    _state = 1;
    _progress = 0;
    _problem.clear();
    _authenticated = false;
    // stop() may have left this set; _ended would then report an unexpected exit as off, not
    // failed.
    _stopping = false;
    _heardBootstrap = false;
    _in.clear();
    _process = new QProcess(this);
    _process->setProgram(_program);
    QStringList args{QStringLiteral("-f"), QStringLiteral("/dev/null"), // no system configuration
                     QStringLiteral("--ignore-missing-torrc"),
                     QStringLiteral("--DataDirectory"), state,
                     QStringLiteral("--CacheDirectory"), cache,
                     QStringLiteral("--SocksPort"), QStringLiteral("127.0.0.1:%1").arg(socks),
                     QStringLiteral("--ControlPort"), QStringLiteral("127.0.0.1:%1").arg(_controlPort),
                     QStringLiteral("--CookieAuthentication"), QStringLiteral("1"),
                     QStringLiteral("--Log"), QStringLiteral("notice stdout"),
                     QStringLiteral("--RunAsDaemon"), QStringLiteral("0"),
                     // Tor ends by itself when this app does, also after a crash.
                     QStringLiteral("--__OwningControllerProcess"), QString::number(QCoreApplication::applicationPid())};
    args += _extra;
    _process->setArguments(args);
    _process->setProcessChannelMode(QProcess::MergedChannels);
    connect(_process, &QProcess::finished, this, &TorProgram::_ended);
    connect(_process, &QProcess::readyRead, this, [this] {
        // Only the last line is worth keeping, as a possible problem.
        const QByteArray out = _process->readAll();
        // Each match overwrites the one before. From "[warn] Clock is wrong" the text after the
        // first bracket is kept: "Clock is wrong".
        for (const QByteArray &line : out.split('\n'))
            if (line.contains("[err]") || line.contains("[warn]"))
                _problem = QString::fromUtf8(line.mid(line.indexOf(']') + 1)).trimmed();
    });
    // Not waited for: Tor starts while the app goes on, and a program that
    // can't be run shows as failed a moment later.
    connect(_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished and handled in _ended; a failed
        // start never emits finished, so it is recorded here.
        if (error != QProcess::FailedToStart)
            return;
        _state = 3;
        _problem = QStringLiteral("Tor couldn't be started on this device.");
    });
    _process->start();
    _timer.reset(stelvane::Clock::instance().createTimer(nullptr));
    connect(_timer.get(), &stelvane::Timer::timeout, this, &TorProgram::_poll);
    _timer->start(pollEveryMs);
    return socks;
}

// The first tick only opens the control connection. Later ticks ask for progress once
// authenticated, and after a disconnect the next tick connects again.
void TorProgram::_poll() {
    if (!running())
        return;
    if (!_control) {
        _control = new QTcpSocket(this);
        connect(_control, &QTcpSocket::readyRead, this, &TorProgram::_heard);
        connect(_control, &QTcpSocket::connected, this, [this] {
            // Tor writes this cookie into its data folder; sending it back in hex proves that this
            // app can read that folder.
            QFile cookie(QDir(_stateDir).filePath(QStringLiteral("control_auth_cookie")));
            if (!cookie.open(QIODevice::ReadOnly))
                return;
            _control->write("AUTHENTICATE " + cookie.readAll().toHex() + "\r\n");
        });
        connect(_control, &QTcpSocket::disconnected, this, [this] {
            // Deleted later because this runs inside the socket's own signal.
            _control->deleteLater();
            _control = nullptr;
            _authenticated = false;
        });
        _control->connectToHost(QHostAddress::LocalHost, _controlPort);
        return;
    }
    if (_authenticated)
        _control->write("GETINFO status/bootstrap-phase\r\n");
}

void TorProgram::_heard() {
    _in += _control->readAll();
    qsizetype end;
    // Replies arrive in arbitrary pieces: "250 O" stays in _in until "K\r\n" completes the line.
    while ((end = _in.indexOf("\r\n")) >= 0) {
        const QByteArray line = _in.left(end);
        _in.remove(0, end + 2);
        // Nothing but AUTHENTICATE is sent before this flag is set, so the first 250 line answers
        // it and is not read as progress.
        if (!_authenticated) {
            if (line.startsWith("250"))
                _authenticated = true;
            else if (line.startsWith("5"))
                _problem = QStringLiteral("Tor's control port refused this app.");
            continue;
        }
        if (!line.contains("status/bootstrap-phase="))
            continue;
        _heardBootstrap = true;
        static const QRegularExpression progress(QStringLiteral("PROGRESS=(\\d+)"));
        const auto m = progress.match(QString::fromUtf8(line));
        if (m.hasMatch())
            _progress = std::clamp(m.captured(1).toInt(), 0, 100);
        // A warning changes only the problem text, never the state, since Tor may still get
        // through.
        if (line.contains("BOOTSTRAP PROGRESS=100"))
            _state = 2;
        else if (line.contains("WARN") && line.contains("RECOMMENDATION=warn")) {
            static const QRegularExpression warning(QStringLiteral("WARNING=\"([^\"]*)\""));
            const auto w = warning.match(QString::fromUtf8(line));
            if (w.hasMatch())
                _problem = w.captured(1);
        }
    }
}

void TorProgram::_ended() {
    _timer.reset();
    // stop() waits with this slot still connected, so the flag separates a requested end from a
    // failure.
    if (_stopping) {
        _state = 0;
        return;
    }
    _state = 3;
    // A warning already kept from Tor says more than this general text.
    if (_problem.isEmpty())
        _problem = QStringLiteral("Tor stopped by itself.");
}

void TorProgram::stop() {
    _timer.reset();
    if (QTcpSocket *control = _control) {
        // Cleared and disconnected before abort(), which would otherwise run the disconnected
        // handler on the same socket.
        _control = nullptr;
        control->disconnect(this);
        control->abort();
        control->deleteLater();
    }
    if (_process) {
        _stopping = true;
        if (_process->state() != QProcess::NotRunning) {
            _process->terminate();
            // Blocks the calling thread for up to three seconds, then up to two more after the
            // kill.
            if (!_process->waitForFinished(3000)) {
                _process->kill();
                _process->waitForFinished(2000);
            }
        }
        _process->disconnect(this);
        _process->deleteLater();
        _process = nullptr;
    }
    // Set here as well for when no process existed. The problem text stays readable until the next
    // start.
    _state = 0;
    _progress = 0;
    _authenticated = false;
}

} // namespace quorvel
