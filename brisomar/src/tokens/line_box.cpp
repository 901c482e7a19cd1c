/*
 * Measures faces and places text lines on device pixels, then restacks a laid-out paragraph at an
 * exact line pitch. Face metrics are held per unit of font size in one cache; snapLineBox scales
 * and rounds them, and the baseline functions centre that box in a taller line. ExactLinesLayout
 * works in two stages: layout() records the engine's pitch, line count and shift, and painting,
 * hit testing and baselines read those values. A changed line height or baseline therefore needs
 * another layout() before they agree.
 */
#include "brisomar/src/tokens/line_box.h"

#include <QGuiApplication>
#include <QHash>
#include <QTextLayout>

#include <cmath>

namespace brisomar {
namespace {

QHash<QString, FaceMetrics> &faceCache() {
    static QHash<QString, FaceMetrics> cache;
    return cache;
}
int gMeasurements = 0;
bool gListening = false;

void listenForFontChanges() {
    // Before the application object exists this returns without setting the flag, so a later
    // measurement tries again; once set, the flag prevents a second connection.
    if (gListening || !qGuiApp) return;
    gListening = true;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { clearFaceMetrics(); });
}

double usableRatio(double ratio) { return ratio > 0 ? ratio : 1; }

} // namespace

QString faceKey(const TextStyle &style) {
    return style.family.value_or(QString()) + u'|' + style.fallbacks.value_or(QStringList()).join(u',') + u'|'
           + QString::number(style.weight);
}

void clearFaceMetrics() { faceCache().clear(); }
int faceMetricsMeasurements() { return gMeasurements; }

FaceMetrics faceMetrics(const TextStyle &style) {
    listenForFontChanges();
    const QString key = faceKey(style);
    auto &cache = faceCache();
    if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
    TextStyle probe = style;
    // Size, height and letter spacing are overridden here, which is why faceKey leaves them out.
    // Measuring at 1000 and dividing by 1000 gives values that scale to any size.
    probe.fontSize = 1000;
    probe.height.reset();
    probe.letterSpacing = 0;
    QTextLayout layout(QStringLiteral("x"), probe.font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const FaceMetrics m{line.ascent() / 1000, line.descent() / 1000};
    ++gMeasurements;
    cache.insert(key, m);
    return m;
}

LineBox snapLineBox(const FaceMetrics &face, double size, double ratio) {
    ratio = usableRatio(ratio);
    const double exactDescent = face.descent * size * ratio;
    double a = std::round(face.ascent * size * ratio);
    double d = std::round(exactDescent);
    // A descent that was rounded down takes one pixel from the ascent, so the total stays the
    // same. With ascent 0.93, descent 0.22, size 16 and ratio 1.5, 22 and 5 become 21 and 6:
    // ascent 14, height 18. At ratio 1 the plain rounding stands.
    if (ratio != 1 && exactDescent - d > 0.0001) {
        d += 1;
        a -= 1;
    }
    return LineBox{a / ratio, (a + d) / ratio};
}

LineBox normalLineBox(const TextStyle &style, double ratio) {
    return snapLineBox(faceMetrics(style), style.fontSize.value_or(0), ratio);
}

double normalLineHeight(const TextStyle &style, double ratio) { return normalLineBox(style, ratio).height; }

double leadedBaselineFor(const LineBox &box, double lineHeight, double ratio) {
    if (!(ratio > 0)) ratio = 1;
    const double device = std::round(lineHeight * ratio * 64) / 64;
    // Flooring keeps the baseline on a whole device pixel. For ascent 14 and height 18 at ratio
    // 1.5, a line height of 24 leaves (36 - 27) / 2 = 4.5, so 4 pixels go above and the baseline
    // is at device pixel 25. The result is negative when the line is shorter than the box.
    const double half = std::floor((device - box.height * ratio) / 2);
    return (box.ascent * ratio + half) / ratio;
}

double leadedBaseline(const TextStyle &style, double lineHeight, double ratio) {
    if (!(ratio > 0)) ratio = 1;
    return leadedBaselineFor(normalLineBox(style, ratio), lineHeight, ratio);
}

bool ExactLinesLayout::setLineHeight(double v) {
    if (v == _lineHeight) return false;
    _lineHeight = v;
    return true;
}

bool ExactLinesLayout::setBaseline(std::optional<double> v) {
    if (v == _baseline && !(v && std::isnan(*v))) return false;
    _baseline = v;
    return true;
}

double ExactLinesLayout::engineLine(double h, double lineHeight) {
    const double r = std::round(lineHeight);
    // The engine's pitch is taken to be a whole number near the requested one. For height 57 and
    // line height 19.5, 20 fails but 19 fits three times, so 19 is returned.
    for (double c : {r, r - 1, r + 1}) {
        if (c <= 0) continue;
        const double n = std::round(h / c);
        if (n > 0 && std::abs(h - n * c) <= 0.01) return c;
    }
    return r;
}

double ExactLinesLayout::layout(double childHeight, bool isParagraph, std::optional<double> childBaseline) {
    _engine = engineLine(childHeight, _lineHeight);
    // A child that isn't a paragraph, or whose height is no multiple of the pitch, gets zero lines
    // and keeps its own height.
    const double n = isParagraph && _engine > 0 ? std::round(childHeight / _engine) : 0;
    if (n > 0 && std::abs(childHeight - n * _engine) <= 0.01) {
        _lines = int(n);
        _shift = (_baseline && childBaseline) ? *_baseline - *childBaseline : 0;
        return n * _lineHeight;
    }
    _lines = 0;
    _shift = 0;
    return childHeight;
}

double ExactLinesLayout::dryHeight(double h) const {
    const double e = engineLine(h, _lineHeight);
    const double n = e > 0 ? std::round(h / e) : 0;
    return n > 0 && std::abs(h - n * e) <= 0.01 ? n * _lineHeight : h;
}

QList<ExactLinesLayout::Slice> ExactLinesLayout::paintSlices(double width) const {
    if (_lines <= 0 || (_lineHeight == _engine && _shift == 0)) return {};
    if (_lines == 1) return {Slice{_shift, QRectF()}};
    QList<Slice> out;
    const double e = _engine;
    for (int i = 0; i < _lines; ++i) {
        // Each line moves by the pitch difference gathered so far: with pitches 19 and 19.5 and no
        // shift, the third line moves by 1 and its clip starts at 39.
        const double d = _shift + (_lineHeight - e) * i;
        double top = i * e + d, bottom = (i + 1) * e + d;
        if (i == 0) top -= e;
        if (i == _lines - 1) bottom += e;
        // The clip is in box coordinates; the child moves by d inside it.
        out.append(Slice{d, QRectF(-width, top, 3 * width, bottom - top)});
    }
    return out;
}

double ExactLinesLayout::hitOffset(double y) const {
    if (_lines <= 0) return 0;
    // Points above or below the text use the first or last line, so the offset matches a painted
    // slice.
    int k = int(std::floor(y / _lineHeight));
    k = std::clamp(k, 0, _lines - 1);
    return _shift + k * (_lineHeight - _engine);
}

std::optional<double> ExactLinesLayout::baselineOf(std::optional<double> childBaseline) const {
    if (!childBaseline) return std::nullopt;
    return *childBaseline + (_lines > 0 ? _shift : 0);
}

} // namespace brisomar
