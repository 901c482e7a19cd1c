#pragma once

// The one view through which a call's video is drawn. It holds a renderer
// of its own while it may draw its stream (see StreamClaims), and tells the
// renderer's shape to VideoShapes.

#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/rtc/video_renderer.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace quorvel {

class StreamClaims;
class VideoShapes;

class StreamView : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool mirror = false;  // drawn mirrored left to right
        bool contain = false; // the whole picture, letterboxed; else cover and crop
        bool claim = false;   // the only view of the stream while the latest claimer
    };

    StreamView(stelvane::voice::gst::StreamRef stream, Look look, QWidget *parent = nullptr);
    ~StreamView() override;

    // An update from the parent: the same object does nothing, another id
    // starts again, the same id only swaps the renderer's source.
    void setStream(stelvane::voice::gst::StreamRef stream);
    const stelvane::voice::gst::StreamRef &stream() const { return _stream; }
    const QString &streamId() const { return _id; }
    const Look &look() const { return _look; }

    bool drawing() const { return _shown; }
    bool taking() const { return _taking; }
    stelvane::voice::VideoRenderer *renderer() const { return _renderer; }
    // Whether the claims let this view draw its stream now.
    bool mine() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void firstShown();
    void take();
    QCoro::Task<void> takeRenderer();
    void drop();
    void claimsChanged();
    void shape();
    QSize drawnAt(qreal dpr) const;

    stelvane::voice::gst::StreamRef _stream;
    Look _look;
    QString _id;
    QPointer<StreamClaims> _claims;
    QPointer<VideoShapes> _shapes;
    QPointer<stelvane::voice::VideoRenderer> _renderer;
    bool _mounted = false;
    bool _shown = false;
    bool _taking = false;
    bool _gone = false;
    qreal _paintedRatio = 0; // of the last paint; 0 before the first
};

} // namespace quorvel
