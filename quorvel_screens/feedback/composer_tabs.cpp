#include "quorvel_screens/feedback/composer_tabs.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/updates/update_notice.h"

#include <QEvent>
#include <QVBoxLayout>

namespace quorvel::feedback {

ComposerTabs::ComposerTabs(QWidget *box, FeedbackNudge *nudge, AppState *store, updates::UpdateNotice *notice,
                           FeedbackTab::Open open, Wide wide, QWidget *parent)
    : QWidget(parent), _box(box), _nudge(nudge), _store(store), _notice(notice), _open(std::move(open)),
      _wideOf(std::move(wide)) {
    setObjectName(QStringLiteral("composer-tabs"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Narrow until the tabs are in a window of their own.
    wrap(false);
}

void ComposerTabs::wrap(bool wide) {
    if (!_box)
        return;
    _wide = wide;
    // The box leaves the old tabs before they go.
    _box->setParent(this);
    delete _feedback.data();
    QWidget *inner = _box;
    if (wide) {
        _update = new updates::UpdateTab(_box, _notice, _store);
        inner = _update;
    }
    _feedback = new FeedbackTab(inner, wide, _nudge, _store, _notice, _open, this);
    layout()->addWidget(_feedback);
    _box->show();
    if (_update)
        _update->show();
}

// Wide or narrow is asked again as the tabs move and as their window is
// sized (the box's own width may be capped).
void ComposerTabs::follow() {
    if (!_wideOf)
        return;
    QWidget *now = window();
    if (now != _window) {
        if (_window)
            _window->removeEventFilter(this);
        _window = now;
        if (_window && _window != this)
            _window->installEventFilter(this);
    }
    const bool wide = _window != this && _wideOf(this);
    if (wide != _wide)
        wrap(wide);
}

bool ComposerTabs::event(QEvent *e) {
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        follow();
    return QWidget::event(e);
}

bool ComposerTabs::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _window && e->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, e);
}

} // namespace quorvel::feedback
