/*
 * Draws placeholder bars with a band of light sweeping over them. A Skeleton owns one SweepClock;
 * a Bone looks that clock up through its parents when shown and repaints on its ticks. The clock's
 * value places a gradient worked out in window coordinates, so separate bones show parts of a
 * single band, and value 0 means flat, resting bones. Showing, hiding and token changes start or
 * stop the clock. The builders at the end arrange bones into cards, file rows or text lines and
 * wrap the column in a Skeleton.
 */
#include "quorvel_screens/kit/skeleton.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/semantics.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::kit {

namespace {

constexpr qint64 kSweepMs = 1500;
constexpr std::array<double, 8> kWidths{0.52, 0.36, 0.64, 0.44, 0.58, 0.32, 0.48, 0.7};

brisomar::TokensPtr tokensFor(QWidget *w) { return brisomar::BrisomarTheme::maybeOf(w); }

} // namespace

// The mask wraps the index over the eight entries, so 9 gives 0.36 again, as 1 does. Rows vary in
// length yet come out alike on each build, and callers may add offsets freely.
double skeletonWidth(int index) { return kWidths[index & 7]; }

// ---- clock

SweepClock::SweepClock(QObject *parent)
    : QObject(parent), _ticker(new stelvane::view::Ticker(
                           [this](qint64 ms) {
                               // The remainder restarts the sweep every 1500 ms: 2250 ms leaves
                               // 750 and gives 0.5. The value stays below 1.
                               _value = double(ms % kSweepMs) / kSweepMs;
                               Q_EMIT ticked();
                           },
                           this)) {}

bool SweepClock::running() const { return _ticker->isActive(); }

// A ticker already running is left alone, so a repeated call from decide() does not start it again
// mid-sweep.
void SweepClock::start() {
    if (!_ticker->isActive())
        _ticker->start();
}

// The ticker stops first, then the value goes to 0 with a last tick; without that tick the bones
// would stay frozen with the band partway across.
void SweepClock::stop() {
    _ticker->stop();
    setValue(0);
}

// Leaves the ticker as it is, so while that runs, its next tick replaces a value set here.
void SweepClock::setValue(double v) {
    _value = v;
    Q_EMIT ticked();
}

// ---- skeleton

Skeleton::Skeleton(QWidget *child, const QString &label, QWidget *parent)
    : QWidget(parent), _clock(new SweepClock(this)) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The layout makes this widget the child's parent, which is also what lets the bones inside
    // climb to the clock.
    lay->addWidget(child);
    // One node read by its label; the bones under it are not read. Set
    // before the name: naming a widget makes its reader's node at once.
    stelvane::view::installSemanticsFactory();
    stelvane::view::setSemantics(*this, {label, QAccessible::NoRole, {}, false, true});
    setAccessibleName(label);
    setAccessibleDescription(QStringLiteral("live"));
}

// The search begins at the widget itself and the nearest Skeleton wins; null comes back when there
// is none.
SweepClock *Skeleton::clockOf(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *s = qobject_cast<const Skeleton *>(w))
            return s->_clock;
    return nullptr;
}

bool Skeleton::event(QEvent *e) {
    // Reduced motion can change while the skeleton is on screen, so a token change repeats the
    // decision made on show.
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType())
        decide();
    if (e->type() == QEvent::Hide)
        _clock->stop();
    return QWidget::event(e);
}

// Missing tokens count like reduced motion: the bones rest flat.
void Skeleton::decide() {
    const brisomar::TokensPtr t = tokensFor(this);
    if (!t || t->reducedMotion())
        _clock->stop();
    else
        _clock->start();
}

// ---- bone

Bone::Bone(double height, std::optional<double> width, QWidget *parent)
    : QWidget(parent), _height(height), _width(width) {
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts work in whole pixels, so the widget rounds up while shape() keeps the exact height:
    // 10.4 takes 11 pixels and still draws 10.4.
    setFixedHeight(int(std::ceil(height)));
    if (width)
        setFixedWidth(int(std::ceil(*width)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Bone &Bone::setRadius(std::optional<double> r) {
    _radius = r;
    update();
    return *this;
}

Bone &Bone::setHeight(double height) {
    _height = height;
    setFixedHeight(int(std::ceil(height)));
    update();
    return *this;
}

Bone &Bone::setRound(bool round) {
    _round = round;
    update();
    return *this;
}

// Shortens only the drawn bar; the widget keeps the width its layout gives it. The clamp keeps the
// bar from running past the widget.
Bone &Bone::setLine(double share, double maxWidth) {
    _share = std::clamp(share, 0.0, 1.0);
    _maxWidth = maxWidth;
    update();
    return *this;
}

QSize Bone::sizeHint() const { return QSize(int(std::ceil(_width.value_or(120))), int(std::ceil(_height))); }
// A bone without a width may shrink to nothing, so it does not force its row wider than the place
// it has.
QSize Bone::minimumSizeHint() const { return QSize(_width ? int(std::ceil(*_width)) : 0, int(std::ceil(_height))); }

Bone::Colours Bone::colours(const brisomar::Tokens &t) {
    const QColor base = t.colorOf(QStringLiteral("var(--app-skeleton, var(--app-ink))"));
    // Paper with a luminance under 0.4 counts as dark. There the band is the stronger tint (0.19
    // over 0.1), on light paper the weaker one (0.035 under 0.09).
    const bool dark = brisomar::relativeLuminance(t.color(QStringLiteral("app-paper"))) < 0.4;
    QColor rest = base, light = base;
    rest.setAlphaF(dark ? 0.1 : 0.09);
    light.setAlphaF(dark ? 0.19 : 0.035);
    return {rest, light};
}

// The first match decides: a bevelled look is square even for round bones, and a set radius goes
// before the height rule. That radius is passed on in rem, 10 becoming 0.625rem. Without one,
// bones up to 20 high get full half-circle ends, so 13 high gives 6.5.
double Bone::corner(const brisomar::Tokens &t) const {
    if (settings_kit::bevel(t))
        return 0;
    if (_round)
        return _height / 2;
    if (_radius)
        return backgrounds::lookCorner(t, QString::number(*_radius / 16) + QStringLiteral("rem"));
    if (!(_height <= 20))
        return backgrounds::lookCorner(t, QStringLiteral("0.75rem"));
    return _height / 2;
}

QRectF Bone::shape() const {
    double w = width();
    // A share of 0.52 capped at 300 draws 208 in a bone 400 wide, and 300 in one 800 wide.
    if (_share)
        w = std::min(*_share * width(), _maxWidth);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRectF(rtl ? width() - w : 0, 0, w, _height);
}

// The band starts and ends wholly outside the window, so the jump back to the start is not seen.
// For 1000 by 800, b is 450: at t 0 its top edge spans -675 to -225, at t 1 it spans 1505 to 1955.
// The slant sets the band 0.35 of the height further left at the bottom, 280 here, which the
// travel makes up for.
std::pair<QPointF, QPointF> Bone::band(QSizeF window, double t) {
    const double W = window.width(), H = window.height();
    const double b = std::clamp(0.45 * W, 160.0, 460.0);
    const QPointF start(-b + t * (W + 2 * b + 0.35 * H) - b / 2, 0);
    // 1.1225 is 1 + 0.35 squared; dividing by it makes the slanted gradient measure exactly b
    // along a horizontal line.
    return {start, start + QPointF(1, 0.35) * (b / 1.1225)};
}

// The clock is looked up here because a bone can be built before it has a Skeleton above it, as
// the builders below do. Shown again under the same clock, it keeps its connection; under another,
// it drops the old one first.
void Bone::showEvent(QShowEvent *) {
    SweepClock *clock = Skeleton::clockOf(this);
    if (clock == _clock)
        return;
    disconnect(_tick);
    _clock = clock;
    if (_clock)
        _tick = connect(_clock, &SweepClock::ticked, this, qOverload<>(&QWidget::update));
}

void Bone::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = tokensFor(this);
    if (!t)
        return;
    const Colours c = colours(*t);
    const double r = corner(*t);
    QPainterPath path;
    path.addRoundedRect(shape(), r, r);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double tv = _clock ? _clock->value() : 0;
    const QSizeF win = window()->size();
    if (tv > 0 && win.width() > 0 && win.height() > 0) {
        const auto [from, to] = band(win, tv);
        // Moves the band from window to bone coordinates: a bone at (200, 50) shifts it by (-200,
        // -50), which lines it up with its neighbours.
        const QPointF shift = -QPointF(mapTo(window(), QPoint(0, 0)));
        QLinearGradient g(from + shift, to + shift);
        g.setColorAt(0, c.rest);
        g.setColorAt(0.5, c.light);
        g.setColorAt(1, c.rest);
        // Both end stops are the rest colour and padding extends them, so parts outside the band
        // match a resting bone.
        g.setSpread(QGradient::PadSpread);
        p.fillPath(path, g);
    } else {
        p.fillPath(path, c.rest);
    }
}

// ---- layouts

namespace {

QWidget *boneLine(double share, double height, double maxWidth) {
    auto *b = new Bone(height);
    b->setLine(share, maxWidth);
    return b;
}

// A card's box on paper-2 with the look's corners.
class SkeletonCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensFor(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = backgrounds::lookCorner(*t, QStringLiteral("1rem"));
        // A rim only where the look draws rims.
        const bool rimmed = backgrounds::lookSets(*t, QStringLiteral("app-bubble-rim"));
        p.setPen(rimmed ? QPen(t->color(QStringLiteral("brisomar-border-subtle")), 2) : QPen(Qt::NoPen));
        p.setBrush(t->color(QStringLiteral("app-paper-2")));
        // The 2 px pen is centred on the outline, so an inset of 1 keeps the whole rim inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    }
};

// A column of placeholder rows that shows only the rows it holds whole: a
// row cut at its bottom would show bones cut flat. Its least height is none,
// so it takes what its place gives and drops or brings back rows to fit.
class WholeRows : public QWidget {
public:
    WholeRows() {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSizeConstraint(QLayout::SetNoConstraint);
    }
    // A layout cannot be hidden by itself, so each row gets a holder widget that fit() can show or
    // hide.
    void addRow(QLayout *row) {
        auto *holder = new QWidget;
        row->setContentsMargins(0, 0, 0, 0);
        holder->setLayout(row);
        static_cast<QBoxLayout *>(layout())->addWidget(holder);
    }
    QSize minimumSizeHint() const override { return {layout()->minimumSize().width(), 0}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        fit();
    }
    bool event(QEvent *e) override {
        // A row's size changed (the look, the text size).
        if (e->type() == QEvent::LayoutRequest)
            fit();
        return QWidget::event(e);
    }

private:
    // Counts rows from the top until one does not fit, then hides it and all after it, even
    // shorter ones, so no gap opens. Rows of 40 with spacing 12 in a room of 150 end at 40, 92 and
    // 144; the fourth would need 196.
    void fit() {
        auto *lay = static_cast<QBoxLayout *>(layout());
        const int room = contentsRect().height();
        int used = 0;
        bool full = false;
        for (int i = 0; i < lay->count(); ++i) {
            QWidget *row = lay->itemAt(i)->widget();
            // The trailing stretch is an item without a widget.
            if (!row)
                continue;
            const int next = used + (used > 0 ? std::max(0, lay->spacing()) : 0) + row->sizeHint().height();
            const bool fits = !full && next <= room;
            if (fits)
                used = next;
            else
                full = true;
            // Showing or hiding a row brings another LayoutRequest back here; touching only rows
            // whose state differs lets that settle. isVisibleTo also works while the column itself
            // is not shown yet.
            if (row->isVisibleTo(this) != fits)
                row->setVisible(fits);
        }
    }
};

QWidget *listOf(const QString &key, QWidget *column, bool inlined) {
    column->setObjectName(key);
    if (!inlined)
        column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return column;
}

} // namespace

// The context is only read for tokens and does not become the parent, so the caller has to place
// the result. Sizes and spacing are fixed at build time, while colours and corners are read at
// each paint.
Skeleton *skeletonCards(QWidget *context, const QString &label, int count, bool inlined) {
    const brisomar::TokensPtr t = tokensFor(context);
    const bool bevel = t && settings_kit::bevel(*t);
    const double face = bevel ? 24 : (t ? t->lenOf(QStringLiteral("3rem")) : 48);
    const double s2 = t ? t->space(2) : 8, s3 = t ? t->space(3) : 12;
    auto *column = new QWidget;
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(int(s2));
    for (int i = 0; i < count; ++i) {
        // A bevelled look gets a bare row with a small square face and one line; others get a
        // padded card, a round face and two lines.
        QWidget *card = bevel ? new QWidget : new SkeletonCard;
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(bevel ? QMargins() : QMargins(int(s3), int(s3), int(s3), int(s3)));
        row->setSpacing(int(bevel ? s2 : s3));
        auto *faceBone = new Bone(face, face);
        faceBone->setRound(!bevel);
        row->addWidget(faceBone);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(int(s2));
        auto *first = new QHBoxLayout;
        first->setSpacing(int(s3));
        first->addWidget(boneLine(skeletonWidth(i), bevel ? 10 : 13, 300), 1);
        // Height comes first: 10 high, 34 wide.
        first->addWidget(new Bone(10, 34));
        lines->addLayout(first);
        // The offset of 3 keeps the second line from echoing the first: row 0 has shares 0.52 and
        // 0.66.
        if (!bevel)
            lines->addWidget(boneLine(skeletonWidth(i + 3) + 0.22, 11, 520));
        row->addLayout(lines, 1);
        lay->addWidget(card);
    }
    // The stretch takes up spare height, so the cards stay together at the top.
    if (!inlined)
        lay->addStretch(1);
    return new Skeleton(listOf(QStringLiteral("skeleton-cards"), column, inlined), label);
}

Skeleton *skeletonFiles(QWidget *context, const QString &label, int count) {
    const brisomar::TokensPtr t = tokensFor(context);
    const double s2 = t ? t->space(2) : 8, s3 = t ? t->space(3) : 12;
    auto *column = new WholeRows;
    auto *lay = static_cast<QBoxLayout *>(column->layout());
    lay->setSpacing(int(s3));
    for (int i = 0; i < count; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(int(s3));
        auto *icon = new Bone(40, 40);
        icon->setRadius(10);
        row->addWidget(icon);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(int(s2));
        lines->addWidget(boneLine(skeletonWidth(i + 5), 13, 420));
        // Halved to stay a short second line: row 1 has 0.48 above and 0.22 here.
        lines->addWidget(boneLine(skeletonWidth(i + 2) * 0.5, 10, 300));
        row->addLayout(lines, 1);
        auto *end = new Bone(22, 22);
        end->setRadius(6);
        row->addWidget(end);
        column->addRow(row);
    }
    lay->addStretch(1);
    return new Skeleton(listOf(QStringLiteral("skeleton-files"), column, false), label);
}

Skeleton *skeletonLines(QWidget *context, const QString &label, int count, std::optional<double> padding,
                        bool inlined) {
    const brisomar::TokensPtr t = tokensFor(context);
    const double s2 = t ? t->space(2) : 8, s4 = t ? t->space(4) : 16;
    // Only an absent padding falls back to the theme's space; an explicit 0 gives none.
    const int pad = int(padding.value_or(s4));
    auto *column = new QWidget;
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(pad, pad, pad, pad);
    lay->setSpacing(int(2 * s2));
    for (int i = 0; i < count; ++i)
        lay->addWidget(boneLine(skeletonWidth(i + 6) + 0.25, 11, 720));
    if (!inlined)
        lay->addStretch(1);
    return new Skeleton(listOf(QStringLiteral("skeleton-lines"), column, inlined), label);
}

} // namespace quorvel::kit
