#pragma once

// The world map of relays: the twenty official relays, the relays the user
// added and those granted to the user's circles, the measured links between
// the official relays as arcs, each relay in the colour of its state with its
// ping time by its name; tapping one moves to it. Full (a settings card) or
// compact (a small box of the routes summary).

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/world_map/world_map.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace quorvel {

class AddedRelays;
class CircleRelayPlaces;
class Net;

// What the map reads; each may be null (then it has nothing to say).
struct RelayWebSources {
    OfficialRelays *official = nullptr;
    Net *net = nullptr;
    AddedRelays *added = nullptr;
    CircleRelayPlaces *circles = nullptr;
    world_map::WorldTiles *tiles = nullptr;
    // The address in use when there is no Net (galleries).
    std::function<QString()> hubUrl = {};
};

namespace relay_web {

struct DrawnLink {
    QPointF a, b;
    bool up = false;
};

// The arc of a link: a quadratic curve bowed up by 0.15 of its length.
QPainterPath arc(QPointF a, QPointF b);
// Dashes of 4 along each contour, every 8.
QPainterPath dashed(const QPainterPath &path);
// The stretches of a path's contours that pass through the box, as
// polylines: a zoomed-in map strokes only what it shows.
QPainterPath within(const QPainterPath &path, const QRectF &box);

// The name box of an official relay: two lines of small words, 34 high at
// the base text size.
QRectF nameRect(const QString &code, QPointF at, double dotSize, double width, double height = 34);
// The height of a name box for the tokens and text scale.
double labelHeight(const brisomar::Tokens *t, double scale);

// One relay as placed by the last layout.
struct Placed {
    QString key;
    QRectF hit;                  // in the map's pixels
    std::optional<QRectF> label; // the label box, when one was taken
    bool named = false;
    bool tappable = false;
    QString accessible;
};

} // namespace relay_web

class RelayWebOverlay;

class RelayWeb : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    RelayWeb(RelayWebSources sources, bool compact, bool alwaysWide, QWidget *parent = nullptr);
    ~RelayWeb() override;

    bool compact() const { return _compact; }
    world_map::WorldMap *map() const { return _map; }
    QString statusLine() const;
    const std::vector<relay_web::Placed> &placed() const;
    // Gathers everything again and lays it over the map.
    void rebuild();

    bool hasHeightForWidth() const override { return !_compact; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    // The map area's height for a width (full presentation).
    static double mapHeightFor(double width, bool alwaysWide);
    static constexpr int freeUnderWide = 28;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void _listen(bool on);
    void _placeMap();
    void applyTokens(const brisomar::Tokens &t) override;

    RelayWebSources _s;
    bool _compact, _alwaysWide;
    world_map::WorldMap *_map = nullptr;
    RelayWebOverlay *_overlay = nullptr;
    QLabel *_said = nullptr;
    // The land and border inks the map was made with, once from tokens.
    std::optional<std::pair<QColor, QColor>> _mapInks;
    bool _listening = false;
    std::optional<bool> _tall;
};

} // namespace quorvel
