/*
 * Draws a world map that can be dragged, pinched, scrolled and flung, from vector tiles once their
 * archive is open and from the built-in coastline until then. Painting asks for each tile it
 * needs, gets null while the tile is on its way, and runs again when the arrival signal comes.
 * Input of every kind ends in moveTo(), which limits the camera, and _cameraMoved() then brings
 * overlay, buttons and picture into line with it. The limits come from the fit made at layout, so
 * without a fit there is no camera and nothing is drawn. Loading runs in coroutines that may
 * finish after their owner is gone, so they share a flag that its destructor clears.
 */
#include "quorvel_screens/world_map/world_map.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/world_map/pmtiles.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_icons/src/svg_path.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorvel::world_map {

namespace {

QString words(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }

// The alpha is masked off, so callers pass the opacity separately. Padding to six digits keeps
// dark colours valid: pure blue is #0000ff.
QString hexOf(QColor c) { return QStringLiteral("#%1").arg(c.rgb() & 0xffffff, 6, 16, QLatin1Char('0')); }

double rem(QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? kit::settings_kit::rem(*t) : 16;
}

// A round map button: an icon on the page colour, ringed.
class MapButton : public QAbstractButton {
public:
    MapButton(const stelvane::icons::LucideIcon &icon, QWidget *parent) : QAbstractButton(parent), _icon(icon) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor ground = t ? t->color(QStringLiteral("brisomar-bg")) : palette().window().color();
        const QColor rule = t ? t->color(QStringLiteral("app-rule")) : palette().mid().color();
        const QColor ink = t ? t->color(QStringLiteral("app-ink")) : palette().text().color();
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(hasFocus() ? kit::app_colors::info(*t) : rule, hasFocus() ? 2 : 1));
        p.setBrush(underMouse() ? ground.darker(104) : ground);
        p.drawEllipse(r);
        const double size = 15;
        // Moved first and scaled second, so the offset is in widget pixels and only the icon's
        // path shrinks, from a 256-unit square to 15 pixels.
        p.translate(r.center() - QPointF(size / 2, size / 2));
        p.scale(size / 256, size / 256);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(stelvane::icons::svgPath(_icon.mainText()));
    }

private:
    // Held by reference, so the icon must outlive the button.
    const stelvane::icons::LucideIcon &_icon;
};

} // namespace

// Builds a style with the land first and the borders after it, the order in which _paintTiles()
// draws them. The painter reads only each layer's type and paint; which tile layers and kinds are
// drawn is settled in WorldTiles::tile(), so changing the source layer or filter here does not
// change the picture.
stelvane::Json themeFor(QColor land, std::optional<QColor> border) {
    const QString key = QString::number(land.rgba()) + QLatin1Char('-') +
                        (border ? QString::number(border->rgba()) : QStringLiteral("none"));
    stelvane::Json doc;
    doc["version"] = 8;
    doc["id"] = ("stelvane-world-" + key).toStdString();
    doc["sources"]["protomaps"]["type"] = "vector";
    stelvane::Json layers = stelvane::Json::array();
    stelvane::Json fill;
    fill["id"] = "land";
    fill["type"] = "fill";
    fill["source"] = "protomaps";
    fill["source-layer"] = "earth";
    fill["paint"]["fill-color"] = hexOf(land).toStdString();
    fill["paint"]["fill-opacity"] = land.alphaF();
    layers.push_back(fill);
    if (border) {
        stelvane::Json line;
        line["id"] = "borders";
        line["type"] = "line";
        line["source"] = "protomaps";
        line["source-layer"] = "boundaries";
        line["filter"] = stelvane::Json::array({"==", "kind", "country"});
        line["paint"]["line-color"] = hexOf(*border).toStdString();
        line["paint"]["line-opacity"] = border->alphaF();
        line["paint"]["line-width"] = 0.6;
        layers.push_back(line);
    }
    doc["layers"] = layers;
    return doc;
}

// ---- WorldTiles

WorldTiles::WorldTiles(QString url, QObject *parent) : QObject(parent), _url(std::move(url)) {}

// Coroutines still waiting hold a share of this flag and look at it after each await; once it is
// false they must not touch self.
WorldTiles::~WorldTiles() { *_alive = false; }

// Does nothing while an opening is under way, once the archive is held, or without a url, so it
// can be called freely. After a failure none of these stands in the way and the next call tries
// again.
void WorldTiles::want() {
    if (_loading || _tiles || _url.isEmpty())
        return;
    _loading = true;
    auto alive = _alive;
    // The lambda captures nothing and takes what it needs as arguments: those are copied into the
    // coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension.
    [](WorldTiles *self, std::shared_ptr<bool> alive, QString url) -> QCoro::Task<void> {
        std::shared_ptr<PmTiles> tiles;
        QString problem;
        try {
            tiles = co_await PmTiles::open(httpRangeFetch(url));
        } catch (const std::exception &e) {
            problem = QString::fromUtf8(e.what());
        }
        if (!*alive)
            co_return;
        // The state is set before either signal goes out, so a slot sees the outcome and not the
        // loading.
        self->_loading = false;
        self->_failed = !tiles;
        if (!tiles) {
            stelvane::devLog(u"world-map", QStringLiteral("tiles: %1").arg(problem));
            Q_EMIT self->failed(problem);
            co_return;
        }
        self->_tiles = std::move(tiles);
        Q_EMIT self->ready();
    }(this, alive, _url);
}

int WorldTiles::minZoom() const { return _tiles ? _tiles->header().minZoom : 0; }
int WorldTiles::maxZoom() const { return _tiles ? _tiles->header().maxZoom : 0; }

// A tile id is in one of three states: in _drawn with a picture, in _drawn as null while it is
// fetched, or in _missing. A failed fetch or undecodable bytes also end in _missing and are not
// asked for again. The pointer returned belongs to _drawn.
const WorldTiles::Drawn *WorldTiles::tile(int z, quint32 x, quint32 y) {
    if (!_tiles)
        return nullptr;
    const quint64 id = pmtiles::tileIdOf(z, x, y);
    if (auto it = _drawn.constFind(id); it != _drawn.constEnd())
        return it->get();
    if (_missing.count(id))
        return nullptr;
    // The null marks the tile as on its way, or each paint would start another fetch. It must go
    // in before the coroutine starts, which may finish at once and would then have its picture
    // overwritten.
    _drawn.insert(id, nullptr);
    [](WorldTiles *self, std::shared_ptr<bool> alive, std::shared_ptr<PmTiles> tiles, quint64 id, int z, quint32 x,
       quint32 y) -> QCoro::Task<void> {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await tiles->tile(z, x, y);
        } catch (const std::exception &e) {
            stelvane::devLog(u"world-map", QStringLiteral("tile: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!*alive)
            co_return;
        std::optional<std::vector<TileLayer>> layers;
        if (bytes)
            layers = vector_tile::decode(*bytes, {QStringLiteral("earth"), QStringLiteral("boundaries")});
        if (!layers) {
            self->_drawn.remove(id);
            self->_missing.insert(id);
            co_return;
        }
        auto drawn = std::make_shared<Drawn>();
        for (const TileLayer &layer : *layers) {
            for (const TileFeature &f : layer.features) {
                if (layer.name == QLatin1String("earth") && f.type == TileFeature::polygon) {
                    drawn->land.addPath(f.path);
                    drawn->extent = layer.extent;
                } else if (layer.name == QLatin1String("boundaries") && f.type == TileFeature::line &&
                           f.properties.value(QStringLiteral("kind")) == QLatin1String("country")) {
                    drawn->borders.addPath(f.path);
                }
            }
        }
        // Polygons that overlap and turn the same way stay filled; an odd-even fill would cut a
        // hole where they meet. Holes still show, as inner rings turn the other way.
        drawn->land.setFillRule(Qt::WindingFill);
        self->_drawn.insert(id, drawn);
        Q_EMIT self->tileArrived();
    }(this, _alive, _tiles, id, z, x, y);
    return nullptr;
}

// Kept for each pair of colours, as every paint with tiles asks for it. The key must cover
// everything themeFor() depends on.
const stelvane::Json &WorldTiles::theme(QColor land, std::optional<QColor> border) {
    const QString key = QString::number(land.rgba()) + QLatin1Char('-') +
                        (border ? QString::number(border->rgba()) : QStringLiteral("none"));
    auto it = _themes.find(key);
    if (it == _themes.end())
        it = _themes.insert(key, themeFor(land, border));
    return *it;
}

// Read at the first call and kept, since rings() parses the whole table each time. Maps that share
// this loader share the rings.
const std::vector<world_land::Ring> &WorldTiles::coast() {
    if (!_coast)
        _coast = world_land::rings();
    return *_coast;
}

// ---- WorldMap

WorldMap::WorldMap(WorldTiles *tiles, WorldBox box, QColor land, std::optional<QColor> border, bool interactive,
                   OverlayMaker overlay, QWidget *parent)
    : QWidget(parent), _tiles(tiles), _box(box), _land(land), _border(border), _interactive(interactive),
      _makeOverlay(std::move(overlay)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (_tiles) {
        // Connected before want() is called, so no signal it leads to is missed.
        connect(_tiles, &WorldTiles::ready, this, qOverload<>(&QWidget::update));
        connect(_tiles, &WorldTiles::tileArrived, this, qOverload<>(&QWidget::update));
        connect(_tiles, &WorldTiles::ready, this, &WorldMap::_sayUnreachable);
        connect(_tiles, &WorldTiles::failed, this, &WorldMap::_sayUnreachable);
        _tiles->want();
    }
    if (_interactive) {
        setCursor(Qt::OpenHandCursor);
        // Fingers drag and pinch it; a touch screen's pinch is no gesture of its own.
        setAttribute(Qt::WA_AcceptTouchEvents);
        _nearer = new MapButton(stelvane::icons::lucide::zoomIn, this);
        _farther = new MapButton(stelvane::icons::lucide::zoomOut, this);
        _whole = new MapButton(stelvane::icons::lucide::globe, this);
        const std::pair<QAbstractButton *, std::pair<const char *, const char *>> named[] = {
            {_nearer, {"Zoom in", "world-map-nearer"}},
            {_farther, {"Zoom out", "world-map-farther"}},
            {_whole, {"Whole map", "world-map-whole"}}};
        for (const auto &[button, n] : named) {
            button->setObjectName(QString::fromLatin1(n.second));
            button->setAccessibleName(words(n.first));
            button->setToolTip(words(n.first));
        }
        connect(_nearer, &QAbstractButton::clicked, this, [this] { _zoomBy(1); });
        connect(_farther, &QAbstractButton::clicked, this, [this] { _zoomBy(-1); });
        connect(_whole, &QAbstractButton::clicked, this, [this] { _wholeAgain(); });
        _whole->hide();
    }
    if (_makeOverlay) {
        _overlay = _makeOverlay(this);
        if (_overlay)
            _overlay->setAttribute(Qt::WA_NoSystemBackground);
    }
}

// Camera and size are copied into the function, so it may outlive this widget but does not follow
// later moves.
Projection WorldMap::projection() const {
    const Camera c = _camera ? *_camera : Camera{};
    const QSizeF size = QSizeF(this->size());
    return [c, size](double lon, double lat) { return c.project(size, lon, lat); };
}

void WorldMap::resizeEvent(QResizeEvent *) { _layout(); }

bool WorldMap::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        _placeButtons();
    if (_interactive && (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate ||
                         e->type() == QEvent::TouchEnd || e->type() == QEvent::TouchCancel))
        return _touch(static_cast<QTouchEvent *>(e));
    // A touchpad's pinch zooms about the fingers.
    if (e->type() == QEvent::NativeGesture && _interactive && _camera) {
        const auto *g = static_cast<QNativeGestureEvent *>(e);
        // The value is the change in scale, so 0.25 means 1.25 times as large, or log2(1.25),
        // about 0.32 of a level. At -1 or below the factor would have no logarithm.
        if (g->gestureType() == Qt::ZoomNativeGesture && g->value() > -1) {
            _stopFling();
            _zoomAbout(g->position(), std::log2(1 + g->value()));
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void WorldMap::_layout() {
    const QSizeF size = QSizeF(this->size());
    _fitted = fitted(_box, size);
    // Without a fit the camera goes too, which turns painting, dragging and zooming off until a
    // layout finds one.
    if (!_fitted) {
        _camera.reset();
        if (_overlay)
            _overlay->hide();
        return;
    }
    // An interactive map keeps the user's view when the size is unchanged. A new size starts again
    // from the new fit, and a fling must stop first or it would carry the fresh camera away.
    if (size != _lastSize || !_interactive) {
        _stopFling();
        _lastSize = size;
        _moved = false;
        _camera = _fitted;
    }
    // A layout is also the chance to try again after a failed load.
    if (_tiles && !_tiles->available())
        _tiles->want();
    _placeButtons();
    _cameraMoved();
    _sayUnreachable();
}

// A line at the foot of the interactive map while the tiles cannot be had;
// the coastline stays drawn above it. (The still map is a card's ground,
// with the card's own words over it.)
void WorldMap::_sayUnreachable() {
    const bool say = _interactive && _tiles && _tiles->unreachable() && _fitted;
    if (!say) {
        if (_offline)
            _offline->hide();
        return;
    }
    if (!_offline) {
        _offline = new QLabel(words("The detailed map couldn't be loaded."), this);
        _offline->setObjectName(QStringLiteral("world-map-offline"));
        // Presses on the words go through to the map, so a drag can start there.
        _offline->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
        _offline->setFont(kit::pageText(*t, t->fontSize(QStringLiteral("xs"))).font());
        QPalette pal = _offline->palette();
        pal.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-3")));
        _offline->setPalette(pal);
    }
    const int inset = int(std::lround(0.5 * rem(this)));
    const QSize hint = _offline->sizeHint();
    // Cut to the space between the insets, and not below zero on a very narrow map: at width 300
    // and inset 8, a hint of 400 becomes 284.
    const int w = std::min(hint.width(), std::max(0, width() - 2 * inset));
    const int x = layoutDirection() == Qt::RightToLeft ? width() - inset - w : inset;
    _offline->setGeometry(x, height() - inset - hint.height(), w, hint.height());
    _offline->show();
    _offline->raise();
}

void WorldMap::_placeButtons() {
    if (!_interactive || !_nearer)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double s1 = t ? t->space(1) : 4, s2 = t ? t->space(2) : 8;
    // With a rem of 16 and a gap of 4 the buttons are 28 across, with their tops at 4, 36 and 68.
    const int d = int(std::lround(1.75 * rem(this)));
    int y = int(s1);
    const int x = layoutDirection() == Qt::RightToLeft ? int(s2) : width() - int(s2) - d;
    for (QAbstractButton *b : {_nearer, _farther, _whole}) {
        b->setGeometry(x, y, d, d);
        if (b != _whole || _moved)
            y += d + int(s1);
        b->raise();
    }
    _whole->setVisible(_moved);
}

void WorldMap::_cameraMoved() {
    if (!_camera || !_fitted)
        return;
    // Measured with some slack, so rounding on the way back to the fit does not leave the map
    // counted as moved.
    const bool moved = std::abs(_camera->zoom - _fitted->zoom) > 0.01 || std::abs(_camera->lat - _fitted->lat) > 0.01 ||
                       std::abs(_camera->lon - _fitted->lon) > 0.01;
    if (_overlay) {
        _overlay->setGeometry(rect());
        _overlay->project(projection());
        _overlay->show();
        // The overlay covers the whole map and would take the buttons' clicks, so they are raised
        // above it again.
        if (_nearer) {
            _nearer->raise();
            _farther->raise();
            _whole->raise();
        }
    }
    if (moved != _moved) {
        // Set before _placeButtons(), which reads it to show or hide the third button.
        _moved = moved;
        _placeButtons();
    }
    update();
    Q_EMIT cameraChanged();
}

// The way in for camera changes after layout. The zoom stays between the fit and four levels
// nearer, sixteen times the scale, and is settled before keptInside() sees the camera.
void WorldMap::moveTo(Camera camera) {
    if (!_fitted)
        return;
    camera.zoom = std::clamp(camera.zoom, _fitted->zoom, _fitted->zoom + 4);
    _camera = keptInside(camera, _box);
    _cameraMoved();
}

void WorldMap::_zoomBy(double step) {
    // A running fling would go on dragging the map after the step, so it ends first.
    _stopFling();
    if (!_fitted || !_camera)
        return;
    Camera c = *_camera;
    c.zoom += step;
    moveTo(c);
}

void WorldMap::_wholeAgain() {
    _stopFling();
    if (!_fitted)
        return;
    moveTo(*_fitted);
}

void WorldMap::dragBy(QPointF delta) {
    if (!_camera)
        return;
    const QSizeF size = QSizeF(this->size());
    // The map follows the pointer, so the new centre is what lay at the middle less delta: in a
    // 400 by 200 view, a drag of (30, 0) centres what was at (170, 100).
    const QPointF centre = _camera->unitAt(size, QPointF(size.width() / 2, size.height() / 2) - delta);
    const QPointF ll = lonLatOf(centre);
    moveTo({ll.x(), ll.y(), _camera->zoom});
    // While this is set the coastline is painted without smoothing. Each drag restarts the timer,
    // so the flag falls once dragging has paused, and the update then draws a smooth frame.
    _panning = true;
    if (!_panSettle) {
        _panSettle = stelvane::Clock::instance().createTimer(this);
        _panSettle->setSingleShot(true);
        connect(_panSettle, &stelvane::Timer::timeout, this, [this] {
            _panning = false;
            update();
        });
    }
    _panSettle->start(kPanSettleMs);
}

namespace {
// A fling: the speed a drag must have when let go, the pause after the last
// move that still counts as moving, and how fast the speed falls away.
constexpr double kFlingFrom = 0.1;    // pixels a ms
// Below kFlingFrom, so a fling has some way to run before it ends. A speed of 1 takes 325 * ln(1 /
// 0.02), about 1270 ms, to fall this far.
constexpr double kFlingUntil = 0.02;  // pixels a ms
constexpr qint64 kStillAfterMs = 50;
constexpr double kFlingFadeMs = 325;  // the speed's time constant
constexpr int kFlingFrameMs = 16;
} // namespace

void WorldMap::mousePressEvent(QMouseEvent *e) {
    if (!_interactive || e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    _pressAt(e->position());
}

void WorldMap::mouseMoveEvent(QMouseEvent *e) {
    // _dragFrom also marks that a drag is under way, so moves without a press on the map go to the
    // base class.
    if (!_dragFrom)
        return QWidget::mouseMoveEvent(e);
    _dragTo(e->position());
}

void WorldMap::mouseReleaseEvent(QMouseEvent *e) {
    if (!_dragFrom)
        return QWidget::mouseReleaseEvent(e);
    _letGo();
}

// Takes hold of the map. The speed starts from zero, so a press let go without a move cannot reuse
// the speed of an earlier drag.
void WorldMap::_pressAt(QPointF at) {
    _stopFling();
    _dragFrom = at;
    _velocity = {};
    _lastMoveAt = stelvane::nowMs();
    setCursor(Qt::ClosedHandCursor);
}

void WorldMap::_dragTo(QPointF at) {
    const QPointF delta = at - *_dragFrom;
    const qint64 now = stelvane::nowMs();
    // At least one, as two moves can fall in the same millisecond and dt is a divisor.
    const double dt = double(std::max<qint64>(now - _lastMoveAt, 1));
    // A running average that leans on the newest move: from rest, 10 pixels in 10 ms give 0.8, and
    // the same again 0.96. One odd sample so does not set the whole fling.
    _velocity = _velocity * 0.2 + (delta / dt) * 0.8;
    _lastMoveAt = now;
    dragBy(delta);
    _dragFrom = at;
}

// One finger drags as the mouse does; two zoom by how much farther apart
// they are and carry the map with their centre.
bool WorldMap::_touch(QTouchEvent *e) {
    QList<QPointF> down;
    for (const QEventPoint &p : e->points())
        if (p.state() != QEventPoint::Released)
            down << p.position();
    if (e->type() == QEvent::TouchBegin) {
        // A finger on a relay's dot or a map button taps it, as the mouse would.
        for (QWidget *hit = down.isEmpty() ? nullptr : childAt(down.first().toPoint()); hit && hit != this;
             hit = hit->parentWidget())
            if (qobject_cast<QAbstractButton *>(hit)) {
                // Qt turns a touch that is not accepted into mouse events, which the button then
                // takes. The walk up the parents also finds a button when the finger is on a child
                // of it.
                e->ignore();
                return false;
            }
        if (!_camera) {
            e->ignore();
            return false;
        }
        _pinch.reset();
        _dragFrom.reset();
    }
    // A cancelled touch drops the drag without _letGo(), so no fling starts.
    if (e->type() == QEvent::TouchCancel) {
        _pinch.reset();
        _dragFrom.reset();
        setCursor(Qt::OpenHandCursor);
    } else if (e->type() == QEvent::TouchEnd) {
        _pinch.reset();
        if (_dragFrom)
            _letGo();
    } else if (down.size() >= 2) {
        const QPointF centre = (down[0] + down[1]) / 2;
        const double span = QLineF(down[0], down[1]).length();
        _dragFrom.reset(); // a pinch ends without a fling
        // Each update is measured against the one before, so the first with two fingers only
        // records where they are. Spans of zero are left out, as their ratio has no usable
        // logarithm.
        if (_pinch && _pinch->span > 0 && span > 0) {
            // The map is carried to the new centre first and zoomed about it second, so the place
            // between the fingers stays there. A span going from 100 to 200 is log2(2), one level.
            dragBy(centre - _pinch->centre);
            _zoomAbout(centre, std::log2(span / _pinch->span));
        }
        _pinch = Pinch{centre, span};
    } else if (down.size() == 1) {
        _pinch.reset();
        // When one finger of a pinch lifts, _dragFrom is empty, so the other begins a fresh drag
        // where it is and the map does not jump.
        if (_dragFrom)
            _dragTo(down.first());
        else
            _pressAt(down.first());
    }
    e->accept();
    return true;
}

void WorldMap::_letGo() {
    _dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
    // The speed is that of the last move and does not fade while the pointer rests, so a drag held
    // still before it is let go must not fling.
    const bool moving = stelvane::nowMs() - _lastMoveAt <= kStillAfterMs;
    if (!moving || std::hypot(_velocity.x(), _velocity.y()) < kFlingFrom)
        return;
    // The press that began this drag stopped any earlier fling, so no running timer is replaced
    // here.
    _fling = stelvane::Clock::instance().createTimer(this);
    connect(_fling, &stelvane::Timer::timeout, this, &WorldMap::_flingStep);
    _fling->start(kFlingFrameMs);
}

void WorldMap::_flingStep() {
    // moveTo() limits the camera without telling, so comparing it with this copy shows whether the
    // step got anywhere.
    const std::optional<Camera> before = _camera;
    dragBy(_velocity * kFlingFrameMs);
    // About 0.952 a frame: a speed of 1 moves the map 16 pixels, then 15.2, and so on.
    _velocity *= std::exp(-kFlingFrameMs / kFlingFadeMs);
    // Slow enough, or held at the box's edge.
    if (std::hypot(_velocity.x(), _velocity.y()) < kFlingUntil || _camera == before)
        _stopFling();
}

bool WorldMap::flinging() const { return !_fling.isNull(); }

void WorldMap::_stopFling() {
    if (!_fling)
        return;
    _fling->stop();
    // Not deleted at once, because _flingStep() can get here from within this timer's own signal.
    _fling->deleteLater();
    _fling = nullptr;
}

void WorldMap::mouseDoubleClickEvent(QMouseEvent *e) {
    if (!_interactive)
        return QWidget::mouseDoubleClickEvent(e);
    // Zooms about the middle of the view, as the button does, and not about the pointer.
    _zoomBy(1);
}

void WorldMap::wheelEvent(QWheelEvent *e) {
    if (!_interactive || !_camera)
        return QWidget::wheelEvent(e);
    // A common wheel notch is 120, a quarter of a level, so four notches double the scale. A
    // purely sideways scroll gives zero and leaves a fling running.
    const double step = e->angleDelta().y() / 480.0;
    if (step == 0)
        return;
    _stopFling();
    _zoomAbout(e->position(), step);
    e->accept();
}

// Zooms by step about a point of the view: the place under it stays put.
void WorldMap::_zoomAbout(QPointF at, double step) {
    if (!_camera || !_fitted)
        return;
    const QSizeF size = QSizeF(this->size());
    const QPointF under = _camera->unitAt(size, at);
    Camera c = *_camera;
    // moveTo() clamps as well, but the centre below must be worked out for the zoom that will be
    // used; otherwise the map would slide with each step at the limit.
    c.zoom = std::clamp(c.zoom + step, _fitted->zoom, _fitted->zoom + 4);
    const double w = c.worldPixels();
    // Finds the centre that keeps the place at the same pixel: with a world 1024 pixels wide and
    // the point 256 right of the middle, the centre lies 0.25 left of the place.
    const QPointF centre(under.x() - (at.x() - size.width() / 2) / w, under.y() - (at.y() - size.height() / 2) / w);
    const QPointF ll = lonLatOf(centre);
    moveTo({ll.x(), ll.y(), c.zoom});
}

void WorldMap::_paintTiles(QPainter &p, const Camera &camera) {
    const stelvane::Json &style = _tiles->theme(_land, _border);
    // The nearest whole level the archive holds: 3.6 takes tiles of level 4. Beyond the last level
    // the same tiles are drawn larger.
    const int tz = std::clamp(int(std::lround(camera.zoom)), _tiles->minZoom(), _tiles->maxZoom());
    const quint32 n = quint32(1) << tz;
    const QSizeF size = QSizeF(this->size());
    const QPointF topLeft = camera.unitAt(size, {0, 0});
    const QPointF bottomRight = camera.unitAt(size, {size.width(), size.height()});
    // Positions run from 0 to 1 across the world, so times n they give the column: 0.3 at level 2
    // is 1.2, column 1. The clamps keep columns and rows within the world.
    const int x0 = std::max(0, int(std::floor(topLeft.x() * n)));
    const int x1 = std::min(int(n) - 1, int(std::floor(bottomRight.x() * n)));
    const int y0 = std::max(0, int(std::floor(topLeft.y() * n)));
    const int y1 = std::min(int(n) - 1, int(std::floor(bottomRight.y() * n)));
    const double tilePixels = camera.worldPixels() / n;
    // Layers are the outer loop, so all the land is down before any border is drawn over it.
    for (const auto &layer : style["layers"]) {
        const bool fill = layer["type"] == "fill";
        const QString colourName = QString::fromStdString(layer["paint"][fill ? "fill-color" : "line-color"]);
        QColor colour(colourName);
        colour.setAlphaF(float(layer["paint"][fill ? "fill-opacity" : "line-opacity"].get<double>()));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const WorldTiles::Drawn *drawn = _tiles->tile(tz, quint32(x), quint32(y));
                // The square stays empty until tileArrived() brings another paint.
                if (!drawn)
                    continue;
                const QPointF origin = camera.projectUnit(size, {double(x) / n, double(y) / n});
                QTransform tr;
                tr.translate(origin.x(), origin.y());
                tr.scale(tilePixels / drawn->extent, tilePixels / drawn->extent);
                // Set before the clip, whose rectangle is in tile units.
                p.setTransform(tr);
                // A tile's features reach past its edges (the buffer); only its
                // own square is drawn, or translucent land doubles at the seams.
                p.setClipRect(QRectF(0, 0, drawn->extent, drawn->extent));
                if (fill) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(colour);
                    p.drawPath(drawn->land);
                } else {
                    QPen pen(colour, layer["paint"]["line-width"].get<double>());
                    // Keeps the width in pixels; scaled with the tile, the line would all but
                    // vanish.
                    pen.setCosmetic(true);
                    p.setPen(pen);
                    p.setBrush(Qt::NoBrush);
                    p.drawPath(drawn->borders);
                }
            }
        }
    }
    // Reset first, so the clip that follows is in widget pixels again.
    p.resetTransform();
    p.setClipRect(rect());
}

void WorldMap::paintEvent(QPaintEvent *) {
    if (!_camera)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    if (_tiles && _tiles->available()) {
        _paintTiles(p, *_camera);
        return;
    }
    // The built-in coastline, projected again only when the camera moved.
    if (!_coastFor || !(*_coastFor == *_camera) || _coastSize != size() || _coastPath.isEmpty()) {
        // Without a loader to share the rings, the map reads its own once and keeps them.
        if (!_tiles && _ownCoast.empty())
            _ownCoast = world_land::rings();
        const auto &rings = _tiles ? _tiles->coast() : _ownCoast;
        // Cut a little outside the view, so no cut edge shows.
        _coastPath = world_land::worldPath(rings, projection(), QRectF(rect()).adjusted(-2, -2, 2, 2));
        _coastFor = _camera;
        _coastSize = size();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(_land);
    // Smoothing the coast's edges is most of a frame: not while it moves.
    p.setRenderHint(QPainter::Antialiasing, !_panning);
    p.drawPath(_coastPath);
}

} // namespace quorvel::world_map
