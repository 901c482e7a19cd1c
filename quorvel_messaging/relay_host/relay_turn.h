#pragma once

// The TURN server that runs beside the hosted relay: the system's
// turnserver as a child process on a UDP port of its own near the relay's,
// with a shared secret made fresh on every start. The relay hands the
// members of its rooms time-limited credentials made under that secret.
// Lives on the relay's thread; the child dies with this process.

#include "quorvel_relay/accounts/turn_credentials.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

namespace quorvel::relay_host {

struct TurnPlan {
    // The server program; empty: "turnserver" found on the PATH.
    QString program;
    // Its files go in "turn" inside; none: a private temporary folder.
    std::optional<QString> folder;
    // The IPv4 addresses it listens and relays on.
    QStringList hosts;
    // Ports are tried upwards from the one after this.
    quint16 near = 0;
};

// What a running TURN server is, as the relay's side sees it.
struct TurnSeen {
    quint16 port = 0;
    qint64 pid = 0;
    QString configFile; // owner-only; holds the secret while it runs
    QStringList urls;
};

class RelayTurn : public QObject {
    Q_OBJECT
public:
    static constexpr int kPortsTried = 20;
    static constexpr int kStarts = 3;
    static constexpr int kRelayPorts = 256;
    static constexpr int kReadyMs = 5000;

    RelayTurn();
    ~RelayTurn() override; // stops it

    // Starts the server and waits until it answers; false (with a line in
    // the log) when it is missing or does not come up, and nothing runs.
    QCoro::Task<bool> start(TurnPlan plan);
    // Ends the child and removes its files.
    void stop();

    bool running() const;
    // The TURN settings the relay hands out; the built-in ones (not in use)
    // unless it runs.
    relay::TurnConfig config() const;
    std::optional<TurnSeen> seen() const;

    // The configuration file's text.
    static QByteArray configText(const QStringList &hosts, quint16 port, int relayBase, const QString &secret,
                                 const QString &folder);

private:
    QCoro::Task<bool> _ready(QStringList hosts, quint16 port);
    void _endChild();
    void _clear();
    QString _file(const QString &name) const;

    std::unique_ptr<QTemporaryDir> _temp;
    QString _folder;
    QString _secret;
    QStringList _urls;
    quint16 _port = 0;
    QProcess *_process = nullptr;
    QByteArray _tail;
    bool _up = false;
};

} // namespace quorvel::relay_host
