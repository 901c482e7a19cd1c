#pragma once

// A video part of a phone-link message in a conversation: a still with a
// play button and the length, and a line of facts below. Pressing it fetches
// the video as a local file and plays it on the full-page player.

#include "quorvel_messaging/standalone/sms_records.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel {
class Sms;
}

namespace stelvane::view {
class Ticker;
}

namespace quorvel::recordings {

// "1280 × 720 · 2.3 MB", "1000 KB"; none when nothing is known.
std::optional<QString> videoFacts(const VideoPreview &preview);
// The tile's size for a preview (none yet: 16:9) within maxWidth.
QSizeF videoTileSize(const std::optional<VideoPreview> &preview, double maxWidth);

struct VideoBubbleSettings {
    Attachment attachment;
    std::optional<QString> from = {};
    bool received = false;
    double radius = 16;
    double maxWidth = 352;
    QColor background = QColor(0x20, 0x20, 0x24);
    QColor ink = Qt::white;
};

class VideoBubble : public QWidget {
    Q_OBJECT
public:
    VideoBubble(QPointer<Sms> phone, VideoBubbleSettings settings, QWidget *parent = nullptr);

    const std::optional<VideoPreview> &preview() const { return _preview; }
    void setPreview(VideoPreview preview); // as the phone link answered
    bool busy() const { return _busy; }
    QSize sizeHint() const override;
    // Fetches the video and plays it on the root navigator.
    void play();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void askPreview();
    QRectF tile() const;

    QPointer<Sms> _phone;
    VideoBubbleSettings _s;
    std::optional<VideoPreview> _preview;
    QImage _still;
    // Turns the spinner while busy.
    void setBusy(bool busy);
    bool _busy = false;
    bool _pressed = false;
    stelvane::view::Ticker *_spin = nullptr;
    double _turn = 0; // of the spinner, 0..1
};

} // namespace quorvel::recordings
