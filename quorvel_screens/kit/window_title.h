#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace quorvel::kit {

class WindowTitle;

// The titles of one window, and each publication of its title; hung on the
// window and living as long as it does.
class WindowTitleNow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The titles of the widget's window, made there when missing.
    static WindowTitleNow *of(QWidget *inWindow);

    // The published title; none when no live title has words.
    const std::optional<QString> &now() const { return _now; }
    // The pick from the titles alive now.
    std::optional<QString> pick() const;

Q_SIGNALS:
    void changed();

private:
    friend class WindowTitle;
    void join(WindowTitle *title);
    void leave(WindowTitle *title);
    void request();

    std::vector<WindowTitle *> _named; // in the order they came
    bool _pending = false;
    std::optional<QString> _now;
};

// Names its window while shown: the newest live name wins (route-bound ones
// first), published once after the frame however many changed in it.
class WindowTitle : public QWidget {
    Q_OBJECT
public:
    WindowTitle(const QString &title, bool routeBound, QWidget *child = nullptr, QWidget *parent = nullptr);
    ~WindowTitle() override;

    void setTitle(const QString &title);
    // A route-bound title is live only while its route is the topmost one;
    // under a navigator it follows its route itself.
    void setRouteCurrent(bool current);
    const QString &title() const { return _title; }
    bool live() const { return _live; }
    bool routeBound() const { return _routeBound; }

    // The published title of the widget's window; none when no live title
    // there has words.
    static std::optional<QString> now(QWidget *inWindow);

protected:
    bool event(QEvent *e) override;

private:
    void followWindow();
    void followRoute();
    void request();
    QPointer<WindowTitleNow> _titles; // its window's
    QMetaObject::Connection _navWatch;
    QString _title;
    bool _routeBound;
    bool _live = true;
};

} // namespace quorvel::kit
