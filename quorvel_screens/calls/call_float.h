#pragma once

// Whether a floating picture of the call is due (a call with a picture runs,
// no call page is on screen, the app is seen, picture-in-picture is off),
// the marks by which call pages say they are on screen, "Pop out", and the
// picture-in-picture switch. One CallFloat and one CallPip per client, in
// the call scope.

#include "quorvel_messaging/app_seen.h"
#include "quorvel_screens/calls/call_pictures.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class Voice;

// The picture-in-picture switch the window frame watches.
class CallPip : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool active() const { return _active; }
    void setActive(bool on);

Q_SIGNALS:
    void changed();

private:
    bool _active = false;
};

class CallFloat : public QObject {
    Q_OBJECT
public:
    CallFloat(QPointer<Voice> voice, QPointer<CallPictures> pictures, QPointer<CallPip> pip, QPointer<AppSeen> seen,
              QObject *parent = nullptr);

    // A call page's mark says whether its page is on screen.
    void page(const QObject *mark, bool showing);
    void reopen() { update(); }

    bool shown() const { return _shown; }
    const std::optional<CallPictures::Picture> &picture() const { return _picture; }
    int pages() const { return int(_pages.size()); }

    void addListener(QObject *listener);
    void removeListener(QObject *listener);
    bool wired() const { return _wired; }

Q_SIGNALS:
    void changed();

private:
    void update();

    QPointer<Voice> _voice;
    QPointer<CallPictures> _pictures;
    QPointer<CallPip> _pip;
    QPointer<AppSeen> _seen;
    QSet<const QObject *> _pages;
    QSet<QObject *> _listeners;
    QList<QMetaObject::Connection> _follows;
    bool _shown = false;
    std::optional<CallPictures::Picture> _picture;
    bool _wired = false;
};

// Around a call page: tells CallFloat while the page is on screen (on, and
// not covered or hidden).
class CallPageMark : public QWidget {
    Q_OBJECT
public:
    CallPageMark(QPointer<CallFloat> floating, bool on, QWidget *child, QWidget *parent = nullptr);
    ~CallPageMark() override;

    void setOn(bool on);
    bool on() const { return _on; }
    QWidget *child() const { return _child; }
    bool showing() const { return _said; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void say();

    QPointer<CallFloat> _float;
    QWidget *_child;
    bool _on = false;
    bool _said = false;
};

// "Pop out": the floating picture is looked at again, then the call page is
// left: the shell back to its first page (closeShell, when the context lies
// in one), else the nearest navigator pops if it can.
void popOutCall(QWidget *context, CallFloat *floating, const std::function<bool(QWidget *context)> &closeShell = {});

} // namespace quorvel
