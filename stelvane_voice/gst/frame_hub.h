#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>
#include <map>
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
    // source: the size the picture had before it was made smaller; none:
    // its own.
    void offer(QImage frame, QSize source = {});

    // The hub's thread.
    QImage frame() const;
    QSize size() const;
    // The size of the pictures as they came, before any shrinking.
    QSize sourceSize() const;

    // What the viewers draw, in device pixels: pictures are shrunk on the
    // streaming thread to cover the largest of them, so that no viewer
    // scales a whole picture for every frame. No viewers, or one that
    // wants no size: pictures as they come.
    void want(const void *viewer, QSize devicePixels);
    void unwant(const void *viewer);
    // Any thread: the box pictures are shrunk to cover; empty: as they come.
    QSize wanted() const;
    // Pictures offered, and notices delivered, so far.
    qint64 offered() const { return _offered.load(); }
    qint64 delivered() const { return _delivered; }

    // A BGRx sample as a picture of its own (a deep copy); null for any
    // other format. With a cover box smaller than the picture, the picture
    // is shrunk to the smallest size covering it, keeping its shape; source
    // then tells the size it had.
    static QImage imageOf(GstSample *sample, QSize cover = {}, QSize *source = nullptr);
    // The size a picture of that size is shrunk to for the cover box; the
    // size itself when it is no larger.
    static QSize shrunk(QSize picture, QSize cover);

Q_SIGNALS:
    void frameReady();

private:
    void deliver();

    void rewant();

    mutable std::mutex _lock;
    QImage _newest;
    QSize _source;
    QSize _wanted;
    std::map<const void *, QSize> _viewers;
    bool _posted = false;
    std::atomic<qint64> _offered{0};
    qint64 _delivered = 0;
};

} // namespace stelvane::voice::gst
