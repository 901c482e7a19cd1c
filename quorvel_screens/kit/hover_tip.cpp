#include "quorvel_screens/kit/hover_tip.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/root_overlay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>

namespace quorvel::kit {

namespace {

const char *const kTipName = "hover-tip";

// The tip is for the eye only: the control carries its own label, so the
// tip's words are not read a second time.
class HiddenTip : public QAccessibleWidget {
public:
    explicit HiddenTip(QWidget *w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Qt asks with a class name and takes the first interface offered. Null for other classes leaves
// them to the remaining factories, so their widgets keep their usual interface.
QAccessibleInterface *hiddenTipFactory(const QString &key, QObject *object) {
    if (key == QLatin1String(HoverTipLabel::staticMetaObject.className()) && object)
        if (auto *w = qobject_cast<QWidget *>(object))
            return new HiddenTip(w);
    return nullptr;
}

// The constructor calls this for each tip, and the flag keeps the factory from being installed
// more than once.
void hideTipsFromReaders() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(hiddenTipFactory);
}

} // namespace

HoverTip::HoverTip(QWidget *child, const QString &text, Place place)
    : QObject(child), _child(child), _text(text), _place(place),
      _timer(stelvane::Clock::instance().createTimer(this)) {
    _timer->setSingleShot(true);
    connect(_timer, &stelvane::Timer::timeout, this, &HoverTip::show);
    child->installEventFilter(this);
    hideTipsFromReaders();
}

// The entry is not a child of this object, so it has to be released here.
HoverTip::~HoverTip() {
    if (_entry)
        _entry->deleteLater();
}

bool HoverTip::showing() const { return _entry && _entry->isVisible(); }
QWidget *HoverTip::tip() const { return _entry ? _entry->findChild<QLabel *>() : nullptr; }

// Beside wins over the other two flags. For a control at (100, 50) sized 40 × 20, a 60 × 24 tip
// and s3 = 12, no flags give x = 120 - 30 = 90 and y = 50 - 12 - 24 = 14.
QRectF HoverTip::placeFor(const QRectF &c, QSizeF t, Place p, double s2, double s3) {
    if (p.beside)
        return QRectF(QPointF(c.right() + s3, c.center().y() - t.height() / 2), t);
    if (p.below && p.end)
        return QRectF(QPointF(c.right() - t.width(), c.bottom() + s2), t);
    if (p.below)
        return QRectF(QPointF(c.center().x() - t.width() / 2, c.bottom() + s2), t);
    if (p.end)
        return QRectF(QPointF(c.right() - t.width(), c.top() - s3 - t.height()), t);
    return QRectF(QPointF(c.center().x() - t.width() / 2, c.top() - s3 - t.height()), t);
}

// Returns false throughout, so the control and its ancestors still get their events.
bool HoverTip::eventFilter(QObject *watched, QEvent *e) {
    if (watched != _child) {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && showing())
            place();
        return false;
    }
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (showing())
            place();
        break;
    case QEvent::Enter:
        _timer->stop();
        // Starting afresh on each entry means the pointer must stay 450 ms in one go.
        _timer->start(450);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        _timer->stop();
        hide();
        break;
    default: break;
    }
    return false;
}

// The control may have gone or been hidden since the timer started, and without a theme or overlay
// no tip appears.
void HoverTip::show() {
    if (!_child || !_child->isVisible())
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(_child);
    stelvane::view::RootOverlay *overlay = stelvane::view::RootOverlay::of(_child);
    if (!t || !overlay)
        return;
    if (!_entry) {
        _entry = new stelvane::view::OverlayEntry;
        auto *label = new HoverTipLabel(_text, _entry);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setObjectName(QString::fromLatin1(kTipName)); // not read: the control speaks for itself
    }
    // Font and colours are set on every showing, so a reused label takes on the current theme.
    auto *label = _entry->findChild<QLabel *>();
    const bool bevel = settings_kit::bevel(*t);
    if (bevel) {
        const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
        label->setFont(pageText(*t, 13, c.onTooltip, 1.3).font());
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; padding: 2px 6px; }")
                                 .arg(c.onTooltip.name(QColor::HexArgb), c.tooltip.name(QColor::HexArgb)));
    } else {
        const QColor ink = t->color(QStringLiteral("app-paper"));
        label->setFont(pageText(*t, t->fontSize(QStringLiteral("xs")), ink, 1.3, false, 0, QStringLiteral("medium")).font());
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 3px 8px; }")
                                 .arg(ink.name(QColor::HexArgb), t->color(QStringLiteral("app-ink")).name(QColor::HexArgb))
                                 .arg(t->radius(QStringLiteral("sm"))));
    }
    // place() reads the label's size and needs the entry's overlay, so sizing and showing come
    // first.
    label->adjustSize();
    overlay->show(_entry);
    place();
    follow(true);
}

void HoverTip::place() {
    if (!_child || !_entry)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(_child);
    auto *overlay = _entry->overlay();
    auto *label = _entry->findChild<QLabel *>();
    if (!t || !overlay || !label)
        return;
    const QRectF child(QPointF(_child->mapTo(_child->window(), QPoint(0, 0))), QSizeF(_child->size()));
    // The window's origin in overlay coordinates: with the overlay 30 pixels down the window this
    // is (0, -30), taking a control at y = 100 to 70.
    const QPointF origin = QPointF(overlay->mapFrom(_child->window(), QPoint(0, 0)));
    label->setGeometry(placeFor(child.translated(origin), QSizeF(label->size()), _place, t->space(2), t->space(3)).toRect());
}

// A control gets no Move event when an ancestor moves, so each one below the window is watched.
// Old filters come off first, and the guarded pointers skip ancestors deleted meanwhile.
void HoverTip::follow(bool on) {
    for (const QPointer<QWidget> &w : _followed)
        if (w)
            w->removeEventFilter(this);
    _followed.clear();
    if (!on || !_child)
        return;
    for (QWidget *w = _child->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        _followed.append(w);
    }
}

// Keeps the entry for the next showing; a pending timer is stopped by the caller.
void HoverTip::hide() {
    follow(false);
    if (_entry && _entry->isVisible())
        if (auto *overlay = _entry->overlay())
            overlay->hide(_entry);
}

} // namespace quorvel::kit
