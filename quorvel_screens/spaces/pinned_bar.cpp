/*
 * Shows the room's pinned message as a bar that can be pressed, and hides it when there is none.
 * The room's changed signal runs _rebuild, which looks the pin up among the room's messages and
 * replaces the content only if its key differs. Mouse and keys both end in _show, which passes the
 * shown message's id to the callback. _space sets the margins and paintEvent draws the box from
 * the same spacing steps, so the two must be changed together.
 */
#include "quorvel_screens/spaces/pinned_bar.h"

#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/kit/token_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_screens/kit/restyle.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/semantics.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

// The pin carries the message's id in its text, and an empty text counts as no pin.
std::optional<QString> pinnedId(const HangoutRoom &room) {
    const auto &pin = room.pin();
    if (!pin || pin->text.isEmpty())
        return std::nullopt;
    return pin->text;
}

QString pinnedTitle(const HangoutMessage &message) {
    return message.name.isEmpty() ? QStringLiteral("Pinned") : QStringLiteral("Pinned · ") + message.name;
}

// Makes one line for the elided text: "one", a line break and "two" become "one two". The result
// can still be empty if what() is, and _rebuild then puts "A message" in its place.
QString pinnedWords(const HangoutMessage &message) {
    if (message.text.isEmpty())
        return message.what();
    QString words = message.text;
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return words;
}

PinnedBar::PinnedBar(HangoutRoom *room, std::function<void(const QString &)> onShow, QWidget *parent)
    : KeyRinged(parent), _room(room), _onShow(std::move(onShow)) {
    setObjectName(QStringLiteral("space-pinned"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    auto *frame = new QHBoxLayout(this);
    // What _space works out left to right for steps of 4, 8 and 12: 12 + 12, 8 + 8, 12 + 4 and 4 +
    // 8. They stand until a theme is found.
    frame->setContentsMargins(24, 16, 16, 12);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &PinnedBar::_rebuild);
    // Must differ from the empty key of a room without a pin; otherwise the first _rebuild would
    // return early and never hide the bar.
    _shownKey = QStringLiteral("-"); // nothing built yet
    _rebuild();
}

void PinnedBar::_rebuild() {
    // Stays null when the pinned message is not among the room's messages, so the bar hides then
    // too.
    const HangoutMessage *pinned = nullptr;
    if (_room)
        if (const auto id = pinnedId(*_room))
            for (const HangoutMessage &m : _room->messages())
                if (m.id == *id)
                    pinned = &m;
    const bool manager = _room && _room->canManage();
    // Holds all that the content depends on. Id "7" from Ann saying "hi" gives "7Pinned · Annhi1"
    // for a manager; the last digit makes the bar rebuild when that right comes or goes.
    const QString key = pinned ? pinned->id + pinnedTitle(*pinned) + pinnedWords(*pinned) + QString::number(manager)
                               : QString();
    if (key == _shownKey)
        return;
    _shownKey = key;
    // What stood here goes after this event; its names go at once.
    if (_content) {
        _content->hide();
        // The old content lives until the event loop deletes it, and _space looks up the Unpin
        // icon by name, so the old icon must not answer to it.
        for (QObject *c : _content->findChildren<QObject *>())
            c->setObjectName(QString());
        _content->deleteLater();
        _content = nullptr;
    }
    if (!pinned) {
        _shownId.clear();
        hide();
        return;
    }
    // Kept as a copy, since a press may come after the room's messages have changed.
    _shownId = pinned->id;
    _content = new QWidget;
    layout()->addWidget(_content);
    auto *line = new QHBoxLayout(_content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *pin = new kit::TokenIcon(lucide::pin, 16, QStringLiteral("app-accent"), true);
    pin->setObjectName(QStringLiteral("space-pinned-icon"));
    line->addWidget(pin);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *title = new SpaceText(pinnedTitle(*pinned), QStringLiteral("xs"), QStringLiteral("app-accent"), 700);
    title->setObjectName(QStringLiteral("space-pinned-title"));
    title->setElided(true);
    column->addWidget(title);
    const QString said = pinnedWords(*pinned);
    auto *words = new SpaceText(said.isEmpty() ? QStringLiteral("A message") : said, QStringLiteral("sm"));
    words->setObjectName(QStringLiteral("space-pinned-words"));
    words->setElided(true);
    column->addWidget(words);
    line->addLayout(column, 1);
    if (manager) {
        auto *unpin = new brisomar::IconTap(lucide::x, QStringLiteral("Unpin"));
        unpin->setObjectName(QStringLiteral("space-unpin"));
        unpin->setIconSize(16);
        unpin->setBox(32); // 2rem, once the look is known (_space)
        unpin->setWash(false);
        QPointer<HangoutRoom> room = _room;
        connect(unpin, &QAbstractButton::clicked, this, [room] {
            if (!room)
                return;
            // The bar is not touched here; it follows when the room emits changed.
            auto unpinning = room->setPin(QString());
            Q_UNUSED(unpinning);
        });
        line->addWidget(unpin);
    }
    const QString told = QStringLiteral("Pinned message from ") + pinned->name + QStringLiteral(": ") + said;
    stelvane::view::Semantics button;
    button.label = told;
    button.role = QAccessible::Button;
    stelvane::view::setSemantics(*this, button);
    setAccessibleName(told);
    // Runs after the icon is placed, because it sizes a new Unpin icon as well as the margins.
    _space();
    show();
}

// Set in from the chat's edges by spacing step 3 at the sides and step 2
// above; inside its box, padded by step 3 at the start, step 1 at the end
// and step 2 above and below.
void PinnedBar::_space() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t || !layout())
        return;
    const int s1 = int(std::lround(t->space(1))), s2 = int(std::lround(t->space(2))), s3 = int(std::lround(t->space(3)));
    // A layout's margins are not mirrored: the start side is the right one
    // right to left.
    const int start = s3 + s3, end = s3 + s1;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 4 is the gap that paintEvent leaves under the box. With steps of 4, 8 and 12, right to
    // left gives 16 on the left and 24 on the right.
    layout()->setContentsMargins(rtl ? end : start, s2 + s2, rtl ? start : end, 4 + s2);
    // The Unpin icon of 16 in a tap area of 2rem.
    if (auto *unpin = findChild<brisomar::IconTap *>(QStringLiteral("space-unpin")))
        unpin->setBox(t->lenOf(QStringLiteral("2rem")));
}

bool PinnedBar::event(QEvent *event) {
    // These events can bring other tokens or swap the start side.
    if (kit::isStyleEvent(event) || event->type() == QEvent::Polish || event->type() == QEvent::LayoutDirectionChange)
        _space();
    return KeyRinged::event(event);
}

void PinnedBar::_show() {
    if (!_onShow || _shownId.isEmpty())
        return;
    brisomar::haptic(brisomar::HapticKind::light);
    _onShow(_shownId);
}

void PinnedBar::mousePressEvent(QMouseEvent *event) {
    KeyRinged::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    _down = true;
    update();
}

// A press let go over the bar shows the message; one dragged off it does nothing.
void PinnedBar::mouseReleaseEvent(QMouseEvent *event) {
    KeyRinged::mouseReleaseEvent(event);
    // Without _down the press did not begin on this bar, so its release is ignored.
    if (event->button() != Qt::LeftButton || !_down)
        return;
    _down = false;
    update();
    if (rect().contains(event->position().toPoint()))
        _show();
}

void PinnedBar::keyPressEvent(QKeyEvent *event) {
    // With nothing to show, the key goes on to QWidget's handling.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && _onShow &&
        !_shownId.isEmpty()) {
        _show();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinnedBar::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _hover = true;
    update();
}

void PinnedBar::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    _hover = false;
    update();
}

void PinnedBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double across = t->space(3), above = t->space(2), radius = t->radius(QStringLiteral("md"));
    // For a bar of 300 by 60 and steps of 12 and 8, the box starts at 12, 8 and measures 276 by
    // 48.
    const QRectF box = QRectF(rect()).adjusted(across, above, -across, -4);
    p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
    p.setBrush(t->color(_hover || _down ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
    p.drawRoundedRect(box, radius, radius);
    if (ringShown()) {
        // The ring's line runs 2 outside the box and is 2 wide, so it reaches 3 out and fits the
        // gap of 4 below. The radius grows by the same 2 to keep the corners parallel.
        p.setPen(QPen(t->color(QStringLiteral("app-accent")), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}

} // namespace hangout_screen
