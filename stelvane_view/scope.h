#pragma once

#include "stelvane_view/element.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <unordered_map>
#include <utility>
#include <vector>

namespace stelvane::view {

// Posted to a dependant that is not a view when a scope it read changed.
class ScopeChangedEvent : public QEvent {
public:
    ScopeChangedEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// A widget that provides a value to the widgets below it. It holds one
// content widget, laid out to fill it. Readers found below register as
// dependants; replacing the value marks exactly those dependants: a view is
// marked for rebuild, any other object gets a ScopeChangedEvent. A reader's
// registration lasts until it is notified once (views read again on every
// build), or until it is destroyed.
class ScopeBase : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit ScopeBase(QWidget *parent = nullptr);

    void setContent(QWidget *content); // takes ownership; replaces the old
    QWidget *content() const { return _content; }

    // Registers dependant (a view being built, or any QObject) to hear of
    // the next replacement.
    void addDependant(QObject *dependant);
    void removeDependant(QObject *dependant);
    int dependantCount() const;

Q_SIGNALS:
    void replaced();

protected:
    // Notifies and forgets the dependants, then emits replaced().
    void notifyReplaced();
    void placeChildren(const std::vector<Slot> &children) override;

private:
    void pruneDependants();

    QPointer<QWidget> _content;
    // Registrations in arrival order; may still hold removed or destroyed
    // readers, which the index tells apart. Pruned as it outgrows the index.
    std::vector<QPointer<QObject>> _dependants;
    // The readers registered now, by address: a lookup per read instead of a
    // walk over every reader under the scope.
    std::unordered_map<QObject *, QPointer<QObject>> _registered;
};

// Who depends on a read made from `from`: the view being built right now,
// if any; otherwise `from` itself (a plain widget is repainted and sent a
// ScopeChangedEvent when the value changes).
QObject *readerFor(const QWidget *from);

// A scope of values of type T. Lookup walks the parent chain from a widget.
template <typename T>
class Scope : public ScopeBase {
public:
    explicit Scope(T value, QWidget *parent = nullptr) : ScopeBase(parent), _value(std::move(value)) {}

    const T &value() const { return _value; }

    // Replaces the value; dependants hear of it unless it compares equal.
    void setValue(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == _value)
                return;
        }
        _value = std::move(value);
        notifyReplaced();
    }

    // The nearest scope of this type at or above from (no dependency).
    static Scope *nearest(const QWidget *from) {
        for (const QWidget *w = from; w; w = w->parentWidget())
            if (auto *s = dynamic_cast<const Scope *>(w))
                return const_cast<Scope *>(s);
        return nullptr;
    }
    // The outermost scope of this type above from.
    static Scope *outermost(const QWidget *from) {
        Scope *found = nullptr;
        for (Scope *s = nearest(from); s; s = nearest(s->parentWidget()))
            found = s;
        return found;
    }
    // The nearest value, registering the reader (see readerFor) as a
    // dependant; nullptr when there is no scope above.
    static const T *of(const QWidget *from) { return read(nearest(from), from); }
    // The same from the outermost scope.
    static const T *rootOf(const QWidget *from) { return read(outermost(from), from); }
    // The nearest value without a dependency.
    static const T *peek(const QWidget *from) {
        auto *s = nearest(from);
        return s ? &s->_value : nullptr;
    }

private:
    static const T *read(Scope *s, const QWidget *from) {
        if (!s)
            return nullptr;
        if (QObject *reader = readerFor(from))
            s->addDependant(reader);
        return &s->_value;
    }
    T _value;
};

// An element of a Scope<T> holding value above child. A rebuild with
// another value replaces it (readers below rebuild).
template <typename T>
Element scope(QString key, T value, Element child) {
    Element e;
    e.type = typeid(Scope<T>);
    e.key = std::move(key);
    e.make = [value] { return static_cast<QWidget *>(new Scope<T>(value)); };
    e.update = [value](QWidget &w) { static_cast<Scope<T> &>(w).setValue(value); };
    e.children.push_back(std::move(child));
    return e;
}

} // namespace stelvane::view
