/*
 * Makes fonts from a words style, measures faces as fractions of the font size, and rounds lengths
 * to layout units or device pixels. Measurements are kept in one map for the whole process,
 * emptied when Qt reports a font database change. The map has no lock, so calls that reach it must
 * not overlap across threads.
 */
#include "stelvane_notes/src/editor/looks/face_metrics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QHash>
#include <QTextLayout>
#include <QWindow>

#include <cmath>

namespace stelvane::notes::looks {

QFont WordsStyle::font(double size) const {
    QFont f;
    QStringList families = fallbacks;
    if (!family.isEmpty())
        families.prepend(family);
    if (!families.isEmpty())
        f.setFamilies(families);
    // Whole pixels, at least 1, since Qt refuses a pixel size of zero: 13.6 becomes 14 and 0.3
    // becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

namespace {

QHash<QString, FaceMetrics> &knownFaces() {
    static QHash<QString, FaceMetrics> known;
    return known;
}

void forgetFacesOnFontChange() {
    static bool listening = false;
    // Without an application object nothing is marked, so a later miss tries again.
    if (listening || !qApp)
        return;
    listening = true;
    QObject::connect(qApp, &QGuiApplication::fontDatabaseChanged, qApp, [] { knownFaces().clear(); });
}

} // namespace

FaceMetrics FaceMetrics::of(const WordsStyle &style) {
    auto &known = knownFaces();
    // Size is left out because the metrics are fractions of it.
    const QString key = style.family + u'|' + style.fallbacks.join(u',') + u'|' + QString::number(style.weight) +
                        u'|' + (style.italic ? u'i' : u'n');
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    forgetFacesOnFontChange();
    constexpr double probe = 1000;
    QFont font = style.font(probe);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    QTextLayout layout(QStringLiteral("x"), font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const FaceMetrics face{line.ascent() / probe, line.descent() / probe};
    known.insert(key, face);
    return face;
}

int FaceMetrics::known() {
    return int(knownFaces().size());
}

double layoutUnit(double x) {
    return std::round(x * 64) / 64;
}

double layoutUnitFloor(double x) {
    // The small term absorbs floating-point error: a product of 639.9999999 counts as 640, not
    // 639.
    return std::floor(x * 64 + 0.000001) / 64;
}

double layoutUnitCeil(double x) {
    return std::ceil(x * 64 - 0.000001) / 64;
}

double paintPixelRatio() {
    const auto windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty())
        return 1;
    const double r = windows.first()->devicePixelRatio();
    return r > 0 ? r : 1;
}

double paintPixelRatio(const QPainter &canvas) {
    // The determinant scales area, so its root is the length scale, unchanged by rotation: a scale
    // of 2 gives 4, then 2.
    const double r = std::sqrt(std::abs(canvas.deviceTransform().determinant()));
    return r > 0 && std::isfinite(r) ? r : 1;
}

double snapToDevicePixel(double x, double ratio) {
    const double r = ratio > 0 && std::isfinite(ratio) ? ratio : 1;
    return std::round(x * r) / r;
}

double snapToDevicePixel(const QPainter &canvas, double x) { return snapToDevicePixel(x, paintPixelRatio(canvas)); }

double inkBaseline(double x) {
    // Halves go up for negatives too: -2.5 gives -2, where std::round gives -3.
    return std::floor(x + 0.5);
}

} // namespace stelvane::notes::looks
