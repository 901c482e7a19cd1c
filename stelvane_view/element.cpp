#include "stelvane_view/element.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_view/view.h"

#include <QBoxLayout>
#include <QHash>
#include <QSet>
#include <QResizeEvent>

#include <unordered_map>

namespace stelvane::view {
namespace {

constexpr char kRemoved[] = "stelvane_view_removed";

void drop(QWidget *w) {
    markRemoved(w);
    w->hide();
    w->deleteLater();
}

} // namespace

void markRemoved(QWidget *w) { w->setProperty(kRemoved, true); }

bool stillShown(const QWidget *w) {
    if (!w)
        return false;
    for (; w; w = w->parentWidget())
        if (w->property(kRemoved).toBool())
            return false;
    return true;
}

void reconcile(QWidget &hostWidget, std::vector<Element> &elements) {
    auto *host = dynamic_cast<ChildHost *>(&hostWidget);
    Q_ASSERT_X(host, "reconcile", "elements with children need a ChildHost widget");
    if (!host)
        return;

    std::vector<Slot> old = std::move(host->_slots);
    host->_slots.clear();
    std::vector<bool> used(old.size(), false);
    QHash<QString, std::vector<size_t>> keyed; // key -> old indices, in order
    for (size_t i = 0; i < old.size(); ++i)
        if (!old[i].key.isEmpty())
            keyed[old[i].key].push_back(i);
    std::unordered_map<std::type_index, size_t> unkeyedFrom; // next unkeyed old index to try, by type

    auto take = [&](size_t i) -> QWidget * {
        used[i] = true;
        return old[i].widget;
    };
    std::vector<Slot> next;
    next.reserve(elements.size());
    try {
        for (Element &e : elements) {
            QWidget *w = nullptr;
            if (!e.key.isEmpty()) {
                for (size_t i : keyed.value(e.key))
                    if (!used[i] && old[i].widget && old[i].type == e.type) {
                        w = take(i);
                        break;
                    }
            } else {
                size_t &from = unkeyedFrom[e.type];
                for (; from < old.size() && !w; ++from)
                    if (!used[from] && old[from].widget && old[from].key.isEmpty() && old[from].type == e.type)
                        w = take(from);
            }
            const bool made = !w;
            if (made) {
                w = e.make();
                w->setParent(&hostWidget);
                if (!e.key.isEmpty())
                    w->setObjectName(e.key);
            }
            next.push_back({e.type, e.key, w, e.stretch, e.alignment});
            if (e.update)
                e.update(*w);
            if (dynamic_cast<ChildHost *>(w) && !qobject_cast<View *>(w))
                reconcile(*w, e.children);
            else if (!e.children.empty())
                devLog(u"view", QStringLiteral("%1 holds no element children; %2 dropped")
                                    .arg(w->metaObject()->className())
                                    .arg(e.children.size()));
            else if (auto *v = qobject_cast<View *>(w); v && !made)
                v->markNeedsBuild(); // its inputs may have changed with ours
            // Shown unless its configure hid it on purpose.
            if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->show();
        }
    } catch (...) {
        // A configure that threw: keep every child known, so none is lost
        // or made twice by the next build.
        for (size_t i = 0; i < old.size(); ++i)
            if (!used[i] && old[i].widget)
                next.push_back(old[i]);
        host->_slots = next;
        throw;
    }
    for (size_t i = 0; i < old.size(); ++i)
        if (!used[i] && old[i].widget)
            drop(old[i].widget);
    QSet<QString> keys;
    for (const Slot &s : next) {
        if (s.key.isEmpty())
            continue;
        if (keys.contains(s.key))
            devLog(u"view", QStringLiteral("two children keyed %1 under %2").arg(s.key, hostWidget.objectName()));
        keys.insert(s.key);
    }
    host->_slots = next;
    host->placeChildren(next);
}

BoxHost::BoxHost(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent),
      _layout(new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void BoxHost::setSpacing(int spacing) { _layout->setSpacing(spacing); }

void BoxHost::setMargins(QMargins margins) { _layout->setContentsMargins(margins); }

void BoxHost::placeChildren(const std::vector<Slot> &children) {
    auto same = [](const Slot &a, const Slot &b) {
        return a.widget == b.widget && a.stretch == b.stretch && a.alignment == b.alignment;
    };
    if (std::equal(children.begin(), children.end(), _placed.begin(), _placed.end(), same))
        return;
    while (QLayoutItem *item = _layout->takeAt(0))
        delete item; // the item only, not its widget
    for (const Slot &s : children)
        _layout->addWidget(s.widget, s.stretch, s.alignment);
    _placed = children;
}

Stack::Stack(QWidget *parent) : QWidget(parent) {}

void Stack::placeChildren(const std::vector<Slot> &children) {
    for (const Slot &s : children) {
        s.widget->setGeometry(rect());
        s.widget->raise();
    }
    updateGeometry();
}

void Stack::resizeEvent(QResizeEvent *e) {
    for (const Slot &s : childSlots())
        if (s.widget)
            s.widget->setGeometry(QRect(QPoint(), e->size()));
}

QSize Stack::sizeHint() const {
    QSize size(0, 0);
    for (const Slot &s : childSlots())
        if (s.widget)
            size = size.expandedTo(s.widget->sizeHint());
    return size;
}

QSize Stack::minimumSizeHint() const {
    QSize size(0, 0);
    for (const Slot &s : childSlots())
        if (s.widget)
            size = size.expandedTo(s.widget->minimumSizeHint());
    return size;
}

Element column(QString key, std::vector<Element> children, int spacing, QMargins margins) {
    return widget<Column>(std::move(key), [spacing, margins](Column &c) {
        c.setSpacing(spacing);
        c.setMargins(margins);
    }, std::move(children));
}

Element row(QString key, std::vector<Element> children, int spacing, QMargins margins) {
    return widget<Row>(std::move(key), [spacing, margins](Row &r) {
        r.setSpacing(spacing);
        r.setMargins(margins);
    }, std::move(children));
}

Element stack(QString key, std::vector<Element> children) {
    return widget<Stack>(std::move(key), {}, std::move(children));
}

Element spacer(int stretch) { return widget<QWidget>().withStretch(stretch); }

} // namespace stelvane::view
