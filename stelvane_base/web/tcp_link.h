#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QIODevice>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace stelvane::web {

class SendLane;
class SendPool;

// Who a link tells directly, instead of through its signals, so that the
// stream over it needs no signal wiring of its own.
class TcpLinkListener {
public:
    // Bytes or the end may have come: read now, or readiness is not told
    // again until the next read.
    virtual void linkReadable() = 0;
    // Bytes that waited for room went out.
    virtual void linkWritten(qint64 bytes) = 0;
    // The link closed, as disconnected() says.
    virtual void linkGone() = 0;

protected:
    ~TcpLinkListener() = default;
};

// A connected TCP socket that a server accepted, kept lean for the many
// connections a server holds idle: the descriptor with one read notifier,
// and a write notifier only while bytes wait for room. Bytes stay in the
// system until read() takes them (no read block of its own), and bytes the
// system does not take at once wait here. Unbuffered by design: a reader
// that stops reading leaves the bytes to the system, so the peer feels the
// back-pressure, and readiness is not signalled again until the next read.
class TcpLink : public QIODevice {
    Q_OBJECT
public:
    enum class State { Connected, Closing, Closed };

    // Takes over a connected descriptor (made non-blocking here).
    explicit TcpLink(int descriptor, QObject *parent = nullptr);
    ~TcpLink() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    void close() override { abort(); }

    // Reads at most `most` bytes the system holds, into an array of just
    // that size; none when none came (or the end, told later).
    QByteArray takeArrived(qint64 most);

    State state() const { return _state; }
    int descriptor() const { return _fd; }
    QHostAddress peerAddress() const { return _peer; }
    quint16 peerPort() const { return _peerPort; }
    // Why the link ended, when it ended by an error; else empty.
    QString failure() const { return _failure; }

    // Sends what waits, then closes; disconnected() follows.
    void disconnectFromHost();
    // Closes at once, dropping what waits (no disconnected()).
    void abort();
    // From now on told directly rather than by readyRead(), bytesWritten()
    // and disconnected(); none to go back to the signals.
    void setListener(TcpLinkListener *listener) { _listener = listener; }
    // From now on bytes may be handed to the system by the pool's threads
    // (none: by this thread, as before), while this thread is busy
    // (SendPool::threadBusy()). With reads, the link's pool thread also
    // reads the socket then and hands what came here, at most
    // SendPool::kMostRead ahead of the reader: a reader that holds back
    // still stops the peer. Once the thread is calm again the link reads
    // here again. The pool must have been made on this link's thread. Set
    // before the first read or write.
    void sendThrough(std::shared_ptr<SendPool> pool, bool reads = true);
    bool sendsAside() const { return _pool != nullptr; }
    // The lane's thread reads the socket now (this thread is busy).
    bool readsOnLane() const { return _readsAside; }
    // Queues bytes to send, sharing them rather than copying. With send
    // threads, aside hands them to the link's thread even when none of its
    // bytes wait there; else they are sent here unless some wait there.
    // Gives how many the system took at once; the rest are told as written
    // (bytesWritten(), or the listener) once they are out.
    qint64 writeShared(const QByteArray &bytes, bool aside = true);

Q_SIGNALS:
    // The link closed: the peer went, an error, or disconnectFromHost() ended.
    void disconnected();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    friend class TcpLinkNotifier;
    friend class SendPool;
    // The pool's threads sent bytes, or a send failed (errno).
    void laneTold(qint64 sent, int failure, bool came);
    bool sendsIdle() const;
    void endLane();
    void readable();
    QByteArray takeFromLane(qint64 most);
    void moveReadsAside();
    void bringReadsBack();
    void writable();
    void readAgain();
    qint64 sendHere(const char *data, qint64 size);
    void gone(const QString &failure);
    void goneLater(const QString &failure);
    void shut();

    TcpLinkListener *_listener = nullptr;
    int _fd = -1;
    QSocketNotifier *_read = nullptr;
    QSocketNotifier *_write = nullptr; // only while bytes wait for room
    QByteArray _out;
    std::shared_ptr<SendPool> _pool;
    std::shared_ptr<SendLane> _lane; // only while bytes are with the pool's threads
    QHostAddress _peer;
    quint16 _peerPort = 0;
    QString _failure;
    State _state = State::Connected;
    bool _mayHave = false;       // bytes may be with the system
    bool _readSinceReady = true; // the listener read since readiness was told
    bool _readsAside = false;    // the lane's thread reads the socket
    bool _readsWanted = false;   // it may, while this thread is busy
    QByteArray _carried;         // read by the lane's thread before reading came back here
    bool _endSeen = false;       // the lane's thread read the end, and the reader reached it
};

} // namespace stelvane::web
