#pragma once

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::web {
class WebSocket;
}

namespace quorvel {

// One open link to a relay: messages in (texts are one JSON object each,
// byte arrays one binary frame), say, close.
class HubLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void say(const QString &text) = 0;
    virtual void say(const QByteArray &bytes) = 0;
    // Closes the link; completes when closed.
    virtual QCoro::Task<> close() = 0;
    // The relay's close code once the link is over, when it sent one.
    virtual std::optional<int> closeCode() const { return std::nullopt; }
    // Called once the listener is connected: messages that came before are
    // delivered now, in order.
    virtual void begin() {}

Q_SIGNALS:
    void saidText(const QString &text);
    void saidBytes(const QByteArray &bytes);
    // The link is over (closed by either side or broken); emitted once.
    void gone();
};

// A link over one of the shared layer's WebSockets (client role).
class WebSocketLink : public HubLink {
    Q_OBJECT
public:
    // Takes over the socket.
    explicit WebSocketLink(stelvane::web::WebSocket *socket, QObject *parent = nullptr);
    ~WebSocketLink() override;

    void say(const QString &text) override;
    void say(const QByteArray &bytes) override;
    QCoro::Task<> close() override;
    std::optional<int> closeCode() const override { return _closeCode; }
    void begin() override;

private:
    void deliver(std::function<void()> emitIt);

    QPointer<stelvane::web::WebSocket> _socket;
    bool _begun = false;
    std::vector<std::function<void()>> _early;
    std::optional<int> _closeCode;
    bool _gone = false;
};

// A dial refused before any connection was tried.
class HubDialRefused : public stelvane::UserError {
public:
    using UserError::UserError;
};

class Tunnel;

namespace hub_link {

using Dialler = std::function<QCoro::Task<HubLink *>(QString address)>;

// The network facade's dialler for relays hosted in someone's app
// ("quorvel-relay://" addresses); empty when none is installed.
Dialler &hostedDialler();

// Dials a relay address: hosted addresses through the hosted dialler, any
// other through a WebSocket on the given way out.
QCoro::Task<HubLink *> dialHub(QString address, Tunnel *way);
// dialHub through way, as a dialler; fails once way is gone.
Dialler dialVia(Tunnel &way);

// The words shown for a failed dial.
QString dialProblem(std::exception_ptr error);

} // namespace hub_link

namespace hub_link_io {

constexpr qint64 pingIntervalMs = 25000;

// A WebSocket to the URL through the way out, within its dialWithin.
QCoro::Task<HubLink *> dialHub(QString url, Tunnel *way);

} // namespace hub_link_io

} // namespace quorvel
