#pragma once

// The call area: a running call's people in the chosen arrangement, each in
// a tile (grid, speaker) or a face cell (faces), with an overflow place.
// Level changes reach only the tiles whose talking marks change.

#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/calls/call_layouts.h"
#include "quorvel_screens/calls/space_call/space_call.h"
#include "quorvel_screens/kit/key_ring.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class Tokens;
}

namespace quorvel {

class StreamView;
class Voice;
class VoiceSession;

namespace space_design {
class SpaceFace;
}
namespace faces {
class VoiceRipples;
}

// Whether a level change redraws a person's talking marks: a move of 0.01
// or more, or a crossing of 0.04.
bool levelRedraws(double shown, double next);

// One person's place: a rounded tile with the face or video and a name pill,
// or (round) a face with the name under it.
class PersonTile : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    PersonTile(SpacePerson person, bool round, QWidget *parent = nullptr);
    ~PersonTile() override;

    const SpacePerson &person() const { return _person; }
    void setPerson(SpacePerson person);
    // The person's level; redraws only as levelRedraws says.
    void setLevel(double level);
    double shownLevel() const { return _level; }
    int repaints() const { return _repaints; }
    bool talking() const;
    void setFaceLimit(double maxFace) { _maxFace = maxFace; }
    // The colour token of what lies under the tile. Set, the tile fills
    // itself with it and paints alone: a level change repaints nothing under it.
    void setGround(std::optional<QString> token);
    // The name's colour: the person's role's; none: the plain ink.
    void setNameInk(std::optional<QColor> ink);
    // What follows the name in a tile that is not compact: "guest", the tag.
    QString tags() const;
    // Round tool buttons at the top end corner, shown while the pointer is
    // over the tile (always without a mouse); none: no tools.
    void setTools(QList<TileTool> tools);
    QList<QWidget *> toolButtons() const;
    std::function<void(PersonTile *)> onOpen;
    // Makes the person's face of a diameter; the tile makes it again when
    // its face's size or what it shows of the person changes. None: the
    // initial stands in.
    using FaceMaker = std::function<space_design::SpaceFace *(const SpacePerson &person, double size, QWidget *parent)>;
    void setFaceMaker(FaceMaker maker);
    space_design::SpaceFace *face() const;
    // Over a video the voice ripples run around the tile (or round face),
    // past its edge: a sibling under the same parent, following the tile.
    faces::VoiceRipples *halo() const;

protected:
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class TileMarks;
    void placeVideo();
    QRectF faceRect() const;
    // The ground (box, face) under the video, or the marks (name, mute,
    // rings) over it.
    void paintLayer(QPainter &p, bool marks);
    void _paintNamePill(QPainter &p, const brisomar::Tokens &tokens, const QFont &small, double inset, const QString &name);
    // The layer from a picture kept while nothing it shows has changed: a
    // level change that crosses nothing costs one copy.
    void paintKept(QPainter &p, bool marks);
    void placeTools();
    void placeFace();
    void placeHalo();
    void roundOff();
    QString keptKey(bool marks, qreal dpr) const;

    SpacePerson _person;
    bool _round;
    QWidget *_marks = nullptr;
    double _level = 0;
    double _maxFace = 96;
    int _repaints = 0;
    bool _hover = false;
    std::optional<QString> _ground;
    std::optional<QColor> _nameInk;
    // The ground, then the marks quiet and talking.
    QPixmap _kept[3];
    QString _keptFor[3];
    QPointer<StreamView> _video;
    FaceMaker _faceOf;
    QPointer<space_design::SpaceFace> _face;
    QPointer<faces::VoiceRipples> _halo;
    QString _faceFor;
    QString _toolsFor;
    QList<QPointer<QWidget>> _tools;
};

// The "+N" place of those who do not fit.
class MoreTile : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    MoreTile(int more, bool round, QWidget *parent = nullptr);
    int more() const { return _more; }
    std::function<void()> onPress;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int _more;
    bool _round;
    bool _hover = false;
    bool _down = false;
};

// The place of someone still joining: a quiet box with a round bone.
class ComingTile : public QWidget {
public:
    ComingTile(bool round, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _round;
};

class CallPeople : public QWidget {
    Q_OBJECT
public:
    static constexpr double gap = 8;

    // call: the live call now, read on every change of the session.
    CallPeople(std::function<std::optional<SpaceCall>()> call, CallLayout::Kind layout, QWidget *parent = nullptr);

    // Follows the session's changes and the media's levels.
    void follow(VoiceSession *session);
    void setLayout(CallLayout::Kind layout);
    CallLayout::Kind layout() const { return _layout; }
    void setCall(std::optional<SpaceCall> call);
    void setLevels(const CallLevelMap &levels);
    // The ground's colour token under the tiles (see PersonTile::setGround).
    void setGround(std::optional<QString> token);
    // A shared screen (or other staged view) shown as the large picture of
    // the speaker arrangement; taken over, and the one before it deleted.
    // nullptr: none, the large picture follows the voices.
    // Gives the stage back unharmed (its parent is the caller's to set), and
    // lays the people out without it.
    QWidget *takeStage();
    void setStage(QWidget *stage);
    QWidget *stage() const { return _stage; }
    // The speaker strip while it overflows and scrolls; none otherwise.
    QWidget *scrollingStrip() const { return _stripScroll; }
    std::function<void()> onMore;

    CallLayout::Kind shownLayout() const { return _shown; }
    QList<PersonTile *> tiles() const;
    PersonTile *tileOf(const QString &id) const;
    MoreTile *moreTile() const { return _more; }
    // The places of those still joining, in place order.
    QList<ComingTile *> comingTiles() const;
    // The waiting view while the user is alone; none otherwise.
    QWidget *alone() const { return _alone; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void placeGrid(const std::vector<SpacePerson> &people, const QRectF &area);
    void placeFaces(const std::vector<SpacePerson> &people, const QRectF &area);
    void placeSpeaker(const std::vector<SpacePerson> &people, const QRectF &area);
    void placeStrip(const std::vector<SpacePerson> &people, const SpeakerFit &fit, const QRectF &stripBox);
    // A scrolling strip's places near its view get their tiles; the rest
    // wait until scrolled to.
    void fillStrip();
    void placeRow(const std::vector<SpacePerson> &people, const QRectF &area);
    void placeAlone(const QRectF &area);
    void placeComing(int from, int to, bool round, const std::function<QRectF(int)> &at);
    PersonTile *tileFor(const SpacePerson &person, bool round);
    void setMore(int more, bool round, const QRectF &at);

    std::function<std::optional<SpaceCall>()> _read;
    std::optional<SpaceCall> _call;
    CallLayout::Kind _layout;
    CallLayout::Kind _shown = CallLayout::grid;
    QHash<QString, QPointer<PersonTile>> _tiles;
    QPointer<MoreTile> _more;
    QList<QPointer<ComingTile>> _coming;
    QPointer<QWidget> _alone;
    double _laidScale = 1; // the text size the places were laid out at
    // Kept between builds.
    QStringList _seats;
    // The visible places when fewer than the people (grid and faces), else 0.
    int _seatCount = 0;
    QStringList _strip;
    std::optional<QString> _speaker;
    std::optional<qint64> _speakerSince;
    QHash<QString, qint64> _lastHeard;
    std::optional<QString> _ground;
    QPointer<QWidget> _stage;
    QPointer<QWidget> _stripScroll;
    struct StripPlace {
        std::optional<SpacePerson> person; // none: someone still joining
        int coming = 0;
        QRect box;
        bool built = false;
    };
    std::vector<StripPlace> _stripPlaces;
};

} // namespace quorvel
