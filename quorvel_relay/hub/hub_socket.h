#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::relay {

using MaybeBytes = std::optional<QByteArray>;

// One entry of a socket's out queue: frames added while the queue was busy
// (live), or a paced hand-over of stored frames.
struct Handing {
    bool live = false;
    std::vector<qint64> sizes;
    std::function<std::vector<MaybeBytes>(size_t from, size_t to)> partReader;
    std::function<void(size_t left)> notGiven;
    std::function<void()> gone;
    QList<MaybeBytes> ready; // a QList takes no memory while empty, unlike a deque
    size_t next = 0;

    static constexpr size_t kPartFrames = 512;
    static constexpr qint64 kPartBytes = 1048576;

    size_t left() const { return size_t(ready.size()) + (sizes.size() - next); }
    bool allRead() const { return next >= sizes.size(); }
    // Reads the next part: at most 512 frames and 1 MiB, always at least one frame.
    void fill();
};

// The relay core's view of every peer: a device's WebSocket, a guest, a
// relay link or the host's own in-process connection.
class HubSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void addText(const QString &text) = 0;
    // The same for text already in UTF-8; this default goes through addText().
    // The bytes may be borrowed for the call only: what keeps them copies them.
    virtual void addTextUtf8(const QByteArray &utf8) { addText(QString::fromUtf8(utf8)); }
    virtual void addBinary(const QByteArray &bytes) = 0;
    virtual void close(int code, const QString &reason = {}) = 0;
    virtual bool isOpen() const = 0;
    // Gives stored frames in parts. This default runs the entry at once.
    virtual void handOver(std::shared_ptr<Handing> handing);

    // The core, told directly what the signals say (before them), so that
    // it needs no signal wiring per socket.
    class Listener {
    public:
        virtual void socketSaid(HubSocket *socket, const QString &text) = 0;
        virtual void socketSent(HubSocket *socket, const QByteArray &bytes) = 0;
        virtual void socketEnded(HubSocket *socket) = 0;

    protected:
        ~Listener() = default;
    };
    // False for a socket that only signals (the default), or one another
    // listener has.
    virtual bool setListener(Listener *) { return false; }
    virtual void dropListener(Listener *) {}

Q_SIGNALS:
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &bytes);
    // The socket ended or failed; nothing more is received.
    void ended();
};

} // namespace quorvel::relay
