#pragma once

// Avatar frames: cosmetics drawn by code around a round picture (Lotus and
// Orbit frames), around a profile card (Star Spine) or behind a name (the
// Orbit plate). Each frame is painted twice by one routine: a behind pass
// under the picture and a front pass over it; every kit operation draws in
// its own pass and returns at once in the other.
//
// Angles here are degrees, clockwise on screen from three o'clock; lengths
// are multiples of the picture's radius r.

#include "quorvel_screens/me/plates/canvas.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_screens/me/plates/shader_layer.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel::plates {

class AvatarFrameKit;
class CardKit;
struct Sig;

// One per canonical id, kept for the life of the process.
struct AvatarFrame {
    QString id; // also seeds every scatter
    std::function<void(const AvatarFrameKit &)> paint;
    bool moonfae = false;
};
using FrameRef = std::shared_ptr<const AvatarFrame>;

// A frame drawn around a card (Star Spine) or a name (the Orbit plate).
struct ProfileFrame {
    QString id;
    std::function<void(const CardKit &)> paint;
    bool moonfae = false;
};
using ProfileFrameRef = std::shared_ptr<const ProfileFrame>;

inline constexpr double kFrameBoxRatio = 512.0 / 360.0;
inline constexpr quint32 kViolet = 0xFF4A1A9E;
inline constexpr quint32 kMagenta = 0xFFA0206E;
inline constexpr quint32 kPink = 0xFFC85A9E;

// The drawing kit of one pass of one paint.
class AvatarFrameKit {
public:
    AvatarFrameKit(Canvas &canvas, QPointF centre, double radius, std::optional<double> time, bool behind,
                   const AvatarFrame &frame, ProgramRef shader = nullptr);
    virtual ~AvatarFrameKit() = default;

    Canvas &canvas;
    QPointF centre;
    double radius;
    std::optional<double> time; // seconds in [0, 10); none when still
    bool behind;
    const AvatarFrame &frame;
    // The plate program once loaded; until then the galaxy is a gradient.
    ProgramRef shader;

    QColor accent() const;
    double w0() const;

    QPointF at(double angle, double k) const;
    QPainterPath shape(double k) const;
    QPainterPath arcBand(double inner, double outer, double start, double sweep, double bevel = 0) const;
    QBrush chrome(const QRectF &rect) const;
    // The galaxy paint: the radial gradient over rect, or with the plate
    // program its picture over `cover` (what the paint must reach).
    QBrush galaxy(const QRectF &rect, const QRectF &cover = {}) const;
    // The program's sixteen floats: the square of side 0.75 r about the
    // centre, time (1.5 still), kind, three colours, seed.
    std::array<float, 16> galaxyUniforms() const;

    void band() const;
    void arc() const;
    void nebula(double mid, double width, double start, double sweep) const;
    void rail(double inner, double outer, double start, double sweep, double bevel = 4) const;
    void rails() const;
    void panel(const QPainterPath &path) const;
    void silverLine(const QPainterPath &path, double width, bool back = false) const;
    void hub(double k, double size) const;
    void orb(double size) const;
    void core() const;
    void wings(PlateSig signature, double angle, double k, double size, double tilt) const;
    void stars(int count, std::uint64_t salt, double kmin, double start, double spread) const;
    void specks() const;
    void orbit(double a, double b, double size, double tilt) const;
    // rect in units of r about the centre.
    void plate(const QRectF &rect, bool rails) const;

    // The style that carries the frame's colours to an ornament.
    NameplateStyle ornamentStyle(PlateSig signature) const;
    // Runs draw with an ornament context of the signature, its root at the
    // canvas origin, size·r high.
    void withSig(PlateSig signature, double size, const std::function<void(const Sig &)> &draw) const;

protected:
    void part(const QPainterPath &path, const QBrush &paint) const;
    void shadow(const QPainterPath &path) const;
    void catchLight(const QPainterPath &path, const QRectF &bounds, double share = 0.4) const;
    bool front() const { return !behind; }
};

// The kit of card frames: the card's rectangle and corner; its centre is
// the card's centre and r a length the view chooses.
class CardKit : public AvatarFrameKit {
public:
    CardKit(Canvas &canvas, const QRectF &card, std::optional<double> time, bool behind, double r, double corner,
            const ProfileFrame &frame, ProgramRef shader = nullptr);

    QRectF card;
    double corner;
    // The box the drawing keeps its stars within (none: anywhere).
    std::optional<QRectF> room;

    QPointF pt(double fx, double fy) const;
    QPainterPath rr(double grow = 0) const;
    QPainterPath edge2(double a, double b) const;
    void galaxyBand() const;
    void coreAt(QPointF p, double k) const;
    void hubAt(QPointF p, double k) const;
    void orbAt(QPointF p, double k) const;
    void wingsAt(PlateSig signature, QPointF p) const;
    void outsideCard(const std::function<void()> &step) const;
    void starsAbout(int count, double a, double b, std::uint64_t salt = 1, double size = 0.075) const;
    QList<QPointF> scatter(int count, std::uint64_t salt, const std::function<bool(QPointF)> &test,
                           const QRectF &bounds) const;
    void plateIn(const QRectF &rect, bool rails) const;

private:
    AvatarFrame _frame; // the card frame's id and variant, drawing nothing
};

// Paints one pass of a frame into a square box 512/360 times the picture's
// diameter, centred on the picture.
void paintAvatarFrame(Canvas &canvas, QSizeF box, const AvatarFrame &frame, bool behind, std::optional<double> time,
                      ProgramRef shader = nullptr);

// Lotus frames, "lotus-<1-5>-<prismatic|moonfae>"; anything else is the
// level 5 Prismatic Lotus.
FrameRef lotusFrameOf(const QString &id);
FrameRef lotusFrame(int level, bool moonfae);
// Star Spine card frames, "star-spine-<1-5>-<variant>".
ProfileFrameRef starSpineOf(const QString &id);
ProfileFrameRef starSpine(int level, bool moonfae);
// The spine's outline and its silver line; with a core the top is flat at
// coreY.
std::pair<QPainterPath, QPainterPath> starSpineShape(const QRectF &card, std::optional<double> coreY, double r);

// Orbit frames and plates, "orbit-<1-5>-<variant>"; the bare "orbit" is a
// frame id too (level 5 Prismatic).
struct OrbitWorn {
    int level = 5;
    bool moonfae = false;
};
OrbitWorn orbitWorn(const QString &id);
bool isOrbitFrame(const QString &id);
FrameRef orbitFrameOf(const QString &id);
ProfileFrameRef orbitPlateOf(const QString &id);

struct OrbitTagGeometry {
    double rightRoom = 0;
    double height = 0;
    double inset = 0;
    double leftRoom = 0;
    bool operator==(const OrbitTagGeometry &) const = default;
};
OrbitTagGeometry orbitTagGeometry(const QString &plateId, double fontSize);
// How far the orbit of levels 4 and 5, with its glow and planet, reaches
// past each end of a plate of the given width (x) and from its centre line
// (y); nothing below level 4.
QSizeF orbitReach(const QString &plateId, double plateWidth, double height);
// One pass of an orbit plate behind a name in a box of the given size.
void paintOrbitPlate(Canvas &canvas, QSizeF size, const ProfileFrame &plate, const OrbitTagGeometry &geometry,
                     bool behind, std::optional<double> time, ProgramRef shader = nullptr);

// One pass of a card frame over a card of the given size.
void paintCardFrame(Canvas &canvas, QSizeF card, const ProfileFrame &frame, bool behind, std::optional<double> time,
                    ProgramRef shader = nullptr);

} // namespace quorvel::plates
