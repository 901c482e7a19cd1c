#pragma once

#include <QMargins>
#include <QMetaMethod>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <vector>

class QBoxLayout;

namespace stelvane::view {

// The inputs of an element's configure in a comparable form: when a reused
// widget's last inputs equal this build's, its configure is skipped.
struct PropsBase {
    virtual ~PropsBase() = default;
    virtual bool equals(const PropsBase &other) const = 0;
};
template <typename T>
struct PropsOf final : PropsBase {
    explicit PropsOf(T v) : value(std::move(v)) {}
    T value;
    bool equals(const PropsBase &other) const override {
        auto *o = dynamic_cast<const PropsOf *>(&other);
        return o && o->value == value;
    }
};

// Where a child of a stack sits: each side's distance from the stack's
// edge (start and end follow the layout direction), and a size. A side left
// unset takes the child's natural size from the other side; none set at all
// fills the stack.
struct Position {
    std::optional<int> start, top, end, bottom;
    std::optional<int> width, height;
    bool operator==(const Position &) const = default;
};

// Room on each side, with start and end following the layout direction
// (start is the left in left-to-right, the right in right-to-left).
struct Insets {
    int start = 0, top = 0, end = 0, bottom = 0;
    static constexpr Insets all(int v) { return {v, v, v, v}; }
    static constexpr Insets symmetric(int horizontal, int vertical) {
        return {horizontal, vertical, horizontal, vertical};
    }
    QMargins resolved(Qt::LayoutDirection d) const {
        return d == Qt::RightToLeft ? QMargins(end, top, start, bottom) : QMargins(start, top, end, bottom);
    }
    bool operator==(const Insets &) const = default;
};

// Keeps the handler of one signal of a widget current: the connection is
// made once, and every build replaces the function it calls.
std::shared_ptr<void> &boundSignal(QWidget &w, int signalIndex);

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
    // Compared with the last build's: equal inputs skip update.
    std::shared_ptr<const PropsBase> props;
    // Run on every build after update, skipped or not: signal handlers,
    // sizes, semantics. Each sets only what differs.
    std::vector<std::function<void(QWidget &)>> after;
    std::optional<Position> position; // in a stack

    Element &withStretch(int s) & { stretch = s; return *this; }
    Element &&withStretch(int s) && { stretch = s; return std::move(*this); }
    Element &aligned(Qt::Alignment a) & { alignment = a; return *this; }
    Element &&aligned(Qt::Alignment a) && { alignment = a; return std::move(*this); }

    // Skips update while inputs compare equal to the last build's (the
    // inputs must hold everything update reads).
    template <typename T>
    Element &&memo(T inputs) && {
        props = std::make_shared<PropsOf<T>>(std::move(inputs));
        return std::move(*this);
    }

    // Calls handler on signal; a rebuild that gives another handler makes
    // that one the one called. handler may take the signal's arguments or none.
    template <typename Obj, typename... Args, typename F>
    Element &on(void (Obj::*signal)(Args...), F handler) & {
        after.push_back([signal, handler = std::move(handler)](QWidget &w) {
            auto *sender = dynamic_cast<Obj *>(&w);
            if (!sender)
                return;
            using Fn = std::function<void(Args...)>;
            std::shared_ptr<void> &held = boundSignal(w, QMetaMethod::fromSignal(signal).methodIndex());
            if (!held) {
                auto fn = std::make_shared<Fn>();
                QObject::connect(sender, signal, &w, [fn](Args... args) {
                    const Fn current = *fn; // a rebuild inside may replace *fn
                    if (current)
                        current(args...);
                });
                held = fn;
            }
            Fn &current = *std::static_pointer_cast<Fn>(held);
            if constexpr (std::is_invocable_v<F &, Args...>)
                current = handler;
            else
                current = [handler](Args...) { handler(); };
        });
        return *this;
    }
    template <typename Obj, typename... Args, typename F>
    Element &&on(void (Obj::*signal)(Args...), F handler) && {
        on(signal, std::move(handler));
        return std::move(*this);
    }

    // Size limits of the widget, in logical pixels (set each build, changed
    // only when they differ).
    Element &&fixedWidth(int w) &&;
    Element &&fixedHeight(int h) &&;
    Element &&fixedSize(int w, int h) && { return std::move(*this).fixedWidth(w).fixedHeight(h); }
    Element &&maxWidth(int w) &&;
    Element &&maxHeight(int h) &&;
    Element &&minWidth(int w) &&;
    Element &&minHeight(int h) &&;
    // Takes flex shares of the free room of a row or column, growing past
    // its natural size (expanded).
    Element &&flex(int share = 1) &&;
    Element &&positioned(Position p) && { position = p; return std::move(*this); }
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

// An element whose configure takes comparable inputs: configure(w, props)
// runs on a new widget and whenever props differ from the last build's.
template <typename W, typename P, typename F>
Element widgetWith(QString key, P props, F configure, std::vector<Element> children = {}) {
    Element e = widget<W>(std::move(key), [props, configure](W &w) { configure(w, props); }, std::move(children));
    e.props = std::make_shared<PropsOf<P>>(std::move(props));
    return e;
}

// One reconciled child of a host.
struct Slot {
    std::type_index type = typeid(void);
    QString key;
    QPointer<QWidget> widget;
    int stretch = 0;
    Qt::Alignment alignment;
    std::shared_ptr<const PropsBase> props;
    std::optional<Position> position;
};

// Brings one widget up to date with e for hosts that keep their own
// children (the lazy list): reuses reuse (of e's type) or makes a widget
// under parent, runs update unless last's props equal e's, reconciles its
// children and returns the slot. The widget is left hidden when it is new.
Slot realize(QWidget &parent, Element &e, QWidget *reuse, const Slot *last);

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

// A widget whose first line of text has a baseline, for rows that line
// their children up on it.
class HasBaseline {
public:
    virtual ~HasBaseline() = default;
    // From the widget's top in logical pixels; negative: none.
    virtual int baseline() const = 0;
};
// w's baseline (HasBaseline's, a label's from its font), or -1.
int baselineOf(const QWidget *w);

// Children in a row or a column (QBoxLayout).
class BoxHost : public QWidget, public ChildHost, public HasBaseline {
    Q_OBJECT
public:
    explicit BoxHost(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    // Both set only what differs (Qt takes any set as a layout change).
    void setSpacing(int spacing);
    void setMargins(QMargins margins);
    // Margins with start and end following the layout direction.
    void setInsets(Insets insets);
    // Where children without an alignment of their own sit across (0:
    // stretched).
    void setCrossAlignment(Qt::Alignment a);
    // A row whose children sit on one baseline (those without one at the top).
    void setBaselineAligned(bool on);
    Qt::Orientation orientation() const { return _orientation; }
    // A column's is its first child's; a row's the highest of its children's.
    int baseline() const override;

protected:
    void placeChildren(const std::vector<Slot> &children) override;
    void changeEvent(QEvent *e) override;

private:
    QBoxLayout *_layout;
    Qt::Orientation _orientation;
    std::vector<Slot> _placed;
    std::optional<Insets> _insets;
    Qt::Alignment _cross;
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

// Children on top of one another, each filling the host unless it is
// positioned (Element::positioned); later ones above. The stack's size is
// that of its unpositioned children.
class Stack : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit Stack(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void placeChildren(const std::vector<Slot> &children) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    QRect placeFor(const Slot &s, QSize size) const;
};

Element column(QString key, std::vector<Element> children, int spacing = 0, QMargins margins = {});
Element row(QString key, std::vector<Element> children, int spacing = 0, QMargins margins = {});
Element stack(QString key, std::vector<Element> children);
// Empty room that takes a share of the free space in a row or column.
Element spacer(int stretch = 1);

} // namespace stelvane::view
