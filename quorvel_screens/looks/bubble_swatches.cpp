/*
 * Builds a wrapping grid of pressable colour swatches, each painted by paintSwatch and reporting
 * its id through one shared callback. What is on offer, and which swatch is marked, is settled in
 * the constructor; a tap only reports, so showing a new choice takes a new widget. The grid is
 * laid out by hand: cell() sizes a swatch from the theme, heightForWidth() turns that into a
 * height, and place() sets the geometries with the same arithmetic. Those three have to change
 * together, or swatches would fall outside the height the parent was told.
 */
#include "quorvel_screens/looks/bubble_swatches.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/look.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/drawn_icon_painter.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {

// held: how far the press has eased in, 0 at rest, 1 held down.
void paintSwatch(QPainter &p, const QRectF &box, const brisomar::PressState &press, double held, const QString &id,
                 const QString &label, bool chosen, const brisomar::Tokens &t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double rem = kit::settings_kit::rem(t);
    const double d = 2.75 * rem;
    if (held > 0) {
        const double scale = 1 - 0.08 * held;
        // Scales about the middle of the box, not its corner, so the swatch shrinks in place. Half
        // pressed, held = 0.5, gives 0.96.
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
    }
    const QRectF circle(box.center().x() - d / 2, box.top() + 2, d, d);
    // An empty id stands for "same as every chat". It has no colour of its own, so bubbleOf isn't
    // asked and the circle stays unfilled.
    const bool sameSwatch = id.isEmpty();
    const ColorPair pair = sameSwatch ? ColorPair{Qt::transparent, t.color(QStringLiteral("app-ink"))}
                                      : backgrounds::bubbleOf(t, id);
    if (!sameSwatch) {
        p.setPen(Qt::NoPen);
        p.setBrush(pair.first);
        p.drawEllipse(circle);
    }
    // The chosen ring comes first, and the thin rim is for circles that would otherwise have no
    // visible edge: the unfilled one and fills too close to the paper.
    if (chosen) {
        p.setPen(QPen(t.color(QStringLiteral("app-ink")), 2.5));
    } else if (sameSwatch || backgrounds::bubbleNeedsRim(pair.first, t.color(QStringLiteral("app-paper-2")))) {
        p.setPen(QPen(t.color(QStringLiteral("app-ink-4")), 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(Qt::NoBrush);
    // 1.25 is half the chosen pen's 2.5, so the thick ring's outer edge lands on the circle's edge
    // and doesn't spill into the cell.
    p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
    const QColor ink = sameSwatch ? t.color(chosen ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2")) : pair.second;
    if (chosen) {
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(stelvane::icons::lucide::check, ink, 2.6, false, false, false);
        p.save();
        // Moves the origin so the 20 by 20 tick is centred on the circle; the inner save and
        // restore keep that shift away from the label below.
        p.translate(circle.center() - QPointF(10, 10));
        plan.painter.paint(p, QSizeF(20, 20));
        p.restore();
    } else {
        QFont f = kit::pageText(t, t.fontSize(QStringLiteral("sm")), ink, std::nullopt, false, 0,
                                QStringLiteral("semibold"))
                      .font();
        p.setFont(f);
        p.setPen(ink);
        p.drawText(circle, Qt::AlignCenter, sameSwatch ? QStringLiteral("=") : QStringLiteral("Aa"));
    }
    const QColor labelInk = chosen ? t.color(QStringLiteral("app-ink")) : t.color(QStringLiteral("app-ink-2"));
    QFont lf = kit::pageText(t, t.fontSize(QStringLiteral("xs")), labelInk, std::nullopt, false, 0,
                             chosen ? QStringLiteral("semibold") : QStringLiteral("regular"))
                   .font();
    p.setFont(lf);
    p.setPen(labelInk);
    // The label hangs 4 below the circle, which itself starts 2 below the top of the box; the
    // fixed 8 in cell() has to cover both offsets.
    const QRectF labelBox(box.left(), circle.bottom() + 4, box.width(), QFontMetricsF(lf).height());
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, QFontMetricsF(lf).elidedText(label, Qt::ElideRight, box.width()));
    if (press.focused)
        brisomar::paintFocusRing(p, circle, d / 2, 2, 2, t.color(QStringLiteral("brisomar-focus-ring")));
    p.restore();
}

} // namespace

BubbleSwatches::BubbleSwatches(QString value, std::function<void(const QString &)> onChanged, bool same,
                               AppState *state, bool palette, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _value(std::move(value)) {
    setObjectName(QStringLiteral("bubble-swatches"));
    // With no state there is no look to follow, which counts as the plain look.
    const bool plainLook = !state || Look::of(*state) == Look(Look::Quorvel);
    QList<std::pair<QString, QString>> offer;
    // The labels are shown and spoken in the language in use.
    if (same)
        offer.append({QString(), stelvane::words::t(QStringLiteral("Same"))});
    for (const backgrounds::BubbleColor &b : backgrounds::bubbleColors()) {
        // The wallpaper colour needs a palette to draw from, so it is offered when the caller says
        // there is one.
        if (b.id == u"wallpaper" && !palette)
            continue;
        // Under the plain look the theme colour is left out, unless it is the current value: the
        // user's choice must still show as chosen.
        if (b.id == u"theme" && plainLook && _value != u"theme")
            continue;
        offer.append({b.id, stelvane::words::t(b.label)});
    }
    // One copy of the callback, shared by the tap handlers and freed with the last of them.
    auto changed = std::make_shared<std::function<void(const QString &)>>(std::move(onChanged));
    for (const auto &[id, label] : offer) {
        auto *swatch = new brisomar::BrisomarPressable(this);
        const bool chosen = id == _value;
        swatch->setObjectName(QStringLiteral("bubble-") + (id.isEmpty() ? QStringLiteral("same") : id));
        swatch->setSemanticLabel(label + stelvane::words::t(chosen ? QStringLiteral(", chosen") : QString()));
        swatch->setHaptic(brisomar::HapticKind::light);
        swatch->setPressEase(120); // shrinks to 0.92 over 120 ms
        // The id is copied into the handler, since the offer list it is bound to ends with the
        // constructor.
        swatch->setOnTap([changed, id = id] {
            if (*changed)
                (*changed)(id);
        });
        // Goes null once the swatch is destroyed, so the painter can test it before asking for the
        // theme and press state.
        QPointer<brisomar::BrisomarPressable> self = swatch;
        swatch->setPainter([self, id = id, label = label, chosen](QPainter &p, const QRectF &box,
                                                                  const brisomar::PressState &press) {
            if (!self)
                return;
            brisomar::tokenGuard([&] {
                if (const auto t = brisomar::BrisomarTheme::maybeOf(self))
                    paintSwatch(p, box, press, self->pressEase(), id, label, chosen, *t);
            });
        });
        // Both lists grow together, so an index into swatches() finds its id in ids().
        _swatches.append(swatch);
        _ids.append(id);
    }
}

QSizeF BubbleSwatches::cell() const {
    // Used when no theme is found. With a rem of 16 and label text of 12, the themed size comes
    // out close to it: 57.6 by 44 + 8 + 16.8 = 68.8.
    QSizeF c(58, 68);
    brisomar::tokenGuard([&] {
        if (const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<BubbleSwatches *>(this))) {
            const double rem = kit::settings_kit::rem(*t);
            c = QSizeF(3.6 * rem, 2.75 * rem + 8 + t->fontSize(QStringLiteral("xs")) * 1.4);
        }
    });
    return c;
}

int BubbleSwatches::heightForWidth(int width) const {
    const QSizeF c = cell();
    // n cells have n - 1 gaps of 4, so one gap is added to the width before dividing. At 360 with
    // cells 58 wide, 364 / 62 gives 5 to a line. A width narrower than a cell still gets one.
    const int perLine = std::max(1, int((width + 4) / (c.width() + 4)));
    // Rounds up: 12 swatches at 5 to a line give (12 + 4) / 5 = 3 lines, and with cells 68 high a
    // height of 3 * 68 + 2 * 8 = 220.
    const int lines = (int(_swatches.size()) + perLine - 1) / perLine;
    return int(std::ceil(lines * c.height() + std::max(0, lines - 1) * 8));
}

QSize BubbleSwatches::sizeHint() const { return QSize(360, heightForWidth(360)); }

void BubbleSwatches::place() {
    const QSizeF c = cell();
    const int perLine = std::max(1, int((width() + 4) / (c.width() + 4)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _swatches.size(); ++i) {
        const int line = i / perLine, at = i % perLine;
        double x = at * (c.width() + 4);
        // Mirrors the column: at width 360 with cells 58 wide, the first swatch goes to 302
        // instead of 0.
        if (rtl)
            x = width() - x - c.width();
        _swatches[i]->setGeometry(QRect(int(x), int(line * (c.height() + 8)), int(c.width()), int(c.height())));
    }
}

void BubbleSwatches::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void BubbleSwatches::applyTokens(const brisomar::Tokens &) {
    // Cell sizes come from the theme, so the height changes with it. place() runs as well, since a
    // new theme need not bring a resize.
    updateGeometry();
    place();
}

} // namespace quorvel
