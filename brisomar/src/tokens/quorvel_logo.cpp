/*
 * Draws the app's mark on a rounded tile and provides a marker widget that descendants can look
 * for. The widget stores only the requested size: sizeHint and paintEvent each work out the look
 * again from the theme found at that moment. lookFor needs no widget, so a look can be computed
 * from tokens alone, and paintQuorvelMark can draw the mark without a tile.
 */
#include "brisomar/src/tokens/quorvel_logo.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"

#include <QPainter>
#include <QVBoxLayout>

namespace brisomar {

QuorvelLogo::QuorvelLogo(std::optional<double> size, QWidget *parent) : QWidget(parent), _size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QuorvelLogo::Look QuorvelLogo::lookFor(const Tokens *t, std::optional<double> size) {
    Look l;
    l.side = size.value_or(44);
    l.tile = Qt::black;
    l.border = QColor(255, 255, 255, 40);
    // These values form the complete look when there are no tokens; for side 44 the radius is
    // 11.88.
    l.radius = 0.27 * l.side;
    if (!t) return l;
    tokenGuard([&] {
        if (!size) l.side = t->lenOf(QStringLiteral("2.75rem"));
        l.radius = 0.27 * l.side;
        l.border = t->color(QStringLiteral("app-rule"));
        const auto preset = t->attrs().constFind(QStringLiteral("theme-preset"));
        // A missing preset counts as untinted, just like dialup, so markInk stays empty and the
        // mark keeps its own colours.
        const bool tinted = preset != t->attrs().cend() && *preset != u"dialup";
        if (tinted) {
            l.tile = t->color(QStringLiteral("app-paper-3"));
            l.radius *= std::clamp(t->len(QStringLiteral("brisomar-radius-scale")), 0.0, 1.0);
            l.markInk = t->color(QStringLiteral("app-ink"));
        }
    });
    return l;
}

QuorvelLogo::Look QuorvelLogo::look() const {
    const TokensPtr t = BrisomarTheme::maybeOf(const_cast<QuorvelLogo *>(this));
    return lookFor(t.get(), _size);
}

QSize QuorvelLogo::sizeHint() const {
    const int s = qCeil(look().side);
    return QSize(s, s);
}

void QuorvelLogo::paintEvent(QPaintEvent *) {
    const Look l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The half-pixel inset centres the one-pixel border inside the edge: at side 44 the stroke
    // covers 0 to 44 and isn't cut off by the widget.
    const QRectF tile(0.5, 0.5, l.side - 1, l.side - 1);
    p.setPen(QPen(l.border, 1));
    p.setBrush(l.tile);
    p.drawRoundedRect(tile, l.radius, l.radius);
    const double m = 0.8 * l.side;
    paintQuorvelMark(p, QRectF((l.side - m) / 2, (l.side - m) / 2, m, m), l.markInk);
}

void paintQuorvelMark(QPainter &p, const QRectF &target, std::optional<QColor> ink) {
    static const QImage mark(QStringLiteral(":/assets/art/quorvel-mark.png"));
    if (mark.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!ink) {
        p.drawImage(target, mark);
        p.restore();
        return;
    }
    QImage tinted(mark.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter tp(&tinted);
    tp.drawImage(0, 0, mark);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill leaves an
    // ink-coloured mark with its soft edges. It needs the mark drawn first on a transparent image.
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(tinted.rect(), *ink);
    tp.end();
    p.drawImage(target, tinted);
    p.restore();
}

RetroIcons::RetroIcons(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool RetroIcons::of(const QWidget *widget) {
    // The search starts at the parent, so a RetroIcons widget doesn't count as being inside
    // itself; a null widget gives false.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<const RetroIcons *>(w)) return true;
    return false;
}

} // namespace brisomar
