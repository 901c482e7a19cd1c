/*
 * Renders names as white text on transparent images and keeps the recently used ones. of() looks a
 * key up in _where, which points into the list _kept, ordered from least to most recently used. A
 * miss draws the image, appends it and drops entries from the front beyond kKept.
 */
#include "quorvel_messaging/ui/plates/name_masks.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::plates {

// Widths count in whole units, so 120.2 and 120.9 share an entry; NaN shares the unlimited one.
QString NameMasks::keyOf(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale) {
    const QString width = std::isfinite(maxWidth) ? QString::number(std::floor(maxWidth)) : QStringLiteral("inf");
    return QStringList{text,
                       QString::number(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF()),
                       QString::number(font.weight()),
                       font.family(),
                       QString::number(font.letterSpacing()),
                       width,
                       QStringLiteral("1"),
                       QString::number(pixelRatio),
                       QString::number(textScale * 10)}
        .join(QChar(u'|'));
}

const NameMasks::Mask &NameMasks::of(const QString &text, const QFont &font, double maxWidth, double pixelRatio,
                                     double textScale) {
    const QString key = keyOf(text, font, maxWidth, pixelRatio, textScale);
    if (const auto it = _where.find(key); it != _where.end()) {
        // splice moves the node without copying it, so the stored iterator and references handed
        // out earlier stay valid.
        _kept.splice(_kept.end(), _kept, it->second);
        return it->second->second;
    }
    if (!std::isfinite(pixelRatio) || pixelRatio <= 0)
        pixelRatio = 1;
    // NaN means no limit, and a negative width becomes 0.
    const double limit = std::isnan(maxWidth) ? std::numeric_limits<double>::infinity() : std::max(0.0, maxWidth);
    const QFontMetricsF fm(font);
    const QString shown = std::isfinite(limit) ? fm.elidedText(text, Qt::ElideRight, limit) : text;
    const double tw = shown.isEmpty() ? 0 : fm.horizontalAdvance(shown), th = shown.isEmpty() ? 0 : fm.height();
    // At least one pixel each way, because a QImage with a zero side is null and can't be painted
    // on.
    QImage image(std::max(1, int(std::ceil(tw * pixelRatio))), std::max(1, int(std::ceil(th * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!shown.isEmpty()) {
        QPainter p(&image);
        p.scale(pixelRatio, pixelRatio);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(0, fm.ascent()), shown);
    }
    ++_made;
    _kept.emplace_back(key, Mask{std::move(image), QSizeF(tw, th)});
    _where[key] = std::prev(_kept.end());
    while (int(_kept.size()) > kKept) {
        // The map entry goes first, as its key is read from the node about to be freed. Eviction
        // ends the life of references to that mask.
        _where.erase(_kept.front().first);
        _kept.pop_front();
    }
    return _kept.back().second;
}

} // namespace quorvel::plates
