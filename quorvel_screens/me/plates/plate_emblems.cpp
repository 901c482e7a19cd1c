/*
 * Keeps a fixed set of small pictures, each a list of vector layers drawn in a 64-unit square, and
 * paints them by key. paintEmblem finds the list, fits the square to the target rectangle and
 * hands the layers to paintLayer from back to front. paintLayer parses a layer's path text on
 * first use and keeps the finished path under the layer's address, which works because the table
 * is built once and not changed afterwards. The path cache and the parse counter are shared by all
 * callers without a lock, so painting has to stay on one thread.
 */
#include "quorvel_screens/me/plates/plate_emblems.h"

#include "stelvane_icons/src/svg_path.h"

#include <QHash>

namespace quorvel::plates {

namespace {

// The product's own mark: a four-pointed star in a ring, in its own
// 256-unit box (the layer's transform fits it into the emblem).
const QString kStelvaneMark = QStringLiteral(
    "M128 20C138 92 164 118 236 128C164 138 138 164 128 236C118 164 92 138 20 128C92 118 118 92 128 20Z"
    "M128 6a122 122 0 1 1-0.01 0ZM128 22a106 106 0 1 0 0.01 0Z");
// One petal pointing up, from its outer tip at (32, 6) to its inner end at (32, 30). The sakura
// layers reuse it and turn it about the centre (32, 32).
const QString kPetal = QStringLiteral("M32 6c-5 0-7 6-6 11c1 4 4 9 6 13c2-4 5-9 6-13c1-5-1-11-6-11Z");

// List order is paint order, so a later layer covers an earlier one. A layer with color alone is
// filled flat, color2 makes the fill a gradient, and strokeColor needs a strokeWidth above zero to
// show. Keys must differ, since a second insert under the same key would replace the first emblem.
QHash<QString, QList<TagLayer>> makeTable() {
    QHash<QString, QList<TagLayer>> t;
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // Circles here are one large arc that ends 0.01 beside its start, because SVG drops an
            // arc whose two ends coincide. The start is the top of the circle, so the centre lies
            // one radius below: start y 4 and radius 28 give a centre of (32, 32).
            l.pathData = QStringLiteral("M32 4a28 28 0 1 0 0.01 0Z");
            l.color = argb(0xFF6C7BFF);
            l.color2 = argb(0xFFEC4899);
            // Runs the gradient from the top left to the bottom right corner of the shape's
            // bounds, here from (4, 4) to (60, 60).
            l.begin = {-1, -1}; l.end = {1, 1};
            layers.append(l);
        }
        {
            TagLayer l;
            // Radius 24 inside the disc of 28 leaves a rim 4 units wide at full brightness.
            l.pathData = QStringLiteral("M32 8a24 24 0 1 0 0.01 0Z");
            l.color = argb(0xFF000000);
            l.opacity = 0.12;
            layers.append(l);
        }
        {
            TagLayer l;
            // The mark's two circles run in opposite directions, so under the winding fill the
            // inner one cancels the outer and leaves a ring. Give both the same direction and the
            // hole fills in.
            l.pathData = kStelvaneMark;
            l.color = argb(0xFFFFFFFF);
            // Shrinks the 256-unit box and centres it: 128 * 0.15 + 13 is 32.2, and the ring's
            // outer radius of 122 becomes 18.3.
            l.transform = QTransform(0.15, 0, 0, 0.15, 13, 13);
            layers.append(l);
        }
        t.insert(QStringLiteral("stelvane"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // The top of the exhaust runs from (24, 44) to (40, 44), the same line as the bottom
            // of the hull in the next layer. Move one and the other has to follow.
            l.pathData = QStringLiteral("M24 44c-2 6 0 14 4 16c0-5 2-8 4-9c2 1 4 4 4 9c4-2 6-10 4-16Z");
            l.color = argb(0xFFFFE066);
            l.color2 = argb(0xFFFF4D1A);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 4c-9 7-13 18-12 34l4 6h16l4-6c1-16-3-27-12-34Z");
            l.color = argb(0xFFFFFFFF);
            l.color2 = argb(0xFFC9D2E3);
            // Both ends have the same y, so the shading goes straight across from left to right.
            l.begin = {-1, -1}; l.end = {1, -1};
            layers.append(l);
        }
        {
            TagLayer l;
            // Starts at the hull's tip (32, 4) and has to come after the hull, which would
            // otherwise cover it.
            l.pathData = QStringLiteral("M32 4c-4 3-7 7-9 12h18c-2-5-5-9-9-12Z");
            l.color = argb(0xFFFF4D6D);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M20 34l-8 10l1 6l9-6Z");
            l.color = argb(0xFFFF4D6D);
            layers.append(l);
        }
        {
            TagLayer l;
            // Mirror image of the fin before it, with each x replaced by 64 - x: 20 becomes 44, 12
            // becomes 52 and 13 becomes 51.
            l.pathData = QStringLiteral("M44 34l8 10l-1 6l-9-6Z");
            l.color = argb(0xFFFF4D6D);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 20a6 6 0 1 0 0.01 0Z");
            l.color = argb(0xFF2E3A5C);
            layers.append(l);
        }
        {
            TagLayer l;
            // Shares its centre (32, 26) with the circle below it. The radius is 2.5 smaller, so
            // the start has to sit 2.5 lower.
            l.pathData = QStringLiteral("M32 22.5a3.5 3.5 0 1 0 0.01 0Z");
            l.color = argb(0xFF6AD3FF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M29 38h6v8h-6Z");
            l.color = argb(0xFF8A93A8);
            layers.append(l);
        }
        t.insert(QStringLiteral("rocket"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M8 22l10 10l14-18l14 18l10-10l-4 28H12Z");
            l.color = argb(0xFFFFE89A);
            l.color2 = argb(0xFFD9952A);
            layers.append(l);
        }
        {
            TagLayer l;
            // Spans y 44 to 52 and so hides the lower edge of the crown, which ends at 50.
            l.pathData = QStringLiteral("M12 44h40v8H12Z");
            l.color = argb(0xFFB87418);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M8 22a4 4 0 1 0 0.01 0Z M32 14a4 4 0 1 0 0.01 0Z M56 22a4 4 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFF3C4);
            // The three arcs start at the crown's points, which would put their centres 4 units
            // too low. Lifting the layer by the radius of 4 centres the balls on (8, 22), (32, 14)
            // and (56, 22).
            l.transform = QTransform(1, 0, 0, 1, 0, -4);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 30a5 5 0 1 0 0.01 0Z");
            l.color = argb(0xFFE0245E);
            layers.append(l);
        }
        {
            TagLayer l;
            // With radius 3.5 the centre is at y 39.5 and the bottom at 43, which leaves 1 unit
            // clear above the band. The stone at x 45 matches it on the other side.
            l.pathData = QStringLiteral("M19 36a3.5 3.5 0 1 0 0.01 0Z");
            l.color = argb(0xFF2EB8FF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M45 36a3.5 3.5 0 1 0 0.01 0Z");
            l.color = argb(0xFF33D17A);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 46h36v2H14Z");
            l.color = argb(0xFFFFE89A);
            l.opacity = 0.6;
            layers.append(l);
        }
        t.insert(QStringLiteral("crown"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 2c4 10 16 16 16 32a16 16 0 0 1-32 0c0-8 4-12 6-16c1 5 3 8 6 9c-1-10 1-18 4-25Z");
            l.color = argb(0xFFFFD23F);
            l.color2 = argb(0xFFFF3D00);
            layers.append(l);
        }
        {
            TagLayer l;
            // A smaller, paler flame painted over the first one; in the opposite order the larger
            // shape would cover most of it.
            l.pathData = QStringLiteral("M32 26c3 6 9 9 9 18a9 9 0 0 1-18 0c0-5 3-7 4-9c1 3 2 4 4 5c-1-6 0-10 1-14Z");
            l.color = argb(0xFFFFFBE0);
            l.color2 = argb(0xFFFFB300);
            layers.append(l);
        }
        t.insert(QStringLiteral("flame"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // The hem zigzags between y 56 and 51 in relative steps whose widths, 6 5 5 4 4 5 5 6,
            // add up to 40. That brings it from x 12 to x 52, where the right side rises straight;
            // a changed step needs another to balance it.
            l.pathData = QStringLiteral("M32 6c-12 0-20 9-20 21v29l6-5l5 5l5-5l4 5l4-5l5 5l5-5l6 5V27c0-12-8-21-20-21Z");
            l.color = argb(0xFFFFFFFF);
            l.color2 = argb(0xFFCFD8F0);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M24 24a4 5 0 1 0 0.01 0Z M40 24a4 5 0 1 0 0.01 0Z");
            l.color = argb(0xFF1E2340);
            layers.append(l);
        }
        {
            TagLayer l;
            // Two curves between the same end points. A quadratic curve dips half as far as its
            // control point, so controls 4 and 6 down give dips of 2 and 3 and a smile 1 unit
            // thick.
            l.pathData = QStringLiteral("M28 36q4 4 8 0q-4 6-8 0Z");
            l.color = argb(0xFF1E2340);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M17 34a3 2 0 1 0 0.01 0Z M47 34a3 2 0 1 0 0.01 0Z");
            l.color = argb(0xFFFF9AC2);
            l.opacity = 0.7;
            layers.append(l);
        }
        t.insert(QStringLiteral("quorvel"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 56C16 44 6 35 6 22a13 13 0 0 1 26-4a13 13 0 0 1 26 4c0 13-10 22-26 34Z");
            l.color = argb(0xFFFF8FB3);
            l.color2 = argb(0xFFE0245E);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M16 16c-4 2-5 6-5 9c0 2 2 2 3 0c1-3 2-5 4-6c2-1 1-4-2-3Z");
            l.color = argb(0xFFFFFFFF);
            l.opacity = 0.7;
            layers.append(l);
        }
        t.insert(QStringLiteral("heart"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M38 2L12 36h16l-6 26l30-38H34Z");
            l.color = argb(0xFFFFF27A);
            l.color2 = argb(0xFFFFB000);
            layers.append(l);
        }
        {
            TagLayer l;
            // Repeats the fill's path as an outline, so a change to the bolt's shape has to be
            // made in both layers. No color is set, and paintLayer therefore skips the fill.
            l.pathData = QStringLiteral("M38 2L12 36h16l-6 26l30-38H34Z");
            l.strokeColor = argb(0xFF5A3A00); l.strokeWidth = 2.5;
            // Also selects round joins in paintLayer, which keeps the bolt's sharp corners from
            // growing long mitred spikes.
            l.roundCaps = true;
            layers.append(l);
        }
        t.insert(QStringLiteral("bolt"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // Two large arcs between the same end points, (40, 6) and (58, 46), bend around in
            // opposite directions. The radii of 26 and 20 leave the crescent between them.
            l.pathData = QStringLiteral("M40 6a26 26 0 1 0 18 40a20 20 0 1 1-18-40Z");
            l.color = argb(0xFFFFF6D6);
            l.color2 = argb(0xFFF2C94C);
            layers.append(l);
        }
        {
            TagLayer l;
            // SVG lets a second dot begin a new number, so 3.9.4 reads as 3.9 and .4. The closing
            // Z draws the star's tenth side.
            l.pathData = QStringLiteral("M50 12l1.6 3.6l3.9.4l-2.9 2.6l.9 3.8l-3.5-2l-3.5 2l.9-3.8l-2.9-2.6l3.9-.4Z");
            l.color = argb(0xFFFFFFFF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M56 28l1 2.2l2.4.3l-1.8 1.6l.5 2.4l-2.1-1.2l-2.1 1.2l.5-2.4l-1.8-1.6l2.4-.3Z");
            l.color = argb(0xFFFFFFFF);
            l.opacity = 0.8;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M22 22a3 3 0 1 0 0.01 0Z M18 38a2 2 0 1 0 0.01 0Z M30 44a2.5 2.5 0 1 0 0.01 0Z");
            l.color = argb(0xFFE0B43A);
            l.opacity = 0.55;
            layers.append(l);
        }
        t.insert(QStringLiteral("moon"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = kPetal;
            l.color = argb(0xFFFFE0EC);
            l.color2 = argb(0xFFFF8CB3);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = kPetal;
            l.color = argb(0xFFFFE0EC);
            l.color2 = argb(0xFFFF8CB3);
            // Turns the petal 72 degrees clockwise, with 0.309 and 0.9511 as cosine and sine. The
            // last two numbers hold (32, 32) in place, and the tip moves from (32, 6) to about
            // (56.7, 24).
            l.transform = QTransform(0.309, 0.9511, -0.9511, 0.309, 52.5453, -8.3224);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = kPetal;
            l.color = argb(0xFFFFE0EC);
            l.color2 = argb(0xFFFF8CB3);
            // The same turn by 144 degrees, which takes the tip to about (47.3, 53). The next two
            // layers use 216 and 288 degrees, so the five petals are evenly spaced.
            l.transform = QTransform(-0.809, 0.5878, -0.5878, -0.809, 76.6977, 39.0794);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = kPetal;
            l.color = argb(0xFFFFE0EC);
            l.color2 = argb(0xFFFF8CB3);
            l.transform = QTransform(-0.809, -0.5878, 0.5878, -0.809, 39.0794, 76.6977);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = kPetal;
            l.color = argb(0xFFFFE0EC);
            l.color2 = argb(0xFFFF8CB3);
            // paintLayer measures the gradient's bounds after this transform, so the colours
            // follow the emblem's axes and do not turn with the petal.
            l.transform = QTransform(0.309, -0.9511, 0.9511, 0.309, -8.3224, 52.5453);
            layers.append(l);
        }
        {
            TagLayer l;
            // Centred on (32, 32) with radius 6, which covers the petals' inner ends 2 units from
            // the centre. It has to come after them.
            l.pathData = QStringLiteral("M32 26a6 6 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFD23F);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 29a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFFE0245E);
            layers.append(l);
        }
        t.insert(QStringLiteral("sakura"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // The full silhouette goes down first, so the joins between the facets above show this
            // blue and not the background.
            l.pathData = QStringLiteral("M14 8h36l12 16L32 60L2 24Z");
            l.color = argb(0xFF5FD8FF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 8l6 16h24l6-16Z");
            l.color = argb(0xFFA6ECFF);
            layers.append(l);
        }
        {
            TagLayer l;
            // The facets meet at shared corners such as (20, 24), (44, 24) and (32, 60). Moving
            // one of these means editing each facet that uses it, or a gap or overlap appears.
            l.pathData = QStringLiteral("M2 24h18l12 36Z");
            l.color = argb(0xFF2BA8E0);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M62 24H44L32 60Z");
            l.color = argb(0xFF1E8CC8);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M20 24h24L32 60Z");
            l.color = argb(0xFF4CC6F5);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 8L2 24h18Z");
            l.color = argb(0xFF7FE0FF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M50 8l12 16H44Z");
            l.color = argb(0xFF3BB5EA);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M20 10l4 10l-6-2Z");
            l.color = argb(0xFFFFFFFF);
            l.opacity = 0.85;
            layers.append(l);
        }
        t.insert(QStringLiteral("gem"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M18 16h28c9 0 14 8 15 18c1 9-1 18-7 18c-5 0-7-6-10-10H20c-3 4-5 10-10 10c-6 0-8-9-7-18c1-10 6-18 15-18Z");
            l.color = argb(0xFF5A5F73);
            l.color2 = argb(0xFF2B2E3B);
            layers.append(l);
        }
        {
            TagLayer l;
            // A plus sign traced in steps of 5, filling x 11 to 26 and y 25 to 40.
            l.pathData = QStringLiteral("M16 25h5v5h5v5h-5v5h-5v-5h-5v-5h5Z");
            l.color = argb(0xFFD9DEE6);
            layers.append(l);
        }
        {
            TagLayer l;
            // First of four buttons, with centres 6 units above, right, left and below (45, 35).
            // The start y is the centre's y less the radius of 3.
            l.pathData = QStringLiteral("M45 26a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFF33D17A);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M51 32a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFFE0245E);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M39 32a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFF2EB8FF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M45 38a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFD23F);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M27 22h10v3H27Z");
            l.color = argb(0xFF8A93A8);
            layers.append(l);
        }
        t.insert(QStringLiteral("controller"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // The far part of the ring, painted before the planet so that the disc hides its
            // middle. It is an open line and has no color, since a fill would close it and paint
            // the area inside.
            l.pathData = QStringLiteral("M8 40c-4-5 8-14 24-18s29-2 30 4c1 4-6 9-16 13");
            l.strokeColor = argb(0xFFFFE3B0); l.strokeWidth = 3.5;
            l.roundCaps = true;
            l.opacity = 0.9;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 12a19 19 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFB46B);
            l.color2 = argb(0xFFC94BFF);
            l.begin = {-1, -1}; l.end = {1, 1};
            layers.append(l);
        }
        {
            TagLayer l;
            // Two separate lines in one path, faint enough at 0.25 to tint the planet's gradient
            // without hiding it.
            l.pathData = QStringLiteral("M18 26c6-2 18-3 28 1M15 36c8 1 22 0 33-4");
            l.strokeColor = argb(0xFFFFFFFF); l.strokeWidth = 2;
            l.opacity = 0.25;
            layers.append(l);
        }
        {
            TagLayer l;
            // The near part of the ring, painted after the disc so that it crosses in front.
            // Swapping it with the far part would turn the ring inside out.
            l.pathData = QStringLiteral("M56 30c4 5-8 14-24 18S3 50 2 44c-.5-2 1-5 4-7");
            l.strokeColor = argb(0xFFFFE3B0); l.strokeWidth = 3.5;
            l.roundCaps = true;
            layers.append(l);
        }
        t.insert(QStringLiteral("planet"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // The beam begins at y 34, behind the saucer, which reaches down to 38 and is painted
            // later. That hides the beam's straight top edge.
            l.pathData = QStringLiteral("M24 34h16l10 26H14Z");
            l.color = argb(0xFF9DFF7A);
            l.opacity = 0.35;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 10c-7 0-12 6-12 13h24c0-7-5-13-12-13Z");
            l.color = argb(0xFFA6ECFF);
            l.opacity = 0.9;
            layers.append(l);
        }
        {
            TagLayer l;
            // Painted over the dome, so the glass does not tint it. Its lowest point, at y 22, is
            // tucked under the saucer, whose top edge is at 21.
            l.pathData = QStringLiteral("M32 13a4 4.5 0 1 0 0.01 0Z");
            l.color = argb(0xFF33D17A);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M4 30c0-5 13-9 28-9s28 4 28 9s-13 8-28 8S4 35 4 30Z");
            l.color = argb(0xFFB8C2D6);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M4 30c0 4 13 8 28 8s28-4 28-8c-4 2-14 4-28 4S8 32 4 30Z");
            l.color = argb(0xFF7E879C);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 29a2.2 2.2 0 1 0 0.01 0Z M26 31a2.2 2.2 0 1 0 0.01 0Z M38 31a2.2 2.2 0 1 0 0.01 0Z M50 29a2.2 2.2 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFE066);
            layers.append(l);
        }
        t.insert(QStringLiteral("ufo"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // The stem begins at y 34 and the cap, painted later, comes down to 37, so the joint
            // stays hidden.
            l.pathData = QStringLiteral("M24 34h16c1 8 2 16 1 22c-4 2-14 2-18 0c-1-6 0-14 1-22Z");
            l.color = argb(0xFFF3E6CF);
            layers.append(l);
        }
        {
            TagLayer l;
            // A single straight line encloses no area, so it can show up only as a stroke.
            l.pathData = QStringLiteral("M26 42h12");
            l.strokeColor = argb(0xFFD8C7A8); l.strokeWidth = 2;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 6C16 6 4 18 4 32c0 4 3 5 8 5h40c5 0 8-1 8-5C60 18 48 6 32 6Z");
            l.color = argb(0xFFE8392D);
            layers.append(l);
        }
        {
            TagLayer l;
            // Follows the cap's outer edge and returns along a lower arc, which makes a lighter
            // rim. Its outer curve repeats the numbers of the cap's path and has to change with
            // it.
            l.pathData = QStringLiteral("M32 6C16 6 4 18 4 32c0 1 0 2 1 3c3-14 13-24 27-24s24 10 27 24c1-1 1-2 1-3C60 18 48 6 32 6Z");
            l.color = argb(0xFFFF6B57);
            l.opacity = 0.6;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M22 18a5 4 0 1 0 0.01 0Z M40 14a4 3.5 0 1 0 0.01 0Z M47 27a4.5 4 0 1 0 0.01 0Z M14 30a3.5 3 0 1 0 0.01 0Z M31 27a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFFFFF);
            layers.append(l);
        }
        t.insert(QStringLiteral("mushroom"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M2 50c8-2 10-14 18-24c8-10 22-14 30-8c6 5 4 14-3 15c-5 1-8-4-5-8c-8-1-13 6-15 14c-3 9-1 14 6 15c-14 2-24 0-31-4Z");
            l.color = argb(0xFF5FE3FF);
            l.color2 = argb(0xFF1E6CFF);
            layers.append(l);
        }
        {
            TagLayer l;
            // Starts at (2, 50) and runs to (33, 54), the two ends of the wave's lower edge, along
            // nearly the same curve. Reshaping one edge without the other would open a gap.
            l.pathData = QStringLiteral("M2 50c8 4 18 6 31 4H62v8H2Z");
            l.color = argb(0xFF1E4FBF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M40 22c4-2 8-1 10 2");
            l.strokeColor = argb(0xFFFFFFFF); l.strokeWidth = 2.5;
            l.roundCaps = true;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M44 33a2 2 0 1 0 0.01 0Z M50 30a1.5 1.5 0 1 0 0.01 0Z M54 36a1.5 1.5 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFFFFF);
            layers.append(l);
        }
        t.insert(QStringLiteral("wave"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 4C18 4 8 14 8 28c0 8 4 13 8 16v8c0 3 2 5 5 5h22c3 0 5-2 5-5v-8c4-3 8-8 8-16C56 14 46 4 32 4Z");
            l.color = argb(0xFFF2EEE6);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M22 24a7 7.5 0 1 0 0.01 0Z M42 24a7 7.5 0 1 0 0.01 0Z");
            l.color = argb(0xFF1A1A22);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M32 36l-4 7h8Z");
            l.color = argb(0xFF1A1A22);
            layers.append(l);
        }
        {
            TagLayer l;
            // The tooth lines end at y 57, exactly where the jaw ends. They keep flat caps,
            // because round ones would stick out 1 unit below it at this width.
            l.pathData = QStringLiteral("M24 48v9M30 48v9M36 48v9M42 48v9");
            l.strokeColor = argb(0xFF1A1A22); l.strokeWidth = 2;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 18c2-6 8-10 14-11");
            l.strokeColor = argb(0xFFFFFFFF); l.strokeWidth = 3;
            l.roundCaps = true;
            l.opacity = 0.8;
            layers.append(l);
        }
        t.insert(QStringLiteral("skull"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            // Start y and height add up to 60 for each bar, as in 48 + 12 and 40 + 20, so they
            // stand on one base line. The bars are 6 wide and 9 apart.
            l.pathData = QStringLiteral("M6 48h6v12H6Z M15 40h6v20h-6Z M24 52h6v8h-6Z M33 44h6v16h-6Z M42 36h6v24h-6Z M51 46h6v14h-6Z");
            l.color = argb(0xFF2FE3FF);
            l.opacity = 0.55;
            layers.append(l);
        }
        {
            TagLayer l;
            // Both note heads, the stems and the beam are one closed contour, so a single gradient
            // runs across the whole note.
            l.pathData = QStringLiteral("M26 8l26-6v30a8 7 0 1 1-6-6.8V14l-14 3.4V40a8 7 0 1 1-6-6.8Z");
            l.color = argb(0xFFFF4FD8);
            l.color2 = argb(0xFF7A5CFF);
            layers.append(l);
        }
        t.insert(QStringLiteral("note"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M24 4c-4 4 4 6 0 10M32 2c-4 4 4 6 0 10M40 4c-4 4 4 6 0 10");
            l.strokeColor = argb(0xFFFFFFFF); l.strokeWidth = 2.5;
            l.roundCaps = true;
            l.opacity = 0.75;
            layers.append(l);
        }
        {
            TagLayer l;
            // The outer arc of radius 8 and the inner one of radius 3 leave a handle 5 units
            // thick. Its ends reach in to x 47 and the cup, painted next with its side at x 50,
            // covers them.
            l.pathData = QStringLiteral("M48 26h4a8 8 0 0 1 0 16h-5v-5h5a3 3 0 0 0 0-6h-4Z");
            l.color = argb(0xFFE8DCC8);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M10 20h40v26c0 7-6 12-13 12H23c-7 0-13-5-13-12Z");
            l.color = argb(0xFFF7F1E6);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 24h32v4H14Z");
            l.color = argb(0xFF6B3E1F);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M22 38c4-6 12-6 16 0c-4 4-12 4-16 0Z");
            l.color = argb(0xFFE0245E);
            l.opacity = 0.85;
            layers.append(l);
        }
        {
            TagLayer l;
            // Fills y 20 to 24 and meets the top of the coffee at 24.
            l.pathData = QStringLiteral("M10 20h40v4H10Z");
            l.color = argb(0xFFD8CBB4);
            layers.append(l);
        }
        t.insert(QStringLiteral("coffee"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M4 26l14-14l6 6l-14 14Z");
            l.color = argb(0xFF2E6CFF);
            layers.append(l);
        }
        {
            TagLayer l;
            // The first panel moved by (36, 20). The grid lines in the next layer use the same
            // offset, so panels and lines have to move together.
            l.pathData = QStringLiteral("M40 46l14-14l6 6l-14 14Z");
            l.color = argb(0xFF2E6CFF);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M8 26l10-10M12 30l10-10M44 46l10-10M48 50l10-10");
            l.strokeColor = argb(0xFF9EC2FF); l.strokeWidth = 1.5;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M22 22l6-6l20 20l-6 6Z");
            l.color = argb(0xFFC9D2E3);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M24 34c-6 6-6 14-2 18c4 4 12 4 18-2Z");
            l.color = argb(0xFFE8EDF5);
            layers.append(l);
        }
        {
            TagLayer l;
            // Runs along the dish's closing edge from (24, 34) to (40, 50), so it has to change
            // with the dish.
            l.pathData = QStringLiteral("M24 34l16 16");
            l.strokeColor = argb(0xFF8A93A8); l.strokeWidth = 2;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M31 43l-9 9");
            l.strokeColor = argb(0xFF8A93A8); l.strokeWidth = 2.5;
            l.roundCaps = true;
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M20 54a3 3 0 1 0 0.01 0Z");
            l.color = argb(0xFFFF4D6D);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M12 46c-2 2-3 6-2 9M8 44c-3 3-5 9-3 14");
            l.strokeColor = argb(0xFFFF4D6D); l.strokeWidth = 2;
            l.roundCaps = true;
            l.opacity = 0.8;
            layers.append(l);
        }
        t.insert(QStringLiteral("drellix"), layers);
    }
    {
        QList<TagLayer> layers;
        {
            TagLayer l;
            l.pathData = QStringLiteral("M6 10h52a4 4 0 0 1 4 4v36a4 4 0 0 1-4 4H6a4 4 0 0 1-4-4V14a4 4 0 0 1 4-4Z");
            l.color = argb(0xFF11151C);
            layers.append(l);
        }
        {
            TagLayer l;
            // Repeats the window's rounded top corners, since a plain rectangle would poke out
            // past them. The lower edge at y 18 is flat.
            l.pathData = QStringLiteral("M6 10h52a4 4 0 0 1 4 4v4H2v-4a4 4 0 0 1 4-4Z");
            l.color = argb(0xFF2B313D);
            layers.append(l);
        }
        {
            TagLayer l;
            // The three dots have radius 2 and are 6 apart. Their centres at y 16 make them touch
            // the bar's lower edge at 18.
            l.pathData = QStringLiteral("M8 14a2 2 0 1 0 0.01 0Z");
            l.color = argb(0xFFFF5F56);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M14 14a2 2 0 1 0 0.01 0Z");
            l.color = argb(0xFFFFBD2E);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M20 14a2 2 0 1 0 0.01 0Z");
            l.color = argb(0xFF27C93F);
            layers.append(l);
        }
        {
            TagLayer l;
            l.pathData = QStringLiteral("M12 28l9 7l-9 7");
            l.strokeColor = argb(0xFF39FF88); l.strokeWidth = 3.5;
            l.roundCaps = true;
            layers.append(l);
        }
        {
            TagLayer l;
            // The height of 3.5 matches the prompt's stroke width, so the two marks look equally
            // heavy.
            l.pathData = QStringLiteral("M26 40h14v3.5H26Z");
            l.color = argb(0xFF39FF88);
            layers.append(l);
        }
        t.insert(QStringLiteral("terminal"), layers);
    }
    return t;
}

// Built on the first call and const from then on. The layers therefore keep their addresses, which
// paths() uses as keys, so the table must not be copied, rebuilt or added to later.
const QHash<QString, QList<TagLayer>> &table() {
    static const QHash<QString, QList<TagLayer>> made = makeTable();
    return made;
}

// Finished paths by layer; layers are constants, so at most one a layer.
QHash<const TagLayer *, QPainterPath> &paths() {
    static QHash<const TagLayer *, QPainterPath> held;
    return held;
}

// Counts parse attempts, failed ones included. While only table layers are painted it cannot
// exceed emblemLayerCount().
int parses = 0;

// Maps align from -1..1 to a point on the bounds, with 0 at the middle. For bounds from 4 to 60,
// -1 gives 32 - 28 = 4 and 1 gives 60.
QPointF onBounds(const QRectF &b, QPointF align) {
    return QPointF(b.center().x() + align.x() * b.width() / 2, b.center().y() + align.y() * b.height() / 2);
}

} // namespace

// Returns null for an unknown key, and the match is case-sensitive. The pointer leads into the
// static table, so callers may keep it but do not own it.
const QList<TagLayer> *emblemLayers(const QString &key) {
    auto it = table().constFind(key);
    return it == table().cend() ? nullptr : &*it;
}

int emblemCount() { return int(table().size()); }

int emblemLayerCount() {
    int n = 0;
    for (const auto &layers : table())
        n += int(layers.size());
    return n;
}

int emblemParses() { return parses; }

// The layer's address is the cache key, and its contents are not compared. A layer passed in must
// stay alive and unchanged; a temporary one could later share its address with another and be
// drawn with the wrong path.
void paintLayer(Canvas &canvas, const TagLayer &layer) {
    auto &held = paths();
    auto it = held.find(&layer);
    if (it == held.end()) {
        ++parses;
        QPainterPath p;
        try {
            p = stelvane::icons::svgPath(layer.pathData);
        } catch (const stelvane::icons::SvgPathError &) {
            p = QPainterPath(); // a broken layer draws nothing, and is not asked again
        }
        // Done before the path is stored, so the transform is applied once and the bounds below
        // are those of the shape in its final place.
        if (layer.transform)
            p = layer.transform->map(p);
        // Set last, because the parse and the transform each replace p along with its fill rule.
        // The ring in the stelvane mark relies on this rule.
        p.setFillRule(Qt::WindingFill);
        it = held.insert(&layer, p);
    }
    // Refers to the cache's own entry, so nothing may be added to the cache while path is in use.
    const QPainterPath &path = *it;
    if (layer.color) {
        const QColor c1 = at(*layer.color, layer.opacity);
        if (layer.color2) {
            const QRectF b = path.boundingRect();
            canvas.fill(path, Fill{linear(onBounds(b, layer.begin), onBounds(b, layer.end),
                                          QList<QColor>{c1, at(*layer.color2, layer.opacity)})});
        } else {
            canvas.fill(path, c1);
        }
    }
    // Comes after the fill so that the line lies on top of it. The width is in emblem units: 2.5
    // becomes 1.25 when paintEmblem draws into a rectangle 32 wide. The test for a positive width
    // matters because Qt draws a pen of width 0 as a hairline.
    if (layer.strokeColor && layer.strokeWidth > 0)
        canvas.stroke(path, Stroke{at(*layer.strokeColor, layer.opacity), layer.strokeWidth,
                                   layer.roundCaps ? Qt::RoundCap : Qt::FlatCap,
                                   layer.roundCaps ? Qt::RoundJoin : Qt::MiterJoin});
}

// An unknown key leaves the canvas untouched, since the lookup comes before the save.
void paintEmblem(Canvas &canvas, const QString &key, const QRectF &rect) {
    const QList<TagLayer> *layers = emblemLayers(key);
    if (!layers)
        return;
    canvas.save();
    // The move comes before the scale so that it counts in the caller's units. With left 10 and
    // width 32, x 64 lands at 10 + 64 * 0.5 = 42; in the opposite order the offset would shrink to
    // 5.
    canvas.translate(rect.left(), rect.top());
    // Width sets the scale on both axes so that the picture is not distorted. A rectangle of 32 by
    // 48 gets a 32 by 32 emblem at its top, and a caller who wants it centred has to pass a
    // square.
    canvas.scale(rect.width() / 64, rect.width() / 64);
    for (const TagLayer &layer : *layers)
        paintLayer(canvas, layer);
    canvas.restore();
}

} // namespace quorvel::plates
