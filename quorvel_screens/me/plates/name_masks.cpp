/*
 * Draws names into pictures and keeps the recent ones, white and coloured apart, so that neither
 * kind pushes out the other. of and coloured build a key, look it up in their store and call made
 * only on a miss. The reference they return points into the store and holds until that entry is
 * dropped, so it should not be kept across later calls.
 */
#include "quorvel_screens/me/plates/name_masks.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::plates {

QString NameMasks::keyOf(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale) {
    // Widths within one whole pixel share a picture: 120.2 and 120.9 both give 120. NaN reads as
    // no limit, as it does in made.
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

const NameMasks::Mask *NameMasks::Store::find(const QString &key) {
    const auto it = where.find(key);
    if (it == where.end())
        return nullptr;
    // Moves the entry to the most recent end. Splicing leaves list iterators valid, so the map
    // needs no change.
    kept.splice(kept.end(), kept, it->second);
    return &it->second->second;
}

// Called only after find missed, so a key is never listed twice.
const NameMasks::Mask &NameMasks::Store::keep(const QString &key, Mask mask) {
    ++made;
    kept.emplace_back(key, std::move(mask));
    where[key] = std::prev(kept.end());
    // The 97th entry drops the one at the front. The map goes first because the key it needs lives
    // in that list entry.
    while (int(kept.size()) > kKept) {
        where.erase(kept.front().first);
        kept.pop_front();
    }
    return kept.back().second;
}

NameMasks::Mask NameMasks::made(const QString &text, const QFont &font, double maxWidth, double pixelRatio,
                                const std::optional<Tint> &tint) {
    if (!std::isfinite(pixelRatio) || pixelRatio <= 0)
        pixelRatio = 1;
    const double limit = std::isnan(maxWidth) ? std::numeric_limits<double>::infinity() : std::max(0.0, maxWidth);
    const QFontMetricsF fm(font);
    const QString shown = std::isfinite(limit) ? fm.elidedText(text, Qt::ElideRight, limit) : text;
    const double tw = shown.isEmpty() ? 0 : fm.horizontalAdvance(shown), th = shown.isEmpty() ? 0 : fm.height();
    QImage image(std::max(1, int(std::ceil(tw * pixelRatio))), std::max(1, int(std::ceil(th * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!shown.isEmpty()) {
        QPainter p(&image);
        p.scale(pixelRatio, pixelRatio);
        p.setFont(font);
        p.setPen(tint ? tint->ink : QColor(Qt::white));
        // Always left to right: the picture is the line as laid out.
        p.setLayoutDirection(Qt::LeftToRight);
        // The text is placed by its baseline, so the ascent puts the line's top at 0.
        p.drawText(QPointF(0, fm.ascent()), shown);
        if (tint) {
            // Only the letters take the gradient.
            QLinearGradient g(0, 0, tw, 0);
            g.setColorAt(0, tint->ink);
            g.setColorAt(0.4, tint->ink);
            g.setColorAt(1, tint->plume);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(0, 0, tw, th), g);
        }
    }
    return Mask{std::move(image), QSizeF(tw, th)};
}

const NameMasks::Mask &NameMasks::of(const QString &text, const QFont &font, double maxWidth, double pixelRatio,
                                     double textScale) {
    const QString key = keyOf(text, font, maxWidth, pixelRatio, textScale);
    if (const Mask *kept = _white.find(key))
        return *kept;
    return _white.keep(key, made(text, font, maxWidth, pixelRatio, std::nullopt));
}

const NameMasks::Mask &NameMasks::coloured(const QString &text, const QFont &font, double maxWidth, double pixelRatio,
                                           double textScale, const QColor &ink, const QColor &plume) {
    // Both colours join the key, so a changed ink or plume makes a new picture.
    const QString key = keyOf(text, font, maxWidth, pixelRatio, textScale) + QChar(u'|') +
                        QString::number(ink.rgba()) + QChar(u'|') + QString::number(plume.rgba());
    if (const Mask *kept = _coloured.find(key))
        return *kept;
    return _coloured.keep(key, made(text, font, maxWidth, pixelRatio, Tint{ink, plume}));
}

} // namespace quorvel::plates
