#include "stelvane_notes/src/editor/looks/face_metrics.h"

#include <QFontMetricsF>
#include <QHash>

namespace stelvane::notes::looks {

QFont WordsStyle::font(double size) const {
    QFont f;
    if (!family.isEmpty())
        f.setFamilies({family});
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

FaceMetrics faceMetricsOf(const WordsStyle &style) {
    static QHash<QString, FaceMetrics> measured;
    const QString key = style.family + u'|' + QString::number(style.weight) + u'|' + (style.italic ? u'i' : u'n');
    if (const auto it = measured.constFind(key); it != measured.cend())
        return *it;
    constexpr double probe = 100;
    const QFontMetricsF m(style.font(probe));
    const FaceMetrics face{m.ascent() / probe, m.descent() / probe};
    measured.insert(key, face);
    return face;
}

} // namespace stelvane::notes::looks
