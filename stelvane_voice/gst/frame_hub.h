#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>
#include <mutex>

typedef struct _GstSample GstSample;

namespace stelvane::voice::gst {

// The newest picture of one video track, handed from the streaming thread to
// the thread the hub lives on. Only the newest picture is kept: one that
// comes while the last is still waiting to be taken replaces it.
class FrameHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread: keeps the picture and posts one notice while none waits.
    void offer(QImage frame);

    // The hub's thread.
    QImage frame() const;
    QSize size() const;
    // Pictures offered, and notices delivered, so far.
    qint64 offered() const { return _offered.load(); }
    qint64 delivered() const { return _delivered; }

    // A BGRx sample as a picture of its own (a deep copy); null for any
    // other format.
    static QImage imageOf(GstSample *sample);

Q_SIGNALS:
    void frameReady();

private:
    void deliver();

    mutable std::mutex _lock;
    QImage _newest;
    bool _posted = false;
    std::atomic<qint64> _offered{0};
    qint64 _delivered = 0;
};

} // namespace stelvane::voice::gst
