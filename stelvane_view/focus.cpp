/*
 * Decides which widgets Tab visits and in what order, moves focus along that order, and describes
 * a widget by a path so its counterpart can be found later. focusOrder is the base for
 * orderFocusChain, focusInto and moveFocusWithin, and FocusGroup uses the last to keep Tab inside
 * itself. A filter on the application records whether a press or a key came last, which picks the
 * focus reason and whether focus counts as the keyboard's. followInputKind installs it and needs
 * the application object to exist; until then the functions that read it use defaults.
 */
#include "stelvane_view/focus.h"

#include "stelvane_base/clock.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace stelvane::view {
namespace {

// The kind of the application's last input: a pointer's press or a key.
class InputKind : public QObject {
public:
    // Both are false until the first input; after that exactly one is true.
    bool pointer = false;
    bool keys = false;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            pointer = true;
            keys = false;
            break;
        case QEvent::KeyPress:
            pointer = false;
            keys = true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }
};

// Becomes null when the application destroys the filter, its child, so followInputKind can install
// a new one.
QPointer<InputKind> g_inputKind;

// Widgets with a focus proxy are left out because focus given to them goes to another widget.
bool takesTab(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isWindow() && !w->focusProxy();
}

// Walks depth first and adds a widget before its contents; moveFocusWithin relies on outer stops
// coming before inner ones. isHidden stays false for a child shown under a parent that isn't
// visible yet, so the order can be taken before a page appears.
void collect(QWidget *w, std::vector<QPointer<QWidget>> &out) {
    if (w->isHidden())
        return;
    // A host filled by a build orders its slots; one filled by hand (a
    // scope given its content) has none and is walked as a plain widget.
    if (auto *host = dynamic_cast<ChildHost *>(w); host && !host->childSlots().empty()) {
        if (takesTab(w))
            out.emplace_back(w);
        for (const Slot &s : host->childSlots())
            if (s.widget)
                collect(s.widget, out);
        return;
    }
    if (takesTab(w)) {
        out.emplace_back(w);
        // A stock widget orders its own parts; a scroll area's content is ours.
        if (!qobject_cast<QAbstractScrollArea *>(w))
            return;
    }
    std::vector<QWidget *> kids;
    for (QObject *o : w->children())
        if (auto *c = qobject_cast<QWidget *>(o); c && !c->isWindow())
            kids.push_back(c);
    const bool rtl = w->layoutDirection() == Qt::RightToLeft;
    // Reading order: top to bottom, then along the line in the layout direction. Children count as
    // one line only when their y is equal; those at the same point keep their child order.
    std::stable_sort(kids.begin(), kids.end(), [rtl](const QWidget *a, const QWidget *b) {
        if (a->y() != b->y())
            return a->y() < b->y();
        return rtl ? a->x() > b->x() : a->x() < b->x();
    });
    for (QWidget *c : kids)
        collect(c, out);
}

} // namespace

std::vector<QPointer<QWidget>> focusOrder(QWidget &root) {
    std::vector<QPointer<QWidget>> out;
    // A root with slots is not itself a stop, and its contents are listed even if it is hidden.
    // Another root goes through collect and may be the first stop.
    if (auto *host = dynamic_cast<ChildHost *>(&root); host && !host->childSlots().empty()) {
        for (const Slot &s : host->childSlots())
            if (s.widget)
                collect(s.widget, out);
    } else {
        collect(&root, out);
    }
    return out;
}

// Passing last lets a repeated call with an unchanged order skip setTabOrder. A stop deleted since
// then reads as null there, so the lists differ.
void orderFocusChain(QWidget &root, std::vector<QPointer<QWidget>> *last) {
    std::vector<QPointer<QWidget>> order = focusOrder(root);
    if (last && *last == order)
        return;
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    if (last)
        *last = std::move(order);
}

QWidget *focusInto(QWidget *root, Qt::FocusReason reason) {
    if (!root)
        return nullptr;
    for (const auto &w : focusOrder(*root))
        if (w && w->isVisibleTo(root) && w->isEnabled()) {
            w->setFocus(reason);
            return w;
        }
    // Click focus, not Tab focus, so that this fallback doesn't turn root into a stop for
    // takesTab.
    if (root->focusPolicy() == Qt::NoFocus)
        root->setFocusPolicy(Qt::ClickFocus);
    root->setFocus(reason);
    return root;
}

void followInputKind() {
    if (g_inputKind || !qApp)
        return;
    g_inputKind = new InputKind;
    g_inputKind->setParent(qApp);
    qApp->installEventFilter(g_inputKind);
}

namespace {
// The place counts earlier siblings with the same class and name, so the third unnamed QLabel
// under a parent gives "QLabel//2".
QString stepOf(const QWidget &w) {
    int place = 0;
    if (const QWidget *parent = w.parentWidget())
        for (QObject *o : parent->children()) {
            if (o == &w)
                break;
            if (auto *c = qobject_cast<QWidget *>(o);
                c && c->objectName() == w.objectName() && QLatin1String(c->metaObject()->className()) == QLatin1String(w.metaObject()->className()))
                ++place;
        }
    return QString::fromLatin1(w.metaObject()->className()) + u'/' + w.objectName() + u'/' + QString::number(place);
}
} // namespace

// Steps run from just below root down to w. The path is empty both when w is root and when it lies
// outside root, and widgetAtPath answers null for it.
QStringList focusPathTo(const QWidget &root, const QWidget &w) {
    QStringList path;
    for (const QWidget *at = &w; at; at = at->parentWidget()) {
        if (at == &root)
            return path;
        path.prepend(stepOf(*at));
    }
    return {};
}

// Each step must match exactly; if one is missing the result is null, not the nearest widget
// above.
QWidget *widgetAtPath(QWidget &root, const QStringList &path) {
    QWidget *at = &root;
    for (const QString &step : path) {
        QWidget *next = nullptr;
        for (QObject *o : at->children())
            if (auto *c = qobject_cast<QWidget *>(o); c && stepOf(*c) == step) {
                next = c;
                break;
            }
        if (!next)
            return nullptr;
        at = next;
    }
    return path.isEmpty() ? nullptr : at;
}

void refocus(QWidget *w) {
    if (!w || !w->isVisible() || !w->isEnabled() || w->hasFocus())
        return;
    // A line edit selects its whole text on the shortcut reason that focusReasonNow may give,
    // which would lose the caret and selection.
    const bool text = qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                      qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
    w->setFocus(text ? Qt::OtherFocusReason : focusReasonNow());
}

// Every 16 ms, as long as the view takes to place and show w (30 tries).
void refocusWhenShown(QWidget *w) {
    if (!w)
        return;
    stelvane::Timer *tick = stelvane::Clock::instance().createTimer(w);
    const QPointer<QWidget> held(w);
    // Shared because the handler's copy is const. The first look comes after 16 ms and the last
    // after about 480.
    auto tries = std::make_shared<int>(30);
    QObject::connect(tick, &stelvane::Timer::timeout, w, [held, tick, tries] {
        const bool shown = held && held->isVisible();
        if (shown)
            refocus(held);
        if (shown || --*tries <= 0) {
            tick->stop();
            tick->deleteLater();
        }
    });
    tick->start(16);
}

// After a key it answers with the shortcut reason, which keyboardFocusAfter accepts as keyboard
// focus without further checks.
Qt::FocusReason focusReasonNow() {
    if (!g_inputKind)
        return Qt::OtherFocusReason;
    if (g_inputKind->pointer)
        return Qt::MouseFocusReason;
    return g_inputKind->keys ? Qt::ShortcutFocusReason : Qt::OtherFocusReason;
}

bool keyboardFocusAfter(bool was, const QFocusEvent &e) {
    const Qt::FocusReason r = e.reason();
    // Switching windows or opening a popup says nothing about how the widget got its focus, so the
    // earlier answer stands both on losing it and on getting it back.
    if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason)
        return was;
    if (e.lostFocus())
        return false;
    if (r == Qt::ShortcutFocusReason)
        return true;
    // Qt also passes focus on "by Tab" when the focused widget is hidden or
    // deleted, with no key pressed: where the input is followed, that shows a
    // ring only once the keys are in use.
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason)
        return !g_inputKind || g_inputKind->keys;
    return false;
}

// False means the focus lies outside root and the caller should handle the key. With no stops it
// returns true, so Tab does nothing instead of leaving root.
bool moveFocusWithin(QWidget &root, bool next) {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || (focus != &root && !root.isAncestorOf(focus)))
        return false;
    std::vector<QPointer<QWidget>> order = focusOrder(root);
    std::erase_if(order, [&root](const QPointer<QWidget> &w) { return !w || !w->isVisibleTo(&root); });
    if (order.empty())
        return true;
    // The stop holding the focus, else the innermost stop around it (a
    // stock widget whose inner part has the focus).
    int at = -1;
    for (int i = 0; i < int(order.size()); ++i)
        if (order[size_t(i)] == focus) {
            at = i;
            break;
        } else if (order[size_t(i)]->isAncestorOf(focus)) {
            at = i;
        }
    const int n = int(order.size());
    // Wraps at both ends: with three stops, next from 2 gives 3 % 3 = 0 and back from 0 gives 2 %
    // 3 = 2. If no stop holds the focus, it enters at the first or the last.
    at = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    order[size_t(at)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

FocusGroup::FocusGroup(QWidget *parent) : SingleChildBox(parent) {}

// Qt passes Tab up from the focused widget through its parents, so a contained group gets it
// before the window does.
bool FocusGroup::focusNextPrevChild(bool next) {
    if (_contained && moveFocusWithin(*this, next))
        return true;
    return SingleChildBox::focusNextPrevChild(next);
}

Element focusGroup(QString key, Element child, bool contained) {
    std::vector<Element> kids;
    // Moved in by hand, since a braced list would copy the child and everything below it.
    kids.push_back(std::move(child));
    return widget<FocusGroup>(std::move(key), [contained](FocusGroup &g) { g.setContained(contained); },
                              std::move(kids));
}

} // namespace stelvane::view
