#pragma once

// Signature plates: an ornament at the plate's left end, partly behind and
// partly in front of a body that starts further right. `Sig` is the painter
// context of one such plate, with the drawing helpers that ornaments, trims,
// frames and motifs share.

#include "quorvel_screens/me/plates/canvas.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_screens/me/plates/scatter.h"

#include <QBrush>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

namespace quorvel::plates {

class InlinePainter;

struct SigGeometry {
    double bodyLeft = 1.0;
    double span = 1.42;
    double room = 1.52;
};
SigGeometry sigGeometry(std::optional<int> sig, int tier);

inline constexpr quint32 kOutlineInk = 0xF00A0812;
inline constexpr quint32 kCatchLight = 0xD9FFFFFF;

struct Sig {
    Canvas &canvas;
    const NameplateStyle &style;
    double height = 0;
    double midY = 0;
    double span = 0;
    QRectF bodyRect;
    std::optional<double> motion = {};
    std::optional<double> rootX = {};
    std::function<void(Canvas &, const QRectF &)> emblem = {};
    std::function<std::optional<QBrush>(const QRectF &)> shaderPaint = {};
    std::function<void(const QRectF &)> paintPattern = {};

    QColor a2() const;
    QPointF root() const { return {rootX.value_or(2 * height), midY}; }
    QPointF hm() const { return {1.3 * height, midY}; }
    double hr() const { return 0.62 * height; }
    QPointF pc() const { return {0.8 * height, midY}; }

    // Outline (the ink, half outside the shape) and fill.
    void part(const QPainterPath &path, const QBrush &paint, std::optional<double> stroke = std::nullopt) const;
    QBrush chrome(const QRectF &rect, bool diagonal = false, const QList<QColor> &m = {}) const;
    void catchLight(const QPainterPath &path, const QRectF &rect, double share = 0.4) const;
    void shadow(const QPainterPath &path) const;
    void mark(QPointF centre, const QBrush &paint, double size, bool engraved = false,
              std::optional<QColor> glowIn = std::nullopt) const;
    void specks(const QRectF &rect, int count, std::uint64_t seed) const;
    void recess(const QPainterPath &path, const QRectF &rect) const;
    QBrush brightInk(const QRectF &rect) const;
    static QPainterPath hexAt(QPointF centre, double r);
    // A honeycomb over rect; with `within` (the clip in force), cells that
    // cannot show inside it are left out.
    void hexes(const QRectF &rect, const QColor &colour, double r, const QPainterPath *within = nullptr) const;
    void rails() const;
    void trimmed(const QPainterPath &outline) const;
    // The frames of the stelvane, filigree and glass trims.
    void laterFrame(const QPainterPath &outline) const;
    // Where a frame's ornament may begin, clear of the signature ornament.
    double openStart() const;
    void edged(const QPainterPath &path, const QBrush &paint, double width, Qt::PenCapStyle cap = Qt::FlatCap,
               Qt::PenJoinStyle join = Qt::MiterJoin) const;
    // Ornaments.
    void hub() const;
    void wings() const;
    void holoWing(bool upper) const;
    static QPainterPath featherOutline(double length, double breadth, double side);
    void feather(bool soft, double length, double breadth, double side) const;
    void blade(double length, double breadth, double side) const;
    void solar() const;
    void feathers() const;
    void ring(bool back) const;
    void planet() const;
    void core() const;
    void chevrons() const;
    void sleeve() const;
    void leaves() const;
    void medallion() const;
    QList<QColor> heraldMetal() const;
    void heraldBack() const;
    void heraldBody(const QPainterPath &outline) const;
    void heraldFront() const;
    QPointF ec() const { return {0.72 * height, midY}; }
    void disc() const;
    void corona() const;
    void drum() const;
    void streaks() const;
    void shards() const;
    void orb() const;
    void fairy() const;
    // The four wings of fairy(), without its specks.
    void fairyWings(QPointF root, const QColor &tips) const;
    void dragonfly() const;
    // A light band moving from one point toward another; nothing when still.
    // `within` is the clip in force: the band is cut to it.
    void glint(QPointF from, QPointF to, double phase, const QPainterPath &within, bool spectrum = false) const;
    // The ornament's two parts; members without a drawing of their own
    // paint nothing.
    void front() const;
    void behind() const;
};

// Paints a signature plate for the inline painter.
void paintSig(const InlinePainter &painter, GateCanvas &canvas, QSizeF size);

} // namespace quorvel::plates
