#pragma once

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorvel::settings_screens {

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

} // namespace quorvel::settings_screens
