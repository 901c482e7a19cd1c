#include "quorvel_screens/spaces/blend_marks.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/spaces/space_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::hangout_screen {

// The centres lie on a circle of radius 0.1798 s, and y grows downwards, so -90 degrees is the
// top. For s = 100 they are about (50, 34), (34.4, 61) and (65.6, 61). With a disc radius of 29,
// every disc covers the middle and all stay inside the square.
std::array<QPointF, 3> BlendMarkPainter::centres(double s) {
    const double r = 0.29 * s * 0.62;
    std::array<QPointF, 3> out;
    const double angles[] = {-90, 150, 30};
    for (int i = 0; i < 3; ++i) {
        const double a = angles[i] * std::numbers::pi / 180;
        out[i] = QPointF(s / 2 + r * std::cos(a), s / 2 + 0.02 * s + r * std::sin(a));
    }
    return out;
}

// The lower limit takes over below a side of about 21.4: at 16 the share would be 0.56, so 0.75 is
// used, while at 40 it is 1.4.
double BlendMarkPainter::outlineWidth(double s) { return std::max(0.035 * s, 0.75); }

void BlendMarkPainter::paint(QPainter &p, const QSizeF &size) const {
    const double s = std::min(size.width(), size.height());
    if (s <= 0)
        return;
    const auto c = centres(s);
    const double R = radius(s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The discs add up in a layer of their own, laid over what is below.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    // The layer is sized in device pixels, so s = 18 at a ratio of 1.5 needs 27. Setting the ratio
    // on the image lets the drawing below go on in logical units and keeps the mark sharp.
    QImage layer(QSize(int(std::ceil(s * dpr)), int(std::ceil(s * dpr))), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        l.setRenderHint(QPainter::Antialiasing);
        // Plus adds the channels and stops at 255: red over green gives FFFF87, and all three give
        // white. Done straight on p, it would add the background's colours as well, which is why
        // the layer starts transparent.
        l.setCompositionMode(QPainter::CompositionMode_Plus);
        l.setPen(Qt::NoPen);
        const QColor fills[] = {QColor(0xFF2D2D), QColor(0x2DFF5A), QColor(0x2D6BFF)};
        for (int i = 0; i < 3; ++i) {
            l.setBrush(fills[i]);
            l.drawEllipse(c[i], R, R);
        }
    }
    p.drawImage(QPointF(0, 0), layer);
    // The outlines come after the layer, in normal blending, so they stay visible across the
    // overlaps and do not add to the sums.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(_outline, outlineWidth(s)));
    for (const QPointF &centre : c)
        p.drawEllipse(centre, R, R);
    p.restore();
}

BlendMark::BlendMark(double size, std::optional<QColor> outline, QWidget *parent)
    : QWidget(parent), _size(size), _outline(outline) {
    setObjectName(QStringLiteral("blend-mark"));
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor BlendMark::outlineNow() const {
    if (_outline)
        return *_outline;
    QColor ink(0x1A, 0x1A, 0x1F);
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<BlendMark *>(this)))
        ink = t->color(QStringLiteral("app-ink"));
    ink.setAlphaF(0.18f);
    return ink;
}

QSize BlendMark::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void BlendMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    BlendMarkPainter(outlineNow()).paint(p, QSizeF(_size, _size));
}

namespace blend_badge {
double ringWidth(double side) { return std::max(0.07 * side, 1.5); }
double cornerRadius(double side, bool bevel) { return bevel ? 0 : 0.32 * side; }

void paint(QPainter &p, const QRectF &box, bool live, const QColor &online, bool bevel) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    const double a = box.width();
    const double radius = cornerRadius(a, bevel);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, a, a), radius, radius);
    p.fillPath(tile, QColor(0x14141A));
    if (live) {
        const double w = ringWidth(a);
        QPainterPath ring;
        const double inset = w / 2;
        // The pen straddles its path, so the path is moved in by half the width to end flush with
        // the tile. At a side of 50 the ring is 3.5 wide, the inset 1.75 and the radius 16 - 1.75
        // = 14.25. The lower limit matters for the square look, where 0 less the inset would be
        // negative.
        ring.addRoundedRect(QRectF(inset, inset, a - w, a - w), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
        p.setPen(QPen(online, w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }
    // At a side of 50 the mark gets 39 and starts 5.5 in, clear of the 3.5 wide ring.
    const double inner = 0.78 * a;
    p.translate((a - inner) / 2, (a - inner) / 2);
    BlendMarkPainter(QColor(255, 255, 255, 0x33)).paint(p, QSizeF(inner, inner));
    p.restore();
}
} // namespace blend_badge

BlendBadge::BlendBadge(double size, bool live, QWidget *parent) : QWidget(parent), _size(size), _live(live) {
    setObjectName(QStringLiteral("blend-badge"));
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAccessibleName(QStringLiteral("Blend"));
}

QSize BlendBadge::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void BlendBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor online(0x2FB35A);
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        online = kit::app_colors::online(*t);
    blend_badge::paint(p, QRectF(0, 0, _size, _size), _live, online, kit::dialup::isDialup(this));
}

// Takes over chip in every case: it becomes the lead when there is a tag, and is deleted when
// there is none. The caller must not use the pointer after a call without a tag. A tag without a
// chip is shown by its name as text.
BlendCircleHeading::BlendCircleHeading(std::optional<BlendTag> tag, int count, QWidget *chip, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("blend-circle-heading"));
    const QString name = tag ? tag->name : QStringLiteral("Other circles");
    setAccessibleName(name + QStringLiteral(", ") + QString::number(count));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(8);
    QWidget *lead = tag && chip ? chip : new SpaceText(name, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    if (chip && lead != chip)
        delete chip;
    // Replaces any object name the chip came with, so the lead is found under one name whichever
    // widget it is.
    lead->setObjectName(QStringLiteral("blend-heading-lead"));
    row->addWidget(lead);
    auto *counted = new SpaceText(QStringLiteral("· ") + QString::number(count), QStringLiteral("xs"),
                                  QStringLiteral("app-ink-3"), 600);
    counted->setObjectName(QStringLiteral("blend-heading-count"));
    row->addWidget(counted);
    row->addStretch(1);
    // Read out as one label.
    for (QWidget *w : {lead, static_cast<QWidget *>(counted)})
        w->setAccessibleName(QString());
    lead->setFocusPolicy(Qt::NoFocus);
}

} // namespace quorvel::hangout_screen
