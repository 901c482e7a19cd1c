/*
 * Lets a settings pane look up an item by its words, light it up and scroll to it. Each
 * SettingsFindableMark puts one entry into the finder of the nearest pane above it and takes it
 * out again when its words or pane change or when it is destroyed. The finder holds plain pointers
 * into the marks, so this bookkeeping is what keeps its list valid. Lighting runs a controller
 * whose value sets the strength of a wash in paintEvent, while scrolling is a separate function
 * that needs just the widget.
 */
#include "quorvel_screens/kit/findable.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/fold.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/element.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

FoundSetting *SettingsFinder::find(const QString &words) const {
    // Entries store their words folded and trimmed too, so this is an exact comparison of
    // normalised text, not a prefix search. With equal words, the earliest registered entry that
    // is still visible wins.
    const QString sought = fold::fold(words).trimmed();
    for (FoundSetting *e : _entries)
        if (e->words == sought && e->element && stelvane::view::stillShown(e->element) && e->element->isVisible())
            return e;
    return nullptr;
}

SettingsFindableMark::SettingsFindableMark(const QString &words, QWidget *child, QWidget *parent)
    : QWidget(parent), _words(words), _child(child) {
    setObjectName(QStringLiteral("settings-found"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
}

SettingsFindableMark::~SettingsFindableMark() { unregister(); }

void SettingsFindableMark::setWords(const QString &words) {
    if (words == _words)
        return;
    _words = words;
    // Must come before registerWith, which returns early for the same finder with an entry in
    // place and would keep the old words.
    unregister();
    const SettingsPane *pane = SettingsPaneScope::maybeOf(this);
    registerWith(pane ? pane->finder : nullptr);
}

void SettingsFindableMark::registerWith(const std::shared_ptr<SettingsFinder> &finder) {
    // Show, reparenting and scope changes can all lead here with nothing new. Leaving then keeps
    // the entry's place in the registration order.
    if (finder && finder == _finder && _found)
        return;
    unregister();
    if (!finder || _words.isEmpty())
        return;
    _finder = finder;
    _found = std::make_unique<FoundSetting>();
    _found->words = fold::fold(_words).trimmed();
    _found->element = this;
    _found->onLight = [this] { light(); };
    // The finder gets a bare pointer; the mark keeps ownership and must remove it before the entry
    // is freed.
    _finder->add(_found.get());
}

void SettingsFindableMark::unregister() {
    // The entry leaves the list before reset() frees it, or find() would read a dangling pointer.
    // Calling this twice does no harm, since both members are empty afterwards.
    if (_found && _finder)
        _finder->remove(_found.get());
    _found.reset();
    _finder.reset();
}

bool SettingsFindableMark::event(QEvent *e) {
    // These are the moments when the nearest pane can become known or change.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        const SettingsPane *pane = SettingsPaneScope::maybeOf(this);
        registerWith(pane ? pane->finder : nullptr);
    }
    return QWidget::event(e);
}

void SettingsFindableMark::light() {
    if (!stelvane::view::stillShown(this) || !isVisible())
        return;
    if (!_glow) {
        // The full 1.6 s even where the platform turns animations off.
        _glow = new stelvane::view::AnimationController(1600, this);
        connect(_glow, &stelvane::view::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        // One more repaint after the end clears the wash, as paintEvent draws nothing once lit()
        // is false.
        connect(_glow, &stelvane::view::AnimationController::finished, this, qOverload<>(&QWidget::update));
    }
    // The controller is kept and restarted from 0, so a second find during the glow begins it
    // anew.
    _glow->forward(0);
}

bool SettingsFindableMark::lit() const { return _glow && _glow->isAnimating(); }

double SettingsFindableMark::washAt(double v, bool reducedMotion, const QEasingCurve &easeOut) {
    if (reducedMotion)
        return 12;
    // Holds 18 percent for the first 0.35 of the run, 560 of the 1600 ms, then fades to 0. At v =
    // 0.675 the fade is halfway in time, and the easing curve decides how much of the 18 is left.
    // Reduced motion gives a flat 12 instead.
    if (v <= 0.35)
        return 18;
    return (1 - easeOut.valueForProgress((v - 0.35) / 0.65)) * 18;
}

void SettingsFindableMark::paintEvent(QPaintEvent *) {
    if (!lit())
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double pct = washAt(_glow->value(), t->reducedMotion(), t->curve(QStringLiteral("brisomar-ease-out")));
    // The mark's own hue is used where one is set, else the text colour; the rest of the mix is
    // transparent.
    const QColor ground = t->colorOf(QStringLiteral("color-mix(in srgb, var(--hue, var(--brisomar-text)) ") +
                                     QString::number(pct, 'f', 3) + QStringLiteral("%, transparent)"));
    const double r = t->radius(QStringLiteral("lg"));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(rect(), r, r);
}

namespace {

// Where the bar puts an item's top a quarter of the way down the view.
int quarterOf(QScrollArea *area, QWidget *item) {
    QScrollBar *bar = area->verticalScrollBar();
    const int top = item->mapTo(area->widget(), QPoint(0, 0)).y();
    // An item at 1000 in a view 600 high aims at 1000 - 150 = 850. Near either end of the page the
    // clamp wins, and the item then stands off the quarter line.
    return std::clamp(top - int(0.25 * area->viewport()->height()), bar->minimum(), bar->maximum());
}

} // namespace

void scrollToFound(QWidget *item) {
    QScrollArea *area = nullptr;
    for (QWidget *w = item ? item->parentWidget() : nullptr; w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget())
        return;
    QScrollBar *bar = area->verticalScrollBar();
    // A slide still running toward an earlier find gives way.
    for (auto *old : bar->findChildren<QVariantAnimation *>(QStringLiteral("found-slide"), Qt::FindDirectChildrenOnly))
        old->stop();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(item);
    if (t && t->reducedMotion()) {
        bar->setValue(quarterOf(area, item));
        return;
    }
    // The page may still be settling its layout as the slide starts: the
    // place aimed at is read again at every step.
    auto *slide = new QVariantAnimation(bar);
    slide->setObjectName(QStringLiteral("found-slide"));
    slide->setDuration(320);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    const int from = bar->value();
    // The area or the item may be destroyed during the slide. The bar needs no such guard: it is
    // the connection's context and the slide's parent.
    QPointer<QScrollArea> within(area);
    QPointer<QWidget> found(item);
    QObject::connect(slide, &QVariantAnimation::valueChanged, bar, [bar, from, within, found](const QVariant &v) {
        if (!within || !found)
            return;
        const int to = quarterOf(within, found);
        // From 200 toward 850, the step at 0.5 sets 200 + 325 = 525. If the layout moves the
        // target, the next step bends toward the new place.
        bar->setValue(from + int(std::lround((to - from) * v.toDouble())));
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace quorvel::kit
