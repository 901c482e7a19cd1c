/*
 * Paints coin and network marks as vectors and wraps them in widgets of fixed size. The coin, its
 * badge and the network icon all go through CoinPainter::paint, which scales one drawing to the
 * side it is given. CoinBadge::of gives the badge's measures to both sizeHint and paintEvent, so
 * the box reserved and the badge painted agree. IconDisc stands apart: it paints its ground and
 * leaves the icon to a child.
 */
#include "quorvel_screens/wallet/coin_icon.h"

#include "brisomar/src/tokens/app_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quorvel::wallet_screens {

namespace {

// Centred on the origin, so that a translate and a rotate turn it about its own middle.
QPainterPath roundSquare(double side, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(-side / 2, -side / 2, side, side), radius, radius);
    return path;
}

// An arc of the circle (c, r) from start, sweeping, in radians clockwise on
// screen from the x axis (Qt counts its degrees the other way).
void arc(QPainterPath &path, QPointF c, double r, double start, double sweep) {
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const double deg = 180 / std::numbers::pi;
    // Starts a new subpath at the arc's first point; arcTo alone would join it by a line to
    // wherever the path stood.
    path.arcMoveTo(box, -start * deg);
    path.arcTo(box, -start * deg, -sweep * deg);
}

} // namespace

void CoinPainter::paint(QPainter &p, double w) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, w, w));
    const double u = w / 24;
    const double c = 12 * u;
    if (mark == Mark::monad) {
        p.translate(c, c);
        p.rotate(45);
        QPainterPath ring = roundSquare(10.6 * u, 3.4 * u);
        ring.addPath(roundSquare(4.8 * u, 1.6 * u));
        // The small square lies inside the big one, so odd-even leaves it unfilled and the disc's
        // colour shows through.
        ring.setFillRule(Qt::OddEvenFill);
        p.setBrush(Qt::white);
        p.drawPath(ring);
    } else {
        const double pi = std::numbers::pi;
        QPainterPath arcs;
        // The arcs run from 111.6° to 248.4° and from -68.4° to 68.4°, which leaves gaps of 43.2°
        // at the top and the bottom.
        arc(arcs, {c, c}, 7.4 * u, 0.62 * pi, 0.76 * pi);
        arc(arcs, {c, c}, 7.4 * u, -0.38 * pi, 0.76 * pi);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.5 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(arcs);
        const auto at = [u](double x, double y) { return QPointF(x * u, y * u); };
        QPainterPath s(at(14.6, 9.4));
        s.cubicTo(at(14.2, 8.4), at(13.2, 7.9), at(12, 7.9));
        s.cubicTo(at(10.4, 7.9), at(9.4, 8.8), at(9.4, 9.9));
        s.cubicTo(at(9.4, 12.6), at(14.6, 11.3), at(14.6, 14.1));
        s.cubicTo(at(14.6, 15.3), at(13.5, 16.1), at(12, 16.1));
        s.cubicTo(at(10.7, 16.1), at(9.7, 15.5), at(9.3, 14.5));
        s.moveTo(at(12, 6.3));
        s.lineTo(at(12, 7.9));
        s.moveTo(at(12, 16.1));
        s.lineTo(at(12, 17.7));
        p.setPen(QPen(Qt::white, 1.55 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(s);
    }
    p.restore();
}

CoinBadge CoinBadge::of(double side) {
    CoinBadge b;
    b.network = 0.46 * side;
    b.overhang = 0.08 * side;
    const double d = b.network + 2 * 0.045 * side;
    const double end = side + b.overhang;
    // For a side of 100 the network is 46, the circle 46 + 9 = 55 and its end 108, so it spans 53
    // to 108 both ways.
    b.circle = QRectF(end - d, end - d, d, d);
    return b;
}

// The badge test reads _asset, not the moved-from parameter, and so relies on _asset being
// declared before _badge.
CoinIcon::CoinIcon(wallet::WalletAsset asset, double size, bool badge, QWidget *parent)
    : QWidget(parent), _asset(std::move(asset)), _size(size), _badge(badge && _asset.contract.has_value()) {
    _painter.mark = _asset.contract ? CoinPainter::Mark::usdc : CoinPainter::Mark::monad;
    _painter.colour = CoinColors::of(_asset);
    setAccessibleName(_asset.label());
    setFixedSize(sizeHint());
}

QSize CoinIcon::sizeHint() const {
    const double side = _badge ? _size + CoinBadge::of(_size).overhang : _size;
    const int n = int(std::ceil(side));
    // Rounded up so that no part of a pixel is cut: a badged coin of 40 needs 43.2 and gets 44.
    return {n, n};
}

void CoinIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, the coin keeps the top start (right) and the badge the
    // bottom end (left).
    const double shift = rtl ? width() - _size : 0;
    p.translate(shift, 0);
    _painter.paint(p, _size);
    if (!_badge)
        return;
    CoinBadge b = CoinBadge::of(_size);
    // Mirrors the circle within the coin's square: at a size of 40 it goes from 21.2..43.2 to
    // -3.2..18.8, which the shift of 4 keeps inside the box.
    if (rtl)
        b.circle.moveLeft(_size - b.circle.right());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(b.circle);
    p.translate(b.circle.center() - QPointF(b.network / 2, b.network / 2));
    CoinPainter{CoinPainter::Mark::monad, CoinColors::monad()}.paint(p, b.network);
}

NetworkIcon::NetworkIcon(wallet::WalletChain chain, double size, QWidget *parent) : QWidget(parent), _size(size) {
    setAccessibleName(chain.name);
    setFixedSize(sizeHint());
}

QSize NetworkIcon::sizeHint() const {
    const int n = int(std::ceil(_size));
    return {n, n};
}

void NetworkIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    CoinPainter{CoinPainter::Mark::monad, CoinColors::monad()}.paint(p, _size);
}

IconDisc::IconDisc(const stelvane::icons::LucideIcon &icon, QColor hue, int side, double iconSize, double share,
                   QWidget *parent)
    : QWidget(parent), _ground(hue) {
    // The hue's own alpha counts too: a share of 0.2 on a half-transparent hue gives 0.1.
    _ground.setAlphaF(float(share * hue.alphaF()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
    auto *mark = new brisomar::AppIcon(icon, iconSize, this);
    mark->setColor(hue);
    const QSize s = mark->sizeHint();
    mark->setGeometry((side - s.width()) / 2, (side - s.height()) / 2, s.width(), s.height());
}

void IconDisc::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_ground);
    p.drawEllipse(QRectF(rect()));
}

} // namespace quorvel::wallet_screens
