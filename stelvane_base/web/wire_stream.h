#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QIODevice>

#include "stelvane_base/web/tcp_link.h"

#include <memory>
#include <optional>

class QFile;
class QSocketNotifier;

namespace stelvane::web {

// Exactly `length` bytes of an open file from `offset`, leaving its position;
// none when fewer are there or reading fails.
std::optional<QByteArray> readFileSpan(QFile &file, qint64 offset, qint64 length);

// A connected byte stream that the HTTP and WebSocket layers run over. The
// layers never touch a socket directly: a caller may put its own stream in
// between (to screen or pace bytes) by deriving from ForwardingStream.
//
// Delivery: received() carries bytes in order. Nothing is delivered before
// start(); bytes that are already held when start() is called come on a later
// turn of the event loop, never inside the call.
class WireStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stream's owner, told directly what the signals say (and before
    // them), so that it needs no signal wiring of its own.
    class Reader {
    public:
        virtual void streamReceived(const QByteArray &bytes) = 0;
        virtual void streamWritten(qint64 bytes) = 0;
        virtual void streamEnded() = 0;

    protected:
        ~Reader() = default;
    };
    // False when another reader has the stream: listen to the signals then.
    bool setReader(Reader *reader);
    // Stops telling this reader, when it is the one.
    void dropReader(Reader *reader);

    // Starts, or goes on with, delivering received().
    virtual void start() = 0;
    // Stops delivering received() until the next start(); bytes stay held.
    virtual void suspend() = 0;
    // Puts bytes back in front of what is delivered next (bytes that a
    // handshake read past its end, for the next owner of the stream).
    virtual void unread(const QByteArray &bytes) = 0;
    // Reading runs while no claim holds it; each source of back-pressure uses
    // its own claim number.
    virtual void holdReading(int claim, bool held) = 0;
    virtual bool isReadingHeld() const = 0;

    // Queues bytes to send; they go out in order.
    virtual void write(const QByteArray &bytes) = 0;
    // Queues `length` bytes of an open file from `offset`, in order with
    // write(). The file is held until they are out and read as it stands
    // then. This one reads them now and writes them; a stream straight over
    // a plain TCP socket has the system send them from the file. False when
    // they could not be read (nothing is queued then).
    virtual bool writeFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length);
    // Bytes written and not yet handed to the network.
    virtual qint64 bytesToWrite() const = 0;
    // Sends what is queued, then closes; ended() follows.
    virtual void finish() = 0;
    // Closes at once and drops what is queued; ended() follows at once.
    virtual void abort() = 0;
    // Like finish(), for a peer that may still be sending what was not
    // read: sending ends once the queue is out, and what comes is read and
    // dropped for a bounded time and size before the stream closes, so the
    // peer sees the answer rather than a reset.
    virtual void finishDraining() { finish(); }
    // Neither ended nor closing.
    virtual bool isOpen() const = 0;

    virtual QString peerAddress() const { return {}; }
    virtual quint16 peerPort() const { return 0; }
    // Why the stream ended, when it ended by an error; else empty.
    virtual QString errorText() const { return {}; }
    // Bytes sent that the peer's system has acknowledged so far, from the
    // connection's start; -1 when this stream cannot tell.
    virtual qint64 bytesTaken() const { return -1; }

Q_SIGNALS:
    void received(const QByteArray &bytes);
    // Bytes handed to the network since the last signal.
    void bytesWritten(qint64 bytes);
    // The stream is over: the peer closed, an error, finish() or abort().
    // Emitted once, after the last received().
    void ended();

protected:
    // Tell the reader, then emit the signal; a stream's own emissions go
    // through these.
    void tellReceived(const QByteArray &bytes);
    void tellWritten(qint64 bytes);
    void tellEnded();

    // Counts who listens to received() and bytesWritten(): a stream with a
    // reader and no one on the signal tells the reader without a guard.
    // A disconnect of everything leaves the counts high, which only costs
    // the guard.
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    Reader *_reader = nullptr;
    std::atomic<int> _receivedHeard{0};
    std::atomic<int> _writtenHeard{0};
};

// A WireStream over a connected QIODevice (QTcpSocket, QSslSocket, ...),
// which it takes over as its child. For sockets, a held reading also stops
// taking bytes from the system, so the peer feels the back-pressure.
class DeviceStream : public WireStream, private TcpLinkListener {
    Q_OBJECT
public:
    explicit DeviceStream(QIODevice *device, QObject *parent = nullptr);
    ~DeviceStream() override;

    QIODevice *device() const { return _device; }

    void start() override;
    void suspend() override;
    void unread(const QByteArray &bytes) override;
    void holdReading(int claim, bool held) override;
    bool isReadingHeld() const override { return !_holds.isEmpty(); }
    void write(const QByteArray &bytes) override;
    bool writeFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length) override;
    qint64 bytesToWrite() const override;
    void finish() override;
    void abort() override;
    void finishDraining() override;
    bool isOpen() const override;
    QString peerAddress() const override;
    quint16 peerPort() const override;
    QString errorText() const override { return _error; }
    qint64 bytesTaken() const override;

    // Bytes the system may hold for this socket while reading is held.
    static constexpr qint64 kReadWindow = 262144;
    // Most bytes handed on in one turn.
    static constexpr qint64 kPiece = 65536;
    // finishDraining(): the peer is given this long in all, this long
    // between its bytes, and this many bytes, to stop sending and close.
    static constexpr qint64 kDrainMs = 10000;
    static constexpr qint64 kDrainIdleMs = 2000;
    static constexpr qint64 kDrainBytes = 16 * 1048576;
    // Reads further apart than this are a quiet socket's (see pump()).
    static constexpr qint64 kSparseNs = 500'000'000;
    static constexpr qint64 kSmallRead = 4096;

    // Hands what write() gathered to the device now. Writes to a socket are
    // gathered and go out together once the event loop finishes its turn.
    void flushWrites() { flushWrites(false); }
    // aside: a lean socket with send threads hands the bytes to them even
    // when none of its bytes wait there (a busy turn's flush).
    void flushWrites(bool aside);

private:
    friend class WriteGatherer;
    // What follows _pending once a file span is queued: bytes, or a span.
    struct Out {
        QByteArray bytes;
        std::shared_ptr<QFile> file;
        qint64 offset = 0;
        qint64 length = 0;
    };
    void pump();
    QByteArray readCame();
    void linkReadable() override;
    void linkWritten(qint64 bytes) override;
    void linkGone() override;
    // A TCP socket: Qt's or a lean one.
    bool isSocket() const;
    // The descriptor of a connected socket, or -1; `plain` asks for one
    // without TLS, whose bytes may go to the system directly.
    int connectedFd(bool plain) const;
    void schedulePump();
    void deviceGone();
    void end();
    void drain();
    void shutSending();
    void closeSending();
    bool sendsFiles() const;
    qint64 sendNow(const QByteArray &bytes, bool aside = false);
    qint64 sendQueued();
    void dropQueued();
    void queueOut(Out out);

    QPointer<QIODevice> _device;
    QByteArray _front;
    QSet<int> _holds;
    QString _error;
    QByteArray _pending;
    QList<Out> _after; // no memory while empty, unlike a deque
    qint64 _afterBytes = 0;
    int _sendFd = -1; // the socket's, duplicated while spans are queued
    QSocketNotifier *_writable = nullptr; // on _sendFd, while the system is full
    bool _followsDevice = false; // queued items wait for the device's buffer
    bool _gathering = false;
    bool _started = false;
    bool _pumpQueued = false;
    bool _deviceDone = false;
    bool _finishing = false;
    bool _ended = false;
    qint64 _lastReadNs = 0;
    bool _draining = false;
    bool _sendingShut = false;
    qint64 _drained = 0;
    qint64 _drainSince = 0;
    QPointer<QObject> _drainTimer;
};

// A stream that stands between a layer and another stream. By default it
// passes everything through; override inbound() to screen or hold bytes
// (deliver() hands them on) and write() to book or pace outgoing bytes
// (writeInner() sends them). It owns the inner stream.
class ForwardingStream : public WireStream, private WireStream::Reader {
    Q_OBJECT
public:
    explicit ForwardingStream(WireStream *inner, QObject *parent = nullptr);
    ~ForwardingStream() override;

    WireStream *inner() const { return _inner; }

    void start() override;
    void suspend() override;
    void unread(const QByteArray &bytes) override;
    void holdReading(int claim, bool held) override { _inner->holdReading(claim, held); }
    bool isReadingHeld() const override { return _inner->isReadingHeld(); }
    void write(const QByteArray &bytes) override { writeInner(bytes); }
    qint64 bytesToWrite() const override { return _inner->bytesToWrite(); }
    void finish() override { _inner->finish(); }
    void abort() override { _inner->abort(); }
    void finishDraining() override { _inner->finishDraining(); }
    bool isOpen() const override { return _inner->isOpen(); }
    QString peerAddress() const override { return _inner->peerAddress(); }
    quint16 peerPort() const override { return _inner->peerPort(); }
    QString errorText() const override { return _inner->errorText(); }
    qint64 bytesTaken() const override { return _inner->bytesTaken(); }

protected:
    // Bytes from the inner stream; the default hands them on unchanged.
    virtual void inbound(const QByteArray &bytes) { deliver(bytes); }
    // The inner stream ended; the default emits ended().
    virtual void innerEnded() { emitEnded(); }
    // The inner stream handed bytes to the network; the default tells on.
    virtual void innerWritten(qint64 bytes) { tellWritten(bytes); }
    void deliver(const QByteArray &bytes);
    void writeInner(const QByteArray &bytes) { _inner->write(bytes); }
    void emitEnded();

private:
    void scheduleFront();
    void streamReceived(const QByteArray &bytes) override { inbound(bytes); }
    void streamWritten(qint64 bytes) override { innerWritten(bytes); }
    void streamEnded() override { innerEnded(); }

    WireStream *_inner;
    QByteArray _front;
    bool _started = false;
    bool _frontQueued = false;
    bool _ended = false;
};

} // namespace stelvane::web
