/*
 * Turns a plate id into a finished, read-only style. The built-in plates are written as compact
 * rows, expanded once, touched up where a row is not enough, and kept in a table for the life of
 * the program. nameplateStyle() searches that table first, then tries the orbit and galaxy id
 * patterns, and gives null when nothing fits. Galaxy styles are composed from level, wings and
 * frame and kept in a cache, while orbit styles are built anew for each request. The cap tests at
 * the top steer both layout and painting.
 */
#include "quorvel_screens/me/plates/plate_style.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel::plates {

// True for caps that are drawn as part of the plate. paint() then opens the body's left end and
// draws the cap over it; for none and icon the body is closed and paintCap() is skipped.
bool fused(PlateCap cap) { return cap != PlateCap::none && cap != PlateCap::icon; }

// Slim caps are taller than wide, 0.72 h by 1.24 h, while the others fill a square of 1.56 h. A
// new cap counts as square unless it is added here.
bool slim(PlateCap cap) {
    switch (cap) {
    case PlateCap::fin:
    case PlateCap::tab:
    case PlateCap::pips:
    case PlateCap::chip:
    case PlateCap::spike:
        return true;
    default:
        return false;
    }
}

// These words become part of the galaxy ids and are matched again by the patterns further down, so
// changing one here without the patterns breaks the lookup.
QString nameOf(GalaxyWings wings) {
    return wings == GalaxyWings::prismatic ? QStringLiteral("prismatic") : QStringLiteral("moonfae");
}

QString nameOf(GalaxyFrame frame) {
    return frame == GalaxyFrame::stelvane ? QStringLiteral("stelvane") : QStringLiteral("filigree");
}

namespace {
// Values are 0xAARRGGBB. fromRgba keeps the alpha byte, whereas building a QColor directly from
// the number would make every colour opaque.
QList<QColor> colours(std::initializer_list<quint32> values) {
    QList<QColor> out;
    for (quint32 v : values)
        out.append(QColor::fromRgba(v));
    return out;
}
QColor c(quint32 v) { return QColor::fromRgba(v); }
} // namespace

namespace metal {
// Each metal runs from light to dark. paintBody() lays the rim colours from top to bottom and
// paintCap() lays the chrome from corner to corner, so the light seems to come from above.
QList<QColor> steel() { return colours({0xFFE6EBF2, 0xFF8A93A6, 0xFF4A5266}); }
QList<QColor> silver() { return colours({0xFFFFFFFF, 0xFFB8C2D6, 0xFF5E6880}); }
QList<QColor> gunmetal() { return colours({0xFF5A6070, 0xFF2A2E3A, 0xFF14161E}); }
QList<QColor> gold() { return colours({0xFFFFF3C4, 0xFFE8B84A, 0xFF8A5A12}); }
QList<QColor> copper() { return colours({0xFFFFE0C2, 0xFFC8783C, 0xFF6E3412}); }
} // namespace metal

// Tells whether the plate has anything to animate. Galaxy plates qualify by their shader alone,
// built-in ones such as moon or starfield by the stars effect.
bool NameplateStyle::moves() const {
    if (shader)
        return true;
    // The signature is an optional plain number, so it has to be present before it is compared
    // with the enum values.
    if (sig && (*sig == int(PlateSig::holo) || *sig == int(PlateSig::fairy) || *sig == int(PlateSig::dragonfly)))
        return true;
    return has(PlateFx::stars);
}

namespace {

using B = PlateBody;
using C = PlateCap;
using F = PlateFx;
using P = PanelPattern;
using S = PlateSymbol;

// One plate in the table below. The rows are filled by position, so the order of these fields is
// fixed: moving or inserting one shifts the meaning of every row.
struct Row {
    const char *id;
    B body;
    C cap;
    QList<F> effects;
    P pattern;
    S symbol;
    // Read for the pips symbol only; the other symbols ignore it and their rows put 0.
    int count;
    QList<QColor> rim;
    QList<QColor> chrome;
    QList<QColor> fill;
    // Raw colour numbers keep the rows short; fromRow() turns them into QColor.
    quint32 accent;
    quint32 accent2 = 0; // 0: none
    // Names another plate's drawing to borrow, as tidepool does with wave. Because it comes last,
    // a row that sets it must also spell out accent2, with 0 when there is none.
    const char *emblem = nullptr;
};

// Copies a row into a full style. Whatever a row has no field for, such as ink, face or outline,
// keeps the style's defaults until touchUp() changes it.
NameplateStyle fromRow(const Row &r) {
    NameplateStyle s;
    s.id = QString::fromLatin1(r.id);
    s.body = r.body;
    s.cap = r.cap;
    s.effects = r.effects;
    s.pattern = r.pattern;
    s.symbol = r.symbol;
    s.symbolCount = r.count;
    s.rim = r.rim;
    s.chrome = r.chrome;
    s.fill = r.fill;
    s.accent = c(r.accent);
    // Left unset when the row has 0, so the style can tell a missing second accent from a black
    // one, which would be 0xFF000000.
    if (r.accent2)
        s.accent2 = c(r.accent2);
    // Only plates that borrow a drawing get a key here; for the rest the id stays the only name
    // the row provides.
    if (r.emblem)
        s.emblemKey = QString::fromLatin1(r.emblem);
    return s;
}

// The built-in plates, one row a plate.
QList<Row> builtInRows() {
    using namespace metal;
    // Built once and shared by the rows. QList shares its data until one copy is changed, so
    // reusing a metal in many rows costs little.
    const auto st = steel(), si = silver(), gm = gunmetal(), go = gold(), co = copper();
    // The order of the rows is the order of builtInStyles(). Ids must be unique, since a lookup
    // returns the first match. Rows with C::none still name a symbol and chrome, but paint() draws
    // no cap for them, so neither shows up there.
    return {
        {"stelvane", B::capsule, C::disc, {F::wings, F::sparkles}, P::streaks, S::emblem, 0, st, si,
         colours({0xFF3B47C9, 0xFF8B5CF6, 0xFFEC4899}), 0xFF5FE3FF, 0xFFFF6AD5},
        {"rocket", B::blade, C::hex, {F::streaks}, P::stars, S::emblem, 0, st, si,
         colours({0xFF142060, 0xFF3A2A9C, 0xFF5B3DD6}), 0xFFFFA23D, 0xFFFFE066},
        {"crown", B::banner, C::shield, {F::sparkles}, P::dots, S::emblem, 0, go, go,
         colours({0xFF4A0F66, 0xFF8E2BA8}), 0xFFFFE08A},
        {"flame", B::chevron, C::hex, {F::flames}, P::chevrons, S::emblem, 0, gm, gm,
         colours({0xFF5A0A06, 0xFFC2261A, 0xFFFF7A1A}), 0xFFFFB03A, 0xFFFFE27A},
        {"quorvel", B::capsule, C::disc, {F::smoke}, P::streaks, S::emblem, 0, st, si,
         colours({0xFF0E2A4A, 0xFF1F5C8C, 0xFF3AA0C8}), 0xFF9BE7FF, 0xFFD6F6FF},
        {"heart", B::capsule, C::disc, {F::hearts}, P::dots, S::emblem, 0, st,
         colours({0xFFFFE3EE, 0xFFFF8AB5, 0xFFB0245A}), colours({0xFF7A0F3A, 0xFFD62B6E, 0xFFFF7AA8}), 0xFFFFB3CF,
         0xFFFF4D8D},
        {"bolt", B::chevron, C::hex, {F::arcs}, P::chevrons, S::emblem, 0, st, si,
         colours({0xFF1A1A4A, 0xFF3A3AB0, 0xFF6A5CFF}), 0xFFFFE94D, 0xFF9BF0FF},
        {"moon", B::notch, C::disc, {F::stars}, P::stars, S::emblem, 0, st, go,
         colours({0xFF0A0F2E, 0xFF1C2A66, 0xFF34448F}), 0xFFFFF3C4},
        {"sakura", B::banner, C::disc, {F::petals}, P::none, S::emblem, 0, st,
         colours({0xFFFFF0F5, 0xFFF5A8C4, 0xFFA8466E}), colours({0xFF7A2A52, 0xFFD0668E, 0xFFFFB3CC}), 0xFFFFD6E6,
         0xFFFFFFFF},
        {"gem", B::notch, C::diamond, {F::sparkles, F::glow}, P::hex, S::emblem, 0, st, si,
         colours({0xFF06304A, 0xFF0E7490, 0xFF22D3EE}), 0xFFA5F3FC, 0xFFFFFFFF},
        {"controller", B::blade, C::badge, {F::pixels}, P::scan, S::emblem, 0, st, si,
         colours({0xFF1A0A3A, 0xFF3B1A7A, 0xFF6D28D9}), 0xFF4DFFB8, 0xFFFF4DD2},
        {"planet", B::capsule, C::disc, {F::orbit, F::stars}, P::stars, S::emblem, 0, st, co,
         colours({0xFF1A0F3A, 0xFF4A2A7A, 0xFFC8783C}), 0xFFFFD09A},
        {"ufo", B::capsule, C::disc, {F::glow, F::bubbles}, P::grid, S::emblem, 0,
         colours({0xFFE0FFF0, 0xFF7AC8A0, 0xFF2E6650}), colours({0xFFF0FFF8, 0xFF9AE6C0, 0xFF3A7A5C}),
         colours({0xFF062A1E, 0xFF0F5C3E, 0xFF2EB87A}), 0xFF7DFFB5},
        {"mushroom", B::notch, C::shield, {F::bubbles}, P::dots, S::emblem, 0, co, co,
         colours({0xFF5A0F0F, 0xFFB0261E, 0xFFE8553A}), 0xFFFFF3E6},
        {"wave", B::wedge, C::disc, {F::bubbles, F::streaks}, P::streaks, S::emblem, 0, st, si,
         colours({0xFF062A5A, 0xFF0E62A8, 0xFF33B5E5}), 0xFFBFF4FF},
        {"skull", B::chevron, C::shield, {F::flames}, P::dots, S::emblem, 0, gm, gm,
         colours({0xFF0A0A0F, 0xFF2A2A33, 0xFF4A4A55}), 0xFFB8FF3D},
        {"note", B::blade, C::disc, {F::eq, F::glow}, P::grid, S::emblem, 0, st, si,
         colours({0xFF200A3A, 0xFF5A1A8C, 0xFFB03AD6}), 0xFFFF7AE6, 0xFF7AE6FF},
        {"coffee", B::capsule, C::disc, {F::smoke}, P::none, S::emblem, 0, co,
         colours({0xFFFFEBD6, 0xFFB8845A, 0xFF5A3418}), colours({0xFF2A160A, 0xFF5A341A, 0xFF8C5A30}), 0xFFFFE0C2},
        {"drellix", B::notch, C::hex, {F::signal}, P::scan, S::emblem, 0, st, si,
         colours({0xFF06202A, 0xFF0E4A5C, 0xFF16869E}), 0xFF5FFFE0},
        {"terminal", B::notch, C::badge, {F::glitch}, P::scan, S::emblem, 0, gm, gm,
         colours({0xFF030806, 0xFF0A1A10, 0xFF0F2A18}), 0xFF39FF88, 0xFFFF3DCB},
        {"rank-bronze", B::chevron, C::pips, {}, P::none, S::pips, 1, co, co,
         colours({0xFF5A2A0A, 0xFF9C5424, 0xFFD08A50}), 0xFFFFE0C2},
        {"rank-silver", B::chevron, C::pips, {}, P::none, S::pips, 2, st, si,
         colours({0xFF4A5266, 0xFF8A93A6, 0xFFC8D0DC}), 0xFFFFFFFF},
        {"rank-gold", B::chevron, C::pips, {F::sparkles}, P::none, S::pips, 3, go, go,
         colours({0xFF8A5A12, 0xFFD9952A, 0xFFFFD36B}), 0xFFFFF3C4},
        {"rank-diamond", B::chevron, C::pips, {F::glow, F::sparkles}, P::hex, S::pips, 3, st, si,
         colours({0xFF0A3A5A, 0xFF2A8AC8, 0xFF9AE6FF}), 0xFFE6FBFF},
        {"rank-master", B::chevron, C::pips, {F::arcs}, P::chevrons, S::pips, 3, gm, go,
         colours({0xFF2A0A3A, 0xFF6A1A8C, 0xFFB03AD6}), 0xFFFFD36B},
        {"neon-fin", B::blade, C::fin, {F::glow}, P::grid, S::star, 0, gm,
         colours({0xFFFFE6FF, 0xFFFF6AD5, 0xFF8A1A6E}), colours({0xFF14061E, 0xFF3A0A4A, 0xFF6A0F7A}), 0xFFFF4DE0,
         0xFF4DE0FF},
        {"racer", B::blade, C::spike, {F::streaks}, P::streaks, S::chevron, 0, st, si,
         colours({0xFF5A0606, 0xFFC81E1E, 0xFFFF5A3A}), 0xFFFFFFFF, 0xFFFFD23A},
        {"tidepool", B::capsule, C::tab, {F::bubbles}, P::streaks, S::emblem, 0, st, si,
         colours({0xFF0B5C6E, 0xFF13A3A8, 0xFF5FE3D6}), 0xFFCFFFF8, 0, "wave"},
        {"campfire", B::notch, C::tab, {F::flames}, P::none, S::emblem, 0, gm, co,
         colours({0xFF3A1406, 0xFF8C3A0E, 0xFFE87A1A}), 0xFFFFC24D, 0, "flame"},
        {"medic", B::notch, C::chip, {}, P::dots, S::plus, 0, st,
         colours({0xFFFFFFFF, 0xFFFFB8B8, 0xFFB01E1E}), colours({0xFF0E4A3A, 0xFF16866A, 0xFF3AC8A0}), 0xFFFFFFFF},
        {"sweetheart", B::capsule, C::chip, {F::hearts}, P::none, S::emblem, 0, st,
         colours({0xFFFFE6F0, 0xFFFF9AC0, 0xFFB03A6A}), colours({0xFFB0245A, 0xFFFF5A8C, 0xFFFFA8C8}), 0xFFFFFFFF, 0,
         "heart"},
        {"voltage", B::chevron, C::fin, {F::arcs}, P::chevrons, S::emblem, 0,
         colours({0xFFFFFBD6, 0xFFE6D23A, 0xFF7A6A0E}), colours({0xFFFFFFE6, 0xFFFFE94D, 0xFF8C7A12}),
         colours({0xFF1A1A06, 0xFF4A4A0E, 0xFF8C8C16}), 0xFFFFF24D, 0, "bolt"},
        {"reaper", B::blade, C::spike, {F::flames}, P::none, S::emblem, 0, gm, gm,
         colours({0xFF06060A, 0xFF1E1426, 0xFF3A1E4A}), 0xFF9A5AFF, 0, "skull"},
        {"moonlit", B::capsule, C::tab, {F::stars}, P::stars, S::emblem, 0, st, si,
         colours({0xFF06102A, 0xFF142A5C, 0xFF2A4A8C}), 0xFFE6ECFF, 0, "moon"},
        {"superstar", B::banner, C::chip, {F::sparkles}, P::none, S::star, 0, go, go,
         colours({0xFF8A1A5A, 0xFFD63A8C, 0xFFFFB03A}), 0xFFFFF3C4},
        {"evergreen", B::wedge, C::fin, {F::petals}, P::dots, S::dot, 0, co, co,
         colours({0xFF0A2A14, 0xFF1A5C2A, 0xFF3A9C4A}), 0xFFCFFFB8},
        {"carbon", B::notch, C::pips, {}, P::carbon, S::pips, 2, gm, st,
         colours({0xFF0A0A0E, 0xFF1A1A22, 0xFF2A2A33}), 0xFFB8C2D6},
        {"encore", B::blade, C::tab, {F::eq}, P::none, S::emblem, 0, st, si,
         colours({0xFF1A0A2A, 0xFF4A1A6A, 0xFF8C3AB0}), 0xFFFF9AE6, 0, "note"},
        {"afterburner", B::chevron, C::spike, {F::streaks}, P::stars, S::emblem, 0, st, si,
         colours({0xFF2A0A06, 0xFF8C260E, 0xFFFF6A1A}), 0xFFFFC24D, 0xFFFFF3C4, "rocket"},
        {"mainframe", B::notch, C::chip, {F::glitch}, P::circuit, S::emblem, 0, gm, gm,
         colours({0xFF030806, 0xFF0A1A14, 0xFF0F2A1E}), 0xFF3AFFB0, 0xFF3AB0FF, "terminal"},
        {"ink", B::capsule, C::none, {F::shine}, P::none, S::emblem, 0, gm, si,
         colours({0xFF06060A, 0xFF14141E, 0xFF22222E}), 0xFFFFFFFF},
        {"snowdrift", B::capsule, C::none, {F::snow}, P::none, S::emblem, 0, st, si,
         colours({0xFF3A5A8C, 0xFF7A9CC8, 0xFFCFE0F5}), 0xFFFFFFFF},
        {"sunset-strip", B::blade, C::none, {F::glow}, P::streaks, S::emblem, 0, st, si,
         colours({0xFF5A0F4A, 0xFFD63A5A, 0xFFFFA83A}), 0xFFFFD08A},
        {"vaporwave", B::notch, C::none, {F::sparkles}, P::grid, S::emblem, 0,
         colours({0xFFE6F0FF, 0xFF9AB0FF, 0xFF4A3A9C}), si, colours({0xFF3A1A6A, 0xFFB03AB0, 0xFF3AD6E6}),
         0xFF8CFFFF, 0xFFFF8CE6},
        {"laurel", B::banner, C::none, {F::sparkles}, P::dots, S::emblem, 0, go, si,
         colours({0xFF1A3A14, 0xFF3A6A26, 0xFF7A9C3A}), 0xFFFFF3C4},
        {"arcade", B::notch, C::none, {F::pixels}, P::scan, S::emblem, 0, gm, si,
         colours({0xFF0A0A2A, 0xFF1A1A5C, 0xFF2A2A9C}), 0xFFFFE94D, 0xFFFF4D6A},
        {"party-time", B::capsule, C::none, {F::confetti}, P::none, S::emblem, 0, st, si,
         colours({0xFF6A1A9C, 0xFFD63A8C, 0xFFFFB03A}), 0xFF4DE0FF, 0xFFFFE94D},
        {"thunderhead", B::chevron, C::none, {F::arcs}, P::none, S::emblem, 0, st, si,
         colours({0xFF1A1E2A, 0xFF3A4256, 0xFF5A6680}), 0xFFCFE6FF},
        {"magma", B::wedge, C::none, {F::flames}, P::chevrons, S::emblem, 0, gm, si,
         colours({0xFF2A0604, 0xFF8C1A0A, 0xFFE8551A}), 0xFFFFB03A},
        {"permafrost", B::chevron, C::none, {F::sparkles}, P::hex, S::emblem, 0, si, si,
         colours({0xFF2A5A8C, 0xFF6AA8D6, 0xFFCFF0FF}), 0xFFFFFFFF},
        {"canopy", B::capsule, C::none, {F::petals}, P::none, S::emblem, 0, co, si,
         colours({0xFF0F3A1A, 0xFF266A2E, 0xFF5CA83A}), 0xFFE6FFB8},
        {"chrome", B::notch, C::none, {F::shine}, P::none, S::emblem, 0, si, si,
         colours({0xFF8A93A6, 0xFFF2F5FA, 0xFF8A93A6, 0xFFD5DBE5}), 0xFFFFFFFF},
        {"bullion", B::notch, C::none, {F::shine, F::sparkles}, P::none, S::emblem, 0, go, si,
         colours({0xFF8A5A12, 0xFFE8B84A, 0xFFFFF3C4, 0xFFD9952A}), 0xFFFFFFFF},
        {"starfield", B::capsule, C::none, {F::stars}, P::stars, S::emblem, 0, st, si,
         colours({0xFF02040E, 0xFF0A1230, 0xFF1A2456}), 0xFFFFFFFF},
        {"candy-stripe", B::capsule, C::none, {}, P::candy, S::emblem, 0,
         colours({0xFFFFFFFF, 0xFFFFB8D0, 0xFFC83A6A}), si, colours({0xFFFF5A8C, 0xFFFF8CB0}), 0xFFFFFFFF},
        {"stealth", B::blade, C::none, {}, P::carbon, S::emblem, 0, gm, si,
         colours({0xFF06060A, 0xFF101016, 0xFF1A1A22}), 0xFF8A93A6},
        {"northern-lights", B::capsule, C::none, {F::glow, F::stars}, P::streaks, S::emblem, 0, st, si,
         colours({0xFF06142A, 0xFF0E6A5C, 0xFF3AD68C, 0xFF8C5AD6}), 0xFF9AFFD6, 0xFFD6B3FF},
        {"blood-moon", B::chevron, C::none, {F::glow, F::stars}, P::none, S::emblem, 0, gm, si,
         colours({0xFF1A0204, 0xFF5A0A0E, 0xFFA81A1A}), 0xFFFF5A4D},
        {"hanami", B::banner, C::none, {F::petals}, P::none, S::emblem, 0,
         colours({0xFFFFF5F8, 0xFFE6B8C8, 0xFF8C5A6A}), si, colours({0xFF5A2A4A, 0xFFB05A8C, 0xFFF5B3CF}),
         0xFFFFE6F0},
        {"overclock", B::notch, C::none, {F::glitch}, P::circuit, S::emblem, 0, gm, si,
         colours({0xFF0A0206, 0xFF3A0A1A, 0xFF8C1A3A}), 0xFFFF3A6A, 0xFF3AE6FF},
    };
}

// Where a plate's row alone does not say it all.
void touchUp(NameplateStyle &s) {
    // Kept apart from the chain below because terminal needs both this flag and its own colours.
    if (s.id == u"terminal" || s.id == u"mainframe" || s.id == u"arcade")
        s.mono = true;
    // Matching is by id, so renaming a plate in its row without changing it here silently drops
    // these settings.
    if (s.id == u"terminal") {
        // The face is the gradient paintCap() puts under the symbol, so it only matters for plates
        // with a fused cap.
        s.face = colours({0xFF1A2026, 0xFF0A0E12});
        s.ink = c(0xFF39FF88);
        s.outline = c(0xFF000000);
    } else if (s.id == u"crown") {
        s.face = colours({0xFF3A0B52, 0xFF1E0630});
        s.ink = c(0xFFFFE89A);
    } else if (s.id == u"rank-gold") {
        s.face = colours({0xFF4A2E06, 0xFF241602});
    } else if (s.id == u"tidepool") {
        s.face = colours({0xFFE6FBFF, 0xFFB8ECF0});
    } else if (s.id == u"chrome") {
        // This plate has no cap and a very light fill, so it swaps the ink for a dark one and the
        // outline for white at 60 percent (0x99 of 0xFF).
        s.ink = c(0xFF14161E);
        s.outline = c(0x99FFFFFF);
    }
}

// Adds the two plates that don't fit a row, because they set a look and switches that Row has no
// field for. They go after the rows, so they end the table.
void addInlinePlates(QList<StyleRef> &out) {
    for (const char *id : {"brackets", "squiggle"}) {
        // A fresh style for each id, so nothing set for one plate carries over to the other.
        NameplateStyle s;
        s.inlinePlate = true;
        s.id = QString::fromLatin1(id);
        s.body = B::capsule;
        s.cap = C::none;
        // Alpha 0, so the outline colour is fully transparent.
        s.outline = c(0x00000000);
        s.plainInk = true;
        s.upper = s.italic = s.heavy = s.sheen = s.shadow = false;
        // The else branch takes every id that is not brackets, so a third id in the list would
        // come out as a wave plate.
        if (s.id == u"brackets") {
            s.look = PlateLook::brackets;
            s.lineWeight = 1.5;
            s.inkLines = true;
            s.accent = c(0xFF8B5CF6);
        } else {
            s.look = PlateLook::wave;
            s.accent = c(0xFFFF4D9A);
            s.accent2 = c(0xFFFFB13D);
        }
        // The style is moved from here, so all fields must be set before this line; afterwards it
        // is const and shared.
        out.append(std::make_shared<const NameplateStyle>(std::move(s)));
    }
}

// Runs each row through fromRow() and touchUp() before it is wrapped as const, since nothing can
// be adjusted after that.
QList<StyleRef> makeBuiltIns() {
    QList<StyleRef> out;
    for (const Row &r : builtInRows()) {
        NameplateStyle s = fromRow(r);
        touchUp(s);
        out.append(std::make_shared<const NameplateStyle>(std::move(s)));
    }
    // The two inline rows.
    addInlinePlates(out);
    return out;
}

// Gives every orbit plate the same look; the level and wings in the id are not read here, only
// stored with it. Each call makes a new object, so shouldRepaint() sees a change whenever the
// style was fetched again.
StyleRef orbitStyle(const QString &id) {
    NameplateStyle s;
    s.id = id;
    s.body = B::blade;
    s.cap = C::none;
    s.accent = c(0xFF8B5CF6);
    s.outline = c(0xB3120A1E);
    s.rim = metal::silver();
    s.chrome = metal::silver();
    s.inlinePlate = true;
    s.sheen = s.shadow = false;
    return std::make_shared<const NameplateStyle>(std::move(s));
}

} // namespace

// Built on the first call and kept, so the reference and the styles in it stay valid and the same
// id yields the same object each time.
const QList<StyleRef> &builtInStyles() {
    static const QList<StyleRef> table = makeBuiltIns();
    return table;
}

// Tries the fixed table before the patterns, so a built-in id wins over a generated one. The
// result is null for an unknown id, and callers have to check for it.
StyleRef nameplateStyle(const QString &id) {
    for (const StyleRef &s : builtInStyles())
        if (s->id == id)
            return s;
    if (isOrbitPlate(id))
        return orbitStyle(id);
    return galaxyNameplateOf(id);
}

bool isOrbitPlate(const QString &id) {
    // The \z ends the match at the very end of the text, while $ would also accept a trailing line
    // break. So orbit-3-prismatic passes, but orbit-6-prismatic and orbit-3-prismatic-x do not.
    static const QRegularExpression re(QStringLiteral("^orbit-([1-5])-(prismatic|moonfae)\\z"));
    return re.match(id).hasMatch();
}

// Reads an id such as galaxy-3-moonfae-filigree back into level 3, moonfae wings and the filigree
// frame. Null means the text is no galaxy id.
StyleRef galaxyNameplateOf(const QString &id) {
    static const QRegularExpression re(QStringLiteral("^galaxy-([1-5])-(prismatic|moonfae)-(stelvane|filigree)\\z"));
    const auto m = re.match(id);
    if (!m.hasMatch())
        return nullptr;
    // The pattern admits one digit from 1 to 5 and two words for each part, so the conversion
    // can't fail and a single comparison decides each choice.
    return galaxyNameplate(m.captured(1).toInt(),
                           m.captured(2) == u"prismatic" ? GalaxyWings::prismatic : GalaxyWings::moonfae,
                           m.captured(3) == u"stelvane" ? GalaxyFrame::stelvane : GalaxyFrame::filigree);
}

// The reverse of galaxyNameplateOf(). It does not limit the level itself: level 7 would give an id
// that the pattern refuses, so callers should pass 1 to 5.
QString galaxyId(int level, GalaxyWings wings, GalaxyFrame frame) {
    return QStringLiteral("galaxy-%1-%2-%3").arg(level).arg(nameOf(wings), nameOf(frame));
}

// Wings decide the accents and the signature, the frame decides the body and the trim, and the
// level sets the tier and, at the top, an extra effect.
StyleRef galaxyNameplate(int level, GalaxyWings wings, GalaxyFrame frame) {
    // Made once per key and kept: twenty keys at most.
    static QHash<QString, StyleRef> made;
    // Limited before the key is made, so level 0 shares the entry of level 1 and level 9 that of
    // level 5. That is what holds the cache to 5 × 2 × 2 entries.
    level = std::clamp(level, 1, 5);
    const QString key = galaxyId(level, wings, frame);
    // A hit returns the same shared style as before, so a painter given it again has no reason to
    // repaint.
    if (auto it = made.constFind(key); it != made.cend())
        return *it;
    NameplateStyle s;
    s.id = key;
    s.inlinePlate = true;
    s.body = frame == GalaxyFrame::stelvane ? B::blade : B::crescent;
    s.cap = C::none;
    s.fill = colours({0xFF020414, 0xFF3A4A80, 0xFFE6EBF2});
    s.rim = metal::silver();
    s.chrome = metal::silver();
    s.outline = c(0xB3120A1E);
    const bool prismatic = wings == GalaxyWings::prismatic;
    s.accent = c(prismatic ? 0xFFB8C6FF : 0xFF9AB8FF);
    s.accent2 = c(0xFFFFFFFF);
    // Only moonfae wings carry a third accent; with prismatic ones it stays unset.
    if (!prismatic)
        s.accent3 = c(0xFFD9B3FF);
    // Only the top level lists an effect. It doesn't decide whether the plate moves, as the shader
    // set below already makes moves() true for every level.
    if (level == 5)
        s.effects = {F::stars};
    s.symbol = S::pips;
    s.symbolCount = 1;
    s.sheen = s.shadow = false;
    s.shader = PlateShader::galaxy;
    // Stored as a number, the form in which moves() compares it; both choices are among the
    // signatures that count as moving.
    s.sig = int(prismatic ? PlateSig::holo : PlateSig::fairy);
    s.trim = frame == GalaxyFrame::stelvane ? PlateTrim::stelvane : PlateTrim::filigree;
    s.tier = level;
    StyleRef ref = std::make_shared<const NameplateStyle>(std::move(s));
    made.insert(key, ref);
    return ref;
}

} // namespace quorvel::plates
