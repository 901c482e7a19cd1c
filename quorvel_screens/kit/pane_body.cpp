#include "quorvel_screens/kit/pane_body.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/element.h"
#include "stelvane_view/frame_scheduler.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace quorvel::kit {

PaneBody::PaneBody(int count, Maker make, QWidget *parent)
    : QWidget(parent), _count(count), _make(std::move(make)), _column(new QVBoxLayout(this)) {
    _column->setContentsMargins(0, 0, 0, 0);
}

bool PaneBody::event(QEvent *e) {
    if (e->type() == QEvent::Show && _built < 0) {
        const SettingsPane *pane = SettingsPaneScope::peek(this);
        grow(pane && pane->all ? _count : std::min(_count, 2));
    }
    return QWidget::event(e);
}

void PaneBody::grow(int to) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        _column->setSpacing(int(t->space(4)));
    _built = std::max(_built, 0);
    for (; _built < to; ++_built) {
        QWidget *part = _make(_built);
        // Sections rise in slots 1 to 5 for the first five parts, later
        // ones at once; callouts and empty states rise at once; other parts
        // simply appear.
        const int n = _built + 2;
        if (qobject_cast<PaneSection *>(part))
            _column->addWidget(new SettingsRise(n >= 2 && n <= 6 ? n - 1 : 0, part));
        else if (qobject_cast<SettingsCallout *>(part) || qobject_cast<SettingsEmpty *>(part))
            _column->addWidget(new SettingsRise(0, part));
        else
            _column->addWidget(part);
    }
    // A part its maker has shown would be drawn where it was made, over the
    // parts above, until the column's layout request comes: placed now, at
    // the height they need (the layout above settles the body's own later).
    const int need = _column->hasHeightForWidth() ? _column->totalHeightForWidth(width())
                                                  : _column->totalSizeHint().height();
    if (need > height())
        resize(width(), need);
    _column->activate();
    if (_built < _count)
        askForMore();
}

void PaneBody::askForMore() {
    if (_pending)
        return;
    _pending = true;
    stelvane::view::FrameScheduler::instance().afterFrame(this, [this] {
        _pending = false;
        if (stelvane::view::stillShown(this))
            grow(std::min(_count, _built + 2));
    });
}

SettingsRise::SettingsRise(int index, QWidget *child, QWidget *parent)
    : QWidget(parent), _index(index), _child(child) {
    _child->setParent(this);
    setSizePolicy(child->sizePolicy());
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
}

double SettingsRise::valueAt(int index, double ms, const QEasingCurve &c) {
    const double total = 360 + 40 * index;
    const double start = 40.0 * index / total;
    const double linear = std::clamp(ms / total, 0.0, 1.0);
    if (linear <= start)
        return 0;
    return std::clamp(c.valueForProgress((linear - start) / (1 - start)), 0.0, 1.0);
}

double SettingsRise::value() const {
    if (!_run)
        return 0;
    return valueAt(_index, _run->value() * (360 + 40 * _index), _curve);
}

bool SettingsRise::event(QEvent *e) {
    if (e->type() == QEvent::Show && !_run) {
        // Made once: a later change of slot has no effect.
        _run = new stelvane::view::AnimationController(360 + 40 * _index, this);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (t)
            _curve = t->curve(QStringLiteral("brisomar-ease-out"));
        connect(_run, &stelvane::view::AnimationController::valueChanged, this, [this] { apply(); });
        if (!t || t->reducedMotion())
            _run->jumpTo(1);
        else
            _run->forward(0);
        apply();
    }
    return QWidget::event(e);
}

void SettingsRise::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    apply();
}

void SettingsRise::apply() {
    const double v = value();
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(_child->graphicsEffect());
    if (v < 1) {
        if (!fade) {
            fade = new QGraphicsOpacityEffect(_child);
            _child->setGraphicsEffect(fade);
        }
        fade->setOpacity(v);
    } else if (fade) {
        _child->setGraphicsEffect(nullptr); // none once risen: a part may carry its own
    }
    _child->move(0, int(std::lround((1 - v) * 8)));
}

} // namespace quorvel::kit
