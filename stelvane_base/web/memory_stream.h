#pragma once

#include "stelvane_base/web/wire_stream.h"

#include <utility>

namespace stelvane::web {

// Two connected in-process streams: what one writes the other receives, on
// a later turn of the event loop. For an in-process connection (the host to
// its own server) and for tests. Each end's bytesToWrite() counts what its
// peer has not taken yet (held reading or not started).
class MemoryStream : public WireStream {
    Q_OBJECT
public:
    // Both ends have no parent; the caller owns them.
    static std::pair<MemoryStream *, MemoryStream *> pair();
    ~MemoryStream() override;

    void start() override;
    void suspend() override;
    void unread(const QByteArray &bytes) override;
    void holdReading(int claim, bool held) override;
    bool isReadingHeld() const override { return !_holds.isEmpty(); }
    void write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override;
    void finish() override;
    void abort() override;
    bool isOpen() const override { return !_ended && !_finishing && !_peerGone; }
    QString peerAddress() const override { return QStringLiteral("memory"); }

private:
    MemoryStream() = default;
    void schedule();
    void pump();
    void peerEnded();
    void end();

    QPointer<MemoryStream> _peer;
    QByteArray _in;
    QSet<int> _holds;
    bool _started = false;
    bool _queued = false;
    bool _finishing = false;
    bool _peerGone = false; // the peer finished or went: end after what is in
    bool _ended = false;
};

} // namespace stelvane::web
