/*
 * Shows a message's reactions and menu, either as a popover beside the message or as a sheet, and
 * closes that surface before running what was picked. The popover is a full page on the navigator:
 * it paints the scrim and the boxes itself, while a child column holds the reaction pill and the
 * menu rows. Changes of page, text size or window size all end in place(), which computes the
 * column's position anew. The route's progress drives one pose shared by the column's contents and
 * the painted boxes. The sheet reuses ReactionRow in its larger form and hands the rest to the
 * kit's choices sheet.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"

#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"

#include "quorvel_screens/conversation/pieces/message_menu.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation {

namespace {

QString popWords(const char *text) { return QCoreApplication::translate("MessagePopover", text); }

// Emoji in colour: the emoji font first, the text font for the rest.
QFont popEmojiFont(QFont f, int px) {
    QStringList families = f.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    f.setFamilies(families);
    f.setPixelSize(px);
    return f;
}

// The result can be null, so callers test it or bring a fallback colour or size. The cast only
// satisfies maybeOf's signature, letting const paint code ask for the theme.
brisomar::TokensPtr popTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor popColor(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = popTokens(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

void popIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, false, false);
    // The icon paints from the origin, so the painter is moved to the box and then restored;
    // without that, whatever the row draws next would be shifted.
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// One round reaction button: "React 👍", or "Remove 👍" drawn as chosen.
// sheet: on the third paper whether pointed at or not, the emoji at 1.35 rem.
brisomar::BrisomarPressable *reactionButton(const QString &emoji, bool chosen, std::function<void()> tap,
                                            bool sheet = false) {
    auto *b = new brisomar::BrisomarPressable;
    b->setSemanticLabel((chosen ? popWords("Remove ") : popWords("React ")) + emoji);
    b->setButton(true);
    b->setFocusable(true);
    b->setHaptic(brisomar::HapticKind::light);
    b->setPreferredSize(QSize(40, 40));
    b->setFixedSize(40, 40);
    b->setOnTap(std::move(tap));
    // The painter is stored in the button it draws, so it holds a guarded pointer and gives up
    // when the button is gone.
    QPointer<brisomar::BrisomarPressable> self(b);
    // A pressed reaction grows to 1.25 over 120 ms, and back on release.
    b->setPressEase(120);
    b->setPainter([self, emoji, chosen, sheet](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (!self)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = popTokens(self);
        // The sheet's circles fill their box; the pill's stand a little in.
        // A pressed sheet circle grows past its box: the row draws it.
        const double in = sheet ? 1 : 3;
        // While a sheet button is pressed it paints only its emoji and focus ring. Its circle
        // would be cut off at the button's edge, so ReactionRow::paintEvent draws it underneath;
        // the two conditions must stay in step or the circle appears twice or not at all.
        const bool grownByRow = sheet && self->pressEase() > 0;
        if (!grownByRow && chosen && t) {
            // A reaction given: the chosen wash, ringed 2 px in the chosen colour.
            p.setPen(QPen(kit::app_colors::chosen(*t), 2));
            p.setBrush(kit::app_colors::chosenWash(*t));
            p.drawEllipse(r.adjusted(in, in, -in, -in));
        } else if (!grownByRow && (sheet || s.hovered)) {
            p.setPen(Qt::NoPen);
            p.setBrush(popColor(self, "app-paper-3", QColor(0, 0, 0, 20)));
            p.drawEllipse(sheet ? r : r.adjusted(2, 2, -2, -2));
        }
        const double grow = pieces_look::scale(self);
        const double pressed = 1 + 0.25 * self->pressEase();
        const double size = sheet && t ? 1.35 * t->lenOf(QStringLiteral("1rem")) : 22;
        // The font size itself grows with the press: at scale 1 a pill emoji goes from 22 px to
        // 27.5, rounded to 28, when fully pressed.
        p.setFont(popEmojiFont(self->font(), int(std::lround(size * grow * pressed))));
        p.setPen(popColor(self, "app-ink", Qt::black));
        p.drawText(r, Qt::AlignCenter, emoji);
        if (s.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -1, 2, brisomar::focusRingColorAt(self));
    });
    return b;
}

// The one-pixel rule of the effects page, in the rule colour.
class EffectsRule : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), popColor(this, "app-rule", QColor(0, 0, 0, 30)));
    }
};

} // namespace

// Tries below the message, then above it, and otherwise lays the column over the message inside
// the usable height. Say that height runs from 10 to 790, the gap is 8, the message spans 100 to
// 700 and the column is 200 high: below would end at 908 and above would start at -108, so y
// becomes 708 clamped to 590.
PopoverPlace PopoverPlace::of(const QRectF &message, QSizeF size, QSizeF screen, QMarginsF insets, double gap,
                              bool mine) {
    PopoverPlace out;
    const double w = std::min({size.width(), mostWidth, screen.width() - 16});
    const double h = size.height();
    const double top = margin + insets.top(), bottom = screen.height() - margin - insets.bottom();
    double y;
    if (message.bottom() + gap + h <= bottom) {
        y = message.bottom() + gap;
    } else if (message.top() - gap - h >= top) {
        y = message.top() - gap - h;
        out.below = false;
    } else {
        // The inner max keeps the upper bound from falling under the lower one, which std::clamp
        // does not allow. A column taller than the usable height is therefore pinned to the top
        // and runs over at the bottom.
        y = std::clamp(message.bottom() + gap, top, std::max(top, bottom - h));
    }
    double x = mine ? message.right() - w : message.left();
    // The column lines up with the message's own edge, then is pushed back inside the margins. On
    // a screen too narrow for both margins the left one wins.
    x = std::clamp(x, margin, std::max(margin, screen.width() - margin - w));
    out.column = QRectF(x, y, w, h);
    out.scaleOrigin = QPointF(mine ? out.column.right() : out.column.left(), out.column.top());
    return out;
}

// Scale follows the curve while opacity follows t directly. OutBack runs past its end before
// settling, so the column briefly grows beyond full size on arrival. When leaving, t of 0.5 gives
// a curve value of 0.25, hence a scale of 0.85 at half opacity.
stelvane::view::Pose popoverPose(double t, bool leaving) {
    t = std::clamp(t, 0.0, 1.0);
    const QEasingCurve curve(leaving ? QEasingCurve::InQuad : QEasingCurve::OutBack);
    stelvane::view::Pose pose;
    pose.scale = 0.8 + 0.2 * curve.valueForProgress(t);
    pose.opacity = t;
    return pose;
}

QPainterPath scrimShape(const QRectF &area, const QRectF &message, double radius) {
    QPainterPath all;
    all.addRect(area);
    QPainterPath hole;
    // The hole is 4 px larger than the message on each side, and its radius grows by the same 4 so
    // that both curves share their centres.
    hole.addRoundedRect(message.adjusted(-4, -4, 4, 4), radius + 4, radius + 4);
    return all.subtracted(hole);
}

// Buttons are added in the order of the emoji list, and that order is relied on: paintEvent and
// showMessageSheet match a button to its emoji by index. An empty pick is allowed, which lets the
// sheet attach its own taps later.
ReactionRow::ReactionRow(QStringList emoji, QSet<QString> chosen, std::function<void(const QString &)> pick,
                         QWidget *parent, Form form)
    : QWidget(parent), _form(form) {
    const bool sheet = form == Form::sheet;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    for (const QString &e : emoji) {
        auto *b = reactionButton(
            e, chosen.contains(e),
            [pick, e] {
                if (pick)
                    pick(e);
            },
            sheet);
        row->addWidget(b);
        _buttons.append(b);
    }
    if (sheet) {
        // This spacer has to stay directly before the closing stretch, because placeSheet looks
        // for it at the second to last position.
        row->addSpacing(4); // the last circle's step after it
        _chosen = chosen;
        _emoji = emoji;
        // A pressed circle grows to 1.25 over its press's 120 ms; the row
        // draws it, as it stands out of its button.
        for (QWidget *b : std::as_const(_buttons))
            if (auto *ease = b->findChild<stelvane::view::AnimationController *>())
                connect(ease, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    }
    row->addStretch(1);
    if (sheet)
        placeSheet();
}

// Draws the circles of sheet buttons that are pressed or still easing back; buttons at rest draw
// their own. A parent paints before its children, so the circle lies under the emoji. A 44 px
// button at full press gets a 55 px circle, 5.5 px beyond each side.
void ReactionRow::paintEvent(QPaintEvent *) {
    if (_form != Form::sheet)
        return;
    const brisomar::TokensPtr t = popTokens(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < _buttons.size(); ++i) {
        auto *b = static_cast<brisomar::BrisomarPressable *>(_buttons[i]);
        const double ease = b->pressEase();
        if (ease <= 0)
            continue;
        const QRectF box(b->geometry());
        const double grown = box.width() * (1 + 0.25 * ease);
        const QRectF circle(box.center() - QPointF(grown / 2, grown / 2), QSizeF(grown, grown));
        if (_chosen.contains(_emoji.value(i)) && t) {
            p.setPen(QPen(kit::app_colors::chosen(*t), 2));
            p.setBrush(kit::app_colors::chosenWash(*t));
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(popColor(this, "app-paper-3", QColor(0, 0, 0, 20)));
            p.drawEllipse(circle);
        }
    }
}

// The constructor may run before the row stands under a theme, so the sizes it set can be
// fallbacks. Measuring again on polish and on style changes brings them in line with the real
// theme.
bool ReactionRow::event(QEvent *e) {
    if (_form == Form::sheet && (kit::isStyleEvent(e) || e->type() == QEvent::Polish))
        placeSheet();
    return QWidget::event(e);
}

void ReactionRow::placeSheet() {
    const brisomar::TokensPtr t = popTokens(this);
    const double rem = t ? t->lenOf(QStringLiteral("1rem")) : 16;
    const int step1 = t ? int(std::lround(t->space(1))) : 4, step3 = t ? int(std::lround(t->space(3))) : 12;
    // With a rem of 16 px this makes a circle of 44 px.
    const int side = int(std::lround(2.75 * rem));
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(step3, step3, step3, step1);
    row->setSpacing(step1);
    // Eleven reactions give thirteen layout items: the buttons at 0 to 10, the spacer at 11 and
    // the stretch at 12, so count() - 2 finds the spacer.
    if (QLayoutItem *after = row->count() >= 2 ? row->itemAt(row->count() - 2) : nullptr)
        if (QSpacerItem *gap = after->spacerItem())
            gap->changeSize(step1, 0, QSizePolicy::Fixed, QSizePolicy::Minimum); // spacers take no spacing
    for (QWidget *w : std::as_const(_buttons)) {
        auto *b = static_cast<brisomar::BrisomarPressable *>(w);
        b->setPreferredSize(QSize(side, side));
        b->setFixedSize(side, side);
    }
    // A spacer's changeSize has no effect on the layout until the layout is invalidated.
    row->invalidate();
    updateGeometry();
}

// Builds the fixed frame once: column, pose, resize animation, pill and menu card. Only the rows
// inside the card are replaced later, by rebuildMenu, which needs all of these to exist and so is
// called last.
MessagePopover::MessagePopover(PopoverRequest request, QWidget *parent) : QWidget(parent), _request(std::move(request)) {
    setFocusPolicy(Qt::StrongFocus);
    // Counted under its own name by the usage watch.
    setProperty("usagePage", QStringLiteral("menu/message"));
    // Escape closes the menu wherever the keys are in its window: a click
    // beside its dimmed pane (the list's search) takes them out of it, and
    // the menu stays open there.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape steps back from the effects page first and closes the menu only from its main page,
    // the same two steps as in keyPressEvent.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (_effectsPage)
            showEffects(false);
        else
            close();
    });
    _column = new QWidget(this);
    // Scaled from 0.8 about its top corner on the message's side and faded
    // in with the page; the boxes under it are painted with the same pose.
    _pose = new stelvane::view::PoseEffect(_column);
    _pose->setOrigin(Qt::AlignTop | (_request.own ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    // The column starts at opacity 0 and scale 0.8; followRoute moves it on as the route advances.
    _pose->setPose(popoverPose(0, false));
    _column->setGraphicsEffect(_pose);
    _resize = new stelvane::view::AnimationController(160, this);
    _resize->setCurve(QEasingCurve::OutCubic);
    // Each tick sets a height between the two ends and places the column again, since a new height
    // can change which side of the message it fits on.
    connect(_resize, &stelvane::view::AnimationController::valueChanged, this, [this] {
        const double v = _resize->curvedValue();
        _menuScroll->setFixedHeight(int(std::lround(_resizeFrom + (_resizeTo - _resizeFrom) * v)));
        place();
    });
    auto *col = new QVBoxLayout(_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (!_request.quick.isEmpty()) {
        QPointer<MessagePopover> self(this);
        auto *row = new ReactionRow(_request.quick, _request.mine, [self](const QString &e) {
            if (!self)
                return;
            // The callback is copied out of the request first. act() closes the page before
            // running the lambda, so the lambda must not reach back into this object.
            const auto react = self->_request.onReact;
            self->act([react, e] {
                if (react)
                    react(e);
            });
        });
        auto *scroll = new kit::SidewaysScroll;
        scroll->setFadeGround(QStringLiteral("app-paper-2")); // the pill's own paper
        scroll->setObjectName(QStringLiteral("reactionPill"));
        scroll->setWidget(row);
        // The row keeps its natural width rather than shrinking to the view, which is what lets it
        // scroll sideways when the pill is narrower.
        scroll->setWidgetResizable(false);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // In the pill form this comes to 48 px: a 40 px button with 4 px above and below. The
        // corner radius of 24 in paintEvent is half of it, and the two belong together.
        scroll->setFixedHeight(row->sizeHint().height());
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        row->setAutoFillBackground(false);
        _pill = scroll;
        col->addWidget(_pill);
    }
    _menu = new QWidget;
    _menu->setObjectName(QStringLiteral("menuCard"));
    auto *menuBox = new QVBoxLayout(_menu);
    menuBox->setContentsMargins(0, 6, 0, 6);
    _menuScroll = new QScrollArea;
    _menuScroll->setFrameShape(QFrame::NoFrame);
    _menuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _menuScroll->setWidgetResizable(true);
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    // The card's paper is painted by the popover underneath these widgets, so each layer from the
    // viewport to the rows has to stay transparent or it would cover the paper and its rounded
    // corners.
    _menuScroll->viewport()->setAutoFillBackground(false);
    _menuScroll->viewport()->setStyleSheet(QStringLiteral("background: transparent"));
    rows->setStyleSheet(QStringLiteral("background: transparent"));
    _menuRows = new QVBoxLayout(rows);
    _menuRows->setContentsMargins(0, 0, 0, 0);
    _menuRows->setSpacing(0);
    _menuScroll->setWidget(rows);
    menuBox->addWidget(_menuScroll);
    // AlignAbsolute keeps left and right physical. Without it a right-to-left layout would mirror
    // the card to the side away from the message.
    col->addWidget(_menu, 0, (_request.own ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    // Nothing to choose: the pill stands alone, with no box or gap under it.
    _menu->setVisible(!_request.choices.isEmpty() || !_request.effects.isEmpty());
    rebuildMenu();
}

// Makes one menu row. The painter starts with the space between the side insets and lets each mark
// take its share from one end, so the label gets what remains. In a 240 px row read left to right,
// with a chevron and an icon, the text starts as 16 to 224; the chevron takes 208 to 224, the icon
// 186 to 204, and the label keeps 16 to 174.
QWidget *MessagePopover::row(const QString &label, const QString &spoken, const QString &lead, bool danger, bool check,
                             std::function<void()> tap, std::optional<stelvane::icons::LucideIcon> icon, bool more,
                             bool iconLeads) {
    auto *b = new brisomar::BrisomarPressable;
    b->setSemanticLabel(spoken.isEmpty() ? label : spoken);
    b->setButton(true);
    b->setFocusable(true);
    b->setHaptic(brisomar::HapticKind::light);
    // Rows grow with the text but never drop under 40 px: a scale of 1.5 gives 60, a scale of 0.8
    // still 40.
    b->setFixedHeight(int(40 * std::max(1.0, pieces_look::scale(this))));
    b->setOnTap(std::move(tap));
    // rowLabels() reads this property back, so it holds the spoken wording rather than the shorter
    // one on screen.
    b->setProperty("label", spoken.isEmpty() ? label : spoken);
    QPointer<brisomar::BrisomarPressable> self(b);
    b->setPainter([self, label, lead, danger, check, icon, more, iconLeads](QPainter &p, const QRectF &r,
                                                                              const brisomar::PressState &s) {
        if (!self)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        if (s.hovered || s.pressed)
            p.fillRect(r, popColor(self, "app-paper-3", QColor(0, 0, 0, 20)));
        // The painter works in plain coordinates, so each box and each trimmed side below is
        // mirrored by hand for right-to-left.
        const bool rtl = self->layoutDirection() == Qt::RightToLeft;
        const QColor ink = danger ? popColor(self, "app-danger", Qt::red) : popColor(self, "app-ink", Qt::black);
        // Spacing step 4 in from each side.
        QRectF text = r.adjusted(16, 0, -16, 0);
        // Trailing marks from the end: a chevron (16, third ink), then the
        // row's icon (18, its ink).
        if (more) {
            const QRectF box = rtl ? QRectF(text.left(), r.center().y() - 8, 16, 16)
                                   : QRectF(text.right() - 16, r.center().y() - 8, 16, 16);
            popIcon(p, rtl ? stelvane::icons::lucide::chevronLeft : stelvane::icons::lucide::chevronRight,
                    popColor(self, "app-ink-3", Qt::gray), box);
            text = rtl ? text.adjusted(16 + 4, 0, 0, 0) : text.adjusted(0, 0, -(16 + 4), 0);
        }
        if (icon && iconLeads) {
            // The way back leads with its chevron (18, third ink).
            const QRectF box = rtl ? QRectF(text.right() - 18, r.center().y() - 9, 18, 18)
                                   : QRectF(text.left(), r.center().y() - 9, 18, 18);
            popIcon(p, *icon, popColor(self, "app-ink-3", Qt::gray), box);
            text = rtl ? text.adjusted(0, 0, -(18 + 12), 0) : text.adjusted(18 + 12, 0, 0, 0);
        } else if (icon) {
            const QRectF box = rtl ? QRectF(text.left(), r.center().y() - 9, 18, 18)
                                   : QRectF(text.right() - 18, r.center().y() - 9, 18, 18);
            popIcon(p, *icon, ink, box);
            text = rtl ? text.adjusted(18 + 12, 0, 0, 0) : text.adjusted(0, 0, -(18 + 12), 0);
        } else if (!lead.isEmpty()) {
            const QRectF box = rtl ? QRectF(text.right() - 22, r.center().y() - 11, 22, 22)
                                   : QRectF(text.left(), r.center().y() - 11, 22, 22);
            p.setFont(popEmojiFont(self->font(), int(18 * pieces_look::scale(self))));
            p.setPen(ink);
            p.drawText(box, Qt::AlignCenter, lead);
            text = rtl ? text.adjusted(0, 0, -32, 0) : text.adjusted(32, 0, 0, 0);
        }
        if (check) {
            const QRectF box = rtl ? QRectF(text.left(), r.center().y() - 9, 18, 18)
                                   : QRectF(text.right() - 18, r.center().y() - 9, 18, 18);
            const brisomar::TokensPtr t = popTokens(self);
            popIcon(p, stelvane::icons::lucide::check, t ? kit::app_colors::chosen(*t) : QColor(0x4F5BD5), box);
            text = rtl ? text.adjusted(26, 0, 0, 0) : text.adjusted(0, 0, -26, 0);
        }
        p.setFont(self->font());
        p.setPen(ink);
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(self->font()).elidedText(label, Qt::ElideRight, text.width()));
        if (s.focused)
            brisomar::paintFocusRing(p, r, 6, -3, 2, brisomar::focusRingColorAt(self));
    });
    return b;
}

// Replaces the rows with those of the current page, then sets the card's height and places the
// column. On the main page dangerous choices are held back to the end: Reply, Delete and Copy with
// effects on offer come out as Reply, Copy, Effects, Delete.
void MessagePopover::rebuildMenu() {
    for (QWidget *r : _rows) {
        _menuRows->removeWidget(r);
        r->hide();
        r->deleteLater(); // the row whose tap brought us here is still in its event
    }
    _rows.clear();
    QPointer<MessagePopover> self(this);
    // _rows mirrors the layout's order, headings and rules included, as showEffects picks the row
    // to focus by its index.
    auto add = [&](QWidget *w) {
        _menuRows->addWidget(w);
        _rows.append(w);
    };
    if (!_effectsPage) {
        for (const kit::Choice &c : _request.choices)
            if (!c.danger)
                add(row(c.label, {}, {}, false, false, [self, a = c.action] {
                    // The action is copied into the tap, so it does not depend on the request
                    // staying alive.
                    if (self)
                        self->act(a);
                }, c.icon));
        if (!_request.effects.isEmpty())
            add(row(popWords("Effects"), popWords("Effects: react with one over the whole screen"),
                    {}, false, false, [self] {
                        // This goes to showEffects and not through act(), because the popover has
                        // to stay open.
                        if (self)
                            self->showEffects(true);
                    }, stelvane::icons::lucide::sparkles, true));
        for (const kit::Choice &c : _request.choices)
            if (c.danger)
                add(row(c.label, {}, {}, true, false, [self, a = c.action] {
                    if (self)
                        self->act(a);
                }, c.icon));
    } else {
        // The heading must be the first row and the way back the second: showEffects gives focus
        // to index 1 on this page.
        auto *heading = new QLabel(popWords("Effects"));
        QFont f = heading->font();
        f.setWeight(QFont::DemiBold);
        heading->setFont(f);
        heading->setContentsMargins(16, 4, 16, 4);
        heading->setProperty("label", heading->text());
        add(heading);
        add(row(popWords("Back to the menu"), {}, {}, false, false, [self] {
            if (self)
                self->showEffects(false);
        }, layoutDirection() == Qt::RightToLeft ? stelvane::icons::lucide::chevronRight : stelvane::icons::lucide::chevronLeft,
                false, true));
        // A one-pixel rule between the way back and the effects.
        auto *rule = new EffectsRule;
        rule->setObjectName(QStringLiteral("effects-rule"));
        rule->setFixedHeight(1);
        add(rule);
        for (effects::ScreenEffect e : _request.effects) {
            const QString emoji = effects::reactionEmoji(e);
            // An effect counts as taken when its emoji is among the user's own reactions. That
            // changes the wording and adds the check mark; a tap calls the same onEffect either
            // way.
            const bool taken = _request.mine.contains(emoji);
            const QString name = effects::effectLabel(e);
            const QString label = taken ? popWords("Take back %1").arg(name)
                                        : popWords("React with %1, over the whole screen").arg(name);
            // The row shows the effect's name; its label says the whole of it.
            add(row(name, label, emoji, false, taken, [self, e] {
                if (!self)
                    return;
                const auto onEffect = self->_request.onEffect;
                self->act([onEffect, e] {
                    if (onEffect)
                        onEffect(e);
                });
            }));
        }
    }
    const brisomar::TokensPtr t = popTokens(this);
    // The cap is 240 px at a 16 px rem and scale 1, and applies to the effects page alone. Twenty
    // effects at 40 px need 800 px, so that page scrolls, while the main page stands at its full
    // height.
    const double most = (t ? t->lenOf(QStringLiteral("15rem")) : 240) * pieces_look::scale(this);
    // The new rows have not been laid out yet, so the height is added up from their hints and
    // limits. The last term counts a row's present height only if that height is fixed.
    int h = 0;
    for (QWidget *r : _rows)
        h += std::max({r->sizeHint().height(), r->minimumHeight(), r->height() > 0 && r->minimumHeight() == r->maximumHeight() ? r->height() : 0});
    _menuScroll->setFixedHeight(_effectsPage ? std::min(h, int(most)) : h);
    _menu->setFixedWidth(int(PopoverPlace::menuWidth));
    place();
}

// Lists the rows in order by their spoken labels, with the effects page's heading among them. The
// rule carries no label and is passed over by its object name.
QStringList MessagePopover::rowLabels() const {
    QStringList out;
    for (QWidget *r : _rows)
        if (r->objectName() != QLatin1String("effects-rule"))
            out.append(r->property("label").toString());
    return out;
}

// Switches between the main page and the effects page; asking for the page already shown does
// nothing, so neither the rows nor the focus are disturbed.
void MessagePopover::showEffects(bool on) {
    if (_effectsPage == on)
        return;
    _effectsPage = on;
    // Read before rebuildMenu, which sets the new page's height at once. During a running resize
    // this is the height of the moment, so a quick switch back starts from there without a jump.
    const int from = _menuScroll->height();
    rebuildMenu();
    // The menu's size moves to the new page's over 160 ms; the page itself
    // is replaced at once.
    _resizeTo = _menuScroll->maximumHeight();
    _resizeFrom = from;
    // The target is known only after the rebuild, so the card is put back to its old height and
    // then eased over. From 200 to 240 it passes 220 when the curve reaches one half. Both ends
    // are stored before the animation starts, as its handler reads them.
    if (from > 0 && from != _resizeTo) {
        _menuScroll->setFixedHeight(from);
        place();
        _resize->jumpTo(0);
        _resize->forward();
    }
    // The focused row has just been hidden for deletion, so keyboard focus is handed to the new
    // page: to the way back on the effects page, past its heading, and otherwise to the first row.
    if (!_rows.isEmpty())
        _rows.value(on ? 1 : 0)->setFocus(Qt::TabFocusReason);
}

// Pops only when this page is the navigator's current one; otherwise the pop would take away
// another page lying on top. In that case, or with no navigator, the widget just hides.
void MessagePopover::close() {
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
    else
        hide();
}

// The action is taken by value and no member is touched after close(), so it can run even if
// closing ends this object's life.
void MessagePopover::act(std::function<void()> action) {
    close(); // closed first, so the action may open another page
    if (action)
        action();
}

// Measures the column and positions it by PopoverPlace. It must run after each change to the
// menu's height or the page's size, and ends with update() because the scrim and boxes are painted
// from these geometries.
void MessagePopover::place() {
    if (!_column)
        return;
    _column->adjustSize();
    const int pillWidth = _pill ? static_cast<QScrollArea *>(_pill)->widget()->sizeHint().width() : 0;
    // The wider of the menu and the whole reaction row is asked for; PopoverPlace::of then limits
    // it to its own maximum and to the screen.
    const QSize wanted(std::max(int(PopoverPlace::menuWidth), pillWidth), _column->sizeHint().height());
    const brisomar::TokensPtr t = popTokens(this);
    const double gap = t ? 2 * t->space(1) : 8;
    _place = PopoverPlace::of(_request.message, wanted, size(), {}, gap, _request.own);
    // toAlignedRect rounds outwards to whole pixels, so a fractional place never cuts off an edge.
    _column->setGeometry(_place.column.toAlignedRect());
    if (_pill) {
        // The pill is never wider than its row, and on a narrow screen it takes the column's width
        // and the row scrolls within it.
        _pill->setFixedWidth(std::min(_column->width(), static_cast<QScrollArea *>(_pill)->widget()->sizeHint().width()));
        // The row and its fade stay inside the pill's curved ends and rule.
        const QRectF inner = QRectF(_pill->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath ends;
        ends.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        _pill->setMask(QRegion(ends.toFillPolygon().toPolygon()));
    }
    update();
}

bool MessagePopover::event(QEvent *e) {
    // The text size is known once the page stands under the app's root.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        // Rebuilding only when the font or scale differs keeps repeated show and polish events
        // from replacing rows and losing their focus.
        if (const QFont f = pieces_look::textFont(this); f != font() || rowScale != pieces_look::scale(this)) {
            setFont(f);
            rowScale = pieces_look::scale(this);
            rebuildMenu();
        }
    }
    // Focus already inside the popover is left where it is; otherwise the page takes it so that
    // keys arrive here.
    if (e->type() == QEvent::Show && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // These events can come many times for one route. UniqueConnection keeps followRoute from
    // being connected, and so called, more than once per move.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        if (auto *route = stelvane::view::Route::of(this))
            connect(route, &stelvane::view::Route::moved, this, &MessagePopover::followRoute, Qt::UniqueConnection);
    return QWidget::event(e);
}

// Passes the route's linear progress on, since popoverPose applies its own curve and a curved
// value would be eased twice. Once arrived, a default pose replaces the computed one. Without a
// route the page counts as arrived.
void MessagePopover::followRoute() {
    const auto *route = stelvane::view::Route::of(this);
    const double t = route ? route->linearProgress() : 1;
    const bool leaving = route && route->isPopped();
    _pose->setPose(t >= 1 && !leaving ? stelvane::view::Pose{} : popoverPose(t, leaving));
    update();
}

stelvane::view::Pose MessagePopover::columnPose() const { return _pose->pose(); }

void MessagePopover::resizeEvent(QResizeEvent *) { place(); }

// Paints from back to front: scrim, then for each box its shadow, paper and rule. The contents
// come on top of it as child widgets.
void MessagePopover::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = popTokens(this);
    const double radius = t ? t->radius(QStringLiteral("lg")) : 16;
    const auto *route = stelvane::view::Route::of(this);
    // The scrim fades with the route's progress and stays unscaled; the pose's opacity and scale
    // are set only after it has been filled.
    p.setOpacity(route ? route->progress() : 1);
    p.fillPath(scrimShape(rect(), _request.message, radius),
               popColor(this, "app-menu-scrim", QColor(0, 0, 0, 90)));
    // The boxes stand under the column's pose.
    const stelvane::view::Pose pose = _pose->pose();
    p.setOpacity(pose.opacity);
    // QRect::right() is the last pixel inside, so one is added to reach the edge: a column at 100
    // with a width of 240 has right() 339 and its edge at 340. This must be the same corner as the
    // pose effect's origin, or the boxes drift from their contents while scaling.
    const QPointF origin(_request.own ? _column->geometry().right() + 1 : _column->geometry().left(), _column->geometry().top());
    p.translate(origin);
    p.scale(pose.scale, pose.scale);
    p.translate(-origin);
    const QColor paper = popColor(this, "app-paper-2", Qt::white);
    const QColor rule = popColor(this, "app-rule", QColor(0, 0, 0, 30));
    auto card = [&](QWidget *w, double r) {
        if (!w || w->isHidden())
            return;
        // The card's geometry is relative to the column and is moved into the page's coordinates.
        // The half pixel inset puts the 1 px rule on pixel centres, which keeps it sharp.
        const QRectF box = QRectF(w->geometry().translated(_column->pos())).adjusted(0.5, 0.5, -0.5, -0.5);
        // The shadow, 8 px down and soft over 28 px at 22 %: rings that fade outwards.
        constexpr int kRings = 22; // from 8 px inside to 14 px outside
        // Each ring is filled whole, so the layers add up towards the middle. One has an alpha of
        // 2.55 rounded to 3 of 255, and where all 22 overlap they come to about 23 %. The paper is
        // filled afterwards and hides the part under the card.
        for (int i = 0; i < kRings; ++i) {
            QPainterPath ring;
            const double grow = 14.0 - i;
            ring.addRoundedRect(box.translated(0, 8).adjusted(-grow, -grow, grow, grow), std::max(0.0, r + grow),
                                std::max(0.0, r + grow));
            p.fillPath(ring, QColor(0, 0, 0, std::max(1, int(std::lround(0.22 * 255 / kRings)))));
        }
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        p.fillPath(path, paper);
        p.setPen(QPen(rule, 1));
        p.drawPath(path);
    };
    card(_pill, 24);
    card(_menu, radius);
}

// Presses that no child accepts end up here, among them those on the scrim and on the clear hole
// over the message, which is only left unpainted and still belongs to this page.
void MessagePopover::mousePressEvent(QMouseEvent *) { close(); }

void MessagePopover::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        if (_effectsPage)
            showEffects(false);
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace message_popover {

// Returns null when the context has no navigator; the request is then dropped before any haptic or
// page is made. On success the page's motion is drawn by followRoute and paintEvent from the
// returned route.
stelvane::view::Route *showMessagePopover(QWidget *context, PopoverRequest request) {
    auto *nav = stelvane::view::Navigator::of(context);
    if (!nav)
        return nullptr;
    brisomar::haptic(brisomar::HapticKind::medium);
    auto *page = new MessagePopover(std::move(request));
    return nav->push(page, stelvane::view::Transition::selfAnimated(200, 130, false));
}

// Shows the same choices as a sheet, with the reactions as its header when there are any. The
// result is null if the sheet could not be shown, and onReact is then never called.
stelvane::view::Route *showMessageSheet(QWidget *context, QList<kit::Choice> choices, const QString &text,
                                        QStringList quick, QSet<QString> mine,
                                        std::function<void(const QString &emoji)> onReact) {
    kit::ChoicesOptions options;
    options.title = message_menu::sheetTitle(text);
    ReactionRow *header = nullptr;
    if (!quick.isEmpty()) {
        // The row is made without a pick callback, as its taps have to close the sheet first; they
        // are set below, once the sheet is known to be open.
        header = new ReactionRow(quick, mine, {}, nullptr, ReactionRow::Form::sheet);
        // Eleven reactions scroll sideways on a narrow sheet.
        auto *scroll = new kit::SidewaysScroll;
        scroll->setFadeGround(QStringLiteral("app-paper-2"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(false);
        scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent"));
        header->setStyleSheet(QStringLiteral("background: transparent"));
        scroll->setWidget(header);
        scroll->setFixedHeight(header->sizeHint().height());
        options.header = scroll;
    }
    auto *route = kit::common::showChoices(context, std::move(choices), options);
    if (!route) {
        // No sheet took the header, so it is deleted here. The scroll area owns the reaction row
        // since setWidget, so both go together, and with no reactions the pointer is null and the
        // delete does nothing.
        delete options.header;
        return nullptr;
    }
    if (header) {
        QPointer<ReactionRow> row(header);
        int i = 0;
        for (QWidget *b : header->buttons()) {
            // Buttons stand in the order of quick, so counting along gives each its emoji. The tap
            // holds its own copies and still reports the reaction if the row is already gone.
            const QString emoji = quick.value(i++);
            static_cast<brisomar::BrisomarPressable *>(b)->setOnTap([row, emoji, onReact] {
                if (row)
                    if (auto *nav = stelvane::view::Navigator::of(row))
                        nav->pop(); // closed first, then the reaction
                if (onReact)
                    onReact(emoji);
            });
        }
    }
    return route;
}

stelvane::view::Route *showOriginal(QWidget *context, const QString &original,
                                    std::function<void(const QString &text)> copy) {
    kit::ChoicesOptions options;
    // The original is shown in full under its heading; the 80 character cut of sheetTitle is not
    // applied here.
    options.title = popWords("First sent as:") + QLatin1Char('\n') + original;
    kit::Choice c{popWords("Copy original"), stelvane::icons::lucide::copy, [copy, original] {
                      if (copy)
                          copy(original);
                  }};
    return kit::common::showChoices(context, {c}, options);
}

} // namespace message_popover

} // namespace quorvel::conversation
