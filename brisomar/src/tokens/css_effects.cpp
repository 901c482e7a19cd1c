/*
 * Reads CSS text for shadows, linear gradients, easings, durations and transitions into plain
 * values, and converts shadows and gradients to the forms the toolkit paints. Text is split at the
 * top level, so commas and spaces inside brackets stay together, and the pieces go to the shared
 * number and colour evaluators. Shadows and gradients take empty text or "none" as nothing to
 * draw; text of the wrong shape throws CssFormatException, so callers must be ready to catch it.
 */
#include "brisomar/src/tokens/css_effects.h"

#include "brisomar/src/tokens/token_sheet.h"

#include <cmath>
#include <numbers>

namespace brisomar {
namespace {

QString quoted(const QString &s) { return u'"' + s + u'"'; }

// Looks only at how the word begins, to tell a length from a colour; evalNumber does the real
// reading and judges the rest.
bool startsLength(const QString &w) {
    if (w.isEmpty()) return false;
    const QChar c = w[0];
    if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.') return true;
    const QString lower = w.toLower();
    return lower.startsWith(QStringLiteral("calc(")) || lower.startsWith(QStringLiteral("clamp("))
           || lower.startsWith(QStringLiteral("min(")) || lower.startsWith(QStringLiteral("max("));
}

bool startsNumber(const QString &w) {
    if (w.isEmpty()) return false;
    const QChar c = w[0];
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.';
}

// Success is reported through ok because 0 is a real answer, the angle of "top".
double sideAngle(const QString &w, bool &ok) {
    ok = true;
    if (w == u"top") return 0;
    if (w == u"right") return 90;
    if (w == u"bottom") return 180;
    if (w == u"left") return 270;
    ok = false;
    return 0;
}

double plainNumber(const QString &word, const QString &text) {
    bool ok = false;
    const QString t = word.trimmed();
    // Plain decimals only: no units, no functions.
    bool shapeOk = !t.isEmpty();
    for (QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) shapeOk = false;
    const double v = shapeOk ? t.toDouble(&ok) : 0;
    if (!ok)
        throw CssFormatException(QStringLiteral("not a number: %1 in %2").arg(quoted(t), quoted(text)));
    return v;
}

} // namespace

// CSS blur is twice the Gaussian's sigma, while the box shadow's radius stands for sigma = radius
// * 0.57735 + 0.5; this solves for the radius. A blur of 8 has sigma 4 and gives about 6.06. From
// a blur of 1 downwards the result is held at 0 rather than going negative.
double blurRadiusForCss(double cssBlur) {
    const double sigma = cssBlur / 2;
    return sigma > 0.5 ? (sigma - 0.5) / 0.57735 : 0;
}

// The inset flag is not carried over, so a caller that treats inner shadows differently must look
// at it before converting.
BoxShadow CssShadow::toBoxShadow() const { return BoxShadow{offset, blurRadiusForCss(blur), spread, color}; }

QList<CssShadow> evalShadows(const QString &text, const CssContext &context) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.toLower() == u"none") return {};
    QList<CssShadow> out;
    for (const QString &layer : splitTop(t, u',')) {
        CssShadow s;
        QList<double> lengths;
        QStringList colourWords;
        for (const QString &word : splitTop(layer, u' ')) {
            if (word.toLower() == u"inset") {
                s.inset = true;
            } else if (colourWords.isEmpty() && startsLength(word)) {
                lengths.append(evalNumber(word, context));
            } else {
                colourWords.append(word);
            }
        }
        if (lengths.size() < 2) throw CssFormatException(QStringLiteral("not a shadow: %1").arg(quoted(layer)));
        s.color = (colourWords.isEmpty() ? kBlack : evalColor(colourWords.join(u' '), context)).toColor();
        s.offset = QPointF(lengths[0], lengths[1]);
        // Blur and spread may be left out and then count as 0: "0 2px 8px" gives the offset (0,
        // 2), blur 8 and spread 0, in black.
        s.blur = lengths.value(2, 0);
        s.spread = lengths.value(3, 0);
        out.append(s);
    }
    return out;
}

std::optional<CssLinearGradient> evalGradient(const QString &text, const CssContext &context) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.toLower() == u"none") return std::nullopt;
    const auto call = cssCall(t);
    if (!call || call->name != u"linear-gradient")
        throw CssFormatException(QStringLiteral("not a linear gradient: %1").arg(quoted(t)));
    QStringList args = splitTop(call->args, u',');
    CssLinearGradient g;
    bool oklch = false;
    const QString first = args.value(0).toLower();
    const QStringList words = splitTop(first, u' ');
    const QString w0 = words.value(0);
    // The first argument may be a direction or already a colour stop. Only a recognised direction
    // is removed from the list below; otherwise it stays and is read as the first stop.
    const bool direction = first.startsWith(QStringLiteral("to ")) || w0 == u"in"
                           || (startsNumber(first) && (w0.endsWith(QStringLiteral("deg")) || w0.endsWith(QStringLiteral("turn"))));
    if (direction) {
        if (first.startsWith(QStringLiteral("to "))) {
            QList<double> sides;
            // Stops at the first word that is not a side, so "to right in oklch" yields the single
            // side "right".
            for (int i = 1; i < words.size(); ++i) {
                bool ok;
                const double a = sideAngle(words[i], ok);
                if (!ok) break;
                sides.append(a);
            }
            // Two sides point to the corner halfway between: top and right give (0 + 90) / 2 = 45.
            // Top and left are 0 and 270, whose mean of 135 would point to the opposite corner, so
            // that pair is set to 315.
            if (sides.size() == 1) g.angle = sides[0];
            else if (sides.size() == 2) g.angle = std::abs(sides[0] - sides[1]) == 270 ? 315 : (sides[0] + sides[1]) / 2;
            else g.angle = 180;
        } else if (w0 == u"in") {
            g.angle = 180;
        } else {
            g.angle = evalNumber(w0, context);
        }
        oklch = first.contains(QStringLiteral("in oklch")) || first.contains(QStringLiteral("in oklab"));
        args.removeFirst();
    }
    struct Stop {
        Oklch colour;
        std::optional<double> pos;
    };
    QList<Stop> stops;
    for (const QString &arg : args) {
        QStringList parts = splitTop(arg, u' ');
        QList<double> positions;
        // A colour may have two positions, and "red 10% 30%" becomes two red stops, a solid band.
        // Positions are taken from the end, hence the prepend to keep their order, and one word is
        // always left for the colour.
        while (parts.size() > 1 && parts.last().endsWith(u'%'))
            positions.prepend(evalNumber(parts.takeLast(), context) / 100);
        const Oklch colour = evalColor(parts.join(u' '), context);
        if (positions.isEmpty()) stops.append({colour, std::nullopt});
        for (double p : positions) stops.append({colour, p});
    }
    if (stops.size() < 2) throw CssFormatException(QStringLiteral("a gradient needs two stops: %1").arg(quoted(t)));
    // Fixing both ends first is what lets the next loop work: there is always a placed stop before
    // a gap, and the search for the one after it can't run past the list.
    if (!stops.first().pos) stops.first().pos = 0;
    if (!stops.last().pos) stops.last().pos = 1;
    for (int i = 1; i < stops.size(); ++i) {
        if (stops[i].pos) continue;
        int j = i;
        while (!stops[j].pos) ++j;
        const double p = *stops[i - 1].pos, q = *stops[j].pos;
        const int k = j - i;
        // Spreads the k unplaced stops evenly between their placed neighbours: two of them between
        // 0 and 1 land on 1/3 and 2/3.
        for (int m = 0; m < k; ++m) stops[i + m].pos = p + (m + 1) * (q - p) / (k + 1);
        i = j;
    }
    for (int i = 0; i < stops.size(); ++i) {
        if (i > 0) {
            const Stop &a = stops[i - 1], &b = stops[i];
            // Between two stops the toolkit does its own blending, so where that is not wanted six
            // mixed colours are put in at sevenths of the way. Two stops then become eight. A
            // fully transparent end is treated this way in either colour space.
            if (oklch || a.colour.alpha == 0 || b.colour.alpha == 0) {
                for (int n = 1; n <= 6; ++n) {
                    const double f = n / 7.0;
                    g.colors.append(Oklch::mix(a.colour, b.colour, 1 - f, f).toColor());
                    g.stops.append(*a.pos + (*b.pos - *a.pos) * f);
                }
            }
        }
        g.colors.append(stops[i].colour.toColor());
        g.stops.append(*stops[i].pos);
    }
    return g;
}

// The ends are in alignment coordinates, -1 to 1 with y pointing down, and angle 0 points up. An
// angle of 90 gives the end (1, 0), and 45 gives (1, -1), the top right corner.
std::pair<QPointF, QPointF> CssLinearGradient::line() const {
    const double th = angle * std::numbers::pi / 180;
    const double s = std::sin(th), k = std::cos(th);
    const double d = (std::abs(s) + std::abs(k)) / 2;
    const QPointF end(2 * d * s, -2 * d * k);
    return {-end, end};
}

QLinearGradient CssLinearGradient::toGradient() const {
    const auto [begin, end] = line();
    // Alignment (-1..1) to bounding-box (0..1) coordinates.
    auto box = [](QPointF p) { return QPointF((p.x() + 1) / 2, (p.y() + 1) / 2); };
    QLinearGradient g(box(begin), box(end));
    // Makes the 0 to 1 coordinates relative to the shape being painted, so one gradient fits any
    // size.
    g.setCoordinateMode(QGradient::ObjectMode);
    // The toolkit merges stops at one position, so a hard band gets a
    // hair's width between its two colours.
    double last = -1;
    for (int i = 0; i < colors.size(); ++i) {
        double p = std::clamp(stops.value(i), 0.0, 1.0);
        // Stops at 0.5 and 0.5 become 0.5 and 0.500001. A stop placed before its predecessor is
        // likewise moved just past it, which keeps the colours in order.
        if (p <= last) p = std::min(1.0, last + 1e-6);
        g.setColorAt(p, colors[i]);
        last = p;
    }
    return g;
}

QEasingCurve evalCurve(const QString &text) {
    const QString t = text.trimmed().toLower();
    // Only the two control points vary; the curve runs from (0, 0), where Qt starts it, to the
    // fixed end (1, 1).
    auto bezier = [](double x1, double y1, double x2, double y2) {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
        return c;
    };
    if (t == u"linear") return QEasingCurve(QEasingCurve::Linear);
    if (t == u"ease") return bezier(0.25, 0.1, 0.25, 1);
    if (t == u"ease-in") return bezier(0.42, 0, 1, 1);
    if (t == u"ease-out") return bezier(0, 0, 0.58, 1);
    if (t == u"ease-in-out") return bezier(0.42, 0, 0.58, 1);
    const auto call = cssCall(t);
    if (call && call->name == u"cubic-bezier") {
        const QStringList parts = splitTop(call->args, u',');
        if (parts.size() != 4)
            throw CssFormatException(QStringLiteral("cubic-bezier() takes four: %1").arg(quoted(text)));
        return bezier(plainNumber(parts[0], text), plainNumber(parts[1], text), plainNumber(parts[2], text),
                      plainNumber(parts[3], text));
    }
    throw CssFormatException(QStringLiteral("not an easing: %1").arg(quoted(text)));
}

// The evaluated number is taken as milliseconds, so 120 becomes 120000 microseconds, and fractions
// of a millisecond survive the rounding.
std::chrono::microseconds evalDuration(const QString &text) {
    return std::chrono::microseconds(std::llround(evalNumber(text) * 1000));
}

CssTransition evalTransition(const QString &text) {
    const QString t = text.trimmed();
    QStringList words = splitTop(t, u' ');
    if (words.isEmpty()) throw CssFormatException(QStringLiteral("not a transition: %1").arg(quoted(text)));
    CssTransition out;
    // The duration has to be the first word, as no property name is expected; whatever follows is
    // read as one easing, and with nothing after it the curve is linear.
    out.duration = evalDuration(words.takeFirst());
    out.curve = words.isEmpty() ? QEasingCurve(QEasingCurve::Linear) : evalCurve(words.join(u' '));
    return out;
}

} // namespace brisomar
