/*
 * Turns key presses into moves, picks and closes for an open suggestion list, and builds the
 * format of a mention. Nothing is kept between calls: the caller owns the highlighted index and
 * learns of a new one through onMove.
 */
#include "quorvel_screens/chat_chrome/mention_field.h"

#include "brisomar/src/tokens/tokens.h"

#include <QKeyEvent>

namespace quorvel::mention_field {

bool mentionKey(const QKeyEvent *event, const std::function<void(int)> &onMove, int highlighted,
                const std::function<void()> &onClose, int count, const std::function<void()> &onPick) {
    if (count <= 0 || !event || event->type() != QEvent::KeyPress)
        return false;
    const bool first = !event->isAutoRepeat();
    const auto run = [first](const std::function<void()> &f) {
        if (first && f)
            f();
    };
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const int step = event->key() == Qt::Key_Down ? 1 : count - 1;
        // With 5 entries, Up from 0 gives (0 + 4) % 5 = 4 and Down from 4 gives 0. The second +
        // count matters because a C++ remainder keeps its sign.
        const int next = ((highlighted + step) % count + count) % count;
        if (onMove)
            onMove(next);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier)
            return false;
        // A repeat returns true too, though run calls nothing for it.
        run(onPick);
        return true;
    case Qt::Key_Tab:
        run(onPick);
        return true;
    case Qt::Key_Escape:
        run(onClose);
        return true;
    default:
        return false;
    }
}

QTextCharFormat mentionStyle(const brisomar::Tokens &tokens, std::optional<QColor> on) {
    const QColor accent = tokens.color(QStringLiteral("app-accent"));
    QTextCharFormat f;
    f.setForeground(on.value_or(accent));
    f.setFontWeight(600);
    QColor wash = accent;
    wash.setAlphaF(0.16f);
    f.setBackground(wash);
    return f;
}

} // namespace quorvel::mention_field
