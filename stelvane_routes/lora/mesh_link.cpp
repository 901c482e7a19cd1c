/*
 * Turns a place typed by the user into a TCP link and runs that link's connection. meshLinkFor()
 * filters out wired places and hands the others to tcpMeshLink(), which splits off a port. open()
 * dials in a coroutine, takes over the resulting stream and forwards its bytes through received().
 * A counter raised by open() and close() lets a dial that finishes late notice that it is no
 * longer wanted.
 */
#include "stelvane_routes/lora/mesh_link.h"

#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/wire_stream.h"

#include <QTcpSocket>
#include <QUrl>

namespace stelvane::routes {

TcpMeshLink::TcpMeshLink(QString host, quint16 port, QObject *parent)
    : MeshLink(parent), _host(std::move(host)), _port(port)
{
}

TcpMeshLink::~TcpMeshLink()
{
    // Unhooks the stream first, so none of its signals can reach a half-destroyed link.
    close();
}

QString TcpMeshLink::label() const
{
    return _host + QLatin1Char(':') + QString::number(_port);
}

QCoro::Task<void> TcpMeshLink::open()
{
    close();
    // close() has already raised the counter, so a first open() holds 2 here; a close() during the
    // dial makes it 3, and the comparison after the wait fails.
    const int opening = ++_opens;
    // The link may be deleted while the coroutine waits, so self is tested before any member is
    // read.
    QPointer<TcpMeshLink> self(this);
    QUrl url;
    url.setScheme(QStringLiteral("tcp"));
    url.setHost(_host);
    url.setPort(_port);
    if (!url.isValid() || url.host().isEmpty())
        throw MeshLinkError(QStringLiteral("that is not a host name or address"));
    web::WireStream *stream = nullptr;
    try {
        auto dialing = web::dialStream(url, kConnectMs);
        stream = co_await std::move(dialing);
    } catch (const std::exception &e) {
        throw MeshLinkError(errorText(e));
    }
    // Closed or opened again meanwhile: this connection is not wanted.
    if (!self || opening != _opens) {
        stream->abort();
        stream->deleteLater();
        throw MeshLinkError(QStringLiteral("closed while connecting"));
    }
    if (auto *device = qobject_cast<web::DeviceStream *>(stream)) {
        if (auto *tcp = qobject_cast<QTcpSocket *>(device->device()))
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    stream->setParent(this);
    _stream = stream;
    connect(stream, &web::WireStream::received, this, &MeshLink::received);
    connect(stream, &web::WireStream::ended, this, [this, stream] {
        if (_stream != stream)
            return;
        const QString error = stream->errorText();
        // Cleared before the signal goes out, so a slot that calls open() at once starts without
        // an old stream.
        _stream = nullptr;
        stream->deleteLater();
        if (error.isEmpty())
            Q_EMIT ended();
        else
            Q_EMIT failed(error);
    });
    // Started only after both connects, so the first chunk already has a receiver.
    stream->start();
}

void TcpMeshLink::write(const QByteArray &bytes)
{
    if (!_stream || !_stream->isOpen())
        throw MeshLinkError(QStringLiteral("not open"));
    _stream->write(bytes);
}

void TcpMeshLink::close()
{
    ++_opens;
    if (!_stream)
        return;
    web::WireStream *stream = _stream;
    _stream = nullptr;
    // Disconnected before abort(), so an end caused by the abort is not reported as ended() or
    // failed().
    stream->disconnect(this);
    stream->abort();
    stream->deleteLater();
}

std::unique_ptr<TcpMeshLink> tcpMeshLink(const QString &place)
{
    const QString text = place.trimmed();
    QString host = text;
    quint16 port = TcpMeshLink::kDefaultPort;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // A colon in first position separates nothing: ":4404" stays a host.
    if (colon > 0) {
        const QString tail = text.mid(colon + 1);
        // The tail is a port only if it is all ASCII digits and at most 65535. With "host:70000"
        // the whole text stays the host and the port is 4403.
        bool whole = !tail.isEmpty();
        for (QChar c : tail)
            whole = whole && c.isDigit() && c.unicode() < 128;
        const uint number = whole ? tail.toUInt(&whole) : 0;
        if (whole && number <= 65535) {
            port = quint16(number);
            host = text.left(colon);
        }
    }
    if (host.isEmpty())
        return nullptr;
    return std::make_unique<TcpMeshLink>(host, port);
}

std::unique_ptr<MeshLink> meshLinkFor(const QString &place)
{
    const QString text = place.trimmed();
    if (text.isEmpty() || text == QLatin1String("usb") || text.startsWith(QLatin1String("/dev/")) ||
        (text.startsWith(QLatin1String("serial:")) && text.mid(7).startsWith(QLatin1String("/dev/"))))
        return nullptr;
    return tcpMeshLink(place);
}

QStringList boardPlaces()
{
    return {};
}

} // namespace stelvane::routes
