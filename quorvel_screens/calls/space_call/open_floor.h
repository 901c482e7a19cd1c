#pragma once

// The open floor of a space's call: one painted view where every person
// of the call stands as a figure, the user walks with keys or the
// pointer, groups are named circles and messages rise as bubbles over
// their writer's group. Places, groups and hearing are the floor's
// (OpenSpace); the view eases what it draws and turns input into walking.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_messaging/spaces/open_space.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QSet>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPlainTextEdit;

namespace stelvane {
class Timer;
}

namespace quorvel {

class HangoutMessage;
class Sms;
class HangoutRoom;
class Voice;
class VoiceSession;

namespace conversation {
class ComposerBox;
class ComposerField;
} // namespace conversation

namespace open_floor {

// The drawing scale for a view: the shorter side / 760, within [0.6, 1.1].
double scaleFor(QSizeF size);
// The floor point drawn at the anchor: the target, held so the room's
// outer edges stay at the view's, or the room centred when it fits.
QPointF cameraFor(QPointF target, QSizeF size, QPointF anchor, double scale);
// A grey: its channels lie within 0.08 of each other.
bool plain(const QColor &color);
// A group's circle as the painter draws it.
struct FloorGroup {
    QPointF at;
    QColor color;
    bool mine = false;
    double radius = 130;
    bool operator==(const FloorGroup &) const = default;
};
// Draws the room: ground, floor with its dot grid, group circles, walls,
// the user's hearing ring.
void paintFloor(QPainter &p, QSizeF size, QPointF camera, QPointF me, QPointF anchor, double scale,
                const QColor &paper, const QColor &paper2, const QColor &ink3, const QColor &accent,
                const std::vector<FloorGroup> &groups);
// The parts, in their order: ground and grid, group circles, walls, ring.
void paintGround(QPainter &p, QSizeF size, QPointF camera, QPointF anchor, double scale, const QColor &paper,
                 const QColor &paper2, const QColor &ink3);
void paintGroups(QPainter &p, QPointF camera, QPointF anchor, double scale, const std::vector<FloorGroup> &groups);
void paintWalls(QPainter &p, QPointF camera, QPointF anchor, double scale, const QColor &accent);
void paintRing(QPainter &p, QPointF camera, QPointF me, QPointF anchor, double scale, const QColor &ink3);
// The dots the grid draws for a view: the multiples of 80 inside both the
// floor and the shown part.
std::vector<QPointF> gridDots(QSizeF size, QPointF camera, QPointF anchor, double scale);

struct FloorBubble {
    QString id;
    QString author; // "me" for the user
    QString name;
    QString words;
    qint64 atMs = 0; // steady time heard
    std::optional<QString> group;
};

// The bubbles of one floor: messages of the followed room heard from now
// on, ten seconds each, four at most per place.
class FloorBubbles : public QObject {
    Q_OBJECT
public:
    explicit FloorBubbles(OpenSpace *floor, QObject *parent = nullptr);
    ~FloorBubbles() override;

    void follow(HangoutRoom *room);
    std::vector<FloorBubble> side() const;
    std::vector<FloorBubble> over(const QString &groupId) const;
    const std::vector<FloorBubble> &all() const { return _bubbles; }
    double opacityOf(const FloorBubble &bubble) const;
    static QString wordsOf(const HangoutMessage &message);
    // How long a bubble has left, by steady time: full to 8.2 s, fading
    // over its last 1.8 s.
    static double lifeAt(qint64 ageMs);
    void dispose();
    // The ageing step (every 200 ms while any bubble stands).
    void age();

Q_SIGNALS:
    void changed();

private:
    void _heard();
    void _trim();
    bool _liveGroup(const QString &id) const;
    double _heardOf(const FloorBubble &b) const;

    QPointer<OpenSpace> _floor;
    QPointer<HangoutRoom> _room;
    QMetaObject::Connection _watch;
    QSet<QString> _seen;
    std::vector<FloorBubble> _bubbles;
    stelvane::Timer *_timer = nullptr;
};

// What a figure on the floor is drawn from.
struct FloorFigure {
    QString id;
    QString name;
    QPointF at;
    double loudness = 1;
    double level = 0;
    bool muted = false;
    // The media link to the person when it is not fine: its state's name
    // ("connecting", "poor", "reconnecting", "failed"), else empty.
    QString link;
    bool linkFailed = false;
};

struct FloorInk;

// One figure as last painted: its face's box and its name tag, with the
// words the tag shows.
struct PaintedFigure {
    QString id;
    QRectF face;
    QRectF tag;
    QString words;
    // The link badge at the face's lower start corner, when there is one.
    QString link;
    QRectF badge;
    double level = 0; // the voice level its ring was drawn for
};

// One bubble as last painted: its box, where its words lie in it, and the
// words of each line.
struct PaintedBubble {
    QString id;
    QRectF box;
    QRectF words;
    QStringList lines;
};

// Where a name tag stands in [lo, hi]: `want` (centred under its face) when
// no face in its row is in the way, else cut to the free stretch around its
// centre and moved along it, a gap off those faces. None when a face covers
// the centre or the stretch is narrower than `least`.
std::optional<QRectF> tagClearOf(QRectF want, double least, double lo, double hi, const std::vector<QRectF> &faces);

// What the floor draws faces from and asks of the platform; either may be
// missing (initials; the computer's hint).
struct FloorServices {
    hangout_screen::PictureSources pictures;
    QPointer<Sms> phone;
};

class OpenSpaceView : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    OpenSpaceView(Voice *voice, VoiceSession *call, OpenSpace *floor, double bottomInset,
                  std::optional<double> secondInset = std::nullopt, FloorServices services = {},
                  QWidget *parent = nullptr);
    ~OpenSpaceView() override;

    double scale() const;
    QPointF camera() const;
    QPointF anchor() const;
    QPointF onScreen(QPointF floorPoint) const;
    QPointF onFloor(QPointF screenPoint) const;
    // Where each person is drawn now ("me" for the user).
    const std::map<QString, QPointF> &drawn() const { return _points; }
    bool ticking() const { return _ticker.isActive(); }
    bool moved() const { return _moved; }
    FloorBubbles *bubbles() const { return _bubbles; }
    QString hint() const;
    // The hint's opacity: 1 until the user has walked on a connected call,
    // then to 0 over 500 ms.
    double hintOpacity() const;
    std::vector<FloorFigure> figures() const;
    // One eased frame at steady time ms; true when anything moved.
    bool frame(qint64 ms);
    // The "New group" sheet and a group's menu.
    void newGroup();
    void groupMenu(const QString &groupId);
    // The field of the composer and its box (its send button while there
    // are words to say).
    QPlainTextEdit *composer() const;
    QWidget *composerBox() const;
    void say();
    // The person whose figure (face or name tag) lies under a screen point;
    // never the user.
    std::optional<QString> personAt(QPointF screen) const;
    // Where the person's name tag was last drawn.
    std::optional<QRectF> tagOf(const QString &id) const;
    // Every figure as last painted, in the order the faces were drawn.
    const std::vector<PaintedFigure> &painted() const { return _painted; }
    // Every bubble as last painted.
    const std::vector<PaintedBubble> &paintedBubbles() const { return _paintedBubbles; }
    // Where the hint was last drawn (empty once it has faded).
    QRectF hintBox() const { return _hintBox; }
    // The person's sheet, as a long press or a secondary click opens it.
    void openPerson(const QString &id);
    // The round picture a figure of that size is drawn with now, once decoded.
    QImage faceOf(const QString &id, int side);

protected:
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _wake();
    void _changed();
    void _head();
    void _placeChildren();
    bool _walkKey(QKeyEvent *e, bool down);
    std::optional<QString> _groupAt(QPointF screen) const;
    HangoutRoom *_room() const;
    void _make(const QString &name);
    void _decode(const QString &picture, int side);
    // The field takes the call's own tokens.
    void applyTokens(const brisomar::Tokens &t) override;

    QPointer<Voice> _voice;
    QPointer<VoiceSession> _call;
    QPointer<OpenSpace> _floor;
    double _bottom;
    std::optional<double> _second;
    std::map<QString, QPointF> _points;
    std::map<QString, double> _radii;
    qint64 _lastTick = 0;
    QTimer _ticker;
    FloorBubbles *_bubbles = nullptr;
    QSet<int> _held;
    bool _moved = false;
    bool _shownOnce = false; // the floor takes the keys when it first shows
    mutable std::optional<qint64> _hintFadeFrom; // when walking on a connected call was first seen
    bool _dragging = false;
    QPointF _pressAt;
    void _sayButtons();
    void _paintLinkBadges(QPainter &p, const FloorInk &k, double figure,
                          const std::function<std::optional<std::pair<QRectF, double>>(const QString &)> &faceOf);
    conversation::ComposerField *_say = nullptr;
    conversation::ComposerBox *_sayBox = nullptr;
    bool _sayFilled = false;
    QWidget *_newGroup = nullptr;
    QHash<QString, QRectF> _labels; // group id to its label on screen
    std::vector<PaintedFigure> _painted; // tags drawn first, then the faces over them
    std::vector<PaintedBubble> _paintedBubbles;
    QRectF _hintBox;
    FloorServices _services;
    QHash<QString, QImage> _faces; // round pictures by side and text
    QSet<QString> _decoding;
    QTimer _longPress;
    // What stays while nothing of it changes: the ground and the walls, and
    // the laid-out words.
    QImage _groundLayer;
    QString _layerKey;
    QHash<QString, QStaticText> _texts;
    // Figures and labels drawn once into pictures of their own, by what they show.
    QHash<QString, QImage> _stamps;
    // Words cut to a width, with their advance, by font, width and text.
    QHash<QString, std::pair<QString, double>> _fits;
    std::pair<QString, double> _fit(const QString &fontKey, const QFontMetricsF &fm, const QString &text, double most);
    void _stamp(QPainter &p, const QString &key, const QRectF &box, const std::function<void(QPainter &)> &paint);
    const QStaticText &_words(const QString &text, const QFont &font);
    void _drawWords(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text, const QFont &font);
    void _paintGround(QPainter &p, const FloorInk &k, const std::vector<FloorGroup> &groups);
    void _paintLabels(QPainter &p, const FloorInk &k, const std::vector<OpenSpaceGroup> &live, const std::vector<FloorGroup> &groups);
    void _paintFigures(QPainter &p, const FloorInk &k);
    void _paintTag(QPainter &p, const FloorInk &k, const QRectF &tr, const QString &words, bool muted);
    void _paintFace(QPainter &p, const FloorInk &k, const FloorFigure &f, const QRectF &box, QHash<QString, QColor> &hues);
    void _stackBubbles(QPainter &p, const FloorInk &k, const std::vector<FloorBubble> &list, QPointF bottomAt, Qt::Alignment align,
                       double width);
    void _paintBubbles(QPainter &p, const FloorInk &k, const std::vector<OpenSpaceGroup> &live, const std::vector<FloorGroup> &groups);
};

} // namespace open_floor
} // namespace quorvel
