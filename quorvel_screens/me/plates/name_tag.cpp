/*
 * Draws a name on a decorative plate and sizes the widget to fit both. The constructor looks up
 * the plate's style and picks one of four looks. relayout() then works out the geometry from which
 * the padding, text width, hints and painting are derived. Painting turns the tag into a list of
 * cached layers, so a moving plate repaints its moving parts per clock step while the name stays
 * as it is. Showing and hiding the widget attaches it to and detaches it from the shared clock,
 * and a shader program may arrive later and change how the body is painted. Measured widths and
 * motion are held until relayout() drops them, so a change of font, ink or theme must go through
 * it.
 */
#include "quorvel_screens/me/plates/name_tag.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/blur_mask.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>
#include <cstdint>

namespace quorvel::plates {

// A missing, zero or negative size falls back to 14, so every measure scaled from it stays
// positive.
double NameTextStyle::sizeOr14() const { return size && *size > 0 ? *size : 14; }

// A pixel size wins. A point size counts if it was set on the font explicitly; otherwise size
// stays empty, which lets nameFont() leave a plain name's font as it came while plates scale from
// 14.
NameTextStyle NameTextStyle::of(const QFont &font, std::optional<QColor> color) {
    NameTextStyle s;
    s.font = font;
    s.color = color;
    if (font.pixelSize() > 0)
        s.size = font.pixelSize();
    else if (font.resolveMask() & QFont::SizeResolved)
        s.size = font.pointSizeF();
    return s;
}

namespace {
// The variable face first; the static one where only that is installed.
const QStringList kMonoFamilies = {QStringLiteral("JetBrains Mono Variable"), QStringLiteral("JetBrains Mono")};
// A shadow's blur radius as a Gaussian sigma.
double sigmaOfRadius(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }
// The text as one path, shaped and with font fallback (a plain addText
// draws boxes for scripts the font lacks).
QPainterPath textPath(const QString &text, const QFont &font, QPointF origin, bool *missing = nullptr) {
    QPainterPath path;
    // Winding fill keeps overlapping contours solid; the odd-even rule would punch holes where
    // strokes of neighbouring glyphs cross.
    path.setFillRule(Qt::WindingFill);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return path;
    // Glyph positions are measured from the top of the line, while origin lies on the baseline, so
    // the ascent is taken off first. With origin y 20 and ascent 15 the line starts at y 5, and a
    // glyph at 15 within it lands on 20 again.
    const QPointF start = origin - QPointF(0, line.ascent());
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            // Index 0 is a font's "no such glyph" box. The flag is set but not cleared here, so
            // the caller must start it at false.
            if (glyphs[i] == 0 && missing)
                *missing = true;
            QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
            glyph.translate(start + positions[i]);
            path.addPath(glyph);
        }
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Scripts without an italic face (Arabic, Hebrew, CJK here) are slanted by
// hand instead of drawn as boxes.
QPainterPath namePath(const QString &text, const QFont &font, QPointF origin) {
    // The first try uses the font as given. One missing glyph in an italic font has the entire
    // text shaped again upright and then sheared, so all its letters lean by the same amount.
    bool missing = false;
    QPainterPath path = textPath(text, font, origin, &missing);
    if (!missing || !font.italic())
        return path;
    QFont upright = font;
    upright.setItalic(false);
    // Maps x to x + 0.2 * (origin.y - y): the baseline stays where it is, a point 10 above it
    // moves 2 to the right, and one 5 below it moves 1 to the left.
    const QTransform slant(1, 0, -0.2, 1, 0.2 * origin.y(), 0);
    return slant.map(textPath(text, upright, origin));
}
} // namespace

// An unknown id counts as not standing out. Orbit plates, full plates and plates with effects do
// whatever their look; the look decides just for the remaining inline ones.
bool NameTag::standsOutOf(const QString &plateId) {
    const StyleRef s = nameplateStyle(plateId);
    if (!s)
        return false;
    if (isOrbitPlate(plateId) || !s->inlinePlate || !s->effects.isEmpty())
        return true;
    switch (s->look) {
    case PlateLook::metal:
    case PlateLook::flat:
    case PlateLook::neon:
    case PlateLook::block:
    case PlateLook::sticker:
        return true;
    default:
        return false;
    }
}

// Works from the id and a font size alone, before a tag exists, so it cannot include what depends
// on the name's width; leftReach() adds that for orbits.
double NameTag::leftRoomOf(const QString &plateId, double fontSize) {
    const StyleRef s = nameplateStyle(plateId);
    if (!s)
        return 0;
    if (isOrbitPlate(plateId))
        return orbitTagGeometry(plateId, fontSize).inset;
    if (s->inlinePlate)
        return inlinePlateGeometry(*s, fontSize).leftRoom;
    // A full plate's room is a share of its size: left 0.5 at font size 20 gives 0.5 * 2.15 * 20 =
    // 21.5.
    return roomOf(*s).left * 2.15 * fontSize;
}

double NameTag::leftReach() const {
    if (_shown == Shown::orbit)
        return _orbit.inset + orbitOverhang();
    return leftRoomOf(_plateId, _text.sizeOr14());
}

double NameTag::orbitOverhang() const {
    if (_shown != Shown::orbit)
        return 0;
    // The plate's own width without the inset at either end. It is built from _orbit's fields
    // because padLeft() and padRight() call this method.
    const double plate = _orbit.leftRoom + textWidth() + _orbit.rightRoom - 2 * _orbit.inset;
    // The inset already holds part of the reach, so just the excess counts: a reach of 10 with an
    // inset of 4 leaves 6, and a reach of 3 leaves 0.
    return std::max(0.0, orbitReach(_plateId, plate, _orbit.height).width() - _orbit.inset);
}

// padLeft() and padRight() widen the box by the overhang at each end, so the painted inset grows
// by the same amount and the plate keeps its width. It is done on a copy: orbitOverhang() is
// computed from _orbit, and changing that would alter its next result.
OrbitTagGeometry NameTag::orbitPainted() const {
    OrbitTagGeometry g = _orbit;
    g.inset += orbitOverhang();
    return g;
}

NameTag::NameTag(QString name, QString plateId, NameTextStyle textStyle, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _plateId(std::move(plateId)), _text(std::move(textStyle)) {
    setAccessibleName(_name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // From here on, any look but plain implies a non-null _style, which is why later code reads
    // _style after checking _shown alone. The orbit test comes first, so an orbit plate that is
    // also marked inline is still shown as an orbit.
    _style = nameplateStyle(_plateId);
    if (!_style)
        _shown = Shown::plain;
    else if (isOrbitPlate(_style->id))
        _shown = Shown::orbit;
    else if (_style->inlinePlate)
        _shown = Shown::inlinePlate;
    else
        _shown = Shown::full;
    // Must come last, as it measures with _shown and _style.
    relayout();
}

// _clock is a guarded pointer and turns null if the clock goes first; _attached keeps a tag that
// is not attached from detaching.
NameTag::~NameTag() {
    if (_attached && _clock)
        _clock->detach();
}

// Measuring, eliding and the layer key all use this text and not _name, since capitals are wider
// and can even add letters: "ß" becomes "SS".
QString NameTag::shownText() const {
    switch (_shown) {
    case Shown::full:
        return _style->mono ? _name : _name.toUpper();
    case Shown::inlinePlate:
        return _style->upper ? _name.toUpper() : _name;
    case Shown::orbit:
        return _name.toUpper();
    default:
        return _name;
    }
}

QFont NameTag::nameFont() const {
    QFont f = _text.font;
    const double x = _text.sizeOr14();
    if (_shown == Shown::full) {
        // At size 14 this gives 16.24, rounded to 16 pixels. The floor of 1 is there because Qt
        // rejects a pixel size of 0.
        f.setPixelSize(std::max(1, int(std::lround(1.16 * x))));
        f.setWeight(QFont::ExtraBold);
        f.setItalic(!_style->mono);
        if (_style->mono)
            f.setFamilies(kMonoFamilies);
        f.setLetterSpacing(QFont::AbsoluteSpacing, _style->mono ? 0 : 0.02 * x);
    } else if (_shown == Shown::inlinePlate) {
        f.setPixelSize(std::max(1, int(std::lround(x))));
        if (_style->italic)
            f.setItalic(true);
        if (_style->heavy)
            f.setWeight(QFont::ExtraBold);
        if (_style->mono)
            f.setFamilies(kMonoFamilies);
    } else if (_shown == Shown::orbit) {
        f.setPixelSize(std::max(1, int(std::lround(x))));
        f.setItalic(true);
        f.setWeight(QFont::ExtraBold);
    } else if (_text.size) {
        f.setPixelSize(std::max(1, int(std::lround(x))));
    }
    return f;
}

// The surrounding colour is the explicit one, else the theme's ink, else the palette's. It reaches
// the name on plain tags and on inline plates with plainInk; the other looks bring their own ink.
// An invalid colour ends as mid grey.
QColor NameTag::inkOf() const {
    QColor surrounding = palette().color(QPalette::WindowText);
    if (_text.color)
        surrounding = *_text.color;
    else if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<NameTag *>(this)))
        surrounding = t->color(QStringLiteral("app-ink"));
    if (_shown == Shown::full)
        return _style->ink;
    if (_shown == Shown::orbit)
        return QColor(Qt::white);
    if (_shown == Shown::inlinePlate && !_style->plainInk)
        return _style->ink;
    return surrounding.isValid() ? surrounding : QColor::fromRgba(0xFF808080);
}

double NameTag::textWidth() const {
    // Held until relayout() clears it, because the hints, the padding and each paint ask for it
    // again.
    if (_textWidth)
        return *_textWidth;
    const double w = QFontMetricsF(nameFont()).horizontalAdvance(shownText());
    double least = 0;
    if (_shown == Shown::full) {
        // A body narrower than its ends would cross itself: short names get
        // at least the ends' width.
        least = _full.minBody - (padLeft() - _full.painterLeft) - (padRight() - _full.painterRight);
    } else if (_shown == Shown::inlinePlate) {
        // A fused cap overlaps the body, which then starts at the middle of the cap; otherwise it
        // starts right after the left room.
        const double bodyLeft = fused(_style->cap) ? _inline.capWidth / 2 + _inline.leftRoom : _inline.leftRoom;
        least = endsNeed(_style->body, !fused(_style->cap)) * _inline.height - (padLeft() - bodyLeft) -
                (padRight() - _inline.trail);
    }
    // May exceed what the letters need; paintName() centres a short name in the surplus.
    _textWidth = std::max(w, least);
    return *_textWidth;
}

// textWidth() reads this for full and inline plates, while the orbit case here reads textWidth()
// through orbitOverhang(). textWidth() must therefore not use the padding for orbits, or the calls
// would never end.
double NameTag::padLeft() const {
    switch (_shown) {
    case Shown::full: return _full.textLeft;
    case Shown::inlinePlate: return _inline.textLeft;
    case Shown::orbit: return _orbit.leftRoom + orbitOverhang();
    default: return 0;
    }
}

double NameTag::padRight() const {
    switch (_shown) {
    case Shown::full: return _full.textRight;
    case Shown::inlinePlate: return _inline.rightPad;
    case Shown::orbit: return _orbit.rightRoom + orbitOverhang();
    default: return 0;
    }
}

double NameTag::boxHeight() const {
    // The line height is the floor for inline and orbit plates; a full plate takes its height from
    // its geometry alone.
    const double line = QFontMetricsF(nameFont()).height();
    switch (_shown) {
    case Shown::full: return _full.boxHeight;
    case Shown::inlinePlate:
        // A signature's wings spread 0.9h above and below the centre line.
        return std::max(line, _inline.height * (_style->sig ? 1.9 : 1.0));
    case Shown::orbit:
    {
        // The orbit of levels 4 and 5 reaches 0.95 of the plate's height
        // above and below its centre, and its glow and planet past that.
        const double plate = _orbit.leftRoom + textWidth() + _orbit.rightRoom - 2 * _orbit.inset;
        // orbitReach() gives the distance to one side of the centre, hence the doubling. For a
        // plate 30 high the middle term is 63 from level 4 and 39 below it, and the tallest of the
        // three wins.
        const double orbit = 2 * orbitReach(_plateId, plate, _orbit.height).height();
        return std::max({line, _orbit.height * (orbitWorn(_plateId).level >= 4 ? 2.1 : 1.3), orbit});
    }
    default: return line;
    }
}

void NameTag::relayout() {
    // Both held values go first: boxHeight() below measures an orbit by textWidth(), and recorded
    // motion depends on the ink and geometry, which may have changed.
    _textWidth.reset();
    _motion.reset();
    const double x = _text.sizeOr14();
    if (_style) {
        _full = fullPlateGeometry(*_style, x);
        _inline = inlinePlateGeometry(*_style, x);
        _orbit = orbitTagGeometry(_plateId, x);
    }
    // Needs the geometry set above. Rounding up keeps a fraction of a pixel from being cut off.
    setFixedHeight(int(std::ceil(boxHeight())));
    updateGeometry();
    update();
}

QSize NameTag::sizeHint() const {
    return QSize(int(std::ceil(padLeft() + textWidth() + padRight())), int(std::ceil(boxHeight())));
}

QSize NameTag::minimumSizeHint() const {
    // The narrowest useful tag shows the plate around an ellipsis; a name narrower than the
    // ellipsis asks for its own width instead.
    const double ellipsis = QFontMetricsF(nameFont()).horizontalAdvance(QStringLiteral("…"));
    return QSize(int(std::ceil(padLeft() + std::min(ellipsis, textWidth()) + padRight())), int(std::ceil(boxHeight())));
}

QRectF NameTag::plateBox() const {
    // A widget wider than its plate leaves the rest empty: at width 300 a plate that needs 120
    // still gets a box of 120.
    const double w = std::min(double(width()), padLeft() + textWidth() + padRight());
    return QRectF(0, 0, w, height());
}

void NameTag::paintName(Canvas &canvas, QPainter *painter, const QRectF &textBox, NamePart part) const {
    Q_UNUSED(painter);
    const QFont font = nameFont();
    const QFontMetricsF fm(font);
    // The half pixel of slack keeps a name that just fits from being elided over a rounding
    // difference.
    const QString text = fm.elidedText(shownText(), Qt::ElideRight, textBox.width() + 0.5);
    const double w = fm.horizontalAdvance(text);
    // Centred in the text box, the baseline by the font's own ascent.
    const QPointF origin(textBox.left() + (textBox.width() - w) / 2,
                         textBox.center().y() - (fm.ascent() + fm.descent()) / 2 + fm.ascent());
    const QPainterPath path = namePath(text, font, origin);
    const double x = _text.sizeOr14();
    // The ink stage assumes the outline stage went before it; drawing the two in turn gives the
    // same picture as drawing the whole.
    if (part == NamePart::ink) {
        canvas.fill(path, inkOf());
        return;
    }
    if (_shown == Shown::full) {
        // At size 20 the shadow falls 1.6 below the letters with a radius of 4, a sigma of about
        // 2.81.
        canvas.fill(path.translated(0, 0.08 * x), QColor::fromRgba(0x99000000), sigmaOfRadius(0.2 * x));
    }
    // Under an opaque ink only the outline's outer half shows.
    auto outline = [&](const Stroke &s) {
        if (inkOf().alpha() == 255)
            canvas.strokeUnderFill(path, s);
        else
            canvas.stroke(path, s);
    };
    if (_shown == Shown::orbit) {
        outline(Stroke{argb(0xB3120A1E), 0.15 * x, Qt::RoundCap, Qt::RoundJoin});
    } else if (_shown != Shown::plain && _style->outline.alpha() > 0) {
        const double width = (_shown == Shown::full ? 0.16 : 0.15) * x;
        // The stroke is centred on the letter's edge: at size 20 an inline plate's outline is 3
        // wide, 1.5 of it outside the letter.
        outline(Stroke{_style->outline, width, Qt::RoundCap, Qt::RoundJoin});
    }
    if (part == NamePart::whole)
        canvas.fill(path, inkOf());
}

void NameTag::render(Canvas &canvas, QSizeF size, PlatePass pass, bool withName) const {
    // Capped at the plate's natural width, so a wide widget does not stretch the plate.
    const double w = std::min(size.width(), padLeft() + textWidth() + padRight());
    const QSizeF box(w, size.height());
    if (_shown == Shown::full) {
        NameplatePainter(_style, _full.height, _full.painterLeft, _full.capSize, _full.painterRight).paint(canvas, box);
    } else if (_shown == Shown::inlinePlate) {
        InlinePainter::Fields f;
        f.style = _style;
        f.geometry = _inline;
        f.fontSize = _text.sizeOr14();
        f.ink = inkOf();
        // A tag that is not attached to the clock is painted as a still plate.
        f.animate = _attached;
        f.seconds = _clock ? _clock->seconds() : 0;
        f.pass = pass;
        f.shader = _plateProgram;
        f.pixelRatio = canvas.pixelRatio();
        InlinePainter(std::move(f)).paint(canvas, box);
    } else if (_shown == Shown::orbit) {
        const ProfileFrameRef plate = orbitPlateOf(_plateId);
        std::optional<double> t;
        if (_attached && _clock)
            t = std::fmod(_clock->seconds(), 10.0);
        // The orbit repeats every 10 seconds, so 23.5 seconds on the clock paints as 3.5. Without
        // a clock t stays empty.
        const OrbitTagGeometry g = orbitPainted();
        paintOrbitPlate(canvas, box, *plate, g, true, t, _plateProgram);
        paintOrbitPlate(canvas, box, *plate, g, false, t, _plateProgram);
    }
    // Of an inline plate's passes, whole and still carry the name. Painting it in the moving ones
    // too would draw it several times and tie them to one name.
    if (pass == PlatePass::behind || pass == PlatePass::front || !withName)
        return;
    renderName(canvas, size);
}

void NameTag::renderName(Canvas &canvas, QSizeF size, NamePart part) const {
    const double w = std::min(size.width(), padLeft() + textWidth() + padRight());
    // The right edge is held at or beyond the left one: at width 50 with 30 of padding on each
    // side the box is empty, not negative.
    const QRectF textBox(QPointF(padLeft(), 0), QPointF(std::max(padLeft(), w - padRight()), size.height()));
    paintName(canvas, nullptr, textBox, part);
}

void NameTag::fadeEdges(Canvas &canvas, QSizeF size) const {
    // Effects reach past the box; they fade out at its edges instead of
    // ending in a hard line. The fade bands stay clear of the body.
    const double h = _shown == Shown::full ? _full.height : _shown == Shown::orbit ? _orbit.height : _inline.height;
    const double w = size.width(), H = size.height();
    // With a body of 20 in a box of 38 the band is min(5, 8.6) = 5. A box no taller than the body
    // gives a negative value, cut to 0, and the top and bottom bands are skipped.
    const double vertical = std::max(0.0, std::min(0.25 * h, (H - h) / 2 - 0.02 * h));
    const double trail = _shown == Shown::full    ? _full.painterRight
                         : _shown == Shown::orbit ? orbitPainted().inset
                                                  : _inline.trail;
    // With h 20 and a trail of 10 the right band is max(3.6, 8) = 8 wide. layerJobs() repeats this
    // formula for rightFade, so the two must change together.
    const double left = (_style->sig ? 0.35 : 0.1) * h, right = std::max(0.18 * h, 0.8 * trail);
    auto band = [&](QPointF from, QPointF to, const QRectF &area) {
        QLinearGradient g(from, to);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 255));
        QPainterPath p;
        p.addRect(area);
        // DestinationIn multiplies what is already on the canvas by the gradient's alpha. The fade
        // must therefore come after the drawing and on a layer of its own, or it would fade the
        // background as well.
        canvas.fill(p, Fill{QBrush(g), 0, QPainter::CompositionMode_DestinationIn});
    };
    if (vertical > 0) {
        band({0, 0}, {0, vertical}, QRectF(0, 0, w, vertical));
        band({0, H}, {0, H - vertical}, QRectF(0, H - vertical, w, vertical));
    }
    band({0, 0}, {left, 0}, QRectF(0, 0, left, H));
    band({w, 0}, {w - right, 0}, QRectF(w - right, 0, right, H));
}

namespace {
bool sameDraws(const std::vector<RecordingCanvas::Op> &a, const std::vector<RecordingCanvas::Op> &b) {
    // Exact comparison of floating-point values is intended: the same code with the same inputs
    // records the same numbers, so any difference comes from the moment painted.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RecordingCanvas::Op &x, const RecordingCanvas::Op &y) {
        return x.kind == y.kind && x.depth == y.depth && x.width == y.width && x.sigma == y.sigma && x.cap == y.cap &&
               x.join == y.join && x.opacity == y.opacity && x.brush == y.brush && x.path == y.path;
    });
}

// A 64-bit FNV-1a fingerprint of recorded draws: their kinds, shapes,
// paints, widths and blurs.
struct Fingerprint {
    std::uint64_t value = 14695981039346656037ull;
    // Hashes the raw bytes, so it suits plain numbers without padding. Points, brushes and
    // operations are picked up by the overloads below, which add them field by field.
    template <typename T> void add(const T &v) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&v);
        for (size_t i = 0; i < sizeof(T); ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void add(QPointF p) {
        add(p.x());
        add(p.y());
    }
    void add(const QBrush &b) {
        add(int(b.style()));
        add(b.color().rgba64());
        // Null for a brush that is not a gradient; its style and colour are then all that is
        // added.
        if (const QGradient *g = b.gradient()) {
            add(int(g->type()));
            add(int(g->spread()));
            for (const QGradientStop &stop : g->stops()) {
                add(stop.first);
                add(stop.second.rgba64());
            }
            if (g->type() == QGradient::LinearGradient) {
                add(static_cast<const QLinearGradient *>(g)->start());
                add(static_cast<const QLinearGradient *>(g)->finalStop());
            } else if (g->type() == QGradient::RadialGradient) {
                const auto *r = static_cast<const QRadialGradient *>(g);
                add(r->center());
                add(r->focalPoint());
                add(r->radius());
                add(r->focalRadius());
            } else if (g->type() == QGradient::ConicalGradient) {
                add(static_cast<const QConicalGradient *>(g)->center());
                add(static_cast<const QConicalGradient *>(g)->angle());
            }
        }
    }
    void add(const RecordingCanvas::Op &op) {
        add(int(op.kind));
        add(op.depth);
        add(op.width);
        add(op.sigma);
        add(int(op.cap));
        add(int(op.join));
        add(op.opacity);
        add(op.brush);
        add(int(op.path.fillRule()));
        // The count goes in before the elements, so the same points split differently between two
        // paths give a different sequence.
        add(op.path.elementCount());
        for (int i = 0; i < op.path.elementCount(); ++i) {
            const QPainterPath::Element e = op.path.elementAt(i);
            add(int(e.type));
            add(QPointF(e.x, e.y));
        }
    }
    // The draws and groups of a recording, each with the clips that may be
    // in force for it: those set at or above its depth and not yet undone
    // by an operation below theirs. Clips other parts set and undid (a
    // body's outline while its wings are painted) leave it alone.
    void addDraws(const std::vector<RecordingCanvas::Op> &ops) {
        // Take a clip at depth 1, a draw at 1, an operation at 0 and another draw at 1: the first
        // draw is added with the clip, the second without it, since the operation at depth 0 undid
        // it. The nested scans grow with the cube of the number of operations, which is bearable
        // because motionAt() keeps its result.
        for (size_t j = 0; j < ops.size(); ++j) {
            if (ops[j].kind == RecordingCanvas::Op::ClipOp)
                continue;
            for (size_t i = 0; i < j; ++i) {
                if (ops[i].kind != RecordingCanvas::Op::ClipOp || ops[i].depth > ops[j].depth)
                    continue;
                const bool undone = std::any_of(ops.begin() + std::ptrdiff_t(i) + 1, ops.begin() + std::ptrdiff_t(j),
                                                [&](const RecordingCanvas::Op &k) { return k.depth < ops[i].depth; });
                if (!undone)
                    add(ops[i]);
            }
            add(ops[j]);
        }
        // Marks the end of one recording, so the draws of one moment do not run into those of the
        // next.
        add(-1);
    }
};
} // namespace

const NameTag::Motion &NameTag::motionAt(QSizeF size) const {
    // One size is remembered. The returned reference holds until a call with another size replaces
    // it or relayout() clears it.
    if (_motion && _motion->size == size)
        return *_motion;
    // What each moving pass draws, over moments spread across its cycles,
    // with room for strokes and blurs. A pass that draws the same at every
    // moment does not move (a hub or an orb in front of moving wings).
    Motion m{size};
    const double w = std::min(size.width(), padLeft() + textWidth() + padRight());
    for (PlatePass pass : {PlatePass::behind, PlatePass::front}) {
        Layer &layer = pass == PlatePass::behind ? m.behind : m.front;
        std::optional<std::vector<RecordingCanvas::Op>> first;
        double right = 0;
        bool moves = false;
        Fingerprint print;
        for (double t : {0.0, 0.37, 0.5, 1.25, 2.5, 3.75, 5.0, 6.1, 7.5}) {
            // Records the operations instead of painting pixels. The fields below must match what
            // render() passes for these passes, or the reach and the fingerprint would describe
            // another drawing.
            RecordingCanvas rec;
            InlinePainter::Fields f;
            f.style = _style;
            f.geometry = _inline;
            f.fontSize = _text.sizeOr14();
            f.ink = inkOf();
            f.animate = true;
            f.seconds = t;
            f.pass = pass;
            InlinePainter(std::move(f)).paint(rec, QSizeF(w, size.height()));
            for (const RecordingCanvas::Op &op : rec.drawOps())
                right = std::max(right, op.path.controlPointRect().right() + op.width / 2 + 3 * op.sigma + 1);
            print.addDraws(rec.ops());
            // Comparing with the first moment is enough: if none differs from it, none differs
            // from another.
            if (!first)
                first = rec.ops();
            else if (!moves && !sameDraws(*first, rec.ops()))
                moves = true;
        }
        layer.reach = std::min(size.width(), std::ceil(right));
        layer.moves = moves;
        layer.drawing = QString::number(print.value, 16);
    }
    _motion = m;
    return *_motion;
}

FxCache &NameTag::layers() const {
    // Looked up on each call, so a tag moved under a client's kit uses the shared cache from its
    // next paint. Outside a kit it makes a cache of its own the first time one is needed.
    if (const CosmeticsKit *kit = stelvane::view::Scope<CosmeticsKit>::peek(const_cast<NameTag *>(this)); kit && kit->layers)
        return *kit->layers;
    if (!_ownLayers)
        _ownLayers = std::make_unique<FxCache>();
    return *_ownLayers;
}

std::vector<NameTag::LayerJob> NameTag::layerJobs() const {
    // A still plate is painted once per size and ratio; a moving one once
    // per step of the clock.
    const QSizeF box(size());
    const bool moving = _attached && _clock;
    const FxCache::Tick still = QStringLiteral("still");
    // The tick tells apart versions of one layer: a fixed word for still ones, the clock's frame
    // number for moving ones.
    const FxCache::Tick step = moving ? FxCache::Tick(qint64(_clock->frame())) : still;
    const QString ink = inkOf().name(QColor::HexArgb);
    // Names what a row's own layers depend on besides size and tick. Anything new that changes how
    // the body or name looks must be added here, or an outdated layer would be served.
    const QString row = QStringList{_plateId, shownText(), nameFont().key(), ink,
                                    _plateProgram ? QStringLiteral("shaded") : QString()}
                            .join(QChar(u'\n'));
    // The plate program's body moves with the clock too.
    const FxCache::Tick body = _plateProgram ? step : still;
    std::vector<LayerJob> jobs;
    const FxCache::Draw nameOutline = [this, box](Canvas &c, QSizeF) { renderName(c, box, NamePart::outline); };
    // The fade belongs to the last stage alone. Applied at an earlier one too, it would count
    // twice, turning an alpha of 0.5 into 0.25.
    const FxCache::Draw nameInk = [this, box](Canvas &c, QSizeF) {
        renderName(c, box, NamePart::ink);
        fadeEdges(c, box);
    };
    // A layer of one pass; the still one without the name when the name
    // has a layer of its own.
    auto layer = [&](PlatePass pass, QSizeF area, const QString &kind, const QString &key, const FxCache::Tick &tick,
                     bool withName = true) {
        const FxCache::Draw draw = [this, pass, box, withName](Canvas &c, QSizeF) {
            render(c, box, pass, withName);
            fadeEdges(c, box);
        };
        const bool named = withName && (pass == PlatePass::whole || pass == PlatePass::still);
        if (!named) {
            jobs.push_back(LayerJob{area, {kind, key}, tick, draw, {draw}});
            return;
        }
        // Plate, outline and faded ink must add up to the same picture as draw, because both are
        // stored under the same owner and tick.
        const FxCache::Draw plate = [this, pass, box](Canvas &c, QSizeF) { render(c, box, pass, false); };
        jobs.push_back(LayerJob{area, {kind, key}, tick, draw, {plate, nameOutline, nameInk}});
    };
    // Still tags, and orbits even when moving, are a single layer that holds everything; an
    // orbit's is painted again at each step.
    if (!moving || _shown != Shown::inlinePlate) {
        layer(PlatePass::whole, box, QStringLiteral("name-tag"), row, step);
        return jobs;
    }
    // The moving parts do not depend on the name: a moving layer is known
    // by what it draws over its cycles, its size and the fades at the edges,
    // so rows (of one plate, or of plates whose ornaments draw alike) share
    // it. The fade at the right end counts only where the layer reaches it.
    const Motion &motion = motionAt(box);
    const double h = _inline.height;
    // Where the right fade begins: a box 200 wide with h 20 and a trail of 10 gives 192. A layer
    // reaching 150 leaves the width out of its key and is shared by names of any length; one
    // reaching 195 adds the width.
    const double rightFade = box.width() - std::max(0.18 * h, 0.8 * _inline.trail);
    auto movingLayer = [&](PlatePass pass, const Layer &l, const QString &kind) {
        if (l.reach <= 0)
            return;
        const QString key = QStringList{l.drawing, QString::number(h), QString::number(_inline.trail),
                                        _style->sig ? QStringLiteral("sig") : QString(),
                                        l.reach <= rightFade ? QString() : QString::number(box.width())}
                                .join(QChar(u'\n'));
        layer(pass, QSizeF(l.reach, box.height()), kind, key, l.moves ? step : still);
    };
    // What moves in front and reaches the name (an orb's glow) goes under
    // the name, as in the whole painting: the name is then a layer of its
    // own, over it.
    const bool nameOnTop = motion.front.reach > padLeft();
    movingLayer(PlatePass::behind, motion.behind, QStringLiteral("plate-behind"));
    // The jobs are painted in the order they are added. The body's kind differs with and without
    // the name, so the two versions do not replace each other in the cache.
    layer(PlatePass::still, box, nameOnTop ? QStringLiteral("plate-body") : QStringLiteral("name-body"), row, body,
          !nameOnTop);
    movingLayer(PlatePass::front, motion.front, QStringLiteral("plate-front"));
    if (nameOnTop) {
        const FxCache::Draw name = [this, box](Canvas &c, QSizeF) {
            renderName(c, box);
            fadeEdges(c, box);
        };
        // Stays still even when a shader moves the body, so the clock does not cause the name to
        // be drawn again.
        jobs.push_back(LayerJob{box, {QStringLiteral("name"), row}, still, name, {nameOutline, nameInk}});
    }
    return jobs;
}

void NameTag::paintTo(QPainter &painter, double ratio) const {
    // A plain name goes straight to the painter, without cache or edge fade; fadeEdges() reads
    // _style, which is null here.
    if (_shown == Shown::plain) {
        PainterCanvas canvas(painter, ratio);
        render(canvas, QSizeF(size()));
        return;
    }
    FxCache &cache = layers();
    for (const LayerJob &job : layerJobs())
        if (cache.paint(painter, job.area, {}, job.draw, job.owner, job.tick, ratio) == FxCache::Served::cached)
            ++_layerHits;
}

bool NameTag::prepare(double ratio) const {
    if (_shown == Shown::plain)
        return false;
    const FxCache::Tick still = QStringLiteral("still");
    FxCache &cache = layers();
    // Uses the same jobs as paintTo(), so what is made here is found when painting. Layers tied to
    // the clock are skipped, as they would be outdated by the next step. Returning after one stage
    // keeps each call short; the caller repeats it until it returns false.
    for (const LayerJob &job : layerJobs())
        if (job.tick == still && cache.prepare(job.area, {}, job.stages, job.owner, job.tick, ratio))
            return true;
    return false;
}

void NameTag::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painted afresh at the screen's current ratio.
    paintTo(p, devicePixelRatioF());
}

bool NameTag::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType()) {
        relayout();
        // Reduced motion may have been turned on or off.
        updateMotion();
    }
    return QWidget::event(e);
}

void NameTag::changeEvent(QEvent *e) {
    // The palette and the parent's theme can both change the ink, which the recorded motion
    // includes, so a repaint alone would not be enough.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange)
        relayout();
    QWidget::changeEvent(e);
}

void NameTag::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Taken before updateMotion(), which lets an orbit below level 4 move only if it has the
    // program.
    takePlateProgram();
    updateMotion();
}

void NameTag::takePlateProgram() {
    // Shader plates and the orbit plate's galaxy take the plate program.
    const bool wants = _shown == Shown::orbit || (_shown == Shown::inlinePlate && _style && _style->shader);
    // Runs on each show and whenever the programs change; once a program is held, or if the look
    // needs none, there is nothing left to do.
    if (_plateProgram || !wants)
        return;
    if (!_programs)
        if (const CosmeticsKit *kit = stelvane::view::Scope<CosmeticsKit>::peek(this); kit && kit->programs) {
            _programs = kit->programs;
            connect(_programs.data(), &ShaderPrograms::changed, this, &NameTag::takePlateProgram, Qt::UniqueConnection);
        }
    if (!_programs)
        return;
    // Null while the program is not available. The connection made above then calls this method
    // again on the next change, and until then the plate is painted without it.
    _plateProgram = _programs->of(InlinePainter::plateAsset());
    if (!_plateProgram)
        return;
    // The layers' key now says the body is shaded; a shaded orbit plate
    // moves at every level.
    updateMotion();
    update();
}

void NameTag::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    // The widget no longer counts as visible by now, so this lets go of the clock.
    updateMotion();
}

void NameTag::updateMotion() {
    // Orbit plates move from level 4 (the orbit and its planet), and at
    // every level once the program paints their galaxy.
    const bool want = ((_shown == Shown::inlinePlate && _style->moves()) ||
                       (_shown == Shown::orbit && (orbitWorn(_plateId).level >= 4 || _plateProgram))) &&
                      isVisible();
    // Sets _clock and _attached together; render(), layerJobs() and the destructor rely on the
    // pair.
    followClock(this, want && motionAllowed(this), _clock, _attached);
}

// Null for an empty or unknown id, so the caller can show the name its own way. The new tag has no
// parent, so the caller must give it one or delete it.
NameTag *plateTagOrNone(const QString &name, const QString &plateId, const QFont &font, const QColor &ink) {
    if (plateId.isEmpty() || !nameplateStyle(plateId))
        return nullptr;
    return new NameTag(name, plateId, NameTextStyle::of(font, ink));
}

NameTag *linePlateOrNone(const QString &name, const QString &plateId, const QFont &font, const QColor &ink) {
    QFont shown = font;
    if (NameTag::standsOutOf(plateId)) {
        // A font of 20 pixels becomes 14.4, rounded to 14. A font sized in points is scaled in
        // points, and setting that marks the size as explicit, so NameTextStyle::of() picks it up.
        if (font.pixelSize() > 0)
            shown.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 0.72))));
        else if (font.pointSizeF() > 0)
            shown.setPointSizeF(font.pointSizeF() * 0.72);
    }
    return plateTagOrNone(name, plateId, shown, ink);
}

} // namespace quorvel::plates
