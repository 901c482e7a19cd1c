#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstAppSrc GstAppSrc;
typedef struct _GstSample GstSample;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstCaps GstCaps;

namespace stelvane::voice::gst {

class FrameHub;

// A browser-shaped media track: a local capture, or what a peer sends.
class MediaTrack : public QObject {
    Q_OBJECT
public:
    MediaTrack(QString id, QString kind, QObject *parent = nullptr);

    const QString &id() const { return _id; }
    const QString &kind() const { return _kind; } // "audio" or "video"
    bool enabled() const { return _enabled; }
    virtual void setEnabled(bool on);
    bool ended() const { return _ended; }
    // The native id of the connection that carries it ("" for a capture not
    // yet sent).
    QString peerConnectionId() const { return _connectionId; }
    void setPeerConnectionId(const QString &id) { _connectionId = id; }
    // A received track takes the id its sender announced, before it is shown.
    void rename(const QString &id) { _id = id; }

    // Linear level 0..1 of the latest buffer (sound tracks), and the summed
    // energy and duration in the browser's statistics' sense.
    double audioLevel() const { return _level.load(); }
    double totalEnergy() const { return _energy.load(); }
    double totalDuration() const { return _duration.load(); }
    qint64 buffers() const { return _buffers.load(); }
    // Written from streaming threads.
    void noteLevel(double level, double seconds);
    void noteBuffer() { ++_buffers; }

    // The track's sound as 16-bit mono at 48 kHz, handed to the tap on a
    // streaming thread while one is set (a disabled microphone gives
    // silence). Once setSoundTap returns, the tap it replaced is not called.
    using SoundTap = std::function<void(const qint16 *samples, qsizetype count)>;
    void setSoundTap(SoundTap tap);
    bool soundTapped() const { return _tapped.load(); }
    void tapSound(const qint16 *samples, qsizetype count);
    // The same sound as it was captured, interleaved 16-bit stereo at
    // 48 kHz (count: samples, twice the frames), for a lossless copy.
    void setStereoTap(SoundTap tap);
    void tapStereo(const qint16 *samples, qsizetype count);

    // The pictures of a video track for drawing, shared by everyone who
    // draws it; made on first use on the calling thread. Pictures are turned
    // into images only while someone holds the hub.
    std::shared_ptr<FrameHub> frameHub();
    // Streaming thread: a BGRx sample for the hub, while one is held.
    void offerFrame(GstSample *sample);
    bool framesWanted() const;

    virtual void stop();

Q_SIGNALS:
    void endedNow();

protected:
    // Pictures are wanted, or no longer; any thread.
    virtual void wantFrames(bool on) { Q_UNUSED(on); }
    // A sound tap was set, or the last one cleared; any thread, under the
    // taps' lock.
    virtual void wantSound(bool on) { Q_UNUSED(on); }

    std::atomic<bool> _enabled{true};
    bool _ended = false;

private:
    QString _id;
    QString _kind;
    QString _connectionId;
    std::atomic<double> _level{0};
    std::atomic<double> _energy{0};
    std::atomic<double> _duration{0};
    std::atomic<qint64> _buffers{0};
    std::mutex _tapLock;
    SoundTap _tap;
    std::atomic<bool> _tapped{false};
    SoundTap _stereoTap;
    std::atomic<bool> _stereoTapped{false};
    mutable std::mutex _hubLock;
    std::weak_ptr<FrameHub> _hub;
};

// A consumer of a capture's raw buffers that takes them on the capture's own
// streaming thread, with no queue or thread between them.
class CaptureInlet {
public:
    // Each buffer as a sender gets it (silence while disabled), with its
    // reference handed over, its time on the capture's clock kept, and the
    // capture's caps.
    virtual void take(GstBuffer *buffer, GstCaps *caps) = 0;

protected:
    ~CaptureInlet() = default;
};

// A capture (microphone, camera, screen or a test source) in a pipeline of
// its own, whose raw buffers are handed to every connection that sends it.
class LocalTrack : public MediaTrack {
    Q_OBJECT
public:
    // source: a pipeline description producing raw sound or pictures, such
    // as "audiotestsrc is-live=true" or "v4l2src device=/dev/video0".
    static std::shared_ptr<LocalTrack> open(const QString &kind, const QString &source, QString id = {});
    ~LocalTrack() override;

    void stop() override;
    QSize size() const; // pictures: the capture size once known

    // A sender's entry point; the track pushes into it until removed.
    void addFeed(GstAppSrc *src);
    void removeFeed(GstAppSrc *src);
    // One taking the buffers on the capture's thread; once removeInlet
    // returns, it is not called again.
    void addInlet(CaptureInlet *inlet);
    void removeInlet(CaptureInlet *inlet);

    // A stage between the sound capture and its senders (voice effects, fed
    // speech). On a streaming thread it gets each captured buffer's samples
    // (interleaved 16-bit stereo at 48 kHz, count: samples) to rewrite in
    // place, and whether the track is enabled; the senders get what it
    // leaves (silence while disabled). Once setStage returns, the stage it
    // replaced is not called.
    using SoundStage = std::function<void(qint16 *stereo, qsizetype count, bool enabled)>;
    void setStage(SoundStage stage);

protected:
    void wantFrames(bool on) override;

private:
    LocalTrack(QString id, QString kind);
    static void onSample(LocalTrack *self, GstElement *sink);
    static void tapCapture(LocalTrack *self, const qint16 *stereo, qsizetype count);
    GstBuffer *staged(GstBuffer *captured);
    GstBuffer *outgoing(GstBuffer *captured, GstBuffer *sent) const;

    GstElement *_pipeline = nullptr;
    GstElement *_gate = nullptr; // pictures: the valve before the view's branch
    mutable std::mutex _lock;
    std::vector<GstAppSrc *> _feeds;
    std::vector<CaptureInlet *> _inlets;
    QSize _size;
    std::mutex _stageLock;
    SoundStage _stage;
};

using TrackRef = std::shared_ptr<MediaTrack>;

// A local media stream: an id and its tracks.
struct MediaStream {
    QString id;
    std::vector<TrackRef> tracks;

    TrackRef first(const QString &kind) const;
    void stopAll() const;
};
using StreamRef = std::shared_ptr<MediaStream>;

} // namespace stelvane::voice::gst
