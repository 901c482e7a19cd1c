/*
 * Supplies the admin look in two forms: token rules that are added to a given token sheet, and
 * geometry for painting the grid, corner marks and dashed outline. installAdminLook joins the
 * rules to a sheet, while adminAttrs gives the root attributes under which the blueprint rules
 * match, so the look needs both. AdminLines::of then reads colours and lengths from the resulting
 * tokens. The geometry functions keep no state: they turn a box and a few lengths into lines or
 * paths and leave the painting to their caller. The one thing that changes between calls is the
 * table of sheets already extended.
 */
#include "stelvane_admin/admin_look.h"

#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/looks/accent.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <map>

namespace stelvane::admin {

// The repeated :root selectors are there for weight: in CSS each repeat raises specificity, so the
// accent and surface block outranks rules with fewer of them, while the gray scale carries a
// single :root. The last block has no preset condition and applies wherever the admin-stelvane
// class is set, stepping the two largest font sizes down to lg and xl. The grid, mark and step
// values also stand as fallbacks in AdminLines::of, so change both places together.
const QString &adminLookCss() {
    static const QString css = QStringLiteral(R"css(
:root[data-theme-preset='blueprint'] {
    --brisomar-gray-1: oklch(0.155 0.006 250);
    --brisomar-gray-2: oklch(0.175 0.007 250);
    --brisomar-gray-3: oklch(0.205 0.008 250);
    --brisomar-gray-4: oklch(0.26 0.011 250);
    --brisomar-gray-5: oklch(0.32 0.013 250);
    --brisomar-gray-6: oklch(0.45 0.016 250);
    --brisomar-gray-7: oklch(0.56 0.017 250);
    --brisomar-gray-8: oklch(0.64 0.017 250);
    --brisomar-gray-9: oklch(0.72 0.016 250);
    --brisomar-gray-10: oklch(0.79 0.014 250);
    --brisomar-gray-11: oklch(0.84 0.012 250);
    --brisomar-gray-12: oklch(0.95 0.006 250);
}
:root:root:root:root:root:root[data-theme-preset='blueprint'] {
    --brisomar-accent-1: oklch(0.17 0.015 245);
    --brisomar-accent-2: oklch(0.2 0.02 245);
    --brisomar-accent-3: oklch(0.24 0.03 245);
    --brisomar-accent-4: oklch(0.29 0.04 245);
    --brisomar-accent-5: oklch(0.35 0.05 245);
    --brisomar-accent-6: oklch(0.44 0.06 243);
    --brisomar-accent-7: oklch(0.56 0.07 242);
    --brisomar-accent-8: oklch(0.68 0.075 240);
    --brisomar-accent-9: oklch(0.78 0.07 238);
    --brisomar-accent-10: oklch(0.84 0.06 236);
    --brisomar-accent-11: oklch(0.84 0.065 236);
    --brisomar-accent-12: oklch(0.95 0.025 236);
    --brisomar-bg: var(--brisomar-gray-1);
    --brisomar-surface: oklch(0.17 0.007 250);
    --brisomar-surface-raised: oklch(0.2 0.008 250);
    --brisomar-surface-sunken: oklch(0.13 0.005 250);
    --brisomar-overlay: oklch(0.06 0.004 250 / 0.72);
    --brisomar-hover: oklch(0.85 0.015 250 / 0.09);
    --brisomar-active: oklch(0.85 0.015 250 / 0.15);
    --brisomar-selection: oklch(0.78 0.07 238 / 0.3);
    --brisomar-border-subtle: oklch(0.8 0.018 250 / 0.16);
    --brisomar-border: oklch(0.8 0.018 250 / 0.34);
    --brisomar-border-strong: oklch(0.85 0.016 250 / 0.55);
    --brisomar-text: var(--brisomar-gray-12);
    --brisomar-text-muted: var(--brisomar-gray-11);
    --brisomar-text-subtle: var(--brisomar-gray-9);
    --brisomar-text-disabled: var(--brisomar-gray-7);
    --brisomar-glass-thin: oklch(0.17 0.007 250 / 0.92);
    --brisomar-glass-regular: oklch(0.175 0.007 250 / 0.96);
    --brisomar-glass-thick: oklch(0.175 0.007 250 / 0.98);
    --brisomar-glass-border: oklch(0.8 0.018 250 / 0.3);
    --brisomar-glass-highlight: oklch(1 0 0 / 0);
    --brisomar-glass-blur-scale: 0;
    --brisomar-glass-saturate: 1;
    --brisomar-accent-solid: var(--brisomar-accent-9);
    --brisomar-accent-solid-hover: var(--brisomar-accent-10);
    --brisomar-accent-soft: oklch(0.78 0.07 238 / 0.14);
    --brisomar-accent-soft-hover: oklch(0.78 0.07 238 / 0.22);
    --brisomar-accent-border: oklch(0.78 0.07 238 / 0.6);
    --brisomar-accent-text: var(--brisomar-accent-11);
    --brisomar-accent-contrast: oklch(0.16 0.01 250);
    --brisomar-focus-ring: oklch(0.84 0.06 236);
    --brisomar-segment-track: oklch(0.13 0.005 250);
    --brisomar-segment-thumb: oklch(0.34 0.016 250);
    --brisomar-slider-thumb: var(--brisomar-gray-12);
    --brisomar-danger-solid: oklch(0.68 0.2 27);
    --brisomar-danger-soft: oklch(0.68 0.2 27 / 0.2);
    --brisomar-danger-border: oklch(0.75 0.17 28 / 0.85);
    --brisomar-danger-text: oklch(0.79 0.15 30);
    --brisomar-danger-contrast: oklch(0.995 0 0);
    --brisomar-success-solid: oklch(0.8 0.19 145);
    --brisomar-success-soft: oklch(0.8 0.19 145 / 0.16);
    --brisomar-success-text: oklch(0.86 0.17 142);
    --brisomar-success-contrast: oklch(0.16 0.01 250);
    --brisomar-warning-solid: oklch(0.85 0.165 82);
    --brisomar-warning-soft: oklch(0.85 0.165 82 / 0.16);
    --brisomar-warning-text: oklch(0.88 0.14 85);
    --brisomar-warning-contrast: oklch(0.16 0.01 250);
    --brisomar-info-solid: oklch(0.76 0.08 240);
    --brisomar-info-text: oklch(0.84 0.065 236);
    --brisomar-radius-scale: 0;
    --brisomar-control-radius: 0px;
    --brisomar-shape-radius: 0px;
    --brisomar-shadow-1: 1px 1px 0 oklch(0 0 0 / 0.55);
    --brisomar-shadow-2: 2px 2px 0 oklch(0 0 0 / 0.6);
    --brisomar-shadow-3: 3px 3px 0 oklch(0 0 0 / 0.62);
    --brisomar-shadow-4: 4px 4px 0 oklch(0 0 0 / 0.65);
    --brisomar-shadow-5: 6px 6px 0 oklch(0 0 0 / 0.68);
    --brisomar-control-height-sm: 1.875rem;
    --brisomar-control-height-md: 2.25rem;
    --brisomar-control-height-lg: 2.75rem;
    --brisomar-density-scale: 0.8;
    --app-ink-level: 1;
    --app-raised: var(--app-gray-3);
    --app-scrim: oklch(0 0 0 / 0.72);
    --app-rule: oklch(0.8 0.018 250 / 0.16);
    --app-accent: oklch(0.78 0.07 238);
    --app-on-accent: oklch(0.16 0.01 250);
    --app-danger: oklch(0.72 0.19 27);
    --app-online: oklch(0.8 0.19 145);
    --app-warn: oklch(0.85 0.165 82);
    --app-unread: var(--app-accent);
    --app-chosen: var(--app-accent);
    --app-info: var(--app-accent);
    --app-bubble-mine: oklch(0.78 0.07 238);
    --app-on-bubble-mine: oklch(0.16 0.01 250);
    --app-bubble-theirs: var(--app-gray-3);
    --app-bubble-rim: oklch(0.8 0.018 250 / 0.34);
    --app-face-shape: square;
    --app-pair-fill: oklch(0.78 0.07 238);
    --app-on-pair-fill: oklch(0.16 0.01 250);
    --admin-grid-minor: oklch(0.75 0.03 250 / 0.035);
    --admin-grid-major: oklch(0.75 0.03 250 / 0.07);
    --admin-grid-step: 12px;
    --admin-mark: oklch(0.85 0.02 250 / 0.6);
    --admin-mark-length: 7px;
    --admin-line: oklch(0.8 0.018 250 / 0.3);
}
:root:root:root:root[data-theme-preset='blueprint'] [data-hue] {
    --hue: oklch(0.78 0.07 238);
}
.admin-stelvane {
    --brisomar-font-size-2xl: var(--brisomar-font-size-lg);
    --brisomar-font-size-3xl: var(--brisomar-font-size-xl);
}
)css");
    return css;
}

namespace {

// Given sheets by identity, with what each became.
struct Installed {
    // Weak, so that the table does not keep a caller's sheet alive. The extended sheet beside it
    // is owned here and stays until a later installAdminLook call finds the given one expired.
    std::weak_ptr<const brisomar::TokenSheet> given;
    brisomar::TokenSheetPtr made;
};

std::vector<Installed> &installed() {
    static std::vector<Installed> table;
    return table;
}

// The look's text is parsed once, on first use, and the parsed rules are reused for every base
// sheet.
brisomar::TokenSheetPtr appendLook(const brisomar::TokenSheet &base) {
    static const brisomar::TokenSheet look = brisomar::TokenSheet::parse(adminLookCss());
    return quorvel::appendTokenRules(base, look);
}

} // namespace

// Calling again with the same live sheet returns the same extended sheet, so the rules are joined
// once per sheet. Matching is by pointer, not content: two equal sheets get an entry each, and a
// sheet returned from here counts as a new one if passed back in. Null comes back unchanged.
brisomar::TokenSheetPtr installAdminLook(const brisomar::TokenSheetPtr &sheet) {
    if (!sheet)
        return sheet;
    // Must be a reference, since the sweep and the insertion below have to change the shared
    // table.
    auto &table = installed();
    // Sheets that are gone are forgotten with them.
    table.erase(std::remove_if(table.begin(), table.end(), [](const Installed &i) { return i.given.expired(); }),
                table.end());
    for (const Installed &i : table)
        if (i.given.lock() == sheet)
            return i.made;
    brisomar::TokenSheetPtr made = appendLook(*sheet);
    table.push_back({sheet, made});
    return made;
}

// Starts from the app's own desktop attributes and then sets theme and preset, in that order, so
// that the admin look holds whatever the state has chosen. The preset value must match the one in
// the selectors of adminLookCss.
brisomar::TokenAttrs adminAttrs(const quorvel::AppState *state) {
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(state, QStringLiteral("desktop"));
    attrs.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("blueprint"));
    // The look sets its own radius scale and control radii to zero, so the rounding choice is not
    // carried over.
    attrs.remove(QStringLiteral("rounding"));
    return attrs;
}

AdminLines AdminLines::of(const brisomar::Tokens &t) {
    // The kit's own tokens come with the look; outside it they fall back to
    // the look's values, so the kit still draws under another theme.
    AdminLines l;
    // The ground colour and the hairline are general tokens rather than the kit's own, so they are
    // read without a fallback.
    l.ground = t.color(QStringLiteral("brisomar-bg"));
    l.minor = t.colorOf(QStringLiteral("var(--admin-grid-minor, oklch(0.75 0.03 250 / 0.035))"));
    l.major = t.colorOf(QStringLiteral("var(--admin-grid-major, oklch(0.75 0.03 250 / 0.07))"));
    l.mark = t.colorOf(QStringLiteral("var(--admin-mark, oklch(0.85 0.02 250 / 0.6))"));
    l.step = t.lenOf(QStringLiteral("var(--admin-grid-step, 12px)"));
    l.markLength = t.lenOf(QStringLiteral("var(--admin-mark-length, 7px)"));
    l.hairline = t.len(QStringLiteral("brisomar-hairline"));
    return l;
}

// Covers all seven fields that AdminLines::of fills; a new field that affects painting belongs
// here too. rgba64 reduces each colour to its channel values, so the same colour written in
// another colour model hashes alike.
size_t qHash(const AdminLines &l, size_t seed) {
    return qHashMulti(seed, l.ground.rgba64(), l.minor.rgba64(), l.major.rgba64(), l.mark.rgba64(), l.step,
                      l.markLength, l.hairline);
}

// Each position is computed as k * s and not by adding up, so a fractional step does not drift:
// with 12.5 the lines fall at 0.5, 12.5 and 25.5. The half pixel centres a one-pixel line on a
// pixel column or row. A step below 4 yields no lines, which also keeps a zero step from looping
// without end.
GridLines gridLines(QSizeF box, double s) {
    GridLines g;
    if (s < 4)
        return g;
    const double w = box.width(), h = box.height();
    // Every fifth line, counted from the zero edge, is major. The end is inclusive: a width of 60
    // with step 12 gives k from 0 to 5, with majors at 0.5 and 60.5, the latter just past the box.
    for (int k = 0; k * s <= w; ++k) {
        const double x = std::floor(k * s) + 0.5;
        (k % 5 == 0 ? g.major : g.minor).append(QLineF(x, 0, x, h));
    }
    for (int k = 0; k * s <= h; ++k) {
        const double y = std::floor(k * s) + 0.5;
        (k % 5 == 0 ? g.major : g.minor).append(QLineF(0, y, w, y));
    }
    return g;
}

// Each corner gets a bracket running L inward along both edges and two ticks running L / 2
// outward, so the ticks leave the box and the painter needs room around it. With L = 7 and h = 1
// the top left corner sits at 0.75, its bracket reaches 7.75 and its ticks reach -2.75. A side
// shorter than 3 * L, here 21, gives empty paths, though the width is still set.
CornerMarks cornerMarks(QSizeF box, double L, double h) {
    CornerMarks m;
    const double W = box.width(), H = box.height();
    m.width = 1.5 * h;
    if (W < 3 * L || H < 3 * L)
        return m;
    // Half the stroke width, so that the bracket's outer edge lies on the edge of the box.
    const double i = m.width / 2;
    struct Corner {
        double x, y, dx, dy;
    };
    // dx and dy point from the corner into the box; the ticks subtract them to go the other way.
    const Corner corners[] = {{i, i, 1, 1}, {W - i, i, -1, 1}, {i, H - i, 1, -1}, {W - i, H - i, -1, -1}};
    for (const Corner &c : corners) {
        m.brackets.moveTo(c.x + c.dx * L, c.y);
        m.brackets.lineTo(c.x, c.y);
        m.brackets.lineTo(c.x, c.y + c.dy * L);
        m.ticks.moveTo(c.x, c.y);
        m.ticks.lineTo(c.x - c.dx * L / 2, c.y);
        m.ticks.moveTo(c.x, c.y);
        m.ticks.lineTo(c.x, c.y - c.dy * L / 2);
    }
    return m;
}

// Walks the outline clockwise from the top left, inset by half the stroke width w, with 4 drawn
// and 4 left empty. In a 19 by 11 box with w = 1 the edges measure 18, 10, 18 and 10, so the dash
// from 16 to 20 becomes 16 to 18 on the top edge and 18 to 20 on the right one.
QList<QLineF> dashes(QSizeF box, double w) {
    QList<QLineF> out;
    const QPointF a(w / 2, w / 2), b(box.width() - w / 2, w / 2), c(box.width() - w / 2, box.height() - w / 2),
        d(w / 2, box.height() - w / 2);
    const QLineF edges[] = {{a, b}, {b, c}, {c, d}, {d, a}};
    double total = 0;
    for (const QLineF &e : edges)
        total += e.length();
    if (total <= 0)
        return out;
    // The point at a distance along the outline.
    auto at = [&](double dist) {
        for (const QLineF &e : edges) {
            const double len = e.length();
            // A distance that falls exactly on a corner resolves to the end of the earlier edge,
            // which is the same point as the start of the next. The length test avoids dividing by
            // zero on a collapsed edge.
            if (dist <= len)
                return len > 0 ? e.pointAt(dist / len) : e.p1();
            dist -= len;
        }
        // Reached only if rounding leaves a remainder past the last edge; the outline closes at a,
        // so that is its end.
        return a;
    };
    for (double s = 0; s < total; s += 8) {
        // The last dash is cut where the outline closes: with a total of 58 it runs from 56 to 58.
        const double end = std::min(s + 4, total);
        // A dash that turns a corner is drawn in two pieces.
        double edgeStart = 0;
        for (const QLineF &e : edges) {
            const double edgeEnd = edgeStart + e.length();
            // The overlap of the dash with this edge, in distance along the outline. Edges the
            // dash does not touch, or meets only at a point, give q <= p and add nothing.
            const double p = std::max(s, edgeStart), q = std::min(end, edgeEnd);
            if (q > p)
                out.append(QLineF(at(p), at(q)));
            edgeStart = edgeEnd;
        }
    }
    return out;
}

} // namespace stelvane::admin
