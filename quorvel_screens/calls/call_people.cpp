/*
 * Lays out and draws the people of a call. CallPeople reads the call through a callback, picks a
 * layout in relayout, and the place methods fetch tiles from tileFor, which reuses a person's tile
 * so a running video is not started again. Levels take a shorter path: setLevels hands them
 * straight to the tiles and lays out again just when the speaker or the seated people change. A
 * PersonTile stacks its ground, a video or face, a marks layer and tool buttons, and paints its
 * own parts from kept pictures looked up by a key. What a press may be running inside is hidden at
 * once and deleted later.
 */
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/page_text.h"

#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/calls/stream_view.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// The theme's danger colour, or a fixed red where the theme gives no valid one, so the mute mark
// still has a colour to be painted in.
QColor dangerInk(const brisomar::Tokens &t)
{
    const QColor c = t.color(QStringLiteral("app-danger"));
    return c.isValid() ? c : QColor(0xe5, 0x48, 0x4d);
}

// The strongest reason wins: a person both muted for everyone and muted here gets the lock. The
// last case is a plain fallback that does not look at the muted flag, so callers check that first.
const stelvane::icons::LucideIcon &muteMark(const SpacePerson &p)
{
    if (p.mutedForAll)
        return lucide::lock;
    if (p.mutedHere)
        return lucide::volumeX;
    return lucide::micOff;
}

// The icon's plan paints from the origin, so the painter is moved to the box's corner, and saved
// and restored to keep that shift from the caller's later drawing.
void paintIconAt(QPainter &p, const QWidget *w, const stelvane::icons::LucideIcon &icon, const QColor &ink, QRectF box)
{
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, false, brisomar::pixelLookAt(w), false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// A font of the theme's size token, scaled with the user's text size.
QFont sizedFont(const QWidget *w, const char *size, QFont::Weight weight = QFont::Normal)
{
    // The lookup takes a widget that is not const, hence the cast. It may find no theme; the size
    // then starts from 14.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    QFont f = w->font();
    // Rounded after scaling: a size of 14 at a text scale of 1.3 is 18.2 and becomes 18. The floor
    // of 1 is there because Qt refuses a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround((t ? t->fontSize(QString::fromLatin1(size)) : 14) * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

// The user is "You" whatever their name. Anyone else keeps their name, which can come back empty.
QString shownName(const SpacePerson &p) { return p.isMe || p.name.isEmpty() ? (p.isMe ? QStringLiteral("You") : p.name) : p.name; }

} // namespace

// Tells whether a new level is worth a redraw. Crossing the talking threshold counts however small
// the step; otherwise the step must reach 0.01.
bool levelRedraws(double shown, double next)
{
    if ((shown > CallFit::talking) != (next > CallFit::talking))
        return true;
    // The comparison is with the last level taken, so slow drift adds up: from 0.200, a level of
    // 0.206 is dropped, but 0.212 is still measured against 0.200 and goes through.
    return std::abs(next - shown) >= 0.01;
}

// The tile's marks, drawn over its video.
class TileMarks : public QWidget {
public:
    explicit TileMarks(PersonTile *tile) : QWidget(tile), _tile(tile)
    {
        // This widget covers the whole tile, so without this it would take the presses and hovers
        // meant for the tile below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Draws the tile's marks layer; the tile's own paintEvent draws the ground layer. The
        // video or face lies between the two.
        _tile->paintKept(p, true);
    }

private:
    PersonTile *_tile;
};

// The place the halo's rings start from: as large as the tile or its face.
class HaloSpot : public QWidget {
public:
    explicit HaloSpot(QWidget *parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setHint(QSize hint)
    {
        // The layout is told just when the size differs, since placeHalo sets the hint on each
        // move, resize and show.
        if (hint != _hint) {
            _hint = hint;
            updateGeometry();
        }
    }
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

// Builds the tile with its video, if there is one. A tile without video gets no face yet, since no
// face maker is set; it paints the person's initial until setFaceMaker is called.
PersonTile::PersonTile(SpacePerson person, bool round, QWidget *parent) : KeyRinged(parent), _person(std::move(person)), _round(round)
{
    // Made before placeVideo runs, which raises the marks over the new video.
    _marks = new TileMarks(this);
    setObjectName(QStringLiteral("call-tile-") + _person.id);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(shownName(_person) + (_person.video ? QStringLiteral(", video") : QString()));
    placeVideo();
}

// Takes new facts about the same person and refreshes just what they touch: the video when the
// stream or the video flag changed, otherwise the face, which is itself remade only when its key
// differs.
void PersonTile::setPerson(SpacePerson person)
{
    // Compared before the old person is overwritten on the next line.
    const bool streamChanged = person.stream != _person.stream || person.video != _person.video;
    _person = std::move(person);
    setAccessibleName(shownName(_person) + (_person.video ? QStringLiteral(", video") : QString()));
    if (streamChanged)
        placeVideo();
    else
        placeFace();
    // The halo depends on the video, which may just have come or gone, and on the muted flag.
    placeHalo();
    update();
}

// The halo is a child of the tile's parent, not of the tile, so Qt does not delete it along with
// the tile.
PersonTile::~PersonTile() { delete _halo.data(); }

faces::VoiceRipples *PersonTile::halo() const { return _halo; }

// Makes, moves or removes the talking rings around a tile with video. The halo is a sibling of the
// tile, because a child would be clipped at the tile's edge; so it must be placed again by hand
// whenever the tile moves, resizes, shows or changes parent.
void PersonTile::placeHalo()
{
    const bool hasVideo = _person.video && _person.stream;
    QWidget *parent = parentWidget();
    // Without a video the face shows the level itself, and without a parent or a size there is
    // nowhere to put the rings.
    if (!hasVideo || !parent || width() < 1 || height() < 1) {
        delete _halo.data();
        return;
    }
    // A tile's rings keep its corners and reach 8 (compact) or 14; a round
    // face's reach is most of its radius.
    const bool compact = width() < 132 || height() < 100;
    const QRect spot = _round ? faceRect().toAlignedRect() : rect();
    // A round face 80 wide reaches 40 * 0.85 = 34.
    const double reach = _round ? spot.width() / 2.0 * 0.85 : (compact ? 8 : 14);
    const std::optional<double> corner = _round ? std::nullopt : std::optional<double>(compact ? 10 : 16);
    // Deleting empties the guarded pointer, so the next test makes a new halo in the new parent.
    if (_halo && _halo->parentWidget() != parent)
        delete _halo.data();
    if (!_halo) {
        _halo = new faces::VoiceRipples(new HaloSpot, reach, corner, parent);
        _halo->setObjectName(QStringLiteral("call-halo-") + _person.id);
        _halo->setAttribute(Qt::WA_TransparentForMouseEvents);
        _halo->setFocusPolicy(Qt::NoFocus);
    }
    // The cast relies on the halo's face being the HaloSpot it was constructed with above.
    static_cast<HaloSpot *>(_halo->face())->setHint(spot.size());
    _halo->setReach(reach);
    _halo->setCorner(corner);
    const int room = faces::VoiceRipples::roomFor(reach);
    // In the parent's coordinates, grown on each side by the room for the rings. With a room of 8,
    // a tile at 20, 30 sized 120 by 90 gives a halo at 12, 22 sized 136 by 106.
    _halo->setGeometry(QRect(pos() + spot.topLeft() - QPoint(room, room), spot.size() + QSize(2 * room, 2 * room)));
    _halo->setLevel(_level, _person.muted);
    // Asks whether the tile would show if its parent did, so the halo is right even while the
    // parent itself is still hidden.
    _halo->setVisible(isVisibleTo(parent));
    // Over the tile's neighbours and the tile itself: only the rings show.
    _halo->raise();
}

bool PersonTile::event(QEvent *event)
{
    // A tile moves between the call area and the scrolling strip's content; its halo has to be
    // made again beside it in the new parent.
    if (event->type() == QEvent::ParentChange)
        placeHalo();
    return KeyRinged::event(event);
}

void PersonTile::moveEvent(QMoveEvent *event)
{
    KeyRinged::moveEvent(event);
    placeHalo();
}

void PersonTile::showEvent(QShowEvent *event)
{
    KeyRinged::showEvent(event);
    placeHalo();
}

void PersonTile::hideEvent(QHideEvent *event)
{
    // Hiding a widget hides its children but not its siblings, so the halo is hidden by hand. It
    // is kept, and showEvent brings it back.
    KeyRinged::hideEvent(event);
    if (_halo)
        _halo->hide();
}

// A muted person, or one with playing set, does not count as talking however high the level is.
bool PersonTile::talking() const { return !_person.muted && !_person.playing && _level > CallFit::talking; }

// Takes a new level and passes it on to the face and the halo. It is called for each tile on each
// level change, so small steps end at the first test.
void PersonTile::setLevel(double level)
{
    if (!levelRedraws(_level, level))
        return;
    _level = level;
    // Counts the levels that got past the test above, not actual paint events.
    ++_repaints;
    if (_face)
        _face->setLevel(level);
    if (_halo)
        _halo->setLevel(level, _person.muted);
    // Qt also redraws the children lying over the updated area, so the marks are repainted with
    // the tile.
    update();
}

void PersonTile::setFaceMaker(FaceMaker maker)
{
    // Read before the maker is replaced. CallPeople::tileFor passes a fresh maker at every layout,
    // so placing a new face for each would rebuild faces that have not changed.
    const bool first = !_faceOf;
    _faceOf = std::move(maker);
    // A later maker serves the next size; the face shown stays.
    if (first)
        placeFace();
}

space_design::SpaceFace *PersonTile::face() const { return _face; }

// Makes, keeps or removes the face widget, then centres it on faceRect. The face is removed when a
// video takes its place, when there is no maker yet, or when there is less than one pixel for it.
void PersonTile::placeFace()
{
    const bool hasVideo = _person.video && _person.stream;
    const QRectF at = faceRect();
    // Whole pixels, as the size is part of the key: a change of a fraction does not rebuild the
    // face.
    const double size = std::floor(at.width());
    if (hasVideo || !_faceOf || size < 1) {
        delete _face.data();
        _faceFor.clear();
        return;
    }
    // Made again when what it shows of the person changes, or its size.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(size)
                            .arg(_person.name, _person.username.value_or(QString()))
                            .arg(_person.muted)
                            .arg(_person.playing.has_value());
    if (!_face || key != _faceFor) {
        delete _face.data();
        _face = _faceOf(_person, size, this);
        _faceFor = key;
        // The maker may return nothing. The tile then keeps painting the initial, and the next
        // call tries again because there is still no face.
        if (!_face)
            return;
        _face->setLevel(_level);
        _face->show();
        // A new child lies on top of its siblings, so the marks go back over the face, and after
        // them the tool buttons over the marks.
        _marks->raise();
        for (const QPointer<QWidget> &b : std::as_const(_tools))
            if (b)
                b->raise();
    }
    // Its ripples keep inside the tile, which would cut them.
    const QPointF c = at.center();
    // Twice the distance from the face's centre to the nearest edge. In a tile 200 by 150 with the
    // centre at 100, 62, the top is nearest, so the room is 124.
    const double room = 2 * std::min({c.x(), width() - c.x(), c.y(), height() - c.y()});
    _face->fitWithin(std::floor(room));
    const QSize hint = _face->sizeHint();
    // The widget may be larger than faceRect, as it also holds the ripples, so it is lined up by
    // its centre and not by its corner.
    _face->setGeometry(QRectF(c - QPointF(hint.width() / 2.0, hint.height() / 2.0), QSizeF(hint)).toRect());
}

void PersonTile::setGround(std::optional<QString> token)
{
    if (token == _ground)
        return;
    _ground = std::move(token);
    // With a ground, the tile fills its whole rectangle and Qt need not draw what is behind it.
    // Without one the corners are see-through and Qt must, so the flag has to follow the ground.
    // This counts on the ground colour being opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, _ground.has_value());
    update();
}

// Brings the video view in line with the person. placeFace is called after the view is made or
// removed, because the face shows just when there is no video.
void PersonTile::placeVideo()
{
    const bool hasVideo = _person.video && _person.stream;
    if (!hasVideo) {
        delete _video;
        placeFace();
        return;
    }
    // The same stream by id keeps its view and is only handed over again, so an update of the
    // person does not interrupt a running picture.
    if (_video && _video->stream() && _video->stream()->id == _person.stream->id) {
        _video->setStream(_person.stream);
        return;
    }
    delete _video;
    // The user's own camera is seen mirrored; a shared screen as it is.
    _video = new StreamView(_person.stream, {.mirror = _person.isMe && !_person.screen, .contain = _person.screen, .claim = false}, this);
    // At the bottom of the stack, so the video does not cover the marks or the tools.
    _video->lower();
    _video->setGeometry(_round ? faceRect().toAlignedRect() : rect());
    roundOff();
    _video->show();
    _marks->raise();
    placeFace();
}

void PersonTile::roundOff()
{
    // A round face's video is cut to its circle; the ring drawn over it
    // hides the mask's stepped edge.
    if (_round && _video)
        _video->setMask(QRegion(_video->rect(), QRegion::Ellipse));
}

void PersonTile::resizeEvent(QResizeEvent *)
{
    // The children are in no layout, so each is placed by hand here.
    _marks->setGeometry(rect());
    if (_video)
        _video->setGeometry(_round ? faceRect().toAlignedRect() : rect());
    // After the video's new geometry, since the mask is cut from the video's own rectangle.
    roundOff();
    placeFace();
    placeTools();
    placeHalo();
}

// Swaps the tool buttons. Two lists with the same labels in the same order count as the same tools
// and are merely placed again.
void PersonTile::setTools(QList<TileTool> tools)
{
    // Made again only when the tools change, so a press is not pulled away.
    QString key;
    for (const TileTool &t : tools)
        key += t.label + u'|';
    if (key == _toolsFor) {
        placeTools();
        return;
    }
    _toolsFor = key;
    for (const QPointer<QWidget> &b : std::as_const(_tools))
        if (b) {
            // Hidden at once so an old button does not show beside the new ones, but deleted
            // later, as this can run from that button's own press.
            b->hide();
            b->deleteLater();
        }
    _tools.clear();
    for (const TileTool &t : tools)
        _tools << tileToolButton(t, this);
    placeTools();
}

QList<QWidget *> PersonTile::toolButtons() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &b : _tools)
        if (b)
            out << b;
    return out;
}

void PersonTile::placeTools()
{
    // Where mouseHere reports no mouse there is no hover to wait for, so the tools stay shown.
    const bool shown = _hover || !TileTools::mouseHere()();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double at = TileTools::kInset;
    for (const QPointer<QWidget> &b : std::as_const(_tools)) {
        if (!b)
            continue;
        // Buttons run inward from the end edge: the right one left to right, the left one right to
        // left. A button that is gone takes no room, as the step is added only for those placed.
        b->move(int(rtl ? at : width() - at - TileTools::kSide), int(TileTools::kInset));
        b->setVisible(shown);
        if (shown)
            b->raise();
        at += TileTools::kSide + TileTools::kApart;
    }
}

// Where the face sits in the tile. The face widget, the round video, the halo, the painted initial
// and the focus ring of a round tile all take their place from here, so they stay lined up.
QRectF PersonTile::faceRect() const
{
    // A round cell of 100 by 120 gives min(80, 93) = 80, placed at 10, 3. In a cell smaller than
    // the margins the size is negative, which placeFace catches.
    if (_round) {
        // Room above for the face's own ring.
        const double size = std::min(width() - 20.0, height() - 27.0);
        return QRectF((width() - size) / 2, 3, size, size);
    }
    const bool compact = width() < 132 || height() < 100;
    Q_UNUSED(compact);
    // The height left above the name pill, less the extra that larger text needs.
    const double band = std::max(0.0, height() - 26.0 - grownLabel(this, 12));
    // With no extra for text, a tile of 200 by 150 has a band of 124 and a face of 124 * 0.6 =
    // 74.4. The face limit must be at least 24, because clamp needs its lower bound not to exceed
    // its upper.
    const double face = std::clamp(std::min(double(width()), band) * 0.6, 24.0, _maxFace);
    return QRectF((width() - face) / 2, (band - face) / 2, face, face);
}

void PersonTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintKept(p, false);
}

// Without a colour the name falls back to the theme's ink.
void PersonTile::setNameInk(std::optional<QColor> ink)
{
    if (ink == _nameInk)
        return;
    _nameInk = ink;
    update();
}

// Joins what follows the name, such as "guest · " and the person's tag; empty when there is
// neither.
QString PersonTile::tags() const
{
    QStringList tags;
    if (_person.guest)
        tags << QStringLiteral("guest");
    if (_person.tag)
        tags << *_person.tag;
    return tags.join(QStringLiteral(" · "));
}

// Builds a text of the values a layer's picture depends on; paintKept paints again when it
// differs. A value that paintLayer starts to read needs a place here too, or the old picture stays
// up when it changes.
QString PersonTile::keptKey(bool marks, qreal dpr) const
{
    const auto tokens = brisomar::tokensOf(const_cast<PersonTile *>(this));
    // Only the marks show whether the person talks.
    QString key = QStringLiteral("%1|%2x%3@%4|%5%6%7%8|%9")
                      .arg(marks)
                      .arg(width())
                      .arg(height())
                      .arg(dpr)
                      .arg(marks && talking())
                      .arg(_hover)
                      .arg(ringShown())
                      .arg(layoutDirection() == Qt::RightToLeft)
                      .arg(stelvane::view::textScaleAt(this));
    key += QStringLiteral("|%1|%2|%3%4%5%6%7|%8|%9")
               .arg(font().key(), shownName(_person))
               .arg(_person.muted)
               .arg(_person.mutedForAll)
               .arg(_person.mutedHere)
               .arg(_person.video && _person.stream)
               .arg(_person.playing.has_value())
               .arg(_ground.value_or(QString()))
               .arg(_maxFace);
    // The initial is painted only while there is no face, so a face coming or going changes the
    // picture.
    key += _face ? QStringLiteral("|face") : QString();
    key += u'|' + tags() + u'|' + (_nameInk ? QString::number(_nameInk->rgba(), 16) : QString());
    // The colours themselves, not the name of the theme, so a theme change is noticed through the
    // values it changes. A new token used in the painting belongs in this list.
    for (const char *token : {"app-ink", "app-ink-3", "app-paper-2", "app-paper-3", "app-rule", "brisomar-bg", "app-danger"})
        key += u'|' + QString::number(tokens->color(QString::fromLatin1(token)).rgba(), 16);
    key += u'|' + QString::number(kit::app_colors::online(*tokens).rgba(), 16);
    // The ground's token name is already in the key, but the colour behind it can change while the
    // name stays.
    if (_ground)
        key += u'|' + QString::number(tokens->color(*_ground).rgba(), 16);
    return key;
}

// Paints one layer from its kept picture, making the picture first if its key has changed.
void PersonTile::paintKept(QPainter &p, bool marks)
{
    // Three pictures are kept: the ground, the marks at rest and the marks while talking. A person
    // who starts and stops talking just switches between the last two, with no new painting.
    const int at = marks ? (talking() ? 2 : 1) : 0;
    // Kept at the ratio of what is painted on (a window, or a picture of it
    // at another ratio), so it is laid down pixel for pixel.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    const QString key = keptKey(marks, dpr);
    if (key != _keptFor[at] || _kept[at].isNull()) {
        // Rounded up so the last partial pixel is covered: 151 wide at a ratio of 1.5 is 226.5 and
        // becomes 227. At least 1 each way, as an empty pixmap cannot be painted on.
        QPixmap layer(QSize(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr)))));
        layer.setDevicePixelRatio(dpr);
        // A new pixmap starts with undefined content, and the video or face must show through the
        // marks layer.
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        paintLayer(lp, marks);
        // Ended before the layer is kept, so the kept picture is not copied from a pixmap still
        // being painted.
        lp.end();
        _kept[at] = layer;
        _keptFor[at] = key;
    }
    p.drawPixmap(0, 0, _kept[at]);
}

namespace {

// Until the face is made: the initial on a plain face.
void paintInitialFace(QPainter &p, const QRectF &face, const QColor &ground, const QColor &ink, const QFont &base, const QString &name)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(face);
    p.setPen(ink);
    QFont big = base;
    // A face 74 high gives an initial of 28 pixels. An empty name draws no letter, just the plain
    // disc.
    big.setPixelSize(std::max(10, int(face.height() * 0.38)));
    p.setFont(big);
    p.drawText(face, Qt::AlignCenter, name.left(1).toUpper());
}

} // namespace

// The name pill at the bottom corner, with the mute mark leading the name.
void PersonTile::_paintNamePill(QPainter &p, const brisomar::Tokens &tokens, const QFont &small, double inset, const QString &name)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor ink = _nameInk.value_or(tokens.color(QStringLiteral("app-ink")));
    p.setFont(small);
    const QFontMetrics fm(small);
    // The mark is 12 wide with 3 between it and the name.
    const double markSide = _person.muted ? 12 + 3 : 0;
    const double pillH = fm.height() + 4;
    // What the insets, the padding at both ends and the mark leave for words. In a muted tile 200
    // wide with an inset of 8 that is 200 - 16 - 5 - 7 - 15 = 157.
    const double maxText = std::max(0.0, width() - 2 * inset - (_person.muted ? 5 : 7) - 7 - markSide);
    // The tags after the name, in a tile that is not compact, take at most 45 %.
    const bool compact = width() < 132 || height() < 100;
    QFont quiet = small;
    quiet.setWeight(QFont::Normal);
    const QFontMetrics qm(quiet);
    const QString tagText = compact ? QString() : tags();
    // In a tile 200 wide with an inset of 8 the tags get at most (200 - 16 - 14) * 0.45 = 76.5,
    // cut to 76.
    const QString tagShown =
        tagText.isEmpty() ? QString() : qm.elidedText(tagText, Qt::ElideRight, int(std::max(0.0, (width() - 2 * inset - 14) * 0.45)));
    // The tags with the 5 that parts them from the name; zero without tags, so the name may then
    // use the full width.
    const double tagSide = tagShown.isEmpty() ? 0 : 5 + qm.horizontalAdvance(tagShown);
    // The tags are measured first and the name is cut to what remains.
    const QString elided = fm.elidedText(name, Qt::ElideRight, int(std::max(0.0, maxText - tagSide)));
    // Made from the words as cut, so a short name gets a short pill. The parts must match the ones
    // subtracted in maxText, or the pill could outgrow the tile's insets.
    const double pillW = (_person.muted ? 5 : 7) + markSide + fm.horizontalAdvance(elided) + tagSide + 7;
    const QRectF pill(rtl ? width() - inset - pillW : inset, height() - inset - pillH, pillW, pillH);
    QColor pillGround = tokens.color(QStringLiteral("brisomar-bg"));
    pillGround.setAlphaF(0.82);
    p.setPen(Qt::NoPen);
    p.setBrush(pillGround);
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    // The mark leads the name, from the start side.
    const double lead = _person.muted ? 5 : 7;
    if (_person.muted) {
        // Right to left, the order is mirrored: mark at the right, then the name, then the tags to
        // its left.
        const double mx = rtl ? pill.right() - lead - 12 : pill.left() + lead;
        paintIconAt(p, this, muteMark(_person), dangerInk(tokens), QRectF(mx, pill.center().y() - 6, 12, 12));
    }
    p.setPen(ink);
    const double nameW = fm.horizontalAdvance(elided);
    const QRectF words = rtl ? QRectF(pill.right() - lead - markSide - nameW, pill.top(), nameW, pill.height())
                             : QRectF(pill.left() + lead + markSide, pill.top(), nameW, pill.height());
    p.drawText(words, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), elided);
    if (!tagShown.isEmpty()) {
        p.setFont(quiet);
        p.setPen(tokens.color(QStringLiteral("app-ink-3")));
        const double tagW = tagSide - 5;
        const QRectF tagBox = rtl ? QRectF(words.left() - 5 - tagW, pill.top(), tagW, pill.height())
                                  : QRectF(words.right() + 5, pill.top(), tagW, pill.height());
        p.drawText(tagBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), tagShown);
    }
}

// Paints one of the two layers. With marks off it draws the ground and, where neither video nor
// face shows, the initial; with marks on it draws what must lie over them: border, name, mute mark
// and focus ring. Each shape returns early once its ground is done.
void PersonTile::paintLayer(QPainter &p, bool marks)
{
    const auto tokens = brisomar::tokensOf(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hasVideo = _person.video && _person.stream;
    const bool speaking = talking();
    const QColor ink = tokens->color(QStringLiteral("app-ink"));
    const double scale = stelvane::view::textScaleAt(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont base = font();
    QFont small = base;
    small.setPixelSize(std::max(8, int(std::lround(12 * scale)))); // "xs"
    small.setWeight(QFont::DemiBold);
    const QString name = shownName(_person);
    if (!marks && _ground)
        p.fillRect(rect(), tokens->color(*_ground));

    if (_round) {
        const QRectF face = faceRect();
        if (!marks) {
            if (!hasVideo && !_face)
                paintInitialFace(p, face, tokens->color(QStringLiteral("app-paper-3")), ink, base, name);
            return;
        }
        // Over a video the cell draws the ring; a face draws its own.
        if (hasVideo || !_face) {
            p.setBrush(Qt::NoBrush);
            p.setPen(speaking ? QPen(kit::app_colors::online(*tokens), 2.5) : QPen(tokens->color(QStringLiteral("app-rule")), 1));
            p.drawEllipse(face);
        }
        if (_person.muted) {
            // About a third of the face, kept between 16 and 26: a face 80 wide asks for 27.2 and
            // gets 26.
            const double badge = std::clamp(face.width() * 0.34, 16.0, 26.0);
            // At the end and bottom edges, 2 outside each.
            const QRectF b(rtl ? face.left() - 2 : face.right() - badge + 2, face.bottom() - badge + 2, badge, badge);
            p.setBrush(tokens->color(QStringLiteral("brisomar-bg")));
            p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1));
            p.drawEllipse(b);
            const double m = badge * 0.58;
            paintIconAt(p, this, muteMark(_person), dangerInk(*tokens), QRectF(b.center() - QPointF(m / 2, m / 2), QSizeF(m, m)));
        }
        p.setFont(small);
        // Hover brings the name to full ink even where it has a colour of its own.
        p.setPen(_hover ? ink : _nameInk.value_or(ink));
        // The name has the space from 4 below the face to the bottom of the tile, across the
        // tile's full width.
        const QRectF label(0, face.bottom() + 4, width(), height() - face.bottom() - 4);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(small).elidedText(name, Qt::ElideRight, width()));
    } else {
        const bool compact = width() < 132 || height() < 100;
        const double radius = compact ? 10 : 16;
        const double inset = compact ? 4 : 8;
        const double border = speaking ? 2.5 : 1;
        // A stroke is centred on its path, so the box is drawn in by half its width; otherwise the
        // outer half would be cut off at the tile's edge.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        if (!marks) {
            p.setBrush(tokens->color(_hover ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(box, radius, radius);
            if (!hasVideo && !_face)
                paintInitialFace(p, faceRect(), tokens->color(QStringLiteral("app-paper-3")), ink, base, name);
            return;
        }
        if (hasVideo) {
            // The video's corners rounded off in the ground around the tile.
            QPainterPath ears;
            // Under the odd-even rule the two shapes cancel where they overlap, so just the area
            // outside the rounded box is filled. The square video keeps its corners, and this
            // covers them.
            ears.setFillRule(Qt::OddEvenFill);
            ears.addRect(QRectF(rect()));
            ears.addRoundedRect(box, radius, radius);
            p.fillPath(ears, tokens->color(QStringLiteral("brisomar-bg")));
        }
        // Before the border, which is drawn over the pill where they meet.
        _paintNamePill(p, *tokens, small, inset, name);
        p.setBrush(Qt::NoBrush);
        p.setPen(speaking ? QPen(kit::app_colors::online(*tokens), border) : QPen(tokens->color(QStringLiteral("app-rule")), border));
        p.drawRoundedRect(box, radius, radius);
    }
    // Last, so the focus ring lies over the border and the badge.
    if (ringShown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2));
        if (_round)
            p.drawEllipse(faceRect().adjusted(-3, -3, 3, 3));
        else
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
}

void PersonTile::mouseReleaseEvent(QMouseEvent *)
{
    if (onOpen)
        onOpen(this);
}

// Return, Enter and Space open the person. Other keys, and these too while nothing is set to open,
// go to QWidget so that the parent can have them.
void PersonTile::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onOpen) {
        onOpen(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PersonTile::enterEvent(QEnterEvent *)
{
    _hover = true;
    // Hover shows the tools and also lightens or darkens the ground, hence the update as well.
    placeTools();
    update();
}

void PersonTile::leaveEvent(QEvent *)
{
    _hover = false;
    placeTools();
    update();
}

MoreTile::MoreTile(int more, bool round, QWidget *parent) : KeyRinged(parent), _more(more), _round(round)
{
    setObjectName(QStringLiteral("call-more"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The number goes in after the words are looked up, so they can place it where they need it.
    setAccessibleName(brisomar::words::t(QStringLiteral("{n} more")).replace(QStringLiteral("{n}"), QString::number(more)));
}

void MoreTile::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1));
    p.setBrush(tokens->color(_hover || _down ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = tokens->radius(QStringLiteral("lg"));
    // A face's place takes the face's type size; a tile's the large one.
    const char *size = "lg";
    // The round form repeats the measures of PersonTile::faceRect, so the count lines up with the
    // faces beside it. A change to one needs the same change in the other.
    if (_round) {
        // Placed as a face cell's face.
        const double side = std::max(0.0, std::min(box.width() - 20, box.height() - 27));
        box = QRectF((width() - side) / 2, 3, side, side);
        p.drawEllipse(box);
        size = side >= 64 ? "lg" : "sm";
    } else {
        p.drawRoundedRect(box, radius, radius);
    }
    p.setPen(tokens->color(QStringLiteral("app-ink")));
    const QString count = QStringLiteral("+%1").arg(_more);
    QFont f = font();
    f.setWeight(QFont::Bold);
    f.setPixelSize(std::max(1, int(std::lround(tokens->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(this)))));
    // Scaled down to stand inside an inset of 6.
    const QRectF room = box.adjusted(6, 6, -6, -6);
    const QFontMetricsF fm(f);
    // At most 1, so the count shrinks but does not grow. A box 40 wide leaves 28 inside the inset;
    // a count 35 wide gives 0.8, and a 20 pixel font becomes 16. The inner floors of 1 keep the
    // division away from zero.
    const double fit = std::min({1.0, room.width() / std::max(1.0, fm.horizontalAdvance(count)), room.height() / std::max(1.0, fm.height())});
    // In a box smaller than its insets the factor is negative; the pixel size is still held at 1
    // or more.
    if (fit < 1)
        f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * fit))));
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, count);
    if (ringShown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
        if (_round)
            p.drawEllipse(box.adjusted(-3, -3, 3, 3));
        else
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }
}

void MoreTile::mousePressEvent(QMouseEvent *event)
{
    // Other buttons do not arm the tile, so their release does nothing.
    if (event->button() != Qt::LeftButton)
        return;
    _down = true;
    brisomar::haptic(brisomar::HapticKind::light);
    update();
}

void MoreTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Clears the pressed state and remembers it in one step. The press counts only if it began
    // here and ends inside the tile, so sliding off cancels it.
    const bool was = std::exchange(_down, false);
    update();
    // Comes last, because the action may lay the call out again, and that hides this tile and
    // marks it for deletion.
    if (was && rect().contains(event->position().toPoint()) && onPress)
        onPress();
}

void MoreTile::enterEvent(QEnterEvent *)
{
    _hover = true;
    update();
}

void MoreTile::leaveEvent(QEvent *)
{
    _hover = false;
    update();
}

void MoreTile::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onPress) {
        onPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Holds the place of one person still joining. It knows nothing of who that is, and so has no name
// to show.
ComingTile::ComingTile(bool round, QWidget *parent) : QWidget(parent), _round(round)
{
    setAccessibleName(QStringLiteral("1 person in the call"));
}

void ComingTile::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bone = tokens->color(QStringLiteral("app-paper-3"));
    if (_round) {
        // The same measures as a person's round face, so nothing shifts when the person arrives.
        const double side = std::max(0.0, std::min(width() - 20.0, height() - 27.0));
        p.setPen(Qt::NoPen);
        p.setBrush(bone);
        p.drawEllipse(QRectF((width() - side) / 2, 3, side, side));
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1));
    p.setBrush(tokens->color(QStringLiteral("app-paper-2")));
    p.drawRoundedRect(box, 16, 16);
    // A tile of 160 by 120 gives 119 * 0.42, a disc of about 50; small and large tiles stop at 20
    // and 72.
    const double d = std::clamp(std::min(box.width(), box.height()) * 0.42, 20.0, 72.0);
    p.setPen(Qt::NoPen);
    p.setBrush(bone);
    p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
}

namespace {

// "Invite to space" under the waiting words: a rounded pill in the accent.
class InvitePill : public kit::KeyRinged<QWidget> {
public:
    InvitePill(std::function<void(QWidget *)> invite, const QFont &font, QWidget *parent = nullptr)
        : KeyRinged(parent), _invite(std::move(invite))
    {
        setFont(font);
        setObjectName(QStringLiteral("call-invite"));
        setAccessibleName(QStringLiteral("Invite to space"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint as the mouse enters and leaves; paintEvent picks the ground by asking
        // underMouse.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        // Padding, icon, gap, words and padding. The extra 1 gives the words a pixel more than
        // they measure, so they are not cut short at this width.
        return {16 + 18 + 8 + fontMetrics().horizontalAdvance(QStringLiteral("Invite to space")) + 1 + 16, 40};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto tokens = brisomar::tokensOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1));
        p.setBrush(tokens->color(underMouse() ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QColor accent = tokens->color(QStringLiteral("app-accent"));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF icon(rtl ? width() - 16 - 18 : 16, (height() - 18) / 2.0, 18, 18);
        paintIconAt(p, this, lucide::link, accent, icon);
        p.setPen(accent);
        // What is left after the same padding, icon and gap that sizeHint adds up; the two must
        // change together.
        const QRectF text = rtl ? QRectF(16, 0, width() - 16 - 18 - 8 - 16, height()) : QRectF(16 + 18 + 8, 0, width() - 16 - 18 - 8 - 16, height());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fontMetrics().elidedText(QStringLiteral("Invite to space"), Qt::ElideRight, int(text.width())));
        if (ringShown()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(accent, 2));
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the pill cancels the press.
        if (_invite && rect().contains(e->position().toPoint()))
            _invite(this);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (_invite && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            _invite(this);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void(QWidget *)> _invite;
};

} // namespace

// Reads the call once but places nothing yet: the first resize event does that through relayout.
CallPeople::CallPeople(std::function<std::optional<SpaceCall>()> call, CallLayout::Kind layout, QWidget *parent)
    : QWidget(parent), _read(std::move(call)), _layout(layout)
{
    setObjectName(QStringLiteral("call-people"));
    if (_read)
        _call = _read();
}

// Keeps the area up to date with a session: its changes and new remote views read the call again,
// while levels go to setLevels alone. Call it once for a session, with its media in place: the
// media is read at this moment, and a second call would connect each handler again.
void CallPeople::follow(VoiceSession *session)
{
    if (!session)
        return;
    connect(session, &VoiceSession::changed, this, [this] {
        if (_read)
            setCall(_read());
    });
    if (stelvane::voice::RtcMedia *media = session->media) {
        // Guarded, since the handler may still run while the media is being taken down.
        QPointer<stelvane::voice::RtcMedia> m = media;
        connect(&media->levels(), &stelvane::voice::LevelsValue::changed, this, [this, m] {
            if (!m)
                return;
            CallLevelMap levels;
            for (const auto &[id, level] : m->levels().value().entries())
                levels.insert(id, level);
            setLevels(levels);
        });
        // The streams are part of the people, so the call is read again as a whole.
        connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, [this] {
            if (_read)
                setCall(_read());
        });
    }
}

void CallPeople::setLayout(CallLayout::Kind layout)
{
    _layout = layout;
    relayout();
}

// Without a call the area empties, but the tiles are kept hidden for the next one.
void CallPeople::setCall(std::optional<SpaceCall> call)
{
    _call = std::move(call);
    relayout();
}

// Handles the frequent level updates without a layout. It notes who was heard, passes each tile
// its level, and lays out again only if that would change the large speaker or the seated people.
void CallPeople::setLevels(const CallLevelMap &levels)
{
    // Kept in the call so a later layout starts its tiles and its choice of speaker from the
    // newest levels.
    if (_call)
        _call->levels = levels;
    // Time since an arbitrary start, which setting the system clock does not disturb; last-heard
    // times are compared only with one another.
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    // Heard: a person, not muted, above the talking level.
    if (_call)
        for (const SpacePerson &p : _call->people)
            if (!p.playing && !p.muted && levels.value(p.id, 0.0) > CallFit::talking)
                _lastHeard[p.id] = now;
    // Only the tiles whose marks change redraw; the area is not laid out again.
    for (const QPointer<PersonTile> &tile : std::as_const(_tiles))
        if (tile)
            tile->setLevel(levels.value(tile->person().id, 0.0));
    if (!_call)
        return;
    bool again = false;
    // A staged screen holds the large place whoever talks, so the speaker does not matter then.
    if (_shown == CallLayout::speaker && !_stage) {
        // The time goes in multiplied by 1000, in the same unit as _speakerSince, which
        // placeSpeaker writes; _lastHeard stays in milliseconds.
        const QString next = speakerNow(_call->levels, now * 1000, _call->people, _speaker, _speakerSince);
        again = !_speaker || next != *_speaker;
    }
    // Those heard take the places of those not heard for longer.
    const int people = int(_call->people.size());
    // A trial seating that is compared but not stored; relayout makes and keeps the real one. A
    // seat count of zero means everyone has a place, and the trial is skipped.
    if (_seatCount > 0 && _seatCount < people && seatCall(_seats, _lastHeard, _call->people, _seatCount) != _seats)
        again = true;
    if (again)
        relayout();
}

void CallPeople::setGround(std::optional<QString> token)
{
    _ground = token;
    for (const QPointer<PersonTile> &tile : std::as_const(_tiles))
        if (tile)
            tile->setGround(token);
}

// Tiles without a place are kept hidden for reuse, so the visible ones are picked out.
QList<PersonTile *> CallPeople::tiles() const
{
    QList<PersonTile *> out;
    for (const QPointer<PersonTile> &t : _tiles)
        if (t && t->isVisible())
            out << t;
    return out;
}

PersonTile *CallPeople::tileOf(const QString &id) const { return _tiles.value(id); }

void CallPeople::resizeEvent(QResizeEvent *) { relayout(); }

bool CallPeople::event(QEvent *event)
{
    // The app's text size changed while the call shows: placed again at it.
    if (event->type() == stelvane::view::ScopeChangedEvent::eventType() && _laidScale != stelvane::view::textScaleAt(this))
        relayout();
    return QWidget::event(event);
}

// Gives the person's tile, made on first need and then updated, with its level, face maker, name
// colour and tools set afresh. The caller places and shows it.
PersonTile *CallPeople::tileFor(const SpacePerson &person, bool round)
{
    // A tile's shape is fixed when it is made, so one person may have two, under "id" and
    // "id#round". Looking up a missing key adds an empty entry, which the lines below fill through
    // the reference.
    QPointer<PersonTile> &tile = _tiles[person.id + (round ? QStringLiteral("#round") : QString())];
    if (!tile) {
        tile = new PersonTile(person, round, this);
        tile->setGround(_ground);
        // Reads the call when the tile is pressed, not when it was made, so it follows a later
        // change of the call.
        tile->onOpen = [this](PersonTile *t) {
            if (_call && _call->openPerson)
                _call->openPerson(t, t->person());
        };
    } else {
        tile->setPerson(person);
    }
    // After the person is set, since the halo takes the muted flag along with the level.
    tile->setLevel(_call ? _call->levels.value(person.id, 0.0) : 0.0);
    if (_call) {
        // What the face reads of the call: where its pictures come from.
        SpaceCall where;
        where.channel = _call->channel;
        where.room = _call->room;
        where.looks = _call->looks;
        where.voice = _call->voice;
        tile->setFaceMaker([where = std::move(where)](const SpacePerson &who, double size, QWidget *parent) {
            return space_design::callFaceOf(where, who, size, parent, space_design::OutsideRoom::findsPicture);
        });
    }
    tile->setNameInk(_call && _call->room ? space_design::personNameInk(person, &_call->room->roster(), this) : std::nullopt);
    // The user's own camera offers another camera, or a flip where there is one.
    QList<TileTool> tools;
    if (_call && person.isMe && person.video && !person.screen) {
        std::function<void()> change;
        // The tile may be gone by the time the button is pressed, so the chooser is called only if
        // it still exists.
        if (_call->chooseCamera)
            change = [choose = _call->chooseCamera, at = QPointer<PersonTile>(tile)] {
                if (at)
                    choose(at);
            };
        tools = ownVideoTools(std::move(change), _call->flipCamera);
    }
    // Called for everyone, as an empty list is what removes the buttons once the user's video
    // stops.
    tile->setTools(std::move(tools));
    return tile;
}

void CallPeople::setMore(int more, bool round, const QRectF &at)
{
    // Laid out again from its own press (the People page): gone after it.
    if (_more) {
        _more->hide();
        _more->deleteLater();
        _more = nullptr;
    }
    // With nothing to count, this call has served to remove the old tile.
    if (more <= 0)
        return;
    _more = new MoreTile(more, round, this);
    // Looks up onMore when pressed, so it may be set after the tile is made.
    _more->onPress = [this] {
        if (onMore)
            onMore();
    };
    _more->setGeometry(at.toAlignedRect());
    _more->show();
}

// Takes ownership of the stage: the one before is deleted here. Use takeStage first to get that
// one back alive. Passing the same widget again does nothing, which also keeps it from being
// deleted and then used.
void CallPeople::setStage(QWidget *stage)
{
    if (stage == _stage)
        return;
    delete _stage.data();
    _stage = stage;
    if (stage) {
        stage->setParent(this);
        stage->hide();
    }
    relayout();
}

// Hands the stage back to the caller with its corner mask removed. It is still a child of this
// widget until the caller gives it another parent.
QWidget *CallPeople::takeStage()
{
    QWidget *stage = _stage;
    // Cleared before relayout, which then neither hides nor places the widget.
    _stage = nullptr;
    if (stage)
        stage->clearMask();
    relayout();
    return stage;
}

// Starts each layout from nothing shown: hides the tiles, drops the strip, the placeholders and
// the bare faces, places what the chosen layout needs, then deletes the tiles of people who left.
// Tiles are hidden and not deleted at the start, so a person who merely changes place keeps a
// running video.
void CallPeople::relayout()
{
    _laidScale = stelvane::view::textScaleAt(this);
    // A strip's tiles are children of its scrolling content and would be deleted with it, so they
    // come back to this widget first.
    for (const QPointer<PersonTile> &t : std::as_const(_tiles))
        if (t) {
            // Back from a scrolling strip before it goes.
            if (t->parentWidget() != this)
                t->setParent(this);
            t->hide();
        }
    if (_stripScroll) {
        _stripScroll->hide();
        _stripScroll->deleteLater();
        _stripScroll = nullptr;
    }
    _stripPlaces.clear();
    if (_stage)
        _stage->hide();
    for (const QPointer<ComingTile> &t : std::as_const(_coming))
        delete t.data();
    _coming.clear();
    // The bare faces are in no list and are found by name. Looking at direct children alone keeps
    // the search out of the tiles.
    for (QWidget *face : findChildren<QWidget *>(QStringLiteral("call-row-face"), Qt::FindDirectChildrenOnly))
        delete face;
    // Laid out again from a press inside it (the invite): gone after the press.
    if (_alone) {
        _alone->hide();
        _alone->deleteLater();
        _alone = nullptr;
    }
    // Returns before the clean-up at the end, so the tiles stay hidden and ready should the call
    // come back.
    if (!_call) {
        setMore(0, false, {});
        return;
    }
    const QRectF area(0, 0, width(), height());
    const std::vector<SpacePerson> &people = _call->people;
    bool anyVideo = false;
    for (const SpacePerson &p : people)
        anyVideo = anyVideo || (p.video && p.stream);
    // Those still joining count for the layout, so the places are there before they arrive.
    const int count = int(people.size()) + _call->coming;
    // The list has no form of its own here and is shown as a grid.
    CallLayout::Kind kind = _layout == CallLayout::list ? CallLayout::grid : _layout;
    _shown = CallLayout::resolved(kind, anyVideo, count, area.size(), _stage != nullptr, gap);
    // Alone means the user is in the call, nobody else is there or on the way, and no screen is
    // staged.
    if (!people.empty() && _call->others().empty() && _call->coming == 0 && !_stage) {
        // Nobody else yet: the waiting words over the user's picture.
        setMore(0, false, {});
        placeAlone(area);
    } else if (_shown == CallLayout::faces)
        placeFaces(people, area);
    else if (_shown == CallLayout::speaker)
        placeSpeaker(people, area);
    else
        placeGrid(people, area);
    // Tiles no longer in the call go.
    QSet<QString> present;
    for (const SpacePerson &p : people)
        present << p.id;
    // People still in the call but without a place keep their hidden tile. Both shapes of a tile
    // go when the person leaves, as the test is on the person's id and not on the key.
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (!*it || !present.contains((*it)->person().id)) {
            delete it->data();
            it = _tiles.erase(it);
        } else {
            ++it;
        }
    }
}

// Seats as many people as fit in equal tiles, centred in the area, followed by the placeholders
// and the overflow tile. It falls back to a row of bare faces when no tile fits.
void CallPeople::placeGrid(const std::vector<SpacePerson> &people, const QRectF &area)
{
    // Those still joining hold places too; no portrait tiles while anyone shows video.
    bool anyVideo = false;
    for (const SpacePerson &p : people)
        anyVideo = anyVideo || (p.video && p.stream);
    const int n = int(people.size()) + (_call ? _call->coming : 0);
    const GridFit fit = fitCallGrid(area.size(), n, gap, CallFit::fourThree, anyVideo ? 1.0 : CallFit::threeFour);
    if (fit.tile.isEmpty()) {
        placeRow(people, area);
        return;
    }
    // The former seats go in too, so people already shown can keep their places. Never more seats
    // than people, as the fit also counts those joining.
    _seats = seatCall(_seats, _lastHeard, people, std::min(fit.shown, int(people.size())));
    // Non-zero only on overflow: with 12 people and room for 8 it is 8, with 6 people who all fit
    // it is 0. setLevels uses it to decide whether seats can change.
    _seatCount = fit.shown < int(people.size()) ? fit.shown : 0;
    const double gridW = fit.columns * fit.tile.width() + std::max(0, fit.columns - 1) * gap;
    const double gridH = fit.rows * fit.tile.height() + std::max(0, fit.rows - 1) * gap;
    const QPointF origin(area.left() + (area.width() - gridW) / 2, area.top() + (area.height() - gridH) / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int place = 0;
    // The box of the i-th place, filled row by row. With 3 columns, place 3 is row 1, column 0;
    // right to left that is drawn as column 2.
    const auto at = [&](int i) {
        const int row = i / std::max(1, fit.columns), column = i % std::max(1, fit.columns);
        const int shownColumn = rtl ? fit.columns - 1 - column : column;
        return QRectF(origin.x() + shownColumn * (fit.tile.width() + gap), origin.y() + row * (fit.tile.height() + gap), fit.tile.width(),
                      fit.tile.height());
    };
    for (const QString &id : _seats) {
        const auto p = std::find_if(people.begin(), people.end(), [&](const SpacePerson &s) { return s.id == id; });
        // The place number is not advanced for a seat without a person, so no hole is left.
        if (p == people.end())
            continue;
        PersonTile *tile = tileFor(*p, false);
        tile->setFaceLimit(96);
        tile->setGeometry(at(place++).toAlignedRect());
        tile->show();
    }
    placeComing(place, fit.shown, false, at);
    // The first place after the tiles and placeholders.
    setMore(fit.more, false, at(std::max(place, fit.shown)));
}

// Round faces with names below, seated like the grid's tiles. If no face fits it goes to the grid,
// which in turn can fall back to the bare row.
void CallPeople::placeFaces(const std::vector<SpacePerson> &people, const QRectF &area)
{
    // The room for the name under a face, more with larger text, so the cells grow with it.
    const double label = 20 + grownLabel(this, 12);
    const FacesFit fit = fitCallFaces(area.size(), int(people.size()) + (_call ? _call->coming : 0), label);
    if (fit.face <= 0) {
        placeGrid(people, area);
        return;
    }
    _seats = seatCall(_seats, _lastHeard, people, std::min(fit.shown, int(people.size())));
    _seatCount = fit.shown < int(people.size()) ? fit.shown : 0;
    const double gridW = fit.columns * fit.cell.width() + std::max(0, fit.columns - 1) * 8;
    const double gridH = fit.rows * fit.cell.height() + std::max(0, fit.rows - 1) * 10;
    const QPointF origin((area.width() - gridW) / 2, (area.height() - gridH) / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto at = [&](int i) {
        const int row = i / std::max(1, fit.columns), column = i % std::max(1, fit.columns);
        const int shownColumn = rtl ? fit.columns - 1 - column : column;
        return QRectF(origin.x() + shownColumn * (fit.cell.width() + 8), origin.y() + row * (fit.cell.height() + 10), fit.cell.width(),
                      fit.cell.height());
    };
    int place = 0;
    for (const QString &id : _seats) {
        const auto p = std::find_if(people.begin(), people.end(), [&](const SpacePerson &s) { return s.id == id; });
        if (p == people.end())
            continue;
        PersonTile *tile = tileFor(*p, true);
        tile->setGeometry(at(place++).toAlignedRect());
        tile->show();
    }
    placeComing(place, fit.shown, true, at);
    setMore(fit.more, true, at(std::max(place, fit.shown)));
}

// Fills the places from one up to but not including the other; with the range empty nothing is
// made. Each is named after its place, so the first after three people is "call-coming-3".
void CallPeople::placeComing(int from, int to, bool round, const std::function<QRectF(int)> &at)
{
    for (int i = from; i < to; ++i) {
        auto *tile = new ComingTile(round, this);
        tile->setObjectName(QStringLiteral("call-coming-%1").arg(i));
        tile->setGeometry(at(i).toAlignedRect());
        tile->show();
        _coming << tile;
    }
}

QList<ComingTile *> CallPeople::comingTiles() const
{
    QList<ComingTile *> out;
    for (const QPointer<ComingTile> &t : _coming)
        if (t)
            out << t;
    return out;
}

// Too small for tiles: one row of bare faces in call order, those joining
// not drawn but counted in the overflow.
void CallPeople::placeRow(const std::vector<SpacePerson> &people, const QRectF &area)
{
    const int n = int(people.size()) + (_call ? _call->coming : 0);
    const RowFit fit = fitCallRow(area.size(), n);
    _seatCount = 0; // the first in call order, whoever talks
    if (fit.face <= 0) {
        setMore(0, false, {});
        return;
    }
    // The overflow circle takes a place of its own. With 4 shown, 3 more and faces of 32, the row
    // is 5 * 32 + 4 * 6 = 184 wide.
    const int places = fit.shown + (fit.more > 0 ? 1 : 0);
    const double rowW = places * fit.face + std::max(0, places - 1) * 6;
    const double left = (area.width() - rowW) / 2, top = (area.height() - fit.face) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto at = [&](int i) {
        const int shown = rtl ? places - 1 - i : i;
        return QRectF(left + shown * (fit.face + 6), top, fit.face, fit.face);
    };
    // The fit counts those joining as well, so it can allow more places than there are people; the
    // second test stops at the end of the list.
    for (int i = 0; i < fit.shown && i < int(people.size()); ++i) {
        const SpacePerson &p = people[size_t(i)];
        auto *face = new kit::Avatar({kit::FacePerson{p.id, shownName(p), QString()}}, fit.face, this);
        face->setObjectName(QStringLiteral("call-row-face"));
        face->setAccessibleName(shownName(p));
        face->setGeometry(at(i).toAlignedRect());
        face->show();
    }
    // A round MoreTile keeps margins around its circle, so its box is made larger than the face's
    // place to make up for them. For a face of 32 the widget is 52 by 56 and its circle 28, inside
    // the face's place.
    setMore(fit.more, true, at(fit.shown).adjusted(-10, 0, 10, 24));
}

// The user alone: "Waiting for others to join" with its hint, the invite
// pill, and the user's picture, as many of them as the height holds.
void CallPeople::placeAlone(const QRectF &area)
{
    // Needs a call to be set; relayout comes here only then.
    const SpacePerson &me = _call->me();
    _seatCount = 0;
    auto *alone = new QWidget(this);
    alone->setObjectName(QStringLiteral("call-alone"));
    _alone = alone;
    const double W = std::min(area.width(), 620.0), H = area.height();
    alone->setGeometry(QRectF((area.width() - W) / 2, 0, W, H).toAlignedRect());
    auto *column = new QVBoxLayout(alone);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QFont titleFont = sizedFont(this, "md", QFont::DemiBold);
    const QFont hintFont = sizedFont(this, "sm");
    const double md = titleFont.pixelSize(), sm = hintFont.pixelSize();
    // The waiting words are left out when the call has a wait value; the picture and the pill may
    // still show.
    const bool words = !_call->wait.has_value();
    // The hint wraps to two lines in an area narrow for the text size.
    const int lines = W < 360 * stelvane::view::textScaleAt(this) ? 2 : 1;
    // Each line counts as 1.6 times its font size. With sizes 16 and 14 and a hint of one line
    // that is 4 + 25.6 + 22.4 = 52.
    const double text = words ? 4 + 1.6 * md + 1.6 * sm * lines : 0;
    // The pill's height of 40, as in its sizeHint, and the 16 above it.
    const double pill = _call->invite ? 16 + 40 : 0;
    const double gapStep = 16;
    // What remains for the picture: in a height of 300 with 52 of words and a pill, 300 - 52 - 56
    // - 16 = 176.
    const double left = H - text - pill - gapStep;
    const bool withVideo = me.video && me.stream;
    const auto title = [&] {
        // One line, cut with an ellipsis.
        const QString words = QStringLiteral("Waiting for others to join");
        auto *t = new QLabel(QFontMetrics(titleFont).elidedText(words, Qt::ElideRight, int(W)));
        t->setObjectName(QStringLiteral("call-waiting"));
        // Screen readers get the full words even when the label is cut.
        t->setAccessibleName(words);
        t->setTextFormat(Qt::PlainText);
        t->setAlignment(Qt::AlignHCenter);
        t->setFont(titleFont);
        return t;
    };
    const auto hint = [&] {
        // At most two lines, the second cut with an ellipsis.
        const QString words = QStringLiteral("Invite people, and they'll show up here as they join.");
        auto *t = new QLabel(kit::cutToLines(words, hintFont, int(W), 2));
        t->setObjectName(QStringLiteral("call-waiting-hint"));
        t->setAccessibleName(words);
        t->setTextFormat(Qt::PlainText);
        t->setAlignment(Qt::AlignHCenter);
        t->setFont(hintFont);
        t->setForegroundRole(QPalette::PlaceholderText);
        return t;
    };
    const auto addWords = [&] {
        if (!words)
            return;
        column->addWidget(title());
        column->addSpacing(4);
        column->addWidget(hint());
    };
    const auto addPill = [&] {
        if (!_call->invite)
            return;
        column->addSpacing(16);
        column->addWidget(new InvitePill(_call->invite, titleFont), 0, Qt::AlignHCenter);
    };
    column->addStretch(1);
    // As the height shrinks, the picture is dropped first, then the pill, then the hint, and the
    // title last. Under 72 the picture gets no place.
    if (left >= 72) {
        const double h = std::min(left, withVideo ? 360.0 : 178.0);
        if (withVideo) {
            // The waiting view's own tile: it goes with the view.
            auto *tile = new PersonTile(me, false, alone);
            // This tile is not entered in _tiles, so the clean-up in relayout does not touch it;
            // its parent deletes it.
            tile->setGround(_ground);
            tile->onOpen = [this](PersonTile *t) {
                if (_call && _call->openPerson)
                    _call->openPerson(t, t->person());
            };
            tile->setObjectName(QStringLiteral("call-tile-me"));
            tile->setFaceLimit(96);
            // At most 4:3 and no wider than the view: a height of 176 gives a width of 234.
            tile->setFixedSize(int(std::floor(std::min(W, 4.0 / 3.0 * h))), int(std::floor(h)));
            column->addWidget(tile, 0, Qt::AlignHCenter);
            tile->show();
        } else {
            // The picture is smaller than its box to leave air around it: a box of 176 gives a
            // face of about 95.
            const double face = std::clamp(h / 1.85, 24.0, 96.0);
            auto *box = new QWidget;
            box->setFixedHeight(int(h));
            auto *centre = new QHBoxLayout(box);
            centre->setContentsMargins(0, 0, 0, 0);
            auto *picture = new kit::Avatar({kit::FacePerson{me.id, shownName(me), QString()}}, face);
            picture->setObjectName(QStringLiteral("call-alone-face"));
            centre->addWidget(picture, 0, Qt::AlignCenter);
            column->addWidget(box);
        }
        column->addSpacing(int(gapStep));
        addWords();
        addPill();
    } else if (H >= pill + text) {
        addWords();
        addPill();
    } else if (H >= text) {
        addWords();
    } else if (words && H >= 1.6 * md) {
        column->addWidget(title());
    }
    // With the equal stretch at the top, this centres the content.
    column->addStretch(1);
    alone->show();
}

// One large picture with a strip of the others beside or below it. A person's picture is held
// between 16:9 and 3:4: in a place of 640 by 300 it is 533 by 300, in one of 300 by 600 it is 300
// by 400. A staged screen takes the whole place.
void CallPeople::placeSpeaker(const std::vector<SpacePerson> &people, const QRectF &area)
{
    // A staged screen is the large picture, and everyone goes in the strip.
    const bool staged = _stage != nullptr;
    // Nobody is left out here, as the strip scrolls, so setLevels has no seats to try.
    _seatCount = 0;
    QString large;
    if (!staged) {
        const qint64 now = stelvane::Clock::instance().monotonicMs() * 1000;
        large = speakerNow(_call->levels, now, people, _speaker, _speakerSince);
        // The start time moves only when the speaker does, so it tells how long the present one
        // has held the large place.
        if (!_speaker || large != *_speaker) {
            _speaker = large;
            _speakerSince = now;
        }
    }
    QStringList ids;
    for (const SpacePerson &p : people)
        ids << p.id;
    // The former strip goes in with the new ids, so its order can carry over from the last layout.
    _strip = stripOrder(_strip, ids, staged ? std::optional<QString>() : std::optional<QString>(large));
    const int coming = _call ? _call->coming : 0;
    const SpeakerFit fit =
        fitSpeaker(area.size(), int(_strip.size()) + coming, staged ? CallFit::sixteenNine : CallFit::fourThree, gap);
    // No room for a strip: a staged screen then fills the area without the people, and without a
    // stage the grid takes over.
    if (fit.lanes == 0 || fit.tile.isEmpty()) {
        if (staged) {
            _stage->setGeometry(area.toAlignedRect());
            _stage->clearMask();
            _stage->show();
            setMore(0, false, {});
        } else {
            placeGrid(people, area);
        }
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A person's large picture is at most 16:9 wide and 4:3 high.
    const QSizeF largeSize = staged ? fit.large
                                    : QSizeF(std::floor(std::min(fit.large.width(), fit.large.height() * 16.0 / 9.0)),
                                             std::floor(std::min(fit.large.height(), fit.large.width() * 4.0 / 3.0)));
    // The large picture, a gap and the strip: one run, centred in the area.
    const QSizeF run = fit.side ? QSizeF(largeSize.width() + gap + fit.strip.width(),
                                         std::max(largeSize.height(), fit.strip.height()))
                                : QSizeF(std::max(largeSize.width(), fit.strip.width()),
                                         largeSize.height() + gap + fit.strip.height());
    // If the run is larger than the area it starts at the edge, not before it.
    const QPointF at(area.left() + std::max(0.0, (area.width() - run.width()) / 2),
                     area.top() + std::max(0.0, (area.height() - run.height()) / 2));
    QRectF largeBox, stripBox;
    if (fit.side) {
        const double largeY = at.y() + (run.height() - largeSize.height()) / 2;
        const double stripY = at.y() + (run.height() - fit.strip.height()) / 2;
        largeBox = QRectF(QPointF(rtl ? at.x() + fit.strip.width() + gap : at.x(), largeY), largeSize);
        stripBox = QRectF(QPointF(rtl ? at.x() : at.x() + largeSize.width() + gap, stripY), fit.strip);
    } else {
        largeBox = QRectF(QPointF(at.x() + (run.width() - largeSize.width()) / 2, at.y()), largeSize);
        stripBox = QRectF(QPointF(at.x() + (run.width() - fit.strip.width()) / 2, at.y() + largeSize.height() + gap),
                          fit.strip);
    }
    const auto person = [&](const QString &id) {
        return std::find_if(people.begin(), people.end(), [&](const SpacePerson &s) { return s.id == id; });
    };
    if (staged) {
        _stage->setGeometry(largeBox.toAlignedRect());
        // Clipped to the large corner.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const double r = t ? t->radius(QStringLiteral("xl")) : 16;
        QPainterPath clip;
        // In the stage's own coordinates, hence from 0, 0 and not from the place in the area.
        clip.addRoundedRect(QRectF(QPointF(0, 0), largeBox.size()), r, r);
        _stage->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        _stage->show();
    } else if (auto p = person(large); p != people.end()) {
        // The same tile a person has in the grid or the strip, so becoming the speaker moves their
        // video and does not start it again.
        PersonTile *tile = tileFor(*p, false);
        tile->setFaceLimit(128);
        tile->setGeometry(largeBox.toAlignedRect());
        tile->show();
    }
    placeStrip(people, fit, stripBox);
    setMore(0, false, {});
}

// Everyone of the strip, then those still joining; a strip holding more
// than it shows scrolls, down a side strip, across a bottom one.
void CallPeople::placeStrip(const std::vector<SpacePerson> &people, const SpeakerFit &fit, const QRectF &stripBox)
{
    const int coming = _call ? _call->coming : 0;
    const auto person = [&](const QString &id) {
        return std::find_if(people.begin(), people.end(), [&](const SpacePerson &s) { return s.id == id; });
    };
    // Ids in the strip that are no longer among the people take no room, matching the loop that
    // assigns the places.
    int places = coming;
    for (const QString &id : _strip)
        places += person(id) != people.end() ? 1 : 0;
    // The strip's length in the direction it scrolls. Seven places in 2 lanes make 4 rows; with
    // tiles 90 high and a gap of 8 that is 4 * 98 - 8 = 384. The last gap is taken off.
    const auto extentOf = [&](QSizeF tile) {
        return fit.side ? std::ceil(double(places) / fit.lanes) * (tile.height() + gap) - gap
                        : places * (tile.width() + gap) - gap;
    };
    QSizeF tile = fit.tile;
    double extent = extentOf(tile);
    // The small allowance keeps a rounding error from turning a strip that fits exactly into a
    // scrolling one.
    const bool scrolls = extent > (fit.side ? fit.strip.height() : fit.strip.width()) + 0.01;
    QPointF origin = stripBox.topLeft();
    _stripPlaces.clear();
    if (scrolls) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("call-strip"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setBackgroundRole(QPalette::NoRole);
        scroll->setAutoFillBackground(false);
        scroll->setHorizontalScrollBarPolicy(fit.side ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(fit.side ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        scroll->setGeometry(stripBox.toAlignedRect());
        // The scroll bar takes its own room beside the tiles, clear of their
        // name pills; the tiles keep their shape.
        const double bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        // The width, or in a bottom strip the height, that the tiles can share once the bar has
        // its part. One lane of 160 with a bar of 16 leaves 144, so the tiles shrink to 0.9: one
        // of 160 by 90 becomes 144 by 81.
        const double room = (fit.side ? fit.strip.width() - (fit.lanes - 1) * gap : fit.strip.height()) - bar;
        const double fills = fit.side ? fit.lanes * fit.tile.width() : fit.tile.height();
        if (fills > 0 && room > 0 && room < fills)
            tile = fit.tile * (room / fills);
        // Measured again, since smaller tiles make a shorter strip.
        extent = extentOf(tile);
        auto *content = new QWidget;
        content->setAutoFillBackground(false);
        content->resize(int(std::ceil(fit.side ? fit.strip.width() - bar : extent)),
                        int(std::ceil(fit.side ? extent : fit.strip.height() - bar)));
        // The scroll area now owns the content and whatever is put in it, which is why relayout
        // takes the tiles back out first.
        scroll->setWidget(content);
        scroll->viewport()->setAutoFillBackground(false);
        _stripScroll = scroll;
        // From here on the places are in the content's coordinates, not in this widget's.
        origin = QPointF(0, 0);
        QPointer<CallPeople> self(this);
        const auto more = [self] {
            if (self)
                self->fillStrip();
        };
        // Tiles are built as they come near the view, so each scroll step asks for those still
        // due.
        connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, more);
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, more);
    }
    // A strip that fits is its rows shrunk to their content and centred.
    const int across = fit.side ? std::min(fit.lanes, places) : places;
    // The tiles' width across the strip; a side strip with fewer people than lanes counts just the
    // lanes in use, so a lone tile is centred.
    const double rowW = across * (tile.width() + gap) - gap;
    if (!scrolls)
        origin += fit.side ? QPointF((fit.strip.width() - rowW) / 2, (fit.strip.height() - extent) / 2)
                           : QPointF((fit.strip.width() - extent) / 2, 0);
    // Places run from the reading start: the right right to left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A side strip fills across its lanes and then down: with 2 lanes, place 5 is lane 1, row 2. A
    // bottom strip is a single row, which right to left starts at the far end of its length.
    const auto stripAt = [&](int i) {
        if (fit.side) {
            const int lane = i % fit.lanes, row = i / fit.lanes;
            const double x = rtl ? rowW - tile.width() - lane * (tile.width() + gap) : lane * (tile.width() + gap);
            return QRectF(origin.x() + x, origin.y() + row * (tile.height() + gap), tile.width(), tile.height());
        }
        const double x = rtl ? extent - tile.width() - i * (tile.width() + gap) : i * (tile.width() + gap);
        return QRectF(origin.x() + x, origin.y(), tile.width(), tile.height());
    };
    // Every strip place the tile's own whole size, whatever the rounding of its start.
    const auto snapped = [](const QRectF &r) {
        // Rounding outward instead could make one tile a pixel wider than its neighbour: a start
        // of 10.4 and a width of 120 would cover 121 pixels, where this gives 120.
        return QRect(int(std::floor(r.x())), int(std::floor(r.y())), int(std::floor(r.width())), int(std::floor(r.height())));
    };
    int i = 0;
    for (const QString &id : _strip) {
        auto p = person(id);
        if (p == people.end())
            continue;
        // Just the plan: a copy of the person and a box. fillStrip makes the tile when it is
        // needed.
        _stripPlaces.push_back(StripPlace{*p, 0, snapped(stripAt(i++)), false});
    }
    // Those still joining follow in the strip, numbered from 0.
    for (int k = 0; k < coming; ++k)
        _stripPlaces.push_back(StripPlace{std::nullopt, k, snapped(stripAt(i + k)), false});
    // Builds what shows at once, so the strip does not appear empty.
    fillStrip();
    if (_stripScroll) {
        _stripScroll->show();
        // Once laid out, the view stands where it will: fill around it.
        QTimer::singleShot(0, this, [self = QPointer<CallPeople>(this)] {
            if (self)
                self->fillStrip();
        });
    }
}

// Builds the planned places that lie in or near the view. It runs after each layout and on each
// scroll, and a place once built stays so until the next layout.
void CallPeople::fillStrip()
{
    auto *scroll = qobject_cast<QScrollArea *>(_stripScroll.data());
    // A strip that does not scroll has its tiles directly in this widget, where the whole
    // rectangle counts as near and the places inside it are built at once.
    QWidget *host = scroll ? scroll->widget() : this;
    if (!host)
        return;
    // What the strip shows, and a screen's length either way beyond it.
    QRect near = host->rect();
    if (scroll) {
        // Before its first layout the viewport has no size yet: the strip's own.
        const QSize seen = scroll->viewport()->width() > 1 ? scroll->viewport()->size() : scroll->size();
        // Scrolled content has a negative position, so its negation is the view's start within it.
        // Scrolled by 200 with a view 400 high, the view runs from 200 to 600, and the near area
        // from -200 to 1000.
        const QRect view(-host->pos(), seen);
        near = view.adjusted(-view.width(), -view.height(), view.width(), view.height());
    }
    for (StripPlace &place : _stripPlaces) {
        // Skips what is done or too far away, so a large call does not make a tile and a video
        // view for each person up front.
        if (place.built || !place.box.intersects(near))
            continue;
        place.built = true;
        if (place.person) {
            PersonTile *tile = tileFor(*place.person, false);
            // Changing the parent hides a widget, so the show below is needed even for a tile that
            // was visible. The halo follows through the tile's ParentChange event.
            if (tile->parentWidget() != host)
                tile->setParent(host);
            tile->setFaceLimit(96);
            tile->setGeometry(place.box);
            tile->show();
        } else {
            auto *tile = new ComingTile(false, host);
            tile->setObjectName(QStringLiteral("call-coming-%1").arg(place.coming));
            tile->setGeometry(place.box);
            tile->show();
            // Listed like the grid's placeholders, so relayout deletes it without waiting for the
            // strip to go.
            _coming << tile;
        }
    }
}

} // namespace quorvel
