/*
 * Admits or refuses the sockets its listener hands over and keeps the tables that the limits are
 * counted from. _take enters a connection in _open, _perAddress and _byEnd, starts its timer and
 * emits taken; through later finds it by remote address and port and stops the timer. The end of a
 * stream comes back through DoorStream to _gone, the one place that removes an entry, which keeps
 * the three tables in step.
 */
#include "quorvel_messaging/relay_host/lan_door.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/wire_stream.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace quorvel::relay_host {

namespace {

// The accepted socket as the server sees it; tells the door once when the
// connection is gone, however it went.
class DoorStream : public stelvane::web::ForwardingStream {
public:
    DoorStream(QTcpSocket *socket, std::function<void()> gone)
        : ForwardingStream(new stelvane::web::DeviceStream(socket)), _gone(std::move(gone))
    {
    }
    ~DoorStream() override { fire(); }

    // Files pass to the socket's stream as they are, to be sent from the file.
    bool writeFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length) override
    {
        return inner()->writeFile(file, offset, length);
    }

    // The callback is taken out before it runs, so an ended stream that is later destroyed reports
    // once, and a call back into fire from inside it does nothing.
    void fire()
    {
        if (auto gone = std::exchange(_gone, nullptr))
            gone();
    }

protected:
    void innerEnded() override
    {
        // The door frees the place first, so whoever hears of the end sees counts without this
        // connection.
        fire();
        emitEnded();
    }

private:
    std::function<void()> _gone;
};

} // namespace

// One admitted connection. _open owns it while _byEnd holds a bare pointer, so an entry must leave
// both together. passed marks a first request let through; gone marks an entry that _gone has
// already handled.
struct LanDoor::Entry {
    QPointer<DoorStream> stream;
    QString address;
    QString key;
    QPointer<stelvane::Timer> timer;
    bool passed = false;
    bool gone = false;

    void dropTimer()
    {
        if (timer) {
            timer->stop();
            // Deleted later because this can run while the timer's own timeout is still being
            // handled.
            timer->deleteLater();
        }
        timer.clear();
    }
};

LanDoor::LanDoor(QTcpServer *server, Allow allow, QObject *parent)
    : QObject(parent), _server(server), _allow(std::move(allow))
{
    server->setParent(this);
    connect(server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting sockets, so the queue is emptied each time.
        while (_server && _server->hasPendingConnections())
            _take(_server->nextPendingConnection());
    });
}

LanDoor::~LanDoor()
{
    close();
}

QString LanDoor::endKey(const QString &address, quint16 port)
{
    return address + u'#' + QString::number(port);
}

quint16 LanDoor::port() const
{
    return _server ? _server->serverPort() : 0;
}

void LanDoor::_take(QTcpSocket *socket)
{
    if (!socket)
        return;
    const QHostAddress peer = socket->peerAddress();
    const quint16 peerPort = socket->peerPort();
    auto refuse = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    if (peer.isNull() || peerPort == 0 || socket->state() != QAbstractSocket::ConnectedState) {
        refuse();
        return;
    }
    const QString address = peer.toString();
    bool allowed = false;
    try {
        allowed = _allow && _allow(socket->localAddress());
    } catch (const std::exception &) {
        // A failing test counts as a refusal.
        stelvane::logCaught(QStringLiteral("relay-host"), QStringLiteral("the door's address test"));
        allowed = false;
    }
    if (int(_open.size()) >= kMaxOpen || _perAddress.value(address, 0) >= kMaxPerAddress || !allowed) {
        refuse();
        return;
    }

    auto entry = std::make_shared<Entry>();
    entry->address = address;
    entry->key = endKey(address, peerPort);
    std::weak_ptr<Entry> weak = entry;
    QPointer<LanDoor> self(this);
    // Holds only weak references: the stream may outlive the door or the entry and must then find
    // nothing to call.
    entry->stream = new DoorStream(socket, [self, weak] {
        auto e = weak.lock();
        if (self && e)
            self->_gone(e.get());
    });
    _open.push_back(entry);
    _perAddress[address] += 1;
    _byEnd.insert(entry->key, entry.get());

    entry->timer = stelvane::Clock::instance().createTimer(this);
    entry->timer->setSingleShot(true);
    connect(entry->timer, &stelvane::Timer::timeout, this, [weak] {
        auto e = weak.lock();
        if (!e || e->passed || e->gone)
            return;
        if (e->stream)
            e->stream->abort();
    });
    entry->timer->start(kFirstRequestWaitMs);
    // Emitted last, with tables and timer in place, so a receiver may call through or close at
    // once.
    emit taken(entry->stream);
}

bool LanDoor::through(const QString &remoteAddress, quint16 remotePort)
{
    if (remoteAddress.isEmpty() || remotePort == 0)
        return true;
    Entry *entry = _byEnd.value(endKey(remoteAddress, remotePort), nullptr);
    // Ends the door doesn't know and later requests on a passed connection are not counted again.
    if (!entry || entry->passed)
        return true;
    // This connection isn't marked yet, so only others are counted. With three passed the fourth
    // is refused, but it keeps its place in the tables until its stream ends.
    const auto passedHere = std::count_if(_open.begin(), _open.end(), [&](const auto &e) {
        return e->passed && e->address == remoteAddress;
    });
    if (passedHere >= kMaxPassedPerAddress) {
        // Left waiting without a timer, so the refusal goes out whole.
        entry->dropTimer();
        return false;
    }
    entry->passed = true;
    entry->dropTimer();
    return true;
}

void LanDoor::_gone(Entry *entry)
{
    if (entry->gone)
        return;
    entry->gone = true;
    entry->dropTimer();
    auto it = std::find_if(_open.begin(), _open.end(), [entry](const auto &e) { return e.get() == entry; });
    if (it == _open.end())
        return;
    auto keep = *it; // alive until the tables no longer name it
    _open.erase(it);
    const int n = _perAddress.value(entry->address, 0);
    // The last connection takes the address out, so the table holds only addresses with something
    // open.
    if (n <= 1)
        _perAddress.remove(entry->address);
    else
        _perAddress[entry->address] = n - 1;
    // A newer connection may have the same address and port by now, and its row must stay.
    if (_byEnd.value(entry->key) == entry)
        _byEnd.remove(entry->key);
}

void LanDoor::close()
{
    if (_server)
        _server->close();
    // Walks a copy, because _gone erases from _open during the loop.
    const auto open = _open;
    for (const auto &e : open) {
        // What the relay said last (gathered for the end of the loop's turn)
        // goes out before the cut: a close can come from another thread
        // between the saying and that end.
        if (e->stream)
            if (auto *device = qobject_cast<stelvane::web::DeviceStream *>(e->stream->inner()))
                device->flushWrites();
        if (e->stream)
            e->stream->abort();
        // Does nothing if the abort has already reported the end.
        _gone(e.get());
    }
}

} // namespace quorvel::relay_host
