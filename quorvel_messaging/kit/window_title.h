#pragma once

#include <QObject>
#include <QWidget>

#include <optional>

namespace quorvel::kit {

// Tells of each publication of the window's title.
class WindowTitleNow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// Names the window while shown: the newest live name wins (route-bound ones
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

    // The published title; none when no live title has words.
    static std::optional<QString> now();
    // Tells of every publication.
    static WindowTitleNow *notifier();
    // The pick from the titles alive now.
    static std::optional<QString> pick();

protected:
    bool event(QEvent *e) override;

private:
    void followRoute();
    static void request();
    QMetaObject::Connection _navWatch;
    QString _title;
    bool _routeBound;
    bool _live = true;
};

} // namespace quorvel::kit
