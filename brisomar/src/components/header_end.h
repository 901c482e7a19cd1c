#pragma once

#include "stelvane_view/scope.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace stelvane::view {
class Route;
}

namespace brisomar {

// Counts the reports of the header-end markers of one window; listeners
// hear after each frame in which a marker appeared, moved up or down,
// changed route or cover, or went away.
class HeaderEndCount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return _value; }
    void bump();
    // Whether anyone listens to changed.
    bool heard() const;
Q_SIGNALS:
    void changed(int value);
    // A first listener came: markers start watching their position.
    void listened();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    int _value = 0;
};

// A flag that a page puts over its header (what it means is the listener's).
class HeaderCover : public stelvane::view::Scope<bool> {
    Q_OBJECT
public:
    explicit HeaderCover(bool covered, QWidget *parent = nullptr) : stelvane::view::Scope<bool>(covered, parent) {}
    // The nearest flag, registering w; false without one.
    static bool of(const QWidget *w) {
        const bool *flag = stelvane::view::Scope<bool>::of(w);
        return flag && *flag;
    }
};

// The column a header stands in; markers depend on it.
struct HeaderColumnSpot {
    int column = 0;
    bool operator==(const HeaderColumnSpot &) const = default;
};
using HeaderColumn = stelvane::view::Scope<HeaderColumnSpot>;

// Placed by page frames as the last item of a page's header: as wide as its
// room and 0 high, it draws nothing and reports where the header ends.
class HeaderEnd : public QWidget {
    Q_OBJECT
public:
    explicit HeaderEnd(QWidget *parent = nullptr);
    ~HeaderEnd() override;
    // The count of the markers in the widget's window, made there when missing.
    static HeaderEndCount *changedIn(QWidget *inWindow);
    // Its top in window coordinates when last seen.
    std::optional<int> lastTop() const { return _lastTop; }
    QSize sizeHint() const override { return QSize(0, 0); }

protected:
    bool event(QEvent *e) override;

private:
    void say();
    void watch();
    void look();
    void followWindow();
    std::optional<int> _lastTop;
    QPointer<HeaderEndCount> _count; // its window's
    QMetaObject::Connection _listen;
    QPointer<stelvane::view::Route> _route;
    bool _watching = false;
};

} // namespace brisomar
