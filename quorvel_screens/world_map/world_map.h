#pragma once

// The world map behind the relay dots: land (and optionally country borders)
// from vector tiles of a PMTiles archive, or the built-in coastline while the
// tiles load or when they cannot be had; still (fitted to a box) or
// interactive (dragged and zoomed within limits).

#include "quorvel_screens/world_map/mercator.h"
#include "quorvel_screens/world_map/vector_tile.h"
#include "quorvel_screens/world_map/world_land.h"
#include "stelvane_base/json.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>

class QAbstractButton;
class QLabel;
class QTouchEvent;

namespace stelvane {
class Timer;
}

namespace quorvel::world_map {

class PmTiles;

// The map style for the tile renderer, for a land colour and a border
// colour (none: no borders).
stelvane::Json themeFor(QColor land, std::optional<QColor> border);

// The tile archive of the process and what was read of it: one load shared
// by every map given this object. A failed load is forgotten, so the next map
// that asks starts another.
class WorldTiles : public QObject {
    Q_OBJECT
public:
    // url: the archive's address (a setting).
    explicit WorldTiles(QString url, QObject *parent = nullptr);
    ~WorldTiles() override;

    QString url() const { return _url; }
    bool available() const { return _tiles != nullptr; }
    bool loading() const { return _loading; }
    // The last load failed and none runs now: the maps keep the coastline.
    bool unreachable() const { return _failed && !_loading && !_tiles; }
    // Starts the load unless it runs or is done.
    void want();
    // A decoded tile; none while it is fetched (it is asked for) or missing.
    struct Drawn {
        QPainterPath land, borders;
        quint32 extent = 4096;
    };
    const Drawn *tile(int z, quint32 x, quint32 y);
    int minZoom() const;
    int maxZoom() const;
    // The style for a pair of colours, made once and kept.
    const stelvane::Json &theme(QColor land, std::optional<QColor> border);
    // The sources of the style ("protomaps").
    QStringList sources() const { return _tiles ? QStringList{QStringLiteral("protomaps")} : QStringList{}; }
    const std::vector<world_land::Ring> &coast();

Q_SIGNALS:
    void ready();
    void failed(QString problem);
    void tileArrived();

private:
    QString _url;
    bool _loading = false;
    bool _failed = false;
    std::shared_ptr<PmTiles> _tiles;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QHash<quint64, std::shared_ptr<Drawn>> _drawn; // by tile id; null: being fetched or none
    std::set<quint64> _missing;
    QHash<QString, stelvane::Json> _themes;
    std::optional<std::vector<world_land::Ring>> _coast;
};

// What is drawn over the map; placed again for every camera.
class MapOverlay : public QWidget {
public:
    using QWidget::QWidget;
    virtual void project(const Projection &projection) = 0;
};

class WorldMap : public QWidget {
    Q_OBJECT
public:
    using OverlayMaker = std::function<MapOverlay *(QWidget *parent)>;

    WorldMap(WorldTiles *tiles, WorldBox box, QColor land, std::optional<QColor> border, bool interactive,
             OverlayMaker overlay = {}, QWidget *parent = nullptr);

    WorldBox box() const { return _box; }
    bool interactive() const { return _interactive; }
    std::optional<Camera> fittedCamera() const { return _fitted; }
    std::optional<Camera> camera() const { return _camera; }
    bool moved() const { return _moved; }
    Projection projection() const;
    MapOverlay *overlay() const { return _overlay; }
    WorldTiles *tiles() const { return _tiles; }

    void _zoomBy(double step);
    void _wholeAgain();
    // Moves the camera (held inside the box and the zoom limits).
    void moveTo(Camera camera);
    // Drags the map by a pixel offset, as the pointer does. While it moves
    // the land is filled without smoothing its edges; 120 ms after the last
    // move it is drawn smooth again.
    void dragBy(QPointF delta);
    bool panning() const { return _panning; }
    static constexpr qint64 kPanSettleMs = 120;
    // A drag let go while moving goes on by itself, slowing down.
    bool flinging() const;

Q_SIGNALS:
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _layout();
    void _cameraMoved();
    void _placeButtons();
    void _paintTiles(QPainter &p, const Camera &camera);
    void _sayUnreachable();
    void _zoomAbout(QPointF at, double step);
    void _flingStep();
    void _stopFling();
    // A drag by the mouse or one finger.
    void _pressAt(QPointF at);
    void _dragTo(QPointF at);
    void _letGo();
    bool _touch(QTouchEvent *e);

    QPointer<WorldTiles> _tiles;
    WorldBox _box;
    QColor _land;
    std::optional<QColor> _border;
    bool _interactive;
    OverlayMaker _makeOverlay;
    MapOverlay *_overlay = nullptr;
    std::optional<Camera> _fitted, _camera;
    QSizeF _lastSize;
    bool _moved = false;
    std::optional<QPointF> _dragFrom;
    QAbstractButton *_nearer = nullptr, *_farther = nullptr, *_whole = nullptr;
    QLabel *_offline = nullptr; // says the detailed map could not be had
    QPainterPath _coastPath; // for _coastFor
    std::optional<Camera> _coastFor;
    QSize _coastSize;
    std::vector<world_land::Ring> _ownCoast; // without a tile service
    bool _panning = false;
    QPointer<stelvane::Timer> _panSettle;
    // The pointer's speed over the last moves of a drag, pixels a ms.
    QPointF _velocity;
    qint64 _lastMoveAt = 0;
    QPointer<stelvane::Timer> _fling;
    // Two fingers at the last touch: their centre and how far apart.
    struct Pinch {
        QPointF centre;
        double span = 0;
    };
    std::optional<Pinch> _pinch;
};

} // namespace quorvel::world_map
