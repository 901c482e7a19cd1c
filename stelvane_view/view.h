#pragma once

#include "stelvane_base/notifier.h"
#include "stelvane_view/element.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace stelvane::view {

class ScopeBase;

// A screen or a part of one, written as a function of state: build()
// describes the content as elements, and the kit reconciles that with the
// live widgets. markNeedsBuild() asks for a rebuild on the next frame
// (several marks, one build). Notifiers and scopes read during build() are
// watched until the next build, so a view depends on what it last read.
class View : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);
    ~View() override;

    void markNeedsBuild();
    bool needsBuild() const { return _dirty; }
    // Builds at once (the frame does this for marked views).
    void rebuildNow();
    int buildCount() const { return _builds; }

    // Rebuilds on every emission of signal. Called inside build(), it lasts
    // until the next build; called elsewhere, as long as the view lives.
    template <typename Sender, typename Signal>
    void watch(const Sender *sender, Signal signal) {
        auto c = QObject::connect(sender, signal, this, [this] { markNeedsBuild(); });
        (_building ? _buildWatches : _watches).append(c);
    }

    // The view whose build() is running, if any.
    static View *building();

protected:
    virtual Element build() = 0;
    void placeChildren(const std::vector<Slot> &children) override;
    void showEvent(QShowEvent *e) override;

private:
    friend class ScopeBase;
    bool _dirty = true;
    bool _building = false;
    bool _reconciling = false;
    int _builds = 0;
    QList<QMetaObject::Connection> _buildWatches;
    QList<QMetaObject::Connection> _watches;
    std::vector<QPointer<ScopeBase>> _scopes;
    std::vector<QPointer<QWidget>> _focusOrder; // the Tab order last set
};

using Notifier = stelvane::Notifier;

// A value that views can read and watch: read(view) returns the value and
// makes view rebuild when it is set to a different one.
template <typename T>
class ValueNotifier : public Notifier {
public:
    explicit ValueNotifier(T value = {}, QObject *parent = nullptr) : Notifier(parent), _value(std::move(value)) {}
    const T &value() const { return _value; }
    const T &read(View *reader) {
        reader->watch(this, &Notifier::changed);
        return _value;
    }
    void set(T value) {
        if (value == _value)
            return;
        _value = std::move(value);
        notify();
    }

private:
    T _value;
};

} // namespace stelvane::view
