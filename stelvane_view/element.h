#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <typeindex>
#include <vector>

class QBoxLayout;

namespace stelvane::view {

// A light description of one widget: its type and key (which decide whether
// a live widget is reused), how to make it, how to bring it up to date, and
// the children of a host. Descriptions are cheap and rebuilt on every build;
// widgets are made only for elements that are new.
struct Element {
    std::type_index type = typeid(void);
    QString key; // also the widget's objectName: tests find elements by it
    std::function<QWidget *()> make;
    std::function<void(QWidget &)> update;
    std::vector<Element> children;
    int stretch = 0;
    Qt::Alignment alignment;

    Element &withStretch(int s) & { stretch = s; return *this; }
    Element &&withStretch(int s) && { stretch = s; return std::move(*this); }
    Element &aligned(Qt::Alignment a) & { alignment = a; return *this; }
    Element &&aligned(Qt::Alignment a) && { alignment = a; return std::move(*this); }
};

// An element for a widget of type W. configure runs on the new widget and
// again on every rebuild, so it should set only what the state decides
// (setting a QLineEdit's text on every build would move its caret).
template <typename W>
Element widget(QString key, std::function<void(W &)> configure = {}, std::vector<Element> children = {}) {
    Element e;
    e.type = typeid(W);
    e.key = std::move(key);
    if constexpr (std::is_default_constructible_v<W>)
        e.make = [] { return static_cast<QWidget *>(new W); };
    if (configure)
        e.update = [configure = std::move(configure)](QWidget &w) { configure(static_cast<W &>(w)); };
    e.children = std::move(children);
    return e;
}

template <typename W>
Element widget(std::function<void(W &)> configure = {}) {
    return widget<W>(QString(), std::move(configure));
}

// The same for a widget made by make (one that takes constructor inputs);
// make runs only when no widget of this type and key can be reused.
template <typename W>
Element widgetFrom(QString key, std::function<W *()> make, std::function<void(W &)> configure = {}) {
    Element e = widget<W>(std::move(key), std::move(configure));
    e.make = [make = std::move(make)] { return static_cast<QWidget *>(make()); };
    return e;
}

// One reconciled child of a host.
struct Slot {
    std::type_index type = typeid(void);
    QString key;
    QPointer<QWidget> widget;
    int stretch = 0;
    Qt::Alignment alignment;
};

// A widget that holds element children. The reconciler keeps the slots and
// then asks the host to place the children in order.
class ChildHost {
public:
    virtual ~ChildHost() = default;
    const std::vector<Slot> &childSlots() const { return _slots; }

protected:
    friend void reconcile(QWidget &host, std::vector<Element> &elements);
    virtual void placeChildren(const std::vector<Slot> &children) = 0;

private:
    std::vector<Slot> _slots;
};

// Brings host's children in line with elements: a child is reused when an
// old one has the same type and key (unkeyed ones match in order among the
// unkeyed of their type), made otherwise; old children left over are
// removed. Reused widgets keep focus, text, selection, scroll position and
// running animations. host must be a ChildHost.
void reconcile(QWidget &host, std::vector<Element> &elements);

// Whether w, or a widget above it, was removed by a rebuild or belongs to a
// page that was popped: code that resumes after an await checks this.
bool stillShown(const QWidget *w);
void markRemoved(QWidget *w);

// Children in a row or a column (QBoxLayout).
class BoxHost : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit BoxHost(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    void setSpacing(int spacing);
    void setMargins(QMargins margins);

protected:
    void placeChildren(const std::vector<Slot> &children) override;

private:
    QBoxLayout *_layout;
    std::vector<Slot> _placed;
};

class Column : public BoxHost {
    Q_OBJECT
public:
    explicit Column(QWidget *parent = nullptr) : BoxHost(Qt::Vertical, parent) {}
};

class Row : public BoxHost {
    Q_OBJECT
public:
    explicit Row(QWidget *parent = nullptr) : BoxHost(Qt::Horizontal, parent) {}
};

// Children on top of one another, each filling the host; later ones above.
class Stack : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit Stack(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void placeChildren(const std::vector<Slot> &children) override;
    void resizeEvent(QResizeEvent *e) override;
};

Element column(QString key, std::vector<Element> children, int spacing = 0, QMargins margins = {});
Element row(QString key, std::vector<Element> children, int spacing = 0, QMargins margins = {});
Element stack(QString key, std::vector<Element> children);
// Empty room that takes a share of the free space in a row or column.
Element spacer(int stretch = 1);

} // namespace stelvane::view
