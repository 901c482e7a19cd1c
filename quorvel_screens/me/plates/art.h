#pragma once

// Art motifs: illustrated pictures that stand in a plate's signature area
// for signatures 16 to 55, and the small drawing kit they share. Motifs are
// still pictures; only their specks move with the plate.
//
// Lengths are multiples of the plate's height h; angles are radians,
// clockwise on screen.

#include "quorvel_screens/me/plates/signature.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <functional>
#include <optional>

namespace quorvel::plates {

// The motifs by signature number.
enum class ArtSig {
    rune = 16, scry, dragonEye, horns, skull, rose, hourglass, lantern, chalice, quill, oni, lotus, crescent,
    visor, chip, optic, reticle, hazard, cell, drone, helix, cube, radar, gears,
    comet, thruster, station, constellation, wormhole, astrolabe, pulsar, asteroid, galaxy, dish, gate,
    loot, d20, potion, coin, trophy
};
inline constexpr int kFirstArt = 16;
inline constexpr int kLastArt = 55;

// Paints the motif of the style's signature in front of the plate; nothing
// for the ornaments (0 to 15) and for numbers past 55.
void artifact(const Sig &sig);
// The part behind the plate: only the pulsar has one.
void artifactBehind(const Sig &sig);
// Whether a motif for the number is drawn here.
bool hasArtifact(int sig);

// The shared kit, over one signature context.
struct Art {
    const Sig &s;

    double h() const { return s.height; }
    Canvas &canvas() const { return s.canvas; }
    QColor color() const { return s.style.accent; }
    QColor a2() const { return s.a2(); }
    QColor a3() const;
    QPointF o() const { return {0.7 * s.height, s.midY}; }

    static QColor lt(const QColor &c, double t);
    static QColor dk(const QColor &c, double t);
    static QPointF at(QPointF p, double angle, double r);
    static QPointF turned(QPointF v, double angle);

    // A round-capped, round-joined stroke at least 0.4 wide (w in pixels).
    static Stroke ln(const QColor &c, double w);
    // Gradients over a rectangle; alignments in its own frame (-1 to 1).
    static QBrush lin(const QRectF &r, const QList<QColor> &colors, QPointF begin = {0, -1}, QPointF end = {0, 1},
                      const QList<double> &stops = {});
    static QBrush rad(const QRectF &r, const QList<QColor> &colors, QPointF center = {0, 0}, double radius = 0.5,
                      const QList<double> &stops = {});

    static QPainterPath poly(const QList<QPointF> &points, bool close = true);
    static QPainterPath circ(QPointF c, double r);
    static QPainterPath ngon(QPointF c, int n, double r, double rot = -1.5707963267948966, double squash = 1);
    static QPainterPath starP(QPointF c, double outer, double inner);
    static QList<QPointF> curve(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int n);
    static QPointF normal(const QList<QPointF> &points, qsizetype i);
    static QPainterPath tube(const QList<QPointF> &spine, double w0, double w1);

    void local(QPointF c, double angle, const std::function<void()> &step) const;
    void solid(const QPainterPath &path, const QBrush &paint, bool lit = true, bool shade = true,
               std::optional<double> stroke = std::nullopt) const;
    void metal(const QPainterPath &path, bool diagonal = false, bool lit = true, const QList<QColor> &m = {},
               bool shade = true) const;
    void neon(const QPainterPath &path, const QColor &colour, double w) const;
    void halo(QPointF c, const QColor &colour, double r, double alpha) const;
    void glint(QPointF c, double size, std::optional<QColor> colour = std::nullopt) const;
    void jewel(QPointF c, const QColor &colour, double size) const;
    // A fill blurred by sigma.
    void glow(const QPainterPath &path, const QColor &colour, double sigma) const;
};

// The motif painters, by family.
namespace art {
void trophy(const Art &a);
void loot(const Art &a);
void d20(const Art &a);
void potion(const Art &a);
void coin(const Art &a);
// One gear's outline: n teeth of reach r on a body of 0.8r, k holes and
// the bore.
QPainterPath gearAt(QPointF centre, int n, int k, double phase, double r);
void gears(const Art &a);
void cube(const Art &a);
void helix(const Art &a);
void radar(const Art &a);
void drone(const Art &a);
void cell(const Art &a);
void hazard(const Art &a);
void reticle(const Art &a);
void optic(const Art &a);
void chip(const Art &a);
void visor(const Art &a);
void gate(const Art &a);
void dish(const Art &a);
void galaxy(const Art &a);
void asteroid(const Art &a);
void pulsar(const Art &a);
// The pulsar's beams, painted behind the plate.
void pulsarBeams(const Art &a);
void astrolabe(const Art &a);
void wormhole(const Art &a);
void comet(const Art &a);
void constellation(const Art &a);
void station(const Art &a);
void thruster(const Art &a);
void crescent(const Art &a);
void lotus(const Art &a);
void oni(const Art &a);
void quill(const Art &a);
void chalice(const Art &a);
void lantern(const Art &a);
void hourglass(const Art &a);
void rose(const Art &a);
void skull(const Art &a);
void horns(const Art &a);
void dragonEye(const Art &a);
void scry(const Art &a);
void rune(const Art &a);
} // namespace art

} // namespace quorvel::plates
