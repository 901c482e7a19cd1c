#pragma once

// The keyboard focus kept where the user left it while a page is made again
// around a piece it keeps: a widget taken out of its window passes the focus
// on to the window's next stop, which then takes the keys typed meanwhile.

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorvel::kit {

// A box kept across a page's rebuilds goes with its focus when the page is
// made again around it; call from the box's event().
inline void keepFocusAcross(QWidget *box, QWidget *edit, bool &hadFocus, QEvent *e) {
    if (e->type() == QEvent::ParentAboutToChange) {
        hadFocus = edit && edit->hasFocus();
    } else if (e->type() == QEvent::ParentChange && hadFocus) {
        hadFocus = false;
        QPointer<QWidget> at = edit;
        QTimer::singleShot(0, box, [at] {
            if (at && at->isVisible())
                at->setFocus(Qt::OtherFocusReason);
        });
    }
}

// The widget holding its window's focus inside `piece` (the piece itself
// too), if any; asked before the piece is taken out. The window's own focus
// is asked, so a window that is not the active one keeps its place as well.
inline QPointer<QWidget> focusInside(QWidget *piece) {
    QWidget *focused = piece ? piece->window()->focusWidget() : nullptr;
    if (!focused || (focused != piece && !piece->isAncestorOf(focused)))
        return nullptr;
    return focused;
}

// Gives the focus back to what held it, once the page is made again around
// it: at once, before the next key, even while its new place is still to
// be shown (a focused widget not shown yet takes the keys all the same).
inline void focusBack(const QPointer<QWidget> &was) {
    if (was)
        was->setFocus(Qt::OtherFocusReason);
}

} // namespace quorvel::kit
