#pragma once

// The connection to a Meshtastic board, and the places a user may name one
// by. Boards are reached over TCP; boards attached by wire are not offered.

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace stelvane::web {
class WireStream;
}

namespace stelvane::routes {

class MeshLinkError : public UserError {
public:
    using UserError::UserError;
};

// A byte link to one board. Signals come only from the connection of the
// last open(); close() silences it.
class MeshLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString label() const = 0;
    // Closes any earlier connection and connects; throws MeshLinkError.
    virtual QCoro::Task<void> open() = 0;
    // Throws MeshLinkError "not open" without a connection.
    virtual void write(const QByteArray &bytes) = 0;
    virtual void close() = 0;

Q_SIGNALS:
    void received(const QByteArray &chunk);
    void failed(const QString &error);
    void ended();
};

class TcpMeshLink : public MeshLink {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 4403;
    static constexpr qint64 kConnectMs = 8000;

    TcpMeshLink(QString host, quint16 port, QObject *parent = nullptr);
    ~TcpMeshLink() override;

    const QString &host() const { return _host; }
    quint16 port() const { return _port; }
    QString label() const override;
    QCoro::Task<void> open() override;
    void write(const QByteArray &bytes) override;
    void close() override;

private:
    QString _host;
    quint16 _port;
    QPointer<web::WireStream> _stream;
    int _opens = 0;
};

// A TCP link for a typed place: "host" or "host:port" (port 4403 when none);
// none for an empty host.
std::unique_ptr<TcpMeshLink> tcpMeshLink(const QString &place);
// The link for a place as the user typed it; none for no board or a board
// attached by wire ("usb", "/dev/...", "serial:/dev/...").
std::unique_ptr<MeshLink> meshLinkFor(const QString &place);
// Boards attached by wire that could be offered: none in this build.
QStringList boardPlaces();

} // namespace stelvane::routes
