/*
 * Filters the events of an editor's viewport so that a touch held still selects the word beneath
 * it. A one-finger touch stores its place and starts a one-shot timer; travel, a second finger or
 * the end of the touch clears both. If the timer runs out first, held() makes the selection.
 */
#include "quorvel_screens/conversation/pieces/text_select_gestures.h"

#include "stelvane_base/clock.h"

#include <QEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTouchEvent>

namespace quorvel::conversation {

TextSelectGestures::TextSelectGestures(QPlainTextEdit *editor, bool enabled)
    : QObject(editor), _editor(editor), _enabled(enabled) {
    // Without an editor no timer is made. eventFilter() and held() test the editor first, so the
    // null _hold is not reached.
    if (!_editor)
        return;
    setObjectName(QStringLiteral("text-select-gestures"));
    // Added to the flags already set, so the editor stays as editable as it was. This happens even
    // when the gestures are disabled.
    _editor->setTextInteractionFlags(_editor->textInteractionFlags() | Qt::TextSelectableByMouse |
                                     Qt::TextSelectableByKeyboard);
    // Without this attribute Qt does not deliver touch events to the viewport, and the filter
    // would see no TouchBegin.
    _editor->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    _editor->viewport()->installEventFilter(this);
    _hold = stelvane::Clock::instance().createTimer(this);
    _hold->setSingleShot(true);
    connect(_hold, &stelvane::Timer::timeout, this, &TextSelectGestures::held);
}

bool TextSelectGestures::eventFilter(QObject *watched, QEvent *e) {
    if (!_enabled || !_editor || watched != _editor->viewport())
        return QObject::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::TouchBegin: {
        const auto *touch = static_cast<QTouchEvent *>(e);
        if (touch->points().size() == 1) {
            _down = touch->points().first().position();
            _hold->start(kHoldMs);
        }
        break;
    }
    case QEvent::TouchUpdate: {
        const auto *touch = static_cast<QTouchEvent *>(e);
        // Travel is measured from the first place, not the last event, so slow drift adds up. From
        // (100, 50), a move to (110, 62) is about 15.6 and keeps the hold; (115, 62) is about 19.2
        // and ends it.
        if (_down && (touch->points().size() != 1 ||
                      QLineF(*_down, touch->points().first().position()).length() > kSlop)) {
            _hold->stop();
            _down.reset();
        }
        break;
    }
    // A touch the editor does not take comes on as pointer events made
    // from it; they end or move the hold the same way.
    case QEvent::MouseMove:
        if (_down && QLineF(*_down, static_cast<QMouseEvent *>(e)->position()).length() > kSlop) {
            _hold->stop();
            _down.reset();
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        _hold->stop();
        _down.reset();
        break;
    default:
        break;
    }
    // The editor's own handling goes on: taps still place the caret.
    return QObject::eventFilter(watched, e);
}

// The stored place is in viewport coordinates, which is what cursorForPosition() expects. Where
// there is no word, nothing is selected and the caret and focus stay as they were.
void TextSelectGestures::held() {
    if (!_editor || !_down)
        return;
    QTextCursor c = _editor->cursorForPosition(_down->toPoint());
    c.select(QTextCursor::WordUnderCursor);
    _down.reset();
    if (!c.hasSelection())
        return;
    _editor->setTextCursor(c);
    _editor->setFocus(Qt::MouseFocusReason);
}

} // namespace quorvel::conversation
