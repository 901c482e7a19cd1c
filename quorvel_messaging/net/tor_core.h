#pragma once

// The binding to the Tor engine: the five calls of the core library, and
// where that has none, a core of our own that runs the system's tor program and
// reads its start-up through its control port.

#include "quorvel_messaging/net/places.h"
#include "quorvel_messaging/net/way_out_engines.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QProcess;
class QTcpSocket;

namespace stelvane {
class Timer;
}

namespace quorvel {

// The engine's entry points, as the core library gives them.
struct TorCalls {
    // The SOCKS5 port (1 to 65535), or a failure code.
    std::function<int(const QByteArray &stateDir, const QByteArray &cacheDir)> start;
    std::function<int()> state; // 1 starting, 2 ready, 3 failed, else off
    std::function<int()> progress;
    // Writes the last problem as UTF-8 into the buffer; its length, 0 or below for none.
    std::function<int(char *buffer, int capacity)> problem;
    std::function<void()> stop;
};

class TorCore : public TorEngine {
public:
    // Tor keeps its state and cache in the client's kept folder "tor".
    TorCore(std::shared_ptr<TorCalls> calls, Places places) : _calls(std::move(calls)), _places(std::move(places)) {}

    // The engine, or none when no core offers it; searched once a run.
    static std::shared_ptr<TorCalls> open();
    // The cores to search, in order; by default the core libraries beside the
    // program that export Tor, then the tor-program core when it is installed.
    static std::function<std::vector<std::shared_ptr<TorCalls>>()> &candidates();
    static void forgetOpened(); // tests

    QCoro::Task<quint16> start() override;
    TorState state() const override;
    int progress() const override;
    QString problem() const override;
    void stop() override;

private:
    std::shared_ptr<TorCalls> _calls;
    Places _places;
};

// The core of this desktop: the tor program, started with its own folders,
// a SOCKS port and a control port on the loopback address.
class TorProgram : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pollEveryMs = 500;

    explicit TorProgram(QString program, QStringList extraArgs = {}, QObject *parent = nullptr);
    ~TorProgram() override;

    // Where the program lives, or "" when it isn't installed.
    static QString find();
    std::shared_ptr<TorCalls> calls();

    int start(const QString &stateDir, const QString &cacheDir);
    int state() const { return _state; }
    int progress() const { return _progress; }
    QString problem() const { return _problem; }
    void stop();
    bool running() const;
    qint64 pid() const;
    // Whether the control port has told the start-up phase yet.
    bool heardBootstrap() const { return _heardBootstrap; }

private:
    void _poll();
    void _heard();
    void _ended();

    QString _program;
    QStringList _extra;
    QString _stateDir;
    QProcess *_process = nullptr;
    QTcpSocket *_control = nullptr;
    std::unique_ptr<stelvane::Timer> _timer;
    quint16 _controlPort = 0;
    bool _authenticated = false;
    QByteArray _in;
    int _state = 0;
    int _progress = 0;
    QString _problem;
    bool _stopping = false;
    bool _heardBootstrap = false;
};

} // namespace quorvel
