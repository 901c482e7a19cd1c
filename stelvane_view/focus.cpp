#include "stelvane_view/focus.h"

#include <QAbstractScrollArea>
#include <QApplication>

#include <algorithm>

namespace stelvane::view {
namespace {

bool takesTab(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isWindow() && !w->focusProxy();
}

void collect(QWidget *w, std::vector<QPointer<QWidget>> &out) {
    if (w->isHidden())
        return;
    if (auto *host = dynamic_cast<ChildHost *>(w)) {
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
    if (auto *host = dynamic_cast<ChildHost *>(&root)) {
        for (const Slot &s : host->childSlots())
            if (s.widget)
                collect(s.widget, out);
    } else {
        collect(&root, out);
    }
    return out;
}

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
    if (root->focusPolicy() == Qt::NoFocus)
        root->setFocusPolicy(Qt::ClickFocus);
    root->setFocus(reason);
    return root;
}

FocusGroup::FocusGroup(QWidget *parent) : SingleChildBox(parent) {}

bool FocusGroup::focusNextPrevChild(bool next) {
    QWidget *focus = QApplication::focusWidget();
    if (!_contained || !focus || !isAncestorOf(focus))
        return SingleChildBox::focusNextPrevChild(next);
    std::vector<QPointer<QWidget>> order = focusOrder(*this);
    std::erase_if(order, [this](const QPointer<QWidget> &w) { return !w || !w->isVisibleTo(this); });
    if (order.empty())
        return true;
    auto it = std::find(order.begin(), order.end(), focus);
    int at = it == order.end() ? -1 : int(it - order.begin());
    const int n = int(order.size());
    at = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    order[size_t(at)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

Element focusGroup(QString key, Element child, bool contained) {
    std::vector<Element> kids;
    kids.push_back(std::move(child));
    return widget<FocusGroup>(std::move(key), [contained](FocusGroup &g) { g.setContained(contained); },
                              std::move(kids));
}

} // namespace stelvane::view
