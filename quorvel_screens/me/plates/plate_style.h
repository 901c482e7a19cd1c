#pragma once

// Name plate styles: one immutable record per plate, found by the plate id
// a person wears: a built-in style, an orbit style, or a galaxy style made
// once per id and kept for the process.

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel::plates {

enum class PlateBody {
    chevron, blade, capsule, notch, banner, wedge, sweep, crescent, facet, step,
    fin, round, ticket, pixel, bubble, tab, leaf, cut, tag
};
enum class PlateCap { disc, hex, shield, diamond, badge, fin, tab, pips, chip, spike, none, icon };
// The cap is joined to the body (whose outline is then open on the left).
bool fused(PlateCap cap);
// A narrow, tall cap box instead of a square one.
bool slim(PlateCap cap);
enum class PlateSymbol { emblem, pips, star, chevron, plus, dot };
enum class PanelPattern { none, streaks, stars, dots, hex, scan, grid, chevrons, carbon, circuit, candy };
enum class PlateFx {
    wings = 1, streaks = 2, pixels = 3, arcs = 4, flames = 5, smoke = 6, hearts = 7, sparkles = 8, stars = 9,
    petals = 10, orbit = 11, glow = 12, bubbles = 13, eq = 14, signal = 15, glitch = 16, snow = 17,
    confetti = 18, shine = 19, halo = 22, drip = 23, icicles = 24, crownlet = 25, vines = 26, snowcap = 27,
    rivets = 28, wisps = 31, prism = 32, shards = 36
};
enum class PlateLook { metal, flat, neon, underline, wave, marker, brackets, corners, rails, block, sticker, bar, glow, dots };
// 0 to 15 are the ornaments; a number from 16 on is an art motif.
enum class PlateSig {
    sleeve, yoke, drum, wings, chevrons, shards, orbit, core, eclipse, herald, angel, solar, blades, holo,
    fairy, dragonfly
};
enum class PlateTrim { full = 0, line = 2, segments = 3, bare = 4, filigree = 7, glass = 8, stelvane = 13 };
enum class PlateShader { galaxy = 10 };
enum class GalaxyWings { prismatic, moonfae };
enum class GalaxyFrame { stelvane, filigree };

QString nameOf(GalaxyWings wings);
QString nameOf(GalaxyFrame frame);

// Metals, light to dark.
namespace metal {
QList<QColor> steel();
QList<QColor> silver();
QList<QColor> gunmetal();
QList<QColor> gold();
QList<QColor> copper();
} // namespace metal

struct NameplateStyle {
    bool inlinePlate = false;
    QString id;
    PlateBody body = PlateBody::capsule;
    PlateCap cap = PlateCap::none;
    QList<QColor> fill;
    QList<QColor> rim = metal::steel();
    QList<QColor> chrome = metal::silver();
    QList<QColor> face = {QColor::fromRgba(0xFF1B2140), QColor::fromRgba(0xFF0B0E1E)};
    QColor ink = QColor::fromRgba(0xFFFFFFFF);
    QColor outline = QColor::fromRgba(0xCC12081F);
    QColor accent;
    std::optional<QColor> accent2;
    QList<PlateFx> effects;
    PanelPattern pattern = PanelPattern::none;
    bool mono = false;
    std::optional<QString> emblemKey;
    PlateSymbol symbol = PlateSymbol::emblem;
    int symbolCount = 0;
    PlateLook look = PlateLook::metal;
    bool plainInk = false;
    double lineWeight = 1.2;
    bool inkLines = false;
    bool upper = true;
    bool italic = true;
    bool heavy = true;
    bool sheen = true;
    bool shadow = true;
    std::optional<PlateShader> shader;
    std::optional<QColor> accent3;
    std::optional<int> sig; // a PlateSig number, or an art motif's from 16 on
    PlateTrim trim = PlateTrim::full;
    int tier = 0;

    bool has(PlateFx fx) const { return effects.contains(fx); }
    // The plate animates when motion is allowed.
    bool moves() const;
    QString emblem() const { return emblemKey.value_or(id); }
};

using StyleRef = std::shared_ptr<const NameplateStyle>;

// The 62 built-in styles, in lookup order.
const QList<StyleRef> &builtInStyles();
// A built-in style, an orbit style (new on every call) or a galaxy style.
StyleRef nameplateStyle(const QString &id);
bool isOrbitPlate(const QString &id);
StyleRef galaxyNameplateOf(const QString &id);
// The same object for the same key, for the life of the process.
StyleRef galaxyNameplate(int level, GalaxyWings wings, GalaxyFrame frame);
QString galaxyId(int level, GalaxyWings wings, GalaxyFrame frame);

} // namespace quorvel::plates
