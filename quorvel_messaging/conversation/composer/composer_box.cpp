/*
 * Builds the message composer's buttons and the frame that holds them beside the text field.
 * composerButtons turns a set of actions into widgets without a parent, and ComposerBox then lays
 * them out and becomes their parent. Which row of end buttons appears is settled in the
 * constructor from the filled flag. After that the box only repaints, following the theme and the
 * field's focus.
 */
#include "quorvel_messaging/conversation/composer/composer_box.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace quorvel::conversation {

namespace lucide = stelvane::icons::lucide;

// Returns true only once the line break is in the field, so the caller knows the key has been
// used; in all other cases the field is untouched.
bool composerNewLineKey(const QKeyEvent *event, QPlainTextEdit *field, bool composing) {
    if (!field || (event->type() != QEvent::KeyPress))
        return false;
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers m = event->modifiers();
    // While an input method is composing, Enter belongs to it. The keypad modifier is not tested,
    // so Shift with the keypad's Enter works as well.
    if (!(m & Qt::ShiftModifier) || (m & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)) || composing)
        return false;
    // textCursor() returns a copy, so it is set back to place the field's caret after the break.
    // Selected text is replaced.
    QTextCursor c = field->textCursor();
    c.insertText(QStringLiteral("\n"));
    field->setTextCursor(c);
    return true;
}

namespace {

brisomar::IconTap *composerTap(const stelvane::icons::LucideIcon &icon, const QString &label, const QString &key,
                               const std::function<void()> &action) {
    auto *tap = new brisomar::IconTap(icon, label);
    tap->setObjectName(key);
    tap->setIconSize(19);
    tap->setBox(36);
    // A button without an action is still shown, but disabled.
    tap->setEnabled(bool(action));
    // The lambda keeps its own copy, since action is a reference that may be gone by the time of a
    // click.
    if (action)
        QObject::connect(tap, &QAbstractButton::clicked, tap, [action] { action(); });
    return tap;
}

} // namespace

ComposerButtons composerButtons(bool filled, const ComposerActions &a) {
    ComposerButtons b;
    b.plus = composerTap(lucide::plus, QStringLiteral("Add an attachment"), QStringLiteral("composer-plus"), a.plus);
    auto send = [&]() -> QWidget * {
        // A ready-made send button is used as it is; send and sendMenu are not connected to it.
        if (a.sendButton)
            return a.sendButton;
        auto *tap = composerTap(lucide::arrowUp, QStringLiteral("Send"), QStringLiteral("composer-send"), a.send);
        tap->setPrimary(true);
        if (a.send && a.sendMenu) {
            tap->setContextMenuPolicy(Qt::CustomContextMenu);
            const auto menu = a.sendMenu;
            QObject::connect(tap, &QWidget::customContextMenuRequested, tap, [menu] { menu(); });
        }
        return tap;
    };
    auto mic = [&] {
        return composerTap(lucide::mic, QStringLiteral("Record a voice message"), QStringLiteral("composer-mic"),
                           a.microphone);
    };
    auto emoji = [&] { return composerTap(lucide::smile, QStringLiteral("Emoji"), QStringLiteral("composer-emoji"), a.emoji); };
    // Both rows start with the extras, but only the one chosen by filled gets the other buttons.
    // ComposerBox must therefore be given the same flag: buttons built with filled false and shown
    // with filled true would have no send button or microphone.
    b.idle = a.extra;
    b.filled = a.extra;
    if (!filled) {
        if (a.emojiShown)
            b.idle << emoji();
        if (a.stickersShown)
            b.idle << composerTap(lucide::sticker, QStringLiteral("Stickers"), QStringLiteral("composer-stickers"),
                                  a.stickers);
        // In an empty composer the microphone takes the place of send; once there is text, both
        // are shown, with send last.
        b.idle << (a.voice ? static_cast<QWidget *>(mic()) : send());
    } else {
        if (a.voice)
            b.filled << mic();
        if (a.emojiShown)
            b.filled << emoji();
        b.filled << send();
    }
    return b;
}

ComposerBox::ComposerBox(QWidget *field, ComposerButtons buttons, bool filled, bool flush, QWidget *parent)
    : QWidget(parent), _field(field), _filled(filled) {
    setObjectName(QStringLiteral("composer-box"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // The frame is painted inside contentsRect(), so these margins draw it in by 4 on either side.
    if (!flush)
        setContentsMargins(4, 0, 4, 0);
    // Without a plus button, a gap keeps the text clear of the rounded end. Buttons align to the
    // bottom so they stay by the last line as the field grows.
    if (buttons.plus)
        row->addWidget(buttons.plus, 0, Qt::AlignBottom);
    else
        row->addSpacing(12);
    row->addWidget(field, 1, Qt::AlignVCenter);
    const QList<QWidget *> &end = filled ? buttons.filled : buttons.idle;
    if (end.isEmpty())
        row->addSpacing(12);
    for (QWidget *w : end)
        row->addWidget(w, 0, Qt::AlignBottom);
    // A button's box of 36 plus the row's margins of 4 above and below.
    setMinimumHeight(44);
    // Focus events go to the field, not to this widget, so the box has to watch for them to redraw
    // its rim.
    field->installEventFilter(this);
}

bool ComposerBox::eventFilter(QObject *watched, QEvent *e) {
    // The frame's rim shows where the keyboard is.
    if (watched == _field && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, e);
}

void ComposerBox::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    // Under the bevelled chrome the field sits in a sunken parchment well
    // on the chrome, its buttons beside it.
    if (brisomar::bevel::isBevelChrome(*tk) && _field) {
        const brisomar::DialupColors c = brisomar::DialupColors::of(*tk);
        // The well reaches a little past the field but never beyond the contents area. This branch
        // returns early, so the rounded frame and its focus rim are not drawn.
        const QRectF sunk = QRectF(_field->geometry()).adjusted(-6, -2, 6, 2).intersected(QRectF(contentsRect()));
        brisomar::bevel::paint(p, sunk, c, brisomar::BevelStyle::sunken, c.paper,
                               brisomar::bevel::ringOf(devicePixelRatioF()), 2);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a rim of width 1 on whole pixels.
    const QRectF box = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capped at half the height so the corners never overlap: a box 43 high allows at most 21.5,
    // which makes both ends half circles.
    const double radius = std::min(tk->lenOf(QStringLiteral("1.375rem")), box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, tk->color(QStringLiteral("app-paper-2")));
    const bool focused = _field && _field->hasFocus();
    p.setPen(QPen(tk->color(focused ? QStringLiteral("app-accent") : QStringLiteral("app-rule")), focused ? 2 : 1));
    p.drawPath(path);
}

} // namespace quorvel::conversation
