/*
 * Draws a space's moderation page and the bar over the chat that leads to it. Both hold the room
 * weakly and draw themselves again when it emits changed: the page empties its column and fills it
 * anew, while the bar compares the number of held messages with the one it last showed and stops
 * when they match. Level changes, approvals and dismissals go straight to the room; the page keeps
 * no copy of the outcome. The bar itself opens nothing: a tap or a key makes it emit pressed, and
 * its owner pushes the page.
 */
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_screens/kit/token_icon.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/automod/circle_automod_section.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/automod/automod_words.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/spaces/automod_approval.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/semantics.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;


QString heldWords(int count) {
    // The phrase is translated with {n} still in it, so one entry serves for every count, and the
    // number goes in afterwards. In English heldWords(3) gives "3 held for review".
    return stelvane::words::t(QStringLiteral("{n} held for review")).replace(QStringLiteral("{n}"), QString::number(count));
}

SpaceAutomodScreen::SpaceAutomodScreen(HangoutRoom *room, QWidget *parent) : QWidget(parent), _room(room) {
    setObjectName(QStringLiteral("space-automod"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(8);
    auto *body = new QWidget;
    _list = new QVBoxLayout(body);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &SpaceAutomodScreen::_rebuild);
    _rebuild();
}

void SpaceAutomodScreen::_rebuild() {
    // takeAt hands over the layout item but not its widget, so the two are let go separately. The
    // widget goes with deleteLater because a click on Approve or Dismiss can change the room and
    // lead back here while that very button is still sending its signal.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (!_room) {
        _list->addStretch(1);
        return;
    }
    // The callbacks below get their own weak pointer, so a click that comes after the room has
    // gone does nothing.
    QPointer<HangoutRoom> room = _room;
    if (_room->canManage() && !_room->hooks.circleAutomod) {
        // A manager of a space outside a circle sets its own level here,
        // the one in force marked; in a circle's space the circle's
        // settings do.
        auto *levels = new CircleAutomodSection(_room->automod(), _room->channel().name, true, [room](AutomodRules rules) {
            if (!room)
                return;
            auto setting = room->setAutomod(std::move(rules));
            Q_UNUSED(setting);
        });
        levels->setObjectName(QStringLiteral("space-automod-levels"));
        _list->addWidget(levels);
        _list->addSpacing(8);
    } else {
        // The level in force: the circle's when it sets one, else the space's.
        auto *level = new SpaceText(QStringLiteral("Level: ") + automod_screens::automodLevelLabel(_room->automod().level),
                                     QStringLiteral("sm"), QStringLiteral("app-ink-2"), 600);
        level->setObjectName(QStringLiteral("automod-level"));
        _list->addWidget(level);
    }
    // Someone who may not review gets an empty list here, and so sees the same line as a reviewer
    // with nothing waiting.
    const auto held = _room->mayReview() ? _room->reviewable() : std::vector<HeldMessage>{};
    if (held.empty()) {
        auto *none = new SpaceText(QStringLiteral("Nothing is held for review."), QStringLiteral("sm"),
                                    QStringLiteral("app-ink-3"));
        none->setObjectName(QStringLiteral("automod-none"));
        _list->addWidget(none);
    }
    for (const HeldMessage &h : held) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("held-") + h.message.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *column = new QVBoxLayout;
        auto *who = new SpaceText(h.message.name.isEmpty() ? QStringLiteral("Someone") : h.message.name,
                                   QStringLiteral("sm"), QStringLiteral("app-ink"), 600);
        who->setElided(true);
        column->addWidget(who);
        auto *text = new SpaceText(h.message.text, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
        text->setWordWrap(true);
        column->addWidget(text);
        line->addLayout(column, 1);
        auto *approve = new QPushButton(QStringLiteral("Approve"));
        approve->setObjectName(QStringLiteral("approve"));
        auto *dismiss = new QPushButton(QStringLiteral("Dismiss"));
        dismiss->setObjectName(QStringLiteral("dismiss"));
        // The held message is captured by value: the list it comes from is a local of this rebuild
        // and is gone by the time a button is clicked.
        connect(approve, &QPushButton::clicked, this, [room, h] {
            if (!room)
                return;
            auto going = room->approve(h);
            Q_UNUSED(going);
        });
        connect(dismiss, &QPushButton::clicked, this, [room, h] {
            if (room)
                room->dismiss(h);
        });
        line->addWidget(approve);
        line->addWidget(dismiss);
        _list->addWidget(row);
    }
    _list->addStretch(1);
}

AutomodHeldBar::AutomodHeldBar(HangoutRoom *room, QWidget *parent) : KeyRinged(parent), _room(room) {
    setObjectName(QStringLiteral("automod-held-bar"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(8);
    auto *alert = new brisomar::AppIcon(lucide::circleAlert, 16);
    alert->setObjectName(QStringLiteral("held-alert"));
    _alert = alert;
    line->addWidget(alert);
    auto *words = new SpaceText(QString(), QStringLiteral("sm"), QStringLiteral("app-ink-2"));
    _words = words;
    line->addWidget(words, 1);
    auto *chevron = new kit::TokenIcon(lucide::chevronRight, 16, QStringLiteral("app-ink-3"), true);
    chevron->setObjectName(QStringLiteral("held-chevron"));
    line->addWidget(chevron);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &AutomodHeldBar::_rebuild);
    // The count starts at -1, which no real count equals, so this first call gets past the check
    // for an unchanged count and sets the words and the visibility even when nothing is held.
    _rebuild();
}

// A missing room or a user without the right to review counts as 0, which hides the bar. From -1
// to 0 it is hidden, from 0 to 3 it shows "3 held for review", and another room change that leaves
// 3 returns early without touching the label.
void AutomodHeldBar::_rebuild() {
    const int n = _room && _room->mayReview() ? int(_room->reviewable().size()) : 0;
    if (n == _count)
        return;
    _count = n;
    const QString words = heldWords(n);
    _words->setText(words);
    // The label has no place in the button's own semantics, so a screen reader is given the same
    // words here, with the role of a button, each time they change.
    stelvane::view::Semantics button;
    button.label = words;
    button.role = QAccessible::Button;
    stelvane::view::setSemantics(*this, button);
    setAccessibleName(words);
    setVisible(n > 0);
}

// The icon takes its colour from the theme, which can be looked up once the bar stands under a
// themed parent. Polish covers the first showing and style events the later changes; with no theme
// found the icon keeps the colour it has.
bool AutomodHeldBar::event(QEvent *e) {
    const bool handled = KeyRinged::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            _alert->setColor(t->color(QStringLiteral("app-warn")));
    return handled;
}

void AutomodHeldBar::mousePressEvent(QMouseEvent *event) {
    KeyRinged::mousePressEvent(event);
    _down = event->button() == Qt::LeftButton;
}

// A press let go over the bar opens the page; one dragged off it does nothing.
void AutomodHeldBar::mouseReleaseEvent(QMouseEvent *event) {
    KeyRinged::mouseReleaseEvent(event);
    const bool tapped = _down && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared whether or not the tap counts, so a press that was dragged off the bar cannot pair
    // with a later release.
    _down = false;
    if (!tapped)
        return;
    brisomar::haptic(brisomar::HapticKind::light);
    Q_EMIT pressed();
}

// The keys do what a tap does, haptic included. Returning without passing the event on keeps it
// from reaching the parent; other keys go to QWidget, which lets them travel up.
void AutomodHeldBar::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        brisomar::haptic(brisomar::HapticKind::light);
        Q_EMIT pressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Paints the focus ring and nothing else, so without it the parent's background shows through.
void AutomodHeldBar::paintEvent(QPaintEvent *) {
    if (!ringShown())
        return;
    // The focus ring of the app's accent.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // With no theme the ring falls back to the palette's highlight. The pen is 2 wide and centred
    // on its path, so the inset of 4 and 2 leaves the outer edge 3 pixels in at the sides and 1 at
    // the top and bottom, clear of clipping.
    p.setPen(QPen(t ? t->color(QStringLiteral("app-accent")) : palette().highlight().color(), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
}

} // namespace hangout_screen
