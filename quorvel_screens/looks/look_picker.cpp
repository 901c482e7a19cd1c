/*
 * Shows looks and saved themes as a wrapping grid of square cards with a name below, and applies
 * the one that is tapped. A change in AppState makes rebuild delete the cards and create them
 * anew, with the chosen mark fixed in each card's painter; place then sets their geometry. place
 * and heightForWidth both take columns and side from lookGrid, so the height promised to the
 * layout matches the cards. Painters look up the theme's tokens while painting, so new colours
 * need a repaint but no rebuild.
 */
#include "quorvel_screens/looks/look_picker.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/looks.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {

// Limits for a card's side: at 16 pixels to the rem they are 80 and 100 pixels.
constexpr double kSmallest = 5, kLargest = 6.25; // rem

// What a card shows, apart from its press state. sample paints inside the clipped inner square and
// receives the tokens of the theme around the card, not those of the look it pictures.
struct CardLook {
    QString label;
    bool on = false;
    std::function<void(QPainter &, const QRectF &, const brisomar::Tokens &, bool rtl)> sample;
};

// The name under a card grows with the app's text size; the sample above it
// is a small picture of the look and keeps its size.
double labelHeight(const brisomar::Tokens &t, double space, double scale) {
    // Has to agree with labelBox in paintCard, which uses the same gap and line height. With a gap
    // of 4, a font size of 12 and scale 1 it is 4 + 15.6 = 19.6.
    return space + t.fontSize(QStringLiteral("xs")) * scale * 1.3;
}

void paintCard(QPainter &p, const QRectF &box, const brisomar::PressState &press, double pressed, const CardLook &card,
               const brisomar::Tokens &t, bool rtl, double textScale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double space = t.space(1);
    const double side = box.width();
    const double radius = t.radius(QStringLiteral("lg"));
    // Eased by the pressable: 0 at rest, 1 held down.
    const double scale = 1 - 0.05 * pressed;
    // Moving the centre to the origin and back makes the card shrink around its middle; a 100
    // pixel card held down is drawn 95 wide.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    const QRectF frame(box.left(), box.top(), side, side);
    // Rim and margin add up to 4 in both states (2.5 + 1.5 and 1 + 3), so the sample keeps its
    // place and size when a card becomes chosen. Change them together.
    const double rim = card.on ? 2.5 : 1;
    const double margin = card.on ? 1.5 : 3;
    p.setPen(QPen(card.on ? t.color(QStringLiteral("app-ink")) : t.color(QStringLiteral("app-rule")), rim));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the half-rim inset keeps its outer edge within the
    // frame.
    p.drawRoundedRect(frame.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2), radius, radius);
    const QRectF inner = frame.adjusted(rim + margin, rim + margin, -rim - margin, -rim - margin);
    QPainterPath clip;
    const double innerRadius = std::max(0.0, radius - 3);
    clip.addRoundedRect(inner, innerRadius, innerRadius);
    // The inner save and restore confine the clip to the sample; the label and focus ring lie
    // outside it and would be cut off.
    p.save();
    p.setClipPath(clip);
    card.sample(p, inner, t, rtl);
    p.restore();
    const QColor ink = card.on ? t.color(QStringLiteral("app-ink")) : t.color(QStringLiteral("app-ink-2"));
    QFont f = kit::pageText(t, t.fontSize(QStringLiteral("xs")) * textScale, ink, 1.3, false, 0,
                            card.on ? QStringLiteral("semibold") : QStringLiteral("regular"))
                  .font();
    p.setFont(f);
    p.setPen(ink);
    const QRectF labelBox(box.left(), frame.bottom() + space, side, t.fontSize(QStringLiteral("xs")) * textScale * 1.3);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(card.label, Qt::ElideRight, side));
    if (press.focused)
        brisomar::paintFocusRing(p, frame, radius, 2, 2, t.color(QStringLiteral("brisomar-focus-ring")));
    p.restore();
}

} // namespace

// The gap is added to the width because n columns have n - 1 gaps. For width 360, rem 16, gap 8
// and ten cards: 368 / 88 gives 4 columns, and (360 - 24) / 4 gives a side of 84.
LookGrid lookGrid(double width, int cards, double rem, double gap) {
    const double smallest = kSmallest * rem, largest = kLargest * rem;
    // At least one column, even with no cards, since callers divide by the column count.
    const int n = std::max(1, cards);
    // An infinite width can't be converted to an int, so it is answered before the division.
    if (!std::isfinite(width))
        return {n, largest};
    const int columns = std::clamp(int(std::floor((width + gap) / (gap + smallest))), 1, n);
    // The clamp wins over the width at both ends: two cards in 360 stay at 100 and leave space
    // over, and a width of 60 still gives a side of 80.
    const double side = std::clamp(std::floor((width - gap * (columns - 1)) / columns), smallest, largest);
    return {columns, side};
}

void paintLookSample(QPainter &p, const QRectF &area, const brisomar::Tokens &current, Look look,
                     const QString &bubble, bool rtl) {
    // Platform, darkness and typography are carried over from the theme in use, so the sample
    // shows the look as it would appear here. A look with a single half ignores the darkness
    // passed in; looks::attrs settles that.
    const QString platform = current.rootTokens()->attrs().value(QStringLiteral("platform"), QStringLiteral("mobile"));
    const bool dark = backgrounds::darkOf(current);
    brisomar::Tokens::RootOptions options;
    options.typography = current.typography();
    const brisomar::TokensPtr t = brisomar::Tokens::root(
        current.sheet(), looks::attrs(look, platform, dark ? QStringLiteral("dark") : QStringLiteral("light")), options);
    brisomar::tokenGuard([&] {
        const ColorPair mine = backgrounds::bubbleOf(*t, bubble);
        const QColor theirs = backgrounds::theirBubble(*t, false);
        const QColor page = t->color(QStringLiteral("brisomar-bg"));
        const QColor rule = t->color(QStringLiteral("app-rule"));
        const std::optional<backgrounds::Rim> theirRim = backgrounds::theirRim(*t);
        p.fillRect(area, page);
        const double space = t->space(1);
        const QRectF box = area.adjusted(space + 2, space + 2, -space - 2, -space - 2);
        const double size = t->fontSize(QStringLiteral("xs"));
        QFont f = kit::pageText(*t, size).font();
        p.setFont(f);
        const QFontMetricsF fm(f);
        const double radius = t->radius(QStringLiteral("md"));
        double y = box.top();
        // Draws one bubble at y and moves y past it, so the order of the calls is the order on
        // screen and the caller adds the gap between them.
        auto line = [&](const QString &text, bool out) {
            const double padX = space + 2, padY = space;
            const double h = size * 1.25 + padY * 2;
            const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0.0, box.width() - padX * 2));
            const double w = std::min(box.width(), fm.horizontalAdvance(shown) + padX * 2);
            // True means the right-hand side: outgoing bubbles stand right in left-to-right text
            // and left in right-to-left, incoming ones the other way round.
            const bool atEnd = out != rtl;
            const QRectF bubbleBox(atEnd ? box.right() - w : box.left(), y, w, h);
            QPainterPath path;
            // Held to half the height, beyond which the corners would overlap.
            const double r = std::min(radius, h / 2);
            path.addRoundedRect(bubbleBox, r, r);
            const QColor fill = out ? mine.first : theirs;
            p.fillPath(path, fill);
            std::optional<backgrounds::Rim> border;
            // The look's own rim for incoming bubbles comes first. Otherwise a thin rule is drawn,
            // for either side, when the fill needs one to stand out from the page.
            if (!out && theirRim)
                border = theirRim;
            else if (backgrounds::bubbleNeedsRim(fill, page))
                border = backgrounds::Rim{rule, 1};
            if (border) {
                p.setPen(QPen(border->color, border->width));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            p.setPen(out ? mine.second : t->color(QStringLiteral("app-ink")));
            p.drawText(bubbleBox.adjusted(padX, 0, -padX, 0), Qt::AlignCenter, shown);
            y += h;
        };
        line(QStringLiteral("Free?"), false);
        y += space;
        line(QStringLiteral("Yes!"), true);
    });
}

LookPicker::LookPicker(AppState &state, QWidget *parent) : kit::Restyled<QWidget>(parent), _state(&state) {
    setObjectName(QStringLiteral("look-picker"));
    // Tap handlers write to the state and leave the cards alone; the mark moves when this signal
    // arrives.
    connect(&state, &AppState::changed, this, &LookPicker::rebuild);
    rebuild();
}

QList<brisomar::BrisomarPressable *> LookPicker::cards() const { return _cards; }

void LookPicker::rebuild() {
    // Pointers taken from cards() end here, so they must not be kept across a state change.
    qDeleteAll(_cards);
    _cards.clear();
    if (!_state)
        return;
    AppState &state = *_state;
    const std::optional<CustomTheme> used = CustomTheme::used(state);
    // Stays empty while a custom theme is in use, so a built-in look and a saved theme are not
    // marked together.
    std::optional<Look> chosenBase;
    if (!used)
        chosenBase = Look::of(state).base();
    auto addCard = [this](const QString &key, CardLook look, std::function<void()> onTap, std::function<void()> onMenu) {
        auto *card = new brisomar::BrisomarPressable(this);
        card->setObjectName(key);
        card->setSemanticLabel(look.label + (look.on ? QStringLiteral(", chosen") : QString()));
        card->setToolTip(look.label); // the whole name, where the card elides it
        card->setHaptic(brisomar::HapticKind::light);
        card->setPressEase(120);
        card->setOnTap(std::move(onTap));
        if (onMenu)
            card->setOnMenu(std::move(onMenu));
        // The painter is stored in the card it refers to, so it goes through a guarded pointer.
        QPointer<brisomar::BrisomarPressable> self = card;
        card->setPainter([self, look](QPainter &p, const QRectF &box, const brisomar::PressState &press) {
            if (!self)
                return;
            brisomar::tokenGuard([&] {
                if (const auto t = brisomar::BrisomarTheme::maybeOf(self))
                    paintCard(p, box, press, self->pressEase(), look, *t, self->layoutDirection() == Qt::RightToLeft,
                              stelvane::view::textScaleAt(self));
            });
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        _cards.append(card);
    };
    QPointer<AppState> st = &state;
    for (Look look : looks::offered()) {
        const bool on = chosenBase && *chosenBase == look;
        // A card stands for a base look and its packs. The chosen card shows the exact look in
        // use, pack included; the others show the pack last chosen for them, which is also what a
        // tap applies.
        const Look shown = on ? Look::of(state) : looks::last(state, look);
        // The user's bubble colour is read just for the plain look while it is chosen. Unchosen,
        // that look is drawn with white bubbles; other looks and packs use their own theme's.
        const QString bubble = shown == Look(Look::Quorvel) ? (on ? state.bubble() : QStringLiteral("white"))
                                                             : QStringLiteral("theme");
        CardLook card;
        card.label = brisomar::words::t(looks::label(look));
        card.on = on;
        card.sample = [shown, bubble](QPainter &p, const QRectF &area, const brisomar::Tokens &t, bool rtl) {
            paintLookSample(p, area, t, shown, bubble, rtl);
        };
        addCard(QStringLiteral("look-") + look.name(), card,
                [st, shown] {
                    if (st)
                        CustomTheme::chooseLook(*st, shown);
                },
                {});
    }
    for (const CustomTheme &theme : CustomTheme::saved(state)) {
        const bool on = used && *used == theme;
        CardLook card;
        card.label = theme.name;
        card.on = on;
        // Theme and font are captured by value, as the painter runs long after this loop has moved
        // on.
        card.sample = [theme, font = font()](QPainter &p, const QRectF &area, const brisomar::Tokens &t, bool rtl) {
            CustomThemePreview::paintOn(p, area, theme, false, &t, rtl, font);
        };
        QPointer<LookPicker> at = this;
        // Shared by two ways in: the card's menu gesture, and a tap on a theme that is already in
        // use.
        auto menu = [at, st, theme] {
            if (at && st)
                themeMenu(at, *st, theme);
        };
        addCard(QStringLiteral("own-look-") + theme.code(), card,
                [at, st, theme, on, menu] {
                    if (!st)
                        return;
                    // Using the theme again would change nothing, so the tap opens its menu
                    // instead.
                    if (on)
                        menu();
                    else
                        CustomTheme::use(*st, theme);
                },
                menu);
    }
    // The number of cards may have changed, and with it the height, so the layout is asked to
    // measure again.
    place();
    updateGeometry();
}

void LookPicker::place() {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Without a theme there are no measures to place by; applyTokens calls this again when
        // tokens come.
        if (!t)
            return;
        const double gap = t->space(2), rowGap = t->space(3);
        const LookGrid grid = lookGrid(width(), int(_cards.size()), kit::settings_kit::rem(*t), gap);
        const double cardHeight = grid.side + labelHeight(*t, t->space(1), stelvane::view::textScaleAt(this));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _cards.size(); ++i) {
            // Cards fill row by row: with 4 columns, index 5 lands in row 1, column 1.
            const int row = i / grid.columns, column = i % grid.columns;
            double x = column * (grid.side + gap);
            // Mirrors the column: in a width of 360 with a side of 84, column 0 starts at 276.
            if (rtl)
                x = width() - x - grid.side;
            _cards[i]->setGeometry(QRect(int(x), int(row * (cardHeight + rowGap)), int(grid.side), int(cardHeight)));
        }
    });
}

// Repeats place's arithmetic for a width that isn't set yet; a change to gaps or card height has
// to be made in both. Gives 0 when there is no theme.
int LookPicker::heightForWidth(int width) const {
    int h = 0;
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<LookPicker *>(this));
        if (!t)
            return;
        const double gap = t->space(2), rowGap = t->space(3);
        const LookGrid grid = lookGrid(width, int(_cards.size()), kit::settings_kit::rem(*t), gap);
        // Rounds up, so 5 cards in 4 columns make (5 + 3) / 4 = 2 rows, and no cards make none.
        const int rows = (int(_cards.size()) + grid.columns - 1) / grid.columns;
        const double cardHeight = grid.side + labelHeight(*t, t->space(1), stelvane::view::textScaleAt(this));
        h = int(std::ceil(rows * cardHeight + std::max(0, rows - 1) * rowGap));
    });
    return h;
}

QSize LookPicker::sizeHint() const {
    const int w = 360;
    return QSize(w, heightForWidth(w));
}

// Tokens decide gaps, rem and font size as well as colours, hence the new layout. The explicit
// updates cover cards whose geometry stays the same but whose colours differ.
void LookPicker::applyTokens(const brisomar::Tokens &) {
    place();
    updateGeometry();
    for (auto *c : _cards)
        c->update();
}

void LookPicker::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

} // namespace quorvel
