#pragma once

#include <QScrollArea>
#include <QString>

class QWheelEvent;

namespace quorvel::kit {

// A one-line row that scrolls sideways with its bar hidden: the wheel,
// turned either way, moves it along, as a swipe does. A child reached by
// the keys comes into view (QScrollArea's own). The row fades into its
// ground at an edge past which more of it lies, so it reads as one that goes
// on; the edges faded are the area's "fadedEdges" property ("start", "end",
// "both" or empty), which the gallery's checks read.
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget *parent = nullptr);
    // The token of the ground the row stands on, which it fades into
    // ("brisomar-bg" unless set).
    void setFadeGround(const QString &token);
    QString fadeGround() const { return _ground; }

protected:
    void wheelEvent(QWheelEvent *e) override;

private:
    QString _ground = QStringLiteral("brisomar-bg");
    QWidget *_fade = nullptr;
};

} // namespace quorvel::kit
