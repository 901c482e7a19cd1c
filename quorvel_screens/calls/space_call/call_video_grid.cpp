/*
 * Lays out the people of a call as video tiles and keeps them in step with the voice levels. The
 * grid computes one box per person, builds a tile for each and hands it to a ripples widget that
 * draws rings around it. New levels go from the grid to each tile, which updates its border, face
 * and chip, and then the tile's ripple level goes on to the ripples. A new width or available
 * height throws the tiles away and builds them anew, so nothing outside should hold on to a tile.
 * Colours, radii and gaps come from the theme, with fixed fallbacks where no theme is found.
 */
#include "quorvel_screens/calls/space_call/call_video_grid.h"
#include "quorvel_screens/calls/call_marks.h"

#include "quorvel_screens/kit/tile_grid.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_pip.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_screens/calls/space_call/call_controls.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::space_design {

namespace lucide = stelvane::icons::lucide;

namespace {

const QColor kGreen(0x2f, 0xb3, 0x5a);
// Goes both into the room the grid keeps at its edge and into each ripples widget; the two must
// agree or rings are cut.
constexpr double kSpread = 14;

brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor tokenAt(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

// The tile's border, the clip of its content and the ripples all start from this radius, so their
// corners follow one another.
double xlAt(const QWidget *w) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->radius(QStringLiteral("xl")) : 16;
}

double gapAt(const QWidget *w) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->space(2) : 8;
}

// The name chip at the tile's bottom: the status icon and the name, on the
// page background.
class NameChip : public QWidget {
public:
    // Mouse events pass through to what lies below, so a click on the name still reaches the tile.
    // The tile finds the chip again by this object name.
    NameChip(QString name, PersonStatus status) : _name(std::move(name)), _status(std::move(status)) {
        setObjectName(QStringLiteral("tg-chip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A repaint is enough, because the icon's square is fixed and the status has no part in the
    // width.
    void setStatus(const PersonStatus &s) {
        if (s == _status)
            return;
        _status = s;
        update();
    }
    // Measuring and painting both use this font, so the width asked for matches the text drawn.
    // The size is kept at 1 or more, since Qt refuses a pixel size of 0.
    QFont chipFont() const {
        const brisomar::TokensPtr t = tokensAt(this);
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround((t ? t->fontSize(QStringLiteral("xs")) : 12) *
                                                   stelvane::view::textScaleAt(this)))));
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QSize sizeHint() const override {
        // Left pad 7, icon 14, gap 4, the text with 2 spare, right pad 9. An advance of 50 gives a
        // width of 86, and a font 16 high gives a height of 22.
        const QFontMetrics fm(chipFont());
        // A pixel or two over the advance, which shaped text may need to stand unelided.
        return {7 + 14 + 4 + fm.horizontalAdvance(_name) + 2 + 9, 6 + std::max(14, fm.height())};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = tokenAt(this, "brisomar-bg", Qt::white);
        ground.setAlphaF(0.9);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor ink = _status.text == u"listening" ? tokenAt(this, "app-ink-2", Qt::darkGray) : statusColor(_status, this);
        // Mirrored for right-to-left: in a chip 86 wide the icon starts at 65 instead of 7.
        const double iconX = rtl ? width() - 7 - 14 : 7;
        p.save();
        p.translate(iconX, (height() - 14) / 2.0);
        brisomar::planAppIcon(call_marks::markIcon(_status.icon), ink, 2, false, false, rtl).painter.paint(p, {14, 14});
        p.restore();
        p.setFont(chipFont());
        p.setPen(tokenAt(this, "app-ink", Qt::black));
        // The same 34 pixels of pads, icon and gap as in sizeHint: a chip 86 wide leaves 52 for
        // the text. A chip that the tile had to narrow leaves less, and the name is elided.
        const QRectF text = rtl ? QRectF(9, 0, width() - 9 - 7 - 14 - 4, height())
                                : QRectF(7 + 14 + 4, 0, width() - 7 - 14 - 4 - 9, height());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(p.font()).elidedText(_name, Qt::ElideRight, int(text.width())));
    }

private:
    QString _name;
    PersonStatus _status;
};

} // namespace

// CallVideoTile

CallVideoTile::CallVideoTile(SpaceCall call, SpacePerson person, bool whole, QSizeF size, QWidget *parent)
    : kit::KeyRinged<QWidget>(parent), _call(std::move(call)), _person(std::move(person)), _whole(whole), _size(size) {
    setObjectName(whole ? QStringLiteral("tg-whole-") + _person.id : QStringLiteral("tg-video-") + _person.id);
    setAccessibleName((_person.isMe ? QStringLiteral("You") : _person.name) + QStringLiteral(", video"));
    // Without an opener the tile takes no focus and shows the plain arrow, as there is nothing to
    // press.
    setFocusPolicy(_call.openPerson ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_call.openPerson ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // _place needs _content, which is made further down. This call does not run it yet, because a
    // widget that is not shown gets its resize event only when it is shown.
    setFixedSize(size.toSize());
    auto *inner = new QWidget;
    if (_person.stream) {
        auto *video = new SpaceVideo(_person, _whole, inner);
        video->setObjectName(QStringLiteral("tg-stream-") + _person.id);
    } else {
        // The face, centred in the tile above the chip.
        const double t = std::max(0.0, size.height() - 30);
        // The face shrinks with the tile but stops at 56: a tile 120 high gives 90 / 1.85, about
        // 48, while one 150 high would give 64 and is held at 56.
        _face = callFaceOf(_call, _person, std::min(t / 1.85, 56.0), inner);
        _face->setObjectName(QStringLiteral("tg-tile-") + _person.id);
    }
    // The own camera's tools: flip where the camera flips, else a change.
    QList<TileTool> tools;
    // A shared screen gets no camera tools, even on the user's own tile.
    if (_person.isMe && _person.video && !_person.screen) {
        std::function<void()> change;
        if (_call.chooseCamera) {
            // The tools keep this callback, so it holds a guarded pointer and does nothing once
            // the tile is gone.
            QPointer<CallVideoTile> self(this);
            change = [self] {
                if (self && self->_call.chooseCamera)
                    self->_call.chooseCamera(self);
            };
        }
        // change stays empty when the call has no camera chooser.
        tools = ownVideoTools(change, _call.flipCamera);
    }
    // The content is wrapped in TileTools even when there are no tools, because _place casts
    // _content to that type. _tools alone tells whether there are any.
    _content = new TileTools(tools, inner, this);
    _tools = tools.isEmpty() ? nullptr : _content;
    auto *chip = new NameChip(_person.isMe ? QStringLiteral("You") : _person.name, personStatus(_call, _person, _call.levels));
    chip->setParent(this);
    // setLevels places the parts only when talking changes, and _talking starts false. The call to
    // _place after it is what lays out a person who is silent.
    setLevels(_call.levels);
    _place();
}

double CallVideoTile::rippleLevel() const { return _level; }

void CallVideoTile::setLevels(const CallLevelMap &levels) {
    const bool talking = SpaceCall::isTalking(_person, levels);
    // Rings around the tile are for a running video only. Without one the level is 0 and the face,
    // which gets the levels itself, shows the voice.
    _level = _person.video && _person.stream ? levels.value(_person.id, 0.0) : 0;
    const PersonStatus status = personStatus(_call, _person, levels);
    if (_face)
        _face->setLevels(levels);
    if (auto *chip = findChild<NameChip *>(QStringLiteral("tg-chip"), Qt::FindDirectChildrenOnly))
        chip->setStatus(status);
    // Talking makes the border thicker, which moves the content, so the parts are placed again.
    // Other level changes leave the layout alone.
    if (talking != _talking) {
        _talking = talking;
        _place();
        update();
    }
}

void CallVideoTile::_place() {
    const double bw = _talking ? 2.5 : 1;
    // The border is rounded up to whole pixels so the content never covers it. A tile of 160 x 120
    // leaves 158 x 118 at rest (1 a side) and 154 x 114 while talking (3 a side).
    const QRect inner = rect().adjusted(int(std::ceil(bw)), int(std::ceil(bw)), -int(std::ceil(bw)), -int(std::ceil(bw)));
    _content->setGeometry(inner);
    if (QWidget *child = static_cast<TileTools *>(_content)->child()) {
        child->setGeometry(QRect(QPoint(0, 0), inner.size()));
        // The video fills the whole content area; the face is left out here and gets its own place
        // below.
        for (QWidget *w : child->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != _face)
                w->setGeometry(child->rect());
    }
    if (_face) {
        const double t = std::max(0.0, height() - 30.0);
        // The face's ripples reach past its square, centred on it.
        const QSize f = _face->sizeHint();
        // Centred in the height above the chip's 30 pixels. A face that asks for more than that
        // gets a negative offset: in a tile 120 high, a hint of 100 starts at (90 - 100) / 2 = -5.
        _face->setGeometry(int((inner.width() - f.width()) / 2), int((t - f.height()) / 2), f.width(), f.height());
    }
    // Clipped to the tile's corner less the border.
    QPainterPath clip;
    // With a tile radius of 16 the inner radius is 15 at rest and 13.5 while talking, so the
    // content's corner stays inside the border. A small theme radius ends at 0, not below.
    const double r = std::max(0.0, xlAt(this) - bw);
    clip.addRoundedRect(QRectF(QPointF(0, 0), inner.size()), r, r);
    _content->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    if (auto *chip = findChild<NameChip *>(QStringLiteral("tg-chip"), Qt::FindDirectChildrenOnly)) {
        const QSize s = chip->sizeHint();
        // Keeps 8 pixels free on either side: a tile 160 wide allows a chip of at most 144. In a
        // tile narrower than 16 the width becomes 0 instead of negative.
        const int w = std::min(s.width(), std::max(0, width() - 16));
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 8 - w : 8;
        chip->setGeometry(x, height() - 8 - s.height(), w, s.height());
        // The chip and the content are siblings, so it has to be on top or the video would hide
        // it.
        chip->raise();
    }
}

void CallVideoTile::resizeEvent(QResizeEvent *) { _place(); }

bool CallVideoTile::event(QEvent *e) {
    // The chip is as wide as its name in the font the theme and the text size
    // give, once shown and again when either changes.
    if (e->type() == QEvent::Show || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange ||
        e->type() == QEvent::LayoutDirectionChange || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        _place();
    return kit::KeyRinged<QWidget>::event(e);
}

void CallVideoTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = _talking ? 2.5 : 1;
    const double r = xlAt(this);
    p.setBrush(tokenAt(this, "app-paper-2", QColor(0xf4, 0xf4, 0xf4)));
    p.setPen(QPen(_talking ? kGreen : tokenAt(this, "app-rule", Qt::lightGray), bw));
    // A pen is centred on its path, so the rectangle moves in by half the border width to keep the
    // whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), r, r);
    if (ringShown()) { // from the keyboard only
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokenAt(this, "app-accent", palette().highlight().color()), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), r - 3, r - 3);
    }
}

void CallVideoTile::mouseReleaseEvent(QMouseEvent *e) {
    // The release must fall inside the tile, so dragging off it before letting go cancels the
    // press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _call.openPerson) {
        brisomar::haptic(brisomar::HapticKind::light);
        _call.openPerson(this, _person);
    }
}

void CallVideoTile::keyPressEvent(QKeyEvent *e) {
    // Without an opener these keys go on to the base class like the others.
    if (_call.openPerson && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        brisomar::haptic(brisomar::HapticKind::light);
        return _call.openPerson(this, _person);
    }
    kit::KeyRinged<QWidget>::keyPressEvent(e);
}

// CallVideoGrid

CallVideoGrid::CallVideoGrid(SpaceCall call, std::vector<SpacePerson> people, double height, bool fill, double wholeLimit,
                             QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _people(std::move(people)), _height(height), _fill(fill), _limit(wholeLimit) {
    setObjectName(QStringLiteral("tg-video-grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from the width through heightForWidth; the fixed vertical policy keeps a
    // layout from stretching the grid beyond it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CallVideoGrid::setAvailableHeight(double height, double wholeLimit) {
    if (height == _height && wholeLimit == _limit)
        return;
    _height = height;
    _limit = wholeLimit;
    // The boxes depend on both values, while a resize rebuilds only on a new width. The build
    // therefore has to be started here.
    _builtWidth = -1;
    updateGeometry();
    _build();
}

void CallVideoGrid::setLevels(const CallLevelMap &levels) {
    // Kept so that tiles made by a later build start with the current levels.
    _call.levels = levels;
    for (int i = 0; i < _tiles.size(); ++i) {
        // The tile goes first, because rippleLevel returns what this call has just worked out. The
        // two lists run in the same order, one ripples widget per tile.
        _tiles[i]->setLevels(levels);
        if (i < _ripples.size())
            _ripples[i]->setLevel(_tiles[i]->rippleLevel(), _tiles[i]->person().muted);
    }
}

std::vector<QRectF> CallVideoGrid::cells(double W) const { return cellsIn(W, _height); }

std::vector<QRectF> CallVideoGrid::cellsIn(double W, double H) const {
    const double g = gapAt(this);
    const int n = int(_people.size());
    std::vector<QRectF> out;
    if (n == 0)
        return out;
    if (_fill) {
        const QSizeF tile = fillTile(n, W, H, g);
        // As many tiles as fit with a gap between them: with a width of 400, a gap of 8 and tiles
        // 196 wide, 408 / 204 = 2. At least 1, since the rows divide by it.
        const int perRow = std::max(1, int(std::floor((W + g) / (tile.width() + g))));
        for (int i = 0; i < n; ++i) {
            const int row = i / perRow, inRow = std::min(perRow, n - row * perRow);
            // Each row is centred by its own count. With three such tiles the first row starts at
            // 0 and the single tile of the second at (400 - 196) / 2 = 102.
            const double rowWidth = inRow * tile.width() + (inRow - 1) * g;
            const double x = (W - rowWidth) / 2 + (i % perRow) * (tile.width() + g);
            out.emplace_back(x, row * (tile.height() + g), tile.width(), tile.height());
        }
        return out;
    }
    // Each cell's size: the plain cell, or a whole tile in a box as wide.
    const std::vector<QRectF> plain = twoColumnCells(n, W, H, g);
    std::vector<QSizeF> boxes, tiles;
    for (int i = 0; i < n; ++i) {
        const SpacePerson &p = _people[size_t(i)];
        const QSizeF cell = plain[size_t(i)].size();
        // Screens and videos of unknown shape keep the plain cell; others get a tile fitted to
        // their shape, the limit and the cell's width.
        const QSizeF tile = p.screen || !p.shape ? cell : kit::tile_grid::wholeTile(_limit, *p.shape, cell.width());
        boxes.emplace_back(cell.width(), tile.height());
        tiles.push_back(tile);
    }
    // Runs of two (an odd last one alone), each cell centred in its run.
    double y = 0;
    for (int i = 0; i < n; i += 2) {
        const bool pair = i + 1 < n;
        // The taller of the two sets the run's height. Tiles 110 and 196 high make a run of 196:
        // the first sits 43 lower, and with a gap of 8 the next run starts 204 further down.
        const double run = pair ? std::max(boxes[size_t(i)].height(), boxes[size_t(i + 1)].height()) : boxes[size_t(i)].height();
        for (int k = i; k < (pair ? i + 2 : i + 1); ++k) {
            const QRectF cell = plain[size_t(k)];
            const QSizeF tile = tiles[size_t(k)];
            out.emplace_back(cell.x() + (cell.width() - tile.width()) / 2, y + (run - tile.height()) / 2, tile.width(),
                             tile.height());
        }
        y += run + g;
    }
    return out;
}

int CallVideoGrid::heightForWidth(int width) const {
    if (_people.empty())
        return 0;
    const int room = ringRoom();
    double bottom = 0;
    // Must take off the ring room just as _build does, or the height asked for would not fit the
    // tiles placed. With a room of 20 and a lowest edge at 251.3 the result is 252 + 40 = 292.
    for (const QRectF &c : cellsIn(width - 2 * room, _height - 2 * room))
        bottom = std::max(bottom, c.bottom());
    return int(std::ceil(bottom)) + 2 * room;
}

// The tiles keep the room their rings spread into on every side, so no
// ring is cut at the grid's edge.
int CallVideoGrid::ringRoom() { return faces::VoiceRipples::roomFor(kSpread); }

QSize CallVideoGrid::sizeHint() const {
    // Before the grid has a width, 400 stands in so that a height can be worked out.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void CallVideoGrid::resizeEvent(QResizeEvent *) {
    // A change of height alone builds nothing, so the new height that _build itself asks for does
    // not start another build.
    if (width() != _builtWidth)
        _build();
}

void CallVideoGrid::_build() {
    _builtWidth = width();
    // Hidden at once so the old tiles do not show among the new, but deleted only from the event
    // loop, as one of their handlers may still be running.
    for (faces::VoiceRipples *r : std::as_const(_ripples)) {
        r->hide();
        r->deleteLater();
    }
    _ripples.clear();
    _tiles.clear();
    const int room = ringRoom();
    const std::vector<QRectF> boxes = cellsIn(width() - 2 * room, _height - 2 * room);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const SpacePerson &p = _people[i];
        // Only the two-column layout fits tiles to a video's shape, so this condition has to match
        // the one in cellsIn.
        const bool whole = !_fill && !p.screen && p.shape.has_value();
        auto *tile = new CallVideoTile(_call, p, whole, boxes[i].size());
        auto *ripples = new faces::VoiceRipples(tile, kSpread, xlAt(this), this);
        ripples->setColor(kGreen);
        // With this attribute set, neither a widget nor its children get mouse events. It is
        // cleared so that clicks reach the tile.
        ripples->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        const QSize hint = ripples->sizeHint();
        // How far the ripples reach past the tile on each side: a hint of 236 around a tile of 196
        // gives 20. The widget is moved up and left by that much, which puts the tile itself on
        // its box.
        const int m = (hint.width() - tile->width()) / 2;
        QRectF box = boxes[i].translated(room, room);
        // Mirrors the box: in a grid 400 wide, one from 20 to 216 goes to 184 to 380.
        if (rtl)
            box.moveLeft(width() - box.right());
        ripples->setGeometry(QRect(int(std::lround(box.x())) - m, int(std::lround(box.y())) - m, hint.width(), hint.height()));
        ripples->setLevel(tile->rippleLevel(), p.muted);
        // A child added to a parent that is already visible stays hidden until it is shown.
        ripples->show();
        _tiles << tile;
        _ripples << ripples;
    }
    const int h = heightForWidth(width());
    if (h != height())
        updateGeometry();
}

} // namespace quorvel::space_design
