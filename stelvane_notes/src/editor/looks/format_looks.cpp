/*
 * Holds the table of built-in note formats and turns the style text of marked words into text
 * properties and paint layers. styleLooksOf narrows the table to its style entries. _formatTheme
 * supplies the rules: _dressText changes size, slant, colour, weight and tracking, while
 * _dressPaint builds a box, an underline and small capitals from the properties it is given. The
 * layers keep resolved lengths and colours, so painting parses no style text. The rule that
 * matches an ancestor hands that element to its paint step through a shared queue, so matching and
 * painting must go in the same order.
 */
#include "stelvane_notes/src/editor/looks/format_looks.h"

#include "stelvane_notes/src/art/turbulence.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>
#include <deque>

#include <QHash>

namespace stelvane::notes::looks {

namespace {

BuiltInFormat styled(const char *name, const char *marker, const char *css, bool covering, const char *key,
                     const char *icon, const char *description) {
    BuiltInFormat f;
    f.name = QString::fromUtf8(name);
    f.marker = QString::fromUtf8(marker);
    f.kind = FormatLookKind::style;
    f.css = QString::fromUtf8(css);
    f.covering = covering;
    f.key = QString::fromUtf8(key);
    f.icon = QString::fromUtf8(icon);
    f.description = QString::fromUtf8(description);
    return f;
}

// An effect format carries no style text, so styleLooksOf passes it over and the effect value
// stands in for the css.
BuiltInFormat effect(const char *name, const char *marker, TextEffect e, const char *key, const char *icon,
                     const char *description) {
    BuiltInFormat f;
    f.name = QString::fromUtf8(name);
    f.marker = QString::fromUtf8(marker);
    f.kind = FormatLookKind::effect;
    f.effect = e;
    f.key = QString::fromUtf8(key);
    f.icon = QString::fromUtf8(icon);
    f.description = QString::fromUtf8(description);
    return f;
}

std::vector<BuiltInFormat> makeFormats() {
    std::vector<BuiltInFormat> out;
    BuiltInFormat spoiler;
    spoiler.name = QStringLiteral("Spoiler");
    spoiler.marker = QStringLiteral("||");
    spoiler.kind = FormatLookKind::wisp;
    spoiler.key = QStringLiteral("spoiler");
    spoiler.icon = QStringLiteral("eye-off");
    spoiler.description = QStringLiteral("The words blur until you put the caret in them.");
    out.push_back(spoiler);
    BuiltInFormat highlight = styled(
        "Highlight", "==",
        "background: var(--app-mark, var(--app-wash)); border-radius: 0.2em; box-shadow: 0 0 0 0.12em var(--app-mark, "
        "var(--app-wash));",
        false, "highlight", "highlighter",
        "A wash of blue behind the words, for the line you will want again. Name a colour after it - ==this==(green) - "
        "for another.");
    // Highlight is the one format with a tint. In the others the function is empty, so test it
    // before calling it.
    highlight.tint = art::highlightTint;
    out.push_back(highlight);
    out.push_back(styled("Aside", "%%", "font-size: 0.88em; font-style: italic; color: var(--brisomar-text-muted);",
                         false, "aside", "message-square-dashed",
                         "A note to yourself inside the note: smaller, quieter, leaning."));
    out.push_back(styled("Unsure", "??",
                         "text-decoration: underline dotted; text-decoration-color: var(--brisomar-text-subtle); "
                         "text-underline-offset: 0.22em; text-decoration-thickness: 0.09em;",
                         false, "unsure", "circle-question-mark",
                         "A dotted line under a fact to check later. Add \u201c(why)\u201d after it and tapping the "
                         "words shows that note."));
    // _dressText takes -webkit-text-fill-color ahead of color, so both must change together with
    // the background if the words are to stay hidden in the bar.
    out.push_back(styled("Redact", "@@",
                         "background: var(--brisomar-text); color: var(--brisomar-text); -webkit-text-fill-color: "
                         "var(--brisomar-text); box-shadow: 0 0 0 0.08em var(--brisomar-text); filter: "
                         "var(--app-ink-flat);",
                         true, "redact", "eraser",
                         "A solid bar of ink over the words, lifted while the caret is in them. A look only: a share "
                         "still has the words."));
    out.push_back(styled("Shout", "^^",
                         "font-variant-caps: all-small-caps; letter-spacing: 0.09em; font-weight: "
                         "var(--brisomar-font-weight-semibold);",
                         false, "shout", "megaphone", "Spaced small capitals: emphasis that is not bold."));
    out.push_back(styled("Added", "++",
                         "text-decoration: underline; text-underline-offset: 0.18em; text-decoration-thickness: 0.11em;",
                         false, "added", "plus", "A line under what was added, the pair of struck-through for what went."));
    // A marker's length must come from marker.size(), not from the signs seen: QString counts
    // UTF-16 units, so two flames are 4 while two sparkles are 2.
    out.push_back(effect("Heat", "🔥🔥", TextEffect::heat, "heated", "flame",
                         "The words go bold, and the line above them wavers in the heat coming off them. Two flames "
                         "either side: 🔥🔥too hot🔥🔥."));
    out.push_back(effect("Frost", "❄️❄️", TextEffect::frost, "frosted", "snowflake",
                         "The words go cold, a rime creeping over their edges and settling. Two snowflakes either side: "
                         "❄️❄️frozen❄️❄️."));
    out.push_back(effect("Wave", "🌊🌊", TextEffect::wave, "wavy", "waves",
                         "The words bob along the line, a ripple passing through them. Two waves either side: 🌊🌊out "
                         "to sea🌊🌊."));
    out.push_back(effect("Shimmer", "✨✨", TextEffect::shimmer, "shimmering", "sparkles",
                         "A glint slides across the words every few seconds. Two sparkles either side: ✨✨silver✨✨."));
    out.push_back(effect("Haunt", "👻👻", TextEffect::haunt, "haunted", "quorvel",
                         "The words fade almost away and back, slowly, like something passing. Two quorvels either "
                         "side: 👻👻nobody there👻👻."));
    return out;
}

} // namespace

const std::vector<BuiltInFormat> &builtInFormats() {
    static const std::vector<BuiltInFormat> formats = makeFormats();
    return formats;
}

// Built once from builtInFormats and kept, so references into it stay valid. Wisp and effect
// formats are left out.
const std::vector<std::pair<QString, StyleLook>> &styleLooksOf() {
    static const std::vector<std::pair<QString, StyleLook>> looks = [] {
        std::vector<std::pair<QString, StyleLook>> out;
        for (const BuiltInFormat &f : builtInFormats())
            if (f.kind == FormatLookKind::style)
                out.push_back({f.name, StyleLook{int(f.marker.size()), f.css, f.covering, f.tint}});
        return out;
    }();
    return looks;
}

// ---- paint layers

namespace {

// Traces the box clockwise from the top left, with quarter circles only at a rounded end. Qt
// measures angles counterclockwise from three o'clock, so each sweep of -90 turns clockwise: the
// top right arc runs from 90 to 0. A square end has radius 0 and skips its arcs.
QPainterPath shapeOf(const QRectF &r, double radius, bool roundStart, bool roundEnd) {
    QPainterPath path;
    const double left = roundStart ? radius : 0, right = roundEnd ? radius : 0;
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    if (right > 0)
        path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(r.right(), r.bottom() - right);
    if (right > 0)
        path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
    path.lineTo(r.left() + left, r.bottom());
    if (left > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(r.left(), r.top() + left);
    if (left > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

// behind and over test flat in opposite ways, so a box is painted in just one of the two passes.
void BoxLayer::behind(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &) const {
    if (!flat)
        paintBoxes(canvas, boxes);
}

void BoxLayer::over(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &) const {
    if (flat)
        paintBoxes(canvas, boxes);
}

// Only the first piece may get a rounded start and only the last a rounded end, and edge must
// permit it, so a run split into pieces looks cut at the splits.
void BoxLayer::paintBoxes(QPainter &canvas, const QList<QRectF> &boxes) const {
    const qsizetype n = boxes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF &r = boxes[i];
        const bool roundStart = i == 0 && (edge == BoxEdge::both || edge == BoxEdge::start);
        const bool roundEnd = i == n - 1 && (edge == BoxEdge::both || edge == BoxEdge::end);
        // A square end is shaped 4 px too long and clipped back to the piece's real edge, so
        // neither ring nor antialiased side shows at the join. With two pieces and edge both, a
        // first piece from 100 to 150 is shaped from 100 to 154 and clipped at 150.
        QRectF box = r.adjusted(roundStart ? 0 : -4, 0, roundEnd ? 0 : 4, 0);
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing);
        // The 4096 px margins keep the clip away from the ring on the sides that are not cut.
        if (!(roundStart && roundEnd))
            canvas.setClipRect(QRectF(QPointF(roundStart ? r.left() - 4096 : r.left(), r.top() - 4096),
                                      QPointF(roundEnd ? r.right() + 4096 : r.right(), r.bottom() + 4096)),
                               Qt::IntersectClip);
        // Adding the spread to the radius keeps the ring equally wide round the corners; a square
        // box keeps square outer corners.
        const QPainterPath outer = shapeOf(box.adjusted(-spread, -spread, spread, spread),
                                           radius > 0 ? radius + spread : 0, roundStart, roundEnd);
        const QPainterPath inner = shapeOf(box, radius, roundStart, roundEnd);
        const std::optional<QColor> ringColor = ring ? ring : fill;
        // With different colours the ring is filled as outer minus inner, so a translucent fill
        // does not mix with it. With equal colours, or no ring colour at all, one path covers
        // both, leaving no antialiased seam between them.
        if (!fill || !ringColor || *fill != *ringColor) {
            if (ringColor && spread > 0)
                canvas.fillPath(outer.subtracted(inner), *ringColor);
            if (fill)
                canvas.fillPath(inner, *fill);
        } else {
            canvas.fillPath(outer, *fill);
        }
        canvas.restore();
    }
}

// Height is counted from the baseline: box top plus text ascent plus offset, then snapped to a
// device pixel. Thickness is rounded and never under 1, so 0.05em at size 16, which is 0.8, draws
// as 1.
void UnderlineLayer::behind(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const {
    const QColor c = color ? *color : run.color;
    const double t = std::max(1.0, std::round(thickness));
    for (const QRectF &r : boxes) {
        const double y = snapToDevicePixel(canvas, r.top() + run.textAscent + offset);
        if (style == UnderlineStyle::solid) {
            canvas.fillRect(QRectF(r.left(), y, r.width(), t), c);
            continue;
        }
        // Dots are as long as they are thick, with equal gaps; the remaining case is dashes of 3t
        // with gaps of 2t. At t = 2, dashes start at 0, 10 and 20.
        const double bar = style == UnderlineStyle::dotted ? t : 3 * t;
        const double every = style == UnderlineStyle::dotted ? 2 * t : 5 * t;
        // The last bar is cut at the box's right edge, and the 0.01 slack stops rounding error
        // from adding a sliver there.
        for (double x = r.left(); x < r.right() - 0.01; x += every)
            canvas.fillRect(QRectF(x, y, std::min(bar, r.right() - x), t), c);
    }
}

WordsStyle SmallCapLayer::styleOf(const RunLook &run) const {
    WordsStyle s = run.style;
    s.fontSize = size;
    return s;
}

// LetterLayer::over has already moved the canvas to the letter's origin, so the layout is drawn at
// 0, 0; using the origin again would shift it twice.
void SmallCapLayer::drawLetter(QPainter &canvas, LetterBrenik &form, QPointF, QSizeF, const RunLook &run) const {
    canvas.setPen(run.color);
    form.painter().draw(&canvas, QPointF(0, 0));
}

// ---- the sheet

namespace {

// Elements accepted by the ancestor rule, waiting for its paint step. Each match appends one and
// each paint takes one from the front, so the two must run in equal number and order for a paint
// to get its own element.
std::deque<LookElement> &aboveQueue() {
    static std::deque<LookElement> _above;
    return _above;
}

// Colour and underline stay at their defaults because the result serves only to measure widths.
// The weight goes to the nearest hundred from 100 to 900: 650 gives round(6.5) - 1 = 6, hence 700,
// and 1000 is held at 900.
WordsStyle measureStyle(const Props &props, double size) {
    WordsStyle s;
    s.fontSize = size;
    const int index = int(std::clamp(std::round(props.weight / 100) - 1, 0.0, 8.0));
    s.weight = (index + 1) * 100;
    s.italic = props.italic;
    if (!props.families.isEmpty())
        s.family = props.families.front();
    for (int i = 1; i < props.families.size(); ++i)
        s.fallbacks.append(props.families[i]);
    return s;
}

// Keeps the text on one unwrapped line in a width far beyond need, so naturalTextWidth gives the
// full width.
double widthOf(const QString &text, const WordsStyle &style) {
    QTextLayout layout(text, style.font(style.fontSize.value_or(16)));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

const StyleCss &cssOf(const LookElement &e) { return StyleCss::parse(e.attrs.value(QStringLiteral("style"))); }

// A colour the tokens cannot resolve (a scale the sheet lacks) is dropped,
// as a declaration with an invalid value is.
std::optional<QColor> colorOrNone(const LookEnv &env, const QString &text, const QColor &current) {
    try {
        return env.tokens->colorOf(text, current);
    } catch (const brisomar::CssFormatException &) {
        return std::nullopt;
    }
}

} // namespace

void _dressText(Props &props, const LookEnv &env, const StyleCss &css) {
    if (const auto em = css.fontSizeEm())
        props.sizeEm(*em);
    if (css.italic())
        props.italic = true;
    // The fill colour wins over color, as in a browser. One that cannot be resolved leaves the
    // current colour standing.
    const auto color = css[QStringLiteral("-webkit-text-fill-color")] ? css[QStringLiteral("-webkit-text-fill-color")]
                                                                       : css[QStringLiteral("color")];
    if (color)
        props.color = colorOrNone(env, *color, props.color).value_or(props.color);
    // A weight may be a token, a number or the word bold; anything else, such as bolder, changes
    // nothing. The token name is looked up without its two leading dashes.
    if (const auto weight = css[QStringLiteral("font-weight")]) {
        static const QRegularExpression token(QStringLiteral("^var\\(--([\\w-]+)"));
        const auto m = token.match(*weight);
        bool number = false;
        const double plain = weight->toDouble(&number);
        if (m.hasMatch())
            props.weight = env.tokens->len(m.captured(1));
        else if (number)
            props.weight = plain;
        else if (*weight == u"bold")
            props.weight = 700;
    }
    if (const auto spacing = css.letterSpacingEm())
        props.trackingEm = *spacing;
}

// Lengths are resolved against props.size and colours against props.color, so both must be settled
// before this runs; a later change does not reach the lengths and colours already stored. Layers
// join those in props.paint: box, then underline, then small capital.
void _dressPaint(Props &props, const LookEnv &env, const StyleCss &css, const LookElement &element,
                 bool smallCapsAllowed) {
    const double s = props.size;
    const QString edgeText = element.attrs.value(QStringLiteral("data-edge"));
    const BoxEdge edge = edgeText == u"start" ? BoxEdge::start
                         : edgeText == u"end" ? BoxEdge::end
                         : edgeText == u"none" ? BoxEdge::none
                                               : BoxEdge::both;
    const auto background = css[QStringLiteral("background")];
    const auto shadow = css.shadow();
    // A shadow alone is enough for a box: fill then stays empty and BoxLayer paints just the ring.
    if (background || shadow) {
        auto box = std::make_shared<BoxLayer>();
        if (background)
            box->fill = colorOrNone(env, *background, props.color);
        box->radius = StyleCss::length(css[QStringLiteral("border-radius")], s).value_or(0);
        box->spread = shadow ? shadow->second * s : 0;
        if (shadow)
            box->ring = colorOrNone(env, shadow->first, props.color);
        box->edge = edge;
        box->flat = css.flat();
        props.paint = MarkPaint::add(props.paint, box);
    }
    if (const auto underline = css.underline()) {
        auto line = std::make_shared<UnderlineLayer>();
        if (const auto c = css[QStringLiteral("text-decoration-color")])
            line->color = colorOrNone(env, *c, props.color);
        line->offset = StyleCss::length(css[QStringLiteral("text-underline-offset")], s).value_or(0.1 * s);
        line->thickness = StyleCss::length(underline->second, s).value_or(0.05 * s);
        line->style = underline->first;
        props.paint = MarkPaint::add(props.paint, line);
    }
    const QString letter = element.attrs.value(QStringLiteral("data-char"));
    // Upper and lower case differ only for letters that have case, so digits and punctuation keep
    // their usual drawing.
    if (smallCapsAllowed && css.smallCaps() && !letter.isEmpty() && letter.toUpper() != letter.toLower()) {
        // Small capitals get 0.7 of the size in whole pixels: 16 gives 11.2, hence 11.
        const double cap = std::round(0.7 * s);
        const QString upper = letter.toUpper();
        // The run still holds the original letter, so tracking absorbs the difference in width. If
        // the letter is 8 px wide and its capital 7, tracking drops by 1 and the next letter
        // follows the capital at the intended spacing.
        props.trackingPx(props.tracking + widthOf(upper, measureStyle(props, cap)) -
                         widthOf(letter, measureStyle(props, s)));
        props.paint = MarkPaint::add(props.paint, std::make_shared<SmallCapLayer>(upper, cap));
    }
}

// Two rules share one class name. The first dresses the marked element itself, text and paint; the
// second works from a marked ancestor and adds paint alone.
const LookSheetRef &_formatTheme() {
    static const LookSheetRef sheet = [] {
        auto sheet = std::make_shared<LookSheet>();
        const QString name = QStringLiteral("cm-formatLook");
        sheet->rules.push_back(LookRule{
            false, name, 90, {},
            [](Props &p, const LookEnv &env) { _dressText(p, env, cssOf(p.element)); },
            [](Props &p, const LookEnv &env) { _dressPaint(p, env, cssOf(p.element), p.element, true); }});
        sheet->rules.push_back(LookRule{true, name, 90,
                                        [](const LookElement &ancestor, const LineContext &) {
                                            // The paint callback is not given the ancestor, so it
                                            // is stored here on every match.
                                            aboveQueue().push_back(ancestor);
                                            return true;
                                        },
                                        {},
                                        [](Props &p, const LookEnv &env) {
                                            auto &queue = aboveQueue();
                                            if (queue.empty())
                                                return;
                                            // Copied because pop_front destroys the queued
                                            // element.
                                            const LookElement e = queue.front();
                                            queue.pop_front();
                                            _dressPaint(p, env, cssOf(e), e, false);
                                        }});
        return sheet;
    }();
    return sheet;
}

} // namespace stelvane::notes::looks
