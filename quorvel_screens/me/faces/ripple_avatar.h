#pragma once

// A person's face in voice lists and tiles: the picture or the name's
// initial, with voice ripples while they talk. Round, or a rounded square
// framed by a talking line under the square face look.

#include "quorvel_screens/me/faces/voice_ripples.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace brisomar {
class Tokens;
}
namespace quorvel::kit {
class VoiceFace;
}

class QPainter;

namespace quorvel::faces {

// The first user-perceived character of a name without its "@" signs,
// upper-cased; "?" when nothing is left.
QString initialOf(const QString &name);
// The corner of the square voice face for a size, none when faces are round.
std::optional<double> voiceCorner(const brisomar::Tokens &tokens, double size);
// The ring's colour and width over a round face for a drawn level.
struct FaceRing {
    QColor color;
    double width = 1;
    bool line = false; // false: the rule's hairline (round) or nothing (square)
};
FaceRing faceRingOf(double shown, bool live, const QColor &talk, const QColor &rule);

// The child with a coloured outline just outside it, its corners concentric
// with the child's. It takes no pointer input; nothing is clipped.
class TalkingLine : public QWidget {
    Q_OBJECT
public:
    TalkingLine(double corner, QColor color, double width, QWidget *child, QWidget *parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return _color; }
    void setShown(bool shown);
    QWidget *child() const { return _child; }
    // The band the line takes around the child (0 for a square corner).
    double gap() const;
    QSize sizeHint() const override;
    // Draws the line; called by the layer that stands over the child, since
    // with no gap the line lies on the child's own edge.
    void paintLine(QPainter &p) const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *_child;
    QWidget *_over;
    double _corner;
    QColor _color;
    double _width;
    bool _shown = true;
};

class RippleFace;

class RippleAvatar : public QWidget {
    Q_OBJECT
public:
    RippleAvatar(QImage picture, QString name, double level, double size, bool muted = false, bool live = false,
                 std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    void setLevel(double level, bool muted);
    void setLive(bool live);
    void setPicture(QImage picture);
    double faceSize() const { return _size; }
    // Marked as in voice: the ring shows even while still.
    bool live() const { return _live; }
    // How far the ripples reach beyond the face on every side.
    double overhang() const;
    // The ripples' reach beyond the face (half the face's size × 0.85 unless
    // set); the avatar takes the size they need.
    void setReach(double reach);
    QRect faceRect() const;
    VoiceRipples *ripples() const { return _ripples; }
    QString initial() const;
    bool square() const;
    // Under the bevelled chrome the face stands in its sunken voice frame.
    kit::VoiceFace *framedFace() const { return _framed; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void restyle();
    // The square look's line for a drawn level, in the look's colours now.
    void lineFollows(double shown);
    double _size;
    double _level = 0;
    bool _muted = false;
    bool _live;
    std::optional<QColor> _color;
    RippleFace *_face;
    VoiceRipples *_ripples;
    std::optional<double> _corner;
    std::optional<double> _reach; // set by setReach; kept when the look makes the ripples again
    kit::VoiceFace *_framed = nullptr;
    bool _styled = false;
};

} // namespace quorvel::faces
